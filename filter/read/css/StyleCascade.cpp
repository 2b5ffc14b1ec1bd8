/*
 * Applies what style sheets and the style attribute say about the element being read to its
 * PresentationBlock, weakest first, so that a later value overwrites an earlier one. ApplyStyles
 * takes one of two ways: the strict one looks up single rules by element and class name, the
 * lenient one collects the matching selectors and adds a second pass for declarations marked
 * "!important". Both hand the declaration texts to ApplyStyleAttribute and stop at the first
 * result that is not SUCCESS.
 */
#include "read/css/StyleCascade.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Tracked.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "read/css/Selectors.h"
#include "read/css/StyleSheet.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/StyleCascade";

// Applies the declarations of the rule for (className, elementName), if there is one. `*found`
// tells whether a rule matched.
[[nodiscard]] std::int32_t ApplyRule(ParseContext* ctx, const char* className,
                                     const char* elementName, PresentationBlock* block,
                                     bool* found) {
  // FindStyleRule hands over a copy, which is freed here whatever applying it returns.
  char* declarations = nullptr;
  std::int32_t result = FindStyleRule(ctx, className, elementName, &declarations);
  *found = declarations != nullptr;
  if (result != SUCCESS || !declarations) return result;
  result = ApplyStyleAttribute(ctx, declarations, block);
  SVG_FREE(declarations);
  return result;
}

// The rules for the element name, then those of its classes.
std::int32_t ApplyRules(ParseContext* ctx, const char* elementName, PresentationBlock* block,
                        bool hasClass) {
  bool found = false;
  std::int32_t result = ApplyRule(ctx, nullptr, elementName, block, &found);
  if (result != SUCCESS || !hasClass) return result;
  const std::int32_t* entries = nullptr;
  std::int32_t count = ClassEntriesOfCurrentElement(ctx, &entries);
  for (std::int32_t i = 0; i < count; ++i) {
    const char* className = ctx->classTable[entries[i]].className;
    result = ApplyRule(ctx, className, elementName, block, &found);
    // For class a on a rect, a "rect.a" rule shuts out the plain ".a" rule, which is looked up
    // only when the first search finds nothing.
    if (result == SUCCESS && !found) result = ApplyRule(ctx, className, nullptr, block, &found);
    if (result != SUCCESS) return result;
  }
  return SUCCESS;
}

// Lenient reading: the matching rules, the style attribute, then the declarations marked
// "!important", the rules' and then the style attribute's, which win over the others.
std::int32_t ApplyStylesLeniently(ParseContext* ctx, const char* elementName,
                                  PresentationBlock* block, const char* styleText) {
  // These point into the rule lists of the reading state, so no rule may be added while they are
  // in use.
  css::List<const css::SheetRule*> matching;
  try {
    if (HasSheetRules(*ctx->reading)) matching = MatchingSheetRules(ctx, elementName);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  std::int32_t result = SUCCESS;
  for (const css::SheetRule* rule : matching) {
    result = ApplyStyleAttribute(ctx, rule->declarations.c_str(), block);
    if (result != SUCCESS) return result;
  }
  if (styleText && *styleText) result = ApplyStyleAttribute(ctx, styleText, block);
  for (const css::SheetRule* rule : matching) {
    if (result != SUCCESS) return result;
    if (rule->important)
      result = ApplyImportantDeclarations(ctx, rule->declarations.c_str(), block);
  }
  // The "!" may stand anywhere in the text; ApplyImportantDeclarations picks out the marked
  // declarations itself, so this test only saves a pass.
  if (result == SUCCESS && styleText && std::strchr(styleText, '!'))
    result = ApplyImportantDeclarations(ctx, styleText, block);
  return result;
}

}  // namespace

css::List<const css::SheetRule*> MatchingSheetRules(const ParseContext* ctx,
                                                    const char* elementName) {
  css::List<const css::SheetRule*> matching;
  const ReadingState& reading = *ctx->reading;
  for (const css::SheetRules* rules : {&reading.sheetRules, &reading.userRules})
    for (const css::SheetRule& rule : *rules)
      if (css::Matches(rule.selector, reading.element, elementName, reading.walked))
        matching.push_back(&rule);
  // The sort must be stable: rules of specificity 1, 256 and 1 come out as first, third, second,
  // and a user rule stays behind a document rule of equal weight.
  std::stable_sort(matching.begin(), matching.end(), [](const auto* a, const auto* b) {
    return a->selector.specificity < b->selector.specificity;
  });
  return matching;
}

std::int32_t ApplyStyles(ParseContext* ctx, const char* elementName, PresentationBlock* block,
                         PresentationMasks*, bool hasClass, const char* styleText) {
  if (!ctx || !elementName || !block) return ERROR_INV_PARAMETER;
  // hasClass matters to the strict way only; lenient selectors read the class attribute from the
  // element.
  if (IsLenient(ctx)) return ApplyStylesLeniently(ctx, elementName, block, styleText);
  std::int32_t result = ApplyRules(ctx, elementName, block, hasClass);
  if (result != SUCCESS) return result;
  if (styleText && *styleText) result = ApplyStyleAttribute(ctx, styleText, block);
  return result;
}
