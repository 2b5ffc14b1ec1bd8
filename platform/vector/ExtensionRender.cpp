// Drawing what object extensions add to the records: colours with alpha, whole gradients, real
// pens with dashes, and opacity groups drawn as layers.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Internal.h"

namespace VectorKernel::detail {
namespace {

// The lowest byte is red: 0x000080FF gives red 1.0, green 128 / 255, about 0.502, and blue 0.
double Red(std::uint32_t colour) { return (colour & 0xFF) / 255.0; }
double Green(std::uint32_t colour) { return ((colour >> 8) & 0xFF) / 255.0; }
double Blue(std::uint32_t colour) { return ((colour >> 16) & 0xFF) / 255.0; }

cairo_extend_t ExtendOf(std::int32_t spread) {
  switch (spread) {
    case kSpreadReflect:
      return CAIRO_EXTEND_REFLECT;
    case kSpreadRepeat:
      return CAIRO_EXTEND_REPEAT;
    default:
      return CAIRO_EXTEND_PAD;
  }
}

// A gradient whose geometry has no extent paints the colour of its last stop.
bool Degenerate(const GradientPaint& g) {
  if (g.type == kGradientPaintLinear) return g.x1 == g.x2 && g.y1 == g.y2;
  // Written as a negation so that a NaN radius counts as degenerate too.
  return !(g.r > 0);
}

}  // namespace

// The caller owns the returned pattern and must destroy it. Null means there is nothing to paint
// with: no stops, or a matrix without an inverse, which is tested before the single colour case
// and so rules that out as well. Every stop's alpha is multiplied by alphaScale.
cairo_pattern_t* GradientPaintPattern(const StoredGradient& gradient, double alphaScale) {
  const GradientPaint& g = gradient.paint;
  const auto& stops = gradient.stops;
  if (stops.empty()) return nullptr;
  cairo_matrix_t toDocument{g.matrix[0], g.matrix[1], g.matrix[2],
                            g.matrix[3], g.matrix[4], g.matrix[5]};
  // A cairo pattern matrix maps user space to pattern space, the opposite direction to the stored
  // one, hence the inverse.
  cairo_matrix_t toGradient = toDocument;
  if (cairo_matrix_invert(&toGradient) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (stops.size() == 1 || Degenerate(g)) {
    const GradientStop& last = stops.back();
    return cairo_pattern_create_rgba(Red(last.colour), Green(last.colour), Blue(last.colour),
                                     last.alpha * alphaScale);
  }
  cairo_pattern_t* pattern;
  if (g.type == kGradientPaintLinear) {
    pattern = cairo_pattern_create_linear(g.x1, g.y1, g.x2, g.y2);
  } else {
    // A focal point outside the circle is moved onto it, just inside, as SVG asks.
    double fx = g.fx, fy = g.fy;
    const double dx = fx - g.cx, dy = fy - g.cy, distance = std::hypot(dx, dy);
    // For a circle of radius 10 around 0 and a focus at x = 20, the limit is 9.99 and the focus
    // moves to 20 * 9.99 / 20 = 9.99. The radius is above 0 here, so the distance divided by is
    // too.
    const double limit = g.r * 0.999;
    if (distance > limit) {
      fx = g.cx + dx * limit / distance;
      fy = g.cy + dy * limit / distance;
    }
    pattern = cairo_pattern_create_radial(fx, fy, g.fr, g.cx, g.cy, g.r);
  }
  for (const GradientStop& stop : stops)
    cairo_pattern_add_color_stop_rgba(pattern, stop.offset, Red(stop.colour), Green(stop.colour),
                                      Blue(stop.colour), stop.alpha * alphaScale);
  cairo_pattern_set_extend(pattern, ExtendOf(g.spread));
  cairo_pattern_set_matrix(pattern, &toGradient);
  return pattern;
}

// Drops only the references held by the slots; a context that still has one of these patterns as
// its source holds its own.
SolidSources::~SolidSources() {
  for (const Kept& kept : kept_)
    if (kept.pattern) cairo_pattern_destroy(kept.pattern);
  for (const KeptGradient& kept : gradients_)
    if (kept.pattern) cairo_pattern_destroy(kept.pattern);
}

// Each gradient and alpha pair hashes to one slot, and a pair that lands on an occupied slot
// replaces what is there. A gradient is recognised by its address, not its contents, so it must
// stay alive and unchanged for as long as these slots are used.
bool SolidSources::SetGradient(cairo_t* cr, const StoredGradient& gradient, double alpha) {
  if (gradients_.empty()) {
    try {
      gradients_.resize(std::size_t{1} << kGradientSlotBits);
    } catch (const std::bad_alloc&) {  // drawn as without the kept patterns
      cairo_pattern_t* pattern = GradientPaintPattern(gradient, alpha);
      if (!pattern) return false;
      cairo_set_source(cr, pattern);
      // The context took its own reference when the source was set, so this one can go.
      cairo_pattern_destroy(pattern);
      return true;
    }
  }
  std::uint64_t alphaBits;
  std::memcpy(&alphaBits, &alpha, sizeof alphaBits);
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&gradient));
  const std::uint64_t key = (address ^ alphaBits) * 0x9E3779B97F4A7C15ull;
  // The top kGradientSlotBits bits of the product form the index, which is therefore always below
  // the size given to the vector.
  KeptGradient& slot = gradients_[static_cast<std::size_t>(key >> (64 - kGradientSlotBits))];
  if (slot.gradient != &gradient || !(slot.alpha == alpha)) {
    if (slot.pattern) cairo_pattern_destroy(slot.pattern);
    // A null pattern is stored as well, so a gradient that cannot be painted is not built again on
    // each call while it holds the slot.
    slot = KeptGradient{&gradient, GradientPaintPattern(gradient, alpha), alpha};
  }
  if (!slot.pattern) return false;
  if (cairo_get_source(cr) != slot.pattern) cairo_set_source(cr, slot.pattern);
  return true;
}

void SolidSources::Set(cairo_t* cr, std::uint32_t colour, double alpha) {
  // The unused top byte is cleared so that colours differing only there share a slot and compare
  // equal.
  colour &= 0xFFFFFF;
  if (kept_.empty()) {
    try {
      kept_.resize(kSlots);
    } catch (const std::bad_alloc&) {  // drawn as without the kept sources
      cairo_set_source_rgba(cr, Red(colour), Green(colour), Blue(colour), alpha);
      return;
    }
  }
  std::uint64_t alphaBits;
  std::memcpy(&alphaBits, &alpha, sizeof alphaBits);
  const std::uint64_t key = (std::uint64_t{colour} ^ alphaBits) * 0x9E3779B97F4A7C15ull;
  Kept& slot = kept_[static_cast<std::size_t>(key >> (64 - kSlotBits))];
  if (!slot.pattern || slot.colour != colour || !(slot.alpha == alpha)) {
    cairo_pattern_t* made =
        cairo_pattern_create_rgba(Red(colour), Green(colour), Blue(colour), alpha);
    // Cairo reports failure through an error pattern, not null. It is never stored, and the slot's
    // earlier colour stays usable.
    if (cairo_pattern_status(made) != CAIRO_STATUS_SUCCESS) {
      cairo_pattern_destroy(made);
      cairo_set_source_rgba(cr, Red(colour), Green(colour), Blue(colour), alpha);
      return;
    }
    if (slot.pattern) cairo_pattern_destroy(slot.pattern);
    slot = Kept{made, colour, alpha};
  }
  // A solid colour looks the same under any matrix, so setting it again can be skipped when it is
  // already the source.
  if (cairo_get_source(cr) != slot.pattern) cairo_set_source(cr, slot.pattern);
}

// False tells the caller to draw nothing. A gradient wins over the colour and takes alpha as a
// factor on its stops; a plain colour with zero or NaN alpha is refused.
bool SetExtensionSource(cairo_t* cr, SolidSources& solids, std::uint32_t colour, double alpha,
                        const StoredGradient* gradient) {
  if (gradient) return solids.SetGradient(cr, *gradient, alpha);
  if (!(alpha > 0)) return false;
  solids.Set(cr, colour, alpha);
  return true;
}

// The style is masked because cap and join bits share the field. A gradient or pattern counts as
// paint whatever the pen's alpha; only a plain colour needs an alpha above 0.
bool ExtensionStrokes(const StoredExtension& e) {
  const PenExtension& pen = e.record.pen;
  return (pen.style & kPenStyleMask) != kPenNone && pen.width > 0 &&
         (e.penGradient || e.penPattern || pen.alpha > 0);
}

bool ExtensionFills(const StoredExtension& e) {
  const BrushExtension& brush = e.record.brush;
  return brush.style != kBrushHollow && (e.brushGradient || e.brushPattern || brush.alpha > 0);
}

// Handles the colour and the gradient only; for another paint, set the source first and call
// StrokeWithExtensionPenShape. The path survives the stroke, so the caller has to clear it.
void StrokeWithExtensionPen(cairo_t* cr, SolidSources& solids, const StoredExtension& e,
                            double alphaScale) {
  const PenExtension& pen = e.record.pen;
  if (!SetExtensionSource(cr, solids, pen.colour, pen.alpha * alphaScale, e.penGradient.get()))
    return;
  StrokeWithExtensionPenShape(cr, e);
}

void StrokeWithExtensionPenShape(cairo_t* cr, const StoredExtension& e) {
  const PenExtension& pen = e.record.pen;
  cairo_set_line_width(cr, pen.width);
  SetCapAndJoin(cr, pen.style, std::max(1.0, pen.miterLimit));
  const auto& dashes = e.dashes;
  // Cairo puts the context into an error state when all dashes are zero, and later drawing on it
  // is then ignored, so such a list is drawn solid.
  const bool dashed =
      !dashes.empty() && std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; });
  if (dashed) {
    // An odd list is repeated to make an even one.
    std::vector<double> pattern(dashes);
    // {5, 3, 2} becomes {5, 3, 2, 5, 3, 2}: 5 on, 3 off, 2 on, then 5 off, 3 on, 2 off. The copy
    // is read from dashes because a vector must not insert a range of itself.
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), dashes.begin(), dashes.end());
    cairo_set_dash(cr, pattern.data(), static_cast<int>(pattern.size()), pen.dashOffset);
  } else {
    // The dash setting outlives a stroke, so a solid line has to clear what an earlier one left.
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  // Widths and dashes are lengths in the pen's own space, which the stroke is made in. The
  // source was set before, so a gradient stays where it is.
  if (pen.flags & kPenExtensionNonScaling) {
    cairo_stroke_preserve(cr);  // the caller made the context's matrix the page's
    return;
  }
  const double* t = pen.transform;
  const bool identity = (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) ||
                        (t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 1);
  // A transform with zero determinant would also put the context into an error state, so the
  // stroke is then made in the current space.
  if (identity || !(std::fabs(t[0] * t[3] - t[1] * t[2]) > 0)) {
    cairo_stroke_preserve(cr);
    return;
  }
  cairo_save(cr);
  const cairo_matrix_t space{t[0], t[1], t[2], t[3], 0, 0};
  // The path is already fixed, so this shapes only the pen. With t = {2, 0, 0, 1} and width 3,
  // vertical lines come out 6 wide and horizontal ones 3.
  cairo_transform(cr, &space);
  cairo_stroke_preserve(cr);
  cairo_restore(cr);
}

// open_, alphas_ and filters_ are parallel stacks and must be popped together. A group id that
// cannot be looked up is composited normally, without clip or mask.
void OpacityLayers::CloseTop(cairo_t* cr) {
  const double alpha = alphas_.back();
  const std::int32_t id = open_.back();
  open_.pop_back();
  alphas_.pop_back();
  const OpacityGroupEntry* entry =
      drawer_.state && id > 0 && static_cast<std::size_t>(id) <= drawer_.state->opacityGroups.size()
          ? &drawer_.state->opacityGroups[id - 1]
          : nullptr;
  const std::int32_t blend = entry ? entry->blend : kBlendNormal;
  const FilterLayer layer = filters_.back();
  filters_.pop_back();
  if (layer.filter != 0) {
    cairo_pattern_t* result =
        EndFilterLayer(cr, layer, deadline_, recording_ ? results_ : nullptr, drawer_);
    if (result) {
      // Ending a group restores the graphics state saved when it began, so the operator must be
      // set after that, and reset afterwards or the next objects would blend with it too.
      SetBlendOperator(cr, blend);
      PaintThroughEffects(cr, result, alpha, entry ? entry->clipGroup : 0, entry ? entry->mask : 0,
                          drawer_);
      SetBlendOperator(cr, kBlendNormal);
    }
    if (result) cairo_pattern_destroy(result);
    return;
  }
  // A clip or mask needs the layer as a pattern to hand on, so it is popped as one that this
  // function must destroy.
  if (entry && (entry->clipGroup != 0 || entry->mask != 0)) {
    cairo_pattern_t* content = cairo_pop_group(cr);
    SetBlendOperator(cr, blend);
    PaintThroughEffects(cr, content, alpha, entry->clipGroup, entry->mask, drawer_);
    SetBlendOperator(cr, kBlendNormal);
    cairo_pattern_destroy(content);
    return;
  }
  cairo_pop_group_to_source(cr);
  SetBlendOperator(cr, blend);
  cairo_paint_with_alpha(cr, alpha);
  SetBlendOperator(cr, kBlendNormal);
}

// Closes and opens layers until the open ones match the chain of `innermost`, outermost first.
// False means they already matched and the context was not touched.
bool OpacityLayers::Enter(cairo_t* cr, const DocState& state, std::int32_t innermost) {
  if (innermost == 0 && open_.empty()) return false;
  if (!open_.empty() && open_.back() == innermost) return false;
  OpacityChain(state, innermost, chain_);
  // Shared outer groups stay open. Going from 1, 3, 5 to 1, 3, 7 keeps two layers, closes 5 and
  // opens 7.
  std::size_t common = 0;
  while (common < open_.size() && common < chain_.size() && open_[common] == chain_[common])
    ++common;
  while (open_.size() > common) CloseTop(cr);
  for (std::size_t i = common; i < chain_.size(); ++i) {
    FilterLayer layer;
    const std::int32_t filter = state.opacityGroups[chain_[i] - 1].filter;
    if (filter != 0) {
      // Kept results are looked up by this number, so a pass that reuses them has to enter the
      // filtered groups in the same order as the pass that recorded them.
      const std::int32_t ordinal = filteredCount_++;
      const FilterResult* kept = !results_    ? nullptr
                                 : recording_ ? results_->Claim(ordinal, InFilteredLayer())
                                              : results_->Find(ordinal);
      BeginFilterLayer(cr, state, filter, ordinal < kMaxFilteredLayers, kept, layer);
      layer.ordinal = ordinal;
    } else
      cairo_push_group(cr);
    // Unfiltered groups push an entry as well, keeping the three stacks equally deep. It is pushed
    // after Claim, so InFilteredLayer there reports only the enclosing layers.
    filters_.push_back(layer);
    open_.push_back(chain_[i]);
    alphas_.push_back(state.opacityGroups[chain_[i] - 1].alpha);
  }
  return true;
}

bool OpacityLayers::InFilteredLayer() const {
  return std::any_of(filters_.begin(), filters_.end(),
                     [](const FilterLayer& layer) { return layer.filter != 0; });
}

// Must run once the last object is drawn: a layer's content reaches the target only when it is
// closed, innermost first.
void OpacityLayers::CloseAll(cairo_t* cr) {
  while (!open_.empty()) CloseTop(cr);
}

}  // namespace VectorKernel::detail
