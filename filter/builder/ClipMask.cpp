// Clipping and masking under full drawing (see ClipMask.h).
#include "builder/ClipMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/Bounds.h"
#include "builder/FilterEffects.h"
#include "builder/Shapes.h"
#include "builder/UseSerials.h"
#include "builder/UserSpace.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/ClipMask";
// clip-path on a clipPath, followed this deep at most (a loop ends there too).
constexpr std::int32_t kMaxClipChain = 8;
// mask on a mask element, followed as far as the kernel draws it; a loop ends it too.
constexpr std::int32_t kMaxMaskChain = VectorKernel::kMaxMaskChain;

using VectorKernel::Point;

// Box in SVG user units (y down).
using UserBox = Bounds;

// The clip, mask and viewport of one element in one use expansion.
struct EffectEntry {
  std::int32_t element;
  std::int32_t serial;
  std::int32_t clipPath;     // clipPath element, or -1
  std::int32_t maskElement;  // mask element, or -1
  bool viewport;             // the element clips to the rectangle of its viewport
  double viewportRect[4];    // x, y, width, height in `viewportSpace`
  Matrix viewportSpace;
  bool needsBox;  // some units are objectBoundingBox
  Matrix userSpace;
  UserBox box;
  bool made;  // the kernel's groups exist
  std::int32_t clipGroup;
  std::int32_t mask;
  // The clip group the element's own groups are made inside: the marker instance's it stands
  // in (0: none).
  std::int32_t base;
};

// A clip group to fill: with the children of `clipPath`, or the viewport (clipPath -1).
struct ClipFill {
  std::int32_t group;
  std::int32_t clipPath;
  std::int32_t entry;
};

constexpr svg::Growth kListGrowth = svg::Growth::Doubling(16);
// The per-layer table is indexed by opacity group id: it grows to the id at least.
constexpr svg::Growth kLayerGrowth = svg::Growth::Doubling(1);

}  // namespace

struct ClipMaskBuild {
  EffectEntry* entries;  // owning
  std::int32_t entryCount, entryCapacity;
  std::int32_t* latest;  // owning, per element: its last entry + 1, 0 none
  std::int32_t elementCount;
  ClipFill* fills;  // owning
  std::int32_t fillCount, fillCapacity;
  std::int32_t* layerEntry;  // owning, per opacity group id: its entry + 1, 0 none
  std::int32_t layerCapacity;
  std::int32_t* maskTiles;  // owning, per element: the pattern tile of a mask element, 0 none
  bool* maskChainWarned;    // owning, per mask element: its own mask was refused and said so
  bool layerBoxes;          // a layer needs the box of its objects
  // What the content of each clipPath and mask element was mapped with where it stands.
  std::int32_t* placementOf;  // owning, per element: its placement + 1, 0 none
  Matrix* placements;         // owning
  std::int32_t placementCount, placementCapacity;
  std::int32_t markerClip;  // the clip group of the marker instance being built, 0 none
};

namespace {

const PresentationBlock* BlockOf(ParseContext* parse, std::int32_t index) {
  return index >= 0 && index < parse->elementCount ? ParentStyleBlock(parse, index) : nullptr;
}

std::int32_t TypeOf(ParseContext* parse, std::int32_t index) {
  return index >= 0 && index < parse->elementCount ? parse->elementTable[index].elementType : -1;
}

// The element `reference` names when it is of `type`, else -1.
std::int32_t Referenced(ParseContext* parse, const char* reference, std::int32_t type) {
  if (!reference) return -1;
  const std::int32_t index = FindElementById(parse, reference);
  return TypeOf(parse, index) == type && parse->elementTable[index].elementRecord ? index : -1;
}

// The clip-path reference the element gives itself. The records copy it into every child's
// block, but SVG does not inherit it.
const char* OwnClipReference(ParseContext* parse, std::int32_t index) {
  const PresentationBlock* b = BlockOf(parse, index);
  if (!b || !(b->ownGiven & kOwnClipPath) || b->clipPath.kind != kRefGiven) return nullptr;
  return b->clipPath.id;
}

std::int32_t ClipPathOf(ParseContext* parse, std::int32_t index) {
  return Referenced(parse, OwnClipReference(parse, index), kElementClipPath);
}

std::int32_t MaskOf(ParseContext* parse, std::int32_t index) {
  const PresentationBlock* b = BlockOf(parse, index);
  return b ? Referenced(parse, b->mask, kElementMask) : -1;
}

// A nested svg, or a symbol (which only a use shows): its viewport clips its content unless its
// overflow is visible.
bool IsViewportElement(ParseContext* parse, std::int32_t index) {
  const std::int32_t type = TypeOf(parse, index);
  const bool nested =
      type == kElementSvg && index != 0 && parse->elementTable[index].parentIndex >= 0;
  if (!nested && type != kElementSymbol) return false;
  const PresentationBlock* b = BlockOf(parse, index);
  return !b || b->overflow != kOverflowVisible;
}

// Elements whose content is drawn as one layer for their effects; shapes and images carry them
// in their own extension.
bool DrawsAsLayer(std::int32_t type) {
  switch (type) {
    case kElementSvg:
    case kElementSymbol:
    case kElementG:
    case kElementUse:
    case kElementA:
    case kElementSwitch:
    case kElementText:
      return true;
    default:
      return false;
  }
}

bool DrawsItself(std::int32_t type) { return IsShapeElement(type) || type == kElementImage; }

// A filtered shape or image is drawn as a layer too, and the layer takes its clip and mask:
// they apply to the filter's result, not to what the filter reads.
bool EffectsOnLayer(ParseContext* parse, std::int32_t element) {
  const std::int32_t type = TypeOf(parse, element);
  return DrawsAsLayer(type) || (DrawsItself(type) && HasFilterEffect(parse, element));
}

// The object of `owner` carries its clip and mask itself.
bool EffectsOnObject(ParseContext* parse, std::int32_t owner) {
  return DrawsItself(TypeOf(parse, owner)) && !HasFilterEffect(parse, owner);
}

// The bounding box map: (0, 0) to (1, 1) onto the box.
Matrix BoxMatrix(const UserBox& box) {
  return Matrix{box.maxX - box.minX, 0, 0, box.maxY - box.minY, box.minX, box.minY};
}

// Maps the content of clipPath or mask `element`, built where it stands, back into the
// element's own content space: the inverse of what the builder mapped its first child with.
Matrix Unplaced(const ClipMaskBuild& s, std::int32_t element) {
  const std::int32_t k = s.placementOf[element] - 1;
  Matrix inverse = kIdentityMatrix;
  if (k < 0 || !InvertMatrix(s.placements[k], &inverse)) return kIdentityMatrix;
  return inverse;
}

// SVG matrix `m` as a map of turned-over points to turned-over points.
Matrix Turned(const BuildContext* ctx, const Matrix& m) {
  const Matrix turn{1, 0, 0, -1, 0, ctx->flip};
  return MultiplyMatrix(turn, MultiplyMatrix(m, turn));
}

void ToKernel(const Matrix& m, double (&out)[6]) {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(out, values, sizeof values);
}

bool ClipChainNeedsBox(ParseContext* parse, std::int32_t clipPath) {
  for (std::int32_t depth = 0; clipPath >= 0 && depth < kMaxClipChain; ++depth) {
    const auto* r = static_cast<const ClipPathRecord*>(parse->elementTable[clipPath].elementRecord);
    if (!r) return false;
    if (r->clipPathUnits == 1) return true;
    const std::int32_t next = ClipPathOf(parse, clipPath);
    clipPath = next == clipPath ? -1 : next;
  }
  return false;
}

// A mask element's content drawn through its own mask, through that one's and so on: the chain
// of mask elements from `first` (-1: none) into `chain`, its length returned. A mask naming one
// already in the chain, or one past kMaxMaskChain, ends it; *refused is then the last one.
std::int32_t MaskChain(ParseContext* parse, std::int32_t first,
                       std::int32_t (&chain)[kMaxMaskChain], std::int32_t* refused) {
  *refused = -1;
  if (first < 0) return 0;
  std::int32_t length = 0;
  chain[length++] = first;
  for (;;) {
    const std::int32_t next = MaskOf(parse, chain[length - 1]);
    if (next < 0) return length;
    if (length == kMaxMaskChain || std::find(chain, chain + length, next) != chain + length) {
      *refused = chain[length - 1];
      return length;
    }
    chain[length++] = next;
  }
}

bool MaskNeedsBox(ParseContext* parse, std::int32_t mask) {
  std::int32_t chain[kMaxMaskChain], refused = -1;
  const std::int32_t length = MaskChain(parse, mask, chain, &refused);
  for (std::int32_t i = 0; i < length; ++i) {
    const auto* r = static_cast<const MaskRecord*>(parse->elementTable[chain[i]].elementRecord);
    if (r && (r->maskUnits == 1 || r->maskContentUnits == 1)) return true;
  }
  return false;
}

EffectEntry* FindEntry(ClipMaskBuild& s, std::int32_t element, std::int32_t serial) {
  if (element < 0 || element >= s.elementCount || s.latest[element] == 0) return nullptr;
  EffectEntry* e = &s.entries[s.latest[element] - 1];
  if (e->serial == serial) return e;
  for (std::int32_t k = s.entryCount - 1; k >= 0; --k)
    if (s.entries[k].element == element && s.entries[k].serial == serial) return &s.entries[k];
  return nullptr;
}

[[nodiscard]] std::int32_t AddFill(ClipMaskBuild& s, std::int32_t group, std::int32_t clipPath,
                                   std::int32_t entry) {
  if (!SVG_GROW(&s.fills, s.fillCount, &s.fillCapacity, kListGrowth)) return ERROR_NO_MEMORY;
  s.fills[s.fillCount++] = ClipFill{group, clipPath, entry};
  return SUCCESS;
}

// Clip groups for `clipPath` and the clipPaths its own clip-path names, inside `base`.
[[nodiscard]] std::int32_t MakeClipChain(BuildContext* ctx, std::int32_t clipPath,
                                         std::int32_t base, std::int32_t entry, std::int32_t depth,
                                         std::int32_t* out) {
  ClipMaskBuild& s = *ctx->clipMask;
  std::int32_t parent = base;
  const std::int32_t outer = ClipPathOf(ctx->parse, clipPath);
  if (outer >= 0 && outer != clipPath && depth + 1 < kMaxClipChain) {
    const std::int32_t rc = MakeClipChain(ctx, outer, base, entry, depth + 1, &parent);
    if (rc != SUCCESS) return rc;
  }
  std::int32_t id = 0;
  std::int32_t rc = VectorKernel::AddClipGroup(ctx->document, parent, &id);
  if (rc == SUCCESS) rc = AddFill(s, id, clipPath, entry);
  *out = id;
  return rc;
}

[[nodiscard]] std::int32_t MaskTileOf(BuildContext* ctx, std::int32_t maskElement,
                                      std::int32_t* tile) {
  ClipMaskBuild& s = *ctx->clipMask;
  if (s.maskTiles[maskElement] == 0) {
    const std::int32_t rc = VectorKernel::AddPatternTile(ctx->document, &s.maskTiles[maskElement]);
    if (rc != SUCCESS) return rc;
  }
  *tile = s.maskTiles[maskElement];
  return SUCCESS;
}

// The kernel's masks of the chain from `maskElement`, made empty, innermost first: each names the
// next as its own. *out gets the outermost.
[[nodiscard]] std::int32_t MakeMaskChain(BuildContext* ctx, std::int32_t maskElement,
                                         std::int32_t* out) {
  ClipMaskBuild& s = *ctx->clipMask;
  std::int32_t chain[kMaxMaskChain], refused = -1;
  const std::int32_t length = MaskChain(ctx->parse, maskElement, chain, &refused);
  if (refused >= 0 && !s.maskChainWarned[refused]) {
    s.maskChainWarned[refused] = true;
    ReportAboutEntry(ctx->parse, refused, "mask", kDiagnosticWarning, ERROR_NOT_HANDLED,
                     "mask of a mask left out: it loops back or nests too deep");
  }
  std::int32_t inner = 0;
  for (std::int32_t i = length - 1; i >= 0; --i) {
    VectorKernel::MaskRecord mask{};
    mask.size = VectorKernel::kMaskRecordSize;
    mask.mask = inner;
    std::int32_t rc = MaskTileOf(ctx, chain[i], &mask.tile);
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(mask.regionMatrix, identity, sizeof identity);
    std::memcpy(mask.contentMatrix, identity, sizeof identity);
    if (rc == SUCCESS) rc = VectorKernel::AddMask(ctx->document, &mask, &inner);
    if (rc != SUCCESS) return rc;
  }
  *out = inner;
  return SUCCESS;
}

// The kernel's clip groups and mask of entry `k`, made empty the first time.
[[nodiscard]] std::int32_t MakeEffects(BuildContext* ctx, std::int32_t k) {
  ClipMaskBuild& s = *ctx->clipMask;
  if (s.entries[k].made) return SUCCESS;
  s.entries[k].made = true;
  std::int32_t parent = s.entries[k].base;
  std::int32_t rc = SUCCESS;
  if (s.entries[k].viewport) {
    rc = VectorKernel::AddClipGroup(ctx->document, parent, &parent);
    if (rc == SUCCESS) rc = AddFill(s, parent, -1, k);
    if (rc != SUCCESS) return rc;
  }
  std::int32_t clip = parent;
  if (s.entries[k].clipPath >= 0) {
    rc = MakeClipChain(ctx, s.entries[k].clipPath, parent, k, 0, &clip);
    if (rc != SUCCESS) return rc;
  }
  s.entries[k].clipGroup = clip;
  if (s.entries[k].maskElement >= 0)
    rc = MakeMaskChain(ctx, s.entries[k].maskElement, &s.entries[k].mask);
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Filling

// The objects the subtree of `element` made (use copies inside it too), as object index items.
void SubtreeItems(const BuildContext* ctx, const std::int32_t* indexAt,
                  const std::int32_t* subtreeEnd, std::int32_t element, std::int32_t* from,
                  std::int32_t* to) {
  *from = indexAt[element + 1];
  *to = indexAt[subtreeEnd[element]];
  (void)ctx;
}

const std::int32_t* IndexItems(const BuildContext* ctx) {
  return static_cast<const std::int32_t*>(ctx->objectIndex.items);
}

// Maps turned-over `p` by SVG matrix `m` into turned-over space.
Point MapTurned(const BuildContext* ctx, const Matrix& m, const Point& p) {
  const double x = p.x, y = ctx->flip - p.y;
  return Point{m.a * x + m.c * y + m.e, ctx->flip - (m.b * x + m.d * y + m.f), 0, 0};
}

[[nodiscard]] std::int32_t AddMappedPath(BuildContext* ctx, std::int32_t group,
                                         const VectorKernel::PathDesc& path, const Matrix& m,
                                         std::int32_t rule) {
  if (path.count <= 0 || !path.points || !path.types) return SUCCESS;
  svg::TrackedBlock<Point> points(svg::AllocZeroed<Point>(path.count, __LINE__, kModuleName),
                                  kModuleName);
  if (!points) return ERROR_NO_MEMORY;
  for (std::int32_t i = 0; i < path.count; ++i) points.get()[i] = MapTurned(ctx, m, path.points[i]);
  VectorKernel::PathData data{path.count, points.get(), path.types};
  const std::int32_t rc = VectorKernel::AddClipGroupPath(ctx->document, group, &data, rule);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

// The rectangle x, y, w, h of a user space as a closed path (turned over), mapped by `m` into
// `group`.
[[nodiscard]] std::int32_t AddMappedRect(BuildContext* ctx, std::int32_t group, double x, double y,
                                         double w, double h, const Matrix& m, std::int32_t rule) {
  const double k = ctx->flip;
  Point corners[5] = {{x, k - y, 0, 0},
                      {x + w, k - y, 0, 0},
                      {x + w, k - (y + h), 0, 0},
                      {x, k - (y + h), 0, 0},
                      {x, k - y, 0, 0}};
  std::uint8_t types[5] = {VectorKernel::kPointMove, VectorKernel::kPointLine,
                           VectorKernel::kPointLine, VectorKernel::kPointLine,
                           VectorKernel::kPointLine | VectorKernel::kPointClose};
  VectorKernel::PathDesc path{};
  path.count = 5;
  path.points = corners;
  path.types = types;
  return AddMappedPath(ctx, group, path, m, rule);
}

// A plain rect child: the records' clip member is its rectangle grown by a unit and without a
// matrix or skew of its list, so the rectangle is made again from the record.
[[nodiscard]] std::int32_t AddRectChild(BuildContext* ctx, std::int32_t group, std::int32_t element,
                                        const Matrix& m, std::int32_t rule) {
  const auto* rect =
      static_cast<const RectRecord*>(ctx->parse->elementTable[element].elementRecord);
  if (!rect) return SUCCESS;
  // The build resolved the lengths in place.
  const double x = rect->x.value, y = rect->y.value, w = rect->width.value, h = rect->height.value;
  if (!(w > 0) || !(h > 0)) return SUCCESS;
  Matrix own = kIdentityMatrix;
  ComposeTransformList(rect->common.transform, kIdentityMatrix, &own);
  return AddMappedRect(ctx, group, x, y, w, h, MultiplyMatrix(m, own), rule);
}

// The clip group of a viewport: its rectangle in the element's user space.
[[nodiscard]] std::int32_t FillViewport(BuildContext* ctx, const ClipFill& fill) {
  const EffectEntry& e = ctx->clipMask->entries[fill.entry];
  const double* r = e.viewportRect;
  if (!(r[2] > 0) || !(r[3] > 0)) return SUCCESS;  // an empty viewport shows nothing
  return AddMappedRect(ctx, fill.group, r[0], r[1], r[2], r[3], e.viewportSpace,
                       VectorKernel::kClipRuleNonZero);
}

// True when child `c` of a clipPath takes part in its clip: a shape, a text, or a use of one of
// those. Anything else there (a g, a switch, a use of a symbol or of a group) clips nothing, as
// browsers draw it.
bool ClipsAsClipPathChild(ParseContext* parse, std::int32_t c) {
  const std::int32_t type = TypeOf(parse, c);
  if (IsShapeElement(type) || type == kElementText) return true;
  if (type != kElementUse) return false;
  const auto* use = static_cast<const UseRecord*>(parse->elementTable[c].elementRecord);
  const std::int32_t target = use && use->href ? FindElementById(parse, use->href) : -1;
  const std::int32_t targetType = TypeOf(parse, target);
  return IsShapeElement(targetType) || targetType == kElementText;
}

// The child of `clipPath` whose subtree (use copies included) made object index item `item`, or
// -1.
std::int32_t ClipPathChildOfItem(ParseContext* parse, const std::int32_t* indexAt,
                                 const std::int32_t* subtreeEnd, std::int32_t clipPath,
                                 std::int32_t item) {
  const ElementEntry& e = parse->elementTable[clipPath];
  for (std::int32_t k = 0; k < e.childCount; ++k) {
    const std::int32_t c = e.childIndices[k];
    if (item >= indexAt[c] && item < indexAt[subtreeEnd[c]]) return c;
  }
  return -1;
}

// The clip group of a clipPath: the outlines of the objects its children made, mapped from where
// they stand into the user space (and box) of the element clipped.
[[nodiscard]] std::int32_t FillClipPath(BuildContext* ctx, const ClipFill& fill,
                                        const std::int32_t* indexAt,
                                        const std::int32_t* subtreeEnd) {
  ParseContext* parse = ctx->parse;
  const EffectEntry& e = ctx->clipMask->entries[fill.entry];
  const auto* record =
      static_cast<const ClipPathRecord*>(parse->elementTable[fill.clipPath].elementRecord);
  // A clipPath the reader kept no record of (one inside a text, say) clips to nothing.
  if (!record) return SUCCESS;
  Matrix m = e.userSpace;
  if (record->clipPathUnits == 1) {
    if (!e.box.Usable()) return SUCCESS;  // nothing to clip to: the group stays empty
    m = MultiplyMatrix(m, BoxMatrix(e.box));
  }
  // The clipPath's own transform applies to its content, which was built where it stands.
  Matrix own = kIdentityMatrix;
  ComposeTransformList(record->common.transform, kIdentityMatrix, &own);
  m = MultiplyMatrix(m, own);
  const Matrix built = MultiplyMatrix(m, Unplaced(*ctx->clipMask, fill.clipPath));
  if (!MatrixIsFinite(m) || !MatrixIsFinite(built)) return SUCCESS;
  std::int32_t from = 0, to = 0;
  SubtreeItems(ctx, indexAt, subtreeEnd, fill.clipPath, &from, &to);
  const std::int32_t* items = IndexItems(ctx);
  for (std::int32_t i = from; i < to; ++i) {
    const std::int32_t child = ClipPathChildOfItem(parse, indexAt, subtreeEnd, fill.clipPath, i);
    if (child < 0 || !ClipsAsClipPathChild(parse, child)) continue;
    const VectorKernel::ObjectRef ref{0, 0, items[2 * i + 1]};
    VectorKernel::AnyObjectData data;
    std::memset(&data, 0, sizeof data);
    if (VectorKernel::GetObjectData(ctx->document, &ref, VectorKernel::kKindPath, &data) != SUCCESS)
      continue;
    std::int32_t rc = SUCCESS;
    const std::int32_t element = items[2 * i];
    const PresentationBlock* b = BlockOf(parse, element);
    const std::int32_t rule = b && b->clipRule == kEvenOddRule ? VectorKernel::kClipRuleEvenOdd
                                                               : VectorKernel::kClipRuleNonZero;
    if (TypeOf(parse, element) == kElementRect &&
        (data.header.attributes & VectorKernel::kAttrClipPath))
      rc = AddRectChild(ctx, fill.group, element, m, rule);
    else if (data.header.kind == VectorKernel::kKindPath)
      rc = AddMappedPath(ctx, fill.group, data.path, built, rule);
    IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// A mask coordinate: a fraction of the box for bounding-box units, else user units.
double MaskLength(BuildContext* ctx, const LengthValue& given, bool isGiven, double fallback,
                  bool box, std::int32_t axis) {
  if (!isGiven) {
    if (box) return fallback;
    return ResolvedLength(ctx, LengthValue{kUnitNone, fallback * 100, 1, 0}, axis);
  }
  if (box) {
    if (given.percent == 1) return given.value / 100;
    return given.value;
  }
  return ResolvedLength(ctx, given, axis);
}

// Kernel mask `id` as mask element `maskElement` shows for the element of entry `e`; *inner gets
// the mask it names as its own (0: none).
[[nodiscard]] std::int32_t FillMask(BuildContext* ctx, const EffectEntry& e,
                                    std::int32_t maskElement, std::int32_t id,
                                    std::int32_t* inner) {
  ParseContext* parse = ctx->parse;
  VectorKernel::MaskRecord mask{};
  *inner = 0;
  if (VectorKernel::GetMask(ctx->document, id, &mask) != SUCCESS) return SUCCESS;
  *inner = mask.mask;
  const auto* r = static_cast<const MaskRecord*>(parse->elementTable[maskElement].elementRecord);
  if (!r) return SUCCESS;
  mask.type = r->maskType == 1 ? VectorKernel::kMaskAlpha : VectorKernel::kMaskLuminance;
  const bool boxUnits = r->maskUnits == 1, boxContent = r->maskContentUnits == 1;
  mask.width = mask.height = 0;
  if ((boxUnits || boxContent) && !e.box.Usable())
    return VectorKernel::SetMask(ctx->document, id, &mask);  // shows nothing
  mask.x = MaskLength(ctx, r->x, r->given & kMaskGivenX, -0.1, boxUnits, kAxisHorizontal);
  mask.y = MaskLength(ctx, r->y, r->given & kMaskGivenY, -0.1, boxUnits, kAxisVertical);
  mask.width =
      MaskLength(ctx, r->width, r->given & kMaskGivenWidth, 1.2, boxUnits, kAxisHorizontal);
  mask.height =
      MaskLength(ctx, r->height, r->given & kMaskGivenHeight, 1.2, boxUnits, kAxisVertical);
  // Region space (SVG units, y down) into the object's turned-over space.
  const Matrix turn{1, 0, 0, -1, 0, ctx->flip};
  Matrix region = boxUnits ? MultiplyMatrix(e.userSpace, BoxMatrix(e.box)) : e.userSpace;
  region = MultiplyMatrix(turn, region);
  Matrix content = boxContent ? MultiplyMatrix(e.userSpace, BoxMatrix(e.box)) : e.userSpace;
  content = Turned(ctx, MultiplyMatrix(content, Unplaced(*ctx->clipMask, maskElement)));
  if (!MatrixIsFinite(region) || !MatrixIsFinite(content) || !std::isfinite(mask.x) ||
      !std::isfinite(mask.y) || !std::isfinite(mask.width) || !std::isfinite(mask.height)) {
    mask.width = mask.height = 0;
  } else {
    ToKernel(region, mask.regionMatrix);
    ToKernel(content, mask.contentMatrix);
  }
  const std::int32_t rc = VectorKernel::SetMask(ctx->document, id, &mask);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

// The masks of entry `e`'s chain, each resolved against the element's own user space and box as
// the outermost is.
[[nodiscard]] std::int32_t FillMaskChain(BuildContext* ctx, const EffectEntry& e) {
  std::int32_t chain[kMaxMaskChain], refused = -1;
  const std::int32_t length = MaskChain(ctx->parse, e.maskElement, chain, &refused);
  std::int32_t id = e.mask;
  for (std::int32_t i = 0; i < length && id != 0; ++i) {
    const std::int32_t rc = FillMask(ctx, e, chain[i], id, &id);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

[[nodiscard]] std::int32_t FillMaskTiles(BuildContext* ctx, const std::int32_t* indexAt,
                                         const std::int32_t* subtreeEnd) {
  ClipMaskBuild& s = *ctx->clipMask;
  const std::int32_t* items = IndexItems(ctx);
  for (std::int32_t m = 0; m < s.elementCount; ++m) {
    if (s.maskTiles[m] == 0) continue;
    std::int32_t from = 0, to = 0;
    SubtreeItems(ctx, indexAt, subtreeEnd, m, &from, &to);
    if (to <= from) continue;
    svg::TrackedBlock<std::int32_t> ids(
        static_cast<std::int32_t*>(SVG_ALLOC(to - from, sizeof(std::int32_t))), kModuleName);
    if (!ids) return ERROR_NO_MEMORY;
    for (std::int32_t i = from; i < to; ++i) ids.get()[i - from] = items[2 * i + 1];
    const std::int32_t rc =
        VectorKernel::SetPatternTileObjects(ctx->document, s.maskTiles[m], ids.get(), to - from);
    if (rc == ERROR_NO_MEMORY) return rc;
  }
  return SUCCESS;
}

// The boxes of layers whose units need them: the outlines of the objects drawn in each layer
// (through inner layers too), in the layer element's user space.
[[nodiscard]] std::int32_t MeasureLayers(BuildContext* ctx) {
  ClipMaskBuild& s = *ctx->clipMask;
  const std::int32_t* items = IndexItems(ctx);
  for (std::int32_t i = 0; i < ctx->objectIndex.count; ++i) {
    const VectorKernel::ObjectRef ref{0, 0, items[2 * i + 1]};
    VectorKernel::AnyObjectData data;
    std::memset(&data, 0, sizeof data);
    if (VectorKernel::GetObjectData(ctx->document, &ref, VectorKernel::kKindPath, &data) != SUCCESS)
      continue;
    const auto* e = static_cast<const VectorKernel::ObjectExtension*>(data.header.extension.data);
    // Only what is drawn counts: not hidden objects, nor a marker's content where it stands.
    if (data.header.kind == VectorKernel::kKindPath && e &&
        !(data.header.attributes & VectorKernel::kAttrHidden) &&
        !(e->flags & VectorKernel::kExtensionHidden)) {
      for (std::int32_t g = e->opacityGroup, steps = 0; g > 0 && steps < 64; ++steps) {
        const std::int32_t k = g < s.layerCapacity ? s.layerEntry[g] - 1 : -1;
        if (k >= 0 && s.entries[k].needsBox) {
          EffectEntry& entry = s.entries[k];
          Matrix inverse;
          if (InvertMatrix(entry.userSpace, &inverse)) {
            for (std::int32_t p = 0; p < data.path.count; ++p) {
              const Point q = MapTurned(ctx, inverse, data.path.points[p]);
              entry.box.Add(q.x, ctx->flip - q.y);
            }
          }
        }
        std::int32_t parent = 0;
        if (VectorKernel::GetOpacityGroup(ctx->document, g, &parent, nullptr) != SUCCESS) break;
        g = parent;
      }
    }
    IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
  }
  return SUCCESS;
}

// A new entry for `index` in `serial` with its clip and mask; null when out of memory.
EffectEntry* NewEntry(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                      std::int32_t serial) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!SVG_GROW(&s->entries, s->entryCount, &s->entryCapacity, kListGrowth)) return nullptr;
  EffectEntry& e = s->entries[s->entryCount];
  e = EffectEntry{};
  e.element = index;
  e.serial = serial;
  e.clipPath = ClipPathOf(parse, index);
  e.maskElement = MaskOf(parse, index);
  e.needsBox = (e.clipPath >= 0 && ClipChainNeedsBox(parse, e.clipPath)) ||
               MaskNeedsBox(parse, e.maskElement);
  e.userSpace = ElementUserSpace(ctx, parse, index);
  e.base = s->markerClip;
  s->latest[index] = ++s->entryCount;
  return &e;
}

}  // namespace

std::int32_t BeginClipMask(BuildContext* ctx) {
  if (!ctx->full) return SUCCESS;
  auto* s = svg::AllocZeroed<ClipMaskBuild>(1, __LINE__, kModuleName);
  if (!s) return ERROR_NO_MEMORY;
  ctx->clipMask = s;
  s->elementCount = ctx->parse->elementCount;
  const std::size_t n = s->elementCount > 0 ? static_cast<std::size_t>(s->elementCount) : 1;
  s->latest = svg::AllocZeroed<std::int32_t>(n, __LINE__, kModuleName);
  s->maskTiles = svg::AllocZeroed<std::int32_t>(n, __LINE__, kModuleName);
  s->placementOf = svg::AllocZeroed<std::int32_t>(n, __LINE__, kModuleName);
  s->maskChainWarned = svg::AllocZeroed<bool>(n, __LINE__, kModuleName);
  if (!s->latest || !s->maskTiles || !s->placementOf || !s->maskChainWarned) {
    EndClipMask(ctx);
    return ERROR_NO_MEMORY;
  }
  return SUCCESS;
}

void EndClipMask(BuildContext* ctx) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return;
  SVG_FREE(s->entries);
  SVG_FREE(s->latest);
  SVG_FREE(s->fills);
  SVG_FREE(s->layerEntry);
  SVG_FREE(s->maskTiles);
  SVG_FREE(s->maskChainWarned);
  SVG_FREE(s->placementOf);
  SVG_FREE(s->placements);
  SVG_FREE(s);
  ctx->clipMask = nullptr;
}

bool HasLayerEffects(ParseContext* parse, std::int32_t index) {
  if (HasFilterEffect(parse, index)) return true;
  const std::int32_t type = TypeOf(parse, index);
  if (!DrawsAsLayer(type)) return false;
  const PresentationBlock* b = BlockOf(parse, index);
  if (!b) return false;
  return OwnClipReference(parse, index) || b->mask != nullptr || IsViewportElement(parse, index);
}

std::int32_t NoteElementEffects(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                std::int32_t serial) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s || index < 0 || index >= s->elementCount) return SUCCESS;
  const std::int32_t parent = parse->elementTable[index].parentIndex;
  const std::int32_t parentType = TypeOf(parse, parent);
  if ((parentType == kElementClipPath || parentType == kElementMask) &&
      s->placementOf[parent] == 0) {
    if (!SVG_GROW(&s->placements, s->placementCount, &s->placementCapacity, kListGrowth))
      return ERROR_NO_MEMORY;
    s->placements[s->placementCount] = UserSpaceNow(ctx);
    s->placementOf[parent] = ++s->placementCount;
  }
  const std::int32_t type = TypeOf(parse, index);
  if (!DrawsAsLayer(type) && !DrawsItself(type)) return SUCCESS;
  if (ClipPathOf(parse, index) < 0 && MaskOf(parse, index) < 0) return SUCCESS;
  return NewEntry(ctx, parse, index, serial) ? SUCCESS : ERROR_NO_MEMORY;
}

std::int32_t NoteViewportClip(BuildContext* ctx, ParseContext* parse, std::int32_t element,
                              double x, double y, double width, double height) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s || element < 0 || element >= s->elementCount || !IsViewportElement(parse, element))
    return SUCCESS;
  const std::int32_t serial = CurrentUseSerial(ctx);
  EffectEntry* e = FindEntry(*s, element, serial);
  if (!e) e = NewEntry(ctx, parse, element, serial);
  if (!e) return ERROR_NO_MEMORY;
  if (e->made) return SUCCESS;  // content was built before: it keeps what it was given
  e->viewport = true;
  const double rect[4] = {x, y, width, height};
  std::memcpy(e->viewportRect, rect, sizeof rect);
  // The rectangle's space: what the builder maps with now, before the viewport's transform.
  e->viewportSpace = UserSpaceNow(ctx);
  return SUCCESS;
}

std::int32_t AttachLayerEffects(BuildContext* ctx, std::int32_t element, std::int32_t serial,
                                std::int32_t group) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return SUCCESS;
  EffectEntry* e = FindEntry(*s, element, serial);
  if (!e || !EffectsOnLayer(ctx->parse, element)) return SUCCESS;
  const std::int32_t k = static_cast<std::int32_t>(e - s->entries);
  std::int32_t rc = MakeEffects(ctx, k);
  if (rc != SUCCESS) return rc;
  if (!SVG_RESERVE(&s->layerEntry, group + 1, &s->layerCapacity, kLayerGrowth))
    return ERROR_NO_MEMORY;
  s->layerEntry[group] = k + 1;
  if (s->entries[k].needsBox) s->layerBoxes = true;
  rc = VectorKernel::SetOpacityGroupEffects(ctx->document, group, s->entries[k].clipGroup,
                                            s->entries[k].mask);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

bool ObjectEffectsNeedBox(const BuildContext* ctx, std::int32_t owner, std::int32_t serial) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return false;
  const EffectEntry* e = FindEntry(*s, owner, serial);
  return e && e->needsBox && e->box.empty && EffectsOnObject(ctx->parse, owner);
}

std::int32_t AttachObjectEffects(BuildContext* ctx, std::int32_t owner, std::int32_t serial,
                                 const Bounds& box, std::int32_t* clipGroup, std::int32_t* mask) {
  *clipGroup = 0;
  *mask = 0;
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return SUCCESS;
  // Without a clip of its own an object inside a marker instance is clipped by the instance's.
  *clipGroup = s->markerClip;
  EffectEntry* e = FindEntry(*s, owner, serial);
  if (!e || !EffectsOnObject(ctx->parse, owner)) return SUCCESS;
  if (e->needsBox && e->box.empty && !box.empty) {
    e->box.Add(box.minX, ctx->flip - box.maxY);
    e->box.Add(box.maxX, ctx->flip - box.minY);
  }
  const std::int32_t rc = MakeEffects(ctx, static_cast<std::int32_t>(e - s->entries));
  if (rc != SUCCESS) return rc;
  e = FindEntry(*s, owner, serial);
  *clipGroup = e->clipGroup;
  *mask = e->mask;
  return SUCCESS;
}

std::int32_t ObjectClipGroup(BuildContext* ctx, std::int32_t owner, std::int32_t serial,
                             std::int32_t* group) {
  *group = 0;
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return SUCCESS;
  *group = s->markerClip;
  EffectEntry* e = FindEntry(*s, owner, serial);
  if (!e || !EffectsOnObject(ctx->parse, owner)) return SUCCESS;
  const std::int32_t rc = MakeEffects(ctx, static_cast<std::int32_t>(e - s->entries));
  if (rc != SUCCESS) return rc;
  *group = FindEntry(*s, owner, serial)->clipGroup;
  return SUCCESS;
}

std::int32_t SetMarkerClipGroup(BuildContext* ctx, std::int32_t group) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s) return 0;
  const std::int32_t previous = s->markerClip;
  s->markerClip = group;
  return previous;
}

bool LayersClip(const BuildContext* ctx, std::int32_t group) {
  const ClipMaskBuild* s = ctx->clipMask;
  if (!s) return false;
  for (std::int32_t steps = 0; group > 0 && steps < 64; ++steps) {
    std::int32_t clip = 0, parent = 0;
    if (group < s->layerCapacity && s->layerEntry[group] != 0 &&
        VectorKernel::GetOpacityGroupEffects(ctx->document, group, &clip, nullptr) == SUCCESS &&
        clip != 0)
      return true;
    if (VectorKernel::GetOpacityGroup(ctx->document, group, &parent, nullptr) != SUCCESS) break;
    group = parent;
  }
  return false;
}

std::int32_t NoteTextObject(BuildContext* ctx, std::int32_t element, std::int32_t objectId) {
  if (!ctx->full || objectId == 0) return SUCCESS;
  NoteObject(ctx, element, objectId);
  const std::int32_t item[2] = {element, objectId};
  const std::int32_t rc = VectorKernel::ArrayAppend(&ctx->objectIndex, item, sizeof(item));
  return rc < 0 ? rc : SUCCESS;
}

std::int32_t FinishClipMask(BuildContext* ctx, const std::int32_t* indexAt,
                            const std::int32_t* subtreeEnd) {
  ClipMaskBuild* s = ctx->clipMask;
  if (!s || !indexAt || !subtreeEnd) return SUCCESS;
  std::int32_t rc = s->layerBoxes ? MeasureLayers(ctx) : SUCCESS;
  for (std::int32_t i = 0; i < s->fillCount && rc == SUCCESS; ++i) {
    const ClipFill& fill = s->fills[i];
    rc = fill.clipPath < 0 ? FillViewport(ctx, fill) : FillClipPath(ctx, fill, indexAt, subtreeEnd);
  }
  for (std::int32_t k = 0; k < s->entryCount && rc == SUCCESS; ++k)
    if (s->entries[k].made && s->entries[k].mask != 0) rc = FillMaskChain(ctx, s->entries[k]);
  if (rc == SUCCESS) rc = FillMaskTiles(ctx, indexAt, subtreeEnd);
  return rc;
}
