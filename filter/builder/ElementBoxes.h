#pragma once
// The boxes of an element measured from its records before (or without) building it: the fill
// box, the bounds of its geometry, and the stroke box, the fill box grown by its stroke.
// transform-box and the paint servers of context paints refer to them.
//
// Shapes, paths and images of a given size are measured from their geometry; a g (or a link)
// is the union of its children's boxes, each mapped by its own transform (turned about its
// origin) and a use's x and y; a use's box is its target's in the space of its copies, which its
// x and y move (as browsers turn a use about its box: x and y act inside its transform).
// Text, images of their own size, nested viewports and switches are measured only once built:
// the measure fails for them and for any container that holds them.
#include <cstdint>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"

enum class BoxKind { kFill, kStroke };

// The box of element `index` in its own user space (SVG coordinates, y down; for a use the
// space of its copies). False when the
// element (or a part of it) cannot be measured, holds nothing to measure, or memory ran out.
bool MeasureElementBox(BuildContext* ctx, ParseContext* parse, std::int32_t index, BoxKind kind,
                       Bounds* box);

// Noted by the transform origins as the walk reaches each element: every element below `index`
// carries its origin in its transform list already, so that measuring it does not turn it twice.
void NoteOriginsApplied(BuildContext* ctx, std::int32_t index);
// The matrix element `index` adds to its parent's user space: its transform list, turned about
// its origin when the walk has not done that yet, then a use's x and y. False for an origin that
// is not finite.
bool OwnTransformMatrix(BuildContext* ctx, ParseContext* parse, std::int32_t index, Matrix* out);

// The context space of element `index` (a marked shape, a use): its user space now and, when
// it can be measured, its fill box.
ContextPaintSpace MeasureContextElement(BuildContext* ctx, ParseContext* parse, std::int32_t index);
