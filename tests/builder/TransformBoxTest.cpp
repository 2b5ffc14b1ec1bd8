// transform-box under lenient reading and full drawing: the reference box of transform-origin
// for stroke-box (and border-box) grown by the stroke, and fill-box (and content-box) of
// groups and uses measured from their children, texts from their glyph cells, nested
// viewports from their rectangles and switches from the child they show.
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

// The top left corner of everything `body` draws but text and paths, in SVG coordinates (y
// down): the shapes beside a text show where the text's box put the origin.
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
    // A text's objects (its records and the path the build gives it) follow its glyphs' ink.
    if (o.kind == VectorKernel::kKindText || o.kind == VectorKernel::kKindPath) continue;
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
      // A text's box is its glyph cells: one starting left of the rect moves the group's corner
      // there (x 10), and its cells stand above the baseline (y 60) by less than 40.
      {"<g" + half +
           "fill-box\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"20\"/>"
           "<text x=\"10\" y=\"60\" font-size=\"10\">a</text></g>",
       {15, 20}},
      // The text's box is its own, whatever the group's: a dx moves it with the characters.
      {"<g" + half +
           "fill-box\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"20\"/>"
           "<text x=\"0\" dx=\"6\" y=\"60\" font-size=\"10\">a</text></g>",
       {13, 20}},
      // A vertical text is not measured: the group takes the view box.
      {"<g" + half +
           "fill-box\"><rect x=\"20\" y=\"20\" width=\"30\" height=\"20\"/>"
           "<text x=\"60\" y=\"60\" writing-mode=\"tb\">a</text></g>",
       {10, 10}},
      // A nested svg's box is its viewport, whatever its content draws.
      {"<svg x=\"20\" y=\"40\" width=\"60\" height=\"40\" viewBox=\"0 0 6 4\"" + half +
           "fill-box\"><rect x=\"2\" y=\"1\" width=\"2\" height=\"2\"/></svg>",
       {20 + 20 / 2.0, 40 + 10 / 2.0}},
      // A group holding one takes the viewport's rectangle as the svg's part.
      {"<g" + half +
           "fill-box\"><rect x=\"30\" y=\"50\" width=\"10\" height=\"10\"/>"
           "<svg x=\"20\" y=\"40\" width=\"60\" height=\"40\"/></g>",
       {25, 45}},
      // A switch's box is the box of the child it shows (not the first, in French).
      {"<switch" + half +
           "fill-box\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
           "systemLanguage=\"fr\"/><rect x=\"20\" y=\"30\" width=\"10\" height=\"10\"/>"
           "</switch>",
       {20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Corner corner = TopLeftOfDrawing(c.body);
    EXPECT_NEAR(corner.x, c.corner.x, 1e-6);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-6);
  }
}

}  // namespace
