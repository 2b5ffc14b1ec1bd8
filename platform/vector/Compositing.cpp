// Compositing of opacity groups by blend mode, and the space of non-scaling strokes.
#include <cairo.h>

#include "Internal.h"

namespace VectorKernel {
namespace detail {

// Zero, a negative number and anything from kBlendModeCount up all give source over, so the table
// is never read outside its bounds. The operator stays on the context until it is set again.
void SetBlendOperator(cairo_t* cr, std::int32_t blend) {
  // In the order of the kBlend* numbers.
  static constexpr cairo_operator_t kOperators[kBlendModeCount] = {
      CAIRO_OPERATOR_OVER,          CAIRO_OPERATOR_MULTIPLY,       CAIRO_OPERATOR_SCREEN,
      CAIRO_OPERATOR_DARKEN,        CAIRO_OPERATOR_LIGHTEN,        CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_COLOR_DODGE,   CAIRO_OPERATOR_COLOR_BURN,     CAIRO_OPERATOR_HARD_LIGHT,
      CAIRO_OPERATOR_SOFT_LIGHT,    CAIRO_OPERATOR_DIFFERENCE,     CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,       CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY};
  cairo_set_operator(
      cr, blend > 0 && blend < kBlendModeCount ? kOperators[blend] : CAIRO_OPERATOR_OVER);
}

// Only the matrix is replaced: cairo keeps a path already built in device coordinates, so the
// outline stays put while the pen is measured anew. Without a page, or with a page matrix that has
// no inverse, the matrix is left as the identity and lengths are device pixels.
void UseNonScalingStrokeSpace(cairo_t* cr, const DocState& state) {
  cairo_matrix_t toDevice;
  cairo_get_matrix(cr, &toDevice);
  cairo_identity_matrix(cr);
  if (!state.page) return;
  const double* m = state.page->matrix;
  cairo_matrix_t toPage{m[0], m[1], m[2], m[3], m[4], m[5]};
  if (cairo_matrix_invert(&toPage) != CAIRO_STATUS_SUCCESS) return;
  // Page pixels to document space, then to the device.
  cairo_matrix_t space;
  // Cairo applies the first factor first. With a page scale of 2 and a device scale of 6, the
  // result scales by 3, so a width of 1 covers 3 device pixels.
  cairo_matrix_multiply(&space, &toPage, &toDevice);
  cairo_set_matrix(cr, &space);
}

}  // namespace detail

using namespace detail;

std::int32_t SetOpacityGroupCompositing(Document* document, std::int32_t id, std::int32_t blend,
                                        std::int32_t isolated) {
  DocState* state = StateOf(document);
  // Ids start at 1, and the sign is tested before the cast to an unsigned size. Everything is
  // checked before the first write, so a refused call leaves the group as it was.
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size() || blend < 0 ||
      blend >= kBlendModeCount || (isolated != 0 && isolated != 1))
    return ERROR_INV_PARAMETER;
  state->opacityGroups[id - 1].blend = blend;
  state->opacityGroups[id - 1].isolated = isolated;
  return SUCCESS;
}

std::int32_t GetOpacityGroupCompositing(Document* document, std::int32_t id, std::int32_t* blend,
                                        std::int32_t* isolated) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size())
    return ERROR_INV_PARAMETER;
  if (blend) *blend = state->opacityGroups[id - 1].blend;
  if (isolated) *isolated = state->opacityGroups[id - 1].isolated;
  return SUCCESS;
}

}  // namespace VectorKernel
