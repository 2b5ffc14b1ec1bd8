// Bitmap and screen device contexts.
#include <gtest/gtest.h>

#include "ImagingKernel.h"

namespace ik = ImagingKernel;

namespace {

class BitmapContext : public ::testing::Test {
 protected:
  // A failed ASSERT here makes GoogleTest skip the test body but still run TearDown, which works
  // because the record starts zeroed.
  void SetUp() override {
    ASSERT_EQ(ik::InitBitmap(&record, 168, 3, 2, 24), SUCCESS);
    ASSERT_EQ(ik::AllocateBitmap(&record, 1), SUCCESS);
  }
  // Also runs after a test that freed the record itself; the second free has nothing to release.
  void TearDown() override { IgnoreCleanupResult(ik::FreeBitmap(&record)); }
  ik::BitmapRecord record{};
};

// The load creates the context first and fills the bitmap white afterwards: drawing, filling and
// row reading must all act on the same pixels.
TEST_F(BitmapContext, DrawsIntoTheBitmapsOwnPixels) {
  ik::DeviceContext dc = ik::CreateBitmapDC(&record);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ik::FillBitmap(&record, 0x00FFFFFF), SUCCESS);
  ik::PixelView view{};
  ASSERT_TRUE(ik::GetDCPixels(dc, &view));
  EXPECT_EQ(view.width, 3);
  EXPECT_EQ(view.height, 2);
  EXPECT_EQ(view.pixels[0], 0xFFFFFFFFu);  // the fill is seen through the context
  // Index 4 is row 1 * width 3 + column 1.
  view.pixels[4] = 0xFF00FF00;             // "draw" green at (1, 1)
  // Deleting the context leaves the pixels alone, since they belong to the bitmap; the row read
  // below depends on that.
  ik::DeleteBitmapDC(dc);

  std::uint8_t row[12];
  ASSERT_EQ(ik::GetBitmapRow(&record, row, 1, 12), SUCCESS);
  // Bytes 3 to 5 are the second pixel in BGR order, so green is 00 FF 00. Byte 0 belongs to its
  // neighbour, which keeps the white fill.
  EXPECT_EQ(row[3], 0x00);
  EXPECT_EQ(row[4], 0xFF);
  EXPECT_EQ(row[5], 0x00);
  EXPECT_EQ(row[0], 0xFF);
}

TEST_F(BitmapContext, ContextOutlivingItsBitmapHasNoPixels) {
  ik::DeviceContext dc = ik::CreateBitmapDC(&record);
  ASSERT_NE(dc, nullptr);
  // Freeing the bitmap first must leave the context valid but without pixels. It still has to be
  // deleted by its owner.
  IgnoreCleanupResult(ik::FreeBitmap(&record));
  ik::PixelView view{};
  EXPECT_FALSE(ik::GetDCPixels(dc, &view));
  ik::DeleteBitmapDC(dc);
}

TEST_F(BitmapContext, ResolutionComesFromTheRecordOrDefaultsToScreen) {
  ik::DeviceContext plain = ik::CreateBitmapDC(&record);
  // Set only after the first context exists. That context goes on reporting the screen value,
  // which shows that the resolution is taken when a context is created and not read from the
  // record later.
  record.xResolution = 300;
  record.yResolution = 150;
  ik::DeviceContext fine = ik::CreateBitmapDC(&record);
  ASSERT_TRUE(plain && fine);
  EXPECT_EQ(ik::GetDCResolution(plain, 0), ik::kScreenDpi);
  EXPECT_EQ(ik::GetDCResolution(plain, 1), ik::kScreenDpi);
  EXPECT_EQ(ik::GetDCResolution(fine, 0), 300);
  EXPECT_EQ(ik::GetDCResolution(fine, 1), 150);
  // Axis 0 is horizontal and 1 is vertical; another index gives 0.
  EXPECT_EQ(ik::GetDCResolution(fine, 2), 0);
  ik::DeleteBitmapDC(plain);
  ik::DeleteBitmapDC(fine);
}

TEST_F(BitmapContext, CreationFailsWithoutPixelsOrMemory) {
  ik::BitmapRecord empty{};
  EXPECT_EQ(ik::InitBitmap(&empty, 168, 3, 2, 24), SUCCESS);
  EXPECT_EQ(ik::CreateBitmapDC(&empty), nullptr);
  EXPECT_EQ(ik::CreateBitmapDC(nullptr), nullptr);
  // The record has pixels here, so the null result comes from the failed allocation alone.
  ik::FailNthAllocation(1);
  EXPECT_EQ(ik::CreateBitmapDC(&record), nullptr);
  ik::DeleteBitmapDC(nullptr);  // harmless
}

TEST(ScreenContext, ReportsNinetySixDpiAndHasNoPixels) {
  std::int32_t before = ik::OutstandingScreenDCs();
  ik::DeviceContext screen = ik::GetScreenDC(0, __LINE__, u"Tests/Screen");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ik::OutstandingScreenDCs(), before + 1);
  EXPECT_EQ(ik::GetDCResolution(screen, 0), 96);
  EXPECT_EQ(ik::GetDCResolution(screen, 1), 96);
  ik::PixelView view{};
  EXPECT_FALSE(ik::GetDCPixels(screen, &view));
  ik::DeleteBitmapDC(screen);  // not a bitmap context: ignored
  // A resolution that still reads 96 shows the context survived the wrong delete call;
  // ReleaseScreenDC is what lowers the outstanding count.
  EXPECT_EQ(ik::GetDCResolution(screen, 0), 96);
  ik::ReleaseScreenDC(0, screen, __LINE__, u"Tests/Screen");
  EXPECT_EQ(ik::OutstandingScreenDCs(), before);
  EXPECT_EQ(ik::GetDCResolution(nullptr, 0), 0);
}

}  // namespace
