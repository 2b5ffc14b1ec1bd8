#pragma once
// Properties that drawings of today use beyond the property groups and that only full drawing
// shows: compositing (mix-blend-mode, isolation), paint-order, the transform's origin and box,
// and vector-effect. Lenient reading takes them from attributes and style declarations alike;
// the basic reading never stores them, so their defaults (all zero) change nothing.
#include <cstdint>
#include <string_view>

#include "grammar/Values.h"

// mix-blend-mode, in the order of kBlendModeKeywords (the vector kernel's kBlend* order, which
// the builder passes on as it is); 0 is normal.
inline constexpr std::int32_t kBlendModeCount = 16;
extern const char* const kBlendModeKeywords[kBlendModeCount];

// paint-order: three two-bit slots, first painted in the lowest, each one of these; 0 is normal
// (fill, stroke, markers).
inline constexpr std::int32_t kPaintFill = 1;
inline constexpr std::int32_t kPaintStroke = 2;
inline constexpr std::int32_t kPaintMarkers = 3;
// The part painted `slot`-th (0 to 2) in `order`.
std::int32_t PaintOrderSlot(std::int32_t order, std::int32_t slot);
// True when the stroke is painted before the fill.
bool StrokeBeforeFill(std::int32_t order);
// The order as its keywords ("stroke markers fill"), or empty for normal.
std::string_view PaintOrderText(std::int32_t order, char (&buffer)[32]);

inline constexpr std::int32_t kTransformBoxViewBox = 0;  // SVG's default for its elements
inline constexpr std::int32_t kTransformBoxFillBox = 1;
inline constexpr std::int32_t kTransformBoxStrokeBox = 2;

inline constexpr std::int32_t kFontKerningAuto = 0;
inline constexpr std::int32_t kFontKerningNormal = 1;
inline constexpr std::int32_t kFontKerningNone = 2;
// DrawingProperties::ligatures: the slot of each kind (common, discretionary, historical,
// contextual) holds one of these.
inline constexpr std::int32_t kLigatureOn = 1;
inline constexpr std::int32_t kLigatureOff = 2;
inline constexpr std::int32_t kTextOrientationMixed = 0;
inline constexpr std::int32_t kTextOrientationUpright = 1;
inline constexpr std::int32_t kTextOrientationSideways = 2;
inline constexpr std::size_t kFeatureSettingsChars = 64;
inline constexpr std::size_t kLanguageTagChars = 16;

struct DrawingProperties {
  std::int32_t blendMode;   // index in kBlendModeKeywords; not inherited
  std::int32_t isolate;     // 1 for isolation: isolate; not inherited
  std::int32_t paintOrder;  // inherited
  // transform-origin, not inherited: given or not, and its x and y (keywords become
  // percentages of the reference box).
  std::int32_t originGiven;
  LengthValue originX;
  LengthValue originY;
  std::int32_t transformBox;      // kTransformBox*; not inherited
  std::int32_t nonScalingStroke;  // vector-effect: non-scaling-stroke; not inherited
  // Text shaping, all inherited: font-kerning (kFontKerning*), font-variant-ligatures (two
  // bits per kind of ligature, kLigatureOn or kLigatureOff, 0 for the font's default),
  // font-feature-settings as the shaper takes it ("liga=0,smcp", empty for normal), and the
  // language lang or xml:lang names (a BCP 47 tag as written, empty when none is given).
  std::int32_t fontKerning;
  std::int32_t ligatures;
  char featureSettings[kFeatureSettingsChars];
  char language[kLanguageTagChars];
  // text-orientation in vertical text (kTextOrientation*), inherited.
  std::int32_t textOrientation;
};

// The properties an element starts with when it copies its parent's: the inherited ones kept.
void ResetOwnDrawingProperties(DrawingProperties* properties);
// The writing-mode values of CSS as the index of their SVG keyword (kWritingModeKeywords):
// horizontal-tb is lr-tb, vertical-rl tb-rl; vertical-lr is tb, which draws a single column
// alike. -1 for any other value.
std::int32_t CssWritingMode(const char* value);
// Stores property `lowerName` (lower case) of `value` when it is one of these and the value is
// read: SUCCESS; otherwise ERROR_NOT_HANDLED and nothing changes, so the reading goes on as for
// any name it does not know. "inherit" takes `parent`'s value (the initial one without one).
std::int32_t SetDrawingProperty(DrawingProperties* properties, const DrawingProperties* parent,
                                std::string_view lowerName, const char* value);
// Stores the value of lang or xml:lang (`value` as written, trimmed) when it fits: a longer tag
// is dropped, so the text keeps its parent's language.
void SetLanguageTag(DrawingProperties* properties, const char* value);
// The shaper's features for text of these properties ("-kern,-liga,-clig,smcp=1"): kerning and
// ligatures first, font-feature-settings after them so that it has the last word. False when
// they do not fit in `size` bytes (then `out` is empty).
bool ShaperFeatures(const DrawingProperties& properties, char* out, std::size_t size);
// Parses a transform-origin value into `out`; false when it is not one.
bool ParseTransformOrigin(const char* value, DrawingProperties* out);
// Parses a paint-order value; false when it is not one.
bool ParsePaintOrder(const char* value, std::int32_t* order);
