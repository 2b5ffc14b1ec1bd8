/*
 * Loads PNG files into opaque RGB pictures, counts the pixels that agree within a tolerance and
 * paints where they do not. ReadPicture flattens alpha onto white, so Compare and
 * DifferencePicture work on three bytes per pixel and ignore transparency. Both share
 * PixelMatches, so with the same tolerance the red pixels are exactly those missing from the
 * matching count.
 */
#include "PngCompare.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pngcompare {

bool ReadPicture(const std::string& fileName, Picture* out, std::string* error) {
  png_image image;
  // libpng's simplified API requires the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fileName.c_str())) {
    *error = fileName + ": " + image.message;
    return false;
  }
  // PNG_IMAGE_SIZE takes the channel count from the format, so this must precede the buffer's
  // allocation.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    *error = fileName + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  out->width = static_cast<std::int32_t>(image.width);
  out->height = static_cast<std::int32_t>(image.height);
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  out->rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned value = rgba[i * 4 + c];
      // Adding 127 rounds to nearest: value 1 at alpha 254 gives (254 + 255 + 127) / 255 = 2,
      // where plain truncation gives 1.
      out->rgb[i * 3 + c] =
          static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  return true;
}

bool WritePicture(const std::string& fileName, const Picture& picture, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, fileName.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
    *error = fileName + ": " + image.message;
    return false;
  }
  return true;
}

namespace {
bool PixelMatches(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
  return true;
}
}  // namespace

Comparison Compare(const Picture& a, const Picture& b, int tolerance) {
  Comparison result;
  result.pixels = static_cast<std::int64_t>(a.width) * a.height;
  result.sameSize = a.width == b.width && a.height == b.height;
  // Returning here keeps b from being indexed with a's size and avoids dividing by zero; two empty
  // pictures thus get a share of 0.
  if (!result.sameSize || result.pixels == 0) return result;
  for (std::int64_t i = 0; i < result.pixels; ++i)
    if (PixelMatches(&a.rgb[i * 3], &b.rgb[i * 3], tolerance)) ++result.matching;
  result.share = double(result.matching) / double(result.pixels);
  return result;
}

Picture DifferencePicture(const Picture& a, const Picture& b, int tolerance) {
  Picture out;
  if (a.width != b.width || a.height != b.height) return out;
  out.width = a.width;
  out.height = a.height;
  out.rgb.resize(a.rgb.size());
  const std::size_t count = a.rgb.size() / 3;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &a.rgb[i * 3];
    if (PixelMatches(p, &b.rgb[i * 3], tolerance)) {
      const int grey = (p[0] + p[1] + p[2]) / 3;
      // Keeps a quarter of the contrast: black becomes 192 and white stays 255.
      const auto faded = static_cast<std::uint8_t>(255 - (255 - grey) / 4);
      std::fill_n(&out.rgb[i * 3], 3, faded);
    } else {
      out.rgb[i * 3] = 255;
      out.rgb[i * 3 + 1] = 0;
      out.rgb[i * 3 + 2] = 0;
    }
  }
  return out;
}

}  // namespace pngcompare
