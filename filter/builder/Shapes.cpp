// Basic shapes and paths become vector-kernel descriptions built from the context's pen and brush.
#include "builder/Shapes.h"

#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/FullDrawing.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/Shapes";
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
// A full turn splits into at most four pieces of 90 degrees with three curve points each, so 12
// entries are enough.
constexpr std::int32_t kMaxArcPiecePoints = 12;

using VectorKernel::Point;

// A hidden element is still built and added as an object; it just carries this attribute, so the
// callers need no early return for it.
std::int32_t HiddenAttribute(const BuildContext* ctx) {
  return (!ctx->visible || ctx->renderFlag == 0) ? VectorKernel::kAttrHidden : 0;
}

// The mapping route when the element's transforms need it, else the plain add.
[[nodiscard]] std::int32_t AddShape(BuildContext* ctx, void* description, std::int32_t kind,
                                    const TransformNode* list, std::int32_t index,
                                    VectorKernel::ObjectRef* out) {
  if (ChooseMapRoute(ctx, list)) return MapAndAddObject(ctx, description, kind, list, index, out);
  // Paths have their own add call, which takes its arguments in a different order from the one for
  // the other kinds.
  if (kind == VectorKernel::kKindPath) return AddBuiltPath(ctx, kind, description, index, out);
  return AddBuiltObject(ctx, kind, description, index, out);
}

// Writes the turned-over points into ctx->points, a buffer held by the context and shared by
// polygons and polylines. The next call overwrites it, so a description that points into it must
// be used before another point list is filled in.
[[nodiscard]] std::int32_t FillPointBuffer(BuildContext* ctx, const PointList& list) {
  if (!SVG_RESERVE(&ctx->points, list.count, &ctx->pointCapacity, svg::Growth::Exact()))
    return ERROR_NO_MEMORY;
  for (std::int32_t i = 0; i < list.count; ++i)
    ctx->points[i] = TurnOver(ctx, list.pairs[i].x, list.pairs[i].y);
  return SUCCESS;
}

// These helpers work on x and y alone and set the last two fields to zero.
Point Sub(const Point& a, const Point& b) { return Point{a.x - b.x, a.y - b.y, 0, 0}; }
Point Add(const Point& a, const Point& b) { return Point{a.x + b.x, a.y + b.y, 0, 0}; }
Point Scale(const Point& a, double f) { return Point{a.x * f, a.y * f, 0, 0}; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// PathBuilder

PathBuilder::~PathBuilder() {
  SVG_FREE(points_);
  SVG_FREE(types_);
}

// Makes room for the given number of further points in both arrays. Capacity starts at 16 and
// doubles until it fits: with nothing stored, a request for 40 goes 16, 32, 64.
std::int32_t PathBuilder::Reserve(std::int32_t more) {
  if (count_ + more <= capacity_) return SUCCESS;
  std::int32_t capacity = capacity_ ? capacity_ : 16;
  while (capacity < count_ + more) {
    // Refusing to double anything above 2^26 keeps the capacity at 2^27 or less, so the doubling
    // can't overflow 32 bits.
    if (capacity > (1 << 26)) return ERROR_NO_MEMORY;
    capacity *= 2;
  }
  // The two arrays grow one after the other and capacity_ is written last. If the second
  // allocation fails, capacity_ still holds the old size, which both arrays can take.
  void* points = SVG_REALLOC(points_, static_cast<std::size_t>(capacity) * sizeof(Point));
  if (!points) return ERROR_NO_MEMORY;
  points_ = static_cast<Point*>(points);
  void* types = SVG_REALLOC(types_, static_cast<std::size_t>(capacity));
  if (!types) return ERROR_NO_MEMORY;
  types_ = static_cast<std::uint8_t*>(types);
  capacity_ = capacity;
  return SUCCESS;
}

std::int32_t PathBuilder::Append(const Point& p, std::uint8_t type) {
  const std::int32_t rc = Reserve(1);
  if (rc == SUCCESS) PutPoint(p, type);
  return rc;
}

// Stores without a bounds check, so the caller must have reserved room first, as Append,
// AppendCubic and AppendArcPiece do.
void PathBuilder::PutPoint(const Point& p, std::uint8_t type) {
  points_[count_] = Point{p.x, p.y, 0, 0};
  types_[count_] = type;
  ++count_;
}

// Adds the close flag to the last point and keeps its line or curve type. On an empty path it does
// nothing.
void PathBuilder::CloseLast() {
  if (count_ > 0) types_[count_ - 1] |= VectorKernel::kPointClose;
}

std::int32_t PathBuilder::AppendMove(const Point& p) { return Append(p, VectorKernel::kPointMove); }
std::int32_t PathBuilder::AppendLine(const Point& p) { return Append(p, VectorKernel::kPointLine); }

std::int32_t PathBuilder::AppendCubic(const Point& c1, const Point& c2, const Point& end) {
  // Room for the three points is reserved together, so a failed allocation can't leave half a
  // curve in the path.
  const std::int32_t rc = Reserve(3);
  if (rc != SUCCESS) return rc;
  PutPoint(c1, VectorKernel::kPointCurve);
  PutPoint(c2, VectorKernel::kPointCurve);
  PutPoint(end, VectorKernel::kPointCurve);
  return SUCCESS;
}

// Raises the quadratic curve to an equal cubic by moving two thirds of the way from each end
// towards q. From (0,0) with q (3,3) and end (6,0), the control points become (2,2) and (4,2). An
// empty path starts from the origin.
std::int32_t PathBuilder::AppendQuadratic(const Point& q, const Point& e) {
  const Point c = count_ > 0 ? points_[count_ - 1] : Point{0, 0, 0, 0};
  const Point c1 = Add(c, Scale(Sub(q, c), 2.0 / 3.0));
  const Point c2 = Add(q, Scale(Sub(e, q), 1.0 / 3.0));
  return AppendCubic(c1, c2, e);
}

// Appends an elliptical arc around m as cubic curves, with angles in degrees. The sine is
// subtracted because y is turned over in document coordinates, so angles grow in the same
// direction as in SVG. The arc's start point isn't stored: the caller must already have brought
// the path there. A sweep of zero or less adds nothing.
std::int32_t PathBuilder::AppendArcPiece(const Point& m, double rx, double ry, double start,
                                         double sweep) {
  if (!std::isfinite(start) || !std::isfinite(sweep)) return SUCCESS;
  // Brings the start into 0 to 360: -90 becomes 270, and with a sweep of 90 the loop makes one
  // piece from 270 to 360.
  double a = std::fmod(start, 360.0);
  if (a < 0) a += 360;
  const double b = a + sweep;
  auto at = [&](double t) {
    const double r = t * kDegreesToRadians;
    return Point{m.x + std::cos(r) * rx, m.y - std::sin(r) * ry, 0, 0};
  };
  Point pieces[kMaxArcPiecePoints];
  std::int32_t made = 0;
  while (a < b && made < kMaxArcPiecePoints) {
    const double e = a + std::fmin(b - a, 90.0);
    const Point p0 = at(a), p3 = at(e);
    // The cubic is fitted to pass through the true ellipse points at a quarter and three quarters
    // of the piece's angle. Solving the curve equation at parameters 1/4 and 3/4 gives c2 from
    // known points alone; c1 then depends on c2, so c2 has to be computed first.
    const Point q1 = at(a + (e - a) / 4), q3 = at(a + 3 * (e - a) / 4);
    Point c2{(192 * q3.x + 24 * p0.x - 80 * p3.x - 64 * q1.x) / 72,
             (192 * q3.y + 24 * p0.y - 80 * p3.y - 64 * q1.y) / 72, 0, 0};
    Point c1{(64 * q1.x - 27 * p0.x - 9 * c2.x - p3.x) / 27,
             (64 * q1.y - 27 * p0.y - 9 * c2.y - p3.y) / 27, 0, 0};
    pieces[made++] = c1;
    pieces[made++] = c2;
    pieces[made++] = p3;
    a = e;
  }
  // The pieces are collected locally first, so the path is changed only once there is room for the
  // whole arc.
  const std::int32_t rc = Reserve(made);
  if (rc != SUCCESS) return rc;
  for (std::int32_t i = 0; i < made; ++i) PutPoint(pieces[i], VectorKernel::kPointCurve);
  return SUCCESS;
}

// The centre is worked out in SVG coordinates (y down) as SVG's arc rules define it, so that the
// flags choose the side and the direction; the arc is then converted by the kernel about the
// origin in document coordinates, turned by the x-axis rotation and moved to the centre. The
// conversion's leading move is dropped so that the arc continues the current figure.
std::int32_t PathBuilder::AppendSvgArc(const BuildContext* ctx, double rx, double ry,
                                       double rotation, std::int32_t largeArc, std::int32_t sweep,
                                       double endX, double endY) {
  const Point endDoc = TurnOver(ctx, endX, endY);
  if (rx == 0 || ry == 0) return AppendLine(endDoc);
  // The arc starts at the last stored point, which is in document coordinates; its y is turned
  // back with ctx->flip before the centre is computed.
  const Point current = count_ > 0 ? points_[count_ - 1] : Point{0, 0, 0, 0};
  // SVG coordinates of both ends.
  const double x1 = current.x, y1 = ctx->flip - current.y;
  const double x2 = endX, y2 = endY;
  if (x1 == x2 && y1 == y2) return SUCCESS;  // an arc to its own start is left out
  double phi = std::fmod(rotation, 360.0);
  if (phi < 0) phi += 360;
  phi *= kDegreesToRadians;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  // Half the vector between the ends, turned into the ellipse's own axes. There the ends lie at
  // (xp, yp) and (-xp, -yp), which keeps the centre formula short.
  const double xp = cp * dx + sp * dy, yp = -sp * dx + cp * dy;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // A value above 1 means the radii are too small to span both ends, so they grow until the
  // ellipse just reaches. For ends 10 apart on a level line and radii of 2, lambda is 25 / 4 =
  // 6.25, and both radii become 2 * 2.5 = 5.
  const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  // Two ellipses of this size pass through both ends; the sign picks the centre of one of them
  // from whether the flags agree.
  const double sign = (largeArc != 0) == (sweep != 0) ? -1.0 : 1.0;
  const double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
  const double den = rx * rx * yp * yp + ry * ry * xp * xp;
  // After the radii were scaled up the numerator should be zero, but rounding can make it slightly
  // negative. Clamping keeps the square root from giving NaN.
  const double f = sign * std::sqrt(std::fmax(0.0, den > 0 ? num / den : 0.0));
  const double cxp = f * rx * yp / ry, cyp = -f * ry * xp / rx;
  const double cx = cp * cxp - sp * cyp + (x1 + x2) / 2;
  const double cy = sp * cxp + cp * cyp + (y1 + y2) / 2;
  const double ux = (xp - cxp) / rx, uy = (yp - cyp) / ry;
  const double vx = (-xp - cxp) / rx, vy = (-yp - cyp) / ry;
  const double start = std::atan2(uy, ux) * kRadiansToDegrees;
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy) * kRadiansToDegrees;
  // atan2 yields the angle between -180 and 180, so it is moved by a full turn when its sign
  // disagrees with the sweep flag: 90 with sweep 0 becomes -270, the long way round.
  if (sweep == 0 && delta > 0) delta -= 360;
  if (sweep != 0 && delta < 0) delta += 360;
  // Extreme or non-finite input can spoil the centre or the angles; a straight line then still
  // brings the path to the right end point.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(start) || !std::isfinite(delta))
    return AppendLine(endDoc);

  // In document coordinates the angles and the sweep change sign.
  VectorKernel::ArcDesc arc;
  std::int32_t rc = InitDescription(&arc, VectorKernel::kKindArc);
  if (rc != SUCCESS) return rc;
  arc.rx = rx;
  arc.ry = ry;
  arc.startAngle = -start;
  arc.sweep = -delta;
  VectorKernel::PathData converted{};
  rc = VectorKernel::ObjectToPath(&arc, &converted);
  if (rc != SUCCESS) return rc;
  const Point centre = TurnOver(ctx, cx, cy);
  // The x-axis rotation is negated as well, because turning y over reverses the direction of
  // rotation.
  const double rc2 = std::cos(-phi), rs2 = std::sin(-phi);
  rc = Reserve(converted.count);
  // A failed Reserve or Append ends the loop but still reaches FreePath below, so the converted
  // path is released in either case.
  for (std::int32_t i = 1; rc == SUCCESS && i < converted.count; ++i) {
    const Point& p = converted.points[i];
    const Point q{centre.x + rc2 * p.x - rs2 * p.y, centre.y + rs2 * p.x + rc2 * p.y, 0, 0};
    // The close flag is masked out so that the arc can't end the figure it belongs to.
    rc = Append(q, converted.types[i] & ~VectorKernel::kPointClose);
  }
  IgnoreCleanupResult(VectorKernel::FreePath(&converted));
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Shapes

std::int32_t BuildLine(BuildContext* ctx, std::int32_t index, LineRecord* line,
                       VectorKernel::ObjectRef* out) {
  const double x1 = ResolveGeometryLength(ctx, &line->x1, kAxisHorizontal, kPercentPerAxis);
  const double x2 = ResolveGeometryLength(ctx, &line->x2, kAxisHorizontal, kPercentPerAxis);
  const double y1 = ResolveGeometryLength(ctx, &line->y1, kAxisVertical, kPercentPerAxis);
  const double y2 = ResolveGeometryLength(ctx, &line->y2, kAxisVertical, kPercentPerAxis);
  // A line of no length adds no object and counts as success; out is left untouched.
  if (x1 == x2 && y1 == y2) return SUCCESS;
  VectorKernel::LineDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindLine);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.first = TurnOver(ctx, x1, y1);
  d.second = TurnOver(ctx, x2, y2);
  d.pen = ctx->pen;
  return AddShape(ctx, &d, VectorKernel::kKindLine, line->common.transform, index, out);
}

namespace {

// Traces the outline from the top left, just after the corner, along the top, right, bottom and
// left sides. Each straight side ends where the next corner arc begins, as AppendArcPiece
// requires. The last arc ends back at the first point, which then gets the close flag.
[[nodiscard]] std::int32_t BuildRoundedRect(BuildContext* ctx, std::int32_t index,
                                            const RectRecord* rect, double x1, double y1, double x2,
                                            double y2, double rx, double ry,
                                            VectorKernel::ObjectRef* out) {
  PathBuilder b;
  auto P = [&](double x, double y) { return TurnOver(ctx, x, y); };
  std::int32_t rc = b.AppendMove(P(x1 + rx, y1));
  if (rc == SUCCESS) rc = b.AppendLine(P(x2 - rx, y1));
  if (rc == SUCCESS) rc = b.AppendArcPiece(P(x2 - rx, y1 + ry), rx, ry, -90, 90);
  if (rc == SUCCESS) rc = b.AppendLine(P(x2, y2 - ry));
  if (rc == SUCCESS) rc = b.AppendArcPiece(P(x2 - rx, y2 - ry), rx, ry, 0, 90);
  if (rc == SUCCESS) rc = b.AppendLine(P(x1 + rx, y2));
  if (rc == SUCCESS) rc = b.AppendArcPiece(P(x1 + rx, y2 - ry), rx, ry, -270, 90);
  if (rc == SUCCESS) rc = b.AppendLine(P(x1, y1 + ry));
  if (rc == SUCCESS) rc = b.AppendArcPiece(P(x1 + rx, y1 + ry), rx, ry, 180, 90);
  if (rc != SUCCESS) return rc;
  b.CloseLast();
  VectorKernel::PathDesc d;
  rc = InitDescription(&d, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  // The description borrows the builder's arrays, so b has to stay alive until AddShape has
  // returned.
  d.points = b.points();
  d.count = b.count();
  d.types = b.types();
  d.pen = ctx->pen;
  d.brush = ctx->brush;
  return AddShape(ctx, &d, VectorKernel::kKindPath, rect->common.transform, index, out);
}

// The clip path a rect child of a clipPath stands for: its box grown by one unit on each side.
[[nodiscard]] std::int32_t BuildRectClipPath(BuildContext* ctx, std::int32_t index, double x1,
                                             double y1, double x2, double y2,
                                             VectorKernel::ObjectRef* out) {
  Point a = TurnOver(ctx, x1, y1), c = TurnOver(ctx, x2, y2);
  // Turning y over, or a negative width or height, can swap the order of the corners, so the
  // direction of growth is chosen per axis. Corners (10,90) and (60,50) become (9,91) and (61,49).
  if (a.x <= c.x) {
    a.x -= 1;
    c.x += 1;
  } else {
    a.x += 1;
    c.x -= 1;
  }
  if (a.y <= c.y) {
    a.y -= 1;
    c.y += 1;
  } else {
    a.y += 1;
    c.y -= 1;
  }
  Point points[5] = {a, Point{c.x, a.y, 0, 0}, c, Point{a.x, c.y, 0, 0}, a};
  std::uint8_t types[5] = {6, 2, 2, 2, 3};
  VectorKernel::PathDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  d.header.attributes = VectorKernel::kAttrClipPath;
  d.points = points;
  d.count = 5;
  d.types = types;
  // The path has neither outline nor fill, since it serves to clip and not to paint.
  d.pen.size = VectorKernel::kPenSize;
  d.pen.style = VectorKernel::kPenNone;
  d.brush.size = VectorKernel::kBrushSize;
  d.brush.style = VectorKernel::kBrushHollow;
  // The group state is cleared just for this add and put back before the result is returned, so
  // later elements see the old value even if the add fails.
  const std::int32_t inGroup = ctx->inGroup;
  ctx->inGroup = 0;
  rc = AddBuiltObject(ctx, VectorKernel::kKindPath, &d, index, out);
  ctx->inGroup = inGroup;
  return rc;
}

}  // namespace

std::int32_t BuildRect(BuildContext* ctx, std::int32_t index, RectRecord* rect,
                       std::int32_t* clipChild, VectorKernel::ObjectRef* out) {
  const double x = ResolveGeometryLength(ctx, &rect->x, kAxisHorizontal, kPercentPerAxis);
  const double w = ResolveGeometryLength(ctx, &rect->width, kAxisHorizontal, kPercentPerAxis);
  // Percentages of the corner radii are resolved against the diagonal, unlike those of position
  // and size, which use their own axis.
  const double rx = ResolveGeometryLength(ctx, &rect->rx, kAxisHorizontal, kPercentDiagonal);
  const double y = ResolveGeometryLength(ctx, &rect->y, kAxisVertical, kPercentPerAxis);
  const double h = ResolveGeometryLength(ctx, &rect->height, kAxisVertical, kPercentPerAxis);
  const double ry = ResolveGeometryLength(ctx, &rect->ry, kAxisVertical, kPercentDiagonal);
  const double x1 = x, y1 = y, x2 = x + w, y2 = y + h;
  if (rx != 0 || ry != 0) return BuildRoundedRect(ctx, index, rect, x1, y1, x2, y2, rx, ry, out);
  // The flag is cleared before the build, so a single plain rect uses it up whether or not the
  // build succeeds.
  if (clipChild && *clipChild) {
    *clipChild = 0;
    return BuildRectClipPath(ctx, index, x1, y1, x2, y2, out);
  }
  VectorKernel::RectDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindRectangle);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.first = TurnOver(ctx, x1, y1);
  d.second = TurnOver(ctx, x2, y2);
  d.pen = ctx->pen;
  d.brush = ctx->brush;
  return AddShape(ctx, &d, VectorKernel::kKindRectangle, rect->common.transform, index, out);
}

std::int32_t BuildCircle(BuildContext* ctx, std::int32_t index, CircleRecord* circle,
                         VectorKernel::ObjectRef* out) {
  const double cx = ResolveGeometryLength(ctx, &circle->cx, kAxisHorizontal, kPercentPerAxis);
  const double cy = ResolveGeometryLength(ctx, &circle->cy, kAxisVertical, kPercentPerAxis);
  // A circle has a single radius, so its percentage refers to the diagonal; BuildEllipse resolves
  // its two radii against their own axes.
  const double r = ResolveGeometryLength(ctx, &circle->r, kAxisHorizontal, kPercentDiagonal);
  VectorKernel::CircleDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindCircle);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.centre = TurnOver(ctx, cx, cy);
  d.radius = r;
  d.pen = ctx->pen;
  d.brush = ctx->brush;  // the whole brush, so a gradient keeps its direction code
  return AddShape(ctx, &d, VectorKernel::kKindCircle, circle->common.transform, index, out);
}

std::int32_t BuildEllipse(BuildContext* ctx, std::int32_t index, EllipseRecord* ellipse,
                          VectorKernel::ObjectRef* out) {
  const double cx = ResolveGeometryLength(ctx, &ellipse->cx, kAxisHorizontal, kPercentPerAxis);
  const double rx = ResolveGeometryLength(ctx, &ellipse->rx, kAxisHorizontal, kPercentPerAxis);
  const double cy = ResolveGeometryLength(ctx, &ellipse->cy, kAxisVertical, kPercentPerAxis);
  const double ry = ResolveGeometryLength(ctx, &ellipse->ry, kAxisVertical, kPercentPerAxis);
  VectorKernel::EllipseDesc d;
  std::int32_t rc = InitDescription(&d, VectorKernel::kKindEllipse);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.centre = TurnOver(ctx, cx, cy);
  d.rx = rx;
  d.ry = ry;
  d.pen = ctx->pen;
  d.brush = ctx->brush;
  return AddShape(ctx, &d, VectorKernel::kKindEllipse, ellipse->common.transform, index, out);
}

std::int32_t BuildPolygon(BuildContext* ctx, std::int32_t index, PolyRecord* poly,
                          VectorKernel::ObjectRef* out) {
  const std::int32_t n = poly->points.count;
  // An empty list adds nothing and succeeds, and it leaves the shared point buffer alone.
  if (n <= 0) return SUCCESS;
  std::int32_t rc = FillPointBuffer(ctx, poly->points);
  if (rc != SUCCESS) return rc;
  VectorKernel::PolygonDesc d;
  rc = InitDescription(&d, VectorKernel::kKindPolygon);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.points = ctx->points;
  d.count = n;
  d.pen = ctx->pen;
  d.brush = ctx->brush;
  d.fillMode = ctx->fillMode;
  return AddShape(ctx, &d, VectorKernel::kKindPolygon, poly->common.transform, index, out);
}

// Builds an open, unfilled line through the points unless the brush is solid and there are at
// least three of them; then BuildPolygon takes over. The brush is first converted to a LogBrush so
// that its style can be tested.
std::int32_t BuildPolyline(BuildContext* ctx, std::int32_t index, PolyRecord* poly,
                           VectorKernel::ObjectRef* out) {
  VectorKernel::LogPen logPen{};
  VectorKernel::LogBrush logBrush{};
  std::int32_t rc = VectorKernel::PenToLogPen(&ctx->pen, &logPen);
  if (rc == SUCCESS) rc = VectorKernel::BrushToLogBrush(&ctx->brush, &logBrush);
  if (rc != SUCCESS) return rc;
  const std::int32_t n = poly->points.count;
  // A filled polyline is drawn as the closed figure SVG fills.
  if (logBrush.style == VectorKernel::kBrushSolid && n >= 3)
    return BuildPolygon(ctx, index, poly, out);
  if (n <= 0) return SUCCESS;
  rc = FillPointBuffer(ctx, poly->points);
  if (rc != SUCCESS) return rc;
  VectorKernel::PolylineDesc d;
  rc = InitDescription(&d, VectorKernel::kKindPolyline);
  if (rc != SUCCESS) return rc;
  d.header.attributes = HiddenAttribute(ctx);
  d.points = ctx->points;
  d.count = n;
  d.pen = ctx->pen;
  return AddShape(ctx, &d, VectorKernel::kKindPolyline, poly->common.transform, index, out);
}

namespace {

struct PathCursor {
  double x = 0, y = 0;                // current point (SVG coordinates)
  double controlX = 0, controlY = 0;  // last cubic control point
  double startX = 0, startY = 0;      // start of the subpath
  double quadX = 0, quadY = 0;        // last quadratic control point
  bool lastWasQuadratic = false;
  // Set by a close segment; BuildPath reads it to choose between one object and two.
  bool closed = false;
};

// Appends one path segment to the builder and moves the cursor. The cursor stays in SVG
// coordinates, so relative offsets and reflected control points are worked out before P turns the
// results over for the builder.
[[nodiscard]] std::int32_t AppendSegment(BuildContext* ctx, PathBuilder* b, const PathSegment& s,
                                         PathCursor* c) {
  const double ox = s.relative ? c->x : 0, oy = s.relative ? c->y : 0;
  auto P = [&](double x, double y) { return TurnOver(ctx, x, y); };
  bool quadratic = false;
  std::int32_t rc = SUCCESS;
  switch (s.kind) {
    case kSegmentMove: {
      const double x = s.move.x + ox, y = s.move.y + oy;
      rc = b->AppendMove(P(x, y));
      // With the control point set to the current point, a smooth cubic that follows gets 2 * x -
      // x = x, so its first control point falls on the current point.
      c->x = c->controlX = c->startX = x;
      c->y = c->controlY = c->startY = y;
      break;
    }
    case kSegmentClose:
      // Closing is stored as a real line back to the start of the subpath. The start then becomes
      // the current point for whatever follows.
      rc = b->AppendLine(P(c->startX, c->startY));
      c->closed = true;
      c->x = c->controlX = c->startX;
      c->y = c->controlY = c->startY;
      break;
    case kSegmentLine: {
      // keepX and keepY hold one coordinate at its current value, without the relative offset. A
      // relative segment from (3,4) with keepX and y of 5 ends at (3,9).
      const double x = s.line.keepX ? c->x : s.line.x + ox;
      const double y = s.line.keepY ? c->y : s.line.y + oy;
      rc = b->AppendLine(P(x, y));
      c->x = c->controlX = x;
      c->y = c->controlY = y;
      break;
    }
    case kSegmentCubic: {
      const CubicSegment& q = s.cubic;
      // A smooth curve mirrors the previous control point through the current point: with x at 10
      // and the control at 8, the new one lies at 12.
      const double x1 = q.smooth ? 2 * c->x - c->controlX : q.x1 + ox;
      const double y1 = q.smooth ? 2 * c->y - c->controlY : q.y1 + oy;
      const double x2 = q.x2 + ox, y2 = q.y2 + oy, x = q.x + ox, y = q.y + oy;
      rc = b->AppendCubic(P(x1, y1), P(x2, y2), P(x, y));
      c->x = x;
      c->y = y;
      c->controlX = x2;
      c->controlY = y2;
      break;
    }
    case kSegmentQuadratic: {
      const QuadraticSegment& q = s.quadratic;
      double qx, qy;
      if (q.smooth) {
        // The mirror image is taken only directly after another quadratic; otherwise the control
        // point is the current point itself.
        qx = c->lastWasQuadratic ? 2 * c->x - c->quadX : c->x;
        qy = c->lastWasQuadratic ? 2 * c->y - c->quadY : c->y;
      } else {
        qx = q.x1 + ox;
        qy = q.y1 + oy;
      }
      const double x = q.x + ox, y = q.y + oy;
      rc = b->AppendQuadratic(P(qx, qy), P(x, y));
      c->quadX = qx;
      c->quadY = qy;
      c->x = c->controlX = x;
      c->y = c->controlY = y;
      quadratic = true;
      break;
    }
    case kSegmentArc: {
      const ArcSegment& a = s.arc;
      const double x = a.x + ox, y = a.y + oy;
      rc = b->AppendSvgArc(ctx, a.rx, a.ry, a.rotation, a.largeArc, a.sweep, x, y);
      c->x = c->controlX = x;
      c->y = c->controlY = y;
      break;
    }
    default:
      break;
  }
  // Updated after the switch because the quadratic case still needs to know what the previous
  // segment was. Any other kind resets it.
  c->lastWasQuadratic = quadratic;
  return rc;
}

}  // namespace

// Adds up to two objects. An open path with a fill gives a fill object in first and an outline
// object in second, a closed path with a fill gives a single object in first, and a path without
// fill goes to second.
std::int32_t BuildPath(BuildContext* ctx, std::int32_t index, PathRecord* path,
                       std::int32_t* clipChild, VectorKernel::ObjectRef* first,
                       VectorKernel::ObjectRef* second) {
  VectorKernel::PathDesc p;
  std::int32_t rc = InitDescription(&p, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  p.pen = ctx->pen;
  p.brush = ctx->brush;
  if (HiddenAttribute(ctx)) {
    p.header.attributes = VectorKernel::kAttrHidden;
    p.pen.style |= VectorKernel::kPenNone;  // hidden paths have no outline
  }
  // The clip attribute replaces a hidden one set above. The flag is used up here, before the
  // segments are read, so a path that turns out empty uses it up too.
  if (clipChild && *clipChild) {
    p.header.attributes = VectorKernel::kAttrClipPath;
    CountClipChildPath();
    *clipChild = 0;
  }
  PathBuilder b;
  PathCursor cursor;
  for (std::int32_t i = 0; i < path->d.count && rc == SUCCESS; ++i)
    rc = AppendSegment(ctx, &b, path->d.segments[i], &cursor);
  if (rc != SUCCESS) return rc;
  // A path without points adds nothing (an empty path with the clip attribute would end a clip).
  if (b.count() == 0) return SUCCESS;
  // The resolved fill decides, so that fill and fill-rule set on an ancestor apply too. A piece
  // of a shape split by its paint order (FullDrawing.h) paints only one of fill and stroke.
  const bool hasFill =
      ctx->style.fill && ctx->style.fill->kind != kPaintNone && PiecePaints(ctx, true);
  const bool strokePiece = PiecePaints(ctx, false);
  // Added with OR so that a hidden or clip attribute chosen earlier is kept.
  if (ctx->style.fillRule == kEvenOddRule) p.header.attributes |= VectorKernel::kAttrEvenOdd;
  p.points = b.points();
  p.count = b.count();
  p.types = b.types();
  const TransformNode* list = path->common.transform;
  if (hasFill) {
    // The fill works on copies of the points and types because it sets the close flag on its last
    // point. Without them the outline object, which shares the builder's arrays, would be closed
    // as well.
    svg::TrackedBlock<Point> points(static_cast<Point*>(SVG_ALLOC(b.count(), sizeof(Point))),
                                    kModuleName);
    svg::TrackedBlock<std::uint8_t> types(static_cast<std::uint8_t*>(SVG_ALLOC(b.count(), 1)),
                                          kModuleName);
    if (!points || !types) return ERROR_NO_MEMORY;
    std::memcpy(points.get(), b.points(), sizeof(Point) * b.count());
    std::memcpy(types.get(), b.types(), b.count());
    VectorKernel::PathDesc f = p;
    f.points = points.get();
    f.types = types.get();
    f.brush = ctx->brush;
    // An open path's fill gets no pen, or the closing edge would be stroked. A closed path keeps
    // its pen, so one object paints both fill and outline.
    if (!cursor.closed) f.pen.style = VectorKernel::kPenNone;
    // The early return for an empty path guarantees that there is a last point here.
    f.types[f.count - 1] |= VectorKernel::kPointClose;
    if (!cursor.closed) SetNextObjectPaints(ctx, ObjectPaints::kFillOnly);
    rc = AddShape(ctx, &f, VectorKernel::kKindPath, list, index, first);
    if (rc != SUCCESS) return rc;
  }
  if (hasFill && !cursor.closed) SetNextObjectPaints(ctx, ObjectPaints::kStrokeOnly);
  // Skipped for a closed path with a fill, since the object above already carries the pen.
  if ((!cursor.closed || !hasFill) && strokePiece)
    rc = AddShape(ctx, &p, VectorKernel::kKindPath, list, index, second);
  return rc;
}

// Finds the bounds of the path's points in SVG coordinates without adding an object, by running
// the same segment code as BuildPath. The box is reset first, so a failing or empty path leaves it
// at its default.
std::int32_t PathFillBox(BuildContext* ctx, const PathRecord* path, Bounds* box) {
  *box = Bounds{};
  PathBuilder b;
  PathCursor cursor;
  std::int32_t rc = SUCCESS;
  for (std::int32_t i = 0; i < path->d.count && rc == SUCCESS; ++i)
    rc = AppendSegment(ctx, &b, path->d.segments[i], &cursor);
  if (rc != SUCCESS || b.count() == 0) return rc;
  VectorKernel::PathDesc d{};
  d.points = b.points();
  d.types = b.types();
  d.count = b.count();
  const Bounds turned = DescriptionBounds(&d, VectorKernel::kKindPath);
  // Back from the turned-over space (x, flip - y).
  box->Add(turned.minX, ctx->flip - turned.maxY);
  box->Add(turned.maxX, ctx->flip - turned.minY);
  return SUCCESS;
}

// Picks the builder from the element's type. Paths and rects get the address of ctx->clipChild so
// that they can use up the flag, and second is passed on to paths alone. A missing record or
// another element type adds nothing and succeeds.
std::int32_t BuildShapeElement(BuildContext* ctx, std::int32_t index, VectorKernel::ObjectRef* out,
                               VectorKernel::ObjectRef* second) {
  ElementEntry& e = ctx->parse->elementTable[index];
  void* record = e.elementRecord;
  if (!record) return SUCCESS;
  switch (e.elementType) {
    case kElementPath:
      return BuildPath(ctx, index, static_cast<PathRecord*>(record), &ctx->clipChild, out, second);
    case kElementRect:
      return BuildRect(ctx, index, static_cast<RectRecord*>(record), &ctx->clipChild, out);
    case kElementCircle:
      return BuildCircle(ctx, index, static_cast<CircleRecord*>(record), out);
    case kElementEllipse:
      return BuildEllipse(ctx, index, static_cast<EllipseRecord*>(record), out);
    case kElementLine:
      return BuildLine(ctx, index, static_cast<LineRecord*>(record), out);
    case kElementPolyline:
      return BuildPolyline(ctx, index, static_cast<PolyRecord*>(record), out);
    case kElementPolygon:
      return BuildPolygon(ctx, index, static_cast<PolyRecord*>(record), out);
    default:
      return SUCCESS;
  }
}
