// Linked into every libFuzzer binary: fontconfig's one-time configuration blocks are not leaks
// of the code under test.
#include "../tests/support/LsanSuppressions.h"
