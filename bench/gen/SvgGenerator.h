#pragma once
// A deterministic generator of large SVG documents shaped like drawing-program output, for the
// reader benchmarks: the same size always gives the same bytes.
#include <cstddef>
#include <string>

namespace svgbench {

// An SVG document of about `targetBytes` bytes (it stops at the first group boundary past it).
std::string GenerateSvg(std::size_t targetBytes);

// Heavy drawings of 2000 x 2000 user units, for the drawing benchmarks; each count is the number
// of drawn elements, and the same count always gives the same bytes.

// Filled and stroked rects, circles and curved paths in translated groups of 20 (200,000 of
// them make about 20 MB).
std::string GenerateHeavyShapes(int shapes);
// Large curved paths across the whole picture, overlapping, with translucent fills.
std::string GenerateTranslucentCurves(int paths);
// Texts of one to three short words in a few sizes, families and colours.
std::string GenerateShortTexts(int texts);
// Rects filled with linear and radial gradients, some stroked with one.
std::string GenerateGradientRects(int rects);

}  // namespace svgbench
