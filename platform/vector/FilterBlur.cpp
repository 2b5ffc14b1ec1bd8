// Gaussian blur, morphology and drop shadow: the primitives that gather each pixel from a
// neighbourhood, done row by row and, for the columns, in strips of columns (box blurs) or on a
// transposed copy (the rest), so that every pass reads memory in order. Rows are shared out among
// the drawing's threads when the image is large.
#include <array>
#include <cstring>

#include "FilterInternal.h"

namespace VectorKernel::filter {
namespace {

// The image turned about its diagonal, in blocks so that reads and writes stay in cache.
// The output's rows (the input's columns) are shared among the run's threads.
void Transpose(const RunContext& run, const FilterImage& in, FilterImage& out) {
  constexpr int kBlock = 32;
  out.Allocate(in.height, in.width);
  RunContext untimed = run;  // short, and the image must be whole after it
  untimed.deadline = nullptr;
  ParallelRows(untimed, 0, out.height, out.width / 8, [&](int x0, int x1) {
    for (int by = 0; by < in.height; by += kBlock)
      for (int x = x0; x < x1; ++x)
        for (int y = by; y < std::min(in.height, by + kBlock); ++y)
          std::memcpy(out.At(y, x), in.At(x, y), 4);
  });
}

// One row, four channels interleaved, laid into `line` with `pad` pixels either side read as
// the edge mode says.
void LoadLine(const std::uint8_t* row, int n, int pad, std::int32_t edgeMode,
              std::vector<int>& line) {
  line.assign(static_cast<std::size_t>(n + 2 * pad) * 4, 0);
  for (int i = 0; i < n + 2 * pad; ++i) {
    int s = i - pad;
    if (s < 0 || s >= n) {
      if (edgeMode == kFilterEdgeNone) continue;
      s = edgeMode == kFilterEdgeWrap ? ((s % n) + n) % n : std::clamp(s, 0, n - 1);
    }
    for (int c = 0; c < 4; ++c) line[static_cast<std::size_t>(i * 4 + c)] = row[s * 4 + c];
  }
}

// How the blur of one deviation is done along a line.
struct LineBlur {
  int box = 0;                  // box size of the three box blurs; 0: the exact kernel
  std::vector<double> weights;  // exact kernel from its centre out
  int pad = 0;                  // pixels beyond the ends that reach into the line
};

LineBlur PlanLineBlur(double deviation) {
  LineBlur plan;
  if (deviation >= 2.0) {
    // Three boxes approximate the Gaussian within a few percent at these sizes.
    plan.box = static_cast<int>(
        std::floor(deviation * 3 * std::sqrt(2 * 3.14159265358979323846) / 4 + 0.5));
    plan.pad = 3 * (plan.box / 2 + 1);
    return plan;
  }
  const int radius = static_cast<int>(std::ceil(deviation * 3));
  double total = 0;
  for (int k = 0; k <= radius; ++k) {
    const double w = std::exp(-double(k) * k / (2 * deviation * deviation));
    plan.weights.push_back(w);
    total += k == 0 ? w : 2 * w;
  }
  for (double& w : plan.weights) w /= total;
  plan.pad = radius;
  return plan;
}

// The exact kernel along one padded line of four interleaved channels.
void ExactBlurLine(const LineBlur& plan, std::vector<int>& line, std::vector<int>& scratch) {
  const int n = static_cast<int>(line.size() / 4);
  const int radius = static_cast<int>(plan.weights.size()) - 1;
  scratch.assign(line.size(), 0);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) {
      double acc = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int j = i + k;
        if (j < 0 || j >= n) continue;
        acc += plan.weights[static_cast<std::size_t>(std::abs(k))] *
               line[static_cast<std::size_t>(j * 4 + c)];
      }
      scratch[static_cast<std::size_t>(i * 4 + c)] = static_cast<int>(std::lround(acc));
    }
  line.swap(scratch);
}

// Colour no greater than alpha, as premultiplied pixels must be, from `from` into `to`.
void StoreClamped(const std::uint8_t* from, std::uint8_t* to, int pixels) {
  for (int x = 0; x < pixels; ++x, from += 4, to += 4) {
    const std::uint8_t a = from[3];
    for (int c = 0; c < 3; ++c) to[c] = std::min(from[c], a);
    to[3] = a;
  }
}

std::int32_t ExactBlurRows(const RunContext& run, const LineBlur& plan, std::int32_t edgeMode,
                           FilterImage& image) {
  const int n = image.width;
  return ParallelRows(run, 0, image.height, image.width, [&](int y0, int y1) {
    std::vector<int> line, scratch;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 4);
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = image.At(0, y);
      LoadLine(row, n, plan.pad, edgeMode, line);
      ExactBlurLine(plan, line, scratch);
      for (int x = 0; x < n * 4; ++x)
        bytes[static_cast<std::size_t>(x)] =
            ClampByte(line[static_cast<std::size_t>(plan.pad * 4 + x)]);
      StoreClamped(bytes.data(), row, n);
    }
  });
}

// Division of a box's sum by its size d, rounded to the nearest as (sum + d / 2) / d is, by a
// multiply and a shift. With the shift 31 + floor(log2 d) the product's error stays below one
// step for every sum a box of bytes reaches (up to 256 d, for any d below 2^22).
struct BoxDivider {
  std::uint32_t half = 0;
  std::uint32_t multiplier = 1;
  int shift = 0;

  explicit BoxDivider(int d = 1) {
    int log = 0;
    while ((2 << log) <= d) ++log;
    shift = 31 + log;
    const std::uint64_t size = static_cast<std::uint64_t>(d);
    multiplier = static_cast<std::uint32_t>(((std::uint64_t{1} << shift) + size - 1) / size);
    half = static_cast<std::uint32_t>(d / 2);
  }
  std::uint8_t operator()(std::uint32_t sum) const {
    return static_cast<std::uint8_t>((std::uint64_t{sum + half} * multiplier) >> shift);
  }
};

// One box from `lo` pixels before each pixel to `hi` after it.
struct BoxStep {
  int lo = 0, hi = 0;
  BoxDivider divide;
};

// The three boxes of a box blur of size `box`. An even box sits between pixels: once left of
// the pixel, once right, then one pixel wider and centred.
std::array<BoxStep, 3> PlanBoxes(int box) {
  const int h = box / 2;
  if (box % 2 == 1) {
    const BoxStep step{h, h, BoxDivider(box)};
    return {step, step, step};
  }
  return {BoxStep{h, h - 1, BoxDivider(box)}, BoxStep{h - 1, h, BoxDivider(box)},
          BoxStep{h, h, BoxDivider(box + 1)}};
}

// One box pass along a line of `len` pixels of kLanes bytes each, every lane on its own: the
// rounded mean of each window, bytes beyond the line read as 0. The running sums are whole
// numbers, so the pass gives the same bytes whatever the box's size.
template <int kLanes>
void BoxPass(const std::uint8_t* in, std::uint8_t* out, int len, const BoxStep& step) {
  std::uint32_t sum[kLanes] = {};
  for (int k = 0; k <= std::min(step.hi, len - 1); ++k)
    for (int l = 0; l < kLanes; ++l) sum[l] += in[k * kLanes + l];
  for (int i = 0; i < len; ++i) {
    for (int l = 0; l < kLanes; ++l) out[i * kLanes + l] = step.divide(sum[l]);
    const int add = i + 1 + step.hi, drop = i - step.lo;
    if (add < len)
      for (int l = 0; l < kLanes; ++l) sum[l] += in[add * kLanes + l];
    if (drop >= 0)
      for (int l = 0; l < kLanes; ++l) sum[l] -= in[drop * kLanes + l];
  }
}

// The three passes from `line` into `out`; `line` is overwritten.
template <int kLanes>
void BoxBlurLine(const std::array<BoxStep, 3>& steps, std::uint8_t* line, std::uint8_t* out,
                 int len) {
  BoxPass<kLanes>(line, out, len, steps[0]);
  BoxPass<kLanes>(out, line, len, steps[1]);
  BoxPass<kLanes>(line, out, len, steps[2]);
}

// The pixel of a line of `n` that padded position `i` reads (`pad` positions before the line's
// first), or -1 for a transparent one.
int EdgeSource(int i, int pad, int n, std::int32_t edgeMode) {
  const int s = i - pad;
  if (s >= 0 && s < n) return s;
  if (edgeMode == kFilterEdgeNone) return -1;
  return edgeMode == kFilterEdgeWrap ? ((s % n) + n) % n : std::clamp(s, 0, n - 1);
}

std::int32_t BoxBlurRows(const RunContext& run, const LineBlur& plan, std::int32_t edgeMode,
                         FilterImage& image) {
  const int n = image.width, len = n + 2 * plan.pad;
  const std::array<BoxStep, 3> steps = PlanBoxes(plan.box);
  return ParallelRows(run, 0, image.height, image.width, [&](int y0, int y1) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(len) * 4),
        out(static_cast<std::size_t>(len) * 4);
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = image.At(0, y);
      for (int i = 0; i < plan.pad; ++i)
        for (const int at : {i, len - 1 - i}) {
          const int s = EdgeSource(at, plan.pad, n, edgeMode);
          std::uint8_t* to = &line[static_cast<std::size_t>(at) * 4];
          if (s < 0)
            std::memset(to, 0, 4);
          else
            std::memcpy(to, row + s * 4, 4);
        }
      std::memcpy(&line[static_cast<std::size_t>(plan.pad) * 4], row,
                  static_cast<std::size_t>(n) * 4);
      BoxBlurLine<4>(steps, line.data(), out.data(), len);
      StoreClamped(&out[static_cast<std::size_t>(plan.pad) * 4], row, n);
    }
  });
}

// Columns are blurred in strips this many pixels wide, the strip's pixels of a row side by side
// as the lanes of one line: each pass then reads and writes memory in order, without a
// transposed copy of the image.
constexpr int kStripPixels = 8;

template <int kPixels>
void BoxBlurStrip(const std::array<BoxStep, 3>& steps, int pad, std::int32_t edgeMode,
                  FilterImage& image, int x0, std::uint8_t* line, std::uint8_t* out) {
  constexpr int kLanes = kPixels * 4;
  const int n = image.height, len = n + 2 * pad;
  for (int i = 0; i < len; ++i) {
    const int s = EdgeSource(i, pad, n, edgeMode);
    if (s < 0)
      std::memset(line + i * kLanes, 0, kLanes);
    else
      std::memcpy(line + i * kLanes, image.At(x0, s), kLanes);
  }
  BoxBlurLine<kLanes>(steps, line, out, len);
  for (int y = 0; y < n; ++y) StoreClamped(out + (y + pad) * kLanes, image.At(x0, y), kPixels);
}

std::int32_t BoxBlurColumns(const RunContext& run, const LineBlur& plan, std::int32_t edgeMode,
                            FilterImage& image) {
  const int len = image.height + 2 * plan.pad;
  const int strips = (image.width + kStripPixels - 1) / kStripPixels;
  const std::array<BoxStep, 3> steps = PlanBoxes(plan.box);
  constexpr int kStripsPerSlice = 2;
  return ParallelRows(
      run, 0, strips, std::int64_t{image.height} * kStripPixels,
      [&](int s0, int s1) {
        const std::size_t bytes = static_cast<std::size_t>(len) * kStripPixels * 4;
        std::vector<std::uint8_t> line(bytes), out(bytes);
        for (int s = s0; s < s1; ++s) {
          const int x0 = s * kStripPixels;
          if (x0 + kStripPixels <= image.width) {
            BoxBlurStrip<kStripPixels>(steps, plan.pad, edgeMode, image, x0, line.data(),
                                       out.data());
            continue;
          }
          for (int x = x0; x < image.width; ++x)
            BoxBlurStrip<1>(steps, plan.pad, edgeMode, image, x, line.data(), out.data());
        }
      },
      kStripsPerSlice);
}

std::int32_t BlurAlongRows(const RunContext& run, double deviation, std::int32_t edgeMode,
                           FilterImage& image) {
  const LineBlur plan = PlanLineBlur(deviation);
  return plan.box > 0 ? BoxBlurRows(run, plan, edgeMode, image)
                      : ExactBlurRows(run, plan, edgeMode, image);
}

std::int32_t BlurAlongColumns(const RunContext& run, double deviation, std::int32_t edgeMode,
                              FilterImage& image) {
  const LineBlur plan = PlanLineBlur(deviation);
  if (plan.box > 0) return BoxBlurColumns(run, plan, edgeMode, image);
  // The exact kernel is for small deviations, so small reaches: rows of a transposed copy.
  FilterImage turned;
  Transpose(run, image, turned);
  if (const std::int32_t r = ExactBlurRows(run, plan, edgeMode, turned); r != SUCCESS) return r;
  Transpose(run, turned, image);
  return SUCCESS;
}

// The least or greatest of each channel over [x - r, x + r], in time independent of r: the
// line is cut into blocks of 2r + 1, and each window is one block's suffix and the next one's
// prefix. Pixels beyond the line are not counted.
void MinMaxLine(std::uint8_t* row, int n, int r, bool dilate, std::vector<std::uint8_t>& prefix,
                std::vector<std::uint8_t>& suffix) {
  const int w = 2 * r + 1;
  const int len = n + 2 * r;
  const std::uint8_t identity = dilate ? 0 : 255;
  const auto pick = [dilate](std::uint8_t a, std::uint8_t b) {
    return dilate ? std::max(a, b) : std::min(a, b);
  };
  const auto value = [&](int i, int c) -> std::uint8_t {
    const int s = i - r;
    return s >= 0 && s < n ? row[s * 4 + c] : identity;
  };
  prefix.resize(static_cast<std::size_t>(len) * 4);
  suffix.resize(static_cast<std::size_t>(len) * 4);
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < len; ++i) {
      const std::uint8_t v = value(i, c);
      prefix[static_cast<std::size_t>(i * 4 + c)] =
          i % w == 0 ? v : pick(prefix[static_cast<std::size_t>((i - 1) * 4 + c)], v);
    }
    for (int i = len - 1; i >= 0; --i) {
      const std::uint8_t v = value(i, c);
      suffix[static_cast<std::size_t>(i * 4 + c)] =
          (i % w == w - 1 || i == len - 1)
              ? v
              : pick(suffix[static_cast<std::size_t>((i + 1) * 4 + c)], v);
    }
    for (int x = 0; x < n; ++x)
      row[x * 4 + c] = pick(suffix[static_cast<std::size_t>(x * 4 + c)],
                            prefix[static_cast<std::size_t>((x + 2 * r) * 4 + c)]);
  }
}

std::int32_t MorphRows(const RunContext& run, int radius, bool dilate, FilterImage& image) {
  return ParallelRows(run, 0, image.height, image.width, [&](int y0, int y1) {
    std::vector<std::uint8_t> prefix, suffix;
    for (int y = y0; y < y1; ++y)
      MinMaxLine(image.At(0, y), image.width, radius, dilate, prefix, suffix);
  });
}

// Runs `pass` over the rows, then over the columns through a transposed copy.
template <typename PassFn>
std::int32_t BothAxes(const RunContext& run, FilterImage& image, bool alongX, bool alongY,
                      PassFn pass) {
  if (alongX)
    if (const std::int32_t r = pass(image, true); r != SUCCESS) return r;
  if (!alongY) return SUCCESS;
  FilterImage turned;
  Transpose(run, image, turned);
  if (const std::int32_t r = pass(turned, false); r != SUCCESS) return r;
  Transpose(run, turned, image);
  return SUCCESS;
}

void CopyArea(const FilterImage& in, FilterImage& out) {
  const PixelRect& a = out.area;
  for (int y = a.y0; y < a.y1; ++y)
    std::memcpy(out.At(a.x0, y), in.At(a.x0, y), static_cast<std::size_t>(a.x1 - a.x0) * 4);
}

bool ValidDeviation(double d) { return std::isfinite(d) && d * 3 <= kFilterMaxReachPixels; }

}  // namespace

std::int32_t BlurImage(const RunContext& run, double deviationX, double deviationY,
                       std::int32_t edgeMode, FilterImage& image) {
  if (deviationX > 0)
    if (const std::int32_t r = BlurAlongRows(run, deviationX, edgeMode, image); r != SUCCESS)
      return r;
  return deviationY > 0 ? BlurAlongColumns(run, deviationY, edgeMode, image) : SUCCESS;
}

std::int32_t RunBlur(const RunContext& run, const FilterBlurParams& params, const FilterImage& in,
                     FilterImage& out) {
  const double dx = params.deviationX * run.sx, dy = params.deviationY * run.sy;
  if (!ValidDeviation(dx) || !ValidDeviation(dy) || params.edgeMode < kFilterEdgeDuplicate ||
      params.edgeMode > kFilterEdgeNone)
    return ERROR_INV_PARAMETER;
  if (params.deviationX < 0 || params.deviationY < 0) return SUCCESS;  // transparent
  // Blurred in `out` itself: the engine clears what lies outside its area after.
  out.rgba = in.rgba;
  return BlurImage(run, dx, dy, params.edgeMode, out);
}

std::int32_t RunMorphology(const RunContext& run, const FilterMorphologyParams& params,
                           const FilterImage& in, FilterImage& out) {
  const double rx = params.radiusX * run.sx, ry = params.radiusY * run.sy;
  if (!std::isfinite(rx) || !std::isfinite(ry) || rx > kFilterMaxReachPixels ||
      ry > kFilterMaxReachPixels ||
      (params.op != kMorphologyErode && params.op != kMorphologyDilate))
    return ERROR_INV_PARAMETER;
  const int px = rx > 0 ? static_cast<int>(std::lround(rx)) : 0;
  const int py = ry > 0 ? static_cast<int>(std::lround(ry)) : 0;
  FilterImage work = in;
  const bool dilate = params.op == kMorphologyDilate;
  if (const std::int32_t r = BothAxes(run, work, px > 0, py > 0,
                                      [&](FilterImage& img, bool alongX) {
                                        return MorphRows(run, alongX ? px : py, dilate, img);
                                      });
      r != SUCCESS)
    return r;
  CopyArea(work, out);
  return SUCCESS;
}

std::int32_t RunDropShadow(const RunContext& run, const FilterDropShadowParams& params,
                           const FilterImage& in, FilterImage& out) {
  const double bx = params.deviationX * run.sx, by = params.deviationY * run.sy;
  const double dx = params.dx * run.sx, dy = params.dy * run.sy;
  if (!ValidDeviation(bx) || !ValidDeviation(by) || !std::isfinite(dx) || !std::isfinite(dy) ||
      std::fabs(dx) > kFilterMaxReachPixels || std::fabs(dy) > kFilterMaxReachPixels)
    return ERROR_INV_PARAMETER;
  // The input's alpha, blurred, in the shadow's colour.
  FilterImage shadow = in;
  for (std::size_t i = 0; i < shadow.rgba.size(); i += 4)
    shadow.rgba[i] = shadow.rgba[i + 1] = shadow.rgba[i + 2] = 0;
  if (const std::int32_t r =
          BlurImage(run, std::max(bx, 0.0), std::max(by, 0.0), kFilterEdgeNone, shadow);
      r != SUCCESS)
    return r;
  std::uint8_t colour[4];
  FlatColour(params.flood.colour, params.flood.opacity, out.space, colour);
  const int ox = static_cast<int>(std::lround(dx)), oy = static_cast<int>(std::lround(dy));
  const PixelRect& a = out.area;
  for (int y = a.y0; y < a.y1; ++y) {
    if ((y - a.y0) % kDeadlineRows == kDeadlineRows - 1 && run.Expired()) return ERROR_TIMEOUT;
    for (int x = a.x0; x < a.x1; ++x) {
      const int sx = x - ox, sy = y - oy;
      const int alpha =
          sx >= 0 && sy >= 0 && sx < in.width && sy < in.height ? shadow.At(sx, sy)[3] : 0;
      const std::uint8_t* s = in.At(x, y);
      std::uint8_t* o = out.At(x, y);
      const int keep = 255 - s[3];
      for (int c = 0; c < 4; ++c) {
        const int under = (colour[c] * alpha + 127) / 255;
        o[c] = ClampByte(s[c] + (under * keep + 127) / 255);
      }
    }
  }
  return SUCCESS;
}

}  // namespace VectorKernel::filter
