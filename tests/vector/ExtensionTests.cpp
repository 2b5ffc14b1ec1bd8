// Object extensions, the page and opacity groups: kept as deep copies, handed out and released,
// carried through transforms, refused when malformed, and drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ImagingKernel.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

// An extension with no pen and an opaque brush of `brushColour`.
vk::ObjectExtension Extension(std::uint32_t brushColour = kRed, double width = 1) {
  // The width is passed even though nothing is stroked yet, so a test that later sets only the
  // pen's style and colour already has it. The uneven outline test does this with a width of 2.
  return FilledExtension(brushColour, width);
}

// A two-stop gradient in bounding-box-like unit space mapped by `matrix`.
struct TwoStops {
  // The paint's stops pointer leads into this array, so the struct has to stay alive until the
  // object using it is added. A copied TwoStops would still point at the stops of the one it was
  // copied from.
  vk::GradientStop stops[2] = {{0, kRed, 0, 1}, {1, kBlue, 0, 1}};
  vk::GradientPaint paint{};
  // Taking the matrix as a reference to an array of six makes the compiler refuse any other
  // length. Linear and radial geometry are both filled in whatever the type, so the caller's
  // matrix alone places and sizes the gradient.
  TwoStops(std::int32_t type, std::int32_t spread, const double (&matrix)[6]) {
    paint.type = type;
    paint.spread = spread;
    paint.stopCount = 2;
    paint.stops = stops;
    paint.x2 = 1;  // linear from (0, 0) to (1, 0)
    // For the radial case, centre and focal point coincide at the origin with radius 1, giving a
    // unit circle for the matrix to map.
    paint.cx = paint.cy = paint.fx = paint.fy = 0;
    paint.r = 1;
    std::copy(matrix, matrix + 6, paint.matrix);
  }
};

// The red, green and blue bytes of a pixel.
int Red(std::uint32_t rgb) { return (rgb >> 16) & 0xFF; }
int Green(std::uint32_t rgb) { return (rgb >> 8) & 0xFF; }
int Blue(std::uint32_t rgb) { return rgb & 0xFF; }

// The caller's dashes, stops and width are overwritten after the add, so the values read back can
// come only from the document's copy. The handed-out record is then followed through the kernel's
// block count until it is freed.
TEST(VectorExtension, AddKeepsADeepCopyAndGetHandsOutOneToFree) {
  Doc doc;
  double dashes[2] = {3, 1};
  const double unit[6] = {10, 0, 0, 10, 0, 0};
  TwoStops gradient(vk::kGradientPaintLinear, vk::kSpreadPad, unit);
  vk::ObjectExtension e = Extension();
  e.pen.style = vk::kPenSolid | vk::kPenJoinBevel;
  e.pen.width = 0.5;
  e.pen.dashCount = 2;
  e.pen.dashes = dashes;
  e.brush.gradient = &gradient.paint;
  vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
  rect.header.extension.data = &e;
  const vk::ObjectRef ref = doc.Add(&rect);
  // What the caller owned may change or go once the object is added.
  dashes[0] = 99;
  gradient.stops[0].colour = kGreen;
  e.pen.width = 7;

  // The baseline is taken after the add, so it includes the blocks the document itself holds. Each
  // round must rise above it while the record is out and return to exactly this number after the
  // free.
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  // Kind 0 hands the object out as the kind it is stored as. Asking for a path makes the kernel
  // convert the rectangle, and the extension has to come through that too.
  for (std::int32_t kind : {0, vk::kKindPath}) {
    vk::AnyObjectData data{};
    ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, kind, &data), SUCCESS);
    const vk::ObjectExtension* out = data.header.extension.data;
    ASSERT_NE(out, nullptr) << kind;
    // A pointer equal to the caller's would mean the extension was borrowed and not copied.
    EXPECT_NE(out, &e);
    EXPECT_EQ(D(out->pen.width), 0.5);
    EXPECT_EQ(out->pen.style, vk::kPenSolid | vk::kPenJoinBevel);
    ASSERT_EQ(out->pen.dashCount, 2);
    EXPECT_EQ(D(out->pen.dashes[0]), 3);
    ASSERT_NE(out->brush.gradient, nullptr);
    ASSERT_EQ(out->brush.gradient->stopCount, 2);
    EXPECT_EQ(out->brush.gradient->stops[0].colour, kRed);
    EXPECT_EQ(D(out->brush.gradient->matrix[0]), 10);
    EXPECT_GT(ImagingKernel::LiveBlockCount(), blocks);
    // The record is freed by the kind it came back with, not by the kind asked for, which is 0 in
    // the first round.
    ASSERT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
    EXPECT_EQ(data.header.extension.data, nullptr);
    EXPECT_EQ(ImagingKernel::LiveBlockCount(), blocks);
  }
}

// A null extension pointer is the normal answer for an object added without one, so callers have
// to test it before reading through it. The free must still succeed on such a record.
TEST(VectorExtension, ObjectsWithoutOneHandOutNone) {
  Doc doc;
  vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
  const vk::ObjectRef ref = doc.Add(&rect);
  vk::AnyObjectData data{};
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  EXPECT_EQ(data.header.extension.data, nullptr);
  EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
}

// Each case spoils one thing in an otherwise valid extension, so a refusal can be put down to that
// field. The document must also stay empty, which shows that the checks come before anything is
// stored.
TEST(VectorExtension, MalformedExtensionsAreRefused) {
  double negative[1] = {-1};
  const double unit[6] = {1, 0, 0, 1, 0, 0};
  // Offsets of 0.8 followed by 0.2 run downwards, while the stops are expected in rising order.
  TwoStops backwards(vk::kGradientPaintLinear, vk::kSpreadPad, unit);
  backwards.stops[0].offset = 0.8;
  backwards.stops[1].offset = 0.2;
  // NaN compares false with every bound, so a check that looks just for values too small or too
  // large would let it pass. It sits in the last entry, so checking the first few is not enough.
  const double flat[6] = {1, 0, 0, 1, 0, NAN};
  TwoStops notFinite(vk::kGradientPaintRadial, vk::kSpreadPad, flat);
  struct Case {
    const char* name;
    // These are plain function pointers, so the lambdas cannot capture the test's locals. The
    // negative dash and the two broken gradients are therefore passed to every case, and each uses
    // what it needs.
    void (*spoil)(vk::ObjectExtension&, double*, vk::GradientPaint*, vk::GradientPaint*);
  } cases[] = {
      {"size",
       [](vk::ObjectExtension& e, double*, vk::GradientPaint*, vk::GradientPaint*) { e.size = 4; }},
      {"flag", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                  vk::GradientPaint*) { e.flags |= 0x100; }},
      {"width", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                   vk::GradientPaint*) { e.pen.width = -1; }},
      {"alpha", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                   vk::GradientPaint*) { e.brush.alpha = 1.5; }},
      {"opacity", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                     vk::GradientPaint*) { e.opacity = NAN; }},
      {"dashes without array", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                                  vk::GradientPaint*) { e.pen.dashCount = 2; }},
      {"negative dash",
       [](vk::ObjectExtension& e, double* d, vk::GradientPaint*, vk::GradientPaint*) {
         // The count has to be set along with the array. With a count of 0 the entry of -1 would
         // not be part of the pattern and there would be nothing to refuse.
         e.pen.dashCount = 1;
         e.pen.dashes = d;
       }},
      {"stops out of order", [](vk::ObjectExtension& e, double*, vk::GradientPaint* g,
                                vk::GradientPaint*) { e.brush.gradient = g; }},
      {"matrix not finite", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                               vk::GradientPaint* g) { e.pen.gradient = g; }},
      {"unknown opacity group", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                                   vk::GradientPaint*) { e.opacityGroup = 3; }},
      {"raster sampling", [](vk::ObjectExtension& e, double*, vk::GradientPaint*,
                             vk::GradientPaint*) { e.rasterSampling = 2; }},
      {"raster part reversed",
       [](vk::ObjectExtension& e, double*, vk::GradientPaint*, vk::GradientPaint*) {
         // The first edge, 0.6, lies beyond the third, 0.4, so the part would have a negative
         // width. The object added is a rectangle, so the raster fields are checked even where no
         // raster is drawn.
         const double part[4] = {0.6, 0, 0.4, 1};
         std::copy(part, part + 4, e.rasterCrop);
       }},
      {"raster part outside",
       [](vk::ObjectExtension& e, double*, vk::GradientPaint*, vk::GradientPaint*) {
         // The part is given in fractions of the whole raster, from 0 to 1, so an edge at 1.5
         // reaches past it.
         const double part[4] = {0, 0, 1.5, 1};
         std::copy(part, part + 4, e.rasterCrop);
       }},
  };
  for (const Case& c : cases) {
    // A new document for each case keeps the count below tied to that case alone.
    Doc doc;
    vk::ObjectExtension e = Extension();
    c.spoil(e, negative, &backwards.paint, &notFinite.paint);
    vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
    rect.header.extension.data = &e;
    // The kernel is called directly because the test needs the return code, while the fixture's
    // Add returns the object's reference.
    EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindRectangle, &rect, nullptr),
              ERROR_INV_PARAMETER)
        << c.name;
    // Starting at -1 keeps a call that writes nothing from passing for an empty document.
    std::int32_t count = -1;
    EXPECT_EQ(vk::GetObjectCount(doc.get(), &count), SUCCESS);
    EXPECT_EQ(count, 0) << c.name;
  }
}

// The object is scaled by 2, moved by (5, -3) and turned by 30 degrees, in that order. The pen's
// space takes up the scale and the turn but not the move, while the gradient, which has a place in
// the document, takes up all three.
TEST(VectorExtension, TransformsCarryTheExtension) {
  Doc doc;
  double dashes[2] = {4, 2};
  const double unit[6] = {10, 0, 0, 10, 0, 0};
  TwoStops gradient(vk::kGradientPaintLinear, vk::kSpreadPad, unit);
  vk::ObjectExtension e = Extension();
  e.pen.width = 1.5;
  e.pen.dashCount = 2;
  e.pen.dashes = dashes;
  e.pen.dashOffset = 1;
  e.brush.gradient = &gradient.paint;
  vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
  rect.header.extension.data = &e;
  const vk::ObjectRef ref = doc.Add(&rect);
  const vk::Point factors = P(2, 2);
  ASSERT_EQ(vk::ScaleObject(doc.get(), &factors, &ref, nullptr, 1), SUCCESS);
  const vk::Point offset = P(5, -3);
  ASSERT_EQ(vk::TranslateObject(doc.get(), &offset, &ref, 1), SUCCESS);
  // The third component is the turn in the drawing plane, in degrees: 30 here is the M_PI / 6 used
  // for the expected values below.
  const vk::Point angles{0, 0, 30, 0};  // the rectangle becomes a polygon
  ASSERT_EQ(vk::RotateObject(doc.get(), &angles, &ref, nullptr, 1), SUCCESS);
  // A turned rectangle no longer has sides along the axes, so the object changes kind. The
  // extension must survive that change as well.
  ASSERT_EQ(doc.Kind(ref), vk::kKindPolygon);
  vk::AnyObjectData data{};
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  const vk::ObjectExtension* out = data.header.extension.data;
  ASSERT_NE(out, nullptr);
  // The lengths stay; the pen's space is scaled and turned with the object.
  EXPECT_DOUBLE_EQ(D(out->pen.width), 1.5);
  EXPECT_DOUBLE_EQ(D(out->pen.dashOffset), 1);
  EXPECT_DOUBLE_EQ(D(out->pen.dashes[0]), 4);
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const double* t = out->pen.transform;
  // The first pair is where the pen's x axis goes and the second pair where its y axis goes. With
  // a cosine of 0.866 and a sine of 0.5 they come to about (1.732, 1) and (-1, 1.732).
  EXPECT_NEAR(D(t[0]), 2 * c, 1e-9);
  EXPECT_NEAR(D(t[1]), 2 * s, 1e-9);
  EXPECT_NEAR(D(t[2]), -2 * s, 1e-9);
  EXPECT_NEAR(D(t[3]), 2 * c, 1e-9);
  // The gradient's origin moved with the object: scaled, moved, then turned.
  const double* m = out->brush.gradient->matrix;
  // One unit along the gradient was 10 long and is 20 after the scale, which the turn carries to
  // about (17.32, 10).
  EXPECT_NEAR(D(m[0]), 20 * c, 1e-9);
  EXPECT_NEAR(D(m[1]), 20 * s, 1e-9);
  // The origin (0, 0) is unmoved by the scale, goes to (5, -3) and is then turned about the
  // document's origin to about (5.83, -0.10). Turning before moving would leave it at (5, -3).
  EXPECT_NEAR(D(m[4]), 5 * c + 3 * s, 1e-9);
  EXPECT_NEAR(D(m[5]), 5 * s - 3 * c, 1e-9);
  EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
}

// The copy out is run again and again with a different allocation failing each time. Whichever one
// fails, the call must report it and give back what it had already allocated.
TEST(VectorExtension, FailedCopyOutLeavesNothing) {
  Doc doc;
  double dashes[2] = {3, 1};
  const double unit[6] = {1, 0, 0, 1, 0, 0};
  TwoStops gradient(vk::kGradientPaintRadial, vk::kSpreadPad, unit);
  vk::ObjectExtension e = Extension();
  e.pen.dashCount = 2;
  e.pen.dashes = dashes;
  e.pen.gradient = &gradient.paint;
  // Pen and brush share one gradient of the caller's, but both are set so that the copy has two of
  // them to build and a failure can fall between the pieces.
  e.brush.gradient = &gradient.paint;
  vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
  rect.header.extension.data = &e;
  const vk::ObjectRef ref = doc.Add(&rect);
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  std::int32_t failures = 0;
  // A round whose number lies beyond the allocations the copy needs sees no failure. It must then
  // succeed and be freed like any other copy, or its blocks would upset the next round's count.
  for (std::uint64_t n = 1; n <= 8; ++n) {
    vk::AnyObjectData data{};
    ImagingKernel::FailNthAllocation(n);
    const std::int32_t rc = vk::GetObjectData(doc.get(), &ref, vk::kKindPath, &data);
    // The outcome is read while the injection is still set. The injection is then switched off
    // before anything else runs, so that it cannot strike in the free below or in a later test.
    const bool failed = ImagingKernel::InjectedFailureHappened();
    ImagingKernel::FailNthAllocation(0);
    if (failed) {
      ++failures;
      EXPECT_EQ(rc, ERROR_NO_MEMORY) << n;
      // Being back at the baseline shows that the half-built record was released by the failing
      // call. The caller frees nothing on this branch.
      EXPECT_EQ(ImagingKernel::LiveBlockCount(), blocks) << n;
    } else {
      ASSERT_EQ(rc, SUCCESS);
      EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
    }
  }
  EXPECT_GE(failures, 5);  // points, types, the extension, its dashes and the gradients' blocks
}

// A parent has to exist before a group can name it, so a new group cannot end up among its own
// ancestors. Parent 0 stands for no enclosing group.
TEST(VectorExtension, OpacityGroupsNestUnderEarlierOnes) {
  Doc doc;
  std::int32_t outer = 0, inner = 0, parent = -1;
  double alpha = 0;
  EXPECT_EQ(vk::AddOpacityGroup(doc.get(), 1, 0.5, &outer), ERROR_INV_PARAMETER);  // no group 1
  // Alpha is a fraction from 0 to 1, so 1.5 is refused even though the parent is valid.
  EXPECT_EQ(vk::AddOpacityGroup(doc.get(), 0, 1.5, &outer), ERROR_INV_PARAMETER);
  ASSERT_EQ(vk::AddOpacityGroup(doc.get(), 0, 0.5, &outer), SUCCESS);
  ASSERT_EQ(vk::AddOpacityGroup(doc.get(), outer, 0.25, &inner), SUCCESS);
  ASSERT_EQ(vk::GetOpacityGroup(doc.get(), inner, &parent, &alpha), SUCCESS);
  EXPECT_EQ(parent, outer);
  EXPECT_EQ(alpha, 0.25);
  EXPECT_EQ(vk::GetOpacityGroup(doc.get(), inner + 1, &parent, &alpha), ERROR_INV_PARAMETER);
}

TEST(VectorExtension, ThePageIsWhatTheRasterShows) {
  Doc doc;
  // The drawn extent is a small square in the middle; the page around it stays white.
  vk::RectDesc square = Rect(P(40, 40), P(60, 60), MakeBrush(kRed));
  doc.Add(&square);
  // The page runs from y 0 to 50, so the square's upper half, from 50 to 60, is cut off. What
  // remains covers canvas x 80 to 120 and rows 0 to 20.
  SetPage(doc, 100, 50);
  Canvas canvas(200, 100);  // twice the page
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Document (50, 45) is page (50, 5): canvas (100, 10). Above y 40 there is nothing.
  EXPECT_EQ(canvas.DistanceTo(100, 10, kRed), 0);
  EXPECT_TRUE(canvas.IsWhite(100, 30));  // page y 15: document y 35, below the square
  EXPECT_TRUE(canvas.IsWhite(10, 10));
  // The sizes go in as the box to fit and come out as the fitted raster. A page of 100 by 50 in a
  // box of 300 by 300 gives 300 by 150. The square alone would have left the box unchanged, so the
  // result tells the two apart.
  std::int32_t width = 300, height = 300;
  ASSERT_EQ(vk::FitRasterSize(doc.get(), 2, &width, &height), SUCCESS);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);  // the page's aspect, not the square's
  vk::PageRecord bad{};
  bad.size = vk::kPageRecordSize;
  bad.width = 10;
  bad.height = 10;  // a matrix of zeros maps nothing
  EXPECT_EQ(vk::SetDocumentPage(doc.get(), &bad), ERROR_INV_PARAMETER);
  // Null takes the page away again, after which there is no record to hand out and asking for one
  // is an error.
  ASSERT_EQ(vk::SetDocumentPage(doc.get(), nullptr), SUCCESS);
  vk::PageRecord out{};
  EXPECT_EQ(vk::GetDocumentPage(doc.get(), &out), ERROR_INV_PARAMETER);
}

TEST(VectorExtension, AlphaAndRealWidthsAreDrawn) {
  Doc doc;
  SetPage(doc, 40, 20);
  vk::ObjectExtension half = Extension(kRed);
  half.brush.alpha = 0.5;
  vk::RectDesc left = Rect(P(0, 0), P(20, 20), MakeBrush(kBlue));  // the record's colour is unused
  left.header.extension.data = &half;
  doc.Add(&left);
  // A stroke too faint for the pen record (style none) is drawn from the extension.
  vk::ObjectExtension faint = Extension(kWhite);
  faint.brush.style = vk::kBrushHollow;
  faint.pen.style = vk::kPenSolid;
  faint.pen.colour = kBlack;
  faint.pen.width = 4;
  faint.pen.alpha = 0.25;
  vk::LineDesc line = Line(P(30, 0), P(30, 20), NoPen());
  line.header.extension.data = &faint;
  doc.Add(&line);
  Canvas canvas(40, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Half red over white keeps red at 255 and brings green and blue to about 128. Had the record's
  // blue been used, the red byte would have dropped instead.
  const std::uint32_t pink = canvas.At(10, 10);
  EXPECT_EQ(Red(pink), 255);
  EXPECT_NEAR(Green(pink), 128, 2);
  EXPECT_NEAR(Blue(pink), 128, 2);
  // Black at a quarter over white leaves three quarters of 255, about 191. A white pixel here
  // would mean the record's missing pen had suppressed the stroke.
  const std::uint32_t grey = canvas.At(30, 10);
  EXPECT_NEAR(Red(grey), 191, 2);
  EXPECT_TRUE(canvas.IsWhite(33, 10));  // 4 wide: x 28 to 32
}

TEST(VectorExtension, APenScaledUnevenlyDrawsAnUnevenOutline) {
  // A square outline of width 2 whose pen space is stretched 4 times along x: the vertical sides
  // are 8 wide, the horizontal ones 2.
  Doc doc;
  SetPage(doc, 40, 40);
  vk::ObjectExtension e = Extension(kWhite, 2);
  e.brush.style = vk::kBrushHollow;
  e.pen.style = vk::kPenSolid;
  e.pen.colour = kBlack;
  // The matrix acts on the pen's outline and not on the rectangle, whose corners stay where they
  // are.
  const double stretch[4] = {4, 0, 0, 1};
  std::copy(stretch, stretch + 4, e.pen.transform);
  vk::RectDesc rect = Rect(P(10, 10), P(30, 30), MakeBrush(kWhite));
  rect.header.extension.data = &e;
  doc.Add(&rect);
  Canvas canvas(40, 40);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // The left side is centred on x 10 and reaches 4 to each side, from 6 to 14, so pixel 7 is
  // inside it and pixel 15 is not. The top side reaches 1 to each side of row 10, which leaves row
  // 13 clear.
  EXPECT_EQ(canvas.At(7, 20), 0x000000u);   // 3 left of the left side
  EXPECT_TRUE(canvas.IsWhite(15, 20));      // 5 inside
  EXPECT_EQ(canvas.At(20, 10), 0x000000u);  // on the top side
  EXPECT_TRUE(canvas.IsWhite(20, 13));      // 3 below it
}

TEST(VectorExtension, AnOpacityGroupIsOneLayer) {
  // Two overlapping opaque squares in a group of alpha one half: where they overlap the upper
  // one is seen through once, as if the group were one picture, not twice.
  Doc doc;
  SetPage(doc, 30, 10);
  std::int32_t group = 0;
  ASSERT_EQ(vk::AddOpacityGroup(doc.get(), 0, 0.5, &group), SUCCESS);
  vk::ObjectExtension red = Extension(kRed), blue = Extension(kBlue);
  // An object joins a group by carrying the group's id in its extension, so both squares have to
  // be given it before they are added.
  red.opacityGroup = blue.opacityGroup = group;
  vk::RectDesc a = Rect(P(0, 0), P(20, 10), MakeBrush(kRed));
  vk::RectDesc b = Rect(P(10, 0), P(30, 10), MakeBrush(kBlue));
  a.header.extension.data = &red;
  b.header.extension.data = &blue;
  doc.Add(&a);
  doc.Add(&b);
  Canvas canvas(30, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Inside the group blue covers red completely, and the result is then blended once with white,
  // giving about (128, 128, 255). Blending each square by itself would give about (128, 64, 192),
  // so the blue byte shows the difference where the red one cannot.
  EXPECT_EQ(canvas.At(15, 5), canvas.At(25, 5));  // the overlap is the blue half
  EXPECT_NEAR(Blue(canvas.At(15, 5)), 255, 1);
  EXPECT_NEAR(Red(canvas.At(15, 5)), 128, 2);
  EXPECT_NEAR(Green(canvas.At(5, 5)), 128, 2);
}

TEST(VectorExtension, AnObjectsOwnOpacityCoversFillAndStrokeTogether) {
  Doc doc;
  SetPage(doc, 20, 20);
  vk::ObjectExtension e = Extension(kRed);
  e.opacity = 0.5;
  e.pen.style = vk::kPenSolid;
  e.pen.colour = kBlue;
  e.pen.width = 6;
  vk::RectDesc rect = Rect(P(5, 5), P(15, 15), MakeBrush(kRed));
  rect.header.extension.data = &e;
  doc.Add(&rect);
  Canvas canvas(20, 20);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // On the outline the stroke covers the fill: half blue, no red showing through.
  const std::uint32_t edge = canvas.At(10, 5);
  // The outline is 6 wide and covers document y 12 to 18, so this pixel lies where it overlaps the
  // fill. Halving fill and stroke separately would also leave red near 128 but bring blue down to
  // about 192, which makes the next check the telling one.
  EXPECT_NEAR(Red(edge), 128, 2);
  EXPECT_NEAR(Blue(edge), 255, 1);
  // The outline reaches 3 inwards, to 8 and 12, so the middle shows the fill alone at half
  // strength.
  const std::uint32_t inside = canvas.At(10, 10);
  EXPECT_NEAR(Red(inside), 255, 1);
  EXPECT_NEAR(Blue(inside), 128, 2);
}

TEST(VectorExtension, GradientsSpreadAsAsked) {
  // A linear gradient from red at x 0 to blue at x 10 over a rectangle 40 wide: pad keeps the
  // last colour, reflect comes back, repeat starts again.
  const double tenWide[6] = {10, 0, 0, 1, 0, 0};
  struct Case {
    std::int32_t spread;
    int redAt15;  // red byte half way through the second period
    // At x 15 reflect and repeat both give a half mix, so that sample cannot tell them apart. Just
    // past the first period, reflect is still nearly blue (25) while repeat is nearly red again
    // (230).
    int redAt11;  // just after the first period: still blue, or red again
  } cases[] = {
      {vk::kSpreadPad, 0, 0}, {vk::kSpreadReflect, 128, 25}, {vk::kSpreadRepeat, 128, 230}};
  for (const Case& c : cases) {
    Doc doc;
    SetPage(doc, 40, 10);
    TwoStops gradient(vk::kGradientPaintLinear, c.spread, tenWide);
    vk::ObjectExtension e = Extension();
    e.brush.gradient = &gradient.paint;
    vk::RectDesc rect = Rect(P(0, 0), P(40, 10));
    rect.header.extension.data = &e;
    doc.Add(&rect);
    Canvas canvas(40, 10);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    // The expected values are worked out at a pixel's left edge, but its centre lies half a unit
    // further on. That is a twentieth of the gradient, or about 13 in the red byte, which the
    // tolerances have to cover.
    EXPECT_NEAR(Red(canvas.At(5, 5)), 128, 20) << c.spread;
    EXPECT_NEAR(Red(canvas.At(15, 5)), c.redAt15, 20) << c.spread;
    EXPECT_NEAR(Red(canvas.At(11, 5)), c.redAt11, 40) << c.spread;
  }
}

// A tile of 10 x 10 document units showing a hidden red square in its lower left quarter.
struct RedQuarterTile {
  vk::PatternPaint paint{};
  // The square and the tile belong to the document passed in, so the paint can be used in that
  // document alone. The checks are EXPECT because gtest's ASSERT returns from the function, which
  // a constructor does not allow.
  explicit RedQuarterTile(Doc& doc) {
    vk::RectDesc square = Rect(P(0, 0), P(5, 5), MakeBrush(kRed));
    // Without this the square would also be drawn at its own place, x 0 to 5, and a test could not
    // tell it from the pattern.
    square.header.attributes |= vk::kAttrHidden;
    const vk::ObjectRef ref = doc.Add(&square);
    // The tile is created empty and gives the paint its id. The objects it shows are attached in a
    // second call, which needs that id.
    EXPECT_EQ(vk::AddPatternTile(doc.get(), &paint.tile), SUCCESS);
    EXPECT_EQ(vk::SetPatternTileObjects(doc.get(), paint.tile, &ref.objectId, 1), SUCCESS);
    // Width and height are the distance from one tile to the next. The square fills 5 of 10 in
    // each direction, so red covers x 0 to 5, 10 to 15, 20 to 25 and so on, in the lower half of
    // each row of tiles.
    paint.width = paint.height = 10;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(identity, identity + 6, paint.contentMatrix);
    std::copy(identity, identity + 6, paint.matrix);
  }
};

TEST(VectorExtension, APatternRepeatsItsGroupAsATileAndMovesWithItsObject) {
  for (bool moved : {false, true}) {
    Doc doc;
    SetPage(doc, 40, 10);
    RedQuarterTile tile(doc);
    vk::ObjectExtension e = Extension(kWhite);
    e.brush.pattern = &tile.paint;
    vk::RectDesc rect = Rect(P(10, 0), P(40, 10));
    rect.header.extension.data = &e;
    const vk::ObjectRef ref = doc.Add(&rect);
    if (moved) {
      const vk::Point offset = P(-5, 0);  // the tile moves too: red now from x 5 to 10, ...
      ASSERT_EQ(vk::TranslateObject(doc.get(), &offset, &ref, 1), SUCCESS);
    }
    Canvas canvas(40, 10);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    // Moving by -5 shifts the samples by +5 because the pattern repeats every 10. Red then lies at
    // x 5 to 10, 15 to 20 and 25 to 30, so pixels 17 and 27 are red. If the tile had stayed
    // behind, pixel 17 would be white.
    const int shift = moved ? 5 : 0;
    // The square is hidden: it shows only through the fill.
    EXPECT_TRUE(canvas.IsWhite(2, 7)) << moved;
    EXPECT_EQ(canvas.At(12 + shift, 7), 0xFF0000u) << moved;  // document (12, 3): red
    EXPECT_TRUE(canvas.IsWhite(17 + shift, 7)) << moved;      // right of the square
    EXPECT_TRUE(canvas.IsWhite(12 + shift, 2)) << moved;      // above it
    EXPECT_EQ(canvas.At(22 + shift, 7), 0xFF0000u) << moved;  // the next tile
  }
}

TEST(VectorExtension, APatternPenStrokesWithTheTileAndMovesWithItsObject) {
  for (bool moved : {false, true}) {
    Doc doc;
    SetPage(doc, 40, 20);
    RedQuarterTile tile(doc);
    vk::ObjectExtension e = Extension(kWhite, 10);
    e.brush.style = vk::kBrushHollow;
    e.pen.style = vk::kPenSolid | vk::kPenCapFlat;
    e.pen.colour = kBlue;  // the pattern is drawn instead
    e.pen.pattern = &tile.paint;
    vk::LineDesc line = Line(P(0, 5), P(40, 5));
    line.header.extension.data = &e;
    const vk::ObjectRef ref = doc.Add(&line);
    if (moved) {
      const vk::Point offset = P(5, 0);
      ASSERT_EQ(vk::TranslateObject(doc.get(), &offset, &ref, 1), SUCCESS);
    }
    // The page is 20 high and y runs upwards in the document, so the outline fills the lower ten
    // canvas rows, 10 to 19. Row 17 meets the squares, row 12 is inside the outline but above
    // them, and row 5 is outside.
    Canvas canvas(40, 20);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    const int shift = moved ? 5 : 0;
    // The outline covers document y 0 to 10: red where the tile's square is, white elsewhere.
    EXPECT_EQ(canvas.At(12 + shift, 17), 0xFF0000u) << moved;  // document (12, 3)
    EXPECT_TRUE(canvas.IsWhite(17 + shift, 17)) << moved;
    EXPECT_TRUE(canvas.IsWhite(12 + shift, 12)) << moved;
    EXPECT_TRUE(canvas.IsWhite(12 + shift, 5)) << moved;  // beyond the outline
    vk::AnyObjectData data{};
    ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
    const vk::PatternPaint* out = data.header.extension.data->pen.pattern;
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, &tile.paint);
    // The move is recorded in the pattern's own matrix, as an x offset of 5 or 0. The caller's
    // paint is not touched by it.
    EXPECT_EQ(D(out->matrix[4]), shift);
    EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
  }
}

TEST(VectorExtension, TileObjectsShowOnlyThroughTheirTile) {
  Doc doc;
  SetPage(doc, 40, 10);
  // A red raster of one pixel filling document (0, 0) to (5, 5), which only the tile shows.
  vk::RasterDesc raster;
  // The record is cleared first so that fields the test does not set hold zeros and not stack
  // contents.
  std::memset(&raster, 0, sizeof(raster));
  ASSERT_EQ(vk::InitObjectData(&raster), SUCCESS);
  raster.header.size = vk::kRasterDescSize;
  raster.header.kind = vk::kKindRaster;
  raster.bitmapBlockSize = vk::kRasterBitmapBlockSize;
  ASSERT_EQ(ImagingKernel::InitBitmap(&raster.bitmap, 168, 1, 1, 24), SUCCESS);
  ASSERT_EQ(ImagingKernel::AllocateBitmap(&raster.bitmap, 1), SUCCESS);
  // One pixel of 24 bits takes three bytes, and the fourth pads the row to the length of 4 passed
  // below.
  std::uint8_t row[4] = {0, 0, 255, 0};  // B, G, R
  ASSERT_EQ(ImagingKernel::PutBitmapRow(&raster.bitmap, row, 0, 4), SUCCESS);
  // The corners are the upper left and the lower right, since y runs upwards in the document.
  raster.first = P(0, 5);
  raster.second = P(5, 0);
  vk::ObjectRef tileOnly{};
  ASSERT_EQ(vk::AddTileObject(doc.get(), vk::kKindRaster, &raster, &tileOnly), SUCCESS);
  // The bitmap can be freed as soon as the object is added: the tile still shows it in the drawing
  // further down, from the document's own copy.
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&raster.bitmap));
  // Tile objects are numbered from a range of their own, so adding one takes no id from the
  // ordinary objects. The rectangle added later therefore still becomes id 1.
  EXPECT_GE(tileOnly.objectId, vk::kFirstTileObjectId);

  vk::PatternPaint paint{};
  ASSERT_EQ(vk::AddPatternTile(doc.get(), &paint.tile), SUCCESS);
  ASSERT_EQ(vk::SetPatternTileObjects(doc.get(), paint.tile, &tileOnly.objectId, 1), SUCCESS);
  std::int32_t shown = 0, whole = 0;
  // With no buffer and a capacity of 0 the call just reports how many objects the tile has, so a
  // caller can size its array before asking again.
  EXPECT_EQ(vk::GetPatternTileObjects(doc.get(), paint.tile, nullptr, 0, &whole), SUCCESS);
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(vk::GetPatternTileObjects(doc.get(), paint.tile, &shown, 1, &whole), SUCCESS);
  EXPECT_EQ(shown, tileOnly.objectId);
  EXPECT_EQ(vk::GetPatternTileObjects(doc.get(), paint.tile + 1, nullptr, 0, &whole),
            ERROR_INV_PARAMETER);
  paint.width = paint.height = 10;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy(identity, identity + 6, paint.contentMatrix);
  std::copy(identity, identity + 6, paint.matrix);
  vk::ObjectExtension e = Extension(kWhite);
  e.brush.pattern = &paint;
  vk::RectDesc rect = Rect(P(10, 0), P(40, 10));
  rect.header.extension.data = &e;
  doc.Add(&rect);

  // The document's own objects are what they were: the rectangle alone, as id 1.
  std::int32_t count = 0;
  EXPECT_EQ(vk::GetObjectCount(doc.get(), &count), SUCCESS);
  EXPECT_EQ(count, 1);
  std::vector<std::int32_t> visited;
  // A lambda without captures converts to the plain callback pointer the kernel takes. The list to
  // fill therefore travels through the user pointer.
  auto collect = [](vk::Document*, const vk::EnumDescriptor* d, void* user) -> std::int32_t {
    static_cast<std::vector<std::int32_t>*>(user)->push_back(d->object.objectId);
    return 1;
  };
  ASSERT_EQ(vk::EnumObjects(doc.get(), collect, &visited, 0), SUCCESS);
  EXPECT_EQ(visited, std::vector<std::int32_t>{1});
  vk::ObjectInfo info{};
  // The object is left out of the count and the enumeration, but its reference stays valid for
  // queries. It reports that it is not drawn.
  ASSERT_EQ(vk::GetObjectInfo(doc.get(), &tileOnly, &info), SUCCESS);
  EXPECT_EQ(info.drawn, 0);

  Canvas canvas(40, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // This pixel lies within the raster's own rectangle, so it would be red if the raster were also
  // drawn as an ordinary object.
  EXPECT_TRUE(canvas.IsWhite(2, 7));  // not drawn where it stands
  EXPECT_LT(canvas.DistanceTo(12, 7, kRed), 30);
  EXPECT_TRUE(canvas.IsWhite(17, 7));
  vk::AnyObjectData data{};
  ASSERT_EQ(vk::GetObjectData(doc.get(), &tileOnly, 0, &data), SUCCESS);
  EXPECT_EQ(data.header.kind, vk::kKindRaster);
  EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);
}

TEST(VectorExtension, PatternsAreCopiedOutAndMalformedOnesRefused) {
  Doc doc;
  RedQuarterTile tile(doc);
  vk::ObjectExtension e = Extension();
  e.brush.pattern = &tile.paint;
  vk::RectDesc rect = Rect(P(0, 0), P(10, 10));
  rect.header.extension.data = &e;
  const vk::ObjectRef ref = doc.Add(&rect);
  tile.paint.width = 99;  // the kernel kept its own copy
  vk::AnyObjectData data{};
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  const vk::PatternPaint* out = data.header.extension.data->brush.pattern;
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out, &tile.paint);
  EXPECT_EQ(D(out->width), 10);
  EXPECT_EQ(out->tile, tile.paint.tile);
  // The brush alone was given a pattern, so the pen must come back without one.
  EXPECT_EQ(data.header.extension.data->pen.pattern, nullptr);
  // A tile can show only objects the document knows, so an id that was never given out is refused.
  const std::int32_t unknown = 99;
  EXPECT_EQ(vk::SetPatternTileObjects(doc.get(), tile.paint.tile, &unknown, 1),
            ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::FreeObjectData(data.header.kind, &data), SUCCESS);

  struct Case {
    const char* name;
    void (*spoil)(vk::PatternPaint&);
  } cases[] = {
      {"no tile", [](vk::PatternPaint& p) { p.tile = 0; }},
      {"flat tile", [](vk::PatternPaint& p) { p.height = 0; }},
      {"matrix not finite", [](vk::PatternPaint& p) { p.matrix[4] = INFINITY; }},
      {"content not finite", [](vk::PatternPaint& p) { p.contentMatrix[0] = NAN; }},
  };
  // The tile's paint was set to a width of 99 above, so the copy is put back to 10 to be valid in
  // every field before one is spoilt.
  vk::PatternPaint good = tile.paint;
  good.width = 10;
  for (const Case& c : cases) {
    vk::PatternPaint spoilt = good;
    c.spoil(spoilt);
    // Every spoilt pattern is tried on the brush and on the pen. In the pen round the brush gets
    // the good one, so the refusal has to come from checking the pen.
    for (bool pen : {false, true}) {
      e.brush.pattern = pen ? &good : &spoilt;
      e.pen.pattern = pen ? &spoilt : nullptr;
      // The rectangle still points at the same extension, so the patterns just assigned are what
      // this call sees.
      EXPECT_EQ(vk::AddObject(doc.get(), nullptr, vk::kKindRectangle, &rect, nullptr),
                ERROR_INV_PARAMETER)
          << c.name << (pen ? " (pen)" : " (brush)");
    }
  }
}

// Text pieces replace what the object draws, move with it and are copied out; malformed ones
// are refused.
TEST(VectorExtension, TextPiecesAreDrawnInsteadOfTheRecordAndMoveWithIt) {
  Doc doc;
  SetPage(doc, 100, 40);
  const std::u16string w = u"W";
  vk::TextDesc text = Text(w, P(5, 10), 20, 0, u"DejaVu Sans");
  text.brush = MakeBrush(kBlue);
  const vk::ObjectRef ref = doc.Add(&text);
  std::u16string letters = u"WWW";
  vk::TextPiece piece{};
  piece.text = letters.data();
  piece.length = 3;
  piece.height = 20;
  const double at[6] = {1, 0, 0, 1, 50, 10};
  std::memcpy(piece.matrix, at, sizeof at);
  // The size of the literal includes its terminating zero, so the copied face name ends properly.
  std::memcpy(piece.font.faceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  ASSERT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, &piece, 1), SUCCESS);
  // The shift comes after the pieces are set. The kernel therefore has to move the stored pieces
  // from y 10 to 30 and not just the record's own position.
  const vk::Point shift{0, 20, 0, 0};
  ASSERT_EQ(vk::TranslateObject(doc.get(), &shift, &ref, 0), SUCCESS);

  vk::TextDesc out{};
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &out), SUCCESS);
  const vk::ObjectExtension* e = out.header.extension.data;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->flags & vk::kExtensionTextPieces);
  ASSERT_EQ(e->textPieceCount, 1);
  // The string is built from the pointer and a length of 3, so the comparison covers the
  // characters and does not rely on a terminator.
  EXPECT_EQ(std::u16string(e->textPieces[0].text, 3), letters);
  EXPECT_DOUBLE_EQ(D(e->textPieces[0].matrix[5]), 30);
  ASSERT_EQ(vk::FreeObjectData(out.header.kind, &out), SUCCESS);

  // The page runs from y 0 (bottom) to 40: the record's letter would stand at x 5 to 25, the
  // pieces stand from x 50 on, their baseline at y 30 (10 px from the top).
  Canvas canvas(100, 40);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  // Pixels with ink are counted on either side of x 30, which separates the place of the record's
  // letter from that of the pieces. Counting avoids depending on the exact shapes of the glyphs.
  int record = 0, pieces = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      if (canvas.IsWhite(x, y)) continue;
      (x < 30 ? record : pieces)++;
    }
  EXPECT_EQ(record, 0);
  EXPECT_GT(pieces, 50);

  // Each bad piece starts as a copy of the good one, so a single field is wrong at a time. The
  // last call claims one piece but passes no array.
  vk::TextPiece bad = piece;
  bad.length = 0;
  EXPECT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, &bad, 1), ERROR_INV_PARAMETER);
  bad = piece;
  bad.matrix[0] = std::nan("");
  EXPECT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, &bad, 1), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, nullptr, 1), ERROR_INV_PARAMETER);
  // None: the object draws nothing.
  ASSERT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, nullptr, 0), SUCCESS);
  // Zero pieces is not the same as never having set any: the record's own letter does not come
  // back, and the canvas stays blank.
  Canvas empty(100, 40);
  ASSERT_EQ(empty.Draw(doc), SUCCESS);
  // The mask drops the top byte, which is not part of the colour.
  for (std::uint32_t pixel : empty.Pixels()) ASSERT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
}

// A kerned piece draws its glyphs where separate pieces at the kerned advances would stand.
TEST(VectorExtension, KernedPiecesMoveGlyphsByTheKerningTable) {
  // The helper draws a list of strings, each at its own x offset, in a fresh document and returns
  // the pixels. Two ways of placing the same glyphs can then be compared as whole pictures.
  auto draw = [](const std::vector<std::pair<std::u16string, double>>& parts, std::int32_t flags) {
    Doc doc;
    SetPage(doc, 80, 40);
    const std::u16string w = u"x";
    vk::TextDesc text = Text(w, P(0, 0), 30, 0, u"DejaVu Sans");
    const vk::ObjectRef ref = doc.Add(&text);
    // The pieces point into these strings, so the list is completed before any address is taken.
    // Growing it afterwards could move the strings and leave the pointers dangling.
    std::vector<std::u16string> texts;
    for (const auto& part : parts) texts.push_back(part.first);
    std::vector<vk::TextPiece> pieces(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      vk::TextPiece& p = pieces[i];
      p.text = texts[i].data();
      p.length = static_cast<std::int32_t>(texts[i].size());
      p.flags = flags;
      p.height = 30;
      // All parts share a baseline at y 10 and start 5 in from the left, so their offsets are
      // measured from the same origin.
      const double m[6] = {1, 0, 0, 1, 5 + parts[i].second, 10};
      std::memcpy(p.matrix, m, sizeof m);
      std::memcpy(p.font.faceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    }
    // EXPECT is used here because the lambda returns a value, and gtest's ASSERT works only where
    // the function returns void.
    EXPECT_EQ(vk::SetObjectTextPieces(doc.get(), &ref, pieces.data(),
                                      static_cast<std::int32_t>(pieces.size())),
              SUCCESS);
    Canvas canvas(80, 40);
    EXPECT_EQ(canvas.Draw(doc), SUCCESS);
    return canvas.Pixels();
  };
  const std::u16string none;
  // This text is never added to a document. It serves to build the font record that the two
  // measuring calls take.
  vk::TextDesc font = Text(none, P(0, 0), 30, 0, u"DejaVu Sans");
  vk::TextMetrics a{};
  ASSERT_EQ(vk::MeasureText(u"A", 1, 30, &font.font, nullptr, &a), SUCCESS);
  double kerning = 0;
  ASSERT_EQ(vk::MeasureKerning(&font.font, 30, U'A', U'V', &kerning), SUCCESS);
  // The pair must be pulled together by more than half a unit, which is half a pixel on this
  // canvas. With a smaller amount the unkerned drawing could look the same and the last check
  // would mean nothing.
  ASSERT_LT(kerning, -0.5);
  const auto kerned = draw({{u"AV", 0}}, vk::kTextPieceKerned);
  // The V stands at the advance of the A plus the negative kerning, so slightly to the left of
  // where it would follow by default. The two pictures must match pixel for pixel.
  EXPECT_EQ(kerned, draw({{u"A", 0}, {u"V", a.advance + kerning}}, 0));
  EXPECT_NE(kerned, draw({{u"AV", 0}}, 0));
}

// A red square in a group and a green one in the layer over its right half, added before the
// group's instance as the records keep a link's content.
struct GroupAndLayerSquares {
  Doc doc;
  vk::GroupRef group{};
  vk::ObjectRef red{}, green{};
  GroupAndLayerSquares() {
    SetPage(doc, 30, 10);
    group = doc.AddGroup();
    vk::RectDesc inGroup = Rect(P(0, 10), P(20, 0), MakeBrush(kRed));
    red = doc.AddToGroup(group, &inGroup);
    vk::RectDesc inLayer = Rect(P(10, 10), P(30, 0), MakeBrush(kGreen));
    green = doc.Add(&inLayer);
    // The instance is what makes the group's square appear. It is added last, so by default red is
    // drawn over green where they overlap, from x 10 to 20.
    vk::GroupInstanceDesc instance = Instance(group);
    doc.Add(&instance);
  }
};

TEST(VectorExtension, AGroupsDrawingOrderPlacesLayerObjectsAmongItsMembers) {
  struct Case {
    const char* what;
    bool ordered;
    std::uint32_t overlap;  // the colour where both squares lie
  } cases[] = {
      {"as the records keep them: the layer's square first", false, kRed},
      {"in the group's drawing order: after the group's square", true, kGreen},
  };
  for (const Case& c : cases) {
    GroupAndLayerSquares squares;
    if (c.ordered) {
      // The list runs from bottom to top: green is named after red and so covers it. It mixes a
      // member of the group with an object of the layer.
      const std::int32_t order[2] = {squares.red.objectId, squares.green.objectId};
      ASSERT_EQ(vk::SetGroupDrawingOrder(squares.doc.get(), &squares.group, order, 2), SUCCESS);
    }
    Canvas canvas(30, 10);
    ASSERT_EQ(canvas.Draw(squares.doc), SUCCESS) << c.what;
    // The three samples are the part only red covers, the overlap and the part only green covers.
    // The outer two must look the same in both cases, so the order changes nothing but the
    // overlap.
    EXPECT_LT(canvas.DistanceTo(5, 5, kRed), 30) << c.what;
    EXPECT_LT(canvas.DistanceTo(15, 5, c.overlap), 30) << c.what;
    EXPECT_LT(canvas.DistanceTo(25, 5, kGreen), 30) << c.what;
  }
}

TEST(VectorExtension, AGroupsDrawingOrderNamesOnlyItsMembersAndLayerObjects) {
  GroupAndLayerSquares squares;
  const vk::GroupRef other = squares.doc.AddGroup();
  vk::RectDesc elsewhere = Rect(P(0, 10), P(5, 0));
  const vk::ObjectRef inOther = squares.doc.AddToGroup(other, &elsewhere);
  const std::int32_t unknown = 999;
  // The first id exists but is a member of another group, and the second exists nowhere. Both are
  // refused, so it is not enough for an id to be known to the document.
  for (const std::int32_t id : {inOther.objectId, unknown})
    EXPECT_EQ(vk::SetGroupDrawingOrder(squares.doc.get(), &squares.group, &id, 1),
              ERROR_INV_PARAMETER);
  // The serial is the right one and the object listed is a valid member, which leaves the unknown
  // group id as the reason for the refusal.
  const vk::GroupRef missing{999, squares.group.documentSerial};
  EXPECT_EQ(vk::SetGroupDrawingOrder(squares.doc.get(), &missing, &squares.red.objectId, 1),
            ERROR_INV_PARAMETER);
}

// An object only the drawing shows (a copy the records do not hold) takes its place in a layer
// through the layer's drawing order, and is drawn nowhere else.
TEST(VectorExtension, ALayersDrawingOrderShowsObjectsOnlyTheDrawingHas) {
  Doc doc;
  SetPage(doc, 30, 10);
  const vk::LayerRef layer = doc.AddLayer();
  vk::RectDesc left = Rect(P(0, 10), P(20, 0), MakeBrush(kRed));
  const vk::ObjectRef red = doc.Add(&left);
  vk::RectDesc right = Rect(P(10, 10), P(30, 0), MakeBrush(kGreen));
  vk::ObjectRef copy{};
  // The green rectangle is added outside the layer's ordinary objects, so it needs a place in an
  // order before it is drawn.
  ASSERT_EQ(vk::AddTileObject(doc.get(), vk::kKindRectangle, &right, &copy), SUCCESS);
  {
    Canvas canvas(30, 10);
    ASSERT_EQ(canvas.Draw(doc), SUCCESS);
    EXPECT_TRUE(canvas.IsWhite(25, 5));  // in no order yet: not drawn
  }
  // The copy is named after the red square, so it is drawn on top where both lie, from x 10 to 20.
  const std::int32_t order[2] = {red.objectId, copy.objectId};
  ASSERT_EQ(vk::SetLayerDrawingOrder(doc.get(), &layer, order, 2), SUCCESS);
  Canvas canvas(30, 10);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_LT(canvas.DistanceTo(5, 5, kRed), 30);
  EXPECT_LT(canvas.DistanceTo(15, 5, kGreen), 30);
  std::int32_t count = 0;
  EXPECT_EQ(vk::GetObjectCount(doc.get(), &count), SUCCESS);
  // Placing the copy in the drawing order does not make it one of the document's counted objects.
  EXPECT_EQ(count, 1);
  // The serial and the order are valid, so the layer id, one past the layer that was added, is
  // what gets refused.
  const vk::LayerRef missing{layer.layerId + 1, layer.documentSerial};
  EXPECT_EQ(vk::SetLayerDrawingOrder(doc.get(), &missing, order, 2), ERROR_INV_PARAMETER);
}

}  // namespace
}  // namespace vktest
