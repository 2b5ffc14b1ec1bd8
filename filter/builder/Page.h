#pragma once
// The page under full drawing: the document's page record comes from the root svg element
// (entry 0), its viewBox mapped onto its width and height by preserveAspectRatio, sizes in any
// unit at 96 dots per inch (a missing side takes the viewBox's aspect). A root with neither a
// viewBox nor an absolute width and height gets a page as large as the drawn extent with user
// space at its top left corner, set by SizePageToDrawing once everything is built. Both do
// nothing without full drawing.
#include <cstdint>

#include "builder/BuildContext.h"
#include "read/ElementRecords.h"

// SUCCESS or ERROR_NO_MEMORY.
std::int32_t SetPageFromRoot(BuildContext* ctx, const SvgRecord* svg);
std::int32_t SizePageToDrawing(BuildContext* ctx);
