#pragma once
// The state of one build: the element table of a parse context becomes objects of a vector
// document. The driver (BuildDriver.cpp) visits the entries in index order; before each element
// it resolves the element's presentation properties into the context's pen, brush, fill mode,
// visibility, font size and start marker, then hands the element to its builder. The builders
// (shapes, paths, text, images, clip paths) share the adding rules declared here.
//
// Coordinates: records hold SVG user units with y pointing down; every point handed to the vector
// kernel is turned over to (x, k - y) with k = `flip` (always 0) and z = 0.
#include <cstdint>
#include <cstring>

#include "VectorKernel.h"
#include "builder/GroupScope.h"
#include "grammar/Transform.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"

struct InfoRecord;  // host records (svg/HostRecords.h)
struct LoadRecord;

// The gradient of the fill being resolved, reduced to two stop colours.
struct GradientState {
  std::int32_t linear;      // 1 when the paint is a usable linear gradient
  std::int32_t radial;      // 1 when it is a usable radial gradient
  std::uint32_t firstStop;  // 0x00BBGGRR
  std::uint32_t secondStop;
  // Lengths as stored, without unit conversion: linear x1, x2, y1, y2; radial cx, cy, fx, fy.
  double lengths[4];
};

// A clip path made for a clipPath child, kept so that a second element clipped by the same
// clipPath copies it instead of enumerating the document again.
struct ClipPathItem {
  std::int32_t objectId;               // the clipPath child's object
  VectorKernel::PathDesc description;  // owns its points and types
};

// The inheritable presentation properties of one element after the walk over its ancestors, in
// the encoding of PresentationBlock (the unset markers included). Pointers refer into element
// records of the parse context and own nothing.
struct ResolvedStyle {
  const PaintValue* fill;
  float fillOpacity;
  std::int32_t fillRule;
  const PaintValue* stroke;
  LengthValue strokeWidth;
  LengthValue strokeDashoffset;
  float strokeOpacity;
  double strokeMiterlimit;
  std::int32_t strokeLinecap;
  std::int32_t strokeLinejoin;
  const DashArrayValue* strokeDasharray;
  const MarkerRef* marker;
  const MarkerRef* markerStart;
  const MarkerRef* markerMid;
  const MarkerRef* markerEnd;
  std::int32_t display;
  std::int32_t visibility;
  // Full drawing: the color property, which currentColor names (the records' reading takes the
  // current fill colour instead).
  const PaintValue* color;
  // Full drawing: 1 when the element is not rendered where this walk reached it: display none on
  // it or on an element it is drawn inside (a symbol's own display aside, which a use does not
  // heed), or it stands in a symbol that no use instantiates here.
  std::int32_t notRendered;
};

// A marker instance being built (builder/Markers.h): the marker element, the shape it marks, the
// use nesting the shape was built at, and a serial (below 0) that tells the instance's opacity
// groups apart from those of other instances.
struct MarkerFrame {
  std::int32_t marker;
  std::int32_t host;
  std::int32_t substitutionDepth;
  std::int32_t serial;
};
inline constexpr std::int32_t kMaxMarkerNesting = 4;

// Full drawing: where a paint server that a context-fill or context-stroke takes from its
// context element (a marked shape, a use) is drawn: over that element's box, in its user space,
// not over the box of the element painted.
struct ContextPaintSpace {
  std::int32_t given;          // 1 when the paint came from a context element
  std::int32_t measured;       // 1 when the context element's fill box is known
  Matrix userSpace;            // the context element's user space (SVG, y down)
  double x, y, width, height;  // its fill box in that space
  // For the element painted: the context element's user space in the element's own.
  Matrix toElement;
  // The context element + 1 and the use serial it was measured in, so that the instances of
  // one shape's markers measure it once.
  std::int32_t noted;
  std::int32_t serial;
};

struct ResolvedStyleCache;  // per-element results of the walk (Properties.cpp)
struct FullDrawing;         // extension data of full drawing (FullDrawing.cpp)
struct ClipMaskBuild;       // clip groups and masks of full drawing (ClipMask.cpp)
struct FilterBuild;         // filter effects of full drawing (FilterEffects.cpp)
struct UseSerials;          // use-instance identity of full drawing (UseSerials.cpp)
struct OpacityGroups;       // opacity groups of full drawing (OpacityGroups.cpp)
struct PatternTiles;        // pattern tiles of full drawing (Patterns.cpp)

inline constexpr std::int32_t kFillModeEvenOdd = VectorKernel::kFillAlternate;
inline constexpr std::int32_t kFillModeNonZero = VectorKernel::kFillWinding;

struct BuildContext {
  VectorKernel::Document* document;
  std::uint32_t strokeColour;             // 0x00BBGGRR, starts black
  std::uint32_t fillColour;               // starts white
  VectorKernel::Pen pen;                  // the stroke of the element being built
  VectorKernel::Brush brush;              // its fill (a colour brush or a gradient brush)
  std::int32_t fillMode;                  // kFillModeEvenOdd or kFillModeNonZero
  double flip;                            // k of the turned-over y axis, always 0
  std::int32_t pointCapacity;             // points in `points`
  VectorKernel::Point* points;            // owning; shared by the polygon and polyline builders
  std::int32_t visible;                   // 0 when display or visibility hides the element
  std::uint32_t renderFlag;               // the element's render flag
  std::int32_t insideLink;                // 1 while the children of an a element are built
  ParseContext* parse;                    // not owning
  VectorKernel::KernelArray objectIndex;  // items {element index, object id}
  std::int32_t startMarker;               // object id of the start marker, or -1
  GradientState gradient;
  GroupScope* currentScope;  // not owning
  std::int32_t inGroup;      // 1 while a group scope is open
  VectorKernel::GroupDesc groupDescriptor;
  VectorKernel::GroupRef currentGroup;
  std::int32_t viewportX;  // the root svg's x, y, width and height, truncated
  std::int32_t viewportY;
  std::int32_t viewportWidth;  // also the reference for percentages
  std::int32_t viewportHeight;
  std::int32_t fontSize;     // of the element being built, -1 at the start
  std::int32_t clipPending;  // 1 after a clip path was attached to the element being built
  std::int32_t clipPathCount;
  std::int32_t clipPathCapacity;
  ClipPathItem* clipPaths;  // owning
  std::int32_t clipChild;   // 1 while the element being built is a child of a clipPath

  // Beyond the table of fields the builders share:
  const InfoRecord* info;  // host records of the running entry point (one of them is null)
  const LoadRecord* load;
  // While a use is expanded: the transforms that apply outside the copied element's own list
  // (the use's translation, then the lists of the referenced groups), outermost first.
  const TransformNode* useChain;
  // Set by MapAndAddObject: the object just added already carries the element's own list (and
  // the use chain), so the driver must not apply them again.
  std::int32_t objectMapped;
  std::int32_t useDepth;  // nesting of use expansions in progress
  // While a use is expanded: 1 + the element index of the outermost use, whose copy the objects
  // are drawn for and are noted for (FilterOptions::elementNotes); 0 otherwise.
  std::int32_t notedUse;
  ResolvedStyle style;             // the element's resolved properties, initial values filled in
  ResolvedStyleCache* styleCache;  // owning
  // The first object id made for each element (0 = none), beside the object index, so that
  // lookups by element stay constant time. Made before the walk builds anything.
  std::int32_t* elementObjects;  // owning, parse->elementCount entries
  FullDrawing* full;             // owning; null unless the host asked for full drawing
  // With full drawing: the size in user units of the nearest viewport (the root's, a nested
  // svg's or a used symbol's), which percentages refer to; 0 while it is not known.
  double nearestViewportWidth;
  double nearestViewportHeight;
  // With full drawing: nested svg elements of no size whose content is being built, hidden.
  std::int32_t emptyViewports;
  // Set while an image inside a pattern is built for full drawing: its raster is an object only
  // the pattern's tile shows (VectorKernel::AddTileObject), beside the document's own.
  std::int32_t tileOnly;
  // Full drawing: the marker instances being built, innermost last, and the serials given.
  MarkerFrame markerFrames[kMaxMarkerNesting];
  // The box and user space of each frame's marked shape, for the context paints inside.
  ContextPaintSpace markerHosts[kMaxMarkerNesting];
  std::int32_t markerDepth;
  std::int32_t markerSerials;
  // Full drawing: 1 while an element inside a marker is built where it stands; its objects are
  // not drawn there (kExtensionHidden), only in the marker's instances.
  std::int32_t markerContent;
  // Full drawing: 1 while an element inside a symbol is built where it stands; its objects are
  // not drawn there (kExtensionHidden), only in the uses' copies.
  std::int32_t symbolContent;
  ClipMaskBuild* clipMask;       // owning; full drawing's clips and masks (builder/ClipMask.h)
  FilterBuild* filters;          // owning; full drawing's filter effects (builder/FilterEffects.h)
  UseSerials* useSerials;        // owning; full drawing's use serials (builder/UseSerials.h)
  OpacityGroups* opacityGroups;  // owning; full drawing's opacity groups (OpacityGroups.h)
  PatternTiles* patternTiles;    // owning; full drawing's pattern tiles (builder/Patterns.h)
  // Full drawing: the root gives no page size, so the page is the drawing's (builder/Page.h).
  std::int32_t pageFromExtent;
  // Full drawing: what the outermost open group draws, in add order: its members, and the
  // objects the records put in the layer while it is open (a link's content, a clipped shape),
  // so that those keep their place among the group's (VectorKernel::SetGroupDrawingOrder).
  VectorKernel::KernelArray drawingOrder;  // object ids; made with the first
  bool drawingOrderMade;
  std::int32_t layerObjectsInOrder;  // how many of them stand in the layer or nowhere
  // Full drawing: 1 while copies the records do not hold are built (a use of a use, a link in
  // a used group): their objects are the drawing's only (VectorKernel::AddTileObject) and take
  // their place through the drawing orders.
  std::int32_t drawingOnly;
  VectorKernel::LayerRef currentLayer;  // the layer objects are added to
  // Full drawing: every object drawn outside the groups, in add order, as items {layer id,
  // object id}; handed to the kernel only when some are the drawing's only.
  VectorKernel::KernelArray layerOrder;
  bool layerOrderMade;
  std::int32_t drawingOnlyInLayers;
  // Full drawing: the context spaces of the fill and stroke of the element resolved last (given
  // 0 unless a context paint named a paint server).
  ContextPaintSpace contextFill;
  ContextPaintSpace contextStroke;
  // Full drawing: elements below this index carry their transform origin in their lists
  // (builder/ElementBoxes.h); the nesting and the steps of the box being measured now.
  std::int32_t originsApplied;
  std::int32_t boxMeasureDepth;
  std::int32_t boxMeasureSteps;
};

// ---------------------------------------------------------------------------------------------
// Presentation properties (Properties.cpp).

// Resolves the presentation properties of entry `index` into the context's pen, brush, fill
// mode, visibility, font size, start marker and `style`. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ResolveProperties(BuildContext* ctx, ParseContext* parse,
                                             std::int32_t index);

// The marker of a style whose marker property holds its initial value (never set).
inline constexpr MarkerRef kNoMarker{kRefNone, nullptr};
// True when a marker property of the resolved style was set on the element or an ancestor (its
// value may be none); false when it holds the initial value. This and the other small readers
// of the context below are inline: the full-drawing units (markers, clipping, patterns) that
// use them then need nothing of the units that run the build and call full drawing's hooks.
inline bool MarkerPropertyGiven(const MarkerRef* reference) {
  return reference && reference != &kNoMarker;
}

// ---------------------------------------------------------------------------------------------
// Lengths (Lengths.cpp).

inline constexpr std::int32_t kAxisHorizontal = 0;
inline constexpr std::int32_t kAxisVertical = 1;
inline constexpr std::int32_t kPercentPerAxis = 0;   // p * W / 100 or p * H / 100
inline constexpr std::int32_t kPercentDiagonal = 1;  // p * sqrt(W^2 + H^2) / 100 / sqrt(2)

// Converts `length` to user units at the screen's resolution (em and ex from the context's font
// size, percentages against the viewport), stores the result back (unit none, no percent) and
// returns it. A null length gives 0.
double ResolveLength(BuildContext* ctx, LengthValue* length, std::int32_t axis,
                     std::int32_t percentMode);
// As ResolveLength for the geometry of shapes and uses, except that with full drawing the record
// keeps its value: an element that use copies show in several viewports resolves its
// percentages against each of them.
double ResolveGeometryLength(BuildContext* ctx, LengthValue* length, std::int32_t axis,
                             std::int32_t percentMode);
// As ResolveLength, the record left as it is.
double ResolvedLength(BuildContext* ctx, LengthValue length, std::int32_t axis,
                      std::int32_t percentMode = kPercentPerAxis);
// As ResolvedLength, except that em and ex come from `fontSize` (text runs know theirs).
double ResolvedLengthInFont(BuildContext* ctx, const LengthValue& length, std::int32_t axis,
                            double fontSize);
// A length in user units as full drawing reads it: as ResolvedLength, except that em and ex take
// the default font size while none is known.
double FullDrawingUserLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis,
                             std::int32_t percentMode);
// FullDrawingUserLength along an axis with full drawing; without it the number as stored.
double FullDrawingLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis);
// A gradient or pattern coordinate: a fraction of the box for bounding-box units (a percentage
// divided by 100), else a full drawing user length.
double PaintCoordinate(BuildContext* ctx, const LengthValue& length, bool boundingBox,
                       std::int32_t axis, std::int32_t percentMode);

// An opacity or colour alpha kept between 0 and 1 (not-a-number gives 0).
inline double Clamp01(double v) {
  if (!(v > 0)) return 0;
  return v > 1 ? 1 : v;
}
// The records keep opacities as floats.
inline double Clamp01(float v) { return Clamp01(static_cast<double>(v)); }

// ---------------------------------------------------------------------------------------------
// Adding objects (BuildDriver.cpp, Transforms.cpp).

// Counts an object about to be added against the load's object budget, its points (or text
// characters) included. SUCCESS, or the result that ends the load.
std::int32_t ChargeObject(BuildContext* ctx, std::int32_t kind, const void* description);
// A description of `kind` cleared, with its header's size and kind set.
template <class Desc>
[[nodiscard]] std::int32_t InitDescription(Desc* d, std::int32_t kind) {
  std::memset(d, 0, sizeof(*d));
  const std::int32_t rc = VectorKernel::InitObjectData(d);
  if (rc != SUCCESS) return rc;
  d->header.size = static_cast<std::int32_t>(sizeof(Desc));
  d->header.kind = kind;
  return SUCCESS;
}
// The result that ended the load once one of its budgets was reached (also the deadline, which
// this checks), else SUCCESS.
std::int32_t BudgetStop(BuildContext* ctx);

// The point (x, y) of a record, turned over, z = 0.
inline VectorKernel::Point TurnOver(const BuildContext* ctx, double x, double y) {
  return VectorKernel::Point{x, ctx->flip - y, 0, 0};
}

// Adds a description: to the active layer when the context is outside any group, inside a link
// or has a clip pending, else to the current group; then records {element index, object id} in
// the object index. `out` may be null.
[[nodiscard]] std::int32_t AddBuiltObject(BuildContext* ctx, std::int32_t kind, void* description,
                                          std::int32_t elementIndex, VectorKernel::ObjectRef* out);
// The part of AddBuiltObject every object shares, for objects that keep no index entry of their
// own (the runs of a text): with its full-drawing extension attached, to a pattern's tile or a
// drawing of its own, to the layer when `toLayer`, else to the current group; then noted in the
// drawing order. `*ref` gets the object.
[[nodiscard]] std::int32_t AddWithFullDrawing(BuildContext* ctx, bool toLayer, std::int32_t kind,
                                              void* description, VectorKernel::ObjectRef* ref);
// Tells a host that asked where objects come from (FilterOptions::elementNotes) which element
// object `objectId` was made for.
void NoteObject(const BuildContext* ctx, std::int32_t elementIndex, std::int32_t objectId);
// Full drawing: notes object `ref`, just added while a group is open (into the layer when
// `toLayer`), in the outermost group's drawing order (BuildContext::drawingOrder).
[[nodiscard]] std::int32_t NoteDrawingOrder(BuildContext* ctx, bool toLayer,
                                            const VectorKernel::ObjectRef& ref);
// Full drawing: the outermost group's scope ends; `group` (null when it gets no instance) draws
// the order noted while it was open, which then starts again.
[[nodiscard]] std::int32_t FinishDrawingOrder(BuildContext* ctx,
                                              const VectorKernel::GroupRef* group);
// Full drawing: once everything is built, the layers that hold objects only the drawing shows
// get their drawing orders.
[[nodiscard]] std::int32_t FinishLayerOrders(BuildContext* ctx);
void FreeDrawingOrder(BuildContext* ctx);
// As AddBuiltObject for paths: to the layer whenever a clipPath child path was counted since the
// last path add, and a pending clip does not matter.
[[nodiscard]] std::int32_t AddBuiltPath(BuildContext* ctx, std::int32_t kind, void* description,
                                        std::int32_t elementIndex, VectorKernel::ObjectRef* out);

// The matrix of the group scope the builder maps with now (the identity outside every g). It
// holds for every element built inside the scope, whether its objects go into the scope's group
// or to the layer (the content of a link or of a used symbol).
inline Matrix ScopeMatrixNow(const BuildContext* ctx) {
  const GroupScope* top = ctx->parse ? ctx->parse->scopeTop : nullptr;
  return top ? top->matrix : kIdentityMatrix;
}
// The user space of an element being built now, before its own transform list: the scope's
// matrix, then the use chain.
inline Matrix UserSpaceNow(const BuildContext* ctx) {
  Matrix s = ScopeMatrixNow(ctx);
  ComposeTransformList(ctx->useChain, s, &s);
  return s;
}

// True when an element with the transform list `list` must have its points mapped before it is
// added (MapAndAddObject): inside a group whose matrix is not the identity, when the list begins
// with a matrix, when the list or the use chain holds a skew, or when the use chain meets a
// non-identity group matrix. Otherwise the object is added as it is and the driver applies the
// list with ApplyObjectTransforms.
bool ChooseMapRoute(const BuildContext* ctx, const TransformNode* list);

// Maps the object's points through the scope matrix, the use chain and the whole of `list`
// (composed in order), converting kinds the mapping cannot keep (rectangle to polygon; ellipse,
// circle and text to path), then adds it through AddBuiltObject (AddBuiltPath for paths). Sets
// `objectMapped`. The points of polylines, polygons and paths are mapped in place; arrays and
// text of the description stay the caller's.
[[nodiscard]] std::int32_t MapAndAddObject(BuildContext* ctx, void* description, std::int32_t kind,
                                           const TransformNode* list, std::int32_t elementIndex,
                                           VectorKernel::ObjectRef* out);

// Applies `list` to an object already in the document with the kernel's translate, scale and
// rotate operations so that the result equals the SVG composition of the list (the last node
// acts first). Nothing happens for an empty reference. SUCCESS or the first kernel failure.
[[nodiscard]] std::int32_t ApplyObjectTransforms(VectorKernel::Document* document,
                                                 const VectorKernel::ObjectRef* object,
                                                 const TransformNode* list);

// The object id recorded for element `index` in the object index (the first object made for
// it), or -1.
std::int32_t FindObjectOfElement(const BuildContext* ctx, std::int32_t index);

// ---------------------------------------------------------------------------------------------
// Clip paths (ClipPaths.cpp).

// Adds clip path copies of the children of the clipPath named `reference` in front of the
// element being built. SUCCESS when a clipPath was handled (the caller then sets clipPending),
// 0 when no clipPath has that id.
[[nodiscard]] std::int32_t AttachClipPath(BuildContext* ctx, ParseContext* parse,
                                          const char* reference);
// Clips the element about to be built when `reference` names a clipPath: attaches it and marks
// the clip pending. A reference that names no clipPath leaves the element unclipped (SUCCESS);
// only a failure while attaching is returned.
[[nodiscard]] std::int32_t StartClip(BuildContext* ctx, ParseContext* parse, const char* reference);
// Ends the clipping after an element with a pending clip: adds the empty clip path.
[[nodiscard]] std::int32_t EndClip(BuildContext* ctx);

// While a use is expanded, `target` (the element it refers to) inherits from the use element's
// ancestors: pushes the substitution onto the parse context's stack. ERROR_NO_MEMORY when the
// stack is full or the cache cannot be made.
[[nodiscard]] std::int32_t PushSubstitution(BuildContext* ctx, ParseContext* parse,
                                            std::int32_t target, std::int32_t use);
void PopSubstitution(BuildContext* ctx, ParseContext* parse);

// The resolved properties of entry `index` as the walk over its ancestors gives them (unset
// markers kept), leaving the context's pen, brush and style alone. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t ResolveElementStyle(BuildContext* ctx, ParseContext* parse,
                                               std::int32_t index, ResolvedStyle* out);

// Full drawing: a marker instance of shape `host` begins (at ctx->markerDepth): notes the shape's
// user space, and its box when its fill or stroke is a paint server, for context paints inside.
void NoteMarkerContext(BuildContext* ctx, ParseContext* parse, std::int32_t host);

// Releases the per-element results of ResolveProperties (the driver does this at the end).
void FreeResolvedStyleCache(BuildContext* ctx);

// ---------------------------------------------------------------------------------------------
// The build (BuildDriver.cpp).

// Builds the whole element table into `document`. `info` and `load` reach the image builder
// only; one of them is null. SUCCESS or the first failure.
[[nodiscard]] std::int32_t BuildDocument(VectorKernel::Document* document, ParseContext* parse,
                                         const InfoRecord* info, const LoadRecord* load);
