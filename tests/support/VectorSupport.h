#pragma once
// Vector kernel records for the tests, the benchmarks and the fuzz targets: points, pens,
// brushes, and object descriptions with their header set. Header-only and free of GoogleTest.
#include <cstdint>
#include <cstring>
#include <tuple>

#include "VectorKernel.h"

namespace svgtest {

// Colours as the kernel stores them: 0x00BBGGRR.
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kRed = 0x0000FF;
inline constexpr std::uint32_t kGreen = 0x00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000;

inline VectorKernel::Point P(double x, double y) { return VectorKernel::Point{x, y, 0, 0}; }

// `style` holds the line style and the cap and join bits.
inline VectorKernel::Pen MakePen(std::uint32_t colour = kBlack, std::int32_t width = 1,
                                 std::int32_t style = VectorKernel::kPenSolid) {
  VectorKernel::Pen pen{};
  pen.size = VectorKernel::kPenSize;
  pen.style = style;
  pen.width = width;
  pen.widthY = 1;
  pen.colour = colour;
  return pen;
}

inline VectorKernel::Pen NoPen() { return MakePen(kBlack, 1, VectorKernel::kPenNone); }

// A colour brush; `hatch` counts for the hatched style only.
inline VectorKernel::Brush MakeBrush(std::uint32_t colour = kWhite,
                                     std::int32_t style = VectorKernel::kBrushSolid,
                                     std::int32_t hatch = 0) {
  VectorKernel::Brush brush{};
  brush.size = VectorKernel::kBrushSize;
  brush.type = VectorKernel::kBrushTypeColour;
  brush.style = style;
  brush.colour = colour;
  brush.hatch = hatch;
  return brush;
}

inline VectorKernel::Brush Hollow() { return MakeBrush(kWhite, VectorKernel::kBrushHollow); }

// A two-colour gradient brush: its record keeps the first colour in `style`.
inline VectorKernel::Brush Gradient(std::uint32_t first, std::uint32_t second,
                                    std::int32_t direction) {
  VectorKernel::Brush brush{};
  brush.size = VectorKernel::kGradientBrushSize;
  brush.type = VectorKernel::kBrushTypeGradient;
  brush.style = static_cast<std::int32_t>(first);
  brush.colour = second;
  brush.hatch = 255;
  brush.direction = direction;
  return brush;
}

// A zeroed description of `kind` with the kernel's defaults and its header's size and kind set.
template <class Desc>
Desc Described(std::int32_t kind) {
  Desc desc;
  std::memset(&desc, 0, sizeof desc);
  std::ignore = VectorKernel::InitObjectData(&desc);  // refuses only a missing description
  desc.header.size = sizeof desc;
  desc.header.kind = kind;
  return desc;
}

}  // namespace svgtest
