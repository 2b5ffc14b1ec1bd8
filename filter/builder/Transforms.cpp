// The two ways transforms reach an object: the kernel's translate, scale and rotate operations on
// an object already added (its kind stays native), or mapping the points through the whole
// matrix before the object is added (kinds the mapping cannot keep become polygons or paths).
#include <cmath>

#include "Numeric.h"
#include "base/Tracked.h"
#include "builder/BuildContext.h"
#include "builder/FullDrawing.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/Transforms";
constexpr double kRadiansToDegrees = 57.295780490442965;
constexpr std::int32_t kShortListNodes = 32;

using VectorKernel::Point;

bool NeedsMatrix(const TransformNode& node) {
  return node.type == kTransformMatrix || node.type == kTransformSkewX ||
         node.type == kTransformSkewY;
}

bool HoldsMatrixOrSkew(const TransformNode* list) {
  for (const TransformNode* n = list; n; n = n->next)
    if (NeedsMatrix(*n)) return true;
  return false;
}

[[nodiscard]] std::int32_t ApplyNode(VectorKernel::Document* document,
                                     const VectorKernel::ObjectRef* object,
                                     const TransformNode& node) {
  const double* v = node.values;
  switch (node.type) {
    case kTransformTranslate: {
      const Point offset{v[0], -v[1], 0, 0};
      return VectorKernel::TranslateObject(document, &offset, object, 1);
    }
    case kTransformScale: {
      const Point factors{v[0], v[1], 1.0, 0};
      return VectorKernel::ScaleObject(document, &factors, object, nullptr, 1);
    }
    case kTransformRotate: {
      // SVG turns clockwise on the page; the document's y axis points up. rotate(a, cx, cy)
      // turns about its centre.
      const Point angles{0, 0, -v[0], 0};
      const Point centre{v[1], -v[2], 0, 0};
      const bool aboutCentre = v[1] != 0 || v[2] != 0;
      return VectorKernel::RotateObject(document, &angles, object, aboutCentre ? &centre : nullptr,
                                        1);
    }
    default:  // matrix and skew lists take the mapping route
      return SUCCESS;
  }
}

// x' = a x - c y + e, y' = -b x + d y + (k - f): the SVG mapping in turned-over coordinates.
void MapPoint(const Matrix& s, double k, Point* p) {
  const double x = p->x, y = p->y;
  p->x = s.a * x - s.c * y + s.e;
  p->y = -s.b * x + s.d * y + (k - s.f);
}

void MapPoints(const Matrix& s, double k, Point* points, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) MapPoint(s, k, &points[i]);
}

void ScalePen(const Matrix& s, VectorKernel::Pen* pen) {
  if (s.a > 0) pen->width = numeric::TruncateToInt32(s.a * pen->width);
}

Matrix MappingMatrix(const BuildContext* ctx, const TransformNode* list) {
  Matrix s = UserSpaceNow(ctx);
  ComposeTransformList(list, s, &s);
  return s;
}

// A path made from the outline of an ellipse, circle or text, every point mapped.
[[nodiscard]] std::int32_t AddOutlinePath(BuildContext* ctx, const void* description,
                                          const Matrix& s, const VectorKernel::Pen& pen,
                                          const VectorKernel::Brush& brush, bool scalePen,
                                          std::int32_t elementIndex, VectorKernel::ObjectRef* out) {
  VectorKernel::PathData outline{};
  std::int32_t rc = VectorKernel::ObjectToPath(description, &outline);
  if (rc != SUCCESS) return rc;
  VectorKernel::PathDesc path;
  rc = InitDescription(&path, VectorKernel::kKindPath);
  if (rc == SUCCESS) {
    const auto* header = static_cast<const VectorKernel::ObjectHeader*>(description);
    path.header.attributes = header->attributes;
    path.points = outline.points;
    path.count = outline.count;
    path.types = outline.types;
    path.pen = pen;
    path.brush = brush;
    MapPoints(s, ctx->flip, path.points, path.count);
    if (scalePen) ScalePen(s, &path.pen);
    rc = AddBuiltObject(ctx, VectorKernel::kKindPath, &path, elementIndex, out);
  }
  IgnoreCleanupResult(VectorKernel::FreePath(&outline));
  return rc;
}

[[nodiscard]] std::int32_t AddRectAsPolygon(BuildContext* ctx, VectorKernel::RectDesc* rect,
                                            const Matrix& s, std::int32_t elementIndex,
                                            VectorKernel::ObjectRef* out) {
  Point corners[4] = {rect->first, Point{rect->second.x, rect->first.y, 0, 0}, rect->second,
                      Point{rect->first.x, rect->second.y, 0, 0}};
  MapPoints(s, ctx->flip, corners, 4);
  VectorKernel::PolygonDesc polygon;
  std::int32_t rc = InitDescription(&polygon, VectorKernel::kKindPolygon);
  if (rc != SUCCESS) return rc;
  polygon.header.attributes = rect->header.attributes;
  polygon.points = corners;
  polygon.count = 4;
  polygon.pen = rect->pen;
  polygon.brush = rect->brush;
  polygon.fillMode = ctx->fillMode;
  ScalePen(s, &polygon.pen);
  return AddBuiltObject(ctx, VectorKernel::kKindPolygon, &polygon, elementIndex, out);
}

// The extra turn of a raster whose matrix is a pure rotation, in degrees.
double RasterAngle(const Matrix& s) {
  if (!(s.a == s.d && -s.c == s.b && (s.b != 0 || s.c != 0))) return 0;
  const double g = std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, s.b))) * kRadiansToDegrees);
  double angle = -g;
  if (s.a > 0 && s.b < 0) angle += 90;
  if (s.a < 0 && s.b < 0) angle += 180;
  if (s.a < 0 && s.b > 0) angle += 270;
  return angle;
}

[[nodiscard]] std::int32_t AddMappedRaster(BuildContext* ctx, VectorKernel::RasterDesc* raster,
                                           const Matrix& s, std::int32_t elementIndex,
                                           VectorKernel::ObjectRef* out) {
  MapPoint(s, ctx->flip, &raster->first);
  MapPoint(s, ctx->flip, &raster->second);
  VectorKernel::ObjectRef ref{};
  std::int32_t rc = AddBuiltObject(ctx, VectorKernel::kKindRaster, raster, elementIndex, &ref);
  if (rc != SUCCESS) return rc;
  if (out) *out = ref;
  const double angle = RasterAngle(s);
  if (angle == 0) return SUCCESS;
  const Point angles{0, 0, angle, 0};
  return VectorKernel::RotateObject(ctx->document, &angles, &ref, nullptr, 1);
}

// MapAndAddObject once the matrix is known and the extension mapped.
std::int32_t MapAndAddMapped(BuildContext* ctx, void* description, std::int32_t kind,
                             const Matrix& s, std::int32_t elementIndex,
                             VectorKernel::ObjectRef* out);

}  // namespace

bool ChooseMapRoute(const BuildContext* ctx, const TransformNode* list) {
  if (!IsIdentity(ScopeMatrixNow(ctx))) return true;
  if (HoldsMatrixOrSkew(list) || HoldsMatrixOrSkew(ctx->useChain)) return true;
  return false;
}

std::int32_t ApplyObjectTransforms(VectorKernel::Document* document,
                                   const VectorKernel::ObjectRef* object,
                                   const TransformNode* list) {
  if (!object || object->objectId == 0 || !list) return SUCCESS;
  // The last node of a list acts first on the object, as in the SVG composition.
  std::int32_t count = 0;
  for (const TransformNode* n = list; n; n = n->next) ++count;
  const TransformNode* shortList[kShortListNodes];
  svg::TrackedBlock<const TransformNode*> longList(kModuleName);
  const TransformNode** nodes = shortList;
  if (count > kShortListNodes) {
    longList.reset(static_cast<const TransformNode**>(SVG_ALLOC(count, sizeof(TransformNode*))));
    if (!longList) return ERROR_NO_MEMORY;
    nodes = longList.get();
  }
  std::int32_t i = 0;
  for (const TransformNode* n = list; n; n = n->next) nodes[i++] = n;
  for (i = count - 1; i >= 0; --i) {
    const std::int32_t rc = ApplyNode(document, object, *nodes[i]);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

std::int32_t MapAndAddObject(BuildContext* ctx, void* description, std::int32_t kind,
                             const TransformNode* list, std::int32_t elementIndex,
                             VectorKernel::ObjectRef* out) {
  // The extension is made from the description before its points move, then moves with them.
  const Matrix s = MappingMatrix(ctx, list);
  std::int32_t rc = AttachFullDrawing(ctx, description, kind);
  if (rc == SUCCESS) {
    MapFullDrawing(ctx, s);
    rc = MapAndAddMapped(ctx, description, kind, s, elementIndex, out);
  }
  DetachFullDrawing(ctx, description);
  return rc;
}

namespace {
// Moves the points of a polyline, polygon or path by `s` and scales its pen to match.
template <class Desc>
void MapPointList(const Matrix& s, double k, void* description) {
  auto* d = static_cast<Desc*>(description);
  MapPoints(s, k, d->points, d->count);
  ScalePen(s, &d->pen);
}

std::int32_t MapAndAddMapped(BuildContext* ctx, void* description, std::int32_t kind,
                             const Matrix& s, std::int32_t elementIndex,
                             VectorKernel::ObjectRef* out) {
  const double k = ctx->flip;
  ctx->objectMapped = 1;
  switch (kind) {
    case VectorKernel::kKindLine: {
      auto* line = static_cast<VectorKernel::LineDesc*>(description);
      MapPoint(s, k, &line->first);
      MapPoint(s, k, &line->second);
      ScalePen(s, &line->pen);
      return AddBuiltObject(ctx, kind, line, elementIndex, out);
    }
    case VectorKernel::kKindRectangle:
      return AddRectAsPolygon(ctx, static_cast<VectorKernel::RectDesc*>(description), s,
                              elementIndex, out);
    case VectorKernel::kKindPolyline:
      MapPointList<VectorKernel::PolylineDesc>(s, k, description);
      return AddBuiltObject(ctx, kind, description, elementIndex, out);
    case VectorKernel::kKindPolygon:
      MapPointList<VectorKernel::PolygonDesc>(s, k, description);
      return AddBuiltObject(ctx, kind, description, elementIndex, out);
    case VectorKernel::kKindPath:
      MapPointList<VectorKernel::PathDesc>(s, k, description);
      return AddBuiltPath(ctx, kind, description, elementIndex, out);
    case VectorKernel::kKindEllipse: {
      auto* e = static_cast<VectorKernel::EllipseDesc*>(description);
      return AddOutlinePath(ctx, e, s, e->pen, e->brush, true, elementIndex, out);
    }
    case VectorKernel::kKindCircle: {
      auto* c = static_cast<VectorKernel::CircleDesc*>(description);
      return AddOutlinePath(ctx, c, s, c->pen, c->brush, true, elementIndex, out);
    }
    case VectorKernel::kKindText: {
      // The outline keeps the text's own pen and brush.
      auto* t = static_cast<VectorKernel::TextDesc*>(description);
      return AddOutlinePath(ctx, t, s, t->pen, t->brush, false, elementIndex, out);
    }
    case VectorKernel::kKindRaster:
      return AddMappedRaster(ctx, static_cast<VectorKernel::RasterDesc*>(description), s,
                             elementIndex, out);
    default:
      return SUCCESS;
  }
}
}  // namespace
