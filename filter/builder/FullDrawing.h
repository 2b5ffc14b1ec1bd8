#pragma once
// Full drawing: when the host asks for it (kOptionFullDrawing), the builder records beside each
// object's records what they cannot hold, as the object's extension (VectorKernel's
// Extension.h): the colours' alpha, the real pen with its dashes, joins and miter limit, whole
// gradients, the element's opacity and the opacity groups of its ancestors, its clip group and
// mask (builder/ClipMask.h); and the page of the root svg element. The records keep exactly the
// values they have without it, except where the specified filter leaves out what a drawing
// places or shows: nested viewports and the symbols a use shows (Viewports.h), the cascade of use
// copies, display and visibility.
//
// The state lives in BuildContext::full (null when the option is off, so every hook below does
// nothing then). Its flow per element: ResolveProperties ends with ResolveFullDrawing (pen,
// brush and gradients of the element just resolved); every add attaches the extension to the
// description's header just before the kernel copies it (AttachFullDrawing, which works out
// bounding-box gradients from the description itself), MapAndAddObject maps it with the points
// (MapFullDrawing), and DetachFullDrawing takes it off again.
#include <cstdint>

#include "builder/BuildContext.h"
#include "builder/GroupScope.h"
#include "read/ElementRecords.h"

struct FullDrawing;

// True when the host records of the build ask for full drawing.
bool WantsFullDrawing(const BuildContext* ctx);
// Makes ctx->full when the host asks for full drawing. SUCCESS or ERROR_NO_MEMORY.
std::int32_t BeginFullDrawing(BuildContext* ctx);
void EndFullDrawing(BuildContext* ctx);

// The page of the root svg element (entry 0): its viewBox mapped onto its width and height by
// preserveAspectRatio, sizes in any unit at 96 dots per inch (a missing side takes the viewBox's
// aspect). A root with neither a viewBox nor an absolute width and height gets a page as large as
// the drawn extent with user space at its top left corner, set by FinishFullDrawingPage once
// everything is built.
std::int32_t SetFullDrawingPage(BuildContext* ctx, const SvgRecord* svg);
std::int32_t FinishFullDrawingPage(BuildContext* ctx);

// The extension parts of entry `index`, whose properties ResolveProperties has just resolved.
// SUCCESS or ERROR_NO_MEMORY.
std::int32_t ResolveFullDrawing(BuildContext* ctx, ParseContext* parse, std::int32_t index);

// A use expansion was pushed at substitution stack position `depth`: the copies it makes are
// other instances of the elements, with opacity groups of their own.
void NoteUseExpansion(BuildContext* ctx, std::int32_t depth);
// The use expansion or marker instance the build is in now (0: the document's own elements).
std::int32_t CurrentUseSerial(const BuildContext* ctx);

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

// Patterns: a fill naming a pattern gets a kernel pattern tile for the pattern element whose
// children it shows, made empty when the pattern is first used. The children are built where
// they stand, hidden, with their extensions; once the walk is done the builder gives each tile
// (`k` of PatternTileCount) the objects built for that element's subtree.
std::int32_t PatternTileCount(const BuildContext* ctx);
// A child of pattern element `pattern` is about to be handled: the first one notes the map the
// builder gives the pattern's children beyond their own transforms. SUCCESS or ERROR_NO_MEMORY.
std::int32_t NotePatternChild(BuildContext* ctx, std::int32_t pattern);
// True when full drawing builds the image `index`, which stands inside a pattern where the
// records leave it out, as an object only the pattern's tile shows (BuildContext::tileOnly).
bool BuildsTileOnlyImage(const BuildContext* ctx, std::int32_t index);
// True when the objects of element `index` are drawn in a pattern's tile: the element stands in
// a pattern, is copied by a use that does, or marks a shape that is.
bool DrawnInPatternTile(const BuildContext* ctx, std::int32_t index);
void PatternTile(const BuildContext* ctx, std::int32_t k, std::int32_t* element,
                 std::int32_t* tile);

// Images: the sampling and the shown part of the bitmap (fractions left, top, right, bottom; all
// zero: the whole bitmap) that the raster of the image being built carries.
void SetNextRasterPresentation(BuildContext* ctx, std::int32_t sampling, const double part[4]);
// A length in user units as full drawing reads them: units converted at 96 dots per inch,
// percentages of the root's viewport.
double FullDrawingLength(BuildContext* ctx, const LengthValue& length, std::int32_t axis);
