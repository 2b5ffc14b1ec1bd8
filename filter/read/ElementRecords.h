#pragma once
// The records of the recognised SVG elements. The walk gives every element entry its own record,
// allocated zero-filled by the element's reader and released by the release routine of its type.
// Owning pointers are blocks of the tracked allocator.
#include <cstdint>

#include "grammar/PathData.h"
#include "grammar/Transform.h"
#include "grammar/Values.h"
#include "read/Presentation.h"

// CommonAttributes::xmlSpace (positions of "default" and "preserve").
inline constexpr std::int32_t kXmlSpaceDefault = 0;
inline constexpr std::int32_t kXmlSpacePreserve = 1;

// Attributes shared by many elements; a reader fills those it accepts.
struct CommonAttributes {
  std::int32_t xmlSpace;                   // 0 "default", 1 "preserve"
  std::int32_t xmlLang;                    // 0 "en", 1 "en-GB", 2 "en-US"
  char* xmlBase;                           // owning
  std::uint32_t featureFlags;              // requiredFeatures
  char* systemLanguage;                    // owning: items joined by single spaces
  std::int32_t externalResourcesRequired;  // 0 or 1
  TransformNode* transform;                // owning list
  std::uint32_t conditionsGiven;           // kCondition... bits of the attributes written
};

// CommonAttributes::conditionsGiven: a switch tells an absent condition from an empty one.
inline constexpr std::uint32_t kConditionExtensions = 1u << 0;  // requiredExtensions
inline constexpr std::uint32_t kConditionLanguage = 1u << 1;    // systemLanguage

// The values of XLinkRecord that the readers test (positions in the keyword tables).
inline constexpr std::int32_t kXLinkTypeSimple = 0;
inline constexpr std::int32_t kXLinkShowEmbed = 0;
inline constexpr std::int32_t kXLinkShowOther = 1;

struct XLinkRecord {
  std::int32_t type;     // 0 "simple", 1 "extended", 2 "locator", 3 "arc"
  std::int32_t show;     // 0 "embed", 1 "other"
  std::int32_t actuate;  // 0 "onRequest", 1 "onLoad"
  char* role;            // owning
  char* title;           // owning
  char* arcrole;         // owning
};

// ---- structure elements ----

inline constexpr std::int32_t kZoomAndPanZoom = 2;  // SvgRecord::zoomAndPan "zoom"

struct SvgRecord {  // svg (0)
  CommonAttributes common;
  LengthValue x, y, width, height;
  ViewBoxValue viewBox;
  AspectRatioValue preserveAspectRatio;
  std::int32_t zoomAndPan;         // 0 "disable", 1 "magnify", 2 "zoom"
  std::int32_t contentScriptType;  // 0 "text/ecmascript"
  std::int32_t contentStyleType;   // 0 "text/css"
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  PresentationBlock block;
};

struct GRecord {  // g (1)
  CommonAttributes common;
  std::int32_t groupReference[2];  // the vector kernel's 8-byte group reference, set by the builder
  std::uint32_t savedRenderFlag;   // the render flag the walk gave the g
  PresentationBlock block;
};

struct ContainerRecord {  // defs (2), switch (8)
  CommonAttributes common;
  PresentationBlock block;
};

struct DescriptionRecord {  // desc (3), title (4); their text is not read
  std::int32_t xmlSpace;
  std::int32_t xmlLang;
  char* xmlBase;  // owning
  PresentationBlock block;
};

struct SymbolRecord {  // symbol (5)
  CommonAttributes common;
  ViewBoxValue viewBox;
  AspectRatioValue preserveAspectRatio;
  PresentationBlock block;
};

struct UseRecord {  // use (6)
  CommonAttributes common;
  LengthValue x, y, width, height;
  char* href;  // owning, without its "#"
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  PresentationBlock block;
  // Full drawing, a use of an element of another file ("other.svg#id"), or any use read from
  // another file: 1 + the entry of the element it shows, read in after the drawing's own
  // entries; 0 when it was not found or is the drawing's own.
  std::int32_t otherFileTarget;
};

// The reference of an image: a text reference, or the decoded bytes of a base64 data reference.
struct ImageReference {
  char* reference;          // owning
  std::uint8_t* data;       // owning
  std::int32_t dataLength;  // decoded bytes in data
};

struct ImageRecord {  // image (7)
  CommonAttributes common;
  LengthValue x, y, width, height;
  AspectRatioValue preserveAspectRatio;
  ImageReference image;
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  char* id;          // owning copy of the element's id value
  PresentationBlock block;
  // Lenient reading: kImageAutoWidth and kImageAutoHeight for a width or height not given (or
  // "auto"), which full drawing takes from the picture's own size.
  std::int32_t autoSize;
};
inline constexpr std::int32_t kImageAutoWidth = 1;
inline constexpr std::int32_t kImageAutoHeight = 2;

struct StyleRecord {         // style (9)
  std::int32_t type;         // 0 "text/css"
  std::uint32_t mediaFlags;  // kMedia* flags
  std::int32_t xmlSpace;     // 0 "preserve"
  char* xmlBase;             // owning
};

struct ClipPathRecord {  // clipPath (31)
  CommonAttributes common;
  std::int32_t clipPathUnits;  // 0 "userSpaceOnUse", 1 "objectBoundingBox"
  PresentationBlock block;
};

// mask (50, lenient reading only). Lengths as written; `given` tells which the element gives
// (the others take the defaults -10%, -10%, 120%, 120%).
struct MaskRecord {
  CommonAttributes common;
  std::int32_t maskUnits;         // 0 "userSpaceOnUse", 1 "objectBoundingBox" (the default)
  std::int32_t maskContentUnits;  // 0 "userSpaceOnUse" (the default), 1 "objectBoundingBox"
  LengthValue x, y, width, height;
  std::int32_t maskType;  // 0 luminance, 1 alpha (mask-type)
  std::uint32_t given;    // kMaskGiven* bits
  PresentationBlock block;
};
inline constexpr std::uint32_t kMaskGivenX = 1u << 0;
inline constexpr std::uint32_t kMaskGivenY = 1u << 1;
inline constexpr std::uint32_t kMaskGivenWidth = 1u << 2;
inline constexpr std::uint32_t kMaskGivenHeight = 1u << 3;
inline constexpr std::uint32_t kMaskGivenUnits = 1u << 4;

struct AnchorRecord {  // a (49)
  CommonAttributes common;
  char* href;  // owning, exactly as written
  PresentationBlock block;
};

// filter (51) and the filter primitives and light sources inside it (52), read with full
// drawing only. Their attributes are kept as written, in document order; the builder reads
// those it knows.
struct FilterAttribute {
  char* name;   // owning
  char* value;  // owning
};

struct FilterPartRecord {
  std::int32_t part;  // the position of the element's name in kFilterPartNames
  std::int32_t attributeCount;
  std::int32_t attributeCapacity;
  std::int32_t reserved;
  FilterAttribute* attributes;  // owning
  PresentationBlock block;      // the parent's, for currentColor
};

// The names of the filter element and its parts; `filter` first.
inline constexpr const char* kFilterPartNames[] = {"filter",
                                                   "feBlend",
                                                   "feColorMatrix",
                                                   "feComponentTransfer",
                                                   "feComposite",
                                                   "feConvolveMatrix",
                                                   "feDiffuseLighting",
                                                   "feDisplacementMap",
                                                   "feDistantLight",
                                                   "feDropShadow",
                                                   "feFlood",
                                                   "feFuncA",
                                                   "feFuncB",
                                                   "feFuncG",
                                                   "feFuncR",
                                                   "feGaussianBlur",
                                                   "feImage",
                                                   "feMerge",
                                                   "feMergeNode",
                                                   "feMorphology",
                                                   "feOffset",
                                                   "fePointLight",
                                                   "feSpecularLighting",
                                                   "feSpotLight",
                                                   "feTile",
                                                   "feTurbulence"};
// The value of attribute `name` of a filter part as written, or null.
const char* FilterPartAttribute(const FilterPartRecord* record, const char* name);

// ---- shapes ----

struct PathRecord {  // path (10)
  CommonAttributes common;
  PresentationBlock block;
  PathSegmentList d;
  NumberValue pathLength;
};

struct RectRecord {  // rect (11)
  CommonAttributes common;
  PresentationBlock block;
  LengthValue x, y, width, height, rx, ry;
};

struct CircleRecord {  // circle (12)
  CommonAttributes common;
  PresentationBlock block;
  LengthValue cx, cy, r;
};

struct EllipseRecord {  // ellipse (13)
  CommonAttributes common;
  PresentationBlock block;
  LengthValue cx, cy, rx, ry;
};

struct LineRecord {  // line (14)
  CommonAttributes common;
  PresentationBlock block;
  LengthValue x1, y1, x2, y2;
};

struct PointPair {
  double x;
  double y;
};

struct PointList {
  std::int32_t count;  // pairs in `pairs`
  PointPair* pairs;    // owning
};

struct PolyRecord {  // polyline (15), polygon (16)
  CommonAttributes common;
  PresentationBlock block;
  PointList points;
};

// ---- text ----

struct PositionList {
  std::int32_t count;
  LengthValue* lengths;  // owning
};

struct RotateList {
  std::int32_t count;
  double* angles;  // owning, degrees
};

struct TextRecord {  // text (17)
  CommonAttributes common;
  LengthValue x, y;
  PositionList dx, dy;
  RotateList rotate;
  LengthValue textLength;
  std::int32_t lengthAdjust;  // 0 "spacing", 1 "spacingAndGlyphs"
  PresentationBlock block;
  char* content;  // owning: the flattened text
  std::int32_t contentSize;
  // Beyond the listed fields: x and y read as lists as well, for full drawing's per-character
  // positions (empty when the attribute is absent or is not a list of lengths).
  PositionList xList, yList;
};

struct TspanRecord {  // tspan (18)
  CommonAttributes common;
  PositionList x, y, dx, dy;
  RotateList rotate;
  LengthValue textLength;
  std::int32_t lengthAdjust;
  PresentationBlock block;
  char* content;  // owning
  std::int32_t contentSize;
};

struct TrefRecord {  // tref (19)
  CommonAttributes common;
  char* href;  // owning
  XLinkRecord xlink;
  PositionList x, y, dx, dy;
  RotateList rotate;
  LengthValue textLength;
  std::int32_t lengthAdjust;
  PresentationBlock block;
};

struct TextPathRecord {  // textPath (20)
  CommonAttributes common;
  char* href;  // owning
  XLinkRecord xlink;
  LengthValue startOffset;
  LengthValue textLength;
  std::int32_t lengthAdjust;
  std::int32_t method;   // 0 "align", 1 "stretch"
  std::int32_t spacing;  // 0 "auto", 1 "exact"
  PresentationBlock block;
  char* content;  // owning
};

struct AltGlyphRecord {  // altGlyph (21)
  CommonAttributes common;
  char* href;  // owning
  XLinkRecord xlink;
  char* glyphRef;  // owning
  char* format;    // owning
  PositionList x, y, dx, dy;
  RotateList rotate;
  PresentationBlock block;
};

struct AltGlyphDefRecord {  // altGlyphDef (22), altGlyphItem (23)
  char* xmlBase;            // owning
};

struct GlyphRefRecord {  // glyphRef (24)
  LengthValue dx, dy;
  double x, y;
  PresentationBlock block;
  char* href;      // owning
  char* glyphRef;  // owning
  char* format;    // owning
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  char* xmlBase;     // owning
};

// ---- paint servers and markers ----

struct LinearGradientRecord {  // linearGradient (27)
  LengthValue x1, y1, x2, y2;
  std::int32_t externalResourcesRequired;
  PresentationBlock block;           // holds the gradient properties stop-color and stop-opacity
  TransformNode* gradientTransform;  // owning
  std::int32_t gradientUnits;        // 0 userSpaceOnUse, 1 objectBoundingBox
  char* reference;                   // owning: xlink:href without its "#"
  XLinkRecord xlink;
  char* xmlnsXlink;           // owning
  char* xmlBase;              // owning
  std::int32_t spreadMethod;  // 0 pad, 1 reflect, 2 repeat
  // Beyond the recorded attributes: which ones the element itself gave (kGradientGiven* bits),
  // so that what xlink:href inherits can be told from the defaults.
  std::uint32_t given;
};

struct RadialGradientRecord {  // radialGradient (28)
  LengthValue cx, cy, fx, fy, r;
  std::int32_t externalResourcesRequired;
  PresentationBlock block;
  TransformNode* gradientTransform;  // owning
  std::int32_t gradientUnits;
  char* reference;  // owning
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  char* xmlBase;     // owning
  std::int32_t spreadMethod;
  std::uint32_t given;  // kGradientGiven* bits, as in LinearGradientRecord
  LengthValue fr;       // the focal radius, read leniently; its bit follows r's in `given`
};

// Bits of the gradient records' `given`. Linear: x1, y1, x2, y2; radial: cx, cy, fx, fy, r, fr.
inline constexpr std::uint32_t kGradientGivenFirstLength = 1u << 0;  // one bit per length, in order
inline constexpr std::uint32_t kGradientGivenUnits = 1u << 10;
inline constexpr std::uint32_t kGradientGivenTransform = 1u << 11;
inline constexpr std::uint32_t kGradientGivenSpread = 1u << 12;

struct StopRecord {  // stop (29)
  LengthValue offset;
  PresentationBlock block;
  char* xmlBase;  // owning
};

struct PatternRecord {  // pattern (30)
  LengthValue x, y, width, height;
  std::int32_t externalResourcesRequired;
  std::int32_t xmlLang;
  std::int32_t xmlSpace;
  ViewBoxValue viewBox;
  PresentationBlock block;
  std::uint32_t featureFlags;
  char* systemLanguage;             // owning
  TransformNode* patternTransform;  // owning
  std::int32_t patternUnits;        // 0 userSpaceOnUse, 1 objectBoundingBox
  char* reference;                  // owning
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  char* xmlBase;     // owning
  std::int32_t patternContentUnits;
  AspectRatioValue preserveAspectRatio;
  std::uint32_t given;  // kPatternGiven* bits: the attributes the element itself gives
};

// Bits of PatternRecord's `given`, for what a pattern inherits through xlink:href.
inline constexpr std::uint32_t kPatternGivenX = 1u << 0;
inline constexpr std::uint32_t kPatternGivenY = 1u << 1;
inline constexpr std::uint32_t kPatternGivenWidth = 1u << 2;
inline constexpr std::uint32_t kPatternGivenHeight = 1u << 3;
inline constexpr std::uint32_t kPatternGivenUnits = 1u << 4;
inline constexpr std::uint32_t kPatternGivenContentUnits = 1u << 5;
inline constexpr std::uint32_t kPatternGivenTransform = 1u << 6;
inline constexpr std::uint32_t kPatternGivenViewBox = 1u << 7;
inline constexpr std::uint32_t kPatternGivenAspect = 1u << 8;

struct MarkerRecord {  // marker (25)
  LengthValue refX, refY;
  LengthValue markerWidth, markerHeight;
  std::int32_t orientAuto;  // 1 for "auto"; otherwise `orient` holds the angle
  AngleValue orient;
  ViewBoxValue viewBox;
  PresentationBlock block;
  std::int32_t externalResourcesRequired;
  std::int32_t xmlLang;
  std::int32_t xmlSpace;
  char* xmlBase;             // owning
  std::int32_t markerUnits;  // 0 strokeWidth, 1 userSpaceOnUse
  AspectRatioValue preserveAspectRatio;
  // Beyond the recorded attributes, for full drawing: orient "auto-start-reverse" (read by
  // lenient and full-drawing loads only; orientAuto is 1 then too), and the overflow attribute
  // (0 hidden or scroll, as a marker clips by default; 1 visible or auto).
  std::int32_t orientStartReverse;
  std::int32_t overflowVisible;
};

struct SolidColorRecord {  // solidColor (48)
  PresentationBlock block;
  char* xmlBase;  // owning
};

struct ColorProfileRecord {  // color-profile (26)
  char* reference;           // owning
  char* name;                // owning
  char* xmlBase;             // owning
  char* local;               // owning
  XLinkRecord xlink;
  char* xmlnsXlink;              // owning
  std::int32_t renderingIntent;  // 0 auto ... 4 absolute-colorimetric
};

// ---- fonts and flowing text ----

struct FontRecord {  // font (32)
  double horizOriginX, horizOriginY, horizAdvX, vertOriginX, vertOriginY, vertAdvY;
  std::int32_t externalResourcesRequired;
  char* xmlBase;  // owning
  PresentationBlock block;
};

struct GlyphRecord {  // glyph (33)
  PathSegmentList d;
  double horizAdvX, vertOriginX, vertOriginY, vertAdvY;
  char* unicode;             // owning, as written
  char* glyphName;           // owning name list
  char* lang;                // owning name list
  std::int32_t orientation;  // 0 "h", 1 "v"
  std::int32_t arabicForm;   // 0 initial, 1 medial, 2 terminal, 3 isolated
  char* xmlBase;             // owning
  PresentationBlock block;
};

struct MissingGlyphRecord {  // missing-glyph (34)
  PathSegmentList d;
  double horizAdvX, vertOriginX, vertOriginY, vertAdvY;
  char* xmlBase;  // owning
  PresentationBlock block;
};

struct KernRecord {  // hkern (35), vkern (36)
  char* u1;          // owning name lists
  char* g1;
  char* u2;
  char* g2;
  double k;
  char* xmlBase;  // owning
};

struct FontFaceRecord {  // font-face (37)
  char* fontFamily;      // owning
  std::int32_t fontStyle, fontVariant, fontWeight, fontStretch;
  LengthValue fontSize;
  char* unicodeRange;  // owning
  char* panose1;       // owning
  double unitsPerEm, stemv, stemh, slope, capHeight, xHeight, accentHeight, ascent, descent;
  double ideographic, alphabetic, mathematical, hanging;
  double vIdeographic, vAlphabetic, vMathematical, vHanging;
  double underlinePosition, underlineThickness, strikethroughPosition, strikethroughThickness;
  double overlinePosition, overlineThickness;
  char* widths;   // owning
  char* bbox;     // owning
  char* xmlBase;  // owning
};

struct FontFaceSrcRecord {  // font-face-src (38)
  char* xmlBase;            // owning
};

struct FontFaceUriRecord {  // font-face-uri (39), definition-src (42)
  char* reference;          // owning: xlink:href without its "#"
  XLinkRecord xlink;
  char* xmlnsXlink;  // owning
  char* xmlBase;     // owning
};

struct FontFaceFormatRecord {  // font-face-format (40)
  char* string;                // owning
  char* xmlBase;               // owning
};

struct FontFaceNameRecord {  // font-face-name (41)
  char* name;                // owning
  char* xmlBase;             // owning
};

struct FlowRecord {  // div (43), p (44), span (45), region (46)
  std::uint32_t featureFlags;
  char* systemLanguage;  // owning
  std::int32_t xmlLang;
  std::int32_t xmlSpace;
  char* xmlBase;           // owning
  std::int32_t transform;  // div only: 0 "auto", 1 "exact"
  PresentationBlock block;
};

struct BrRecord {  // br (47)
  std::uint32_t featureFlags;
  char* systemLanguage;  // owning
  char* xmlBase;         // owning
};

// Allocates the zero-filled record of `elementType`; null when out of memory or for an unknown
// type.
void* AllocElementRecord(std::int32_t elementType);
// Frees everything the reader of `elementType` allocated in `record`, then the record itself.
// A null record does nothing.
void ReleaseElementRecord(std::int32_t elementType, void* record);
// The presentation block inside `record`, or null when records of this type have none.
PresentationBlock* RecordPresentationBlock(std::int32_t elementType, void* record);

// Release helpers shared by the routines (each leaves its fields null).
void FreeCommonAttributes(CommonAttributes* common);
void FreeXLinkRecord(XLinkRecord* xlink);
