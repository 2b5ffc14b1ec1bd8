#pragma once
// The vector kernel: documents made of layers, groups and objects, their transforms, conversions
// to paths, clipping, enumeration, and drawing into a device context. It stands in for the host
// toolkit's closed vector library and knows nothing of SVG.
//
// Conventions: every call returns SUCCESS or a negative result code (ERROR_INV_PARAMETER for a
// missing or malformed argument, ERROR_NO_MEMORY when an allocation fails). Documents are in a
// y-up space; angles are in degrees, counter-clockwise. Descriptions are copied on add, and
// everything the kernel hands out (object data, paths) comes from the imaging kernel's tracked
// allocator until the matching Free call.
#include <cstdint>

#include "Deadline.h"
#include "Extension.h"
#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "VectorRecords.h"

namespace VectorKernel {

// ---------------------------------------------------------------------------------------------
// Documents and the view.

// Initialises a zero-filled record; the viewport, render option and load flags are left as found.
[[nodiscard]] std::int32_t InitDocument(Document* document);
// Releases everything the document holds; the record may be initialised again. A record that was
// never initialised is left alone.
[[nodiscard]] std::int32_t FreeDocument(Document* document);
// For any mode but kFitKeepSize, shrinks *width or *height so that width / height matches the
// aspect of the drawn extent, or of the page when the document has one (never enlarging, at
// least 1). Empty or flat extents leave both unchanged.
inline constexpr std::int32_t kFitKeepSize = 1;
[[nodiscard]] std::int32_t FitRasterSize(Document* document, std::int32_t mode, std::int32_t* width,
                                         std::int32_t* height);
// The box of everything the document draws (no pen widths); a zero box when nothing is drawn.
[[nodiscard]] std::int32_t GetDocumentBounds(Document* document, Point* lower, Point* upper);
[[nodiscard]] std::int32_t GetDocumentUnits(Document* document, UnitRecord* units);
// Draws the document into the device context's pixels, fitted into the viewport (offset 16):
// uniform scale, centred, document y up becoming device y down. A document with a page
// (Extension.h) shows its page instead, filling the viewport, and nothing outside it. Pixels not
// drawn are left as they were. The render option 1 (offset 468) asks for the best antialiasing;
// any other value uses the default antialiasing. `option` is accepted and ignored. The raster
// calls draw through DrawToCairo's path (VectorCairo.h, for callers with a Cairo context).
[[nodiscard]] std::int32_t RenderToDC(ImagingKernel::DeviceContext dc, Document* document,
                                      std::int32_t option);
// View setup. ResetView selects "fit the drawn extent into the viewport", ResetZoom sets the zoom
// to 1 (the fit), ResetCamera the top view; the fit is worked out at each RenderToDC. SetPan moves
// the view by a document-space offset after the fit; (0, 0) keeps the drawing centred.
[[nodiscard]] std::int32_t ResetView(Document* document, std::int32_t reserved);
[[nodiscard]] std::int32_t ResetZoom(Document* document, std::int32_t reserved);
[[nodiscard]] std::int32_t ResetCamera(Document* document, std::int32_t reserved1,
                                       std::int32_t reserved2);
[[nodiscard]] std::int32_t SetPan(Document* document, const Point* pan);

// ---------------------------------------------------------------------------------------------
// Layers and groups. Layers are drawn in creation order. A group is a definition: its members
// are drawn only where a group instance (kind 17) stands in a layer.

[[nodiscard]] std::int32_t AddLayer(Document* document, const LayerDesc* layer, LayerRef* out,
                                    std::int32_t reserved);
[[nodiscard]] std::int32_t SetActiveLayer(Document* document, const LayerRef* layer);
[[nodiscard]] std::int32_t AddGroup(Document* document, const GroupDesc* group, GroupRef* out,
                                    std::int32_t reserved);

// ---------------------------------------------------------------------------------------------
// Objects.

// Writes the common header only (offsets 0 to 31): size and kind 0, attributes 0, no start
// marker. Fields from offset 32 on are left as they are.
[[nodiscard]] std::int32_t InitObjectData(void* description);
// Adds a deep copy of the description to `layer` (null or a zero reference: the active layer,
// made on demand). The kind must match the header and the size the kind's description size.
// `out` may be null.
[[nodiscard]] std::int32_t AddObject(Document* document, const LayerRef* layer, std::int32_t kind,
                                     const void* description, ObjectRef* out);
// As AddObject, into a group; a null, zero or unknown group adds to the active layer instead.
[[nodiscard]] std::int32_t AddObjectToGroup(Document* document, const GroupRef* group,
                                            std::int32_t kind, const void* description,
                                            ObjectRef* out);
// Fills `out` (an AnyObjectData or a buffer as large) with the object's current description.
// `kind` 0 or the object's kind gives the native data; kind 13 gives the outline as path data
// (pen, brush and attributes copied); an object without an outline then reports kind 16 and no
// points. Arrays, text and bitmap are copies until FreeObjectData(out->kind, out).
[[nodiscard]] std::int32_t GetObjectData(Document* document, const ObjectRef* object,
                                         std::int32_t kind, void* out);
[[nodiscard]] std::int32_t FreeObjectData(std::int32_t kind, void* description);
// Geometric extent in document space, pen width not included. Text: the advance box without the
// spaces at both ends (a text made only of spaces keeps its full advance), from descent to
// ascent, shifted by the alignment and turned by the escapement.
[[nodiscard]] std::int32_t GetObjectBounds(Document* document, const ObjectRef* object,
                                           Point* lower, Point* upper, std::int32_t reserved);
// Measuring text as the kernel lays it out (LayoutText): the same font resolution, advances
// and control-character rules, so a builder can place runs one after another.
struct TextMetrics {
  double advance;                                // of the whole text
  double ascent;                                 // above the baseline
  double descent;                                // below it, positive
  double underlinePosition, underlineThickness;  // baseline-relative, up positive
  double strikePosition, strikeThickness;
  double superscriptOffset, subscriptOffset;  // the font's own, up and down, positive
  // 1 when the face name is installed as named (or is a generic family such as "serif"), 0 when
  // fontconfig would draw it with its default font instead.
  std::int32_t familyAvailable;
  std::int32_t missingGlyphs;  // characters the resolved face has no glyph for
  // With kTextMeasureVertical (MeasureShapedText): the advance of the glyphs down a column and
  // the distance from the top of the first one's vertical em box down to its baseline, from
  // the font's vertical metrics (the em height and the ascent where it has none).
  double verticalAdvance;
  double verticalOrigin;
};
// MeasureShapedText's flag for the vertical metrics above.
inline constexpr std::int32_t kTextMeasureVertical = 0x100;
// Fills `metrics` for `text` (`length` UTF-16 units) at em size |height| in `font`; `advances`
// (may be null) gets `length` entries: the advance of the character starting at each unit (0
// for the second unit of a surrogate pair and for characters that are not drawn). A height of
// 0 or a font that cannot be resolved gives zero advances and metrics.
[[nodiscard]] std::int32_t MeasureText(const char16_t* text, std::int32_t length, double height,
                                       const FontRecord* font, double* advances,
                                       TextMetrics* metrics);
// As MeasureText, for `text` shaped as one run the way a text piece with kTextPieceShaped (and
// kTextPieceRightToLeft) in `flags`, `features` and `language` (both may be null) draws it: the
// advance of each cluster goes to the unit that starts it, 0 to the cluster's other units;
// `missingGlyphs` counts the glyphs the face lacks. `clusterStarts` (may be null) gets `length`
// entries: 1 for a unit that starts a cluster, 0 for the others.
[[nodiscard]] std::int32_t MeasureShapedText(const char16_t* text, std::int32_t length,
                                             double height, const FontRecord* font,
                                             std::int32_t flags, const char* features,
                                             const char* language, double* advances,
                                             std::uint8_t* clusterStarts, TextMetrics* metrics);
// What the font's kerning table adds to the advance of `left` when `right` follows it, at em
// size |height| (negative: closer); 0 when the table has no such pair or the font none.
[[nodiscard]] std::int32_t MeasureKerning(const FontRecord* font, double height, char32_t left,
                                          char32_t right, double* kerning);
// The family name (NUL-terminated, at most kFaceNameChars - 1 units) of an installed font near
// `font`'s weight and slant that has a glyph for `c`; ERROR_NOT_HANDLED when none has.
[[nodiscard]] std::int32_t FindFallbackFamily(const FontRecord* font, char32_t c, char16_t* family);
[[nodiscard]] std::int32_t SetObjectLink(Document* document, const ObjectRef* object,
                                         const LinkRecord* link);
// Transforms bake into the stored geometry, changing the kind where the old one cannot hold the
// result (a rotated rectangle becomes a polygon, an unevenly scaled circle an ellipse, a turned
// ellipse a path). Scaling and rotating happen about `basePoint`, the document origin when it is
// null. Only the z angle turns (counter-clockwise). Pen widths stay as they are. `commit` is
// accepted and ignored.
[[nodiscard]] std::int32_t TranslateObject(Document* document, const Point* offset,
                                           const ObjectRef* object, std::int32_t commit);
[[nodiscard]] std::int32_t ScaleObject(Document* document, const Point* factors,
                                       const ObjectRef* object, const Point* basePoint,
                                       std::int32_t commit);
[[nodiscard]] std::int32_t RotateObject(Document* document, const Point* angles,
                                        const ObjectRef* object, const Point* basePoint,
                                        std::int32_t commit);

// Called once per object in drawing order of addition (increasing id), every layer and group
// included. Return 1 to go on, 0 to stop (EnumObjects then returns SUCCESS), anything else to
// stop with that result.
using EnumCallback = std::int32_t (*)(Document* document, const EnumDescriptor* object,
                                      void* userData);
// `filter` 0 visits every object. Objects added by the callback are not visited.
[[nodiscard]] std::int32_t EnumObjects(Document* document, EnumCallback callback, void* userData,
                                       std::int32_t filter);

// ---------------------------------------------------------------------------------------------
// Conversions.

// Outline of a description that need not be in a document: kinds 7 and 8 (a move and four cubic
// quarters, closed), 9 to 12 (a move and cubic pieces of at most 90 degrees; 11 and 12 closed)
// and 14 (glyph outlines, placed as the text is drawn; an empty or blank text gives no points).
[[nodiscard]] std::int32_t ObjectToPath(const void* description, PathData* out);
// Outline of the object whose EnumObjects callback is running (kinds 18 and 19: the spline as
// cubic pieces); ERROR_INV_PARAMETER outside a callback.
[[nodiscard]] std::int32_t ConvertObjectToPath(Document* document, PathData* out);
[[nodiscard]] std::int32_t FreePath(PathData* path);
[[nodiscard]] std::int32_t PenToLogPen(const Pen* pen, LogPen* out);
// A gradient brush reports style solid and its first colour.
[[nodiscard]] std::int32_t BrushToLogBrush(const Brush* brush, LogBrush* out);

// ---------------------------------------------------------------------------------------------
// Clipping. Paths with kAttrClipPath are clip paths and are never drawn themselves.
// GetClipState sets a mark; clip paths added after the mark together (as a union) clip every
// drawable object added after them, whether to a layer or a group, until SetClipState with a
// state that has no clip path after it, or the empty clip path (attribute 16, no points), ends
// the clipping. SetClipState makes the clip paths added since the given state the active clip.
// Group instances are never clipped.
[[nodiscard]] std::int32_t GetClipState(Document* document, ClipState* out);
[[nodiscard]] std::int32_t SetClipState(Document* document, const ClipState* state);

// ---------------------------------------------------------------------------------------------
// Arrays.

[[nodiscard]] std::int32_t ArrayInit(KernelArray* array, std::int32_t itemSize, std::int32_t growth,
                                     std::uint32_t tag);
// Appends a copy of the item and returns its index, or a negative result code.
[[nodiscard]] std::int32_t ArrayAppend(KernelArray* array, const void* item, std::int32_t itemSize);
[[nodiscard]] std::int32_t ArrayFree(KernelArray* array);

// ---------------------------------------------------------------------------------------------
// Inspection, for the replacement host and for tests (the filter never calls these).

struct ObjectInfo {
  std::int32_t kind;
  std::int32_t attributes;
  std::int32_t containerKind;  // kContainerLayer or kContainerGroup
  std::int32_t containerId;
  std::int32_t drawn;      // as EnumDescriptor::drawn
  std::int32_t clipCount;  // clip paths recorded for the object (0 = not clipped)
  std::int32_t hasLink;
  std::int32_t startMarker;
};
[[nodiscard]] std::int32_t GetObjectInfo(Document* document, const ObjectRef* object,
                                         ObjectInfo* out);
// Sets or clears kAttrHidden on a stored object (a host drawing one part of a document alone).
// A hidden object is not drawn; clip paths and what the object refers to are left as they are.
[[nodiscard]] std::int32_t SetObjectHidden(Document* document, const ObjectRef* object,
                                           bool hidden);
// The ids of the clip paths that clip the object, at most `capacity` of them; *count gets the
// whole number.
[[nodiscard]] std::int32_t GetObjectClip(Document* document, const ObjectRef* object,
                                         std::int32_t* ids, std::int32_t capacity,
                                         std::int32_t* count);
// ERROR_INV_PARAMETER when the object has no link.
[[nodiscard]] std::int32_t GetObjectLink(Document* document, const ObjectRef* object,
                                         LinkRecord* out);
[[nodiscard]] std::int32_t GetObjectCount(Document* document, std::int32_t* count);
[[nodiscard]] std::int32_t GetLayerCount(Document* document, std::int32_t* count);
// Layer `index` (0 = first made): its reference and description as given.
[[nodiscard]] std::int32_t GetLayer(Document* document, std::int32_t index, LayerRef* ref,
                                    LayerDesc* out);
[[nodiscard]] std::int32_t GetActiveLayer(Document* document, LayerRef* out);
[[nodiscard]] std::int32_t GetGroupCount(Document* document, std::int32_t* count);
// Members of a group, in add order: at most `capacity` ids, *count gets the whole number.
[[nodiscard]] std::int32_t GetGroupMembers(Document* document, const GroupRef* group,
                                           std::int32_t* ids, std::int32_t capacity,
                                           std::int32_t* count);
// Test setter for the unit code GetDocumentUnits reports.
[[nodiscard]] std::int32_t SetDocumentUnits(Document* document, const UnitRecord* units);
// Draws as RenderToDC does, into caller-owned pixels (the DeviceContext pixel layout).
[[nodiscard]] std::int32_t RenderToPixels(const ImagingKernel::PixelView* pixels,
                                          Document* document);
// The same drawing on up to `threads` threads (below 2: the caller's alone). The picture is
// drawn in bands of fixed height, so it is the same for every thread count; the document must
// not change while it is drawn.
[[nodiscard]] std::int32_t RenderToDCOnThreads(ImagingKernel::DeviceContext dc, Document* document,
                                               std::int32_t threads);
[[nodiscard]] std::int32_t RenderToPixelsOnThreads(const ImagingKernel::PixelView* pixels,
                                                   Document* document, std::int32_t threads);
// As RenderToDCOnThreads, stopping once `deadline` has passed: it is checked between bands and
// objects and, for paths of many points, between slices of rows drawn one at a time (each gives
// the pixels one call would). ERROR_TIMEOUT when the drawing stopped; the pixels then hold what
// was drawn so far. A null or unset deadline draws everything.
[[nodiscard]] std::int32_t RenderToDCUntil(ImagingKernel::DeviceContext dc, Document* document,
                                           std::int32_t threads,
                                           const ImagingKernel::Deadline* deadline);
// Pattern tiles drawn and objects drawn into them that one drawing may spend, all threads
// together (tiles inside tiles multiply). A drawing that spends them stops as at a deadline and
// returns ERROR_NO_MEMORY; PatternDrawBudgetSpent then tells so. `draws` 0 keeps the default.
inline constexpr std::int64_t kDefaultPatternDrawBudget = 2000000;
void SetPatternDrawBudget(Document* document, std::int64_t draws);
// True when the document's last drawing stopped on the pattern budget.
bool PatternDrawBudgetSpent(const Document* document);
// Debug helper: draws the document into a white width x height image and writes it as PNG
// (UTF-8 file name).
[[nodiscard]] std::int32_t RenderToPngFile(Document* document, std::int32_t width,
                                           std::int32_t height, const char* fileName);

// ---------------------------------------------------------------------------------------------
// Drawing handed out in rows.

// Gets rows [top, top + rows.height) of the picture, in the DeviceContext pixel layout; `rows`
// holds them during the call only. SUCCESS goes on; any other answer stops the drawing, which
// then returns it.
using RowBandReceiver = std::int32_t (*)(void* context, const ImagingKernel::PixelView& rows,
                                         std::int32_t top);
struct RowBandTarget {
  std::int32_t width;
  std::int32_t height;
  bool hasAlpha;         // 32-bit pixels with alpha; without, the alpha byte is not drawn
  std::uint32_t ground;  // every pixel before the drawing, as the pixel layout stores it
  RowBandReceiver receive;
  void* context;
};
// Draws as RenderToDCUntil does into a picture of the target's size that starts as `ground`,
// without holding it whole: each band of rows goes to `receive`, on the caller's thread, as soon
// as it and every band above it are drawn, in order from the top (every row once, also where the
// document draws nothing), and its memory is then used again. Only a few bands for each thread
// are held at once; filtered layers still take rasters of the whole size while they are drawn.
// Same pixels for every thread count, and the same as RenderToDCUntil gives. ERROR_TIMEOUT when
// the deadline stopped the drawing (the bands above the stop may have been handed out), the
// receiver's answer when it stopped it, ERROR_NO_MEMORY when a band's rows cannot be had;
// otherwise what RenderToDCUntil would return, with every row handed out.
[[nodiscard]] std::int32_t RenderToRowsUntil(Document* document, const RowBandTarget* target,
                                             std::int32_t threads,
                                             const ImagingKernel::Deadline* deadline);

}  // namespace VectorKernel
