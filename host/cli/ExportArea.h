#pragma once
// render --export-id and --export-area: one element alone, or one region, drawn with its bounds
// as the page.
#include <ostream>

#include "Options.h"
#include "Session.h"

// Makes the described document show only what the options ask for: with --export-id every
// object not made for the element, the elements inside it or its ancestors is hidden, and the
// page becomes the element's bounds; with --export-area the page becomes the area. The raster
// size follows the new page (as the default size follows the drawing's). False with a message
// on `err` for an id no element has, an element that draws nothing, an empty area or a drawing
// without a page.
bool PrepareExport(const Options& o, Session* s, std::ostream& err);
