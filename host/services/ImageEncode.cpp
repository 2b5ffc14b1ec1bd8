// Encoding bitmaps as PNG with libpng and as JPEG with libjpeg. As in the decoders, the function
// that calls setjmp holds plain data only and everything to release after a jump is reached through
// a state struct.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "ImageServices.h"
#include "ImageServicesInternal.h"

namespace HostServices {
namespace {

using ImagingKernel::BitmapRecord;

// Carries one PNG encode from start to end: EncodePng creates it, EncodePngBody fills the row
// buffers and the result, WritePngBytes appends to the output, and FinishEncoding releases or
// hands over what it holds. The result starts as a failure, so a jump out of libpng before row
// access begins already reports one.
struct EncodeState {
  BitmapRecord* bitmap = nullptr;
  std::int32_t bitsPerPixel = 24;
  unsigned char* source = nullptr;  // one row as the bitmap holds it
  unsigned char* target = nullptr;  // one row as the file holds it
  unsigned char* bytes = nullptr;   // the encoded file, grown by doubling
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool rowAccess = false;
  std::int32_t result = ERROR_FILE_WRITE;
};

// Called by libpng whenever it has output ready; the state comes back through the pointer
// registered with png_set_write_fn.
void WritePngBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  // Size never exceeds capacity, so the subtraction cannot wrap, whereas adding count to size
  // could.
  if (count > state->capacity - state->size) {
    // With 4000 of 4096 bytes used and 8192 more arriving, the capacity doubles to 8192 (4192
    // free, too few), then to 16384 (12384 free).
    std::size_t capacity = state->capacity ? state->capacity : 4096;
    while (capacity - state->size < count) capacity *= 2;
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; state->bytes must still point at it for FinishEncoding to free.
    auto* grown = static_cast<unsigned char*>(std::realloc(state->bytes, capacity));
    if (!grown) {
      // Set before png_error, which does not return: EncodePng replaces only a SUCCESS result
      // after a jump, so this more exact code survives.
      state->result = ERROR_NO_MEMORY;
      png_error(png, "out of memory");
    }
    state->bytes = grown;
    state->capacity = capacity;
  }
  std::memcpy(state->bytes + state->size, data, count);
  state->size += count;
}

void FlushPng(png_structp) {}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnoreWarning(png_structp, png_const_charp) {}

// Turns a row of the bitmap (3 or 4 bytes a pixel) into the file's (3 or 4): alpha is dropped,
// or added opaque.
void ConvertRow(const unsigned char* source, int sourceChannels, unsigned char* target,
                int targetChannels, std::int32_t width) {
  // Channel order is left as the bitmap has it; each encoder deals with BGR in its own way.
  for (std::int32_t x = 0; x < width; ++x) {
    const unsigned char* s = source + x * sourceChannels;
    unsigned char* t = target + x * targetChannels;
    t[0] = s[0];
    t[1] = s[1];
    t[2] = s[2];
    if (targetChannels == 4) t[3] = sourceChannels == 4 ? s[3] : 0xFF;
  }
}

void EncodePngBody(png_structp png, png_infop info, EncodeState* state) {
  BitmapRecord* bitmap = state->bitmap;
  const std::int32_t width = bitmap->width;
  const int sourceChannels = bitmap->bitsPerPixel / 8;
  const int targetChannels = state->bitsPerPixel / 8;
  // Four bytes a pixel cover both depths. Each buffer is stored in the state at once, so if only
  // one allocation succeeds it is still freed.
  state->source = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 4));
  state->target = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 4));
  if (!state->source || !state->target) {
    state->result = ERROR_NO_MEMORY;
    return;
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(bitmap->height),
               8, targetChannels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Any order other than RGB is treated as BGR, and libpng swaps red and blue as it writes each
  // row.
  if (bitmap->pixelOrder != ImagingKernel::kPixelOrderRGB) png_set_bgr(png);
  // From here on the result reads SUCCESS while rows are still being written, so every later
  // failure has to overwrite it, or a partial file would be handed over.
  state->result = ImagingKernel::BeginRowAccess(bitmap);
  if (state->result != SUCCESS) return;
  state->rowAccess = true;
  for (std::int32_t y = 0; y < bitmap->height; ++y) {
    if (ImagingKernel::GetBitmapRow(bitmap, state->source, y, width * sourceChannels) != SUCCESS) {
      state->result = ERROR_INV_PARAMETER;
      return;
    }
    ConvertRow(state->source, sourceChannels, state->target, targetChannels, width);
    png_write_row(png, state->target);
  }
  png_write_end(png, nullptr);
  state->result = SUCCESS;
}

// The error manager must stay the first member: libjpeg knows only its address, and JpegFail casts
// that address back to the whole struct to reach the jump buffer.
struct JpegState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  BitmapRecord* bitmap = nullptr;
  unsigned char* source = nullptr;  // one row as the bitmap holds it
  unsigned char* target = nullptr;  // the same row as RGB
  unsigned char* bytes = nullptr;   // the encoded file, grown by libjpeg
  unsigned long size = 0;
  bool rowAccess = false;
  std::int32_t result = ERROR_FILE_WRITE;
};

// libjpeg requires its error_exit handler not to return; the jump lands in EncodeJpeg, whose frame
// is still live.
[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegState*>(cinfo->err)->jump, 1);
}
// Warnings and trace messages do not stop an encode, unlike in the decoder, where some warnings
// end the work.
void JpegIgnoreMessage(j_common_ptr, int) {}

// JPEG holds no alpha: a 32-bit bitmap loses it, as a 24-bit PNG does.
void EncodeJpegBody(jpeg_compress_struct* cinfo, JpegState* state, int quality) {
  BitmapRecord* bitmap = state->bitmap;
  const std::int32_t width = bitmap->width;
  const int sourceChannels = bitmap->bitsPerPixel / 8;
  state->source = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 4));
  state->target = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(width) * 3));
  if (!state->source || !state->target) {
    state->result = ERROR_NO_MEMORY;
    return;
  }
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(bitmap->height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after
  // because this call would reset it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  state->result = ImagingKernel::BeginRowAccess(bitmap);
  if (state->result != SUCCESS) return;
  state->rowAccess = true;
  jpeg_start_compress(cinfo, TRUE);
  const bool bgr = bitmap->pixelOrder != ImagingKernel::kPixelOrderRGB;
  for (std::int32_t y = 0; y < bitmap->height; ++y) {
    if (ImagingKernel::GetBitmapRow(bitmap, state->source, y, width * sourceChannels) != SUCCESS) {
      state->result = ERROR_INV_PARAMETER;
      return;
    }
    ConvertRow(state->source, sourceChannels, state->target, 3, width);
    // The input was declared as RGB, so a BGR pixel 10, 20, 30 becomes 30, 20, 10 here. The swap
    // works on the target row and leaves the bitmap untouched.
    if (bgr)
      for (std::int32_t x = 0; x < width; ++x)
        std::swap(state->target[x * 3], state->target[x * 3 + 2]);
    JSAMPROW line = state->target;
    jpeg_write_scanlines(cinfo, &line, 1);
  }
  // Needs all image_height rows written first; it flushes the remaining compressed data and
  // settles the final buffer pointer and size.
  jpeg_finish_compress(cinfo);
  state->result = SUCCESS;
}

// The end of either encoding: the bitmap's rows given back, the row buffers freed, and the
// encoded file handed over when it succeeded, freed when not.
template <typename State>
std::int32_t FinishEncoding(State& state, unsigned char** bytes, std::size_t* size) {
  // Row access is ended only if it was begun, since an encode can stop before that point.
  if (state.rowAccess) IgnoreCleanupResult(ImagingKernel::EndRowAccess(state.bitmap));
  std::free(state.source);
  std::free(state.target);
  if (state.result != SUCCESS) {
    std::free(state.bytes);
    return state.result;
  }
  *bytes = state.bytes;
  *size = state.size;
  return SUCCESS;
}

}  // namespace

// Both outputs are cleared before any check, so a failing call leaves null and 0. On success the
// caller owns the bytes and releases them with std::free.
std::int32_t EncodeJpeg(BitmapRecord* bitmap, int quality, unsigned char** bytes,
                        std::size_t* size) {
  *bytes = nullptr;
  *size = 0;
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1 ||
      (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32) || quality < 1 || quality > 100)
    return ERROR_INV_PARAMETER;
  jpeg_compress_struct cinfo;
  JpegState state;
  state.bitmap = bitmap;
  // The error handlers are installed before jpeg_create_compress, because creating the compressor
  // can itself report an error.
  cinfo.err = jpeg_std_error(&state.manager);
  state.manager.error_exit = JpegFail;
  state.manager.emit_message = JpegIgnoreMessage;
  if (setjmp(state.jump) == 0) {
    jpeg_create_compress(&cinfo);
    // Starting from a null pointer and size 0 makes libjpeg allocate the output buffer itself.
    jpeg_mem_dest(&cinfo, &state.bytes, &state.size);
    EncodeJpegBody(&cinfo, &state, quality);
  } else if (state.result == SUCCESS) {
    // A jump after row access began finds SUCCESS left by BeginRowAccess; without this the failed
    // encode would be reported as complete.
    state.result = ERROR_FILE_WRITE;
  }
  jpeg_destroy_compress(&cinfo);
  return FinishEncoding(state, bytes, size);
}

// The requested depth matters only for PNG; JPEG ignores it and uses the fixed kJpegQuality.
std::int32_t EncodeImage(std::int32_t format, BitmapRecord* bitmap, std::int32_t bitsPerPixel,
                         unsigned char** bytes, std::size_t* size) {
  if (format == kFormatJpeg) return EncodeJpeg(bitmap, kJpegQuality, bytes, size);
  if (format == kFormatPng) return EncodePng(bitmap, bitsPerPixel, bytes, size);
  *bytes = nullptr;
  *size = 0;
  return ERROR_FILE_FORMAT;
}

// The bitmap's depth and the file's are checked separately, as either may be 24 or 32 and
// ConvertRow bridges the four combinations.
std::int32_t EncodePng(BitmapRecord* bitmap, std::int32_t bitsPerPixel, unsigned char** bytes,
                       std::size_t* size) {
  *bytes = nullptr;
  *size = 0;
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1 ||
      (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32) ||
      (bitsPerPixel != 24 && bitsPerPixel != 32))
    return ERROR_INV_PARAMETER;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnoreWarning);
  if (!png) return ERROR_NO_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ERROR_NO_MEMORY;
  }
  EncodeState state;
  state.bitmap = bitmap;
  state.bitsPerPixel = bitsPerPixel;
  // libpng keeps this pointer to the local state, so the write struct must not be used after this
  // function returns.
  png_set_write_fn(png, &state, WritePngBytes, FlushPng);
  if (setjmp(png_jmpbuf(png)) == 0) {
    EncodePngBody(png, info, &state);
  } else if (state.result == SUCCESS) {
    state.result = ERROR_FILE_WRITE;
  }
  // Destroyed on both the normal and the jump path, before FinishEncoding releases the buffers.
  png_destroy_write_struct(&png, &info);
  return FinishEncoding(state, bytes, size);
}

}  // namespace HostServices
