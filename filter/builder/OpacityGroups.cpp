// Opacity groups under full drawing (see OpacityGroups.h).
#include "builder/OpacityGroups.h"

#include <algorithm>

#include "base/Tracked.h"
#include "builder/ClipMask.h"
#include "builder/FilterEffects.h"
#include "builder/UseSerials.h"
#include "read/ElementRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";
// Opacity groups an object is drawn in at most; deeper ones are left out.
constexpr std::int32_t kMaxOpacityDepth = 64;
constexpr std::int32_t kUnknown = -2;

struct OpacityKey {
  std::int32_t element;
  std::int32_t serial;  // the use expansion the element was reached in; 0 for the document's own
};

struct OpenGroup {
  OpacityKey key;
  std::int32_t id;  // the kernel's opacity group
};

}  // namespace

struct OpacityGroups {
  std::int32_t* opacityAncestor;  // owning, per element: nearest ancestor with opacity, or -1
  std::int32_t elementCount;
  OpenGroup open[kMaxOpacityDepth];
  std::int32_t openCount;
};

namespace {

float OpacityOf(ParseContext* parse, std::int32_t index) {
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  return block ? block->opacity : 1.0f;
}

// A pattern or mask element: its content is drawn in a tile, inside none of its ancestors' layers.
bool IsTileEdge(ParseContext* parse, std::int32_t index) {
  const std::int32_t type = parse->elementTable[index].elementType;
  return type == kElementPattern || type == kElementMask;
}

// Elements drawn as a layer of their own: for their opacity, their blend mode or isolation, or
// their clip, mask or viewport.
bool NeedsLayer(ParseContext* parse, std::int32_t index) {
  return OpacityOf(parse, index) < 1 || ElementMakesCompositingGroup(parse, index) ||
         HasLayerEffects(parse, index);
}

// The nearest ancestor of `index` (along the document's own parents) whose opacity is below 1,
// or -1; remembered for every element passed on the way. A pattern ends the search: what stands
// around it is not around the tile its content is drawn in.
std::int32_t NearestOpacityAncestor(OpacityGroups& f, ParseContext* parse, std::int32_t index) {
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
std::int32_t CollectOpacityKeys(const BuildContext* ctx, OpacityGroups& f, ParseContext* parse,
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
      keys[count++] = OpacityKey{x, inInstance ? frame->serial : UseSerialAtDepth(ctx, depth)};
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

}  // namespace

std::int32_t OpacityGroupFor(BuildContext* ctx, std::int32_t owner, bool includeOwner,
                             std::int32_t* group) {
  OpacityGroups& f = *ctx->opacityGroups;
  ParseContext* parse = ctx->parse;
  OpacityKey keys[kMaxOpacityDepth];
  const std::int32_t count = CollectOpacityKeys(ctx, f, parse, owner, includeOwner, keys);
  std::int32_t common = 0;
  while (common < f.openCount && common < count && SameKey(f.open[common].key, keys[common]))
    ++common;
  f.openCount = common;
  for (std::int32_t i = common; i < count; ++i) {
    const std::int32_t parent = f.openCount > 0 ? f.open[f.openCount - 1].id : 0;
    std::int32_t id = 0;
    const std::int32_t rc = VectorKernel::AddOpacityGroup(
        ctx->document, parent, ElementOpacity(parse, keys[i].element), &id);
    if (rc != SUCCESS) return rc;
    f.open[f.openCount++] = OpenGroup{keys[i], id};
    const PresentationBlock* block = ParentStyleBlock(parse, keys[i].element);
    if (block && (block->drawing.blendMode != 0 || block->drawing.isolate != 0)) {
      const std::int32_t composited = VectorKernel::SetOpacityGroupCompositing(
          ctx->document, id, block->drawing.blendMode, block->drawing.isolate);
      if (composited != SUCCESS) return composited;
    }
    const std::int32_t effects = AttachLayerEffects(ctx, keys[i].element, keys[i].serial, id);
    if (effects != SUCCESS) return effects;
    const std::int32_t filter = AttachLayerFilter(ctx, keys[i].element, keys[i].serial, id);
    if (filter != SUCCESS) return filter;
  }
  *group = f.openCount > 0 ? f.open[f.openCount - 1].id : 0;
  return SUCCESS;
}

std::int32_t BeginOpacityGroups(BuildContext* ctx) {
  auto* g = svg::AllocZeroed<OpacityGroups>(1, __LINE__, kModuleName);
  if (!g) return ERROR_NO_MEMORY;
  ctx->opacityGroups = g;
  g->elementCount = ctx->parse->elementCount;
  const std::size_t n = g->elementCount > 0 ? static_cast<std::size_t>(g->elementCount) : 1;
  g->opacityAncestor = static_cast<std::int32_t*>(SVG_ALLOC(n, sizeof(std::int32_t)));
  if (!g->opacityAncestor) return ERROR_NO_MEMORY;
  std::fill_n(g->opacityAncestor, n, kUnknown);
  return SUCCESS;
}

void EndOpacityGroups(BuildContext* ctx) {
  OpacityGroups* g = ctx->opacityGroups;
  if (!g) return;
  SVG_FREE(g->opacityAncestor);
  SVG_FREE(g);
  ctx->opacityGroups = nullptr;
}

double ElementOpacity(ParseContext* parse, std::int32_t index) {
  return Clamp01(OpacityOf(parse, index));
}

bool ElementMakesCompositingGroup(ParseContext* parse, std::int32_t index) {
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  return block && (block->drawing.blendMode != 0 || block->drawing.isolate != 0);
}
