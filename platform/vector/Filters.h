#pragma once
// Filter effects: a chain of image operations run on the pixels of what an object or group draws
// (its source graphic), whose result is painted in its place.
//
// A filter record holds numbers the kernel can use as they are: the builder resolves the units a
// drawing gave (fractions of the object's bounding box, user-space lengths, percentages) into
// lengths of user space, the space the filtered object is drawn in, and hands the kernel the
// matrix from user space to device pixels. The engine works on a pixel grid that covers the
// filter region (GetFilterGrid): user space scaled to device resolution, and, when the matrix
// neither turns nor skews nor flips, device space itself, so that the result lands on whole
// device pixels. Lengths in user units (deviations, offsets, radii, light positions) are scaled
// into the grid by the matrix's x and y scale.
//
// Images between primitives are premultiplied 8-bit ARGB, in sRGB or linearRGB as each primitive
// asks (converted through lookup tables), transparent outside each primitive's subregion.
//
// Colours are 0x00BBGGRR in sRGB, with their opacity (0 to 1) beside them.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "Deadline.h"
#include "VectorRecords.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VectorKernel {

// The name of `value` in `names`, a table of an enumeration's names as a drawing writes them
// indexed by value (the k*Names tables below); `fallback` for a value beyond the table.
template <std::size_t N>
constexpr const char* FilterValueName(const char* const (&names)[N], std::int32_t value,
                                      const char* fallback) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : fallback;
}

// ---------------------------------------------------------------------------------------------
// Bounds: a filter beyond them is refused with ERROR_INV_PARAMETER before any work.

inline constexpr std::int32_t kFilterMaxPrimitives = 200;
inline constexpr std::int32_t kFilterMaxMergeInputs = 200;
inline constexpr std::int32_t kFilterMaxConvolveOrder = 25;  // each of orderX, orderY
inline constexpr std::int32_t kFilterMaxTableValues = 1024;  // component transfer tables
inline constexpr std::int32_t kFilterMaxOctaves = 24;        // turbulence numOctaves
// Morphology radii, blur deviations times three, offsets and displacement scales beyond this
// many grid pixels are refused: they cannot show anything a smaller filter region would not.
inline constexpr double kFilterMaxReachPixels = 16384;
// The grid is refused (ERROR_NO_MEMORY) beyond kMaxBitmapPixels pixels or this many a side.
inline constexpr std::int32_t kFilterMaxGridSide = 32767;

// ---------------------------------------------------------------------------------------------
// Primitive kinds.

inline constexpr std::int32_t kFilterBlend = 1;
inline constexpr std::int32_t kFilterColorMatrix = 2;
inline constexpr std::int32_t kFilterComponentTransfer = 3;
inline constexpr std::int32_t kFilterComposite = 4;
inline constexpr std::int32_t kFilterConvolveMatrix = 5;
inline constexpr std::int32_t kFilterDiffuseLighting = 6;
inline constexpr std::int32_t kFilterDisplacementMap = 7;
inline constexpr std::int32_t kFilterFlood = 8;
inline constexpr std::int32_t kFilterGaussianBlur = 9;
inline constexpr std::int32_t kFilterImage = 10;
inline constexpr std::int32_t kFilterMerge = 11;
inline constexpr std::int32_t kFilterMorphology = 12;
inline constexpr std::int32_t kFilterOffset = 13;
inline constexpr std::int32_t kFilterSpecularLighting = 14;
inline constexpr std::int32_t kFilterTile = 15;
inline constexpr std::int32_t kFilterTurbulence = 16;
inline constexpr std::int32_t kFilterDropShadow = 17;

// The kind's name, the element a drawing writes for it; null for a value that is no kind.
inline const char* FilterKindName(std::int32_t kind) {
  static constexpr const char* kNames[] = {nullptr,
                                           "feBlend",
                                           "feColorMatrix",
                                           "feComponentTransfer",
                                           "feComposite",
                                           "feConvolveMatrix",
                                           "feDiffuseLighting",
                                           "feDisplacementMap",
                                           "feFlood",
                                           "feGaussianBlur",
                                           "feImage",
                                           "feMerge",
                                           "feMorphology",
                                           "feOffset",
                                           "feSpecularLighting",
                                           "feTile",
                                           "feTurbulence",
                                           "feDropShadow"};
  static_assert(sizeof kNames / sizeof *kNames == kFilterDropShadow + 1);
  return kind >= kFilterBlend && kind <= kFilterDropShadow ? kNames[kind] : nullptr;
}

// Inputs. A value of 1 or more names the result slot an earlier primitive wrote (its `result`);
// a slot no earlier primitive wrote reads as the previous result. The previous result of the
// first primitive is the source graphic.
inline constexpr std::int32_t kFilterInPrevious = 0;
inline constexpr std::int32_t kFilterInSourceGraphic = -1;
inline constexpr std::int32_t kFilterInSourceAlpha = -2;
inline constexpr std::int32_t kFilterInBackgroundImage = -3;  // transparent: no background kept
inline constexpr std::int32_t kFilterInBackgroundAlpha = -4;  // transparent
inline constexpr std::int32_t kFilterInFillPaint = -5;        // FilterRecord::fillPaint, flat
inline constexpr std::int32_t kFilterInStrokePaint = -6;      // FilterRecord::strokePaint, flat

// The standard input's name, as a drawing writes it (kFilterInSourceGraphic to
// kFilterInStrokePaint); null for any other input.
inline const char* FilterStandardInputName(std::int32_t input) {
  static constexpr const char* kNames[] = {"SourceGraphic",   "SourceAlpha", "BackgroundImage",
                                           "BackgroundAlpha", "FillPaint",   "StrokePaint"};
  return input <= kFilterInSourceGraphic && input >= kFilterInStrokePaint ? kNames[-1 - input]
                                                                          : nullptr;
}

// color-interpolation-filters.
inline constexpr std::int32_t kFilterLinearRGB = 0;
inline constexpr std::int32_t kFilterSRGB = 1;
inline constexpr const char* const kFilterInterpolationNames[] = {"linearRGB", "sRGB"};
static_assert(std::size(kFilterInterpolationNames) == kFilterSRGB + 1);

// Which of a primitive's subregion fields were given; the others take their default: the union
// of the subregions of the primitive's inputs when all of them are earlier results, else (a
// standard input, no input at all, or feTile) the filter region.
inline constexpr std::int32_t kFilterSubregionX = 0x1;
inline constexpr std::int32_t kFilterSubregionY = 0x2;
inline constexpr std::int32_t kFilterSubregionWidth = 0x4;
inline constexpr std::int32_t kFilterSubregionHeight = 0x8;

// Edge modes of feConvolveMatrix and feGaussianBlur: what is read beyond the input's edges.
inline constexpr std::int32_t kFilterEdgeDuplicate = 0;
inline constexpr std::int32_t kFilterEdgeWrap = 1;
inline constexpr std::int32_t kFilterEdgeNone = 2;  // transparent
inline constexpr const char* const kFilterEdgeNames[] = {"duplicate", "wrap", "none"};
static_assert(std::size(kFilterEdgeNames) == kFilterEdgeNone + 1);

// Channels, for feDisplacementMap.
inline constexpr std::int32_t kFilterChannelR = 0;
inline constexpr std::int32_t kFilterChannelG = 1;
inline constexpr std::int32_t kFilterChannelB = 2;
inline constexpr std::int32_t kFilterChannelA = 3;
inline constexpr const char* const kFilterChannelNames[] = {"R", "G", "B", "A"};
static_assert(std::size(kFilterChannelNames) == kFilterChannelA + 1);

// ---------------------------------------------------------------------------------------------
// Parameters, one struct per kind; a primitive reads only its own kind's.

// feBlend: `in` is drawn onto `in2` with the mode.
inline constexpr std::int32_t kBlendNormal = 0;
inline constexpr std::int32_t kBlendMultiply = 1;
inline constexpr std::int32_t kBlendScreen = 2;
inline constexpr std::int32_t kBlendDarken = 3;
inline constexpr std::int32_t kBlendLighten = 4;
inline constexpr std::int32_t kBlendOverlay = 5;
inline constexpr std::int32_t kBlendColorDodge = 6;
inline constexpr std::int32_t kBlendColorBurn = 7;
inline constexpr std::int32_t kBlendHardLight = 8;
inline constexpr std::int32_t kBlendSoftLight = 9;
inline constexpr std::int32_t kBlendDifference = 10;
inline constexpr std::int32_t kBlendExclusion = 11;
inline constexpr std::int32_t kBlendHue = 12;
inline constexpr std::int32_t kBlendSaturation = 13;
inline constexpr std::int32_t kBlendColor = 14;
inline constexpr std::int32_t kBlendLuminosity = 15;
inline constexpr const char* const kBlendNames[] = {
    "normal",      "multiply",   "screen",     "darken",     "lighten",    "overlay",
    "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
    "hue",         "saturation", "color",      "luminosity"};
static_assert(std::size(kBlendNames) == kBlendLuminosity + 1);

struct FilterBlendParams {
  std::int32_t mode;  // kBlend*
  std::int32_t reserved;
};

// feColorMatrix, on unpremultiplied colour. Matrix: 20 values, row by row (R', G', B', A' from
// R, G, B, A, 1, with channels from 0 to 1). Saturate: values[0] from 0 to 1. Hue rotate:
// values[0] in degrees. Luminance to alpha: no values.
inline constexpr std::int32_t kColorMatrixMatrix = 0;
inline constexpr std::int32_t kColorMatrixSaturate = 1;
inline constexpr std::int32_t kColorMatrixHueRotate = 2;
inline constexpr std::int32_t kColorMatrixLuminanceToAlpha = 3;
inline constexpr const char* const kColorMatrixNames[] = {"matrix", "saturate", "hueRotate",
                                                          "luminanceToAlpha"};
static_assert(std::size(kColorMatrixNames) == kColorMatrixLuminanceToAlpha + 1);

struct FilterColorMatrixParams {
  std::int32_t type;  // kColorMatrix*
  std::int32_t reserved;
  double values[20];
};

// feComponentTransfer: one function per channel, on unpremultiplied colour from 0 to 1.
inline constexpr std::int32_t kTransferIdentity = 0;
inline constexpr std::int32_t kTransferTable = 1;
inline constexpr std::int32_t kTransferDiscrete = 2;
inline constexpr std::int32_t kTransferLinear = 3;
inline constexpr std::int32_t kTransferGamma = 4;
inline constexpr const char* const kTransferNames[] = {"identity", "table", "discrete", "linear",
                                                       "gamma"};
static_assert(std::size(kTransferNames) == kTransferGamma + 1);

struct FilterTransferFunction {
  std::int32_t type;           // kTransfer*; table and discrete without values act as identity
  std::int32_t tableCount;     // 0 to kFilterMaxTableValues
  const double* tableValues;   // tableCount values, the caller's, read during the run only
  double slope, intercept;     // linear
  double amplitude, exponent;  // gamma: amplitude * C^exponent + offset
  double offset;
};

struct FilterComponentTransferParams {
  FilterTransferFunction r, g, b, a;
};

// feComposite: `in` composited with `in2`; arithmetic is k1 i1 i2 + k2 i1 + k3 i2 + k4 on
// premultiplied channels, clamped.
inline constexpr std::int32_t kCompositeOver = 0;
inline constexpr std::int32_t kCompositeIn = 1;
inline constexpr std::int32_t kCompositeOut = 2;
inline constexpr std::int32_t kCompositeAtop = 3;
inline constexpr std::int32_t kCompositeXor = 4;
inline constexpr std::int32_t kCompositeArithmetic = 5;
inline constexpr std::int32_t kCompositeLighter = 6;
inline constexpr const char* const kCompositeNames[] = {"over", "in",         "out",    "atop",
                                                        "xor",  "arithmetic", "lighter"};
static_assert(std::size(kCompositeNames) == kCompositeLighter + 1);

struct FilterCompositeParams {
  std::int32_t op;  // kComposite*
  std::int32_t reserved;
  double k1, k2, k3, k4;
};

// feConvolveMatrix. The kernel is orderX by orderY values row by row (the caller's, read during
// the run only), applied as a convolution (turned by half a turn); divisor 0 stands for the sum
// of the kernel, or 1 when that is 0. Target is the kernel cell placed on the output pixel.
// Without preserveAlpha all four premultiplied channels are convolved; with it the colour
// unpremultiplied and the alpha kept.
struct FilterConvolveParams {
  std::int32_t orderX, orderY;    // 1 to kFilterMaxConvolveOrder
  std::int32_t targetX, targetY;  // 0 to order - 1
  const double* kernel;
  double divisor;
  double bias;
  std::int32_t edgeMode;  // kFilterEdge*
  std::int32_t preserveAlpha;
};

// Lights of feDiffuseLighting and feSpecularLighting. Positions are in user space; z is scaled
// like lengths. A spot light without a cone has limitingConeAngle 0 and hasCone 0.
inline constexpr std::int32_t kLightDistant = 0;
inline constexpr std::int32_t kLightPoint = 1;
inline constexpr std::int32_t kLightSpot = 2;

struct FilterLight {
  std::int32_t type;  // kLight*
  std::int32_t hasCone;
  double azimuth, elevation;  // distant, degrees
  double x, y, z;             // point and spot
  double pointsAtX, pointsAtY, pointsAtZ;
  double spotExponent;
  double limitingConeAngle;  // degrees
};

// The surface is the input's alpha times surfaceScale; normals come from its slopes one grid
// pixel apart (kernelUnitLength is not used). Diffuse: kd N.L times the colour, opaque.
// Specular: ks (N.H)^exponent times the colour, with the largest channel as alpha.
struct FilterLightingParams {
  double surfaceScale;
  double diffuseConstant;   // diffuse lighting
  double specularConstant;  // specular lighting
  double specularExponent;  // specular lighting, 1 to 128
  std::uint32_t colour;     // lighting-color
  std::int32_t reserved;
  FilterLight light;
};

// feDisplacementMap: `in` read at the pixel moved by scale (user units) times (channel - 0.5) of
// `in2`, unpremultiplied.
struct FilterDisplacementParams {
  double scale;
  std::int32_t xChannel, yChannel;  // kFilterChannel*
};

// feFlood and the shadow colour of feDropShadow.
struct FilterFloodParams {
  std::uint32_t colour;
  std::int32_t reserved;
  double opacity;
};

// feGaussianBlur: deviations in user units along x and y; 0 along one axis blurs along the
// other only, and 0 along both passes the input through (a negative one gives transparency).
struct FilterBlurParams {
  double deviationX, deviationY;
  std::int32_t edgeMode;  // kFilterEdge*; kFilterEdgeNone is what a drawing gets by default
  std::int32_t reserved;
};

// feImage: image `image` of FilterInputs::images, already drawn on the grid by the caller. In a
// document's record the image is what pattern tile `tile` shows (AddPatternTile; its objects
// hidden or not), drawn through `contentMatrix` (the objects' document space to the filter's user
// space) and cut to the primitive's subregion; AddFilter numbers `image` by the primitive's place
// among the record's feImage primitives.
struct FilterImageParams {
  std::int32_t image;  // index; out of range: transparent
  std::int32_t tile;   // a document's pattern tile id; 0 (or a tile without objects) nothing
  double contentMatrix[6];
};

// feMerge: the inputs drawn one over the other, the first at the bottom.
struct FilterMergeParams {
  std::int32_t count;  // 0 to kFilterMaxMergeInputs
  std::int32_t reserved;
  const std::int32_t* inputs;  // count kFilterIn* values, the caller's
};

// feMorphology: per channel, the least (erode) or greatest (dilate) value within radiusX and
// radiusY (user units) of each pixel. A radius of 0 or less along both axes passes the input.
inline constexpr std::int32_t kMorphologyErode = 0;
inline constexpr std::int32_t kMorphologyDilate = 1;
inline constexpr const char* const kMorphologyNames[] = {"erode", "dilate"};
static_assert(std::size(kMorphologyNames) == kMorphologyDilate + 1);

struct FilterMorphologyParams {
  std::int32_t op;  // kMorphology*
  std::int32_t reserved;
  double radiusX, radiusY;
};

// feOffset: moved by (dx, dy) user units, rounded to whole grid pixels.
struct FilterOffsetParams {
  double dx, dy;
};

// feTurbulence. The noise is evaluated at user-space points; stitching fits the tile to the
// primitive's subregion.
inline constexpr std::int32_t kTurbulenceFractalNoise = 0;
inline constexpr std::int32_t kTurbulenceTurbulence = 1;
inline constexpr const char* const kTurbulenceNames[] = {"fractalNoise", "turbulence"};
static_assert(std::size(kTurbulenceNames) == kTurbulenceTurbulence + 1);

struct FilterTurbulenceParams {
  double baseFrequencyX, baseFrequencyY;  // none negative
  std::int32_t numOctaves;                // 0 to kFilterMaxOctaves
  std::int32_t seed;
  std::int32_t stitchTiles;
  std::int32_t type;  // kTurbulence*
};

// feDropShadow: the input's alpha blurred, moved and coloured, with the input over it.
struct FilterDropShadowParams {
  double dx, dy;
  double deviationX, deviationY;
  FilterFloodParams flood;
};

struct FilterPrimitive {
  std::int32_t kind;                // kFilter* kind
  std::int32_t colorInterpolation;  // kFilterLinearRGB or kFilterSRGB
  std::int32_t in;                  // kFilterIn* or a result slot
  std::int32_t in2;                 // blend, composite, displacement map
  std::int32_t result;              // slot this result is kept in (1 or more); 0 none
  std::int32_t subregionFlags;      // kFilterSubregion* bits
  double x, y, width, height;       // subregion in user space, where the flags say so
  FilterBlendParams blend;
  FilterColorMatrixParams colorMatrix;
  FilterComponentTransferParams transfer;
  FilterCompositeParams composite;
  FilterConvolveParams convolve;
  FilterLightingParams lighting;  // diffuse and specular
  FilterDisplacementParams displacement;
  FilterFloodParams flood;
  FilterBlurParams blur;
  FilterImageParams image;
  FilterMergeParams merge;
  FilterMorphologyParams morphology;
  FilterOffsetParams offset;
  FilterTurbulenceParams turbulence;
  FilterDropShadowParams dropShadow;
};

struct FilterRecord {
  std::int32_t size;                  // kFilterRecordSize
  std::int32_t primitiveCount;        // 1 to kFilterMaxPrimitives
  const FilterPrimitive* primitives;  // in order, the caller's
  // The filter region in user space, width and height above 0.
  double x, y, width, height;
  // User space to device pixels: x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5].
  double matrix[6];
  // FillPaint and StrokePaint as flat colours; opacity 0 makes them transparent.
  FilterFloodParams fillPaint;
  FilterFloodParams strokePaint;
};
inline constexpr std::int32_t kFilterRecordSize = sizeof(FilterRecord);

// The pixels the filter works on: `width` by `height` grid pixels. The source graphic (and
// every feImage image) is drawn with `userToGrid` from user space; the result is painted with
// `gridToDevice` into device space (a whole-pixel translation when the matrix only scales and
// moves). Both as FilterRecord::matrix. userToGrid only scales and moves.
struct FilterGrid {
  std::int32_t width, height;  // at least 1: every pixel the region touches
  double userToGrid[6];
  double gridToDevice[6];
};

// The grid of `filter`. ERROR_INV_PARAMETER for a null or malformed record (wrong size, a region
// that is not finite and positive, a matrix that cannot be inverted), ERROR_NO_MEMORY for a grid
// beyond the bounds above.
[[nodiscard]] std::int32_t GetFilterGrid(const FilterRecord* filter, FilterGrid* out);

struct FilterInputs {
  // The object or group as drawn on the grid: a premultiplied ARGB32 image surface of the grid's
  // size. The caller's; read only.
  cairo_surface_t* sourceGraphic;
  // Images of feImage primitives, each an ARGB32 image surface of the grid's size (null ones
  // read as transparent). The caller's; read only.
  cairo_surface_t* const* images;
  std::int32_t imageCount;
  // Threads the heavy primitives (blur, morphology, convolution, lighting, turbulence) share
  // their rows among, the caller's among them: 0 or 1 the caller's alone, at most
  // kFilterMaxThreads. The pixels are the same for any number.
  std::int32_t threads;
  const ImagingKernel::Deadline* deadline;  // null or unset: no deadline
};
inline constexpr std::int32_t kFilterMaxThreads = 256;

// Runs the filter's chain and gives its last result in *result: a new ARGB32 image surface of
// the grid's size in sRGB, which the caller owns (cairo_surface_destroy).
//
// ERROR_INV_PARAMETER for a malformed record or inputs (as GetFilterGrid, a source graphic that
// is not such a surface, an unknown kind, parameters out of the bounds above), ERROR_NO_MEMORY
// when images cannot be had, ERROR_TIMEOUT when the deadline passed (checked between primitives
// and between rows of long ones). On any error *result is null.
[[nodiscard]] std::int32_t RunFilter(const FilterRecord* filter, const FilterInputs* inputs,
                                     cairo_surface_t** result);

// ---------------------------------------------------------------------------------------------
// Filters kept by a document.
//
// A document keeps filter records (copies, with their tables, kernels and merge inputs) beside
// its masks, and opacity groups name the one they are drawn through: the group's members are
// drawn into the filter's grid, the filter runs once per picture, and its result is painted in
// the group's place, inside the group's clip group and through its mask, with the group's alpha
// over all. In a document's record `matrix` maps the filter's user space onto the document
// space the group's objects are drawn in (the drawing adds the map to device pixels); feImage
// primitives show their pattern tiles. A group whose filter cannot run (a malformed record, a grid
// beyond the bounds) draws nothing, nor do filtered layers beyond kMaxFilteredLayers in one
// drawing.
inline constexpr std::int32_t kMaxDocumentFilters = 10000;
inline constexpr std::int32_t kMaxFilteredLayers = 10000;

// Adds a copy of `filter` (checked as GetFilterGrid checks it, the matrix included, with every
// primitive's arrays present and every feImage tile one of the document's); its id counts from
// 1. ERROR_NO_MEMORY beyond kMaxDocumentFilters.
[[nodiscard]] std::int32_t AddFilter(Document* document, const FilterRecord* filter,
                                     std::int32_t* id);
// The kept record: its pointers lead into the document's copy, valid until the document is freed.
[[nodiscard]] std::int32_t GetFilter(Document* document, std::int32_t id, FilterRecord* out);
[[nodiscard]] std::int32_t GetFilterCount(Document* document, std::int32_t* count);
// The filter (0: none) the layer of opacity group `id` is drawn through.
[[nodiscard]] std::int32_t SetOpacityGroupFilter(Document* document, std::int32_t id,
                                                 std::int32_t filter);
[[nodiscard]] std::int32_t GetOpacityGroupFilter(Document* document, std::int32_t id,
                                                 std::int32_t* filter);

}  // namespace VectorKernel
