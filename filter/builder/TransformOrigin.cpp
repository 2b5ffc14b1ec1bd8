// The origin of an element's transform (TransformOrigin.h).
#include "builder/TransformOrigin.h"

#include <cmath>

#include "base/Tracked.h"
#include "builder/Bounds.h"
#include "builder/ElementBoxes.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"

namespace {

constexpr const char16_t* kModuleName = u"Common/Vector/TransformOrigin";

struct Box {
  double x, y, width, height;
};

Box BoxOf(const Bounds& b) { return {b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY}; }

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

bool TransformOriginOf(BuildContext* ctx, ParseContext* parse, std::int32_t index, double* x,
                       double* y, bool* viewBoxInstead) {
  *x = *y = 0;
  *viewBoxInstead = false;
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  if (!block) return true;
  const DrawingProperties& d = block->drawing;
  const bool ownBox =
      d.transformBox == kTransformBoxFillBox || d.transformBox == kTransformBoxStrokeBox;
  // Without an origin of its own the origin is the box's top left corner: the fill box's moves.
  if (!d.originGiven && !ownBox) return true;
  Bounds measured;
  const BoxKind kind = d.transformBox == kTransformBoxStrokeBox ? BoxKind::kStroke : BoxKind::kFill;
  const bool boxed = ownBox && MeasureElementBox(ctx, parse, index, kind, &measured);
  *viewBoxInstead = ownBox && !boxed;
  const Box box = BoxOf(measured);
  *x = OriginCoordinate(ctx, d.originX, kAxisHorizontal, boxed ? &box : nullptr);
  *y = OriginCoordinate(ctx, d.originY, kAxisVertical, boxed ? &box : nullptr);
  return std::isfinite(*x) && std::isfinite(*y);
}

std::int32_t ApplyTransformOrigin(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                  std::int32_t elementType, void* record, TransformNode** list) {
  if (!ctx->full) return SUCCESS;
  if (!list || !*list || !record) {
    NoteOriginsApplied(ctx, index);
    return SUCCESS;
  }
  // The root's transform moves its box on the page, about an origin of its own (Page.h).
  if (elementType == kElementSvg && parse->elementTable[index].parentIndex < 0) return SUCCESS;
  double x = 0, y = 0;
  bool viewBoxInstead = false;
  const bool found = TransformOriginOf(ctx, parse, index, &x, &y, &viewBoxInstead);
  NoteOriginsApplied(ctx, index);
  if (viewBoxInstead)
    ReportAboutEntry(parse, index, "transform-box", kDiagnosticWarning, ERROR_NOT_HANDLED,
                     "fill-box or stroke-box of a vertical text, a text along a path, an SVG "
                     "image of its own size, a use of a viewport, or a group holding one, not "
                     "drawn yet: the view box used");
  if (!found || (x == 0 && y == 0)) return SUCCESS;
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
