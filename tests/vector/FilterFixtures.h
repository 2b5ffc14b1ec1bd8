/*
 * Builds the inputs of a filter run in memory and reads the output back as numbers a test can
 * compare. A test fills a source surface, chains primitives in a vector, wraps that vector in a
 * record and passes both to RunOn, whose Outcome carries the return code and owns the output
 * surface. The record only points at the chain, so the vector must stay alive and unresized until
 * the run is over.
 */
#pragma once
// Filter engine tests: a source graphic drawn into a Cairo surface, a filter record over it, and
// the result read back pixel by pixel.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Filters.h"
#include "ResultCodes.h"

namespace filtertest {

namespace vk = VectorKernel;

using Rgba = std::array<int, 4>;  // premultiplied R, G, B, A

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

inline Surface MakeSurface(int w, int h) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

// Channels must be 0 to 255, since a larger value would spill into its neighbour's bits, and x and
// y must lie inside the surface.
inline void SetPixel(cairo_surface_t* s, int x, int y, Rgba p) {
  cairo_surface_flush(s);
  unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // ARGB32 is a native-endian word with alpha on top: {255, 128, 0, 255} packs to 0xFFFF8000.
  const std::uint32_t word = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 |
                             std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
  std::memcpy(row + x * 4, &word, 4);
  // Cairo has to be told of writes made behind its back, or later drawing may use stale contents.
  cairo_surface_mark_dirty(s);
}

inline Rgba GetPixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  // Rows are stepped by the stride, which may be wider than 4 * width.
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  std::uint32_t word;
  std::memcpy(&word, row + x * 4, 4);
  return {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF), int(word >> 24)};
}

inline vk::FilterPrimitive Primitive(std::int32_t kind, std::int32_t space = vk::kFilterSRGB) {
  vk::FilterPrimitive p{};
  p.kind = kind;
  p.colorInterpolation = space;
  return p;
}

inline vk::FilterPrimitive Flood(std::uint32_t colour, double opacity,
                                 std::int32_t space = vk::kFilterSRGB) {
  vk::FilterPrimitive p = Primitive(vk::kFilterFlood, space);
  p.flood = {colour, 0, opacity};
  return p;
}

inline void SetSubregion(vk::FilterPrimitive& p, double x, double y, double w, double h) {
  // Replaces the flags as a whole, so all four values count as given.
  p.subregionFlags = vk::kFilterSubregionX | vk::kFilterSubregionY | vk::kFilterSubregionWidth |
                     vk::kFilterSubregionHeight;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
}

// A filter whose region is (0, 0, w, h) in user space, drawn with `matrix`.
inline vk::FilterRecord Record(const std::vector<vk::FilterPrimitive>& chain, double w, double h,
                               std::array<double, 6> matrix = {1, 0, 0, 1, 0, 0}) {
  vk::FilterRecord r{};
  r.size = vk::kFilterRecordSize;
  r.primitiveCount = static_cast<std::int32_t>(chain.size());
  r.primitives = chain.data();
  r.width = w;
  r.height = h;
  std::copy(matrix.begin(), matrix.end(), r.matrix);
  return r;
}

struct Outcome {
  std::int32_t code = 0;
  Surface result;
  Rgba At(int x, int y) const { return GetPixel(result.get(), x, y); }
};

inline Outcome RunOn(const vk::FilterRecord& record, cairo_surface_t* source,
                     const ImagingKernel::Deadline* deadline = nullptr,
                     cairo_surface_t* const* images = nullptr, std::int32_t imageCount = 0,
                     std::int32_t threads = 0) {
  vk::FilterInputs inputs{source, images, imageCount, threads, deadline};
  // Stays null unless RunFilter stores a surface, so check the code before calling At.
  cairo_surface_t* out = nullptr;
  Outcome o;
  o.code = vk::RunFilter(&record, &inputs, &out);
  o.result.reset(out);
  return o;
}

}  // namespace filtertest
