// Viewports of nested svg elements and of used symbols (see Viewports.h).
#include "builder/Viewports.h"

#include <algorithm>
#include <cmath>

#include "builder/ClipMask.h"

namespace {

// A length of the element establishing a viewport, in its user units; the record keeps its value.
double LengthIn(BuildContext* ctx, const LengthValue& length, std::int32_t axis) {
  // ResolveLength takes a pointer it may write through, so it works on a copy.
  LengthValue copy = length;
  const double value = ResolveLength(ctx, &copy, axis, kPercentPerAxis);
  // As a width or height this 0 makes FitViewBox mark the viewport empty; as x or y it is the
  // origin.
  return std::isfinite(value) ? value : 0;
}

// FitViewBox divides by the box's width and height, so zero, negative, NaN and infinite sizes
// count as no viewBox.
bool HasViewBox(const ViewBoxValue& box) {
  return box.width > 0 && box.height > 0 && std::isfinite(box.width) && std::isfinite(box.height) &&
         std::isfinite(box.x) && std::isfinite(box.y);
}

// Fills the nodes and the content size of `v` from its rectangle and the viewBox.
void FitViewBox(Viewport* v, const ViewBoxValue* box, const AspectRatioValue& aspect) {
  v->empty = !(v->width > 0) || !(v->height > 0);
  TransformNode& move = v->nodes[0];
  TransformNode& scale = v->nodes[1];
  move = TransformNode{};
  scale = TransformNode{};
  move.type = kTransformTranslate;
  move.values[0] = v->x;
  move.values[1] = v->y;
  v->contentWidth = v->width;
  v->contentHeight = v->height;
  // Without a usable viewBox only the translation to x and y remains, and the content size stays
  // the rectangle's.
  if (!box || !HasViewBox(*box) || v->empty) return;
  double sx = v->width / box->width, sy = v->height / box->height, ax = 0, ay = 0;
  if (aspect.alignment != kAlignNone) {
    // One scale for both axes: a 100 by 100 box in a 200 by 100 viewport has ratios 2 and 1, so
    // meet takes 1 and slice takes 2.
    sx = sy = aspect.meetOrSlice == kSlice ? std::max(sx, sy) : std::min(sx, sy);
    // Alignments 1 to 9 run row by row over a 3 by 3 grid: 5 becomes 4, giving 0.5 on both axes
    // (centred), while 9 becomes 8, giving 1 on both.
    const std::int32_t a = std::clamp(aspect.alignment, 1, 9) - 1;
    ax = (a % 3) * 0.5;
    ay = (a / 3) * 0.5;
  }
  // The leftover room is shared out by the alignment. In the example above, centred meet leaves
  // 200 - 100 = 100 across and moves by 50; centred slice has 100 - 200 = -100 down and moves by
  // -50.
  move.values[0] = v->x - box->x * sx + (v->width - box->width * sx) * ax;
  move.values[1] = v->y - box->y * sy + (v->height - box->height * sy) * ay;
  scale.type = kTransformScale;
  scale.values[0] = sx;
  scale.values[1] = sy;
  v->contentWidth = box->width;
  v->contentHeight = box->height;
}

}  // namespace

// Percentages resolve against the viewport current at the call, so this must run before
// EnterViewport is called for the result.
Viewport NestedSvgViewport(BuildContext* ctx, const SvgRecord* svg) {
  Viewport v{};
  v.x = LengthIn(ctx, svg->x, kAxisHorizontal);
  v.y = LengthIn(ctx, svg->y, kAxisVertical);
  v.width = LengthIn(ctx, svg->width, kAxisHorizontal);
  v.height = LengthIn(ctx, svg->height, kAxisVertical);
  FitViewBox(&v, &svg->viewBox, svg->preserveAspectRatio);
  return v;
}

Viewport UsedViewport(BuildContext* ctx, const UseRecord* use, std::int32_t targetType,
                      const void* target) {
  Viewport v{};
  const ViewBoxValue* box = nullptr;
  AspectRatioValue aspect{5, kMeet};
  LengthValue width{kUnitNone, 100, 1, 0}, height{kUnitNone, 100, 1, 0};
  if (targetType == kElementSvg) {
    const auto* svg = static_cast<const SvgRecord*>(target);
    v.x = LengthIn(ctx, svg->x, kAxisHorizontal);
    v.y = LengthIn(ctx, svg->y, kAxisVertical);
    width = svg->width;
    height = svg->height;
    box = &svg->viewBox;
    aspect = svg->preserveAspectRatio;
  } else if (targetType == kElementSymbol) {
    const auto* symbol = static_cast<const SymbolRecord*>(target);
    box = &symbol->viewBox;
    aspect = symbol->preserveAspectRatio;
  }
  // The use's size wins over an svg target's own: 50 on the use and 80 on the svg give a width of
  // 50.
  if (use->width.given) width = use->width;
  if (use->height.given) height = use->height;
  v.width = LengthIn(ctx, width, kAxisHorizontal);
  v.height = LengthIn(ctx, height, kAxisVertical);
  FitViewBox(&v, box, aspect);
  return v;
}

const TransformNode* ViewportTransform(Viewport* viewport) {
  TransformNode* nodes = viewport->nodes;
  // The translation comes first in the list and so stays outside the scale; FitViewBox has already
  // multiplied the box's origin by the scale.
  nodes[0].next = nodes[1].type == kTransformScale ? &nodes[1] : nullptr;
  nodes[1].next = nullptr;
  return nodes;
}

// The old size is saved even when the viewport sets none, so LeaveViewport can follow in either
// case. Nested pairs need a `saved` each and must be left in reverse order.
void EnterViewport(BuildContext* ctx, const Viewport& viewport, double (&saved)[2]) {
  saved[0] = ctx->nearestViewportWidth;
  saved[1] = ctx->nearestViewportHeight;
  if (viewport.contentWidth > 0 && viewport.contentHeight > 0) {
    ctx->nearestViewportWidth = viewport.contentWidth;
    ctx->nearestViewportHeight = viewport.contentHeight;
  }
}

void LeaveViewport(BuildContext* ctx, const double (&saved)[2]) {
  ctx->nearestViewportWidth = saved[0];
  ctx->nearestViewportHeight = saved[1];
}

std::int32_t BeginViewportClip(BuildContext* ctx, std::int32_t element, const Viewport& viewport) {
  if (viewport.empty) return SUCCESS;  // its content is not built
  return NoteViewportClip(ctx, ctx->parse, element, viewport.x, viewport.y, viewport.width,
                          viewport.height);
}

std::int32_t EndViewportClip(BuildContext*, std::int32_t) { return SUCCESS; }
