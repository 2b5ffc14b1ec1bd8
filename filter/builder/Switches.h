#pragma once
// The conditions of a switch's children, tested as browsers test them: no extension is
// supported, the one language is English, and every feature string passes.
#include "read/ElementRecords.h"

// True when an element with these attributes may be the child a switch shows: requiredExtensions
// is absent (any value fails, an empty one too), and systemLanguage is absent or names English or
// one of its regions ("en", "en-GB"; case does not matter). requiredFeatures always passes.
bool SwitchConditionsPass(const CommonAttributes& common);
