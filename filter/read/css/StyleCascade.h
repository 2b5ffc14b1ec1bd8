#pragma once
// The style cascade of the element being read: the rule for its element name, the rules of its
// classes in class-table order, then its own style attribute, each overwriting the one before.
// Lenient reading cascades as browsers do: every sheet rule whose selector matches, by
// specificity and then source order, then the style attribute, then the "!important"
// declarations of the rules and of the style attribute.
#include <cstdint>

#include "read/Presentation.h"
#include "read/css/Selectors.h"

struct ParseContext;

// Lenient reading: the sheet rules whose selectors match the element being read, the document's
// and then the user's, least specific first and, at equal specificity, in source order, so that
// each overwrites what loses to it. Throws std::bad_alloc.
css::List<const css::SheetRule*> MatchingSheetRules(const ParseContext* ctx,
                                                    const char* elementName);

// `masks` are the reader's duplicate masks; style declarations do not take part in the duplicate
// test, so they are left untouched. `styleText` may be null or empty.
[[nodiscard]] std::int32_t ApplyStyles(ParseContext* ctx, const char* elementName,
                                       PresentationBlock* block, PresentationMasks* masks,
                                       bool hasClass, const char* styleText);
