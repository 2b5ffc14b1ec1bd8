// Geometry of stored objects: affine maps, outlines per kind, bounds, and transforms that keep
// an object's kind where the kind can hold the result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Internal.h"

namespace VectorKernel::detail {

namespace {
// Absolute tolerance, used by NearZero on matrix entries. Below it an entry counts as zero, so
// rounding noise from composed rotations does not stop an object from keeping its kind.
constexpr double kEpsilon = 1e-12;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

bool NearZero(double v) { return std::fabs(v) <= kEpsilon; }
}  // namespace

// The result applies `t` first and then `s`, so the order of arguments matters.
// Compose(Translation(10, 0), Scaling(2, 2)) has an x offset of 10, while the reverse order scales
// the offset too and gives 20.
Affine Compose(const Affine& s, const Affine& t) {
  return {s.a * t.a + s.c * t.b, s.b * t.a + s.d * t.b,       s.a * t.c + s.c * t.d,
          s.b * t.c + s.d * t.d, s.a * t.e + s.c * t.f + s.e, s.b * t.e + s.d * t.f + s.f};
}

Affine Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
Affine Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

Affine Rotation(double degrees) {
  double quarterTurns = degrees / 90.0;
  double cosine, sine;
  // Whole quarter turns take exact values from the tables, because cos and sin of a rounded pi
  // would leave tiny residues where 0 belongs. The upper limit rules out infinity and keeps the
  // cast to long long in range.
  if (quarterTurns == std::floor(quarterTurns) && std::fabs(quarterTurns) < 1e15) {
    static constexpr double kCos[4] = {1, 0, -1, 0};
    static constexpr double kSin[4] = {0, 1, 0, -1};
    long long q = static_cast<long long>(quarterTurns) % 4;
    // The remainder keeps the sign of the dividend, so it has to be brought back into 0..3 before
    // it indexes the tables. For -90 degrees, -1 % 4 is -1, which becomes 3: cosine 0, sine -1.
    if (q < 0) q += 4;
    cosine = kCos[q];
    sine = kSin[q];
  } else {
    cosine = std::cos(degrees * kRadiansPerDegree);
    sine = std::sin(degrees * kRadiansPerDegree);
  }
  return {cosine, sine, -sine, cosine, 0, 0};
}

void Box::Add(Vec2 p) {
  // The first point sets all four limits. Without the `empty` flag, the initial limits would be
  // treated as real points and stretch the box.
  if (empty) {
    minX = maxX = p.x;
    minY = maxY = p.y;
    empty = false;
    return;
  }
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
  minY = std::min(minY, p.y);
  maxY = std::max(maxY, p.y);
}

void Box::Add(const Box& other) {
  // An empty box carries no meaningful limits, so it must not reach the point overload.
  if (other.empty) return;
  Add(Vec2{other.minX, other.minY});
  Add(Vec2{other.maxX, other.maxY});
}

Vec2 ToVec(const Point& p) { return {p.x, p.y}; }
// Only x and y come from the vector; the other two fields of the stored point are set to zero.
Point ToPoint(Vec2 v) { return Point{v.x, v.y, 0.0, 0}; }

Brush HollowBrush() {
  Brush brush{};
  brush.size = kBrushSize;
  brush.style = kBrushHollow;
  return brush;
}

// Several kinds share one description layout and therefore one size. A kind not listed yields 0,
// so a caller has to treat 0 as "unknown kind" and not as a size.
std::int32_t ExpectedDescSize(std::int32_t kind) {
  switch (kind) {
    case kKindPoint:
      return kPointDescSize;
    case kKindLine:
      return kLineDescSize;
    case kKindRectangle:
      return kRectDescSize;
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline:
      return kPolylineDescSize;
    case kKindPolygon:
      return kPolygonDescSize;
    case kKindEllipse:
      return kEllipseDescSize;
    case kKindCircle:
      return kCircleDescSize;
    case kKindCircularArc:
    case kKindArc:
      return kArcDescSize;
    case kKindChord:
    case kKindPie:
      return kChordDescSize;
    case kKindPath:
      return kPathDescSize;
    case kKindText:
      return kTextDescSize;
    case kKindRaster:
      return kRasterDescSize;
    case kKindGroupInstance:
      return kGroupInstanceDescSize;
    default:
      return 0;
  }
}

// --- Outlines ---

namespace {

// The angle is the ellipse's parameter, not the direction seen from the centre; the two agree only
// when rx equals ry or on an axis. TransformArc relies on this when it scales arcs.
Vec2 EllipsePoint(Vec2 c, double rx, double ry, double radians) {
  return {c.x + rx * std::cos(radians), c.y + ry * std::sin(radians)};
}

// Cubic pieces of at most 90 degrees from `start` over `sweep` (degrees), without the first point.
void AppendArcPieces(Outline& out, Vec2 c, double rx, double ry, double start, double sweep) {
  // More than a full turn draws the same as a full turn; a sweep that is not a number, nothing.
  if (!std::isfinite(sweep)) sweep = std::isnan(sweep) ? 0.0 : std::copysign(360.0, sweep);
  sweep = std::clamp(sweep, -360.0, 360.0);
  // The small subtraction stops rounding just above a multiple of 90 from adding a piece: 270
  // gives 3 pieces, 100 gives 2 of 50 degrees. The minimum of 1 keeps the division below valid for
  // a zero sweep.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90.0 - 1e-9)));
  double step = sweep / pieces * kRadiansPerDegree;
  // Length of the control arms relative to the radius, about 0.5523 for a 90 degree piece. It
  // takes the sign of the step, so negative sweeps need no separate case.
  double k = 4.0 / 3.0 * std::tan(step / 4.0);
  double a = start * kRadiansPerDegree;
  for (int i = 0; i < pieces; ++i) {
    double b = a + step;
    Vec2 p0 = EllipsePoint(c, rx, ry, a), p3 = EllipsePoint(c, rx, ry, b);
    // The tangent at angle a is (-rx sin a, ry cos a). The first control point goes forward along
    // it from p0, and the second goes backward along the tangent at b from p3, so neighbouring
    // pieces join smoothly.
    Vec2 c1{p0.x - k * rx * std::sin(a), p0.y + k * ry * std::cos(a)};
    Vec2 c2{p3.x + k * rx * std::sin(b), p3.y - k * ry * std::cos(b)};
    out.Cubic(c1, c2, p3);
    a = b;
  }
}

void EllipseOutline(Outline& out, Vec2 c, double rx, double ry) {
  out.Move({c.x + rx, c.y});
  AppendArcPieces(out, c, rx, ry, 0, 360);
  out.CloseFigure();
}

enum class ArcClosure { Open, Chord, Pie };

void ArcOutline(Outline& out, Vec2 c, double rx, double ry, double start, double sweep,
                ArcClosure closure) {
  // Angles that are not finite leave the outline without any points, because no start point could
  // be computed from them.
  if (!std::isfinite(sweep) || !std::isfinite(start)) return;
  sweep = std::clamp(sweep, -360.0, 360.0);
  Vec2 first = EllipsePoint(c, rx, ry, start * kRadiansPerDegree);
  // A pie starts at the centre, so closing the figure draws the second radius. A chord starts on
  // the arc, so closing draws the straight line between the arc's ends.
  if (closure == ArcClosure::Pie) {
    out.Move(c);
    out.Line(first);
  } else {
    out.Move(first);
  }
  if (sweep != 0) AppendArcPieces(out, c, rx, ry, start, sweep);
  if (closure != ArcClosure::Open) out.CloseFigure();
}

// Catmull-Rom spline through the points as cubic pieces.
void SplineOutline(Outline& out, const Point* points, std::int32_t n, bool closed) {
  if (n <= 0) return;
  auto at = [&](std::int32_t i) {
    // A closed spline wraps around, with n added because the index can be -1: for n = 4 that gives
    // point 3. An open spline repeats its end points instead, so the first and last segments still
    // have four points to work from.
    if (closed) return ToVec(points[((i % n) + n) % n]);
    return ToVec(points[std::clamp(i, 0, n - 1)]);
  };
  out.Move(at(0));
  std::int32_t segments = closed ? n : n - 1;
  // A closed spline has one more segment, which leads from the last point back to the first. With
  // a single point there is nothing to connect, and only the move is emitted.
  for (std::int32_t i = 0; i < segments && n > 1; ++i) {
    Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    // Each control point lies a sixth of the distance between the neighbours away from its end. In
    // an open spline starting (0,0), (6,0), (12,6), the first segment has p0 = p1 = (0,0), which
    // gives controls (1,0) and (4,-1).
    out.Cubic({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
              {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6}, p2);
  }
  if (closed) out.CloseFigure();
}

void PolyOutline(Outline& out, const Point* points, std::int32_t n, bool closed) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (i == 0)
      out.Move(ToVec(points[i]));
    else
      out.Line(ToVec(points[i]));
  }
  if (closed) out.CloseFigure();
}

void CurveOutline(Outline& out, const Point* points, std::int32_t n) {
  // One cubic needs a start, two controls and an end. With fewer points, those present are joined
  // by straight lines, so indexes past the array are never read.
  if (n < 4) return PolyOutline(out, points, n, false);
  out.Move(ToVec(points[0]));
  out.Cubic(ToVec(points[1]), ToVec(points[2]), ToVec(points[3]));
}

void RectOutline(Outline& out, const RectDesc& r) {
  out.Move({r.first.x, r.first.y});
  out.Line({r.second.x, r.first.y});
  out.Line({r.second.x, r.second.y});
  out.Line({r.first.x, r.second.y});
  out.CloseFigure();
}

// Outline of the kinds whose geometry lives in the description itself, or null points.
bool FixedOutline(const void* description, std::int32_t kind, const Point* points,
                  std::int32_t count, const char16_t* text, std::size_t textLength, Outline& out) {
  switch (kind) {
    case kKindPoint:
      out.Move(ToVec(static_cast<const PointDesc*>(description)->point));
      return true;
    case kKindLine: {
      auto& line = *static_cast<const LineDesc*>(description);
      out.Move(ToVec(line.first));
      out.Line(ToVec(line.second));
      return true;
    }
    case kKindRectangle:
      RectOutline(out, *static_cast<const RectDesc*>(description));
      return true;
    case kKindPolyline:
      PolyOutline(out, points, count, false);
      return true;
    case kKindPolygon:
      PolyOutline(out, points, count, true);
      return true;
    case kKindCurve:
      CurveOutline(out, points, count);
      return true;
    case kKindOpenSpline:
      SplineOutline(out, points, count, false);
      return true;
    case kKindClosedSpline:
      SplineOutline(out, points, count, true);
      return true;
    case kKindEllipse: {
      auto& e = *static_cast<const EllipseDesc*>(description);
      EllipseOutline(out, ToVec(e.centre), e.rx, e.ry);
      return true;
    }
    case kKindCircle: {
      auto& c = *static_cast<const CircleDesc*>(description);
      EllipseOutline(out, ToVec(c.centre), c.radius, c.radius);
      return true;
    }
    case kKindCircularArc:
    case kKindArc: {
      auto& a = *static_cast<const ArcDesc*>(description);
      // A circular arc takes rx for both radii; its stored ry is not consulted. TransformArc
      // follows the same rule.
      double ry = kind == kKindCircularArc ? a.rx : a.ry;
      ArcOutline(out, ToVec(a.centre), a.rx, ry, a.startAngle, a.sweep, ArcClosure::Open);
      return true;
    }
    case kKindChord:
    case kKindPie: {
      auto& a = *static_cast<const ChordDesc*>(description);
      ArcOutline(out, ToVec(a.centre), a.rx, a.ry, a.startAngle, a.sweep,
                 kind == kKindChord ? ArcClosure::Chord : ArcClosure::Pie);
      return true;
    }
    case kKindText: {
      auto& t = *static_cast<const TextDesc*>(description);
      TextLayout layout =
          LayoutText(text, textLength, t.height, t.alignment, t.font, ToVec(t.position));
      TextOutline(layout, out);
      return true;
    }
    // Paths, rasters and group instances end here with `out` untouched. Paths are handled by
    // OutlineOf before this function is called.
    default:
      return false;
  }
}

}  // namespace

bool OutlineOf(const StoredObject& object, Outline& out) {
  std::int32_t kind = object.kind();
  // A path already stores outline points and point types, so both are copied as they are. The two
  // arrays run in parallel, and OutlineBox indexes them together.
  if (kind == kKindPath) {
    out.points.reserve(object.points.size());
    for (const Point& p : object.points) out.points.push_back(ToVec(p));
    out.types = object.types;
    return true;
  }
  return FixedOutline(object.desc.get(), kind, object.points.data(),
                      static_cast<std::int32_t>(object.points.size()), object.text.data(),
                      object.text.size(), out);
}

// Works on a description supplied by a caller, without a StoredObject, and accepts only round
// shapes, text and splines. The kind in the header decides which structure the pointer is read as,
// so it has to match the real layout.
std::int32_t DescriptionOutline(const void* description, Outline& out) {
  if (!description) return ERROR_INV_PARAMETER;
  auto& header = *static_cast<const ObjectHeader*>(description);
  const Point* points = nullptr;
  std::int32_t count = 0;
  const char16_t* text = nullptr;
  std::size_t textLength = 0;
  switch (header.kind) {
    case kKindEllipse:
    case kKindCircle:
    case kKindCircularArc:
    case kKindArc:
    case kKindChord:
    case kKindPie:
      break;
    case kKindText:
      text = static_cast<const TextDesc*>(description)->text;
      // A null text keeps length 0 and is laid out as no characters. Otherwise the length is
      // counted up to the terminating zero, which therefore has to be present.
      if (text) textLength = std::char_traits<char16_t>::length(text);
      break;
    case kKindOpenSpline:
    case kKindClosedSpline: {
      auto& spline = *static_cast<const SplineDesc*>(description);
      // A null array is accepted only with a count of 0, since SplineOutline then returns before
      // reading a point.
      if (spline.count < 0 || (spline.count > 0 && !spline.points)) return ERROR_INV_PARAMETER;
      points = spline.points;
      count = spline.count;
      break;
    }
    default:
      return ERROR_INV_PARAMETER;
  }
  // The result can be ignored because the switch above lets through only kinds that FixedOutline
  // handles.
  FixedOutline(description, header.kind, points, count, text, textLength, out);
  return SUCCESS;
}

std::int32_t OutlineToPathData(const Outline& outline, PathData* out) {
  // The output is cleared before allocating, so a failure leaves the caller with a count of 0 and
  // null pointers, never a half-filled structure.
  out->count = 0;
  out->points = nullptr;
  out->types = nullptr;
  std::size_t n = outline.points.size();
  auto* points = static_cast<Point*>(AllocOut(n, sizeof(Point), __LINE__));
  auto* types = static_cast<std::uint8_t*>(AllocOut(n, 1, __LINE__));
  // Either allocation may fail on its own, so both blocks are given back before returning.
  // Ownership passes to the caller only once both arrays are filled.
  if (!points || !types) {
    FreeOut(points, __LINE__);
    FreeOut(types, __LINE__);
    return ERROR_NO_MEMORY;
  }
  for (std::size_t i = 0; i < n; ++i) {
    points[i] = ToPoint(outline.points[i]);
    types[i] = outline.types[i];
  }
  out->count = static_cast<std::int32_t>(n);
  out->points = points;
  out->types = types;
  return SUCCESS;
}

// --- Bounds ---

void AddCubicToBox(Box& box, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  box.Add(p0);
  box.Add(p3);
  auto axis = [&](double a0, double a1, double a2, double a3, bool isX) {
    // Roots of the derivative of the cubic along one axis.
    double a = -a0 + 3 * a1 - 3 * a2 + a3, b = 2 * (a0 - 2 * a1 + a2), c = a1 - a0;
    double roots[2];
    int count = 0;
    // When the cubic term vanishes, the derivative is linear and has at most one root; the
    // quadratic formula would divide by nearly zero. If the linear term vanishes too, the axis has
    // no interior turning point to add.
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
    } else {
      double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        double s = std::sqrt(disc);
        roots[count++] = (-b + s) / (2 * a);
        roots[count++] = (-b - s) / (2 * a);
      }
    }
    for (int i = 0; i < count; ++i) {
      double t = roots[i];
      // Roots outside the open interval are not on the drawn piece, and the ends are already in
      // the box.
      if (t <= 0 || t >= 1) continue;
      double u = 1 - t;
      double v = u * u * u * a0 + 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t * a3;
      // The other coordinate is borrowed from p0, which is already in the box, so the added point
      // can widen only the axis being examined.
      if (isX)
        box.Add(Vec2{v, p0.y});
      else
        box.Add(Vec2{p0.x, v});
    }
  };
  axis(p0.x, p1.x, p2.x, p3.x, true);
  axis(p0.y, p1.y, p2.y, p3.y, false);
}

Box OutlineBox(const Outline& outline) {
  Box box;
  const auto& pts = outline.points;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    bool cubic = (outline.types[i] & kPointCommandMask) == kPointCurve;
    // A cubic occupies three entries and starts at the point before them. An incomplete group
    // falls through to the plain branch, which adds its points one by one without reading past the
    // array.
    if (cubic && i > 0 && i + 2 < pts.size()) {
      AddCubicToBox(box, pts[i - 1], pts[i], pts[i + 1], pts[i + 2]);
      // Together with the loop's own increment this skips the whole triple, so the control points
      // are not added as if they were on the curve.
      i += 2;
    } else {
      box.Add(pts[i]);
    }
  }
  return box;
}

namespace {
// Members are scaled first, then rotated, then moved to the insertion point. With scale 2,
// rotation 90 and insertion (10,0), the member point (1,0) goes to (2,0), then (0,2), then (10,2).
Affine InstanceMatrix(const GroupInstanceDesc& instance) {
  Affine m = Scaling(instance.scaleX, instance.scaleY);
  m = Compose(Rotation(instance.rotation[2]), m);
  return Compose(Translation(instance.insertion.x, instance.insertion.y), m);
}

Box RasterBox(const StoredObject& object) {
  const auto& bitmap = object.as<RasterDesc>().bitmap;
  // The shown part is given as fractions of the bitmap, so it is multiplied by the pixel size
  // before the placement is applied: a left edge of 0.25 on a width of 200 is 50. A size that is
  // not positive counts as 1, so the box does not collapse.
  double w = bitmap.width > 0 ? bitmap.width : 1, h = bitmap.height > 0 ? bitmap.height : 1;
  const RasterPart part = ShownRasterPart(object);
  return TransformedBox(Box{part.left * w, part.top * h, part.right * w, part.bottom * h, false},
                        object.rasterPlacement);
}
}  // namespace

// All four corners are mapped because a rotation can make any of them the extreme one. The result
// encloses the mapped box, so for rotated contents it can be larger than the contents themselves.
Box TransformedBox(const Box& box, const Affine& m) {
  Box out;
  if (box.empty) return out;
  out.Add(m.Apply({box.minX, box.minY}));
  out.Add(m.Apply({box.maxX, box.minY}));
  out.Add(m.Apply({box.maxX, box.maxY}));
  out.Add(m.Apply({box.minX, box.maxY}));
  return out;
}

RasterPart ShownRasterPart(const StoredObject& object) {
  if (!object.extension) return {};
  const double* c = object.extension->record.rasterCrop;
  // The crop counts only if it has positive width and height. Writing the test as a negation also
  // sends NaN values to the default part.
  if (!(c[0] < c[2] && c[1] < c[3])) return {};
  return {c[0], c[1], c[2], c[3]};
}

Affine InstanceTransform(const GroupInstanceDesc& instance) { return InstanceMatrix(instance); }

// Hidden applies to all kinds, while the clip attribute excludes an object only if it is a path.
// ObjectBox, DrawnGroups and DrawnBox share this test, so a change here affects them all.
bool IsDrawable(const StoredObject& object) {
  std::int32_t attributes = object.attributes();
  if (attributes & kAttrHidden) return false;
  return !(object.kind() == kKindPath && (attributes & kAttrClipPath));
}

Box ObjectBox(DocState& state, const StoredObject& object, int depth) {
  switch (object.kind()) {
    case kKindText: {
      auto& t = object.as<TextDesc>();
      return TextBox(LayoutText(object.text.data(), object.text.size(), t.height, t.alignment,
                                t.font, ToVec(t.position)));
    }
    case kKindEllipse: {
      auto& e = object.as<EllipseDesc>();
      // Radii may be negative, and without the absolute value the minimum would end up above the
      // maximum.
      return Box{e.centre.x - std::fabs(e.rx), e.centre.y - std::fabs(e.ry),
                 e.centre.x + std::fabs(e.rx), e.centre.y + std::fabs(e.ry), false};
    }
    case kKindCircle: {
      auto& c = object.as<CircleDesc>();
      double r = std::fabs(c.radius);
      return Box{c.centre.x - r, c.centre.y - r, c.centre.x + r, c.centre.y + r, false};
    }
    case kKindRaster:
      return RasterBox(object);
    case kKindGroupInstance: {
      Box box;
      auto& instance = object.as<GroupInstanceDesc>();
      Container* group = FindGroup(state, &instance.group);
      // The depth limit ends the recursion when groups contain instances of each other or of
      // themselves. An unknown group gives an empty box, which Box::Add ignores.
      if (!group || depth >= kMaxInstanceDepth) return box;
      Affine m = InstanceMatrix(instance);
      for (std::int32_t id : group->members) {
        StoredObject* member = FindObjectById(state, id);
        if (!member || !IsDrawable(*member)) continue;
        box.Add(TransformedBox(ObjectBox(state, *member, depth + 1), m));
      }
      return box;
    }
    default: {
      Outline outline;
      // The remaining kinds are measured from the outline that is drawn, so an arc's box covers
      // only its swept part and not the full ellipse.
      OutlineOf(object, outline);
      return OutlineBox(outline);
    }
  }
}

std::vector<char> DrawnGroups(DocState& state) {
  // A group is drawn when a drawable instance of it stands in a visible layer or in a group
  // that is itself drawn. Instances per group are collected once, then resolved with a memo.
  std::size_t groups = state.groups.size();
  std::vector<std::vector<const StoredObject*>> instances(groups);
  for (const auto& object : state.objects) {
    if (object->kind() != kKindGroupInstance || !IsDrawable(*object)) continue;
    // Group ids start at 1, so id - 1 is the index into `instances`, `status` and the returned
    // vector. Instances of unknown groups are dropped.
    Container* group = FindGroup(state, &object->as<GroupInstanceDesc>().group);
    if (group) instances[group->id - 1].push_back(object.get());
  }
  enum : char { kUnknown = 0, kVisiting, kNo, kYes };
  std::vector<char> status(groups, kUnknown);
  auto resolve = [&](auto& self, std::size_t index) -> bool {
    // Meeting a group that is still being resolved means the containment is circular. Returning
    // here keeps the recursion finite.
    if (status[index] == kVisiting) return false;
    if (status[index] != kUnknown) return status[index] == kYes;
    status[index] = kVisiting;
    bool drawn = false;
    for (const StoredObject* instance : instances[index]) {
      // An instance in a layer settles the question by the layer's visibility; one inside a group
      // depends on whether that group is drawn.
      if (instance->containerKind == kContainerLayer) {
        drawn = state.layers[instance->containerId - 1].visible != 0;
      } else {
        drawn = self(self, static_cast<std::size_t>(instance->containerId - 1));
      }
      if (drawn) break;
    }
    status[index] = drawn ? kYes : kNo;
    return drawn;
  };
  std::vector<char> result(groups);
  for (std::size_t i = 0; i < groups; ++i) result[i] = resolve(resolve, i);
  return result;
}

// Walks the members of visible layers only. Group contents enter through their instances, which
// ObjectBox expands, so a group without an instance adds nothing.
Box DrawnBox(DocState& state) {
  Box box;
  for (const Container& layer : state.layers) {
    if (!layer.visible) continue;
    for (std::int32_t id : layer.members) {
      StoredObject* object = FindObjectById(state, id);
      if (object && IsDrawable(*object)) box.Add(ObjectBox(state, *object, 0));
    }
  }
  // The box stays marked empty but has defined zero limits for callers that read the numbers.
  if (box.empty) box = Box{0, 0, 0, 0, true};
  return box;
}

// --- Transforms ---

namespace {

void MapPoint(Point& p, const Affine& m) {
  Vec2 v = m.Apply(ToVec(p));
  p.x = v.x;
  p.y = v.y;
}

// Mirrors pass as well, since the signs of a and d are not checked. Callers therefore take
// absolute values for radii and handle angles themselves.
bool KeepsAxes(const Affine& m) { return NearZero(m.b) && NearZero(m.c); }
bool SwapsAxes(const Affine& m) { return NearZero(m.a) && NearZero(m.d); }
// True when both axes are stretched equally and stay perpendicular, so circles remain circles.
// Mirrors also pass, which is why TransformArc additionally asks for a positive determinant.
bool IsSimilarity(const Affine& m) {
  return std::fabs(std::fabs(m.a) - std::fabs(m.d)) <= kEpsilon * (1 + std::fabs(m.a)) &&
         std::fabs(std::fabs(m.b) - std::fabs(m.c)) <= kEpsilon * (1 + std::fabs(m.b)) &&
         NearZero(m.a * m.c + m.b * m.d);
}

// Replaces the description with a new one of `size` bytes; the header is carried over.
bool Redescribe(StoredObject& object, std::int32_t kind, std::int32_t size) {
  void* block = std::calloc(1, size);
  if (!block) return false;
  std::memcpy(block, object.desc.get(), kObjectHeaderSize);
  object.desc.reset(block);
  object.header().kind = kind;
  object.header().size = size;
  return true;
}

// Turns the object into a path of its transformed outline, keeping pen, brush and attributes.
[[nodiscard]] std::int32_t BecomePath(StoredObject& object, const Affine& m, Pen pen, Brush brush) {
  Outline outline;
  OutlineOf(object, outline);
  if (!Redescribe(object, kKindPath, kPathDescSize)) return ERROR_NO_MEMORY;
  auto& path = object.as<PathDesc>();
  path.pen = pen;
  path.brush = brush;
  object.points.clear();
  object.points.reserve(outline.points.size());
  for (Vec2 p : outline.points) object.points.push_back(ToPoint(m.Apply(p)));
  object.types = std::move(outline.types);
  object.text.clear();
  return SUCCESS;
}

[[nodiscard]] std::int32_t TransformRect(StoredObject& object, const Affine& m) {
  auto& rect = object.as<RectDesc>();
  // Two opposite corners stay opposite corners when axes are kept or exchanged. A quarter turn
  // takes (1,2) and (4,6) to (-2,1) and (-6,4), which still describe the whole rectangle.
  if (KeepsAxes(m) || SwapsAxes(m)) {
    MapPoint(rect.first, m);
    MapPoint(rect.second, m);
    return SUCCESS;
  }
  Pen pen = rect.pen;
  Brush brush = rect.brush;
  // Any other map tilts or shears the sides, so the corners are written out in the same order as
  // RectOutline draws them and become a polygon.
  Point corners[4] = {rect.first,
                      {rect.second.x, rect.first.y, 0, 0},
                      rect.second,
                      {rect.first.x, rect.second.y, 0, 0}};
  if (!Redescribe(object, kKindPolygon, kPolygonDescSize)) return ERROR_NO_MEMORY;
  auto& polygon = object.as<PolygonDesc>();
  polygon.pen = pen;
  polygon.brush = brush;
  polygon.fillMode = kFillWinding;
  object.points.assign(corners, corners + 4);
  for (Point& p : object.points) MapPoint(p, m);
  return SUCCESS;
}

[[nodiscard]] std::int32_t TransformEllipse(StoredObject& object, const Affine& m) {
  auto& e = object.as<EllipseDesc>();
  if (KeepsAxes(m)) {
    MapPoint(e.centre, m);
    e.rx *= std::fabs(m.a);
    e.ry *= std::fabs(m.d);
    return SUCCESS;
  }
  if (SwapsAxes(m)) {
    MapPoint(e.centre, m);
    // The radii trade places, and both are computed before either is stored because each needs the
    // other's old value. A quarter turn makes rx = 3, ry = 1 into rx = 1, ry = 3.
    double rx = e.ry * std::fabs(m.c), ry = e.rx * std::fabs(m.b);
    e.rx = rx;
    e.ry = ry;
    return SUCCESS;
  }
  return BecomePath(object, m, e.pen, e.brush);
}

[[nodiscard]] std::int32_t TransformCircle(StoredObject& object, const Affine& m) {
  auto& c = object.as<CircleDesc>();
  if (IsSimilarity(m)) {
    MapPoint(c.centre, m);
    // For a similarity, the determinant is the square of the scale, negative when mirrored. The
    // map {3, 0, 0, -3} has determinant -9, so the radius grows by 3.
    c.radius *= std::sqrt(std::fabs(m.Determinant()));
    return SUCCESS;
  }
  Brush brush = c.brush;
  if (KeepsAxes(m) || SwapsAxes(m)) {
    Pen pen = c.pen;
    Point centre = c.centre;
    double radius = c.radius;
    if (!Redescribe(object, kKindEllipse, kEllipseDescSize)) return ERROR_NO_MEMORY;
    auto& e = object.as<EllipseDesc>();
    e.centre = centre;
    e.pen = pen;
    e.brush = brush;
    e.rx = e.ry = radius;
    // The object is first made an ellipse with equal radii and then mapped as one. The axis test
    // above has already passed, so this call stays in the branches that keep the ellipse.
    return TransformEllipse(object, m);
  }
  return BecomePath(object, m, c.pen, brush);
}

// Arcs keep their kind under axis-keeping maps (mirrors change the angles) and under rotations
// when the arc is circular; anything else makes a path.
// The arc fields shared by ArcDesc and ChordDesc, copied out of the packed description.
struct ArcFields {
  Point centre;
  double rx, ry, start, sweep;
};

template <class D>
ArcFields ReadArc(const D& d) {
  return ArcFields{d.centre, d.rx, d.ry, d.startAngle, d.sweep};
}

template <class D>
void WriteArc(D& d, const ArcFields& f) {
  d.centre = f.centre;
  d.rx = f.rx;
  d.ry = f.ry;
  d.startAngle = f.start;
  d.sweep = f.sweep;
}

// Arcs keep their kind under axis-keeping maps (mirrors change the angles) and under rotations
// when the arc is circular; anything else makes a path.
[[nodiscard]] std::int32_t TransformArc(StoredObject& object, const Affine& m) {
  std::int32_t kind = object.kind();
  bool closed = kind == kKindChord || kind == kKindPie;
  // The work is done on a copy, and the object's geometry is written only when its kind can be
  // kept. BecomePath would otherwise outline an arc that had already been partly transformed.
  ArcFields f = closed ? ReadArc(object.as<ChordDesc>()) : ReadArc(object.as<ArcDesc>());
  if (kind == kKindCircularArc) f.ry = f.rx;
  bool circular = f.rx == f.ry;
  bool kept = true;
  if (KeepsAxes(m)) {
    MapPoint(f.centre, m);
    f.rx *= std::fabs(m.a);
    f.ry *= std::fabs(m.d);
    // Mirroring reverses the direction of travel. An arc from 30 with sweep 60 ends at 90;
    // mirrored in x it starts at 150 with sweep -60 and again ends at 90. With both mirrors the
    // sweep's sign flips twice and the arc is turned by 180.
    if (m.a < 0) f.start = 180 - f.start, f.sweep = -f.sweep;
    if (m.d < 0) f.start = -f.start, f.sweep = -f.sweep;
    // A circular arc scaled unevenly becomes an elliptical one.
    if (kind == kKindCircularArc && f.rx != f.ry) object.header().kind = kKindArc;
  } else if (circular && IsSimilarity(m) && m.Determinant() > 0) {
    MapPoint(f.centre, m);
    double scale = std::sqrt(m.Determinant());
    f.rx *= scale;
    f.ry *= scale;
    // The matrix's first column gives the turning angle. For {0, 2, -2, 0} the scale is 2 and the
    // angle added is 90 degrees; the sweep is unchanged.
    f.start += std::atan2(m.b, m.a) / kRadiansPerDegree;
  } else {
    kept = false;
  }
  if (kept) {
    if (closed)
      WriteArc(object.as<ChordDesc>(), f);
    else
      WriteArc(object.as<ArcDesc>(), f);
    return SUCCESS;
  }
  Pen pen = closed ? object.as<ChordDesc>().pen : object.as<ArcDesc>().pen;
  // Open arcs carry no brush, so the resulting path gets a hollow one and does not become filled.
  Brush brush = closed ? object.as<ChordDesc>().brush : HollowBrush();
  return BecomePath(object, m, pen, brush);
}

[[nodiscard]] std::int32_t TransformText(StoredObject& object, const TransformOp& op) {
  auto& text = object.as<TextDesc>();
  MapPoint(text.position, op.matrix);
  if (op.kind == TransformKind::Scale) text.height *= std::fabs(op.sy);
  if (op.kind == TransformKind::Rotate) {
    // The escapement is held in tenths of a degree and normalised to 0..3599. Starting from 0, a
    // turn of -45 gives -450 and then 3150; starting from 3500, a turn of 20 gives 3700 and then
    // 100.
    double escapement = text.font.escapement + std::round(op.degrees * 10.0);
    escapement = std::fmod(escapement, 3600.0);
    if (escapement < 0) escapement += 3600.0;
    text.font.escapement = static_cast<std::int32_t>(escapement);
  }
  return SUCCESS;
}

// Only the placement of this instance changes. The group's members are not touched, so other
// instances of the same group keep their appearance. InstanceMatrix builds the new map from these
// fields.
[[nodiscard]] std::int32_t TransformInstance(StoredObject& object, const TransformOp& op) {
  auto& instance = object.as<GroupInstanceDesc>();
  MapPoint(instance.insertion, op.matrix);
  if (op.kind == TransformKind::Scale) {
    instance.scaleX *= op.sx;
    instance.scaleY *= op.sy;
  }
  if (op.kind == TransformKind::Rotate) instance.rotation[2] += op.degrees;
  return SUCCESS;
}

}  // namespace

// Text and instances receive the whole operation because they store size and angle as separate
// values; the others need only the matrix. A kind may change on the way, so references to the old
// description must not be kept across this call.
std::int32_t TransformObject(StoredObject& object, const TransformOp& op) {
  const Affine& m = op.matrix;
  switch (object.kind()) {
    case kKindPoint:
      MapPoint(object.as<PointDesc>().point, m);
      return SUCCESS;
    case kKindLine:
      MapPoint(object.as<LineDesc>().first, m);
      MapPoint(object.as<LineDesc>().second, m);
      return SUCCESS;
    case kKindRectangle:
      return TransformRect(object, m);
    case kKindEllipse:
      return TransformEllipse(object, m);
    case kKindCircle:
      return TransformCircle(object, m);
    case kKindCircularArc:
    case kKindArc:
    case kKindChord:
    case kKindPie:
      return TransformArc(object, m);
    case kKindText:
      return TransformText(object, op);
    case kKindRaster:
      // The new map is applied after the existing placement; the bitmap itself is not resampled.
      object.rasterPlacement = Compose(m, object.rasterPlacement);
      return SUCCESS;
    case kKindGroupInstance:
      return TransformInstance(object, op);
    default:
      // Polylines, polygons, curves, splines and paths are defined by their points. An affine map
      // of those points gives the same outline as mapping the drawn curve, so path point types and
      // the kind remain valid.
      for (Point& p : object.points) MapPoint(p, m);
      return SUCCESS;
  }
}

}  // namespace VectorKernel::detail
