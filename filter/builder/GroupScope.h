#pragma once
// Group scopes of the builder. The element table is a flat list in document order; every g opens
// a scope that lasts for as many following entries as the g has children. A scope carries the
// vector-kernel group that receives the objects and the matrix accumulated from the transform
// lists of the enclosing g elements.
#include <cstdint>

#include "VectorRecords.h"
#include "grammar/Transform.h"

// The SVG transform matrix: (x, y) maps to (a x + c y + e, b x + d y + f).
struct Matrix {
  double a, b, c, d, e, f;
};

inline constexpr Matrix kIdentityMatrix{1, 0, 0, 1, 0, 0};

// The product A * B: B applies first, then A.
Matrix MultiplyMatrix(const Matrix& A, const Matrix& B);
// The inverse of `m` in `*out`; false when `m` cannot be inverted (no area, or not finite).
bool InvertMatrix(const Matrix& m, Matrix* out);
// True when every value of `m` is finite.
bool MatrixIsFinite(const Matrix& m);
bool IsIdentity(const Matrix& m);
// A pure translation (a = 1, b = 0, c = 0, d = 1).
bool IsTranslation(const Matrix& m);
// The matrix of one transform node: translate, scale, rotate (about its centre when one is
// given), skewX, skewY and matrix. Unknown node types give the identity.
Matrix NodeMatrix(const TransformNode& node);

struct GroupScope {
  std::int32_t remaining;        // entries of the table still belonging to the scope
  VectorKernel::GroupRef group;  // group of the outermost g of the chain (zero when none)
  Matrix matrix;                 // this g's list composed after every enclosing one
  GroupScope* enclosing;         // not owning; the next scope down the stack
  std::uint32_t visible;         // the g's saved render flag
};

struct ParseContext;

// Opens a scope on top of the parse context's stack (`scopeTop`) with `count` remaining entries
// and the g's transform list. Null when the scope cannot be allocated (the caller ends the build
// with ERROR_NO_MEMORY). The caller sets `scopeOpen` first.
GroupScope* PushScope(ParseContext* ctx, std::int32_t count, const TransformNode* list);
// Removes and frees the top scope; clears `scopeOpen` once the stack is empty.
void PopScope(ParseContext* ctx);
// Frees every scope still open (a build that ended early).
void FreeAllScopes(ParseContext* ctx);
// result = start * M1 * M2 * ... for the nodes of `list` in order.
void ComposeTransformList(const TransformNode* list, const Matrix& start, Matrix* result);
