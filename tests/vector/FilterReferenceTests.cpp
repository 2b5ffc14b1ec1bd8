// The filter engine against another renderer: each case is one of the drawings in filters/ (a
// 50 x 50 rectangle through a one- or two-primitive filter whose region is the whole 100 x 100
// picture), whose PNG beside it was rendered from the SVG by rsvg-convert. The same rectangle is
// drawn into a Cairo surface, run through the same filter by the engine, and compared with the
// PNG by the pixel-match measure. Each comparison leaves a rsvg | engine | difference strip in
// the test output folder for a look by eye.
#include <gtest/gtest.h>

#include <iostream>

#include "FilterFixtures.h"
#include "PictureStrip.h"
#include "PixelMatch.h"

namespace filtertest {
namespace {

constexpr int kSide = 100;
constexpr double kMinMatch = 0.95;

struct ReferenceCase {
  const char* name;          // filters/<name>.svg and .png
  std::uint32_t rectColour;  // 0x00BBGGRR, opaque
  std::vector<vk::FilterPrimitive> chain;
};

vk::FilterPrimitive Blur(double dx, double dy, std::int32_t space = vk::kFilterLinearRGB) {
  vk::FilterPrimitive p = Primitive(vk::kFilterGaussianBlur, space);
  p.blur = {dx, dy, vk::kFilterEdgeNone, 0};
  return p;
}

vk::FilterPrimitive Lighting(std::int32_t kind, double surfaceScale, double constant,
                             double exponent, std::uint32_t colour, vk::FilterLight light) {
  vk::FilterPrimitive p = Primitive(kind, vk::kFilterLinearRGB);
  p.lighting.surfaceScale = surfaceScale;
  p.lighting.diffuseConstant = constant;
  p.lighting.specularConstant = constant;
  p.lighting.specularExponent = exponent;
  p.lighting.colour = colour;
  p.lighting.light = light;
  return p;
}

vk::FilterPrimitive Turbulence(double fx, double fy, int octaves, int seed, bool stitch,
                               std::int32_t type) {
  vk::FilterPrimitive p = Primitive(vk::kFilterTurbulence, vk::kFilterLinearRGB);
  p.turbulence = {fx, fy, octaves, seed, stitch ? 1 : 0, type};
  return p;
}

vk::FilterLight Distant(double azimuth, double elevation) {
  vk::FilterLight l{};
  l.type = vk::kLightDistant;
  l.azimuth = azimuth;
  l.elevation = elevation;
  return l;
}

vk::FilterLight Point(double x, double y, double z) {
  vk::FilterLight l{};
  l.type = vk::kLightPoint;
  l.x = x;
  l.y = y;
  l.z = z;
  return l;
}

vk::FilterLight Spot(double x, double y, double z, double atX, double atY, double atZ,
                     double exponent, double cone) {
  vk::FilterLight l = Point(x, y, z);
  l.type = vk::kLightSpot;
  l.pointsAtX = atX;
  l.pointsAtY = atY;
  l.pointsAtZ = atZ;
  l.spotExponent = exponent;
  l.hasCone = 1;
  l.limitingConeAngle = cone;
  return l;
}

std::vector<ReferenceCase> Cases() {
  vk::FilterPrimitive blurred = Blur(3, 3);
  blurred.result = 1;
  vk::FilterPrimitive spotBlur = Blur(2, 2);
  spotBlur.result = 1;
  vk::FilterPrimitive specular =
      Lighting(vk::kFilterSpecularLighting, 4, 1, 10, 0xFFFF00, Point(30, 30, 60));
  specular.in = 1;
  vk::FilterPrimitive spot =
      Lighting(vk::kFilterDiffuseLighting, 3, 1.2, 1, 0xFFDDCC, Spot(10, 10, 80, 60, 60, 0, 2, 30));
  spot.in = 1;
  return {
      {"blur-large", 0xCC6633, {Blur(6, 6)}},
      {"blur-small", 0xCC6633, {Blur(1.5, 3)}},
      {"blur-srgb", 0x0033CC, {Blur(4, 4, vk::kFilterSRGB)}},
      {"diffuse-distant",
       0x000000,
       {Lighting(vk::kFilterDiffuseLighting, 5, 1, 1, 0xCCEEFF, Distant(45, 30))}},
      {"shine-point-light", 0x000000, {blurred, specular}},
      {"diffuse-spot", 0x000000, {spotBlur, spot}},
      {"turbulence-fractal",
       0x000000,
       {Turbulence(0.05, 0.05, 3, 7, false, vk::kTurbulenceFractalNoise)}},
      {"turbulence-turbulence",
       0x000000,
       {Turbulence(0.03, 0.08, 2, 1, false, vk::kTurbulenceTurbulence)}},
      {"turbulence-stitch",
       0x000000,
       {Turbulence(0.043, 0.043, 4, 3, true, vk::kTurbulenceFractalNoise)}},
  };
}

// The engine's result, straight alpha, laid over white as the reference PNG is.
pixelmatch::Picture OnWhite(cairo_surface_t* result) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const Rgba p = GetPixel(result, x, y);
      for (int c = 0; c < 3; ++c)
        rgba.push_back(
            static_cast<std::uint8_t>(p[3] ? std::min(255, (p[c] * 255 + p[3] / 2) / p[3]) : 0));
      rgba.push_back(static_cast<std::uint8_t>(p[3]));
    }
  return pixelmatch::CompositeOnWhite(kSide, kSide, rgba);
}

class FilterReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(FilterReference, MatchesTheOtherRenderer) {
  const ReferenceCase& c = GetParam();
  Surface source = MakeSurface(kSide, kSide);
  cairo_t* cr = cairo_create(source.get());
  cairo_set_source_rgb(cr, (c.rectColour & 0xFF) / 255.0, (c.rectColour >> 8 & 0xFF) / 255.0,
                       (c.rectColour >> 16 & 0xFF) / 255.0);
  cairo_rectangle(cr, 25, 25, 50, 50);
  cairo_fill(cr);
  cairo_destroy(cr);

  const Outcome o = RunOn(Record(c.chain, kSide, kSide), source.get());
  ASSERT_EQ(o.code, SUCCESS);
  pixelmatch::Picture expected;
  std::string error;
  ASSERT_TRUE(pixelmatch::ReadPng(std::string("filters/") + c.name + ".png", &expected, &error))
      << error;
  const pixelmatch::Picture actual = OnWhite(o.result.get());
  const pixelmatch::Comparison cmp = pixelmatch::Compare(expected, actual, nullptr);
  int largest = 0;  // the largest channel difference, for a finer look than the measure's
  for (std::size_t i = 0; i < expected.rgb.size() && i < actual.rgb.size(); ++i)
    largest = std::max(largest, std::abs(int(expected.rgb[i]) - int(actual.rgb[i])));
  std::cout << "filter reference " << c.name << ": " << pixelmatch::ReportLine(cmp)
            << " largest-difference=" << largest << "\n";
  EXPECT_TRUE(svgtest::WritePictureStrip(
      svgtest::TestOutputFolder() / "filters" / (std::string(c.name) + ".png"), expected, actual,
      &error))
      << error;
  EXPECT_GE(cmp.match, kMinMatch);
}

INSTANTIATE_TEST_SUITE_P(Primitives, FilterReference, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ReferenceCase>& tested) {
                           std::string name = tested.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace filtertest
