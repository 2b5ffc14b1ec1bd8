// Full drawing: the extension data the builder records beside the records (see FullDrawing.h).
#include "builder/FullDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "builder/Bounds.h"
#include "builder/ClipMask.h"
#include "builder/Markers.h"
#include "read/ElementRecords.h"
#include "svg/HostRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";
// xlink:href steps followed from a gradient; a longer chain (or a loop) ends there.
constexpr std::int32_t kMaxGradientChain = 64;
// Opacity groups an object is drawn in at most; deeper ones are left out.
constexpr std::int32_t kMaxOpacityDepth = 64;
constexpr std::int32_t kUnknown = -2;
constexpr double kDefaultFontPixels = 16;

using VectorKernel::GradientPaint;
using VectorKernel::GradientStop;
using VectorKernel::ObjectExtension;
using VectorKernel::Point;

enum class PaintKind { kNone, kColour, kGradient, kPattern };

// A gradient resolved for the element being built. The kernel's matrix is made per object from
// `transform` (and from the object's box for bounding-box units).
struct ResolvedGradient {
  GradientPaint paint;  // `stops` points into the buffer below
  GradientStop* stops;  // owning
  std::int32_t stopCapacity;
  Matrix transform;  // gradientTransform
};

struct OpacityKey {
  std::int32_t element;
  std::int32_t serial;  // the use expansion the element was reached in; 0 for the document's own
};

// A pattern paint resolved for the element being built: the pattern and those it inherits from
// through xlink:href, and the kernel tile showing the content.
struct PatternChain {
  std::int32_t items[kMaxGradientChain];
  std::int32_t count;
  std::int32_t tile;
  std::int32_t content;  // the pattern whose children the tile shows
};

// The map the builder gives the children of a pattern element beyond their own transforms (the
// transforms around the pattern that it bakes into their points), so that the tile can take it
// off again: a pattern's content is in the user space of the element the paint fills.
struct PatternBase {
  bool known;
  Matrix matrix;
};

struct PatternTileEntry {
  std::int32_t element;
  std::int32_t tile;
};

struct OpenGroup {
  OpacityKey key;
  std::int32_t id;  // the kernel's opacity group
};

}  // namespace

struct FullDrawing {
  // The element whose properties were resolved last, and what they give.
  std::int32_t owner;
  std::int32_t ownerType;
  bool ownerOwnsOpacity;     // its opacity is its objects' own, not a group's
  std::int32_t ownerSerial;  // the use expansion the owner was reached in (0: none)
  ObjectExtension extension;
  PaintKind fillKind;
  PaintKind strokeKind;
  ResolvedGradient fill;
  ResolvedGradient stroke;
  double* dashes;  // owning
  std::int32_t dashCapacity;
  // Pattern fills and strokes.
  PatternChain fillPattern;
  PatternChain strokePattern;

  // The extension of the object being added: a copy of `extension` with its own dashes and
  // gradient matrices, which the mapping may change.
  bool attached;
  ObjectPaints next;
  ObjectExtension object;
  GradientPaint objectFill;
  GradientPaint objectStroke;
  VectorKernel::PatternPaint objectFillPattern;
  VectorKernel::PatternPaint objectStrokePattern;
  double* objectDashes;  // owning
  std::int32_t objectDashCapacity;

  bool extentPage;  // the root gives no page size: the page is the drawing's size

  // Opacity groups.
  std::int32_t* opacityAncestor;  // owning, per element: nearest ancestor with opacity, or -1
  std::int32_t elementCount;
  OpenGroup open[kMaxOpacityDepth];
  std::int32_t openCount;
  std::int32_t serials[kSubstitutionStackSize];
  std::int32_t serialCounter;

  // Pattern tiles: per element, the kernel tile made for the pattern's children (0: none yet);
  // the pattern elements with a tile, in order.
  std::int32_t* patternTiles;  // owning, made with the first pattern fill
  PatternTileEntry* tiles;     // owning
  std::int32_t tileCount;
  std::int32_t tileCapacity;
  PatternBase* patternBases;  // owning, per element, made with the first pattern child
};

namespace {

double Clamp01(double v) {
  if (!(v > 0)) return 0;
  return v > 1 ? 1 : v;
}
// The records keep opacities as floats.
double Clamp01(float v) { return Clamp01(static_cast<double>(v)); }

bool IsGradient(std::int32_t type) {
  return type == kElementLinearGradient || type == kElementRadialGradient;
}

float OpacityOf(ParseContext* parse, std::int32_t index) {
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  return block ? block->opacity : 1.0f;
}

// A pattern or mask element: its content is drawn in a tile, inside none of its ancestors' layers.
bool IsTileEdge(ParseContext* parse, std::int32_t index) {
  const std::int32_t type = parse->elementTable[index].elementType;
  return type == kElementPattern || type == kElementMask;
}

// Elements drawn as a layer of their own: for their opacity, or their clip, mask or viewport.
bool NeedsLayer(ParseContext* parse, std::int32_t index) {
  return OpacityOf(parse, index) < 1 || HasLayerEffects(parse, index);
}

// Grows a buffer of `T` to at least `count` items, keeping nothing.
template <class T>
bool Reserve(T** items, std::int32_t* capacity, std::int32_t count) {
  if (count <= *capacity) return true;
  T* grown = static_cast<T*>(SVG_ALLOC(count, sizeof(T)));
  if (!grown) return false;
  SVG_FREE(*items);
  *items = grown;
  *capacity = count;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lengths

// A length in user units. Percentages are of the nearest viewport in user units when it is
// known, as the builder's own percentages are otherwise.
double UserLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis,
                  std::int32_t percentMode) {
  if (length.percent == 1 && ctx->nearestViewportWidth > 0 && ctx->nearestViewportHeight > 0) {
    const double w = ctx->nearestViewportWidth, h = ctx->nearestViewportHeight;
    if (percentMode == kPercentDiagonal)
      return length.value * std::sqrt(w * w + h * h) / 100 / std::sqrt(2.0);
    return length.value * (axis == kAxisHorizontal ? w : h) / 100;
  }
  LengthValue copy = length;
  if ((copy.unit == kUnitEm || copy.unit == kUnitEx) && copy.percent != 1 && ctx->fontSize <= 0) {
    copy.value *= copy.unit == kUnitEm ? kDefaultFontPixels : kDefaultFontPixels / 2;
    copy.unit = kUnitPx;
  }
  return ResolveLength(ctx, &copy, axis, percentMode);
}

// A gradient coordinate: a fraction of the box for bounding-box units (a percentage divided by
// 100), else a user-space length.
double GradientLength(BuildContext* ctx, const LengthValue& length, bool boundingBox,
                      std::int32_t axis, std::int32_t percentMode) {
  if (boundingBox) {
    if (length.percent == 1) return length.value / 100;
    LengthValue copy = length;
    return length.unit == kUnitNone || length.unit == kUnitPx
               ? length.value
               : ResolveLength(ctx, &copy, axis, percentMode);
  }
  return UserLength(ctx, length, axis, percentMode);
}

// ---------------------------------------------------------------------------------------------
// Gradients

struct GradientChain {
  std::int32_t items[kMaxGradientChain];
  std::int32_t count = 0;
};

const char* ReferenceOf(const ElementEntry& e) {
  if (e.elementType == kElementLinearGradient)
    return static_cast<const LinearGradientRecord*>(e.elementRecord)->reference;
  return static_cast<const RadialGradientRecord*>(e.elementRecord)->reference;
}

std::uint32_t GivenOf(const ElementEntry& e) {
  if (e.elementType == kElementLinearGradient)
    return static_cast<const LinearGradientRecord*>(e.elementRecord)->given;
  return static_cast<const RadialGradientRecord*>(e.elementRecord)->given;
}

// The gradient and the ones it inherits from through xlink:href, each at most once.
GradientChain FollowReferences(ParseContext* parse, std::int32_t index) {
  GradientChain chain;
  while (index >= 0 && chain.count < kMaxGradientChain) {
    const ElementEntry& e = parse->elementTable[index];
    if (!IsGradient(e.elementType) || !e.elementRecord) break;
    if (std::find(chain.items, chain.items + chain.count, index) != chain.items + chain.count)
      break;
    chain.items[chain.count++] = index;
    const char* reference = ReferenceOf(e);
    index = reference ? FindElementById(parse, reference) : -1;
  }
  return chain;
}

// The first element of the chain that gives `bit` (of the type `type`, when that is not -1).
std::int32_t FirstGiving(ParseContext* parse, const GradientChain& chain, std::uint32_t bit,
                         std::int32_t type) {
  for (std::int32_t i = 0; i < chain.count; ++i) {
    const ElementEntry& e = parse->elementTable[chain.items[i]];
    if ((type < 0 || e.elementType == type) && (GivenOf(e) & bit)) return chain.items[i];
  }
  return -1;
}

std::int32_t StopChildren(ParseContext* parse, const ElementEntry& e) {
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < e.childCount; ++k)
    if (parse->elementTable[e.childIndices[k]].elementType == kElementStop) ++n;
  return n;
}

// The stops of the first element of the chain that has any, offsets clamped and kept in order.
bool ReadAllStops(BuildContext* ctx, ParseContext* parse, const GradientChain& chain,
                  ResolvedGradient* out) {
  out->paint.stopCount = 0;
  for (std::int32_t i = 0; i < chain.count; ++i) {
    const ElementEntry& g = parse->elementTable[chain.items[i]];
    const std::int32_t n = StopChildren(parse, g);
    if (n == 0) continue;
    if (!Reserve(&out->stops, &out->stopCapacity, n)) return false;
    double previous = 0;
    for (std::int32_t k = 0; k < g.childCount; ++k) {
      const ElementEntry& stop = parse->elementTable[g.childIndices[k]];
      if (stop.elementType != kElementStop || !stop.elementRecord) continue;
      const auto* record = static_cast<const StopRecord*>(stop.elementRecord);
      const LengthValue& offset = record->offset;
      double at = Clamp01(offset.percent == 1 ? offset.value / 100 : offset.value);
      at = std::max(at, previous);
      previous = at;
      GradientStop& s = out->stops[out->paint.stopCount++];
      s.offset = at;
      s.colour = ResolveStopColor(&record->block.stopColor, ctx->fillColour);
      s.reserved = 0;
      s.alpha = Clamp01(record->block.stopOpacity);
    }
    break;
  }
  out->paint.stops = out->stops;
  return true;
}

const LengthValue& LinearLength(ParseContext* parse, std::int32_t index, std::int32_t which) {
  const auto* g =
      static_cast<const LinearGradientRecord*>(parse->elementTable[index].elementRecord);
  const LengthValue* lengths[] = {&g->x1, &g->y1, &g->x2, &g->y2};
  return *lengths[which];
}

const LengthValue& RadialLength(ParseContext* parse, std::int32_t index, std::int32_t which) {
  const auto* g =
      static_cast<const RadialGradientRecord*>(parse->elementTable[index].elementRecord);
  const LengthValue* lengths[] = {&g->cx, &g->cy, &g->fx, &g->fy, &g->r};
  return *lengths[which];
}

// Resolves the gradient `index` with what it inherits. False when out of memory; a gradient
// without stops gives stopCount 0.
bool ResolveGradient(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                     ResolvedGradient* out) {
  const GradientChain chain = FollowReferences(parse, index);
  GradientPaint& p = out->paint;
  std::memset(&p, 0, sizeof p);
  if (chain.count == 0) return true;
  const std::int32_t first = chain.items[0];
  const std::int32_t type = parse->elementTable[first].elementType;
  const bool linear = type == kElementLinearGradient;
  p.type = linear ? VectorKernel::kGradientPaintLinear : VectorKernel::kGradientPaintRadial;

  const std::int32_t units = FirstGiving(parse, chain, kGradientGivenUnits, -1);
  const std::int32_t spread = FirstGiving(parse, chain, kGradientGivenSpread, -1);
  const std::int32_t transform = FirstGiving(parse, chain, kGradientGivenTransform, -1);
  auto common = [&](std::int32_t i, auto field, std::int32_t fallback) {
    if (i < 0) return fallback;
    const ElementEntry& e = parse->elementTable[i];
    if (e.elementType == kElementLinearGradient)
      return field(*static_cast<const LinearGradientRecord*>(e.elementRecord));
    return field(*static_cast<const RadialGradientRecord*>(e.elementRecord));
  };
  p.units = common(
      units, [](const auto& r) { return r.gradientUnits; }, 1);
  p.spread = common(
      spread, [](const auto& r) { return r.spreadMethod; }, 0);
  out->transform = kIdentityMatrix;
  if (transform >= 0) {
    const ElementEntry& e = parse->elementTable[transform];
    const TransformNode* list =
        e.elementType == kElementLinearGradient
            ? static_cast<const LinearGradientRecord*>(e.elementRecord)->gradientTransform
            : static_cast<const RadialGradientRecord*>(e.elementRecord)->gradientTransform;
    ComposeTransformList(list, kIdentityMatrix, &out->transform);
  }
  const bool box = p.units == VectorKernel::kGradientUnitsBoundingBox;
  auto length = [&](std::int32_t which, std::int32_t axis, std::int32_t mode) {
    const std::int32_t from = FirstGiving(parse, chain, kGradientGivenFirstLength << which, type);
    const std::int32_t at = from >= 0 ? from : first;  // the first holds the defaults
    const LengthValue& l = linear ? LinearLength(parse, at, which) : RadialLength(parse, at, which);
    return GradientLength(ctx, l, box, axis, mode);
  };
  if (linear) {
    p.x1 = length(0, kAxisHorizontal, kPercentPerAxis);
    p.y1 = length(1, kAxisVertical, kPercentPerAxis);
    p.x2 = length(2, kAxisHorizontal, kPercentPerAxis);
    p.y2 = length(3, kAxisVertical, kPercentPerAxis);
  } else {
    p.cx = length(0, kAxisHorizontal, kPercentPerAxis);
    p.cy = length(1, kAxisVertical, kPercentPerAxis);
    p.r = length(4, kAxisVertical, kPercentDiagonal);
    // A focal point given nowhere in the chain is the centre.
    const bool fx = FirstGiving(parse, chain, kGradientGivenFirstLength << 2, type) >= 0;
    const bool fy = FirstGiving(parse, chain, kGradientGivenFirstLength << 3, type) >= 0;
    p.fx = fx ? length(2, kAxisHorizontal, kPercentPerAxis) : p.cx;
    p.fy = fy ? length(3, kAxisVertical, kPercentPerAxis) : p.cy;
  }
  return ReadAllStops(ctx, parse, chain, out);
}

// The paint of a fill or stroke: none, the context's colour, or a gradient (into `gradient`).
PaintKind ResolveExtensionPaint(BuildContext* ctx, ParseContext* parse, const PaintValue* paint,
                                ResolvedGradient* gradient, bool* ok) {
  *ok = true;
  if (!paint) return PaintKind::kNone;
  if (paint->kind == kPaintReference) {
    const std::int32_t index = paint->text ? FindElementById(parse, paint->text) : -1;
    if (index < 0 || !IsGradient(parse->elementTable[index].elementType)) return PaintKind::kNone;
    *ok = ResolveGradient(ctx, parse, index, gradient);
    return *ok && gradient->paint.stopCount > 0 ? PaintKind::kGradient : PaintKind::kNone;
  }
  // The colour itself is the context's, resolved by the records' pass; only whether there is
  // one is asked here (a colour name outside the table paints nothing).
  if (paint->kind == kPaintNone) return PaintKind::kNone;
  if (paint->kind == kPaintColor && paint->form == kColorFormName && paint->text && *paint->text) {
    bool found = true;
    LookupNamedColor(paint->text, 0, &found);
    if (!found) return PaintKind::kNone;
  }
  return paint->kind == kPaintColor || paint->kind == kPaintCurrentColor ? PaintKind::kColour
                                                                         : PaintKind::kNone;
}

// ---------------------------------------------------------------------------------------------
// Pens and brushes

std::int32_t CapBits(std::int32_t linecap) {
  if (linecap == 0) return VectorKernel::kPenCapFlat;    // butt
  if (linecap == 2) return VectorKernel::kPenCapSquare;  // square
  return 0;                                              // round
}

std::int32_t JoinBits(std::int32_t linejoin) {
  if (linejoin == 0) return VectorKernel::kPenJoinMiter;
  if (linejoin == 2) return VectorKernel::kPenJoinBevel;
  return 0;  // round
}

// Dash lengths in user units; none (solid) for a list with a negative or only zero lengths.
bool ResolveDashes(BuildContext* ctx, const DashArrayValue* dashes) {
  FullDrawing& f = *ctx->full;
  VectorKernel::PenExtension& pen = f.extension.pen;
  pen.dashCount = 0;
  pen.dashes = nullptr;
  if (!dashes || dashes->kind != kDashList || dashes->count <= 0 || !dashes->lengths) return true;
  if (!Reserve(&f.dashes, &f.dashCapacity, dashes->count)) return false;
  double sum = 0;
  for (std::int32_t i = 0; i < dashes->count; ++i) {
    const double d = UserLength(ctx, dashes->lengths[i], kAxisVertical, kPercentDiagonal);
    if (!(d >= 0) || !std::isfinite(d)) return true;
    f.dashes[i] = d;
    sum += d;
  }
  if (!(sum > 0)) return true;
  pen.dashCount = dashes->count;
  pen.dashes = f.dashes;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Patterns

const PatternRecord& PatternOf(ParseContext* parse, std::int32_t index) {
  return *static_cast<const PatternRecord*>(parse->elementTable[index].elementRecord);
}

// The record of the first pattern of the chain that gives `bit`, else the first's own.
const PatternRecord& PatternGiving(const PatternChain& chain, ParseContext* parse,
                                   std::uint32_t bit) {
  for (std::int32_t i = 0; i < chain.count; ++i) {
    const PatternRecord& r = PatternOf(parse, chain.items[i]);
    if (r.given & bit) return r;
  }
  return PatternOf(parse, chain.items[0]);
}

// The kernel tile for the children of pattern element `content`, made the first time. False
// when out of memory.
bool PatternTileOf(BuildContext* ctx, std::int32_t content, std::int32_t* tile) {
  FullDrawing& f = *ctx->full;
  if (!f.patternTiles) {
    const std::size_t n = f.elementCount > 0 ? static_cast<std::size_t>(f.elementCount) : 1;
    f.patternTiles = svg::AllocZeroed<std::int32_t>(n, __LINE__, kModuleName);
    if (!f.patternTiles) return false;
  }
  if (f.patternTiles[content] == 0) {
    if (f.tileCount == f.tileCapacity) {
      const std::int32_t capacity = f.tileCapacity > 0 ? f.tileCapacity * 2 : 8;
      auto* grown = static_cast<PatternTileEntry*>(SVG_ALLOC(capacity, sizeof(PatternTileEntry)));
      if (!grown) return false;
      if (f.tileCount > 0) std::memcpy(grown, f.tiles, f.tileCount * sizeof(PatternTileEntry));
      SVG_FREE(f.tiles);
      f.tiles = grown;
      f.tileCapacity = capacity;
    }
    std::int32_t id = 0;
    if (VectorKernel::AddPatternTile(ctx->document, &id) != SUCCESS) return false;
    f.patternTiles[content] = id;
    f.tiles[f.tileCount++] = PatternTileEntry{content, id};
  }
  *tile = f.patternTiles[content];
  return true;
}

// Follows the pattern `index` through xlink:href (each pattern once) into `chain` and finds the
// group of the first one with children. kNone when no pattern of the chain has any.
PaintKind ResolvePattern(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                         PatternChain* chain, bool* ok) {
  chain->count = 0;
  std::int32_t content = -1;
  while (index >= 0 && chain->count < kMaxGradientChain) {
    const ElementEntry& e = parse->elementTable[index];
    if (e.elementType != kElementPattern || !e.elementRecord) break;
    if (std::find(chain->items, chain->items + chain->count, index) != chain->items + chain->count)
      break;
    chain->items[chain->count++] = index;
    if (content < 0 && e.childCount > 0) content = index;
    const char* reference = PatternOf(parse, index).reference;
    index = reference ? FindElementById(parse, reference) : -1;
  }
  if (content < 0) return PaintKind::kNone;
  chain->content = content;
  *ok = PatternTileOf(ctx, content, &chain->tile);
  return *ok ? PaintKind::kPattern : PaintKind::kNone;
}

// A paint naming a pattern: its kind (kPattern, or kNone for a pattern that shows nothing), with
// the chain resolved. `kind` is kept for a paint that names no pattern.
PaintKind PatternPaintKind(BuildContext* ctx, ParseContext* parse, const PaintValue* paint,
                           PaintKind kind, PatternChain* chain, bool* ok) {
  if (!paint || paint->kind != kPaintReference || !paint->text) return kind;
  const std::int32_t index = FindElementById(parse, paint->text);
  if (index < 0 || parse->elementTable[index].elementType != kElementPattern) return kind;
  return ResolvePattern(ctx, parse, index, chain, ok);
}

bool ResolvePen(BuildContext* ctx, ParseContext* parse) {
  FullDrawing& f = *ctx->full;
  const ResolvedStyle& s = ctx->style;
  VectorKernel::PenExtension& pen = f.extension.pen;
  bool ok = true;
  f.strokeKind = ResolveExtensionPaint(ctx, parse, s.stroke, &f.stroke, &ok);
  if (!ok) return false;
  f.strokeKind = PatternPaintKind(ctx, parse, s.stroke, f.strokeKind, &f.strokePattern, &ok);
  if (!ok) return false;
  pen.colour = ctx->strokeColour;
  pen.alpha = Clamp01(s.strokeOpacity);
  pen.width = UserLength(ctx, s.strokeWidth, kAxisVertical, kPercentDiagonal);
  pen.miterLimit = s.strokeMiterlimit >= 1 ? s.strokeMiterlimit : 4;
  pen.dashOffset = UserLength(ctx, s.strokeDashoffset, kAxisVertical, kPercentDiagonal);
  pen.style = CapBits(s.strokeLinecap) | JoinBits(s.strokeLinejoin);
  if (f.strokeKind == PaintKind::kNone || !(pen.width > 0)) pen.style |= VectorKernel::kPenNone;
  pen.gradient = nullptr;
  pen.pattern = nullptr;
  return ResolveDashes(ctx, s.strokeDasharray);
}

bool ResolveBrush(BuildContext* ctx, ParseContext* parse) {
  FullDrawing& f = *ctx->full;
  const ResolvedStyle& s = ctx->style;
  VectorKernel::BrushExtension& brush = f.extension.brush;
  bool ok = true;
  f.fillKind = ResolveExtensionPaint(ctx, parse, s.fill, &f.fill, &ok);
  if (!ok) return false;
  f.fillKind = PatternPaintKind(ctx, parse, s.fill, f.fillKind, &f.fillPattern, &ok);
  if (!ok) return false;
  brush.colour = ctx->fillColour;
  brush.alpha = Clamp01(s.fillOpacity);
  brush.style = f.fillKind == PaintKind::kNone || s.visibility == 1 ? VectorKernel::kBrushHollow
                                                                    : VectorKernel::kBrushSolid;
  brush.gradient = nullptr;
  return true;
}

bool MakesNoObjects(std::int32_t type) {
  switch (type) {
    case kElementSvg:
    case kElementG:
    case kElementDefs:
    case kElementSymbol:
    case kElementUse:
    case kElementSwitch:
    case kElementA:
    case kElementClipPath:
      return true;
    default:
      return false;
  }
}

// Elements whose objects are one drawing each take their own opacity into their extension;
// the opacity of any other element (a text made of runs, a g, a use) makes an opacity group.
bool OwnsOpacity(std::int32_t type) { return type != kElementText; }

// ---------------------------------------------------------------------------------------------
// Boxes of descriptions (turned-over user space)

using Box = Bounds;

// The extreme values of one coordinate of a cubic over 0 < t < 1.
void AddCubicExtremes(double p0, double p1, double p2, double p3, double* out, int* n) {
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  double roots[2];
  int count = 0;
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) roots[count++] = -c / b;
  } else {
    const double d = b * b - 4 * a * c;
    if (d >= 0) {
      const double q = std::sqrt(d);
      roots[count++] = (-b + q) / (2 * a);
      roots[count++] = (-b - q) / (2 * a);
    }
  }
  for (int i = 0; i < count; ++i) {
    const double t = roots[i];
    if (!(t > 0 && t < 1)) continue;
    const double u = 1 - t;
    out[(*n)++] = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  }
}

// The box of a path's figures, curves by their extremes rather than their control points.
void AddPathPoints(Box& box, const Point* points, const std::uint8_t* types, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t command =
        types ? types[i] & VectorKernel::kPointCommandMask : VectorKernel::kPointLine;
    if (command == VectorKernel::kPointCurve && i > 0 && i + 2 < count) {
      const Point& p0 = points[i - 1];
      const Point& p1 = points[i];
      const Point& p2 = points[i + 1];
      const Point& p3 = points[i + 2];
      double xs[2], ys[2];
      int nx = 0, ny = 0;
      AddCubicExtremes(p0.x, p1.x, p2.x, p3.x, xs, &nx);
      AddCubicExtremes(p0.y, p1.y, p2.y, p3.y, ys, &ny);
      for (int k = 0; k < nx; ++k) box.Add(xs[k], p3.y);
      for (int k = 0; k < ny; ++k) box.Add(p3.x, ys[k]);
      box.Add(p3.x, p3.y);
      i += 2;
      continue;
    }
    box.Add(points[i].x, points[i].y);
  }
}

Box DescriptionBox(const void* description, std::int32_t kind) {
  Box box;
  switch (kind) {
    case VectorKernel::kKindLine: {
      const auto* d = static_cast<const VectorKernel::LineDesc*>(description);
      box.Add(d->first.x, d->first.y);
      box.Add(d->second.x, d->second.y);
      break;
    }
    case VectorKernel::kKindRectangle: {
      const auto* d = static_cast<const VectorKernel::RectDesc*>(description);
      box.Add(d->first.x, d->first.y);
      box.Add(d->second.x, d->second.y);
      break;
    }
    case VectorKernel::kKindRaster: {
      const auto* d = static_cast<const VectorKernel::RasterDesc*>(description);
      box.Add(d->first.x, d->first.y);
      box.Add(d->second.x, d->second.y);
      break;
    }
    case VectorKernel::kKindPolyline: {
      const auto* d = static_cast<const VectorKernel::PolylineDesc*>(description);
      AddPathPoints(box, d->points, nullptr, d->count);
      break;
    }
    case VectorKernel::kKindPolygon: {
      const auto* d = static_cast<const VectorKernel::PolygonDesc*>(description);
      AddPathPoints(box, d->points, nullptr, d->count);
      break;
    }
    case VectorKernel::kKindPath: {
      const auto* d = static_cast<const VectorKernel::PathDesc*>(description);
      AddPathPoints(box, d->points, d->types, d->count);
      break;
    }
    case VectorKernel::kKindEllipse: {
      const auto* d = static_cast<const VectorKernel::EllipseDesc*>(description);
      box.Add(d->centre.x - d->rx, d->centre.y - d->ry);
      box.Add(d->centre.x + d->rx, d->centre.y + d->ry);
      break;
    }
    case VectorKernel::kKindCircle: {
      const auto* d = static_cast<const VectorKernel::CircleDesc*>(description);
      box.Add(d->centre.x - d->radius, d->centre.y - d->radius);
      box.Add(d->centre.x + d->radius, d->centre.y + d->radius);
      break;
    }
    case VectorKernel::kKindText: {
      VectorKernel::PathData outline{};
      if (VectorKernel::ObjectToPath(description, &outline) == SUCCESS) {
        AddPathPoints(box, outline.points, outline.types, outline.count);
        IgnoreCleanupResult(VectorKernel::FreePath(&outline));
      }
      break;
    }
    default:
      break;
  }
  return box;
}

// ---------------------------------------------------------------------------------------------
// Per object

// True when element `index` stands inside a pattern, or is copied by a use that does: hidden
// where it stands, it is drawn in the pattern's tile and needs its extension there.
bool InsidePattern(ParseContext* parse, std::int32_t index) {
  auto inside = [parse](std::int32_t x) {
    for (std::int32_t steps = 0; x >= 0 && steps < parse->elementCount; ++steps) {
      x = parse->elementTable[x].parentIndex;
      if (x < 0) break;
      const std::int32_t type = parse->elementTable[x].elementType;
      if (type == kElementPattern || type == kElementMask) return true;
    }
    return false;
  };
  if (inside(index)) return true;
  for (std::int32_t j = 0; j < parse->substitutionCount; ++j)
    if (inside(parse->substitutionStack[j].substituteIndex)) return true;
  return false;
}

}  // namespace

bool DrawnInPatternTile(const BuildContext* ctx, std::int32_t index) {
  if (InsidePattern(ctx->parse, index)) return true;
  for (std::int32_t i = 0; i < ctx->markerDepth; ++i)
    if (InsidePattern(ctx->parse, ctx->markerFrames[i].host)) return true;
  return false;
}

namespace {

// The pattern `f` for an object whose box (turned-over space) is `box`, into `out`: pattern
// space is the element's user space before patternTransform. False when it paints nothing.
bool PatternForObject(BuildContext* ctx, const PatternChain& f, const Box& box,
                      VectorKernel::PatternPaint* out) {
  ParseContext* parse = ctx->parse;
  const PatternRecord& unitsFrom = PatternGiving(f, parse, kPatternGivenUnits);
  const bool boxUnits = !(unitsFrom.given & kPatternGivenUnits) || unitsFrom.patternUnits == 1;
  const PatternRecord& contentFrom = PatternGiving(f, parse, kPatternGivenContentUnits);
  const bool boxContent =
      (contentFrom.given & kPatternGivenContentUnits) && contentFrom.patternContentUnits == 1;
  const double bw = box.maxX - box.minX, bh = box.maxY - box.minY;
  const double bx = box.minX, by = ctx->flip - box.maxY;
  if ((boxUnits || boxContent) && (box.empty || !(bw > 0) || !(bh > 0))) return false;
  auto length = [&](std::uint32_t bit, const LengthValue PatternRecord::*field, std::int32_t axis) {
    const LengthValue& l = PatternGiving(f, parse, bit).*field;
    return GradientLength(ctx, l, boxUnits, axis, kPercentPerAxis);
  };
  double x = length(kPatternGivenX, &PatternRecord::x, kAxisHorizontal);
  double y = length(kPatternGivenY, &PatternRecord::y, kAxisVertical);
  double w = length(kPatternGivenWidth, &PatternRecord::width, kAxisHorizontal);
  double h = length(kPatternGivenHeight, &PatternRecord::height, kAxisVertical);
  if (boxUnits) {
    x = bx + x * bw;
    y = by + y * bh;
    w *= bw;
    h *= bh;
  }
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
  // The content's user space in pattern space: the viewBox fitted into the tile, else the tile's
  // corner as origin (scaled by the box for bounding-box content units).
  Matrix content{1, 0, 0, 1, x, y};
  const PatternRecord& viewFrom = PatternGiving(f, parse, kPatternGivenViewBox);
  const ViewBoxValue& vb = viewFrom.viewBox;
  if ((viewFrom.given & kPatternGivenViewBox) && vb.width > 0 && vb.height > 0) {
    const AspectRatioValue& aspect =
        PatternGiving(f, parse, kPatternGivenAspect).preserveAspectRatio;
    double sx = w / vb.width, sy = h / vb.height, ax = 0, ay = 0;
    if (aspect.alignment != kAlignNone) {
      sx = sy = aspect.meetOrSlice == kSlice ? std::max(sx, sy) : std::min(sx, sy);
      const std::int32_t a = std::clamp(aspect.alignment, 1, 9) - 1;
      ax = (a % 3) * 0.5;
      ay = (a / 3) * 0.5;
    }
    content = Matrix{sx,
                     0,
                     0,
                     sy,
                     x - vb.x * sx + (w - vb.width * sx) * ax,
                     y - vb.y * sy + (h - vb.height * sy) * ay};
  } else if (boxContent) {
    content = Matrix{bw, 0, 0, bh, x, y};
  }
  const Matrix turnOver{1, 0, 0, -1, 0, ctx->flip};
  Matrix contentMatrix = MultiplyMatrix(content, turnOver);
  const PatternBase* base = ctx->full->patternBases ? &ctx->full->patternBases[f.content] : nullptr;
  if (base && base->known && !IsIdentity(base->matrix)) {
    Matrix inverse;
    if (!InvertMatrix(base->matrix, &inverse)) return false;
    contentMatrix = MultiplyMatrix(content, MultiplyMatrix(inverse, turnOver));
  }
  Matrix transform = kIdentityMatrix;
  const PatternRecord& transformFrom = PatternGiving(f, parse, kPatternGivenTransform);
  if (transformFrom.given & kPatternGivenTransform)
    ComposeTransformList(transformFrom.patternTransform, kIdentityMatrix, &transform);
  const Matrix matrix = MultiplyMatrix(turnOver, transform);
  VectorKernel::PatternPaint p{};
  p.tile = f.tile;
  p.x = x;
  p.y = y;
  p.width = w;
  p.height = h;
  const double cm[6] = {contentMatrix.a, contentMatrix.b, contentMatrix.c,
                        contentMatrix.d, contentMatrix.e, contentMatrix.f};
  const double m[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
  for (double v : cm)
    if (!std::isfinite(v)) return false;
  for (double v : m)
    if (!std::isfinite(v)) return false;
  std::memcpy(p.contentMatrix, cm, sizeof cm);
  std::memcpy(p.matrix, m, sizeof m);
  *out = p;
  return true;
}

// The matrix of an object's gradient: gradient space to the object's turned-over space.
// False when the gradient cannot paint the object (bounding-box units on a flat box).
bool GradientMatrix(const BuildContext* ctx, const ResolvedGradient& g, const Box& box,
                    double (&out)[6]) {
  Matrix m = g.transform;
  if (g.paint.units == VectorKernel::kGradientUnitsBoundingBox) {
    const double w = box.maxX - box.minX, h = box.maxY - box.minY;
    if (box.empty || !(w > 0) || !(h > 0)) return false;
    // The box in SVG user space (y down) is (minX, flip - maxY) to (maxX, flip - minY).
    const Matrix toBox{w, 0, 0, h, box.minX, ctx->flip - box.maxY};
    m = MultiplyMatrix(toBox, m);
  }
  const Matrix turnOver{1, 0, 0, -1, 0, ctx->flip};
  m = MultiplyMatrix(turnOver, m);
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (double v : values)
    if (!std::isfinite(v)) return false;
  std::memcpy(out, values, sizeof values);
  return true;
}

// Replaces numbers the kernel would refuse by what draws nothing or the defaults.
void Sanitize(ObjectExtension& e) {
  VectorKernel::PenExtension& pen = e.pen;
  if (!std::isfinite(pen.width) || pen.width < 0) {
    pen.width = 0;
    pen.style |= VectorKernel::kPenNone;
  }
  if (!std::isfinite(pen.miterLimit)) pen.miterLimit = 4;
  if (!std::isfinite(pen.dashOffset)) pen.dashOffset = 0;
  for (std::int32_t i = 0; i < pen.dashCount; ++i)
    if (!std::isfinite(pen.dashes[i]) || pen.dashes[i] < 0) pen.dashCount = 0;
  if (pen.dashCount == 0) pen.dashes = nullptr;
  for (GradientPaint* g : {pen.gradient, e.brush.gradient}) {
    if (!g) continue;
    for (double* v : {&g->x1, &g->y1, &g->x2, &g->y2, &g->cx, &g->cy, &g->r, &g->fx, &g->fy})
      if (!std::isfinite(*v)) *v = 0;
  }
}

// The nearest ancestor of `index` (along the document's own parents) whose opacity is below 1,
// or -1; remembered for every element passed on the way. A pattern ends the search: what stands
// around it is not around the tile its content is drawn in.
std::int32_t NearestOpacityAncestor(FullDrawing& f, ParseContext* parse, std::int32_t index) {
  std::int32_t x = index;
  std::int32_t found = -1;
  for (std::int32_t steps = 0; steps <= f.elementCount; ++steps) {
    if (f.opacityAncestor[x] != kUnknown) {
      found = f.opacityAncestor[x];
      break;
    }
    const std::int32_t p = parse->elementTable[x].parentIndex;
    if (p < 0 || p >= x || IsTileEdge(parse, p)) break;
    if (NeedsLayer(parse, p)) {
      found = p;
      break;
    }
    x = p;
  }
  for (std::int32_t y = index, steps = 0; steps <= f.elementCount; ++steps) {
    f.opacityAncestor[y] = found;
    if (y == x) break;
    y = parse->elementTable[y].parentIndex;
  }
  return found;
}

// The elements whose opacity groups the object of `owner` is drawn in, outermost first, each
// with the use expansion it was reached in.
// Inside a marker instance the walk climbs to the marker element and goes on from the shape the
// instance marks, so that the instance is drawn in that shape's groups (and in one of the
// shape's own opacity, shared by its markers).
std::int32_t CollectOpacityKeys(const BuildContext* ctx, FullDrawing& f, ParseContext* parse,
                                std::int32_t owner, bool includeOwner,
                                OpacityKey (&keys)[kMaxOpacityDepth]) {
  std::int32_t count = 0;
  std::int32_t depth = parse->substitutionCount;
  std::int32_t frames = ctx->markerDepth;
  std::int32_t x = owner;
  bool first = true;
  for (std::int32_t steps = 0; x >= 0 && x < parse->elementCount && count < kMaxOpacityDepth &&
                               steps <= 2 * parse->elementCount + kSubstitutionStackSize;
       ++steps) {
    const MarkerFrame* frame = frames > 0 ? &ctx->markerFrames[frames - 1] : nullptr;
    if (IsTileEdge(parse, x)) break;  // the tile's edge
    if ((!first || includeOwner) && NeedsLayer(parse, x)) {
      const bool inInstance = frame && depth <= frame->substitutionDepth;
      keys[count++] = OpacityKey{x, inInstance  ? frame->serial
                                    : depth > 0 ? f.serials[depth - 1]
                                                : 0};
    }
    first = false;
    if (frame && x == frame->marker && depth <= frame->substitutionDepth) {
      x = frame->host;
      depth = frame->substitutionDepth;
      --frames;
      continue;
    }
    bool jumped = false;
    for (std::int32_t j = depth - 1; j >= 0; --j) {
      if (parse->substitutionStack[j].elementIndex != x) continue;
      x = parse->substitutionStack[j].substituteIndex;
      depth = j;
      jumped = true;
      break;
    }
    if (jumped) continue;
    if (depth == 0 && frames == 0) {
      x = NearestOpacityAncestor(f, parse, x);
    } else {
      const std::int32_t p = parse->elementTable[x].parentIndex;
      x = p < x ? p : -1;
    }
  }
  std::reverse(keys, keys + count);
  return count;
}

bool SameKey(const OpacityKey& a, const OpacityKey& b) {
  return a.element == b.element && a.serial == b.serial;
}

// The kernel's opacity group for the object being added (0 for none), made where needed.
std::int32_t OpacityGroupFor(BuildContext* ctx, std::int32_t* group) {
  FullDrawing& f = *ctx->full;
  ParseContext* parse = ctx->parse;
  OpacityKey keys[kMaxOpacityDepth];
  const std::int32_t count = CollectOpacityKeys(ctx, f, parse, f.owner, !f.ownerOwnsOpacity, keys);
  std::int32_t common = 0;
  while (common < f.openCount && common < count && SameKey(f.open[common].key, keys[common]))
    ++common;
  f.openCount = common;
  for (std::int32_t i = common; i < count; ++i) {
    const std::int32_t parent = f.openCount > 0 ? f.open[f.openCount - 1].id : 0;
    std::int32_t id = 0;
    const std::int32_t rc = VectorKernel::AddOpacityGroup(
        ctx->document, parent, Clamp01(OpacityOf(parse, keys[i].element)), &id);
    if (rc != SUCCESS) return rc;
    f.open[f.openCount++] = OpenGroup{keys[i], id};
    const std::int32_t effects = AttachLayerEffects(ctx, keys[i].element, keys[i].serial, id);
    if (effects != SUCCESS) return effects;
  }
  *group = f.openCount > 0 ? f.open[f.openCount - 1].id : 0;
  return SUCCESS;
}

// Maps a pattern paint's space on by `turned`; false (the paint left as it was) when the result
// is not finite.
bool MapPattern(const Matrix& turned, VectorKernel::PatternPaint* p) {
  double* v = p->matrix;
  const Matrix m = MultiplyMatrix(turned, Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (double x : values)
    if (!std::isfinite(x)) return false;
  std::memcpy(v, values, sizeof values);
  return true;
}

void FreeGradient(ResolvedGradient* g) {
  SVG_FREE(g->stops);
  g->stops = nullptr;
  g->stopCapacity = 0;
}

}  // namespace

bool WantsFullDrawing(const BuildContext* ctx) {
  const FilterOptions* options = ctx->info   ? &ctx->info->options
                                 : ctx->load ? &ctx->load->options
                                             : nullptr;
  return options && (options->flags & kOptionFullDrawing) != 0;
}

std::int32_t BeginFullDrawing(BuildContext* ctx) {
  if (!WantsFullDrawing(ctx)) return SUCCESS;
  auto* f = svg::AllocZeroed<FullDrawing>(1, __LINE__, kModuleName);
  if (!f) return ERROR_NO_MEMORY;
  ctx->full = f;
  f->owner = -1;
  f->elementCount = ctx->parse->elementCount;
  const std::size_t n = f->elementCount > 0 ? static_cast<std::size_t>(f->elementCount) : 1;
  f->opacityAncestor = static_cast<std::int32_t*>(SVG_ALLOC(n, sizeof(std::int32_t)));
  if (!f->opacityAncestor) {
    EndFullDrawing(ctx);
    return ERROR_NO_MEMORY;
  }
  std::fill_n(f->opacityAncestor, n, kUnknown);
  const std::int32_t rc = BeginClipMask(ctx);
  if (rc != SUCCESS) EndFullDrawing(ctx);
  return rc;
}

void EndFullDrawing(BuildContext* ctx) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  EndClipMask(ctx);
  FreeGradient(&f->fill);
  FreeGradient(&f->stroke);
  SVG_FREE(f->dashes);
  SVG_FREE(f->objectDashes);
  SVG_FREE(f->opacityAncestor);
  SVG_FREE(f->patternTiles);
  SVG_FREE(f->tiles);
  SVG_FREE(f->patternBases);
  SVG_FREE(f);
  ctx->full = nullptr;
}

std::int32_t SetFullDrawingPage(BuildContext* ctx, const SvgRecord* svg) {
  FullDrawing* f = ctx->full;
  if (!f || !svg) return SUCCESS;
  const ViewBoxValue& box = svg->viewBox;
  const bool hasBox = box.width > 0 && box.height > 0 && std::isfinite(box.width) &&
                      std::isfinite(box.height) && std::isfinite(box.x) && std::isfinite(box.y);
  // Absolute sizes in pixels at 96 dots per inch; a percentage counts as not given.
  auto absolute = [&](const LengthValue& l, std::int32_t axis, double* out) {
    if (l.percent == 1) return false;
    *out = UserLength(ctx, l, axis, kPercentPerAxis);
    return std::isfinite(*out) && *out > 0;
  };
  double width = 0, height = 0;
  const bool hasWidth = absolute(svg->width, kAxisHorizontal, &width);
  const bool hasHeight = absolute(svg->height, kAxisVertical, &height);
  VectorKernel::PageRecord page{};
  page.size = VectorKernel::kPageRecordSize;
  if (hasBox) {
    // A missing side takes the viewBox's aspect; without either the viewBox gives the size.
    if (!hasWidth && !hasHeight) {
      width = box.width;
      height = box.height;
    } else if (!hasWidth) {
      width = height * box.width / box.height;
    } else if (!hasHeight) {
      height = width * box.height / box.width;
    }
    double sx = width / box.width, sy = height / box.height;
    const std::int32_t align = svg->preserveAspectRatio.alignment;
    double ax = 0, ay = 0;
    if (align != kAlignNone) {
      const double s =
          svg->preserveAspectRatio.meetOrSlice == kSlice ? std::max(sx, sy) : std::min(sx, sy);
      sx = sy = s;
      const std::int32_t a = std::clamp(align, 1, 9) - 1;
      ax = (a % 3) * 0.5;
      ay = (a / 3) * 0.5;
    }
    const double tx = -box.x * sx + (width - box.width * sx) * ax;
    const double ty = -box.y * sy + (height - box.height * sy) * ay;
    // Document (x, flip - y) to page pixels.
    const double m[6] = {sx, 0, 0, -sy, tx, ty + sy * ctx->flip};
    std::memcpy(page.matrix, m, sizeof m);
    ctx->nearestViewportWidth = box.width;
    ctx->nearestViewportHeight = box.height;
  } else {
    if (!hasWidth || !hasHeight) {
      f->extentPage = true;  // sized by the drawing once it is built
      return SUCCESS;
    }
    const double m[6] = {1, 0, 0, -1, 0, ctx->flip};
    std::memcpy(page.matrix, m, sizeof m);
    ctx->nearestViewportWidth = width;
    ctx->nearestViewportHeight = height;
  }
  page.width = width;
  page.height = height;
  for (double v : page.matrix)
    if (!std::isfinite(v)) return SUCCESS;
  if (!std::isfinite(width) || !std::isfinite(height)) return SUCCESS;
  const std::int32_t rc = VectorKernel::SetDocumentPage(ctx->document, &page);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

std::int32_t FinishFullDrawingPage(BuildContext* ctx) {
  FullDrawing* f = ctx->full;
  if (!f || !f->extentPage) return SUCCESS;
  VectorKernel::Point lower{}, upper{};
  if (VectorKernel::GetDocumentBounds(ctx->document, &lower, &upper) != SUCCESS) return SUCCESS;
  VectorKernel::PageRecord page{};
  page.size = VectorKernel::kPageRecordSize;
  page.width = std::ceil(upper.x - lower.x);
  page.height = std::ceil(upper.y - lower.y);
  if (!(page.width >= 1) || !(page.height >= 1) || !std::isfinite(page.width) ||
      !std::isfinite(page.height))
    return SUCCESS;
  const double m[6] = {1, 0, 0, -1, 0, ctx->flip};
  std::memcpy(page.matrix, m, sizeof m);
  const std::int32_t rc = VectorKernel::SetDocumentPage(ctx->document, &page);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

std::int32_t ResolveFullDrawing(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  FullDrawing* f = ctx->full;
  if (!f) return SUCCESS;
  const std::int32_t serial = CurrentUseSerial(ctx);
  f->ownerSerial = serial;
  const std::int32_t noted = NoteElementEffects(ctx, parse, index, serial);
  if (noted != SUCCESS) return noted;
  f->ownerType = parse->elementTable[index].elementType;
  // Containers make no objects of their own; their opacity is found through the objects' walk.
  if (MakesNoObjects(f->ownerType)) {
    f->owner = -1;
    return SUCCESS;
  }
  f->owner = index;
  ObjectExtension& e = f->extension;
  e.size = VectorKernel::kObjectExtensionSize;
  e.flags = VectorKernel::kExtensionPen | VectorKernel::kExtensionBrush;
  e.opacityGroup = 0;
  e.clipGroup = 0;
  e.mask = 0;
  e.reserved = 0;
  // A shape with markers shares its opacity with them: one group holds all of it.
  f->ownerOwnsOpacity = OwnsOpacity(f->ownerType) && !MarksVertices(ctx, parse, index);
  e.opacity = f->ownerOwnsOpacity ? Clamp01(OpacityOf(parse, index)) : 1.0;
  e.rasterSampling = VectorKernel::kRasterSamplingSmooth;
  std::fill_n(e.rasterCrop, 4, 0.0);
  if (!ResolvePen(ctx, parse) || !ResolveBrush(ctx, parse)) return ERROR_NO_MEMORY;
  return SUCCESS;
}

void NoteUseExpansion(BuildContext* ctx, std::int32_t depth) {
  FullDrawing* f = ctx->full;
  if (!f || depth < 0 || depth >= kSubstitutionStackSize) return;
  f->serials[depth] = ++f->serialCounter;
}

std::int32_t CurrentUseSerial(const BuildContext* ctx) {
  const FullDrawing* f = ctx->full;
  const std::int32_t depth = ctx->parse ? ctx->parse->substitutionCount : 0;
  if (!f) return 0;
  // The content of a marker instance is another instance of its elements, as the opacity
  // groups' keys say (CollectOpacityKeys); a use inside it makes copies of its own.
  if (ctx->markerDepth > 0) {
    const MarkerFrame& frame = ctx->markerFrames[ctx->markerDepth - 1];
    if (depth <= frame.substitutionDepth) return frame.serial;
  }
  if (depth <= 0 || depth > kSubstitutionStackSize) return 0;
  return f->serials[depth - 1];
}

void SetNextObjectPaints(BuildContext* ctx, ObjectPaints paints) {
  if (ctx->full) ctx->full->next = paints;
}

std::int32_t AttachFullDrawing(BuildContext* ctx, void* description, std::int32_t kind) {
  FullDrawing* f = ctx->full;
  if (!f || !description || f->owner < 0) return SUCCESS;
  auto* header = static_cast<VectorKernel::ObjectHeader*>(description);
  if ((header->attributes & VectorKernel::kAttrClipPath) ||
      ((header->attributes & VectorKernel::kAttrHidden) &&
       !(ctx->visible && DrawnInPatternTile(ctx, f->owner))))
    return SUCCESS;
  if (f->attached) {  // prepared (and mapped) for this object already
    header->extension.data = &f->object;
    return SUCCESS;
  }
  ObjectExtension& e = f->object;
  e = f->extension;
  if (kind == VectorKernel::kKindRaster) e.flags = 0;
  if (f->next == ObjectPaints::kFillOnly) e.pen.style |= VectorKernel::kPenNone;
  if (f->next == ObjectPaints::kStrokeOnly) e.brush.style = VectorKernel::kBrushHollow;
  if (e.pen.dashCount > 0) {
    if (!Reserve(&f->objectDashes, &f->objectDashCapacity, e.pen.dashCount)) return ERROR_NO_MEMORY;
    std::copy(e.pen.dashes, e.pen.dashes + e.pen.dashCount, f->objectDashes);
    e.pen.dashes = f->objectDashes;
  }
  const bool fillGradient =
      f->fillKind == PaintKind::kGradient && e.brush.style != VectorKernel::kBrushHollow;
  const bool strokeGradient = f->strokeKind == PaintKind::kGradient &&
                              (e.pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone;
  Box box;
  const bool needsBox =
      (fillGradient && f->fill.paint.units == VectorKernel::kGradientUnitsBoundingBox) ||
      (strokeGradient && f->stroke.paint.units == VectorKernel::kGradientUnitsBoundingBox);
  const bool fillPattern =
      f->fillKind == PaintKind::kPattern && e.brush.style != VectorKernel::kBrushHollow;
  const bool strokePattern = f->strokeKind == PaintKind::kPattern &&
                             (e.pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone;
  if (needsBox || fillPattern || strokePattern) box = DescriptionBox(description, kind);
  if (fillPattern) {
    if (PatternForObject(ctx, f->fillPattern, box, &f->objectFillPattern))
      e.brush.pattern = &f->objectFillPattern;
    else
      e.brush.style = VectorKernel::kBrushHollow;
  }
  if (strokePattern) {
    if (PatternForObject(ctx, f->strokePattern, box, &f->objectStrokePattern))
      e.pen.pattern = &f->objectStrokePattern;
    else
      e.pen.style |= VectorKernel::kPenNone;
  }
  if (fillGradient) {
    f->objectFill = f->fill.paint;
    if (GradientMatrix(ctx, f->fill, box, f->objectFill.matrix))
      e.brush.gradient = &f->objectFill;
    else
      e.brush.style = VectorKernel::kBrushHollow;
  }
  if (strokeGradient) {
    f->objectStroke = f->stroke.paint;
    if (GradientMatrix(ctx, f->stroke, box, f->objectStroke.matrix))
      e.pen.gradient = &f->objectStroke;
    else
      e.pen.style |= VectorKernel::kPenNone;
  }
  Sanitize(e);
  if (ctx->markerContent && ctx->markerDepth == 0) e.flags |= VectorKernel::kExtensionHidden;
  std::int32_t rc = OpacityGroupFor(ctx, &e.opacityGroup);
  if (rc != SUCCESS) return rc;
  EffectBox effectBox{0, 0, 0, 0, true};
  if (ObjectEffectsNeedBox(ctx, f->owner, f->ownerSerial)) {
    if (!needsBox && !fillPattern) box = DescriptionBox(description, kind);
    effectBox = EffectBox{box.minX, box.minY, box.maxX, box.maxY, box.empty};
  }
  rc = AttachObjectEffects(ctx, f->owner, f->ownerSerial, effectBox, &e.clipGroup, &e.mask);
  if (rc != SUCCESS) return rc;
  // The records clip what a clip-path reaches through their own model too; the clip groups
  // that full drawing made for it take its place.
  if (e.clipGroup != 0 || LayersClip(ctx, e.opacityGroup))
    e.flags |= VectorKernel::kExtensionClipGroupsOnly;
  header->extension.data = &e;
  f->attached = true;
  return SUCCESS;
}

void MapFullDrawing(BuildContext* ctx, const Matrix& s) {
  FullDrawing* f = ctx->full;
  if (!f || !f->attached) return;
  ObjectExtension& e = f->object;
  // The SVG map in turned-over coordinates: x' = a x - c y + e, y' = -b x + d y + (k - f).
  const Matrix turned{s.a, -s.b, -s.c, s.d, s.e, ctx->flip - s.f};
  for (GradientPaint* g : {e.pen.gradient, e.brush.gradient}) {
    if (!g) continue;
    const double* v = g->matrix;
    const Matrix m = MultiplyMatrix(turned, Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
    const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    std::memcpy(g->matrix, values, sizeof values);
  }
  if (e.brush.pattern && !MapPattern(turned, e.brush.pattern)) {
    e.brush.pattern = nullptr;
    e.brush.style = VectorKernel::kBrushHollow;
  }
  if (e.pen.pattern && !MapPattern(turned, e.pen.pattern)) {
    e.pen.pattern = nullptr;
    e.pen.style |= VectorKernel::kPenNone;
  }
  // The pen's space takes the linear part of the map (it starts as the identity).
  double* t = e.pen.transform;
  const Matrix pen = (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0)
                         ? kIdentityMatrix
                         : Matrix{t[0], t[1], t[2], t[3], 0, 0};
  const Matrix mapped = MultiplyMatrix(Matrix{turned.a, turned.b, turned.c, turned.d, 0, 0}, pen);
  const double values[4] = {mapped.a, mapped.b, mapped.c, mapped.d};
  bool penFinite = true;
  for (double v : values) penFinite = penFinite && std::isfinite(v);
  if (penFinite) std::memcpy(t, values, sizeof values);
  Sanitize(e);
  for (GradientPaint* g : {e.pen.gradient, e.brush.gradient}) {
    if (!g) continue;
    bool finite = true;
    for (double v : g->matrix) finite = finite && std::isfinite(v);
    if (finite) continue;
    if (g == e.brush.gradient) {
      e.brush.gradient = nullptr;
      e.brush.style = VectorKernel::kBrushHollow;
    } else {
      e.pen.gradient = nullptr;
      e.pen.style |= VectorKernel::kPenNone;
    }
  }
}

void DetachFullDrawing(BuildContext* ctx, void* description) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  if (description) static_cast<VectorKernel::ObjectHeader*>(description)->extension.data = nullptr;
  f->attached = false;
  f->next = ObjectPaints::kBoth;
}

std::int32_t NotePatternChild(BuildContext* ctx, std::int32_t pattern) {
  FullDrawing* f = ctx->full;
  if (!f || pattern < 0 || pattern >= f->elementCount) return SUCCESS;
  if (!f->patternBases) {
    f->patternBases = svg::AllocZeroed<PatternBase>(static_cast<std::size_t>(f->elementCount),
                                                    __LINE__, kModuleName);
    if (!f->patternBases) return ERROR_NO_MEMORY;
  }
  PatternBase& base = f->patternBases[pattern];
  if (base.known) return SUCCESS;
  // As the builders place a child without transforms of its own.
  const GroupScope* top = ctx->parse ? ctx->parse->scopeTop : nullptr;
  Matrix s = ctx->inGroup && top ? top->matrix : kIdentityMatrix;
  ComposeTransformList(ctx->useChain, s, &s);
  base.known = true;
  base.matrix = s;
  return SUCCESS;
}

bool BuildsTileOnlyImage(const BuildContext* ctx, std::int32_t index) {
  return ctx->full && ctx->visible && InsidePattern(ctx->parse, index);
}

std::int32_t PatternTileCount(const BuildContext* ctx) {
  return ctx->full ? ctx->full->tileCount : 0;
}

void PatternTile(const BuildContext* ctx, std::int32_t k, std::int32_t* element,
                 std::int32_t* tile) {
  const FullDrawing& f = *ctx->full;
  *element = f.tiles[k].element;
  *tile = f.tiles[k].tile;
}

void SetNextRasterPresentation(BuildContext* ctx, std::int32_t sampling, const double part[4]) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  f->extension.rasterSampling = sampling;
  std::copy(part, part + 4, f->extension.rasterCrop);
}

double FullDrawingLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis) {
  return ctx->full ? UserLength(ctx, length, axis, kPercentPerAxis) : length.value;
}
