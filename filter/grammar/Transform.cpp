// Transform lists. Parentheses and commas are plain separators, so "translate 10 20" and
// "translate(10,20)" give the same node; function names are case-sensitive.
#include "grammar/Transform.h"

#include <cstring>

#include "Ascii.h"
#include "NumberText.h"
#include "ResultCodes.h"
#include "base/Tracked.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";

bool IsTransformSeparator(char c) { return c == '(' || c == ')' || ascii::IsCommaOrSpace(c); }

const char* const kFunctionNames[] = {"translate", "scale", "rotate", "skewX", "skewY", "matrix"};
constexpr std::int32_t kFunctionTypes[] = {kTransformTranslate, kTransformScale, kTransformRotate,
                                           kTransformSkewX,     kTransformSkewY, kTransformMatrix};

// The node type of a function name, or 0.
std::int32_t FunctionType(const char* token, std::size_t length) {
  for (std::size_t i = 0; i < 6; ++i)
    if (std::strlen(kFunctionNames[i]) == length &&
        std::memcmp(kFunctionNames[i], token, length) == 0)
      return kFunctionTypes[i];
  return 0;
}

// Stores the `count`-th number (1-based) read for `node`.
void StoreNumber(TransformNode* node, std::int32_t count, double number) {
  double* v = node->values;
  switch (node->type) {
    case kTransformTranslate:
      if (count <= 2) v[count - 1] = number;
      break;
    case kTransformScale:
      if (count == 1) v[0] = v[1] = number;
      if (count == 2) v[1] = number;
      break;
    case kTransformRotate:  // angle, then the centre's x and y
      if (count <= 3) v[count - 1] = number;
      break;
    case kTransformSkewX:
    case kTransformSkewY:
      v[0] = number;  // the last number counts
      break;
    case kTransformMatrix:
      if (count <= 6) v[count - 1] = number;
      break;
  }
}

// Decimal conversion of a token that is not followed by a terminator.
double ConvertToken(const char* token, std::size_t length) {
  return numtext::ReadDouble(token, token + length);
}
}  // namespace

void FreeTransformList(TransformNode* list) {
  while (list) {
    TransformNode* next = list->next;
    SVG_FREE(list);
    list = next;
  }
}

void FreeTransformList(TransformNode** list) {
  if (!list) return;
  FreeTransformList(*list);
  *list = nullptr;
}

std::int32_t ParseTransformList(const char* value, TransformNode** list) {
  if (!value || !list) return ERROR_INV_PARAMETER;
  TransformNode* first = nullptr;
  TransformNode* current = nullptr;
  std::int32_t count = 0;
  const char* p = value;
  while (*p) {
    while (*p && IsTransformSeparator(*p)) ++p;
    if (!*p) break;
    const char* token = p;
    while (*p && !IsTransformSeparator(*p)) ++p;
    std::size_t length = static_cast<std::size_t>(p - token);
    if (std::int32_t type = FunctionType(token, length)) {
      auto* node = svg::AllocZeroed<TransformNode>(1, __LINE__, kModuleName);
      if (!node) {
        FreeTransformList(first);
        return ERROR_NO_MEMORY;
      }
      node->type = type;
      (current ? current->next : first) = node;
      current = node;
      count = 0;
    } else if (current) {
      StoreNumber(current, ++count, ConvertToken(token, length));
    }
  }
  FreeTransformList(*list);
  *list = first;
  return SUCCESS;
}
