// Full drawing: nested viewports, symbols shown by use, the cascade of use copies, display and
// visibility. Geometry is checked on the objects the document draws (turned over: y up).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WholeLoad.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

const FilterOptions* Full() { return svgtest::FullDrawingOptions(); }

std::string Svg(const std::string& body, const std::string& size = "width=\"300\" height=\"200\"") {
  return svgtest::SvgDocument(body, size);
}

// The box of an object in SVG page terms (y down), from its corners or points.
struct Box {
  double minX, minY, maxX, maxY;
};

Box BoxOf(const ObjectCopy& o) {
  std::vector<VectorKernel::Point> points = o.points;
  if (o.kind == VectorKernel::kKindRectangle) points = {o.first, o.second};
  Box b{1e300, 1e300, -1e300, -1e300};
  for (const VectorKernel::Point& p : points) {
    const double x = p.x, y = -p.y;  // copied: the points are packed
    b.minX = std::min(b.minX, x);
    b.maxX = std::max(b.maxX, x);
    b.minY = std::min(b.minY, y);
    b.maxY = std::max(b.maxY, y);
  }
  return b;
}

void ExpectBox(const ObjectCopy& o, const Box& expected, const std::string& where) {
  const Box b = BoxOf(o);
  EXPECT_NEAR(b.minX, expected.minX, 1e-6) << where;
  EXPECT_NEAR(b.minY, expected.minY, 1e-6) << where;
  EXPECT_NEAR(b.maxX, expected.maxX, 1e-6) << where;
  EXPECT_NEAR(b.maxY, expected.maxY, 1e-6) << where;
}

// The one object `body` draws with full drawing.
ObjectCopy OnlyDrawn(const std::string& body, const std::string& size =
                                                  "width=\"300\" "
                                                  "height=\"200\"") {
  LoadedDocument doc(Svg(body, size), true, Full());
  EXPECT_EQ(doc.result(), SUCCESS) << body;
  const std::vector<ObjectCopy> drawn = doc.Drawn();
  EXPECT_EQ(drawn.size(), 1u) << body;
  return drawn.empty() ? ObjectCopy{} : drawn.front();
}

TEST(Viewports, NestedSvgFitsItsViewBoxIntoItsViewport) {
  struct Case {
    const char* svg;  // attributes of the nested svg holding a 10 x 10 rect at its origin
    Box box;
  } cases[] = {
      // Meet centres the uniform scale 2 in the wider viewport.
      {"x=\"10\" y=\"20\" width=\"40\" height=\"20\" viewBox=\"0 0 10 10\"", {20, 20, 40, 40}},
      {"x=\"10\" y=\"20\" width=\"40\" height=\"20\" viewBox=\"0 0 10 10\" "
       "preserveAspectRatio=\"none\"",
       {10, 20, 50, 40}},
      // Slice scales by 4 and aligns the bottom edges: the content hangs out above.
      {"x=\"10\" y=\"20\" width=\"40\" height=\"20\" viewBox=\"0 0 10 10\" "
       "preserveAspectRatio=\"xMaxYMax slice\"",
       {10, 0, 50, 40}},
      // The viewBox's origin moves to the viewport's corner.
      {"x=\"10\" y=\"20\" width=\"20\" height=\"20\" viewBox=\"-5 -5 10 10\"", {20, 30, 40, 50}},
      // Percentages of the root's viewport; without a viewBox only the place moves.
      {"x=\"10%\" y=\"25%\" width=\"50%\" height=\"50%\"", {30, 50, 40, 60}},
      // A nested svg in a nested svg: the scales compose.
      {"x=\"10\" y=\"10\" width=\"40\" height=\"40\" viewBox=\"0 0 20 20\"><svg width=\"10\" "
       "height=\"10\" viewBox=\"0 0 5 5\"",
       {10, 10, 50, 50}},
  };
  for (const Case& c : cases) {
    std::string body = std::string("<svg ") + c.svg + "><rect width=\"10\" height=\"10\"/></svg>";
    if (std::string(c.svg).find("<svg") != std::string::npos) body += "</svg>";
    ExpectBox(OnlyDrawn(body), c.box, c.svg);
  }
}

TEST(Viewports, PercentagesReferToTheNearestViewport) {
  struct Case {
    const char* body;
    const char* size;
    Box box;
  } cases[] = {
      // The root's viewBox, not its width and height, is the viewport of its user space.
      {"<rect width=\"50%\" height=\"10%\"/>",
       "width=\"300\" height=\"200\" viewBox=\"0 0 100 50\"",
       {0, 0, 50, 5}},
      // Inside a nested svg its viewBox is the reference, then scaled by 2.
      {"<svg width=\"80\" height=\"40\" viewBox=\"0 0 40 20\"><rect width=\"50%\" "
       "height=\"50%\"/></svg>",
       "width=\"300\" height=\"200\"",
       {0, 0, 40, 20}},
      // A used symbol's viewport is the use's size when it has no viewBox.
      {"<symbol id=\"s\"><rect width=\"50%\" height=\"50%\"/></symbol>"
       "<use xlink:href=\"#s\" x=\"5\" y=\"5\" width=\"60\" height=\"20\"/>",
       "width=\"300\" height=\"200\"",
       {5, 5, 35, 15}},
  };
  for (const Case& c : cases) ExpectBox(OnlyDrawn(c.body, c.size), c.box, c.body);
}

TEST(Viewports, UseSizesTheSymbolOrSvgItShows) {
  const std::string symbol =
      "<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></symbol>"
      "<svg id=\"v\" x=\"1\" y=\"2\" width=\"20\" height=\"20\" viewBox=\"0 0 10 10\">"
      "<rect width=\"10\" height=\"10\"/></svg></defs>";
  struct Case {
    const char* use;
    Box box;
  } cases[] = {
      {"xlink:href=\"#s\" x=\"10\" y=\"20\" width=\"30\" height=\"30\"", {10, 20, 40, 50}},
      // No size: 100% of the viewport (300 x 200), the square centred horizontally.
      {"xlink:href=\"#s\"", {50, 0, 250, 200}},
      {"xlink:href=\"#s\" width=\"40\" height=\"20\" transform=\"translate(5 5)\"",
       {15, 5, 35, 25}},
      // An svg keeps its own size and place unless the use gives a size.
      {"xlink:href=\"#v\" x=\"10\"", {11, 2, 31, 22}},
      {"xlink:href=\"#v\" x=\"10\" width=\"40\"", {21, 2, 41, 22}},
  };
  for (const Case& c : cases) ExpectBox(OnlyDrawn(symbol + "<use " + c.use + "/>"), c.box, c.use);
}

// Bodies and the number of objects each draws with full drawing.
struct DrawnCase {
  const char* body;
  std::size_t drawn;
};

void ExpectDrawnCounts(const DrawnCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    LoadedDocument doc(Svg(cases[i].body), true, Full());
    ASSERT_EQ(doc.result(), SUCCESS) << cases[i].body;
    EXPECT_EQ(doc.Drawn().size(), cases[i].drawn) << cases[i].body;
  }
}

TEST(Viewports, EmptyViewportsAndSymbolsInPlaceShowNothing) {
  const DrawnCase cases[] = {
      {"<symbol id=\"s\"><rect width=\"10\" height=\"10\"/></symbol>", 0},
      {"<symbol id=\"s\"><rect width=\"10\" height=\"10\"/></symbol><use xlink:href=\"#s\"/>", 1},
      {"<symbol id=\"s\"><rect width=\"10\" height=\"10\"/></symbol>"
       "<use xlink:href=\"#s\" width=\"0\" height=\"10\"/>",
       0},
      // What follows a nested svg of no size is shown again.
      {"<svg width=\"10\" height=\"0\"><rect width=\"9\" height=\"9\"/></svg>"
       "<rect width=\"9\" height=\"9\"/>",
       1},
  };
  ExpectDrawnCounts(cases, std::size(cases));
}

TEST(Viewports, DisplayNoneEndsTheSubtreeButNotAUseOfIt) {
  const DrawnCase cases[] = {
      {"<g display=\"none\"><rect width=\"9\" height=\"9\" display=\"inline\"/></g>", 0},
      {"<g style=\"display:none\"><g><rect width=\"9\" height=\"9\"/></g></g>", 0},
      // Referenced elements inherit from the use, not from their hidden parent.
      {"<defs display=\"none\"><rect id=\"r\" width=\"9\" height=\"9\"/></defs>"
       "<use xlink:href=\"#r\"/>",
       1},
      {"<g display=\"none\"><rect id=\"r\" width=\"9\" height=\"9\"/></g><use xlink:href=\"#r\"/>",
       1},
      {"<symbol id=\"s\" display=\"none\"><rect width=\"9\" height=\"9\"/></symbol>"
       "<use xlink:href=\"#s\"/>",
       1},
      // The element's own display and the use's do count.
      {"<defs><rect id=\"r\" width=\"9\" height=\"9\" display=\"none\"/></defs>"
       "<use xlink:href=\"#r\"/>",
       0},
      {"<defs><rect id=\"r\" width=\"9\" height=\"9\"/></defs><use xlink:href=\"#r\" "
       "display=\"none\"/>",
       0},
      {"<defs><g id=\"g\"><rect width=\"9\" height=\"9\"/><rect width=\"9\" height=\"9\" "
       "display=\"none\"/></g></defs><g display=\"none\"><use xlink:href=\"#g\"/></g>"
       "<use xlink:href=\"#g\"/>",
       1},
  };
  ExpectDrawnCounts(cases, std::size(cases));
}

TEST(Viewports, VisibilityIsInheritedAndOverridden) {
  const DrawnCase cases[] = {
      {"<g visibility=\"hidden\"><rect width=\"9\" height=\"9\"/>"
       "<rect width=\"9\" height=\"9\" visibility=\"visible\"/></g>",
       1},
      {"<g visibility=\"collapse\"><rect width=\"9\" height=\"9\"/></g>", 0},
      // A copy takes the use's visibility, not that of its own hidden parent.
      {"<g visibility=\"hidden\"><rect id=\"r\" width=\"9\" height=\"9\"/></g>"
       "<use xlink:href=\"#r\"/>",
       1},
      {"<rect id=\"r\" width=\"9\" height=\"9\"/><use xlink:href=\"#r\" visibility=\"hidden\"/>",
       1},
  };
  ExpectDrawnCounts(cases, std::size(cases));
}

TEST(Viewports, UseCopiesInheritFromTheUseAlone) {
  LoadedDocument doc(Svg("<g stroke=\"red\" fill=\"red\"><rect id=\"r\" width=\"9\" height=\"9\"/>"
                         "</g><g fill=\"blue\"><use xlink:href=\"#r\" x=\"20\"/></g>"),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::vector<ObjectCopy> drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  const ObjectCopy& copy = drawn[1];
  EXPECT_EQ(copy.brush.colour, 0xFF0000u);  // blue, 0x00BBGGRR
  EXPECT_EQ(copy.pen.style & VectorKernel::kPenStyleMask, VectorKernel::kPenNone);
  ASSERT_TRUE(copy.hasExtension);
  EXPECT_EQ(copy.extension.pen.style & VectorKernel::kPenStyleMask, VectorKernel::kPenNone);
}

// Without full drawing the specified filter stays as it was: nested viewBoxes are not used, a
// use of a symbol makes nothing, and a copy's unset properties fall back to its own ancestors.
TEST(Viewports, TheSpecifiedFilterKeepsItsWays) {
  LoadedDocument nested(
      Svg("<svg x=\"10\" y=\"20\" width=\"40\" height=\"20\" "
          "viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\"/></svg>"));
  ASSERT_EQ(nested.result(), SUCCESS);
  ASSERT_EQ(nested.Drawn().size(), 1u);
  ExpectBox(nested.Drawn()[0], {10, 20, 20, 30}, "nested svg");

  LoadedDocument symbol(
      Svg("<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
          "height=\"10\"/></symbol></defs><use xlink:href=\"#s\"/>"));
  ASSERT_EQ(symbol.result(), SUCCESS);
  EXPECT_TRUE(symbol.Drawn().empty());

  LoadedDocument copy(
      Svg("<g stroke=\"red\"><rect id=\"r\" width=\"9\" height=\"9\"/></g>"
          "<use xlink:href=\"#r\" x=\"20\"/>"));
  ASSERT_EQ(copy.result(), SUCCESS);
  ASSERT_EQ(copy.Drawn().size(), 2u);
  EXPECT_NE(copy.Drawn()[1].pen.style & VectorKernel::kPenStyleMask, VectorKernel::kPenNone);
}

// The root's transform moves its box on the page (page pixels, about the box's centre unless
// transform-origin says otherwise); the page keeps its view box and the content moves in user
// space, here scaled by 2 onto the page.
TEST(Viewports, TheRootsTransformMovesItsBoxOnThePage) {
  struct Case {
    const char* root;  // transform attributes of the root
    Box box;           // a 10 x 10 rect at the user space's origin, in user space
  } cases[] = {
      {"transform=\"translate(10 0)\"", {5, 0, 15, 10}},
      {"transform=\"scale(2)\"", {-75, -50, -55, -30}},
      {"transform=\"scale(2)\" style=\"transform-origin: 0 0\"", {0, 0, 20, 20}},
      {"transform=\"scale(2)\" transform-origin=\"100% 100%\"", {-150, -100, -130, -80}},
  };
  const FilterOptions* options = svgtest::LenientFullDrawingOptions();
  for (const Case& c : cases) {
    const std::string size =
        std::string("width=\"300\" height=\"200\" viewBox=\"0 0 150 100\" ") + c.root;
    LoadedDocument doc(Svg("<rect width=\"10\" height=\"10\"/>", size), true, options);
    ASSERT_EQ(doc.result(), SUCCESS) << c.root;
    ASSERT_EQ(doc.Drawn().size(), 1u) << c.root;
    ExpectBox(doc.Drawn()[0], c.box, c.root);
  }
}

}  // namespace
