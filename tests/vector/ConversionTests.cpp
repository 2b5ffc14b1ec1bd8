// Conversions to point lists with point types, and the pen and brush summaries.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "VectorFixtures.h"

namespace vktest {
namespace {

// Turns curved shapes into lists of points with one type byte per point, reduces pens and brushes
// to small summary records, and compares the results with expected values. Plain shapes go
// straight from their description to ObjectToPath. Splines need a document and are converted
// inside an enumeration callback. Each converted path owns arrays that must be read or copied
// before FreePath gives them back. This helper makes such a copy, so that types can be compared as
// vectors.
std::vector<std::uint8_t> Types(const vk::PathData& path) {
  return std::vector<std::uint8_t>(path.types, path.types + path.count);
}

// The number of types follows from the sweep: each cubic adds three entries and covers at most a
// quarter turn in these cases. A sweep of 90 gives 1 + 3 = 4 entries, and 180 in either direction
// gives 1 + 6 = 7.
TEST(VectorConversions, ShapesBecomeMovesAndCubicPieces) {
  vk::CircleDesc circle = Circle(P(0, 0), 10);
  vk::EllipseDesc ellipse = Ellipse(P(0, 0), 4, 2);
  vk::ArcDesc quarter = Arc(vk::kKindArc, P(0, 0), 10, 5, 0, 90);
  vk::ArcDesc backwards = Arc(vk::kKindArc, P(0, 0), 10, 10, 0, -180);
  // A sweep of 100 is just over a quarter, so it takes two cubics. The second radius of 0 does not
  // make this kind fail or collapse.
  vk::ArcDesc circular = Arc(vk::kKindCircularArc, P(0, 0), 10, 0, 0, 100);
  vk::ChordDesc chord = Chord(vk::kKindChord, P(0, 0), 10, 10, 0, 90);
  // The pie has one entry more than the chord, because its figure starts with a move and a line
  // before the arc's cubic.
  vk::ChordDesc pie = Chord(vk::kKindPie, P(0, 0), 10, 10, 0, 90);
  using T = std::vector<std::uint8_t>;
  // A full turn is one move and four cubics, 1 + 4 * 3 = 13 entries. The last is 5 instead of 4
  // because that point also closes the figure.
  const T closedFigure = {6, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5};
  struct Case {
    const char* what;
    const void* desc;
    T types;
  } cases[] = {
      {"circle", &circle, closedFigure},
      {"ellipse", &ellipse, closedFigure},
      {"quarter arc", &quarter, {6, 4, 4, 4}},
      {"half arc backwards", &backwards, {6, 4, 4, 4, 4, 4, 4}},
      {"circular arc over 90", &circular, {6, 4, 4, 4, 4, 4, 4}},
      {"chord", &chord, {6, 4, 4, 5}},
      {"pie", &pie, {6, 2, 4, 4, 5}},
  };
  for (const Case& c : cases) {
    vk::PathData path{};
    // This has to stop the test on failure, since Types reads as many bytes as the path's count
    // says.
    ASSERT_EQ(vk::ObjectToPath(c.desc, &path), SUCCESS) << c.what;
    EXPECT_EQ(Types(path), c.types) << c.what;
    IgnoreCleanupResult(vk::FreePath(&path));
  }
}

TEST(VectorConversions, ArcsRunCounterClockwiseFromTheStartAngle) {
  vk::ArcDesc arc = Arc(vk::kKindArc, P(100, 50), 10, 5, 90, 90);
  vk::PathData path{};
  ASSERT_EQ(vk::ObjectToPath(&arc, &path), SUCCESS);
  ASSERT_EQ(path.count, 4);
  EXPECT_NEAR(D(path.points[0].x), 100, 1e-9);  // (cx + rx cos 90, cy + ry sin 90)
  EXPECT_NEAR(D(path.points[0].y), 55, 1e-9);
  EXPECT_NEAR(D(path.points[3].x), 90, 1e-9);
  EXPECT_NEAR(D(path.points[3].y), 50, 1e-9);
  // The cubic stays on the ellipse at its middle.
  auto mid = [&](int axis) {
    const vk::Point* p = path.points;
    auto c = [&](int i) { return axis == 0 ? p[i].x : p[i].y; };
    // A cubic at its half-way parameter is (p0 + 3 p1 + 3 p2 + p3) / 8.
    return (c(0) + 3 * c(1) + 3 * c(2) + c(3)) / 8;
  };
  // The middle of 90 to 180 degrees is 135, so x is 100 - 7.07 = 92.93 and y is 50 + 3.54 = 53.54.
  // The tolerance is wider here because a cubic only approximates an ellipse.
  EXPECT_NEAR(mid(0), 100 - 10 * std::cos(std::numbers::pi / 4), 0.01);
  EXPECT_NEAR(mid(1), 50 + 5 * std::sin(std::numbers::pi / 4), 0.01);
  IgnoreCleanupResult(vk::FreePath(&path));
}

TEST(VectorConversions, OtherKindsAreRefused) {
  vk::RectDesc rect = Rect(P(0, 0), P(1, 1));
  vk::PathData path{};
  EXPECT_EQ(vk::ObjectToPath(&rect, &path), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::ObjectToPath(nullptr, &path), ERROR_INV_PARAMETER);
}

TEST(VectorConversions, SplinesConvertOnlyDuringTheirCallback) {
  Doc doc;
  std::vector<vk::Point> pts = {P(0, 0), P(10, 10), P(20, 0)};
  vk::PolylineDesc open = Polyline(vk::kKindOpenSpline, pts);
  vk::PolylineDesc closed = Polyline(vk::kKindClosedSpline, pts);
  doc.Add(&open);
  doc.Add(&closed);
  vk::PathData path{};
  // No enumeration is running, so the document has no current object to convert.
  EXPECT_EQ(vk::ConvertObjectToPath(doc.get(), &path), ERROR_INV_PARAMETER);
  struct Result {
    std::vector<std::vector<std::uint8_t>> types;
    std::vector<vk::Point> ends;
  } result;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the results
  // travel through the user pointer.
  auto callback = [](vk::Document* document, const vk::EnumDescriptor*, void* user) {
    auto* r = static_cast<Result*>(user);
    vk::PathData converted{};
    if (vk::ConvertObjectToPath(document, &converted) != SUCCESS) return -1;
    r->types.push_back(Types(converted));
    // The end point is copied by value before the path is freed.
    r->ends.push_back(converted.points[converted.count - 1]);
    IgnoreCleanupResult(vk::FreePath(&converted));
    return 1;
  };
  ASSERT_EQ(vk::EnumObjects(doc.get(), callback, &result, 0), SUCCESS);
  using T = std::vector<std::uint8_t>;
  // Three points make two cubics when open, 1 + 2 * 3 = 7 types, and three when closed, 10 types.
  // The results stand in the order in which the splines were added.
  EXPECT_EQ(result.types[0], (T{6, 4, 4, 4, 4, 4, 4}));           // through all three points
  EXPECT_EQ(result.types[1], (T{6, 4, 4, 4, 4, 4, 4, 4, 4, 5}));  // back to the first, closed
  EXPECT_EQ(D(result.ends[0].x), 20);
  EXPECT_EQ(D(result.ends[1].x), 0);
}

TEST(VectorConversions, PenAndBrushSummaries) {
  vk::Pen pen = MakePen(kRed, 4, vk::kPenDash | vk::kPenCapFlat);
  vk::LogPen logPen{};
  ASSERT_EQ(vk::PenToLogPen(&pen, &logPen), SUCCESS);
  EXPECT_EQ(logPen.style, vk::kPenDash | vk::kPenCapFlat);
  EXPECT_EQ(logPen.widthX, 4);
  EXPECT_EQ(logPen.colour, kRed);
  struct Case {
    vk::Brush brush;
    std::int32_t style;
    std::uint32_t colour;
    std::int32_t hatch;
  } cases[] = {
      {MakeBrush(kGreen), vk::kBrushSolid, kGreen, 0},
      {MakeBrush(kBlue, vk::kBrushHatched, vk::kHatchCross), vk::kBrushHatched, kBlue, 4},
      {Gradient(kRed, kBlue, vk::kGradientRadial), vk::kBrushSolid, kRed, 0},
  };
  for (const Case& c : cases) {
    vk::LogBrush logBrush{};
    ASSERT_EQ(vk::BrushToLogBrush(&c.brush, &logBrush), SUCCESS);
    EXPECT_EQ(logBrush.style, c.style);
    EXPECT_EQ(logBrush.colour, c.colour);
    EXPECT_EQ(logBrush.hatch, c.hatch);
  }
}

}  // namespace
}  // namespace vktest
