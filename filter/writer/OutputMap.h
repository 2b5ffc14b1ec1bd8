#pragma once
// Affine maps as the writer composes them: the document onto the output, and the spaces of
// paints, masks and filters onto the document.
#include "writer/Save.h"

namespace svg {

// x' = a x + c y + e, y' = b x + d y + f.
struct Map {
  double a, b, c, d, e, f;
};

// The kernel's six values, in the same order.
inline Map MapOf(const double* m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// The map that applies `t` first, then `s`.
inline Map Multiply(const Map& s, const Map& t) {
  return {s.a * t.a + s.c * t.b, s.b * t.a + s.d * t.b,       s.a * t.c + s.c * t.d,
          s.b * t.c + s.d * t.d, s.a * t.e + s.c * t.f + s.e, s.b * t.e + s.d * t.f + s.f};
}

inline double Determinant(const Map& m) { return m.a * m.d - m.b * m.c; }

// The inverse of a map; the caller checks first that the determinant allows one.
inline Map Inverse(const Map& m) {
  const double det = Determinant(m);
  return {m.d / det,
          -m.b / det,
          -m.c / det,
          m.a / det,
          (m.c * m.f - m.d * m.e) / det,
          (m.b * m.e - m.a * m.f) / det};
}

// Document coordinates to output coordinates: TransformPoint as a matrix, outside any element
// space the object being written stands in.
inline Map DocumentToOutput(const SaveContext& context) {
  VectorKernel::Point unit{1, 1, 0, 0};
  ToPixels(&unit, context.unitCode);
  const double shift = context.min.x < 0 ? context.min.x : 0;
  const double s = context.scale;
  return {unit.x * s, 0, 0, -unit.y * s, -shift * s, context.max.y * s};
}

}  // namespace svg
