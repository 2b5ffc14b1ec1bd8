// Drawing pattern paints: the tile is drawn once per fill into an image at the resolution the
// fill is shown at, and repeated across the plane as the fill's source.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace VectorKernel::detail {
namespace {

// A tile larger than this many pixels a side is drawn smaller and stretched: the source image
// must stay bounded whatever the drawing asks.
constexpr double kMaxTilePixels = 2048;

cairo_matrix_t MatrixOf(const double (&m)[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Pixels for a tile side of `length` pattern units shown at `scale` device pixels per unit.
int TilePixels(double length, double scale) {
  const double pixels = std::ceil(length * scale);
  if (!std::isfinite(pixels)) return 1;
  return static_cast<int>(std::clamp(pixels, 1.0, kMaxTilePixels));
}

}  // namespace

bool SetPatternSource(cairo_t* cr, const PatternPaint& pattern, double alpha, TileDrawer drawTile,
                      void* context) {
  if (!(alpha > 0) || !(pattern.width > 0) || !(pattern.height > 0)) return false;
  const cairo_matrix_t toDocument = MatrixOf(pattern.matrix);
  cairo_matrix_t toDevice;
  cairo_get_matrix(cr, &toDevice);
  cairo_matrix_t patternToDevice;
  cairo_matrix_multiply(&patternToDevice, &toDocument, &toDevice);
  const double scaleX = std::hypot(patternToDevice.xx, patternToDevice.yx);
  const double scaleY = std::hypot(patternToDevice.xy, patternToDevice.yy);
  if (!(scaleX > 0) || !(scaleY > 0)) return false;
  const int width = TilePixels(pattern.width, scaleX);
  const int height = TilePixels(pattern.height, scaleY);
  // Pattern space to tile pixels.
  cairo_matrix_t toTile;
  cairo_matrix_init_scale(&toTile, width / pattern.width, height / pattern.height);
  cairo_matrix_translate(&toTile, -pattern.x, -pattern.y);
  // Document space (the fill's user space) to tile pixels, for the source.
  cairo_matrix_t documentToTile = toDocument;
  if (cairo_matrix_invert(&documentToTile) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_multiply(&documentToTile, &documentToTile, &toTile);
  const cairo_matrix_t content = MatrixOf(pattern.contentMatrix);
  cairo_matrix_t contentToTile;
  cairo_matrix_multiply(&contentToTile, &content, &toTile);
  if (!(std::fabs(contentToTile.xx * contentToTile.yy - contentToTile.xy * contentToTile.yx) > 0))
    return false;

  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* tileCr = cairo_create(tile);
  cairo_set_antialias(tileCr, cairo_get_antialias(cr));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(cr, options);
  cairo_set_font_options(tileCr, options);
  cairo_font_options_destroy(options);
  if (alpha < 1) cairo_push_group(tileCr);
  cairo_set_matrix(tileCr, &contentToTile);
  drawTile(context, tileCr, pattern.tile);
  if (alpha < 1) {
    cairo_pop_group_to_source(tileCr);
    cairo_paint_with_alpha(tileCr, alpha);
  }
  const bool drawn = cairo_status(tileCr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(tileCr);
  if (!drawn) {
    cairo_surface_destroy(tile);
    return false;
  }
  cairo_surface_flush(tile);
  cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(source, CAIRO_FILTER_GOOD);
  cairo_pattern_set_matrix(source, &documentToTile);
  cairo_set_source(cr, source);
  cairo_pattern_destroy(source);
  return true;
}

}  // namespace VectorKernel::detail
