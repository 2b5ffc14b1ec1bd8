// The strip a failing picture comparison leaves: expected | actual | difference, one PNG.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PictureStrip.h"
#include "TestFiles.h"

namespace {

using pixelmatch::Picture;

// The three channels of every pixel get the same value, so the picture is a uniform grey (255 is
// white). Pixels lie row by row, three bytes each, with no padding between rows, and At and Set
// compute their offsets from that layout.
Picture Filled(std::int32_t width, std::int32_t height, std::uint8_t grey) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, grey);
  return p;
}

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Nothing checks the range: x past the width silently lands in the next row, so callers must stay
// inside the picture. In a picture 2 wide, (1, 0) starts at byte (0 * 2 + 1) * 3 = 3 and (0, 1) at
// byte 6.
Rgb At(const Picture& p, std::int32_t x, std::int32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

void Set(Picture* p, std::int32_t x, std::int32_t y, Rgb colour) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p->width) +
                          static_cast<std::size_t>(x)) *
                         3;
  p->rgb[at] = colour.r;
  p->rgb[at + 1] = colour.g;
  p->rgb[at + 2] = colour.b;
}

// Accepts light and full red alike: green and blue may rise together as long as they stay below
// 200. A grey never passes, because a red of 255 would then mean green and blue of 255 too.
bool Red(Rgb c) { return c.r == 255 && c.g < 200 && c.b < 200 && c.g == c.b; }

constexpr Rgb kFrame{svgtest::kStripFrameGrey, svgtest::kStripFrameGrey, svgtest::kStripFrameGrey};
constexpr std::int32_t kStep = 2 + svgtest::kStripSeparatorWidth;  // from one 2x2 panel to the next

// A white 2x2 expected picture; the actual one has a black pixel at (1, 0).
struct TwoByTwo {
  Picture expected = Filled(2, 2, 255);
  Picture actual = Filled(2, 2, 255);
  TwoByTwo() { Set(&actual, 1, 0, {0, 0, 0}); }
};

TEST(PictureStrip, PutsExpectedActualAndDifferenceSideBySideWithTheDifferenceInRed) {
  const TwoByTwo pictures;
  const Picture strip = svgtest::PictureStrip(pictures.expected, pictures.actual);
  ASSERT_EQ(strip.width, 3 * 2 + 2 * svgtest::kStripSeparatorWidth);
  ASSERT_EQ(strip.height, 2);
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 2; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
      EXPECT_EQ(At(strip, x, y), At(pictures.expected, x, y));
      EXPECT_EQ(At(strip, kStep + x, y), At(pictures.actual, x, y));
      const Rgb difference = At(strip, 2 * kStep + x, y);
      // Must name the same pixel that TwoByTwo blackens.
      const bool differs = x == 1 && y == 0;
      EXPECT_EQ(Red(difference), differs);
      // Matching pixels are faded, never as dark as the frame and never coloured.
      if (!differs) {
        EXPECT_TRUE(difference.r == difference.g && difference.g == difference.b);
        EXPECT_GT(difference.r, svgtest::kStripFrameGrey);
      }
    }
    // Columns 2 up to kStep are the bar after the first panel; adding kStep to them gives the bar
    // after the second.
    for (std::int32_t x = 2; x < kStep; ++x) {
      EXPECT_EQ(At(strip, x, y), kFrame) << "first separator, column " << x;
      EXPECT_EQ(At(strip, kStep + x, y), kFrame) << "second separator, column " << x;
    }
  }
}

TEST(PictureStrip, MarksEveryCountedDifferenceAndNoneWithinTheTolerance) {
  // The difference panel marks exactly the pixels the comparison counts: just past the tolerance.
  Picture expected = Filled(1, 1, 255);
  // One step past the tolerance, the smallest difference that counts: were the tolerance 32, the
  // grey would be 222, which is 33 below white.
  Picture actual = Filled(1, 1, static_cast<std::uint8_t>(255 - pixelmatch::kMatchTolerance - 1));
  const Picture strip = svgtest::PictureStrip(expected, actual);
  // The difference panel starts after two panels of width 1 and two separators.
  EXPECT_TRUE(Red(At(strip, 2 * (1 + svgtest::kStripSeparatorWidth), 0)));
  // Within the tolerance it is not a difference at all.
  actual = Filled(1, 1, static_cast<std::uint8_t>(255 - pixelmatch::kMatchTolerance));
  // A difference equal to the tolerance still matches, so the limit itself is inclusive.
  EXPECT_FALSE(
      Red(At(svgtest::PictureStrip(expected, actual), 2 * (1 + svgtest::kStripSeparatorWidth), 0)));
}

TEST(PictureStrip, FramesThePictureThatIsSmaller) {
  // Panels are as large as the larger picture; where the smaller one has no pixels the frame
  // shows, so a size mismatch is seen at once.
  const Picture expected = Filled(3, 2, 255);
  const Picture actual = Filled(2, 1, 255);
  const Picture strip = svgtest::PictureStrip(expected, actual);
  // Each panel takes the larger width and the larger height, here both from the expected picture.
  ASSERT_EQ(strip.width, 3 * 3 + 2 * svgtest::kStripSeparatorWidth);
  ASSERT_EQ(strip.height, 2);
  const std::int32_t actualLeft = 3 + svgtest::kStripSeparatorWidth;
  // The actual picture covers only columns 0 and 1 of row 0 in its panel, so column 2 and the
  // whole of row 1 are frame.
  EXPECT_EQ(At(strip, actualLeft + 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(At(strip, actualLeft + 2, 0), kFrame);
  EXPECT_EQ(At(strip, actualLeft, 1), kFrame);
  // The far corner of the larger picture is still its own white, not frame.
  EXPECT_EQ(At(strip, 2, 1), (Rgb{255, 255, 255}));
}

TEST(PictureStrip, IsWrittenAsAPngInAFolderMadeForIt) {
  const TwoByTwo pictures;
  svgtest::TempDir dir;
  // The folder "area" does not exist yet, so writing succeeds only if it is created first.
  const auto file = dir.path() / "area" / "case.png";
  std::string error;
  ASSERT_TRUE(svgtest::WritePictureStrip(file, pictures.expected, pictures.actual, &error))
      << error;
  Picture read;
  ASSERT_TRUE(pixelmatch::ReadPng(file, &read, &error)) << error;
  // PNG is lossless, so the pixels read back must equal the strip built in memory exactly, with no
  // tolerance.
  const Picture strip = svgtest::PictureStrip(pictures.expected, pictures.actual);
  EXPECT_EQ(read.width, strip.width);
  EXPECT_EQ(read.height, strip.height);
  EXPECT_EQ(read.rgb, strip.rgb);
}

TEST(PictureStrip, ReportsAFolderItCannotMake) {
  const TwoByTwo pictures;
  svgtest::TempDir dir;
  // A regular file stands where the strip's folder would have to be, so making that folder fails
  // whatever the permissions.
  const auto blocker = dir.Write("not-a-folder", "x");
  std::string error;
  EXPECT_FALSE(
      svgtest::WritePictureStrip(blocker / "case.png", pictures.expected, pictures.actual, &error));
  // The message has to name the path that failed, not just say that writing did.
  EXPECT_NE(error.find("not-a-folder"), std::string::npos) << error;
}

TEST(PictureStrip, TestOutputLandsInTheBuildNotBesideTheSources) {
  const auto folder = svgtest::TestOutputFolder();
  // CMake keeps CMakeCache.txt at the top of a build tree, so finding it beside the folder shows
  // that the output is inside the build.
  EXPECT_EQ(folder.filename(), "Testing");
  EXPECT_TRUE(std::filesystem::exists(folder.parent_path() / "CMakeCache.txt")) << folder;
}

}  // namespace
