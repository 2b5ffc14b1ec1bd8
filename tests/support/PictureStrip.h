#pragma once
// Failure pictures for tests that compare a drawing with an expected picture: one PNG holding
// expected | actual | difference side by side, so a failing comparison can be judged by eye.
#include <filesystem>
#include <string>

#include "PixelMatch.h"

namespace svgtest {

// Between the panels, and around a picture smaller than the other one, the frame colour shows.
inline constexpr std::int32_t kStripSeparatorWidth = 4;
inline constexpr std::uint8_t kStripFrameGrey = 64;

// The three panels, each as large as the larger of the two pictures: the expected picture, the
// actual one, and their difference as pixelmatch::Compare draws it (a faded grey copy of the
// actual picture where the pixels match, red where they differ by more than the tolerance,
// deeper the larger the difference).
pixelmatch::Picture PictureStrip(const pixelmatch::Picture& expected,
                                 const pixelmatch::Picture& actual);

// Writes PictureStrip(expected, actual) to `file` as a PNG, creating its folders; false with a
// message.
bool WritePictureStrip(const std::filesystem::path& file, const pixelmatch::Picture& expected,
                       const pixelmatch::Picture& actual, std::string* error);

// Where the tests of this build leave what they write for a reader: <build>/Testing, beside
// CTest's own records and outside the source folders the tests run in.
std::filesystem::path TestOutputFolder();

}  // namespace svgtest
