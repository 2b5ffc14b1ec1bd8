// The fill and stroke boxes of elements from their records (see ElementBoxes.h).
#include "builder/ElementBoxes.h"

#include <algorithm>
#include <cmath>

#include "builder/ImageBuilder.h"
#include "builder/Shapes.h"
#include "builder/Switches.h"
#include "builder/TransformOrigin.h"
#include "builder/UserSpace.h"
#include "builder/Viewports.h"
#include "builder/text/TextLayout.h"
#include "read/ElementRecords.h"

namespace {

// Uses within uses, groups within groups: a measure deeper than this, or longer, fails (a use
// that shows one of its own ancestors would never end).
constexpr std::int32_t kMaxMeasureDepth = 16;
constexpr std::int32_t kMaxMeasureSteps = 4096;

Bounds RectBounds(double x, double y, double width, double height) {
  Bounds b;
  b.Add(x, y);
  b.Add(x + width, y + height);
  return b;
}

Bounds PointsBounds(const PointList& points) {
  Bounds b;
  for (std::int32_t i = 0; i < points.count; ++i) b.Add(points.pairs[i].x, points.pairs[i].y);
  return b;
}

// The box around `b` mapped by `m` (its corners).
Bounds MapBounds(const Bounds& b, const Matrix& m) {
  Bounds out;
  if (b.empty) return out;
  const double xs[2] = {b.minX, b.maxX}, ys[2] = {b.minY, b.maxY};
  for (double x : xs)
    for (double y : ys) out.Add(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
  return out;
}

void AddBounds(Bounds* to, const Bounds& b) {
  if (b.empty) return;
  to->Add(b.minX, b.minY);
  to->Add(b.maxX, b.maxY);
}

// The bounds of the geometry of a shape, path or image of a given size.
bool GeometryBox(BuildContext* ctx, std::int32_t type, const void* record, Bounds* box) {
  const auto length = [ctx](const LengthValue& v, std::int32_t axis) {
    return FullDrawingUserLength(ctx, v, axis, kPercentPerAxis);
  };
  switch (type) {
    case kElementRect: {
      const auto* r = static_cast<const RectRecord*>(record);
      *box = RectBounds(length(r->x, kAxisHorizontal), length(r->y, kAxisVertical),
                        length(r->width, kAxisHorizontal), length(r->height, kAxisVertical));
      return true;
    }
    case kElementCircle: {
      const auto* c = static_cast<const CircleRecord*>(record);
      const double r = FullDrawingUserLength(ctx, c->r, kAxisHorizontal, kPercentDiagonal);
      *box = RectBounds(length(c->cx, kAxisHorizontal) - r, length(c->cy, kAxisVertical) - r, 2 * r,
                        2 * r);
      return true;
    }
    case kElementEllipse: {
      const auto* e = static_cast<const EllipseRecord*>(record);
      const double rx = length(e->rx, kAxisHorizontal), ry = length(e->ry, kAxisVertical);
      *box = RectBounds(length(e->cx, kAxisHorizontal) - rx, length(e->cy, kAxisVertical) - ry,
                        2 * rx, 2 * ry);
      return true;
    }
    case kElementLine: {
      const auto* l = static_cast<const LineRecord*>(record);
      *box = Bounds{};
      box->Add(length(l->x1, kAxisHorizontal), length(l->y1, kAxisVertical));
      box->Add(length(l->x2, kAxisHorizontal), length(l->y2, kAxisVertical));
      return true;
    }
    case kElementPolyline:
    case kElementPolygon:
      *box = PointsBounds(static_cast<const PolyRecord*>(record)->points);
      return true;
    case kElementPath:
      return PathFillBox(ctx, static_cast<const PathRecord*>(record), box) == SUCCESS;
    case kElementImage: {
      // The image's viewport; one of its own size takes its picture's size.
      const auto* image = static_cast<const ImageRecord*>(record);
      if (image->autoSize != 0) {
        ImageFrame frame{};
        if (!MeasureOwnSizeImage(ctx, *image, &frame)) return false;
        *box = RectBounds(frame.x, frame.y, frame.width, frame.height);
        return true;
      }
      *box =
          RectBounds(length(image->x, kAxisHorizontal), length(image->y, kAxisVertical),
                     length(image->width, kAxisHorizontal), length(image->height, kAxisVertical));
      return true;
    }
    case kElementSvg: {
      // A nested viewport's box is its rectangle in the space its transform acts in.
      const Viewport v = NestedSvgViewport(ctx, static_cast<const SvgRecord*>(record));
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.width) ||
          !std::isfinite(v.height))
        return false;
      *box = RectBounds(v.x, v.y, std::max(v.width, 0.0), std::max(v.height, 0.0));
      return true;
    }
    default:
      return false;
  }
}

// The stroke of element `index` as the stroke box needs it: half its width (0 where it paints
// nothing), its caps, joins and miter limit.
struct StrokeShape {
  double half = 0;
  std::int32_t cap = 0;   // 0 butt, 1 round, 2 square
  std::int32_t join = 0;  // 0 miter, 1 round, 2 bevel
  double miterLimit = 4;
};

StrokeShape StrokeOf(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  StrokeShape stroke;
  ResolvedStyle s{};
  if (ResolveElementStyle(ctx, parse, index, &s) != SUCCESS) return stroke;
  if (!s.stroke || s.stroke->kind == kPaintNone || s.stroke->kind == kPaintUnset) return stroke;
  const double width =
      s.strokeWidth.percent == kLengthPercentUnset
          ? 1
          : FullDrawingUserLength(ctx, s.strokeWidth, kAxisVertical, kPercentDiagonal);
  if (!(width > 0) || !std::isfinite(width)) return stroke;
  stroke.half = width / 2;
  if (s.strokeLinecap != kLinecapUnset) stroke.cap = s.strokeLinecap;
  if (s.strokeLinejoin != kLinejoinUnset) stroke.join = s.strokeLinejoin;
  if (s.strokeMiterlimit >= 1) stroke.miterLimit = s.strokeMiterlimit;
  return stroke;
}

void AddAround(Bounds* box, double x, double y, double reach) {
  box->Add(x - reach, y - reach);
  box->Add(x + reach, y + reach);
}

struct Direction {
  double x, y;
  bool valid;
};

Direction DirectionOf(const PointPair& from, const PointPair& to) {
  const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
  if (!(length > 0)) return {0, 0, false};
  return {dx / length, dy / length, true};
}

// The outer corner of the join at `v` between the directions `in` and `out`.
void AddJoin(Bounds* box, const PointPair& v, const Direction& in, const Direction& out,
             const StrokeShape& stroke) {
  if (stroke.join == 1) {
    AddAround(box, v.x, v.y, stroke.half);
    return;
  }
  if (stroke.join != 0) return;                          // a bevel lies within the segments' sides
  const double cosine = -(in.x * out.x + in.y * out.y);  // of the angle between the segments
  const double sinHalf = std::sqrt(std::max(0.0, (1 - cosine) / 2));
  if (!(sinHalf > 0) || 1 / sinHalf > stroke.miterLimit) return;  // bevelled instead
  const double ox = in.x - out.x, oy = in.y - out.y, length = std::hypot(ox, oy);
  if (!(length > 1e-12)) return;  // straight on: no corner
  const double reach = stroke.half / sinHalf;
  box->Add(v.x + reach * ox / length, v.y + reach * oy / length);
}

// The cap at end `p` of a subpath leaving along `d` (pointing out of the line).
void AddCap(Bounds* box, const PointPair& p, const Direction& d, const StrokeShape& stroke) {
  if (stroke.cap == 1) {
    AddAround(box, p.x, p.y, stroke.half);
  } else if (stroke.cap == 2) {
    const double h = stroke.half;
    box->Add(p.x + h * (d.x - d.y), p.y + h * (d.y + d.x));
    box->Add(p.x + h * (d.x + d.y), p.y + h * (d.y - d.x));
  }
}

// The stroke box of a line, polyline (`closed` false) or polygon: each segment's sides, the
// joins' outer corners (a miter's tip within the limit) and the caps of an open one.
Bounds StrokeOfPoints(const PointPair* points, std::int32_t count, bool closed,
                      const StrokeShape& stroke) {
  Bounds box;
  const double h = stroke.half;
  Direction first{0, 0, false}, previous{0, 0, false};
  PointPair firstPoint{}, lastPoint{};
  const std::int32_t segments = closed ? count : count - 1;
  for (std::int32_t i = 0; i < segments; ++i) {
    const PointPair& a = points[i];
    const PointPair& b = points[(i + 1) % count];
    const Direction d = DirectionOf(a, b);
    if (!d.valid) continue;  // a segment of no length turns nothing
    box.Add(a.x - h * d.y, a.y + h * d.x);
    box.Add(a.x + h * d.y, a.y - h * d.x);
    box.Add(b.x - h * d.y, b.y + h * d.x);
    box.Add(b.x + h * d.y, b.y - h * d.x);
    if (previous.valid) AddJoin(&box, a, previous, d, stroke);
    if (!first.valid) {
      first = d;
      firstPoint = a;
    }
    previous = d;
    lastPoint = b;
  }
  if (!first.valid) {  // a dot: only round and square caps show
    if (count > 0 && stroke.cap != 0) AddAround(&box, points[0].x, points[0].y, h);
    return box;
  }
  if (closed) {
    AddJoin(&box, firstPoint, previous, first, stroke);
  } else {
    AddCap(&box, firstPoint, Direction{-first.x, -first.y, true}, stroke);
    AddCap(&box, lastPoint, previous, stroke);
  }
  return box;
}

// The stroke box of a shape whose fill box is `*box`: its sides, joins and caps for lines,
// polylines and polygons; the fill box grown by half the width on every side for the others
// (exact for rectangles, circles and ellipses; for a path the corners of its joins and caps
// are left out, and an end or corner that reaches less far is grown all the same).
bool ShapeStrokeBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, Bounds* box) {
  const StrokeShape stroke = StrokeOf(ctx, parse, index);
  if (!(stroke.half > 0)) return true;
  const ElementEntry& e = parse->elementTable[index];
  if (e.elementType == kElementPolyline || e.elementType == kElementPolygon) {
    const PointList& points = static_cast<const PolyRecord*>(e.elementRecord)->points;
    *box = StrokeOfPoints(points.pairs, points.count, e.elementType == kElementPolygon, stroke);
    return !box->empty;
  }
  if (e.elementType == kElementLine) {
    const auto* l = static_cast<const LineRecord*>(e.elementRecord);
    const PointPair ends[2] = {{FullDrawingUserLength(ctx, l->x1, kAxisHorizontal, kPercentPerAxis),
                                FullDrawingUserLength(ctx, l->y1, kAxisVertical, kPercentPerAxis)},
                               {FullDrawingUserLength(ctx, l->x2, kAxisHorizontal, kPercentPerAxis),
                                FullDrawingUserLength(ctx, l->y2, kAxisVertical, kPercentPerAxis)}};
    *box = StrokeOfPoints(ends, 2, false, stroke);
    return !box->empty;
  }
  AddAround(box, box->minX, box->minY, stroke.half);
  AddAround(box, box->maxX, box->maxY, stroke.half);
  return true;
}

bool Measure(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind, Bounds* box);

// Adds the box of child `index`, in its parent's user space.
bool AddChildBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
                 Bounds* box) {
  Bounds own;
  Matrix m;
  if (!Measure(ctx, parse, index, kind, &own) || !OwnTransformMatrix(ctx, parse, index, &m))
    return false;
  AddBounds(box, MapBounds(own, m));
  return true;
}

// The children of a g or a link that are drawn; what is never drawn where it stands (defs,
// paint servers, descriptions) adds nothing.
bool ContainerBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
                  Bounds* box) {
  const ElementEntry& e = parse->elementTable[index];
  for (std::int32_t k = 0; k < e.childCount; ++k) {
    const std::int32_t child = e.childIndices[k];
    const std::int32_t type = parse->elementTable[child].elementType;
    const bool drawn = IsShapeElement(type) || type == kElementImage || type == kElementG ||
                       type == kElementUse || type == kElementA || type == kElementText ||
                       type == kElementSvg || type == kElementSwitch;
    if (drawn && !AddChildBox(ctx, parse, child, kind, box)) return false;
  }
  return !box->empty;
}

// A use's target in the space of its copies: the use's x and y move that space (they act
// inside its transform, as browsers turn a use about its box).
bool UseBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind, Bounds* box) {
  const auto* use = static_cast<const UseRecord*>(parse->elementTable[index].elementRecord);
  const std::int32_t target = use->otherFileTarget > 0 ? use->otherFileTarget - 1
                              : use->href              ? FindElementById(parse, use->href)
                                                       : -1;
  if (target < 0) return false;
  const std::int32_t type = parse->elementTable[target].elementType;
  if (type == kElementSymbol || type == kElementSvg) return false;  // a viewport of its own
  return AddChildBox(ctx, parse, target, kind, box) && !box->empty;
}

// The laid-out text's glyph cells.
bool TextBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, Bounds* box) {
  bool measured = false;
  return MeasureTextCells(ctx, parse, index, box, &measured) == SUCCESS && measured;
}

// A switch's box is the box of the child it shows, through that child's transform.
bool SwitchBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
               Bounds* box) {
  const std::int32_t shown = ShownSwitchChildOf(parse, index);
  return shown >= 0 && AddChildBox(ctx, parse, shown, kind, box) && !box->empty;
}

bool Measure(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
             Bounds* box) {
  *box = Bounds{};
  const ElementEntry& e = parse->elementTable[index];
  if (!e.elementRecord) return false;
  if (ctx->boxMeasureDepth >= kMaxMeasureDepth || ++ctx->boxMeasureSteps > kMaxMeasureSteps)
    return false;
  ++ctx->boxMeasureDepth;
  bool ok = false;
  if (e.elementType == kElementG || e.elementType == kElementA)
    ok = ContainerBox(ctx, parse, index, kind, box);
  else if (e.elementType == kElementUse)
    ok = UseBox(ctx, parse, index, kind, box);
  else if (e.elementType == kElementText)
    ok = TextBox(ctx, parse, index, box);
  else if (e.elementType == kElementSwitch)
    ok = SwitchBox(ctx, parse, index, kind, box);
  else
    ok = GeometryBox(ctx, e.elementType, e.elementRecord, box);
  --ctx->boxMeasureDepth;
  const bool stroked = IsShapeElement(e.elementType) || e.elementType == kElementText;
  if (!ok || kind != BoxKind::kStroke || !stroked) return ok;
  return ShapeStrokeBox(ctx, parse, index, box);
}

}  // namespace

bool MeasureElementBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
                       Bounds* box) {
  if (index < 0 || index >= parse->elementCount) return false;
  const bool outermost = ctx->boxMeasureDepth == 0;
  if (outermost) ctx->boxMeasureSteps = 0;
  return Measure(ctx, parse, index, kind, box);
}

void NoteOriginsApplied(BuildContext* ctx, std::int32_t index) {
  if (index + 1 > ctx->originsApplied) ctx->originsApplied = index + 1;
}

bool OwnTransformMatrix(BuildContext* ctx, ParseContext* parse, std::int32_t index, Matrix* out) {
  *out = kIdentityMatrix;
  const TransformNode* list = ElementTransformList(parse, index);
  if (list) ComposeTransformList(list, kIdentityMatrix, out);
  double x = 0, y = 0;
  bool viewBoxInstead = false;
  if (list && index >= ctx->originsApplied) {
    if (!TransformOriginOf(ctx, parse, index, &x, &y, &viewBoxInstead)) return false;
    const Matrix before{1, 0, 0, 1, x, y}, after{1, 0, 0, 1, -x, -y};
    *out = MultiplyMatrix(before, MultiplyMatrix(*out, after));
  }
  if (parse->elementTable[index].elementType == kElementUse) {
    const auto* use = static_cast<const UseRecord*>(parse->elementTable[index].elementRecord);
    const Matrix move{1,
                      0,
                      0,
                      1,
                      ResolvedLength(ctx, use->x, kAxisHorizontal),
                      ResolvedLength(ctx, use->y, kAxisVertical)};
    *out = MultiplyMatrix(*out, move);
  }
  return true;
}

ContextPaintSpace MeasureContextElement(BuildContext* ctx, ParseContext* parse,
                                        std::int32_t index) {
  ContextPaintSpace space{};
  space.given = 1;
  space.userSpace = ElementUserSpace(ctx, parse, index);
  space.toElement = kIdentityMatrix;
  Bounds box;
  if (MeasureElementBox(ctx, parse, index, BoxKind::kFill, &box)) {
    space.measured = 1;
    space.x = box.minX;
    space.y = box.minY;
    space.width = box.maxX - box.minX;
    space.height = box.maxY - box.minY;
  }
  return space;
}
