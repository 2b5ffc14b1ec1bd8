/*
 * Builds small images in memory for tests: PNG and JPEG files encoded through libpng and libjpeg,
 * a bare PNG header, and filled bitmap records. Pixels come from a callback taking x and y, so a
 * test can compare a decoded pixel with the same callback's answer. The encoders gather their
 * output in a byte vector that is returned once the library has finished. Bitmap helpers work the
 * other way round, writing and reading rows of a record and reporting failures through gtest
 * expectations.
 */
#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace imagefixtures {

// Values are cut to a byte: (3, 2) gives {48, 32, 231, 215}. Red repeats from x = 16, and alpha
// wraps from 15 at y = 12 to 251 at y = 13.
Rgba Gradient(int x, int y) {
  return {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16),
          static_cast<std::uint8_t>(255 - x * 8), static_cast<std::uint8_t>(255 - y * 20)};
}

namespace {
void AppendBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}
// Passing null instead would make libpng use its stdio flush, which would treat the vector as a
// FILE.
void NoFlush(png_structp) {}

// Most significant byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13.
void PutBigEndian(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<std::uint8_t>(v >> shift));
}
}  // namespace

std::vector<std::uint8_t> MakePng(int width, int height, const PngOptions& options,
                                  const PixelFunction& pixel) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Fixture errors abort (no jump buffer is set): the fixtures are always valid.
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, options.bitDepth, options.colourType,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  if (options.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i)
      palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16),
                         static_cast<png_byte>(i * 8)});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  // Marks pure black as the transparent colour in grey and RGB images; pixels differing from it
  // stay opaque.
  png_color_16 black{};
  if (options.transparentColour) png_set_tRNS(png, info, nullptr, 0, &black);
  png_write_info(png, info);

  // Taken from the header just set: 1 for grey or palette, 2 for grey with alpha, 3 for RGB, 4 for
  // RGBA.
  int channels = png_get_channels(png, info);
  int bytesPerSample = options.bitDepth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(height,
                                          std::vector<png_byte>(width * channels * bytesPerSample));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba p = pixel(x, y);
      std::uint8_t samples[4];
      switch (options.colourType) {
        case PNG_COLOR_TYPE_GRAY:
          samples[0] = p.r;
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
          samples[0] = p.r;
          samples[1] = p.a;
          break;
        case PNG_COLOR_TYPE_PALETTE:
          // Palette images ignore the callback's colour and run diagonally through the 16 entries:
          // (9, 10) gives index 3.
          samples[0] = static_cast<std::uint8_t>((x + y) % 16);
          break;
        // Fills four samples for RGB too; the copy below stops at the channel count, so alpha is
        // then left out.
        default:
          samples[0] = p.r;
          samples[1] = p.g;
          samples[2] = p.b;
          samples[3] = p.a;
      }
      for (int c = 0; c < channels; ++c) {
        png_byte* s = &rows[y][(x * channels + c) * bytesPerSample];
        s[0] = samples[c];
        if (bytesPerSample == 2) s[1] = samples[c];  // 16-bit: v * 257
      }
    }
  }
  // An interlaced write goes over the image several times, so libpng needs the rows together
  // instead of one by one.
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> MakeJpeg(int width, int height, const JpegOptions& options,
                                   const PixelFunction& pixel) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // Set before the compressor is created, since creation can already report errors through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // A null buffer makes libjpeg allocate one and enlarge it as needed.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  // Grey wins if both options are set. These fields must be filled before jpeg_set_defaults, which
  // picks the file's colour space from them. For CMYK the four Rgba members serve as the four
  // inks, alpha being the last.
  cinfo.input_components = options.grey ? 1 : options.cmyk ? 4 : 3;
  cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(width * cinfo.input_components);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      Rgba p = pixel(x, y);
      std::uint8_t samples[4] = {p.r, p.g, p.b, p.a};
      for (int c = 0; c < cinfo.input_components; ++c)
        row[x * cinfo.input_components + c] = samples[c];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress. Destroying the compressor doesn't
  // release this buffer, hence the separate free.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// Yields 33 bytes: signature 8, length 4, type 4, data 13, checksum 4. With no pixel data, it can
// claim huge dimensions at no cost.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutBigEndian(&out, 13);
  // The checksum covers the type and data but not the length, so it starts here, at offset 12, and
  // spans 17 bytes.
  std::size_t chunkStart = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  PutBigEndian(&out, width);
  PutBigEndian(&out, height);
  out.insert(out.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
  uLong crc = crc32(0, out.data() + chunkStart, static_cast<uInt>(out.size() - chunkStart));
  PutBigEndian(&out, static_cast<std::uint32_t>(crc));
  return out;
}

// Reads the row and puts red first whichever order the record uses. Without a fourth channel,
// alpha is 255.
Rgba PixelAt(const ImagingKernel::BitmapRecord& bitmap, int x, int y) {
  std::vector<std::uint8_t> row(bitmap.bytesPerLine);
  EXPECT_EQ(ImagingKernel::GetBitmapRow(&bitmap, row.data(), y, bitmap.bytesPerLine), SUCCESS);
  int channels = bitmap.bitsPerPixel / 8;
  const std::uint8_t* p = &row[x * channels];
  bool rgb = bitmap.pixelOrder == ImagingKernel::kPixelOrderRGB;
  Rgba out{rgb ? p[0] : p[2], p[1], rgb ? p[2] : p[0], channels == 4 ? p[3] : std::uint8_t{255}};
  return out;
}

void FillBitmap(ImagingKernel::BitmapRecord* bitmap, int width, int height, int bitsPerPixel,
                const PixelFunction& pixel) {
  // Clears the record without releasing anything, so it must not already own pixels.
  std::memset(bitmap, 0, sizeof *bitmap);
  EXPECT_EQ(ImagingKernel::InitBitmap(bitmap, ImagingKernel::kBitmapRecordSize, width, height,
                                      bitsPerPixel),
            SUCCESS);
  EXPECT_EQ(ImagingKernel::AllocateBitmap(bitmap, 1), SUCCESS);
  int channels = bitsPerPixel / 8;
  std::vector<std::uint8_t> row(width * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba p = pixel(x, y);
      std::uint8_t* q = &row[x * channels];
      // Rows are written blue first. At 24 bits the callback's alpha is dropped.
      q[0] = p.b;
      q[1] = p.g;
      q[2] = p.r;
      if (channels == 4) q[3] = p.a;
    }
    EXPECT_EQ(ImagingKernel::PutBitmapRow(bitmap, row.data(), y, static_cast<int>(row.size())),
              SUCCESS);
  }
}

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as 0 and their digits become "=": the single byte 77 gives digits 19 and
    // 16, so "TQ==".
    const std::uint32_t n = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace imagefixtures
