#pragma once
// transform-origin and transform-box under full drawing: an element's transform turns about its
// origin, translate(origin) · transform · translate(-origin), the origin's percentages and
// keywords taken against the reference box (the nearest viewport for view-box, the element's
// own bounds for fill-box and content-box, those grown by its stroke for stroke-box and
// border-box; builder/ElementBoxes.h measures them).
#include <cstdint>

#include "builder/BuildContext.h"

// The origin of element `index`'s transform in its user space: (0, 0) when it gives none.
// `*viewBoxInstead` when its fill or stroke box cannot be measured and the view box stands in.
// False for an origin that is not finite (then none applies).
bool TransformOriginOf(BuildContext* ctx, ParseContext* parse, std::int32_t index, double* x,
                       double* y, bool* viewBoxInstead);

// Puts the origin of element `index` (of `elementType`) around `*list` once, where the element
// gives one and has a transform. A fill-box or stroke-box the builder cannot measure for the
// element takes the view box, with a warning. SUCCESS (also for nothing to do) or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ApplyTransformOrigin(BuildContext* ctx, ParseContext* parse,
                                                std::int32_t index, std::int32_t elementType,
                                                void* record, TransformNode** list);
