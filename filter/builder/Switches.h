#pragma once
// The conditions of a switch's children, tested as browsers test them: no extension is
// supported, the one language is English, and every feature string passes.
#include <cstdint>

#include "read/ElementRecords.h"
#include "read/ParseContext.h"

// True when an element with these attributes may be the child a switch shows: requiredExtensions
// is absent (any value fails, an empty one too), and systemLanguage is absent or names English or
// one of its regions ("en", "en-GB"; case does not matter). requiredFeatures always passes.
bool SwitchConditionsPass(const CommonAttributes& common);

// The children a switch chooses from: those drawn where they stand or that hold what is drawn.
bool IsSwitchCandidate(std::int32_t type);

// The child switch `index` shows: its first child that may be drawn (a shape, image, text, g, a,
// use, svg or switch) whose conditions pass; -1 when none does.
std::int32_t ShownSwitchChildOf(const ParseContext* parse, std::int32_t index);
