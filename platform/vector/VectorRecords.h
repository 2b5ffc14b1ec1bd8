#pragma once
// Record layouts of the vector kernel: documents, references, pens, brushes, fonts and the object
// descriptions of kinds 1 to 19. Every record is packed to 4 bytes; the 32-bit offsets are fixed
// (checked below when pointers are 4 bytes) and the 64-bit build keeps the same field order.
#include <cstddef>
#include <cstdint>

#include "ImagingKernel.h"
#include "WinApi.h"

namespace VectorKernel {

inline constexpr bool kPointers32 = sizeof(void*) == 4;

#pragma pack(push, 4)

// ---------------------------------------------------------------------------------------------
// Points and 3-vectors: (x, y, z) doubles padded to 28 bytes. The document's y axis points up.
struct Point {
  double x;
  double y;
  double z;
  std::int32_t padding;
};
static_assert(sizeof(Point) == 28);
inline constexpr std::int32_t kPointSize = 28;

// ---------------------------------------------------------------------------------------------
// Document record. The kernel keeps its state in a table behind `handle`; the caller owns the
// record, zero-fills it and sets the load flags before InitDocument.
struct Document {
  std::uint32_t magic;            // 0: kDocumentMagic once initialised
  std::uint32_t handle;           // 4: kernel state handle, 0 = none
  std::uint8_t reserved8[8];      // 8
  RECT viewport;                  // 16: left, top, right, bottom in device pixels
  std::uint8_t reserved32[436];   // 32
  std::int32_t renderOption;      // 468: kRenderOptionBest, otherwise the default
  std::uint8_t reserved472[412];  // 472
  std::int32_t loadFlags;         // 884: kept as the caller set it
  std::uint8_t reserved888[20];   // 888
};
static_assert(sizeof(Document) == 908);
static_assert(offsetof(Document, viewport) == 16);
static_assert(offsetof(Document, renderOption) == 468);
static_assert(offsetof(Document, loadFlags) == 884);
inline constexpr std::int32_t kDocumentSize = 908;
// Document::renderOption asking for the best antialiasing.
inline constexpr std::int32_t kRenderOptionBest = 1;
inline constexpr std::uint32_t kDocumentMagic = 0x56444F43;  // "VDOC"

// ---------------------------------------------------------------------------------------------
// References handed out by the kernel.
struct LayerRef {
  std::int32_t layerId;  // >= 1
  std::uint32_t documentSerial;
};
struct GroupRef {
  std::int32_t groupId;  // >= 1; 0 = no group
  std::uint32_t documentSerial;
};
inline constexpr std::int32_t kContainerLayer = 1;
inline constexpr std::int32_t kContainerGroup = 2;
struct ObjectRef {
  std::int32_t containerKind;  // kContainerLayer or kContainerGroup
  std::int32_t containerId;
  std::int32_t objectId;  // >= 1, unique per document; 0 = no object
};
static_assert(sizeof(LayerRef) == 8 && sizeof(GroupRef) == 8 && sizeof(ObjectRef) == 12);
static_assert(offsetof(ObjectRef, objectId) == 8);
inline constexpr std::int32_t kLayerRefSize = 8;
inline constexpr std::int32_t kGroupRefSize = 8;
inline constexpr std::int32_t kObjectRefSize = 12;

// What EnumObjects hands to its callback for each object.
struct EnumDescriptor {
  ObjectRef object;         // 0
  std::int32_t kind;        // 12: current kind (transforms may have changed it)
  std::int32_t attributes;  // 16
  std::int32_t drawn;       // 20: 1 when the document draws the object, 0 when it never does
                            //     (hidden, clip path, or member of a group without an instance)
};
static_assert(sizeof(EnumDescriptor) == 24);
using ObjectDescriptor = EnumDescriptor;

// ---------------------------------------------------------------------------------------------
// Pens. Style word: bits 0-3 line style, bits 8-11 end cap, bits 12-15 join.
struct Pen {
  std::int32_t size;          // 0: kPenSize
  std::int32_t style;         // 4
  std::int32_t width;         // 8: document units
  std::int32_t widthY;        // 12: unused, 1 by convention
  std::uint32_t colour;       // 16: 0x00BBGGRR
  std::uint8_t reserved[44];  // 20
};
static_assert(sizeof(Pen) == 64 && offsetof(Pen, colour) == 16);
inline constexpr std::int32_t kPenSize = 64;
inline constexpr std::int32_t kPenStyleMask = 0xF;
inline constexpr std::int32_t kPenSolid = 0;
inline constexpr std::int32_t kPenDash = 1;
inline constexpr std::int32_t kPenDot = 2;
inline constexpr std::int32_t kPenDashDot = 3;
inline constexpr std::int32_t kPenDashDotDot = 4;
inline constexpr std::int32_t kPenNone = 5;
inline constexpr std::int32_t kPenCapMask = 0xF00;
inline constexpr std::int32_t kPenCapSquare = 0x100;
inline constexpr std::int32_t kPenCapFlat = 0x200;  // anything else: round
inline constexpr std::int32_t kPenJoinMask = 0xF000;
inline constexpr std::int32_t kPenJoinBevel = 0x1000;
inline constexpr std::int32_t kPenJoinMiter = 0x2000;  // anything else: round

struct LogPen {
  std::int32_t style;
  std::int32_t widthX;
  std::int32_t widthY;
  std::uint32_t colour;
};
static_assert(sizeof(LogPen) == 16);
inline constexpr std::int32_t kLogPenSize = 16;

// ---------------------------------------------------------------------------------------------
// Brushes. A colour brush (type 0) has size 176; a two-colour gradient brush (type 2) reports
// size 16 but is read at the same offsets: style = first colour, colour = second colour,
// hatch = 255 (ignored), direction = one of the kGradient* codes.
struct Brush {
  std::int32_t size;           // 0: kBrushSize, or kGradientBrushSize
  std::int32_t type;           // 4: kBrushTypeColour or kBrushTypeGradient
  std::int32_t style;          // 8: kBrushSolid, kBrushHollow, kBrushHatched (others: solid)
  std::uint32_t colour;        // 12: 0x00BBGGRR
  std::int32_t hatch;          // 16: kHatch* index
  std::int32_t direction;      // 20: gradient direction code
  std::uint8_t reserved[152];  // 24
};
static_assert(sizeof(Brush) == 176 && offsetof(Brush, hatch) == 16);
inline constexpr std::int32_t kBrushSize = 176;
inline constexpr std::int32_t kGradientBrushSize = 16;
inline constexpr std::int32_t kBrushTypeColour = 0;
inline constexpr std::int32_t kBrushTypeGradient = 2;
inline constexpr std::int32_t kBrushSolid = 0;
inline constexpr std::int32_t kBrushHollow = 1;
inline constexpr std::int32_t kBrushHatched = 2;
inline constexpr std::int32_t kHatchHorizontal = 0;
inline constexpr std::int32_t kHatchVertical = 1;
inline constexpr std::int32_t kHatchForwardDiagonal = 2;
inline constexpr std::int32_t kHatchBackwardDiagonal = 3;
inline constexpr std::int32_t kHatchCross = 4;
inline constexpr std::int32_t kHatchDiagonalCross = 5;
// Linear gradients across the object's bounds, named by where the first colour starts.
inline constexpr std::int32_t kGradientLeftToRight = 0;
inline constexpr std::int32_t kGradientRightToLeft = 1;
inline constexpr std::int32_t kGradientTopToBottom = 2;
inline constexpr std::int32_t kGradientBottomToTop = 3;
inline constexpr std::int32_t kGradientTopLeft = 4;
inline constexpr std::int32_t kGradientBottomLeft = 5;
inline constexpr std::int32_t kGradientTopRight = 6;
inline constexpr std::int32_t kGradientBottomRight = 7;
// Radial from the centre of the object's bounds (first colour at the centre).
inline constexpr std::int32_t kGradientRadialCorner = 29;
inline constexpr std::int32_t kGradientRadial = 30;

struct LogBrush {
  std::int32_t style;
  std::uint32_t colour;
  std::int32_t hatch;
};
static_assert(sizeof(LogBrush) == 12);
inline constexpr std::int32_t kLogBrushSize = 12;

// ---------------------------------------------------------------------------------------------
// Font record in the layout of the Windows logical font (wide face name).
struct FontRecord {
  std::int32_t height;          // 0: ignored, the text description's height rules
  std::int32_t width;           // 4: the face's width in percent of normal (0: normal)
  std::int32_t escapement;      // 8: tenths of a degree, counter-clockwise in document space
  std::int32_t orientation;     // 12: ignored
  std::int32_t weight;          // 16: >= 600 draws bold
  std::uint8_t italic;          // 20
  std::uint8_t underline;       // 21
  std::uint8_t strikeOut;       // 22
  std::uint8_t charSet;         // 23
  std::uint8_t outPrecision;    // 24
  std::uint8_t clipPrecision;   // 25
  std::uint8_t quality;         // 26
  std::uint8_t pitchAndFamily;  // 27
  char16_t faceName[32];        // 28: NUL-terminated UTF-16
};
static_assert(sizeof(FontRecord) == 92 && offsetof(FontRecord, faceName) == 28);
inline constexpr std::int32_t kFontRecordSize = 92;
inline constexpr std::int32_t kFaceNameChars = 32;

// ---------------------------------------------------------------------------------------------
// Object kinds and the common description header.
inline constexpr std::int32_t kKindPoint = 1;
inline constexpr std::int32_t kKindLine = 2;
inline constexpr std::int32_t kKindRectangle = 3;
inline constexpr std::int32_t kKindPolyline = 4;
inline constexpr std::int32_t kKindCurve = 5;  // one cubic through four control points
inline constexpr std::int32_t kKindPolygon = 6;
inline constexpr std::int32_t kKindEllipse = 7;
inline constexpr std::int32_t kKindCircle = 8;
inline constexpr std::int32_t kKindCircularArc = 9;  // open arc, ArcDesc with rx = ry
inline constexpr std::int32_t kKindArc = 10;         // open elliptical arc, ArcDesc
inline constexpr std::int32_t kKindChord = 11;       // closed by its chord, ChordDesc
inline constexpr std::int32_t kKindPie = 12;         // closed through the centre, ChordDesc
inline constexpr std::int32_t kKindPath = 13;
inline constexpr std::int32_t kKindText = 14;
inline constexpr std::int32_t kKindRaster = 15;
inline constexpr std::int32_t kKindNoOutline = 16;  // never stored; data without an outline
inline constexpr std::int32_t kKindGroupInstance = 17;
inline constexpr std::int32_t kKindOpenSpline = 18;    // SplineDesc, Catmull-Rom through points
inline constexpr std::int32_t kKindClosedSpline = 19;  // SplineDesc, closed

// Attribute bits (header offset 24). Other bits are kept and have no meaning.
inline constexpr std::int32_t kAttrHidden = 2;
inline constexpr std::int32_t kAttrClipPath = 16;
inline constexpr std::int32_t kAttrEvenOdd = 32;      // paths
inline constexpr std::int32_t kAttrAlphaRaster = 32;  // rasters: 32 bits per pixel, blended

inline constexpr std::int32_t kNoStartMarker = -1;

struct ObjectExtension;  // Extension.h

// The header's slot for what the records cannot hold (Extension.h); null for none.
struct ExtensionSlot {
  ObjectExtension* data;
  std::uint8_t reserved[16 - sizeof(ObjectExtension*)];
};

struct ObjectHeader {
  std::int32_t size;         // 0: size of the whole description
  std::int32_t kind;         // 4
  ExtensionSlot extension;   // 8
  std::int32_t attributes;   // 24
  std::int32_t startMarker;  // 28: object id drawn at the first point, kNoStartMarker = none
};
static_assert(sizeof(ObjectHeader) == 32 && offsetof(ObjectHeader, attributes) == 24);
inline constexpr std::int32_t kObjectHeaderSize = 32;

// Point types, one byte per point.
inline constexpr std::uint8_t kPointMove = 6;
inline constexpr std::uint8_t kPointLine = 2;
inline constexpr std::uint8_t kPointCurve = 4;  // three in a row: control 1, control 2, end
inline constexpr std::uint8_t kPointClose = 1;  // added: closes the figure after this point
inline constexpr std::uint8_t kPointCommandMask = 6;

// ---------------------------------------------------------------------------------------------
// Descriptions. Arrays, text and bitmaps are copied by AddObject and handed out as copies by
// GetObjectData (released by FreeObjectData).

struct PointDesc {  // kind 1
  ObjectHeader header;
  Point point;  // 32
  Pen pen;      // 60
};

struct LineDesc {  // kind 2
  ObjectHeader header;
  Point first;   // 32
  Point second;  // 60
  Pen pen;       // 88
};

struct RectDesc {  // kind 3
  ObjectHeader header;
  Point first;   // 32: any corner
  Point second;  // 60: the opposite corner
  Pen pen;       // 88
  Brush brush;   // 152
};

struct PolylineDesc {  // kinds 4, 5, 18, 19
  ObjectHeader header;
  Point* points;       // 32
  std::int32_t count;  // 36 (64-bit: 40)
  Pen pen;             // 40 (64-bit: 44)
};
using CurveDesc = PolylineDesc;
using SplineDesc = PolylineDesc;

inline constexpr std::int32_t kFillAlternate = 1;  // even-odd
inline constexpr std::int32_t kFillWinding = 2;    // non-zero

struct PolygonDesc {  // kind 6
  ObjectHeader header;
  Point* points;          // 32
  std::int32_t count;     // 36 (40)
  Pen pen;                // 40 (44)
  Brush brush;            // 104 (108)
  std::int32_t fillMode;  // 280 (284): kFillAlternate or kFillWinding
};

struct EllipseDesc {  // kind 7
  ObjectHeader header;
  Point centre;  // 32
  Pen pen;       // 60
  Brush brush;   // 124
  double rx;     // 300
  double ry;     // 308
};

struct CircleDesc {  // kind 8
  ObjectHeader header;
  Point centre;   // 32
  Pen pen;        // 60
  Brush brush;    // 124
  double radius;  // 300
};

// Arcs: point(t) = (cx + rx cos t, cy + ry sin t) in document space, t in degrees, a positive
// sweep running counter-clockwise.
struct ArcDesc {  // kinds 9, 10
  ObjectHeader header;
  Point centre;       // 32
  Pen pen;            // 60
  double rx;          // 124
  double ry;          // 132
  double startAngle;  // 140: degrees
  double sweep;       // 148: degrees, signed
};

struct ChordDesc {  // kinds 11, 12
  ObjectHeader header;
  Point centre;       // 32
  Pen pen;            // 60
  Brush brush;        // 124
  double rx;          // 300
  double ry;          // 308
  double startAngle;  // 316
  double sweep;       // 324
};

struct PathDesc {  // kind 13
  ObjectHeader header;
  Point* points;        // 32
  std::int32_t count;   // 36 (40)
  std::uint8_t* types;  // 40 (44): one kPoint* byte per point
  Pen pen;              // 44 (52)
  Brush brush;          // 108 (116)
};

// Alignment code: bits 0-1 horizontal anchor; the other bits are kept and do not change drawing.
inline constexpr std::int32_t kAlignMask = 3;
inline constexpr std::int32_t kAlignStart = 0;
inline constexpr std::int32_t kAlignEnd = 1;
inline constexpr std::int32_t kAlignMiddle = 2;

struct TextDesc {  // kind 14
  ObjectHeader header;
  Point position;              // 32: anchor on the baseline
  char16_t* text;              // 60: NUL-terminated UTF-16
  std::int32_t alignment;      // 64 (68)
  double height;               // 68 (72): em size, |height| is used
  std::uint8_t reserved76[8];  // 76 (80)
  Pen pen;                     // 84 (88): outline, unless style none or width <= 0
  Brush brush;                 // 148 (152): fill, unless hollow
  std::int32_t fontSize;       // 324 (328): kFontRecordSize
  FontRecord font;             // 328 (332)
};

inline constexpr std::int32_t kRasterBitmapBlockSize = 172;  // 4 + the bitmap record

struct RasterDesc {  // kind 15
  ObjectHeader header;
  Point first;                         // 32: where the bitmap's top-left pixel goes
  Point second;                        // 60: where its bottom-right corner goes
  std::int32_t bitmapBlockSize;        // 88: kRasterBitmapBlockSize
  ImagingKernel::BitmapRecord bitmap;  // 92
};

// Flag word of a group instance; the builder sets it, the kernel gives it no meaning.
inline constexpr std::int32_t kInstanceFlags = 0x100;

struct GroupInstanceDesc {  // kind 17
  ObjectHeader header;
  Point insertion;              // 32: where the group's origin goes
  GroupRef group;               // 60
  std::int32_t flags;           // 68: kInstanceFlags
  Pen pen;                      // 72: unused
  Brush brush;                  // 136: unused
  double scaleX;                // 312
  double scaleY;                // 320
  double scaleZ;                // 328
  double rotation[3];           // 336: degrees about x, y, z (only z is used)
  std::uint8_t reserved360[8];  // 360
};

// Large enough for any description; GetObjectData callers can use it as their buffer.
union AnyObjectData {
  ObjectHeader header;
  PointDesc point;
  LineDesc line;
  RectDesc rect;
  PolylineDesc polyline;
  PolygonDesc polygon;
  EllipseDesc ellipse;
  CircleDesc circle;
  ArcDesc arc;
  ChordDesc chord;
  PathDesc path;
  TextDesc text;
  RasterDesc raster;
  GroupInstanceDesc instance;
};

inline constexpr std::int32_t kPointDescSize = sizeof(PointDesc);
inline constexpr std::int32_t kLineDescSize = sizeof(LineDesc);
inline constexpr std::int32_t kRectDescSize = sizeof(RectDesc);
inline constexpr std::int32_t kPolylineDescSize = sizeof(PolylineDesc);
inline constexpr std::int32_t kPolygonDescSize = sizeof(PolygonDesc);
inline constexpr std::int32_t kEllipseDescSize = sizeof(EllipseDesc);
inline constexpr std::int32_t kCircleDescSize = sizeof(CircleDesc);
inline constexpr std::int32_t kArcDescSize = sizeof(ArcDesc);
inline constexpr std::int32_t kChordDescSize = sizeof(ChordDesc);
inline constexpr std::int32_t kPathDescSize = sizeof(PathDesc);
inline constexpr std::int32_t kTextDescSize = sizeof(TextDesc);
inline constexpr std::int32_t kRasterDescSize = sizeof(RasterDesc);
inline constexpr std::int32_t kGroupInstanceDescSize = sizeof(GroupInstanceDesc);

// Sizes and offsets that do not depend on the pointer size.
static_assert(kPointDescSize == 124 && kLineDescSize == 152 && kRectDescSize == 328);
static_assert(kEllipseDescSize == 316 && kCircleDescSize == 308 && kArcDescSize == 156);
static_assert(kChordDescSize == 332 && kRasterDescSize == 260 && kGroupInstanceDescSize == 368);
static_assert(offsetof(LineDesc, pen) == 88 && offsetof(RectDesc, brush) == 152);
static_assert(offsetof(EllipseDesc, rx) == 300 && offsetof(EllipseDesc, ry) == 308);
static_assert(offsetof(CircleDesc, brush) == 124 && offsetof(CircleDesc, radius) == 300);
static_assert(offsetof(ArcDesc, rx) == 124 && offsetof(ArcDesc, startAngle) == 140 &&
              offsetof(ArcDesc, sweep) == 148);
static_assert(offsetof(RasterDesc, bitmapBlockSize) == 88 && offsetof(RasterDesc, bitmap) == 92);
static_assert(offsetof(GroupInstanceDesc, group) == 60 && offsetof(GroupInstanceDesc, flags) == 68);
static_assert(offsetof(GroupInstanceDesc, scaleX) == 312 &&
              offsetof(GroupInstanceDesc, scaleY) == 320 &&
              offsetof(GroupInstanceDesc, scaleZ) == 328);
static_assert(offsetof(TextDesc, text) == 60);

// Offsets after a pointer field: 32-bit values first, then the x86-64 ones.
static_assert(!kPointers32 || (kPolylineDescSize == 104 && offsetof(PolylineDesc, count) == 36 &&
                               offsetof(PolylineDesc, pen) == 40));
static_assert(!kPointers32 ||
              (kPolygonDescSize == 284 && offsetof(PolygonDesc, count) == 36 &&
               offsetof(PolygonDesc, pen) == 40 && offsetof(PolygonDesc, brush) == 104 &&
               offsetof(PolygonDesc, fillMode) == 280));
static_assert(!kPointers32 || (kPathDescSize == 284 && offsetof(PathDesc, count) == 36 &&
                               offsetof(PathDesc, types) == 40 && offsetof(PathDesc, pen) == 44 &&
                               offsetof(PathDesc, brush) == 108));
static_assert(!kPointers32 ||
              (kTextDescSize == 420 && offsetof(TextDesc, alignment) == 64 &&
               offsetof(TextDesc, height) == 68 && offsetof(TextDesc, pen) == 84 &&
               offsetof(TextDesc, brush) == 148 && offsetof(TextDesc, fontSize) == 324 &&
               offsetof(TextDesc, font) == 328));
static_assert(kPointers32 || (kPolylineDescSize == 108 && offsetof(PolylineDesc, pen) == 44));
static_assert(kPointers32 || (kPolygonDescSize == 288 && offsetof(PolygonDesc, fillMode) == 284));
static_assert(kPointers32 || (kPathDescSize == 292 && offsetof(PathDesc, brush) == 116));
static_assert(kPointers32 || (kTextDescSize == 424 && offsetof(TextDesc, font) == 332));

// ---------------------------------------------------------------------------------------------
// Layers, groups, links.
inline constexpr std::int32_t kNameChars = 64;  // at most 63 characters and the NUL

struct LayerDesc {
  std::int32_t size;            // 0: kLayerDescSize
  char16_t name[kNameChars];    // 4
  std::int32_t visible;         // 132: 1 by convention
  std::uint8_t reserved136[8];  // 136
};
static_assert(sizeof(LayerDesc) == 144 && offsetof(LayerDesc, visible) == 132);
inline constexpr std::int32_t kLayerDescSize = 144;

struct GroupDesc {
  std::int32_t size;          // 0: kGroupDescSize
  char16_t name[kNameChars];  // 4
  std::int32_t reserved132;   // 132
};
static_assert(sizeof(GroupDesc) == 136);
inline constexpr std::int32_t kGroupDescSize = 136;

inline constexpr std::int32_t kLinkTargetChars = 264;  // at most 263 characters and the NUL
struct LinkRecord {
  std::int32_t reserved0;             // 0
  char16_t target[kLinkTargetChars];  // 4
  std::int32_t reserved532;           // 532
};
static_assert(sizeof(LinkRecord) == 536 && offsetof(LinkRecord, reserved532) == 532);
inline constexpr std::int32_t kLinkRecordSize = 536;

// ---------------------------------------------------------------------------------------------
// Growable array of fixed-size items; the caller reads count, itemSize and items directly.
struct KernelArray {
  std::uint32_t tag;           // 0
  std::int32_t count;          // 4
  std::int32_t capacity;       // 8
  std::int32_t growth;         // 12: items added when full
  std::int32_t reserved16[2];  // 16
  std::int32_t itemSize;       // 24
  std::int32_t reserved28;     // 28
  void* items;                 // 32: item i at items + i * itemSize; null while empty
};
static_assert(offsetof(KernelArray, count) == 4 && offsetof(KernelArray, itemSize) == 24 &&
              offsetof(KernelArray, items) == 32);
static_assert(!kPointers32 || sizeof(KernelArray) == 36);
inline constexpr std::int32_t kKernelArraySize = sizeof(KernelArray);

// Points and point types made by ObjectToPath and ConvertObjectToPath; released by FreePath.
struct PathData {
  std::int32_t count;
  Point* points;
  std::uint8_t* types;
};
static_assert(!kPointers32 || sizeof(PathData) == 12);

// Opaque clip state (GetClipState fills it, SetClipState takes it back).
struct ClipState {
  std::uint32_t magic;
  std::uint32_t serial;
  std::uint32_t documentSerial;
  std::uint32_t reserved;
};
static_assert(sizeof(ClipState) == 16);
inline constexpr std::uint32_t kClipStateMagic = 0x434C4950;  // "CLIP"

// Document unit codes; any code not listed is a pixel.
inline constexpr std::int32_t kUnitInch = 0;
inline constexpr std::int32_t kUnitFoot = 1;
inline constexpr std::int32_t kUnitYard = 2;
inline constexpr std::int32_t kUnitMile = 3;
inline constexpr std::int32_t kUnitMicrometre = 4;
inline constexpr std::int32_t kUnitMillimetre = 5;
inline constexpr std::int32_t kUnitCentimetre = 6;
inline constexpr std::int32_t kUnitMetre = 7;
inline constexpr std::int32_t kUnitKilometre = 8;
inline constexpr std::int32_t kUnitTwentyPixels = 9;
inline constexpr std::int32_t kUnitPixel = 10;
struct UnitRecord {
  std::int32_t code;
  std::int32_t reserved[3];
};
static_assert(sizeof(UnitRecord) == 16);

#pragma pack(pop)

}  // namespace VectorKernel
