// render into a vector or print format: the document the module built, drawn through the vector
// kernel's one drawing entry onto a Cairo surface of that format, so that paths and text stay
// vectors. The page is the raster the render would make, at --dpi pixels to the inch.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <string>

#include "CommandRuns.h"
#include "OutputFormats.h"
#include "ReplacingFile.h"
#include "Report.h"
#include "ResultCodes.h"
#include "VectorCairo.h"
#include "WinApi.h"

namespace {

constexpr double kPointsPerInch = 72;

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<ReplacingFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

// A surface of `kind` writing into `file`, `width` x `height` in its own units: points for PDF and
// PostScript, pixels for SVG (whose size is then written in px).
cairo_surface_t* MakeSurface(FormatKind kind, ReplacingFile* file, double width, double height) {
  cairo_surface_t* surface = nullptr;
  switch (kind) {
    case FormatKind::kPdf:
      return cairo_pdf_surface_create_for_stream(&WriteToFile, file, width, height);
    case FormatKind::kPostScript:
    case FormatKind::kEps:
      surface = cairo_ps_surface_create_for_stream(&WriteToFile, file, width, height);
      cairo_ps_surface_set_eps(surface, kind == FormatKind::kEps);
      return surface;
    case FormatKind::kSvg:
      surface = cairo_svg_surface_create_for_stream(&WriteToFile, file, width, height);
      cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
      return surface;
    case FormatKind::kPng:
      break;
  }
  return nullptr;
}

// The view the module sets before it draws a raster of that size: the drawing fitted into it.
std::int32_t PlaceDocument(VectorKernel::Document* document, std::int32_t width,
                           std::int32_t height) {
  std::int32_t rc = VectorKernel::ResetView(document, 0);
  if (rc != SUCCESS) return rc;
  SetRect(&document->viewport, 0, 0, width, height);
  const VectorKernel::Point origin{0, 0, 0, 0};
  rc = VectorKernel::SetPan(document, &origin);
  document->renderOption = VectorKernel::kRenderOptionBest;
  return rc;
}

// Draws the document as one page onto `surface`, in raster pixels scaled by `scale`.
std::int32_t DrawPage(const Options& o, Session* s, cairo_surface_t* surface, double scale) {
  const std::int32_t width = s->fileInfo.width, height = s->fileInfo.height;
  std::int32_t rc = PlaceDocument(s->document(), width, height);
  if (rc != SUCCESS) return rc;
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  if (o.backgroundGiven) {
    const Rgba& c = o.background;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
  }
  const VectorKernel::DrawTarget target{static_cast<double>(width), static_cast<double>(height),
                                        o.strict ? VectorKernel::kDrawWhiteBackground : 0,
                                        &o.deadline};
  rc = VectorKernel::DrawToCairo(cr, s->document(), &target);
  cairo_show_page(cr);
  cairo_destroy(cr);
  return rc;
}

}  // namespace

int RunVectorRender(const Options& o, Session* s, std::ostream&, std::ostream& err) {
  if (!s->document()) return ReportFailure(o, ERROR_INV_PARAMETER, s->diagnostics, err, err);
  const std::string output = OutputFile(o);
  ReplacingFile file;
  std::string error;
  if (!file.Open(output, &error)) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  StallWhenATestAsks(o);
  const FormatKind kind = o.format->kind;
  const double scale = kind == FormatKind::kSvg ? 1.0 : kPointsPerInch / o.dpi;
  cairo_surface_t* surface =
      MakeSurface(kind, &file, s->fileInfo.width * scale, s->fileInfo.height * scale);
  const std::int32_t rc = DrawPage(o, s, surface, scale);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (rc != SUCCESS) return ReportFailure(o, rc, s->diagnostics, err, err);
  if (status != CAIRO_STATUS_SUCCESS || !file.Commit(&error)) {
    err << "svgfilter: " << (error.empty() ? "cannot write " + output : error) << "\n";
    return 1;
  }
  return 0;
}
