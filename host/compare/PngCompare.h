#pragma once
// Comparing two pictures pixel by pixel, as a person comparing two renderings would: both are
// composited on white, and a pixel matches when no colour channel differs by more than a
// tolerance.
#include <cstdint>
#include <string>
#include <vector>

namespace pngcompare {

// A picture composited on white: width x height pixels of R, G, B bytes.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads a PNG file of any colour type and composites it on white. False with a message.
bool ReadPicture(const std::string& fileName, Picture* out, std::string* error);
// Writes an RGB picture as PNG. False with a message.
bool WritePicture(const std::string& fileName, const Picture& picture, std::string* error);

inline constexpr int kDefaultTolerance = 32;

struct Comparison {
  bool sameSize = false;
  std::int64_t pixels = 0;
  std::int64_t matching = 0;
  double share = 0;  // matching / pixels, 0 when the sizes differ
};

// Compares two pictures of the same size; a size mismatch matches nothing.
Comparison Compare(const Picture& a, const Picture& b, int tolerance = kDefaultTolerance);
// A picture that shows where they differ: matching pixels faded, the others in red.
Picture DifferencePicture(const Picture& a, const Picture& b, int tolerance = kDefaultTolerance);

}  // namespace pngcompare
