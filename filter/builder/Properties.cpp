// Presentation properties of the element being built: its own block, unset properties inherited
// from the nearest ancestor that sets them (the use element's ancestors first while a use is
// expanded), then the initial values; the result becomes the context's pen, brush, fill mode,
// visibility, font size and start marker.
//
// The walk over the ancestors is remembered per element: an element's resolved properties are
// its own block filled from its parent's resolved properties, so each element costs one step
// however deep it is nested.
#include <cstring>

#include "Numeric.h"
#include "base/Tracked.h"
#include "builder/BuildContext.h"
#include "builder/ElementBoxes.h"
#include "builder/FullDrawing.h"
#include "builder/Paint.h"
#include "builder/UseSerials.h"
#include "builder/UserSpace.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/Properties";

char kBlackText[] = "black";
const PaintValue kInitialFill{
    {0, 0}, {0, 0}, {0, 0}, kColorFormName, kBlackText, kPaintColor, kFallbackAbsent, 0, 0};
const PaintValue kInitialStroke{
    {0, 0}, {0, 0}, {0, 0}, kColorFormName, nullptr, kPaintNone, kFallbackAbsent, 0, 0};
// The initial color: black.
const PaintValue kInitialColor{
    {0, 0}, {0, 0}, {0, 0}, kColorFormName, kBlackText, kPaintColor, kFallbackAbsent, 0, 0};
const DashArrayValue kNoDashes{0, nullptr, kDashNone};

constexpr std::int32_t kLinecapButt = 0;
constexpr std::int32_t kLinecapSquare = 2;
constexpr std::int32_t kDisplayNone = 16;
constexpr std::int32_t kVisibilityHidden = 1;
constexpr std::int32_t kVisibilityCollapse = 2;
constexpr float kMinimumStrokeOpacity = 0.3f;

}  // namespace

// Resolved properties of elements outside any use expansion, computed on demand.
struct ResolvedStyleCache {
  std::int32_t count;
  std::uint8_t* done;        // owning: 1 when styles[i] holds the walk's result
  ResolvedStyle* styles;     // owning
  std::int32_t* subtreeEnd;  // owning: one past the last descendant of each entry
  // While uses are expanded: for each substituted element its stack depth + 1 (0 otherwise),
  // and for each stack entry the resolved properties of its use element.
  std::int32_t* substitutedDepth;  // owning
  ResolvedStyle useStyles[kSubstitutionStackSize];
  // Full drawing: where the paint servers of each use's fill and stroke are drawn for context
  // paints inside its copy.
  ContextPaintSpace useFillSpaces[kSubstitutionStackSize];
  ContextPaintSpace useStrokeSpaces[kSubstitutionStackSize];
  bool contextBoxReported;  // the warning about a context element not measured was given
};

namespace {

bool IsUnsetPaint(const PaintValue* p) { return !p || p->kind == kPaintUnset; }
bool IsUnsetLength(const LengthValue& l) { return l.percent == kLengthPercentUnset; }
bool IsUnsetMarker(const MarkerRef* m) { return !m || m->kind == kRefUnset; }

ResolvedStyle AllUnset() {
  ResolvedStyle s{};
  s.fillOpacity = kOpacityUnset;
  s.fillRule = kFillRuleUnset;
  s.strokeWidth.percent = kLengthPercentUnset;
  s.strokeDashoffset.percent = kLengthPercentUnset;
  s.strokeOpacity = kOpacityUnset;
  s.strokeMiterlimit = kMiterlimitUnset;
  s.strokeLinecap = kLinecapUnset;
  s.strokeLinejoin = kLinejoinUnset;
  s.display = kDisplayUnset;
  s.visibility = kVisibilityUnset;
  return s;
}

std::int32_t ParentOf(const ParseContext* parse, std::int32_t index) {
  return parse->elementTable[index].parentIndex;
}

// The properties of one block as written, pointing into it. A block starts as a copy of its
// parent's for everything but fill, stroke and opacity; with full drawing only the display and
// visibility the element gives itself count, so that they are inherited along the path the walk
// takes (a use's, for the copies a use makes).
ResolvedStyle OwnStyle(const BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  const PresentationBlock* b = ParentStyleBlock(parse, index);
  if (!b) return AllUnset();
  ResolvedStyle s{};
  s.fill = &b->fill;
  s.fillOpacity = b->fillOpacity;
  s.fillRule = b->fillRule;
  s.stroke = &b->stroke;
  s.strokeWidth = b->strokeWidth;
  s.strokeDashoffset = b->strokeDashoffset;
  s.strokeOpacity = b->strokeOpacity;
  s.strokeMiterlimit = b->strokeMiterlimit;
  s.strokeLinecap = b->strokeLinecap;
  s.strokeLinejoin = b->strokeLinejoin;
  s.strokeDasharray = b->strokeDasharray.kind == kDashUnset ? nullptr : &b->strokeDasharray;
  s.marker = IsUnsetMarker(&b->marker) ? nullptr : &b->marker;
  s.markerStart = IsUnsetMarker(&b->markerStart) ? nullptr : &b->markerStart;
  s.markerMid = IsUnsetMarker(&b->markerMid) ? nullptr : &b->markerMid;
  s.markerEnd = IsUnsetMarker(&b->markerEnd) ? nullptr : &b->markerEnd;
  s.display = b->display;
  s.visibility = b->visibility;
  s.color = (b->ownGiven & kOwnColor) ? &b->color : nullptr;
  if (ctx->full) {
    if (!(b->ownGiven & kOwnDisplay)) s.display = kDisplayUnset;
    if (!(b->ownGiven & kOwnVisibility)) s.visibility = kVisibilityUnset;
  }
  // A symbol is shown only through a use, whatever its own display says.
  s.notRendered =
      s.display == kDisplayNone && parse->elementTable[index].elementType != kElementSymbol;
  if (IsUnsetPaint(s.fill)) s.fill = nullptr;
  if (IsUnsetPaint(s.stroke)) s.stroke = nullptr;
  return s;
}

// Every property still unset in `s` takes the value of `from`.
void FillUnset(ResolvedStyle* s, const ResolvedStyle& from) {
  if (!s->fill) s->fill = from.fill;
  if (s->fillOpacity == kOpacityUnset) s->fillOpacity = from.fillOpacity;
  if (s->fillRule == kFillRuleUnset) s->fillRule = from.fillRule;
  if (!s->stroke) s->stroke = from.stroke;
  if (IsUnsetLength(s->strokeWidth)) s->strokeWidth = from.strokeWidth;
  if (IsUnsetLength(s->strokeDashoffset)) s->strokeDashoffset = from.strokeDashoffset;
  if (s->strokeOpacity == kOpacityUnset) s->strokeOpacity = from.strokeOpacity;
  if (s->strokeMiterlimit == kMiterlimitUnset) s->strokeMiterlimit = from.strokeMiterlimit;
  if (s->strokeLinecap == kLinecapUnset) s->strokeLinecap = from.strokeLinecap;
  if (s->strokeLinejoin == kLinejoinUnset) s->strokeLinejoin = from.strokeLinejoin;
  if (!s->strokeDasharray) s->strokeDasharray = from.strokeDasharray;
  if (!s->marker) s->marker = from.marker;
  if (!s->markerStart) s->markerStart = from.markerStart;
  if (!s->markerMid) s->markerMid = from.markerMid;
  if (!s->markerEnd) s->markerEnd = from.markerEnd;
  if (s->display == kDisplayUnset) s->display = from.display;
  if (s->visibility == kVisibilityUnset) s->visibility = from.visibility;
  if (!s->color) s->color = from.color;
  // Unlike the others, display none ends the rendering of a subtree whatever the children say.
  s->notRendered = s->notRendered || from.notRendered;
}

bool IsSymbol(const ParseContext* parse, std::int32_t index) {
  return parse->elementTable[index].elementType == kElementSymbol;
}

void ApplyInitialValues(ResolvedStyle* s) {
  if (!s->fill) s->fill = &kInitialFill;
  if (s->fillOpacity == kOpacityUnset) s->fillOpacity = 1;
  if (s->fillRule == kFillRuleUnset) s->fillRule = kNonZeroRule;
  if (!s->stroke) s->stroke = &kInitialStroke;
  if (IsUnsetLength(s->strokeWidth)) s->strokeWidth = LengthValue{kUnitNone, 1, 0, 0};
  if (IsUnsetLength(s->strokeDashoffset)) s->strokeDashoffset = LengthValue{kUnitNone, 0, 0, 0};
  if (s->strokeOpacity == kOpacityUnset) s->strokeOpacity = 1;
  if (s->strokeMiterlimit == kMiterlimitUnset) s->strokeMiterlimit = 4;
  if (s->strokeLinecap == kLinecapUnset) s->strokeLinecap = kLinecapButt;
  if (s->strokeLinejoin == kLinejoinUnset) s->strokeLinejoin = 0;
  if (!s->strokeDasharray) s->strokeDasharray = &kNoDashes;
  if (!s->marker) s->marker = &kNoMarker;
  if (!s->markerStart) s->markerStart = &kNoMarker;
  if (!s->markerMid) s->markerMid = &kNoMarker;
  if (!s->markerEnd) s->markerEnd = &kNoMarker;
  if (s->display == kDisplayUnset) s->display = 0;
  if (s->visibility == kVisibilityUnset) s->visibility = 0;
  if (!s->color) s->color = &kInitialColor;
}

[[nodiscard]] std::int32_t EnsureCache(BuildContext* ctx, ParseContext* parse) {
  if (ctx->styleCache) return SUCCESS;
  const std::int32_t n = parse->elementCount;
  auto* cache = svg::AllocZeroed<ResolvedStyleCache>(1, __LINE__, kModuleName);
  if (!cache) return ERROR_NO_MEMORY;
  ctx->styleCache = cache;
  cache->count = n;
  const std::size_t items = n > 0 ? static_cast<std::size_t>(n) : 1;
  cache->done = svg::AllocZeroed<std::uint8_t>(items, __LINE__, kModuleName);
  cache->styles = static_cast<ResolvedStyle*>(SVG_ALLOC(items, sizeof(ResolvedStyle)));
  cache->subtreeEnd = static_cast<std::int32_t*>(SVG_ALLOC(items, sizeof(std::int32_t)));
  cache->substitutedDepth = svg::AllocZeroed<std::int32_t>(items, __LINE__, kModuleName);
  if (!cache->done || !cache->styles || !cache->subtreeEnd || !cache->substitutedDepth) {
    FreeResolvedStyleCache(ctx);  // a later call tries again rather than use a partial cache
    return ERROR_NO_MEMORY;
  }
  for (std::int32_t i = 0; i < n; ++i) cache->subtreeEnd[i] = i + 1;
  // Entries are in document order, so a parent's subtree ends where its last child's does.
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const std::int32_t p = ParentOf(parse, i);
    if (p >= 0 && p < i && cache->subtreeEnd[p] < cache->subtreeEnd[i])
      cache->subtreeEnd[p] = cache->subtreeEnd[i];
  }
  return SUCCESS;
}

// The walk's result for `index` along the document's own parents.
const ResolvedStyle& CachedStyle(const BuildContext* ctx, ResolvedStyleCache* cache,
                                 ParseContext* parse, std::int32_t index) {
  if (cache->done[index]) return cache->styles[index];
  // Resolve the topmost ancestor not yet resolved, then the next one down, until `index` is
  // done. The driver resolves elements in document order, so the climb is normally one step.
  while (!cache->done[index]) {
    std::int32_t x = index;
    while (true) {
      const std::int32_t p = ParentOf(parse, x);
      if (p < 0 || p >= x || cache->done[p]) break;
      x = p;
    }
    ResolvedStyle s = OwnStyle(ctx, parse, x);
    const std::int32_t p = ParentOf(parse, x);
    if (p >= 0 && p < x) {
      FillUnset(&s, cache->styles[p]);
      if (IsSymbol(parse, p)) s.notRendered = 1;  // a symbol's content outside any use
    }
    cache->styles[x] = s;
    cache->done[x] = 1;
  }
  return cache->styles[index];
}

// The stack entry that substitutes `index` (its depth + 1), 0 when it is not substituted.
std::int32_t SubstitutionOf(const ResolvedStyleCache* cache, std::int32_t index) {
  return cache->substitutedDepth[index];
}

// Full drawing, in a marker instance: a marker's content is drawn whatever the display of the
// marker element and its ancestors says; only the display of the content's own elements (from
// `index` up to the marker) hides it. Copies of uses inside the content keep their own rules.
void ShowMarkerContent(const BuildContext* ctx, ParseContext* parse, std::int32_t index,
                       ResolvedStyle* s) {
  if (!ctx->full || ctx->markerDepth <= 0) return;
  const MarkerFrame& frame = ctx->markerFrames[ctx->markerDepth - 1];
  if (parse->substitutionCount != frame.substitutionDepth) return;
  bool hidden = false;
  std::int32_t x = index;
  for (std::int32_t steps = 0; x >= 0 && x != frame.marker && steps <= parse->elementCount;
       ++steps) {
    hidden = hidden || OwnStyle(ctx, parse, x).notRendered;
    const std::int32_t p = ParentOf(parse, x);
    x = p < x ? p : -1;
  }
  if (x == frame.marker) s->notRendered = hidden;
}

[[nodiscard]] std::int32_t ResolveInherited(BuildContext* ctx, ParseContext* parse,
                                            std::int32_t index, ResolvedStyle* out) {
  const std::int32_t rc = EnsureCache(ctx, parse);
  if (rc != SUCCESS) return rc;
  ResolvedStyleCache* cache = ctx->styleCache;
  if (parse->substitutionCount == 0) {
    *out = CachedStyle(ctx, cache, parse, index);
    return SUCCESS;
  }
  // Inside a use expansion: the element's own block, then its ancestors up to the nearest
  // substituted element, then what was resolved for the use that stands in for it (the use's
  // own ancestors, which come first). The document's own ancestors fill what is left.
  // With full drawing the copy inherits from the use alone, as SVG has it: what the use's
  // ancestors leave unset takes the initial values, not those of the target's own ancestors.
  ResolvedStyle s = OwnStyle(ctx, parse, index);
  std::int32_t x = index;
  bool reachedUse = false;
  for (std::int32_t steps = 0; x >= 0 && steps <= parse->elementCount; ++steps) {
    const std::int32_t depth = SubstitutionOf(cache, x);
    if (depth > 0) {
      FillUnset(&s, cache->useStyles[depth - 1]);
      reachedUse = true;
      break;
    }
    const std::int32_t p = ParentOf(parse, x);
    if (p < 0 || p >= x) break;
    FillUnset(&s, OwnStyle(ctx, parse, p));
    if (IsSymbol(parse, p) && SubstitutionOf(cache, p) == 0) s.notRendered = 1;
    x = p;
  }
  const std::int32_t p = ParentOf(parse, index);
  if (p >= 0 && p < index && !(reachedUse && ctx->full))
    FillUnset(&s, CachedStyle(ctx, cache, parse, p));
  *out = s;
  return SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Context paint (lenient reading): context-fill and context-stroke take the paint of the nearest
// context element, the shape a marker instance marks or the use whose copy is built, whichever
// was entered last. A use's resolved properties get theirs when the use is entered, so only a
// marked shape may still hold a context paint; it takes that of the context outside its marker.

bool IsContextPaint(const PaintValue* p) {
  return p && (p->kind == kPaintContextFill || p->kind == kPaintContextStroke);
}

// The fill or stroke of `s` as painted: initial values for what is unset, and a currentColor
// as the colour of the context element's own color property.
const PaintValue* PaintAsGiven(const ResolvedStyle& s, bool stroke) {
  const PaintValue* p = stroke ? s.stroke : s.fill;
  if (!p) p = stroke ? &kInitialStroke : &kInitialFill;
  if (p->kind == kPaintCurrentColor) p = s.color ? s.color : &kInitialColor;
  return p;
}

// The paint of the nearest context element, and in `*space` where a paint server it names is
// drawn: over that element's box in its user space.
const PaintValue* ContextPaint(BuildContext* ctx, ParseContext* parse, bool stroke,
                               std::int32_t markers, ContextPaintSpace* space) {
  *space = ContextPaintSpace{};
  const std::int32_t level = parse->substitutionCount;
  if (markers > 0 && ctx->markerFrames[markers - 1].substitutionDepth == level) {
    ResolvedStyle host{};
    if (ResolveInherited(ctx, parse, ctx->markerFrames[markers - 1].host, &host) != SUCCESS)
      return &kInitialStroke;  // memory ran out: nothing painted
    const PaintValue* p = PaintAsGiven(host, stroke);
    if (IsContextPaint(p))
      return ContextPaint(ctx, parse, p->kind == kPaintContextStroke, markers - 1, space);
    *space = ctx->markerHosts[markers - 1];
    return p;
  }
  if (level > 0) {
    const ResolvedStyleCache* cache = ctx->styleCache;
    *space = stroke ? cache->useStrokeSpaces[level - 1] : cache->useFillSpaces[level - 1];
    return PaintAsGiven(cache->useStyles[level - 1], stroke);
  }
  return &kInitialStroke;  // no context element: none
}

// Puts the context's paint in place of the context paints of `s` (the element `index`'s), and
// where the paint servers among them are drawn in `*fillSpace` and `*strokeSpace` (given 0 for
// the element's own paints).
void ResolveContextPaints(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                          ResolvedStyle* s, ContextPaintSpace* fillSpace,
                          ContextPaintSpace* strokeSpace) {
  const PaintValue** slots[] = {&s->fill, &s->stroke};
  ContextPaintSpace* spaces[] = {fillSpace, strokeSpace};
  for (int k = 0; k < 2; ++k) {
    const PaintValue** slot = slots[k];
    *spaces[k] = ContextPaintSpace{};
    if (!IsContextPaint(*slot)) continue;
    *slot =
        ContextPaint(ctx, parse, (*slot)->kind == kPaintContextStroke, ctx->markerDepth, spaces[k]);
    if ((*slot)->kind != kPaintReference) *spaces[k] = ContextPaintSpace{};
  }
  if (!ctx->full || !(fillSpace->given || strokeSpace->given)) return;
  // The context's user space in the element's own, whose points its objects are described in.
  Matrix toPage = ElementUserSpace(ctx, parse, index), fromPage;
  const bool invertible = InvertMatrix(toPage, &fromPage);
  for (ContextPaintSpace* space : spaces) {
    if (!space->given) continue;
    if (!space->measured && !ctx->styleCache->contextBoxReported) {
      ctx->styleCache->contextBoxReported = true;
      ReportAboutEntry(parse, index, "paint", kDiagnosticWarning, ERROR_NOT_HANDLED,
                       "context paint of a paint server from an element that cannot be measured "
                       "(a vertical text, an SVG image of its own size) is drawn over the painted "
                       "element's own box");
    }
    if (invertible)
      space->toElement = MultiplyMatrix(fromPage, space->userSpace);
    else
      space->given = 0;  // the element shows nothing anyway
  }
}

// The context spaces of a use whose copy is about to be built: those its context paints took,
// else its own (measured only when it paints with a paint server).
void UseContextSpaces(BuildContext* ctx, ParseContext* parse, std::int32_t use,
                      const ResolvedStyle& useStyle, ContextPaintSpace* fill,
                      ContextPaintSpace* stroke) {
  if (!ctx->full) return;
  const bool fillServer = PaintAsGiven(useStyle, false)->kind == kPaintReference;
  const bool strokeServer = PaintAsGiven(useStyle, true)->kind == kPaintReference;
  if ((fill->given || !fillServer) && (stroke->given || !strokeServer)) return;
  const ContextPaintSpace own = MeasureContextElement(ctx, parse, use);
  if (!fill->given && fillServer) *fill = own;
  if (!stroke->given && strokeServer) *stroke = own;
}

// ---------------------------------------------------------------------------------------------
// Paints.

enum class Role { kStroke, kFill };

bool IsGradient(std::int32_t type) {
  return type == kElementLinearGradient || type == kElementRadialGradient;
}

void CopyGradientLengths(const ElementEntry& e, double* lengths) {
  if (e.elementType == kElementLinearGradient) {
    const auto* g = static_cast<const LinearGradientRecord*>(e.elementRecord);
    lengths[0] = g->x1.value;
    lengths[1] = g->x2.value;
    lengths[2] = g->y1.value;
    lengths[3] = g->y2.value;
  } else {
    const auto* g = static_cast<const RadialGradientRecord*>(e.elementRecord);
    lengths[0] = g->cx.value;
    lengths[1] = g->cy.value;
    lengths[2] = g->fx.value;
    lengths[3] = g->fy.value;
  }
}

const char* GradientReference(const ElementEntry& e) {
  if (e.elementType == kElementLinearGradient)
    return static_cast<const LinearGradientRecord*>(e.elementRecord)->reference;
  return static_cast<const RadialGradientRecord*>(e.elementRecord)->reference;
}

// Follows xlink:href from a gradient without children to one that has them; -1 when the chain
// ends unresolved. Each element is visited at most once, so a looping chain ends too.
[[nodiscard]] std::int32_t GradientWithStops(ParseContext* parse, std::int32_t index) {
  for (std::int32_t steps = 0; steps <= parse->elementCount; ++steps) {
    const ElementEntry& e = parse->elementTable[index];
    if (e.childCount > 0) return index;
    const char* ref = GradientReference(e);
    if (!ref) return -1;
    const std::int32_t next = FindElementById(parse, ref);
    if (next < 0 || !IsGradient(parse->elementTable[next].elementType)) return -1;
    index = next;
  }
  return -1;
}

// Overrides the lengths copied from the referring gradient where the one with the stops has
// values other than the defaults 0, 100, 0, 0 (linear) and takes the radial geometry as a whole.
void MergeGradientLengths(const ElementEntry& withStops, double* lengths) {
  double own[4];
  CopyGradientLengths(withStops, own);
  if (withStops.elementType == kElementRadialGradient) {
    std::memcpy(lengths, own, sizeof(own));
    return;
  }
  const double defaults[4] = {0, 100, 0, 0};
  for (int i = 0; i < 4; ++i)
    if (own[i] != defaults[i]) lengths[i] = own[i];
}

// The two stop colours of a gradient with children; false when the paint stays unresolved.
bool ReadStops(BuildContext* ctx, ParseContext* parse, const ElementEntry& g, bool* noPaint) {
  if (g.childCount < 2) return false;
  std::uint32_t colours[2];
  for (int i = 0; i < 2; ++i) {
    const ElementEntry& stop = parse->elementTable[g.childIndices[i]];
    if (stop.elementType != kElementStop) return false;
    const auto* record = static_cast<const StopRecord*>(stop.elementRecord);
    if (StopOpacity(ctx, record->block) == 0.0f) {
      *noPaint = true;
      return false;
    }
    colours[i] = StopColour(ctx, record->block);
  }
  ctx->gradient.firstStop = colours[0];
  ctx->gradient.secondStop = colours[1];
  return true;
}

bool ResolveGradient(BuildContext* ctx, ParseContext* parse, std::int32_t index, bool* noPaint) {
  const ElementEntry& referred = parse->elementTable[index];
  CopyGradientLengths(referred, ctx->gradient.lengths);
  const std::int32_t withStops = GradientWithStops(parse, index);
  if (withStops < 0) return false;
  const ElementEntry& g = parse->elementTable[withStops];
  MergeGradientLengths(g, ctx->gradient.lengths);
  if (!ReadStops(ctx, parse, g, noPaint)) return false;
  if (referred.elementType == kElementLinearGradient)
    ctx->gradient.linear = 1;
  else
    ctx->gradient.radial = 1;
  return true;
}

void ResolvePaint(BuildContext* ctx, ParseContext* parse, const PaintValue* paint, bool* noPaint,
                  Role role) {
  ctx->gradient.linear = 0;
  ctx->gradient.radial = 0;
  *noPaint = false;
  std::uint32_t* colour = role == Role::kStroke ? &ctx->strokeColour : &ctx->fillColour;
  if (ctx->full && paint->kind == kPaintCurrentColor) {
    *colour = ColourOfColorProperty(ctx->style.color);
    return;
  }
  if (paint->kind != kPaintReference) {
    *colour = ResolvePaintColor(paint, role == Role::kStroke, ctx->fillColour, ctx->strokeColour,
                                noPaint);
    return;
  }
  const std::int32_t index = paint->text ? FindElementById(parse, paint->text) : -1;
  if (index >= 0 && IsGradient(parse->elementTable[index].elementType) &&
      ResolveGradient(ctx, parse, index, noPaint))
    return;
  *colour = 0;
  // With full drawing a reference to no gradient takes its fallback colour (a pattern's paint
  // is made later and replaces it).
  if (ctx->full && paint->fallback == kFallbackColour) *colour = paint->fallbackColour;
  if (ctx->full && paint->fallback == kFallbackCurrentColor)
    *colour = ColourOfColorProperty(ctx->style.color);
}

std::int32_t DashStyle(const DashArrayValue* dashes) {
  if (!dashes || dashes->kind != kDashList) return VectorKernel::kPenSolid;
  switch (dashes->count) {
    case 6:
      return VectorKernel::kPenDashDotDot;
    case 4:
      return VectorKernel::kPenDashDot;
    case 2:
      if (dashes->lengths[0].value == 5) return VectorKernel::kPenDash;
      if (dashes->lengths[0].value == 2) return VectorKernel::kPenDot;
      return VectorKernel::kPenSolid;
    default:
      return VectorKernel::kPenSolid;
  }
}

// butt gives the flat cap and square the square cap; round is the pen's default.
std::int32_t CapBits(std::int32_t linecap) {
  if (linecap == kLinecapButt) return VectorKernel::kPenCapFlat;
  if (linecap == kLinecapSquare) return VectorKernel::kPenCapSquare;
  return 0;
}

void ResolveStroke(BuildContext* ctx, ParseContext* parse) {
  ResolvedStyle& s = ctx->style;
  bool noPaint = false;
  ResolvePaint(ctx, parse, s.stroke, &noPaint, Role::kStroke);
  ctx->pen.colour = ctx->strokeColour;
  std::int32_t style = noPaint ? VectorKernel::kPenNone : DashStyle(s.strokeDasharray);
  if (!noPaint) style |= CapBits(s.strokeLinecap);
  LengthValue width = s.strokeWidth;
  width.percent = 0;
  const double w = ResolveLength(ctx, &width, kAxisVertical, kPercentDiagonal);
  ctx->pen.width = (w != 0 && w < 1) ? 1 : numeric::TruncateToInt32(w);
  if (ctx->pen.width <= 0) style = VectorKernel::kPenNone;
  if (s.strokeOpacity < kMinimumStrokeOpacity) style = VectorKernel::kPenNone;
  ctx->pen.style = style;
}

std::int32_t LinearDirection(const double* l) {
  const double x1 = l[0], x2 = l[1], y1 = l[2], y2 = l[3];
  if (x2 > x1) return y2 == y1 ? 0 : (y2 > y1 ? 4 : 5);
  if (x2 < x1) return y2 == y1 ? 1 : (y2 > y1 ? 6 : 7);
  if (y2 > y1) return 2;
  if (y2 < y1) return 3;
  return 0;
}

std::int32_t RadialDirectionByFocus(double u, double v) {
  if (u > 0.25 && u < 0.75 && v > 0.25 && v < 0.75) return VectorKernel::kGradientRadial;
  if (u <= 0.25) return v <= 0.25 ? 4 : (v <= 0.75 ? 0 : 5);
  if (u <= 0.75) return v <= 0.25 ? 2 : 3;
  return v <= 0.25 ? 6 : (v <= 0.75 ? 1 : 7);
}

std::int32_t RadialDirectionByCentre(double u, double v) {
  if ((u < 0.25 && v < 0.25) || (u > 0.75 && v > 0.75)) return VectorKernel::kGradientRadialCorner;
  return VectorKernel::kGradientRadial;
}

void ResolveFill(BuildContext* ctx, ParseContext* parse, bool circleOrRect) {
  ResolvedStyle& s = ctx->style;
  bool noPaint = false;
  ResolvePaint(ctx, parse, s.fill, &noPaint, Role::kFill);
  VectorKernel::Brush& b = ctx->brush;
  std::memset(&b, 0, sizeof(b));
  ctx->fillMode = s.fillRule == kEvenOddRule ? kFillModeEvenOdd : kFillModeNonZero;
  const GradientState& g = ctx->gradient;
  if (g.linear || g.radial) {
    b.size = VectorKernel::kGradientBrushSize;
    b.type = VectorKernel::kBrushTypeGradient;
    b.style = static_cast<std::int32_t>(g.firstStop);
    b.colour = g.secondStop;
    b.hatch = 255;
    if (g.linear)
      b.direction = LinearDirection(g.lengths);
    else if (circleOrRect)
      b.direction = RadialDirectionByFocus(g.lengths[2], g.lengths[3]);
    else
      b.direction = RadialDirectionByCentre(g.lengths[0], g.lengths[1]);
    return;
  }
  b.size = VectorKernel::kBrushSize;
  b.type = VectorKernel::kBrushTypeColour;
  b.colour = ctx->fillColour;
  b.style = noPaint ? VectorKernel::kBrushHollow : VectorKernel::kBrushSolid;
  if (s.visibility == kVisibilityHidden) b.style = VectorKernel::kBrushHollow;
}

void ResolveStartMarker(BuildContext* ctx, ParseContext* parse, const MarkerRef* reference) {
  ctx->startMarker = VectorKernel::kNoStartMarker;
  if (!reference || reference->kind != kRefGiven || !reference->id) return;
  const std::int32_t index = FindElementById(parse, reference->id);
  if (index < 0) return;
  const ElementEntry& marker = parse->elementTable[index];
  for (std::int32_t i = 0; i < marker.childCount; ++i) {
    const std::int32_t child = marker.childIndices[i];
    if (parse->elementTable[child].elementType == kElementPath) {
      ctx->startMarker = FindObjectOfElement(ctx, child);
      return;
    }
  }
}

void ResolveFontSize(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  const PresentationBlock* b = ParentStyleBlock(parse, index);
  if (!b || !(b->fontSize.value > 0)) return;
  // Resolved with no font size and no viewport as references; the record keeps its value.
  LengthValue size = b->fontSize;
  BuildContext references = *ctx;
  references.fontSize = 0;
  references.viewportWidth = 0;
  references.viewportHeight = 0;
  references.nearestViewportWidth = 0;
  references.nearestViewportHeight = 0;
  ctx->fontSize =
      numeric::TruncateToInt32(ResolveLength(&references, &size, kAxisVertical, kPercentDiagonal));
}

}  // namespace

std::int32_t ResolveProperties(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  if (index < 0 || index >= parse->elementCount) return ERROR_INV_PARAMETER;
  std::int32_t rc = ResolveInherited(ctx, parse, index, &ctx->style);
  if (rc != SUCCESS) return rc;
  ShowMarkerContent(ctx, parse, index, &ctx->style);
  ResolveContextPaints(ctx, parse, index, &ctx->style, &ctx->contextFill, &ctx->contextStroke);
  ApplyInitialValues(&ctx->style);
  ResolveFontSize(ctx, parse, index);
  const std::int32_t type = parse->elementTable[index].elementType;
  ResolveStroke(ctx, parse);
  ResolveFill(ctx, parse, type == kElementCircle || type == kElementRect);
  if (ctx->full) {
    const std::int32_t visibility = ctx->style.visibility;
    ctx->visible = ctx->style.notRendered || ctx->emptyViewports > 0 ||
                           visibility == kVisibilityHidden || visibility == kVisibilityCollapse
                       ? 0
                       : 1;
  } else {
    ctx->visible =
        (ctx->style.display == kDisplayNone || ctx->style.visibility == kVisibilityHidden) ? 0 : 1;
  }
  ResolveStartMarker(ctx, parse, ctx->style.markerStart);
  return ResolveFullDrawing(ctx, parse, index);
}

void FreeResolvedStyleCache(BuildContext* ctx) {
  ResolvedStyleCache* cache = ctx->styleCache;
  if (!cache) return;
  SVG_FREE(cache->done);
  SVG_FREE(cache->styles);
  SVG_FREE(cache->subtreeEnd);
  SVG_FREE(cache->substitutedDepth);
  SVG_FREE(cache);
  ctx->styleCache = nullptr;
}

std::int32_t PushSubstitution(BuildContext* ctx, ParseContext* parse, std::int32_t target,
                              std::int32_t use) {
  if (parse->substitutionCount >= kSubstitutionStackSize) return ERROR_NO_MEMORY;
  ResolvedStyle useStyle;
  const std::int32_t rc = ResolveInherited(ctx, parse, use, &useStyle);
  if (rc != SUCCESS) return rc;
  ContextPaintSpace fillSpace, strokeSpace;
  ResolveContextPaints(ctx, parse, use, &useStyle, &fillSpace, &strokeSpace);
  UseContextSpaces(ctx, parse, use, useStyle, &fillSpace, &strokeSpace);
  ResolvedStyleCache* cache = ctx->styleCache;
  const std::int32_t depth = parse->substitutionCount;
  cache->useFillSpaces[depth] = fillSpace;
  cache->useStrokeSpaces[depth] = strokeSpace;
  parse->substitutionStack[depth] =
      ParentSubstitution{target, parse->elementTable[target].parentIndex, use};
  cache->useStyles[depth] = useStyle;
  cache->substitutedDepth[target] = depth + 1;
  parse->substitutionCount = depth + 1;
  NoteUseExpansion(ctx, depth);
  return SUCCESS;
}

void PopSubstitution(BuildContext* ctx, ParseContext* parse) {
  if (parse->substitutionCount <= 0) return;
  const std::int32_t depth = --parse->substitutionCount;
  const std::int32_t target = parse->substitutionStack[depth].elementIndex;
  // An element substituted twice (refused by the driver) would get its outer entry back here.
  ctx->styleCache->substitutedDepth[target] = 0;
  for (std::int32_t j = depth - 1; j >= 0; --j)
    if (parse->substitutionStack[j].elementIndex == target) {
      ctx->styleCache->substitutedDepth[target] = j + 1;
      break;
    }
}

std::int32_t ResolveElementStyle(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                 ResolvedStyle* out) {
  if (index < 0 || index >= parse->elementCount) return ERROR_INV_PARAMETER;
  return ResolveInherited(ctx, parse, index, out);
}

void NoteMarkerContext(BuildContext* ctx, ParseContext* parse, std::int32_t host) {
  if (ctx->markerDepth >= kMaxMarkerNesting) return;
  ContextPaintSpace& space = ctx->markerHosts[ctx->markerDepth];
  const std::int32_t serial = CurrentUseSerial(ctx);
  if (space.noted == host + 1 && space.serial == serial) return;  // the shape's next vertex
  space = ContextPaintSpace{};
  space.noted = host + 1;
  space.serial = serial;
  ResolvedStyle s{};
  if (ResolveInherited(ctx, parse, host, &s) != SUCCESS) return;
  if (PaintAsGiven(s, false)->kind != kPaintReference &&
      PaintAsGiven(s, true)->kind != kPaintReference)
    return;
  space = MeasureContextElement(ctx, parse, host);
  space.noted = host + 1;
  space.serial = serial;
}
