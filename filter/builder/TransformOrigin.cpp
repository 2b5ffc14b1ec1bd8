// The origin of an element's transform (TransformOrigin.h).
#include "builder/TransformOrigin.h"

#include "base/Tracked.h"
#include "builder/Bounds.h"
#include "builder/Shapes.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"

namespace {

constexpr const char16_t* kModuleName = u"Common/Vector/TransformOrigin";

struct Box {
  double x, y, width, height;
};

Box BoxOf(const Bounds& b) { return {b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY}; }

Bounds PointsBounds(const PointList& points) {
  Bounds b;
  for (std::int32_t i = 0; i < points.count; ++i) b.Add(points.pairs[i].x, points.pairs[i].y);
  return b;
}

// The element's own bounds from its geometry: shapes, paths and images. False for the others
// (containers, uses and text are measured only once built), and when memory ran out.
bool FillBox(BuildContext* ctx, std::int32_t type, void* record, Box* box) {
  const auto length = [ctx](const LengthValue& v, std::int32_t axis) {
    return FullDrawingUserLength(ctx, v, axis, kPercentPerAxis);
  };
  switch (type) {
    case kElementRect: {
      const auto* r = static_cast<const RectRecord*>(record);
      *box = {length(r->x, kAxisHorizontal), length(r->y, kAxisVertical),
              length(r->width, kAxisHorizontal), length(r->height, kAxisVertical)};
      return true;
    }
    case kElementCircle: {
      const auto* c = static_cast<const CircleRecord*>(record);
      const double r = FullDrawingUserLength(ctx, c->r, kAxisHorizontal, kPercentDiagonal);
      *box = {length(c->cx, kAxisHorizontal) - r, length(c->cy, kAxisVertical) - r, 2 * r, 2 * r};
      return true;
    }
    case kElementEllipse: {
      const auto* e = static_cast<const EllipseRecord*>(record);
      const double rx = length(e->rx, kAxisHorizontal), ry = length(e->ry, kAxisVertical);
      *box = {length(e->cx, kAxisHorizontal) - rx, length(e->cy, kAxisVertical) - ry, 2 * rx,
              2 * ry};
      return true;
    }
    case kElementLine: {
      const auto* l = static_cast<const LineRecord*>(record);
      Bounds b;
      b.Add(length(l->x1, kAxisHorizontal), length(l->y1, kAxisVertical));
      b.Add(length(l->x2, kAxisHorizontal), length(l->y2, kAxisVertical));
      *box = BoxOf(b);
      return true;
    }
    case kElementPolyline:
    case kElementPolygon:
      *box = BoxOf(PointsBounds(static_cast<const PolyRecord*>(record)->points));
      return true;
    case kElementPath: {
      Bounds b;
      if (PathFillBox(ctx, static_cast<const PathRecord*>(record), &b) != SUCCESS) return false;
      *box = BoxOf(b);
      return true;
    }
    case kElementImage: {
      // The image's viewport; one of its own size is measured only when its picture is read.
      const auto* image = static_cast<const ImageRecord*>(record);
      if (image->autoSize != 0) return false;
      *box = {length(image->x, kAxisHorizontal), length(image->y, kAxisVertical),
              length(image->width, kAxisHorizontal), length(image->height, kAxisVertical)};
      return true;
    }
    default:
      return false;
  }
}

// One coordinate of the origin: a percentage of the box's side from its start, a length from
// its start (the view box starts at the user space's origin).
double OriginCoordinate(BuildContext* ctx, const LengthValue& v, std::int32_t axis,
                        const Box* box) {
  if (!box) return FullDrawingUserLength(ctx, v, axis, kPercentPerAxis);
  const double start = axis == kAxisHorizontal ? box->x : box->y;
  const double side = axis == kAxisHorizontal ? box->width : box->height;
  if (v.percent) return start + v.value * side / 100;
  return start + FullDrawingUserLength(ctx, v, axis, kPercentPerAxis);
}

TransformNode* Translate(double x, double y) {
  auto* node = svg::AllocZeroed<TransformNode>(1, __LINE__, kModuleName);
  if (!node) return nullptr;
  node->type = kTransformTranslate;
  node->values[0] = x;
  node->values[1] = y;
  return node;
}

}  // namespace

std::int32_t ApplyTransformOrigin(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                  std::int32_t elementType, void* record, TransformNode** list) {
  if (!ctx->full || !list || !*list || !record) return SUCCESS;
  // The root's transform moves its box on the page, about an origin of its own (Page.h).
  if (elementType == kElementSvg && parse->elementTable[index].parentIndex < 0) return SUCCESS;
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  if (!block) return SUCCESS;
  const DrawingProperties& d = block->drawing;
  // Without an origin of its own the origin is the box's top left corner: the fill box's moves.
  if (!d.originGiven && d.transformBox != kTransformBoxFillBox) return SUCCESS;
  Box box{};
  bool fill = d.transformBox == kTransformBoxFillBox;
  if (fill && !FillBox(ctx, elementType, record, &box)) {
    ReportAboutEntry(parse, index, "transform-box", kDiagnosticWarning, ERROR_NOT_HANDLED,
                     "fill-box of a group, use, text or image of its own size not drawn yet: "
                     "the view box used");
    fill = false;
  }
  const double x = OriginCoordinate(ctx, d.originX, kAxisHorizontal, fill ? &box : nullptr);
  const double y = OriginCoordinate(ctx, d.originY, kAxisVertical, fill ? &box : nullptr);
  if (x == 0 && y == 0) return SUCCESS;
  TransformNode* before = Translate(x, y);
  TransformNode* after = Translate(-x, -y);
  if (!before || !after) {
    SVG_FREE(before);
    SVG_FREE(after);
    return ERROR_NO_MEMORY;
  }
  TransformNode* last = *list;
  while (last->next) last = last->next;
  last->next = after;
  before->next = *list;
  *list = before;
  return SUCCESS;
}
