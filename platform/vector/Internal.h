#pragma once
// The vector kernel's own state behind the document handle, and the helpers its parts share.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VectorKernel.h"

typedef struct _cairo cairo_t;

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

// Geometry.
void AddCubicToBox(Box& box, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);
Box OutlineBox(const Outline& outline);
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
  void* face = nullptr;        // resolved font (opaque, owned by the font cache)
  bool underline = false;
  bool strikeOut = false;
  double underlinePosition = 0;  // baseline-relative, up positive
  double underlineThickness = 0;
  double strikePosition = 0;
  double strikeThickness = 0;

  // Text-local (baseline, y up) to document space.
  Affine LocalToDocument() const;
};
TextLayout LayoutText(const char16_t* text, std::size_t length, double height,
                      std::int32_t alignment, const FontRecord& font, Vec2 position);
Box TextBox(const TextLayout& layout);
void TextOutline(const TextLayout& layout, Outline& out);
// Appends the glyph outlines (and underline or strike-out bars) to the current path of `cr`,
// whose user space is the text's document space.
void AppendTextPath(cairo_t* cr, const TextLayout& layout);

// Tracked allocation for what the kernel hands out.
void* AllocOut(std::size_t count, std::size_t size, std::int32_t line);
void FreeOut(void* block, std::int32_t line);

}  // namespace VectorKernel::detail
