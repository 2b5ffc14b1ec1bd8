#pragma once
// Small encoded images made on the spot with libpng, libjpeg, giflib and libwebp, so each test
// shows the exact variant it decodes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ImagingKernel.h"

namespace imagefixtures {

struct Rgba {
  std::uint8_t r, g, b, a;
};
using PixelFunction = std::function<Rgba(int x, int y)>;

// A gradient with every channel different, so swapped channels or rows show.
Rgba Gradient(int x, int y);

struct PngOptions {
  int colourType;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  bool transparentColour = false;  // a tRNS chunk making black transparent
};
std::vector<std::uint8_t> MakePng(int width, int height, const PngOptions& options,
                                  const PixelFunction& pixel = Gradient);

struct JpegOptions {
  bool grey = false;
  bool progressive = false;
  bool cmyk = false;  // pixel's r, g, b, a are stored as inverted C, M, Y, K
};
std::vector<std::uint8_t> MakeJpeg(int width, int height, const JpegOptions& options,
                                   const PixelFunction& pixel = Gradient);

struct GifOptions {
  bool interlaced = false;
  int transparentIndex = -1;  // the graphic control extension's transparent index, or none
  int left = 0, top = 0;      // where the first frame lies on the canvas
  int frameWidth = 0, frameHeight = 0;  // the first frame's size; 0: the canvas's
  bool secondFrame = false;             // a second frame of index 0 after the first
};
// A GIF of 16 palette colours (PaletteColour) whose first frame's pixel (x, y) of the frame has
// the colour index `index(x, y)`.
std::vector<std::uint8_t> MakeGif(int width, int height, const GifOptions& options,
                                  const std::function<int(int x, int y)>& index);
Rgba PaletteColour(int index);

// A WebP, lossless (exact pixels, alpha kept) or lossy without alpha.
std::vector<std::uint8_t> MakeWebp(int width, int height, bool lossless,
                                   const PixelFunction& pixel = Gradient);

// A PNG of a signature and a single header chunk claiming the given size (with a valid CRC),
// and nothing after it.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height);

// Pixel (x, y) of a decoded bitmap, whatever its depth and pixel order.
Rgba PixelAt(const ImagingKernel::BitmapRecord& bitmap, int x, int y);

// A 24- or 32-bit bitmap filled from `pixel`; the caller frees it.
void FillBitmap(ImagingKernel::BitmapRecord* bitmap, int width, int height, int bitsPerPixel,
                const PixelFunction& pixel = Gradient);

// The bytes in base64 (with padding), for data: URLs.
std::string Base64(const std::vector<std::uint8_t>& bytes);

}  // namespace imagefixtures
