#pragma once
// The presentation-property block every drawable record carries, and the sixteen property
// groups that fill it from presentation attributes and style declarations. Values are stored as
// written; the "unset" markers leave the choice to the builder, which inherits along ancestors.
#include <cstdint>

#include "grammar/Color.h"
#include "grammar/Values.h"
#include "read/DrawingProperties.h"

// One bit per accepted attribute name in one run of one reader.
using SeenMask = std::uint32_t;
// False when `bit` (a single-bit value such as 1u << 3) is already in *mask; else sets it, true.
bool MarkSeen(SeenMask bit, SeenMask* mask);

// SpacingValue::kind is kLengthAuto for the keyword (auto or normal), kLengthGiven for a length.
struct SpacingValue {
  LengthValue length;  // its `given` field stays 0
  std::int32_t kind;   // kLengthAuto or kLengthGiven
};

// BaselineShiftValue::kind; the first three are the keywords' positions in their table.
inline constexpr std::int32_t kBaselineShiftBaseline = 0;
inline constexpr std::int32_t kBaselineShiftSub = 1;
inline constexpr std::int32_t kBaselineShiftSuper = 2;
inline constexpr std::int32_t kBaselineShiftNumber = 3;
inline constexpr std::int32_t kBaselineShiftLength = 4;

struct BaselineShiftValue {
  double number;
  std::int32_t numberFlag;
  LengthValue length;
  std::int32_t kind;  // kBaselineShift*
};

inline constexpr std::int32_t kGlyphOrientationAuto = 0;
inline constexpr std::int32_t kGlyphOrientationAngle = 1;

struct GlyphOrientationValue {
  AngleValue angle;
  std::int32_t kind;  // kGlyphOrientationAuto or kGlyphOrientationAngle
};

inline constexpr std::int32_t kFontSizeAdjustNone = 0;
inline constexpr std::int32_t kFontSizeAdjustNumber = 1;

struct FontSizeAdjustValue {
  double value;
  std::int32_t kind;  // kFontSizeAdjustNone or kFontSizeAdjustNumber
};

inline constexpr std::int32_t kColorProfileAuto = 0;
inline constexpr std::int32_t kColorProfileSrgb = 1;
inline constexpr std::int32_t kColorProfileReference = 2;
inline constexpr std::int32_t kColorProfileName = 3;

struct ColorProfileValue {
  char* reference;    // owning
  char* name;         // owning
  std::int32_t kind;  // kColorProfile*
};

inline constexpr std::int32_t kRefNone = 0;
inline constexpr std::int32_t kRefGiven = 1;
inline constexpr std::int32_t kRefUnset = 2;  // markers only

struct ClipPathRef {
  char* id;           // owning
  std::int32_t kind;  // kRefNone or kRefGiven
};

struct MarkerRef {
  std::int32_t kind;  // kRefNone, kRefGiven or kRefUnset
  char* id;           // owning
};

inline constexpr std::int32_t kDashNone = 0;
inline constexpr std::int32_t kDashList = 1;
inline constexpr std::int32_t kDashUnset = 2;

struct DashArrayValue {
  std::int32_t count;
  LengthValue* lengths;  // owning
  std::int32_t kind;     // kDashNone, kDashList or kDashUnset
};

// Unset markers of the fill and stroke properties (fields 26 to 36).
inline constexpr float kOpacityUnset = -1.0f;
inline constexpr double kMiterlimitUnset = -1.0;
inline constexpr std::int32_t kFillRuleUnset = 2;
inline constexpr std::int32_t kNonZeroRule = 0;         // fillRule "nonzero"
inline constexpr std::int32_t kEvenOddRule = 1;         // fillRule "evenodd"
inline constexpr std::int32_t kLengthPercentUnset = 2;  // in LengthValue::percent
inline constexpr std::int32_t kLinecapUnset = 3;
inline constexpr std::int32_t kLinejoinUnset = 3;
inline constexpr std::int32_t kDisplayUnset = 17;
inline constexpr std::int32_t kVisibilityUnset = 3;

struct PresentationBlock {
  SpacingValue kerning;                            // 1
  SpacingValue wordSpacing;                        // 2
  SpacingValue letterSpacing;                      // 3
  std::int32_t writingMode;                        // 4
  std::int32_t direction;                          // 5
  std::int32_t unicodeBidi;                        // 6
  std::int32_t textAnchor;                         // 7
  BaselineShiftValue baselineShift;                // 8
  std::int32_t dominantBaseline;                   // 9
  std::int32_t alignmentBaseline;                  // 10
  std::int32_t textDecoration;                     // 11
  GlyphOrientationValue glyphOrientationVertical;  // 12
  AngleValue glyphOrientationHorizontal;           // 13
  std::int32_t systemFont;                         // 14 font shorthand: system font index
  char* fontText;                                  // 15 font shorthand: other text (owning)
  LengthValue fontSize;                            // 16
  std::int32_t fontStyle;                          // 17
  std::int32_t fontWeight;                         // 18
  char* fontFamily;                                // 19 owning
  std::int32_t fontVariant;                        // 20
  std::int32_t fontStretch;                        // 21
  FontSizeAdjustValue fontSizeAdjust;              // 22
  PaintValue color;                                // 23 (its kind is not used)
  ColorProfileValue colorProfile;                  // 24
  ClipPathRef clipPath;                            // 25
  PaintValue fill;                                 // 26
  float fillOpacity;                               // 27
  std::int32_t fillRule;                           // 28
  PaintValue stroke;                               // 29
  LengthValue strokeWidth;                         // 30
  LengthValue strokeDashoffset;                    // 31
  float strokeOpacity;                             // 32
  double strokeMiterlimit;                         // 33
  std::int32_t strokeLinecap;                      // 34
  std::int32_t strokeLinejoin;                     // 35
  DashArrayValue strokeDasharray;                  // 36
  MarkerRef marker;                                // 37
  MarkerRef markerStart;                           // 38
  MarkerRef markerMid;                             // 39
  MarkerRef markerEnd;                             // 40
  std::int32_t textRendering;                      // 41
  std::int32_t colorRendering;                     // 42
  std::int32_t shapeRendering;                     // 43
  std::int32_t imageRendering;                     // 44
  std::int32_t colorInterpolation;                 // 45
  std::int32_t colorInterpolationFilters;          // 46
  std::int32_t display;                            // 47
  std::int32_t visibility;                         // 48
  float stopOpacity;                               // 49
  PaintValue stopColor;                            // 50
  SpacingValue top;                                // 51
  SpacingValue right;                              // 52
  SpacingValue bottom;                             // 53
  SpacingValue left;                               // 54
  // Beyond the listed properties: the element's own opacity, 0 to 1 (1 when not given). Not
  // inherited; the builder reads it only when it draws opacity.
  float opacity;
  // Beyond the listed properties: which of display and visibility the element gives itself
  // (kOwnDisplay, kOwnVisibility); a block copied from the parent's starts without them. Read
  // by the builder only with full drawing.
  std::uint32_t ownGiven;
  // Beyond the listed properties: a font-size keyword (kFontSize*), which the specified
  // reading ignores, so `fontSize` keeps its value; 0 when font-size was a length.
  std::int32_t fontSizeKeyword;
  // Read beside the listed properties and used only by full drawing: clip-rule (kNonZeroRule or
  // kEvenOddRule, inherited) and the mask property's reference (not inherited; owning, null for
  // none).
  std::int32_t clipRule;
  char* mask;
  std::int32_t overflow;  // kOverflow*, not inherited
  // The filter property as written (owning, not inherited; null for none), used only by full
  // drawing: a url( ) reference or a list of filter functions.
  char* filter;
  DrawingProperties drawing;  // read leniently only (read/DrawingProperties.h)
};

inline constexpr std::uint32_t kOwnDisplay = 0x1;
inline constexpr std::uint32_t kOwnVisibility = 0x2;
inline constexpr std::uint32_t kOwnClipPath = 0x4;  // clip-path, which is not inherited
// color given by the element itself (attribute or style), so that full drawing can inherit it
// along the path the walk takes; stop-color and stop-opacity, which are not inherited.
inline constexpr std::uint32_t kOwnColor = 0x8;
inline constexpr std::uint32_t kOwnStopColor = 0x10;
inline constexpr std::uint32_t kOwnStopOpacity = 0x20;

// PresentationBlock::fontSizeKeyword: the absolute sizes from xx-small (1) to xx-large (7),
// then larger (8) and smaller (9).
inline constexpr std::int32_t kFontSizeMedium = 4;
inline constexpr std::int32_t kFontSizeLarger = 8;
inline constexpr std::int32_t kFontSizeSmaller = 9;

inline constexpr std::int32_t kOverflowUnset = 0;    // a nested viewport clips
inline constexpr std::int32_t kOverflowVisible = 1;  // visible or auto
inline constexpr std::int32_t kOverflowHidden = 2;   // hidden or scroll

// Fills `block` (whose owned strings are free or null) with the defaults. SUCCESS or
// ERROR_NO_MEMORY (the fill's "black").
[[nodiscard]] std::int32_t InitPresentationBlock(PresentationBlock* block);
// A copy of `parent` into `block` (whose owned strings are free or null), strings duplicated,
// with the fill and stroke properties (26 to 36) marked unset again. SUCCESS or ERROR_NO_MEMORY
// (what was copied stays and is released by FreePresentationBlock).
[[nodiscard]] std::int32_t CopyPresentationBlock(PresentationBlock* block,
                                                 const PresentationBlock* parent);
// The copy of `parent` when there is one, otherwise the defaults.
[[nodiscard]] std::int32_t InitPresentationFromParent(PresentationBlock* block,
                                                      const PresentationBlock* parent);
// Releases every string and array the block owns and nulls them.
void FreePresentationBlock(PresentationBlock* block);
// Stores an opacity value (clamped to 0 to 1) when its number is read; every value is accepted,
// as opacity is accepted without effect on the other properties.
std::int32_t SetOpacityProperty(PresentationBlock* block, const char* value);
// Store clip-rule and the mask property when their values are read; like opacity, every value is
// accepted (one that is not read changes nothing). SUCCESS or ERROR_NO_MEMORY.
std::int32_t SetClipRuleProperty(PresentationBlock* block, const char* value);
std::int32_t SetMaskProperty(PresentationBlock* block, const char* value);
std::int32_t SetFilterProperty(PresentationBlock* block, const char* value);
std::int32_t SetOverflowProperty(PresentationBlock* block, const char* value);

// image-rendering's index for the values lenient reading takes beyond the grammar's keywords,
// "pixelated" and "crisp-edges": the image is drawn with nearest pixels.
inline constexpr std::int32_t kImageRenderingPixelated = 3;
// Lenient reading: stores a value of property `name` that the grammar refuses but drawings use;
// false when it is none of them.
bool SetLenientPresentationValue(PresentationBlock* block, const char* name, const char* value);
// Lenient reading, before the grammar: the values it reads otherwise than browsers do. "inherit"
// takes `parent`'s value (the initial value without a parent; inherited fill and stroke
// properties are marked unset so the builder takes the parent's), and a fill or stroke
// "url( #id ) fallback" keeps its reference and fallback. SUCCESS when the value was stored,
// ERROR_NOT_HANDLED when the grammar reads it, ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t SetLenientValueFirst(PresentationBlock* block,
                                                const PresentationBlock* parent, const char* name,
                                                const char* value);

// Keyword tables of the block's index fields, for the builder and the writer.
extern const char* const kWritingModeKeywords[6];
extern const char* const kDisplayKeywords[17];
extern const char* const kVisibilityKeywords[3];
extern const char* const kFillRuleKeywords[2];
extern const char* const kLinecapKeywords[3];
extern const char* const kLinejoinKeywords[3];
extern const char* const kFontWeightKeywords[13];
extern const char* const kFontStyleKeywords[3];
extern const char* const kTextAnchorKeywords[3];
extern const char* const kSystemFontKeywords[6];

// The property groups. Each compares `name` exactly with its names; ERROR_NOT_HANDLED when the
// name is not one of them, ERROR_DUPLICATE_ATTRIBUTE when its bit is already in *mask,
// ERROR_INV_PARAMETER for a missing argument, otherwise the result of the value's grammar.
// `svgVersion` is the document's version (dominant-baseline and color-interpolation-filters
// depend on it).
using PropertyGroupFn = std::int32_t (*)(PresentationBlock* block, const char* name,
                                         const char* value, double svgVersion, SeenMask* mask);

[[nodiscard]] std::int32_t GroupEvents(PresentationBlock*, const char*, const char*, double,
                                       SeenMask*);
[[nodiscard]] std::int32_t GroupDocumentEvents(PresentationBlock*, const char*, const char*, double,
                                               SeenMask*);
[[nodiscard]] std::int32_t GroupColor(PresentationBlock*, const char*, const char*, double,
                                      SeenMask*);
[[nodiscard]] std::int32_t GroupEnableBackground(PresentationBlock*, const char*, const char*,
                                                 double, SeenMask*);
[[nodiscard]] std::int32_t GroupFlood(PresentationBlock*, const char*, const char*, double,
                                      SeenMask*);
[[nodiscard]] std::int32_t GroupFillStroke(PresentationBlock*, const char*, const char*, double,
                                           SeenMask*);
// Takes its name only while svgVersion is 1.1; otherwise ERROR_NOT_HANDLED.
[[nodiscard]] std::int32_t GroupColorInterpolationFilters(PresentationBlock*, const char*,
                                                          const char*, double, SeenMask*);
[[nodiscard]] std::int32_t GroupFont(PresentationBlock*, const char*, const char*, double,
                                     SeenMask*);
[[nodiscard]] std::int32_t GroupGradient(PresentationBlock*, const char*, const char*, double,
                                         SeenMask*);
[[nodiscard]] std::int32_t GroupGraphics(PresentationBlock*, const char*, const char*, double,
                                         SeenMask*);
[[nodiscard]] std::int32_t GroupColorProfile(PresentationBlock*, const char*, const char*, double,
                                             SeenMask*);
[[nodiscard]] std::int32_t GroupLightingColor(PresentationBlock*, const char*, const char*, double,
                                              SeenMask*);
[[nodiscard]] std::int32_t GroupMarkers(PresentationBlock*, const char*, const char*, double,
                                        SeenMask*);
[[nodiscard]] std::int32_t GroupText(PresentationBlock*, const char*, const char*, double,
                                     SeenMask*);
[[nodiscard]] std::int32_t GroupWritingMode(PresentationBlock*, const char*, const char*, double,
                                            SeenMask*);
[[nodiscard]] std::int32_t GroupViewport(PresentationBlock*, const char*, const char*, double,
                                         SeenMask*);

// Group identifiers, for chains and for the per-group masks of a reader.
enum PropertyGroup : std::int32_t {
  kGroupEvents,
  kGroupDocumentEvents,
  kGroupColor,
  kGroupEnableBackground,
  kGroupFlood,
  kGroupFillStroke,
  kGroupColorInterpolationFilters,
  kGroupFont,
  kGroupGradient,
  kGroupGraphics,
  kGroupColorProfile,
  kGroupLightingColor,
  kGroupMarkers,
  kGroupText,
  kGroupWritingMode,
  kGroupViewport,
  kPropertyGroupCount
};

// The routine of a group.
PropertyGroupFn PropertyGroupRoutine(PropertyGroup group);
// The group whose routine takes the presentation name `name` (compared exactly), or
// kPropertyGroupCount when none does. A name belongs to one group only, so every other group
// answers ERROR_NOT_HANDLED to it and a chain needs to ask just this one.
PropertyGroup PresentationGroupOf(const char* name);

// One SeenMask per group, all empty at the start of a reader run.
struct PresentationMasks {
  SeenMask group[kPropertyGroupCount];
};

// The "full" chain: events, colour, enable-background, flood, fill and stroke,
// color-interpolation-filters, font, gradient, graphics, color-profile, lighting-color, markers,
// text, writing-mode, viewport.
extern const PropertyGroup kFullChain[15];
inline constexpr std::int32_t kFullChainLength = 15;
// The full chain without its event group (marker, font, glyph, missing-glyph).
inline constexpr const PropertyGroup* kFullChainWithoutEvents = kFullChain + 1;
inline constexpr std::int32_t kFullChainWithoutEventsLength = kFullChainLength - 1;
// The chain of svg and pattern: the full chain with the document events after the events.
extern const PropertyGroup kDocumentChain[16];
inline constexpr std::int32_t kDocumentChainLength = 16;

// Asks the groups of `chain` in order; the first answer other than ERROR_NOT_HANDLED is the
// result. ERROR_NOT_HANDLED when no group takes the name (a reader with a chain then ignores the
// attribute).
[[nodiscard]] std::int32_t RunPropertyChain(const PropertyGroup* chain, std::int32_t length,
                                            PresentationBlock* block, const char* name,
                                            const char* value, double svgVersion,
                                            PresentationMasks* masks);
