#pragma once
// Viewports of full drawing: a nested svg element, and a symbol or svg element that a use
// instantiates, draw their content in a viewport of their own. The content's user space is the
// viewBox fitted into the viewport rectangle by preserveAspectRatio (or the rectangle's corner as
// origin without a viewBox), and percentages inside refer to that user space's viewport size.
//
// The transform is given as list nodes (a translation, then a scale when there is a viewBox), so
// that the driver composes it like any element's list: into the open group scope's matrix or as
// a chain outside the content's own lists.
#include <cstdint>

#include "builder/BuildContext.h"
#include "grammar/Transform.h"
#include "read/ElementRecords.h"

struct Viewport {
  // The viewport rectangle in the user space of the element that establishes it (for a use,
  // after the use's own transform and its x and y).
  double x, y, width, height;
  // Content user space to that space: nodes[0] translates, nodes[1] scales when its type is
  // kTransformScale. ViewportTransform links them.
  TransformNode nodes[2];
  // The size of the nearest viewport for percentages of the content.
  double contentWidth, contentHeight;
  // A width or height of zero or less: the content is not rendered.
  bool empty;
};

// The viewport of a nested svg element: x, y, width and height (percentages of the nearest
// viewport the svg stands in), viewBox and preserveAspectRatio. The record keeps its values.
Viewport NestedSvgViewport(BuildContext* ctx, const SvgRecord* svg);

// The viewport of the symbol or svg element `target` (of type `targetType`) that the use record
// instantiates: the use's width and height replace the target's when the use gives them (a
// symbol's are 100%). The use's x and y are not part of it (the use's translation carries them);
// an svg target's own x and y are.
Viewport UsedViewport(BuildContext* ctx, const UseRecord* use, std::int32_t targetType,
                      const void* target);

// The transform of `viewport` as a list, its nodes linked in place (again after each copy of the
// viewport, since the link points into it).
const TransformNode* ViewportTransform(Viewport* viewport);

// Makes `viewport` the nearest one for percentages, keeping the previous one in `saved`
// (two doubles), and gives it back.
void EnterViewport(BuildContext* ctx, const Viewport& viewport, double (&saved)[2]);
void LeaveViewport(BuildContext* ctx, const double (&saved)[2]);

// The clip of the viewport rectangle (unless overflow is visible) belongs between these two: the
// driver calls them around the content of every viewport it builds (a nested svg in the walk:
// from the svg's entry to the end of its subtree; a use's symbol or svg, and a nested svg in a
// use's copy: around the copy), both while the space the rectangle is given in is current (the
// scope matrix and use chain before the viewport's own transform). Nothing is clipped yet; the
// reader accepts overflow but does not keep it. SUCCESS or a failure that ends the build.
[[nodiscard]] std::int32_t BeginViewportClip(BuildContext* ctx, std::int32_t element,
                                             const Viewport& viewport);
[[nodiscard]] std::int32_t EndViewportClip(BuildContext* ctx, std::int32_t element);
