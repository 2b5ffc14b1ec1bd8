// Drawing pattern paints: the tile is drawn into an image at the resolution the fill is shown
// at (once for all the fills that show it alike), and repeated across the plane as the fill's
// source.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Internal.h"

namespace VectorKernel::detail {
namespace {

// A tile larger than this many pixels a side is drawn smaller and stretched: the source image
// must stay bounded whatever the drawing asks.
constexpr double kMaxTilePixels = 2048;
// Tile images kept during one drawing at most.
constexpr std::size_t kMaxKeptTiles = 8;

cairo_matrix_t MatrixOf(const double (&m)[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Pixels for a tile side of `length` pattern units shown at `scale` device pixels per unit. A
// side a hair above a whole number of pixels (matrices read back from a file's decimals) keeps
// that number: one pixel more would resample the whole tile.
int TilePixels(double length, double scale) {
  const double pixels = std::ceil(length * scale - 1e-6);
  if (!std::isfinite(pixels)) return 1;
  return static_cast<int>(std::clamp(pixels, 1.0, kMaxTilePixels));
}

}  // namespace

cairo_t* CreateContextLike(cairo_t* like, cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, cairo_get_antialias(like));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(like, options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  return cr;
}

namespace {

// Draws the tile's image: `width` x `height` pixels, the content mapped by `contentToTile`.
// Null when drawing failed.
cairo_surface_t* DrawTileImage(cairo_t* cr, const PatternPaint& pattern, double alpha, int width,
                               int height, const cairo_matrix_t& contentToTile, TileDrawer drawTile,
                               void* context) {
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* tileCr = CreateContextLike(cr, tile);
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
    return nullptr;
  }
  cairo_surface_flush(tile);
  return tile;
}

}  // namespace

bool PatternTileCache::Key::operator==(const Key& other) const {
  return tile == other.tile && std::equal(values, values + 17, other.values);
}

PatternTileCache::~PatternTileCache() {
  for (Entry& entry : entries_) cairo_surface_destroy(entry.surface);
}

cairo_surface_t* PatternTileCache::Find(const Key& key) const {
  for (const Entry& entry : entries_)
    if (entry.key == key) return entry.surface;
  return nullptr;
}

void PatternTileCache::Keep(const Key& key, cairo_surface_t* tile) {
  if (entries_.size() >= kMaxKeptTiles) {
    cairo_surface_destroy(entries_.front().surface);
    entries_.erase(entries_.begin());
  }
  entries_.push_back(Entry{key, cairo_surface_reference(tile)});
}

bool SetPatternSource(cairo_t* cr, const PatternPaint& pattern, double alpha, TileDrawer drawTile,
                      void* context, PatternTileCache* cache) {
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

  PatternTileCache::Key key;
  key.tile = pattern.tile;
  const double values[17] = {alpha,
                             pattern.x,
                             pattern.y,
                             pattern.width,
                             pattern.height,
                             pattern.contentMatrix[0],
                             pattern.contentMatrix[1],
                             pattern.contentMatrix[2],
                             pattern.contentMatrix[3],
                             pattern.contentMatrix[4],
                             pattern.contentMatrix[5],
                             patternToDevice.xx,
                             patternToDevice.yx,
                             patternToDevice.xy,
                             patternToDevice.yy,
                             patternToDevice.x0,
                             patternToDevice.y0};
  std::copy(values, values + 17, key.values);
  cairo_surface_t* tile = cache ? cache->Find(key) : nullptr;
  if (tile) {
    cairo_surface_reference(tile);
  } else {
    tile = DrawTileImage(cr, pattern, alpha, width, height, contentToTile, drawTile, context);
    if (!tile) return false;
    if (cache) cache->Keep(key, tile);
  }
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
