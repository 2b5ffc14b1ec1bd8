// The GIF and WebP fixtures of ImageFixtures.h, in a file of their own so that only the tests that
// decode those formats link giflib and libwebp.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include "ImageFixtures.h"

namespace imagefixtures {

// Distinct for indexes 0 to 15: index 5 gives {80, 175, 40, 255}. At 16 the red and green values
// wrap round to those of index 0.
Rgba PaletteColour(int index) {
  return {static_cast<std::uint8_t>(index * 16), static_cast<std::uint8_t>(255 - index * 16),
          static_cast<std::uint8_t>(index * 8), 255};
}

namespace {
// giflib's write callback. UserData is the vector handed to EGifOpen, and returning the full count
// reports success.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

// The frame's rows in the order a GIF stores them: four passes when interlaced.
std::vector<int> GifRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // For height 10 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each row appears
  // once.
  const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}
}  // namespace

std::vector<std::uint8_t> MakeGif(int width, int height, const GifOptions& options,
                                  const std::function<int(int x, int y)>& index) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  EXPECT_NE(gif, nullptr);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) {
    const Rgba c = PaletteColour(i);
    colours[i] = GifColorType{c.r, c.g, c.b};
  }
  ColorMapObject* map = GifMakeMapObject(16, colours);
  // Must come before the screen descriptor, which writes the version stamp; extension blocks
  // belong to GIF89.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  // A negative index means no transparency. The control block applies to the image that follows,
  // so it goes out before the image descriptor.
  if (options.transparentIndex >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = options.transparentIndex;
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&control, block);
    EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block),
              GIF_OK);
  }
  // A frame size of 0 stands for the full screen size.
  const int w = options.frameWidth ? options.frameWidth : width;
  const int h = options.frameHeight ? options.frameHeight : height;
  EXPECT_EQ(EGifPutImageDesc(gif, options.left, options.top, w, h, options.interlaced, nullptr),
            GIF_OK);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  // giflib stores lines in the order it receives them, so interlacing is done here. The callback
  // gets the row's real position within the frame, not its storage position.
  for (int y : GifRowOrder(h, options.interlaced)) {
    for (int x = 0; x < w; ++x)
      line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(index(x, y));
    EXPECT_EQ(EGifPutLine(gif, line.data(), w), GIF_OK);
  }
  // Covers the full screen with palette index 0, whatever size and offset the first frame had. The
  // earlier control block doesn't extend to it.
  if (options.secondFrame) {
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
    std::vector<GifPixelType> zero(static_cast<std::size_t>(width), 0);
    for (int y = 0; y < height; ++y) EXPECT_EQ(EGifPutLine(gif, zero.data(), width), GIF_OK);
  }
  // Closing writes the trailer, so the bytes are complete only now. giflib keeps its own copy of
  // the colour map, so this one is freed separately.
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  return out;
}

std::vector<std::uint8_t> MakeWebp(int width, int height, bool lossless,
                                   const PixelFunction& pixel) {
  // The lossy path drops alpha and encodes at quality 95, so its colours come back approximate.
  // The lossless path keeps alpha, though libwebp's defaults may change the colour of fully
  // transparent pixels.
  const int channels = lossless ? 4 : 3;
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      pixels.insert(pixels.end(), {c.r, c.g, c.b});
      if (lossless) pixels.push_back(c.a);
    }
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * channels, &encoded)
               : WebPEncodeRGB(pixels.data(), width, height, width * channels, 95, &encoded);
  EXPECT_GT(size, 0u);
  // Copied before WebPFree, because the encoder allocated the buffer.
  std::vector<std::uint8_t> out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

}  // namespace imagefixtures
