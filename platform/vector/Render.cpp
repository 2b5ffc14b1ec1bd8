// Drawing a document with Cairo into 32-bit pixels: the view fit, pens, brushes, clipping,
// rasters and group instances.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "Internal.h"
#include "Threads.h"
#include "VectorCairo.h"

namespace VectorKernel {

using namespace detail;

namespace {

// Paths with more points than this are drawn in slices of rows when a deadline is set, so that
// the deadline is also checked while one long path is drawn: the scan conversion of a single
// path cannot be interrupted, but each slice is a call of its own. Slices start one row high and
// grow while they take less than kQuickSlice, so that the deadline is checked every few
// milliseconds however costly the rows of a path are.
constexpr std::size_t kSlicedPoints = 4096;
constexpr std::int64_t kQuickSlice = 5000000;  // nanoseconds
constexpr int kMaxSliceRows = 64;

// Where a drawing stops: the host's deadline, and whether any band has seen it pass.
struct DrawingDeadline {
  const ImagingKernel::Deadline* deadline = nullptr;  // null: draw everything
  std::atomic<bool> passed{false};
  // Pattern tiles drawn and the objects drawn into them, all threads together: tiles inside
  // tiles multiply, so a small file could ask for billions. Spending the budget stops the
  // drawing as the deadline does.
  std::int64_t maxPatternDraws = kDefaultPatternDrawBudget;
  std::atomic<std::int64_t> patternDraws{0};
  std::atomic<bool> overBudget{false};

  bool Passed() {
    if (passed.load(std::memory_order_relaxed)) return true;
    if (!deadline) return false;
    if (!deadline->Passed()) return false;
    passed.store(true, std::memory_order_relaxed);
    return true;
  }
};

// The rows one band draws and the index of what may paint them.
struct BandRows {
  const std::vector<BandItem>* items;
  std::int32_t first;
  std::int32_t end;
};

struct RenderContext {
  cairo_t* cr;
  DocState& state;
  bool best;
  int depth = 0;
  std::vector<std::int32_t> groupStack;           // groups being drawn, to refuse recursion
  cairo_matrix_t matrix{};                        // document (or group) space to device pixels
  OpacityLayers layers;                           // opacity groups being drawn
  int patternDepth = 0;                           // pattern tiles being drawn around this context
  std::vector<std::int32_t> tileStack{};          // pattern tiles being drawn, to refuse recursion
  std::shared_ptr<PatternTileCache> tileCache{};  // made with the first pattern fill
  DrawingDeadline* deadline = nullptr;            // null: draw everything
  const BandRows* band = nullptr;                 // null: draw every object
  SolidSources* solids = nullptr;                 // the drawing thread's colours
  bool filterPass = false;                        // only what filtered layers hold is drawn

  bool Stop() { return deadline && deadline->Passed(); }
  // Counts `draws` against the pattern budget; true when the drawing must stop.
  bool ChargePatternDraws(std::int64_t draws) {
    if (!deadline) return false;
    if (deadline->patternDraws.fetch_add(draws, std::memory_order_relaxed) + draws >
        deadline->maxPatternDraws) {
      deadline->overBudget.store(true);
      deadline->passed.store(true);
      return true;
    }
    return Stop();
  }
};

void AddColourStop(cairo_pattern_t* pattern, double offset, std::uint32_t colour) {
  cairo_pattern_add_color_stop_rgb(pattern, offset, (colour & 0xFF) / 255.0,
                                   ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

// --- Paths ---

void EmitEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  constexpr double k = 0.5522847498307936;  // 4/3 (sqrt 2 - 1): a quarter circle as a cubic
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

template <class P>
void EmitTypedPoints(cairo_t* cr, const P* points, const std::uint8_t* types, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t type = types[i];
    switch (type & kPointCommandMask) {
      case kPointMove:
        cairo_move_to(cr, points[i].x, points[i].y);
        break;
      case kPointLine:
        cairo_line_to(cr, points[i].x, points[i].y);
        break;
      case kPointCurve:
        if (i + 2 >= n) return;
        cairo_curve_to(cr, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                       points[i + 2].x, points[i + 2].y);
        i += 2;
        type = types[i];
        break;
      default:
        continue;
    }
    if (type & kPointClose) cairo_close_path(cr);
  }
}

void EmitPolyline(cairo_t* cr, const std::vector<Point>& points, bool closed) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0)
      cairo_move_to(cr, points[i].x, points[i].y);
    else
      cairo_line_to(cr, points[i].x, points[i].y);
  }
  if (closed && !points.empty()) cairo_close_path(cr);
}

void EmitOutline(cairo_t* cr, const StoredObject& object) {
  Outline outline;
  OutlineOf(object, outline);
  EmitPoints(cr, outline.points.data(), outline.types.data(), outline.points.size());
}

// Builds the object's path in the current user space; false for objects without one.
bool EmitPath(cairo_t* cr, const StoredObject& object) {
  if (object.extension && (object.extension->record.flags & kExtensionTextPieces) &&
      object.kind() != kKindRaster && object.kind() != kKindGroupInstance) {
    AppendTextPieces(cr, object.extension->textPieces);
    return true;
  }
  switch (object.kind()) {
    case kKindPoint: {
      const Point& p = object.as<PointDesc>().point;
      cairo_move_to(cr, p.x, p.y);
      cairo_line_to(cr, p.x, p.y);
      return true;
    }
    case kKindLine: {
      auto& line = object.as<LineDesc>();
      cairo_move_to(cr, line.first.x, line.first.y);
      cairo_line_to(cr, line.second.x, line.second.y);
      return true;
    }
    case kKindRectangle: {
      auto& r = object.as<RectDesc>();
      cairo_rectangle(cr, r.first.x, r.first.y, r.second.x - r.first.x, r.second.y - r.first.y);
      return true;
    }
    case kKindPolyline:
      EmitPolyline(cr, object.points, false);
      return true;
    case kKindPolygon:
      EmitPolyline(cr, object.points, true);
      return true;
    case kKindEllipse: {
      auto& e = object.as<EllipseDesc>();
      EmitEllipse(cr, e.centre.x, e.centre.y, e.rx, e.ry);
      return true;
    }
    case kKindCircle: {
      auto& c = object.as<CircleDesc>();
      EmitEllipse(cr, c.centre.x, c.centre.y, c.radius, c.radius);
      return true;
    }
    case kKindPath:
      EmitPoints(cr, object.points.data(), object.types.data(), object.points.size());
      return true;
    case kKindText: {
      auto& t = object.as<TextDesc>();
      AppendTextPath(cr, LayoutText(object.text.data(), object.text.size(), t.height, t.alignment,
                                    t.font, ToVec(t.position)));
      return true;
    }
    case kKindRaster:
    case kKindGroupInstance:
      return false;
    default:
      EmitOutline(cr, object);
      return true;
  }
}

// --- Brushes and pens ---

}  // namespace

void detail::EmitPoints(cairo_t* cr, const Vec2* points, const std::uint8_t* types, std::size_t n) {
  EmitTypedPoints(cr, points, types, n);
}

void detail::EmitPoints(cairo_t* cr, const Point* points, const std::uint8_t* types,
                        std::size_t n) {
  EmitTypedPoints(cr, points, types, n);
}

Paint detail::PaintOf(const StoredObject& object) {
  Paint paint;
  switch (object.kind()) {
    case kKindPoint:
      paint.pen = &object.as<PointDesc>().pen;
      break;
    case kKindLine:
      paint.pen = &object.as<LineDesc>().pen;
      break;
    case kKindRectangle:
      paint.pen = &object.as<RectDesc>().pen;
      paint.brush = &object.as<RectDesc>().brush;
      break;
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline:
      paint.pen = &object.as<PolylineDesc>().pen;
      break;
    case kKindPolygon:
      paint.pen = &object.as<PolygonDesc>().pen;
      paint.brush = &object.as<PolygonDesc>().brush;
      paint.evenOdd = object.as<PolygonDesc>().fillMode == kFillAlternate;
      break;
    case kKindEllipse:
      paint.pen = &object.as<EllipseDesc>().pen;
      paint.brush = &object.as<EllipseDesc>().brush;
      break;
    case kKindCircle:
      paint.pen = &object.as<CircleDesc>().pen;
      paint.brush = &object.as<CircleDesc>().brush;
      break;
    case kKindCircularArc:
    case kKindArc:
      paint.pen = &object.as<ArcDesc>().pen;
      break;
    case kKindChord:
    case kKindPie:
      paint.pen = &object.as<ChordDesc>().pen;
      paint.brush = &object.as<ChordDesc>().brush;
      break;
    case kKindPath:
      paint.pen = &object.as<PathDesc>().pen;
      paint.brush = &object.as<PathDesc>().brush;
      paint.evenOdd = (object.attributes() & kAttrEvenOdd) != 0;
      break;
    case kKindText:
      paint.pen = &object.as<TextDesc>().pen;
      paint.brush = &object.as<TextDesc>().brush;
      break;
    default:
      break;
  }
  return paint;
}

namespace {

// An 8 x 8 device-pixel tile with one-pixel hatch lines on a transparent ground.
cairo_pattern_t* HatchPattern(std::int32_t hatch, std::uint32_t colour) {
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(tile);
  auto* data = cairo_image_surface_get_data(tile);
  int stride = cairo_image_surface_get_stride(tile);
  std::uint32_t pixel =
      0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < 8; ++x) {
      bool horizontal = y == 0, vertical = x == 0;
      bool forward = x == y, backward = x == 7 - y;
      bool on = false;
      switch (hatch) {
        case kHatchHorizontal:
          on = horizontal;
          break;
        case kHatchVertical:
          on = vertical;
          break;
        case kHatchForwardDiagonal:
          on = forward;
          break;
        case kHatchBackwardDiagonal:
          on = backward;
          break;
        case kHatchCross:
          on = horizontal || vertical;
          break;
        case kHatchDiagonalCross:
          on = forward || backward;
          break;
        default:
          on = true;
          break;
      }
      row[x] = on ? pixel : 0;
    }
  }
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return pattern;
}

cairo_pattern_t* GradientPattern(const Brush& brush, const Box& box) {
  double x0 = box.minX, x1 = box.maxX, y0 = box.minY, y1 = box.maxY;
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  cairo_pattern_t* pattern;
  switch (brush.direction) {
    // "Top" is the larger document y (the document's y axis points up).
    case kGradientRightToLeft:
      pattern = cairo_pattern_create_linear(x1, cy, x0, cy);
      break;
    case kGradientTopToBottom:
      pattern = cairo_pattern_create_linear(cx, y1, cx, y0);
      break;
    case kGradientBottomToTop:
      pattern = cairo_pattern_create_linear(cx, y0, cx, y1);
      break;
    case kGradientTopLeft:
      pattern = cairo_pattern_create_linear(x0, y1, x1, y0);
      break;
    case kGradientBottomLeft:
      pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
      break;
    case kGradientTopRight:
      pattern = cairo_pattern_create_linear(x1, y1, x0, y0);
      break;
    case kGradientBottomRight:
      pattern = cairo_pattern_create_linear(x1, y0, x0, y1);
      break;
    case kGradientRadialCorner:
    case kGradientRadial: {
      double r = std::hypot(x1 - x0, y1 - y0) / 2;
      pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r > 0 ? r : 1e-9);
      break;
    }
    default:
      pattern = cairo_pattern_create_linear(x0, cy, x1, cy);
      break;
  }
  AddColourStop(pattern, 0, static_cast<std::uint32_t>(brush.style));
  AddColourStop(pattern, 1, brush.colour);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

bool Fills(const Brush* brush) {
  if (!brush) return false;
  return brush->type == kBrushTypeGradient || brush->style != kBrushHollow;
}

void FillWithBrush(RenderContext& ctx, const StoredObject& object, const Brush& brush) {
  cairo_t* cr = ctx.cr;
  if (brush.type == kBrushTypeGradient) {
    cairo_pattern_t* pattern = GradientPattern(brush, ObjectBox(ctx.state, object, 0));
    cairo_set_source(cr, pattern);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pattern);
    return;
  }
  if (brush.style == kBrushHatched && brush.hatch >= kHatchHorizontal &&
      brush.hatch <= kHatchDiagonalCross) {
    cairo_pattern_t* pattern = HatchPattern(brush.hatch, brush.colour);
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);  // tile fixed to device pixels
    cairo_pattern_set_matrix(pattern, &toDevice);
    cairo_set_source(cr, pattern);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pattern);
    return;
  }
  ctx.solids->Set(cr, brush.colour);
  cairo_fill_preserve(cr);
}

double DeviceScale(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

}  // namespace

void detail::SetUnhintedFonts(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void detail::SetCapAndJoin(cairo_t* cr, std::int32_t style, double miterLimit) {
  switch (style & kPenCapMask) {
    case kPenCapSquare:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      break;
    case kPenCapFlat:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      break;
    default:
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      break;
  }
  switch (style & kPenJoinMask) {
    case kPenJoinBevel:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
      break;
    case kPenJoinMiter:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, miterLimit);
      break;
    default:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      break;
  }
}

namespace {

void StrokeWithPen(RenderContext& ctx, const Pen& pen) {
  cairo_t* cr = ctx.cr;
  double scale = DeviceScale(cr);
  if (!(scale > 0)) return;
  double width = std::max(static_cast<double>(pen.width), 1.0 / scale);  // at least one pixel
  cairo_set_line_width(cr, width);
  SetCapAndJoin(cr, pen.style, kRecordMiterLimit);
  // Dash lengths in document units, the same numbers the writer puts in dash arrays.
  static constexpr double kDash[] = {5, 5};
  static constexpr double kDot[] = {2, 2};
  static constexpr double kDashDot[] = {5, 3, 2, 3};
  static constexpr double kDashDotDot[] = {5, 3, 2, 3, 2, 3};
  switch (pen.style & kPenStyleMask) {
    case kPenDash:
      cairo_set_dash(cr, kDash, 2, 0);
      break;
    case kPenDot:
      cairo_set_dash(cr, kDot, 2, 0);
      break;
    case kPenDashDot:
      cairo_set_dash(cr, kDashDot, 4, 0);
      break;
    case kPenDashDotDot:
      cairo_set_dash(cr, kDashDotDot, 6, 0);
      break;
    default:
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
  }
  ctx.solids->Set(cr, pen.colour);
  cairo_stroke_preserve(cr);
}

bool Strokes(const StoredObject& object, const Pen* pen) {
  if (!pen || (pen->style & kPenStyleMask) == kPenNone) return false;
  return object.kind() != kKindText || pen->width > 0;
}

// Without an extension GOOD, or BEST for the best rendering: both average the covered pixels
// when reduced, so that a reduced image does not alias, but enlarge pixels as blocks. A raster
// with an extension is sampled as browsers draw images: nearest pixels where the drawing asks for
// them, otherwise bilinear when enlarged on both axes of the device and averaged when reduced.
cairo_filter_t RasterFilter(const RenderContext& ctx, const StoredObject& object) {
  const cairo_filter_t reduced = ctx.best ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD;
  if (!object.extension) return reduced;
  if (object.extension->record.rasterSampling == kRasterSamplingNearest)
    return CAIRO_FILTER_NEAREST;
  cairo_matrix_t m;
  cairo_get_matrix(ctx.cr, &m);  // bitmap pixels to device pixels
  const double across = std::hypot(m.xx, m.yx), down = std::hypot(m.xy, m.yy);
  return across >= 1 && down >= 1 ? CAIRO_FILTER_BILINEAR : reduced;
}

void DrawRaster(RenderContext& ctx, const StoredObject& object) {
  const double opacity = object.extension ? object.extension->record.opacity : 1.0;
  if (!(opacity > 0)) return;
  const auto& bitmap = object.as<RasterDesc>().bitmap;
  ImagingKernel::PixelView view{};
  if (bitmap.pixelStore == 0 || ImagingKernel::GetBitmapPixels(&bitmap, &view) != SUCCESS ||
      !view.pixels || view.width <= 0 || view.height <= 0)
    return;
  bool alpha = view.hasAlpha && (object.attributes() & kAttrAlphaRaster);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(view.pixels),
      alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, view.width, view.height, view.stride);
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  const Affine& m = object.rasterPlacement;
  cairo_matrix_t placement{m.a * bitmap.width / view.width,
                           m.b * bitmap.width / view.width,
                           m.c * bitmap.height / view.height,
                           m.d * bitmap.height / view.height,
                           m.e,
                           m.f};
  if (std::fabs(placement.xx * placement.yy - placement.xy * placement.yx) > 0) {
    cairo_transform(cr, &placement);
    cairo_new_path(cr);
    const RasterPart part = ShownRasterPart(object);
    cairo_rectangle(cr, part.left * view.width, part.top * view.height,
                    (part.right - part.left) * view.width, (part.bottom - part.top) * view.height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), RasterFilter(ctx, object));
    if (opacity < 1) {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, opacity);
    } else {
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void DrawObject(RenderContext& ctx, const StoredObject& object, const BandItem* item = nullptr);

// The objects of a drawing lie scattered over the heap, and a band meets the ones that reach it
// one after another: while one is drawn, the records of the next ones are fetched, so that
// drawing those does not wait on memory. Two cursors run ahead of the item being drawn over the
// items that reach the band: the nearer one fetches what drawing reads (the description, the
// points, the extension), the farther one the stored object they hang from.
class FetchAhead {
 public:
  FetchAhead(const std::vector<BandItem>& items, const BandRows& band)
      : items_(items), first_(band.first), end_(band.end) {}

  // Called before items_[i] is drawn.
  void Before(std::size_t i) {
    if (records_ <= i) {
      records_ = NextReaching(i + 1);
      if (records_ < items_.size()) FetchRecords(*items_[records_].object);
    }
    if (object_ <= records_) {
      object_ = NextReaching(records_ + 1);
      if (object_ < items_.size()) __builtin_prefetch(items_[object_].object);
    }
  }

 private:
  std::size_t NextReaching(std::size_t from) const {
    while (from < items_.size() && !items_[from].Touches(first_, end_)) ++from;
    return from;
  }
  static void FetchRecords(const StoredObject& object) {
    __builtin_prefetch(object.desc.get());
    __builtin_prefetch(object.points.data());
    __builtin_prefetch(object.extension.get());
  }

  const std::vector<BandItem>& items_;
  const std::int32_t first_, end_;
  std::size_t records_ = 0;
  std::size_t object_ = 0;
};

// Draws the items the band reaches, in order.
void DrawIndexedItems(RenderContext& ctx, const std::vector<BandItem>& items);

// Draws an object of the band's index when it reaches the band's rows. One that does not still
// enters its opacity group, so that the layers open and close where a whole draw opens and
// closes them.
void DrawIndexed(RenderContext& ctx, const BandItem& item) {
  if (item.Touches(ctx.band->first, ctx.band->end))
    DrawObject(ctx, *item.object, &item);
  else if (item.enteredGroup >= 0 && ctx.layers.Enter(ctx.cr, ctx.state, item.enteredGroup))
    cairo_set_matrix(ctx.cr, &ctx.matrix);
}

// `item`: the instance's entry in the band's index, whose members stand for the group's.
void DrawInstance(RenderContext& ctx, const StoredObject& object, const BandItem* item) {
  auto& instance = object.as<GroupInstanceDesc>();
  Container* group = FindGroup(ctx.state, &instance.group);
  if (!group || ctx.depth >= kMaxInstanceDepth ||
      std::find(ctx.groupStack.begin(), ctx.groupStack.end(), group->id) != ctx.groupStack.end())
    return;
  Affine m = InstanceTransform(instance);
  if (!(std::fabs(m.Determinant()) > 0)) return;
  // The matrix is set rather than saved and restored: an opacity layer opened by a member may
  // stay open for the objects after the instance.
  const cairo_matrix_t outer = ctx.matrix;
  const cairo_matrix_t local{m.a, m.b, m.c, m.d, m.e, m.f};
  cairo_matrix_multiply(&ctx.matrix, &local, &outer);
  cairo_set_matrix(ctx.cr, &ctx.matrix);
  ctx.groupStack.push_back(group->id);
  ++ctx.depth;
  if (item && ctx.band) {
    DrawIndexedItems(ctx, item->members);
  } else {
    for (std::int32_t id : DrawnMembers(*group)) {
      if (ctx.Stop()) break;
      StoredObject* member = FindObjectById(ctx.state, id);
      if (member && IsDrawable(*member)) DrawObject(ctx, *member);
    }
  }
  --ctx.depth;
  ctx.groupStack.pop_back();
  ctx.matrix = outer;
  cairo_set_matrix(ctx.cr, &ctx.matrix);
}

void DrawIndexedItems(RenderContext& ctx, const std::vector<BandItem>& items) {
  FetchAhead ahead(items, *ctx.band);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (ctx.Stop()) break;
    if (items[i].Touches(ctx.band->first, ctx.band->end)) ahead.Before(i);
    DrawIndexed(ctx, items[i]);
  }
}

// Patterns inside the tiles of patterns are drawn this deep at most.
constexpr int kMaxPatternDepth = 8;

// Draws the objects of a pattern tile into the tile's context (TileDrawer). Hidden objects are
// drawn too: a drawing's pattern content is kept hidden where it stands.
void DrawPatternTile(void* context, cairo_t* tile, std::int32_t tileId) {
  const RenderContext& outer = *static_cast<const RenderContext*>(context);
  if (tileId < 1 || static_cast<std::size_t>(tileId) > outer.state.patternTiles.size() ||
      outer.patternDepth >= kMaxPatternDepth ||
      std::find(outer.tileStack.begin(), outer.tileStack.end(), tileId) != outer.tileStack.end())
    return;
  RenderContext ctx{tile, outer.state, outer.best, outer.depth, outer.groupStack, {}, {}};
  ctx.deadline = outer.deadline;
  ctx.solids = outer.solids;  // the tile is drawn at once, on the outer context's thread
  ctx.layers.SetEffectDrawer(EffectDrawer{&ctx.state, DrawPatternTile, &ctx});
  ctx.layers.SetDeadline(outer.deadline ? outer.deadline->deadline : nullptr);
  ctx.patternDepth = outer.patternDepth + 1;
  ctx.tileStack = outer.tileStack;
  ctx.tileStack.push_back(tileId);
  cairo_get_matrix(tile, &ctx.matrix);
  if (ctx.ChargePatternDraws(1)) return;
  for (std::int32_t id : outer.state.patternTiles[tileId - 1]) {
    if (ctx.ChargePatternDraws(1)) break;
    StoredObject* object = FindObjectById(ctx.state, id);
    if (object && !(object->kind() == kKindPath && (object->attributes() & kAttrClipPath)))
      DrawObject(ctx, *object);
  }
  ctx.layers.CloseAll(tile);
}

bool SetPatternPaintSource(RenderContext& ctx, const PatternPaint& pattern, double alpha) {
  // Only paints outside tiles share images: inside one, what a tile shows depends on the tiles
  // being drawn around it.
  if (!ctx.tileCache && ctx.patternDepth == 0) ctx.tileCache = std::make_shared<PatternTileCache>();
  return SetPatternSource(ctx.cr, pattern, alpha, DrawPatternTile, &ctx,
                          ctx.patternDepth == 0 ? ctx.tileCache.get() : nullptr);
}

bool SetBrushSource(RenderContext& ctx, const StoredExtension& e, double alphaScale) {
  const BrushExtension& brush = e.record.brush;
  if (e.brushPattern) return SetPatternPaintSource(ctx, *e.brushPattern, brush.alpha * alphaScale);
  return SetExtensionSource(ctx.cr, *ctx.solids, brush.colour, brush.alpha * alphaScale,
                            e.brushGradient.get());
}

// A non-scaling stroke: the source set in document space, the outline made in the page's.
void StrokeNonScaling(RenderContext& ctx, const StoredExtension& e, double alphaScale) {
  const double alpha = e.record.pen.alpha * alphaScale;
  const bool painted = e.penPattern ? SetPatternPaintSource(ctx, *e.penPattern, alpha)
                                    : SetExtensionSource(ctx.cr, *ctx.solids, e.record.pen.colour,
                                                         alpha, e.penGradient.get());
  if (!painted) return;
  cairo_save(ctx.cr);
  UseNonScalingStrokeSpace(ctx.cr, ctx.state);
  StrokeWithExtensionPenShape(ctx.cr, e);
  cairo_restore(ctx.cr);
}

void StrokeWithExtendedPen(RenderContext& ctx, const StoredExtension& e, double alphaScale) {
  if (e.record.pen.flags & kPenExtensionNonScaling) return StrokeNonScaling(ctx, e, alphaScale);
  if (!e.penPattern) return StrokeWithExtensionPen(ctx.cr, *ctx.solids, e, alphaScale);
  if (SetPatternPaintSource(ctx, *e.penPattern, e.record.pen.alpha * alphaScale))
    StrokeWithExtensionPenShape(ctx.cr, e);
}

// An object with an extension: its pen and brush where the extension gives them, the records'
// otherwise, and its own opacity over both.
// Paints the current path with `paint` one slice of device rows at a time, each slice clipped to
// its rows, checking the deadline between slices. Clipping to whole rows leaves every pixel as
// one call would paint it.
template <class PaintCurrentPath>
void PaintInSlices(RenderContext& ctx, PaintCurrentPath&& paint) {
  cairo_t* cr = ctx.cr;
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_identity_matrix(cr);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_set_matrix(cr, &matrix);
  const int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
  int rows = 1;
  for (int slice = top, next = top; slice < bottom && !ctx.Stop(); slice = next) {
    const std::int64_t started = ImagingKernel::Deadline::Now();
    next = slice + rows;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, std::floor(x0), slice, std::ceil(x1) - std::floor(x0), rows);
    cairo_clip(cr);
    cairo_set_matrix(cr, &matrix);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    paint();
    cairo_restore(cr);
    if (ImagingKernel::Deadline::Now() - started < kQuickSlice && rows < kMaxSliceRows) rows *= 2;
  }
  cairo_path_destroy(path);
}

// Paints the object's current path with `paint`: in slices when a deadline is set and the path
// has many points, else in one call.
template <class PaintCurrentPath>
void PaintObjectPath(RenderContext& ctx, const StoredObject& object, PaintCurrentPath&& paint) {
  if (ctx.deadline && ctx.deadline->deadline && object.points.size() > kSlicedPoints)
    PaintInSlices(ctx, paint);
  else
    paint();
}

void DrawExtendedShape(RenderContext& ctx, const StoredObject& object, const Paint& paint) {
  cairo_t* cr = ctx.cr;
  const StoredExtension& e = *object.extension;
  const bool extendedBrush = (e.record.flags & kExtensionBrush) != 0;
  const bool extendedPen = (e.record.flags & kExtensionPen) != 0;
  const bool fill = extendedBrush ? paint.brush && ExtensionFills(e) : Fills(paint.brush);
  const bool stroke = extendedPen ? paint.pen && ExtensionStrokes(e) : Strokes(object, paint.pen);
  const double opacity = e.record.opacity;
  if ((!fill && !stroke) || !(opacity > 0)) return;
  // Fill and stroke overlap: under an opacity they are drawn together and then faded as one.
  // The records' paints take no alpha, so they are faded that way too.
  const bool layered =
      opacity < 1 && ((fill && stroke) || (fill && !extendedBrush) || (stroke && !extendedPen));
  const double alphaScale = layered ? 1.0 : opacity;
  if (layered) cairo_push_group(cr);
  cairo_new_path(cr);
  if (EmitPath(cr, object)) {
    const auto fillPath = [&] {
      if (!fill) return;
      cairo_set_fill_rule(cr, paint.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      if (!extendedBrush)
        FillWithBrush(ctx, object, *paint.brush);
      else if (SetBrushSource(ctx, e, alphaScale))
        cairo_fill_preserve(cr);
    };
    const auto strokePath = [&] {
      if (!stroke) return;
      if (extendedPen)
        StrokeWithExtendedPen(ctx, e, alphaScale);
      else
        StrokeWithPen(ctx, *paint.pen);
    };
    PaintObjectPath(ctx, object, [&] {
      if (e.record.paintOrder == kPaintOrderStrokeFirst) {
        strokePath();
        fillPath();
      } else {
        fillPath();
        strokePath();
      }
    });
  }
  cairo_new_path(cr);
  if (layered) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
}

void DrawShape(RenderContext& ctx, const StoredObject& object) {
  cairo_t* cr = ctx.cr;
  if (object.kind() == kKindRaster) return DrawRaster(ctx, object);
  Paint paint = PaintOf(object);
  if (object.extension) return DrawExtendedShape(ctx, object, paint);
  bool fill = Fills(paint.brush), stroke = Strokes(object, paint.pen);
  if (!fill && !stroke) return;
  cairo_new_path(cr);
  if (!EmitPath(cr, object)) return;
  PaintObjectPath(ctx, object, [&] {
    if (fill) {
      cairo_set_fill_rule(cr, paint.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      FillWithBrush(ctx, object, *paint.brush);
    }
    if (stroke) StrokeWithPen(ctx, *paint.pen);
  });
  cairo_new_path(cr);
}

void EmitClipPath(cairo_t* cr, const StoredObject& clip) {
  cairo_new_path(cr);
  EmitPoints(cr, clip.points.data(), clip.types.data(), clip.points.size());
  cairo_set_fill_rule(
      cr, (clip.attributes() & kAttrEvenOdd) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// Draws the object inside the union of its clip paths. One path clips directly; several are
// painted into an alpha mask, so that paths of opposite winding still add up.
void DrawClipped(RenderContext& ctx, const StoredObject& object,
                 const std::vector<std::int32_t>& clips) {
  cairo_t* cr = ctx.cr;
  if (clips.size() == 1) {
    StoredObject* clip = FindObjectById(ctx.state, clips[0]);
    if (!clip) return;
    cairo_save(cr);
    EmitClipPath(cr, *clip);
    cairo_clip(cr);
    DrawShape(ctx, object);
    cairo_restore(cr);
    return;
  }
  cairo_push_group(cr);
  DrawShape(ctx, object);
  cairo_pattern_t* content = cairo_pop_group(cr);
  cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  for (std::int32_t id : clips) {
    StoredObject* clip = FindObjectById(ctx.state, id);
    if (!clip) continue;
    EmitClipPath(cr, *clip);
    cairo_fill(cr);
  }
  cairo_pattern_t* mask = cairo_pop_group(cr);
  cairo_set_source(cr, content);
  cairo_mask(cr, mask);
  cairo_pattern_destroy(mask);
  cairo_pattern_destroy(content);
}

// How the masks of a context's layers and objects draw their content: as pattern tiles are.
EffectDrawer EffectDrawerOf(RenderContext& ctx) {
  return EffectDrawer{&ctx.state, DrawPatternTile, &ctx};
}

// An object inside its own clip group or through its own mask: simple clips clip directly,
// anything else draws the object into a layer painted through the effects.
void DrawWithEffects(RenderContext& ctx, const StoredObject& object, std::int32_t clipGroup,
                     std::int32_t mask) {
  cairo_t* cr = ctx.cr;
  if (mask == 0 && ClipGroupIsSimple(ctx.state, clipGroup)) {
    cairo_save(cr);
    ClipToClipGroup(cr, ctx.state, clipGroup);
    DrawShape(ctx, object);
    cairo_restore(cr);
    return;
  }
  cairo_push_group(cr);
  DrawShape(ctx, object);
  cairo_pattern_t* content = cairo_pop_group(cr);
  PaintThroughEffects(cr, content, 1.0, clipGroup, mask, EffectDrawerOf(ctx));
  cairo_pattern_destroy(content);
}

void DrawObject(RenderContext& ctx, const StoredObject& object, const BandItem* item) {
  if (object.kind() == kKindGroupInstance) return DrawInstance(ctx, object, item);
  if (object.extension && (object.extension->record.flags & kExtensionHidden)) return;
  const StoredExtension* e = object.extension.get();
  const std::int32_t group = e ? e->record.opacityGroup : 0;
  if (ctx.layers.Enter(ctx.cr, ctx.state, group)) cairo_set_matrix(ctx.cr, &ctx.matrix);
  if (ctx.filterPass && !ctx.layers.InFilteredLayer()) return;
  if (e && (e->record.clipGroup != 0 || e->record.mask != 0))
    return DrawWithEffects(ctx, object, e->record.clipGroup, e->record.mask);
  // Clip groups may take the place of the records' clip paths (Extension.h).
  if (object.clipSet >= 0 && !(e && (e->record.flags & kExtensionClipGroupsOnly)))
    return DrawClipped(ctx, object, ctx.state.clipSets[object.clipSet]);
  DrawShape(ctx, object);
}

struct Viewport {
  double x, y, width, height;
};

// Document space to device pixels: the drawn extent fitted into the viewport, keeping its aspect
// ratio, centred, y flipped, then moved by the pan.
bool FitMatrix(const Box& box, const Viewport& viewport, const Point& pan, cairo_matrix_t& out) {
  if (box.empty) return false;
  double w = box.maxX - box.minX, h = box.maxY - box.minY;
  double scale;
  if (w > 0 && h > 0)
    scale = std::min(viewport.width / w, viewport.height / h);
  else if (w > 0)
    scale = viewport.width / w;
  else if (h > 0)
    scale = viewport.height / h;
  else
    scale = 1;
  if (!std::isfinite(scale) || !(scale > 0)) return false;
  double cx = (box.minX + box.maxX) / 2 - pan.x, cy = (box.minY + box.maxY) / 2 - pan.y;
  double dx = viewport.x + viewport.width / 2, dy = viewport.y + viewport.height / 2;
  cairo_matrix_init(&out, scale, 0, 0, -scale, dx - scale * cx, dy + scale * cy);
  return true;
}

// Document space to device pixels for a document with a page: the page fills the viewport
// (a viewport of another aspect stretches it, as a picture asked for at that size is), after the
// pan. `clip` gets the page's corners in device pixels.
bool PageFitMatrix(const PageRecord& page, const Viewport& viewport, const Point& pan,
                   cairo_matrix_t& out, double (&clip)[4]) {
  double sx = viewport.width / page.width, sy = viewport.height / page.height;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return false;
  // A viewport of the page's own size in whole pixels shows it unscaled from the top left corner:
  // rounding the size is no reason to resample the drawing.
  const bool ownSize =
      std::fabs(viewport.width - page.width) < 1 && std::fabs(viewport.height - page.height) < 1;
  if (ownSize) sx = sy = 1;
  const double* m = page.matrix;
  const cairo_matrix_t toPage{m[0], m[1], m[2], m[3], m[4], m[5]};
  cairo_matrix_t fit;
  cairo_matrix_init(&fit, sx, 0, 0, sy, viewport.x, viewport.y);
  cairo_matrix_t panned;
  cairo_matrix_init_translate(&panned, pan.x, pan.y);
  cairo_matrix_multiply(&out, &panned, &toPage);
  cairo_matrix_multiply(&out, &out, &fit);
  clip[0] = viewport.x;
  clip[1] = viewport.y;
  clip[2] = ownSize ? page.width : viewport.width;
  clip[3] = ownSize ? page.height : viewport.height;
  return true;
}

// Draws every visible layer of the document into the context.
void DrawDocument(RenderContext& ctx) {
  for (const Container& layer : ctx.state.layers) {
    if (!layer.visible) continue;
    for (std::int32_t id : DrawnMembers(layer)) {
      if (ctx.Stop()) break;
      StoredObject* object = FindObjectById(ctx.state, id);
      if (object && IsDrawable(*object) && !object->drawnByGroup) DrawObject(ctx, *object);
    }
  }
  ctx.layers.CloseAll(ctx.cr);
}

// Draws the objects of the band's index.
void DrawBandItems(RenderContext& ctx) {
  DrawIndexedItems(ctx, *ctx.band->items);
  ctx.layers.CloseAll(ctx.cr);
}

// The picture is drawn in horizontal bands of this many rows, each by a Cairo context of its own
// clipped to its rows of the pixels. The height is fixed, so a band's pixels never depend on how
// many threads share the bands.
constexpr std::int32_t kBandRows = 32;

// The flattening tolerance of a new Cairo context, in device units.
constexpr double kCairoDefaultTolerance = 0.1;

// How the document lies on the target, the same for every band.
struct Placement {
  cairo_matrix_t fit;
  bool paged;
  double pageClip[4];
};

// Where the document lies when fitted into `viewport`; false when it draws nothing there.
bool PlaceDocument(DocState& state, const Viewport& viewport, Placement& out) {
  out = Placement{};
  out.paged = state.page != nullptr;
  return out.paged ? PageFitMatrix(*state.page, viewport, state.pan, out.fit, out.pageClip)
                   : FitMatrix(DrawnBox(state), viewport, state.pan, out.fit);
}

// The one drawing path: draws the placed document onto `cr`, the placement taken in the context's
// user space at the call; with `band`, only what reaches its rows. The context's state is saved
// and restored around the drawing. Reads the document only, so several contexts may draw it at
// once, each thread with its own `solids`.
// `results`: the filtered layers' results, recorded (`filterPass`: nothing else is drawn) or read.
cairo_status_t DrawPlaced(cairo_t* cr, DocState& state, const Placement& placement, bool best,
                          DrawingDeadline* deadline, SolidSources& solids,
                          const BandRows* band = nullptr, FilterResults* results = nullptr,
                          bool filterPass = false) {
  cairo_save(cr);
  // What the drawing takes as given on a new context, whatever a caller's context was set to.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_tolerance(cr, kCairoDefaultTolerance);
  cairo_set_antialias(cr, best ? CAIRO_ANTIALIAS_BEST : CAIRO_ANTIALIAS_DEFAULT);
  detail::SetUnhintedFonts(cr);
  if (placement.paged) {
    const double* clip = placement.pageClip;
    cairo_new_path(cr);
    cairo_rectangle(cr, clip[0], clip[1], clip[2], clip[3]);
    cairo_clip(cr);
  }
  cairo_transform(cr, &placement.fit);
  RenderContext ctx{cr, state, best, 0, {}, {}, {}};
  cairo_get_matrix(cr, &ctx.matrix);
  ctx.deadline = deadline;
  ctx.solids = &solids;
  ctx.layers.SetEffectDrawer(EffectDrawerOf(ctx));
  ctx.layers.SetDeadline(deadline ? deadline->deadline : nullptr);
  ctx.band = band;
  ctx.filterPass = filterPass;
  ctx.layers.SetFilterResults(results, filterPass);
  if (band)
    DrawBandItems(ctx);
  else
    DrawDocument(ctx);
  const cairo_status_t status = cairo_status(cr);
  cairo_restore(cr);
  return status;
}

// Draws rows [top, top + rows) of the picture. The context sees the whole raster, clipped, so
// every coordinate is what a drawing without bands computes.
std::int32_t DrawBand(const ImagingKernel::PixelView& pixels, std::int32_t top, std::int32_t rows,
                      const Placement& placement, const std::vector<BandItem>& items,
                      DocState& state, bool best, DrawingDeadline* deadline, SolidSources& solids,
                      FilterResults* results) {
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.pixels),
      pixels.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, pixels.width, pixels.height,
      pixels.stride);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, 0, top, pixels.width, rows);
  cairo_clip(cr);
  const BandRows band{&items, top, top + rows};
  const cairo_status_t status =
      DrawPlaced(cr, state, placement, best, deadline, solids, &band, results);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? SUCCESS : ERROR_NO_MEMORY;
}

// The pass before the bands: the filtered layers drawn, as a band of the whole raster would draw
// them, onto a scratch raster of the same size, their results kept in `results`. Only the
// objects inside filtered layers are drawn; the others still open and close their layers.
std::int32_t RunFilteredLayers(const ImagingKernel::PixelView& pixels, const Placement& placement,
                               const std::vector<BandItem>& items, DocState& state, bool best,
                               DrawingDeadline* deadline, FilterResults& results) {
  const std::int32_t rc = RunFilterPass(state, results, [&](FilterResults& mine) {
    cairo_surface_t* scratch =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    cairo_t* cr = cairo_create(scratch);
    const BandRows band{&items, 0, pixels.height};
    SolidSources solids;
    const cairo_status_t status =
        DrawPlaced(cr, state, placement, best, deadline, solids, &band, &mine, true);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return status == CAIRO_STATUS_SUCCESS ? SUCCESS : ERROR_NO_MEMORY;
  });
  return deadline->passed.load() ? ERROR_TIMEOUT : rc;
}

// Where the bands of one drawing go: into one raster the caller holds whole, or each into memory
// of its own rows, handed to a receiver as soon as it and every band above it are drawn.
struct BandSink {
  ImagingKernel::PixelView whole{};  // pixels: the caller's raster; null: bands of their own
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool hasAlpha = false;
  std::uint32_t ground = 0;  // every pixel of a band of its own before it is drawn
  RowBandReceiver receive = nullptr;
  void* context = nullptr;
};

// The rows one band's memory holds.
using BandPixels = std::unique_ptr<std::uint32_t[]>;

// The bands of one drawing, shared by the threads that draw them. Bands are drawn on helper
// threads and on the caller's, which alone hands them on (a host sees its rows on the thread that
// asked for them) in order from the top. A band drawn before those above it waits, and no band
// starts more than `window` bands below the last one handed on, so only that many bands are held.
class BandStream {
 public:
  BandStream(const BandSink& sink, const Placement* placement, const std::vector<BandItem>& items,
             DocState& state, bool best, DrawingDeadline& deadline, FilterResults& results,
             std::int32_t window)
      : sink_(sink),
        placement_(placement),
        items_(items),
        state_(state),
        best_(best),
        deadline_(deadline),
        results_(results),
        bands_((sink.height + kBandRows - 1) / kBandRows),
        window_(std::max(window, 1)),
        done_(static_cast<std::size_t>(bands_)),
        drawn_(static_cast<std::size_t>(bands_), 0) {}

  // A helper's share: bands drawn until none is left to take or the drawing stops.
  void DrawOnHelper() {
    SolidSources solids;  // this thread's, for every band it draws
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped_ || next_ >= bands_ || MayTake(); });
      if (stopped_ || next_ >= bands_) return;
      DrawNext(lock, solids);
    }
  }

  // The caller's share: the bands handed on as they are ready, and drawn while none is.
  void DrawAndHandOn() {
    SolidSources solids;
    std::unique_lock lock(mutex_);
    while (handedOn_ < bands_ && !stopped_) {
      if (drawn_[static_cast<std::size_t>(handedOn_)])
        HandOnNext(lock);
      else if (MayTake())
        DrawNext(lock, solids);
      else
        changed_.wait(lock);
    }
    stopped_ = true;  // the helpers leave
    changed_.notify_all();
  }

  // What stopped the drawing or went wrong in it.
  std::int32_t Result() const {
    if (receiverAnswer_ != SUCCESS) return receiverAnswer_;
    if (deadline_.overBudget.load()) return ERROR_NO_MEMORY;
    if (deadline_.passed.load()) return ERROR_TIMEOUT;
    return failure_;
  }

 private:
  bool MayTake() const { return !stopped_ && next_ < bands_ && next_ < handedOn_ + window_; }

  std::int32_t TopOf(std::int32_t band) const { return band * kBandRows; }
  std::int32_t RowsOf(std::int32_t band) const {
    return std::min(kBandRows, sink_.height - TopOf(band));
  }
  std::size_t BandWords() const {
    return static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(sink_.width);
  }

  // The band's rows: the caller's, or memory of the band's own filled with the ground. Null when
  // that memory cannot be had.
  std::uint32_t* RowsFor(std::int32_t band, BandPixels& own) {
    if (sink_.whole.pixels)
      return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(sink_.whole.pixels) +
                                              static_cast<std::size_t>(TopOf(band)) *
                                                  static_cast<std::size_t>(sink_.whole.stride));
    if (!own) own.reset(new (std::nothrow) std::uint32_t[BandWords()]);
    if (!own) return nullptr;
    std::fill_n(own.get(), static_cast<std::size_t>(RowsOf(band)) * sink_.width, sink_.ground);
    return own.get();
  }

  // Draws the band into `rows`. Its context sees the whole picture's rows, clipped to the band's,
  // so that every coordinate is the one of a drawing into the whole raster and the pixels are the
  // same: for a band of its own rows, the picture's first row lies as far above them as the band
  // is low. The clip keeps Cairo within the band's rows.
  std::int32_t DrawInto(std::int32_t band, std::uint32_t* rows, SolidSources& solids) {
    if (!placement_) return SUCCESS;
    const std::int32_t stride = sink_.whole.pixels ? sink_.whole.stride : sink_.width * 4;
    const std::uintptr_t first =
        reinterpret_cast<std::uintptr_t>(rows) -
        static_cast<std::uintptr_t>(TopOf(band)) * static_cast<std::uintptr_t>(stride);
    const ImagingKernel::PixelView picture{reinterpret_cast<std::uint32_t*>(first), sink_.width,
                                           sink_.height, stride, sink_.hasAlpha};
    return DrawBand(picture, TopOf(band), RowsOf(band), *placement_, items_, state_, best_,
                    &deadline_, solids, &results_);
  }

  // Draws the next band, the lock released meanwhile, and keeps it for handing on unless the
  // deadline cut it short. C++ failures inside stop the drawing, as on the caller's thread.
  void DrawNext(std::unique_lock<std::mutex>& lock, SolidSources& solids) {
    const std::int32_t band = next_++;
    BandPixels own;
    if (!sink_.whole.pixels && !spare_.empty()) {
      own = std::move(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    std::int32_t rc = SUCCESS;
    bool whole = true;  // the band's rows hold all it draws
    try {
      std::uint32_t* rows = deadline_.Passed() ? nullptr : RowsFor(band, own);
      if (rows)
        rc = DrawInto(band, rows, solids);
      else if (!deadline_.passed.load())
        rc = ERROR_NO_MEMORY;  // rows that cannot be had cannot be handed on
      whole = rows != nullptr;
    } catch (const std::exception&) {
      rc = ERROR_NO_MEMORY;
      whole = false;
    }
    lock.lock();
    if (rc != SUCCESS && failure_ == SUCCESS) failure_ = rc;
    if (!whole || deadline_.passed.load()) stopped_ = true;
    if (stopped_) {
      if (own) spare_.push_back(std::move(own));
    } else {
      done_[static_cast<std::size_t>(band)] = std::move(own);
      drawn_[static_cast<std::size_t>(band)] = 1;
    }
    changed_.notify_all();
  }

  // Hands the next band in order to the receiver, the lock released meanwhile.
  void HandOnNext(std::unique_lock<std::mutex>& lock) {
    const std::int32_t band = handedOn_;
    BandPixels own = std::move(done_[static_cast<std::size_t>(band)]);
    lock.unlock();
    std::int32_t answer = SUCCESS;
    if (sink_.receive) {
      const ImagingKernel::PixelView rows{own.get(), sink_.width, RowsOf(band), sink_.width * 4,
                                          sink_.hasAlpha};
      answer = sink_.receive(sink_.context, rows, TopOf(band));
    }
    lock.lock();
    if (own) spare_.push_back(std::move(own));
    ++handedOn_;
    if (answer != SUCCESS) {
      receiverAnswer_ = answer;
      stopped_ = true;
    }
    changed_.notify_all();
  }

  const BandSink& sink_;
  const Placement* placement_;  // null: the document draws nothing there
  const std::vector<BandItem>& items_;
  DocState& state_;
  const bool best_;
  DrawingDeadline& deadline_;
  FilterResults& results_;
  const std::int32_t bands_;
  const std::int32_t window_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<BandPixels> done_;     // by band: the rows of its own, drawn, not yet handed on
  std::vector<std::uint8_t> drawn_;  // by band: drawn, ready to be handed on
  std::vector<BandPixels> spare_;    // memory of bands handed on, for the next ones
  std::int32_t next_ = 0;            // the next band to draw
  std::int32_t handedOn_ = 0;        // bands handed on, all from the top
  bool stopped_ = false;
  std::int32_t failure_ = SUCCESS;         // the first band that failed
  std::int32_t receiverAnswer_ = SUCCESS;  // the receiver's answer that stopped the drawing
};

// Draws the placed document (null: it draws nothing there) into the sink's bands on up to
// `threads` threads, the caller's among them. A thread that cannot be started leaves its share
// to the others. What stopped the drawing, else the first failure of any band, else SUCCESS.
std::int32_t DrawBands(const BandSink& sink, const Placement* placement, DocState& state, bool best,
                       std::int32_t threads, DrawingDeadline& deadline) {
  const std::int32_t bands = (sink.height + kBandRows - 1) / kBandRows;
  std::vector<BandItem> items;
  if (placement) {
    // The placement is the band's whole matrix: a band's context starts untransformed.
    const cairo_matrix_t& fit = placement->fit;
    items = IndexForBands(state, Affine{fit.xx, fit.yx, fit.xy, fit.yy, fit.x0, fit.y0}, sink.width,
                          sink.height);
  }
  // Filters read pixels beyond any band: each filtered layer runs once, before the bands, and
  // the bands paint their rows from its result.
  FilterResults results;
  results.SetThreads(threads);
  if (placement && !state.filters.empty() && bands > 1) {
    const ImagingKernel::PixelView size{nullptr, sink.width, sink.height, sink.width * 4,
                                        sink.hasAlpha};
    const std::int32_t rc =
        RunFilteredLayers(size, *placement, items, state, best, &deadline, results);
    if (rc != SUCCESS) return rc;
  }
  const std::int32_t wanted = std::clamp(threads, 1, std::max(bands, 1)) - 1;
  // Bands handed on are held two for each thread, so that a thread seldom waits for the
  // caller's thread to hand on the bands above its next one.
  const std::int32_t window = sink.whole.pixels ? bands : 2 * (wanted + 1);
  BandStream stream(sink, placement, items, state, best, deadline, results, window);
  // Fewer helpers than asked: the bands they would have drawn go to the others.
  RunOnThreads(wanted + 1, [&](int i) {
    if (i == 0)
      stream.DrawAndHandOn();
    else
      stream.DrawOnHelper();
  });
  return stream.Result();
}

[[nodiscard]] std::int32_t Render(const BandSink& sink, DocState& state, Viewport viewport,
                                  bool best, std::int32_t threads,
                                  const ImagingKernel::Deadline* deadline) {
  if (!(viewport.width > 0) || !(viewport.height > 0))
    viewport = Viewport{0, 0, double(sink.width), double(sink.height)};
  Placement placement;
  const bool placed = PlaceDocument(state, viewport, placement);
  // Rows handed on are handed on even where the document draws nothing.
  if (!placed && !sink.receive) return SUCCESS;
  DrawingDeadline until;
  if (deadline && deadline->IsSet()) until.deadline = deadline;
  if (state.maxPatternDraws > 0) until.maxPatternDraws = state.maxPatternDraws;
  const std::int32_t rc =
      DrawBands(sink, placed ? &placement : nullptr, state, best, threads, until);
  state.patternBudgetSpent = until.overBudget.load();
  return rc;
}

[[nodiscard]] std::int32_t Render(const ImagingKernel::PixelView& pixels, DocState& state,
                                  Viewport viewport, bool best, std::int32_t threads = 1,
                                  const ImagingKernel::Deadline* deadline = nullptr) {
  if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width * 4)
    return ERROR_INV_PARAMETER;
  BandSink sink;
  sink.whole = pixels;
  sink.width = pixels.width;
  sink.height = pixels.height;
  sink.hasAlpha = pixels.hasAlpha;
  return Render(sink, state, viewport, best, threads, deadline);
}

Viewport ViewportOf(const Document& document) {
  const RECT& r = document.viewport;
  return Viewport{double(r.left), double(r.top), double(r.right) - r.left,
                  double(r.bottom) - r.top};
}

bool ValidTarget(const DrawTarget& target) {
  return std::isfinite(target.width) && std::isfinite(target.height) && target.width > 0 &&
         target.height > 0;
}

// A context that failed while drawing: a finished surface was the wrong one to draw on; any
// other failure reads as memory running out, as it does for the raster calls.
std::int32_t ResultOfStatus(cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return SUCCESS;
  return status == CAIRO_STATUS_SURFACE_FINISHED ? ERROR_INV_PARAMETER : ERROR_NO_MEMORY;
}

// Draws onto the caller's context inside the target's rectangle. The current path is not part of
// the state cairo_save keeps, so it is copied and put back.
std::int32_t DrawOnCallersContext(cairo_t* cr, DocState& state, const Viewport& viewport, bool best,
                                  const DrawTarget& target) {
  Placement placement;
  const bool placed = PlaceDocument(state, viewport, placement);
  const bool background = (target.flags & kDrawWhiteBackground) != 0;
  if (!placed && !background) return SUCCESS;
  DrawingDeadline until;
  if (target.deadline && target.deadline->IsSet()) until.deadline = target.deadline;
  if (state.maxPatternDraws > 0) until.maxPatternDraws = state.maxPatternDraws;
  if (until.Passed()) return ERROR_TIMEOUT;
  cairo_path_t* callersPath = cairo_copy_path(cr);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, target.width, target.height);
  cairo_clip(cr);
  if (background) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (placed) {
    SolidSources solids;
    DrawPlaced(cr, state, placement, best, &until, solids);
  }
  cairo_restore(cr);
  cairo_new_path(cr);
  cairo_append_path(cr, callersPath);
  cairo_path_destroy(callersPath);
  if (until.passed.load()) return ERROR_TIMEOUT;
  return ResultOfStatus(cairo_status(cr));
}

}  // namespace

std::int32_t DrawToCairo(cairo_t* cr, Document* document, const DrawTarget* target) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!cr || !state || !target || !ValidTarget(*target) ||
        cairo_status(cr) != CAIRO_STATUS_SUCCESS)
      return ERROR_INV_PARAMETER;
    Viewport viewport = ViewportOf(*document);
    if (!(viewport.width > 0) || !(viewport.height > 0))
      viewport = Viewport{0, 0, target->width, target->height};
    return DrawOnCallersContext(cr, *state, viewport, document->renderOption == kRenderOptionBest,
                                *target);
  });
}

void SetPatternDrawBudget(Document* document, std::int64_t draws) {
  if (DocState* state = StateOf(document)) state->maxPatternDraws = draws > 0 ? draws : 0;
}

bool PatternDrawBudgetSpent(const Document* document) {
  const DocState* state = StateOf(const_cast<Document*>(document));
  return state && state->patternBudgetSpent;
}

std::int32_t RenderToPixels(const ImagingKernel::PixelView* pixels, Document* document) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !pixels) return ERROR_INV_PARAMETER;
    return Render(*pixels, *state, ViewportOf(*document),
                  document->renderOption == kRenderOptionBest);
  });
}

std::int32_t RenderToDC(ImagingKernel::DeviceContext dc, Document* document, std::int32_t) {
  return Guarded([&]() -> std::int32_t { return RenderToDCOnThreads(dc, document, 1); });
}

std::int32_t RenderToDCOnThreads(ImagingKernel::DeviceContext dc, Document* document,
                                 std::int32_t threads) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    ImagingKernel::PixelView pixels{};
    if (!state || !ImagingKernel::GetDCPixels(dc, &pixels)) return ERROR_INV_PARAMETER;
    return Render(pixels, *state, ViewportOf(*document),
                  document->renderOption == kRenderOptionBest, threads);
  });
}

std::int32_t RenderToDCUntil(ImagingKernel::DeviceContext dc, Document* document,
                             std::int32_t threads, const ImagingKernel::Deadline* deadline) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    ImagingKernel::PixelView pixels{};
    if (!state || !ImagingKernel::GetDCPixels(dc, &pixels)) return ERROR_INV_PARAMETER;
    return Render(pixels, *state, ViewportOf(*document),
                  document->renderOption == kRenderOptionBest, threads, deadline);
  });
}

std::int32_t RenderToPixelsOnThreads(const ImagingKernel::PixelView* pixels, Document* document,
                                     std::int32_t threads) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !pixels) return ERROR_INV_PARAMETER;
    return Render(*pixels, *state, ViewportOf(*document),
                  document->renderOption == kRenderOptionBest, threads);
  });
}

std::int32_t RenderToPngFile(Document* document, std::int32_t width, std::int32_t height,
                             const char* fileName) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !fileName || width <= 0 || height <= 0) return ERROR_INV_PARAMETER;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return ERROR_NO_MEMORY;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    ImagingKernel::PixelView pixels{
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)), width, height,
        cairo_image_surface_get_stride(surface), false};
    std::int32_t result = Render(pixels, *state, Viewport{0, 0, double(width), double(height)},
                                 document->renderOption == kRenderOptionBest);
    cairo_surface_mark_dirty(surface);
    if (result == SUCCESS && cairo_surface_write_to_png(surface, fileName) != CAIRO_STATUS_SUCCESS)
      result = ERROR_FILE_WRITE;
    cairo_surface_destroy(surface);
    return result;
  });
}

std::int32_t RenderToRowsUntil(Document* document, const RowBandTarget* target,
                               std::int32_t threads, const ImagingKernel::Deadline* deadline) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !target || !target->receive || target->width <= 0 || target->height <= 0 ||
        target->width > std::numeric_limits<std::int32_t>::max() / 4)
      return ERROR_INV_PARAMETER;
    BandSink sink;
    sink.width = target->width;
    sink.height = target->height;
    sink.hasAlpha = target->hasAlpha;
    sink.ground = target->ground;
    sink.receive = target->receive;
    sink.context = target->context;
    return Render(sink, *state, ViewportOf(*document), document->renderOption == kRenderOptionBest,
                  threads, deadline);
  });
}

}  // namespace VectorKernel
