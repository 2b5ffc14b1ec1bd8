// The primitives that work pixel by pixel (blend, colour matrix, component transfer, composite,
// flood, merge) or move pixels about (convolution, displacement, offset, tile).
#include <array>
#include <cstring>

#include "FilterInternal.h"

namespace VectorKernel::filter {
namespace {

// Runs `pixel(x, y)` over the output's area, checking the deadline every few rows.
template <typename PixelFn>
std::int32_t ForArea(const RunContext& run, const PixelRect& area, PixelFn pixel) {
  // The rows run on the calling thread alone. The deadline is looked at on the 16th, 32nd and so
  // on row of the area, so an area of fewer than 16 rows runs to its end. After a timeout the rows
  // already done stay written in the output.
  for (int y = area.y0; y < area.y1; ++y) {
    if ((y - area.y0) % kDeadlineRows == kDeadlineRows - 1 && run.Expired()) return ERROR_TIMEOUT;
    for (int x = area.x0; x < area.x1; ++x) pixel(x, y);
  }
  return SUCCESS;
}

// ----- Blend modes: B(backdrop, source) on straight colour.

double HardLight(double cb, double cs) {
  // Both halves give cb at cs = 0.5, so there is no jump where the branch changes. With cb = 0.5,
  // a cs of 0.25 darkens to 0.25 and a cs of 0.75 lightens to 0.75.
  return cs <= 0.5 ? cb * 2 * cs : 1 - (1 - cb) * (1 - (2 * cs - 1));
}

double SoftLight(double cb, double cs) {
  if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
  // The cubic takes over from the square root for dark backdrops, where the root is too steep.
  // They meet at cb = 0.25: ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, which is also the root of 0.25.
  const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cb + (2 * cs - 1) * (d - cb);
}

double Separable(std::int32_t mode, double cb, double cs) {
  switch (mode) {
    case kBlendMultiply:
      return cb * cs;
    case kBlendScreen:
      return cb + cs - cb * cs;
    case kBlendDarken:
      return std::min(cb, cs);
    case kBlendLighten:
      return std::max(cb, cs);
    case kBlendOverlay:
      // Overlay is hard light with the arguments swapped, so the backdrop and not the source picks
      // the branch.
      return HardLight(cs, cb);
    case kBlendColorDodge:
      // The order of the tests matters: a black backdrop stays black even under a full source, and
      // only then does cs >= 1 keep the division from a zero divisor. With cb = 0.25 and cs = 0.5
      // the result is 0.5.
      if (cb == 0) return 0;
      return cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
    case kBlendColorBurn:
      // The mirror of dodge: a full backdrop stays full even under a black source, and cs <= 0 is
      // caught before the division. With cb = 0.75 and cs = 0.5 the result is 1 - 0.25 / 0.5 =
      // 0.5.
      if (cb >= 1) return 1;
      return cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
    case kBlendHardLight:
      return HardLight(cb, cs);
    case kBlendSoftLight:
      return SoftLight(cb, cs);
    case kBlendDifference:
      return std::fabs(cb - cs);
    case kBlendExclusion:
      return cb + cs - 2 * cb * cs;
    default:
      return cs;
  }
}

using Rgb = std::array<double, 3>;

// The weights add up to 1, so adding d to all three channels raises the result by exactly d.
// SetLum depends on this.
double Lum(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

// Brings channels back into 0 to 1 by drawing them all towards the luminosity, which therefore
// stays the same. For {1.2, 0.5, 0.5} l is 0.71, and the channels become 1 and about 0.586 twice,
// again 0.71 in sum. l, n and x are taken before the loop because the loop overwrites the
// channels.
Rgb ClipColour(Rgb c) {
  const double l = Lum(c);
  const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    if (n < 0 && l - n > 0) v = l + (v - l) * l / (l - n);
    if (x > 1 && x - l > 0) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}

Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  for (double& v : c) v += d;
  return ClipColour(c);
}

double Sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

// Stretches the channels so that the lowest is 0 and the highest is s, keeping their order. {0.2,
// 0.6, 0.4} with s = 0.2 becomes {0, 0.2, 0.1}.
Rgb SetSat(Rgb c, double s) {
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return c[a] < c[b]; });
  // These are references into c, so the writes below land in the right channels without sorting
  // the colour itself.
  double& lo = c[order[0]];
  double& mid = c[order[1]];
  double& hi = c[order[2]];
  if (hi > lo) {
    // The middle channel must come first: it needs the old lo and hi, which are overwritten next.
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    // A grey has no hue to stretch, and hi - lo would be a zero divisor, so it becomes black and
    // SetLum later lifts it to the wanted grey.
    mid = hi = 0;
  }
  lo = 0;
  return c;
}

// Saturation is set before luminosity, because SetSat shifts the luminosity and SetLum has to have
// the last word on it.
Rgb NonSeparable(std::int32_t mode, const Rgb& cb, const Rgb& cs) {
  switch (mode) {
    case kBlendHue:
      return SetLum(SetSat(cs, Sat(cb)), Lum(cb));
    case kBlendSaturation:
      return SetLum(SetSat(cb, Sat(cs)), Lum(cb));
    case kBlendColor:
      return SetLum(cs, Lum(cb));
    default:  // luminosity
      return SetLum(cb, Lum(cs));
  }
}

void BlendPixel(std::int32_t mode, const std::uint8_t* top, const std::uint8_t* bottom,
                std::uint8_t* out) {
  // The blend formulas need straight colour, while the images hold premultiplied bytes.
  const Straight s = Unpremultiply(top), b = Unpremultiply(bottom);
  const Rgb cs{s.r, s.g, s.b}, cb{b.r, b.g, b.b};
  Rgb mixed;
  if (mode >= kBlendHue && mode <= kBlendLuminosity) {
    mixed = NonSeparable(mode, cb, cs);
  } else {
    for (int c = 0; c < 3; ++c) mixed[static_cast<std::size_t>(c)] = Separable(mode, cb[c], cs[c]);
  }
  // Premultiplied: the source where only it is, the backdrop where only it is, the blend where
  // both are.
  const double as = s.a, ab = b.a;
  for (int c = 0; c < 3; ++c) {
    const auto k = static_cast<std::size_t>(c);
    // Example: screen with cs = 1, cb = 0.5, as = 0.5 and ab = 1 mixes to 1, and the sum is 0 +
    // 0.25 + 0.5 = 0.75, stored as 191. With a transparent source only cb * ab is left, the
    // backdrop as it was.
    out[c] = ToByte((1 - ab) * cs[k] * as + (1 - as) * cb[k] * ab + as * ab * Clamp01(mixed[k]));
  }
  out[3] = ToByte(as + ab - as * ab);
}

// ----- Colour matrices.

using Matrix = std::array<double, 20>;

// Gives four rows of five, one row for each of R, G, B and A: the weights of the four input
// channels, then a constant on the 0 to 1 scale.
Matrix ColourMatrixOf(const FilterColorMatrixParams& params) {
  Matrix m{};
  const double* v = params.values;
  switch (params.type) {
    case kColorMatrixSaturate: {
      const double s = Clamp01(v[0]);
      // At s = 1 this is the identity. At s = 0 the three colour rows are all 0.213, 0.715, 0.072,
      // which gives grey.
      m = {0.213 + 0.787 * s,
           0.715 - 0.715 * s,
           0.072 - 0.072 * s,
           0,
           0,
           0.213 - 0.213 * s,
           0.715 + 0.285 * s,
           0.072 - 0.072 * s,
           0,
           0,
           0.213 - 0.213 * s,
           0.715 - 0.715 * s,
           0.072 + 0.928 * s,
           0,
           0,
           0,
           0,
           0,
           1,
           0};
      break;
    }
    case kColorMatrixHueRotate: {
      const double t = v[0] * 3.14159265358979323846 / 180;
      const double cs = std::cos(t), sn = std::sin(t);
      // Each colour row adds up to 1 at any angle, as its cosine terms and its sine terms each
      // cancel out, so greys keep their value. At angle 0 the matrix is the identity.
      m = {0.213 + cs * 0.787 - sn * 0.213,
           0.715 - cs * 0.715 - sn * 0.715,
           0.072 - cs * 0.072 + sn * 0.928,
           0,
           0,
           0.213 - cs * 0.213 + sn * 0.143,
           0.715 + cs * 0.285 + sn * 0.140,
           0.072 - cs * 0.072 - sn * 0.283,
           0,
           0,
           0.213 - cs * 0.213 - sn * 0.787,
           0.715 - cs * 0.715 + sn * 0.715,
           0.072 + cs * 0.928 + sn * 0.072,
           0,
           0,
           0,
           0,
           0,
           1,
           0};
      break;
    }
    case kColorMatrixLuminanceToAlpha:
      // Only the alpha row is filled. The colour rows keep the zeros from the initialiser, so the
      // result is black with the luminance as its alpha.
      m[15] = 0.2125;
      m[16] = 0.7154;
      m[17] = 0.0721;
      break;
    default:
      for (int i = 0; i < 20; ++i) m[static_cast<std::size_t>(i)] = std::isfinite(v[i]) ? v[i] : 0;
      break;
  }
  return m;
}

// ----- Component transfer.

double Transfer(const FilterTransferFunction& f, double c) {
  const int n = f.tableCount;
  switch (f.type) {
    case kTransferTable: {
      if (n < 1 || !f.tableValues) return c;
      if (n == 1) return f.tableValues[0];
      // The cap at n - 2 keeps k + 1 inside the table when c is 1. With n = 3, c = 1 gives k = 1
      // and a remainder of 1, which is the last entry exactly; c = 0.75 gives k = 1 and lands
      // halfway between entries 1 and 2.
      const int k = std::min(n - 2, static_cast<int>(std::floor(c * (n - 1))));
      const double v0 = f.tableValues[k], v1 = f.tableValues[k + 1];
      return v0 + (c * (n - 1) - k) * (v1 - v0);
    }
    case kTransferDiscrete: {
      if (n < 1 || !f.tableValues) return c;
      // Without the cap c = 1 would give k = n, one past the end. With n = 2, values below 0.5
      // take entry 0 and the rest entry 1.
      const int k = std::min(n - 1, static_cast<int>(std::floor(c * n)));
      return f.tableValues[k];
    }
    case kTransferLinear:
      return f.slope * c + f.intercept;
    case kTransferGamma:
      return f.amplitude * std::pow(c, f.exponent) + f.offset;
    default:
      return c;
  }
}

// An empty table passes even with a null pointer, since Transfer then returns its input unchanged.
// A table with entries must have its pointer.
bool ValidTransfer(const FilterTransferFunction& f) {
  if (f.type < kTransferIdentity || f.type > kTransferGamma) return false;
  if (f.type == kTransferTable || f.type == kTransferDiscrete)
    return f.tableCount >= 0 && f.tableCount <= kFilterMaxTableValues &&
           (f.tableCount == 0 || f.tableValues);
  return true;
}

// A channel has only 256 possible values, so the function is worked out once for each and the
// pixels just look it up.
std::array<std::uint8_t, 256> TransferTable(const FilterTransferFunction& f) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const double v = Transfer(f, i / 255.0);
    // A result can be infinite, such as a gamma with a negative exponent at input 0; it is stored
    // as 0 because ToByte needs a finite number.
    table[static_cast<std::size_t>(i)] = std::isfinite(v) ? ToByte(v) : 0;
  }
  return table;
}

// ----- Convolution.

int EdgeIndex(int i, int n, std::int32_t edgeMode) {
  // Maps a coordinate that may lie off the image to one on it, or to -1 when the pixel is to be
  // skipped. With n = 5, -2 becomes 0 when duplicating and 3 when wrapping.
  if (i >= 0 && i < n) return i;
  if (edgeMode == kFilterEdgeDuplicate) return std::clamp(i, 0, n - 1);
  // The remainder of a negative number is negative or zero in C++, hence the added n and the
  // second remainder.
  if (edgeMode == kFilterEdgeWrap) return ((i % n) + n) % n;
  return -1;
}

}  // namespace

std::int32_t RunBlend(const RunContext& run, const FilterBlendParams& params,
                      const FilterImage& top, const FilterImage& bottom, FilterImage& out) {
  if (params.mode < kBlendNormal || params.mode > kBlendLuminosity) return ERROR_INV_PARAMETER;
  return ForArea(run, out.area, [&](int x, int y) {
    BlendPixel(params.mode, top.At(x, y), bottom.At(x, y), out.At(x, y));
  });
}

std::int32_t RunColorMatrix(const RunContext& run, const FilterColorMatrixParams& params,
                            const FilterImage& in, FilterImage& out) {
  if (params.type < kColorMatrixMatrix || params.type > kColorMatrixLuminanceToAlpha)
    return ERROR_INV_PARAMETER;
  const Matrix m = ColourMatrixOf(params);
  return ForArea(run, out.area, [&](int x, int y) {
    const Straight s = Unpremultiply(in.At(x, y));
    const double c[4] = {s.r, s.g, s.b, s.a};
    double r[4];
    for (int row = 0; row < 4; ++row) {
      const double* k = &m[static_cast<std::size_t>(row) * 5];
      r[row] = k[0] * c[0] + k[1] * c[1] + k[2] * c[2] + k[3] * c[3] + k[4];
    }
    StorePremultiplied(Straight{r[0], r[1], r[2], r[3]}, out.At(x, y));
  });
}

std::int32_t RunComponentTransfer(const RunContext& run,
                                  const FilterComponentTransferParams& params,
                                  const FilterImage& in, FilterImage& out) {
  const FilterTransferFunction* functions[4] = {&params.r, &params.g, &params.b, &params.a};
  std::array<std::array<std::uint8_t, 256>, 4> tables;
  for (int c = 0; c < 4; ++c) {
    if (!ValidTransfer(*functions[c])) return ERROR_INV_PARAMETER;
    tables[static_cast<std::size_t>(c)] = TransferTable(*functions[c]);
  }
  return ForArea(run, out.area, [&](int x, int y) {
    const std::uint8_t* p = in.At(x, y);
    std::uint8_t straight[4] = {0, 0, 0, p[3]};
    // For a transparent pixel the loop does not run, which avoids dividing by zero and leaves the
    // colour at 0. Otherwise the division rounds to nearest: 64 at alpha 128 becomes 16384 / 128 =
    // 128.
    for (int c = 0; c < 3 && p[3]; ++c)
      straight[c] = static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + p[3] / 2) / p[3]));
    std::uint8_t* o = out.At(x, y);
    // Colour is premultiplied again with the new alpha, not the old one, so the alpha table has to
    // be read first.
    const int a = tables[3][straight[3]];
    for (int c = 0; c < 3; ++c)
      o[c] = static_cast<std::uint8_t>(
          (tables[static_cast<std::size_t>(c)][straight[c]] * a + 127) / 255);
    o[3] = static_cast<std::uint8_t>(a);
  });
}

std::int32_t RunComposite(const RunContext& run, const FilterCompositeParams& params,
                          const FilterImage& in, const FilterImage& in2, FilterImage& out) {
  if (params.op < kCompositeOver || params.op > kCompositeLighter) return ERROR_INV_PARAMETER;
  const double k1 = params.k1, k2 = params.k2, k3 = params.k3, k4 = params.k4;
  if (params.op == kCompositeArithmetic &&
      !(std::isfinite(k1) && std::isfinite(k2) && std::isfinite(k3) && std::isfinite(k4)))
    return ERROR_INV_PARAMETER;
  return ForArea(run, out.area, [&](int x, int y) {
    const std::uint8_t* a = in.At(x, y);
    const std::uint8_t* b = in2.At(x, y);
    std::uint8_t* o = out.At(x, y);
    const double aa = a[3] / 255.0, ab = b[3] / 255.0;
    // Lighter changes neither share and so adds the two inputs; ToByte caps the sum.
    double fa = 1, fb = 1;  // the share of each input that shows
    switch (params.op) {
      case kCompositeOver:
        fb = 1 - aa;
        break;
      case kCompositeIn:
        fa = ab;
        fb = 0;
        break;
      case kCompositeOut:
        fa = 1 - ab;
        fb = 0;
        break;
      case kCompositeAtop:
        fa = ab;
        fb = 1 - aa;
        break;
      case kCompositeXor:
        fa = 1 - ab;
        fb = 1 - aa;
        break;
      default:
        break;
    }
    if (params.op == kCompositeArithmetic) {
      double r[4];
      for (int c = 0; c < 4; ++c) {
        const double i1 = a[c] / 255.0, i2 = b[c] / 255.0;
        r[c] = Clamp01(k1 * i1 * i2 + k2 * i1 + k3 * i2 + k4);
      }
      // A premultiplied channel may not exceed its alpha, and the arithmetic can break that, so
      // colour is capped by the resulting alpha: 0.9 with an alpha of 0.6 is stored as 0.6.
      for (int c = 0; c < 3; ++c) o[c] = ToByte(std::min(r[c], r[3]));
      o[3] = ToByte(r[3]);
      return;
    }
    // Both inputs are premultiplied, so one formula serves colour and alpha alike. Over with
    // alphas 128 and 255 gives 128 + 127 = 255.
    for (int c = 0; c < 4; ++c) o[c] = ToByte(a[c] / 255.0 * fa + b[c] / 255.0 * fb);
  });
}

std::int32_t RunConvolve(const RunContext& run, const FilterConvolveParams& params,
                         const FilterImage& in, FilterImage& out) {
  const FilterConvolveParams& p = params;
  if (p.orderX < 1 || p.orderY < 1 || p.orderX > kFilterMaxConvolveOrder ||
      p.orderY > kFilterMaxConvolveOrder || p.targetX < 0 || p.targetX >= p.orderX ||
      p.targetY < 0 || p.targetY >= p.orderY || !p.kernel || p.edgeMode < kFilterEdgeDuplicate ||
      p.edgeMode > kFilterEdgeNone || !std::isfinite(p.divisor) || !std::isfinite(p.bias))
    return ERROR_INV_PARAMETER;
  double sum = 0;
  for (int i = 0; i < p.orderX * p.orderY; ++i) {
    if (!std::isfinite(p.kernel[i])) return ERROR_INV_PARAMETER;
    sum += p.kernel[i];
  }
  // A divisor of 0 stands for the sum of the kernel, and a kernel that sums to 0, as edge
  // detectors do, is divided by 1.
  const double divisor = p.divisor != 0 ? p.divisor : (sum != 0 ? sum : 1);
  const bool keepAlpha = p.preserveAlpha != 0;
  const PixelRect& area = out.area;
  const auto pixel = [&](int x, int y) {
    double acc[4] = {0, 0, 0, 0};
    for (int i = 0; i < p.orderY; ++i) {
      const int sy = EdgeIndex(y - p.targetY + i, in.height, p.edgeMode);
      // A skipped pixel counts as transparent black: the divisor is not reduced for it, so results
      // fade towards the edge of the image.
      if (sy < 0) continue;
      for (int j = 0; j < p.orderX; ++j) {
        const int sx = EdgeIndex(x - p.targetX + j, in.width, p.edgeMode);
        if (sx < 0) continue;
        // Turned by half a turn: the kernel's last cell weighs the first pixel.
        const double k = p.kernel[(p.orderY - 1 - i) * p.orderX + (p.orderX - 1 - j)];
        const std::uint8_t* s = in.At(sx, sy);
        // When alpha is kept, the colours are summed straight, so that neighbours' alphas do not
        // weigh on them; alpha comes from the centre pixel further down.
        if (keepAlpha) {
          const Straight c = Unpremultiply(s);
          acc[0] += c.r * k;
          acc[1] += c.g * k;
          acc[2] += c.b * k;
        } else {
          for (int c = 0; c < 4; ++c) acc[c] += s[c] / 255.0 * k;
        }
      }
    }
    std::uint8_t* o = out.At(x, y);
    if (keepAlpha) {
      const double a = in.At(x, y)[3] / 255.0;
      StorePremultiplied(Straight{acc[0] / divisor + p.bias, acc[1] / divisor + p.bias,
                                  acc[2] / divisor + p.bias, a},
                         o);
      return;
    }
    // Alpha is settled first because it is the upper limit of the premultiplied colours.
    const double a = Clamp01(acc[3] / divisor + p.bias);
    for (int c = 0; c < 3; ++c) o[c] = ToByte(std::min(a, acc[c] / divisor + p.bias));
    o[3] = ToByte(a);
  };
  // Each output pixel reads the input only: rows can be shared among threads.
  return ParallelRows(run, area.y0, area.y1, std::int64_t{area.x1 - area.x0} * p.orderX * p.orderY,
                      [&](int y0, int y1) {
                        for (int y = y0; y < y1; ++y)
                          for (int x = area.x0; x < area.x1; ++x) pixel(x, y);
                      });
}

std::int32_t RunDisplacement(const RunContext& run, const FilterDisplacementParams& params,
                             const FilterImage& in, const FilterImage& map, FilterImage& out) {
  const FilterDisplacementParams& p = params;
  // The channel numbers index the array of four below, so their range must be checked here. The
  // reach is tested in grid pixels, after scaling.
  if (!std::isfinite(p.scale) ||
      std::fabs(p.scale) * std::max(run.sx, run.sy) > kFilterMaxReachPixels ||
      p.xChannel < kFilterChannelR || p.xChannel > kFilterChannelA ||
      p.yChannel < kFilterChannelR || p.yChannel > kFilterChannelA)
    return ERROR_INV_PARAMETER;
  const double scaleX = p.scale * run.sx, scaleY = p.scale * run.sy;
  return ForArea(run, out.area, [&](int x, int y) {
    // A channel value of 0.5 means no shift. With scaleX = 20 and x = 5, a value of 1 reads column
    // 15, while 0, as from a transparent map pixel, reads column -5.
    const Straight m = Unpremultiply(map.At(x, y));
    const double channels[4] = {m.r, m.g, m.b, m.a};
    // Pixel centres moved, then the pixel they land in.
    const double sx = std::floor(x + 0.5 + scaleX * (channels[p.xChannel] - 0.5));
    const double sy = std::floor(y + 0.5 + scaleY * (channels[p.yChannel] - 0.5));
    // Tested while still floating point, before the casts to int. A pixel that reads from outside
    // the input keeps the transparency out was allocated with.
    if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height) return;
    std::memcpy(out.At(x, y), in.At(static_cast<int>(sx), static_cast<int>(sy)), 4);
  });
}

std::int32_t RunFlood(const RunContext& run, const FilterFloodParams& params, FilterImage& out) {
  std::uint8_t px[4];
  FlatColour(params.colour, params.opacity, out.space, px);
  return ForArea(run, out.area, [&](int x, int y) { std::memcpy(out.At(x, y), px, 4); });
}

std::int32_t RunMerge(const RunContext& run, const std::vector<const FilterImage*>& inputs,
                      FilterImage& out) {
  return ForArea(run, out.area, [&](int x, int y) {
    std::uint8_t* o = out.At(x, y);
    // Layers are laid down in list order, the last on top. As out starts transparent, the first
    // layer is copied as it is, and an empty list leaves it transparent.
    for (const FilterImage* layer : inputs) {
      const std::uint8_t* s = layer->At(x, y);
      const int keep = 255 - s[3];
      // What lies below is kept in proportion to the layer's transparency. A layer byte of 100
      // with alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200.
      for (int c = 0; c < 4; ++c) o[c] = ClampByte(s[c] + (o[c] * keep + 127) / 255);
    }
  });
}

std::int32_t RunOffset(const RunContext& run, const FilterOffsetParams& params,
                       const FilterImage& in, FilterImage& out) {
  const double dx = params.dx * run.sx, dy = params.dy * run.sy;
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > kFilterMaxReachPixels ||
      std::fabs(dy) > kFilterMaxReachPixels)
    return ERROR_INV_PARAMETER;
  // The shift is rounded to whole pixels, so pixels are copied and never resampled: 2.5 becomes 3
  // and -2.5 becomes -3. The limit above keeps the values within reach of an int.
  const int ox = static_cast<int>(std::lround(dx)), oy = static_cast<int>(std::lround(dy));
  return ForArea(run, out.area, [&](int x, int y) {
    const int sx = x - ox, sy = y - oy;
    if (sx >= 0 && sy >= 0 && sx < in.width && sy < in.height)
      std::memcpy(out.At(x, y), in.At(sx, sy), 4);
  });
}

std::int32_t RunTile(const RunContext& run, const FilterImage& in, FilterImage& out) {
  const PixelRect tile = in.area;
  // An empty tile would make w or h unfit as a divisor below; the output is left transparent and
  // that counts as success.
  if (tile.Empty()) return SUCCESS;
  const int w = tile.x1 - tile.x0, h = tile.y1 - tile.y0;
  return ForArea(run, out.area, [&](int x, int y) {
    // The second remainder handles pixels left of the tile. With x0 = 10 and w = 4, x = 8 gives
    // -2, then 2, and reads column 12.
    const int sx = tile.x0 + ((x - tile.x0) % w + w) % w;
    const int sy = tile.y0 + ((y - tile.y0) % h + h) % h;
    std::memcpy(out.At(x, y), in.At(sx, sy), 4);
  });
}

}  // namespace VectorKernel::filter
