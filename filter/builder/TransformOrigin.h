#pragma once
// transform-origin and transform-box under full drawing: an element's transform turns about its
// origin, translate(origin) · transform · translate(-origin), the origin's percentages and
// keywords taken against the reference box (the nearest viewport for view-box, the element's
// own bounds for fill-box).
#include <cstdint>

#include "builder/BuildContext.h"

// Puts the origin of element `index` (of `elementType`) around `*list` once, where the element
// gives one and has a transform. A fill-box the builder cannot measure yet for the element takes
// the view box, with a warning. SUCCESS (also for nothing to do) or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ApplyTransformOrigin(BuildContext* ctx, ParseContext* parse,
                                                std::int32_t index, std::int32_t elementType,
                                                void* record, TransformNode** list);
