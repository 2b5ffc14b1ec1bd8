// Patterns under full drawing (see Patterns.h).
#include "builder/Patterns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "read/ElementRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";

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

}  // namespace

struct PatternTiles {
  std::int32_t elementCount;
  // Per element, the kernel tile made for the pattern's children (0: none yet); the pattern
  // elements with a tile, in order.
  std::int32_t* perElement;  // owning, made with the first pattern fill
  PatternTileEntry* tiles;   // owning
  std::int32_t tileCount;
  std::int32_t tileCapacity;
  PatternBase* bases;  // owning, per element, made with the first pattern child
  // Per element, whether an feImage names it: its objects are drawn in the image's tile
  // (builder/FilterEffects.cpp); null when no feImage names an element.
  bool* imageTargets;  // owning
};

namespace {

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
  PatternTiles& f = *ctx->patternTiles;
  if (!f.perElement) {
    const std::size_t n = f.elementCount > 0 ? static_cast<std::size_t>(f.elementCount) : 1;
    f.perElement = svg::AllocZeroed<std::int32_t>(n, __LINE__, kModuleName);
    if (!f.perElement) return false;
  }
  if (f.perElement[content] == 0) {
    if (!SVG_GROW(&f.tiles, f.tileCount, &f.tileCapacity, svg::Growth::Doubling(8))) return false;
    std::int32_t id = 0;
    if (VectorKernel::AddPatternTile(ctx->document, &id) != SUCCESS) return false;
    f.perElement[content] = id;
    f.tiles[f.tileCount++] = PatternTileEntry{content, id};
  }
  *tile = f.perElement[content];
  return true;
}

// True when the chain's tile is given a width or height of zero, in whatever units: such a
// pattern shows nothing, as one without children does.
bool ZeroSized(const PatternChain& chain, ParseContext* parse) {
  return PatternGiving(chain, parse, kPatternGivenWidth).width.value == 0 ||
         PatternGiving(chain, parse, kPatternGivenHeight).height.value == 0;
}

// Follows the pattern `index` through xlink:href (each pattern once) into `chain` and finds the
// group of the first one with children.
PatternUse ResolvePattern(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                          PatternChain* chain, bool* ok) {
  chain->count = 0;
  std::int32_t content = -1;
  while (index >= 0 && chain->count < kMaxPatternChain) {
    const ElementEntry& e = parse->elementTable[index];
    if (e.elementType != kElementPattern || !e.elementRecord) break;
    if (std::find(chain->items, chain->items + chain->count, index) != chain->items + chain->count)
      break;
    chain->items[chain->count++] = index;
    if (content < 0 && e.childCount > 0) content = index;
    const char* reference = PatternOf(parse, index).reference;
    index = reference ? FindElementById(parse, reference) : -1;
  }
  if (content < 0 || ZeroSized(*chain, parse)) return PatternUse::kShowsNothing;
  chain->content = content;
  *ok = PatternTileOf(ctx, content, &chain->tile);
  return *ok ? PatternUse::kTile : PatternUse::kShowsNothing;
}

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

// The element feImage `index` names by "#id", or -1 (a picture, or not an feImage).
std::int32_t ImageTargetOf(ParseContext* parse, std::int32_t index) {
  const ElementEntry& e = parse->elementTable[index];
  if (e.elementType != kElementFilterPart || !e.elementRecord) return -1;
  const auto* r = static_cast<const FilterPartRecord*>(e.elementRecord);
  if (std::strcmp(kFilterPartNames[r->part], "feImage") != 0) return -1;
  const char* href = FilterPartAttribute(r, "href");
  if (!href) href = FilterPartAttribute(r, "xlink:href");
  if (!href || href[0] != '#' || href[1] == '\0') return -1;
  return FindElementById(parse, href + 1);
}

// Marks the elements feImage primitives name; the table stays null when there are none.
bool NoteImageTargets(ParseContext* parse, PatternTiles* p) {
  for (std::int32_t i = 0; i < p->elementCount; ++i) {
    const std::int32_t target = ImageTargetOf(parse, i);
    if (target < 0) continue;
    if (!p->imageTargets) {
      p->imageTargets =
          svg::AllocZeroed<bool>(static_cast<std::size_t>(p->elementCount), __LINE__, kModuleName);
      if (!p->imageTargets) return false;
    }
    p->imageTargets[target] = true;
  }
  return true;
}

// True when element `index`, or a use being expanded around it, stands in (or is) an element an
// feImage names: hidden where it stands (in defs), it is drawn in the image's tile.
bool ShownByImage(const BuildContext* ctx, std::int32_t index) {
  const bool* targets = ctx->patternTiles ? ctx->patternTiles->imageTargets : nullptr;
  if (!targets) return false;
  ParseContext* parse = ctx->parse;
  auto within = [parse, targets](std::int32_t x) {
    for (std::int32_t steps = 0; x >= 0 && steps < parse->elementCount; ++steps) {
      if (targets[x]) return true;
      x = parse->elementTable[x].parentIndex;
    }
    return false;
  };
  if (within(index)) return true;
  for (std::int32_t j = 0; j < parse->substitutionCount; ++j)
    if (within(parse->substitutionStack[j].substituteIndex)) return true;
  return false;
}

}  // namespace

std::int32_t BeginPatternTiles(BuildContext* ctx) {
  auto* p = svg::AllocZeroed<PatternTiles>(1, __LINE__, kModuleName);
  if (!p) return ERROR_NO_MEMORY;
  p->elementCount = ctx->parse->elementCount;
  ctx->patternTiles = p;
  return NoteImageTargets(ctx->parse, p) ? SUCCESS : ERROR_NO_MEMORY;
}

void EndPatternTiles(BuildContext* ctx) {
  PatternTiles* p = ctx->patternTiles;
  if (!p) return;
  SVG_FREE(p->perElement);
  SVG_FREE(p->tiles);
  SVG_FREE(p->bases);
  SVG_FREE(p->imageTargets);
  SVG_FREE(p);
  ctx->patternTiles = nullptr;
}

PatternUse ResolvePatternPaint(BuildContext* ctx, ParseContext* parse, const PaintValue* paint,
                               PatternChain* chain, bool* ok) {
  if (!paint || paint->kind != kPaintReference || !paint->text) return PatternUse::kNotAPattern;
  const std::int32_t index = FindElementById(parse, paint->text);
  if (index < 0 || parse->elementTable[index].elementType != kElementPattern)
    return PatternUse::kNotAPattern;
  return ResolvePattern(ctx, parse, index, chain, ok);
}

bool DrawnInPatternTile(const BuildContext* ctx, std::int32_t index) {
  if (InsidePattern(ctx->parse, index) || ShownByImage(ctx, index)) return true;
  for (std::int32_t i = 0; i < ctx->markerDepth; ++i)
    if (InsidePattern(ctx->parse, ctx->markerFrames[i].host)) return true;
  return false;
}

bool PatternForObject(BuildContext* ctx, const PatternChain& f, const Bounds& box,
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
    return PaintCoordinate(ctx, l, boxUnits, axis, kPercentPerAxis);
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
  const PatternTiles* tiles = ctx->patternTiles;
  const PatternBase* base = tiles && tiles->bases ? &tiles->bases[f.content] : nullptr;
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

bool MapPattern(const Matrix& turned, VectorKernel::PatternPaint* p) {
  double* v = p->matrix;
  const Matrix m = MultiplyMatrix(turned, Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (double x : values)
    if (!std::isfinite(x)) return false;
  std::memcpy(v, values, sizeof values);
  return true;
}

std::int32_t NotePatternChild(BuildContext* ctx, std::int32_t pattern) {
  PatternTiles* f = ctx->patternTiles;
  if (!f || pattern < 0 || pattern >= f->elementCount) return SUCCESS;
  if (!f->bases) {
    f->bases = svg::AllocZeroed<PatternBase>(static_cast<std::size_t>(f->elementCount), __LINE__,
                                             kModuleName);
    if (!f->bases) return ERROR_NO_MEMORY;
  }
  PatternBase& base = f->bases[pattern];
  if (base.known) return SUCCESS;
  // As the builders place a child without transforms of its own.
  base.known = true;
  base.matrix = UserSpaceNow(ctx);
  return SUCCESS;
}

bool BuildsTileOnlyImage(const BuildContext* ctx, std::int32_t index) {
  return ctx->patternTiles && ctx->visible && InsidePattern(ctx->parse, index);
}

std::int32_t PatternTileCount(const BuildContext* ctx) {
  return ctx->patternTiles ? ctx->patternTiles->tileCount : 0;
}

void PatternTile(const BuildContext* ctx, std::int32_t k, std::int32_t* element,
                 std::int32_t* tile) {
  const PatternTiles& f = *ctx->patternTiles;
  *element = f.tiles[k].element;
  *tile = f.tiles[k].tile;
}
