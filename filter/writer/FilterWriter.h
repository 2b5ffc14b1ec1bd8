#pragma once
// Filters in saved files. A filtered opacity group's layer is written as its g element (alpha,
// clip group, mask: applied after the filter, as the kernel draws them) holding a g that names
// the filter and whose transform is the filter's user space, and inside it a g that maps back to
// output coordinates, where the layer's objects are written as everywhere else.
#include <cstdint>
#include <functional>

#include "writer/Save.h"

namespace svg {

// The document's filters as filter elements "filter<id>" (inside the defs). SUCCESS or
// ERROR_NO_MEMORY.
std::int32_t WriteFilters(SaveContext* context);
// After the g element of opacity group `group`: the g elements of its filter when it has one
// (true), else nothing (false).
bool WriteFilteredLayerStart(SaveContext* context, std::int32_t group);
// Before the end of the g element of `group`: the ends of the g elements of its filter.
void WriteFilteredLayerEnd(SaveContext* context, std::int32_t group);
// The objects of an feImage's tile, as a pattern's content is written: the patterns their paints
// show first, then `open` (the start of the element that holds the objects, whose transform a
// pattern inside it would take as its own), then the objects. The caller ends the element.
std::int32_t WriteImageTile(std::int32_t tile, SaveContext* context,
                            const std::function<void()>& open);

}  // namespace svg
