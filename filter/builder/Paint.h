#pragma once
// Paint under full drawing: the pen and brush an object's extension carries beyond its records.
// The colours' alpha, the real pen (width, dashes, joins, caps and miter limit in user units),
// whole gradients with every stop and what they inherit through xlink:href, and pattern paints
// (builder/Patterns.h). The paints are resolved once per element (ResolveElementPaints), then
// made for each object from its description (PaintObject, which works out bounding-box units
// from the description itself) and mapped with its points (MapObjectPaints).
#include <cstdint>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"
#include "builder/GroupScope.h"
#include "builder/Patterns.h"

enum class PaintKind { kNone, kColour, kGradient, kPattern };

// A gradient resolved for the element being built. The kernel's matrix is made per object from
// `transform` (and from the object's box for bounding-box units).
struct ResolvedGradient {
  VectorKernel::GradientPaint paint;  // `stops` points into the buffer below
  VectorKernel::GradientStop* stops;  // owning
  std::int32_t stopCapacity;
  Matrix transform;  // gradientTransform
};

// The paints of the element whose properties were resolved last. Zero-initialised is empty.
struct ElementPaints {
  PaintKind fillKind;
  PaintKind strokeKind;
  ResolvedGradient fill;
  ResolvedGradient stroke;
  double* dashes;  // owning
  std::int32_t dashCapacity;
  PatternChain fillPattern;
  PatternChain strokePattern;
  // Where a paint server taken from a context element is drawn (given 0 for the element's own).
  ContextPaintSpace fillContext;
  ContextPaintSpace strokeContext;
};

// The paints of the object being added: copies with their own dashes and matrices, which the
// mapping may change, that the object's extension points to.
struct ObjectPaintCopies {
  VectorKernel::GradientPaint fill;
  VectorKernel::GradientPaint stroke;
  VectorKernel::PatternPaint fillPattern;
  VectorKernel::PatternPaint strokePattern;
  double* dashes;  // owning
  std::int32_t dashCapacity;
};

void FreePaints(ElementPaints* element, ObjectPaintCopies* object);

// The colour (0x00BBGGRR) a color property names, black for none or a colour not known.
std::uint32_t ColourOfColorProperty(const PaintValue* color);
// The colour of a stop. With full drawing currentColor is the stop's color; otherwise, as the
// records have it, the current fill colour.
// stop-color and stop-opacity are not inherited: with full drawing a stop that gives none is
// black and opaque.
std::uint32_t StopColour(const BuildContext* ctx, const PresentationBlock& stop);
float StopOpacity(const BuildContext* ctx, const PresentationBlock& stop);

// Resolves the pen and brush of ctx->style (the element just resolved) into `pen`, `brush` and
// `paints`. False when out of memory.
bool ResolveElementPaints(BuildContext* ctx, ParseContext* parse, ElementPaints* paints,
                          VectorKernel::PenExtension* pen, VectorKernel::BrushExtension* brush);

// Gives `e` (the object's copy of the element's extension) its own dashes, gradients and
// patterns for `description`, in the description's space (a paint server of a context paint
// over the context element's box, in its user space). `*box` gets the description's bounds when
// the paints needed them (`*measured`). SUCCESS or ERROR_NO_MEMORY.
std::int32_t PaintObject(BuildContext* ctx, const ElementPaints& paints, ObjectPaintCopies* copies,
                         const void* description, std::int32_t kind,
                         VectorKernel::ObjectExtension* e, Bounds* box, bool* measured);

// Maps the paints of `e` by the SVG matrix `s` that maps the description's points.
void MapObjectPaints(const BuildContext* ctx, VectorKernel::ObjectExtension* e, const Matrix& s);
