// Linked into every libFuzzer binary and into the sanitizer build of svgfilter: fontconfig's
// one-time configuration blocks are not leaks of the code under test.
#include "../tests/support/LsanSuppressions.h"
