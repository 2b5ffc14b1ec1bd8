#pragma once
// Opacity groups under full drawing: an element whose opacity is below 1, whose blend mode is
// not normal, which is isolated, or whose clip, mask or
// viewport makes it a layer (builder/ClipMask.h), draws its objects inside a kernel opacity group
// of its own, nested in the groups of the elements around it. Each use expansion and marker
// instance (builder/UseSerials.h) is a group of its own; a pattern or mask ends the nesting,
// since its content is drawn in a tile, outside the groups around the element.
//
// The groups are made as the objects are added, in document order: the groups the last object
// was drawn in stay open while the next object shares them.
//
// The state lives in BuildContext::opacityGroups, made with full drawing.
#include <cstdint>

#include "builder/BuildContext.h"

std::int32_t BeginOpacityGroups(BuildContext* ctx);  // SUCCESS or ERROR_NO_MEMORY
void EndOpacityGroups(BuildContext* ctx);

// The opacity of element `index`, between 0 and 1.
double ElementOpacity(ParseContext* parse, std::int32_t index);

// Whether element `index` makes a group of its own for compositing: a blend mode other than
// normal, or isolation.
bool ElementMakesCompositingGroup(ParseContext* parse, std::int32_t index);

// The kernel's opacity group (0 for none) the object of `owner` being added is drawn in, made
// where needed with the layer effects of its elements. `includeOwner` when the owner's own
// opacity is a group's rather than its objects' own. SUCCESS or a kernel failure.
std::int32_t OpacityGroupFor(BuildContext* ctx, std::int32_t owner, bool includeOwner,
                             std::int32_t* group);
