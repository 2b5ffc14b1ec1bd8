// The conditions of a switch's children (see Switches.h).
#include "builder/Switches.h"

#include <cstring>

#include "Ascii.h"
#include "builder/Shapes.h"
#include "builder/UserSpace.h"

namespace {

// The language a drawing is shown in.
constexpr char kLanguage[] = "en";
constexpr std::size_t kLanguageLength = sizeof(kLanguage) - 1;

// "en" itself or a region of it ("en-US"), in any case.
bool NamesLanguage(const char* item, std::size_t length) {
  if (length < kLanguageLength) return false;
  for (std::size_t k = 0; k < kLanguageLength; ++k)
    if (ascii::ToLower(item[k]) != kLanguage[k]) return false;
  return length == kLanguageLength || item[kLanguageLength] == '-';
}

// The items of a systemLanguage list, which the reader joined with single spaces.
bool AnyItemNamesLanguage(const char* list) {
  for (const char* item = list; item && *item;) {
    const std::size_t length = std::strcspn(item, " ");
    if (NamesLanguage(item, length)) return true;
    item += length;
    while (*item == ' ') ++item;
  }
  return false;
}

}  // namespace

bool SwitchConditionsPass(const CommonAttributes& common) {
  if (common.conditionsGiven & kConditionExtensions) return false;
  if (common.conditionsGiven & kConditionLanguage)
    return AnyItemNamesLanguage(common.systemLanguage);
  return true;
}

bool IsSwitchCandidate(std::int32_t type) {
  return IsShapeElement(type) || type == kElementSvg || type == kElementG || type == kElementUse ||
         type == kElementImage || type == kElementText || type == kElementA ||
         type == kElementSwitch;
}

std::int32_t ShownSwitchChildOf(const ParseContext* parse, std::int32_t index) {
  const ElementEntry& e = parse->elementTable[index];
  for (std::int32_t k = 0; k < e.childCount; ++k) {
    const std::int32_t c = e.childIndices[k];
    const ElementEntry& child = parse->elementTable[c];
    const std::int32_t type = child.elementType;
    if (!IsSwitchCandidate(type)) continue;
    const CommonAttributes* common = ElementCommon(type, child.elementRecord);
    if (common && SwitchConditionsPass(*common)) return c;
  }
  return -1;
}
