// Whole documents through fltInfo, the vector document checked object by object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "WholeLoad.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;
using VectorKernel::Point;

constexpr double kTol = 1e-6;

// Wraps `body` in a complete document. The root has no viewBox, so lengths in `body` are document
// units, and it declares the xlink prefix that links and uses need. `size` is pasted in as raw
// attributes, which lets a test put other root attributes, such as x and y, there too.
std::string Svg(const std::string& body, const std::string& size = "width=\"300\" height=\"400\"") {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         size + ">\n" + body + "\n</svg>\n";
}

// Document coordinates have y pointing up, so SVG's y comes back negated: a point at y=20 is
// expected at -20.
void ExpectPoint(const Point& p, double x, double y, double tol = kTol) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

// ---------------------------------------------------------------------------------------------
// Driver: layers, groups, instances, hidden objects.

TEST(BuildDriver, ShapesOfTheRootGoToOneLayer) {
  // Neither shape stands in a g, so both must land in a single layer named "0", with no group
  // made.
  LoadedDocument doc(
      Svg("<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>"
          "<circle cx=\"5\" cy=\"6\" r=\"7\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  std::int32_t layers = 0, groups = 0;
  EXPECT_EQ(VectorKernel::GetLayerCount(doc.document(), &layers), SUCCESS);
  EXPECT_EQ(VectorKernel::GetGroupCount(doc.document(), &groups), SUCCESS);
  EXPECT_EQ(layers, 1);
  EXPECT_EQ(groups, 0);
  VectorKernel::LayerRef ref{};
  VectorKernel::LayerDesc layer{};
  ASSERT_EQ(VectorKernel::GetLayer(doc.document(), 0, &ref, &layer), SUCCESS);
  EXPECT_EQ(std::u16string(layer.name), u"0");
  ASSERT_EQ(doc.objects().size(), 2u);
  const ObjectCopy& rect = doc.objects()[0];
  EXPECT_EQ(rect.kind, VectorKernel::kKindRectangle);
  // `first` is the corner at (10,20) and `second` the opposite one: 10+30=40 across and 20+40=60
  // down, both with y negated.
  ExpectPoint(rect.first, 10, -20);
  ExpectPoint(rect.second, 40, -60);
  EXPECT_EQ(rect.info.containerKind, VectorKernel::kContainerLayer);
  const ObjectCopy& circle = doc.objects()[1];
  EXPECT_EQ(circle.kind, VectorKernel::kKindCircle);
  ExpectPoint(circle.centre, 5, -6);
  EXPECT_DOUBLE_EQ(circle.radius, 7);
}

// A g directly inside a g opens no group of its own: its circles join the outer group, so there is
// one group and one instance. The instance is appended when the group ends, giving the order rect,
// circle, circle, line, instance, rect.
TEST(BuildDriver, NestedGroupsShareOneGroupAndOneInstance) {
  LoadedDocument doc(
      Svg("<g><rect width=\"1\" height=\"1\"/>"
          "<g><circle r=\"1\"/><circle r=\"2\"/></g>"
          "<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\"/></g>"
          "<rect width=\"3\" height=\"3\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  std::int32_t groups = 0;
  EXPECT_EQ(VectorKernel::GetGroupCount(doc.document(), &groups), SUCCESS);
  EXPECT_EQ(groups, 1);
  const auto& o = doc.objects();
  ASSERT_EQ(o.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i].info.containerKind, VectorKernel::kContainerGroup);
  EXPECT_EQ(o[4].kind, VectorKernel::kKindGroupInstance);
  // The rect after the group is back in the layer, after the instance.
  EXPECT_EQ(o[5].kind, VectorKernel::kKindRectangle);
  EXPECT_EQ(o[5].info.containerKind, VectorKernel::kContainerLayer);
}

// Inside defs a g still becomes a group holding its circle, but without an instance nothing shows
// it, so the circle is not drawn. The bare rect is in no group and is marked hidden instead.
TEST(BuildDriver, GroupInDefsGetsNoInstanceAndRectInDefsIsHidden) {
  LoadedDocument doc(Svg("<defs><g><circle r=\"1\"/></g><rect width=\"2\" height=\"2\"/></defs>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_TRUE(doc.OfKind(VectorKernel::kKindGroupInstance).empty());
  const auto circles = doc.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0].info.containerKind, VectorKernel::kContainerGroup);
  EXPECT_FALSE(circles[0].descriptor.drawn);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].attributes & VectorKernel::kAttrHidden, VectorKernel::kAttrHidden);
  EXPECT_TRUE(doc.Drawn().empty());
}

// A nested svg inside a group adds its children to the group's count; the group still ends and
// gets its instance, and the objects after it are not swallowed by the group.
TEST(BuildDriver, NestedSvgInsideGroupLetsTheGroupEnd) {
  LoadedDocument doc(
      Svg("<g><svg width=\"10\" height=\"10\"><rect width=\"1\" height=\"1\"/></svg>"
          "</g><circle r=\"3\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  // Rect, group instance, circle: an instance right after the rect shows that the group ended with
  // the svg's only child.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[1].kind, VectorKernel::kKindGroupInstance);
  EXPECT_EQ(o[2].kind, VectorKernel::kKindCircle);
  EXPECT_TRUE(o[2].descriptor.drawn);
}

// However many nested svgs a group holds, their children stay in the group.
TEST(BuildDriver, ManyNestedSvgsInsideGroupKeepTheirChildrenInTheGroup) {
  // Two rects per svg make 200 in all. A child count that slipped by one for each svg would add up
  // over the hundred and end the group too early, leaving rects in the layer, or too late,
  // swallowing the circle.
  constexpr int kSvgs = 100;
  std::string body = "<g>";
  for (int i = 0; i < kSvgs; ++i)
    body +=
        "<svg width=\"10\" height=\"10\"><rect width=\"1\" height=\"1\"/>"
        "<rect width=\"2\" height=\"2\"/></svg>";
  body += "</g><circle r=\"3\"/>";
  LoadedDocument doc(Svg(body));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 2u * kSvgs);
  for (const ObjectCopy& rect : rects)
    EXPECT_EQ(rect.info.containerKind, VectorKernel::kContainerGroup);
  EXPECT_EQ(doc.OfKind(VectorKernel::kKindGroupInstance).size(), 1u);
  const auto circles = doc.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_EQ(circles[0].info.containerKind, VectorKernel::kContainerLayer);
}

// A g below a switch makes a group of its own; its instance stands in the enclosing group.
TEST(BuildDriver, GroupBelowASwitchIsDrawn) {
  LoadedDocument doc(Svg("<g><switch><g><rect width=\"4\" height=\"4\"/></g></switch></g>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(rects[0].descriptor.drawn);
  // Two instances, one per g: with a switch between them, the inner g does not merge into the
  // outer group as a directly nested one does.
  EXPECT_EQ(doc.OfKind(VectorKernel::kKindGroupInstance).size(), 2u);
}

// The tags nest 1000 deep, and the rect at the bottom, with no fill of its own, must still be
// built, drawn once and inherit green from the groups around it.
TEST(BuildDriver, ThousandNestedGroupsBuild) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "<g fill=\"#00ff00\">";
  body += "<rect width=\"4\" height=\"4\"/>";
  for (int i = 0; i < 1000; ++i) body += "</g>";
  LoadedDocument doc(Svg(body));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].brush.colour, 0x00FF00u);
}

// ---------------------------------------------------------------------------------------------
// Transforms: every element lands where SVG's composition puts it.

struct TransformCase {
  // Also becomes the test's name through the generator at the end of the table, so it must be
  // unique and hold only letters, digits and underscores.
  const char* name;
  std::string body;
  double x1, y1, x2, y2;  // expected end points in document coordinates (y up)
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.name; }

class TransformPlacement : public ::testing::TestWithParam<TransformCase> {};

// Each body draws exactly one line, so the test finds it by kind wherever it stands among polygons
// and group instances. Going through Drawn skips the original of a line kept in defs and leaves
// the copy made by the use. The tolerance is 1e-3 because some expected values are rounded to four
// decimals.
TEST_P(TransformPlacement, LineEndsWhereSvgPutsThem) {
  const TransformCase& c = GetParam();
  LoadedDocument doc(Svg(c.body));
  ASSERT_EQ(doc.result(), SUCCESS);
  std::vector<ObjectCopy> lines;
  for (const auto& o : doc.Drawn())
    if (o.kind == VectorKernel::kKindLine) lines.push_back(o);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 2u);
  ExpectPoint(lines[0].points[0], c.x1, c.y1, 1e-3);
  ExpectPoint(lines[0].points[1], c.x2, c.y2, 1e-3);
}

// Two base lines, one along the x axis and one along the y axis, each from 10 to 20. skewX moves
// points by their y and would leave the first in place; skewY moves them by their x and would
// leave the second, so each skew case takes the line that shows it.
const char* kLine = "x1=\"10\" y1=\"0\" x2=\"20\" y2=\"0\"";
const char* kUpright = "x1=\"0\" y1=\"10\" x2=\"0\" y2=\"20\"";

// In a transform list the last entry acts first, and outer elements act after inner ones.
// translate(100,0) rotate(45) takes (10,0) to (7.0711,7.0711), then to (107.0711,7.0711), expected
// with y negated. In the use case the line's rotate(90) gives (0,10), the use's x makes it (5,10)
// and its scale(2) makes it (10,20), expected as (10,-20). The cases whose names start with after_
// check that a finished svg, a or g leaves nothing of its transform behind for the line that
// follows.
INSTANTIATE_TEST_SUITE_P(
    Builder, TransformPlacement,
    ::testing::Values(
        TransformCase{
            "translate_then_rotate",
            std::string("<line ") + kLine + " transform=\"translate(100,0) rotate(45)\"/>",
            107.0711, -7.0711, 114.1421, -14.1421},
        TransformCase{
            "rotate_then_translate",
            std::string("<line ") + kLine + " transform=\"rotate(45) translate(100,0)\"/>", 77.7817,
            -77.7817, 84.8528, -84.8528},
        TransformCase{"rotate_about_centre",
                      std::string("<line ") + kLine + " transform=\"rotate(90, 15, 0)\"/>", 15, 5,
                      15, -5},
        TransformCase{"skew_x", std::string("<line ") + kUpright + " transform=\"skewX(45)\"/>", 10,
                      -10, 20, -20},
        TransformCase{"skew_y", std::string("<line ") + kLine + " transform=\"skewY(45)\"/>", 10,
                      -10, 20, -20},
        TransformCase{"scale_then_translate",
                      "<line x1=\"10\" y1=\"5\" x2=\"20\" y2=\"5\" "
                      "transform=\"scale(2,3) translate(10,0)\"/>",
                      40, -15, 60, -15},
        TransformCase{"group_scale_with_own_rotate",
                      std::string("<g transform=\"scale(2)\"><line ") + kLine +
                          " transform=\"rotate(90, 10, 0)\"/></g>",
                      20, 0, 20, -20},
        TransformCase{"group_translate_with_own_skew",
                      std::string("<g transform=\"translate(10,20)\"><line ") + kUpright +
                          " transform=\"skewX(45)\"/></g>",
                      20, -30, 30, -40},
        TransformCase{"use_chain_outside_own_list",
                      std::string("<defs><line id=\"l\" ") + kLine +
                          " transform=\"rotate(90)\"/></defs>"
                          "<use xlink:href=\"#l\" x=\"5\" y=\"0\" transform=\"scale(2)\"/>",
                      10, -20, 10, -40},
        TransformCase{"nested_svg_outside_own_list",
                      std::string("<svg x=\"30\" y=\"40\" width=\"50\" height=\"50\"><line ") +
                          kLine + " transform=\"scale(2)\"/></svg>",
                      50, -40, 70, -40},
        TransformCase{"nested_svgs_compose",
                      std::string("<svg x=\"30\" y=\"40\"><svg x=\"5\" y=\"6\"><line ") + kLine +
                          "/></svg></svg>",
                      45, -46, 55, -46},
        TransformCase{"nested_svg_inside_scaled_group",
                      std::string("<g transform=\"scale(2)\"><svg x=\"30\" y=\"40\"><line ") +
                          kLine + "/></svg></g>",
                      80, -80, 100, -80},
        TransformCase{"scaled_group_inside_nested_svg_inside_group",
                      std::string("<g><svg x=\"30\" y=\"40\"><g transform=\"scale(2)\"><line ") +
                          kLine + "/></g></svg></g>",
                      50, -40, 70, -40},
        // A group in the subtree of a nested svg or an a outside any group: the group's
        // transform acts first, then the svg's place or the a's transform.
        TransformCase{"scaled_group_directly_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><g transform=\"scale(2)\"><line ") +
                          kLine + "/></g></svg>",
                      50, -40, 70, -40},
        TransformCase{"scaled_group_directly_in_translated_anchor",
                      std::string("<a xlink:href=\"#x\" transform=\"translate(30,40)\">"
                                  "<g transform=\"scale(2)\"><line ") +
                          kLine + "/></g></a>",
                      50, -40, 70, -40},
        TransformCase{"translated_group_directly_in_scaled_anchor",
                      std::string("<a xlink:href=\"#x\" transform=\"scale(2)\">"
                                  "<g transform=\"translate(10,0)\"><line ") +
                          kLine + "/></g></a>",
                      40, 0, 60, 0},
        TransformCase{"group_rotated_about_centre_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><g transform=\"rotate(90, 10, 0)\">"
                                  "<line ") +
                          kLine + "/></g></svg>",
                      40, -40, 40, -50},
        TransformCase{"group_in_scaled_group_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><g transform=\"scale(2)\">"
                                  "<g transform=\"translate(5,0)\"><line ") +
                          kLine + "/></g></g></svg>",
                      60, -40, 80, -40},
        TransformCase{"scaled_group_in_plain_group_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><g><g transform=\"scale(2)\"><line ") +
                          kLine + "/></g></g></svg>",
                      50, -40, 70, -40},
        TransformCase{"nested_svg_in_plain_group_in_scaled_anchor",
                      std::string("<a xlink:href=\"#x\" transform=\"scale(2)\"><g>"
                                  "<svg x=\"30\" y=\"40\"><line ") +
                          kLine + "/></svg></g></a>",
                      80, -80, 100, -80},
        // After such a group (a rect, which the mapping turns into a polygon) the chain acts on
        // its own again, and after the svg or the a nothing moves the line.
        TransformCase{"after_scaled_group_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><g transform=\"scale(2)\">"
                                  "<rect width=\"1\" height=\"1\"/></g><line ") +
                          kLine + "/></svg>",
                      40, -40, 50, -40},
        TransformCase{"after_scaled_group_in_translated_anchor",
                      std::string("<a xlink:href=\"#x\" transform=\"translate(30,40)\">"
                                  "<g transform=\"scale(2)\"><rect width=\"1\" height=\"1\"/>"
                                  "</g><line ") +
                          kLine + "/></a>",
                      40, -40, 50, -40},
        TransformCase{"after_nested_svg_ending_with_its_group",
                      std::string("<svg x=\"30\" y=\"40\"><g transform=\"scale(2)\">"
                                  "<rect width=\"1\" height=\"1\"/></g></svg><line ") +
                          kLine + "/>",
                      10, 0, 20, 0},
        TransformCase{"after_anchor_ending_with_its_group_in_nested_svg",
                      std::string("<svg x=\"30\" y=\"40\"><a xlink:href=\"#x\" "
                                  "transform=\"scale(3)\"><g transform=\"translate(1,0)\">"
                                  "<rect width=\"1\" height=\"1\"/></g></a></svg><line ") +
                          kLine + "/>",
                      10, 0, 20, 0},
        // How the writer stores an image: the use inside a nested svg that places it.
        TransformCase{"use_inside_nested_svg",
                      std::string("<defs><line id=\"l\" ") + kLine +
                          "/></defs><svg x=\"30\" y=\"40\"><use xlink:href=\"#l\" x=\"5\"/></svg>",
                      45, -40, 55, -40}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A translation leaves the radius as it is, so the object keeps its kind and only the centre
// moves: 1+10=11 and 2+20=22, the latter negated.
TEST(Transforms, TranslatedCircleStaysACircle) {
  LoadedDocument doc(Svg("<circle cx=\"1\" cy=\"2\" r=\"3\" transform=\"translate(10,20)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  EXPECT_EQ(doc.objects()[0].kind, VectorKernel::kKindCircle);
  ExpectPoint(doc.objects()[0].centre, 11, -22);
}

// Under a scale the rect comes back as a polygon of its four mapped corners, in the order top
// left, top right, bottom right, bottom left. The corner opposite the first is (1+3, 2+4)=(4,6),
// doubled to (8,12) and expected at (8,-12).
TEST(Transforms, RectInScaledGroupBecomesAMappedPolygon) {
  LoadedDocument doc(
      Svg("<g transform=\"scale(2)\"><rect x=\"1\" y=\"2\" width=\"3\" "
          "height=\"4\" stroke=\"black\" stroke-width=\"3\"/></g>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto polygons = doc.OfKind(VectorKernel::kKindPolygon);
  ASSERT_EQ(polygons.size(), 1u);
  ASSERT_EQ(polygons[0].points.size(), 4u);
  ExpectPoint(polygons[0].points[0], 2, -4);
  ExpectPoint(polygons[0].points[1], 8, -4);
  ExpectPoint(polygons[0].points[2], 8, -12);
  ExpectPoint(polygons[0].points[3], 2, -12);
  EXPECT_EQ(polygons[0].pen.width, 6);  // the pen scales with the mapping
}

// ---------------------------------------------------------------------------------------------
// Nested svg elements place their content at their x and y; the root's position has no effect.

TEST(NestedSvg, MovesItsContentButTheRootDoesNot) {
  const std::string rect = "<rect x=\"10\" y=\"10\" width=\"5\" height=\"5\"/>";
  // The same rect stands inside the nested svg and right after it, so one document shows both the
  // shift and its end.
  LoadedDocument nested(
      Svg("<svg x=\"30\" y=\"40\" width=\"50\" height=\"50\">" + rect + "</svg>" + rect));
  ASSERT_EQ(nested.result(), SUCCESS);
  const auto rects = nested.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 2u);
  // 10+30=40 and 10+40=50: the svg's x and y are added before y is negated.
  ExpectPoint(rects[0].first, 40, -50);
  ExpectPoint(rects[0].second, 45, -55);
  ExpectPoint(rects[1].first, 10, -10);  // after the nested svg: not moved

  // The same x and y on the root, passed through the `size` parameter, must not move the rect.
  LoadedDocument root(Svg(rect, "x=\"30\" y=\"40\" width=\"300\" height=\"400\""));
  ASSERT_EQ(root.result(), SUCCESS);
  ASSERT_EQ(root.objects().size(), 1u);
  ExpectPoint(root.objects()[0].first, 10, -10);
}

TEST(NestedSvg, PlacedSvgInsideGroupLetsTheGroupEnd) {
  LoadedDocument doc(
      Svg("<g><svg x=\"30\" y=\"40\" width=\"10\" height=\"10\">"
          "<line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"/></svg></g>"
          "<line x1=\"0\" y1=\"0\" x2=\"2\" y2=\"0\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  // The placed line, the group instance, then the line outside. The placement acts within the
  // group, at (30,-40), while the last line starting at (0,0) shows that both the group and the
  // placement have ended.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0].info.containerKind, VectorKernel::kContainerGroup);
  ExpectPoint(o[0].points[0], 30, -40);
  EXPECT_EQ(o[1].kind, VectorKernel::kKindGroupInstance);
  EXPECT_EQ(o[2].info.containerKind, VectorKernel::kContainerLayer);
  ExpectPoint(o[2].points[0], 0, 0);
  ExpectPoint(o[2].points[1], 2, 0);
}

// An a and a nested svg that end at the same entry give back what each changed, the inner one
// first: the line after both, outside any group or inside the same one, stands where it is
// written.
TEST(NestedSvg, EndsTogetherWithAnAnchorInEitherOrder) {
  const std::string line = "<line x1=\"1\" y1=\"0\" x2=\"2\" y2=\"0\"/>";
  // The order of nesting decides where the start at x=1 lands: the svg inside the a gives
  // (1+30)*2=62, the a inside the svg gives 1*2+30=32.
  const std::string svgInA =
      "<a xlink:href=\"#x\" transform=\"scale(2)\"><svg x=\"30\">" + line + "</svg></a>";
  const std::string aInSvg =
      "<svg x=\"30\"><a xlink:href=\"#x\" transform=\"scale(2)\">" + line + "</a></svg>";
  struct Case {
    const char* name;
    std::string body;  // the pair, then the line that follows it
    double insideX;    // where the first line's start lands
  };
  // Each pair is followed by the same line once more. The last two cases put the pair and its
  // follower in one group, which is still open when the svg and the a end.
  const Case cases[] = {
      {"svg_in_a", svgInA + line, 62},
      {"a_in_svg", aInSvg + line, 32},
      {"svg_in_a_in_group", "<g>" + svgInA + line + "</g>", 62},
      {"a_in_svg_in_group", "<g>" + aInSvg + line + "</g>", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedDocument doc(Svg(c.body));
    ASSERT_EQ(doc.result(), SUCCESS);
    std::vector<ObjectCopy> lines = doc.OfKind(VectorKernel::kKindLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].points[0].x, c.insideX, kTol);
    ExpectPoint(lines[1].points[0], 1, 0);
    ExpectPoint(lines[1].points[1], 2, 0);
    // The link must end with the a, as its transform does.
    EXPECT_TRUE(lines[1].link.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Paths and arcs.

struct ArcCase {
  const char* name;
  // The two flags of the path's A command, 0 or 1, written into the path text as they are.
  int large, sweep;
  double centreX;   // SVG coordinates; the centre's y is 5
  double extremeX;  // the on-curve x farthest from the chord
};

void PrintTo(const ArcCase& c, std::ostream* os) { *os << c.name; }

class SvgArc : public ::testing::TestWithParam<ArcCase> {};

// The arc of radius 10 joins (0,0) and (0,10). The half chord is 5, so the two possible centres
// lie sqrt(100-25)=8.660254 to either side of the chord; the flags choose the centre and which
// part of the circle is drawn.
TEST_P(SvgArc, FlagsChooseSideAndDirection) {
  const ArcCase& c = GetParam();
  const std::string d =
      "M0,0 A10,10 0 " + std::to_string(c.large) + " " + std::to_string(c.sweep) + " 0,10";
  // fill="none" keeps it to one object; an open path that is filled gives a second one for the
  // fill.
  LoadedDocument doc(Svg("<path d=\"" + d + "\" fill=\"none\" stroke=\"black\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  const ObjectCopy& p = doc.objects()[0];
  ASSERT_GE(p.points.size(), 4u);
  EXPECT_EQ(p.types[0], VectorKernel::kPointMove);
  // Sample every cubic piece: on the circle throughout, and the farthest x is the bulge.
  double extreme = 0;
  // After the start point the list runs in threes, two control points and an end point, and each
  // piece begins where the one before ended, at i - 1. The bound on i + 2 keeps the last read
  // inside the list.
  for (std::size_t i = 1; i + 2 < p.points.size(); i += 3) {
    // A second move would break the chain, as the point at i - 1 would not be the start of this
    // piece.
    EXPECT_NE(p.types[i] & VectorKernel::kPointCommandMask, VectorKernel::kPointMove);
    const Point& a = p.points[i - 1];
    const Point& b = p.points[i];
    const Point& e = p.points[i + 1];
    const Point& f = p.points[i + 2];
    // Evaluates the cubic Bezier formula in steps of 0.05; checking the curve itself and not just
    // its end points catches wrong control points.
    for (double t = 0; t <= 1.0; t += 0.05) {
      const double u = 1 - t;
      const double x =
          u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * e.x + t * t * t * f.x;
      const double y =
          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * e.y + t * t * t * f.y;
      // The centre's y of 5 is -5 here, hence y + 5. The 0.01 allows for cubics only approximating
      // a circle.
      EXPECT_NEAR(std::hypot(x - c.centreX, y + 5), 10, 0.01);
      // Compared by size but stored with its sign, so the expected value also tells the side.
      if (std::fabs(x) > std::fabs(extreme)) extreme = x;
    }
  }
  ExpectPoint(p.points.back(), 0, -10);
  EXPECT_NEAR(extreme, c.extremeX, 0.05);
}

// Small arcs bulge 10-8.660254=1.339746 from the chord, large ones 10+8.660254=18.660254. Changing
// one flag moves the centre to the other side; changing both keeps the centre and draws the rest
// of the same circle, as small_sweep and large_no_sweep show with -8.660254.
INSTANTIATE_TEST_SUITE_P(Builder, SvgArc,
                         ::testing::Values(ArcCase{"small_sweep", 0, 1, -8.660254, 1.339746},
                                           ArcCase{"small_no_sweep", 0, 0, 8.660254, -1.339746},
                                           ArcCase{"large_sweep", 1, 1, 8.660254, 18.660254},
                                           ArcCase{"large_no_sweep", 1, 0, -8.660254, -18.660254}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Paths, ClosedFilledPathWithArcIsOneFigure) {
  LoadedDocument doc(Svg("<path d=\"M0,0 A10,10 0 0 1 0,10 Z\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  const auto& types = doc.objects()[0].types;
  int moves = 0;
  // The mask strips the flag bits, so a move is counted whatever else its byte carries. One move
  // means that the arc did not start a figure of its own.
  for (auto t : types) moves += (t & VectorKernel::kPointCommandMask) == VectorKernel::kPointMove;
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(types.back() & VectorKernel::kPointClose, VectorKernel::kPointClose);
}

TEST(Paths, RotatedEllipticArcEndsAtItsEndPoint) {
  LoadedDocument doc(
      Svg("<path d=\"M10,10 A20,10 30 0 1 40,30\" fill=\"none\" stroke=\"black\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  // The end is checked to 1e-6 although the ellipse is turned by 30 degrees, so rounding in the
  // arc's conversion must not show at its end point.
  ExpectPoint(doc.objects()[0].points.back(), 40, -30, 1e-6);
}

TEST(Paths, ClosedFilledPathIsOneObjectOpenOneIsTwo) {
  {
    // Z adds a point back at the start, so three written points become four. The types hold one
    // byte per point; the last is 3 where the plain line points have 2, because it also closes the
    // figure.
    LoadedDocument doc(Svg("<path d=\"M 0 0 L 10 0 L 10 10 Z\"/>"));
    ASSERT_EQ(doc.result(), SUCCESS);
    ASSERT_EQ(doc.objects().size(), 1u);
    const ObjectCopy& p = doc.objects()[0];
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_EQ(p.types, (std::vector<std::uint8_t>{6, 2, 2, 3}));
    ExpectPoint(p.points[3], 0, 0);
  }
  {
    LoadedDocument doc(Svg("<path d=\"M 0 0 L 10 0 L 10 10\" stroke=\"red\"/>"));
    ASSERT_EQ(doc.result(), SUCCESS);
    // An open path with both a fill and a stroke is split: the fill is a closed figure without
    // outline, and the stroke follows as an open path of its own.
    ASSERT_EQ(doc.objects().size(), 2u);
    EXPECT_EQ(doc.objects()[0].pen.style, VectorKernel::kPenNone);  // the fill, no outline
    EXPECT_EQ(doc.objects()[0].types.back(), 3);
    EXPECT_EQ(doc.objects()[1].types.back(), 2);  // the stroked open path
    // Colours keep red in the lowest byte, so red is 0x0000FF and SVG's #0000ff is 0xFF0000.
    EXPECT_EQ(doc.objects()[1].pen.colour, 0x0000FFu);
  }
}

TEST(Paths, SmoothQuadraticReflectsThePreviousControlPoint) {
  LoadedDocument doc(Svg("<path d=\"M 0 0 Q 10 10 20 0 T 40 0\" fill=\"none\" stroke=\"black\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& pts = doc.objects()[0].points;
  // One start point and three points for each of the two quadratics, which are stored as cubics;
  // indices 4 and 5 are the controls of the second.
  ASSERT_EQ(pts.size(), 7u);
  // The T curve's control point is (30, -10) before turning over: its cubic controls are
  // 20 + 2/3 (30 - 20) and 30 + 1/3 (40 - 30) along x, 2/3 * 10 up in y.
  ExpectPoint(pts[4], 26.666667, 6.666667, 1e-5);
  ExpectPoint(pts[5], 33.333333, 6.666667, 1e-5);
}

TEST(Paths, RelativeSegmentAfterCloseStartsAtTheSubpathStart) {
  LoadedDocument doc(Svg("<path d=\"M 10 10 L 20 10 Z l 5 0\" fill=\"none\" stroke=\"black\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  // Z sets the current point back to (10,10), so `l 5 0` ends at x=15; starting from (20,10) it
  // would end at 25.
  ExpectPoint(doc.objects()[0].points.back(), 15, -10);
}

// One start point, four straight sides of one point each and four corner curves of three points
// make 1+4+12=17. The path starts after the top left corner, at 10+5=15, and its last curve
// returns there. Only rx is given, so ry takes its value.
TEST(Shapes, RoundedRectIsAClosedPathOfSeventeenPoints) {
  LoadedDocument doc(Svg("<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" rx=\"5\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  const ObjectCopy& p = doc.objects()[0];
  EXPECT_EQ(p.kind, VectorKernel::kKindPath);
  ASSERT_EQ(p.points.size(), 17u);
  ExpectPoint(p.points[0], 15, -20);
  EXPECT_EQ(p.types[0], VectorKernel::kPointMove);
  EXPECT_EQ(p.types.back(), VectorKernel::kPointCurve | VectorKernel::kPointClose);
  ExpectPoint(p.points.back(), 15, -20);
}

TEST(Shapes, PercentagesResolveAgainstTheViewport) {
  LoadedDocument doc(
      Svg("<circle r=\"10%\"/><rect width=\"50%\" height=\"1\"/>", "width=\"300\" height=\"400\""));
  ASSERT_EQ(doc.result(), SUCCESS);
  // A radius in percent is taken from sqrt((300*300+400*400)/2)=353.553, of which 10% is 35.3553.
  // A width is taken from the viewport's width alone, so 50% of 300 is 150.
  EXPECT_NEAR(doc.objects()[0].radius, 35.3553, 1e-4);
  EXPECT_NEAR(doc.objects()[1].second.x - doc.objects()[1].first.x, 150, kTol);
}

// With no fill attribute the default black fill applies, and a filled polyline is stored as a
// polygon; fill="none" keeps it a polyline.
TEST(Shapes, PolylineWithFillBecomesAPolygon) {
  LoadedDocument open(Svg("<polyline points=\"0,0 10,0 10,10\" fill=\"none\" stroke=\"red\"/>"));
  ASSERT_EQ(open.result(), SUCCESS);
  EXPECT_EQ(open.objects()[0].kind, VectorKernel::kKindPolyline);
  LoadedDocument filled(Svg("<polyline points=\"0,0 10,0 10,10\"/>"));
  ASSERT_EQ(filled.result(), SUCCESS);
  EXPECT_EQ(filled.objects()[0].kind, VectorKernel::kKindPolygon);
}

// A line of zero length is dropped, yet the load still reports success.
TEST(Shapes, DegenerateLineMakesNoObject) {
  LoadedDocument doc(Svg("<line x1=\"3\" y1=\"3\" x2=\"3\" y2=\"3\" stroke=\"black\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_TRUE(doc.objects().empty());
}

// ---------------------------------------------------------------------------------------------
// Fill and stroke.

struct PenCase {
  const char* name;
  const char* attributes;
  std::int32_t style;
  // A negative width means that the row does not check it.
  std::int32_t width;
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

class PenResolution : public ::testing::TestWithParam<PenCase> {};

TEST_P(PenResolution, StrokeBecomesThePen) {
  const PenCase& c = GetParam();
  // A blue stroke is added unless the row brings its own, because writing the attribute twice
  // would leave two in the tree. The prefix is compared with its equals sign, so `stroke-width=`
  // does not count as a stroke of its own.
  LoadedDocument doc(
      Svg(std::string("<rect width=\"5\" height=\"5\" ") +
          (std::string(c.attributes).rfind("stroke=", 0) == 0 ? "" : "stroke=\"blue\" ") +
          c.attributes + "/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  ASSERT_EQ(doc.objects().size(), 1u);
  EXPECT_EQ(doc.objects()[0].pen.style, c.style);
  if (c.width >= 0) {
    EXPECT_EQ(doc.objects()[0].pen.width, c.width);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Builder, PenResolution,
    ::testing::Values(PenCase{"butt_is_flat", "stroke-linecap=\"butt\"", 0x200, 1},
                      PenCase{"default_cap_is_butt", "", 0x200, 1},
                      PenCase{"square_cap", "stroke-linecap=\"square\"", 0x100, 1},
                      PenCase{"round_cap", "stroke-linecap=\"round\"", 0, 1},
                      PenCase{"half_width_rounds_up", "stroke-width=\"0.5\"", 0x200, 1},
                      PenCase{"width_truncates", "stroke-width=\"2.7\"", 0x200, 2},
                      PenCase{"zero_width_draws_nothing", "stroke-width=\"0\"", 5, -1},
                      PenCase{"faint_stroke_draws_nothing", "stroke-opacity=\"0.2\"", 5, -1},
                      PenCase{"dash", "stroke-dasharray=\"5,5\"", 0x201, 1},
                      PenCase{"dot", "stroke-dasharray=\"2 2\"", 0x202, 1},
                      PenCase{"dash_dot", "stroke-dasharray=\"5,3,2,3\"", 0x203, 1},
                      PenCase{"odd_dashes_are_solid", "stroke-dasharray=\"1 2 3\"", 0x200, 1},
                      PenCase{"no_stroke", "stroke=\"none\"", 5, -1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FillAndStroke, UnsetFillInheritsFromTheGroup) {
  // Three sources of fill: red inherited from the group, the black default when nothing is set,
  // and none, which gives a hollow brush.
  LoadedDocument doc(
      Svg("<g fill=\"red\"><rect width=\"1\" height=\"1\"/></g>"
          "<rect width=\"1\" height=\"1\"/><rect width=\"1\" height=\"1\" "
          "fill=\"none\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].brush.colour, 0x0000FFu);
  EXPECT_EQ(drawn[0].brush.style, VectorKernel::kBrushSolid);
  EXPECT_EQ(drawn[0].pen.style, VectorKernel::kPenNone);
  EXPECT_EQ(drawn[1].brush.colour, 0u);
  EXPECT_EQ(drawn[1].brush.style, VectorKernel::kBrushSolid);
  EXPECT_EQ(drawn[2].brush.style, VectorKernel::kBrushHollow);
}

TEST(FillAndStroke, UseCopyTakesTheUseElementsFill) {
  // The rect in defs has no fill, so its copy inherits the blue of the use element. The original
  // is not drawn, which leaves the copy as the only drawn object.
  LoadedDocument doc(
      Svg("<defs><rect id=\"r\" width=\"2\" height=\"2\"/></defs>"
          "<use xlink:href=\"#r\" x=\"10\" y=\"20\" fill=\"#0000ff\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].brush.colour, 0xFF0000u);
  ExpectPoint(drawn[0].first, 10, -20);
}

// Shapes and texts drawn in plain groups give up their records once built; those a use refers
// to (directly or through a group), wherever the use stands, must keep them for the copies.
TEST(FillAndStroke, UsesOfDrawnShapesAndTextsBuildFullCopies) {
  // The use of #g comes before g is defined, the use of #r after r. Copies are built where the use
  // stands, so the copy of g precedes its original while the copy of r follows it.
  LoadedDocument doc(
      Svg("<use xlink:href=\"#g\" y=\"20\"/>"
          "<g><rect id=\"r\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/><rect width=\"1\" "
          "height=\"1\"/></g><use xlink:href=\"#r\" x=\"10\"/>"
          "<g id=\"g\"><circle cx=\"5\" cy=\"5\" r=\"2\"/><text id=\"t\" x=\"1\" "
          "y=\"9\">hi</text></g>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 3u);
  ExpectPoint(rects[0].first, 1, -2);
  // rects[1] is the unit rect that nothing refers to; the copy of r is shifted by the use's x,
  // 1+10=11.
  ExpectPoint(rects[2].first, 11, -2);
  const auto circles = doc.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 2u);
  // The copy comes first, moved down by the use's y: 5+20=25, and for the text below 9+20=29.
  ExpectPoint(circles[0].centre, 5, -25);
  ExpectPoint(circles[1].centre, 5, -5);
  const auto texts = doc.OfKind(VectorKernel::kKindText);
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& text : texts) EXPECT_EQ(text.text, u"hi");
  ExpectPoint(texts[0].position, 1, -29);
  ExpectPoint(texts[1].position, 1, -9);
}

TEST(FillAndStroke, CircleKeepsTheGradientDirection) {
  // The direction comes from the gradient's geometry: a focus at (0.1,0.1) gives top left, and
  // x1=1 with x2=0 gives right to left.
  LoadedDocument doc(Svg(
      "<defs><radialGradient id=\"g\" fx=\"0.1\" fy=\"0.1\"><stop offset=\"0\" stop-color=\"red\"/>"
      "<stop offset=\"1\" stop-color=\"blue\"/></radialGradient>"
      "<linearGradient id=\"l\" x1=\"1\" x2=\"0\"><stop offset=\"0\" stop-color=\"red\"/>"
      "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>"
      "<circle r=\"5\" fill=\"url(#g)\"/><circle r=\"5\" fill=\"url(#l)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto circles = doc.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[0].brush.type, VectorKernel::kBrushTypeGradient);
  // For a gradient brush `style` carries the first stop's colour and `colour` the last one's, so
  // the field is cast before it is compared with a colour.
  EXPECT_EQ(static_cast<std::uint32_t>(circles[0].brush.style), 0x0000FFu);
  EXPECT_EQ(circles[0].brush.colour, 0xFF0000u);
  EXPECT_EQ(circles[0].brush.direction, VectorKernel::kGradientTopLeft);
  EXPECT_EQ(circles[1].brush.direction, VectorKernel::kGradientRightToLeft);
}

TEST(FillAndStroke, GradientWithoutStopsFollowsItsReference) {
  // Gradient a has no stops and refers to b, which is defined after it. The colours come from b,
  // while the direction stays that of a, whose vector runs from y1=0 to y2=1.
  LoadedDocument doc(
      Svg("<defs><linearGradient id=\"a\" x1=\"0\" x2=\"0\" y1=\"0\" y2=\"1\" "
          "xlink:href=\"#b\"/><linearGradient id=\"b\"><stop offset=\"0\" stop-color=\"red\"/>"
          "<stop offset=\"0\" stop-color=\"lime\"/></linearGradient></defs>"
          "<rect width=\"4\" height=\"4\" fill=\"url(#a)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].brush.type, VectorKernel::kBrushTypeGradient);
  EXPECT_EQ(rects[0].brush.colour, 0x00FF00u);
  EXPECT_EQ(rects[0].brush.direction, VectorKernel::kGradientTopToBottom);
}

// A gradient with a single stop and a pattern both resolve to a plain solid black brush, not to an
// empty fill.
TEST(FillAndStroke, UnusableGradientsFallBackToBlack) {
  LoadedDocument doc(
      Svg("<defs><linearGradient id=\"one\"><stop offset=\"0\" stop-color=\"red\"/>"
          "</linearGradient><pattern id=\"p\" width=\"1\" height=\"1\"/></defs>"
          "<rect width=\"4\" height=\"4\" fill=\"url(#one)\"/>"
          "<rect width=\"4\" height=\"4\" fill=\"url(#p)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  for (const auto& r : doc.OfKind(VectorKernel::kKindRectangle)) {
    EXPECT_EQ(r.brush.type, VectorKernel::kBrushTypeColour);
    EXPECT_EQ(r.brush.colour, 0u);
    EXPECT_EQ(r.brush.style, VectorKernel::kBrushSolid);
  }
}

TEST(FillAndStroke, StartMarkerNamesTheMarkersPath) {
  LoadedDocument doc(
      Svg("<defs><marker id=\"m\"><path d=\"M0 0 L1 1\" stroke=\"black\"/>"
          "</marker></defs><line x2=\"10\" y2=\"10\" stroke=\"black\" "
          "marker-start=\"url(#m)\"/><line x2=\"5\" y2=\"5\" stroke=\"red\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto lines = doc.OfKind(VectorKernel::kKindLine);
  const auto paths = doc.OfKind(VectorKernel::kKindPath);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_FALSE(paths.empty());
  // The line refers to its marker by the object id of the path built from the marker's content; a
  // line without one holds kNoStartMarker.
  EXPECT_EQ(lines[0].info.startMarker, paths[0].descriptor.object.objectId);
  EXPECT_EQ(lines[1].info.startMarker, VectorKernel::kNoStartMarker);
}

// ---------------------------------------------------------------------------------------------
// Clip paths.

TEST(ClipPaths, ClippedElementIsFramedByClipPathAndEmptyClipPath) {
  // The order of the object list matters here: a clip path stands in front of the rect it clips,
  // and an empty one behind the rect ends the clipping.
  LoadedDocument doc(
      Svg("<defs><clipPath id=\"c\"><circle cx=\"5\" cy=\"5\" r=\"4\"/>"
          "</clipPath></defs>"
          "<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>"
          "<rect width=\"3\" height=\"3\" clip-path=\"url(#c)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  // hidden circle, clip path, rect, empty clip path, copied clip path, rect, empty clip path
  ASSERT_EQ(o.size(), 7u);
  EXPECT_EQ(o[0].kind, VectorKernel::kKindCircle);
  EXPECT_EQ(o[1].attributes, VectorKernel::kAttrClipPath);
  EXPECT_EQ(o[1].types.back() & VectorKernel::kPointClose, VectorKernel::kPointClose);
  EXPECT_EQ(o[2].kind, VectorKernel::kKindRectangle);
  // `clips` names the clip path in force by object id, so each rect must point to the one directly
  // before it.
  EXPECT_EQ(o[2].clips, std::vector<std::int32_t>{o[1].descriptor.object.objectId});
  EXPECT_EQ(o[3].attributes, VectorKernel::kAttrClipPath);
  EXPECT_TRUE(o[3].points.empty());
  // The second reference gets a copy with its own id and the same number of points.
  EXPECT_EQ(o[4].points.size(), o[1].points.size());
  EXPECT_EQ(o[5].clips, std::vector<std::int32_t>{o[4].descriptor.object.objectId});
  EXPECT_TRUE(o[6].points.empty());
}

TEST(ClipPaths, ClipPathHoldingAGroupStillClips) {
  LoadedDocument doc(
      Svg("<defs><clipPath id=\"c\"><g><circle r=\"4\"/><rect width=\"2\" "
          "height=\"2\"/></g></clipPath></defs>"
          "<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  // The rect inside the clipPath is not drawn, so the drawn flag singles out the clipped one.
  const ObjectCopy* clipped = nullptr;
  for (const auto& o : doc.objects())
    if (o.kind == VectorKernel::kKindRectangle && o.descriptor.drawn) clipped = &o;
  ASSERT_NE(clipped, nullptr);
  // The circle and the rect inside the g each give a clip path, hence two.
  EXPECT_EQ(clipped->clips.size(), 2u);
}

// A dangling reference must not lose the drawing: the element is built unclipped.
TEST(ClipPaths, MissingClipPathLeavesTheElementUnclipped) {
  LoadedDocument doc(
      Svg("<rect width=\"10\" height=\"10\" clip-path=\"url(#nothing)\"/>"
          "<circle r=\"2\" clip-path=\"url(#nothing)\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  ASSERT_EQ(o.size(), 2u) << "no clip path and no empty clip path are added";
  EXPECT_EQ(o[0].kind, VectorKernel::kKindRectangle);
  EXPECT_EQ(o[1].kind, VectorKernel::kKindCircle);
  for (const auto& object : o) {
    EXPECT_TRUE(object.descriptor.drawn);
    EXPECT_TRUE(object.clips.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Links.

TEST(Links, ChildrenOfAnAnchorCarryItsTarget) {
  LoadedDocument doc(
      Svg("<a xlink:href=\"https://example.org/x\"><circle r=\"1\"/>"
          "<path d=\"M0 0 L5 5\" stroke=\"black\"/><circle r=\"2\"/></a>"
          "<rect width=\"1\" height=\"1\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  ASSERT_EQ(o.size(), 5u);  // circle, the path's fill and stroke, circle, rect
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i].link, u"https://example.org/x") << i;
  EXPECT_TRUE(o[4].link.empty());
}

TEST(Links, AnchorTransformAppliesOnlyInsideIt) {
  // The same circle stands inside the a, below a g, and again after the a. The first comes back as
  // a path even though the a only translates, so the two can be told apart by kind.
  LoadedDocument doc(
      Svg("<g><a xlink:href=\"#x\" transform=\"translate(100,0)\">"
          "<g><circle cx=\"1\" r=\"1\"/></g></a><circle cx=\"1\" r=\"1\"/></g>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto circles = doc.OfKind(VectorKernel::kKindPath);  // mapped circles become paths
  const auto plain = doc.OfKind(VectorKernel::kKindCircle);
  ASSERT_EQ(circles.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_NEAR(plain[0].centre.x, 1, kTol);
}

TEST(Links, AnchorTransformOutsideAnyGroupMovesItsChildren) {
  LoadedDocument doc(
      Svg("<a xlink:href=\"#x\" transform=\"translate(100,0)\">"
          "<a xlink:href=\"#y\" transform=\"scale(2)\"><circle cx=\"1\" r=\"1\"/>"
          "</a><circle cx=\"1\" r=\"1\"/></a><circle cx=\"1\" r=\"1\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto& o = doc.objects();
  ASSERT_EQ(o.size(), 3u);
  // The inner a acts first: 1*2=2, then 100 is added. The link comes from the nearest a, so the
  // inner target wins until that a ends.
  EXPECT_NEAR(o[0].centre.x, 102, kTol);  // translate(100,0) scale(2)
  EXPECT_EQ(o[0].link, u"#y");
  // Once the inner a has ended, its scale is gone and the outer target is back: 1+100=101.
  EXPECT_NEAR(o[1].centre.x, 101, kTol);
  EXPECT_EQ(o[1].link, u"#x");
  EXPECT_NEAR(o[2].centre.x, 1, kTol);
  EXPECT_TRUE(o[2].link.empty());
}

// The g's scope ends with the text, before the tspan; the link ends after it and must not
// restore the matrix of the scope that is gone.
TEST(Links, ALinkOutlivingItsGroupsScopeEndsSafely) {
  LoadedDocument doc(
      Svg("<g transform=\"translate(10 10)\"><a xlink:href=\"#x\" transform=\"translate(5 5)\">"
          "<text x=\"10\" y=\"20\">Hi <tspan>there</tspan></text></a></g>"
          "<rect width=\"10\" height=\"10\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_EQ(doc.OfKind(VectorKernel::kKindRectangle).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Cycles and depth end without hanging or overflowing.

TEST(Cycles, LoopingReferencesEnd) {
  // Four loops in one document: two gradients naming each other, a use of itself, a use inside the
  // group it copies, and two groups using each other.
  LoadedDocument doc(
      Svg("<defs><linearGradient id=\"a\" xlink:href=\"#b\"/>"
          "<linearGradient id=\"b\" xlink:href=\"#a\"/></defs>"
          "<rect width=\"1\" height=\"1\" fill=\"url(#a)\"/>"
          "<use id=\"self\" xlink:href=\"#self\"/>"
          "<g id=\"outer\"><circle r=\"1\"/><use xlink:href=\"#outer\"/></g>"
          "<g id=\"p\"><use xlink:href=\"#q\"/></g><g id=\"q\"><use xlink:href=\"#p\"/>"
          "<rect width=\"2\" height=\"2\"/></g>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_FALSE(rects.empty());
  // Neither gradient has stops, so following the loop finds none and the fill falls back to black.
  EXPECT_EQ(rects[0].brush.colour, 0u);
  // The bound leaves open where a loop is cut and only shows that copying stays small.
  EXPECT_LT(doc.objects().size(), 20u);
}

TEST(Cycles, UseChainDeeperThanTheSubstitutionStack) {
  // Each group from u1 to u1100 holds a use of the one before, down to the rect u0, so resolving
  // the last use leads 1100 groups deep. Only success is asked for, not that the rect at the
  // bottom is drawn.
  std::string body = "<defs><rect id=\"u0\" width=\"1\" height=\"1\"/>";
  for (int i = 1; i <= 1100; ++i)
    body += "<g id=\"u" + std::to_string(i) + "\"><use xlink:href=\"#u" + std::to_string(i - 1) +
            "\"/></g>";
  body += "</defs><use xlink:href=\"#u1100\"/>";
  LoadedDocument doc(Svg(body));
  EXPECT_EQ(doc.result(), SUCCESS);
}

TEST(Cycles, ExponentialUsesAreBounded) {
  // Each of the 12 levels uses the level below ten times, so full copying would give 10 to the
  // power 12 rects from a small document. The load must still succeed, with fewer than 100000
  // objects.
  std::string body = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
  for (int i = 1; i <= 12; ++i) {
    body += "<g id=\"l" + std::to_string(i) + "\">";
    for (int k = 0; k < 10; ++k) body += "<use xlink:href=\"#l" + std::to_string(i - 1) + "\"/>";
    body += "</g>";
  }
  body += "</defs><use xlink:href=\"#l12\"/>";
  LoadedDocument doc(Svg(body));
  EXPECT_EQ(doc.result(), SUCCESS);
  EXPECT_LT(doc.objects().size(), 100000u);
}

}  // namespace
