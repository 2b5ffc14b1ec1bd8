#pragma once
// The work of each command on an input the filter has described (see CommandRun). Failures are
// reported on `err`, answers printed on `out`.
#include <ostream>

#include "Options.h"
#include "Session.h"

// Draws the file into the output PNG, row by row as the module delivers them.
int RunRender(const Options& o, Session* s, std::ostream& out, std::ostream& err);
// Draws the file as one page of a vector or print format (PDF, PostScript, EPS, SVG).
int RunVectorRender(const Options& o, Session* s, std::ostream& out, std::ostream& err);
// Prints the file's description: format, raster size and the numbers of what was built.
int RunInfo(const Options& o, Session* s, std::ostream& out, std::ostream& err);
// Prints every vector object built.
int RunDump(const Options& o, Session* s, std::ostream& out, std::ostream& err);
// Prints every element with an id: its kind, line and bounds.
int RunQuery(const Options& o, Session* s, std::ostream& out, std::ostream& err);
// Loads what was described and saves it again as the output SVG.
int RunConvert(const Options& o, Session* s, std::ostream& out, std::ostream& err);
