/*
 * Parses an SVG held in memory with a parse context of its own and builds it into the caller's
 * document. Options come from info, else from load, else from the defaults.
 */
#include "svg/NestedDrawing.h"

#include "SVGParsUtil/Reading.h"
#include "SVGParsUtil/Walk.h"
#include "Vector/BuildContext.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"
#include "svg/LoadPipeline.h"

std::int32_t BuildNestedDrawing(const char* bytes, std::size_t size,
                                VectorKernel::Document* document, const ParseContext* outer,
                                const SvgImageChain* chain, const InfoRecord* info,
                                const LoadRecord* load) {
  if (!bytes || size == 0 || !document || !outer || !chain) return ERROR_INV_PARAMETER;
  FilterOptions options = info ? info->options : load ? load->options : FilterOptions{};
  // Nothing inside the nested drawing reaches the host's callback.
  options.diagnostics = nullptr;
  options.diagnosticsContext = nullptr;
  // Leniency can only be taken away here: a strict outer drawing makes the nested one strict.
  if (!IsLenient(outer)) options.flags &= ~kOptionLenient;
  svg::DiagnosticSink sink(&options);
  ParseContext* ctx = nullptr;
  std::int32_t rc = CreateParseContext(&ctx);
  if (rc != SUCCESS) return rc;
  ctx->imageChain = chain;
  ctx->buildNestedDrawing = &BuildNestedDrawing;
  {
    ReadingState reading(&sink);
    ctx->reading = &reading;
    rc = ParseSvgBuffer(ctx, bytes, size);
    if (rc == SUCCESS) {
      const std::int32_t flags = document->loadFlags;
      // The build runs under its own load flags; the document's are put back even when it returns
      // an error.
      document->loadFlags = kBuildLoadFlags;
      rc = BuildDocument(document, ctx, info, load);
      document->loadFlags = flags;
    }
    // The reading state dies with this block, so the context must let go of it first.
    ctx->reading = nullptr;
  }
  FreeParseContext(ctx);
  return rc;
}
