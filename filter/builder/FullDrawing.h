#pragma once
// Full drawing: when the host asks for it (kOptionFullDrawing), the builder records beside each
// object's records what they cannot hold, as the object's extension (VectorKernel's
// Extension.h): its paints (builder/Paint.h, builder/Patterns.h), the element's opacity and the
// opacity groups of its ancestors (builder/OpacityGroups.h), its clip group and mask
// (builder/ClipMask.h); and the page of the root svg element (builder/Page.h). The records keep
// exactly the values they have without it, except where the specified filter leaves out what a
// drawing places or shows: nested viewports and the symbols a use shows (Viewports.h), the
// cascade of use copies, display and visibility.
//
// This unit is the option itself: it makes and ends the concepts' state and leads each element
// through them. The state lives in BuildContext::full (null when the option is off, so every
// hook below does nothing then). Its flow per element: ResolveProperties ends with
// ResolveFullDrawing (pen, brush and gradients of the element just resolved); every add attaches
// the extension to the description's header just before the kernel copies it
// (AttachFullDrawing), MapAndAddObject maps it with the points (MapFullDrawing), and
// DetachFullDrawing takes it off again.
#include <cstdint>

#include "builder/BuildContext.h"
#include "builder/GroupScope.h"

struct FullDrawing;

// True when the host records of the build ask for full drawing.
bool WantsFullDrawing(const BuildContext* ctx);
// Makes ctx->full when the host asks for full drawing. SUCCESS or ERROR_NO_MEMORY.
std::int32_t BeginFullDrawing(BuildContext* ctx);
void EndFullDrawing(BuildContext* ctx);

// The extension parts of entry `index`, whose properties ResolveProperties has just resolved.
// SUCCESS or ERROR_NO_MEMORY.
std::int32_t ResolveFullDrawing(BuildContext* ctx, ParseContext* parse, std::int32_t index);

// Which paints of the element the next object carries (a filled open path makes a filled figure
// and a separate stroked outline).
enum class ObjectPaints { kBoth, kFillOnly, kStrokeOnly };
void SetNextObjectPaints(BuildContext* ctx, ObjectPaints paints);

// Where paint-order puts a shape's markers. The kernel draws objects in the order they are
// added, so a shape whose markers come between its fill and its stroke is built in two pieces:
// one with the paint painted first, then the markers, then one with the paint painted last.
enum class MarkersPlace { kAfterShape, kBeforeShape, kBetweenPieces };
struct ShapePaintPlan {
  MarkersPlace place;
  ObjectPaints firstPiece, lastPiece;  // kBetweenPieces only
};
// The plan for shape `index`, whose properties were resolved last. A paint the shape does not
// paint (fill or stroke none, the fill of a line) takes no place: with it the markers are only
// before or after the other. Markers after the shape without full drawing or markers.
ShapePaintPlan PlanShapePaints(const BuildContext* ctx, ParseContext* parse, std::int32_t index);
// Which paints every object of the element carries until set back to kBoth (a piece of a
// split shape), on top of SetNextObjectPaints.
void SetShapePiece(BuildContext* ctx, ObjectPaints piece);
// True when the piece being built paints the fill (or, `fill` false, the stroke).
bool PiecePaints(const BuildContext* ctx, bool fill);
// Resolves the properties of shape `index` again after its markers were built (they resolved
// their own), without noting its clip, mask and filter a second time.
[[nodiscard]] std::int32_t ResolveShapeAgain(BuildContext* ctx, ParseContext* parse,
                                             std::int32_t index);

// Puts the extension for `description` (in the element's own user space, turned over) into its
// header. Nothing for hidden objects and clip paths. SUCCESS or ERROR_NO_MEMORY.
std::int32_t AttachFullDrawing(BuildContext* ctx, void* description, std::int32_t kind);
// Maps the attached extension by the SVG matrix `s` that maps the description's points.
void MapFullDrawing(BuildContext* ctx, const Matrix& s);
// Takes the extension off the description again after the add.
void DetachFullDrawing(BuildContext* ctx, void* description);

// Images: the sampling and the shown part of the bitmap (fractions left, top, right, bottom; all
// zero: the whole bitmap) that the raster of the image being built carries.
void SetNextRasterPresentation(BuildContext* ctx, std::int32_t sampling, const double part[4]);
