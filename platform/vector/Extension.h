#pragma once
// Extension data: what an object's description cannot hold, so that the kernel can draw all of
// what a drawing says (colour alpha, real pen widths and dashes, whole gradients, opacity), and
// the page a document is shown on.
//
// An object carries its extension through the `extension` field of its header; null means none,
// and the object is drawn from its records alone, exactly as before. The records themselves keep
// their own values: the extension is drawn in their place where it says so (kExtensionPen,
// kExtensionBrush). AddObject keeps a deep copy; GetObjectData hands out a deep copy (for the
// native kind and for path data alike) that FreeObjectData releases; transforms carry it with the
// object (a gradient moves with its object, a scaled object's pen scales with it); the document
// releases its copies in FreeDocument.
//
// Opacity groups and the page belong to the document: an object names the innermost opacity
// group it is drawn in, and every group names its parent, so nested groups composite as layers
// do: the members of a group are drawn into a layer of their own, which is then painted with the
// group's alpha.
#include <cstdint>

#include "Filters.h"
#include "VectorRecords.h"

namespace VectorKernel {

// ---------------------------------------------------------------------------------------------
// Gradients.

inline constexpr std::int32_t kGradientPaintLinear = 1;
inline constexpr std::int32_t kGradientPaintRadial = 2;

inline constexpr std::int32_t kSpreadPad = 0;
inline constexpr std::int32_t kSpreadReflect = 1;
inline constexpr std::int32_t kSpreadRepeat = 2;

// The units the gradient's geometry was given in. The matrix of a gradient paint always holds
// the whole mapping to document space; the units say what the geometry's numbers mean.
inline constexpr std::int32_t kGradientUnitsUserSpace = 0;
inline constexpr std::int32_t kGradientUnitsBoundingBox = 1;

struct GradientStop {
  double offset;         // 0 to 1, never less than the offset before it
  std::uint32_t colour;  // 0x00BBGGRR
  std::int32_t reserved;
  double alpha;  // 0 to 1
};

struct GradientPaint {
  std::int32_t type;       // kGradientPaintLinear or kGradientPaintRadial
  std::int32_t units;      // kGradientUnits*
  std::int32_t spread;     // kSpread*
  std::int32_t stopCount;  // at least 1
  GradientStop* stops;     // stopCount stops in order
  // Geometry in gradient space. Linear: from (x1, y1) to (x2, y2). Radial: the circle (cx, cy, r)
  // and the focal point (fx, fy).
  double x1, y1, x2, y2;
  double cx, cy, r, fx, fy;
  // Gradient space to the object's document space: x' = m[0] x + m[2] y + m[4],
  // y' = m[1] x + m[3] y + m[5].
  double matrix[6];
  // Radial: the radius of the focal circle around (fx, fy), in gradient space; 0 is a point.
  double fr;
};

// ---------------------------------------------------------------------------------------------
// Patterns.

// A repeating tile: the rectangle (x, y, width, height) of pattern space, repeated across the
// plane, shows the objects of one of the document's pattern tiles (AddPatternTile), hidden or
// not. Their document space maps into pattern space by `contentMatrix`; pattern space maps into
// the object's document space by `matrix`. Both as GradientPaint's: x' = m[0] x + m[2] y + m[4],
// y' = m[1] x + m[3] y + m[5].
struct PatternPaint {
  std::int32_t tile;  // pattern tile id; a tile without objects paints nothing
  std::int32_t reserved;
  double x, y, width, height;  // width and height above 0
  double contentMatrix[6];
  double matrix[6];
};

// ---------------------------------------------------------------------------------------------
// Object extensions.

inline constexpr std::int32_t kExtensionPen = 0x1;    // `pen` is drawn instead of the record's pen
inline constexpr std::int32_t kExtensionBrush = 0x2;  // `brush` is drawn instead of the record's
// The object is not drawn, though its records say it is: a marker's content shows only through
// the copies made at the vertices of the shapes that use the marker.
inline constexpr std::int32_t kExtensionHidden = 0x4;
// The object is clipped by clip groups alone (its own and its opacity groups'): the clip paths
// of the records (SetClipState) do not clip it.
inline constexpr std::int32_t kExtensionClipGroupsOnly = 0x10;

// Raster sampling: smooth (bilinear when enlarged, averaged when reduced) or nearest pixel.
inline constexpr std::int32_t kRasterSamplingSmooth = 0;
inline constexpr std::int32_t kRasterSamplingNearest = 1;
// `textPieces` are drawn instead of the object's own text or outline (none: nothing is drawn).
inline constexpr std::int32_t kExtensionTextPieces = 0x8;

// A stretch of laid-out text: its characters placed one after another by their advances, from
// the origin of its own space along the x axis, on the baseline, y up.
inline constexpr std::int32_t kTextPieceOverline = 0x1;  // a line along the ascent
// Each glyph after the first also moves by the kerning (MeasureKerning) of it and the one before.
inline constexpr std::int32_t kTextPieceKerned = 0x2;
// The text is shaped as one run (ShapedTextLayout): glyphs, ligatures and positions from the
// font's own tables with `features` and `language`; kTextPieceKerned does not apply then.
inline constexpr std::int32_t kTextPieceShaped = 0x4;
// Shaped right to left: the text is in logical order, its glyphs run leftwards from its end.
inline constexpr std::int32_t kTextPieceRightToLeft = 0x8;
// One cluster standing upright in a vertical column (its features hold the vertical forms).
inline constexpr std::int32_t kTextPieceUpright = 0x10;
inline constexpr std::int32_t kTextFeatureChars = 96;
inline constexpr std::int32_t kTextLanguageChars = 16;

struct TextPiece {
  char16_t* text;       // `length` UTF-16 units
  std::int32_t length;  // at least 1
  std::int32_t flags;   // kTextPiece* bits
  double height;        // em size in the piece's space
  double matrix[6];     // the piece's space in document space, as GradientPaint's
  FontRecord font;      // face, weight, italic, underline, strike-out; the escapement is not used
  // With kTextPieceShaped: OpenType features as "kern=0,liga=0,smcp" (NUL-terminated, empty for
  // the font's defaults) and a BCP 47 language tag (empty when none is known).
  char features[kTextFeatureChars];
  char language[kTextLanguageChars];
};

struct PenExtension {
  std::int32_t style;    // as Pen::style: kPenNone or solid, with cap and join bits
  std::uint32_t colour;  // 0x00BBGGRR, when there is no gradient
  // The pen's own space in document space: x' = t[0] x + t[2] y, y' = t[1] x + t[3] y. The
  // width, the dashes and their offset are lengths in it, so a shape scaled unevenly has an
  // uneven outline, as SVG draws it. All zero stands for the identity.
  double transform[4];
  double width;             // pen units; 0 draws nothing
  double alpha;             // 0 to 1
  double miterLimit;        // at least 1
  double dashOffset;        // pen units
  std::int32_t dashCount;   // 0: solid
  std::int32_t flags;       // kPenExtension* bits
  double* dashes;           // dashCount lengths in pen units, none negative, not all zero
  GradientPaint* gradient;  // null: the colour
  PatternPaint* pattern;    // drawn instead of the colour and the gradient when not null
};

// The width and dashes are lengths in the page's pixels (a drawing's non-scaling stroke), not in
// the pen's space: however the object is transformed, its outline keeps its width on the page
// (in device pixels for a document without a page).
inline constexpr std::int32_t kPenExtensionNonScaling = 0x1;

struct BrushExtension {
  std::int32_t style;    // kBrushSolid or kBrushHollow
  std::uint32_t colour;  // 0x00BBGGRR, when there is no gradient
  double alpha;          // 0 to 1
  GradientPaint* gradient;
  PatternPaint* pattern;  // drawn instead of the colour and the gradient when not null
};

struct ObjectExtension {
  std::int32_t size;          // kObjectExtensionSize
  std::int32_t flags;         // kExtension* bits
  std::int32_t opacityGroup;  // the innermost opacity group the object is drawn in; 0 none
  std::int32_t reserved;
  // The object's own opacity below 1: its fill and stroke are drawn together into a layer that
  // is painted with this alpha (raster objects take it as their alpha).
  double opacity;
  PenExtension pen;
  BrushExtension brush;
  // Raster objects: how the bitmap is sampled (kRasterSampling*), and the part of it that is
  // shown, as fractions of its width and height (left, top, right, bottom, with y down in the
  // bitmap). All four zero show the whole bitmap; a part is what an image sliced into its
  // viewport keeps, the rest of the bitmap lying outside the viewport.
  std::int32_t rasterSampling;
  std::int32_t rasterReserved;
  double rasterCrop[4];
  // Text laid out by the builder (kExtensionTextPieces), drawn with the object's paints.
  std::int32_t textPieceCount;
  std::int32_t reserved2;
  TextPiece* textPieces;
  // The clip group the object is drawn inside and the mask it is drawn through (0: none); the
  // object's own opacity is applied inside both, its opacity groups outside.
  std::int32_t clipGroup;
  std::int32_t mask;
  // The order the fill and the stroke are painted in (kPaintOrder*).
  std::int32_t paintOrder;
  std::int32_t reserved3;
};
inline constexpr std::int32_t kObjectExtensionSize = sizeof(ObjectExtension);

inline constexpr std::int32_t kPaintOrderFillFirst = 0;
inline constexpr std::int32_t kPaintOrderStrokeFirst = 1;

// ---------------------------------------------------------------------------------------------
// The page: the area of the document a picture shows, and its size.

struct PageRecord {
  std::int32_t size;  // kPageRecordSize
  std::int32_t reserved;
  double width;  // page size in pixels at 96 dots per inch, both above 0
  double height;
  // Document space (y up) to page pixels (y down, origin at the page's top left corner):
  // x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5].
  double matrix[6];
};
inline constexpr std::int32_t kPageRecordSize = sizeof(PageRecord);

// Sets the page; a null page removes it. With a page, RenderToDC shows the page filling the
// viewport (a viewport of another aspect stretches it; nothing outside the page is drawn)
// instead of the drawn extent, and FitRasterSize keeps the page's aspect.
[[nodiscard]] std::int32_t SetDocumentPage(Document* document, const PageRecord* page);
// ERROR_INV_PARAMETER when the document has no page.
[[nodiscard]] std::int32_t GetDocumentPage(Document* document, PageRecord* out);

// Adds an opacity group inside `parent` (0: at the top) drawn with `alpha` (0 to 1). Objects
// name their innermost group in their extension.
[[nodiscard]] std::int32_t AddOpacityGroup(Document* document, std::int32_t parent, double alpha,
                                           std::int32_t* id);
[[nodiscard]] std::int32_t GetOpacityGroup(Document* document, std::int32_t id,
                                           std::int32_t* parent, double* alpha);

// How the layer of an opacity group is composited onto what lies below it: one of feBlend's
// modes (kBlend* in Filters.h), kBlendNormal being source over.
inline constexpr std::int32_t kBlendModeCount = 16;
// Sets how group `id` composites (`blend`, kBlend*) and whether the drawing asked for it to be
// isolated. Every group's layer is isolated as it is drawn; `isolated` is kept for a save, so
// that a group made only to isolate its members stays one.
[[nodiscard]] std::int32_t SetOpacityGroupCompositing(Document* document, std::int32_t id,
                                                      std::int32_t blend, std::int32_t isolated);
// Either out pointer may be null.
[[nodiscard]] std::int32_t GetOpacityGroupCompositing(Document* document, std::int32_t id,
                                                      std::int32_t* blend, std::int32_t* isolated);

// The whole placement of a raster object: its bitmap's pixel space (y down, bitmap width by
// height) to document space, x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5]. Its
// description's corners hold only two of its points, which cannot tell a turned or skewed
// raster. ERROR_INV_PARAMETER for an object that is no raster.
[[nodiscard]] std::int32_t GetRasterPlacement(Document* document, const ObjectRef* object,
                                              double matrix[6]);
// Gives the object `count` text pieces drawn instead of its own text or outline (count 0:
// nothing is drawn), with its paints; an object without an extension gets one that changes
// nothing else. The pieces are copied.
[[nodiscard]] std::int32_t SetObjectTextPieces(Document* document, const ObjectRef* object,
                                               const TextPiece* pieces, std::int32_t count);

// Sets the objects the instances of `group` draw, in this order, instead of its members: its
// members and objects of a layer, which are then drawn only there. A drawing's objects that the
// records keep outside the group (the content of a link, a clipped shape) keep their place among
// the group's in the drawing this way. Every id must be a member of the group, of a layer, or an
// object only the drawing shows (AddTileObject): a copy the records do not hold.
[[nodiscard]] std::int32_t SetGroupDrawingOrder(Document* document, const GroupRef* group,
                                                const std::int32_t* objectIds, std::int32_t count);
// The same for a layer: it draws these (its members and objects only the drawing shows) instead
// of its members.
[[nodiscard]] std::int32_t SetLayerDrawingOrder(Document* document, const LayerRef* layer,
                                                const std::int32_t* objectIds, std::int32_t count);

// Adds an empty pattern tile to the document; pattern paints name it by `id` (from 1).
[[nodiscard]] std::int32_t AddPatternTile(Document* document, std::int32_t* id);
// Sets the objects a pattern tile shows, drawn in this order (ids of objects of the document;
// their hidden bit is not asked, so a drawing's pattern content can stay hidden elsewhere).
[[nodiscard]] std::int32_t SetPatternTileObjects(Document* document, std::int32_t id,
                                                 const std::int32_t* objectIds, std::int32_t count);
// Objects only pattern tiles show (a drawing's image inside a pattern, which the document's own
// objects do not hold): AddTileObject adds a deep copy of the description that belongs to no
// layer or group. EnumObjects does not visit it and GetObjectCount does not count it, so the
// document's objects stay exactly as they are; its id (from kFirstTileObjectId on) works wherever
// an object's id does (GetObjectData, the transforms, SetPatternTileObjects).
inline constexpr std::int32_t kFirstTileObjectId = 0x40000000;
[[nodiscard]] std::int32_t AddTileObject(Document* document, std::int32_t kind,
                                         const void* description, ObjectRef* out);
// The objects pattern tile `id` shows, in drawing order: at most `capacity` ids into `objectIds`
// (null when `capacity` is 0), *count gets the whole number.
[[nodiscard]] std::int32_t GetPatternTileObjects(Document* document, std::int32_t id,
                                                 std::int32_t* objectIds, std::int32_t capacity,
                                                 std::int32_t* count);

// ---------------------------------------------------------------------------------------------
// Clip groups and masks.
//
// A clip group is a region: the union of its paths, each filled by its own rule, intersected
// with the region of its parent group (0: none). A group without paths is empty and hides what
// it clips. Its paths are in the space the objects it clips are drawn in (document space).
// Objects name a clip group in their extension; opacity groups may name one too, and their
// layer is then painted inside it. An object with a clip group of its own, or whose extension
// says kExtensionClipGroupsOnly, is not clipped by the clip paths of the records.
//
// A mask shows the objects of a pattern tile (AddPatternTile; hidden or not) as a mask: drawn
// through `contentMatrix` (the objects' document space to the masked object's) inside the
// rectangle (x, y, width, height) of region space, which `regionMatrix` maps into the masked
// object's document space; each pixel's luminance times its alpha (or its alpha alone) is the
// share of the masked drawing that shows there. Matrices as GradientPaint's. A mask may name a
// mask of its own (0: none), made for the same masked object: its content is drawn through that
// one before its share is taken. A chain longer than kMaxMaskChain masks, or a loop, ends there:
// the last mask's content is drawn as it is.

inline constexpr std::int32_t kClipRuleNonZero = 0;
inline constexpr std::int32_t kClipRuleEvenOdd = 1;

inline constexpr std::int32_t kMaskLuminance = 0;
inline constexpr std::int32_t kMaskAlpha = 1;

struct MaskRecord {
  std::int32_t size;  // kMaskRecordSize
  std::int32_t type;  // kMaskLuminance or kMaskAlpha
  std::int32_t tile;  // pattern tile id; 0 (or a tile without objects) shows nothing
  std::int32_t reserved;
  double x, y, width, height;  // the region; nothing shows outside it or when it is empty
  double regionMatrix[6];
  double contentMatrix[6];
  std::int32_t mask;  // the mask the content is drawn through, 0 none
  std::int32_t reserved2;
};
inline constexpr std::int32_t kMaxMaskChain = 8;
inline constexpr std::int32_t kMaskRecordSize = sizeof(MaskRecord);

[[nodiscard]] std::int32_t AddClipGroup(Document* document, std::int32_t parent, std::int32_t* id);
// Adds a path (points with kPoint* types; each figure closed) to the clip group's union.
[[nodiscard]] std::int32_t AddClipGroupPath(Document* document, std::int32_t id,
                                            const PathData* path, std::int32_t rule);
[[nodiscard]] std::int32_t GetClipGroup(Document* document, std::int32_t id, std::int32_t* parent,
                                        std::int32_t* pathCount);
[[nodiscard]] std::int32_t GetClipGroupCount(Document* document, std::int32_t* count);
// A copy of path `index` of the clip group (released with FreePath) and its rule.
[[nodiscard]] std::int32_t GetClipGroupPath(Document* document, std::int32_t id, std::int32_t index,
                                            PathData* out, std::int32_t* rule);

// Adds a mask (a copy of `mask`); SetMask replaces what an existing mask holds.
[[nodiscard]] std::int32_t AddMask(Document* document, const MaskRecord* mask, std::int32_t* id);
[[nodiscard]] std::int32_t SetMask(Document* document, std::int32_t id, const MaskRecord* mask);
[[nodiscard]] std::int32_t GetMask(Document* document, std::int32_t id, MaskRecord* out);
[[nodiscard]] std::int32_t GetMaskCount(Document* document, std::int32_t* count);

// The clip group and mask (0: none) the layer of opacity group `id` is painted through.
[[nodiscard]] std::int32_t SetOpacityGroupEffects(Document* document, std::int32_t id,
                                                  std::int32_t clipGroup, std::int32_t mask);
[[nodiscard]] std::int32_t GetOpacityGroupEffects(Document* document, std::int32_t id,
                                                  std::int32_t* clipGroup, std::int32_t* mask);

}  // namespace VectorKernel
