#include "read/css/StyleCascade.h"

#include <cstring>

#include "base/Tracked.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "read/css/StyleSheet.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/StyleCascade";

// Applies the declarations of the rule for (className, elementName), if there is one. `*found`
// tells whether a rule matched.
// `important` applies only the declarations marked "!important" (lenient reading).
[[nodiscard]] std::int32_t ApplyRule(ParseContext* ctx, const char* className,
                                     const char* elementName, PresentationBlock* block, bool* found,
                                     bool important = false) {
  char* declarations = nullptr;
  std::int32_t result = FindStyleRule(ctx, className, elementName, &declarations);
  *found = declarations != nullptr;
  if (result != SUCCESS || !declarations) return result;
  result = important ? ApplyImportantDeclarations(ctx, declarations, block)
                     : ApplyStyleAttribute(ctx, declarations, block);
  SVG_FREE(declarations);
  return result;
}

// The rules for the element name, then those of its classes.
std::int32_t ApplyRules(ParseContext* ctx, const char* elementName, PresentationBlock* block,
                        bool hasClass, bool important) {
  bool found = false;
  std::int32_t result = ApplyRule(ctx, nullptr, elementName, block, &found, important);
  if (result != SUCCESS || !hasClass) return result;
  const std::int32_t* entries = nullptr;
  std::int32_t count = ClassEntriesOfCurrentElement(ctx, &entries);
  for (std::int32_t i = 0; i < count; ++i) {
    const char* className = ctx->classTable[entries[i]].className;
    result = ApplyRule(ctx, className, elementName, block, &found, important);
    if (result == SUCCESS && !found)
      result = ApplyRule(ctx, className, nullptr, block, &found, important);
    if (result != SUCCESS) return result;
  }
  return SUCCESS;
}

}  // namespace

std::int32_t ApplyStyles(ParseContext* ctx, const char* elementName, PresentationBlock* block,
                         PresentationMasks*, bool hasClass, const char* styleText) {
  if (!ctx || !elementName || !block) return ERROR_INV_PARAMETER;
  std::int32_t result = ApplyRules(ctx, elementName, block, hasClass, false);
  if (result != SUCCESS) return result;
  if (styleText && *styleText) result = ApplyStyleAttribute(ctx, styleText, block);
  if (result != SUCCESS || !IsLenient(ctx)) return result;
  // Declarations marked "!important" win over the others: the rules' and then the style
  // attribute's are applied once more (where there can be any).
  if (ctx->reading->importantRules) result = ApplyRules(ctx, elementName, block, hasClass, true);
  if (result == SUCCESS && styleText && std::strchr(styleText, '!'))
    result = ApplyImportantDeclarations(ctx, styleText, block);
  return result;
}
