// The filter engine, primitive by primitive, on pictures small enough to work out by hand: the
// exact bytes each primitive gives, its subregion, its inputs, the colour space it works in, the
// grid a matrix gives, and the bounds it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FilterFixtures.h"

namespace filtertest {
namespace {

// Colours handed to Flood and the lighting primitives carry red in the low byte and blue in the
// high one, so 0x0064C8 further down is red 200, green 100, blue 0. The Rgba values that At
// returns list red first.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

// A w x h source, transparent but for the pixels given.
Surface Source(int w, int h, std::vector<std::pair<std::array<int, 2>, Rgba>> pixels = {}) {
  Surface s = MakeSurface(w, h);
  for (const auto& [at, p] : pixels) SetPixel(s.get(), at[0], at[1], p);
  return s;
}

// The pixel p is premultiplied, like the other Rgba values here: no colour channel may exceed
// alpha. Half-opaque red is {128, 0, 0, 128}, not {255, 0, 0, 128}.
Surface Flat(int w, int h, Rgba p) {
  Surface s = MakeSurface(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(s.get(), x, y, p);
  return s;
}

// Runs the chain with one user unit per pixel, so w and h must equal the source's size;
// FilterBounds shows that a source of another size than the grid is refused. Tests that need a
// matrix, images, a deadline or a thread count call RunOn themselves.
Outcome RunChain(const std::vector<vk::FilterPrimitive>& chain, cairo_surface_t* source, int w,
                 int h) {
  return RunOn(Record(chain, w, h), source);
}

TEST(FilterFlood, FillsItsSubregionWithThePremultipliedColour) {
  Surface src = Source(8, 8);
  vk::FilterPrimitive flood = Flood(kRed, 0.5);
  SetSubregion(flood, 2, 2, 3, 3);
  const Outcome o = RunChain({flood}, src.get(), 8, 8);
  ASSERT_EQ(o.code, SUCCESS);
  // Opacity 0.5 gives alpha 127.5, rounded up to 128, and full red premultiplied by it is 128 as
  // well.
  EXPECT_EQ(o.At(2, 2), (Rgba{128, 0, 0, 128}));
  EXPECT_EQ(o.At(4, 4), (Rgba{128, 0, 0, 128}));
  // The subregion starts at 2 and is 3 wide, so it covers pixels 2 to 4; 5 is the first pixel past
  // it and 1 the last before it.
  EXPECT_EQ(o.At(5, 5), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(o.At(1, 2), (Rgba{0, 0, 0, 0}));
}

TEST(FilterFlood, ASubregionScalesWithTheMatrix) {
  Surface src = Source(8, 8);
  vk::FilterPrimitive flood = Flood(kRed, 1);
  SetSubregion(flood, 1, 1, 2, 2);
  // Four user units at scale 2 make the 8 x 8 grid that matches the source. The subregion from 1
  // to 3 in user units becomes pixels 2 to 5.
  const Outcome o = RunOn(Record({flood}, 4, 4, {2, 0, 0, 2, 0, 0}), src.get());
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(2, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(o.At(5, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(o.At(6, 6), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(o.At(1, 1), (Rgba{0, 0, 0, 0}));
}

TEST(FilterOffset, MovesByTheScaledDistanceAndKeepsItsInputsSubregion) {
  struct Case {
    double dx, dy, scale;
    std::array<int, 2> lands;
  };
  // The dot starts at user point (1, 1), which is pixel (scale, scale). At scale 3 it is at (3,
  // 3), and an offset of one unit is three pixels, so it lands on (6, 6).
  for (const Case& c : {Case{2, 1, 1, {3, 2}}, Case{1, 1, 3, {6, 6}}, Case{-1, 0, 1, {0, 1}}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " x" << c.scale);
    Surface src = Source(
        12, 12, {{{static_cast<int>(c.scale), static_cast<int>(c.scale)}, {10, 20, 30, 255}}});
    vk::FilterPrimitive offset = Primitive(vk::kFilterOffset);
    offset.offset = {c.dx, c.dy};
    // Dividing the size by the scale keeps the grid at 12 x 12 in every case, the size of the
    // source.
    const Outcome o = RunOn(
        Record({offset}, 12 / c.scale, 12 / c.scale, {c.scale, 0, 0, c.scale, 0, 0}), src.get());
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(c.lands[0], c.lands[1]), (Rgba{10, 20, 30, 255}));
  }
  // A flood over the left half moved right by two: its default subregion is the flood's, so
  // what moves past x = 4 is clipped away.
  Surface src = Source(8, 8);
  vk::FilterPrimitive flood = Flood(kRed, 1);
  SetSubregion(flood, 0, 0, 4, 8);
  vk::FilterPrimitive offset = Primitive(vk::kFilterOffset);
  offset.offset = {2, 0};
  const Outcome o = RunChain({flood, offset}, src.get(), 8, 8);
  // Pixel 1 is vacated by the move, pixel 3 shows what was at 1, and pixel 5 would show what was
  // at 3 had the inherited subregion not ended at 4.
  EXPECT_EQ(o.At(1, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(o.At(3, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(o.At(5, 0), (Rgba{0, 0, 0, 0}));
}

// Two named floods: `in` a half-transparent red, `in2` opaque blue.
std::vector<vk::FilterPrimitive> TwoFloods() {
  // The results go to slots 1 and 2, which a later primitive names in `in` and `in2`.
  // Premultiplied, the two pictures are {128, 0, 0, 128} and {0, 0, 255, 255}.
  vk::FilterPrimitive a = Flood(kRed, 0.5);
  a.result = 1;
  vk::FilterPrimitive b = Flood(kBlue, 1);
  b.result = 2;
  return {a, b};
}

TEST(FilterComposite, OperatorsOnTwoFlatColours) {
  struct Case {
    std::int32_t op;
    double k1, k2, k3, k4;
    Rgba expected;
  };
  // Arithmetic is k1*in*in2 + k2*in + k3*in2 + k4 on premultiplied channels. With 0.5, 0.5, 0.25,
  // 0, red is 0.5 * 128 = 64, blue 0.25 * 255 = 64 and alpha 64 + 64 + 64 = 192 after rounding. A
  // k4 of 0.2 adds 51 to every channel, green included. In the last case 3 * 128 = 384 is cut to
  // 255.
  const Case cases[] = {
      {vk::kCompositeOver, 0, 0, 0, 0, {128, 0, 127, 255}},
      {vk::kCompositeIn, 0, 0, 0, 0, {128, 0, 0, 128}},
      {vk::kCompositeOut, 0, 0, 0, 0, {0, 0, 0, 0}},
      {vk::kCompositeAtop, 0, 0, 0, 0, {128, 0, 127, 255}},
      {vk::kCompositeXor, 0, 0, 0, 0, {0, 0, 127, 127}},
      {vk::kCompositeArithmetic, 0.5, 0.5, 0.25, 0, {64, 0, 64, 192}},
      {vk::kCompositeArithmetic, 0.5, 0.5, 0.25, 0.2, {115, 51, 115, 243}},
      {vk::kCompositeArithmetic, 0, 3, 0, 0, {255, 0, 0, 255}},  // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " k4 " << c.k4);
    std::vector<vk::FilterPrimitive> chain = TwoFloods();
    // The operators are not symmetric, so which flood is `in` matters: swapped, "over" would give
    // plain opaque blue, because blue covers everything beneath it.
    vk::FilterPrimitive comp = Primitive(vk::kFilterComposite);
    comp.in = 1;
    comp.in2 = 2;
    comp.composite = {c.op, 0, c.k1, c.k2, c.k3, c.k4};
    chain.push_back(comp);
    Surface src = Source(4, 4);
    const Outcome o = RunChain(chain, src.get(), 4, 4);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(1, 1), c.expected);
  }
}

TEST(FilterColorMatrix, TypesOnOneColour) {
  struct Case {
    std::int32_t type;
    std::vector<double> values;
    Rgba source, expected;
  };
  // A matrix is four rows of five, one row each for red, green, blue and alpha out; the fifth
  // column is a constant added to the row. Here the first row picks green and the second picks
  // red.
  const std::vector<double> swapRG = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  const std::vector<double> halfAlpha = {1, 0, 0, 0, 0, 0, 1, 0, 0,   0,
                                         0, 0, 1, 0, 0, 0, 0, 0, 0.5, 0};
  // For halfAlpha, {100, 60, 20, 128} is about (199, 120, 40) once divided by its alpha; alpha
  // halves to 64 and multiplying back gives {50, 30, 10, 64}. Saturate 0 yields the luminance,
  // 0.213 * 200 + 0.715 * 100 + 0.072 * 50 = 117.7, or 118. LuminanceToAlpha puts nearly the same
  // sum in alpha and leaves the colour black.
  const Case cases[] = {
      {vk::kColorMatrixMatrix, swapRG, {200, 100, 50, 255}, {100, 200, 50, 255}},
      // Straight colour in, straight colour out: a half-opaque pixel keeps its colour.
      {vk::kColorMatrixMatrix, halfAlpha, {100, 60, 20, 128}, {50, 30, 10, 64}},
      {vk::kColorMatrixSaturate, {0}, {200, 100, 50, 255}, {118, 118, 118, 255}},
      {vk::kColorMatrixHueRotate, {0}, {200, 100, 50, 255}, {200, 100, 50, 255}},
      {vk::kColorMatrixLuminanceToAlpha, {}, {200, 100, 50, 255}, {0, 0, 0, 118}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    vk::FilterPrimitive m = Primitive(vk::kFilterColorMatrix);
    m.colorMatrix.type = c.type;
    // The value lists differ in length: twenty for a matrix, one for saturate and hue rotate, none
    // for luminance to alpha. Entries past the list keep what Primitive put there.
    std::copy(c.values.begin(), c.values.end(), m.colorMatrix.values);
    Surface src = Source(3, 3, {{{1, 1}, c.source}});
    const Outcome o = RunChain({m}, src.get(), 3, 3);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(1, 1), c.expected);
  }
}

TEST(FilterComponentTransfer, EachFunctionOnItsChannel) {
  const double twoSteps[] = {0, 1};
  const double halfAlpha[] = {0, 0.5};
  vk::FilterPrimitive t = Primitive(vk::kFilterComponentTransfer);
  // Linear is slope times value plus intercept: 0.5 * 128 / 255 + 0.25 = 0.501, which is 128
  // again.
  t.transfer.r = {vk::kTransferLinear, 0, nullptr, 0.5, 0.25, 0, 0, 0};
  // Discrete with two entries splits the range in half: 100 / 255 * 2 = 0.78 picks entry 0 and
  // gives 0, while 200 / 255 * 2 = 1.57 picks entry 1 and gives 255. The two source pixels differ
  // in green to hit both steps.
  t.transfer.g = {vk::kTransferDiscrete, 2, twoSteps, 0, 0, 0, 0, 0};
  // Gamma with amplitude 1 and exponent 2 squares the value: (200 / 255)^2 * 255 = 156.9, or 157.
  t.transfer.b = {vk::kTransferGamma, 0, nullptr, 0, 0, 1, 2, 0};
  Surface src = Source(3, 3, {{{1, 1}, {128, 100, 200, 255}}, {{0, 0}, {128, 200, 200, 255}}});
  Outcome o = RunChain({t}, src.get(), 3, 3);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(1, 1), (Rgba{128, 0, 157, 255}));
  EXPECT_EQ(o.At(0, 0), (Rgba{128, 255, 157, 255}));

  // A table on alpha alone: the colour is premultiplied again by the new alpha.
  vk::FilterPrimitive a = Primitive(vk::kFilterComponentTransfer);
  // A table interpolates between its entries, so full alpha reaches the last one, 0.5, and becomes
  // 128. The straight colour is untouched, yet its stored bytes halve: 128, 100, 200 turn into 64,
  // 50, 100.
  a.transfer.a = {vk::kTransferTable, 2, halfAlpha, 0, 0, 0, 0, 0};
  o = RunChain({a}, src.get(), 3, 3);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(1, 1), (Rgba{64, 50, 100, 128}));
}

TEST(FilterBlend, ModesOnTwoOpaqueColours) {
  struct Case {
    std::int32_t mode;
    double topOpacity;
    Rgba expected;
  };
  // The top is (200, 100, 0) and the bottom (100, 100, 255). Multiply on red is 200 * 100 / 255 =
  // 78; screen is 200 + 100 - 78 = 222; exclusion subtracts the product twice, 300 - 157 = 143.
  // Normal at 0.5 mixes to 100 + 100 * 127 / 255 = 150.
  const Case cases[] = {
      {vk::kBlendNormal, 1, {200, 100, 0, 255}},
      {vk::kBlendMultiply, 1, {78, 39, 0, 255}},
      {vk::kBlendScreen, 1, {222, 161, 255, 255}},
      {vk::kBlendDarken, 1, {100, 100, 0, 255}},
      {vk::kBlendLighten, 1, {200, 100, 255, 255}},
      {vk::kBlendDifference, 1, {100, 0, 255, 255}},
      {vk::kBlendExclusion, 1, {143, 122, 255, 255}},
      {vk::kBlendNormal, 0.5, {150, 100, 127, 255}},
      // Luminosity of a grey top keeps the bottom's hue at the top's lightness.
      {vk::kBlendLuminosity, 1, {83, 83, 238, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opacity " << c.topOpacity);
    // For luminosity the top is grey 100, so its lightness is exactly 100. The bottom's is 0.3 *
    // 100 + 0.59 * 100 + 0.11 * 255 = 117.05, so every channel drops by 17.05: 100 becomes 83 and
    // 255 becomes 238.
    vk::FilterPrimitive top =
        Flood(c.mode == vk::kBlendLuminosity ? 0x646464 : 0x0064C8, c.topOpacity);
    top.result = 1;
    vk::FilterPrimitive bottom = Flood(0xFF6464, 1);
    bottom.result = 2;
    vk::FilterPrimitive blend = Primitive(vk::kFilterBlend);
    blend.in = 1;
    blend.in2 = 2;
    blend.blend.mode = c.mode;
    Surface src = Source(2, 2);
    const Outcome o = RunChain({top, bottom, blend}, src.get(), 2, 2);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(0, 0), c.expected);
  }
}

TEST(FilterMerge, LaysItsInputsInOrderInsideTheirUnion) {
  vk::FilterPrimitive red = Flood(kRed, 1);
  SetSubregion(red, 0, 0, 4, 8);
  red.result = 1;
  vk::FilterPrimitive blue = Flood(kBlue, 0.5);
  SetSubregion(blue, 2, 0, 4, 8);
  blue.result = 2;
  // Slots are listed bottom layer first, so blue is painted over red.
  const std::int32_t layers[] = {1, 2};
  vk::FilterPrimitive merge = Primitive(vk::kFilterMerge);
  merge.merge = {2, 0, layers};
  // The source is an opaque grey rather than empty, so if the merge let the source graphic
  // through, the pixel outside both floods would show it.
  Surface src = Flat(8, 8, {9, 9, 9, 255});
  const Outcome o = RunChain({red, blue, merge}, src.get(), 8, 8);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(1, 0), (Rgba{255, 0, 0, 255}));
  // Columns 2 and 3 lie in both floods: half-opaque blue adds 128 blue and leaves 127 / 255 of the
  // red under it.
  EXPECT_EQ(o.At(3, 0), (Rgba{127, 0, 128, 255}));
  EXPECT_EQ(o.At(5, 0), (Rgba{0, 0, 128, 128}));
  EXPECT_EQ(o.At(7, 0), (Rgba{0, 0, 0, 0}));  // outside both floods' subregions
}

TEST(FilterTile, RepeatsItsInputsSubregionFromItsOrigin) {
  const Rgba r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, k{0, 0, 0, 255};
  Surface src = Source(6, 6, {{{0, 0}, r}, {{1, 0}, g}, {{0, 1}, b}, {{1, 1}, k}});
  // An offset with no distance is a plain pass-through, and its subregion turns it into a crop.
  // The tile then repeats the cropped rectangle, transparent pixels included.
  vk::FilterPrimitive cut = Primitive(vk::kFilterOffset);
  SetSubregion(cut, 0, 0, 2, 2);
  vk::FilterPrimitive tile = Primitive(vk::kFilterTile);
  Outcome o = RunChain({cut, tile}, src.get(), 6, 6);
  ASSERT_EQ(o.code, SUCCESS);
  // With the tile at the origin, a pixel shows the source at its coordinates modulo 2: (5, 3)
  // shows (1, 1), which is black, and (4, 1) shows (0, 1), which is blue.
  EXPECT_EQ(o.At(2, 0), r);
  EXPECT_EQ(o.At(3, 0), g);
  EXPECT_EQ(o.At(4, 1), b);
  EXPECT_EQ(o.At(5, 3), k);
  // From (1, 1): the tile is black, then transparent.
  SetSubregion(cut, 1, 1, 2, 2);
  // The repeat is counted from the crop's corner (1, 1), not from the picture's. (3, 1) is two to
  // the right and shows (1, 1) again; (4, 1) is three to the right and shows the empty (2, 1). (0,
  // 0) is one step before the corner, so the repeat also has to work for negative distances and
  // gives (2, 2).
  o = RunChain({cut, tile}, src.get(), 6, 6);
  EXPECT_EQ(o.At(3, 1), k);
  EXPECT_EQ(o.At(4, 1), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(o.At(5, 5), k);
  EXPECT_EQ(o.At(0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(FilterMorphology, OnADotAndASquare) {
  const Rgba white{255, 255, 255, 255}, none{0, 0, 0, 0};
  struct Case {
    std::int32_t op;
    double rx, ry;
    bool square;  // a 3 x 3 square at (3..5, 3..5), else a dot at (4, 4)
    std::vector<std::pair<std::array<int, 2>, Rgba>> expected;
  };
  // A radius r reaches r pixels to both sides, so the window is 2r + 1 wide. With radii 2 and 0
  // the dot grows along its row, from 2 to 6, and not along its column: one zero radius leaves the
  // other axis working, and it is both being zero that passes the input. Eroding the 3 x 3 square
  // by 1 leaves its centre.
  const Case cases[] = {
      {vk::kMorphologyDilate,
       1,
       1,
       false,
       {{{3, 3}, white}, {{5, 5}, white}, {{2, 4}, none}, {{6, 4}, none}}},
      {vk::kMorphologyDilate,
       2,
       0,
       false,
       {{{2, 4}, white}, {{6, 4}, white}, {{7, 4}, none}, {{4, 3}, none}}},
      {vk::kMorphologyErode, 1, 1, true, {{{4, 4}, white}, {{3, 3}, none}, {{5, 4}, none}}},
      {vk::kMorphologyErode, 1, 1, false, {{{4, 4}, none}}},
      {vk::kMorphologyErode, 0, 0, false, {{{4, 4}, white}}},  // passes its input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " r " << c.rx << "," << c.ry);
    Surface src = Source(9, 9);
    for (int y = 3; y <= 5; ++y)
      for (int x = 3; x <= 5; ++x)
        if (c.square || (x == 4 && y == 4)) SetPixel(src.get(), x, y, white);
    vk::FilterPrimitive m = Primitive(vk::kFilterMorphology);
    m.morphology = {c.op, 0, c.rx, c.ry};
    const Outcome o = RunChain({m}, src.get(), 9, 9);
    ASSERT_EQ(o.code, SUCCESS);
    for (const auto& [at, p] : c.expected)
      EXPECT_EQ(o.At(at[0], at[1]), p) << at[0] << "," << at[1];
  }
}

TEST(FilterDisplacementMap, AFlatMapMovesEveryPixelAlike) {
  struct Case {
    std::int32_t space;
    std::array<int, 2> lands;
  };
  // Map R = 1 moves by +2 along x either way; G = 128 is half in sRGB (no move) but 55 in
  // linearRGB, a move of one pixel up the source.
  for (const Case& c : {Case{vk::kFilterSRGB, {3, 5}}, Case{vk::kFilterLinearRGB, {3, 6}}}) {
    // A pixel at (x, y) shows the input at x + 4 * (R - 0.5), y + 4 * (G - 0.5), so the picture
    // moves against the map. Pixel (3, 5) reads (5, 5) in sRGB. In linearRGB, G is 55 / 255 =
    // 0.216, which reads 1.14 higher up, so the dot at row 5 appears in row 6.
    SCOPED_TRACE(c.space);
    Surface src = Source(10, 10, {{{5, 5}, {255, 0, 0, 255}}});
    // A pass-through of the source that gives it a slot number, so that the displacement can name
    // both its picture and its map.
    vk::FilterPrimitive keep = Primitive(vk::kFilterOffset);
    keep.result = 1;
    vk::FilterPrimitive map = Flood(0x0080FF, 1);
    map.result = 2;
    vk::FilterPrimitive d = Primitive(vk::kFilterDisplacementMap, c.space);
    d.in = 1;
    d.in2 = 2;
    d.displacement = {4, vk::kFilterChannelR, vk::kFilterChannelG};
    const Outcome o = RunChain({keep, map, d}, src.get(), 10, 10);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(c.lands[0], c.lands[1]), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(o.At(5, 5), (Rgba{0, 0, 0, 0}));
  }
}

TEST(FilterConvolveMatrix, KernelsAndEdgeModes) {
  const Rgba dot{255, 128, 0, 255}, none{0, 0, 0, 0};
  struct Case {
    int cell;  // the one kernel cell that is 1, of a 3 x 3 kernel with target (1, 1)
    std::int32_t edge;
    std::array<int, 2> dotAt, probe;
    Rgba expected;
  };
  // The kernel is applied turned by half a turn, so with target (1, 1) cell 0 takes the pixel one
  // right and one below, and cell 8 the one left and above. For the output at (0, 0), cell 8 wants
  // (-1, -1): none gives transparent, duplicate gives (0, 0), and wrap gives (9, 9). The last wrap
  // case has its dot at (0, 0), so it would wrongly show if wrapping behaved like duplicating.
  const Case cases[] = {
      {4, vk::kFilterEdgeNone, {5, 5}, {5, 5}, dot},  // identity
      {0, vk::kFilterEdgeNone, {5, 5}, {4, 4}, dot},  // turned: reads (x + 1, y + 1)
      {0, vk::kFilterEdgeNone, {5, 5}, {6, 6}, none},
      {8, vk::kFilterEdgeWrap, {9, 9}, {0, 0}, dot},  // reads (x - 1, y - 1), wrapped
      {8, vk::kFilterEdgeNone, {9, 9}, {0, 0}, none},
      {8, vk::kFilterEdgeDuplicate, {0, 0}, {0, 0}, dot},  // the edge pixel again
      {8, vk::kFilterEdgeWrap, {0, 0}, {0, 0}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " edge " << c.edge);
    double kernel[9] = {};
    kernel[c.cell] = 1;
    vk::FilterPrimitive m = Primitive(vk::kFilterConvolveMatrix);
    m.convolve = {3, 3, 1, 1, kernel, 0, 0, c.edge, 0};
    Surface src = Source(10, 10, {{c.dotAt, dot}});
    const Outcome o = RunChain({m}, src.get(), 10, 10);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(c.probe[0], c.probe[1]), c.expected);
  }
  // A box of ones divided by its own sum keeps a flat field flat, up to its edges.
  double ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  vk::FilterPrimitive box = Primitive(vk::kFilterConvolveMatrix);
  // The divisor is given as 0, which stands for the sum of the kernel, here 9: 9 * 90 / 9 = 90.
  // The corner comes out the same because duplicated edges fill the whole window with 90.
  box.convolve = {3, 3, 1, 1, ones, 0, 0, vk::kFilterEdgeDuplicate, 0};
  Surface flat = Flat(5, 5, {90, 90, 90, 255});
  const Outcome o = RunChain({box}, flat.get(), 5, 5);
  EXPECT_EQ(o.At(0, 0), (Rgba{90, 90, 90, 255}));
  EXPECT_EQ(o.At(2, 2), (Rgba{90, 90, 90, 255}));
}

TEST(FilterGaussianBlur, EdgeModesAndTheMatrixScale) {
  // A flat opaque field: duplicated edges keep it flat, transparent edges let it fade.
  for (double deviation : {1.0, 5.0}) {
    SCOPED_TRACE(deviation);
    Surface flat = Flat(60, 60, {40, 80, 120, 255});
    vk::FilterPrimitive blur = Primitive(vk::kFilterGaussianBlur);
    blur.blur = {deviation, deviation, vk::kFilterEdgeDuplicate, 0};
    Outcome o = RunChain({blur}, flat.get(), 60, 60);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(0, 0), (Rgba{40, 80, 120, 255}));
    blur.blur.edgeMode = vk::kFilterEdgeNone;
    o = RunChain({blur}, flat.get(), 60, 60);
    // With transparent edges the corner loses weight along both axes. At deviation 1 about 0.7
    // remains on each, so alpha is near 0.49 * 255 = 125; a larger deviation leaves less.
    EXPECT_LT(o.At(0, 0)[3], 200);
    // The centre is 30 pixels from each edge. Deviation 5 means boxes of 9, which together reach
    // 12 pixels, so nothing transparent gets mixed in.
    EXPECT_EQ(o.At(30, 30), (Rgba{40, 80, 120, 255}));
  }
  // A deviation of one user unit is three pixels along x on a matrix that scales x by 3.
  Surface dot = Source(30, 30, {{{15, 15}, {255, 255, 255, 255}}});
  vk::FilterPrimitive blur = Primitive(vk::kFilterGaussianBlur);
  blur.blur = {1, 1, vk::kFilterEdgeNone, 0};
  // Ten user units at 3 make the 30 columns of the source, while y stays at one pixel a unit. Five
  // pixels from the dot is under two deviations along x and still visible, but five deviations
  // along y, where the weight rounds to zero.
  const Outcome o = RunOn(Record({blur}, 10, 30, {3, 0, 0, 1, 0, 0}), dot.get());
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_GT(o.At(20, 15)[3], 0);
  EXPECT_EQ(o.At(15, 20)[3], 0);
  EXPECT_GT(o.At(15, 16)[3], 0);
}

// Three boxes as plain arithmetic: along each line, padded far beyond the boxes' reach as the
// edge mode says, every box the rounded mean of its window; rows first, then columns, colour
// kept within alpha after each. The engine's running sums, strips of columns and division by
// multiplication must give exactly these bytes.
std::vector<Rgba> PlainBoxBlur(std::vector<Rgba> px, int w, int h, double deviation, bool alongX,
                               std::int32_t edgeMode) {
  // This is the box width the SVG filter rules give for a deviation: 2.5 gives 5, 3 gives 6 and 9
  // gives 17.
  const int box =
      static_cast<int>(std::floor(deviation * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  const int h2 = box / 2;
  // An odd box is centred three times. An even one cannot be centred, so the first leans left, the
  // second leans right by as much, and the third is one pixel wider and centred. For 6 the windows
  // are 3+1+2, 2+1+3 and 3+1+3, that is 6, 6 and 7 pixels, and the result does not drift.
  const int lo[3] = {h2, box % 2 ? h2 : h2 - 1, h2}, hi[3] = {box % 2 ? h2 : h2 - 1, h2, h2};
  // Three boxes reach at most about one and a half box widths, so four widths of padding keep the
  // cut-off windows at the ends of the padded line from touching the pixels that are read back.
  const int lines = alongX ? h : w, n = alongX ? w : h, pad = 4 * box;
  for (int line = 0; line < lines; ++line) {
    // Maps a position along the current line to the picture, whether the line is a row or a
    // column. It returns a reference, since the same lambda reads the input and writes the result.
    const auto at = [&](int i) -> Rgba& { return px[alongX ? line * w + i : i * w + line]; };
    std::vector<Rgba> padded(static_cast<std::size_t>(n + 2 * pad), Rgba{});
    for (int i = -pad; i < n + pad; ++i) {
      int s = i;
      if (s < 0 || s >= n) {
        if (edgeMode == vk::kFilterEdgeNone) continue;
        // The remainder of a negative number is negative in C++, hence the second one after adding
        // n. The padding can also exceed the line: with n = 37 and a pad of 68, s = -68 gives -31,
        // then 6.
        s = edgeMode == vk::kFilterEdgeWrap ? ((s % n) + n) % n : std::clamp(s, 0, n - 1);
      }
      padded[static_cast<std::size_t>(i + pad)] = at(s);
    }
    for (int k = 0; k < 3; ++k) {
      // Each box reads the finished output of the one before, so the new values go to a separate
      // line and are swapped in afterwards; writing in place would feed already blurred pixels
      // into later windows.
      std::vector<Rgba> next(padded.size(), Rgba{});
      const int size = lo[k] + hi[k] + 1;
      for (int i = 0; i < static_cast<int>(padded.size()); ++i)
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int j = std::max(0, i - lo[k]);
               j <= std::min(static_cast<int>(padded.size()) - 1, i + hi[k]); ++j)
            sum += padded[static_cast<std::size_t>(j)][c];
          // Adding half the size before the division rounds to nearest, halves upward: a sum of 15
          // over 6 pixels is 18 / 6 = 3. The rounding happens after each box, so rounding once at
          // the end would give other bytes.
          next[static_cast<std::size_t>(i)][c] = (sum + size / 2) / size;
        }
      padded.swap(next);
    }
    for (int i = 0; i < n; ++i) {
      Rgba p = padded[static_cast<std::size_t>(i + pad)];
      for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
      at(i) = p;
    }
  }
  return px;
}

TEST(FilterGaussianBlur, ThreeBoxesGiveTheBytesOfPlainRoundedBoxes) {
  // 37 columns: strips of columns with a narrower one at the end. Boxes of 5 (odd), 6 (even)
  // and 17 pixels.
  constexpr int kW = 37, kH = 29;
  Surface src = MakeSurface(kW, kH);
  std::vector<Rgba> pixels;
  std::uint32_t seed = 777;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // A fixed seed and wrapping unsigned arithmetic give the same picture on every platform, so
      // a failure can be repeated. The channels are taken from the upper bytes because the low
      // bits of such a generator have short periods.
      seed = seed * 1664525u + 1013904223u;
      const int a = static_cast<int>(seed >> 24);
      const int r = static_cast<int>((seed >> 8) & 255), b = static_cast<int>((seed >> 16) & 255);
      // Each colour is a fraction of alpha, which keeps the pixel validly premultiplied even where
      // alpha is small or zero.
      const Rgba p{a * r / 255, a / 3, a * b / 255, a};
      SetPixel(src.get(), x, y, p);
      pixels.push_back(p);
    }
  // A zero leaves that axis unblurred, which tests rows and columns apart before the pairs test
  // them together.
  const struct { double dx, dy; } deviations[] = {{2.5, 0}, {0, 3}, {3, 9}, {9, 2.5}};
  for (const std::int32_t edge :
       {vk::kFilterEdgeNone, vk::kFilterEdgeDuplicate, vk::kFilterEdgeWrap})
    for (const auto& d : deviations) {
      SCOPED_TRACE(testing::Message() << "edge " << edge << " deviations " << d.dx << ", " << d.dy);
      std::vector<Rgba> want = pixels;
      // Along x must come before along y. Both passes round, so the other order can differ by a
      // unit here and there, and the comparison is exact.
      if (d.dx > 0) want = PlainBoxBlur(want, kW, kH, d.dx, true, edge);
      if (d.dy > 0) want = PlainBoxBlur(want, kW, kH, d.dy, false, edge);
      // sRGB is asked for by name: a conversion to linear light and back would change bytes that
      // the plain boxes compute directly on the stored values.
      vk::FilterPrimitive blur = Primitive(vk::kFilterGaussianBlur, vk::kFilterSRGB);
      blur.blur = {d.dx, d.dy, edge, 0};
      const Outcome o = RunChain({blur}, src.get(), kW, kH);
      ASSERT_EQ(o.code, SUCCESS);
      // Counts each differing pixel but reports the position of the first alone; the counter is
      // raised inside the condition, after the comparison has failed.
      int wrong = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (o.At(x, y) != want[static_cast<std::size_t>(y * kW + x)] && wrong++ == 0)
            ADD_FAILURE() << "first at " << x << ", " << y;
      EXPECT_EQ(wrong, 0);
    }
}

TEST(FilterLighting, AFlatSurfaceLitFromStraightAbove) {
  Surface flat = Flat(4, 4, {0, 0, 0, 255});
  vk::FilterPrimitive diffuse = Primitive(vk::kFilterDiffuseLighting);
  // With an even alpha the surface has no slope, so the scale has no influence and the normal
  // points straight up, at the edges too. The light comes from the same direction, their product
  // is 1, and 0.5 * 255 rounds to 128. Diffuse light is opaque.
  diffuse.lighting.surfaceScale = 5;
  diffuse.lighting.diffuseConstant = 0.5;
  diffuse.lighting.colour = 0xFFFFFF;
  diffuse.lighting.light.type = vk::kLightDistant;
  diffuse.lighting.light.elevation = 90;
  Outcome o = RunChain({diffuse}, flat.get(), 4, 4);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(0, 0), (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(o.At(2, 1), (Rgba{128, 128, 128, 255}));

  // Copied to keep the same surface and light. The highlight is full strength whatever the
  // exponent, since 1 to the power of 20 is 1, and alpha is the largest colour channel, 255.
  vk::FilterPrimitive specular = diffuse;
  specular.kind = vk::kFilterSpecularLighting;
  specular.lighting.specularConstant = 1;
  specular.lighting.specularExponent = 20;
  specular.lighting.colour = kRed;
  o = RunChain({specular}, flat.get(), 4, 4);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(1, 1), (Rgba{255, 0, 0, 255}));  // as opaque as its brightest channel
}

TEST(FilterTurbulence, NoOctavesIsHalfGreyOrNothing) {
  Surface src = Source(3, 3);
  vk::FilterPrimitive t = Primitive(vk::kFilterTurbulence);
  // The third value is the number of octaves; with none the noise sum is 0. Fractal noise maps it
  // to (0 + 1) / 2 = 0.5 in all four channels, so alpha is 128 and the colour, premultiplied, 64.
  // Turbulence uses the sum as it is, which is fully transparent.
  t.turbulence = {0.1, 0.1, 0, 1, 0, vk::kTurbulenceFractalNoise};
  Outcome o = RunChain({t}, src.get(), 3, 3);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(1, 1), (Rgba{64, 64, 64, 128}));
  t.turbulence.type = vk::kTurbulenceTurbulence;
  o = RunChain({t}, src.get(), 3, 3);
  EXPECT_EQ(o.At(1, 1), (Rgba{0, 0, 0, 0}));
}

TEST(FilterDropShadow, TheInputOverItsMovedColouredAlpha) {
  Surface src = Source(8, 8, {{{2, 2}, {255, 255, 255, 255}}});
  vk::FilterPrimitive s = Primitive(vk::kFilterDropShadow);
  // Moved by (2, 1) with no blur, half-opaque blue. The dot at (2, 2) throws a sharp shadow on (4,
  // 3), and with a zero deviation nothing spreads to (3, 3).
  s.dropShadow = {2, 1, 0, 0, {kBlue, 0, 0.5}};
  const Outcome o = RunChain({s}, src.get(), 8, 8);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(2, 2), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(o.At(4, 3), (Rgba{0, 0, 128, 128}));
  EXPECT_EQ(o.At(3, 3), (Rgba{0, 0, 0, 0}));
}

// The bytes of a result, row by row.
std::vector<std::uint8_t> Bytes(const Outcome& o) {
  cairo_surface_t* s = o.result.get();
  // Cairo asks for a flush before an image surface's memory is read directly, so that pending
  // drawing is in it.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<std::uint8_t> bytes;
  // A row may be longer in memory than its pixels. Copying w * 4 bytes per row leaves out the
  // padding, whose content says nothing about the picture and could make equal results compare
  // unequal.
  for (int y = 0; y < h; ++y)
    bytes.insert(bytes.end(), data + y * stride, data + y * stride + w * 4);
  return bytes;
}

TEST(FilterThreads, TheHeavyPrimitivesGiveTheSameBytesOnAnyNumberOfThreads) {
  // Large enough to be shared out, with rows whose count is no multiple of the slices, and a
  // picture whose every pixel differs from its neighbours, so a row done twice, left out or
  // read while another thread writes it shows.
  constexpr int kW = 301, kH = 283;
  Surface src = MakeSurface(kW, kH);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int a = static_cast<int>(seed >> 24);
      SetPixel(src.get(), x, y, {a * 3 / 4, a / 2, a / 5, a});
    }
  vk::FilterPrimitive blur = Primitive(vk::kFilterGaussianBlur), small = blur;
  blur.blur = {9, 4, vk::kFilterEdgeNone, 0};
  small.blur = {1.2, 0.7, vk::kFilterEdgeDuplicate, 0};
  vk::FilterPrimitive dilate = Primitive(vk::kFilterMorphology);
  dilate.morphology = {vk::kMorphologyDilate, 0, 3, 5};
  const double kernel[9] = {1, 2, 1, 0, -3, 0, 1, 1, 2};
  vk::FilterPrimitive convolve = Primitive(vk::kFilterConvolveMatrix);
  convolve.convolve = {3, 3, 1, 1, kernel, 0, 0.1, vk::kFilterEdgeWrap, 0};
  vk::FilterPrimitive light = Primitive(vk::kFilterSpecularLighting);
  light.lighting.surfaceScale = 4;
  light.lighting.specularConstant = 1;
  light.lighting.specularExponent = 12;
  light.lighting.colour = 0xFFFFFF;
  light.lighting.light = {vk::kLightSpot, 1, 0, 0, 150, 100, 80, 160, 140, 0, 2, 40};
  vk::FilterPrimitive noise = Primitive(vk::kFilterTurbulence);
  noise.turbulence = {0.03, 0.05, 4, 7, 1, vk::kTurbulenceFractalNoise};
  vk::FilterPrimitive shadow = Primitive(vk::kFilterDropShadow);
  shadow.dropShadow = {5, 3, 6, 6, {kBlue, 0, 0.7}};
  const struct {
    const char* name;
    vk::FilterPrimitive primitive;
  } cases[] = {{"three boxes", blur},  {"exact kernel", small},  {"dilate", dilate},
               {"convolve", convolve}, {"specular spot", light}, {"turbulence", noise},
               {"drop shadow", shadow}};
  for (const auto& c : cases) {
    const std::vector<vk::FilterPrimitive> chain{c.primitive};
    // The run on one thread is the reference for the others; the last argument is the thread
    // count.
    const Outcome one = RunOn(Record(chain, kW, kH), src.get(), nullptr, nullptr, 0, 1);
    ASSERT_EQ(one.code, SUCCESS) << c.name;
    // 283 rows leave a remainder of 1 over 2 threads and of 3 over 7, so the slices cannot all be
    // the same height.
    for (std::int32_t threads : {2, 7}) {
      const Outcome many = RunOn(Record(chain, kW, kH), src.get(), nullptr, nullptr, 0, threads);
      ASSERT_EQ(many.code, SUCCESS) << c.name;
      // Compared inside EXPECT_TRUE so that a failure prints the primitive and thread count rather
      // than the contents of two buffers of 340,732 bytes.
      EXPECT_TRUE(Bytes(one) == Bytes(many)) << c.name << " on " << threads << " threads";
    }
  }
}

TEST(FilterImage, TheCallersImageInsideTheSubregion) {
  Surface src = Source(4, 4);
  Surface image = Source(4, 4, {{{0, 0}, {1, 2, 3, 255}}, {{2, 2}, {4, 5, 6, 255}}});
  cairo_surface_t* images[] = {image.get()};
  vk::FilterPrimitive p = Primitive(vk::kFilterImage);
  SetSubregion(p, 0, 0, 2, 2);
  // After the source come the deadline, here none, and the array of images with its count.
  Outcome o = RunOn(Record({p}, 4, 4), src.get(), nullptr, images, 1);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(0, 0), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(o.At(2, 2), (Rgba{0, 0, 0, 0}));
  // With one image the valid index is 0. An index past the count is not an error: the run succeeds
  // and the primitive gives nothing.
  p.image.image = 1;  // no such image: transparent
  o = RunOn(Record({p}, 4, 4), src.get(), nullptr, images, 1);
  ASSERT_EQ(o.code, SUCCESS);
  EXPECT_EQ(o.At(0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(FilterInputs, StandardInputsAndNamedResults) {
  struct Case {
    const char* name;
    std::int32_t in;
    Rgba expected;
  };
  const Rgba source{200, 100, 50, 255};
  // Source alpha keeps the source's opacity with black as its colour. The background inputs are
  // transparent, and so is the stroke paint, which this record leaves unset. Fill paint is green
  // at 0.5, hence {0, 128, 0, 128}.
  const Case cases[] = {
      {"previous of the first is the source", vk::kFilterInPrevious, source},
      {"source graphic", vk::kFilterInSourceGraphic, source},
      {"source alpha", vk::kFilterInSourceAlpha, {0, 0, 0, 255}},
      {"background image", vk::kFilterInBackgroundImage, {0, 0, 0, 0}},
      {"background alpha", vk::kFilterInBackgroundAlpha, {0, 0, 0, 0}},
      {"fill paint", vk::kFilterInFillPaint, {0, 128, 0, 128}},
      {"stroke paint", vk::kFilterInStrokePaint, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface src = Source(2, 2, {{{0, 0}, source}});
    // A zero offset copies its input unchanged, so the pixel read back is the input itself.
    vk::FilterPrimitive pass = Primitive(vk::kFilterOffset);
    pass.in = c.in;
    std::vector<vk::FilterPrimitive> chain{pass};
    vk::FilterRecord record = Record(chain, 2, 2);
    record.fillPaint = {0x00FF00, 0, 0.5};
    const Outcome o = RunOn(record, src.get());
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(0, 0), c.expected);
  }
}

TEST(FilterInputs, ASlotReadsItsLatestWriterAndAnUnknownOneThePreviousResult) {
  struct Case {
    std::int32_t in;
    Rgba expected;
  };
  // red -> 1, green -> 2, blue -> 1 again; then a pass-through reading `in`.
  for (const Case& c : {Case{1, {0, 0, 255, 255}}, Case{2, {0, 255, 0, 255}},
                        Case{7, {0, 0, 255, 255}}, Case{vk::kFilterInPrevious, {0, 0, 255, 255}}}) {
    // Slot 1 was written by red and later by blue, so it reads blue; slot 2 still holds green.
    // Slot 7 was not written by any primitive and falls back to the previous result, which is
    // blue, without an error.
    SCOPED_TRACE(c.in);
    vk::FilterPrimitive red = Flood(kRed, 1), green = Flood(0x00FF00, 1), blue = Flood(kBlue, 1);
    red.result = 1;
    green.result = 2;
    blue.result = 1;
    vk::FilterPrimitive pass = Primitive(vk::kFilterOffset);
    pass.in = c.in;
    Surface src = Source(2, 2);
    const Outcome o = RunChain({red, green, blue, pass}, src.get(), 2, 2);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(1, 1), c.expected);
  }
}

TEST(FilterColourSpace, LinearRGBWorksOnLightNotOnItsCode) {
  struct Case {
    std::int32_t space;
    int red;
  };
  // Half the red of opaque red: half its code in sRGB, half its light in linearRGB.
  for (const Case& c : {Case{vk::kFilterSRGB, 128}, Case{vk::kFilterLinearRGB, 188}}) {
    SCOPED_TRACE(c.space);
    vk::FilterPrimitive m = Primitive(vk::kFilterColorMatrix, c.space);
    const double half[20] = {0.5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    std::copy(half, half + 20, m.colorMatrix.values);
    Surface src = Source(1, 1, {{{0, 0}, {255, 0, 0, 255}}});
    const Outcome o = RunChain({m}, src.get(), 1, 1);
    ASSERT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.At(0, 0), (Rgba{c.red, 0, 0, 255}));
  }
  // A linearRGB flood comes back as the colour it was given.
  Surface src = Source(1, 1);
  // Code 128 is about 55 in linear light and encodes back to 128, so the conversion in and the one
  // out must cancel.
  const Outcome o = RunChain({Flood(0x808080, 1, vk::kFilterLinearRGB)}, src.get(), 1, 1);
  EXPECT_EQ(o.At(0, 0), (Rgba{128, 128, 128, 255}));
}

TEST(FilterGrid, DeviceAlignedOrScaledUserSpace) {
  vk::FilterPrimitive flood = Flood(kRed, 1);
  std::vector<vk::FilterPrimitive> chain{flood};
  // In device space the region runs from x = 10.5 to 30.5 and touches pixels 10 to 30, so 21
  // columns; y runs from 3 to 13, which is 10 rows.
  vk::FilterRecord r = Record(chain, 10, 5, {2, 0, 0, 2, 10.5, 3});
  vk::FilterGrid grid{};
  ASSERT_EQ(vk::GetFilterGrid(&r, &grid), SUCCESS);
  EXPECT_EQ(grid.width, 21);
  EXPECT_EQ(grid.height, 10);
  // The whole part of the translation goes to gridToDevice and the half pixel stays in userToGrid,
  // so the result can be painted at a whole device position without resampling. Applied one after
  // the other, the two must give back the record's matrix.
  const double toGrid[6] = {2, 0, 0, 2, 0.5, 0}, toDevice[6] = {1, 0, 0, 1, 10, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(grid.userToGrid[i], toGrid[i]) << i;
    EXPECT_DOUBLE_EQ(grid.gridToDevice[i], toDevice[i]) << i;
  }
  // A quarter turn with a scale of 3: the grid is user space at three pixels a unit, and the
  // turn is left to the painting of the result.
  r = Record(chain, 10, 5, {0, 3, -3, 0, 50, 0});
  ASSERT_EQ(vk::GetFilterGrid(&r, &grid), SUCCESS);
  EXPECT_EQ(grid.width, 30);
  EXPECT_EQ(grid.height, 15);
  // The scale of 3 is already in the grid, so it is divided out of the matrix and the turn and the
  // translation remain. The division is why the check allows a small tolerance.
  const double turned[6] = {0, 1, -1, 0, 50, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(grid.gridToDevice[i], turned[i], 1e-12) << i;
}

TEST(FilterBounds, RefusedBeforeAnyWork) {
  Surface src = Source(4, 4);
  const double kernel[26 * 26] = {};
  struct Case {
    const char* name;
    std::function<void(vk::FilterPrimitive&)> change;
  };
  // Each case starts from a valid pass-through and spoils it, so the refusal comes from the
  // changed values. The convolve target of 3 is one past the last column of a 3 x 3 kernel, whose
  // columns are 0 to 2.
  const Case cases[] = {
      {"unknown kind", [](vk::FilterPrimitive& p) { p.kind = 99; }},
      {"unknown input", [](vk::FilterPrimitive& p) { p.in = -9; }},
      {"convolve order",
       [&](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterConvolveMatrix;
         p.convolve = {26, 1, 0, 0, kernel, 0, 0, 0, 0};
       }},
      {"convolve target",
       [&](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterConvolveMatrix;
         p.convolve = {3, 3, 3, 0, kernel, 0, 0, 0, 0};
       }},
      {"octaves",
       [](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterTurbulence;
         p.turbulence = {0.1, 0.1, 25, 0, 0, 0};
       }},
      {"morphology radius",
       [](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterMorphology;
         p.morphology = {vk::kMorphologyDilate, 0, 20000, 1};
       }},
      {"blur deviation",
       [](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterGaussianBlur;
         p.blur = {1e9, 1, 0, 0};
       }},
      {"table size",
       [&](vk::FilterPrimitive& p) {
         p.kind = vk::kFilterComponentTransfer;
         p.transfer.r = {vk::kTransferTable, vk::kFilterMaxTableValues + 1, kernel, 0, 0, 0, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vk::FilterPrimitive p = Primitive(vk::kFilterOffset);
    c.change(p);
    const Outcome o = RunChain({p}, src.get(), 4, 4);
    EXPECT_EQ(o.code, ERROR_INV_PARAMETER);
    // A refused run hands back no surface at all, not an empty one.
    EXPECT_EQ(o.result, nullptr);
  }
  // The limit itself is allowed: one primitive more is refused and exactly the maximum runs. An
  // empty chain is refused too.
  std::vector<vk::FilterPrimitive> many(vk::kFilterMaxPrimitives + 1, Primitive(vk::kFilterOffset));
  EXPECT_EQ(RunChain(many, src.get(), 4, 4).code, ERROR_INV_PARAMETER);
  many.resize(vk::kFilterMaxPrimitives);
  EXPECT_EQ(RunChain(many, src.get(), 4, 4).code, SUCCESS);
  EXPECT_EQ(RunChain({}, src.get(), 4, 4).code, ERROR_INV_PARAMETER);

  // A source of another size than the grid, and a grid beyond the raster limit.
  std::vector<vk::FilterPrimitive> one{Primitive(vk::kFilterOffset)};
  EXPECT_EQ(RunOn(Record(one, 5, 4), src.get()).code, ERROR_INV_PARAMETER);
  // The 4 x 4 source does not fit these two grids either, so the expected code also fixes the
  // order of the checks: the raster limit comes before the comparison of sizes. The first grid has
  // one side too long; the second has shorter sides but 400 million pixels.
  EXPECT_EQ(RunOn(Record(one, 40000, 4), src.get()).code, ERROR_NO_MEMORY);
  EXPECT_EQ(RunOn(Record(one, 20000, 20000), src.get()).code, ERROR_NO_MEMORY);
  // A matrix of zeros flattens user space to a point, so there is no scale to build a grid from.
  EXPECT_EQ(RunOn(Record(one, 4, 4, {0, 0, 0, 0, 0, 0}), src.get()).code, ERROR_INV_PARAMETER);
}

TEST(FilterBounds, APassedDeadlineStopsTheRun) {
  Surface src = Source(64, 64);
  vk::FilterPrimitive t = Primitive(vk::kFilterTurbulence);
  t.turbulence = {0.05, 0.05, 4, 0, 0, 0};
  const ImagingKernel::Deadline passed{1};
  // The chain itself is valid and would succeed without the deadline, so the timeout can come from
  // nothing else. As with a refusal, no partly drawn picture is returned.
  const Outcome o = RunOn(Record({t}, 64, 64), src.get(), &passed);
  EXPECT_EQ(o.code, ERROR_TIMEOUT);
  EXPECT_EQ(o.result, nullptr);
}

}  // namespace
}  // namespace filtertest
