// transform-box under lenient reading and full drawing: the reference box of transform-origin
// for stroke-box (and border-box) grown by the stroke, and fill-box (and content-box) of
// groups and uses measured from their children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "WholeLoad.h"

namespace {

using svgtest::LenientFullDrawingOptions;
using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

struct Corner {
  double x, y;
};

// The top left corner of everything `body` draws, in SVG coordinates (y down).
Corner TopLeftOfDrawing(const std::string& body) {
  LoadedDocument doc(svgtest::SvgDocument(body, "width=\"200\" height=\"200\""), true,
                     LenientFullDrawingOptions());
  EXPECT_EQ(doc.result(), SUCCESS);
  double x = std::numeric_limits<double>::infinity(), turnedY = -x;
  // By value: the kernel's points are packed, and std::min would bind to a misaligned double.
  auto add = [&](const VectorKernel::Point& p) {
    const double px = p.x, py = p.y;
    x = std::min(x, px);
    turnedY = std::max(turnedY, py);
  };
  for (const ObjectCopy& o : doc.Drawn()) {
    if (o.kind == VectorKernel::kKindRectangle) {
      add(o.first);
      add(o.second);
    }
    for (const VectorKernel::Point& p : o.points) add(p);
  }
  return {x, -turnedY};
}

// Each body is drawn scaled by half about its box's top left corner (origin 0 0) unless it
// gives another origin: where the drawing's corner lands tells which box was taken.
TEST(TransformBox, ReferenceBoxesOfShapesGroupsAndUses) {
  const std::string half =
      " transform=\"scale(0.5)\" style=\"transform-origin: 0 0; transform-box: ";
  struct Case {
    std::string body;
    Corner corner;
  } cases[] = {
      // The stroke box of a rect is its fill box grown by half the stroke on every side.
      {"<rect x=\"20\" y=\"20\" width=\"40\" height=\"20\" stroke=\"black\" stroke-width=\"10\"" +
           half + "stroke-box\"/>",
       {17.5, 17.5}},
      {"<rect x=\"20\" y=\"20\" width=\"40\" height=\"20\" stroke=\"black\" stroke-width=\"10\"" +
           half + "border-box\"/>",
       {17.5, 17.5}},
      {"<rect x=\"20\" y=\"20\" width=\"40\" height=\"20\" stroke=\"black\" stroke-width=\"10\"" +
           half + "content-box\"/>",
       {20, 20}},
      // Without a stroke the stroke box is the fill box.
      {"<rect x=\"20\" y=\"20\" width=\"40\" height=\"20\"" + half + "stroke-box\"/>", {20, 20}},
      // A polyline's butt ends reach half the width along their normals: 5 / sqrt(2) to the left.
      {"<polyline points=\"20,20 60,60 100,20\" fill=\"none\" stroke=\"black\" "
       "stroke-width=\"10\"" +
           half + "stroke-box\"/>",
       {20 - 2.5 / std::sqrt(2.0), 20 - 2.5 / std::sqrt(2.0)}},
      // A group's fill box is the union of its children's, a child's own transform and origin
      // taken into account (the rotated square stays where it stands).
      {"<g" + half +
           "fill-box\"><rect x=\"20\" y=\"30\" width=\"30\" height=\"20\"/>"
           "<rect x=\"60\" y=\"20\" width=\"20\" height=\"20\" transform=\"rotate(90)\" "
           "style=\"transform-box: fill-box; transform-origin: center\"/></g>",
       {20, 20}},
      // A use's box is its target's in the space its x and y move, which act inside the
      // transform: turned about (30, 30), the copy's corner (30, 25) goes to (30, 27.5).
      {"<defs><rect id=\"r\" x=\"20\" y=\"20\" width=\"10\" height=\"10\"/></defs>"
       "<use href=\"#r\" x=\"10\" y=\"5\" transform=\"scale(0.5)\" "
       "style=\"transform-box: fill-box; transform-origin: 100% 100%\"/>",
       {30, 27.5}},
      // A text is measured only once built: the group takes the view box.
      {"<g" + half +
           "fill-box\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"20\"/>"
           "<text x=\"60\" y=\"60\">a</text></g>",
       {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Corner corner = TopLeftOfDrawing(c.body);
    EXPECT_NEAR(corner.x, c.corner.x, 1e-6);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-6);
  }
}

}  // namespace
