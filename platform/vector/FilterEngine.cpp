// The filter engine: the grid a filter works on, its inputs, and the chain run primitive by
// primitive, each result clipped to its subregion and freed after the last primitive that reads
// it.
#include <cairo.h>

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "FilterInternal.h"
#include "ImagingKernel.h"

namespace VectorKernel {
namespace filter {
namespace {

// Builds a 256-entry table for the sRGB transfer curve or its inverse, both with a straight
// segment near black and a power curve above it. Eight bits lose dark shades: byte 1 goes to 1 /
// 12.92 = 0.08 of a step in linear light, so it is stored as 0 and comes back as 0. Needless trips
// between the spaces therefore cost quality.
std::array<std::uint8_t, 256> MakeTable(bool toLinear) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double c = i / 255.0;
    const double v = toLinear ? (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))
                              : (c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
    table[static_cast<std::size_t>(i)] = ToByte(v);
  }
  return table;
}

// Built on the first call; C++ makes the initialisation of a function-local static safe when
// several threads arrive at once.
const std::array<std::uint8_t, 256>& ToLinearTable() {
  static const std::array<std::uint8_t, 256> table = MakeTable(true);
  return table;
}
const std::array<std::uint8_t, 256>& ToSrgbTable() {
  static const std::array<std::uint8_t, 256> table = MakeTable(false);
  return table;
}

}  // namespace

Straight Unpremultiply(const std::uint8_t* p) {
  // Alpha 0 would divide by zero below, and such a pixel has no colour to recover.
  if (p[3] == 0) return {};
  const double a = p[3] / 255.0;
  // A channel larger than its alpha would give more than 1, so it is capped. With alpha 128, a
  // stored 64 gives 0.5, while a stored 200 gives 1.56 and is cut to 1.
  return {std::min(1.0, p[0] / 255.0 / a), std::min(1.0, p[1] / 255.0 / a),
          std::min(1.0, p[2] / 255.0 / a), a};
}

void StorePremultiplied(const Straight& c, std::uint8_t* p) {
  // Alpha is clamped before it scales the colours, so with each colour at most 1 no product can
  // exceed the alpha stored beside it, which is what premultiplied pixels require.
  const double a = Clamp01(c.a);
  p[0] = ToByte(Clamp01(c.r) * a);
  p[1] = ToByte(Clamp01(c.g) * a);
  p[2] = ToByte(Clamp01(c.b) * a);
  p[3] = ToByte(a);
}

std::uint8_t SrgbToLinear(std::uint8_t v) { return ToLinearTable()[v]; }
std::uint8_t LinearToSrgb(std::uint8_t v) { return ToSrgbTable()[v]; }

namespace {

// One premultiplied channel through a conversion table, by its alpha: unpremultiplied for the
// table, premultiplied again after it, both rounded. Rows of 256 entries, one per alpha; a
// transparent pixel is left as it is.
using PremultipliedTable = std::vector<std::uint8_t>;

// Folds unpremultiply, curve and premultiply into one lookup at index a * 256 + v. To linear with
// a = 128 and v = 64: straight is (64 * 255 + 64) / 128 = 128, the curve gives 55, and (55 * 128 +
// 127) / 255 stores 28.
PremultipliedTable MakePremultipliedTable(const std::array<std::uint8_t, 256>& table) {
  PremultipliedTable out(256 * 256, 0);
  // Row 0 maps each value to itself, which also keeps alpha 0 out of the division in the loop
  // below.
  for (int v = 0; v < 256; ++v) out[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  for (int a = 1; a < 256; ++a)
    for (int v = 0; v < 256; ++v) {
      // Adding a / 2 rounds the division to nearest. The cap keeps the index inside the 256-entry
      // table when v is above a: v = 200 with a = 100 would otherwise give 510.
      const int straight = std::min(255, (v * 255 + a / 2) / a);
      out[static_cast<std::size_t>(a * 256 + v)] =
          static_cast<std::uint8_t>((table[static_cast<std::size_t>(straight)] * a + 127) / 255);
    }
  return out;
}

const PremultipliedTable& PremultipliedToLinear() {
  static const PremultipliedTable table = MakePremultipliedTable(ToLinearTable());
  return table;
}
const PremultipliedTable& PremultipliedToSrgb() {
  static const PremultipliedTable table = MakePremultipliedTable(ToSrgbTable());
  return table;
}

}  // namespace

// Converts in place and records the new space on the image, so a second call for the same space
// returns at once. Two spaces are told apart here: anything other than kFilterLinearRGB is
// converted with the sRGB table.
void ConvertImage(const RunContext& run, FilterImage& image, std::int32_t space) {
  if (image.space == space) return;
  const std::uint8_t* table =
      (space == kFilterLinearRGB ? PremultipliedToLinear() : PremultipliedToSrgb()).data();
  const auto rows = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* p = image.At(0, y);
      for (int x = 0; x < image.width; ++x, p += 4) {
        // Alpha picks the row and is itself left unchanged, as it is not subject to the curve;
        // only the three colour bytes are looked up in that row.
        const std::uint8_t* byAlpha = table + p[3] * 256;
        for (int c = 0; c < 3; ++c) p[c] = byAlpha[p[c]];
      }
    }
  };
  // The deadline is not asked: a conversion is short, and the image must be whole after it.
  RunContext untimed = run;
  untimed.deadline = nullptr;
  ParallelRows(untimed, 0, image.height, image.width / 8, rows);
  image.space = space;
}

// Turns a packed colour, red in the lowest byte and then green and blue, into one premultiplied
// pixel in `space`. The top byte of `colour` is ignored: alpha comes from `opacity` alone, and a
// NaN or infinite opacity counts as 0, giving a transparent pixel.
void FlatColour(std::uint32_t colour, double opacity, std::int32_t space, std::uint8_t out[4]) {
  std::uint8_t channel[3] = {static_cast<std::uint8_t>(colour & 0xFF),
                             static_cast<std::uint8_t>((colour >> 8) & 0xFF),
                             static_cast<std::uint8_t>((colour >> 16) & 0xFF)};
  const double a = std::isfinite(opacity) ? Clamp01(opacity) : 0.0;
  for (int c = 0; c < 3; ++c) {
    // The curve is applied to the straight channel before opacity multiplies it. It is not linear,
    // so converting the premultiplied value would give a different colour.
    const std::uint8_t v = space == kFilterLinearRGB ? SrgbToLinear(channel[c]) : channel[c];
    out[c] = ToByte(v / 255.0 * a);
  }
  out[3] = ToByte(a);
}

namespace {

bool Finite(double v) { return std::isfinite(v); }

// Where a primitive's input comes from: a standard input, or an earlier primitive's result.
struct InputRef {
  std::int32_t standard = 0;  // kFilterIn* below 0, or 0 for a primitive's result
  int primitive = -1;
};

// What MakeGrid works out: the part handed to callers, and the context the primitives run with.
// MakeGrid leaves the deadline and thread count alone; RunFilter fills them in.
struct Grid {
  FilterGrid public_{};
  RunContext context;
};

// Checks the record's size, matrix and region, then derives the pixel grid and the matrices into
// and out of it. With a scale of 2, a move of 10.5 and a region from 0 to 100, the device edges
// 10.5 and 210.5 round out to 10 and 211: the grid is 201 wide, tx is 0.5 and gridToDevice moves
// by 10.
std::int32_t MakeGrid(const FilterRecord* filter, Grid* out) {
  if (!filter || filter->size != kFilterRecordSize) return ERROR_INV_PARAMETER;
  const double* m = filter->matrix;
  for (int i = 0; i < 6; ++i)
    if (!Finite(m[i])) return ERROR_INV_PARAMETER;
  if (!Finite(filter->x) || !Finite(filter->y) || !Finite(filter->width) ||
      !Finite(filter->height) || !(filter->width > 0) || !(filter->height > 0))
    return ERROR_INV_PARAMETER;
  const double det = m[0] * m[3] - m[1] * m[2];
  // The grid needs an invertible matrix. Written as a negated comparison, the test also rejects a
  // NaN, which finite but huge entries can produce when their products overflow.
  if (!(std::fabs(det) > 0)) return ERROR_INV_PARAMETER;
  // A matrix that only scales (by positive factors) and moves puts the grid on device pixels;
  // any other works on user space scaled to the device's resolution, turned into place after.
  const bool axisAligned = m[1] == 0 && m[2] == 0 && m[0] > 0 && m[3] > 0;
  RunContext& run = out->context;
  // Off the axis-aligned path the scales are the lengths of the matrix's two columns. A quarter
  // turn at scale 2 gives 2 and 2, so the grid stays upright in user space and gridToDevice
  // carries the turn.
  run.sx = axisAligned ? m[0] : std::hypot(m[0], m[1]);
  run.sy = axisAligned ? m[3] : std::hypot(m[2], m[3]);
  const double ex = axisAligned ? m[4] : 0, ey = axisAligned ? m[5] : 0;
  const double left = std::floor(run.sx * filter->x + ex);
  const double top = std::floor(run.sy * filter->y + ey);
  const double right = std::ceil(run.sx * (filter->x + filter->width) + ex);
  const double bottom = std::ceil(run.sy * (filter->y + filter->height) + ey);
  // Finite inputs can still overflow to infinity once multiplied. This and the size limits below
  // come before the casts to int, which would be undefined for values out of range.
  if (!Finite(left) || !Finite(top) || !Finite(right) || !Finite(bottom)) return ERROR_NO_MEMORY;
  const double w = right - left, h = bottom - top;
  if (w > kFilterMaxGridSide || h > kFilterMaxGridSide ||
      w * h > static_cast<double>(ImagingKernel::kMaxBitmapPixels))
    return ERROR_NO_MEMORY;
  // Shifts the origin to the rounded-out corner, so a user x lands in the grid at sx * x + tx.
  // Subregion relies on this same mapping.
  run.tx = ex - left;
  run.ty = ey - top;
  run.width = static_cast<int>(w);
  run.height = static_cast<int>(h);
  FilterGrid& grid = out->public_;
  grid.width = run.width;
  grid.height = run.height;
  const double toGrid[6] = {run.sx, 0, 0, run.sy, run.tx, run.ty};
  std::memcpy(grid.userToGrid, toGrid, sizeof toGrid);
  if (axisAligned) {
    const double move[6] = {1, 0, 0, 1, left, top};
    std::memcpy(grid.gridToDevice, move, sizeof move);
  } else {
    // matrix after the inverse of userToGrid.
    const double ia = 1 / run.sx, id = 1 / run.sy, ie = -run.tx / run.sx, iff = -run.ty / run.sy;
    grid.gridToDevice[0] = m[0] * ia;
    grid.gridToDevice[1] = m[1] * ia;
    grid.gridToDevice[2] = m[2] * id;
    grid.gridToDevice[3] = m[3] * id;
    grid.gridToDevice[4] = m[0] * ie + m[2] * iff + m[4];
    grid.gridToDevice[5] = m[1] * ie + m[3] * iff + m[5];
  }
  return SUCCESS;
}

// The standard inputs are a run of negative codes, with kFilterInStrokePaint as the lowest
// accepted one.
bool IsStandardInput(std::int32_t in) { return in < 0 && in >= kFilterInStrokePaint; }

// Each input of each primitive as a standard input or an earlier primitive, so that results can
// be freed after their last reader.
struct Plan {
  std::vector<std::vector<InputRef>> inputs;
  // For each primitive, the index of the last primitive that reads its result; its own index if
  // none does, and the primitive count for the final result.
  std::vector<int> lastUse;
};

// Turns an input name into a source for primitive `index`. The search runs backwards, so when
// earlier primitives share a result name the nearest one wins: if 0 and 1 are both named 5,
// primitive 2 reading 5 gets primitive 1. Only earlier primitives are looked at, so no cycle can
// form.
std::int32_t ResolveInput(const FilterRecord& filter, int index, std::int32_t in, InputRef* out) {
  if (in < 0) {
    if (!IsStandardInput(in)) return ERROR_INV_PARAMETER;
    *out = InputRef{in, -1};
    return SUCCESS;
  }
  if (in > 0)
    for (int i = index - 1; i >= 0; --i)
      if (filter.primitives[i].result == in) {
        *out = InputRef{0, i};
        return SUCCESS;
      }
  *out = index == 0 ? InputRef{kFilterInSourceGraphic, -1} : InputRef{0, index - 1};
  return SUCCESS;
}

// Counts the inputs taken from `in` and `in2`. Merge gives 0 because MakePlan reads its names from
// a separate list. Dispatch indexes its inputs on the strength of these counts, so the two must
// change together.
int InputCount(const FilterPrimitive& p) {
  switch (p.kind) {
    case kFilterBlend:
    case kFilterComposite:
    case kFilterDisplacementMap:
      return 2;
    case kFilterFlood:
    case kFilterImage:
    case kFilterTurbulence:
    case kFilterMerge:
      return 0;
    default:
      return 1;
  }
}

// Resolves all inputs before any pixel is touched, so a bad primitive late in the chain fails
// early. It needs at least one primitive, which RunFilter has checked, since the last entry is
// written unconditionally.
std::int32_t MakePlan(const FilterRecord& filter, Plan* plan) {
  const int n = filter.primitiveCount;
  plan->inputs.resize(static_cast<std::size_t>(n));
  plan->lastUse.assign(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const FilterPrimitive& p = filter.primitives[i];
    plan->lastUse[static_cast<std::size_t>(i)] = i;  // freed at once unless read later
    if (p.kind < kFilterBlend || p.kind > kFilterDropShadow) return ERROR_INV_PARAMETER;
    std::vector<std::int32_t> names;
    if (InputCount(p) >= 1) names.push_back(p.in);
    if (InputCount(p) == 2) names.push_back(p.in2);
    if (p.kind == kFilterMerge) {
      if (p.merge.count < 0 || p.merge.count > kFilterMaxMergeInputs ||
          (p.merge.count > 0 && !p.merge.inputs))
        return ERROR_INV_PARAMETER;
      names.assign(p.merge.inputs, p.merge.inputs + p.merge.count);
    }
    for (std::int32_t name : names) {
      InputRef ref;
      if (const std::int32_t r = ResolveInput(filter, i, name, &ref); r != SUCCESS) return r;
      plan->inputs[static_cast<std::size_t>(i)].push_back(ref);
      // Primitives are visited in ascending order, so the last write is the latest reader. If 1
      // and 2 both read primitive 0, its entry goes 0, 1, 2.
      if (ref.primitive >= 0) plan->lastUse[static_cast<std::size_t>(ref.primitive)] = i;
    }
  }
  // No loop index in Run reaches n, so the result is not freed there.
  plan->lastUse[static_cast<std::size_t>(n - 1)] = n;  // the result is kept
  return SUCCESS;
}

// Cairo's ARGB32 (premultiplied, native-endian words) to the engine's bytes and back.
std::int32_t ReadSurface(cairo_surface_t* surface, int width, int height, FilterImage* out) {
  // The surface must be an ARGB32 image of exactly the grid's size; nothing here scales or
  // repositions it. GetFilterGrid tells callers that size.
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_width(surface) != width ||
      cairo_image_surface_get_height(surface) != height)
    return ERROR_INV_PARAMETER;
  // Cairo requires a flush before its pixel memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  out->Allocate(width, height);
  out->space = kFilterSRGB;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t word;
      // Working on the whole native word makes the shifts right on either byte order. The word
      // 0x80402010 becomes the bytes 40, 20, 10, 80 in hexadecimal: red, green, blue, alpha.
      std::memcpy(&word, row + x * 4, 4);
      std::uint8_t* p = out->At(x, y);
      p[0] = static_cast<std::uint8_t>(word >> 16);
      p[1] = static_cast<std::uint8_t>(word >> 8);
      p[2] = static_cast<std::uint8_t>(word);
      p[3] = static_cast<std::uint8_t>(word >> 24);
    }
  }
  return SUCCESS;
}

// Returns a new surface that the caller must destroy, or null if cairo could not create it.
cairo_surface_t* WriteSurface(const FilterImage& image) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // On failure cairo returns a surface in an error state, not a null pointer, so the status has to
  // be asked.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.At(x, y);
      const std::uint32_t word = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 |
                                 std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]};
      std::memcpy(row + x * 4, &word, 4);
    }
  }
  // Tells cairo that the pixels were changed behind its back, so that it drops anything it had
  // cached for the surface.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Clears all pixels outside the image's area, whose right and bottom edges are exclusive. An empty
// area clears every row, whatever its coordinates.
void ClipToArea(FilterImage& image) {
  const PixelRect& a = image.area;
  for (int y = 0; y < image.height; ++y) {
    if (y < a.y0 || y >= a.y1 || a.Empty()) {
      std::memset(image.At(0, y), 0, static_cast<std::size_t>(image.width) * 4);
      continue;
    }
    if (a.x0 > 0) std::memset(image.At(0, y), 0, static_cast<std::size_t>(a.x0) * 4);
    if (a.x1 < image.width)
      std::memset(image.At(a.x1, y), 0, static_cast<std::size_t>(image.width - a.x1) * 4);
  }
}

PixelRect RoundOut(const GridRect& r, int width, int height) {
  const auto clampTo = [](double v, int limit) {
    // Clamping while the value is still a double keeps a huge subregion from overflowing the cast
    // to int.
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  // A hair inside the edges, so that coordinates a rounding error off a whole pixel do not
  // take in one more.
  constexpr double kSlack = 1e-6;
  PixelRect p{clampTo(std::floor(r.x0 + kSlack), width), clampTo(std::floor(r.y0 + kSlack), height),
              clampTo(std::ceil(r.x1 - kSlack), width), clampTo(std::ceil(r.y1 - kSlack), height)};
  // A subregion off the grid or turned inside out ends up empty; it is replaced by one plain value
  // so that later code does not see odd coordinates.
  if (p.Empty()) p = PixelRect{};
  return p;
}

// Runs one filter once. It keeps references to the record, the inputs and the context, so these
// must outlive it, and Run may move the source image away, so a second run needs a new Runner.
class Runner {
 public:
  Runner(const FilterRecord& filter, const FilterInputs& inputs, const RunContext& run)
      : filter_(filter), inputs_(inputs), run_(run) {}

  std::int32_t Run(cairo_surface_t** result) {
    if (const std::int32_t r = MakePlan(filter_, &plan_); r != SUCCESS) return r;
    if (const std::int32_t r =
            ReadSurface(inputs_.sourceGraphic, run_.width, run_.height, &source_);
        r != SUCCESS)
      return r;
    source_.area = PixelRect{0, 0, run_.width, run_.height};
    source_.subregion = Whole();
    results_.resize(static_cast<std::size_t>(filter_.primitiveCount));
    for (int i = 0; i < filter_.primitiveCount; ++i) {
      // The deadline is asked between primitives here; an expired run gives up with no surface
      // made.
      if (run_.Expired()) return ERROR_TIMEOUT;
      if (const std::int32_t r = RunPrimitive(i); r != SUCCESS) return r;
      // Frees the results whose last reader was this primitive, including its own if nobody reads
      // it. Those already moved into an input lose their emptied shell here.
      for (int j = 0; j <= i; ++j)
        if (plan_.lastUse[static_cast<std::size_t>(j)] == i)
          results_[static_cast<std::size_t>(j)].reset();
    }
    // The last primitive's result is still held, because its lastUse is past the end of the loop.
    FilterImage& last = *results_.back();
    ConvertImage(run_, last, kFilterSRGB);
    *result = WriteSurface(last);
    return *result ? SUCCESS : ERROR_NO_MEMORY;
  }

 private:
  GridRect Whole() const { return GridRect{0, 0, double(run_.width), double(run_.height)}; }

  // The input in `space` (the source graphic's own colour for the alpha inputs): a copy, or the
  // image itself when `last` says no later reader needs it.
  std::int32_t Input(const InputRef& ref, std::int32_t space, bool last, FilterImage* out) {
    if (ref.primitive >= 0) {
      FilterImage& result = *results_[static_cast<std::size_t>(ref.primitive)];
      if (last)
        *out = std::move(result);
      else
        *out = result;
    } else if (ref.standard == kFilterInSourceGraphic) {
      if (last)
        *out = std::move(source_);
      else
        *out = source_;
    } else {
      out->Allocate(run_.width, run_.height);
      out->area = PixelRect{0, 0, run_.width, run_.height};
      out->subregion = Whole();
      out->space = space;
      switch (ref.standard) {
        case kFilterInSourceAlpha:
          // Only alpha is written; the colour bytes stay as Allocate left them. The source's alpha
          // is the same in either space, so no conversion is needed first.
          for (std::size_t i = 0; i < out->rgba.size(); i += 4)
            out->rgba[i + 3] = source_.rgba[i + 3];
          break;
        case kFilterInFillPaint:
        case kFilterInStrokePaint: {
          const FilterFloodParams& paint =
              ref.standard == kFilterInFillPaint ? filter_.fillPaint : filter_.strokePaint;
          std::uint8_t px[4];
          FlatColour(paint.colour, paint.opacity, space, px);
          for (std::size_t i = 0; i < out->rgba.size(); i += 4) std::memcpy(&out->rgba[i], px, 4);
          break;
        }
        default:  // the backgrounds: nothing is kept behind the drawing
          break;
      }
    }
    // Runs on the reader's own image, so a stored result that was copied keeps its space for later
    // readers. Images built above already carry `space` and pass straight through.
    ConvertImage(run_, *out, space);
    return SUCCESS;
  }

  // Whether input `k` of primitive `index` is the last read of what it names: no later input of
  // this primitive nor a later primitive reads it (the source graphic's alpha included).
  bool LastRead(int index, std::size_t k) const {
    const auto& refs = plan_.inputs[static_cast<std::size_t>(index)];
    const InputRef& ref = refs[k];
    const auto sameSource = [&](const InputRef& other) {
      if (ref.primitive >= 0) return other.primitive == ref.primitive;
      return other.primitive < 0 &&
             (other.standard == kFilterInSourceGraphic || other.standard == kFilterInSourceAlpha);
    };
    // If a blend names the same result twice, the first input must copy and the second may move;
    // moving at the first would leave the second with an emptied image.
    for (std::size_t j = k + 1; j < refs.size(); ++j)
      if (sameSource(refs[j])) return false;
    if (ref.primitive >= 0) return plan_.lastUse[static_cast<std::size_t>(ref.primitive)] == index;
    // lastUse covers results only, so for the source graphic the remaining primitives are
    // searched. A later alpha read counts too, as Input takes that alpha from the source image.
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < plan_.inputs.size(); ++i)
      for (const InputRef& other : plan_.inputs[i])
        if (sameSource(other)) return false;
    return true;
  }

  // Works out a primitive's subregion in grid coordinates, unrounded. The default is the union of
  // its inputs' subregions if all of them are results, and otherwise the whole grid; no inputs, a
  // standard input or a tile give the whole grid.
  GridRect Subregion(int index, const FilterPrimitive& p) const {
    GridRect def = Whole();
    const auto& refs = plan_.inputs[static_cast<std::size_t>(index)];
    bool allResults = !refs.empty() && p.kind != kFilterTile;
    for (const InputRef& ref : refs) allResults = allResults && ref.primitive >= 0;
    if (allResults) {
      // The results read here still exist: each has a lastUse of at least `index`, so Run has not
      // freed it yet.
      def = results_[static_cast<std::size_t>(refs[0].primitive)]->subregion;
      for (const InputRef& ref : refs) {
        const GridRect& s = results_[static_cast<std::size_t>(ref.primitive)]->subregion;
        def = GridRect{std::min(def.x0, s.x0), std::min(def.y0, s.y0), std::max(def.x1, s.x1),
                       std::max(def.y1, s.y1)};
      }
    }
    GridRect r = def;
    const int f = p.subregionFlags;
    if ((f & kFilterSubregionX) && Finite(p.x)) r.x0 = run_.sx * p.x + run_.tx;
    if ((f & kFilterSubregionY) && Finite(p.y)) r.y0 = run_.sy * p.y + run_.ty;
    // Width and height are lengths, so they are scaled but not moved. If x is set without a width,
    // the default width travels with it: a default of 10 to 60 with x at 30 gives 30 to 80.
    r.x1 = r.x0 +
           ((f & kFilterSubregionWidth) && Finite(p.width) ? run_.sx * p.width : def.x1 - def.x0);
    r.y1 = r.y0 + ((f & kFilterSubregionHeight) && Finite(p.height) ? run_.sy * p.height
                                                                    : def.y1 - def.y0);
    return r;
  }

  std::int32_t RunPrimitive(int index) {
    const FilterPrimitive& p = filter_.primitives[index];
    // Any value other than kFilterSRGB counts as linear.
    const std::int32_t space = p.colorInterpolation == kFilterSRGB ? kFilterSRGB : kFilterLinearRGB;
    const auto& refs = plan_.inputs[static_cast<std::size_t>(index)];
    auto out = std::make_unique<FilterImage>();
    out->Allocate(run_.width, run_.height);
    out->space = space;
    // Set before the inputs are taken, because taking them may move the very results whose
    // subregions this reads.
    out->subregion = Subregion(index, p);
    out->area = RoundOut(out->subregion, run_.width, run_.height);
    std::vector<FilterImage> in(refs.size());
    for (std::size_t k = 0; k < refs.size(); ++k) {
      // The displaced image keeps its colour: only the map is read in the primitive's space.
      const bool ownSpace = p.kind == kFilterDisplacementMap && k == 0;
      // Asking for the space the result is already in makes the conversion in Input do nothing. A
      // standard input has no stored result to ask, so sRGB, the source graphic's space, is used.
      const std::int32_t wanted = ownSpace && refs[k].primitive >= 0
                                      ? results_[static_cast<std::size_t>(refs[k].primitive)]->space
                                      : (ownSpace ? kFilterSRGB : space);
      if (const std::int32_t r = Input(refs[k], wanted, LastRead(index, k), &in[k]); r != SUCCESS)
        return r;
    }
    std::int32_t r = Dispatch(p, in, *out);
    if (r != SUCCESS) return r;
    // Clipping once here covers all kinds of primitive, so whatever they wrote outside their area
    // is gone before a later primitive reads the result.
    ClipToArea(*out);
    results_[static_cast<std::size_t>(index)] = std::move(out);
    return SUCCESS;
  }

  // Hands the primitive to its routine. `in` holds its inputs in the order MakePlan listed them,
  // and `out` arrives with its space, area and subregion already set.
  std::int32_t Dispatch(const FilterPrimitive& p, const std::vector<FilterImage>& in,
                        FilterImage& out) {
    switch (p.kind) {
      case kFilterBlend:
        return RunBlend(run_, p.blend, in[0], in[1], out);
      case kFilterColorMatrix:
        return RunColorMatrix(run_, p.colorMatrix, in[0], out);
      case kFilterComponentTransfer:
        return RunComponentTransfer(run_, p.transfer, in[0], out);
      case kFilterComposite:
        return RunComposite(run_, p.composite, in[0], in[1], out);
      case kFilterConvolveMatrix:
        return RunConvolve(run_, p.convolve, in[0], out);
      case kFilterDiffuseLighting:
      case kFilterSpecularLighting:
        return RunLighting(run_, p.kind == kFilterSpecularLighting, p.lighting, in[0], out);
      case kFilterDisplacementMap:
        // The moved pixels keep the space of the first input, so the output must be labelled with
        // that and not with the primitive's own space, or later conversions would go wrong.
        out.space = in[0].space;
        return RunDisplacement(run_, p.displacement, in[0], in[1], out);
      case kFilterFlood:
        return RunFlood(run_, p.flood, out);
      case kFilterGaussianBlur:
        return RunBlur(run_, p.blur, in[0], out);
      case kFilterImage:
        return RunImage(p.image, out);
      case kFilterMerge: {
        // These pointers refer into `in`, which outlives the call; the layers keep the order of
        // the merge list.
        std::vector<const FilterImage*> layers;
        for (const FilterImage& image : in) layers.push_back(&image);
        return RunMerge(run_, layers, out);
      }
      case kFilterMorphology:
        return RunMorphology(run_, p.morphology, in[0], out);
      case kFilterOffset:
        return RunOffset(run_, p.offset, in[0], out);
      case kFilterTile:
        return RunTile(run_, in[0], out);
      case kFilterTurbulence:
        return RunTurbulence(run_, p.turbulence, out.subregion, out);
      case kFilterDropShadow:
        return RunDropShadow(run_, p.dropShadow, in[0], out);
      default:
        return ERROR_INV_PARAMETER;
    }
  }

  // An index out of range or a null entry is not an error: the output stays as RunPrimitive
  // allocated it and the chain goes on. A surface that is there but of the wrong size or format
  // does fail the filter.
  std::int32_t RunImage(const FilterImageParams& params, FilterImage& out) {
    const std::int32_t space = out.space;
    if (params.image < 0 || params.image >= inputs_.imageCount || !inputs_.images ||
        !inputs_.images[params.image])
      return SUCCESS;
    // ReadSurface sets the image up anew and marks it as sRGB, so the area, subregion and wanted
    // space are kept aside and applied again afterwards.
    const PixelRect area = out.area;
    const GridRect subregion = out.subregion;
    if (const std::int32_t r =
            ReadSurface(inputs_.images[params.image], run_.width, run_.height, &out);
        r != SUCCESS)
      return r;
    out.area = area;
    out.subregion = subregion;
    ConvertImage(run_, out, space);
    return SUCCESS;
  }

  const FilterRecord& filter_;
  const FilterInputs& inputs_;
  const RunContext& run_;
  Plan plan_;
  FilterImage source_;
  std::vector<std::unique_ptr<FilterImage>> results_;
};

}  // namespace
}  // namespace filter

// Lets a caller learn the grid before drawing the inputs. RunFilter derives the same grid from the
// same record, so surfaces of this size match what it expects. `out` is written only on success.
std::int32_t GetFilterGrid(const FilterRecord* filter, FilterGrid* out) {
  if (!out) return ERROR_INV_PARAMETER;
  filter::Grid grid;
  const std::int32_t r = filter::MakeGrid(filter, &grid);
  if (r == SUCCESS) *out = grid.public_;
  return r;
}

// Checks the arguments, then runs the chain. On success the caller owns the surface in `*result`;
// on any error return after the first check, it is null.
std::int32_t RunFilter(const FilterRecord* filter, const FilterInputs* inputs,
                       cairo_surface_t** result) {
  if (!result) return ERROR_INV_PARAMETER;
  *result = nullptr;
  if (!inputs) return ERROR_INV_PARAMETER;
  filter::Grid grid;
  if (const std::int32_t r = filter::MakeGrid(filter, &grid); r != SUCCESS) return r;
  if (filter->primitiveCount < 1 || filter->primitiveCount > kFilterMaxPrimitives ||
      !filter->primitives || inputs->imageCount < 0)
    return ERROR_INV_PARAMETER;
  // A region so thin that adding its width does not change x, with x on a whole pixel, gives a
  // grid of width 0. That counts as success with a null result, so callers must test the pointer
  // as well as the code.
  if (grid.context.width == 0 || grid.context.height == 0) return SUCCESS;
  grid.context.deadline = inputs->deadline;
  // A thread count of 0 or below becomes 1.
  grid.context.threads = std::clamp(inputs->threads, 1, kFilterMaxThreads);
  try {
    filter::Runner runner(*filter, *inputs, grid.context);
    return runner.Run(result);
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere in the chain ends up here as an error code; the Runner's
    // destructor has by then released the images it held.
    return ERROR_NO_MEMORY;
  }
}

}  // namespace VectorKernel
