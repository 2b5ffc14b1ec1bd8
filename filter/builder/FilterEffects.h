#pragma once
// Filter effects under full drawing: an element whose filter property names a filter element is
// drawn as a layer (an opacity group, builder/OpacityGroups.h) that the kernel draws through a
// filter record (platform/vector/Filters.h). The record is made once everything is built, when
// the box of the layer's objects is known for bounding-box units: the filter's region and
// primitive subregions, lengths and light positions are resolved into the element's user space,
// result names become slots, and the matrix maps that space onto the document's.
//
// A filter that names no filter element is left out and the element drawn without it; a filter
// element with an unknown or malformed primitive, or an empty region, draws nothing of the
// element. The state lives in BuildContext::filters, made with full drawing.
#include <cstdint>

#include "builder/BuildContext.h"
#include "read/ParseContext.h"

std::int32_t BeginFilters(BuildContext* ctx);  // SUCCESS or ERROR_NO_MEMORY
void EndFilters(BuildContext* ctx);

// True when element `index` is drawn through a filter element.
bool HasFilterEffect(ParseContext* parse, std::int32_t index);

// Notes the user space of element `index` (reached in use expansion `serial`), whose properties
// are being resolved, when it has a filter.
std::int32_t NoteElementFilter(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                               std::int32_t serial);
// The layer `group` was made for element `element` (in `serial`): it will be filtered.
std::int32_t AttachLayerFilter(BuildContext* ctx, std::int32_t element, std::int32_t serial,
                               std::int32_t group);
// Makes the filter records of the layers once every element is built.
std::int32_t FinishFilters(BuildContext* ctx);
