// Drawing, checked by probing pixels at chosen points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "ImagingKernel.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// An invisible rectangle that sets the drawn extent to (0, 0)-(w, h).
void Frame(Doc& doc, double w, double h) {
  vk::RectDesc frame = Rect(P(0, 0), P(w, h), Hollow());
  doc.Add(&frame);
}

TEST(VectorRender, FitsTheExtentKeepsAspectAndTurnsYDown) {
  Doc doc;
  Frame(doc, 200, 100);
  vk::RectDesc topLeft = Rect(P(0, 50), P(100, 100), MakeBrush(kRed));  // y up: the upper half
  doc.Add(&topLeft);
  Canvas canvas(100, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Scale 0.5, centred vertically: the drawing covers rows 25 to 75.
  EXPECT_EQ(canvas.DistanceTo(25, 30, kRed), 0);
  EXPECT_TRUE(canvas.IsWhite(25, 60));  // lower half of the drawing
  EXPECT_TRUE(canvas.IsWhite(75, 30));  // right half
  EXPECT_TRUE(canvas.IsWhite(25, 10));  // above the drawing: left as it was
}

// A zigzag path of `n` points across the drawing, filled and stroked.
struct Zigzag {
  std::vector<vk::Point> points;
  std::vector<std::uint8_t> types;
  vk::PathDesc desc;
  explicit Zigzag(int n) {
    for (int i = 0; i < n; ++i) {
      points.push_back(P(i * 100.0 / n, (i % 2) ? 100 : 0));
      types.push_back(i == 0 ? vk::kPointMove : vk::kPointLine);
    }
    types.back() |= vk::kPointClose;
    desc = Path(points, types, MakeBrush(kRed), MakePen(kBlack, 1));
  }
};

// With a deadline, a long path is drawn in bands of rows, each a call of its own: the pixels are
// the ones a single call draws. A deadline already past draws nothing and says so.
TEST(VectorRender, ADeadlineStopsTheDrawingAndBandsChangeNoPixel) {
  Doc doc;
  Zigzag zigzag(6001);
  doc.Add(&zigzag.desc);
  Canvas whole(97, 301), banded(97, 301);
  ASSERT_EQ(whole.Draw(doc), SUCCESS);
  const ImagingKernel::Deadline later = ImagingKernel::Deadline::After(600000);
  ASSERT_EQ(banded.Draw(doc, &later), SUCCESS);
  EXPECT_EQ(whole.Pixels(), banded.Pixels());

  const ImagingKernel::Deadline past{ImagingKernel::Deadline::Now() - 1};
  Canvas stopped(97, 301);
  EXPECT_EQ(stopped.Draw(doc, &past), ERROR_TIMEOUT);
  EXPECT_TRUE(stopped.IsWhite(48, 150));
}

TEST(VectorRender, EmptyAndHiddenDrawNothing) {
  Doc doc;
  Canvas canvas(20, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(10, 10));
  Frame(doc, 20, 20);
  vk::RectDesc hidden = Rect(P(0, 0), P(20, 20), MakeBrush(kRed));
  hidden.header.attributes = vk::kAttrHidden;
  doc.Add(&hidden);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_TRUE(canvas.IsWhite(10, 10));
}

TEST(VectorRender, PanMovesTheDrawing) {
  Doc doc;
  Frame(doc, 100, 100);
  vk::RectDesc left = Rect(P(0, 0), P(50, 100), MakeBrush(kRed));
  doc.Add(&left);
  Canvas canvas(100, 100);
  SetRect(&doc.get()->viewport, 0, 0, 100, 100);
  vk::Point pan = P(50, 0);
  ASSERT_EQ(vk::SetPan(doc.get(), &pan), SUCCESS);
  ImagingKernel::PixelView view{};
  std::vector<std::uint32_t> pixels(100 * 100, 0xFFFFFFFF);
  view = ImagingKernel::PixelView{pixels.data(), 100, 100, 400, false};
  ASSERT_EQ(vk::RenderToPixels(&view, doc.get()), SUCCESS);
  EXPECT_EQ(pixels[50 * 100 + 75] & 0xFFFFFF, 0xFF0000u);  // moved right by 50
  EXPECT_EQ(pixels[50 * 100 + 25] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(VectorRender, PenStylesCapsAndWidths) {
  Doc doc;
  Frame(doc, 100, 100);
  vk::LineDesc dashed =
      Line(P(0, 90), P(100, 90), MakePen(kBlack, 2, vk::kPenDash | vk::kPenCapFlat));
  vk::LineDesc none = Line(P(0, 70), P(100, 70), MakePen(kBlack, 4, vk::kPenNone));
  vk::LineDesc thick = Line(P(10, 50), P(90, 50), MakePen(kBlue, 10, vk::kPenCapFlat));
  vk::LineDesc round = Line(P(10, 30), P(90, 30), MakePen(kBlue, 10));
  doc.Add(&dashed);
  doc.Add(&none);
  doc.Add(&thick);
  doc.Add(&round);
  Canvas canvas(100, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_EQ(canvas.DistanceTo(2, 10, kBlack), 0);   // dash 0..5
  EXPECT_TRUE(canvas.IsWhite(7, 10));               // gap 5..10
  EXPECT_EQ(canvas.DistanceTo(12, 10, kBlack), 0);  // next dash
  EXPECT_TRUE(canvas.IsWhite(50, 30));              // style none
  EXPECT_EQ(canvas.DistanceTo(50, 53, kBlue), 0);   // half of the width 10 either side
  EXPECT_TRUE(canvas.IsWhite(50, 57));
  EXPECT_TRUE(canvas.IsWhite(7, 50));             // flat cap ends at the end point
  EXPECT_EQ(canvas.DistanceTo(7, 70, kBlue), 0);  // round cap reaches beyond it

  // A width of 1 stays at least one pixel at a small scale.
  Doc far;
  Frame(far, 1000, 1000);
  vk::LineDesc thin = Line(P(0, 505), P(1000, 505), MakePen(kBlack, 1));  // a pixel's middle
  far.Add(&thin);
  Canvas small(100, 100);
  ASSERT_EQ(small.Draw(far), SUCCESS);
  int darkest = 0;
  for (int y = 48; y <= 52; ++y) darkest = std::max(darkest, small.DistanceTo(50, y, kWhite));
  EXPECT_GT(darkest, 3 * 200);
}

TEST(VectorRender, HatchesAreDevicePixelLines) {
  struct Case {
    std::int32_t hatch;
    int onX, onY, offX, offY;
  } cases[] = {
      {vk::kHatchHorizontal, 3, 16, 3, 19},
      {vk::kHatchVertical, 16, 3, 19, 3},
      {vk::kHatchForwardDiagonal, 13, 13, 13, 10},
      {vk::kHatchCross, 16, 5, 5, 5},
  };
  for (const Case& c : cases) {
    Doc doc;
    vk::RectDesc hatched = Rect(P(0, 0), P(32, 32), MakeBrush(kGreen, vk::kBrushHatched, c.hatch));
    doc.Add(&hatched);
    Canvas canvas(32, 32);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_EQ(canvas.DistanceTo(c.onX, c.onY, kGreen), 0) << "hatch " << c.hatch;
    EXPECT_TRUE(canvas.IsWhite(c.offX, c.offY)) << "hatch " << c.hatch;
  }
}

TEST(VectorRender, GradientsRunAcrossTheObjectsBounds) {
  struct Case {
    std::int32_t direction;
    int firstX, firstY, secondX, secondY;
  } cases[] = {
      {vk::kGradientLeftToRight, 1, 50, 98, 50}, {vk::kGradientRightToLeft, 98, 50, 1, 50},
      {vk::kGradientTopToBottom, 50, 1, 50, 98}, {vk::kGradientBottomLeft, 1, 98, 98, 1},
      {vk::kGradientRadial, 50, 50, 1, 1},
  };
  for (const Case& c : cases) {
    Doc doc;
    vk::RectDesc filled = Rect(P(0, 0), P(100, 100), Gradient(kRed, kBlue, c.direction));
    doc.Add(&filled);
    Canvas canvas(100, 100);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_LT(canvas.DistanceTo(c.firstX, c.firstY, kRed), 40) << "direction " << c.direction;
    EXPECT_LT(canvas.DistanceTo(c.secondX, c.secondY, kBlue), 60) << "direction " << c.direction;
  }
}

TEST(VectorRender, FillRulesOfPolygonsAndPaths) {
  // Two squares, one inside the other, both counter-clockwise: non-zero fills the hole,
  // even-odd leaves it.
  std::vector<vk::Point> pts = {P(0, 0),   P(100, 0), P(100, 100), P(0, 100),
                                P(30, 30), P(70, 30), P(70, 70),   P(30, 70)};
  std::vector<std::uint8_t> types = {6, 2, 2, 3, 6, 2, 2, 3};
  struct Case {
    bool path;
    std::int32_t rule;
    bool holeFilled;
  } cases[] = {{true, 0, true}, {true, vk::kAttrEvenOdd, false}};
  for (const Case& c : cases) {
    Doc doc;
    vk::PathDesc path = Path(pts, types, MakeBrush(kRed));
    path.header.attributes = c.rule;
    doc.Add(&path);
    Canvas canvas(100, 100);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_EQ(canvas.DistanceTo(10, 10, kRed), 0);
    EXPECT_EQ(canvas.IsWhite(50, 50), !c.holeFilled) << "attributes " << c.rule;
  }
  // A star polygon: its centre is covered twice, filled under winding, empty under alternate.
  std::vector<vk::Point> star = {P(50, 100), P(79, 10), P(2, 65), P(98, 65), P(21, 10)};
  for (std::int32_t mode : {vk::kFillWinding, vk::kFillAlternate}) {
    Doc doc;
    Frame(doc, 100, 100);
    vk::PolygonDesc polygon = Polygon(star, MakeBrush(kRed), mode);
    doc.Add(&polygon);
    Canvas canvas(100, 100);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_EQ(canvas.IsWhite(50, 50), mode == vk::kFillAlternate) << "fill mode " << mode;
  }
}

TEST(VectorRender, GroupMembersAppearOnlyThroughInstances) {
  Doc doc;
  doc.AddLayer();
  Frame(doc, 100, 100);
  vk::GroupRef shown = doc.AddGroup(), unshown = doc.AddGroup();
  vk::RectDesc left = Rect(P(0, 0), P(40, 100), MakeBrush(kRed));
  vk::RectDesc right = Rect(P(60, 0), P(100, 100), MakeBrush(kBlue));
  doc.AddToGroup(shown, &left);
  doc.AddToGroup(unshown, &right);
  doc.AddInstance(shown);
  // An instance that names its own group is refused at drawing time, not looped.
  vk::GroupInstanceDesc self = Instance(shown);
  doc.AddToGroup(shown, &self);
  Canvas canvas(100, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_EQ(canvas.DistanceTo(20, 50, kRed), 0);
  EXPECT_TRUE(canvas.IsWhite(80, 50));
}

TEST(VectorRender, TextInkLiesInItsBox) {
  Doc doc;
  Frame(doc, 200, 100);
  std::u16string text = u"HHHH";
  vk::TextDesc t = Text(text, P(20, 30), 40);
  vk::ObjectRef ref = doc.Add(&t);
  vk::Point lower, upper;
  doc.Bounds(ref, lower, upper);
  Canvas canvas(200, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Device y = 100 - document y here. Count dark pixels inside and outside the box.
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool dark = canvas.DistanceTo(x, y, kBlack) < 200;
      bool inBox =
          x >= lower.x - 1 && x <= upper.x + 1 && 100 - y >= lower.y - 1 && 100 - y <= upper.y + 1;
      (inBox ? inside : outside) += dark ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  // The vertical stem of the first H sits just right of the position, above the baseline.
  EXPECT_LT(canvas.DistanceTo(static_cast<int>(D(lower.x)) + 5, 100 - 45, kBlack), 100);
}

TEST(VectorRender, RastersAreDrawnInTheirCorners) {
  Doc doc;
  Frame(doc, 100, 100);
  vk::RasterDesc raster;
  std::memset(&raster, 0, sizeof(raster));
  EXPECT_EQ(vk::InitObjectData(&raster), SUCCESS);
  raster.header.size = vk::kRasterDescSize;
  raster.header.kind = vk::kKindRaster;
  raster.bitmapBlockSize = vk::kRasterBitmapBlockSize;
  ASSERT_EQ(ImagingKernel::InitBitmap(&raster.bitmap, 168, 2, 1, 24), SUCCESS);
  ASSERT_EQ(ImagingKernel::AllocateBitmap(&raster.bitmap, 1), SUCCESS);
  std::uint8_t row[8] = {0, 0, 255, 255, 0, 0};  // B, G, R: red then blue
  ASSERT_EQ(ImagingKernel::PutBitmapRow(&raster.bitmap, row, 0, 8), SUCCESS);
  raster.first = P(0, 100);    // top-left
  raster.second = P(100, 50);  // bottom-right
  doc.Add(&raster);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&raster.bitmap));
  Canvas canvas(100, 100);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_LT(canvas.DistanceTo(10, 25, kRed), 30);
  EXPECT_LT(canvas.DistanceTo(90, 25, kBlue), 30);
  EXPECT_TRUE(canvas.IsWhite(50, 75));
}

// A scene of every kind of paint crossing band edges, on a raster of 301 x 251 (odd band counts
// leave the bottom band short).
constexpr std::int32_t kSceneWidth = 301, kSceneHeight = 251;
void AddBandScene(Doc& doc) {
  Frame(doc, 300, 250);
  vk::RectDesc gradient = Rect(P(10, 10), P(290, 120), Gradient(kRed, kBlue, vk::kGradientRadial));
  doc.Add(&gradient);
  vk::EllipseDesc hatched =
      Ellipse(P(150, 125), 120, 90, MakeBrush(kGreen, vk::kBrushHatched, vk::kHatchDiagonalCross),
              MakePen(kBlack, 3, vk::kPenDash));
  doc.Add(&hatched);
  std::vector<vk::Point> zigzag;
  for (int i = 0; i <= 12; ++i) zigzag.push_back(P(20 + i * 22, i % 2 ? 240 : 5));
  vk::PolylineDesc line = Polyline(vk::kKindPolyline, zigzag, MakePen(kRed, 5));
  doc.Add(&line);
  const std::u16string word = u"Bands";  // the description points into it
  vk::TextDesc text = Text(word, P(40, 60), 70);
  doc.Add(&text);
  vk::GroupRef group = doc.AddGroup();
  vk::CircleDesc member = Circle(P(0, 0), 30, MakeBrush(kBlue), MakePen(kGreen, 2));
  doc.AddToGroup(group, &member);
  vk::GroupInstanceDesc instance = Instance(group);
  instance.insertion = P(240, 190);
  doc.Add(&instance);
  SetRect(&doc.get()->viewport, 0, 0, kSceneWidth, kSceneHeight);
}

// The picture is drawn in bands that threads share: it must come out the same, pixel for pixel,
// whatever the number of threads, with every kind of paint crossing band edges (a raster that
// odd band counts leave short at the bottom included).
TEST(VectorRender, DrawingOnThreadsMatchesOneThreadPixelForPixel) {
  Doc doc;
  AddBandScene(doc);

  auto draw = [&](std::int32_t threads) {
    std::vector<std::uint32_t> pixels(301 * 251, 0xFFFFFFFF);
    ImagingKernel::PixelView view{pixels.data(), 301, 251, 301 * 4, false};
    EXPECT_EQ(vk::RenderToPixelsOnThreads(&view, doc.get(), threads), SUCCESS) << threads;
    return pixels;
  };
  const std::vector<std::uint32_t> single = draw(1);
  std::size_t drawn = 0;
  for (std::uint32_t p : single) drawn += (p & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(drawn, single.size() / 3);  // the scene covers much of every band
  for (std::int32_t threads : {0, 2, 3, 8, 64}) {
    const std::vector<std::uint32_t> threaded = draw(threads);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < single.size(); ++i) differing += threaded[i] != single[i];
    EXPECT_EQ(differing, 0u) << threads << " threads";
  }
}

// What a receiver of row bands saw: the bands' tops and rows, the picture put together, and
// whether each band came on the thread that asked for the drawing.
struct ReceivedBands {
  std::thread::id caller = std::this_thread::get_id();
  std::vector<std::int32_t> tops;
  std::vector<std::int32_t> heights;
  std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(kSceneWidth * kSceneHeight);
  bool elsewhere = false;
  std::int32_t answer = SUCCESS;  // what the receiver answers
};

std::int32_t ReceiveBand(void* context, const ImagingKernel::PixelView& rows, std::int32_t top) {
  auto& got = *static_cast<ReceivedBands*>(context);
  got.tops.push_back(top);
  got.heights.push_back(rows.height);
  got.elsewhere |= std::this_thread::get_id() != got.caller;
  for (std::int32_t y = 0; y < rows.height && top + y < kSceneHeight; ++y)
    std::memcpy(&got.picture[static_cast<std::size_t>(top + y) * kSceneWidth],
                reinterpret_cast<const unsigned char*>(rows.pixels) +
                    static_cast<std::size_t>(y) * rows.stride,
                kSceneWidth * 4);
  return got.answer;
}

// Rows handed out band by band are the whole raster's, pixel for pixel, on any number of
// threads, opaque or with alpha: every band once, in order from the top, on the caller's thread.
TEST(VectorRender, RowBandsMatchTheWholeRasterInOrderOnTheCallersThread) {
  Doc doc;
  AddBandScene(doc);
  struct Ground {
    bool alpha;
    std::uint32_t word;
  } const grounds[] = {{false, 0xFFFFFFFF}, {true, 0}};
  for (const Ground& ground : grounds) {
    std::vector<std::uint32_t> whole(kSceneWidth * kSceneHeight, ground.word);
    ImagingKernel::PixelView view{whole.data(), kSceneWidth, kSceneHeight, kSceneWidth * 4,
                                  ground.alpha};
    ASSERT_EQ(vk::RenderToPixelsOnThreads(&view, doc.get(), 1), SUCCESS);
    for (std::int32_t threads : {1, 2, 3, 8, 64}) {
      ReceivedBands got;
      const vk::RowBandTarget target{kSceneWidth, kSceneHeight, ground.alpha,
                                     ground.word, &ReceiveBand, &got};
      ASSERT_EQ(vk::RenderToRowsUntil(doc.get(), &target, threads, nullptr), SUCCESS);
      ASSERT_EQ(got.tops.size(), 8u) << threads;  // 251 rows: seven of 32 and one of 27
      for (std::size_t i = 0; i < got.tops.size(); ++i) {
        EXPECT_EQ(got.tops[i], static_cast<std::int32_t>(i) * 32);
        EXPECT_EQ(got.heights[i], i + 1 < got.tops.size() ? 32 : 27);
      }
      EXPECT_FALSE(got.elsewhere) << threads;
      std::size_t differing = 0;
      for (std::size_t i = 0; i < whole.size(); ++i) differing += got.picture[i] != whole[i];
      EXPECT_EQ(differing, 0u) << threads << " threads, alpha " << ground.alpha;
    }
  }
}

// A receiver that refuses a band stops the drawing with its answer; a document that draws
// nothing still hands out every row, as the ground.
TEST(VectorRender, RowBandsStopAtTheReceiversAnswerAndComeEvenWhenNothingIsDrawn) {
  Doc doc;
  AddBandScene(doc);
  ReceivedBands refused;
  refused.answer = ERROR_FILE_WRITE;
  const vk::RowBandTarget stopped{kSceneWidth, kSceneHeight, false,
                                  0xFFFFFFFF,  &ReceiveBand, &refused};
  EXPECT_EQ(vk::RenderToRowsUntil(doc.get(), &stopped, 4, nullptr), ERROR_FILE_WRITE);
  EXPECT_EQ(refused.tops, std::vector<std::int32_t>{0});

  Doc empty;
  SetRect(&empty.get()->viewport, 0, 0, kSceneWidth, kSceneHeight);
  ReceivedBands blank;
  const vk::RowBandTarget ground{kSceneWidth, kSceneHeight, false,
                                 0xFF123456,  &ReceiveBand, &blank};
  EXPECT_EQ(vk::RenderToRowsUntil(empty.get(), &ground, 3, nullptr), SUCCESS);
  EXPECT_EQ(blank.tops.size(), 8u);
  EXPECT_EQ(std::count(blank.picture.begin(), blank.picture.end(), 0xFF123456u),
            static_cast<std::ptrdiff_t>(blank.picture.size()));
}

// Each drawing thread keeps the solid colours it set, in a table of a few hundred: a drawing of
// far more colours, each coming back after hundreds of others, must still paint every object in
// its own fill and pen, on one thread and on several.
TEST(VectorRender, ManyColoursComingBackEachPaintTheirOwnObjects) {
  constexpr int kCells = 32, kCell = 8, kSide = kCells * kCell, kRepeat = 700;
  auto distinct = [](std::uint32_t i) { return (i * 2654435761u) & 0xFFFFFF; };  // 0xBBGGRR
  Doc doc;
  for (int k = 0; k < kCells * kCells; ++k) {
    const double x = (k % kCells) * kCell, y = (k / kCells) * kCell;
    vk::RectDesc cell = Rect(P(x, y), P(x + kCell, y + kCell), MakeBrush(distinct(k % kRepeat)),
                             MakePen(distinct(5000 + k % kRepeat), 1));
    doc.Add(&cell);
  }
  SetRect(&doc.get()->viewport, 0, 0, kSide, kSide);
  for (std::int32_t threads : {1, 4}) {
    std::vector<std::uint32_t> pixels(kSide * kSide, 0xFFFFFFFF);
    ImagingKernel::PixelView view{pixels.data(), kSide, kSide, kSide * 4, false};
    ASSERT_EQ(vk::RenderToPixelsOnThreads(&view, doc.get(), threads), SUCCESS);
    int wrong = 0;
    for (int k = 0; k < kCells * kCells; ++k) {
      const int column = (k % kCells) * kCell + kCell / 2;
      const int row = kSide - ((k / kCells) * kCell + kCell / 2);  // device rows run down
      const std::uint32_t bgr = distinct(k % kRepeat);
      const std::uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
      wrong += (pixels[row * kSide + column] & 0xFFFFFF) != rgb;
    }
    EXPECT_EQ(wrong, 0) << threads << " threads";
  }
}

}  // namespace
}  // namespace vktest
