// Filtered layers of a document drawn in bands: each layer's filter runs once before the bands,
// and every band paints its rows from the result, so the picture is the one a drawing of the
// whole page at once gives, on any number of threads.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Filters.h"
#include "ImagingKernel.h"
#include "VectorCairo.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

constexpr int kSide = kBandPictureSide;  // page units onto as many pixels; bands are 32 rows

vk::ObjectExtension FilledInGroup(std::uint32_t colour, std::int32_t group) {
  vk::ObjectExtension e = FilledExtension(colour);
  e.opacityGroup = group;
  return e;
}

// A filter over the whole page, in page space (the document's y flipped).
vk::FilterRecord PageFilter(const std::vector<vk::FilterPrimitive>& primitives) {
  vk::FilterRecord f{};
  f.size = vk::kFilterRecordSize;
  f.primitiveCount = static_cast<std::int32_t>(primitives.size());
  f.primitives = primitives.data();
  f.x = -20;
  f.y = -20;
  f.width = kSide + 40;
  f.height = kSide + 40;
  const double m[6] = {1, 0, 0, -1, 0, kSide};
  std::copy(m, m + 6, f.matrix);
  return f;
}

vk::FilterPrimitive Primitive(std::int32_t kind) {
  vk::FilterPrimitive p{};
  p.kind = kind;
  p.colorInterpolation = vk::kFilterSRGB;
  return p;
}

vk::FilterPrimitive Blur(double deviation) {
  vk::FilterPrimitive p = Primitive(vk::kFilterGaussianBlur);
  p.blur.deviationX = p.blur.deviationY = deviation;
  p.blur.edgeMode = vk::kFilterEdgeNone;
  return p;
}

vk::FilterPrimitive Offset(double dx, double dy) {
  vk::FilterPrimitive p = Primitive(vk::kFilterOffset);
  p.offset.dx = dx;
  p.offset.dy = dy;
  return p;
}

std::int32_t FilteredGroup(Doc& doc, std::int32_t parent, const vk::FilterRecord& filter) {
  std::int32_t id = 0, group = 0;
  EXPECT_EQ(vk::AddFilter(doc.get(), &filter, &id), SUCCESS);
  EXPECT_EQ(vk::AddOpacityGroup(doc.get(), parent, 1, &group), SUCCESS);
  EXPECT_EQ(vk::SetOpacityGroupFilter(doc.get(), group, id), SUCCESS);
  return group;
}

// Adds squares to a document, each painted in its colour inside an opacity group; the
// extensions stay where they are for as long as the adder lives.
class SquareAdder {
 public:
  explicit SquareAdder(Doc& doc) : doc_(doc) {}
  void operator()(std::uint32_t colour, std::int32_t group, double x, double y, double side) {
    extensions_.push_back(FilledInGroup(colour, group));
    vk::RectDesc rect = Rect(P(x, y), P(x + side, y + side), MakeBrush(kBlue));
    rect.header.extension.data = &extensions_.back();
    doc_.Add(&rect);
  }

 private:
  Doc& doc_;
  std::deque<vk::ObjectExtension> extensions_;
};

TEST(VectorFilterLayers, BandsPaintEachFilteredLayerAsAWholeDrawDoes) {
  // Blurred squares across band edges, a plain square between them that a later layer covers,
  // and a blurred layer inside an offset one: every band must paint the results of the same
  // runs, in the document's order, whatever the number of threads.
  Doc doc;
  SetPage(doc, kSide, kSide);
  const std::vector<vk::FilterPrimitive> blur{Blur(6)}, shift{Offset(17, 23)};
  SquareAdder add(doc);
  add(kRed, FilteredGroup(doc, 0, PageFilter(blur)), 20, 20, 60);
  add(kGreen, 0, 60, 60, 40);
  add(kBlue, FilteredGroup(doc, 0, PageFilter(blur)), 80, 70, 50);
  const std::int32_t outer = FilteredGroup(doc, 0, PageFilter(shift));
  add(kBlack, FilteredGroup(doc, outer, PageFilter(blur)), 150, 120, 40);
  add(kRed, outer, 170, 180, 30);
  SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);

  const std::vector<std::uint32_t> whole = DrawnWhole(doc);
  // The blur reaches rows past its square's edge, in the band above (page row 256 - 80 - 6).
  EXPECT_NE(whole[170 * kSide + 50], 0xFFFFFFu);
  // The offset layer moved its blurred square (page x 150 to 190) right by 17.
  EXPECT_NE(whole[(kSide - 140 + 23) * kSide + 200], 0xFFFFFFu);
  // The pass before the bands shares each blur's rows among the threads too.
  for (std::int32_t threads : {1, 2, 7})
    EXPECT_EQ(FirstDifference(DrawnInBands(doc, threads), whole), "") << threads << " threads";
}

TEST(VectorFilterLayers, ManySmallLayersRunSideBySideAsOneWalkRunsThem) {
  // More outermost filtered layers than threads, each too small for its blur to be shared out,
  // so the pass hands whole layers to its walkers: some blurred, some moved, one holding a
  // blurred layer of its own, each a different colour, so a layer run twice, left out or
  // painted with another's result shows.
  Doc doc;
  SetPage(doc, kSide, kSide);
  const std::vector<vk::FilterPrimitive> blur{Blur(3)}, shift{Offset(5, -4)};
  const std::uint32_t colours[] = {kRed, kGreen, kBlue, kBlack};
  SquareAdder add(doc);
  for (int i = 0; i < 30; ++i) {
    const double x = 8 + (i % 6) * 40, y = 8 + (i / 6) * 48;
    const std::uint32_t colour = colours[i % 4] ^ static_cast<std::uint32_t>(i * 0x070503);
    if (i % 7 == 3) {
      const std::int32_t outer = FilteredGroup(doc, 0, PageFilter(shift));
      add(colour, FilteredGroup(doc, outer, PageFilter(blur)), x, y, 20);
      add(colour ^ 0xFFFFFF, outer, x + 10, y + 10, 12);
      continue;
    }
    add(colour, FilteredGroup(doc, 0, PageFilter(i % 2 ? blur : shift)), x, y, 24);
  }
  SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);
  const std::vector<std::uint32_t> whole = DrawnWhole(doc);
  for (std::int32_t threads : {1, 2, 7})
    EXPECT_EQ(FirstDifference(DrawnInBands(doc, threads), whole), "") << threads << " threads";
}

TEST(VectorFilterLayers, AnImagePrimitiveShowsItsTileThroughItsContentMatrix) {
  // A hidden red square shown only by the feImage of a filtered blue one, moved 100 page units
  // right by the content matrix; its tile must be the document's, and bands show the same.
  Doc doc;
  SetPage(doc, kSide, kSide);
  std::vector<vk::ObjectExtension> extensions;
  extensions.reserve(4);
  extensions.push_back(FilledInGroup(kRed, 0));
  vk::RectDesc hidden = Rect(P(20, 20), P(60, 60), MakeBrush(kRed));
  hidden.header.attributes = vk::kAttrHidden;
  hidden.header.extension.data = &extensions.back();
  const vk::ObjectRef shown = doc.Add(&hidden);
  std::int32_t tile = 0;
  ASSERT_EQ(vk::AddPatternTile(doc.get(), &tile), SUCCESS);
  ASSERT_EQ(vk::SetPatternTileObjects(doc.get(), tile, &shown.objectId, 1), SUCCESS);

  std::vector<vk::FilterPrimitive> image{Primitive(vk::kFilterImage)};
  image[0].image.image = 7;  // renumbered by AddFilter
  image[0].image.tile = tile + 1;
  const double content[6] = {1, 0, 0, -1, 100, kSide};  // document space onto page space, moved
  std::copy(content, content + 6, image[0].image.contentMatrix);
  vk::FilterRecord filter = PageFilter(image);
  std::int32_t id = 0;
  EXPECT_EQ(vk::AddFilter(doc.get(), &filter, &id), ERROR_INV_PARAMETER);
  image[0].image.tile = tile;
  filter = PageFilter(image);
  extensions.push_back(FilledInGroup(kBlue, FilteredGroup(doc, 0, filter)));
  vk::RectDesc rect = Rect(P(200, 200), P(210, 210), MakeBrush(kBlue));
  rect.header.extension.data = &extensions.back();
  doc.Add(&rect);
  SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);

  vk::FilterRecord kept{};
  ASSERT_EQ(vk::GetFilter(doc.get(), 1, &kept), SUCCESS);
  EXPECT_EQ(kept.primitives[0].image.image, 0);
  const std::vector<std::uint32_t> whole = DrawnWhole(doc);
  const auto at = [&](int x, int pageY) { return whole[pageY * kSide + x]; };
  EXPECT_EQ(at(140, kSide - 40), 0xFF0000u);   // the square moved right, in red
  EXPECT_EQ(at(40, kSide - 40), 0xFFFFFFu);    // not where it stands: it is hidden
  EXPECT_EQ(at(205, kSide - 205), 0xFFFFFFu);  // the filter's result replaces the source
  for (std::int32_t threads : {1, 7})
    EXPECT_EQ(FirstDifference(DrawnInBands(doc, threads), whole), "") << threads << " threads";
}

}  // namespace
}  // namespace vktest
