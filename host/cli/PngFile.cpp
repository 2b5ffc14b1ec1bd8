#include "PngFile.h"

#include <png.h>

#include <cstdio>

namespace {

// Writes the rows to an open file; false on any libpng failure. Nothing in this frame has a
// destructor, so the long jump of a libpng error leaves nothing behind.
bool WriteRows(FILE* file, std::int32_t width, std::int32_t height, const std::uint8_t* rgb,
               int compression) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Rows go in unfiltered: on rendered drawings the filters libpng tries by default make the
  // files larger at every zlib level, and trying them costs more than the compression itself.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, compression);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (std::int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + stride * y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& fileName, std::int32_t width, std::int32_t height,
              const std::vector<std::uint8_t>& rgb, std::string* error, int compression) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + fileName;
    return false;
  }
  const bool written = WriteRows(file, width, height, rgb.data(), compression);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    *error = "cannot write " + fileName;
    return false;
  }
  return true;
}
