// A host that runs under a locale with a decimal comma gets the same document as under the "C"
// locale: every number of the file is read with a decimal point.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "WholeLoad.h"

namespace {

using svgtest::CommaLocale;
using svgtest::LoadedDocument;
using svgtest::ObjectCopy;
using VectorKernel::Point;

// A number with a fraction in every place the readers take one: lengths and units, the viewBox,
// points, path data, transforms, colours in percent, stroke widths, opacities, text positions,
// sizes and rotations, and a gradient's stops.
const std::string kDrawing =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
    "width=\"301.5\" height=\"10.5cm\" viewBox=\"0.5 0.25 201 140.5\">\n"
    "<defs><linearGradient id=\"g\"><stop offset=\"0.25\" stop-color=\"#ff0000\" "
    "stop-opacity=\"0.5\"/><stop offset=\"0.75\" stop-color=\"#0000ff\"/></linearGradient></defs>"
    "<rect x=\"10.75\" y=\"20.25\" width=\"30.5\" height=\"40.5\" stroke-width=\"2.5\" "
    "stroke=\"#000000\" fill=\"rgb(50.5%, 20.25%, 0.5%)\"/>\n"
    "<circle cx=\"5.5\" cy=\"6.25\" r=\"10.5\" fill-opacity=\"0.5\" stroke-opacity=\"0.25\" "
    "stroke-miterlimit=\"4.5\"/>\n"
    "<ellipse cx=\"50.5\" cy=\"60.5\" rx=\"7.25\" ry=\"3.5\" opacity=\"0.75\"/>\n"
    "<line x1=\"0.5\" y1=\"1.5\" x2=\"2.5\" y2=\"3.5\" stroke=\"#000000\"/>\n"
    "<polyline points=\"1.5,2.5 3.5,4.5 5.5,6.5\" stroke=\"#000000\" fill=\"none\"/>\n"
    "<path d=\"M 1.5 2.5 L 3.25 4.75 C 5.5,6.5 7.5,8.5 9.5,10.5 A 2.5 1.5 30.5 0 1 12.5 "
    "14.5 Z\" fill=\"url(#g)\"/>\n"
    "<g transform=\"translate(0.5 0.25) scale(1.5) rotate(12.5, 1.5, 2.5) skewX(5.5) "
    "matrix(1 0.5 0.25 1 0.5 1.5)\"><rect width=\"2.5\" height=\"2.5\"/></g>\n"
    "<text x=\"5.5\" y=\"6.5\" font-size=\"12.5\" rotate=\"7.5\">A</text>\n"
    "</svg>\n";

// The kernel's points are packed: their fields are read into aligned copies first.
void ExpectSamePoint(const Point& a, const Point& b, const std::string& what) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  EXPECT_EQ(ax, bx) << what;
  EXPECT_EQ(ay, by) << what;
}

// Every value the kernel holds for the object, compared exactly.
void ExpectSameObject(const ObjectCopy& a, const ObjectCopy& b, std::size_t index) {
  const std::string what = "object " + std::to_string(index);
  EXPECT_EQ(a.kind, b.kind) << what;
  EXPECT_EQ(a.attributes, b.attributes) << what;
  EXPECT_EQ(a.pen.style, b.pen.style) << what;
  EXPECT_EQ(a.pen.width, b.pen.width) << what;
  EXPECT_EQ(a.pen.colour, b.pen.colour) << what;
  EXPECT_EQ(a.brush.style, b.brush.style) << what;
  EXPECT_EQ(a.brush.colour, b.brush.colour) << what;
  EXPECT_EQ(a.brush.hatch, b.brush.hatch) << what;
  ASSERT_EQ(a.points.size(), b.points.size()) << what;
  for (std::size_t i = 0; i < a.points.size(); ++i)
    ExpectSamePoint(a.points[i], b.points[i], what + " point " + std::to_string(i));
  EXPECT_EQ(a.types, b.types) << what;
  ExpectSamePoint(a.first, b.first, what + " first corner");
  ExpectSamePoint(a.second, b.second, what + " second corner");
  ExpectSamePoint(a.centre, b.centre, what + " centre");
  ExpectSamePoint(a.position, b.position, what + " text position");
  EXPECT_EQ(a.radius, b.radius) << what;
  EXPECT_EQ(a.rx, b.rx) << what;
  EXPECT_EQ(a.ry, b.ry) << what;
  EXPECT_EQ(a.height, b.height) << what;
  EXPECT_EQ(a.text, b.text) << what;
  EXPECT_EQ(a.rasterPixels, b.rasterPixels) << what;
}

TEST(CommaLocale, BuildsTheDocumentTheCLocaleBuilds) {
  LoadedDocument reference(kDrawing);
  ASSERT_EQ(reference.result(), SUCCESS);
  Point lower{}, upper{};
  ASSERT_EQ(VectorKernel::GetDocumentBounds(reference.document(), &lower, &upper), SUCCESS);

  CommaLocale comma;
  ASSERT_TRUE(comma.active());
  LoadedDocument loaded(kDrawing);
  ASSERT_EQ(loaded.result(), SUCCESS);
  Point commaLower{}, commaUpper{};
  ASSERT_EQ(VectorKernel::GetDocumentBounds(loaded.document(), &commaLower, &commaUpper), SUCCESS);
  ExpectSamePoint(commaLower, lower, "lower bound");
  ExpectSamePoint(commaUpper, upper, "upper bound");

  const auto& expected = reference.objects();
  const auto& objects = loaded.objects();
  ASSERT_EQ(objects.size(), expected.size());
  for (std::size_t i = 0; i < objects.size(); ++i) ExpectSameObject(objects[i], expected[i], i);

  // And the values are the fractions of the file, not numbers cut at the point.
  const auto rects = loaded.OfKind(VectorKernel::kKindRectangle);
  ASSERT_FALSE(rects.empty());
  EXPECT_DOUBLE_EQ(rects[0].first.x, 10.75);
  EXPECT_DOUBLE_EQ(rects[0].second.y, -60.75);
  const auto circles = loaded.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_DOUBLE_EQ(circles[0].radius, 10.5);
  const auto texts = loaded.OfKind(VectorKernel::kKindText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_DOUBLE_EQ(texts[0].height, 12.5);
}

}  // namespace
