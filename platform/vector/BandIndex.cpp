// The rows of the picture each top-level object may paint, worked out once per drawing so that
// every band draws only the objects that reach it. The bounds are conservative: a band that
// skips an object would have drawn nothing of it, so banded pixels stay those of a whole draw.
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include "Internal.h"

namespace VectorKernel::detail {
namespace {

// Device pixels added around every bound: antialiasing touches the pixel a boundary falls in,
// and Cairo rounds coordinates to its fixed-point grid.
constexpr double kMarginPixels = 2;

// Largest stretch of a linear map: the Frobenius norm is never below it.
double Stretch(double a, double b, double c, double d) {
  return std::sqrt(a * a + b * b + c * c + d * d);
}

// How far past its path a stroke of half-width 1 reaches: a miter tip at most the miter limit,
// a square cap the half diagonal, a round cap or join the half-width.
double JoinReach(std::int32_t style, double miterLimit) {
  const double capReach = std::numbers::sqrt2;
  if ((style & kPenJoinMask) == kPenJoinMiter) return std::max(miterLimit, capReach);
  return capReach;
}

// Device pixels per unit of a non-scaling stroke's width, as UseNonScalingStrokeSpace makes its
// space: page pixels carried to the device by `toDevice`, or device pixels without a page.
double NonScalingStretch(const DocState& state, const Affine& toDevice) {
  if (!state.page) return 1;
  const double* p = state.page->matrix;
  const double det = p[0] * p[3] - p[1] * p[2];
  if (!(std::fabs(det) > 0)) return 1;  // the drawing keeps the device's pixels then
  const Affine pageToDocument{p[3] / det, -p[1] / det, -p[2] / det, p[0] / det, 0, 0};
  const Affine space = Compose(toDevice, pageToDocument);
  return Stretch(space.a, space.b, space.c, space.d);
}

// Device distance the object's pens may paint beyond its path, whether or not they stroke.
double StrokeReach(const DocState& state, const StoredObject& object, const Affine& toDevice) {
  const double stretch = Stretch(toDevice.a, toDevice.b, toDevice.c, toDevice.d);
  const double scale = std::sqrt(std::fabs(toDevice.Determinant()));
  double reach = 0;
  const Paint paint = PaintOf(object);
  if (paint.pen && (paint.pen->style & kPenStyleMask) != kPenNone) {
    // The records' pens are at least one device pixel wide (StrokeWithPen).
    const double width = std::max(static_cast<double>(paint.pen->width), 1.0 / scale);
    reach = JoinReach(paint.pen->style, kRecordMiterLimit) * width / 2 * stretch;
  }
  if (object.extension) {
    const PenExtension& pen = object.extension->record.pen;
    const double joinReach = JoinReach(pen.style, std::max(1.0, pen.miterLimit));
    // Its width is in page pixels already: neither the pen's space nor the object's scales it.
    if (pen.flags & kPenExtensionNonScaling)
      return std::max(reach,
                      joinReach * std::fabs(pen.width) / 2 * NonScalingStretch(state, toDevice));
    const double* t = pen.transform;
    const bool transformed = std::fabs(t[0] * t[3] - t[1] * t[2]) > 0;
    const double penStretch = transformed ? std::max(1.0, Stretch(t[0], t[1], t[2], t[3])) : 1.0;
    reach = std::max(reach, joinReach * std::fabs(pen.width) / 2 * penStretch * stretch);
  }
  return reach;
}

Box PointsBox(const std::vector<Point>& points, const Affine& m) {
  Box out;
  for (const Point& p : points) out.Add(m.Apply(ToVec(p)));
  return out;
}

bool DrawsTextPieces(const StoredObject& object) {
  return object.extension && (object.extension->record.flags & kExtensionTextPieces) &&
         object.kind() != kKindRaster && object.kind() != kKindGroupInstance;
}

// What one object and everything it draws may paint: the union of device bounds, and the
// opacity groups entered in order.
struct Reach {
  Box box;
  bool everywhere = false;
  std::vector<std::int32_t> entered;  // consecutive repeats dropped

  void Enter(std::int32_t group) {
    if (entered.empty() || entered.back() != group) entered.push_back(group);
  }
  void Add(const Reach& inner) {
    box.Add(inner.box);
    everywhere = everywhere || inner.everywhere;
    for (std::int32_t group : inner.entered) Enter(group);
  }
};

struct Walk {
  DocState& state;
  cairo_t* scratch;  // glyph outlines are measured on it
  std::int32_t width, height;
  std::vector<std::int32_t> groupStack;
};

// A box no band is outside of.
Box Unknown() {
  const double inf = std::numeric_limits<double>::infinity();
  return Box{-inf, -inf, inf, inf, false};
}

// The device bounds of the glyph outlines, made as EmitPath makes them.
Box TextPathDeviceBox(cairo_t* scratch, const StoredObject& object, const Affine& m) {
  const cairo_matrix_t toDevice{m.a, m.b, m.c, m.d, m.e, m.f};
  cairo_new_path(scratch);
  cairo_set_matrix(scratch, &toDevice);
  if (DrawsTextPieces(object)) {
    AppendTextPieces(scratch, object.extension->textPieces);
  } else {
    auto& t = object.as<TextDesc>();
    AppendTextPath(scratch, LayoutText(object.text.data(), object.text.size(), t.height,
                                       t.alignment, t.font, ToVec(t.position)));
  }
  cairo_identity_matrix(scratch);
  Box out;
  if (cairo_has_current_point(scratch)) {
    double x0, y0, x1, y1;
    cairo_path_extents(scratch, &x0, &y0, &x1, &y1);
    out = Box{x0, y0, x1, y1, false};
  }
  cairo_new_path(scratch);
  return out;
}

bool IsFinite(const Box& box) {
  return std::isfinite(box.minX) && std::isfinite(box.minY) && std::isfinite(box.maxX) &&
         std::isfinite(box.maxY);
}

// Adds the glyphs' control boxes and bars of a text or text-pieces object to `box`; false when
// some glyph's outline is not known.
bool AddObjectTextControlBox(const StoredObject& object, const Affine& m, Box& box) {
  if (DrawsTextPieces(object)) return AddTextPiecesControlBox(object.extension->textPieces, m, box);
  auto& t = object.as<TextDesc>();
  return AddTextControlBox(LayoutText(object.text.data(), object.text.size(), t.height, t.alignment,
                                      t.font, ToVec(t.position)),
                           m, box);
}

// A device box holding the glyph outlines: their control boxes, far cheaper than the glyph path,
// or where those are not known or not finite, the path's own bounds.
Box TextDeviceBox(cairo_t* scratch, const StoredObject& object, const Affine& m) {
  Box box;
  if (AddObjectTextControlBox(object, m, box) && IsFinite(box)) return box;
  return TextPathDeviceBox(scratch, object, m);
}

// The device bounds of the path of a shape (kinds other than instances), before its pen.
Box ShapeDeviceBox(Walk& walk, const StoredObject& object, const Affine& m) {
  if (DrawsTextPieces(object) || object.kind() == kKindText)
    return TextDeviceBox(walk.scratch, object, m);
  switch (object.kind()) {
    case kKindPolyline:
    case kKindPolygon:
    case kKindPath:
      return PointsBox(object.points, m);  // control points hold the curves
    case kKindRaster: {
      const auto& bitmap = object.as<RasterDesc>().bitmap;
      if (bitmap.width <= 0 || bitmap.height <= 0) return Unknown();
      return TransformedBox(ObjectBox(walk.state, object, 0), m);
    }
    default:
      return TransformedBox(ObjectBox(walk.state, object, 0), m);
  }
}

Reach WalkObject(Walk& walk, const StoredObject& object, const Affine& m, int depth,
                 BandItem& item);

std::int32_t RowAt(double y, std::int32_t height) {
  return static_cast<std::int32_t>(std::clamp(y, -1.0, static_cast<double>(height) + 1));
}

// The rows of `reach` and the group a band that skips the object enters.
void SetRows(BandItem& item, const Reach& reach, std::int32_t width, std::int32_t height) {
  item.enteredGroup = reach.entered.empty() ? -1 : reach.entered.front();
  // Skipping an object that enters several groups could not replay them: it is always drawn,
  // the members of an instance then culled one by one.
  if (reach.everywhere || reach.entered.size() > 1) {
    item.top = INT_MIN;
    item.bottom = INT_MAX;
    return;
  }
  const Box& b = reach.box;
  if (b.empty || b.maxX < 0 || b.minX > width || b.maxY < 0 || b.minY > height) {
    item.top = 1;  // no rows
    item.bottom = 0;
    return;
  }
  item.top = RowAt(std::floor(b.minY), height);
  item.bottom = RowAt(std::ceil(b.maxY), height) + 1;
}

// Mirrors DrawInstance: the members it would draw, at the matrix it would draw them with, each
// with an item of its own.
Reach WalkInstance(Walk& walk, const StoredObject& object, const Affine& m, int depth,
                   BandItem& item) {
  Reach reach;
  auto& instance = object.as<GroupInstanceDesc>();
  Container* group = FindGroup(walk.state, &instance.group);
  if (!group || depth >= kMaxInstanceDepth ||
      std::find(walk.groupStack.begin(), walk.groupStack.end(), group->id) != walk.groupStack.end())
    return reach;
  const Affine local = InstanceTransform(instance);
  if (!(std::fabs(local.Determinant()) > 0)) return reach;
  const Affine inner = Compose(m, local);
  walk.groupStack.push_back(group->id);
  for (std::int32_t id : DrawnMembers(*group)) {
    StoredObject* member = FindObjectById(walk.state, id);
    if (!member || !IsDrawable(*member)) continue;
    item.members.emplace_back();
    BandItem& child = item.members.back();
    child.object = member;
    reach.Add(WalkObject(walk, *member, inner, depth + 1, child));
  }
  walk.groupStack.pop_back();
  return reach;
}

// Mirrors DrawObject. Clip paths, clip groups and masks only take away from what the shape
// paints, and gradients and patterns fill the shape's own path: the shape's bounds hold all.
Reach WalkShape(Walk& walk, const StoredObject& object, const Affine& m) {
  Reach reach;
  if (object.extension && (object.extension->record.flags & kExtensionHidden)) return reach;
  reach.Enter(object.extension ? object.extension->record.opacityGroup : 0);
  // A filter paints its whole region, wherever the shape lies.
  if (object.extension && ChainHasFilter(walk.state, object.extension->record.opacityGroup)) {
    reach.everywhere = true;
    return reach;
  }
  Box box = ShapeDeviceBox(walk, object, m);
  if (box.empty) return reach;
  const double grow = StrokeReach(walk.state, object, m) + kMarginPixels;
  box.minX -= grow;
  box.minY -= grow;
  box.maxX += grow;
  box.maxY += grow;
  if (!IsFinite(box) || cairo_status(walk.scratch) != CAIRO_STATUS_SUCCESS)
    reach.everywhere = true;
  else
    reach.box = box;
  return reach;
}

Reach WalkObject(Walk& walk, const StoredObject& object, const Affine& m, int depth,
                 BandItem& item) {
  const Reach reach = object.kind() == kKindGroupInstance
                          ? WalkInstance(walk, object, m, depth, item)
                          : WalkShape(walk, object, m);
  SetRows(item, reach, walk.width, walk.height);
  return reach;
}

}  // namespace

std::vector<BandItem> IndexForBands(DocState& state, const Affine& toDevice, std::int32_t width,
                                    std::int32_t height) {
  std::vector<BandItem> items;
  // Unbounded: Cairo leaves out of a glyph path the glyphs far outside a bounded surface.
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* scratch = cairo_create(surface);
  // Glyph outlines as the drawing makes them: unhinted.
  SetUnhintedFonts(scratch);
  Walk walk{state, scratch, width, height, {}};
  try {
    for (const Container& layer : state.layers) {
      if (!layer.visible) continue;
      for (std::int32_t id : DrawnMembers(layer)) {
        StoredObject* object = FindObjectById(state, id);
        if (!object || !IsDrawable(*object) || object->drawnByGroup) continue;
        items.emplace_back();
        items.back().object = object;
        WalkObject(walk, *object, toDevice, 0, items.back());
      }
    }
  } catch (...) {
    cairo_destroy(scratch);
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_destroy(scratch);
  cairo_surface_destroy(surface);
  return items;
}

}  // namespace VectorKernel::detail
