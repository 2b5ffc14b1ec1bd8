#pragma once
// Writing an RGB raster as a PNG file through libpng.
#include <cstdint>
#include <string>
#include <vector>

// The zlib level of rendered files unless the caller asks for another: drawings (large flat areas
// and antialiased edges) compress about as well at 3 as libpng's default does at 6, in a third of
// the time.
inline constexpr int kDefaultPngCompression = 3;

// `rgb` holds height rows of width * 3 bytes; `compression` is the zlib level (0 to 9). False with
// a message when the file cannot be made.
bool WritePng(const std::string& fileName, std::int32_t width, std::int32_t height,
              const std::vector<std::uint8_t>& rgb, std::string* error,
              int compression = kDefaultPngCompression);
