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
