#pragma once
// The user space of an element as the build reaches it: the open scope's matrix and the use
// chain (UserSpaceNow), then the element's own transform list, and for a use its x and y, which
// move the copies. Clip groups, masks and filters place their content in it; the rule lives here,
// apart from them, so that each of them can ask without calling into the others.
#include <cstdint>

#include "builder/BuildContext.h"

struct CommonAttributes;

// The attributes every element of `type` with the record `record` has; null for a kind without
// them (or no record).
const CommonAttributes* ElementCommon(std::int32_t type, void* record);
// The transform list element `index` carries (null for none or a kind without one).
const TransformNode* ElementTransformList(ParseContext* parse, std::int32_t index);
// The user space of element `index` now; for the root svg, the scope's alone.
Matrix ElementUserSpace(BuildContext* ctx, ParseContext* parse, std::int32_t index);
