#pragma once
// Writing an RGB raster as a PNG file through libpng.
#include <cstdint>
#include <string>
#include <vector>

// `rgb` holds height rows of width * 3 bytes. False with a message when the file cannot be made.
bool WritePng(const std::string& fileName, std::int32_t width, std::int32_t height,
              const std::vector<std::uint8_t>& rgb, std::string* error);
