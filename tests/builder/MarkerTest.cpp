// Markers under full drawing: where the vertices of a shape are and which way they point, and
// how a whole load places, scales and clips the copies of a marker's children.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WholeLoad.h"
#include "builder/Markers.h"
#include "grammar/PathData.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

struct Expected {
  double x, y, angle;
  MarkerRole role;
};

constexpr MarkerRole S = MarkerRole::kStart;
constexpr MarkerRole M = MarkerRole::kMid;
constexpr MarkerRole E = MarkerRole::kEnd;

// Angles compared modulo 360 degrees.
double AngleDistance(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

void ExpectVertices(const MarkerList<MarkerVertex>& got, const std::vector<Expected>& want,
                    const std::string& where) {
  ASSERT_EQ(got.count(), static_cast<std::int32_t>(want.size())) << where;
  for (std::int32_t i = 0; i < got.count(); ++i) {
    const Expected& w = want[static_cast<std::size_t>(i)];
    EXPECT_NEAR(got[i].x, w.x, 1e-9) << where << " vertex " << i;
    EXPECT_NEAR(got[i].y, w.y, 1e-9) << where << " vertex " << i;
    EXPECT_LT(AngleDistance(got[i].angle, w.angle), 1e-6)
        << where << " vertex " << i << " angle " << got[i].angle;
    EXPECT_EQ(got[i].role, w.role) << where << " vertex " << i;
  }
}

TEST(MarkerVertices, PathDataPointsAsSvgTurnsMarkers) {
  struct Case {
    const char* d;
    std::vector<Expected> vertices;
  } cases[] = {
      // Joins bisect the incoming and outgoing directions; the ends follow the path.
      {"M0 0 L10 0 L10 10", {{0, 0, 0, S}, {10, 0, 45, M}, {10, 10, 90, E}}},
      {"m0 0 h10 v10", {{0, 0, 0, S}, {10, 0, 45, M}, {10, 10, 90, E}}},
      // A reversal bisects to a right angle of the incoming direction.
      {"M0 0 L10 0 L0 0", {{0, 0, 0, S}, {10, 0, 90, M}, {0, 0, 180, E}}},
      // Both ends of a closed subpath bisect the closing segment and the first one.
      {"M0 0 L10 0 L10 10 Z",
       {{0, 0, -67.5, S}, {10, 0, 45, M}, {10, 10, 157.5, M}, {0, 0, -67.5, E}}},
      // A zero-length segment stands aside: both its ends turn between its neighbours.
      {"M0 0 L10 0 L10 0 L10 10", {{0, 0, 0, S}, {10, 0, 45, M}, {10, 0, 45, M}, {10, 10, 90, E}}},
      {"M5 5 L5 5 L5 15", {{5, 5, 90, S}, {5, 5, 90, M}, {5, 15, 90, E}}},
      // An already closed figure: the closepath has no length of its own.
      {"M0 0 L10 0 L0 10 L0 0 Z",
       {{0, 0, -45, S}, {10, 0, 67.5, M}, {0, 10, 202.5, M}, {0, 0, -45, M}, {0, 0, -45, E}}},
      // Each moveto is a vertex; an open subpath ends along its last segment.
      {"M0 0 L10 0 M20 0 L20 10", {{0, 0, 0, S}, {10, 0, 0, M}, {20, 0, 90, M}, {20, 10, 90, E}}},
      // Curves point along their control polygons, skipping coincident control points.
      {"M0 0 C0 10 10 10 10 0", {{0, 0, 90, S}, {10, 0, -90, E}}},
      {"M0 0 C0 0 10 10 10 0", {{0, 0, 45, S}, {10, 0, -90, E}}},
      {"M0 0 Q10 0 10 10 T20 20", {{0, 0, 0, S}, {10, 10, 90, M}, {20, 20, 0, E}}},
      // A clockwise half circle over the top starts upwards and ends downwards.
      {"M0 0 A10 10 0 0 1 20 0", {{0, 0, -90, S}, {20, 0, 90, E}}},
      {"M0 0 A10 10 0 0 0 20 0", {{0, 0, 90, S}, {20, 0, -90, E}}},
      // A lone moveto draws nothing and is not marked.
      {"M5 5", {}},
  };
  for (const Case& c : cases) {
    PathSegmentList d{};
    ASSERT_EQ(ParsePathData(c.d, &d), SUCCESS) << c.d;
    MarkerList<MarkerVertex> vertices;
    EXPECT_EQ(PathMarkerVertices(d, &vertices), SUCCESS) << c.d;
    ExpectVertices(vertices, c.vertices, c.d);
    FreePathSegmentList(&d);
  }
}

TEST(MarkerVertices, APolygonEndsWhereItBegan) {
  const PointPair points[] = {{0, 0}, {10, 0}, {10, 10}};
  MarkerList<MarkerVertex> polygon, polyline;
  ASSERT_EQ(PointMarkerVertices(points, 3, true, &polygon), SUCCESS);
  ASSERT_EQ(PointMarkerVertices(points, 3, false, &polyline), SUCCESS);
  ExpectVertices(polygon, {{0, 0, -67.5, S}, {10, 0, 45, M}, {10, 10, 157.5, M}, {0, 0, -67.5, E}},
                 "polygon");
  ExpectVertices(polyline, {{0, 0, 0, S}, {10, 0, 45, M}, {10, 10, 90, E}}, "polyline");
}

// ---------------------------------------------------------------------------------------------
// Whole loads

const FilterOptions* Full() { return svgtest::FullDrawingOptions(); }

std::string Svg(const std::string& body) {
  return svgtest::SvgDocument(body, "width=\"200\" height=\"200\"");
}

// A 10 by 10 square marker (by default with its centre as reference point), at the end of a line
// that points down (90 degrees) with stroke width 2.
std::string SquareAtLineEnd(const std::string& markerAttributes, const std::string& lineBody) {
  const bool ownReference = markerAttributes.find("refX") != std::string::npos;
  return Svg("<defs><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" " +
             std::string(ownReference ? "" : "refX=\"5\" refY=\"5\" ") + markerAttributes +
             "><rect width=\"10\" height=\"10\" fill=\"red\"/></marker></defs>"
             "<line x1=\"50\" y1=\"0\" x2=\"50\" y2=\"100\" stroke=\"black\" stroke-width=\"2\" " +
             lineBody + "/>");
}

// The objects a load draws: those its records draw but for the ones their extension hides (a
// marker's content where it stands).
std::vector<ObjectCopy> DrawnOf(const std::string& svg, const FilterOptions* options) {
  LoadedDocument doc(svg, true, options);
  EXPECT_EQ(doc.result(), SUCCESS);
  std::vector<ObjectCopy> drawn;
  for (const ObjectCopy& o : doc.Drawn())
    if (!o.hasExtension || !(o.extension.flags & VectorKernel::kExtensionHidden))
      drawn.push_back(o);
  return drawn;
}

// The corners of a drawn polygon in SVG user space (the kernel's y axis points up).
std::vector<std::pair<double, double>> Corners(const ObjectCopy& o) {
  std::vector<std::pair<double, double>> out;
  for (const VectorKernel::Point& p : o.points) {
    const double x = p.x, y = p.y;  // copied out of the packed point
    out.emplace_back(x, -y);
  }
  return out;
}

void ExpectCorners(const ObjectCopy& o, const std::vector<std::pair<double, double>>& want,
                   const std::string& where) {
  const auto got = Corners(o);
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << where << " corner " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-6) << where << " corner " << i;
  }
}

TEST(MarkerInstances, PlacedTurnedAndScaledByTheStrokeWidth) {
  struct Case {
    const char* marker;
    std::vector<std::pair<double, double>> corners;
  } cases[] = {
      // orient auto turns the square by 90 degrees; strokeWidth units double it.
      {"orient=\"auto\"", {{60, 90}, {60, 110}, {40, 110}, {40, 90}}},
      {"orient=\"auto\" markerUnits=\"userSpaceOnUse\"",
       {{55, 95}, {55, 105}, {45, 105}, {45, 95}}},
      // Without orient the square stays upright.
      {"", {{40, 90}, {60, 90}, {60, 110}, {40, 110}}},
      // A viewBox twice the viewport halves the content (the stroke width doubles it again);
      // refX and refY are in the viewBox's units.
      {"viewBox=\"0 0 20 20\" refX=\"10\" refY=\"10\"", {{40, 90}, {50, 90}, {50, 100}, {40, 100}}},
  };
  for (const Case& c : cases) {
    const std::vector<ObjectCopy> drawn =
        DrawnOf(SquareAtLineEnd(c.marker, "marker-end=\"url(#m)\""), Full());
    ASSERT_EQ(drawn.size(), 2u) << c.marker;  // the line, then the marker's square
    EXPECT_EQ(drawn[1].kind, VectorKernel::kKindPolygon) << c.marker;
    ExpectCorners(drawn[1], c.corners, c.marker);
    EXPECT_TRUE(drawn[1].hasExtension) << c.marker;
    EXPECT_EQ(drawn[1].clips.size(), 1u) << c.marker;  // the marker's viewport
  }
}

TEST(MarkerInstances, PercentagesInsideReferToTheMarkersViewBox) {
  const std::vector<ObjectCopy> drawn =
      DrawnOf(Svg("<marker id=\"m\" viewBox=\"0 0 20 20\" markerWidth=\"10\" markerHeight=\"10\" "
                  "markerUnits=\"userSpaceOnUse\"><rect width=\"50%\" height=\"25%\"/></marker>"
                  "<line x1=\"50\" y1=\"0\" x2=\"50\" y2=\"100\" stroke=\"black\" "
                  "marker-end=\"url(#m)\"/>"),
              Full());
  ASSERT_EQ(drawn.size(), 2u);
  // 10 by 5 in the viewBox, halved into the viewport.
  ExpectCorners(drawn[1], {{50, 100}, {55, 100}, {55, 102.5}, {50, 102.5}}, "percentages");
}

TEST(MarkerInstances, OverflowDecidesWhetherTheViewportClips) {
  struct Case {
    const char* marker;
    bool clipped;
  } cases[] = {
      {"overflow=\"visible\"", false},
      {"overflow=\"auto\"", false},
      {"overflow=\"scroll\"", true},
      {"style=\"fill:red; overflow : Visible !important\"", false},
      // The style attribute wins over the attribute.
      {"overflow=\"visible\" style=\"overflow:hidden\"", true},
      {"overflow=\"hidden\" style=\"overflow:visible\"", false},
  };
  for (const Case& c : cases) {
    const std::vector<ObjectCopy> drawn =
        DrawnOf(SquareAtLineEnd(c.marker, "marker-end=\"url(#m)\""), Full());
    ASSERT_EQ(drawn.size(), 2u) << c.marker;
    EXPECT_EQ(drawn[1].clips.empty(), !c.clipped) << c.marker;
  }
}

// The records' clip paths only unite: there a shape's clip path takes the place of the viewport.
TEST(MarkerInstances, TheRecordsClipMarkersByTheShapesClipPathInsteadOfTheirViewport) {
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
      "height=\"200\"><defs><clipPath id=\"c\"><rect width=\"200\" height=\"102\"/>"
      "</clipPath><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refX=\"5\" "
      "refY=\"5\"><rect width=\"10\" height=\"10\"/><rect width=\"4\" height=\"4\" "
      "clip-path=\"url(#c)\"/><circle cx=\"5\" cy=\"5\" r=\"2\"/></marker></defs>"
      "<line x1=\"50\" x2=\"50\" y2=\"100\" stroke=\"black\" stroke-width=\"2\" "
      "marker-end=\"url(#m)\" clip-path=\"url(#c)\"/></svg>\n";
  const std::vector<ObjectCopy> clipped = DrawnOf(svg, Full());
  ASSERT_EQ(clipped.size(), 4u);  // the line and the marker's three children
  ASSERT_FALSE(clipped[0].clips.empty());
  for (std::size_t i = 1; i < clipped.size(); ++i)
    EXPECT_EQ(clipped[i].clips.size(), clipped[0].clips.size()) << "copy " << i;
  EXPECT_EQ(clipped[1].clips, clipped[0].clips);  // the line's clip, not the viewport's
  // The line's clip comes back after the child with a clip path of its own.
  EXPECT_NE(clipped[3].clips, clipped[0].clips);  // copies of the same clip path, added again
}

// The drawn objects of a loaded document, as DrawnOf keeps them.
std::vector<ObjectCopy> Shown(const LoadedDocument& doc) {
  std::vector<ObjectCopy> drawn;
  for (const ObjectCopy& o : doc.Drawn())
    if (!o.hasExtension || !(o.extension.flags & VectorKernel::kExtensionHidden))
      drawn.push_back(o);
  return drawn;
}

struct ClipGroupShape {
  std::int32_t parent = -1;
  std::vector<std::pair<double, double>> corners;  // of its one path, in SVG user space
};

ClipGroupShape ClipGroupOf(VectorKernel::Document* doc, std::int32_t id) {
  ClipGroupShape shape;
  std::int32_t paths = 0;
  EXPECT_EQ(VectorKernel::GetClipGroup(doc, id, &shape.parent, &paths), SUCCESS);
  EXPECT_EQ(paths, 1);
  if (paths != 1) return shape;
  VectorKernel::PathData path{};
  EXPECT_EQ(VectorKernel::GetClipGroupPath(doc, id, 0, &path, nullptr), SUCCESS);
  for (std::int32_t i = 0; i < path.count; ++i) {
    const double x = path.points[i].x, y = path.points[i].y;  // copied out of the packed point
    shape.corners.emplace_back(x, -y);
  }
  EXPECT_EQ(VectorKernel::FreePath(&path), SUCCESS);
  return shape;
}

// Under full drawing an instance is drawn inside a clip group: its viewport's rectangle inside
// the clip group of the shape it marks, so that both clip it; the records keep their clip paths.
TEST(MarkerInstances, TheViewportClipsInsideTheShapesOwnClip) {
  struct Case {
    const char* marker;
    const char* line;
    bool viewport;   // the instance has a clip group of its own for its viewport
    bool shapeClip;  // the line has a clip group
  } cases[] = {
      {"", "clip-path=\"url(#c)\"", true, true},
      {"overflow=\"visible\"", "clip-path=\"url(#c)\"", false, true},
      {"", "", true, false},
      {"overflow=\"visible\"", "", false, false},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.marker) + " / " + c.line;
    const std::string svg =
        Svg("<defs><clipPath id=\"c\"><rect width=\"200\" height=\"102\"/></clipPath>"
            "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refX=\"5\" refY=\"5\" " +
            std::string(c.marker) +
            "><rect width=\"10\" height=\"10\"/></marker></defs>"
            "<line x1=\"50\" x2=\"50\" y2=\"100\" stroke=\"black\" stroke-width=\"2\" "
            "marker-end=\"url(#m)\" " +
            c.line + "/>");
    LoadedDocument doc(svg, true, Full());
    ASSERT_EQ(doc.result(), SUCCESS) << where;
    const std::vector<ObjectCopy> drawn = Shown(doc);
    ASSERT_EQ(drawn.size(), 2u) << where;
    const std::int32_t shape = drawn[0].extension.clipGroup;
    const std::int32_t instance = drawn[1].extension.clipGroup;
    EXPECT_EQ(shape != 0, c.shapeClip) << where;
    if (!c.viewport) {
      EXPECT_EQ(instance, shape) << where;
    } else {
      ASSERT_NE(instance, 0) << where;
      EXPECT_NE(instance, shape) << where;
      const ClipGroupShape group = ClipGroupOf(doc.document(), instance);
      EXPECT_EQ(group.parent, shape) << where;
      // The 10 by 10 viewport scaled by the stroke width, centred on the line's end.
      ASSERT_EQ(group.corners.size(), 5u) << where;
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(group.corners[i].first - 50), 10, 1e-9) << where << " " << i;
        EXPECT_NEAR(std::fabs(group.corners[i].second - 100), 10, 1e-9) << where << " " << i;
      }
    }
    // A clip group takes the place of the records' clip paths, which stay as they were.
    EXPECT_EQ((drawn[1].extension.flags & VectorKernel::kExtensionClipGroupsOnly) != 0,
              instance != 0)
        << where;
    EXPECT_EQ(drawn[1].clips.empty(), !c.viewport && !c.shapeClip) << where;
  }
}

// The content's own clips are made inside the instance's, and nested instances inside the one
// of the instance whose shape they mark.
TEST(MarkerInstances, ClipsInsideAnInstanceNestInItsClipGroup) {
  const std::string svg = Svg(
      "<defs><clipPath id=\"c\"><rect width=\"4\" height=\"4\"/></clipPath>"
      "<marker id=\"inner\" markerWidth=\"2\" markerHeight=\"2\" markerUnits=\"userSpaceOnUse\">"
      "<rect width=\"2\" height=\"2\"/></marker>"
      "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" markerUnits=\"userSpaceOnUse\">"
      "<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>"
      "<g clip-path=\"url(#c)\"><circle cx=\"5\" cy=\"5\" r=\"2\"/></g>"
      "<line x2=\"5\" stroke=\"black\" marker-end=\"url(#inner)\"/></marker></defs>"
      "<line x1=\"50\" x2=\"50\" y2=\"100\" stroke=\"black\" marker-end=\"url(#m)\"/>");
  LoadedDocument doc(svg, true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::vector<ObjectCopy> drawn = Shown(doc);
  // The line; the instance's rect, circle and line; the inner instance's rect.
  ASSERT_EQ(drawn.size(), 5u);
  // The circle and the line have no clip of their own: they are drawn in the instance's group
  // (the circle inside its layer's too).
  const std::int32_t instance = drawn[2].extension.clipGroup;
  ASSERT_NE(instance, 0);
  EXPECT_EQ(drawn[3].extension.clipGroup, instance);
  std::int32_t paths = 0, parent = -1;
  ASSERT_EQ(
      VectorKernel::GetClipGroup(doc.document(), drawn[1].extension.clipGroup, &parent, &paths),
      SUCCESS);
  EXPECT_EQ(parent, instance);  // the rect's own clip, inside the instance's
  std::int32_t layerClip = 0;
  ASSERT_EQ(VectorKernel::GetOpacityGroupEffects(doc.document(), drawn[2].extension.opacityGroup,
                                                 &layerClip, nullptr),
            SUCCESS);
  ASSERT_NE(layerClip, 0);
  ASSERT_EQ(VectorKernel::GetClipGroup(doc.document(), layerClip, &parent, &paths), SUCCESS);
  EXPECT_EQ(parent, instance);  // the g's clip, inside the instance's too
  EXPECT_EQ(ClipGroupOf(doc.document(), drawn[4].extension.clipGroup).parent, instance);
}

TEST(MarkerInstances, EveryVertexOfItsRoleGetsACopy) {
  const std::string svg =
      Svg("<marker id=\"m\" markerWidth=\"2\" markerHeight=\"2\"><circle cx=\"1\" cy=\"1\" "
          "r=\"1\"/></marker>"
          "<polyline points=\"0,0 10,0 20,5 30,0\" fill=\"none\" stroke=\"black\" "
          "marker-mid=\"url(#m)\"/>"
          "<path d=\"M0 50 L10 50 L20 60\" fill=\"none\" stroke=\"black\" marker=\"url(#m)\" "
          "marker-end=\"none\"/>");
  const std::vector<ObjectCopy> drawn = DrawnOf(svg, Full());
  // The polyline and its two mid vertices; the path with copies at its start and mid vertex.
  EXPECT_EQ(drawn.size(), 1u + 2u + 1u + 2u);
}

TEST(MarkerInstances, TheSpecifiedFilterDrawsNone) {
  const std::string svg = SquareAtLineEnd("orient=\"auto\"", "marker-end=\"url(#m)\"");
  EXPECT_EQ(DrawnOf(svg, nullptr).size(), 1u);
  // auto-start-reverse belongs to full drawing; the specified grammar refuses it.
  const std::string reversed =
      SquareAtLineEnd("orient=\"auto-start-reverse\"", "marker-start=\"url(#m)\"");
  LoadedDocument strict(reversed);
  EXPECT_NE(strict.result(), SUCCESS);
  const std::vector<ObjectCopy> drawn = DrawnOf(reversed, Full());
  ASSERT_EQ(drawn.size(), 2u);
  // At the start, pointing down reversed: up (-90 degrees), at (50, 0).
  ExpectCorners(drawn[1], {{40, 10}, {40, -10}, {60, -10}, {60, 10}}, "auto-start-reverse");
}

TEST(MarkerInstances, AShapeNotRenderedHasNoMarkers) {
  for (const char* hiding : {"display=\"none\"", "visibility=\"hidden\""}) {
    const std::string svg =
        Svg("<marker id=\"m\" markerWidth=\"4\" markerHeight=\"4\"><rect width=\"4\" "
            "height=\"4\"/></marker><g " +
            std::string(hiding) + "><line x2=\"50\" stroke=\"black\" marker-end=\"url(#m)\"/></g>");
    std::size_t shown = 0;
    for (const ObjectCopy& o : DrawnOf(svg, Full())) shown += o.kind != VectorKernel::kKindLine;
    EXPECT_EQ(shown, 0u) << hiding;
  }
}

TEST(MarkerInstances, MarkersInsideThemselvesAndUnknownOnesDrawNothingMore) {
  const std::string svg =
      Svg("<marker id=\"m\" markerWidth=\"4\" markerHeight=\"4\" overflow=\"visible\">"
          "<line x2=\"4\" y2=\"4\" stroke=\"blue\" marker-end=\"url(#m)\"/></marker>"
          "<line x2=\"50\" y2=\"50\" stroke=\"black\" marker-end=\"url(#m)\" "
          "marker-start=\"url(#missing)\" marker-mid=\"url(#m)\"/>");
  const std::vector<ObjectCopy> drawn = DrawnOf(svg, Full());
  EXPECT_EQ(drawn.size(), 2u);  // the line and one copy; the copy's own marker is not drawn
}

TEST(MarkerInstances, TheContentWhereItStandsKeepsItsRecordsButIsNotDrawn) {
  // A path in a marker is drawn where it stands by the specified filter, even inside defs.
  const std::string svg =
      Svg("<defs><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\"><path d=\"M0 0 L10 5 "
          "L0 10 Z\" fill=\"red\"/></marker></defs><line x2=\"50\" stroke=\"black\" "
          "marker-end=\"url(#m)\"/>");
  LoadedDocument strict(svg), full(svg, true, Full());
  ASSERT_EQ(strict.result(), SUCCESS);
  ASSERT_EQ(full.result(), SUCCESS);
  ASSERT_FALSE(strict.objects().empty());
  ASSERT_FALSE(full.objects().empty());
  const ObjectCopy& specified = strict.objects().front();
  const ObjectCopy& extended = full.objects().front();
  EXPECT_EQ(specified.kind, VectorKernel::kKindPath);
  EXPECT_TRUE(specified.descriptor.drawn);
  EXPECT_EQ(extended.kind, specified.kind);
  EXPECT_EQ(extended.attributes, specified.attributes);
  EXPECT_EQ(extended.descriptor.drawn, specified.descriptor.drawn);
  ASSERT_TRUE(extended.hasExtension);
  EXPECT_TRUE(extended.extension.flags & VectorKernel::kExtensionHidden);
}

TEST(MarkerInstances, AShapesOpacityGroupHoldsItsMarkersToo) {
  const std::vector<ObjectCopy> drawn = DrawnOf(
      SquareAtLineEnd("", "opacity=\"0.5\" marker-end=\"url(#m)\" marker-start=\"url(#m)\""),
      Full());
  ASSERT_EQ(drawn.size(), 3u);
  // One layer of opacity 0.5 for the line and both squares, rather than each faded alone.
  EXPECT_DOUBLE_EQ(drawn[0].extension.opacity, 1.0);
  EXPECT_NE(drawn[0].extension.opacityGroup, 0);
  EXPECT_EQ(drawn[1].extension.opacityGroup, drawn[0].extension.opacityGroup);
  EXPECT_EQ(drawn[2].extension.opacityGroup, drawn[0].extension.opacityGroup);
}

TEST(MarkerInstances, UseCopiesOfAShapeCarryItsMarkers) {
  const std::string svg =
      Svg("<defs><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refX=\"5\" refY=\"5\" "
          "markerUnits=\"userSpaceOnUse\"><rect width=\"10\" height=\"10\"/></marker>"
          "<line id=\"l\" x2=\"20\" stroke=\"black\" marker-end=\"url(#m)\"/></defs>"
          "<use xlink:href=\"#l\" x=\"100\" y=\"50\"/>");
  const std::vector<ObjectCopy> drawn = DrawnOf(svg, Full());
  ASSERT_EQ(drawn.size(), 2u);
  ExpectCorners(drawn[1], {{115, 45}, {125, 45}, {125, 55}, {115, 55}}, "use copy");
}

// What each drawn object of a load paints, in drawing order: "M" for a marker's (lime) square,
// else "F" and "S" for the fill and stroke the shape's object paints.
std::string PaintSequence(const std::string& svg) {
  const FilterOptions* options = svgtest::LenientFullDrawingOptions();
  std::string sequence;
  for (const ObjectCopy& o : DrawnOf(svg, options)) {
    if (!sequence.empty()) sequence += ' ';
    const bool fills = o.extension.brush.style != VectorKernel::kBrushHollow;
    if (fills && o.extension.brush.colour == 0x00FF00) {  // 0x00BBGGRR
      sequence += 'M';
      continue;
    }
    if (fills && o.kind != VectorKernel::kKindLine) sequence += 'F';
    if ((o.extension.pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone)
      sequence += 'S';
  }
  return sequence;
}

TEST(MarkerInstances, PaintOrderPlacesTheMarkersAmongTheShapesPaints) {
  struct Case {
    const char* shape;
    const char* sequence;
    const char* paints = "fill=\"red\" stroke=\"blue\"";
  } cases[] = {
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"normal\"", "FS M"},
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"markers\"", "M FS"},
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"markers stroke\"", "M FS"},
      // Between the paints the shape is built in two pieces around the markers.
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"fill markers stroke\"", "F M S"},
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"stroke markers\"", "S M F"},
      // An open filled path is a filled figure and an outline already: each goes to its piece.
      {"<path d=\"M0,0 L40,0 L40,40\" paint-order=\"stroke markers\"", "S M F"},
      {"<path d=\"M0,0 L40,0 L40,40\" paint-order=\"markers\"", "M F S"},
      // A paint that is not painted takes no place.
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"stroke markers\" fill=\"none\"", "S M",
       "stroke=\"blue\""},
      {"<polygon points=\"0,0 40,0 40,40\" paint-order=\"fill markers\" stroke=\"none\"", "F M",
       "fill=\"red\""},
      {"<line x2=\"40\" paint-order=\"fill markers\"", "M S"},
  };
  for (const Case& c : cases) {
    const std::string svg = Svg(
        "<defs><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" "
        "markerUnits=\"userSpaceOnUse\"><rect width=\"10\" height=\"10\" fill=\"lime\"/>"
        "</marker></defs>" +
        std::string(c.shape) + " " + c.paints + " stroke-width=\"4\" marker-start=\"url(#m)\"/>");
    EXPECT_EQ(PaintSequence(svg), c.sequence) << c.shape;
  }
}

TEST(MarkerInstances, BothPiecesOfASplitShapeShareItsOpacityGroupWithTheMarkers) {
  const FilterOptions* options = svgtest::LenientFullDrawingOptions();
  const std::vector<ObjectCopy> drawn = DrawnOf(
      Svg("<defs><marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" "
          "markerUnits=\"userSpaceOnUse\"><rect width=\"10\" height=\"10\"/></marker></defs>"
          "<polygon points=\"0,0 40,0 40,40\" fill=\"red\" stroke=\"blue\" opacity=\"0.5\" "
          "paint-order=\"stroke markers\" marker-start=\"url(#m)\" marker-end=\"url(#m)\"/>"),
      options);
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_NE(drawn[0].extension.opacityGroup, 0);
  for (const ObjectCopy& o : drawn) {
    EXPECT_EQ(o.extension.opacityGroup, drawn[0].extension.opacityGroup);
    EXPECT_DOUBLE_EQ(o.extension.opacity, 1.0);
  }
}

}  // namespace
