// feTurbulence: the lattice noise published with SVG 1.1, so that the same seed gives the same
// picture as other renderers. The lattice and its gradients are made from the seed by a
// Park-Miller generator; each channel sums octaves of gradient noise, optionally stitched so
// that the tile's opposite edges meet.
#include <array>

#include "FilterInternal.h"

namespace VectorKernel::filter {
namespace {

// A power of two, so masking with kLatticeMask gives the remainder by 256, for negative numbers
// too.
constexpr int kLattice = 0x100;
constexpr int kLatticeMask = 0xff;
constexpr int kPerlinOffset = 0x1000;

constexpr long kRandM = 2147483647;  // 2^31 - 1
constexpr long kRandA = 16807;
constexpr long kRandQ = 127773;  // m / a
constexpr long kRandR = 2836;    // m % a

// Brings any seed into 1 to kRandM - 1: 0 becomes 1, -5 becomes 6. Zero must not get through,
// because NextRandom turns it into kRandM and then returns kRandM for ever.
long SetupSeed(long seed) {
  if (seed <= 0) seed = -(seed % (kRandM - 1)) + 1;
  if (seed > kRandM - 1) seed = kRandM - 1;
  return seed;
}

long NextRandom(long seed) {
  // Gives kRandA * seed modulo kRandM without forming the full product, so a 32-bit long is
  // enough. Seed 127773 gives 0 - 2836, and adding kRandM makes it 2147480811.
  long result = kRandA * (seed % kRandQ) - kRandR * (seed / kRandQ);
  if (result <= 0) result += kRandM;
  return result;
}

// Tile size in lattice cells, and the tile's far edges in cells with kPerlinOffset already added.
struct Stitch {
  int width = 0, height = 0;
  int wrapX = 0, wrapY = 0;
};

// The tables are filled by the constructor and only read afterwards, so one object can serve all
// the row threads.
class Noise {
 public:
  explicit Noise(long seed) {
    seed = SetupSeed(seed);
    int i = 0;
    // A single random sequence runs through the channels, their gradients and then the shuffle.
    // Changing the order or number of draws changes the picture for every seed.
    for (int k = 0; k < 4; ++k) {
      for (i = 0; i < kLattice; ++i) {
        lattice_[static_cast<std::size_t>(i)] = i;
        auto& g = gradient_[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
        for (int j = 0; j < 2; ++j) {
          seed = NextRandom(seed);
          // Gives a component from -1 to 255/256: a remainder of 384 becomes (384 - 256) / 256 =
          // 0.5.
          g[static_cast<std::size_t>(j)] =
              static_cast<double>((seed % (kLattice + kLattice)) - kLattice) / kLattice;
        }
        const double s = std::sqrt(g[0] * g[0] + g[1] * g[1]);
        g[0] /= s;
        g[1] /= s;
      }
    }
    // The loops above leave i at 256, so this swaps entries 255 down to 1, each with a random
    // partner; entry 0 moves only as a partner.
    while (--i) {
      const int k = lattice_[static_cast<std::size_t>(i)];
      seed = NextRandom(seed);
      const int j = static_cast<int>(seed % kLattice);
      lattice_[static_cast<std::size_t>(i)] = lattice_[static_cast<std::size_t>(j)];
      lattice_[static_cast<std::size_t>(j)] = k;
    }
    // Repeats the start of both tables past their end, so that a lattice value plus a row, at most
    // 255 + 255 = 510, needs no further mask.
    for (i = 0; i < kLattice + 2; ++i) {
      lattice_[static_cast<std::size_t>(kLattice + i)] = lattice_[static_cast<std::size_t>(i)];
      for (int k = 0; k < 4; ++k)
        gradient_[static_cast<std::size_t>(k)][static_cast<std::size_t>(kLattice + i)] =
            gradient_[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
    }
  }

  double Noise2(int channel, double vx, double vy, const Stitch* stitch) const {
    const double tx = vx + kPerlinOffset, ty = vy + kPerlinOffset;
    int bx0 = static_cast<int>(tx) & kLatticeMask, bx1 = (bx0 + 1) & kLatticeMask;
    int by0 = static_cast<int>(ty) & kLatticeMask, by1 = (by0 + 1) & kLatticeMask;
    const double rx0 = tx - static_cast<int>(tx), rx1 = rx0 - 1;
    const double ry0 = ty - static_cast<int>(ty), ry1 = ry0 - 1;
    if (stitch) {
      if (bx0 >= stitch->wrapX) bx0 -= stitch->width;
      if (bx1 >= stitch->wrapX) bx1 -= stitch->width;
      if (by0 >= stitch->wrapY) by0 -= stitch->height;
      if (by1 >= stitch->wrapY) by1 -= stitch->height;
    }
    bx0 &= kLatticeMask;
    bx1 &= kLatticeMask;
    by0 &= kLatticeMask;
    by1 &= kLatticeMask;
    // The column is looked up first, then its value plus the row is looked up again, which gives
    // each of the cell's four corners a repeatable gradient number.
    const int i = Lattice(bx0), j = Lattice(bx1);
    const int b00 = Lattice(i + by0), b10 = Lattice(j + by0);
    const int b01 = Lattice(i + by1), b11 = Lattice(j + by1);
    const double sx = SCurve(rx0), sy = SCurve(ry0);
    const auto& g = gradient_[static_cast<std::size_t>(channel)];
    // Gradient times the offset from the corner to the point. It is 0 at the corner itself, so the
    // noise vanishes at whole lattice points.
    const auto dot = [&](int b, double rx, double ry) {
      const auto& q = g[static_cast<std::size_t>(b)];
      return rx * q[0] + ry * q[1];
    };
    const double a = Lerp(sx, dot(b00, rx0, ry0), dot(b10, rx1, ry0));
    const double b = Lerp(sx, dot(b01, rx0, ry1), dot(b11, rx1, ry1));
    return Lerp(sy, a, b);
  }

 private:
  // Its slope is 0 at both 0 and 1, so neighbouring cells join without a crease; 0.25 gives
  // 0.15625.
  static double SCurve(double t) { return t * t * (3. - 2. * t); }
  static double Lerp(double t, double a, double b) { return a + t * (b - a); }
  int Lattice(int i) const { return lattice_[static_cast<std::size_t>(i)]; }

  std::array<int, kLattice + kLattice + 2> lattice_{};
  std::array<std::array<std::array<double, 2>, kLattice + kLattice + 2>, 4> gradient_{};
};

struct TurbulenceSetup {
  double frequencyX, frequencyY;
  bool stitching;
  Stitch stitch;
};

// Stitching rounds the frequencies so that a whole number of lattice cells fits the tile.
TurbulenceSetup Setup(const FilterTurbulenceParams& p, double tileX, double tileY, double tileWidth,
                      double tileHeight) {
  TurbulenceSetup s{p.baseFrequencyX, p.baseFrequencyY, p.stitchTiles != 0, {}};
  if (!s.stitching) return s;
  // Picks whichever neighbour is nearer by ratio. For length 100, 0.033 lies between 0.03 and 0.04
  // and becomes 0.03. Below one cell lo is 0, so hi is taken: 0.004 becomes 0.01.
  const auto fit = [](double frequency, double length) {
    if (frequency == 0 || !(length > 0)) return frequency;
    const double lo = std::floor(length * frequency) / length;
    const double hi = std::ceil(length * frequency) / length;
    return lo > 0 && frequency / lo < hi / frequency ? lo : hi;
  };
  s.frequencyX = fit(s.frequencyX, tileWidth);
  s.frequencyY = fit(s.frequencyY, tileHeight);
  // The product is a whole number but for rounding error; adding 0.5 keeps the cast from dropping
  // 2.9999 to 2.
  s.stitch.width = static_cast<int>(tileWidth * s.frequencyX + 0.5);
  s.stitch.wrapX = static_cast<int>(tileX * s.frequencyX + kPerlinOffset + s.stitch.width);
  s.stitch.height = static_cast<int>(tileHeight * s.frequencyY + 0.5);
  s.stitch.wrapY = static_cast<int>(tileY * s.frequencyY + kPerlinOffset + s.stitch.height);
  return s;
}

double Turbulence(const Noise& noise, int channel, double px, double py,
                  const TurbulenceSetup& setup, int octaves, bool fractal) {
  // A copy, because the octaves change it while the setup is shared by all pixels and threads.
  Stitch stitch = setup.stitch;
  const Stitch* stitching = setup.stitching ? &stitch : nullptr;
  double sum = 0;
  double vx = px * setup.frequencyX, vy = py * setup.frequencyY;
  double ratio = 1;
  for (int octave = 0; octave < octaves; ++octave) {
    const double n = noise.Noise2(channel, vx, vy, stitching);
    // Octaves weigh 1, 1/2, 1/4 and so on. Fractal noise keeps the sign; turbulence folds each
    // octave to its absolute value before summing.
    sum += (fractal ? n : std::fabs(n)) / ratio;
    vx *= 2;
    vy *= 2;
    ratio *= 2;
    if (stitching) {
      // Each octave doubles the lattice, and with it where the tile wraps.
      stitch.width *= 2;
      // Doubling also doubles the offset held in the value, so one offset is taken off again: 4106
      // becomes 8212 - 4096 = 4116.
      stitch.wrapX = 2 * stitch.wrapX - kPerlinOffset;
      stitch.height *= 2;
      stitch.wrapY = 2 * stitch.wrapY - kPerlinOffset;
    }
  }
  return sum;
}

}  // namespace

std::int32_t RunTurbulence(const RunContext& run, const FilterTurbulenceParams& params,
                           const GridRect& tile, FilterImage& out) {
  const FilterTurbulenceParams& p = params;
  // Finiteness is tested first because a NaN would pass the comparisons with 0.
  if (!std::isfinite(p.baseFrequencyX) || !std::isfinite(p.baseFrequencyY) ||
      p.baseFrequencyX < 0 || p.baseFrequencyY < 0 || p.numOctaves < 0 ||
      p.numOctaves > kFilterMaxOctaves ||
      (p.type != kTurbulenceFractalNoise && p.type != kTurbulenceTurbulence))
    return ERROR_INV_PARAMETER;
  const Noise noise(p.seed);
  // The noise lives in user space: the tile and every pixel are taken back there.
  const double tileX = (tile.x0 - run.tx) / run.sx, tileY = (tile.y0 - run.ty) / run.sy;
  const TurbulenceSetup setup =
      Setup(p, tileX, tileY, (tile.x1 - tile.x0) / run.sx, (tile.y1 - tile.y0) / run.sy);
  const bool fractal = p.type == kTurbulenceFractalNoise;
  const PixelRect& a = out.area;
  // Every pixel is the noise at its own point: rows can be shared among threads. An octave of
  // noise costs about what sixteen blurred pixels do.
  return ParallelRows(run, a.y0, a.y1, std::int64_t{a.x1 - a.x0} * 16 * std::max(1, p.numOctaves),
                      [&](int y0, int y1) {
                        for (int y = y0; y < y1; ++y) {
                          // The pixel's whole coordinate is used, with no half pixel added: with
                          // ty 10 and sy 2, row 13 is sampled at 1.5.
                          const double uy = (y - run.ty) / run.sy;
                          for (int x = a.x0; x < a.x1; ++x) {
                            const double ux = (x - run.tx) / run.sx;
                            double c[4];
                            for (int ch = 0; ch < 4; ++ch) {
                              const double t =
                                  Turbulence(noise, ch, ux, uy, setup, p.numOctaves, fractal);
                              // Moves signed noise to around one half: -0.2 becomes 0.4. With no
                              // octaves the sum is 0, so fractal noise gives 0.5 in all four
                              // channels and turbulence gives 0.
                              c[ch] = fractal ? (t + 1) / 2 : t;
                            }
                            // Alpha is noise like the colours, so the four values are
                            // unpremultiplied and must be multiplied on storing.
                            StorePremultiplied(Straight{c[0], c[1], c[2], c[3]}, out.At(x, y));
                          }
                        }
                      });
}

}  // namespace VectorKernel::filter
