// Diffuse and specular lighting: the input's alpha read as a height field, lit by a distant,
// point or spot light.
#include "FilterInternal.h"

namespace VectorKernel::filter {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

Vec3 Normalised(Vec3 v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return n > 0 ? Vec3{v.x / n, v.y / n, v.z / n} : Vec3{};
}
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The surface normal from the slopes of the alpha around (x, y): Sobel weights across the
// pixel's row and column, fewer at the edges and corners of the image, each slope divided by
// the weight it was read with so that all slopes are of one scale.
Vec3 SurfaceNormal(const FilterImage& in, int x, int y, double surfaceScale) {
  const auto alpha = [&](int px, int py) { return in.At(px, py)[3] / 255.0; };
  const int left = std::max(0, x - 1), right = std::min(in.width - 1, x + 1);
  const int up = std::max(0, y - 1), down = std::min(in.height - 1, y + 1);
  double nx = 0, ny = 0;
  if (right > left) {
    double diff = 0, weight = 0;
    for (int py = up; py <= down; ++py) {
      const double w = py == y ? 2 : 1;
      diff += w * (alpha(right, py) - alpha(left, py));
      weight += w;
    }
    nx = -surfaceScale * 2 / (weight * (right - left)) * diff;
  }
  if (down > up) {
    double diff = 0, weight = 0;
    for (int px = left; px <= right; ++px) {
      const double w = px == x ? 2 : 1;
      diff += w * (alpha(px, down) - alpha(px, up));
      weight += w;
    }
    ny = -surfaceScale * 2 / (weight * (down - up)) * diff;
  }
  return Normalised(Vec3{nx, ny, 1});
}

struct GridLight {
  FilterLight light;
  Vec3 position;   // point and spot, in grid pixels
  Vec3 direction;  // distant: towards the light; spot: where it points
  double coneCos = -1;
  bool valid = true;
};

GridLight PlaceLight(const RunContext& run, const FilterLight& light) {
  GridLight g{light, {}, {}, -1, true};
  const double toRad = kPi / 180;
  switch (light.type) {
    case kLightDistant: {
      const double az = light.azimuth * toRad, el = light.elevation * toRad;
      g.direction = Vec3{std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
      break;
    }
    case kLightPoint:
    case kLightSpot: {
      const double zs = run.LengthScale();
      g.position = Vec3{run.sx * light.x + run.tx, run.sy * light.y + run.ty, light.z * zs};
      const Vec3 at{run.sx * light.pointsAtX + run.tx, run.sy * light.pointsAtY + run.ty,
                    light.pointsAtZ * zs};
      g.direction = Normalised(Vec3{at.x - g.position.x, at.y - g.position.y, at.z - g.position.z});
      if (light.type == kLightSpot && light.hasCone)
        g.coneCos = std::cos(std::min(std::fabs(light.limitingConeAngle), 180.0) * toRad);
      break;
    }
    default:
      g.valid = false;
  }
  return g;
}

// The light at a surface point: the unit vector towards it and the share of its colour.
double LightAt(const GridLight& g, const Vec3& surface, Vec3* towards) {
  if (g.light.type == kLightDistant) {
    *towards = g.direction;
    return 1;
  }
  *towards = Normalised(
      Vec3{g.position.x - surface.x, g.position.y - surface.y, g.position.z - surface.z});
  if (g.light.type == kLightPoint) return 1;
  const double minusLS = -Dot(*towards, g.direction);
  if (minusLS <= 0 || minusLS < g.coneCos) return 0;
  const double exponent = std::isfinite(g.light.spotExponent) ? g.light.spotExponent : 1;
  return std::pow(minusLS, exponent);
}

}  // namespace

std::int32_t RunLighting(const RunContext& run, bool specular, const FilterLightingParams& params,
                         const FilterImage& in, FilterImage& out) {
  const GridLight light = PlaceLight(run, params.light);
  if (!light.valid || !std::isfinite(params.surfaceScale)) return ERROR_INV_PARAMETER;
  const double exponent = std::clamp(params.specularExponent, 1.0, 128.0);
  const double k = specular ? params.specularConstant : params.diffuseConstant;
  if (!std::isfinite(k) || !std::isfinite(exponent)) return ERROR_INV_PARAMETER;
  std::uint8_t colourBytes[4];
  FlatColour(params.colour, 1, out.space, colourBytes);
  const double colour[3] = {colourBytes[0] / 255.0, colourBytes[1] / 255.0, colourBytes[2] / 255.0};
  const PixelRect& a = out.area;
  const auto pixel = [&](int x, int y) {
    {
      const Vec3 normal = SurfaceNormal(in, x, y, params.surfaceScale);
      const Vec3 surface{double(x), double(y), params.surfaceScale * in.At(x, y)[3] / 255.0};
      Vec3 towards;
      const double share = LightAt(light, surface, &towards);
      double factor;
      if (specular) {
        const Vec3 half = Normalised(Vec3{towards.x, towards.y, towards.z + 1});
        const double nh = Dot(normal, half);
        factor = nh > 0 ? k * std::pow(nh, exponent) : 0;
      } else {
        factor = k * std::max(0.0, Dot(normal, towards));
      }
      double rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = Clamp01(factor * share * colour[c]);
      std::uint8_t* o = out.At(x, y);
      // Specular light is as opaque as its brightest channel, and already premultiplied so.
      const double alpha = specular ? std::max({rgb[0], rgb[1], rgb[2]}) : 1.0;
      for (int c = 0; c < 3; ++c) o[c] = ToByte(rgb[c]);
      o[3] = ToByte(alpha);
    }
  };
  // A lit pixel costs about what ten blurred ones do.
  return ParallelRows(run, a.y0, a.y1, std::int64_t{a.x1 - a.x0} * 10, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = a.x0; x < a.x1; ++x) pixel(x, y);
  });
}

}  // namespace VectorKernel::filter
