// Markers under full drawing: the vertices of a shape, the instances of its markers and the
// clip of a marker's viewport (see Markers.h).
#include "builder/Markers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/Tracked.h"
#include "builder/ClipMask.h"
#include "builder/UseSerials.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/Markers";
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansToDegrees = 180 / kPi;
constexpr double kDegreesToRadians = kPi / 180;
// Lists double from 16 items; no shape has more than 2^25 vertices or marker instances.
constexpr svg::Growth kMarkerListGrowth = svg::Growth::Doubling(16).WithLimit(1 << 25);

struct Direction {
  double x = 0, y = 0;
  bool Zero() const { return x == 0 && y == 0; }
};

Direction Towards(double x0, double y0, double x1, double y1) {
  return Direction{x1 - x0, y1 - y0};
}

// The first of the candidates that is not zero (all zero when every one is).
Direction FirstNonZero(std::initializer_list<Direction> candidates) {
  for (const Direction& d : candidates)
    if (!d.Zero()) return d;
  return Direction{};
}

// One drawn segment in absolute coordinates with its directions at both ends.
struct Piece {
  double endX, endY;
  Direction in;     // leaving its start point
  Direction out;    // arriving at its end point
  bool degenerate;  // of zero length: it draws nothing and points nowhere of its own
};

struct Subpath {
  double startX, startY;
  std::int32_t first;  // its first piece
  std::int32_t count;  // its pieces
  bool closed;
  bool moved;  // it begins with a moveto (not after a closepath that went on drawing)
};

// The pieces and subpaths of one shape.
struct Outline {
  MarkerList<Piece> pieces;
  MarkerList<Subpath> subpaths;
};

[[nodiscard]] std::int32_t BeginSubpath(Outline* o, double x, double y, bool moved) {
  return o->subpaths.Append(Subpath{x, y, o->pieces.count(), 0, false, moved});
}

[[nodiscard]] std::int32_t AddPiece(Outline* o, double x, double y, Direction in, Direction out) {
  const std::int32_t rc = o->pieces.Append(Piece{x, y, in, out, in.Zero() && out.Zero()});
  if (rc == SUCCESS) ++o->subpaths[o->subpaths.count() - 1].count;
  return rc;
}

// The directions of an arc at its ends, from its centre parameterisation.
void ArcDirections(double x0, double y0, const ArcSegment& a, double x1, double y1, Direction* in,
                   Direction* out) {
  double rx = std::fabs(a.rx), ry = std::fabs(a.ry);
  if (rx == 0 || ry == 0 || (x0 == x1 && y0 == y1)) {  // drawn as a line, or not at all
    *in = *out = Towards(x0, y0, x1, y1);
    return;
  }
  const double phi = a.rotation * kDegreesToRadians;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (x0 - x1) / 2, dy = (y0 - y1) / 2;
  const double px = cosPhi * dx + sinPhi * dy;
  const double py = -sinPhi * dx + cosPhi * dy;
  const double lambda = (px * px) / (rx * rx) + (py * py) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * py * py - ry * ry * px * px;
  const double den = rx * rx * py * py + ry * ry * px * px;
  double coefficient = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if ((a.largeArc != 0) == (a.sweep != 0)) coefficient = -coefficient;
  const double cx = coefficient * rx * py / ry;
  const double cy = -coefficient * ry * px / rx;
  const double ux = (px - cx) / rx, uy = (py - cy) / ry;
  const double vx = (-px - cx) / rx, vy = (-py - cy) / ry;
  const double theta = std::atan2(uy, ux);
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (a.sweep == 0 && delta > 0) delta -= 2 * kPi;
  if (a.sweep != 0 && delta < 0) delta += 2 * kPi;
  const double sign = delta < 0 ? -1 : 1;
  auto tangent = [&](double t) {
    const double tx = -rx * std::sin(t), ty = ry * std::cos(t);
    return Direction{sign * (cosPhi * tx - sinPhi * ty), sign * (sinPhi * tx + cosPhi * ty)};
  };
  *in = tangent(theta);
  *out = tangent(theta + delta);
}

// The pen of path data: where it stands and the control points a shorthand reflects.
struct Pen {
  double x = 0, y = 0;
  double controlX = 0, controlY = 0;  // last cubic control point
  double quadX = 0, quadY = 0;        // last quadratic control point
  bool lastWasQuadratic = false;
  bool open = false;  // a subpath is open for the next piece
};

[[nodiscard]] std::int32_t AddSegment(Outline* o, const PathSegment& s, Pen* p) {
  const double ox = s.relative ? p->x : 0, oy = s.relative ? p->y : 0;
  std::int32_t rc = SUCCESS;
  if (s.kind != kSegmentMove && !p->open) {
    // Drawing on after a closepath starts a new subpath at the closed one's start.
    rc = BeginSubpath(o, p->x, p->y, false);
    if (rc != SUCCESS) return rc;
    p->open = true;
  }
  bool quadratic = false;
  double x = p->x, y = p->y, controlX = 0, controlY = 0;
  bool keepsControl = false;
  switch (s.kind) {
    case kSegmentMove:
      x = s.move.x + ox;
      y = s.move.y + oy;
      rc = BeginSubpath(o, x, y, true);
      p->open = true;
      break;
    case kSegmentClose: {
      Subpath& sub = o->subpaths[o->subpaths.count() - 1];
      x = sub.startX;
      y = sub.startY;
      const Direction d = Towards(p->x, p->y, x, y);
      rc = AddPiece(o, x, y, d, d);
      o->subpaths[o->subpaths.count() - 1].closed = true;
      p->open = false;
      break;
    }
    case kSegmentLine: {
      x = s.line.keepX ? p->x : s.line.x + ox;
      y = s.line.keepY ? p->y : s.line.y + oy;
      const Direction d = Towards(p->x, p->y, x, y);
      rc = AddPiece(o, x, y, d, d);
      break;
    }
    case kSegmentCubic: {
      const CubicSegment& q = s.cubic;
      const double x1 = q.smooth ? 2 * p->x - p->controlX : q.x1 + ox;
      const double y1 = q.smooth ? 2 * p->y - p->controlY : q.y1 + oy;
      const double x2 = q.x2 + ox, y2 = q.y2 + oy;
      x = q.x + ox;
      y = q.y + oy;
      const Direction in = FirstNonZero(
          {Towards(p->x, p->y, x1, y1), Towards(p->x, p->y, x2, y2), Towards(p->x, p->y, x, y)});
      const Direction out =
          FirstNonZero({Towards(x2, y2, x, y), Towards(x1, y1, x, y), Towards(p->x, p->y, x, y)});
      rc = AddPiece(o, x, y, in, out);
      controlX = x2;
      controlY = y2;
      keepsControl = true;
      break;
    }
    case kSegmentQuadratic: {
      const QuadraticSegment& q = s.quadratic;
      double qx = q.x1 + ox, qy = q.y1 + oy;
      if (q.smooth) {
        qx = p->lastWasQuadratic ? 2 * p->x - p->quadX : p->x;
        qy = p->lastWasQuadratic ? 2 * p->y - p->quadY : p->y;
      }
      x = q.x + ox;
      y = q.y + oy;
      const Direction in = FirstNonZero({Towards(p->x, p->y, qx, qy), Towards(p->x, p->y, x, y)});
      const Direction out = FirstNonZero({Towards(qx, qy, x, y), Towards(p->x, p->y, x, y)});
      rc = AddPiece(o, x, y, in, out);
      p->quadX = qx;
      p->quadY = qy;
      quadratic = true;
      break;
    }
    case kSegmentArc: {
      x = s.arc.x + ox;
      y = s.arc.y + oy;
      Direction in, out;
      ArcDirections(p->x, p->y, s.arc, x, y, &in, &out);
      rc = AddPiece(o, x, y, in, out);
      break;
    }
    default:
      return SUCCESS;
  }
  p->x = x;
  p->y = y;
  p->controlX = keepsControl ? controlX : x;
  p->controlY = keepsControl ? controlY : y;
  p->lastWasQuadratic = quadratic;
  return rc;
}

// A zero-length piece stands aside: it arrives from where the piece before it in its subpath
// arrives, and leaves where the piece after it leaves, so that the vertices at both its ends
// turn as if it were not there. Without pieces on one side the other side's direction serves; a
// subpath of zero-length pieces only points along the x axis.
void SettleZeroLengthPieces(Outline* o) {
  for (std::int32_t k = 0; k < o->subpaths.count(); ++k) {
    const Subpath& sub = o->subpaths[k];
    const std::int32_t begin = sub.first, end = sub.first + sub.count;
    // Around a closed subpath the last piece comes before the first.
    Direction before, after;
    for (std::int32_t i = begin; sub.closed && i < end; ++i)
      if (!o->pieces[i].degenerate) {
        if (after.Zero()) after = o->pieces[i].in;
        before = o->pieces[i].out;
      }
    for (std::int32_t i = begin; i < end; ++i) {
      Piece& piece = o->pieces[i];
      if (piece.degenerate)
        piece.out = before;
      else
        before = piece.out;
    }
    for (std::int32_t i = end - 1; i >= begin; --i) {
      Piece& piece = o->pieces[i];
      if (!piece.degenerate) {
        after = piece.in;
        continue;
      }
      piece.in = after.Zero() ? piece.out : after;
      if (piece.out.Zero()) piece.out = piece.in;
      if (piece.in.Zero()) piece.in = piece.out = Direction{1, 0};
    }
  }
}

double AngleOf(const Direction& d) { return std::atan2(d.y, d.x) * kRadiansToDegrees; }

// The bisector of the directions arriving at a vertex and leaving it.
double Bisector(const Direction& in, const Direction& out) {
  const double a = AngleOf(in);
  double turn = AngleOf(out) - a;
  while (turn > 180) turn -= 360;
  while (turn <= -180) turn += 360;
  return a + turn / 2;
}

[[nodiscard]] std::int32_t EmitVertices(Outline* o, MarkerList<MarkerVertex>* out) {
  if (o->pieces.count() == 0) return SUCCESS;  // nothing is drawn, so nothing is marked
  SettleZeroLengthPieces(o);
  const std::int32_t before = out->count();
  for (std::int32_t k = 0; k < o->subpaths.count(); ++k) {
    const Subpath& sub = o->subpaths[k];
    const Piece* first = sub.count > 0 ? &o->pieces[sub.first] : nullptr;
    const Piece* last = sub.count > 0 ? &o->pieces[sub.first + sub.count - 1] : nullptr;
    if (sub.moved) {
      double angle = 0;
      if (first) angle = sub.closed ? Bisector(last->out, first->in) : AngleOf(first->in);
      std::int32_t rc = out->Append(MarkerVertex{sub.startX, sub.startY, angle, MarkerRole::kMid});
      if (rc != SUCCESS) return rc;
    }
    for (std::int32_t i = 0; i < sub.count; ++i) {
      const Piece& piece = o->pieces[sub.first + i];
      double angle = 0;
      if (i + 1 < sub.count)
        angle = Bisector(piece.out, o->pieces[sub.first + i + 1].in);
      else if (sub.closed)
        angle = Bisector(piece.out, first->in);
      else
        angle = AngleOf(piece.out);
      std::int32_t rc = out->Append(MarkerVertex{piece.endX, piece.endY, angle, MarkerRole::kMid});
      if (rc != SUCCESS) return rc;
    }
  }
  if (out->count() > before) {
    (*out)[before].role = MarkerRole::kStart;
    if (out->count() - before > 1) (*out)[out->count() - 1].role = MarkerRole::kEnd;
  }
  return SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Instances

// A longhand that is set (none included) wins over the marker shorthand.
const MarkerRef* Chosen(const MarkerRef* own, const MarkerRef* shorthand) {
  return MarkerPropertyGiven(own) ? own : shorthand;
}

// The marker element a reference names, or -1.
std::int32_t MarkerElementOf(ParseContext* parse, const MarkerRef* reference) {
  if (!reference || reference->kind != kRefGiven || !reference->id) return -1;
  const std::int32_t index = FindElementById(parse, reference->id);
  if (index < 0) return -1;
  const ElementEntry& e = parse->elementTable[index];
  return e.elementType == kElementMarker && e.elementRecord && e.childCount > 0 ? index : -1;
}

// The marker elements of the start, mid and end vertices of shape `index` (-1: none); false
// when it is no shape that takes markers or none is named.
bool ShapeMarkers(const BuildContext* ctx, ParseContext* parse, std::int32_t index,
                  std::int32_t (&markers)[3]) {
  const ElementEntry& e = parse->elementTable[index];
  const std::int32_t type = e.elementType;
  if (!e.elementRecord || (type != kElementPath && type != kElementLine &&
                           type != kElementPolyline && type != kElementPolygon))
    return false;
  const ResolvedStyle& s = ctx->style;
  markers[0] = MarkerElementOf(parse, Chosen(s.markerStart, s.marker));
  markers[1] = MarkerElementOf(parse, Chosen(s.markerMid, s.marker));
  markers[2] = MarkerElementOf(parse, Chosen(s.markerEnd, s.marker));
  return markers[0] >= 0 || markers[1] >= 0 || markers[2] >= 0;
}

double Degrees(const AngleValue& angle) {
  if (angle.unit == kAngleGrad) return angle.value * 0.9;
  if (angle.unit == kAngleRad) return angle.value * kRadiansToDegrees;
  return angle.value;
}

// The viewBox of a marker fitted into its viewport by preserveAspectRatio; the identity without
// a usable viewBox.
Matrix ViewBoxMatrix(const MarkerRecord& r, double width, double height) {
  const ViewBoxValue& vb = r.viewBox;
  if (!(vb.width > 0) || !(vb.height > 0)) return kIdentityMatrix;
  double sx = width / vb.width, sy = height / vb.height, ax = 0, ay = 0;
  if (r.preserveAspectRatio.alignment != kAlignNone) {
    sx = sy = r.preserveAspectRatio.meetOrSlice == kSlice ? std::max(sx, sy) : std::min(sx, sy);
    const std::int32_t a = std::clamp(r.preserveAspectRatio.alignment, 1, 9) - 1;
    ax = (a % 3) * 0.5;
    ay = (a / 3) * 0.5;
  }
  return Matrix{sx,
                0,
                0,
                sy,
                -vb.x * sx + (width - vb.width * sx) * ax,
                -vb.y * sy + (height - vb.height * sy) * ay};
}

// The instance of marker element `marker` at vertex `v`; false when it draws nothing.
bool MakeInstance(BuildContext* ctx, ParseContext* parse, std::int32_t marker,
                  const MarkerVertex& v, double strokeWidth, MarkerInstance* out) {
  const auto& r = *static_cast<const MarkerRecord*>(parse->elementTable[marker].elementRecord);
  const double width = ResolvedLength(ctx, r.markerWidth, kAxisHorizontal, kPercentPerAxis);
  const double height = ResolvedLength(ctx, r.markerHeight, kAxisVertical, kPercentPerAxis);
  if (!(width > 0) || !(height > 0)) return false;
  double angle = r.orientAuto ? v.angle : Degrees(r.orient);
  if (r.orientAuto && r.orientStartReverse && v.role == MarkerRole::kStart) angle += 180;
  const double scale = r.markerUnits == 0 ? strokeWidth : 1;
  const Matrix viewBox = ViewBoxMatrix(r, width, height);
  const double refX = ResolvedLength(ctx, r.refX, kAxisHorizontal, kPercentPerAxis);
  const double refY = ResolvedLength(ctx, r.refY, kAxisVertical, kPercentPerAxis);
  const double placedX = viewBox.a * refX + viewBox.c * refY + viewBox.e;
  const double placedY = viewBox.b * refX + viewBox.d * refY + viewBox.f;
  const double t = angle * kDegreesToRadians;
  const double c = std::cos(t), s = std::sin(t);
  // translate(vertex) rotate(angle) scale(scale) translate(-ref in viewport space)
  const Matrix viewport{c * scale,
                        s * scale,
                        -s * scale,
                        c * scale,
                        v.x - scale * (c * placedX - s * placedY),
                        v.y - scale * (s * placedX + c * placedY)};
  out->marker = marker;
  out->viewport = viewport;
  out->content = MultiplyMatrix(viewport, viewBox);
  out->width = width;
  out->height = height;
  const bool viewBoxGiven = r.viewBox.width > 0 && r.viewBox.height > 0;
  out->contentWidth = viewBoxGiven ? r.viewBox.width : width;
  out->contentHeight = viewBoxGiven ? r.viewBox.height : height;
  out->clip = r.overflowVisible == 0;
  return MatrixIsFinite(out->viewport) && MatrixIsFinite(out->content);
}

[[nodiscard]] std::int32_t ShapeVertices(BuildContext* ctx, const ElementEntry& e,
                                         MarkerList<MarkerVertex>* out) {
  switch (e.elementType) {
    case kElementPath:
      return PathMarkerVertices(static_cast<const PathRecord*>(e.elementRecord)->d, out);
    case kElementLine: {
      const auto* line = static_cast<const LineRecord*>(e.elementRecord);
      const PointPair ends[2] = {{ResolvedLength(ctx, line->x1, kAxisHorizontal, kPercentPerAxis),
                                  ResolvedLength(ctx, line->y1, kAxisVertical, kPercentPerAxis)},
                                 {ResolvedLength(ctx, line->x2, kAxisHorizontal, kPercentPerAxis),
                                  ResolvedLength(ctx, line->y2, kAxisVertical, kPercentPerAxis)}};
      return PointMarkerVertices(ends, 2, false, out);
    }
    case kElementPolyline:
    case kElementPolygon: {
      const auto* poly = static_cast<const PolyRecord*>(e.elementRecord);
      return PointMarkerVertices(poly->points.pairs, poly->points.count,
                                 e.elementType == kElementPolygon, out);
    }
    default:
      return SUCCESS;
  }
}

// The rectangle of the instance's viewport in the document's turned-over space, closed; false
// when the map there is not finite.
bool ViewportOutline(BuildContext* ctx, const TransformNode* list, const MarkerInstance& instance,
                     VectorKernel::Point (&points)[5]) {
  Matrix s = UserSpaceNow(ctx);
  ComposeTransformList(list, s, &s);
  s = MultiplyMatrix(s, instance.viewport);
  if (!MatrixIsFinite(s)) return false;
  const double w = instance.width, h = instance.height;
  const double corners[5][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    const double x = corners[i][0], y = corners[i][1];
    points[i] = TurnOver(ctx, s.a * x + s.c * y + s.e, s.b * x + s.d * y + s.f);
  }
  return true;
}

}  // namespace

template <class T>
MarkerList<T>::MarkerList() : svg::TrackedArray<T>(kModuleName, kMarkerListGrowth) {}

template class MarkerList<MarkerVertex>;
template class MarkerList<MarkerInstance>;

std::int32_t PathMarkerVertices(const PathSegmentList& d, MarkerList<MarkerVertex>* out) {
  Outline outline;
  Pen pen;
  for (std::int32_t i = 0; i < d.count; ++i) {
    // Path data must begin with a moveto; what a reader kept before one is not drawn.
    if (outline.subpaths.count() == 0 && d.segments[i].kind != kSegmentMove) return SUCCESS;
    const std::int32_t rc = AddSegment(&outline, d.segments[i], &pen);
    if (rc != SUCCESS) return rc;
  }
  return EmitVertices(&outline, out);
}

std::int32_t PointMarkerVertices(const PointPair* points, std::int32_t count, bool closed,
                                 MarkerList<MarkerVertex>* out) {
  if (!points || count <= 0) return SUCCESS;
  Outline outline;
  std::int32_t rc = BeginSubpath(&outline, points[0].x, points[0].y, true);
  for (std::int32_t i = 1; i < count && rc == SUCCESS; ++i) {
    const Direction d = Towards(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    rc = AddPiece(&outline, points[i].x, points[i].y, d, d);
  }
  if (rc == SUCCESS && closed && count > 1) {
    const Direction d = Towards(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
    rc = AddPiece(&outline, points[0].x, points[0].y, d, d);
    outline.subpaths[0].closed = true;
  }
  if (rc != SUCCESS) return rc;
  return EmitVertices(&outline, out);
}

bool MarksVertices(const BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  std::int32_t markers[3];
  return ShapeMarkers(ctx, parse, index, markers);
}

std::int32_t PlanMarkers(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                         MarkerList<MarkerInstance>* out) {
  std::int32_t markers[3];
  if (!ShapeMarkers(ctx, parse, index, markers)) return SUCCESS;
  const ElementEntry& e = parse->elementTable[index];
  const ResolvedStyle& s = ctx->style;
  const double strokeWidth = ResolvedLength(ctx, s.strokeWidth, kAxisVertical, kPercentDiagonal);
  MarkerList<MarkerVertex> vertices;
  std::int32_t rc = ShapeVertices(ctx, e, &vertices);
  // All start markers come first, then the mid markers, then the end markers, as SVG draws them.
  for (std::int32_t role = 0; role < 3 && rc == SUCCESS; ++role) {
    if (markers[role] < 0) continue;
    for (std::int32_t i = 0; i < vertices.count() && rc == SUCCESS; ++i) {
      if (static_cast<std::int32_t>(vertices[i].role) != role) continue;
      MarkerInstance instance{};
      if (MakeInstance(ctx, parse, markers[role], vertices[i], strokeWidth, &instance))
        rc = out->Append(instance);
    }
  }
  return rc;
}

std::int32_t BeginMarkerClip(BuildContext* ctx, const TransformNode* list,
                             const MarkerInstance& instance) {
  VectorKernel::Point points[5];
  if (!ViewportOutline(ctx, list, instance, points)) return SUCCESS;
  std::uint8_t types[5] = {VectorKernel::kPointMove, VectorKernel::kPointLine,
                           VectorKernel::kPointLine, VectorKernel::kPointLine,
                           VectorKernel::kPointLine | VectorKernel::kPointClose};
  VectorKernel::ClipState state{};
  std::int32_t rc = VectorKernel::GetClipState(ctx->document, &state);
  if (rc != SUCCESS) return rc;
  VectorKernel::PathDesc clip;
  rc = InitDescription(&clip, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  clip.header.attributes = VectorKernel::kAttrClipPath;
  clip.pen.size = VectorKernel::kPenSize;
  clip.pen.style = VectorKernel::kPenNone;
  clip.brush.size = VectorKernel::kBrushSize;
  clip.brush.style = VectorKernel::kBrushHollow;
  clip.points = points;
  clip.types = types;
  clip.count = 5;
  // The kernel copies the points; the clip path goes to the layer as every clip path does.
  rc = VectorKernel::AddObject(ctx->document, nullptr, VectorKernel::kKindPath, &clip, nullptr);
  if (rc == SUCCESS) rc = VectorKernel::SetClipState(ctx->document, &state);
  return rc;
}

std::int32_t BeginMarkerClipGroup(BuildContext* ctx, std::int32_t host, const TransformNode* list,
                                  const MarkerInstance& instance, std::int32_t* previous) {
  NoteMarkerContext(ctx, ctx->parse, host);
  std::int32_t shape = 0, viewport = 0;
  std::int32_t rc = ObjectClipGroup(ctx, host, CurrentUseSerial(ctx), &shape);
  if (rc == SUCCESS && instance.clip) {
    rc = VectorKernel::AddClipGroup(ctx->document, shape, &viewport);
    VectorKernel::Point points[5];
    std::uint8_t types[5] = {VectorKernel::kPointMove, VectorKernel::kPointLine,
                             VectorKernel::kPointLine, VectorKernel::kPointLine,
                             VectorKernel::kPointLine | VectorKernel::kPointClose};
    // A viewport that cannot be placed stays an empty group, which shows nothing.
    if (rc == SUCCESS && ViewportOutline(ctx, list, instance, points)) {
      const VectorKernel::PathData outline{5, points, types};
      rc = VectorKernel::AddClipGroupPath(ctx->document, viewport, &outline,
                                          VectorKernel::kClipRuleNonZero);
    }
  }
  // Set even when something failed, so that EndMarkerClipGroup always restores the outer one.
  *previous = SetMarkerClipGroup(ctx, viewport != 0 ? viewport : shape);
  return rc;
}

void EndMarkerClipGroup(BuildContext* ctx, std::int32_t previous) {
  SetMarkerClipGroup(ctx, previous);
}

bool MarkerInProgress(const BuildContext* ctx, std::int32_t marker) {
  if (ctx->markerDepth >= kMaxMarkerNesting) return true;
  for (std::int32_t i = 0; i < ctx->markerDepth; ++i)
    if (ctx->markerFrames[i].marker == marker) return true;
  return false;
}
