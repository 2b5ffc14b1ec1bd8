// Decoding PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib: the first frame) and WebP (libwebp:
// still pictures) into bitmap records.
//
// libpng and libjpeg report errors by longjmp. The functions that call setjmp hold only plain data,
// and every resource that must be released after a jump (row buffers, the bitmap's pixels) is
// recorded in a state struct that lives in the frame that called setjmp and is reached only
// through a pointer handed to the functions doing the work.
#include <gif_lib.h>
#include <png.h>
#include <sys/types.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "ImageServices.h"
#include "ImageServicesInternal.h"

namespace HostServices {
namespace {

using ImagingKernel::BitmapRecord;

// What a decoder leaves to release, wherever it stopped.
struct DecodeState {
  BitmapRecord* bitmap = nullptr;
  bool pixelsAllocated = false;
  bool rowAccess = false;
  unsigned char* row = nullptr;  // malloc'd, so that a jump past it loses nothing
  unsigned char* converted = nullptr;
  std::int32_t result = ERROR_FILE_FORMAT;
};

bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= MaxImagePixels();
}

// Sets up the bitmap and a row buffer; false (with the state's result) when refused.
bool PrepareBitmap(DecodeState* state, std::int64_t width, std::int64_t height,
                   std::int32_t bitsPerPixel) {
  if (!ImageSizeAllowed(width, height)) {
    state->result = ERROR_FILE_FORMAT;
    return false;
  }
  auto w = static_cast<std::int32_t>(width);
  auto h = static_cast<std::int32_t>(height);
  if (ImagingKernel::InitBitmap(state->bitmap, ImagingKernel::kBitmapRecordSize, w, h,
                                bitsPerPixel) != SUCCESS) {
    state->result = ERROR_FILE_FORMAT;
    return false;
  }
  state->bitmap->pixelOrder = ImagingKernel::kPixelOrderBGR;
  if (ImagingKernel::AllocateBitmap(state->bitmap, 1) != SUCCESS) {
    state->result = ERROR_NO_MEMORY;
    return false;
  }
  state->pixelsAllocated = true;
  state->row = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(w) * 4));
  if (!state->row) {
    state->result = ERROR_NO_MEMORY;
    return false;
  }
  if (ImagingKernel::BeginRowAccess(state->bitmap) != SUCCESS) return false;
  state->rowAccess = true;
  return true;
}

void FinishDecode(DecodeState* state, bool succeeded) {
  if (state->rowAccess) IgnoreCleanupResult(ImagingKernel::EndRowAccess(state->bitmap));
  std::free(state->row);
  std::free(state->converted);
  state->row = nullptr;
  state->converted = nullptr;
  if (!succeeded && state->pixelsAllocated)
    IgnoreCleanupResult(ImagingKernel::FreeBitmap(state->bitmap));
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "truncated image data");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnoreWarning(png_structp, png_const_charp) {}

// Everything between the header and the last row; runs under the caller's setjmp.
void DecodePngBody(png_structp png, png_infop info, DecodeState* state) {
  png_read_info(png, info);
  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, transparent colour to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int channels = png_get_channels(png, info);
  if (channels != 3 && channels != 4) return;
  if (!PrepareBitmap(state, width, height, channels * 8)) return;
  auto rowBytes = static_cast<std::int32_t>(width) * channels;
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(rowBytes)) return;

  // An interlaced image fills each row over several passes: the row is read back from the bitmap
  // before each later pass, so no whole-image buffer is needed.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      auto row = static_cast<std::int32_t>(y);
      if (pass > 0 &&
          ImagingKernel::GetBitmapRow(state->bitmap, state->row, row, rowBytes) != SUCCESS)
        return;
      png_read_row(png, state->row, nullptr);
      if (ImagingKernel::PutBitmapRow(state->bitmap, state->row, row, rowBytes) != SUCCESS) return;
    }
  }
  state->result = SUCCESS;
}

std::int32_t DecodePng(const unsigned char* data, std::size_t size, BitmapRecord* bitmap) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnoreWarning);
  if (!png) return ERROR_NO_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return ERROR_NO_MEMORY;
  }
  PngSource source{data, size, 0};
  DecodeState state;
  state.bitmap = bitmap;
  png_set_read_fn(png, &source, ReadPngBytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  if (setjmp(png_jmpbuf(png)) == 0) {
    DecodePngBody(png, info, &state);
  } else {
    state.result = ERROR_FILE_FORMAT;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  FinishDecode(&state, state.result == SUCCESS);
  return state.result;
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Warnings that mean the data is damaged or cut short end the decode; the harmless ones
// (stray bytes between markers, unusual version numbers) do not.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      return;
    default:
      JpegFail(cinfo);
  }
}

// Adobe files store CMYK inverted (0 = full ink), which is what libjpeg hands back.
void CmykToBgr(const unsigned char* cmyk, unsigned char* bgr, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x) {
    unsigned k = cmyk[4 * x + 3];
    bgr[3 * x + 0] = static_cast<unsigned char>(cmyk[4 * x + 2] * k / 255);
    bgr[3 * x + 1] = static_cast<unsigned char>(cmyk[4 * x + 1] * k / 255);
    bgr[3 * x + 2] = static_cast<unsigned char>(cmyk[4 * x + 0] * k / 255);
  }
}

void DecodeJpegBody(jpeg_decompress_struct* cinfo, DecodeState* state) {
  jpeg_read_header(cinfo, TRUE);
  if (!ImageSizeAllowed(cinfo->image_width, cinfo->image_height)) return;
  // Progressive files keep every coefficient in memory: bound that by the pixel limit too.
  cinfo->mem->max_memory_to_use = static_cast<long>(
      std::min<std::int64_t>(MaxImagePixels() * 16, std::int64_t{2} * 1024 * 1024 * 1024 - 1));
  bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(cinfo);
  auto width = static_cast<std::int32_t>(cinfo->output_width);
  if (!PrepareBitmap(state, cinfo->output_width, cinfo->output_height, 24)) return;
  if (cmyk) {  // CMYK rows arrive with 4 bytes a pixel and are converted into a second buffer
    state->converted =
        static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 3));
    if (!state->converted) {
      state->result = ERROR_NO_MEMORY;
      return;
    }
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    auto row = static_cast<std::int32_t>(cinfo->output_scanline);
    JSAMPROW lines[1] = {state->row};
    if (jpeg_read_scanlines(cinfo, lines, 1) != 1) return;
    const unsigned char* pixels = state->row;
    if (cmyk) {
      CmykToBgr(state->row, state->converted, width);
      pixels = state->converted;
    }
    if (ImagingKernel::PutBitmapRow(state->bitmap, pixels, row, width * 3) != SUCCESS) return;
  }
  state->result = SUCCESS;
}

std::int32_t DecodeJpeg(const unsigned char* data, std::size_t size, BitmapRecord* bitmap) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.emit_message = JpegMessage;
  DecodeState state;
  state.bitmap = bitmap;
  if (setjmp(errors.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    DecodeJpegBody(&cinfo, &state);
  } else {
    state.result = ERROR_FILE_FORMAT;
  }
  jpeg_destroy_decompress(&cinfo);
  FinishDecode(&state, state.result == SUCCESS);
  return state.result;
}

// ---------------------------------------------------------------------------------------------
// GIF: the first frame on its canvas, transparent around it and where its transparent index is.

struct GifSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t left = source->size - source->position;
  const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

// The frame's colour indices, row by row (an interlaced frame arrives in four passes).
bool ReadGifIndices(GifFileType* gif, unsigned char* indices) {
  const GifImageDesc& frame = gif->Image;
  const int width = frame.Width, height = frame.Height;
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
    for (int y = start; y < height; y += step)
      if (DGifGetLine(gif, indices + static_cast<std::size_t>(y) * width, width) != GIF_OK)
        return false;
  }
  return true;
}

// One canvas row in BGRA: the frame's pixels where it lies, transparent elsewhere.
void GifCanvasRow(const GifFileType* gif, const ColorMapObject* colours, int transparent,
                  const unsigned char* indices, int y, unsigned char* row) {
  std::memset(row, 0, static_cast<std::size_t>(gif->SWidth) * 4);
  const GifImageDesc& frame = gif->Image;
  if (y < frame.Top || y >= frame.Top + frame.Height) return;
  const unsigned char* line = indices + static_cast<std::size_t>(y - frame.Top) * frame.Width;
  for (int x = std::max(frame.Left, 0); x < std::min(frame.Left + frame.Width, gif->SWidth); ++x) {
    const int index = line[x - frame.Left];
    if (index == transparent || index >= colours->ColorCount) continue;
    const GifColorType& c = colours->Colors[index];
    unsigned char* pixel = row + 4 * x;
    pixel[0] = c.Blue;
    pixel[1] = c.Green;
    pixel[2] = c.Red;
    pixel[3] = 255;
  }
}

void DecodeGifFrame(GifFileType* gif, int transparent, DecodeState* state) {
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || !ImageSizeAllowed(frame.Width, frame.Height)) return;
  if (!PrepareBitmap(state, gif->SWidth, gif->SHeight, 32)) return;
  state->converted = static_cast<unsigned char*>(
      std::malloc(static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height)));
  if (!state->converted) {
    state->result = ERROR_NO_MEMORY;
    return;
  }
  if (!ReadGifIndices(gif, state->converted)) return;
  for (int y = 0; y < gif->SHeight; ++y) {
    GifCanvasRow(gif, colours, transparent, state->converted, y, state->row);
    if (ImagingKernel::PutBitmapRow(state->bitmap, state->row, y, gif->SWidth * 4) != SUCCESS)
      return;
  }
  state->result = SUCCESS;
}

// Reads records up to the first image, keeping the transparent index of the graphic control
// extension before it.
void DecodeGifBody(GifFileType* gif, DecodeState* state) {
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_OK) DecodeGifFrame(gif, transparent, state);
      return;
    }
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return;
    while (block) {
      // The block starts with its length; bit 0 of the flags marks a transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1)) transparent = block[4];
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return;
    }
  }
}

std::int32_t DecodeGif(const unsigned char* data, std::size_t size, BitmapRecord* bitmap) {
  GifSource source{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGifBytes, &error);
  if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? ERROR_NO_MEMORY : ERROR_FILE_FORMAT;
  DecodeState state;
  state.bitmap = bitmap;
  DecodeGifBody(gif, &state);
  DGifCloseFile(gif, &error);
  FinishDecode(&state, state.result == SUCCESS);
  return state.result;
}

// ---------------------------------------------------------------------------------------------
// WebP: still pictures, with their alpha; an animation is refused.

std::int32_t DecodeWebp(const unsigned char* data, std::size_t size, BitmapRecord* bitmap) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK || features.has_animation)
    return ERROR_FILE_FORMAT;
  DecodeState state;
  state.bitmap = bitmap;
  if (PrepareBitmap(&state, features.width, features.height, 32)) {
    const auto width = static_cast<std::size_t>(features.width);
    const std::size_t bytes = width * 4 * static_cast<std::size_t>(features.height);
    state.converted = static_cast<unsigned char*>(std::malloc(bytes));
    if (!state.converted)
      state.result = ERROR_NO_MEMORY;
    else if (WebPDecodeBGRAInto(data, size, state.converted, bytes, static_cast<int>(width * 4)))
      state.result = SUCCESS;
    for (int y = 0; state.result == SUCCESS && y < features.height; ++y)
      if (ImagingKernel::PutBitmapRow(bitmap, state.converted + width * 4 * y, y,
                                      features.width * 4) != SUCCESS)
        state.result = ERROR_FILE_FORMAT;
  }
  FinishDecode(&state, state.result == SUCCESS);
  return state.result;
}

}  // namespace

std::int32_t DecodeImage(const unsigned char* data, std::size_t size, BitmapRecord* bitmap) {
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return DecodePng(data, size, bitmap);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data, size, bitmap);
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return DecodeGif(data, size, bitmap);
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
    return DecodeWebp(data, size, bitmap);
  return ERROR_FILE_FORMAT;
}

}  // namespace HostServices
