#pragma once
// The filter engine's own images and the primitives that work on them, shared by its files.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Filters.h"
#include "ResultCodes.h"
#include "Threads.h"

namespace VectorKernel::filter {

// Whole grid pixels [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A subregion before it is rounded to pixels, in grid coordinates.
struct GridRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Premultiplied R, G, B, A bytes per pixel, rows top first. Pixels outside `area` are
// transparent once the engine has clipped the image.
struct FilterImage {
  int width = 0;
  int height = 0;
  std::int32_t space = kFilterSRGB;  // kFilterSRGB or kFilterLinearRGB
  PixelRect area;
  GridRect subregion;  // what `area` was rounded from, for the subregions that follow
  std::vector<std::uint8_t> rgba;

  void Allocate(int w, int h) {
    width = w;
    height = h;
    rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  }
  std::uint8_t* At(int x, int y) {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4;
  }
  const std::uint8_t* At(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4;
  }
};

// What every primitive knows of the run: the grid, how user space maps onto it (it only scales
// and moves), and the deadline.
struct RunContext {
  int width = 0;
  int height = 0;
  double sx = 1, sy = 1;  // user units to grid pixels along x and y
  double tx = 0, ty = 0;  // where the user-space origin lands on the grid
  const ImagingKernel::Deadline* deadline = nullptr;
  int threads = 1;  // the heavy primitives share their rows among this many (FilterInputs)

  bool Expired() const { return deadline && deadline->Passed(); }
  double LengthScale() const { return (sx + sy) / 2; }
};

// Rows between deadline checks in per-pixel loops.
inline constexpr int kDeadlineRows = 16;

// Each thread a run starts is given work of at least this many pixels (of a blur's weight):
// starting one costs about what that much work does.
inline constexpr std::int64_t kPixelsPerThread = 1 << 14;

// Runs `rows(y0, y1)` over rows [from, to) in slices of `slice` rows, shared among up to
// run.threads threads (the caller's among them) as the work allows: `weight` is the work of a
// row in pixels of a blur's (its width for a blur pass, less for cheaper ones, more for dearer).
// A slice must write only its own rows and read only what no slice writes: then the pixels are
// the same for any number of threads. ERROR_TIMEOUT when the deadline passed between slices.
// The "rows" may be any units of work, such as strips of columns.
template <typename RowsFn>
std::int32_t ParallelRows(const RunContext& run, int from, int to, std::int64_t weight, RowsFn rows,
                          int slice = kDeadlineRows) {
  const int count = to - from;
  if (count <= 0) return SUCCESS;
  slice = std::max(slice, 1);
  const std::int64_t affordable = std::max<std::int64_t>(1, weight * count / kPixelsPerThread);
  const int threads = static_cast<int>(
      std::min<std::int64_t>({std::max(run.threads, 1), affordable, (count + slice - 1) / slice}));
  std::atomic<int> next{from};
  std::atomic<bool> expired{false};
  const auto work = [&] {
    for (;;) {
      const int y0 = next.fetch_add(slice);
      if (y0 >= to || expired.load()) return;
      if (run.Expired()) {
        expired = true;
        return;
      }
      rows(y0, std::min(to, y0 + slice));
    }
  };
  detail::RunOnThreads(threads, [&](int) { work(); });
  return expired ? ERROR_TIMEOUT : SUCCESS;
}

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline std::uint8_t ToByte(double unit) {
  return static_cast<std::uint8_t>(std::lround(Clamp01(unit) * 255));
}
inline std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Straight colour from 0 to 1 of a premultiplied pixel; transparent pixels read as 0.
struct Straight {
  double r = 0, g = 0, b = 0, a = 0;
};
Straight Unpremultiply(const std::uint8_t* p);
void StorePremultiplied(const Straight& c, std::uint8_t* p);

// sRGB and linearRGB through 8-bit lookup tables.
std::uint8_t SrgbToLinear(std::uint8_t v);
std::uint8_t LinearToSrgb(std::uint8_t v);
// Converts the colour of a premultiplied image into `space`, its rows shared among the run's
// threads.
void ConvertImage(const RunContext& run, FilterImage& image, std::int32_t space);
// A flat 0x00BBGGRR colour with its opacity, premultiplied, as a primitive of `space` sees it.
void FlatColour(std::uint32_t colour, double opacity, std::int32_t space, std::uint8_t out[4]);

// The primitives. Each writes `out` (allocated, transparent, its space and area set) from its
// inputs (already in out.space unless said otherwise) and gives SUCCESS, ERROR_TIMEOUT, or
// ERROR_INV_PARAMETER for parameters beyond the bounds.
std::int32_t RunBlend(const RunContext& run, const FilterBlendParams& params,
                      const FilterImage& top, const FilterImage& bottom, FilterImage& out);
std::int32_t RunColorMatrix(const RunContext& run, const FilterColorMatrixParams& params,
                            const FilterImage& in, FilterImage& out);
std::int32_t RunComponentTransfer(const RunContext& run,
                                  const FilterComponentTransferParams& params,
                                  const FilterImage& in, FilterImage& out);
std::int32_t RunComposite(const RunContext& run, const FilterCompositeParams& params,
                          const FilterImage& in, const FilterImage& in2, FilterImage& out);
std::int32_t RunConvolve(const RunContext& run, const FilterConvolveParams& params,
                         const FilterImage& in, FilterImage& out);
// `map` is in out.space; `in` keeps its own space, which out takes.
std::int32_t RunDisplacement(const RunContext& run, const FilterDisplacementParams& params,
                             const FilterImage& in, const FilterImage& map, FilterImage& out);
std::int32_t RunFlood(const RunContext& run, const FilterFloodParams& params, FilterImage& out);
std::int32_t RunBlur(const RunContext& run, const FilterBlurParams& params, const FilterImage& in,
                     FilterImage& out);
std::int32_t RunMerge(const RunContext& run, const std::vector<const FilterImage*>& inputs,
                      FilterImage& out);
std::int32_t RunMorphology(const RunContext& run, const FilterMorphologyParams& params,
                           const FilterImage& in, FilterImage& out);
std::int32_t RunOffset(const RunContext& run, const FilterOffsetParams& params,
                       const FilterImage& in, FilterImage& out);
std::int32_t RunTile(const RunContext& run, const FilterImage& in, FilterImage& out);
std::int32_t RunDropShadow(const RunContext& run, const FilterDropShadowParams& params,
                           const FilterImage& in, FilterImage& out);
std::int32_t RunLighting(const RunContext& run, bool specular, const FilterLightingParams& params,
                         const FilterImage& in, FilterImage& out);
std::int32_t RunTurbulence(const RunContext& run, const FilterTurbulenceParams& params,
                           const GridRect& tile, FilterImage& out);

// Blurs all four channels of `image` in place by the deviations in grid pixels (0: that axis
// is left alone). Shared by feGaussianBlur and feDropShadow.
std::int32_t BlurImage(const RunContext& run, double deviationX, double deviationY,
                       std::int32_t edgeMode, FilterImage& image);

}  // namespace VectorKernel::filter
