// The pixel-match measure: tolerance, compositing on white, canvases of different sizes, the
// difference picture, and PNG files read back with their alpha.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "PixelMatch.h"
#include "TestFiles.h"

namespace {
using pixelmatch::Compare;
using pixelmatch::Picture;

// Rows are packed at three bytes per pixel with no padding and no alpha, so a 4 by 2 picture holds
// 24 bytes. SetPixel relies on this layout.
Picture Filled(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<std::size_t>(width * height) * 3);
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    p.rgb[i] = r;
    p.rgb[i + 1] = g;
    p.rgb[i + 2] = b;
  }
  return p;
}

void SetPixel(Picture* p, std::int32_t x, std::int32_t y, std::uint8_t r, std::uint8_t g,
              std::uint8_t b) {
  // In a picture 4 wide, pixel (3, 1) starts at byte (1 * 4 + 3) * 3 = 21, the last pixel of 24
  // bytes. Nothing checks the range, so x and y must lie inside the picture.
  std::uint8_t* at = p->rgb.data() + (y * p->width + x) * 3;
  at[0] = r;
  at[1] = g;
  at[2] = b;
}

struct ToleranceCase {
  const char* name;
  std::uint8_t r, g, b;  // the second picture's one pixel; the first is (100, 100, 100)
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, CountsAPixelByItsLargestChannelDifference) {
  const ToleranceCase& c = GetParam();
  const pixelmatch::Comparison result =
      Compare(Filled(1, 1, 100, 100, 100), Filled(1, 1, c.r, c.g, c.b), nullptr);
  EXPECT_EQ(result.pixels, 1);
  EXPECT_EQ(result.differing, c.matches ? 0 : 1);
}

// The cases sit on both sides of the limit: a channel off by 32 still matches and one off by 33
// does not, whether above or below 100. The last case is off by 30 in all three channels, 90 in
// sum, and matches, so the channels are judged singly and not added up.
INSTANTIATE_TEST_SUITE_P(PixelMatch, Tolerance,
                         ::testing::Values(ToleranceCase{"same", 100, 100, 100, true},
                                           ToleranceCase{"red_32_above", 132, 100, 100, true},
                                           ToleranceCase{"blue_32_below", 100, 100, 68, true},
                                           ToleranceCase{"green_33_above", 100, 133, 100, false},
                                           ToleranceCase{"blue_33_below", 100, 100, 67, false},
                                           ToleranceCase{"all_30_off", 130, 70, 130, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PixelMatch, ShareIsTheMatchingPixelsOfAllPixels) {
  Picture a = Filled(4, 2, 0, 0, 0);
  Picture b = a;
  SetPixel(&b, 3, 1, 255, 255, 255);
  // A change in blue alone makes the whole pixel differ, so 2 of 8 pixels differ and the share is
  // 6 / 8 = 0.75.
  SetPixel(&b, 0, 0, 0, 0, 200);
  const pixelmatch::Comparison result = Compare(a, b, nullptr);
  EXPECT_EQ(result.pixels, 8);
  EXPECT_EQ(result.differing, 2);
  EXPECT_DOUBLE_EQ(result.match, 0.75);
  EXPECT_EQ(pixelmatch::ReportLine(result), "match=0.750000 pixels=8 differing=2 width=4 height=2");
}

TEST(PixelMatch, TransparencyIsLaidOverWhite) {
  // Transparent black, half-covered black and opaque red, each on white.
  const std::vector<std::uint8_t> rgba = {0, 0, 0, 0, 0, 0, 0, 128, 255, 0, 0, 255};
  const Picture p = pixelmatch::CompositeOnWhite(3, 1, rgba);
  // Black at alpha 128 leaves 255 - 128 = 127 of the white in each channel; alpha 0 gives pure
  // white and alpha 255 keeps the colour.
  EXPECT_EQ(p.rgb, (std::vector<std::uint8_t>{255, 255, 255, 127, 127, 127, 255, 0, 0}));
}

TEST(PixelMatch, ComparesOverTheLargerCanvasWithWhiteOutsideAPicture) {
  const Picture small = Filled(2, 2, 255, 255, 255);
  Picture large = Filled(3, 2, 255, 255, 255);
  EXPECT_EQ(Compare(small, large, nullptr).differing, 0);  // white beyond the edge matches white
  // Column 2 lies outside the small picture, where white is assumed, so a black pixel there is the
  // one difference among 3 * 2 = 6.
  SetPixel(&large, 2, 0, 0, 0, 0);
  const pixelmatch::Comparison result = Compare(small, large, nullptr);
  EXPECT_EQ(result.width, 3);
  EXPECT_EQ(result.pixels, 6);
  EXPECT_EQ(result.differing, 1);
  // Two empty pictures have no pixels to divide by; they count as a full match.
  EXPECT_EQ(Compare(Picture{}, Picture{}, nullptr).match, 1);
}

TEST(PixelMatch, DifferencePictureShowsDifferingPixelsInRed) {
  const Picture a = Filled(3, 1, 0, 0, 0);
  Picture b = a;
  SetPixel(&b, 1, 0, 40, 0, 0);   // just past the tolerance: light red
  SetPixel(&b, 2, 0, 255, 0, 0);  // the largest difference: full red
  Picture difference;
  Compare(a, b, &difference);
  // This must stop the test on failure, because the pointers below read all nine bytes of the
  // three pixels.
  ASSERT_EQ(difference.rgb.size(), 9u);
  const std::uint8_t* same = difference.rgb.data();
  const std::uint8_t* slight = same + 3;
  const std::uint8_t* full = same + 6;
  EXPECT_TRUE(same[0] == same[1] && same[1] == same[2]) << "matching pixels are grey";
  EXPECT_GT(same[0], 180) << "and faint";
  EXPECT_EQ(slight[0], 255);
  // Red stays at 255 while green and blue fall together as the difference grows: above 100 for a
  // difference of 40, and 0 for 255.
  EXPECT_GT(slight[1], 100);
  EXPECT_EQ(slight[1], slight[2]);
  EXPECT_EQ(full[0], 255);
  EXPECT_EQ(full[1], 0);
  EXPECT_EQ(full[2], 0);
}

TEST(PixelMatch, ReadsAPngWithAlphaAndWritesTheDifference) {
  svgtest::TempDir dir;
  const auto file = dir.path() / "rgba.png";
  png_image image;
  // libpng's simplified interface expects the structure zeroed, with the version set, before it is
  // used.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = PNG_FORMAT_RGBA;
  const std::uint8_t rgba[] = {0, 0, 255, 255, 0, 0, 0, 0};  // opaque blue, transparent
  // The zero after the pixels is the row stride, which tells libpng that the rows are tightly
  // packed.
  ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba, 0, nullptr));

  Picture read;
  std::string error;
  ASSERT_TRUE(pixelmatch::ReadPng(file, &read, &error)) << error;
  EXPECT_EQ(read.width, 2);
  EXPECT_EQ(read.rgb, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));

  const auto out = dir.path() / "difference.png";
  ASSERT_TRUE(pixelmatch::WritePng(out, read, &error)) << error;
  Picture back;
  ASSERT_TRUE(pixelmatch::ReadPng(out, &back, &error)) << error;
  // The picture was already laid over white when first read, so writing it and reading it back
  // must give the same bytes.
  EXPECT_EQ(back.rgb, read.rgb);
  EXPECT_FALSE(pixelmatch::ReadPng(dir.path() / "missing.png", &back, &error));
  EXPECT_NE(error.find("missing.png"), std::string::npos);
}

}  // namespace
