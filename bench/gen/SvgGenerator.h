#pragma once
// A deterministic generator of large SVG documents shaped like drawing-program output, for the
// reader benchmarks: the same size always gives the same bytes.
#include <cstddef>
#include <string>

namespace svgbench {

// An SVG document of about `targetBytes` bytes (it stops at the first group boundary past it).
std::string GenerateSvg(std::size_t targetBytes);

}  // namespace svgbench
