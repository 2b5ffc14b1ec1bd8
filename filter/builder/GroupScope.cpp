/*
 * Does the matrix arithmetic for SVG transforms and keeps the stack of open groups. NodeMatrix
 * makes one matrix per list node, ComposeTransformList multiplies them onto a start matrix, and
 * PushScope starts from the enclosing scope's matrix, so the top scope alone holds the whole
 * product. The stack owns its scopes, and popping frees them.
 */
#include "builder/GroupScope.h"

#include <cmath>

#include "base/Tracked.h"
#include "read/ParseContext.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Stack/GroupScope";
constexpr double kDegreesToRadians = 0.017453292519943295;

Matrix Translation(double tx, double ty) { return Matrix{1, 0, 0, 1, tx, ty}; }
}  // namespace

Matrix MultiplyMatrix(const Matrix& A, const Matrix& B) {
  return Matrix{A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b,       A.a * B.c + A.c * B.d,
                A.b * B.c + A.d * B.d, A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f};
}

bool InvertMatrix(const Matrix& m, Matrix* out) {
  const double det = m.a * m.d - m.b * m.c;
  // The negated test also refuses a NaN determinant. There is no tolerance: a tiny determinant
  // passes and gives very large values.
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
  *out = Matrix{m.d / det,
                -m.b / det,
                -m.c / det,
                m.a / det,
                (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
  return true;
}

bool MatrixIsFinite(const Matrix& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

bool IsIdentity(const Matrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

bool IsTranslation(const Matrix& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1; }

Matrix NodeMatrix(const TransformNode& node) {
  const double* v = node.values;
  switch (node.type) {
    case kTransformTranslate:
      return Translation(v[0], v[1]);
    case kTransformScale:
      return Matrix{v[0], 0, 0, v[1], 0, 0};
    case kTransformRotate: {
      const double t = v[0] * kDegreesToRadians;
      const Matrix turn{std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
      // A turn about the origin needs no translations, which also keeps its offsets exactly zero.
      if (v[1] == 0 && v[2] == 0) return turn;
      // rotate(a, cx, cy) turns about (cx, cy): translate(cx, cy) rotate(a) translate(-cx, -cy).
      return MultiplyMatrix(MultiplyMatrix(Translation(v[1], v[2]), turn),
                            Translation(-v[1], -v[2]));
    }
    case kTransformSkewX:
      return Matrix{1, 0, std::tan(v[0] * kDegreesToRadians), 1, 0, 0};
    case kTransformSkewY:
      return Matrix{1, std::tan(v[0] * kDegreesToRadians), 0, 1, 0, 0};
    case kTransformMatrix:
      return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    default:
      return kIdentityMatrix;
  }
}

void ComposeTransformList(const TransformNode* list, const Matrix& start, Matrix* result) {
  // Collected in a local because callers may pass the same matrix as `start` and `*result`, as the
  // image builder's PlacementMatrix does.
  Matrix m = start;
  for (const TransformNode* node = list; node; node = node->next)
    m = MultiplyMatrix(m, NodeMatrix(*node));
  *result = m;
}

GroupScope* PushScope(ParseContext* ctx, std::int32_t count, const TransformNode* list) {
  // Zero-filled, so `group` and `visible` stay zero until the caller sets them.
  GroupScope* scope = svg::AllocZeroed<GroupScope>(1, __LINE__, kModuleName);
  if (!scope) return nullptr;
  GroupScope* parent = ctx->scopeTop;
  scope->enclosing = parent;
  ComposeTransformList(list, parent ? parent->matrix : kIdentityMatrix, &scope->matrix);
  scope->remaining = count;
  ctx->scopeTop = scope;
  return scope;
}

void PopScope(ParseContext* ctx) {
  GroupScope* top = ctx->scopeTop;
  if (top) {
    // The stack top moves to the enclosing scope before the block that holds that link is freed.
    ctx->scopeTop = top->enclosing;
    SVG_FREE(top);
  }
  if (!ctx->scopeTop) ctx->scopeOpen = 0;
}

void FreeAllScopes(ParseContext* ctx) {
  while (ctx->scopeTop) PopScope(ctx);
  // Needed when no scope was open, since the loop then never reaches PopScope.
  ctx->scopeOpen = 0;
}
