#pragma once
// The sizes of the heavy drawings, shared by their benchmark and their generator binary.
namespace svgbench {

constexpr int kHeavyShapes = 200000;
constexpr int kTranslucentCurves = 3000;
constexpr int kShortTexts = 20000;
constexpr int kGradientRects = 30000;

}  // namespace svgbench
