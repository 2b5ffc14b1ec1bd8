// Clipping and masking under full drawing: the clip groups and masks the builder makes, where
// their geometry lands in document space for each kind of element and each kind of units, and
// what the specified reading leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WholeLoad.h"

namespace {

using svgtest::FullDrawingOptions;
using svgtest::LenientFullDrawingOptions;
using svgtest::LoadedDocument;
using svgtest::ObjectCopy;
namespace vk = VectorKernel;

std::string Svg(const std::string& body) {
  return svgtest::SvgDocument(body, "width=\"300\" height=\"400\"");
}

// The clip group of a drawn object: its own, else the one of the layer it is drawn in.
std::int32_t ClipGroupOf(vk::Document* doc, const ObjectCopy& o) {
  if (o.extension.clipGroup != 0) return o.extension.clipGroup;
  for (std::int32_t g = o.extension.opacityGroup; g > 0;) {
    std::int32_t clip = 0, parent = 0;
    EXPECT_EQ(vk::GetOpacityGroupEffects(doc, g, &clip, nullptr), SUCCESS);
    if (clip != 0) return clip;
    EXPECT_EQ(vk::GetOpacityGroup(doc, g, &parent, nullptr), SUCCESS);
    g = parent;
  }
  return 0;
}

struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

// The box of the points of every path of clip group `id`, and their rules.
Box PathBox(vk::Document* doc, std::int32_t id, std::vector<std::int32_t>* rules = nullptr) {
  Box box;
  std::int32_t parent = 0, paths = 0;
  EXPECT_EQ(vk::GetClipGroup(doc, id, &parent, &paths), SUCCESS);
  for (std::int32_t k = 0; k < paths; ++k) {
    vk::PathData path{};
    std::int32_t rule = 0;
    EXPECT_EQ(vk::GetClipGroupPath(doc, id, k, &path, &rule), SUCCESS);
    for (std::int32_t i = 0; i < path.count; ++i) {
      // Copies: the packed points' doubles may not be bound to references.
      const double x = path.points[i].x, y = path.points[i].y;
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y);
      box.maxY = std::max(box.maxY, y);
    }
    if (rules) rules->push_back(rule);
    EXPECT_EQ(vk::FreePath(&path), SUCCESS);
  }
  return box;
}

const char* const kSquare = "<clipPath id=\"c\"><rect width=\"10\" height=\"10\"/></clipPath>";
const char* const kBoxHalf =
    "<clipPath id=\"b\" clipPathUnits=\"objectBoundingBox\"><rect width=\"0.5\" "
    "height=\"1\"/></clipPath>";

TEST(FullClipping, ClipGeometryLandsInTheUserSpaceOfTheClippedElement) {
  // Boxes in document space, whose y axis points up.
  struct Case {
    const char* what;
    std::string body;
    double minX, maxX, minY, maxY;
  } cases[] = {
      {"shape with its own transform",
       std::string(kSquare) +
           "<rect width=\"50\" height=\"50\" transform=\"translate(5 7)\" clip-path=\"url(#c)\"/>",
       5, 15, -17, -7},
      {"bounding box of a shape",
       std::string(kBoxHalf) +
           "<rect x=\"10\" y=\"20\" width=\"40\" height=\"60\" clip-path=\"url(#b)\"/>",
       10, 30, -80, -20},
      {"group with a transform",
       std::string(kSquare) + "<g transform=\"translate(100 0)\" clip-path=\"url(#c)\">"
                              "<rect width=\"5\" height=\"5\"/></g>",
       100, 110, -10, 0},
      {"bounding box of a group's content",
       std::string(kBoxHalf) + "<g clip-path=\"url(#b)\"><rect width=\"20\" height=\"10\"/>"
                               "<rect x=\"30\" width=\"10\" height=\"30\"/></g>",
       0, 20, -30, 0},
      {"use at its x and y",
       std::string(kSquare) + "<defs><rect id=\"r\" width=\"5\" height=\"5\"/></defs>"
                              "<use xlink:href=\"#r\" x=\"30\" y=\"40\" clip-path=\"url(#c)\"/>",
       30, 40, -50, -40},
      {"clipPath with a transform, standing in a moved group and link",
       "<g transform=\"translate(50 60)\"><a transform=\"translate(7 0)\">"
       "<clipPath id=\"t\" transform=\"scale(2)\"><circle cx=\"5\" cy=\"5\" r=\"5\"/>"
       "<rect width=\"1\" height=\"1\"/></clipPath></a></g>"
       "<rect width=\"50\" height=\"50\" clip-path=\"url(#t)\"/>",
       0, 20, -20, 0},
      {"nested viewport",
       "<svg x=\"10\" y=\"20\" width=\"30\" height=\"40\"><rect width=\"90\" "
       "height=\"90\"/></svg>",
       10, 40, -60, -20},
  };
  for (const Case& c : cases) {
    LoadedDocument doc(Svg(c.body), true, FullDrawingOptions());
    ASSERT_EQ(doc.result(), SUCCESS) << c.what;
    const std::vector<ObjectCopy> drawn = doc.Drawn();
    ASSERT_FALSE(drawn.empty()) << c.what;
    const std::int32_t clip = ClipGroupOf(doc.document(), drawn.front());
    ASSERT_NE(clip, 0) << c.what;
    const Box box = PathBox(doc.document(), clip);
    EXPECT_NEAR(box.minX, c.minX, 1e-6) << c.what;
    EXPECT_NEAR(box.maxX, c.maxX, 1e-6) << c.what;
    EXPECT_NEAR(box.minY, c.minY, 1e-6) << c.what;
    EXPECT_NEAR(box.maxY, c.maxY, 1e-6) << c.what;
  }
}

TEST(FullClipping, WhatIsNotClipped) {
  const char* const bodies[] = {
      // A visible overflow leaves the nested viewport open.
      "<svg x=\"10\" y=\"20\" width=\"30\" height=\"40\" overflow=\"visible\"><rect "
      "width=\"90\" height=\"90\"/></svg>",
      "<svg x=\"10\" y=\"20\" width=\"30\" height=\"40\" style=\"overflow:auto\"><rect "
      "width=\"90\" height=\"90\"/></svg>",
      // A reference to nothing, or to an element that is no clipPath.
      "<rect width=\"9\" height=\"9\" clip-path=\"url(#nothing)\"/>",
      "<linearGradient id=\"g\"/><rect width=\"9\" height=\"9\" clip-path=\"url(#g)\"/>",
  };
  for (const char* body : bodies) {
    LoadedDocument doc(Svg(body), true, FullDrawingOptions());
    ASSERT_EQ(doc.result(), SUCCESS) << body;
    for (const ObjectCopy& o : doc.Drawn()) EXPECT_EQ(ClipGroupOf(doc.document(), o), 0) << body;
  }
}

// Only shapes, texts and uses of those clip: what else stands in a clipPath adds nothing.
TEST(FullClipping, AClipPathIgnoresChildrenThatAreNoShapes) {
  const std::string square = "<rect width=\"10\" height=\"10\"/>";
  const std::string defs =
      "<defs><symbol id=\"s\"><rect x=\"50\" width=\"90\" height=\"90\"/></symbol>"
      "<g id=\"g\"><rect x=\"50\" width=\"90\" height=\"90\"/></g>"
      "<rect id=\"r\" x=\"20\" width=\"5\" height=\"5\"/></defs>";
  struct Case {
    const char* what;
    std::string children;
    double maxX;
  } cases[] = {
      {"a switch", square + "<switch><rect x=\"50\" width=\"90\" height=\"90\"/></switch>", 10},
      {"a group", square + "<g><rect x=\"50\" width=\"90\" height=\"90\"/></g>", 10},
      {"a use of a symbol", square + "<use xlink:href=\"#s\"/>", 10},
      {"a use of a group", square + "<use xlink:href=\"#g\"/>", 10},
      {"a use of a shape clips", square + "<use xlink:href=\"#r\"/>", 25},
  };
  for (const Case& c : cases) {
    LoadedDocument doc(Svg(defs + "<clipPath id=\"c\">" + c.children + "</clipPath>" +
                           "<rect width=\"200\" height=\"200\" clip-path=\"url(#c)\"/>"),
                       true, LenientFullDrawingOptions());
    ASSERT_EQ(doc.result(), SUCCESS) << c.what;
    const std::vector<ObjectCopy> drawn = doc.Drawn();
    ASSERT_FALSE(drawn.empty()) << c.what;
    const std::int32_t clip = ClipGroupOf(doc.document(), drawn.back());
    ASSERT_NE(clip, 0) << c.what;
    EXPECT_NEAR(PathBox(doc.document(), clip).maxX, c.maxX, 1e-6) << c.what;
  }
}

TEST(FullClipping, ChildrenGiveTheirOwnRulesAndTextItsGlyphs) {
  LoadedDocument doc(Svg("<clipPath id=\"c\"><path d=\"M0 0h9v9h-9z\" clip-rule=\"evenodd\"/>"
                         "<rect x=\"20\" width=\"5\" height=\"5\"/>"
                         "<text x=\"40\" y=\"20\" font-size=\"20\">Hi</text></clipPath>"
                         "<rect width=\"100\" height=\"100\" clip-path=\"url(#c)\"/>"),
                     true, FullDrawingOptions());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::int32_t clip = ClipGroupOf(doc.document(), doc.Drawn().front());
  std::vector<std::int32_t> rules;
  const Box box = PathBox(doc.document(), clip, &rules);
  ASSERT_GE(rules.size(), 3u);
  EXPECT_EQ(rules[0], vk::kClipRuleEvenOdd);
  EXPECT_EQ(rules[1], vk::kClipRuleNonZero);
  EXPECT_GT(box.maxX, 45);  // the glyphs reach right of the text's x
}

TEST(FullClipping, AClipPathsOwnClipPathIsItsParentGroup) {
  LoadedDocument doc(
      Svg("<clipPath id=\"outer\"><rect width=\"5\" height=\"50\"/></clipPath>"
          "<clipPath id=\"c\" clip-path=\"url(#outer)\"><circle cx=\"10\" cy=\"10\" "
          "r=\"10\"/></clipPath><rect width=\"30\" height=\"30\" clip-path=\"url(#c)\"/>"),
      true, FullDrawingOptions());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::int32_t clip = ClipGroupOf(doc.document(), doc.Drawn().front());
  std::int32_t parent = 0, paths = 0;
  ASSERT_EQ(vk::GetClipGroup(doc.document(), clip, &parent, &paths), SUCCESS);
  EXPECT_EQ(paths, 1);
  ASSERT_NE(parent, 0);
  EXPECT_NEAR(PathBox(doc.document(), parent).maxX, 5, 1e-6);
}

TEST(FullClipping, ChildrenOfAClippedGroupAreClippedOnceThroughItsLayer) {
  // The records copy clip-path into every child's block; only the g's own counts.
  LoadedDocument doc(
      Svg(std::string(kBoxHalf) + "<g clip-path=\"url(#b)\"><rect width=\"20\" height=\"10\"/>"
                                  "<rect x=\"30\" width=\"10\" height=\"10\"/></g>"),
      true, FullDrawingOptions());
  ASSERT_EQ(doc.result(), SUCCESS);
  for (const ObjectCopy& o : doc.Drawn()) {
    EXPECT_EQ(o.extension.clipGroup, 0);
    EXPECT_NE(o.extension.opacityGroup, 0);
    // The records clip each child through their own model too, with the clipPath's raw unit
    // square: the layer's clip group takes its place.
    EXPECT_NE(o.extension.flags & vk::kExtensionClipGroupsOnly, 0);
  }
}

const char* const kMasked =
    "<mask id=\"m\" maskContentUnits=\"objectBoundingBox\" x=\"0\" y=\"0.25\" width=\"1\" "
    "height=\"0.5\" mask-type=\"alpha\"><rect width=\"1\" height=\"1\" fill=\"white\"/></mask>"
    "<rect x=\"10\" y=\"20\" width=\"40\" height=\"80\" style=\"mask:url(#m)\"/>";

TEST(FullMasking, AMaskKeepsItsUnitsRegionAndType) {
  LoadedDocument doc(Svg(kMasked), true, LenientFullDrawingOptions());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::vector<ObjectCopy> drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 1u);  // the mask's content is hidden where it stands
  vk::MaskRecord mask{};
  ASSERT_EQ(vk::GetMask(doc.document(), drawn[0].extension.mask, &mask), SUCCESS);
  EXPECT_EQ(mask.type, vk::kMaskAlpha);
  EXPECT_NE(mask.tile, 0);
  // Region fractions of the box, mapped by the box into document space (y turned over).
  EXPECT_DOUBLE_EQ(mask.y, 0.25);
  EXPECT_DOUBLE_EQ(mask.height, 0.5);
  EXPECT_DOUBLE_EQ(mask.regionMatrix[0], 40);
  EXPECT_DOUBLE_EQ(mask.regionMatrix[3], -80);
  EXPECT_DOUBLE_EQ(mask.regionMatrix[4], 10);
  EXPECT_DOUBLE_EQ(mask.regionMatrix[5], -20);
  // Content in box units too: its turned-over unit square lands on the box.
  EXPECT_DOUBLE_EQ(mask.contentMatrix[0], 40);
  EXPECT_DOUBLE_EQ(mask.contentMatrix[3], 80);
  EXPECT_DOUBLE_EQ(mask.contentMatrix[5], -20);
}

// mask elements from m0 to m<count - 1>, each naming the next (the last naming `last`) as its
// own mask, each showing a white square.
std::string MaskChainOf(int count, const std::string& last) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    std::string next = last;
    if (i + 1 < count) next = std::string(1, 'm').append(std::to_string(i + 1));
    body.append("<mask id=\"m").append(std::to_string(i)).append("\"");
    if (!next.empty()) body.append(" mask=\"url(#").append(next).append(")\"");
    body.append("><rect width=\"300\" height=\"400\" fill=\"white\"/></mask>");
  }
  return body;
}

struct MaskChainCase {
  const char* name;
  std::string defs;
  std::size_t masks;  // the kernel masks the drawn rect's mask leads through
  bool warned;
};

std::vector<MaskChainCase> MaskChainCases() {
  return {
      {"mask on mask", MaskChainOf(2, ""), 2, false},
      {"own mask not there", MaskChainOf(1, "absent"), 1, false},
      {"mask of itself", MaskChainOf(1, "m0"), 1, true},
      {"cycle", MaskChainOf(2, "m0"), 2, true},
      {"cycle further in", MaskChainOf(3, "m1"), 3, true},
      {"chain as long as drawn", MaskChainOf(vk::kMaxMaskChain, ""), vk::kMaxMaskChain, false},
      {"chain too long", MaskChainOf(vk::kMaxMaskChain + 2, ""), vk::kMaxMaskChain, true},
  };
}

struct Reported {
  std::string reason;
};

void FLT_CALL CollectReports(void* context, const Diagnostic* d) {
  static_cast<std::vector<Reported>*>(context)->push_back({d->reason});
}

class FullMaskChain : public ::testing::TestWithParam<MaskChainCase> {};

// A mask's own mask masks its content: the kernel mask names it as its own, and a loop or a
// chain deeper than the kernel draws is cut, with a warning.
TEST_P(FullMaskChain, AMasksOwnMaskIsFollowedBoundedly) {
  const MaskChainCase& c = GetParam();
  std::vector<Reported> reported;
  FilterOptions options{};
  options.flags = kOptionFullDrawing | kOptionLenient;
  options.diagnostics = &CollectReports;
  options.diagnosticsContext = &reported;
  LoadedDocument doc(Svg(c.defs + "<rect x=\"10\" y=\"20\" width=\"40\" height=\"80\" "
                                  "mask=\"url(#m0)\"/>"),
                     true, &options);
  ASSERT_EQ(doc.result(), SUCCESS) << c.name;
  const std::vector<ObjectCopy> drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 1u) << c.name;
  std::vector<std::int32_t> chain;
  for (std::int32_t id = drawn[0].extension.mask; id != 0 && chain.size() <= 16;) {
    chain.push_back(id);
    vk::MaskRecord mask{};
    ASSERT_EQ(vk::GetMask(doc.document(), id, &mask), SUCCESS) << c.name;
    EXPECT_NE(mask.tile, 0) << c.name;
    id = mask.mask;
  }
  EXPECT_EQ(chain.size(), c.masks) << c.name;
  const bool warned = std::any_of(reported.begin(), reported.end(), [](const Reported& r) {
    return r.reason.find("mask of a mask") != std::string::npos;
  });
  EXPECT_EQ(warned, c.warned) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullMaskChain, ::testing::ValuesIn(MaskChainCases()),
                         [](const ::testing::TestParamInfo<MaskChainCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(FullMasking, AMasksOwnMaskTakesTheBoxOfTheMaskedElement) {
  // The inner mask's box units are the masked rect's box, not the outer mask's content's.
  LoadedDocument doc(
      Svg("<mask id=\"inner\" x=\"0\" y=\"0\" width=\"0.5\" height=\"1\"><rect width=\"300\" "
          "height=\"400\" fill=\"white\"/></mask><mask id=\"outer\" mask=\"url(#inner)\" "
          "maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"300\" height=\"400\"><rect "
          "x=\"100\" width=\"5\" height=\"5\" fill=\"white\"/></mask><rect x=\"10\" y=\"20\" "
          "width=\"40\" height=\"80\" mask=\"url(#outer)\"/>"),
      true, LenientFullDrawingOptions());
  ASSERT_EQ(doc.result(), SUCCESS);
  const std::vector<ObjectCopy> drawn = doc.Drawn();
  ASSERT_EQ(drawn.size(), 1u);
  vk::MaskRecord outer{}, inner{};
  ASSERT_EQ(vk::GetMask(doc.document(), drawn[0].extension.mask, &outer), SUCCESS);
  ASSERT_NE(outer.mask, 0);
  ASSERT_EQ(vk::GetMask(doc.document(), outer.mask, &inner), SUCCESS);
  EXPECT_EQ(inner.mask, 0);
  EXPECT_NE(inner.tile, outer.tile);
  EXPECT_DOUBLE_EQ(inner.width, 0.5);
  EXPECT_DOUBLE_EQ(inner.regionMatrix[0], 40);
  EXPECT_DOUBLE_EQ(inner.regionMatrix[3], -80);
  EXPECT_DOUBLE_EQ(inner.regionMatrix[4], 10);
  EXPECT_DOUBLE_EQ(outer.width, 300);
}

TEST(FullMasking, OnlyLenientReadingKnowsTheMaskElement) {
  // Without lenient reading the element is unknown, as the specified reading has it: nothing
  // masks, and its content makes no objects.
  LoadedDocument strict(Svg(kMasked), true, nullptr),
      full(Svg(kMasked), true, FullDrawingOptions()),
      lenient(Svg(kMasked), true, LenientFullDrawingOptions());
  ASSERT_EQ(strict.result(), SUCCESS);
  ASSERT_EQ(full.result(), SUCCESS);
  ASSERT_EQ(lenient.result(), SUCCESS);
  EXPECT_EQ(strict.objects().size(), 1u);
  ASSERT_EQ(full.objects().size(), 1u);
  EXPECT_EQ(full.objects()[0].extension.mask, 0);
  EXPECT_EQ(lenient.objects().size(), 2u);
}

}  // namespace
