#pragma once

namespace svgtest {
// Remembers how many tracked blocks and objects are alive now (the null nodes of the XML reader,
// for example, live for the life of the process).
void ResetLeakBaseline();
// Adds a test failure listing every tracked block and object created since the baseline and not
// released, and every untrack of an object that was never tracked.
void ExpectNoLeaks();
}  // namespace svgtest
