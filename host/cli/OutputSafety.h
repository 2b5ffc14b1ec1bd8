#pragma once
// Checks the host makes before it writes anything or takes memory for a raster.
#include <cstdint>
#include <string>

// True when a width x height raster is one the kernels can make; else false with a message that
// names the limit and the result the module would give.
bool RasterFits(std::int32_t width, std::int32_t height, std::string* error);

// True when `output` names the same file as `input` (the same device and inode, links followed).
// A missing output is never the input.
bool IsSameFile(const std::string& input, const std::string& output);
