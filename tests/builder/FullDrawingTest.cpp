// Full drawing: the extension data the builder records beside the records, the page, and the
// records themselves, which must stay exactly as a load without the option makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "WholeLoad.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

// Loads SVG documents with and without full drawing and checks two promises: the ordinary records
// do not change, and the extension data holds what they cannot. For the first, ExpectSameDocuments
// compares two loads of one text object by object through ExpectSameRecords. For the second,
// FirstExtended or a LoadedDocument gives copies of the drawn objects, whose pens, brushes,
// gradients and opacity groups are checked against worked values. The last tests cover the page,
// its matrix and the raster size that follows from it. Kernel points have y turned over, so
// expected matrices and points carry negated y values.
const FilterOptions* Full() { return svgtest::FullDrawingOptions(); }

// The default size serves tests that do not care about the page. An empty string gives a root
// without a size, from which the page has to be worked out.
std::string Svg(const std::string& body, const std::string& size = "width=\"300\" height=\"400\"") {
  return svgtest::SvgDocument(body, size);
}

// Copies of packed doubles, so that the test macros can take them by reference.
double D(double v) { return v; }

// Stricter than comparing fields: it takes in every byte of the struct, so even 0 against -0
// counts as a difference.
bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Coordinates are compared exactly, without a tolerance, since full drawing may not disturb them
// at all. The sizes are compared first so that the loop stays inside both lists.
bool SamePoints(const std::vector<VectorKernel::Point>& a,
                const std::vector<VectorKernel::Point>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// Every record field of two objects, the extension left out.
void ExpectSameRecords(const ObjectCopy& a, const ObjectCopy& b, const std::string& where) {
  // Nothing here stops at a mismatch, so one run lists all the fields that differ, with the object
  // named by the text in where.
  EXPECT_EQ(a.kind, b.kind) << where;
  EXPECT_EQ(a.attributes, b.attributes) << where;
  EXPECT_EQ(a.descriptor.drawn, b.descriptor.drawn) << where;
  EXPECT_TRUE(SameBytes(&a.info, &b.info, sizeof a.info)) << where;
  EXPECT_TRUE(SameBytes(&a.pen, &b.pen, sizeof a.pen)) << where;
  EXPECT_TRUE(SameBytes(&a.brush, &b.brush, sizeof a.brush)) << where;
  EXPECT_TRUE(SamePoints(a.points, b.points)) << where;
  EXPECT_EQ(a.types, b.types) << where;
  // The single points are gathered into two lists so that SamePoints can compare them; a failure
  // therefore does not say which of the four is off.
  EXPECT_TRUE(SamePoints({a.first, a.second, a.centre, a.position},
                         {b.first, b.second, b.centre, b.position}))
      << where;
  EXPECT_EQ(D(a.radius), D(b.radius)) << where;
  EXPECT_EQ(D(a.rx), D(b.rx)) << where;
  EXPECT_EQ(D(a.ry), D(b.ry)) << where;
  EXPECT_EQ(a.fillMode, b.fillMode) << where;
  EXPECT_EQ(a.text, b.text) << where;
  EXPECT_EQ(a.face, b.face) << where;
  EXPECT_EQ(D(a.height), D(b.height)) << where;
  EXPECT_EQ(a.rasterPixels, b.rasterPixels) << where;
  EXPECT_EQ(a.link, b.link) << where;
  EXPECT_EQ(a.clips, b.clips) << where;
}

// The order of the arguments matters: the first document must be the one loaded without the
// option, because its objects are required to have no extension. An ASSERT here leaves only this
// function; the calling test goes on.
void ExpectSameDocuments(const LoadedDocument& strict, const LoadedDocument& full,
                         const std::string& where) {
  ASSERT_EQ(strict.result(), full.result()) << where;
  if (strict.result() != SUCCESS) return;  // refused both ways: no document to compare
  // Needed before the loop, which uses one index for both lists.
  ASSERT_EQ(strict.objects().size(), full.objects().size()) << where;
  for (std::size_t i = 0; i < strict.objects().size(); ++i) {
    // Objects are named from 1 in messages.
    ExpectSameRecords(strict.objects()[i], full.objects()[i],
                      where + " object " + std::to_string(i + 1));
    EXPECT_FALSE(strict.objects()[i].hasExtension) << where;
  }
  // Entry 0 is for the load without the option, entry 1 for the one with it. Groups and layers are
  // counted because full drawing must not add any while it records opacity.
  std::int32_t groups[2] = {}, layers[2] = {};
  EXPECT_EQ(VectorKernel::GetGroupCount(strict.document(), &groups[0]), SUCCESS);
  EXPECT_EQ(VectorKernel::GetGroupCount(full.document(), &groups[1]), SUCCESS);
  EXPECT_EQ(VectorKernel::GetLayerCount(strict.document(), &layers[0]), SUCCESS);
  EXPECT_EQ(VectorKernel::GetLayerCount(full.document(), &layers[1]), SUCCESS);
  EXPECT_EQ(groups[0], groups[1]) << where;
  EXPECT_EQ(layers[0], layers[1]) << where;
}

// Gathers what full drawing treats differently from the plain records: strokes of half a unit,
// faint strokes and fills, gradients that inherit, opacity on groups, texts and uses, a skewed
// group, dashes, joins and a clip path. The use refers to a group that is defined after it.
const char* const kVariedDrawing =
    "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
    "<stop offset=\"1\" stop-color=\"blue\" stop-opacity=\"0.5\"/></linearGradient>"
    "<radialGradient id=\"r\" xlink:href=\"#g\" fx=\"0.2\"/>"
    "<clipPath id=\"c\"><circle cx=\"50\" cy=\"50\" r=\"40\"/></clipPath></defs>"
    "<g opacity=\"0.5\" transform=\"translate(5 5)\" stroke-width=\"0.5\">"
    "<rect width=\"20\" height=\"10\" fill=\"url(#g)\" stroke=\"black\" stroke-opacity=\"0.2\"/>"
    "<path d=\"M0 0 L10 10 L20 0\" fill=\"url(#r)\" stroke=\"red\" stroke-dasharray=\"2 1\"/>"
    "<g transform=\"skewX(20)\"><circle r=\"3\" fill-opacity=\"0.3\"/></g></g>"
    "<a xlink:href=\"x\"><text x=\"10\" y=\"20\" opacity=\"0.5\">Hi <tspan "
    "fill=\"green\">there</tspan></text></a>"
    "<use xlink:href=\"#g1\" opacity=\"0.7\"/>"
    "<g id=\"g1\"><ellipse rx=\"5\" ry=\"3\" stroke=\"blue\" stroke-linejoin=\"bevel\"/></g>"
    "<polyline points=\"0,0 10,5 20,0\" fill=\"none\" stroke=\"black\" "
    "stroke-miterlimit=\"10\" clip-path=\"url(#c)\"/>";

// Equal records alone would also be found if the option did nothing, so the test ends by requiring
// that more than five objects carry an extension.
TEST(FullDrawing, RecordsKeepTheirValues) {
  const std::string svg = Svg(kVariedDrawing);
  LoadedDocument strict(svg), full(svg, true, Full());
  ExpectSameDocuments(strict, full, "varied drawing");
  std::size_t extended = 0;
  for (const ObjectCopy& o : full.objects()) extended += o.hasExtension ? 1 : 0;
  EXPECT_GT(extended, 5u);
}

// Clipping and masking add clip groups and masks beside the records: the specified clip paths
// and everything else stay as they are.
TEST(FullDrawing, RecordsOfClippedAndMaskedDrawingsKeepTheirValues) {
  const std::string svg =
      Svg("<defs><clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\" clip-path=\"url(#u)\">"
          "<rect width=\"0.5\" height=\"1\"/><circle cx=\"0.5\" cy=\"0.5\" r=\"0.2\"/>"
          "<text y=\"1\">T</text></clipPath>"
          "<clipPath id=\"u\"><path d=\"M0 0h90v90z\" clip-rule=\"evenodd\"/></clipPath>"
          "<mask id=\"m\"><rect width=\"9\" height=\"9\" fill=\"white\"/></mask>"
          "<rect id=\"r\" width=\"5\" height=\"5\"/></defs>"
          "<g clip-path=\"url(#c)\" transform=\"translate(3 4)\"><rect width=\"20\" "
          "height=\"10\"/><ellipse rx=\"4\" ry=\"2\" clip-path=\"url(#u)\"/></g>"
          "<use xlink:href=\"#r\" x=\"7\" clip-path=\"url(#u)\"/>"
          "<text x=\"5\" y=\"30\" clip-path=\"url(#c)\">clipped</text>"
          "<polygon points=\"0,0 9,0 9,9\" mask=\"url(#m)\" clip-path=\"url(#c)\"/>"
          "<svg x=\"50\" y=\"50\" width=\"20\" height=\"20\"><circle r=\"30\"/></svg>");
  // Both loads read the same text, in which clip paths are nested, combined with a mask, and
  // applied to a group, a use, a text and shapes; an inner svg adds a viewport of its own.
  LoadedDocument strict(svg), full(svg, true, Full());
  ExpectSameDocuments(strict, full, "clipped drawing");
}

// The real drawings beside the project: every record is the same with and without full drawing.
TEST(FullDrawing, RecordsOfTheCorpusKeepTheirValues) {
  const std::filesystem::path folder = svgtest::CorpusFolder();
  // The drawings are optional, so a checkout without them skips the test instead of failing it.
  if (folder.empty()) GTEST_SKIP() << "no corpus of real drawings beside the project";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".svg") continue;
    const std::string svg = svgtest::ReadWholeFile(entry.path());
    // Both loads get the same second argument, so the options are the one thing in which they
    // differ.
    LoadedDocument strict(svg, false), full(svg, false, Full());
    ExpectSameDocuments(strict, full, entry.path().filename().string());
    ++compared;
  }
  // Fails for a folder that exists but holds no .svg file; otherwise the test would pass without
  // having compared anything.
  EXPECT_GT(compared, 0);
}

// The extension of the first drawn object of `body`.
ObjectCopy FirstExtended(const std::string& body, const std::string& size =
                                                      "width=\"300\" "
                                                      "height=\"400\"") {
  // The document ends with this function, so the object is handed back as a copy. Failures are
  // recorded with EXPECT and ADD_FAILURE because GoogleTest's ASSERT macros cannot be used in a
  // function that returns a value; a caller then goes on with an empty object.
  LoadedDocument doc(Svg(body, size), true, Full());
  EXPECT_EQ(doc.result(), SUCCESS) << body;
  for (const ObjectCopy& o : doc.Drawn())
    if (o.hasExtension) return o;
  ADD_FAILURE() << "no extension for " << body;
  return ObjectCopy{};
}

// The body of each case is a single line element, so the first extended object is the one whose
// pen is meant.
TEST(FullDrawing, PensKeepWhatTheirRecordsCannot) {
  struct Case {
    const char* body;
    double width;
    double alpha;
    // Cap and join bits combined with the line style. Round cap and round join are the zero
    // values, so a solid pen with both is 0, while the flat cap and mitre join that SVG starts
    // with need their bits set.
    std::int32_t style;
  } cases[] = {
      // A half-unit width (the record holds 1) with the joins SVG starts with.
      {"<line x2=\"10\" y2=\"10\" stroke=\"red\" stroke-width=\"0.5\"/>", 0.5, 1,
       VectorKernel::kPenCapFlat | VectorKernel::kPenJoinMiter},
      // A stroke too faint for the record's pen (style none there) is drawn.
      {"<line x2=\"10\" y2=\"10\" stroke=\"red\" stroke-opacity=\"0.2\"/>", 1, 0.2,
       VectorKernel::kPenCapFlat | VectorKernel::kPenJoinMiter},
      {"<line x2=\"10\" y2=\"10\" stroke=\"red\" stroke-width=\"2.7\" stroke-linecap=\"round\" "
       "stroke-linejoin=\"round\"/>",
       2.7, 1, 0},
      {"<line x2=\"10\" y2=\"10\" stroke=\"red\" stroke-linecap=\"square\" "
       "stroke-linejoin=\"bevel\"/>",
       1, 1, VectorKernel::kPenCapSquare | VectorKernel::kPenJoinBevel},
      {"<line x2=\"10\" y2=\"10\" stroke=\"none\" stroke-width=\"3\"/>", 3, 1,
       VectorKernel::kPenNone | VectorKernel::kPenCapFlat | VectorKernel::kPenJoinMiter},
  };
  for (const Case& c : cases) {
    const ObjectCopy o = FirstExtended(c.body);
    // The last case shows that a stroke of none still keeps its width of 3; it is the style that
    // says nothing is drawn.
    EXPECT_NEAR(D(o.extension.pen.width), c.width, 1e-6) << c.body;
    EXPECT_NEAR(D(o.extension.pen.alpha), c.alpha, 1e-6) << c.body;
    EXPECT_EQ(o.extension.pen.style, c.style) << c.body;
  }
}

// The group is scaled by 2, so a width already multiplied would show up as 3 and not 1.5.
TEST(FullDrawing, DashesMiterAndOffsetInUserUnits) {
  const ObjectCopy o = FirstExtended(
      "<g transform=\"scale(2)\"><polyline points=\"0,0 10,10 20,0\" fill=\"none\" "
      "stroke=\"black\" stroke-width=\"1.5\" stroke-dasharray=\"3, 1.5 2\" "
      "stroke-dashoffset=\"1\" stroke-miterlimit=\"10\"/></g>");
  // The lengths stay in the element's own units; the group's scale becomes the pen's space.
  EXPECT_NEAR(D(o.extension.pen.width), 1.5, 1e-9);
  // The list mixes a comma and spaces as separators. Its odd length is kept as written: three
  // entries, not the six that come from repeating it.
  ASSERT_EQ(o.dashes.size(), 3u);
  EXPECT_NEAR(o.dashes[0], 3, 1e-9);
  EXPECT_NEAR(o.dashes[1], 1.5, 1e-9);
  EXPECT_NEAR(D(o.extension.pen.dashOffset), 1, 1e-9);
  // Entries 0 and 3 are the scales along x and y. Both are positive, so the pen's space is not
  // turned over as the points are.
  const double* t = o.extension.pen.transform;
  EXPECT_NEAR(t[0], 2, 1e-9);
  EXPECT_NEAR(t[1], 0, 1e-9);
  EXPECT_NEAR(t[3], 2, 1e-9);
  EXPECT_NEAR(D(o.extension.pen.miterLimit), 10, 1e-9);
  // A list with a negative length is solid, as is one of zeros.
  for (const char* dashes : {"3 -1", "0 0"}) {
    // The body has a line with a stroke either way, so an empty list means a solid pen and not a
    // missing object.
    const ObjectCopy solid = FirstExtended(
        std::string("<line x2=\"9\" stroke=\"black\" stroke-dasharray=\"") + dashes + "\"/>");
    EXPECT_TRUE(solid.dashes.empty()) << dashes;
  }
}

// The two opacities stay apart: 0.25 goes to the brush and 0.5 to the object, and they are not
// multiplied into 0.125. A single shape needs no opacity group for this, so its group is 0.
TEST(FullDrawing, FillsKeepTheirOpacity) {
  const ObjectCopy o = FirstExtended(
      "<rect width=\"5\" height=\"5\" fill=\"#123456\" "
      "fill-opacity=\"0.25\" opacity=\"0.5\"/>");
  EXPECT_EQ(o.extension.brush.style, VectorKernel::kBrushSolid);
  // The lowest byte is red: #12 #34 #56 is stored as 0x563412.
  EXPECT_EQ(o.extension.brush.colour, 0x563412u);
  EXPECT_NEAR(D(o.extension.brush.alpha), 0.25, 1e-6);
  EXPECT_NEAR(D(o.extension.opacity), 0.5, 1e-6);  // the element's own
  EXPECT_EQ(o.extension.opacityGroup, 0);
  const ObjectCopy none = FirstExtended(
      "<rect width=\"5\" height=\"5\" fill=\"none\" "
      "stroke=\"red\"/>");
  EXPECT_EQ(none.extension.brush.style, VectorKernel::kBrushHollow);
}

// The links form chains: user and focus take from stops, moved takes from focus and so from stops
// in two steps, and loop1 and loop2 point at each other. The stops are out of order and out of
// range on purpose: 0.5, then 0.2, then 150%.
const char* const kGradients =
    "<defs>"
    "<linearGradient id=\"stops\" x1=\"0.25\" spreadMethod=\"repeat\">"
    "<stop offset=\"0.5\" stop-color=\"red\"/><stop offset=\"0.2\" stop-color=\"lime\" "
    "stop-opacity=\"0.5\"/><stop offset=\"150%\" stop-color=\"blue\"/></linearGradient>"
    "<linearGradient id=\"user\" xlink:href=\"#stops\" gradientUnits=\"userSpaceOnUse\" x2=\"50\" "
    "gradientTransform=\"translate(10 0)\"/>"
    "<radialGradient id=\"focus\" xlink:href=\"#stops\" cx=\"0.3\" r=\"0.4\"/>"
    "<radialGradient id=\"moved\" xlink:href=\"#focus\" fy=\"0.1\"/>"
    "<linearGradient id=\"loop1\" xlink:href=\"#loop2\"/>"
    "<linearGradient id=\"loop2\" xlink:href=\"#loop1\"/>"
    "</defs>";

// Follows the chains of kGradients one by one, starting with the gradient that has everything
// itself.
TEST(FullDrawing, GradientsKeepEveryStopAndWhatTheyInherit) {
  const ObjectCopy own =
      FirstExtended(std::string(kGradients) +
                    "<rect x=\"10\" y=\"20\" width=\"40\" height=\"10\" fill=\"url(#stops)\"/>");
  ASSERT_TRUE(own.hasFillGradient);
  const auto& g = own.fillGradient;
  EXPECT_EQ(g.type, VectorKernel::kGradientPaintLinear);
  EXPECT_EQ(g.units, VectorKernel::kGradientUnitsBoundingBox);
  EXPECT_EQ(g.spread, VectorKernel::kSpreadRepeat);
  EXPECT_NEAR(D(g.x1), 0.25, 1e-9);
  EXPECT_NEAR(D(g.x2), 1, 1e-9);  // the default 100%
  // Offsets are clamped to 0 to 1 and never go back.
  ASSERT_EQ(own.fillStops.size(), 3u);
  // The 0.2 is raised to the 0.5 before it, and the 150% is cut to 1.
  EXPECT_NEAR(own.fillStops[0].offset, 0.5, 1e-9);
  EXPECT_NEAR(own.fillStops[1].offset, 0.5, 1e-9);
  EXPECT_NEAR(own.fillStops[2].offset, 1, 1e-9);
  // A corrected offset leaves the rest of its stop alone: the middle one is still lime at half
  // opacity.
  EXPECT_EQ(own.fillStops[1].colour, 0x00FF00u);
  EXPECT_NEAR(own.fillStops[1].alpha, 0.5, 1e-6);
  // The unit square lands on the rectangle's box, turned over: (10, -20) to (50, -30).
  const double* m = g.matrix;
  EXPECT_NEAR(m[0], 40, 1e-9);
  EXPECT_NEAR(m[3], -10, 1e-9);
  EXPECT_NEAR(m[4], 10, 1e-9);
  EXPECT_NEAR(m[5], -20, 1e-9);

  const ObjectCopy user = FirstExtended(std::string(kGradients) +
                                        "<rect width=\"40\" height=\"10\" fill=\"url(#user)\"/>");
  ASSERT_TRUE(user.hasFillGradient);
  // Its own units replace the inherited ones, and the inherited 0.25 is not converted: it was a
  // fraction of the box and is now a length in user space.
  EXPECT_EQ(user.fillGradient.units, VectorKernel::kGradientUnitsUserSpace);
  EXPECT_EQ(user.fillGradient.spread, VectorKernel::kSpreadRepeat);  // inherited
  EXPECT_NEAR(D(user.fillGradient.x1), 0.25, 1e-9);                  // inherited as written
  EXPECT_NEAR(D(user.fillGradient.x2), 50, 1e-9);
  // In user space the box has no part in the matrix, so the 10 comes from translate(10 0) alone.
  EXPECT_NEAR(D(user.fillGradient.matrix[4]), 10, 1e-9);  // gradientTransform
  EXPECT_EQ(user.fillStops.size(), 3u);                   // inherited

  // A radial gradient takes only the common attributes of a linear one; its focal point is its
  // centre until one is given somewhere along the chain.
  const ObjectCopy focus = FirstExtended(std::string(kGradients) +
                                         "<rect width=\"10\" height=\"10\" fill=\"url(#focus)\"/>");
  ASSERT_TRUE(focus.hasFillGradient);
  EXPECT_EQ(focus.fillGradient.type, VectorKernel::kGradientPaintRadial);
  EXPECT_NEAR(D(focus.fillGradient.cx), 0.3, 1e-9);
  // No focal point is written on this chain, so fx follows cx = 0.3, and fy follows the default
  // centre of 50%, which is 0.5.
  EXPECT_NEAR(D(focus.fillGradient.fx), 0.3, 1e-9);
  EXPECT_NEAR(D(focus.fillGradient.fy), 0.5, 1e-9);
  EXPECT_NEAR(D(focus.fillGradient.r), 0.4, 1e-9);
  const ObjectCopy moved = FirstExtended(std::string(kGradients) +
                                         "<rect width=\"10\" height=\"10\" fill=\"url(#moved)\"/>");
  // Only fy is written here. The missing fx still follows the centre inherited from focus, which
  // shows that the two coordinates are settled separately.
  EXPECT_NEAR(D(moved.fillGradient.fx), 0.3, 1e-9);
  EXPECT_NEAR(D(moved.fillGradient.fy), 0.1, 1e-9);
  EXPECT_NEAR(D(moved.fillGradient.cx), 0.3, 1e-9);

  // A chain that loops has no stops: nothing is painted, and the load ends.
  const ObjectCopy loop = FirstExtended(std::string(kGradients) +
                                        "<rect width=\"10\" height=\"10\" fill=\"url(#loop1)\" "
                                        "stroke=\"black\"/>");
  // The rect has a black stroke so that there is still something to draw once its fill has come to
  // nothing.
  EXPECT_FALSE(loop.hasFillGradient);
  EXPECT_EQ(loop.extension.brush.style, VectorKernel::kBrushHollow);
}

TEST(FullDrawing, BoundingBoxGradientsFollowTheObjectsTransforms) {
  // The same rectangle moved by its own transform and by a skew (the mapped route): the
  // gradient's box moves with it.
  for (const char* transform : {"translate(100 0)", "skewX(0) translate(100 0)"}) {
    // A skew of 0 changes no coordinates, so both spellings must give the same matrix: the box's
    // width of 40 as the scale and the 100 of the translation as the offset.
    const ObjectCopy o = FirstExtended(
        std::string(kGradients) +
        "<rect width=\"40\" height=\"10\" fill=\"url(#stops)\" transform=\"" + transform + "\"/>");
    ASSERT_TRUE(o.hasFillGradient) << transform;
    EXPECT_NEAR(D(o.fillGradient.matrix[0]), 40, 1e-9) << transform;
    EXPECT_NEAR(D(o.fillGradient.matrix[4]), 100, 1e-9) << transform;
  }
  // A flat box paints nothing with a bounding-box gradient.
  const ObjectCopy flat = FirstExtended(
      std::string(kGradients) + "<line x2=\"40\" stroke=\"url(#stops)\" stroke-width=\"3\"/>");
  // The line runs from 0 to 40 at y = 0, so its box has no height and cannot carry a unit square.
  // The style is masked because cap and join bits may still be set beside the style none.
  EXPECT_FALSE(flat.hasStrokeGradient);
  EXPECT_EQ(flat.extension.pen.style & VectorKernel::kPenStyleMask, VectorKernel::kPenNone);
}

// Returns the group's parent and writes its opacity to alpha. A parent of 0 means the group lies
// in no other; the start value of -1 keeps a failed call from looking like that.
std::int32_t GroupParent(VectorKernel::Document* document, std::int32_t id, double* alpha) {
  std::int32_t parent = -1;
  EXPECT_EQ(VectorKernel::GetOpacityGroup(document, id, &parent, alpha), SUCCESS);
  return parent;
}

// The rects come back in document order, so their widths 1 to 4 match the indexes 0 to 3: in the
// outer group, in the inner one, in the outer one again, and outside both.
TEST(FullDrawing, GroupOpacityMakesNestedOpacityGroups) {
  LoadedDocument doc(Svg("<g opacity=\"0.5\"><rect width=\"1\" height=\"1\"/>"
                         "<g opacity=\"0.25\"><rect width=\"2\" height=\"2\"/></g>"
                         "<rect width=\"3\" height=\"3\"/></g>"
                         "<rect width=\"4\" height=\"4\"/>"),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  ASSERT_EQ(rects.size(), 4u);
  const std::int32_t outer = rects[0].extension.opacityGroup;
  const std::int32_t inner = rects[1].extension.opacityGroup;
  ASSERT_GT(outer, 0);
  EXPECT_NE(inner, outer);
  EXPECT_EQ(rects[2].extension.opacityGroup, outer);  // back in the outer group
  EXPECT_EQ(rects[3].extension.opacityGroup, 0);
  double alpha = 0;
  EXPECT_EQ(GroupParent(doc.document(), outer, &alpha), 0);
  EXPECT_NEAR(alpha, 0.5, 1e-6);
  EXPECT_EQ(GroupParent(doc.document(), inner, &alpha), outer);
  EXPECT_NEAR(alpha, 0.25, 1e-6);
}

TEST(FullDrawing, APatternsContentIsOutsideTheGroupsAroundThePattern) {
  // The tile is drawn on its own: the group around the pattern fades the filled shape once, and
  // only a group inside the pattern fades the content.
  LoadedDocument doc(Svg("<g opacity=\"0.5\"><defs><pattern id=\"p\" width=\"4\" height=\"4\" "
                         "patternUnits=\"userSpaceOnUse\"><rect width=\"1\" height=\"1\"/>"
                         "<g opacity=\"0.25\"><rect width=\"2\" height=\"2\"/></g></pattern>"
                         "</defs><rect width=\"3\" height=\"3\" fill=\"url(#p)\"/></g>"),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rects = doc.OfKind(VectorKernel::kKindRectangle);
  // The two rects inside the pattern come first, then the shape filled with it.
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].extension.opacityGroup, 0);
  const std::int32_t inner = rects[1].extension.opacityGroup;
  ASSERT_GT(inner, 0);
  double alpha = 0;
  // The inner group hangs from nothing, although its pattern is written inside the faded g. Were
  // the outer group its parent, the tile would fade by 0.5 once inside the pattern and again with
  // the filled shape.
  EXPECT_EQ(GroupParent(doc.document(), inner, &alpha), 0);
  EXPECT_NEAR(alpha, 0.25, 1e-6);
  const std::int32_t around = rects[2].extension.opacityGroup;
  ASSERT_GT(around, 0);
  EXPECT_NE(around, inner);
  EXPECT_EQ(GroupParent(doc.document(), around, &alpha), 0);
  EXPECT_NEAR(alpha, 0.5, 1e-6);
}

// The pair is defined once and used twice. Sharing one opacity group between the copies would
// composite them together, although they are separate drawings.
TEST(FullDrawing, EachUseOfAGroupIsAnOpacityGroupOfItsOwn) {
  LoadedDocument doc(Svg("<defs><g id=\"pair\" opacity=\"0.5\"><rect width=\"1\" height=\"1\"/>"
                         "<rect width=\"2\" height=\"2\"/></g></defs>"
                         "<use xlink:href=\"#pair\"/><use xlink:href=\"#pair\" x=\"10\" "
                         "opacity=\"0.8\"/>"),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  std::vector<ObjectCopy> drawn;
  for (const ObjectCopy& o : doc.Drawn())
    if (o.kind == VectorKernel::kKindRectangle) drawn.push_back(o);
  // Two rects for each of the two uses, in the order of the uses.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].extension.opacityGroup, drawn[1].extension.opacityGroup);
  EXPECT_EQ(drawn[2].extension.opacityGroup, drawn[3].extension.opacityGroup);
  EXPECT_NE(drawn[0].extension.opacityGroup, drawn[2].extension.opacityGroup);
  // The second copy's group sits inside the group of the use's own opacity.
  double alpha = 0;
  // Walks up from the second copy: its own group has the 0.5 of the definition, and the parent of
  // that has the 0.8 written on the use.
  const std::int32_t parent = GroupParent(doc.document(), drawn[2].extension.opacityGroup, &alpha);
  EXPECT_NEAR(alpha, 0.5, 1e-6);
  ASSERT_GT(parent, 0);
  GroupParent(doc.document(), parent, &alpha);
  EXPECT_NEAR(alpha, 0.8, 1e-6);
}

TEST(FullDrawing, ATextsOpacityCoversAllItsRuns) {
  LoadedDocument doc(Svg("<text x=\"1\" y=\"20\" opacity=\"0.5\">one <tspan fill=\"red\">two"
                         "</tspan></text>"),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto texts = doc.OfKind(VectorKernel::kKindText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_GT(texts[0].extension.opacityGroup, 0);
  EXPECT_EQ(texts[0].extension.opacityGroup, texts[1].extension.opacityGroup);
  // The 0.5 is carried by the shared group, so the runs stay at 1. Had they kept it as well, it
  // would be applied twice, leaving 0.25.
  EXPECT_EQ(D(texts[0].extension.opacity), 1);
}

struct PageCase {
  const char* size;
  double width, height;
  // In the usual order a, b, c, d, e, f, from kernel points to the page. The negative d turns y
  // back over: with {2, 0, 0, -2, -20, -40} the viewBox corner (10, 20), kept as (10, -20), lands
  // on 2 * 10 - 20 = 0 and -2 * -20 - 40 = 0.
  double matrix[6];
};

TEST(FullDrawing, ThePageComesFromTheRootsSizeAndViewBox) {
  // For a 100 by 50 viewBox in 200 by 200 the possible scales are 2 and 4. With meet the drawing
  // is 200 by 100, leaving 100 spare: half of it, 50, goes above when centred, and all 100 with
  // YMax. With none the axes keep 2 and 4. A width of 80 for a 40 by 30 viewBox gives the height
  // 80 * 30 / 40 = 60.
  const PageCase cases[] = {
      {"width=\"200\" height=\"100\"", 200, 100, {1, 0, 0, -1, 0, 0}},
      {"width=\"2in\" height=\"25.4mm\"", 192, 96, {1, 0, 0, -1, 0, 0}},
      // The viewBox fills the size: scaled by 2, moved by its origin.
      {"width=\"200\" height=\"100\" viewBox=\"10 20 100 50\"", 200, 100, {2, 0, 0, -2, -20, -40}},
      // meet: the smaller scale, centred on the larger side.
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\"", 200, 200, {2, 0, 0, -2, 0, 50}},
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"xMaxYMax "
       "meet\"",
       200,
       200,
       {2, 0, 0, -2, 0, 100}},
      // slice: the larger scale.
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"xMinYMin "
       "slice\"",
       200,
       200,
       {4, 0, 0, -4, 0, 0}},
      {"width=\"200\" height=\"200\" viewBox=\"0 0 100 50\" preserveAspectRatio=\"none\"",
       200,
       200,
       {2, 0, 0, -4, 0, 0}},
      // A missing or relative size takes the viewBox's, or its aspect.
      {"viewBox=\"0 0 40 30\"", 40, 30, {1, 0, 0, -1, 0, 0}},
      {"width=\"80\" viewBox=\"0 0 40 30\"", 80, 60, {2, 0, 0, -2, 0, 0}},
      {"width=\"50%\" height=\"100%\" viewBox=\"0 0 40 30\"", 40, 30, {1, 0, 0, -1, 0, 0}},
  };
  for (const PageCase& c : cases) {
    LoadedDocument doc(Svg("<rect x=\"5\" y=\"5\" width=\"1\" height=\"1\"/>", c.size), true,
                       Full());
    ASSERT_EQ(doc.result(), SUCCESS) << c.size;
    VectorKernel::PageRecord page{};
    ASSERT_EQ(VectorKernel::GetDocumentPage(doc.document(), &page), SUCCESS) << c.size;
    // Sizes have a looser tolerance than the matrix below; the inch and millimetre case goes
    // through a conversion, 2 * 96 = 192 and 25.4 / 25.4 * 96 = 96.
    EXPECT_NEAR(page.width, c.width, 1e-6) << c.size;
    EXPECT_NEAR(page.height, c.height, 1e-6) << c.size;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(page.matrix[i], c.matrix[i], 1e-9) << c.size << i;
    // Without the option there is no page.
    LoadedDocument strict(Svg("<rect x=\"5\" y=\"5\" width=\"1\" height=\"1\"/>", c.size));
    EXPECT_EQ(VectorKernel::GetDocumentPage(strict.document(), &page), ERROR_INV_PARAMETER);
  }
}

TEST(FullDrawing, WithoutASizeThePageIsTheDrawingsSizeAtTheOrigin) {
  LoadedDocument doc(Svg("<rect x=\"10\" y=\"20\" width=\"30.5\" height=\"40\"/>", ""), true,
                     Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  VectorKernel::PageRecord page{};
  ASSERT_EQ(VectorKernel::GetDocumentPage(doc.document(), &page), SUCCESS);
  // The 30.5 is rounded up to whole units. The rect's position of (10, 20) is not added to the
  // size, and the offset of 0 below shows that the drawing is not shifted to the corner either.
  EXPECT_EQ(page.width, 31);
  EXPECT_EQ(page.height, 40);
  EXPECT_EQ(page.matrix[4], 0);  // user space starts at the page's corner
  // A raster asked without a size is the page's size.
  EXPECT_EQ(doc.fileInfo().width, 31);
  EXPECT_EQ(doc.fileInfo().height, 40);
}

// The size is rounded up, not to the nearest: 300.2 becomes 301, because 300 pixels would cut off
// the page's edge.
TEST(FullDrawing, TheRasterTakesThePagesSizeAndAspect) {
  LoadedDocument doc(Svg("<rect width=\"1\" height=\"1\"/>", "width=\"300.2\" height=\"150\""),
                     true, Full());
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_EQ(doc.fileInfo().width, 301);  // whole pixels that hold the page
  EXPECT_EQ(doc.fileInfo().height, 150);
  LoadedDocument strict(Svg("<rect width=\"1\" height=\"1\"/>", "width=\"300.2\" height=\"150\""));
  // Without the option the root's size has no such effect, and the raster is 640 wide.
  EXPECT_EQ(strict.fileInfo().width, 640);
}

}  // namespace

// Content that goes to the layer rather than into the group (a link's, a used symbol's) is still
// in the user space of the g around it. The boxes are where an independent renderer draws the
// 40 by 40 square inside translate(100 50): (110, 60) to (150, 100), moved by a link's own
// transform; the points are turned over.
TEST(FullDrawing, ContentAddedToTheLayerKeepsTheUserSpaceOfItsGroup) {
  const std::string square = "<rect x=\"10\" y=\"10\" width=\"40\" height=\"40\"/>";
  // With preserveAspectRatio none, the unit viewBox is stretched over the 40 by 40 of the use, so
  // the symbol covers exactly the same square as the plain rect and one set of expected values
  // fits both.
  const std::string symbol =
      "<defs><symbol id=\"s\" viewBox=\"0 0 1 1\" preserveAspectRatio=\"none\">"
      "<rect width=\"1\" height=\"1\"/></symbol></defs>";
  const std::string use = "<use xlink:href=\"#s\" x=\"10\" y=\"10\" width=\"40\" height=\"40\"/>";
  struct Case {
    const char* name;
    std::string content;
    // The upper left corner in SVG's own direction of y. The sums are 100 + 10 and 50 + 10; the
    // link's translate(5 5) adds 5 to each.
    double left, top;
  };
  const Case cases[] = {
      {"link", "<a href=\"#x\">" + square + "</a>", 110, 60},
      {"moved link", "<a href=\"#x\" transform=\"translate(5 5)\">" + square + "</a>", 115, 65},
      {"used symbol", use, 110, 60},
      {"used symbol in a link", "<a href=\"#x\">" + use + "</a>", 110, 60},
  };
  for (const Case& c : cases) {
    // The symbol's definition is in the document for all the cases, also those that do not use it.
    LoadedDocument doc(Svg(symbol + "<g transform=\"translate(100 50)\">" + c.content + "</g>",
                           "width=\"200\" height=\"200\""),
                       true, Full());
    ASSERT_EQ(doc.result(), SUCCESS) << c.name;
    const std::vector<ObjectCopy> drawn = doc.Drawn();
    // One object: the rect inside the symbol's definition must not be counted as drawn, only its
    // use.
    ASSERT_EQ(drawn.size(), 1u) << c.name;
    // The square is kept as its four corners, and their order is not relied on: the loop takes the
    // extremes.
    ASSERT_EQ(drawn[0].points.size(), 4u) << c.name;
    // Starting values beyond any coordinate of the drawing, so the first point replaces them.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const VectorKernel::Point& p : drawn[0].points) {
      // Copied out: the kernel's records pack doubles on 4 bytes, too loose for a reference.
      const double x = p.x, y = -p.y;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
    EXPECT_NEAR(minX, c.left, 1e-9) << c.name;
    EXPECT_NEAR(minY, c.top, 1e-9) << c.name;
    // The right and lower edges show that the size survives the move: a group transform applied
    // twice or lost shifts the corner, a lost symbol scale shrinks the square.
    EXPECT_NEAR(maxX, c.left + 40, 1e-9) << c.name;
    EXPECT_NEAR(maxY, c.top + 40, 1e-9) << c.name;
  }
}
