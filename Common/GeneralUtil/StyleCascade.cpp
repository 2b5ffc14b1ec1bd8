/*
 * Fills a presentation block in cascade order. ApplyStyles applies the rule for the bare element
 * name, then those for the current element's classes, and last the inline style text, all to the
 * same block. The first step that fails ends the cascade with its code, leaving what earlier steps
 * wrote.
 */
#include "GeneralUtil/StyleCascade.h"

#include "GeneralUtil/StyleSheet.h"
#include "SVGParsUtil/ParseContext.h"
#include "Tracked.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/StyleCascade";

// Applies the declarations of the rule for (className, elementName), if there is one. `*found`
// tells whether a rule matched.
[[nodiscard]] std::int32_t ApplyRule(ParseContext* ctx, const char* className,
                                     const char* elementName, PresentationBlock* block,
                                     bool* found) {
  char* declarations = nullptr;
  std::int32_t result = FindStyleRule(ctx, className, elementName, &declarations);
  *found = declarations != nullptr;
  if (result != SUCCESS || !declarations) return result;
  result = ApplyStyleAttribute(ctx, declarations, block);
  // The rule text is owned here once found, so it is freed whether or not applying it succeeded.
  SVG_FREE(declarations);
  return result;
}

}  // namespace

std::int32_t ApplyStyles(ParseContext* ctx, const char* elementName, PresentationBlock* block,
                         PresentationMasks*, bool hasClass, const char* styleText) {
  if (!ctx || !elementName || !block) return ERROR_INV_PARAMETER;
  bool found = false;
  std::int32_t result = ApplyRule(ctx, nullptr, elementName, block, &found);
  if (result != SUCCESS) return result;
  if (hasClass) {
    const std::int32_t* entries = nullptr;
    std::int32_t count = ClassEntriesOfCurrentElement(ctx, &entries);
    for (std::int32_t i = 0; i < count; ++i) {
      const char* className = ctx->classTable[entries[i]].className;
      result = ApplyRule(ctx, className, elementName, block, &found);
      // The class-only rule is a fallback: for a rect of class a, the pair (a, rect) is tried
      // first, and a alone only when that pair has no rule.
      if (result == SUCCESS && !found) result = ApplyRule(ctx, className, nullptr, block, &found);
      if (result != SUCCESS) return result;
    }
  }
  if (styleText && *styleText) return ApplyStyleAttribute(ctx, styleText, block);
  return SUCCESS;
}
