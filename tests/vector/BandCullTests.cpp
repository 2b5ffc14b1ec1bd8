// Banded drawing skips, in each band, the objects whose bounds do not reach it: objects whose
// paint reaches past their path into the next band must come out as a drawing of the whole
// picture at once draws them, on one thread and on many.
#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImagingKernel.h"
#include "VectorCairo.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// 256 x 256 document units onto as many pixels: device row = 256 - document y. Bands are 32 rows.
constexpr int kSide = kBandPictureSide;

struct EdgeCase {
  const char* name;
  std::function<void(Doc&)> add;
  int probeX, probeY;  // a device pixel only the paint past the path reaches
};

void ThickStroke(Doc& doc) {
  // The line lies on row 28, in the first band; its width reaches rows 16 to 40.
  vk::LineDesc line = Line(P(20, 228), P(230, 228), MakePen(kBlue, 24, vk::kPenCapFlat));
  doc.Add(&line);
}

void MiterSpike(Doc& doc) {
  // A narrow V whose vertex sits on row 60: the miter tip reaches row 72, in the third band.
  std::vector<vk::Point> points{P(100, 226), P(110, 196), P(120, 226)};
  vk::PolylineDesc v = Polyline(vk::kKindPolyline, points, MakePen(kRed, 8, vk::kPenJoinMiter));
  doc.Add(&v);
}

void MarkerOverEdge(Doc& doc) {
  // A marker-like instance: a group scaled by 2 whose member's pen ends past its band.
  vk::GroupRef group = doc.AddGroup();
  vk::LineDesc dash = Line(P(-20, 0), P(20, 0), MakePen(kGreen, 8, vk::kPenCapSquare));
  doc.AddToGroup(group, &dash);
  vk::GroupInstanceDesc marker = Instance(group);
  marker.insertion = P(128, 162);  // row 94, the line's pen reaching row 102
  marker.scaleX = 2;
  marker.scaleY = 2;
  doc.Add(&marker);
}

void NonScalingStrokeScaledDown(Doc& doc) {
  // A line in a group drawn at a tenth of its size on row 22: its stroke keeps its 24 pixels
  // whatever the scale, reaching rows 10 to 34 across the band edge at row 32.
  static vk::ObjectExtension pen = [] {
    vk::ObjectExtension e{};
    e.size = vk::kObjectExtensionSize;
    e.flags = vk::kExtensionPen;
    e.opacity = 1;
    e.pen.style = vk::kPenSolid | vk::kPenCapFlat;
    e.pen.colour = kBlue;
    e.pen.width = 24;
    e.pen.alpha = 1;
    e.pen.miterLimit = 4;
    e.pen.flags = vk::kPenExtensionNonScaling;
    return e;
  }();
  vk::GroupRef group = doc.AddGroup();
  vk::LineDesc line = Line(P(-1000, 0), P(1000, 0), MakePen(kBlue, 24, vk::kPenCapFlat));
  line.header.extension.data = &pen;
  doc.AddToGroup(group, &line);
  vk::GroupInstanceDesc small = Instance(group);
  small.insertion = P(128, 234);
  small.scaleX = 0.1;
  small.scaleY = 0.1;
  doc.Add(&small);
}

const std::u16string kWord = u"Bgjy";  // the description points into it

void TextAcrossBands(Doc& doc) {
  // Baseline on row 126: ascenders reach up past row 96, descenders down past row 128.
  vk::TextDesc text = Text(kWord, P(40, 130), 60);
  doc.Add(&text);
}

void HugeObject(Doc& doc) {
  vk::CircleDesc circle =
      Circle(P(128, 128), 124, MakeBrush(kGreen, vk::kBrushHatched, vk::kHatchDiagonalCross),
             MakePen(kBlack, 6));
  doc.Add(&circle);
}

TEST(VectorBandCulling, PaintPastThePathIsDrawnAsAWholeDrawDrawsIt) {
  const EdgeCase cases[] = {
      {"thick stroke", ThickStroke, 128, 38},
      {"miter spike", MiterSpike, 110, 70},
      {"marker", MarkerOverEdge, 128, 100},
      {"text", TextAcrossBands, -1, -1},
      {"huge object", HugeObject, 128, 8},
      {"non-scaling stroke", NonScalingStrokeScaledDown, 128, 33},
  };
  for (const EdgeCase& c : cases) {
    Doc doc;
    vk::RectDesc frame = Rect(P(0, 0), P(kSide, kSide), Hollow());
    doc.Add(&frame);
    c.add(doc);
    SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);
    const std::vector<std::uint32_t> whole = DrawnWhole(doc);
    if (c.probeX >= 0) {
      EXPECT_NE(whole[c.probeY * kSide + c.probeX], 0xFFFFFFu) << c.name << ": probe not painted";
    }
    for (std::int32_t threads : {1, 7}) {
      const std::vector<std::uint32_t> banded = DrawnInBands(doc, threads);
      EXPECT_EQ(FirstDifference(banded, whole), "") << c.name << ", " << threads << " threads";
    }
  }
}

// Every object of a dense scene in its own band or across two, with opacity-free paints: the
// culled bands still draw them in the document's order (a later object covers an earlier one).
TEST(VectorBandCulling, OverlappingObjectsKeepTheirOrderAcrossBands) {
  Doc doc;
  vk::RectDesc frame = Rect(P(0, 0), P(kSide, kSide), Hollow());
  doc.Add(&frame);
  std::vector<vk::RectDesc> rects;
  rects.reserve(64);
  for (int i = 0; i < 64; ++i) {
    const double x = (i * 37) % 220, y = (i * 53) % 220;
    rects.push_back(Rect(P(x, y), P(x + 30, y + 30), MakeBrush(i % 2 ? kRed : kBlue),
                         MakePen(kBlack, 1 + i % 5)));
    doc.Add(&rects.back());
  }
  SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);
  const std::vector<std::uint32_t> whole = DrawnWhole(doc);
  for (std::int32_t threads : {1, 5})
    EXPECT_EQ(FirstDifference(DrawnInBands(doc, threads), whole), "") << threads << " threads";
}

}  // namespace
}  // namespace vktest
