#pragma once
// The page under full drawing: the document's page record comes from the root svg element
// (entry 0), its viewBox mapped onto its width and height by preserveAspectRatio, sizes in any
// unit at 96 dots per inch (a missing side takes the viewBox's aspect). A root with neither a
// viewBox nor an absolute width and height gets a page as large as the drawn extent with user
// space at its top left corner, set by SizePageToDrawing once everything is built. Both do
// nothing without full drawing.
#include <cstdint>

#include "builder/BuildContext.h"
#include "builder/GroupScope.h"
#include "read/ElementRecords.h"

// SUCCESS or ERROR_NO_MEMORY.
std::int32_t SetPageFromRoot(BuildContext* ctx, const SvgRecord* svg);
std::int32_t SizePageToDrawing(BuildContext* ctx);

// A transform on the root svg `svg` (entry `index`) moves its whole box on the page, as a CSS
// transform of that box: about the box's centre unless transform-origin says otherwise, after
// the view box has mapped user space onto the page. Gives it as a matrix of the root's user
// space, which its content is built under (so that a save writes the content moved and the page
// unchanged, and draws the same picture); SetPageFromRoot comes first. False without full
// drawing or a transform.
bool RootTransformInUserSpace(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                              const SvgRecord* svg, Matrix* out);
