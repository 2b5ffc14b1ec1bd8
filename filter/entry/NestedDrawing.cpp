/*
 * Reads an SVG drawing held in memory and builds it into a document of its own, for an image
 * inside another drawing. The nested drawing gets its own parse context and diagnostic sink, but
 * shares the outer load's budget. Parsing, reading of other files' elements and building run in
 * that order, and the first failure skips the rest.
 */
#include "entry/NestedDrawing.h"

#include <cstdio>

#include "entry/LoadPipeline.h"
#include "entry/OtherFileUses.h"
#include "read/Reading.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"
#include "walk/Walk.h"

namespace {
// A diagnostic of the drawing shown as an image becomes a warning of the drawing that shows it:
// what cannot be read there leaves out part of an image, never the load.
void FLT_CALL ForwardToOuter(void* context, const Diagnostic* diagnostic) {
  if (!context || !diagnostic) return;
  // A longer reason is cut to 127 characters. The report points into this buffer, so its text is
  // valid only while Warning runs.
  char reason[128];
  std::snprintf(reason, sizeof reason, "in an SVG image: %s",
                diagnostic->reason ? diagnostic->reason : "");
  svg::DiagnosticReport report;
  report.severity = kDiagnosticWarning;
  report.code = diagnostic->code;
  report.line = diagnostic->line;
  report.column = diagnostic->column;
  report.element = diagnostic->element ? diagnostic->element : "";
  report.attribute = diagnostic->attribute ? diagnostic->attribute : "";
  report.value = diagnostic->value ? diagnostic->value : "";
  report.reason = reason;
  static_cast<svg::DiagnosticSink*>(context)->Warning(report);
}
}  // namespace

std::int32_t BuildNestedDrawing(const char* bytes, std::size_t size,
                                VectorKernel::Document* document, const ParseContext* outer,
                                const SvgImageChain* chain, const InfoRecord* info,
                                const LoadRecord* load) {
  if (!bytes || size == 0 || !document || !outer || !chain) return ERROR_INV_PARAMETER;
  // Works on a copy, so replacing the callback below leaves the host's record as it was.
  FilterOptions options = info ? info->options : load ? load->options : FilterOptions{};
  svg::DiagnosticSink* outerSink = outer->reading ? outer->reading->sink : nullptr;
  const bool forward = outerSink && outerSink->Wanted();
  options.diagnostics = forward ? &ForwardToOuter : nullptr;
  options.diagnosticsContext = forward ? outerSink : nullptr;
  // The flag is only ever cleared here: a strictly read outer drawing makes its images strict too.
  if (!IsLenient(outer)) options.flags &= ~kOptionLenient;
  svg::DiagnosticSink sink(&options);
  ParseContext* ctx = nullptr;
  std::int32_t rc = CreateParseContext(&ctx);
  if (rc != SUCCESS) return rc;
  ctx->imageChain = chain;
  ctx->budget = outer->budget;  // what the drawing reads and builds counts against the load
  // Lets images inside this drawing show SVG drawings in turn.
  ctx->buildNestedDrawing = &BuildNestedDrawing;
  {
    ReadingState reading(&sink);
    ctx->reading = &reading;
    rc = ParseSvgBuffer(ctx, bytes, size);
    if (rc == SUCCESS) rc = ReadOtherFileUses(ctx, info, load);
    if (rc == SUCCESS) rc = BuildWithLoadFlags(document, ctx, info, load);
    // The reading state dies with this block, so the context must drop its pointer before it is
    // freed.
    ctx->reading = nullptr;
  }
  FreeParseContext(ctx);
  return rc;
}
