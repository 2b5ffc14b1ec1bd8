// Lengths of element records converted to user units at the screen's resolution.
#include <cmath>

#include "WinApi.h"
#include "builder/BuildContext.h"

namespace {
// Turns a value with a unit or percent flag into a plain number, using the viewport, font size and
// screen resolution at hand. ResolveLength is the centre: it picks the percentage or the unit path
// and writes the result back into the length it was given. The other entry points differ mainly in
// whether they pass it the caller's length or a copy, and in which font size or viewport they put
// first. Results depend on the context's state at the time of the call, so the viewport and font
// size must be set before.
constexpr const char16_t* kModuleName = u"Common/Vector/Lengths";
// The font size em and ex take in full drawing while none is known.
constexpr double kDefaultFontPixels = 16;

// Pixels per inch of the screen along an axis, asked of the screen context at every call.
double ScreenResolution(std::int32_t axis) {
  ImagingKernel::DeviceContext dc = ImagingKernel::GetScreenDC(0, __LINE__, kModuleName);
  const int dpi = GetDeviceCaps(dc, axis == kAxisHorizontal ? LOGPIXELSX : LOGPIXELSY);
  ImagingKernel::ReleaseScreenDC(0, dc, __LINE__, kModuleName);
  return dpi;
}

double ResolvePercentage(const BuildContext* ctx, double p, std::int32_t axis,
                         std::int32_t percentMode) {
  // With full drawing, the nearest viewport in user units when it is known.
  const bool nearest = ctx->full && ctx->nearestViewportWidth > 0 && ctx->nearestViewportHeight > 0;
  const double w = nearest ? ctx->nearestViewportWidth : ctx->viewportWidth;
  const double h = nearest ? ctx->nearestViewportHeight : ctx->viewportHeight;
  // The diagonal is divided by the square root of 2, so a square viewport gives its side: 10% of
  // 300 by 400 is 10 * 500 / 100 / 1.414, about 35.4.
  if (percentMode == kPercentDiagonal) return p * std::sqrt(w * w + h * h) / 100 / std::sqrt(2.0);
  return axis == kAxisHorizontal ? p * w / 100 : p * h / 100;
}

double ConvertUnit(const BuildContext* ctx, const LengthValue& length, std::int32_t axis) {
  const double v = length.value;
  switch (length.unit) {
    case kUnitIn:
      return v * ScreenResolution(axis);
    case kUnitEm:
      return v * ctx->fontSize;
    case kUnitEx:
      return v * ctx->fontSize / 2;
    case kUnitPc:
      // A pica is 12 points and an inch 72, so 1pc at 96 pixels per inch gives 16.
      return v * 12 * ScreenResolution(axis) / 72;
    case kUnitPt:
      return v * ScreenResolution(axis) / 72;
    case kUnitCm:
      return v / 2.54 * ScreenResolution(axis);
    case kUnitMm:
      return v / 25.4 * ScreenResolution(axis);
    default:  // px and plain numbers
      return v;
  }
}
}  // namespace

double ResolveLength(BuildContext* ctx, LengthValue* length, std::int32_t axis,
                     std::int32_t percentMode) {
  if (!length) return 0;
  const double value = length->percent == 1
                           ? ResolvePercentage(ctx, length->value, axis, percentMode)
                           : ConvertUnit(ctx, *length, axis);
  // The record now holds a plain number, so a second call returns the same value instead of
  // scaling twice. The axis, percent mode and viewport of the first call therefore stick.
  length->value = value;
  length->unit = kUnitNone;
  length->percent = 0;
  return value;
}

double ResolveGeometryLength(BuildContext* ctx, LengthValue* length, std::int32_t axis,
                             std::int32_t percentMode) {
  // In full drawing the record keeps its unit and percentage, so a later call can resolve it
  // against another viewport or font size.
  if (!length || !ctx->full) return ResolveLength(ctx, length, axis, percentMode);
  LengthValue copy = *length;
  return ResolveLength(ctx, &copy, axis, percentMode);
}

double ResolvedLength(BuildContext* ctx, LengthValue length, std::int32_t axis,
                      std::int32_t percentMode) {
  return ResolveLength(ctx, &length, axis, percentMode);
}

double ResolvedLengthInFont(BuildContext* ctx, const LengthValue& length, std::int32_t axis,
                            double fontSize) {
  // The percent flag is tested first because a percentage ignores its unit.
  if (length.percent != 1 && length.unit == kUnitEm) return length.value * fontSize;
  if (length.percent != 1 && length.unit == kUnitEx) return length.value * fontSize / 2;
  return ResolvedLength(ctx, length, axis, kPercentPerAxis);
}

double FullDrawingUserLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis,
                             std::int32_t percentMode) {
  if (length.percent == 1 && ctx->nearestViewportWidth > 0 && ctx->nearestViewportHeight > 0) {
    const double w = ctx->nearestViewportWidth, h = ctx->nearestViewportHeight;
    if (percentMode == kPercentDiagonal)
      return length.value * std::sqrt(w * w + h * h) / 100 / std::sqrt(2.0);
    return length.value * (axis == kAxisHorizontal ? w : h) / 100;
  }
  LengthValue copy = length;
  if ((copy.unit == kUnitEm || copy.unit == kUnitEx) && copy.percent != 1 && ctx->fontSize <= 0) {
    // With no font size known, 2em becomes 32 and 2ex becomes 16, marked as pixels so that
    // ConvertUnit does not multiply by the font size again.
    copy.value *= copy.unit == kUnitEm ? kDefaultFontPixels : kDefaultFontPixels / 2;
    copy.unit = kUnitPx;
  }
  return ResolveLength(ctx, &copy, axis, percentMode);
}

double FullDrawingLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis) {
  // Outside full drawing the raw number is returned, its unit and percent flag ignored.
  return ctx->full ? FullDrawingUserLength(ctx, length, axis, kPercentPerAxis) : length.value;
}

double PaintCoordinate(BuildContext* ctx, const LengthValue& length, bool boundingBox,
                       std::int32_t axis, std::int32_t percentMode) {
  if (boundingBox) {
    // Bounding box coordinates are fractions of the box: 50% and a plain 0.5 both give 0.5.
    if (length.percent == 1) return length.value / 100;
    return length.unit == kUnitNone || length.unit == kUnitPx
               ? length.value
               : ResolvedLength(ctx, length, axis, percentMode);
  }
  return FullDrawingUserLength(ctx, length, axis, percentMode);
}
