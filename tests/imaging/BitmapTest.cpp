// Bitmap records, pixel stores and row access.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ImagingKernel.h"

namespace ik = ImagingKernel;

namespace {

// A bitmap record that releases its pixels however the test ends.
struct Bitmap {
  // Starts zeroed because the destructor frees it even when Make was never called or failed early;
  // FreeBitmap accepts a zeroed record and finds nothing to release.
  ik::BitmapRecord record{};
  // A test may free the record itself first, since a second free succeeds and does nothing.
  ~Bitmap() { IgnoreCleanupResult(ik::FreeBitmap(&record)); }
  // Runs InitBitmap, sets the byte order, then allocates, and returns the first failing code. Only
  // 24 and 32 bits get through, because AllocateBitmap refuses other depths that InitBitmap
  // accepts.
  std::int32_t Make(std::int32_t width, std::int32_t height, std::int32_t bpp,
                    std::int32_t order = ik::kPixelOrderBGR) {
    std::int32_t r = ik::InitBitmap(&record, ik::kBitmapRecordSize, width, height, bpp);
    if (r != SUCCESS) return r;
    // Must come after InitBitmap, which resets the order to BGR, and before AllocateBitmap, so
    // that the pixels are made with the order already in place.
    record.pixelOrder = order;
    return ik::AllocateBitmap(&record, 1);
  }
  // Copies one whole packed row, padding included. The 0xEE fill makes a byte that GetBitmapRow
  // failed to write stand out when the row is compared with its expected bytes.
  std::vector<std::uint8_t> Row(std::int32_t row) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(record.bytesPerLine), 0xEE);
    EXPECT_EQ(ik::GetBitmapRow(&record, bytes.data(), row, record.bytesPerLine), SUCCESS);
    return bytes;
  }
  // Returns a pointer into the bitmap's own store, not a copy: words written through it show up in
  // Row. It must not be used after the record is freed.
  std::uint32_t* Pixels() const {
    ik::PixelView view{};
    EXPECT_EQ(ik::GetBitmapPixels(&record, &view), SUCCESS);
    return view.pixels;
  }
};

using Bytes = std::vector<std::uint8_t>;

// Expected row sizes are written out as literals instead of computed, so the test does not repeat
// the kernel's arithmetic. A row takes width * bpp bits, rounded up to whole 32-bit words: 5
// pixels at 24 bits are 15 bytes, stored as 16.
struct RowSizeCase {
  std::int32_t width, height, bpp;
  std::int32_t bytesPerLine;
};
// GoogleTest picks this overload up by argument type and names a failing case as, say, 640x480x24
// instead of dumping its raw bytes.
void PrintTo(const RowSizeCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << "x" << c.bpp;
}

class BitmapRowSize : public ::testing::TestWithParam<RowSizeCase> {};

TEST_P(BitmapRowSize, InitSetsPackedRowSizeRoundedToFourBytes) {
  const RowSizeCase& c = GetParam();
  ik::BitmapRecord r{};
  ASSERT_EQ(ik::InitBitmap(&r, ik::kBitmapRecordSize, c.width, c.height, c.bpp), SUCCESS);
  EXPECT_EQ(r.width, c.width);
  EXPECT_EQ(r.height, c.height);
  EXPECT_EQ(r.bitsPerPixel, c.bpp);
  EXPECT_EQ(r.bytesPerLine, c.bytesPerLine);
  // The total is already set by InitBitmap, before any pixels exist: 3x2 at 24 bits gives 12 * 2 =
  // 24 bytes.
  EXPECT_EQ(r.pixelBytes, static_cast<std::uint32_t>(c.bytesPerLine * c.height));
  EXPECT_EQ(r.pixelOrder, ik::kPixelOrderBGR);
  EXPECT_EQ(r.pixelStore, 0u);  // nothing allocated yet
}

// The cases cover rows that need padding (3 pixels, 9 bytes, become 12), rows that fit exactly
// (640 * 3 = 1920), and a 1-bit row of 33 pixels, whose last bit needs a second 32-bit word and so
// gives 8 bytes. A 0x0 bitmap is valid and has empty rows.
INSTANTIATE_TEST_SUITE_P(Widths, BitmapRowSize,
                         ::testing::Values(RowSizeCase{1, 1, 24, 4}, RowSizeCase{3, 2, 24, 12},
                                           RowSizeCase{640, 480, 24, 1920},
                                           RowSizeCase{5, 1, 24, 16}, RowSizeCase{1, 1, 32, 4},
                                           RowSizeCase{3, 2, 32, 12}, RowSizeCase{33, 1, 1, 8},
                                           RowSizeCase{0, 0, 24, 0}));

TEST(Bitmap, InitAndAllocateRefuseBadArguments) {
  ik::BitmapRecord r{};
  EXPECT_EQ(ik::InitBitmap(nullptr, 168, 1, 1, 24), ERROR_INV_PARAMETER);
  // The size argument must match the record's layout: 168 is accepted, 100 is not.
  EXPECT_EQ(ik::InitBitmap(&r, 100, 1, 1, 24), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::InitBitmap(&r, 168, -1, 1, 24), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::InitBitmap(&r, 168, 1, -1, 24), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::InitBitmap(&r, 168, 1, 1, 7), ERROR_INV_PARAMETER);
  // Each row is 300,000 bytes, so the raster would need 30,000,000,000 bytes, more than a 32-bit
  // byte count can hold.
  EXPECT_EQ(ik::InitBitmap(&r, 168, 100000, 100000, 24), ERROR_INV_PARAMETER);  // > 4 GiB

  ik::BitmapRecord zeroed{};
  EXPECT_EQ(ik::AllocateBitmap(&zeroed, 1), ERROR_INV_PARAMETER);  // never initialised
  // InitBitmap accepts 8 bits, so a record can describe a depth that AllocateBitmap will not give
  // pixels to.
  ASSERT_EQ(ik::InitBitmap(&r, 168, 4, 4, 8), SUCCESS);
  EXPECT_EQ(ik::AllocateBitmap(&r, 1), ERROR_INV_PARAMETER);  // only 24 and 32 bits
}

TEST(Bitmap, AbsurdRasterFailsAsOutOfMemory) {
  ik::BitmapRecord r{};
  // This size passes InitBitmap, since 60,000 bytes * 20,000 rows = 1,200,000,000 still fits 32
  // bits. The refusal therefore comes from AllocateBitmap, with the memory error and not the
  // parameter error.
  ASSERT_EQ(ik::InitBitmap(&r, 168, 20000, 20000, 24), SUCCESS);
  EXPECT_EQ(ik::AllocateBitmap(&r, 1), ERROR_NO_MEMORY);
  EXPECT_EQ(r.pixelStore, 0u);
}

TEST(Bitmap, AllocateTwiceIsRefusedAndFreeMakesItReusable) {
  Bitmap b;
  ASSERT_EQ(b.Make(2, 2, 24), SUCCESS);
  EXPECT_EQ(ik::AllocateBitmap(&b.record, 1), ERROR_INV_PARAMETER);  // would lose the pixels
  EXPECT_EQ(ik::FreeBitmap(&b.record), SUCCESS);
  EXPECT_EQ(ik::FreeBitmap(&b.record), SUCCESS);  // a second free finds nothing to release
  // Freeing drops only the pixels; the record keeps its format, so it can be allocated again
  // without another InitBitmap.
  EXPECT_EQ(ik::AllocateBitmap(&b.record, 1), SUCCESS);
}

TEST(Bitmap, FreeIsSafeOnRecordsWithoutPixels) {
  ik::BitmapRecord zeroed{};
  EXPECT_EQ(ik::FreeBitmap(&zeroed), SUCCESS);
  ik::BitmapRecord initOnly{};
  EXPECT_EQ(ik::InitBitmap(&initOnly, 168, 3, 3, 24), SUCCESS);
  EXPECT_EQ(ik::FreeBitmap(&initOnly), SUCCESS);
  EXPECT_EQ(ik::FreeBitmap(nullptr), ERROR_INV_PARAMETER);
}

TEST(Bitmap, UnfreedPixelsShowAsALiveBlock) {
  // Counts are compared with this starting value, so blocks that other code holds do not disturb
  // the test. It is taken before InitBitmap, which shows that only the allocation adds a block.
  std::size_t before = ik::LiveBlockCount();
  ik::BitmapRecord r{};
  EXPECT_EQ(ik::InitBitmap(&r, 168, 10, 10, 24), SUCCESS);
  ASSERT_EQ(ik::AllocateBitmap(&r, 1), SUCCESS);
  EXPECT_EQ(ik::LiveBlockCount(), before + 1);
  IgnoreCleanupResult(ik::FreeBitmap(&r));
  EXPECT_EQ(ik::LiveBlockCount(), before);
}

TEST(Bitmap, AllocationFailureLeavesNoPixels) {
  ik::BitmapRecord r{};
  EXPECT_EQ(ik::InitBitmap(&r, 168, 2, 2, 24), SUCCESS);
  // Armed just before the call under test, so that the next kernel allocation is the one inside
  // AllocateBitmap.
  ik::FailNthAllocation(1);
  EXPECT_EQ(ik::AllocateBitmap(&r, 1), ERROR_NO_MEMORY);
  EXPECT_EQ(r.pixelStore, 0u);
  EXPECT_EQ(ik::FreeBitmap(&r), SUCCESS);
}

// --- Pixel and row order ---

struct OrderCase {
  // Depth also decides what the fourth byte of a pixel is: 32-bit rows carry alpha there, while
  // 24-bit rows have no such byte and may end in padding.
  std::int32_t bpp;
  std::int32_t order;
  Bytes row0;  // pixel (0,0) = 0x112233, pixel (1,0) = 0x445566 as 0xRRGGBB, then padding
};
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.bpp << (c.order == ik::kPixelOrderRGB ? "bpp RGB" : "bpp BGR");
}

class BitmapPixelOrder : public ::testing::TestWithParam<OrderCase> {};

// Row 0 is the top row of the pixel view, and each pixel's bytes follow the record's order.
TEST_P(BitmapPixelOrder, RowBytesFollowTheRecordsOrderTopRowFirst) {
  const OrderCase& c = GetParam();
  Bitmap b;
  ASSERT_EQ(b.Make(2, 2, c.bpp, c.order), SUCCESS);
  std::uint32_t* px = b.Pixels();
  // View words are 0xAARRGGBB whatever the record's order is; the order matters only when a row is
  // packed into bytes. Word 0x112233 becomes 33 22 11 in BGR and 11 22 33 in RGB.
  px[0] = 0xFF112233;
  px[1] = 0xFF445566;
  EXPECT_EQ(b.Row(0), c.row0);
  EXPECT_EQ(b.Row(1), Bytes(c.row0.size(), 0));  // untouched: zero-filled, alpha included
  // Packing from a pixel view gives the same bytes as the row copy.
  ik::PixelView view{};
  ASSERT_EQ(ik::GetBitmapPixels(&b.record, &view), SUCCESS);
  Bytes packed(c.row0.size(), 0xEE);
  // The call is given the byte order but no bit depth, so whether alpha bytes are written has to
  // follow from the view itself.
  ik::PackPixelRow(view, 0, c.order, packed.data());
  EXPECT_EQ(packed, c.row0);
}

// Rows whose pixels do not fill the last four bytes get zero padding from both row paths.
TEST(Bitmap, PackedRowsArePaddedWithZeros) {
  // White has the same bytes in both orders, so one expected row serves both passes.
  for (std::int32_t order : {ik::kPixelOrderBGR, ik::kPixelOrderRGB}) {
    Bitmap b;
    ASSERT_EQ(b.Make(5, 3, 24, order), SUCCESS);
    ASSERT_EQ(ik::FillBitmap(&b.record, 0x00FFFFFF), SUCCESS);
    ik::PixelView view{};
    ASSERT_EQ(ik::GetBitmapPixels(&b.record, &view), SUCCESS);
    // Five pixels take 15 bytes, which leaves byte 15 as the only padding byte.
    Bytes expected(16, 0xFF);
    expected[15] = 0;
    Bytes packed(16, 0xEE);
    ik::PackPixelRow(view, 2, order, packed.data());
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(b.Row(2), expected);
  }
}

TEST(Bitmap, AllocateFilledPaintsEveryPixelOpaque) {
  for (std::int32_t bpp : {24, 32}) {
    // A bare record is used because Make would already allocate pixels, and AllocateFilledBitmap
    // refuses a record that has them.
    ik::BitmapRecord r{};
    ASSERT_EQ(ik::InitBitmap(&r, 168, 3, 2, bpp), SUCCESS);
    ASSERT_EQ(ik::AllocateFilledBitmap(&r, 0x00332211), SUCCESS);
    ik::PixelView view{};
    ASSERT_EQ(ik::GetBitmapPixels(&r, &view), SUCCESS);
    // Six words cover the 3x2 raster without gaps. The colour 0x00332211 has red in its low byte,
    // so it turns into 0xFF112233 in the view.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(view.pixels[i], 0xFF112233u) << bpp << " " << i;
    EXPECT_EQ(ik::AllocateFilledBitmap(&r, 0), ERROR_INV_PARAMETER);  // already has pixels
    EXPECT_EQ(ik::FreeBitmap(&r), SUCCESS);
  }
}

// Two 24-bit pixels take 6 bytes and are padded to 8. Two 32-bit pixels fill the 8 bytes exactly,
// so their 0xFF bytes are alpha and not padding.
INSTANTIATE_TEST_SUITE_P(
    Orders, BitmapPixelOrder,
    ::testing::Values(
        OrderCase{24, ik::kPixelOrderBGR, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0}},
        OrderCase{24, ik::kPixelOrderRGB, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0}},
        OrderCase{32, ik::kPixelOrderBGR, {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF}},
        OrderCase{32, ik::kPixelOrderRGB, {0x11, 0x22, 0x33, 0xFF, 0x44, 0x55, 0x66, 0xFF}}));

TEST(Bitmap, PixelViewIsOneWordPerPixelRowsOfWidthTimesFour) {
  Bitmap b;
  ASSERT_EQ(b.Make(3, 2, 24), SUCCESS);
  ik::PixelView view{};
  ASSERT_EQ(ik::GetBitmapPixels(&b.record, &view), SUCCESS);
  EXPECT_EQ(view.width, 3);
  EXPECT_EQ(view.height, 2);
  // The stride is in bytes, while the pixels are indexed as words: 12 / 4 = 3, so index 3 starts
  // the second row.
  EXPECT_EQ(view.stride, 12);
  // False although each word still has an alpha byte; a 24-bit row has no place for it.
  EXPECT_FALSE(view.hasAlpha);
  view.pixels[3] = 0xFF0000FF;  // first pixel of the second row: blue
  EXPECT_EQ(b.Row(1), (Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Bitmap, FillTakesColourAsBBGGRRAndIsOpaque) {
  for (std::int32_t bpp : {24, 32}) {
    Bitmap b;
    ASSERT_EQ(b.Make(1, 2, bpp), SUCCESS);
    ASSERT_EQ(ik::FillBitmap(&b.record, 0x00332211), SUCCESS);  // red 11, green 22, blue 33
    // With a width of 1, index 1 is the second row, so the fill is seen to go past the first one.
    EXPECT_EQ(b.Pixels()[1], 0xFF112233u);
    Bytes expected = bpp == 24 ? Bytes{0x33, 0x22, 0x11, 0} : Bytes{0x33, 0x22, 0x11, 0xFF};
    EXPECT_EQ(b.Row(1), expected) << bpp;
  }
}

TEST(Bitmap, ThirtyTwoBitRowsCarryStraightAlpha) {
  Bitmap b;
  ASSERT_EQ(b.Make(3, 1, 32), SUCCESS);
  // Bytes are in blue, green, red, alpha order, the default of Make. The three pixels are half
  // transparent, fully transparent and opaque.
  const Bytes in = {200, 100, 50, 128, 9, 8, 7, 0, 10, 20, 30, 255};
  ASSERT_EQ(ik::PutBitmapRow(&b.record, in.data(), 0, 12), SUCCESS);
  ik::PixelView view{};
  EXPECT_EQ(ik::GetBitmapPixels(&b.record, &view), SUCCESS);
  EXPECT_TRUE(view.hasAlpha);
  EXPECT_EQ(view.pixels[0], 0x80193264u);  // premultiplied: 50*128/255, 100*128/255, 200*128/255
  EXPECT_EQ(view.pixels[1], 0u);           // fully transparent keeps no colour
  Bytes out = b.Row(0);
  // One step of error is allowed because premultiplying drops fractions: blue 200 is stored as
  // 100, and 100 * 255 / 128 gives back about 199.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], in[k], 1) << k;
  // The transparent pixel's 9, 8, 7 cannot be recovered, as its stored word is 0. The opaque pixel
  // comes back exactly.
  EXPECT_EQ(Bytes(out.begin() + 4, out.end()), (Bytes{0, 0, 0, 0, 10, 20, 30, 255}));
}

TEST(Bitmap, RowCopyStopsAtTheGivenByteCount) {
  Bitmap b;
  ASSERT_EQ(b.Make(3, 1, 24), SUCCESS);
  EXPECT_EQ(ik::FillBitmap(&b.record, 0x00FFFFFF), SUCCESS);
  std::array<std::uint8_t, 12> buffer;
  buffer.fill(0xAB);
  ASSERT_EQ(ik::GetBitmapRow(&b.record, buffer.data(), 0, 4), SUCCESS);
  // Byte 3 is the blue of the second pixel, so the copy may stop in the middle of a pixel; byte 4
  // keeps the 0xAB filler.
  EXPECT_EQ(buffer[3], 0xFF);
  EXPECT_EQ(buffer[4], 0xAB);
}

TEST(Bitmap, RowAccessRefusesBadArguments) {
  Bitmap b;
  ASSERT_EQ(b.Make(2, 2, 24), SUCCESS);
  std::uint8_t buffer[8];
  EXPECT_EQ(ik::GetBitmapRow(&b.record, buffer, -1, 8), ERROR_INV_PARAMETER);
  // Valid rows are 0 and 1, so a row equal to the height is already out of range.
  EXPECT_EQ(ik::GetBitmapRow(&b.record, buffer, 2, 8), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::GetBitmapRow(&b.record, nullptr, 0, 8), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::PutBitmapRow(&b.record, buffer, 2, 8), ERROR_INV_PARAMETER);
  ik::BitmapRecord empty{};
  EXPECT_EQ(ik::InitBitmap(&empty, 168, 2, 2, 24), SUCCESS);
  EXPECT_EQ(ik::GetBitmapRow(&empty, buffer, 0, 8), ERROR_INV_PARAMETER);

  // Begin and end must be paired, and a record without pixels cannot begin.
  EXPECT_EQ(ik::EndRowAccess(&b.record), ERROR_INV_PARAMETER);  // nothing begun
  EXPECT_EQ(ik::BeginRowAccess(&b.record), SUCCESS);
  EXPECT_EQ(ik::EndRowAccess(&b.record), SUCCESS);
  EXPECT_EQ(ik::BeginRowAccess(&empty), ERROR_INV_PARAMETER);
}

// --- Copies ---

TEST(Bitmap, CopyHasItsOwnPixels) {
  Bitmap source, copy;
  ASSERT_EQ(source.Make(2, 1, 32, ik::kPixelOrderRGB), SUCCESS);
  source.record.xResolution = 300;
  EXPECT_EQ(ik::FillBitmap(&source.record, 0x000000FF), SUCCESS);
  ASSERT_EQ(ik::CopyBitmap(&copy.record, &source.record, 168), SUCCESS);
  EXPECT_NE(copy.record.pixelStore, source.record.pixelStore);
  EXPECT_EQ(copy.record.pixelOrder, ik::kPixelOrderRGB);
  EXPECT_EQ(copy.record.xResolution, 300);

  // Repainting the source green after the copy would show at once if both records shared pixels.
  // The copy must stay red, which is FF 00 00 FF in RGB order.
  EXPECT_EQ(ik::FillBitmap(&source.record, 0x0000FF00), SUCCESS);
  EXPECT_EQ(copy.Row(0), (Bytes{0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF}));
  IgnoreCleanupResult(ik::FreeBitmap(&source.record));
  EXPECT_EQ(copy.Row(0)[0], 0xFF);  // still alive after the source is gone
}

TEST(Bitmap, CopyOfAnEmptyBitmapIsEmptyAndFailuresLeaveNoPixels) {
  ik::BitmapRecord empty{}, copy{};
  EXPECT_EQ(ik::InitBitmap(&empty, 168, 4, 4, 24), SUCCESS);
  EXPECT_EQ(ik::CopyBitmap(&copy, &empty, 168), SUCCESS);
  EXPECT_EQ(copy.pixelStore, 0u);
  EXPECT_EQ(copy.width, 4);

  Bitmap source;
  ASSERT_EQ(source.Make(4, 4, 24), SUCCESS);
  // Armed after Make, so the source gets its pixels and the allocation inside CopyBitmap is the
  // one that fails.
  ik::FailNthAllocation(1);
  EXPECT_EQ(ik::CopyBitmap(&copy, &source.record, 168), ERROR_NO_MEMORY);
  // If the source's store stayed in the failed copy, the FreeBitmap below would release pixels
  // that the source still uses.
  EXPECT_EQ(copy.pixelStore, 0u);  // the source's store is not shared
  EXPECT_EQ(ik::FreeBitmap(&copy), SUCCESS);
  EXPECT_EQ(ik::CopyBitmap(&copy, nullptr, 168), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::CopyBitmap(&copy, &source.record, 100), ERROR_INV_PARAMETER);
}

}  // namespace
