/*
 * Measures how far two PNG renderings agree and can draw where they differ. ReadPng decodes to
 * RGBA and CompositeOnWhite removes the alpha; Compare then walks the larger canvas, taking white
 * for pixels a picture lacks, and settles each pixel by its largest channel difference. That same
 * difference drives DifferencePixel, so the count and the drawn picture cannot disagree.
 * ReportLine turns the resulting Comparison into text.
 */
#include "PixelMatch.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace pixelmatch {
namespace {

constexpr std::uint8_t kWhite = 255;

std::uint8_t OverWhite(std::uint8_t channel, std::uint8_t alpha) {
  // Adding 127 rounds to nearest: black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127.
  return static_cast<std::uint8_t>((channel * alpha + kWhite * (255 - alpha) + 127) / 255);
}

// The pixel at (x, y), white outside the picture.
void PixelOrWhite(const Picture& p, std::int32_t x, std::int32_t y, std::uint8_t out[3]) {
  // Only the upper edges are tested, so callers must pass coordinates of 0 or more, as Compare's
  // loops do.
  if (x >= p.width || y >= p.height) {
    std::memset(out, kWhite, 3);
    return;
  }
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                          static_cast<std::size_t>(x)) *
                         3;
  std::memcpy(out, p.rgb.data() + at, 3);
}

int LargestChannelDifference(const std::uint8_t a[3], const std::uint8_t b[3]) {
  int largest = 0;
  for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int{a[c]} - int{b[c]}));
  return largest;
}

// Matching pixels: a grey copy of the first picture at a quarter of its contrast. Differing
// ones: red from light (just past the tolerance) to full (the largest difference).
void DifferencePixel(const std::uint8_t a[3], int difference, std::uint8_t* out) {
  if (difference <= kMatchTolerance) {
    // The weights add up to 1000, so white keeps a luminance of 255 and comes out as 255, while
    // black comes out as 192.
    const int luminance = (299 * a[0] + 587 * a[1] + 114 * a[2]) / 1000;
    const auto grey = static_cast<std::uint8_t>(255 - (255 - luminance) / 4);
    std::memset(out, grey, 3);
    return;
  }
  const int span = 255 - (kMatchTolerance + 1);
  // With a tolerance of 32 the span is 222: a difference of 33 gives 160, 144 gives 80 and 255
  // gives 0.
  const auto light = static_cast<std::uint8_t>(160 * (255 - difference) / span);
  out[0] = 255;
  out[1] = light;
  out[2] = light;
}

}  // namespace

// Indexes rgba by the given size, so it needs width * height * 4 bytes.
Picture CompositeOnWhite(std::int32_t width, std::int32_t height,
                         const std::vector<std::uint8_t>& rgba) {
  Picture p;
  p.width = width;
  p.height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  p.rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t alpha = rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) p.rgb[i * 3 + c] = OverWhite(rgba[i * 4 + c], alpha);
  }
  return p;
}

// The difference picture is resized and filled before a and b are read, so it must be a separate
// object from both. For a 4 x 2 and a 2 x 4 picture the canvas is 4 x 4, and the 2 x 2 corner
// outside both counts as matching.
Comparison Compare(const Picture& a, const Picture& b, Picture* difference) {
  Comparison result;
  result.width = std::max(a.width, b.width);
  result.height = std::max(a.height, b.height);
  result.pixels = std::int64_t{result.width} * result.height;
  if (difference) {
    difference->width = result.width;
    difference->height = result.height;
    difference->rgb.assign(static_cast<std::size_t>(result.pixels) * 3, kWhite);
  }
  for (std::int32_t y = 0; y < result.height; ++y) {
    for (std::int32_t x = 0; x < result.width; ++x) {
      std::uint8_t pa[3], pb[3];
      PixelOrWhite(a, x, y, pa);
      PixelOrWhite(b, x, y, pb);
      const int d = LargestChannelDifference(pa, pb);
      if (d > kMatchTolerance) ++result.differing;
      if (difference) {
        const std::size_t at = (static_cast<std::size_t>(y) * result.width + x) * 3;
        DifferencePixel(pa, d, difference->rgb.data() + at);
      }
    }
  }
  // An empty canvas skips the division and keeps the default match of 1.
  if (result.pixels > 0)
    result.match =
        static_cast<double>(result.pixels - result.differing) / static_cast<double>(result.pixels);
  return result;
}

bool ReadPng(const std::filesystem::path& path, Picture* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = path.string() + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    *error = path.string() + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  *out = CompositeOnWhite(static_cast<std::int32_t>(image.width),
                          static_cast<std::int32_t>(image.height), rgba);
  return true;
}

bool WritePng(const std::filesystem::path& path, const Picture& picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
    *error = path.string() + ": " + image.message;
    return false;
  }
  return true;
}

std::string ReportLine(const Comparison& c) {
  char match[32];
  // Rounding can hide a few pixels: 1 differing in 10,000,000 prints as 1.000000, and only the
  // differing count shows it.
  std::snprintf(match, sizeof match, "%.6f", c.match);
  std::ostringstream line;
  line << "match=" << match << " pixels=" << c.pixels << " differing=" << c.differing
       << " width=" << c.width << " height=" << c.height;
  return line.str();
}

}  // namespace pixelmatch
