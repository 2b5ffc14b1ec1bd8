// Transforms bake into the geometry and change the kind only where the kind cannot hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "ImagingKernel.h"
#include "VectorFixtures.h"

namespace vktest {
namespace {

enum class Op { Translate, Scale, Rotate };

// Translate and Scale read x and y as a vector, while Rotate reads x as an angle in degrees and
// ignores y. Scale and Rotate get no base point, so they work about the origin.
std::int32_t Apply(Doc& doc, const vk::ObjectRef& ref, Op op, double x, double y) {
  vk::Point v = P(x, y);
  switch (op) {
    case Op::Translate:
      return vk::TranslateObject(doc.get(), &v, &ref, 1);
    case Op::Scale:
      // A z factor of 1 leaves z as it is.
      v.z = 1;
      return vk::ScaleObject(doc.get(), &v, &ref, nullptr, 1);
    case Op::Rotate: {
      vk::Point angles{0, 0, x, 0};
      return vk::RotateObject(doc.get(), &angles, &ref, nullptr, 1);
    }
  }
  return 0;
}

// Each case adds its description to a new document, so no transform carries over into the next.
// Factors 2 and -3 or a turn of 90 keep a rectangle's sides parallel to the axes; a turn of 30
// does not, so a polygon takes over. A circle survives -2 and 2 because both have the same size,
// while 2 and 3 stretch it into an ellipse.
TEST(VectorTransforms, KindsChangeOnlyWhenTheyMust) {
  vk::RectDesc rect = Rect(P(0, 0), P(10, 5));
  vk::CircleDesc circle = Circle(P(5, 5), 2);
  vk::EllipseDesc ellipse = Ellipse(P(5, 5), 4, 2);
  std::u16string text = u"T";
  vk::TextDesc textDesc = Text(text, P(1, 1), 10);
  struct Case {
    const char* what;
    const void* desc;
    Op op;
    double x, y;
    std::int32_t kindAfter;
  } cases[] = {
      {"rect translated", &rect, Op::Translate, 3, 4, vk::kKindRectangle},
      {"rect scaled", &rect, Op::Scale, 2, -3, vk::kKindRectangle},
      {"rect turned 90", &rect, Op::Rotate, 90, 0, vk::kKindRectangle},
      {"rect turned 30", &rect, Op::Rotate, 30, 0, vk::kKindPolygon},
      {"circle scaled evenly", &circle, Op::Scale, -2, 2, vk::kKindCircle},
      {"circle turned", &circle, Op::Rotate, 33, 0, vk::kKindCircle},
      {"circle scaled unevenly", &circle, Op::Scale, 2, 3, vk::kKindEllipse},
      {"ellipse turned 90", &ellipse, Op::Rotate, 90, 0, vk::kKindEllipse},
      {"ellipse turned 45", &ellipse, Op::Rotate, 45, 0, vk::kKindPath},
      {"text turned", &textDesc, Op::Rotate, 30, 0, vk::kKindText},
  };
  for (const Case& c : cases) {
    Doc doc;
    vk::ObjectRef ref = doc.Add(c.desc);
    vk::Point lower0, upper0;
    doc.Bounds(ref, lower0, upper0);
    ASSERT_EQ(Apply(doc, ref, c.op, D(c.x), D(c.y)), SUCCESS) << c.what;
    EXPECT_EQ(doc.Kind(ref), c.kindAfter) << c.what;
    // The enumeration reports the new kind too.
    std::int32_t enumerated = 0;
    // The document holds one object and the lambda captures nothing, so that object's kind comes
    // out through the user pointer.
    EXPECT_EQ(vk::EnumObjects(
                  doc.get(),
                  [](vk::Document*, const vk::EnumDescriptor* d, void* user) {
                    *static_cast<std::int32_t*>(user) = d->kind;
                    return 1;
                  },
                  &enumerated, 0),
              SUCCESS);
    EXPECT_EQ(enumerated, c.kindAfter) << c.what;
  }
}

// The centre goes from (10, 0) to (0, 10) by the turn, to (0, 30) by the scale and to (1, 29) by
// the shift, while the radius goes from 2 to 6. Shifting before scaling would give another centre.
TEST(VectorTransforms, GeometryMovesAboutTheOrigin) {
  Doc doc;
  vk::CircleDesc circle = Circle(P(10, 0), 2);
  vk::ObjectRef ref = doc.Add(&circle);
  ASSERT_EQ(Apply(doc, ref, Op::Rotate, 90, 0), SUCCESS);  // counter-clockwise, y up
  ASSERT_EQ(Apply(doc, ref, Op::Scale, 3, 3), SUCCESS);
  ASSERT_EQ(Apply(doc, ref, Op::Translate, 1, -1), SUCCESS);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  EXPECT_NEAR(D(data.circle.centre.x), 1, 1e-9);
  EXPECT_NEAR(D(data.circle.centre.y), 29, 1e-9);
  EXPECT_NEAR(D(data.circle.radius), 6, 1e-9);
  IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));

  // A rotated rectangle's polygon holds the turned corners, pen and brush kept.
  vk::RectDesc rect = Rect(P(0, 0), P(10, 0), MakeBrush(kRed), MakePen(kBlue, 3));
  vk::ObjectRef r = doc.Add(&rect);
  ASSERT_EQ(Apply(doc, r, Op::Rotate, 45, 0), SUCCESS);
  ASSERT_EQ(vk::GetObjectData(doc.get(), &r, 0, &data), SUCCESS);
  ASSERT_EQ(data.polygon.count, 4);
  EXPECT_NEAR(D(data.polygon.points[1].x), 10 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(D(data.polygon.points[1].y), 10 / std::sqrt(2.0), 1e-9);
  EXPECT_EQ(data.polygon.brush.colour, kRed);
  EXPECT_EQ(data.polygon.pen.width, 3);  // pen widths are not scaled or changed
  IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));

  // Scaling about a base point keeps that point in place.
  vk::LineDesc line = Line(P(2, 2), P(4, 2));
  vk::ObjectRef l = doc.Add(&line);
  // From the base, x = 4 becomes 2 + (4 - 2) * 2 = 6 and x = 2 stays; about the origin they would
  // become 8 and 4.
  vk::Point factors{2, 2, 1, 0}, base = P(2, 2);
  ASSERT_EQ(vk::ScaleObject(doc.get(), &factors, &l, &base, 1), SUCCESS);
  ASSERT_EQ(vk::GetObjectData(doc.get(), &l, 0, &data), SUCCESS);
  EXPECT_EQ(D(data.line.first.x), 2);
  EXPECT_EQ(D(data.line.second.x), 6);
}

// The escapement counts tenths of a degree, so a turn of 30 adds 300. The position goes from (10,
// 0) to about (8.66, 5), then to (8.66, -10). The height takes the size of the y factor without
// its sign, 10 * 2 = 20, and the mirroring leaves the escapement alone.
TEST(VectorTransforms, TextTurnsItsEscapementAndScalesItsHeight) {
  Doc doc;
  std::u16string text = u"T";
  vk::TextDesc t = Text(text, P(10, 0), 10);
  t.font.escapement = 3500;
  vk::ObjectRef ref = doc.Add(&t);
  ASSERT_EQ(Apply(doc, ref, Op::Rotate, 30, 0), SUCCESS);
  ASSERT_EQ(Apply(doc, ref, Op::Scale, 1, -2), SUCCESS);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  EXPECT_EQ(data.text.font.escapement, 200);  // (3500 + 300) modulo 3600
  EXPECT_EQ(D(data.text.height), 20);
  EXPECT_NEAR(D(data.text.position.x), 10 * std::cos(std::numbers::pi / 6), 1e-9);
  EXPECT_NEAR(D(data.text.position.y), -2 * 10 * std::sin(std::numbers::pi / 6), 1e-9);
  IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));
}

// A quarter turn takes (x, y) to (-y, x), so the corner (10, -5) lands on (5, 10) and the bounds
// become 5 wide and 10 high.
TEST(VectorTransforms, RotatedRasterKeepsAnAngle) {
  Doc doc;
  vk::RasterDesc raster;
  std::memset(&raster, 0, sizeof(raster));
  EXPECT_EQ(vk::InitObjectData(&raster), SUCCESS);
  // Size and kind are written after InitObjectData, so they hold whatever that call put in the
  // header.
  raster.header.size = vk::kRasterDescSize;
  raster.header.kind = vk::kKindRaster;
  EXPECT_EQ(ImagingKernel::InitBitmap(&raster.bitmap, 168, 10, 5, 24), SUCCESS);
  raster.first = P(0, 0);
  raster.second = P(10, -5);
  vk::ObjectRef ref = doc.Add(&raster);
  ASSERT_EQ(Apply(doc, ref, Op::Rotate, 90, 0), SUCCESS);
  vk::Point lower, upper;
  doc.Bounds(ref, lower, upper);
  EXPECT_NEAR(D(lower.x), 0, 1e-9);
  EXPECT_NEAR(D(upper.x), 5, 1e-9);
  EXPECT_NEAR(D(upper.y), 10, 1e-9);
  vk::AnyObjectData data;
  ASSERT_EQ(vk::GetObjectData(doc.get(), &ref, 0, &data), SUCCESS);
  EXPECT_NEAR(D(data.raster.second.x), 5, 1e-9);  // the bottom-right corner, turned
  EXPECT_NEAR(D(data.raster.second.y), 10, 1e-9);
  IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));
}

// Each call has one bad argument: the NaN vector goes with an existing object, and the finite
// vector goes with a reference that was never added.
TEST(VectorTransforms, BadArgumentsAreRefused) {
  Doc doc;
  vk::RectDesc rect = Rect(P(0, 0), P(1, 1));
  vk::ObjectRef ref = doc.Add(&rect);
  vk::Point bad{std::nan(""), 1, 1, 0};
  EXPECT_EQ(vk::ScaleObject(doc.get(), &bad, &ref, nullptr, 1), ERROR_INV_PARAMETER);
  EXPECT_EQ(vk::TranslateObject(doc.get(), &bad, &ref, 1), ERROR_INV_PARAMETER);
  vk::ObjectRef missing{1, 1, 42};
  vk::Point ok = P(1, 1);
  EXPECT_EQ(vk::TranslateObject(doc.get(), &ok, &missing, 1), ERROR_INV_PARAMETER);
}

}  // namespace
}  // namespace vktest
