#pragma once
// The pixel-match measure between two renderings of one drawing: the share of pixels whose
// largest channel difference is at most kMatchTolerance, after both pictures are composited on
// white. Pictures of different sizes are compared over the larger canvas, the part outside a
// picture counting as white.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pixelmatch {

inline constexpr int kMatchTolerance = 32;

// An opaque picture: R, G, B per pixel, rows top first, no padding.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

struct Comparison {
  std::int32_t width = 0;  // the canvas compared
  std::int32_t height = 0;
  std::int64_t pixels = 0;
  std::int64_t differing = 0;
  double match = 1;  // (pixels - differing) / pixels; 1 for an empty canvas
};

// Straight-alpha R, G, B, A pixels laid over white.
Picture CompositeOnWhite(std::int32_t width, std::int32_t height,
                         const std::vector<std::uint8_t>& rgba);

// Compares `a` with `b`. With `difference`, also draws the difference picture: matching pixels
// as a faint grey copy of `a`, differing ones in red, deeper the larger the difference.
Comparison Compare(const Picture& a, const Picture& b, Picture* difference);

// Reads a PNG file of any colour type and composites it on white; false with a message.
bool ReadPng(const std::filesystem::path& path, Picture* out, std::string* error);
// Writes the picture as an RGB PNG file; false with a message.
bool WritePng(const std::filesystem::path& path, const Picture& picture, std::string* error);

// The report line of the pixel-match tool:
// "match=0.987654 pixels=307200 differing=3790 width=640 height=480".
std::string ReportLine(const Comparison& comparison);

}  // namespace pixelmatch
