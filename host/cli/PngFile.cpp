#include "PngFile.h"

#include <png.h>

#include <cmath>
#include <csetjmp>

// What a libpng error may jump past: plain data only, released by the writer.
struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReplacingFile* file = nullptr;  // the writer's
};

namespace {

void WriteBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (!state->file->Write(data, count)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnoreWarning(png_structp, png_const_charp) {}

// Each libpng call sits in a frame of its own that holds no object with a destructor, so the long
// jump of an error leaves nothing behind.
bool StartPicture(PngWriteState* s, std::int32_t width, std::int32_t height, int compression,
                  bool alpha, int dpi) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, WriteBytes, FlushNothing);
  // Rows go in unfiltered: on rendered drawings the filters libpng tries by default make the
  // files larger at every zlib level, and trying them costs more than the compression itself.
  png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(s->png, compression);
  png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
  png_set_pHYs(s->png, s->info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(s->png, s->info);
  return true;
}

bool PutRow(PngWriteState* s, const std::uint8_t* rgb) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_row(s->png, const_cast<png_bytep>(rgb));
  return true;
}

bool EndPicture(PngWriteState* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_end(s->png, nullptr);
  return true;
}

}  // namespace

PngRowWriter::~PngRowWriter() { Drop(); }

void PngRowWriter::Drop() {
  if (state_) {
    if (state_->png) png_destroy_write_struct(&state_->png, &state_->info);
    delete state_;
    state_ = nullptr;
  }
  file_.Drop();
}

bool PngRowWriter::Open(const std::string& fileName, std::int32_t width, std::int32_t height,
                        std::string* error, int compression, bool alpha, int dpi) {
  Drop();
  fileName_ = fileName;
  height_ = height;
  rows_ = 0;
  if (!file_.Open(fileName, error)) return false;
  state_ = new PngWriteState;
  state_->file = &file_;
  state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnoreWarning);
  if (state_->png) state_->info = png_create_info_struct(state_->png);
  if (!state_->png || !state_->info ||
      !StartPicture(state_, width, height, compression, alpha, dpi)) {
    *error = "cannot write " + fileName;
    Drop();
    return false;
  }
  return true;
}

bool PngRowWriter::WriteRow(const std::uint8_t* pixels) {
  if (!state_ || rows_ >= height_ || !PutRow(state_, pixels)) return false;
  ++rows_;
  return true;
}

bool PngRowWriter::Finish(std::string* error) {
  const bool complete = state_ && rows_ == height_ && EndPicture(state_);
  if (!complete) {
    *error = "cannot write " + fileName_;
    Drop();
    return false;
  }
  png_destroy_write_struct(&state_->png, &state_->info);
  const bool committed = file_.Commit(error);
  Drop();
  return committed;
}
