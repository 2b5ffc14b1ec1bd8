// Clip groups and masks: refused when malformed, kept and handed out, and drawn: a clip group as
// the union of its paths inside its parent, a mask as the luminance or alpha of its tile inside
// its region, both on objects and on the layers of opacity groups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VectorFixtures.h"

namespace vktest {
namespace {

// A closed rectangle path from a to b in the order given, so that its winding can be chosen.
struct Square {
  std::vector<vk::Point> points;
  std::vector<std::uint8_t> types{vk::kPointMove, vk::kPointLine, vk::kPointLine,
                                  vk::kPointLine | vk::kPointClose};
  vk::PathData data{};
  Square(double x0, double y0, double x1, double y1, bool clockwise = false) {
    points = clockwise ? std::vector<vk::Point>{P(x0, y0), P(x0, y1), P(x1, y1), P(x1, y0)}
                       : std::vector<vk::Point>{P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1)};
    data = vk::PathData{4, points.data(), types.data()};
  }
};

std::int32_t ClipGroup(Doc& doc, std::int32_t parent, std::vector<Square*> paths,
                       std::int32_t rule = vk::kClipRuleNonZero) {
  std::int32_t id = 0;
  EXPECT_EQ(vk::AddClipGroup(doc.get(), parent, &id), SUCCESS);
  for (Square* s : paths) EXPECT_EQ(vk::AddClipGroupPath(doc.get(), id, &s->data, rule), SUCCESS);
  return id;
}

vk::ObjectRef AddFilled(Doc& doc, vk::Point a, vk::Point b, vk::ObjectExtension& e) {
  vk::RectDesc rect = Rect(a, b, MakeBrush(kBlue));
  rect.header.extension.data = &e;
  return doc.Add(&rect);
}

vk::MaskRecord WholeMask(std::int32_t tile, std::int32_t type, double width, double height) {
  vk::MaskRecord m{};
  m.size = vk::kMaskRecordSize;
  m.type = type;
  m.tile = tile;
  m.width = width;
  m.height = height;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy(identity, identity + 6, m.regionMatrix);
  std::copy(identity, identity + 6, m.contentMatrix);
  return m;
}

TEST(VectorClipGroups, MalformedGroupsMasksAndEffectsAreRefused) {
  Doc doc;
  std::int32_t id = 0, tile = 0, opacity = 0;
  ASSERT_EQ(vk::AddClipGroup(doc.get(), 0, &id), SUCCESS);
  ASSERT_EQ(vk::AddPatternTile(doc.get(), &tile), SUCCESS);
  ASSERT_EQ(vk::AddOpacityGroup(doc.get(), 0, 1, &opacity), SUCCESS);
  Square square(0, 0, 1, 1);
  vk::Point far = P(std::numeric_limits<double>::infinity(), 0);
  vk::PathData infinite{1, &far, square.types.data()};
  vk::PathData missing{2, nullptr, nullptr};
  std::int32_t out = 0;
  EXPECT_EQ(vk::AddClipGroup(doc.get(), 2, &out), ERROR_INV_PARAMETER);  // not made yet
  EXPECT_EQ(vk::AddClipGroup(doc.get(), -1, &out), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddClipGroup(doc.get(), 0, nullptr), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddClipGroupPath(doc.get(), 2, &square.data, 0), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddClipGroupPath(doc.get(), id, &square.data, 2), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddClipGroupPath(doc.get(), id, &missing, 0), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::AddClipGroupPath(doc.get(), id, &infinite, 0), ERROR_INV_PARAMETER);
  std::int32_t parent = -1, paths = -1;
  ASSERT_EQ(vk::GetClipGroup(doc.get(), id, &parent, &paths), SUCCESS);
  EXPECT_EQ(paths, 0);  // nothing refused was kept

  struct MaskCase {
    const char* what;
    void (*spoil)(vk::MaskRecord&);
  };
  const MaskCase masks[] = {
      {"size", [](vk::MaskRecord& m) { m.size = 1; }},
      {"type", [](vk::MaskRecord& m) { m.type = 2; }},
      {"tile not made", [](vk::MaskRecord& m) { m.tile = 2; }},
      {"region", [](vk::MaskRecord& m) { m.x = std::numeric_limits<double>::quiet_NaN(); }},
      {"content map", [](vk::MaskRecord& m) { m.contentMatrix[4] = HUGE_VAL; }},
      {"own mask not made", [](vk::MaskRecord& m) { m.mask = 1; }},
      {"own mask negative", [](vk::MaskRecord& m) { m.mask = -1; }},
  };
  for (const MaskCase& c : masks) {
    vk::MaskRecord m = WholeMask(tile, vk::kMaskLuminance, 1, 1);
    c.spoil(m);
    EXPECT_EQ(vk::AddMask(doc.get(), &m, &out), ERROR_INV_PARAMETER) << c.what;
  }
  vk::MaskRecord good = WholeMask(tile, vk::kMaskAlpha, 1, 1);
  std::int32_t mask = 0;
  ASSERT_EQ(vk::AddMask(doc.get(), &good, &mask), SUCCESS);
  EXPECT_EQ(vk::SetOpacityGroupEffects(doc.get(), opacity, id + 1, 0), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::SetOpacityGroupEffects(doc.get(), opacity, 0, mask + 1), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::SetOpacityGroupEffects(doc.get(), opacity + 1, id, mask), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::SetOpacityGroupEffects(doc.get(), opacity, id, mask), SUCCESS);
  std::int32_t clip = 0, masked = 0;
  ASSERT_EQ(vk::GetOpacityGroupEffects(doc.get(), opacity, &clip, &masked), SUCCESS);
  EXPECT_EQ(clip, id);
  EXPECT_EQ(masked, mask);

  vk::ObjectExtension negative = FilledExtension(kRed);
  negative.clipGroup = -1;
  vk::RectDesc rect = Rect(P(0, 0), P(1, 1));
  rect.header.extension.data = &negative;
  vk::ObjectRef ref{};
  EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindRectangle, &rect, &ref),
            ERROR_INV_PARAMETER);
}

TEST(VectorClipGroups, PathsAreHandedOutAsCopies) {
  Doc doc;
  Square square(1, 2, 3, 4);
  const std::int32_t id = ClipGroup(doc, 0, {&square}, vk::kClipRuleEvenOdd);
  square.points[0] = P(99, 99);  // the group keeps its own copy
  vk::PathData out{};
  std::int32_t rule = -1;
  ASSERT_EQ(vk::GetClipGroupPath(doc.get(), id, 0, &out, &rule), SUCCESS);
  EXPECT_EQ(rule, vk::kClipRuleEvenOdd);
  ASSERT_EQ(out.count, 4);
  EXPECT_EQ(D(out.points[0].x), 1);
  EXPECT_EQ(D(out.points[2].y), 4);
  EXPECT_EQ(out.types[3], vk::kPointLine | vk::kPointClose);
  EXPECT_EQ(vk::FreePath(&out), SUCCESS);
  EXPECT_EQ(vk::GetClipGroupPath(doc.get(), id, 1, &out, &rule), ERROR_INV_PARAMETER);
}

TEST(VectorClipGroups, AGroupIsTheUnionOfItsPathsInsideItsParent) {
  // Two squares of opposite windings overlapping at x 8 to 12 (one nonzero path of both would
  // leave the overlap out), inside a parent that takes x 5 to 40.
  Doc doc;
  SetPage(doc, 40, 20);
  Square left(0, 0, 12, 20), right(8, 0, 20, 20, true), wide(5, 0, 40, 20);
  const std::int32_t outer = ClipGroup(doc, 0, {&wide});
  const std::int32_t inner = ClipGroup(doc, outer, {&left, &right});
  vk::ObjectExtension red = FilledExtension(kRed);
  red.clipGroup = inner;
  AddFilled(doc, P(0, 0), P(40, 20), red);
  Canvas canvas(40, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(2, 10));       // outside the parent
  EXPECT_EQ(canvas.At(6, 10), 0xFF0000u);   // left square, inside the parent
  EXPECT_EQ(canvas.At(10, 10), 0xFF0000u);  // where the windings cancel
  EXPECT_EQ(canvas.At(16, 10), 0xFF0000u);  // right square
  EXPECT_TRUE(canvas.IsWhite(30, 10));      // in the parent, outside both squares
}

TEST(VectorClipGroups, EachPathFillsByItsOwnRule) {
  Doc doc;
  SetPage(doc, 40, 20);
  for (std::int32_t rule : {vk::kClipRuleEvenOdd, vk::kClipRuleNonZero}) {
    // A square with a square hole wound the same way, at x 0 to 20 or 20 to 40.
    const double x = rule == vk::kClipRuleEvenOdd ? 0 : 20;
    Square outside(x, 0, x + 20, 20), hole(x + 5, 5, x + 15, 15);
    std::vector<vk::Point> points = outside.points;
    points.insert(points.end(), hole.points.begin(), hole.points.end());
    std::vector<std::uint8_t> types = outside.types;
    types.insert(types.end(), hole.types.begin(), hole.types.end());
    vk::PathData both{8, points.data(), types.data()};
    std::int32_t id = 0;
    ASSERT_EQ(vk::AddClipGroup(doc.get(), 0, &id), SUCCESS);
    ASSERT_EQ(vk::AddClipGroupPath(doc.get(), id, &both, rule), SUCCESS);
    vk::ObjectExtension red = FilledExtension(kRed);
    red.clipGroup = id;
    AddFilled(doc, P(x, 0), P(x + 20, 20), red);
  }
  Canvas canvas(40, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_EQ(canvas.At(2, 10), 0xFF0000u);
  EXPECT_TRUE(canvas.IsWhite(10, 10));      // the even-odd hole
  EXPECT_EQ(canvas.At(30, 10), 0xFF0000u);  // no hole under nonzero
}

TEST(VectorClipGroups, AnEmptyGroupHidesWhatItClips) {
  Doc doc;
  SetPage(doc, 20, 20);
  std::int32_t none = 0;
  ASSERT_EQ(vk::AddClipGroup(doc.get(), 0, &none), SUCCESS);
  vk::ObjectExtension red = FilledExtension(kRed);
  red.clipGroup = none;
  AddFilled(doc, P(0, 0), P(20, 20), red);
  Canvas canvas(20, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(10, 10));
}

TEST(VectorClipGroups, AnOpacityGroupsLayerIsClippedAsOne) {
  // Two overlapping squares in a group of alpha one half, clipped to x 0 to 25: the overlap is
  // seen through once, and nothing shows right of the clip.
  Doc doc;
  SetPage(doc, 30, 10);
  Square keep(0, 0, 25, 10);
  const std::int32_t clip = ClipGroup(doc, 0, {&keep});
  std::int32_t group = 0;
  ASSERT_EQ(vk::AddOpacityGroup(doc.get(), 0, 0.5, &group), SUCCESS);
  ASSERT_EQ(vk::SetOpacityGroupEffects(doc.get(), group, clip, 0), SUCCESS);
  vk::ObjectExtension red = FilledExtension(kRed), blue = FilledExtension(kBlue);
  red.opacityGroup = blue.opacityGroup = group;
  AddFilled(doc, P(0, 0), P(20, 10), red);
  AddFilled(doc, P(10, 0), P(30, 10), blue);
  Canvas canvas(30, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_EQ(canvas.At(15, 5), canvas.At(22, 5));
  EXPECT_NEAR(canvas.At(15, 5) & 0xFF, 255, 1);
  EXPECT_NEAR((canvas.At(15, 5) >> 16) & 0xFF, 128, 2);
  EXPECT_TRUE(canvas.IsWhite(28, 5));
}

TEST(VectorClipGroups, ClipGroupsAloneCanTakeThePlaceOfTheRecordsClipPaths) {
  // The records' clip path keeps x 0 to 10; it clips the plain object and the one with a plain
  // extension, not the one whose extension says that clip groups alone clip it.
  Doc doc;
  SetPage(doc, 40, 10);
  vk::ClipState state{};
  ASSERT_EQ(vk::GetClipState(doc.get(), &state), SUCCESS);
  RectPath clip;
  MakeRectPath(clip, P(0, 0), P(10, 10), vk::kAttrClipPath);
  doc.Add(&clip.desc);
  ASSERT_EQ(vk::SetClipState(doc.get(), &state), SUCCESS);
  vk::RectDesc plain = Rect(P(0, 0), P(20, 5), MakeBrush(kBlue));
  doc.Add(&plain);
  vk::ObjectExtension red = FilledExtension(kRed), green = FilledExtension(kGreen);
  red.flags |= vk::kExtensionClipGroupsOnly;
  AddFilled(doc, P(0, 5), P(20, 10), red);
  AddFilled(doc, P(20, 0), P(40, 10), green);
  Canvas canvas(40, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(15, 7));      // the plain one (page y 5 to 10) is clipped
  EXPECT_EQ(canvas.At(15, 2), 0xFF0000u);  // the flagged one (page y 0 to 5) is not
  EXPECT_TRUE(canvas.IsWhite(30, 5));      // the plainly extended one is clipped
}

TEST(VectorMasks, AMaskShowsItsTilesLuminanceOrAlphaInsideItsRegion) {
  // The tile: opaque white over x 0 to 10, opaque black over 10 to 20, nothing beyond. The
  // region ends at x 30, so the masked square (x 0 to 40) shows nothing right of it either.
  struct Case {
    std::int32_t type;
    bool showsOverBlack;
  };
  for (const Case c : {Case{vk::kMaskLuminance, false}, Case{vk::kMaskAlpha, true}}) {
    Doc doc;
    SetPage(doc, 40, 10);
    vk::RectDesc white = Rect(P(0, 0), P(10, 10), MakeBrush(kWhite));
    vk::RectDesc black = Rect(P(10, 0), P(20, 10), MakeBrush(0x000000));
    white.header.attributes |= vk::kAttrHidden;
    black.header.attributes |= vk::kAttrHidden;
    const std::int32_t ids[2] = {doc.Add(&white).objectId, doc.Add(&black).objectId};
    std::int32_t tile = 0, mask = 0;
    ASSERT_EQ(vk::AddPatternTile(doc.get(), &tile), SUCCESS);
    ASSERT_EQ(vk::SetPatternTileObjects(doc.get(), tile, ids, 2), SUCCESS);
    vk::MaskRecord record = WholeMask(tile, c.type, 30, 10);
    ASSERT_EQ(vk::AddMask(doc.get(), &record, &mask), SUCCESS);
    vk::ObjectExtension red = FilledExtension(kRed);
    red.mask = mask;
    AddFilled(doc, P(0, 0), P(40, 10), red);
    Canvas canvas(40, 10);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u) << c.type;
    EXPECT_EQ(canvas.At(15, 5) == 0xFF0000u, c.showsOverBlack) << c.type;
    EXPECT_TRUE(canvas.IsWhite(25, 5)) << c.type;  // in the region, nothing in the tile
    EXPECT_TRUE(canvas.IsWhite(35, 5)) << c.type;  // outside the region
  }
}

TEST(VectorMasks, ContentAndRegionFollowTheirMaps) {
  // The tile's white square (x 0 to 10) moved by the content map to x 20 to 30; the region
  // (0 to 10 in its space) moved to 15 to 25: the red shows at x 20 to 25 only.
  Doc doc;
  SetPage(doc, 40, 10);
  vk::RectDesc white = Rect(P(0, 0), P(10, 10), MakeBrush(kWhite));
  white.header.attributes |= vk::kAttrHidden;
  const std::int32_t id = doc.Add(&white).objectId;
  std::int32_t tile = 0, mask = 0;
  ASSERT_EQ(vk::AddPatternTile(doc.get(), &tile), SUCCESS);
  ASSERT_EQ(vk::SetPatternTileObjects(doc.get(), tile, &id, 1), SUCCESS);
  vk::MaskRecord record = WholeMask(tile, vk::kMaskLuminance, 10, 10);
  record.contentMatrix[4] = 20;
  record.regionMatrix[4] = 15;
  ASSERT_EQ(vk::AddMask(doc.get(), &record, &mask), SUCCESS);
  vk::ObjectExtension red = FilledExtension(kRed);
  red.mask = mask;
  AddFilled(doc, P(0, 0), P(40, 10), red);
  Canvas canvas(40, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(5, 5));  // where the tile stands unmoved
  EXPECT_TRUE(canvas.IsWhite(17, 5));
  EXPECT_EQ(canvas.At(22, 5), 0xFF0000u);
  EXPECT_TRUE(canvas.IsWhite(27, 5));  // content, but outside the region
}

}  // namespace
}  // namespace vktest
