// Bounds of vector kernel descriptions (see Bounds.h).
#include "builder/Bounds.h"

#include <cmath>

#include "VectorKernel.h"

namespace {

using VectorKernel::Point;

// The extreme values of one coordinate of a cubic over 0 < t < 1.
void AddCubicExtremes(double p0, double p1, double p2, double p3, double* out, int* n) {
  // a, b and c are the coefficients of a third of the cubic's derivative, a*t^2 + b*t + c, whose
  // roots are the turning points. For 0, 4, 4, 0 they are 0, -8 and 4, so t = 0.5 and the extreme
  // is 3, not the control value 4.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  double roots[2];
  int count = 0;
  // With a near 0 the quadratic formula would divide by almost nothing, so the linear equation is
  // solved instead. If b is near 0 as well, there is no turning point to add.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
  } else {
    const double d = b * b - 4 * a * c;
    if (d >= 0) {
      const double q = std::sqrt(d);
      roots[count++] = (-b + q) / (2 * a);
      roots[count++] = (-b - q) / (2 * a);
    }
  }
  for (int i = 0; i < count; ++i) {
    const double t = roots[i];
    // Written as a negated test so that a not-a-number root is dropped too. The ends are left out
    // because the caller adds them as points of the path.
    if (!(t > 0 && t < 1)) continue;
    const double u = 1 - t;
    out[(*n)++] = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  }
}

// The box of a path's figures, curves by their extremes rather than their control points.
void AddPathPoints(Bounds& box, const Point* points, const std::uint8_t* types,
                   std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    // Without a type array every point counts as a line point; the mask drops the other bits of a
    // type.
    const std::uint8_t command =
        types ? types[i] & VectorKernel::kPointCommandMask : VectorKernel::kPointLine;
    // A curve takes three entries, two controls and the end, and starts at the point before them.
    // One that lacks its start or its full three entries falls through, and its points are added
    // as they stand.
    if (command == VectorKernel::kPointCurve && i > 0 && i + 2 < count) {
      const Point& p0 = points[i - 1];
      const Point& p1 = points[i];
      const Point& p2 = points[i + 1];
      const Point& p3 = points[i + 2];
      double xs[2], ys[2];
      int nx = 0, ny = 0;
      AddCubicExtremes(p0.x, p1.x, p2.x, p3.x, xs, &nx);
      AddCubicExtremes(p0.y, p1.y, p2.y, p3.y, ys, &ny);
      // Each extreme is paired with the end point's other coordinate, which is in the box anyway,
      // so only the one axis can widen.
      for (int k = 0; k < nx; ++k) box.Add(xs[k], p3.y);
      for (int k = 0; k < ny; ++k) box.Add(p3.x, ys[k]);
      box.Add(p3.x, p3.y);
      // Together with the loop's own step this moves past both controls and the end point.
      i += 2;
      continue;
    }
    box.Add(points[i].x, points[i].y);
  }
}

// The box of a description given by two corners (line, rectangle, raster).
template <class Desc>
void AddCorners(Bounds& box, const void* description) {
  const auto* d = static_cast<const Desc*>(description);
  // The corners may come in either order, since Add sorts out minimum and maximum.
  box.Add(d->first.x, d->first.y);
  box.Add(d->second.x, d->second.y);
}

// The box of a description given by a list of points (polyline, polygon).
template <class Desc>
void AddPointList(Bounds& box, const void* description) {
  const auto* d = static_cast<const Desc*>(description);
  AddPathPoints(box, d->points, nullptr, d->count);
}

}  // namespace

Bounds DescriptionBounds(const void* description, std::int32_t kind) {
  Bounds box;
  switch (kind) {
    case VectorKernel::kKindLine:
      AddCorners<VectorKernel::LineDesc>(box, description);
      break;
    case VectorKernel::kKindRectangle:
      AddCorners<VectorKernel::RectDesc>(box, description);
      break;
    case VectorKernel::kKindRaster:
      AddCorners<VectorKernel::RasterDesc>(box, description);
      break;
    case VectorKernel::kKindPolyline:
      AddPointList<VectorKernel::PolylineDesc>(box, description);
      break;
    case VectorKernel::kKindPolygon:
      AddPointList<VectorKernel::PolygonDesc>(box, description);
      break;
    case VectorKernel::kKindPath: {
      const auto* d = static_cast<const VectorKernel::PathDesc*>(description);
      AddPathPoints(box, d->points, d->types, d->count);
      break;
    }
    case VectorKernel::kKindEllipse: {
      const auto* d = static_cast<const VectorKernel::EllipseDesc*>(description);
      // Two opposite corners are enough: centre x 10 with rx 4 spans 6 to 14.
      box.Add(d->centre.x - d->rx, d->centre.y - d->ry);
      box.Add(d->centre.x + d->rx, d->centre.y + d->ry);
      break;
    }
    case VectorKernel::kKindCircle: {
      const auto* d = static_cast<const VectorKernel::CircleDesc*>(description);
      box.Add(d->centre.x - d->radius, d->centre.y - d->radius);
      box.Add(d->centre.x + d->radius, d->centre.y + d->radius);
      break;
    }
    case VectorKernel::kKindText: {
      VectorKernel::PathData outline{};
      // A text that cannot be converted leaves the box empty. The outline is freed here, after its
      // points were read, and only when the conversion succeeded.
      if (VectorKernel::ObjectToPath(description, &outline) == SUCCESS) {
        AddPathPoints(box, outline.points, outline.types, outline.count);
        IgnoreCleanupResult(VectorKernel::FreePath(&outline));
      }
      break;
    }
    default:
      break;
  }
  return box;
}
