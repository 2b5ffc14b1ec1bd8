// Paint under full drawing (see Paint.h).
#include "builder/Paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"
#include "svg/LoadBudget.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";
// xlink:href steps followed from a gradient; a longer chain (or a loop) ends there.
constexpr std::int32_t kMaxGradientChain = 64;

using VectorKernel::GradientPaint;
using VectorKernel::GradientStop;
using VectorKernel::ObjectExtension;

bool IsGradient(std::int32_t type) {
  return type == kElementLinearGradient || type == kElementRadialGradient;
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

// The alpha of a paint's own colour (rgba( ), #rgba and the like; the element's color for
// currentColor); 1 for the paints without one.
double ColourAlpha(const BuildContext* ctx, const PaintValue* paint) {
  if (!paint) return 1;
  if (paint->kind == kPaintColor) return 1 - paint->transparency;
  if (paint->kind == kPaintCurrentColor && ctx->style.color)
    return 1 - ctx->style.color->transparency;
  return 1;
}

// The alpha of a stop's own colour, as StopColour takes it.
double StopColourAlpha(const PresentationBlock& stop) {
  if (!(stop.ownGiven & kOwnStopColor)) return 1;
  if (stop.stopColor.kind == kStopCurrentColor) return 1 - stop.color.transparency;
  return 1 - stop.stopColor.transparency;
}

// Keeps at most kMaxGradientStops of the stops, evenly spread, the first and the last among
// them: the kernel's patterns cost the square of their stops, and a band of a few thousand
// pixels shows no more than that many colours anyway.
void ThinStops(BuildContext* ctx, std::int32_t element, ResolvedGradient* out) {
  const std::int64_t count = out->paint.stopCount;
  constexpr std::int64_t kept = svg::kMaxGradientStops;
  if (count <= kept) return;
  for (std::int64_t j = 0; j < kept; ++j) out->stops[j] = out->stops[j * (count - 1) / (kept - 1)];
  out->paint.stopCount = static_cast<std::int32_t>(kept);
  char reason[128];
  std::snprintf(reason, sizeof reason,
                "gradient of %lld stops drawn with %lld of them (the stop budget)",
                static_cast<long long>(count), static_cast<long long>(kept));
  if (ctx->parse)
    ReportAboutEntry(ctx->parse, element, "gradient", kDiagnosticWarning, ERROR_NO_MEMORY, reason);
}

// The stops of the first element of the chain that has any, offsets clamped and kept in order.
bool ReadAllStops(BuildContext* ctx, ParseContext* parse, const GradientChain& chain,
                  ResolvedGradient* out) {
  out->paint.stopCount = 0;
  for (std::int32_t i = 0; i < chain.count; ++i) {
    const ElementEntry& g = parse->elementTable[chain.items[i]];
    const std::int32_t n = StopChildren(parse, g);
    if (n == 0) continue;
    if (!SVG_RESERVE(&out->stops, n, &out->stopCapacity, svg::Growth::Exact())) return false;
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
      s.colour = StopColour(ctx, record->block);
      s.reserved = 0;
      s.alpha = Clamp01(double{StopOpacity(ctx, record->block)} * StopColourAlpha(record->block));
    }
    ThinStops(ctx, chain.items[i], out);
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
  const LengthValue* lengths[] = {&g->cx, &g->cy, &g->fx, &g->fy, &g->r, &g->fr};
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
    // The default centre of a radial gradient is 50% of the box or of the viewport.
    static constexpr LengthValue kHalf{kUnitNone, 50, 1, 0};
    const bool centre = !linear && from < 0 && which < 4;
    const LengthValue& l = linear   ? LinearLength(parse, at, which)
                           : centre ? kHalf
                                    : RadialLength(parse, at, which);
    return PaintCoordinate(ctx, l, box, axis, mode);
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
    const bool fr = FirstGiving(parse, chain, kGradientGivenFirstLength << 5, type) >= 0;
    p.fr = fr ? std::max(0.0, length(5, kAxisVertical, kPercentDiagonal)) : 0;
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
    if (index < 0 || !IsGradient(parse->elementTable[index].elementType))
      return paint->fallback == kFallbackColour || paint->fallback == kFallbackCurrentColor
                 ? PaintKind::kColour
                 : PaintKind::kNone;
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
bool ResolveDashes(BuildContext* ctx, const DashArrayValue* dashes, ElementPaints& f,
                   VectorKernel::PenExtension& pen) {
  pen.dashCount = 0;
  pen.dashes = nullptr;
  if (!dashes || dashes->kind != kDashList || dashes->count <= 0 || !dashes->lengths) return true;
  if (!SVG_RESERVE(&f.dashes, dashes->count, &f.dashCapacity, svg::Growth::Exact())) return false;
  double sum = 0;
  for (std::int32_t i = 0; i < dashes->count; ++i) {
    const double d =
        FullDrawingUserLength(ctx, dashes->lengths[i], kAxisVertical, kPercentDiagonal);
    if (!(d >= 0) || !std::isfinite(d)) return true;
    f.dashes[i] = d;
    sum += d;
  }
  if (!(sum > 0)) return true;
  pen.dashCount = dashes->count;
  pen.dashes = f.dashes;
  return true;
}

// A paint naming a pattern: its kind (kPattern; for a pattern that shows nothing, its fallback
// colour or none, as browsers paint it), with the chain resolved. `kind` is kept for a paint
// that names no pattern.
PaintKind PatternPaintKind(BuildContext* ctx, ParseContext* parse, const PaintValue* paint,
                           PaintKind kind, PatternChain* chain, bool* ok) {
  switch (ResolvePatternPaint(ctx, parse, paint, chain, ok)) {
    case PatternUse::kNotAPattern:
      return kind;
    case PatternUse::kShowsNothing:
      return paint->fallback == kFallbackColour || paint->fallback == kFallbackCurrentColor
                 ? PaintKind::kColour
                 : PaintKind::kNone;
    case PatternUse::kTile:
      return PaintKind::kPattern;
  }
  return kind;
}

bool ResolvePen(BuildContext* ctx, ParseContext* parse, ElementPaints& f,
                VectorKernel::PenExtension& pen) {
  const ResolvedStyle& s = ctx->style;
  bool ok = true;
  f.strokeKind = ResolveExtensionPaint(ctx, parse, s.stroke, &f.stroke, &ok);
  if (!ok) return false;
  f.strokeKind = PatternPaintKind(ctx, parse, s.stroke, f.strokeKind, &f.strokePattern, &ok);
  if (!ok) return false;
  pen.colour = ctx->strokeColour;
  pen.alpha = Clamp01(double{s.strokeOpacity} * ColourAlpha(ctx, s.stroke));
  pen.width = FullDrawingUserLength(ctx, s.strokeWidth, kAxisVertical, kPercentDiagonal);
  pen.miterLimit = s.strokeMiterlimit >= 1 ? s.strokeMiterlimit : 4;
  pen.dashOffset = FullDrawingUserLength(ctx, s.strokeDashoffset, kAxisVertical, kPercentDiagonal);
  pen.style = CapBits(s.strokeLinecap) | JoinBits(s.strokeLinejoin);
  if (f.strokeKind == PaintKind::kNone || !(pen.width > 0)) pen.style |= VectorKernel::kPenNone;
  pen.gradient = nullptr;
  pen.pattern = nullptr;
  f.strokeContext = ctx->contextStroke;
  return ResolveDashes(ctx, s.strokeDasharray, f, pen);
}

bool ResolveBrush(BuildContext* ctx, ParseContext* parse, ElementPaints& f,
                  VectorKernel::BrushExtension& brush) {
  const ResolvedStyle& s = ctx->style;
  bool ok = true;
  f.fillKind = ResolveExtensionPaint(ctx, parse, s.fill, &f.fill, &ok);
  if (!ok) return false;
  f.fillKind = PatternPaintKind(ctx, parse, s.fill, f.fillKind, &f.fillPattern, &ok);
  if (!ok) return false;
  brush.colour = ctx->fillColour;
  brush.alpha = Clamp01(double{s.fillOpacity} * ColourAlpha(ctx, s.fill));
  brush.style = f.fillKind == PaintKind::kNone || s.visibility == 1 ? VectorKernel::kBrushHollow
                                                                    : VectorKernel::kBrushSolid;
  brush.gradient = nullptr;
  f.fillContext = ctx->contextFill;
  return true;
}

// The matrix of an object's gradient: gradient space to the object's turned-over space.
// False when the gradient cannot paint the object (bounding-box units on a flat box).
bool GradientMatrix(const BuildContext* ctx, const ResolvedGradient& g, const Bounds& box,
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
    for (double* v :
         {&g->x1, &g->y1, &g->x2, &g->y2, &g->cx, &g->cy, &g->r, &g->fx, &g->fy, &g->fr})
      if (!std::isfinite(*v)) *v = 0;
  }
}

void FreeGradient(ResolvedGradient* g) {
  SVG_FREE(g->stops);
  g->stops = nullptr;
  g->stopCapacity = 0;
}

// The object's pattern for `chain`, or none: the paint then draws nothing.
void PatternOrNothing(BuildContext* ctx, const PatternChain& chain, const Bounds& box,
                      VectorKernel::PatternPaint* copy, VectorKernel::PatternPaint** paint,
                      bool* paintsNothing) {
  if (PatternForObject(ctx, chain, box, copy))
    *paint = copy;
  else
    *paintsNothing = true;
}

// The SVG map `s` in turned-over coordinates: x' = a x - c y + e, y' = -b x + d y + (k - f).
Matrix TurnedOver(const BuildContext* ctx, const Matrix& s) {
  return Matrix{s.a, -s.b, -s.c, s.d, s.e, ctx->flip - s.f};
}

// The box a paint server of `role` is drawn over, in the turned-over space it is made in: the
// context element's when the paint is a context paint of a measured element, else `own` (an
// element measured only once built lends its paint alone).
bool FromContext(const ContextPaintSpace& role) { return role.given && role.measured; }

Bounds PaintBox(const BuildContext* ctx, const ContextPaintSpace& role, const Bounds& own) {
  if (!FromContext(role)) return own;
  Bounds box;
  box.Add(role.x, ctx->flip - role.y - role.height);
  box.Add(role.x + role.width, ctx->flip - role.y);
  return box;
}

// A gradient made in the context element's space, carried into the element's.
void IntoElementSpace(const BuildContext* ctx, const ContextPaintSpace& role,
                      VectorKernel::GradientPaint* g) {
  if (!FromContext(role)) return;
  const double* v = g->matrix;
  const Matrix m =
      MultiplyMatrix(TurnedOver(ctx, role.toElement), Matrix{v[0], v[1], v[2], v[3], v[4], v[5]});
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(g->matrix, values, sizeof values);
}

}  // namespace

std::uint32_t ColourOfColorProperty(const PaintValue* color) {
  if (!color) return 0;
  PaintValue asPaint = *color;  // its kind is not used; read it as a colour
  asPaint.kind = kPaintColor;
  bool unknown = false;
  const std::uint32_t colour = ResolvePaintColor(&asPaint, false, 0, 0, &unknown);
  return unknown ? 0 : colour;
}

std::uint32_t StopColour(const BuildContext* ctx, const PresentationBlock& stop) {
  if (!ctx->full) return ResolveStopColor(&stop.stopColor, ctx->fillColour);
  if (!(stop.ownGiven & kOwnStopColor)) return 0;  // not inherited: black
  if (stop.stopColor.kind == kStopCurrentColor) return ColourOfColorProperty(&stop.color);
  return ResolveStopColor(&stop.stopColor, 0);
}

float StopOpacity(const BuildContext* ctx, const PresentationBlock& stop) {
  return !ctx->full || (stop.ownGiven & kOwnStopOpacity) ? stop.stopOpacity : 1.0f;
}

void FreePaints(ElementPaints* element, ObjectPaintCopies* object) {
  FreeGradient(&element->fill);
  FreeGradient(&element->stroke);
  SVG_FREE(element->dashes);
  element->dashes = nullptr;
  SVG_FREE(object->dashes);
  object->dashes = nullptr;
}

bool ResolveElementPaints(BuildContext* ctx, ParseContext* parse, ElementPaints* paints,
                          VectorKernel::PenExtension* pen, VectorKernel::BrushExtension* brush) {
  return ResolvePen(ctx, parse, *paints, *pen) && ResolveBrush(ctx, parse, *paints, *brush);
}

std::int32_t PaintObject(BuildContext* ctx, const ElementPaints& f, ObjectPaintCopies* copies,
                         const void* description, std::int32_t kind, ObjectExtension* object,
                         Bounds* box, bool* measured) {
  ObjectExtension& e = *object;
  if (e.pen.dashCount > 0) {
    if (!SVG_RESERVE(&copies->dashes, e.pen.dashCount, &copies->dashCapacity, svg::Growth::Exact()))
      return ERROR_NO_MEMORY;
    std::copy(e.pen.dashes, e.pen.dashes + e.pen.dashCount, copies->dashes);
    e.pen.dashes = copies->dashes;
  }
  const bool fillGradient =
      f.fillKind == PaintKind::kGradient && e.brush.style != VectorKernel::kBrushHollow;
  const bool strokeGradient = f.strokeKind == PaintKind::kGradient &&
                              (e.pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone;
  const bool needsBox =
      (fillGradient && f.fill.paint.units == VectorKernel::kGradientUnitsBoundingBox) ||
      (strokeGradient && f.stroke.paint.units == VectorKernel::kGradientUnitsBoundingBox);
  const bool fillPattern =
      f.fillKind == PaintKind::kPattern && e.brush.style != VectorKernel::kBrushHollow;
  const bool strokePattern = f.strokeKind == PaintKind::kPattern &&
                             (e.pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone;
  *measured = needsBox || fillPattern || strokePattern;
  if (*measured) *box = DescriptionBounds(description, kind);
  const Bounds fillBox = PaintBox(ctx, f.fillContext, *box);
  const Bounds strokeBox = PaintBox(ctx, f.strokeContext, *box);
  bool noBrush = false, noPen = false;
  if (fillPattern)
    PatternOrNothing(ctx, f.fillPattern, fillBox, &copies->fillPattern, &e.brush.pattern, &noBrush);
  if (fillPattern && !noBrush && FromContext(f.fillContext))
    noBrush = !MapPattern(TurnedOver(ctx, f.fillContext.toElement), e.brush.pattern);
  if (noBrush) e.brush.style = VectorKernel::kBrushHollow;
  if (strokePattern)
    PatternOrNothing(ctx, f.strokePattern, strokeBox, &copies->strokePattern, &e.pen.pattern,
                     &noPen);
  if (strokePattern && !noPen && FromContext(f.strokeContext))
    noPen = !MapPattern(TurnedOver(ctx, f.strokeContext.toElement), e.pen.pattern);
  if (noPen) e.pen.style |= VectorKernel::kPenNone;
  if (fillGradient) {
    copies->fill = f.fill.paint;
    if (GradientMatrix(ctx, f.fill, fillBox, copies->fill.matrix)) {
      IntoElementSpace(ctx, f.fillContext, &copies->fill);
      e.brush.gradient = &copies->fill;
    } else {
      e.brush.style = VectorKernel::kBrushHollow;
    }
  }
  if (strokeGradient) {
    copies->stroke = f.stroke.paint;
    if (GradientMatrix(ctx, f.stroke, strokeBox, copies->stroke.matrix)) {
      IntoElementSpace(ctx, f.strokeContext, &copies->stroke);
      e.pen.gradient = &copies->stroke;
    } else {
      e.pen.style |= VectorKernel::kPenNone;
    }
  }
  Sanitize(e);
  return SUCCESS;
}

void MapObjectPaints(const BuildContext* ctx, ObjectExtension* object, const Matrix& s) {
  ObjectExtension& e = *object;
  const Matrix turned = TurnedOver(ctx, s);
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
