// Full drawing: the option that records beside the records what they cannot hold (see
// FullDrawing.h). The concepts live in their own units; this one holds the flow through them.
#include "builder/FullDrawing.h"

#include <algorithm>

#include "base/Tracked.h"
#include "builder/Bounds.h"
#include "builder/ClipMask.h"
#include "builder/FilterEffects.h"
#include "builder/Markers.h"
#include "builder/OpacityGroups.h"
#include "builder/Paint.h"
#include "builder/Patterns.h"
#include "builder/UseSerials.h"
#include "read/ElementRecords.h"
#include "svg/HostRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullDrawing";

using VectorKernel::ObjectExtension;
}  // namespace

struct FullDrawing {
  // The element whose properties were resolved last, and what they give.
  std::int32_t owner;
  std::int32_t ownerType;
  bool ownerOwnsOpacity;     // its opacity is its objects' own, not a group's
  std::int32_t ownerSerial;  // the use expansion the owner was reached in (0: none)
  ObjectExtension extension;
  ElementPaints paints;

  // The extension of the object being added: a copy of `extension` with its own paints, which
  // the mapping may change.
  bool attached;
  ObjectPaints next;
  ObjectPaints piece;   // the paints of the piece of a split shape being built
  bool resolvingAgain;  // the owner's properties resolved again: its effects are noted
  ObjectExtension object;
  ObjectPaintCopies objectPaints;
};

namespace {

bool MakesNoObjects(std::int32_t type) {
  switch (type) {
    case kElementSvg:
    case kElementG:
    case kElementDefs:
    case kElementSymbol:
    case kElementUse:
    case kElementSwitch:
    case kElementA:
    case kElementClipPath:
      return true;
    default:
      return false;
  }
}

// Elements whose objects are one drawing each take their own opacity into their extension;
// the opacity of any other element (a text made of runs, a g, a use) makes an opacity group.
bool OwnsOpacity(std::int32_t type) { return type != kElementText; }

// The clip group and mask of the object being added, with the description's box when their
// units need it.
std::int32_t AttachEffects(BuildContext* ctx, const void* description, std::int32_t kind,
                           const Bounds& box, bool measured, ObjectExtension& e) {
  FullDrawing* f = ctx->full;
  Bounds effectBox;
  if (ObjectEffectsNeedBox(ctx, f->owner, f->ownerSerial))
    effectBox = measured ? box : DescriptionBounds(description, kind);
  const std::int32_t rc =
      AttachObjectEffects(ctx, f->owner, f->ownerSerial, effectBox, &e.clipGroup, &e.mask);
  if (rc != SUCCESS) return rc;
  // The records clip what a clip-path reaches through their own model too; the clip groups
  // that full drawing made for it take its place.
  if (e.clipGroup != 0 || LayersClip(ctx, e.opacityGroup))
    e.flags |= VectorKernel::kExtensionClipGroupsOnly;
  return SUCCESS;
}

// True when the object of `header` gets no extension: a clip path, or hidden unless a pattern's
// tile draws it.
bool LeftWithoutExtension(const BuildContext* ctx, const VectorKernel::ObjectHeader* header) {
  return (header->attributes & VectorKernel::kAttrClipPath) ||
         ((header->attributes & VectorKernel::kAttrHidden) &&
          !(ctx->visible && DrawnInPatternTile(ctx, ctx->full->owner)));
}

// paint-order between the fill and the stroke, and a non-scaling stroke. Where the markers go
// is the driver's part (PlanShapePaints).
void ResolveDrawingOrder(ParseContext* parse, std::int32_t index, ObjectExtension* e) {
  const PresentationBlock* block = ParentStyleBlock(parse, index);
  e->paintOrder = VectorKernel::kPaintOrderFillFirst;
  e->pen.flags = 0;
  if (!block) return;
  if (StrokeBeforeFill(block->drawing.paintOrder))
    e->paintOrder = VectorKernel::kPaintOrderStrokeFirst;
  if (block->drawing.nonScalingStroke) e->pen.flags |= VectorKernel::kPenExtensionNonScaling;
}

bool Paints(const PaintValue* paint) { return paint && paint->kind != kPaintNone; }

ObjectPaints PieceOf(std::int32_t part) {
  return part == kPaintFill ? ObjectPaints::kFillOnly : ObjectPaints::kStrokeOnly;
}

}  // namespace

bool WantsFullDrawing(const BuildContext* ctx) {
  const FilterOptions* options = ctx->info   ? &ctx->info->options
                                 : ctx->load ? &ctx->load->options
                                             : nullptr;
  return options && (options->flags & kOptionFullDrawing) != 0;
}

std::int32_t BeginFullDrawing(BuildContext* ctx) {
  if (!WantsFullDrawing(ctx)) return SUCCESS;
  auto* f = svg::AllocZeroed<FullDrawing>(1, __LINE__, kModuleName);
  if (!f) return ERROR_NO_MEMORY;
  ctx->full = f;
  f->owner = -1;
  std::int32_t rc = BeginOpacityGroups(ctx);
  if (rc == SUCCESS) rc = BeginUseSerials(ctx);
  if (rc == SUCCESS) rc = BeginPatternTiles(ctx);
  if (rc == SUCCESS) rc = BeginClipMask(ctx);
  if (rc == SUCCESS) rc = BeginFilters(ctx);
  if (rc != SUCCESS) EndFullDrawing(ctx);
  return rc;
}

void EndFullDrawing(BuildContext* ctx) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  EndFilters(ctx);
  EndClipMask(ctx);
  EndPatternTiles(ctx);
  EndUseSerials(ctx);
  EndOpacityGroups(ctx);
  FreePaints(&f->paints, &f->objectPaints);
  SVG_FREE(f);
  ctx->full = nullptr;
}

std::int32_t ResolveFullDrawing(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  FullDrawing* f = ctx->full;
  if (!f) return SUCCESS;
  const std::int32_t serial = CurrentUseSerial(ctx);
  f->ownerSerial = serial;
  if (!f->resolvingAgain) {
    std::int32_t noted = NoteElementEffects(ctx, parse, index, serial);
    if (noted == SUCCESS) noted = NoteElementFilter(ctx, parse, index, serial);
    if (noted != SUCCESS) return noted;
  }
  f->ownerType = parse->elementTable[index].elementType;
  // Containers make no objects of their own; their opacity is found through the objects' walk.
  if (MakesNoObjects(f->ownerType)) {
    f->owner = -1;
    return SUCCESS;
  }
  f->owner = index;
  ObjectExtension& e = f->extension;
  e.size = VectorKernel::kObjectExtensionSize;
  e.flags = VectorKernel::kExtensionPen | VectorKernel::kExtensionBrush;
  e.opacityGroup = 0;
  e.clipGroup = 0;
  e.mask = 0;
  e.reserved = 0;
  // A shape with markers shares its opacity with them: one group holds all of it.
  // A filtered shape is a layer: its opacity is applied to the filter's result. So is a
  // blending one: its objects blend as one layer.
  f->ownerOwnsOpacity = OwnsOpacity(f->ownerType) && !MarksVertices(ctx, parse, index) &&
                        !HasFilterEffect(parse, index) &&
                        !ElementMakesCompositingGroup(parse, index);
  e.opacity = f->ownerOwnsOpacity ? ElementOpacity(parse, index) : 1.0;
  e.rasterSampling = VectorKernel::kRasterSamplingSmooth;
  std::fill_n(e.rasterCrop, 4, 0.0);
  if (!ResolveElementPaints(ctx, parse, &f->paints, &e.pen, &e.brush)) return ERROR_NO_MEMORY;
  ResolveDrawingOrder(parse, index, &e);
  return SUCCESS;
}

void SetNextObjectPaints(BuildContext* ctx, ObjectPaints paints) {
  if (ctx->full) ctx->full->next = paints;
}

ShapePaintPlan PlanShapePaints(const BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  ShapePaintPlan plan{MarkersPlace::kAfterShape, ObjectPaints::kBoth, ObjectPaints::kBoth};
  const PresentationBlock* block = ctx->full ? ParentStyleBlock(parse, index) : nullptr;
  if (!block || block->drawing.paintOrder == 0 || !MarksVertices(ctx, parse, index)) return plan;
  const bool fills =
      Paints(ctx->style.fill) && parse->elementTable[index].elementType != kElementLine;
  const bool strokes = Paints(ctx->style.stroke);
  // The paints the shape shows, in their order, and how many come before the markers.
  std::int32_t shown[2];
  std::int32_t count = 0, beforeMarkers = 0;
  for (std::int32_t slot = 0; slot < 3; ++slot) {
    const std::int32_t part = PaintOrderSlot(block->drawing.paintOrder, slot);
    if (part == kPaintMarkers) beforeMarkers = count;
    if ((part == kPaintFill && fills) || (part == kPaintStroke && strokes)) shown[count++] = part;
  }
  if (beforeMarkers == count) return plan;
  if (beforeMarkers == 0) {
    plan.place = MarkersPlace::kBeforeShape;
    return plan;
  }
  plan.place = MarkersPlace::kBetweenPieces;
  plan.firstPiece = PieceOf(shown[0]);
  plan.lastPiece = PieceOf(shown[1]);
  return plan;
}

void SetShapePiece(BuildContext* ctx, ObjectPaints piece) {
  if (ctx->full) ctx->full->piece = piece;
}

bool PiecePaints(const BuildContext* ctx, bool fill) {
  const ObjectPaints piece = ctx->full ? ctx->full->piece : ObjectPaints::kBoth;
  return piece == ObjectPaints::kBoth ||
         piece == (fill ? ObjectPaints::kFillOnly : ObjectPaints::kStrokeOnly);
}

std::int32_t ResolveShapeAgain(BuildContext* ctx, ParseContext* parse, std::int32_t index) {
  if (ctx->full) ctx->full->resolvingAgain = true;
  const std::int32_t rc = ResolveProperties(ctx, parse, index);
  if (ctx->full) ctx->full->resolvingAgain = false;
  return rc;
}

std::int32_t AttachFullDrawing(BuildContext* ctx, void* description, std::int32_t kind) {
  FullDrawing* f = ctx->full;
  if (!f || !description || f->owner < 0) return SUCCESS;
  auto* header = static_cast<VectorKernel::ObjectHeader*>(description);
  if (LeftWithoutExtension(ctx, header)) return SUCCESS;
  if (f->attached) {  // prepared (and mapped) for this object already
    header->extension.data = &f->object;
    return SUCCESS;
  }
  ObjectExtension& e = f->object;
  e = f->extension;
  if (kind == VectorKernel::kKindRaster) e.flags = 0;
  if (f->next == ObjectPaints::kFillOnly || f->piece == ObjectPaints::kFillOnly)
    e.pen.style |= VectorKernel::kPenNone;
  if (f->next == ObjectPaints::kStrokeOnly || f->piece == ObjectPaints::kStrokeOnly)
    e.brush.style = VectorKernel::kBrushHollow;
  Bounds box;
  bool measured = false;
  std::int32_t rc =
      PaintObject(ctx, f->paints, &f->objectPaints, description, kind, &e, &box, &measured);
  if (rc != SUCCESS) return rc;
  if ((ctx->markerContent || ctx->symbolContent) && ctx->markerDepth == 0)
    e.flags |= VectorKernel::kExtensionHidden;
  rc = OpacityGroupFor(ctx, f->owner, !f->ownerOwnsOpacity, &e.opacityGroup);
  if (rc == SUCCESS) rc = AttachEffects(ctx, description, kind, box, measured, e);
  if (rc != SUCCESS) return rc;
  header->extension.data = &e;
  f->attached = true;
  return SUCCESS;
}

void MapFullDrawing(BuildContext* ctx, const Matrix& s) {
  FullDrawing* f = ctx->full;
  if (!f || !f->attached) return;
  MapObjectPaints(ctx, &f->object, s);
}

void DetachFullDrawing(BuildContext* ctx, void* description) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  if (description) static_cast<VectorKernel::ObjectHeader*>(description)->extension.data = nullptr;
  f->attached = false;
  f->next = ObjectPaints::kBoth;
}

void SetNextRasterPresentation(BuildContext* ctx, std::int32_t sampling, const double part[4]) {
  FullDrawing* f = ctx->full;
  if (!f) return;
  f->extension.rasterSampling = sampling;
  std::copy(part, part + 4, f->extension.rasterCrop);
}
