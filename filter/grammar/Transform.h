#pragma once
// Transform lists (transform, gradientTransform, patternTransform): one node per function, in
// the order written, with its raw numbers. The builder composes them into a matrix.
#include <cstdint>

inline constexpr std::int32_t kTransformTranslate = 1;  // tx, ty
inline constexpr std::int32_t kTransformScale = 2;      // sx, sy
inline constexpr std::int32_t kTransformRotate = 3;     // angle (degrees), centre x, centre y
inline constexpr std::int32_t kTransformSkewX = 4;      // angle (degrees)
inline constexpr std::int32_t kTransformSkewY = 5;      // angle (degrees)
inline constexpr std::int32_t kTransformMatrix = 6;     // a, b, c, d, e, f

struct TransformNode {
  double values[6];
  TransformNode* next;  // owning
  std::int32_t type;
};

// SUCCESS with the first node in *list (null for a value without a function; a list already in
// *list is released first), ERROR_NO_MEMORY (nothing changed), ERROR_INV_PARAMETER for a missing
// argument.
[[nodiscard]] std::int32_t ParseTransformList(const char* value, TransformNode** list);
// Releases every node in order; null does nothing.
void FreeTransformList(TransformNode* list);
// The same, and sets *list to null.
void FreeTransformList(TransformNode** list);
