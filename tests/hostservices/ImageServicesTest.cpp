// The host's image services: decoding every PNG, JPEG, GIF and WebP variant into the bitmap record,
// refusing damaged or oversized data, encoding PNG, and the folder policy for image files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ProcessLimits.h"
#include "TestFiles.h"

namespace {
using ImagingKernel::BitmapRecord;
using namespace imagefixtures;

// A bitmap record that frees its pixels at the end of the test.
struct Bitmap {
  // Zeroed, so the destructor gets defined fields even when a refused decode never filled the
  // record.
  BitmapRecord record{};
  ~Bitmap() { IgnoreCleanupResult(ImagingKernel::FreeBitmap(&record)); }
};

// Passes the data as pointer and byte count, with the other arguments fixed. The 168 matters:
// RefusesMissingArguments shows that a call with 100 in its place fails with ERROR_INV_PARAMETER.
std::int32_t Decode(const std::vector<std::uint8_t>& bytes, BitmapRecord* bitmap) {
  return HostServices::LoadImageFromMemory(
      bytes.data(), bitmap, 168, 0, 1, static_cast<std::int32_t>(bytes.size()), nullptr, nullptr);
}

// Uses EXPECT rather than ASSERT, so one wrong channel does not hide the others. Alpha is compared
// only on request, because a 24-bit bitmap stores none.
void ExpectNear(Rgba actual, Rgba expected, int tolerance, bool alpha) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  if (alpha) {
    EXPECT_NEAR(actual.a, expected.a, tolerance);
  }
}

// One image variant and what it must decode to. `make` is a function, so the picture is encoded
// while its test runs and not when the table is registered. `expected` is the decoded pixel, which
// can differ from the encoded one, for instance once a transparent colour is applied.
struct DecodeCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  int bitsPerPixel;
  std::function<Rgba(int, int)> expected;
  int tolerance;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Expects the gradient's red in all three channels. JpegGrey also uses it as the source picture,
// so there the source and the expectation agree.
Rgba Grey(int x, int y) {
  Rgba g = Gradient(x, y);
  return {g.r, g.r, g.r, 255};
}
Rgba GreyAlpha(int x, int y) {
  Rgba g = Gradient(x, y);
  return {g.r, g.r, g.r, g.a};
}
// The gradient without its alpha. It is the expectation for formats that store no alpha, and also
// the source picture for the JPEG and lossy WebP cases.
Rgba Opaque(int x, int y) {
  Rgba g = Gradient(x, y);
  g.a = 255;
  return g;
}
// The colour at (x, y) when the palette index is (x + y) % 16. Index 3 gives (48, 207, 24), and
// index 15 gives (240, 15, 120), so the products stay within a byte. Neighbouring rows and columns
// differ, so a shifted row shows.
Rgba PaletteEntry(int x, int y) {
  int i = (x + y) % 16;
  return {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
          static_cast<std::uint8_t>(i * 8), 255};
}
// The GIF fixtures' index of PaletteEntry's colour.
int PaletteIndex(int x, int y) { return (x + y) % 16; }
// Black pixels on a diagonal, made transparent by a tRNS chunk.
Rgba DiagonalBlack(int x, int y) { return x == y ? Rgba{0, 0, 0, 255} : Opaque(x, y); }
// The expected side of DiagonalBlack: a transparent pixel comes back with zero colour as well as
// zero alpha, and is compared exactly.
Rgba DiagonalTransparent(int x, int y) { return x == y ? Rgba{0, 0, 0, 0} : Opaque(x, y); }

class DecodeVariants : public ::testing::TestWithParam<DecodeCase> {};

// The sides are unequal, so swapped width and height show, and neither is a multiple of 8, so JPEG
// pictures end in partly used blocks.
TEST_P(DecodeVariants, GiveTheImagePixels) {
  const DecodeCase& c = GetParam();
  Bitmap bitmap;
  // Ends the test on failure, since PixelAt below would otherwise read a record without pixels.
  ASSERT_EQ(Decode(c.make(), &bitmap.record), SUCCESS);
  EXPECT_EQ(bitmap.record.width, 13);
  EXPECT_EQ(bitmap.record.height, 11);
  EXPECT_EQ(bitmap.record.bitsPerPixel, c.bitsPerPixel);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      // The case's depth also decides whether alpha counts: it is compared for 32-bit results
      // only.
      ExpectNear(PixelAt(bitmap.record, x, y), c.expected(x, y), c.tolerance, c.bitsPerPixel == 32);
    }
}

// In this table PNG gives 32 bits only when it carries alpha or a transparent colour, JPEG always
// gives 24, and GIF and WebP always give 32, even when opaque. Tolerance is 0 where nothing is
// lost, 3 where premultiplying rounds, and larger for lossy formats. The last argument turns each
// name into part of the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    HostServices, DecodeVariants,
    ::testing::Values(
        DecodeCase{"PngRgb", [] { return MakePng(13, 11, {PNG_COLOR_TYPE_RGB}); }, 24, Opaque, 0},
        // The kernel keeps premultiplied pixels: colours under a low alpha come back within a step.
        DecodeCase{"PngRgba", [] { return MakePng(13, 11, {PNG_COLOR_TYPE_RGB_ALPHA}); }, 32,
                   Gradient, 3},
        DecodeCase{"PngRgb16",
                   [] {
                     // 16-bit channels must come down to exactly the 8-bit values of the gradient,
                     // in an ordinary 24-bit bitmap.
                     return MakePng(13, 11, {PNG_COLOR_TYPE_RGB, 16});
                   },
                   24, Opaque, 0},
        DecodeCase{"PngGrey", [] { return MakePng(13, 11, {PNG_COLOR_TYPE_GRAY}); }, 24, Grey, 0},
        DecodeCase{"PngGreyAlpha", [] { return MakePng(13, 11, {PNG_COLOR_TYPE_GRAY_ALPHA}); }, 32,
                   GreyAlpha, 3},
        DecodeCase{"PngPalette", [] { return MakePng(13, 11, {PNG_COLOR_TYPE_PALETTE}); }, 24,
                   PaletteEntry, 0},
        DecodeCase{"PngInterlaced",
                   [] {
                     // The options are positional, so the depth of 8 has to be written out to
                     // reach the interlaced flag.
                     return MakePng(13, 11, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true});
                   },
                   32, Gradient, 3},
        DecodeCase{"PngTransparentColour",
                   [] {
                     // The file has no alpha channel. The transparent colour alone must raise the
                     // result to 32 bits and clear the diagonal.
                     return MakePng(13, 11, {PNG_COLOR_TYPE_RGB, 8, false, true}, DiagonalBlack);
                   },
                   32, DiagonalTransparent, 0},
        DecodeCase{"JpegRgb", [] { return MakeJpeg(13, 11, {}, Opaque); }, 24, Opaque, 12},
        DecodeCase{"GifPalette", [] { return MakeGif(13, 11, {}, PaletteIndex); }, 32, PaletteEntry,
                   0},
        DecodeCase{"GifInterlaced",
                   [] {
                     GifOptions o;
                     o.interlaced = true;
                     return MakeGif(13, 11, o, PaletteIndex);
                   },
                   32, PaletteEntry, 0},
        DecodeCase{"GifTransparentIndex",
                   [] {
                     GifOptions o;
                     // Index 0 occurs where x + y is 0 or 16: at (0, 0) and on the seven pixels
                     // from (12, 4) to (6, 10). These must turn transparent and the rest keep
                     // their colour.
                     o.transparentIndex = 0;
                     return MakeGif(13, 11, o, PaletteIndex);
                   },
                   32,
                   [](int x, int y) {
                     return (x + y) % 16 == 0 ? Rgba{0, 0, 0, 0} : PaletteEntry(x, y);
                   },
                   0},
        // Only the first frame is shown, at its place on the canvas, transparent around it.
        DecodeCase{"GifFirstFrameOnItsCanvas",
                   [] {
                     GifOptions o;
                     o.left = 3;
                     o.top = 2;
                     o.frameWidth = 5;
                     o.frameHeight = 4;
                     // Drawing this frame too would put index 0 over pixels that are expected to
                     // show the first frame.
                     o.secondFrame = true;
                     // Here x and y count from the frame's own corner. Adding its offset of 3 and
                     // 2 turns them into canvas coordinates, so frame pixel (0, 0) has index 5,
                     // just as PaletteEntry gives for canvas pixel (3, 2).
                     return MakeGif(13, 11, o, [](int x, int y) { return (x + 3 + y + 2) % 16; });
                   },
                   32,
                   [](int x, int y) {
                     // The frame covers columns 3 to 7 and rows 2 to 5, since 3 + 5 = 8 and 2 + 4
                     // = 6 are already outside.
                     const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
                     return inside ? PaletteEntry(x, y) : Rgba{0, 0, 0, 0};
                   },
                   0},
        DecodeCase{"WebpLossless", [] { return MakeWebp(13, 11, true); }, 32, Gradient, 3},
        DecodeCase{"WebpLossy", [] { return MakeWebp(13, 11, false, Opaque); }, 32, Opaque, 40},
        DecodeCase{"JpegGrey", [] { return MakeJpeg(13, 11, {true}, Grey); }, 24, Grey, 6},
        DecodeCase{"JpegProgressive",
                   [] {
                     return MakeJpeg(13, 11, {false, true}, Opaque);
                   },
                   24, Opaque, 12},
        DecodeCase{"JpegCmyk",
                   [] {
                     // Inverted CMYK: K 255 is no ink (white), K 0 full ink (black).
                     return MakeJpeg(13, 11, {false, false, true}, [](int x, int) {
                       // The three colour inks stay at none, so K alone carries the picture. A
                       // decoder that took 255 as full ink would make the left side black.
                       return Rgba{255, 255, 255, static_cast<std::uint8_t>(x < 6 ? 255 : 0)};
                     });
                   },
                   24,
                   [](int x, int) {
                     // The edge between columns 5 and 6 lies inside the first 8-pixel block, where
                     // JPEG loss spreads around it; the wide tolerance allows for that.
                     std::uint8_t v = x < 6 ? 255 : 0;
                     return Rgba{v, v, v, 255};
                   },
                   40}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Takes its bytes by value, so the shared BigPng and BigJpeg stay whole. `keep` must not exceed
// the size, or resize would append zeros instead of cutting.
std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// `at` must lie within the data. XOR with a non-zero value changes the byte whatever it held.
std::vector<std::uint8_t> WithFlippedByte(std::vector<std::uint8_t> bytes, std::size_t at) {
  bytes[at] ^= 0x5A;
  return bytes;
}

struct RefusedCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedData : public ::testing::TestWithParam<RefusedCase> {};

// A refused image leaves the record without pixels (the leak check sees any left behind).
TEST_P(RefusedData, FailsWithoutPixels) {
  // A bare record rather than a Bitmap, whose destructor would free leftover pixels and hide them
  // from the leak check.
  BitmapRecord bitmap{};
  std::vector<std::uint8_t> bytes = GetParam().make();
  EXPECT_NE(Decode(bytes, &bitmap), SUCCESS);
  EXPECT_EQ(bitmap.pixelStore, 0u);
}

// Encoded once, on first use, and shared by the cases below. They get a const reference and damage
// copies only.
const std::vector<std::uint8_t>& BigPng() {
  static const std::vector<std::uint8_t> png = MakePng(64, 64, {PNG_COLOR_TYPE_RGB});
  return png;
}
const std::vector<std::uint8_t>& BigJpeg() {
  static const std::vector<std::uint8_t> jpeg = MakeJpeg(64, 64, {});
  return jpeg;
}

// Each case stops or breaks the data at a chosen place. In PngBadHeaderCrc, offset 29 is the first
// CRC byte of the header chunk: 8 bytes of signature, 4 of length, 4 of type and 13 of data come
// before it. PngTooManyPixels claims 65535 x 65535 = 4,294,836,225 pixels, more than a signed
// 32-bit count can hold. GifScreenOnly keeps the 6-byte signature and the 7-byte screen
// descriptor, and WebpHeaderOnly only the 12-byte RIFF header.
INSTANTIATE_TEST_SUITE_P(
    HostServices, RefusedData,
    ::testing::Values(
        RefusedCase{"Unknown",
                    [] {
                      // One byte short of a full GIF signature.
                      return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9'};
                    }},
        RefusedCase{"PngSignatureOnly", [] { return Truncated(BigPng(), 8); }},
        RefusedCase{"PngTruncated", [] { return Truncated(BigPng(), BigPng().size() / 2); }},
        RefusedCase{"PngBadHeaderCrc", [] { return WithFlippedByte(BigPng(), 29); }},
        RefusedCase{"PngHeaderWithoutData", [] { return PngHeaderOnly(16, 16); }},
        RefusedCase{"PngTooWide", [] { return PngHeaderOnly(70000, 1); }},
        RefusedCase{"PngTooManyPixels", [] { return PngHeaderOnly(65535, 65535); }},
        RefusedCase{"JpegTruncated", [] { return Truncated(BigJpeg(), BigJpeg().size() / 2); }},
        RefusedCase{"GifTruncated",
                    [] {
                      // The picture is made a second time just for its length, so the cut is at
                      // half only if both encodings are equally long.
                      return Truncated(MakeGif(64, 64, {}, PaletteIndex),
                                       MakeGif(64, 64, {}, PaletteIndex).size() / 2);
                    }},
        RefusedCase{"GifScreenOnly", [] { return Truncated(MakeGif(4, 4, {}, PaletteIndex), 13); }},
        RefusedCase{"GifWithoutImage",
                    [] {
                      // A signature and a screen followed at once by the trailer: the data ends
                      // properly but holds no frame to show.
                      return std::vector<std::uint8_t>{'G',  'I', 'F', '8', '9', 'a', 0x70,
                                                       0x11, 1,   0,   0,   0,   0,   0x3B};
                    }},
        RefusedCase{
            "WebpTruncated",
            [] { return Truncated(MakeWebp(64, 64, true), MakeWebp(64, 64, true).size() / 2); }},
        RefusedCase{"WebpHeaderOnly", [] { return Truncated(MakeWebp(8, 8, true), 12); }},
        RefusedCase{"JpegMarkerOnly",
                    [] {
                      // The start-of-image marker and the first byte of the next marker, with
                      // nothing to decode after it.
                      return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF};
                    }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses EXPECT throughout, so a failed check still reaches the line that restores the default limit
// for later tests.
TEST(HostServices, PixelLimitIsCheckedBeforeAllocating) {
  EXPECT_GE(HostServices::kDefaultMaxImagePixels, 16384ll * 16384);
  EXPECT_GE(HostServices::kMaxImageSide, 16384);
  // The limit is inclusive: 13 x 11 = 143 pixels still decode, while 14 x 11 = 154 are refused.
  HostServices::SetMaxImagePixels(13 * 11);
  Bitmap fits;
  EXPECT_EQ(Decode(MakePng(13, 11, {PNG_COLOR_TYPE_RGB}), &fits.record), SUCCESS);
  BitmapRecord tooLarge{};
  std::uint64_t before = ImagingKernel::AllocationCount();
  EXPECT_EQ(Decode(MakeJpeg(14, 11, {}), &tooLarge), ERROR_FILE_FORMAT);
  EXPECT_EQ(Decode(MakePng(14, 11, {PNG_COLOR_TYPE_RGB}), &tooLarge), ERROR_FILE_FORMAT);
  const std::vector<std::uint8_t> gif = MakeGif(14, 11, {}, PaletteIndex);
  const std::vector<std::uint8_t> webp = MakeWebp(14, 11, true);
  // Counted only after both pictures are encoded, so nothing but the two decodes lies between the
  // readings.
  before = ImagingKernel::AllocationCount();
  EXPECT_EQ(Decode(gif, &tooLarge), ERROR_FILE_FORMAT);
  EXPECT_EQ(Decode(webp, &tooLarge), ERROR_FILE_FORMAT);
  // An unchanged count shows that the GIF and WebP sizes were refused before the kernel allocated
  // anything.
  EXPECT_EQ(ImagingKernel::AllocationCount(), before);
  HostServices::SetMaxImagePixels(0);  // back to the default
  EXPECT_EQ(HostServices::MaxImagePixels(), HostServices::kDefaultMaxImagePixels);
}

TEST(HostServices, DecodeReportsAFailedPixelAllocation) {
  BitmapRecord bitmap{};
  // Makes the next kernel allocation fail. The setting outlives the call, so it is turned off
  // again with 0 before the test ends.
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(Decode(MakePng(13, 11, {PNG_COLOR_TYPE_RGB}), &bitmap), ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(bitmap.pixelStore, 0u);
}

TEST(HostServices, RefusesMissingArguments) {
  BitmapRecord bitmap{};
  std::uint8_t byte = 0;
  // Each of the three calls spoils one argument and keeps the others usable: here the data pointer
  // is null, next the byte count is 0, and last the 168 is replaced by 100.
  EXPECT_EQ(HostServices::LoadImageFromMemory(nullptr, &bitmap, 168, 0, 1, 1, nullptr, nullptr),
            ERROR_INV_PARAMETER);
  EXPECT_EQ(HostServices::LoadImageFromMemory(&byte, &bitmap, 168, 0, 1, 0, nullptr, nullptr),
            ERROR_INV_PARAMETER);
  EXPECT_EQ(HostServices::LoadImageFromMemory(&byte, &bitmap, 100, 0, 1, 1, nullptr, nullptr),
            ERROR_INV_PARAMETER);
}

// --- Encoding ---

struct EncodedBlock {
  // Owns the encoded image. Tests pass the addresses of both fields to SaveImageToMemory, and the
  // destructor frees the handle, so a test must not free it as well.
  ImagingKernel::MemoryHandle handle = nullptr;
  std::int32_t size = 0;
  ~EncodedBlock() {
    // The handle is still null after a refused save, and then there is nothing to free.
    if (handle) ImagingKernel::FreeMemoryHandle(handle, __LINE__, u"tests/hostservices");
  }
  // Copies the bytes out so that the handle is unlocked again before anyone uses them. Call it
  // only after a successful save, since it relies on both the handle and `size`.
  std::vector<std::uint8_t> Bytes() const {
    auto* p = static_cast<const std::uint8_t*>(ImagingKernel::LockMemoryHandle(handle));
    std::vector<std::uint8_t> bytes(p, p + size);
    ImagingKernel::UnlockMemoryHandle(handle);
    return bytes;
  }
};

TEST(HostServices, SaveToMemoryRoundTripsBothDepths) {
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    Bitmap source;
    FillBitmap(&source.record, 13, 11, bits);
    EncodedBlock block;
    ASSERT_EQ(
        HostServices::SaveImageToMemory(&block.handle, &source.record, 75, 0, 0, &block.size, 0),
        SUCCESS);
    ASSERT_NE(block.handle, nullptr);
    // The reported size must be the whole block, with no spare bytes behind the image.
    EXPECT_EQ(static_cast<std::size_t>(block.size),
              ImagingKernel::GetMemoryHandleSize(block.handle));
    Bitmap decoded;
    ASSERT_EQ(Decode(block.Bytes(), &decoded.record), SUCCESS);
    EXPECT_EQ(decoded.record.bitsPerPixel, bits);
    // Compares with the source record rather than with Gradient. Whatever filling a 32-bit bitmap
    // rounded is then on both sides, and the tolerance can be 0.
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 13; ++x)
        ExpectNear(PixelAt(decoded.record, x, y), PixelAt(source.record, x, y), 0, bits == 32);
  }
}

// JPEG keeps the colour of a flat bitmap within a few steps in either pixel order, and drops
// alpha: the decoded image is 24-bit.
TEST(HostServices, SaveToMemoryAsJpegKeepsTheColours) {
  for (int order : {ImagingKernel::kPixelOrderRGB, ImagingKernel::kPixelOrderBGR})
    for (int bits : {24, 32}) {
      SCOPED_TRACE(testing::Message() << "order " << order << ", " << bits << " bits");
      Bitmap source;
      ASSERT_EQ(ImagingKernel::InitBitmap(&source.record, 168, 16, 8, bits), SUCCESS);
      source.record.pixelOrder = order;
      // The three bytes are 90, 40 and 200. If red and blue were swapped on the way, each would be
      // off by 110, far beyond the tolerance of 4.
      ASSERT_EQ(ImagingKernel::AllocateFilledBitmap(&source.record, 0x5A28C8), SUCCESS);
      EncodedBlock block;
      ASSERT_EQ(HostServices::SaveImageToMemory(&block.handle, &source.record,
                                                HostServices::kFormatJpeg, 0, 0, &block.size, 0),
                SUCCESS);
      const std::vector<std::uint8_t> bytes = block.Bytes();
      // Makes sure that the two signature bytes read below exist.
      ASSERT_GE(bytes.size(), 3u);
      EXPECT_EQ(bytes[0], 0xFF);
      EXPECT_EQ(bytes[1], 0xD8);
      Bitmap decoded;
      ASSERT_EQ(Decode(bytes, &decoded.record), SUCCESS);
      EXPECT_EQ(decoded.record.bitsPerPixel, 24);
      ASSERT_EQ(decoded.record.width, 16);
      // One pixel is enough because the bitmap is flat. PixelAt reads the source in its own pixel
      // order, so the same comparison serves both orders.
      ExpectNear(PixelAt(decoded.record, 7, 3), PixelAt(source.record, 7, 3), 4, false);
    }
}

TEST(HostServices, SaveRefusesUnknownFormatsAndEmptyBitmaps) {
  Bitmap source;
  FillBitmap(&source.record, 4, 4, 24);
  EncodedBlock block;
  // Format 76 is refused where the 75 of the other tests is accepted, and the caller's handle must
  // stay null.
  EXPECT_NE(
      HostServices::SaveImageToMemory(&block.handle, &source.record, 76, 0, 0, &block.size, 0),
      SUCCESS);
  EXPECT_EQ(block.handle, nullptr);
  // A zeroed record has no size and no pixels, so there is nothing to encode even though the
  // format is valid.
  BitmapRecord empty{};
  EXPECT_NE(HostServices::SaveImageToMemory(&block.handle, &empty, 75, 0, 0, &block.size, 0),
            SUCCESS);
  EXPECT_EQ(block.handle, nullptr);
  EXPECT_NE(HostServices::SaveImageToFile(u"/tmp/never-written.png", &source.record, 1, 24, 0, 0),
            SUCCESS);
}

TEST(HostServices, SaveToMemoryReportsAFailedHandle) {
  Bitmap source;
  FillBitmap(&source.record, 4, 4, 24);
  EncodedBlock block;
  // Set only after FillBitmap, whose own pixel allocation would otherwise use up the failure.
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(
      HostServices::SaveImageToMemory(&block.handle, &source.record, 75, 0, 0, &block.size, 0),
      ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(block.handle, nullptr);
}

TEST(HostServices, SaveToFileWritesTheRequestedDepth) {
  svgtest::TempDir dir;
  Bitmap source;
  FillBitmap(&source.record, 13, 11, 32);
  auto path = dir.path() / "out.png";
  // The source has 32 bits and the call asks for 24: the argument decides the depth of the file,
  // not the bitmap.
  ASSERT_EQ(
      HostServices::SaveImageToFile(svgtest::WidePath(path).c_str(), &source.record, 75, 24, 0, 0),
      SUCCESS);
  std::string bytes = svgtest::ReadWholeFile(path);
  Bitmap decoded;
  ASSERT_EQ(Decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &decoded.record),
            SUCCESS);
  EXPECT_EQ(decoded.record.bitsPerPixel, 24);
  ExpectNear(PixelAt(decoded.record, 5, 3), PixelAt(source.record, 5, 3), 0, false);
  EXPECT_EQ(HostServices::SaveImageToFile(u"/no/such/folder/out.png", &source.record, 75, 24, 0, 0),
            ERROR_FILE_OPEN);
}

// A write that fails (a full disk) keeps the previous image and leaves no new file beside it.
TEST(HostServices, SaveToFileKeepsThePreviousImageWhenTheWriteFails) {
  svgtest::TempDir dir;
  Bitmap source;
  FillBitmap(&source.record, 64, 64, 24);
  const auto path = dir.Write("out.png", "previous image");
  {
    // Confined to this block, so the limit is lifted before the checks below. The encoded picture
    // has to be longer than 100 bytes for the write to fail.
    svgtest::FileSizeLimit limit(100);
    EXPECT_EQ(HostServices::SaveImageToFile(svgtest::WidePath(path).c_str(), &source.record, 75, 24,
                                            0, 0),
              ERROR_FILE_WRITE);
  }
  EXPECT_EQ(svgtest::ReadWholeFile(path), "previous image");
  // One entry means only out.png itself; a leftover partial file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// --- Image files and the folder policy ---

std::string Narrow(const char16_t* text) {
  // For trace messages only: each UTF-16 unit is cut to one char, which is enough for the ASCII
  // references used here.
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// Builds a tree in which `doc` is the base folder and outside.png lies beside it. The folder
// settings outlive a test, so TearDown clears both, including the root that only one test sets.
class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::uint8_t> png = MakePng(13, 11, {PNG_COLOR_TYPE_RGB});
    std::string bytes(png.begin(), png.end());
    dir_.Write("doc/a.png", bytes);
    dir_.Write("doc/sub/b.png", bytes);
    dir_.Write("doc/with space.png", bytes);
    dir_.Write("outside.png", bytes);
    // The link's name is inside `doc` but its target is not, so checking the name alone would let
    // it through. The pipe made next is no regular file, and a plain blocking open for reading
    // would wait there for a writer.
    std::filesystem::create_symlink(dir_.path() / "outside.png", dir_.path() / "doc/link.png");
    ::mkfifo((dir_.path() / "doc/pipe.png").c_str(), 0600);
    HostServices::SetImageBaseFolder(dir_.path() / "doc");
  }
  void TearDown() override {
    HostServices::SetImageBaseFolder({});
    HostServices::SetImageRoot({});
  }
  // Gives back only the result code; the pixels are freed on return.
  std::int32_t Load(const char16_t* reference) {
    Bitmap bitmap;
    return HostServices::LoadImageFromFile(reference, &bitmap.record, 168, 0, 1, nullptr, nullptr);
  }
  svgtest::TempDir dir_;
};

TEST_F(ImageFiles, OpensRelativeReferencesInsideTheFolder) {
  // These are different spellings of files that exist: a leading dot, a backslash or doubled slash
  // as separator, and %20 for the space in the name.
  for (const char16_t* reference :
       {u"a.png", u"./a.png", u"sub/b.png", u"sub\\b.png", u"sub//b.png", u"with%20space.png"}) {
    SCOPED_TRACE(Narrow(reference));
    EXPECT_EQ(Load(reference), SUCCESS);
  }
}

TEST_F(ImageFiles, RefusesReferencesLeavingTheFolder) {
  // Several of these name something that exists, so a refusal is more than a missing file:
  // sub/../a.png would lead back to doc/a.png, link.png leads outside, `sub` is a folder and
  // pipe.png a pipe. The escaped dots must not get past the check either.
  const char16_t* refused[] = {u"",
                               u"../outside.png",
                               u"sub/../a.png",
                               u"%2E%2E/outside.png",
                               u"link.png",
                               u"/etc/passwd",
                               u"\\etc\\passwd",
                               u"file:///etc/passwd",
                               u"file:a.png",
                               u"http://example/a.png",
                               u"C:/a.png",
                               u"data:image/png;base64,AAAA",
                               u"sub",
                               u"pipe.png",
                               u"missing.png"};
  for (const char16_t* reference : refused) {
    SCOPED_TRACE(Narrow(reference));
    EXPECT_NE(Load(reference), SUCCESS);
  }
}

TEST_F(ImageFiles, ReadsTheBytesOfFilesInsideTheFolderOnly) {
  ImagingKernel::MemoryHandle bytes = nullptr;
  std::int32_t count = 0;
  ASSERT_EQ(HostServices::ReadImageFile(u"sub/b.png", &bytes, &count), SUCCESS);
  ASSERT_NE(bytes, nullptr);
  const std::string expected = svgtest::ReadWholeFile(dir_.path() / "doc/sub/b.png");
  // Stops here if the lengths differ, so memcmp never reads beyond the block.
  ASSERT_EQ(count, static_cast<std::int32_t>(expected.size()));
  EXPECT_EQ(std::memcmp(ImagingKernel::LockMemoryHandle(bytes), expected.data(), expected.size()),
            0);
  // Pairs with the lock taken inside the comparison above and comes before the handle is freed.
  ImagingKernel::UnlockMemoryHandle(bytes);
  ImagingKernel::FreeMemoryHandle(bytes, __LINE__, u"test");
  for (const char16_t* reference : {u"../outside.png", u"link.png", u"pipe.png", u"missing.png"}) {
    SCOPED_TRACE(Narrow(reference));
    // The variable still holds the handle freed above, or a failed call's value. Clearing it makes
    // the null check below say something about this call.
    bytes = nullptr;
    EXPECT_NE(HostServices::ReadImageFile(reference, &bytes, &count), SUCCESS);
    EXPECT_EQ(bytes, nullptr);
  }
}

TEST_F(ImageFiles, ImageRootWidensTheTreeOnPurpose) {
  // The base stays `doc`, so references still start there, but they may now reach anything under
  // its parent.
  HostServices::SetImageRoot(dir_.path());
  EXPECT_EQ(Load(u"../outside.png"), SUCCESS);
  EXPECT_EQ(Load(u"link.png"), SUCCESS);
  // Two steps up from `doc` leave even the wider root. An absolute path stays refused as well.
  EXPECT_NE(Load(u"../../outside.png"), SUCCESS);
  EXPECT_NE(Load(u"/etc/passwd"), SUCCESS);
}

TEST_F(ImageFiles, NothingIsOpenedWithoutABaseFolder) {
  // Undoes what SetUp chose. The file a.png still exists, so the failure comes from the missing
  // base folder alone.
  HostServices::SetImageBaseFolder({});
  EXPECT_EQ(Load(u"a.png"), ERROR_FILE_OPEN);
}

}  // namespace
