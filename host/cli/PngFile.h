#pragma once
// Writing an RGB or RGBA raster as a PNG file through libpng, one row at a time as the rows arrive,
// so that the host never holds the whole picture. The file is written through the imaging kernel's
// replacing write: the target changes only when the last row is in and the file is complete.
#include <cstdint>
#include <string>

#include "ImagingKernel.h"
#include "ReplacingFile.h"

struct PngWriteState;

// The zlib level of rendered files unless the caller asks for another: drawings (large flat areas
// and antialiased edges) compress about as well at 3 as libpng's default does at 6, in a third of
// the time.
inline constexpr int kDefaultPngCompression = 3;

class PngRowWriter {
 public:
  PngRowWriter() = default;
  ~PngRowWriter();  // an unfinished file is dropped, the target left as it was
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // Starts a `width` x `height` picture for `fileName`, RGBA (straight alpha) with `alpha`, else
  // RGB; `compression` is the zlib level (0 to 9); `dpi` the resolution it records. False with a
  // message.
  bool Open(const std::string& fileName, std::int32_t width, std::int32_t height,
            std::string* error, int compression = kDefaultPngCompression, bool alpha = false,
            int dpi = 96);
  // One row of width * 3 bytes (RGB) or width * 4 (RGBA), top row first. False when the file
  // cannot take it.
  bool WriteRow(const std::uint8_t* pixels);
  // Ends the picture and puts the file in place. False with a message; the target is then
  // left as it was.
  bool Finish(std::string* error);
  std::int32_t rowsWritten() const { return rows_; }

 private:
  void Drop();

  PngWriteState* state_ = nullptr;
  ReplacingFile file_;
  std::string fileName_;
  std::int32_t height_ = 0;
  std::int32_t rows_ = 0;
};
