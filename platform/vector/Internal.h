#pragma once
// The vector kernel's own state behind the document handle, and the helpers its parts share.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Filters.h"
#include "VectorKernel.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VectorKernel::detail {

struct Vec2 {
  double x;
  double y;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Vec2 ApplyLinear(Vec2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  double Determinant() const { return a * d - b * c; }
};
// The map that applies `second` after `first`.
Affine Compose(const Affine& second, const Affine& first);
Affine Translation(double x, double y);
Affine Scaling(double sx, double sy);
// Counter-clockwise by `degrees`; multiples of 90 are exact.
Affine Rotation(double degrees);

struct Box {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty = true;

  void Add(Vec2 p);
  void Add(const Box& other);
};

// Points with one kPoint* type byte each.
struct Outline {
  std::vector<Vec2> points;
  std::vector<std::uint8_t> types;

  void Move(Vec2 p) { Push(p, kPointMove); }
  void Line(Vec2 p) { Push(p, kPointLine); }
  void Cubic(Vec2 c1, Vec2 c2, Vec2 end) {
    Push(c1, kPointCurve);
    Push(c2, kPointCurve);
    Push(end, kPointCurve);
  }
  void CloseFigure() {
    if (!types.empty()) types.back() |= kPointClose;
  }
  void Push(Vec2 p, std::uint8_t type) {
    points.push_back(p);
    types.push_back(type);
  }
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A gradient paint kept by the kernel: its stops live in the vector, `paint.stops` stays null.
struct StoredGradient {
  GradientPaint paint{};
  std::vector<GradientStop> stops;
};

// An object's extension kept by the kernel; the record's pointer fields stay null, the arrays
// live beside it.
// A text piece's glyphs, laid out once when the piece is first drawn or measured (Text.cpp):
// the piece's text, font and flags never change once stored, only its matrix.
struct PieceLayout;
std::shared_ptr<PieceLayout> NewPieceLayout();

struct StoredTextPiece {
  std::u16string text;
  std::int32_t flags = 0;
  double height = 0;
  Affine matrix;
  FontRecord font{};
  std::string features;  // with kTextPieceShaped
  std::string language;
  std::shared_ptr<PieceLayout> laidOut = NewPieceLayout();
};

struct StoredExtension {
  ObjectExtension record{};
  std::vector<StoredTextPiece> textPieces;  // with kExtensionTextPieces
  std::vector<double> dashes;
  std::unique_ptr<StoredGradient> penGradient;
  std::unique_ptr<StoredGradient> brushGradient;
  std::unique_ptr<PatternPaint> brushPattern;
  std::unique_ptr<PatternPaint> penPattern;
};

// One object of a document. `desc` holds the description as last set (kind and size in its
// header), with its pointer fields null: points, types and text live in the vectors beside it.
struct StoredObject {
  std::int32_t id = 0;
  std::int32_t containerKind = kContainerLayer;
  std::int32_t containerId = 0;
  std::unique_ptr<void, FreeDeleter> desc;
  std::vector<Point> points;
  std::vector<std::uint8_t> types;
  std::u16string text;
  Affine rasterPlacement;     // raster: bitmap pixel space (y down) to document space
  std::int32_t clipSet = -1;  // index into DocState::clipSets, -1 = not clipped
  std::unique_ptr<LinkRecord> link;
  std::unique_ptr<StoredExtension> extension;  // null: drawn from the records alone
  // A layer's object a group's drawing order names (SetGroupDrawingOrder): drawn there only.
  bool drawnByGroup = false;

  ObjectHeader& header() const { return *static_cast<ObjectHeader*>(desc.get()); }
  std::int32_t kind() const { return header().kind; }
  std::int32_t attributes() const { return header().attributes; }
  template <class T>
  T& as() const {
    return *static_cast<T*>(desc.get());
  }
};

struct Container {
  std::int32_t id = 0;
  char16_t name[kNameChars] = {};
  std::int32_t visible = 1;
  std::vector<std::int32_t> members;  // object ids in add order
  // A group's instances, or a layer, draw these instead of `members` when it is not empty
  // (SetGroupDrawingOrder, SetLayerDrawingOrder).
  std::vector<std::int32_t> drawingOrder;
};

// What an instance of `group` draws, in order.
inline const std::vector<std::int32_t>& DrawnMembers(const Container& group) {
  return group.drawingOrder.empty() ? group.members : group.drawingOrder;
}

struct OpacityGroupEntry {
  std::int32_t parent;  // 0: at the top
  double alpha;
  std::int32_t clipGroup;             // the layer is painted inside it (0: none)
  std::int32_t mask;                  // and through it (0: none)
  std::int32_t filter = 0;            // drawn through it (0: none), inside the clip group and mask
  std::int32_t blend = kBlendNormal;  // how the layer is composited
  std::int32_t isolated = 0;          // asked for by the drawing
};

// A filter kept by a document: the record's primitives and their arrays live beside it, the
// primitives' pointers leading into them.
struct StoredFilter {
  FilterRecord record{};
  std::vector<FilterPrimitive> primitives;
  std::vector<std::vector<double>> tables;        // transfer tables and convolution kernels
  std::vector<std::vector<std::int32_t>> inputs;  // merge inputs
};

// A path of a clip group, with its fill rule (kClipRule*).
struct ClipGroupPath {
  std::vector<Vec2> points;
  std::vector<std::uint8_t> types;
  std::int32_t rule = kClipRuleNonZero;
};

struct ClipGroupEntry {
  std::int32_t parent = 0;  // 0: none; always a group made before this one
  std::vector<ClipGroupPath> paths;
};

struct DocState {
  Document* record = nullptr;
  std::uint32_t serial = 0;
  std::vector<std::unique_ptr<StoredObject>> objects;  // object id - 1
  std::vector<Container> layers;                       // layer id - 1
  std::vector<Container> groups;                       // group id - 1
  std::int32_t activeLayer = 0;                        // layer id, 0 = none yet
  UnitRecord units{kUnitPixel, {0, 0, 0}};
  Point pan{};

  // Clipping (see GetClipState): ids of the clip paths with points, in add order; the sets of
  // ids that clip objects; the mark set by GetClipState and the clip active for new objects.
  std::vector<std::int32_t> clipPathIds;
  std::vector<std::vector<std::int32_t>> clipSets;
  bool hasMark = false;
  std::int32_t markSerial = 0;
  std::int32_t activeClip = -1;
  // The last clip set made, with the serial it starts after and the clip path count then, so a
  // run of clipped objects shares one set.
  std::int32_t lastClipSet = -1;
  std::int32_t lastClipFrom = 0;
  std::size_t lastClipCount = 0;

  std::int32_t currentEnumObject = 0;  // object whose EnumObjects callback runs

  // Extension data of the document (Extension.h).
  std::unique_ptr<PageRecord> page;
  std::vector<OpacityGroupEntry> opacityGroups;         // group id - 1
  std::vector<std::vector<std::int32_t>> patternTiles;  // tile id - 1: object ids
  std::int64_t maxPatternDraws = 0;                     // SetPatternDrawBudget's; 0: the default
  std::atomic<bool> patternBudgetSpent{false};          // the last drawing stopped on that budget
  std::vector<std::unique_ptr<StoredObject>> tileObjects;  // object id - kFirstTileObjectId
  std::vector<ClipGroupEntry> clipGroups;                  // clip group id - 1
  std::vector<MaskRecord> masks;                           // mask id - 1
  std::vector<std::unique_ptr<StoredFilter>> filters;      // filter id - 1
};

// Handle table.
DocState* StateOf(Document* document);
StoredObject* FindObject(DocState& state, const ObjectRef* ref);
StoredObject* FindObjectById(DocState& state, std::int32_t id);
Container* FindGroup(DocState& state, const GroupRef* ref);
// The active layer, made (named "0") when the document has none yet.
Container& ActiveLayer(DocState& state);

// Descriptions.
std::int32_t ExpectedDescSize(std::int32_t kind);  // 0 for a kind that cannot be stored
Vec2 ToVec(const Point& p);
Point ToPoint(Vec2 v);
Brush HollowBrush();
// The full outline of a stored object in document space (kind 16 when it has none).
bool OutlineOf(const StoredObject& object, Outline& out);
// Outline of a description outside a document.
[[nodiscard]] std::int32_t DescriptionOutline(const void* description, Outline& out);
[[nodiscard]] std::int32_t OutlineToPathData(const Outline& outline, PathData* out);

// The part of a raster's bitmap that is drawn, as fractions of its width and height (y down):
// the whole bitmap unless its extension names a part.
struct RasterPart {
  double left = 0, top = 0, right = 1, bottom = 1;
};
RasterPart ShownRasterPart(const StoredObject& object);

// Geometry.
void AddCubicToBox(Box& box, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);
Box OutlineBox(const Outline& outline);
// Instances inside instances are followed this deep, by drawing and bounds alike.
inline constexpr int kMaxInstanceDepth = 32;
// The bounds of `box` carried by `m`.
Box TransformedBox(const Box& box, const Affine& m);
// Extent of an object in document space, instances expanded (depth limits recursion).
Box ObjectBox(DocState& state, const StoredObject& object, int depth);
Box DrawnBox(DocState& state);
// Whether each group is drawn through an instance, indexed by group id - 1.
std::vector<char> DrawnGroups(DocState& state);
bool IsDrawable(const StoredObject& object);
// Group space to the instance's container: scale, then turn, then move to the insertion point.
Affine InstanceTransform(const GroupInstanceDesc& instance);

// Transforms.
enum class TransformKind { Translate, Scale, Rotate };
struct TransformOp {
  TransformKind kind;
  Affine matrix;
  double sx = 1, sy = 1;  // Scale
  double degrees = 0;     // Rotate
};
[[nodiscard]] std::int32_t TransformObject(StoredObject& object, const TransformOp& op);

// Text (Text.cpp).
struct TextLayout {
  bool valid = false;
  double size = 0;      // em size in document units
  double advance = 0;   // full advance width
  double inkStart = 0;  // advance before the leading spaces
  double inkEnd = 0;    // advance up to the trailing spaces
  double ascent = 0;
  double descent = 0;  // positive, below the baseline
  double shift = 0;    // alignment shift along the baseline
  double escapementDegrees = 0;
  Vec2 origin{};  // position in document space
  std::vector<std::uint32_t> glyphs;
  std::vector<double> glyphX;  // pen position of each glyph, before the shift
  std::vector<double> glyphY;  // shaped layouts: each glyph's offset above the baseline
  void* face = nullptr;        // resolved font (opaque, owned by the font cache)
  bool underline = false;
  bool strikeOut = false;
  bool overline = false;         // text pieces only
  double underlinePosition = 0;  // baseline-relative, up positive
  double underlineThickness = 0;
  double strikePosition = 0;
  double strikeThickness = 0;

  // Text-local (baseline, y up) to document space.
  Affine LocalToDocument() const;
};
TextLayout LayoutText(const char16_t* text, std::size_t length, double height,
                      std::int32_t alignment, const FontRecord& font, Vec2 position);
// A text piece's text shaped as one run in `font` (kTextPieceShaped, kTextPieceRightToLeft in
// `flags`), its glyphs from the origin rightwards.
TextLayout ShapedTextLayout(const char16_t* text, std::size_t length, double height,
                            const FontRecord& font, std::int32_t flags, const std::string& features,
                            const std::string& language);
Box TextBox(const TextLayout& layout);
void TextOutline(const TextLayout& layout, Outline& out);
// Appends the glyph outlines (and underline or strike-out bars) to the current path of `cr`,
// whose user space is the text's document space.
void AppendTextPath(cairo_t* cr, const TextLayout& layout);
// Appends the outlines of text pieces (kExtensionTextPieces), in document space.
void AppendTextPieces(cairo_t* cr, const std::vector<StoredTextPiece>& pieces);
// Adds to `box` a device box holding every pixel the path AppendTextPath (or AppendTextPieces)
// makes can cover, `toDevice` the document-to-device matrix: the glyphs' control boxes and the
// bars, grown by a pixel for the scaled outlines' rounding. False (box left unfinished) when a
// glyph's outline is not known, e.g. a bitmap glyph: the path itself must be measured.
bool AddTextControlBox(const TextLayout& layout, const Affine& toDevice, Box& box);
bool AddTextPiecesControlBox(const std::vector<StoredTextPiece>& pieces, const Affine& toDevice,
                             Box& box);

// Appends `n` points with one kPoint* type each to the current path of `cr` (Render.cpp).
void EmitPoints(cairo_t* cr, const Vec2* points, const std::uint8_t* types, std::size_t n);
void EmitPoints(cairo_t* cr, const Point* points, const std::uint8_t* types, std::size_t n);
// Glyph outlines as the drawing makes them: unhinted, at unhinted positions (Render.cpp).
void SetUnhintedFonts(cairo_t* cr);

// Extensions (ExtensionStore.cpp).
// Checks an extension handed to AddObject: size, flags, finite numbers, arrays present.
std::int32_t ValidateExtension(const ObjectExtension& extension);
// A kernel copy of a validated extension.
std::int32_t CopyExtensionIn(const ObjectExtension& extension,
                             std::unique_ptr<StoredExtension>& out);
// A tracked copy for a caller (released by FreeExtensionOut); null when out of memory.
ObjectExtension* CopyExtensionOut(const StoredExtension& extension);
void FreeExtensionOut(ObjectExtension* extension);
// Carries the extension through a transform of its object.
void TransformExtension(StoredExtension& extension, const TransformOp& op);
// The opacity groups an object is drawn in, outermost first (at most `limit`, cycles cut).
void OpacityChain(const DocState& state, std::int32_t innermost, std::vector<std::int32_t>& out);

// The pen and brush an object's records give it (null where its kind has none).
struct Paint {
  const Pen* pen = nullptr;
  const Brush* brush = nullptr;
  bool evenOdd = false;
};
Paint PaintOf(const StoredObject& object);
// The miter limit of the records' pens.
inline constexpr double kRecordMiterLimit = 4;

// Banded drawing (BandIndex.cpp). An object of the document as the drawing meets it, with the
// device rows [top, bottom) its drawing may paint (top >= bottom: none; INT_MIN to INT_MAX when
// its bounds are not known) and the opacity group its drawing enters (-1: none), which a band
// that skips it still enters so that the layers open and close as in a whole draw.
struct BandItem {
  const StoredObject* object = nullptr;
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  std::int32_t enteredGroup = -1;
  // Of a group instance: its members drawn, in order, each with its own rows.
  std::vector<BandItem> members;

  bool Touches(std::int32_t firstRow, std::int32_t endRow) const {
    return top < endRow && bottom > firstRow;
  }
};
// The visible, drawable objects of the layers, as the drawing meets them, for a picture of
// `width` x `height` pixels that `toDevice` maps document space onto.
std::vector<BandItem> IndexForBands(DocState& state, const Affine& toDevice, std::int32_t width,
                                    std::int32_t height);

// Solid colour sources kept for one drawing thread, each made once and set again whenever its
// colour comes back. Cairo makes a new solid pattern for every colour set by value and frees the
// one it replaces through a pool all threads share, with a locked exchange each way: bands drawn
// on many threads then wait on each other once per object. A kept pattern is only referenced
// and released by its own thread. The same colour gives the same pattern Cairo would have made,
// so the pixels do not change. Not for use on two threads at once.
class SolidSources {
 public:
  SolidSources() = default;
  SolidSources(const SolidSources&) = delete;
  SolidSources& operator=(const SolidSources&) = delete;
  ~SolidSources();
  // As cairo_set_source_rgba with the colour's channels (0xBBGGRR) over 255 and `alpha`.
  void Set(cairo_t* cr, std::uint32_t colour, double alpha = 1.0);
  // Sets the pattern of `gradient` with `alpha` (GradientPaintPattern), made once for this
  // thread and set again for every band and object: Cairo inserts each stop in order by a
  // scan, so making the pattern costs the square of its stops. False when it paints nothing.
  bool SetGradient(cairo_t* cr, const StoredGradient& gradient, double alpha);

 private:
  struct Kept {
    cairo_pattern_t* pattern = nullptr;
    std::uint32_t colour = 0;
    double alpha = 0;
  };
  struct KeptGradient {
    const StoredGradient* gradient = nullptr;  // the document's, alive while it is drawn
    cairo_pattern_t* pattern = nullptr;        // null when the gradient paints nothing
    double alpha = 0;
  };
  // Direct-mapped by gradient and alpha, as the colours are, fewer since a pattern holds all
  // its stops (the stop budget bounds them).
  static constexpr int kGradientSlotBits = 5;
  std::vector<KeptGradient> gradients_;
  // Direct-mapped by colour and alpha: bounded however many colours a drawing has (a few
  // kilobytes and at most this many patterns for each thread).
  static constexpr int kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  std::vector<Kept> kept_;
};

// Sets the line cap and join of a pen style's bits (the miter limit for miter joins).
void SetCapAndJoin(cairo_t* cr, std::int32_t style, double miterLimit);

// Drawing extensions (ExtensionRender.cpp).
// A pattern for a gradient paint with every stop's alpha multiplied by `alphaScale`, in the
// user space the object's points are in; null when the gradient paints nothing (a degenerate
// mapping).
cairo_pattern_t* GradientPaintPattern(const StoredGradient& gradient, double alphaScale);
// Sets the source for a fill or stroke of the extension: the gradient, or the colour with
// `alpha`. False when it paints nothing.
bool SetExtensionSource(cairo_t* cr, SolidSources& solids, std::uint32_t colour, double alpha,
                        const StoredGradient* gradient);
// Strokes the current path (kept) with the extension's pen, its alpha multiplied by
// `alphaScale`.
void StrokeWithExtensionPen(cairo_t* cr, SolidSources& solids, const StoredExtension& extension,
                            double alphaScale);
// The same with the source already set (a pattern paint, which only the drawing can make).
void StrokeWithExtensionPenShape(cairo_t* cr, const StoredExtension& extension);

// Compositing (Compositing.cpp).
// Sets Cairo's operator for a blend mode (kBlend*) on the context.
void SetBlendOperator(cairo_t* cr, std::int32_t blend);
// Makes the context's matrix (document space to device) the space a non-scaling stroke is made
// in: the page's pixels, or device pixels without a page. The current path stays where it is.
void UseNonScalingStrokeSpace(cairo_t* cr, const DocState& state);
// Sets a pattern paint as the source of `cr`, whose user space is document space: its tile is
// drawn at the device resolution of the context's matrix by `drawTile` (the tile's objects into
// the tile's context, whose matrix maps their space to tile pixels), with `alpha` over it.
// False when it paints nothing.
// A context on `surface` that draws as `like` does (its antialiasing and font options), for
// offscreen pictures (pattern tiles, mask content) composited back into `like`.
cairo_t* CreateContextLike(cairo_t* like, cairo_surface_t* surface);

using TileDrawer = void (*)(void* context, cairo_t* tile, std::int32_t tileId);

// The tiles drawn during one drawing, so that the fills that show a tile at the same place and
// resolution (a pattern in user space filling many objects) share one image.
class PatternTileCache {
 public:
  // What makes two tile images the same: the tile, its alpha, its rectangle, content map and
  // the map of pattern space to device pixels.
  struct Key {
    std::int32_t tile = 0;
    double values[17] = {};
    bool operator==(const Key& other) const;
  };
  PatternTileCache() = default;
  ~PatternTileCache();
  PatternTileCache(const PatternTileCache&) = delete;
  PatternTileCache& operator=(const PatternTileCache&) = delete;
  // The image kept for `key`, or null (not referenced for the caller).
  cairo_surface_t* Find(const Key& key) const;
  // Keeps `tile` (taking a reference of its own) under `key`; the oldest goes beyond the limit.
  void Keep(const Key& key, cairo_surface_t* tile);

 private:
  struct Entry {
    Key key;
    cairo_surface_t* surface;
  };
  std::vector<Entry> entries_;
};

// `cache` (may be null) keeps the tiles drawn for reuse by later fills.
bool SetPatternSource(cairo_t* cr, const PatternPaint& pattern, double alpha, TileDrawer drawTile,
                      void* context, PatternTileCache* cache);
// True when the extension's pen or brush draws anything.
bool ExtensionStrokes(const StoredExtension& extension);
bool ExtensionFills(const StoredExtension& extension);

// Clip groups and masks (ClipMaskRender.cpp). The drawer of the mask tiles is a TileDrawer
// over a context of the caller's.
struct EffectDrawer {
  const DocState* state = nullptr;
  TileDrawer drawTile = nullptr;  // null: masks show nothing
  void* context = nullptr;
};
// True when the clip group's region can be set as the context's clip: one path at every level.
bool ClipGroupIsSimple(const DocState& state, std::int32_t clipGroup);
// Intersects the context's clip with a simple clip group's region (the current matrix maps
// document space).
void ClipToClipGroup(cairo_t* cr, const DocState& state, std::int32_t clipGroup);
// Paints `content` (a pattern set up for the context's current matrix, as cairo_pop_group
// makes it) with `alpha` inside clip group `clipGroup` and through mask `mask` (0: none).
void PaintThroughEffects(cairo_t* cr, cairo_pattern_t* content, double alpha,
                         std::int32_t clipGroup, std::int32_t mask, const EffectDrawer& drawer);

// Filtered layers (FilterRender.cpp). A layer of an opacity group with a filter is drawn over
// the filter's whole region, whatever the context's clip: BeginFilterLayer saves the context,
// opens its clip to the region's device pixels and pushes the group; EndFilterLayer pops it,
// restores the context, runs the filter and gives its result as a pattern for the context's
// current matrix (null: the layer draws nothing).
// The result of one filtered layer, kept from a pass before the bands (FilterResults).
struct FilterResult {
  cairo_surface_t* surface = nullptr;  // the engine's result on the grid; null: draws nothing
  double deviceToGrid[6] = {1, 0, 0, 1, 0, 0};
};

// The results of the filtered layers of one drawing, by the order the drawing opens them. A
// pass before the bands records them (every band sees the whole raster's coordinates, so a
// layer's grid and result are the same in every band); the bands then only read them, on any
// number of threads at once, and paint their rows from them. Layers past the pixel budget are
// not kept and run in each band as before.
class FilterResults {
 public:
  FilterResults() = default;
  FilterResults(const FilterResults&) = delete;
  FilterResults& operator=(const FilterResults&) = delete;
  ~FilterResults();
  // Keeps `result` (its surface referenced) as layer `ordinal`'s, while the budget lasts. A
  // walker's (RunFilterPass) go to the results it walks for.
  void Keep(std::int32_t ordinal, const FilterResult& result);
  // While recording: null when this pass runs the layer `ordinal` opens, else a result that
  // draws nothing stands for it, as another walker runs it. A layer inside another filtered
  // layer (`nested`) goes with the outermost one.
  const FilterResult* Claim(std::int32_t ordinal, bool nested);
  // Layer `ordinal`'s kept result, or null when it was not kept.
  const FilterResult* Find(std::int32_t ordinal) const;
  // The threads the pass's filter runs share their rows among (the bands' count): the pass
  // runs alone, before the bands, so every thread of the drawing is free for it.
  void SetThreads(std::int32_t threads) { threads_ = threads; }
  std::int32_t Threads() const { return threads_; }

 private:
  std::vector<FilterResult> results_;
  std::int32_t threads_ = 1;
  std::vector<bool> kept_;
  double pixels_ = 0;
  std::mutex keeping_;
  // A walker's: the results it keeps into, the outermost layers handed out so far, the last
  // seen and the one it runs.
  friend std::int32_t RunFilterPass(const DocState&, FilterResults&,
                                    const std::function<std::int32_t(FilterResults&)>&);
  FilterResults* store_ = nullptr;
  std::atomic<std::int32_t>* handedOut_ = nullptr;
  std::int32_t seen_ = -1, mine_ = -1;
  bool skipping_ = false;
};

// The pass before the bands, `walk` drawing every filtered layer into the results it is given:
// with many outermost filtered layers, on several walkers side by side (up to `results`'
// threads), each running the layers it claims and keeping their results in `results`; the
// engine's threads are shared among the walkers. Each layer runs on the same pixels whoever
// runs it, so the results are the same for any number of walkers. The first failure of a walk.
std::int32_t RunFilterPass(const DocState& state, FilterResults& results,
                           const std::function<std::int32_t(FilterResults&)>& walk);

struct FilterLayer {
  std::int32_t filter = 0;  // 0: an ordinary layer
  bool runs = false;        // false: the content is thrown away
  FilterRecord record{};
  FilterGrid grid{};
  const FilterResult* kept = nullptr;  // a result of the pass before the bands: nothing is run
  std::int32_t ordinal = 0;            // the order the drawing opened this filtered layer in
};
// Pushes the layer of filter `filterId` for the context's current matrix. Always pushes a group.
// With `kept`, the content is drawn into a fully clipped group (nothing), and the kept result
// stands for it.
void BeginFilterLayer(cairo_t* cr, const DocState& state, std::int32_t filterId, bool allowed,
                      const FilterResult* kept, FilterLayer& out);
// With `keep`, a result that was run is also handed to it for the layer's ordinal.
// feImage primitives draw their tiles through `drawer`.
cairo_pattern_t* EndFilterLayer(cairo_t* cr, const FilterLayer& layer,
                                const ImagingKernel::Deadline* deadline, FilterResults* keep,
                                const EffectDrawer& drawer);
// True when an opacity group of the chain ending in `group` has a filter.
bool ChainHasFilter(const DocState& state, std::int32_t group);

// The opacity groups open while a document is drawn: each is a layer pushed on the context,
// painted with its alpha when the objects that follow no longer belong to it, inside its clip
// group and through its mask when it names them.
class OpacityLayers {
 public:
  // How masks of the layers are drawn.
  void SetEffectDrawer(const EffectDrawer& drawer) { drawer_ = drawer; }
  // The deadline filters run until (null: none).
  void SetDeadline(const ImagingKernel::Deadline* deadline) { deadline_ = deadline; }
  // Results to record (`recording`) or to read (null: every filtered layer runs).
  void SetFilterResults(FilterResults* results, bool recording) {
    results_ = results;
    recording_ = recording;
  }
  // True when a filtered layer is open.
  bool InFilteredLayer() const;
  // Makes the open layers those of the chain ending in `innermost` (0: none). True when a layer
  // was opened or closed: the context's matrix is then the one of that moment.
  bool Enter(cairo_t* cr, const DocState& state, std::int32_t innermost);
  void CloseAll(cairo_t* cr);
  bool Empty() const { return open_.empty(); }

 private:
  void CloseTop(cairo_t* cr);
  std::vector<std::int32_t> open_;  // outermost first
  std::vector<double> alphas_;
  std::vector<std::int32_t> chain_;
  std::vector<FilterLayer> filters_;  // one per open layer
  std::int32_t filteredCount_ = 0;    // filtered layers drawn so far
  FilterResults* results_ = nullptr;
  bool recording_ = false;
  EffectDrawer drawer_{};
  const ImagingKernel::Deadline* deadline_ = nullptr;
};

// Public calls that allocate run their work through this: the kernel's own containers throw when
// memory runs out, and no exception may reach the caller, which gets ERROR_NO_MEMORY instead.
template <class Work>
std::int32_t Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (const std::exception&) {  // std::bad_alloc, or a container asked for too much
    return ERROR_NO_MEMORY;
  }
}

// Tracked allocation for what the kernel hands out.
void* AllocOut(std::size_t count, std::size_t size, std::int32_t line);
void FreeOut(void* block, std::int32_t line);

}  // namespace VectorKernel::detail
