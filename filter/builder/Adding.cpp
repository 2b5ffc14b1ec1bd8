// The adding rules every builder shares, and the object index.
#include <algorithm>
#include <string>

#include "base/Tracked.h"
#include "builder/BuildContext.h"
#include "builder/FullDrawing.h"
#include "builder/GroupScope.h"
#include "builder/Shapes.h"
#include "svg/HostRecords.h"
#include "svg/LoadBudget.h"

namespace {
// Carries each built object from a finished description to its place in the document.
// AddBuiltObject and AddBuiltPath choose between layer and current group, then AddAndRecord
// charges the load's budget, has AddWithFullDrawing hand the description to the kernel, and
// records which element the object came from. With full drawing, every successful add that is not
// for a tile also passes through NoteDrawingOrder, which collects ids in the context until
// FinishDrawingOrder and FinishLayerOrders give them to the kernel. AllocElementObjects has to
// succeed before the first add, because AddAndRecord writes into that table.
constexpr const char16_t* kModuleName = u"Common/Vector/Adding";

// Paths built as children of a clipPath, counted over the module's life, and the count when the
// last path was added: a path added after the count grew goes to the layer. One count per thread,
// so loads on other threads neither race on it nor change where this thread's paths go.
thread_local std::int32_t gClipChildPaths = 0;
thread_local std::int32_t gClipChildPathsAtLastAdd = 0;

constexpr std::int64_t kPixelsPerPoint = 8;
constexpr std::uint32_t kDrawingOrderTag = 0xD0D0D0D0;
constexpr std::int32_t kDrawingOrderGrowth = 1000;

// The group of the outermost open scope, whose instance stands in the layer.
const VectorKernel::GroupRef* OutermostGroup(const BuildContext* ctx) {
  // The result points into the scope itself, so it is good only while that scope stays open; null
  // means no scope is open.
  const GroupScope* scope = ctx->currentScope;
  while (scope && scope->enclosing) scope = scope->enclosing;
  return scope ? &scope->group : nullptr;
}

// Points an object holds beside its fixed description (a raster's pixels counted as points of
// the same size): what makes one object larger than another.
std::int64_t PointsOf(std::int32_t kind, const void* description) {
  switch (kind) {
    case VectorKernel::kKindPolyline:
      return static_cast<const VectorKernel::PolylineDesc*>(description)->count;
    case VectorKernel::kKindPolygon:
      return static_cast<const VectorKernel::PolygonDesc*>(description)->count;
    case VectorKernel::kKindPath:
      return static_cast<const VectorKernel::PathDesc*>(description)->count;
    case VectorKernel::kKindRaster: {
      // Eight pixels of four bytes hold about as much as one point.
      const auto& bitmap = static_cast<const VectorKernel::RasterDesc*>(description)->bitmap;
      // The width is widened to 64 bits before the product, so large bitmaps do not overflow, and
      // a negative side counts as 0. A raster of 1920 x 1080 is 2,073,600 pixels and counts as
      // 259,200 points.
      return std::int64_t{bitmap.width > 0 ? bitmap.width : 0} *
             (bitmap.height > 0 ? bitmap.height : 0) / kPixelsPerPoint;
    }
    case VectorKernel::kKindText: {
      const char16_t* text = static_cast<const VectorKernel::TextDesc*>(description)->text;
      // Counts UTF-16 units up to the terminator, so a character outside the basic plane counts
      // twice.
      return text ? static_cast<std::int64_t>(std::char_traits<char16_t>::length(text)) : 0;
    }
    default:
      return 0;
  }
}

// The budget is charged before the kernel sees the description, so an object that exceeds it never
// enters the document. A failure while recording comes later: the object then already stands in
// the document and `out` is filled, although an error is returned.
[[nodiscard]] std::int32_t AddAndRecord(BuildContext* ctx, bool toLayer, std::int32_t kind,
                                        void* description, std::int32_t elementIndex,
                                        VectorKernel::ObjectRef* out) {
  static_cast<VectorKernel::ObjectHeader*>(description)->startMarker = ctx->startMarker;
  VectorKernel::ObjectRef ref{};
  std::int32_t rc = ChargeObject(ctx, kind, description);
  if (rc == SUCCESS) rc = AddWithFullDrawing(ctx, toLayer, kind, description, &ref);
  if (rc != SUCCESS) return rc;
  if (out) *out = ref;
  const std::int32_t item[2] = {elementIndex, ref.objectId};
  rc = VectorKernel::ArrayAppend(&ctx->objectIndex, item, sizeof(item));
  // ArrayAppend reports failure by a negative result, so other values must not be compared with
  // SUCCESS.
  if (rc < 0) return rc;
  // The first object of an element wins: if element 5 yields objects 12 and 13, the table keeps 12
  // while the object index holds both pairs. An index outside the table, such as -1, gets only the
  // pair.
  if (elementIndex >= 0 && elementIndex < ctx->parse->elementCount &&
      ctx->elementObjects[elementIndex] == 0)
    ctx->elementObjects[elementIndex] = ref.objectId;
  NoteObject(ctx, elementIndex, ref.objectId);
  return SUCCESS;
}
}  // namespace

// Tells a host that asked where objects come from which element `objectId` was made for (the
// host's own drawing only, not an SVG drawing shown as an image).
void NoteObject(const BuildContext* ctx, std::int32_t elementIndex, std::int32_t objectId) {
  const FilterOptions* options = ctx->info   ? &ctx->info->options
                                 : ctx->load ? &ctx->load->options
                                             : nullptr;
  if (!options || !options->elementNotes || (ctx->parse && ctx->parse->imageChain)) return;
  // `notedUse` is stored one higher than the index so that 0 can mean no use: 8 stands for element
  // 7.
  const std::int32_t drawnFor = ctx->notedUse > 0 ? ctx->notedUse - 1 : elementIndex;
  const ElementNote note{drawnFor, -1, objectId, 0, "", ""};
  options->elementNotes(options->diagnosticsContext, &note);
}

void CountClipChildPath() { ++gClipChildPaths; }

// The full-drawing extension is attached just for the kernel call. A tile or drawing-only object
// goes to AddTileObject whatever `toLayer` says.
std::int32_t AddWithFullDrawing(BuildContext* ctx, bool toLayer, std::int32_t kind,
                                void* description, VectorKernel::ObjectRef* ref) {
  std::int32_t rc = AttachFullDrawing(ctx, description, kind);
  if (rc == SUCCESS)
    rc = ctx->tileOnly || ctx->drawingOnly
             ? VectorKernel::AddTileObject(ctx->document, kind, description, ref)
         : toLayer ? VectorKernel::AddObject(ctx->document, nullptr, kind, description, ref)
                   : VectorKernel::AddObjectToGroup(ctx->document, &ctx->currentGroup, kind,
                                                    description, ref);
  // Runs on failure too, so the caller gets its description back without the extension whether or
  // not the add worked.
  DetachFullDrawing(ctx, description);
  // Objects of a tile take no place in a drawing order; drawing-only ones do, since the orders are
  // what places them.
  if (rc == SUCCESS && !ctx->tileOnly) rc = NoteDrawingOrder(ctx, toLayer, *ref);
  return rc;
}

std::int32_t AppendItem(VectorKernel::KernelArray* array, bool* made, const void* item,
                        std::int32_t size) {
  // The array is made with its first item, and the flag is set only once ArrayInit succeeded, so
  // FreeDrawingOrder never frees an array that was not made.
  if (!*made) {
    const std::int32_t rc =
        VectorKernel::ArrayInit(array, size, kDrawingOrderGrowth, kDrawingOrderTag);
    if (rc != SUCCESS) return rc;
    *made = true;
  }
  const std::int32_t rc = VectorKernel::ArrayAppend(array, item, size);
  return rc < 0 ? rc : SUCCESS;
}

std::int32_t NoteDrawingOrder(BuildContext* ctx, bool toLayer, const VectorKernel::ObjectRef& ref) {
  // Id 0 stands for no object, so there is nothing to place.
  if (!ctx->full || ref.objectId == 0) return SUCCESS;
  const bool drawingOnly = ctx->drawingOnly != 0;
  const VectorKernel::GroupRef* outermost = ctx->inGroup ? OutermostGroup(ctx) : nullptr;
  if (!outermost || outermost->groupId == 0) {
    if (!toLayer && !drawingOnly) return SUCCESS;
    // A drawing-only object was not added to a layer, so it is filed under the layer that is
    // current now; others name the layer that holds them.
    const std::int32_t item[2] = {drawingOnly ? ctx->currentLayer.layerId : ref.containerId,
                                  ref.objectId};
    const std::int32_t rc = AppendItem(&ctx->layerOrder, &ctx->layerOrderMade, item, sizeof(item));
    if (rc == SUCCESS && drawingOnly) ++ctx->drawingOnlyInLayers;
    return rc;
  }
  // Members of groups inside the outermost are drawn through their own group's instance.
  const bool member =
      ref.containerKind == VectorKernel::kContainerGroup && ref.containerId == outermost->groupId;
  if (!toLayer && !member && !drawingOnly) return SUCCESS;
  const std::int32_t rc =
      AppendItem(&ctx->drawingOrder, &ctx->drawingOrderMade, &ref.objectId, sizeof(std::int32_t));
  // Counts the entries that the group's own member order lacks. FinishDrawingOrder hands over an
  // explicit order only when there is at least one.
  if (rc == SUCCESS && (toLayer || drawingOnly)) ++ctx->layerObjectsInOrder;
  return rc;
}

std::int32_t FinishLayerOrders(BuildContext* ctx) {
  // Without drawing-only objects the layers need no explicit order.
  if (!ctx->layerOrderMade || ctx->drawingOnlyInLayers == 0) return SUCCESS;
  const auto* items = static_cast<const std::int32_t*>(ctx->layerOrder.items);
  const std::int32_t count = ctx->layerOrder.count;
  // One scratch block serves all layers, since no layer can have more ids than there are items. It
  // is freed on each return below.
  svg::TrackedBlock<std::int32_t> ids(
      static_cast<std::int32_t*>(SVG_ALLOC(count > 0 ? count : 1, sizeof(std::int32_t))),
      kModuleName);
  if (!ids) return ERROR_NO_MEMORY;
  std::int32_t lastLayer = 0;
  for (std::int32_t i = 0; i < count; ++i) lastLayer = std::max(lastLayer, items[2 * i]);
  // Each layer takes one pass over all items, which keeps add order within it: {1, 4}, {2, 5}, {1,
  // 6} gives layer 1 the order 4, 6 and layer 2 the order 5. Items with a layer id below 1 are
  // passed over.
  for (std::int32_t layer = 1; layer <= lastLayer; ++layer) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < count; ++i)
      if (items[2 * i] == layer) ids.get()[n++] = items[2 * i + 1];
    if (n == 0) continue;
    const VectorKernel::LayerRef ref{layer, ctx->currentLayer.documentSerial};
    const std::int32_t rc = VectorKernel::SetLayerDrawingOrder(ctx->document, &ref, ids.get(), n);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

std::int32_t FinishDrawingOrder(BuildContext* ctx, const VectorKernel::GroupRef* group) {
  std::int32_t rc = SUCCESS;
  // Without objects of the layer the order is the group's own.
  if (group && ctx->drawingOrderMade && ctx->layerObjectsInOrder > 0)
    rc = VectorKernel::SetGroupDrawingOrder(
        ctx->document, group, static_cast<const std::int32_t*>(ctx->drawingOrder.items),
        ctx->drawingOrder.count);
  // Emptied even when there is no group or the kernel call failed, so the next outermost group
  // does not inherit these ids. The block is kept for reuse.
  if (ctx->drawingOrderMade) ctx->drawingOrder.count = 0;
  ctx->layerObjectsInOrder = 0;
  return rc;
}

void FreeDrawingOrder(BuildContext* ctx) {
  if (ctx->drawingOrderMade) IgnoreCleanupResult(VectorKernel::ArrayFree(&ctx->drawingOrder));
  if (ctx->layerOrderMade) IgnoreCleanupResult(VectorKernel::ArrayFree(&ctx->layerOrder));
  // With the flags cleared, a second call frees nothing and a later AppendItem makes the array
  // anew.
  ctx->drawingOrderMade = false;
  ctx->layerOrderMade = false;
  ctx->layerObjectsInOrder = 0;
}

std::int32_t ChargeObject(BuildContext* ctx, std::int32_t kind, const void* description) {
  svg::LoadBudget* budget = ctx->parse ? ctx->parse->budget : nullptr;
  // The deadline is checked first, so a load that ran out of time stops at its next object,
  // however small.
  const std::int32_t rc = svg::CheckDeadline(budget);
  if (rc != SUCCESS) return rc;
  return svg::ChargeObject(budget, description ? PointsOf(kind, description) : 0);
}

std::int32_t BudgetStop(BuildContext* ctx) {
  return svg::CheckDeadline(ctx->parse ? ctx->parse->budget : nullptr);
}

std::int32_t AddBuiltObject(BuildContext* ctx, std::int32_t kind, void* description,
                            std::int32_t elementIndex, VectorKernel::ObjectRef* out) {
  const bool toLayer = !ctx->inGroup || ctx->insideLink || ctx->clipPending;
  return AddAndRecord(ctx, toLayer, kind, description, elementIndex, out);
}

std::int32_t AddBuiltPath(BuildContext* ctx, std::int32_t kind, void* description,
                          std::int32_t elementIndex, VectorKernel::ObjectRef* out) {
  // Compared and brought up to date before the add, so one counted clip child diverts just the
  // next path: with counts 3 and 2 the path goes to the layer, and the following one sees 3 and 3
  // and may join the group.
  const bool clipChildCounted = gClipChildPaths != gClipChildPathsAtLastAdd;
  gClipChildPathsAtLastAdd = gClipChildPaths;
  const bool toLayer = !ctx->inGroup || ctx->insideLink || clipChildCounted;
  return AddAndRecord(ctx, toLayer, kind, description, elementIndex, out);
}

std::int32_t FindObjectOfElement(const BuildContext* ctx, std::int32_t index) {
  if (index < 0 || index >= ctx->parse->elementCount) return -1;
  const std::int32_t id = ctx->elementObjects[index];
  // The table marks an element without an object by 0, which callers see as -1.
  return id > 0 ? id : -1;
}

std::int32_t AllocElementObjects(BuildContext* ctx) {
  const std::int32_t n = ctx->parse->elementCount;
  // At least one slot is requested, so null means failure and not an empty table. The zero fill
  // marks every element as having no object yet.
  ctx->elementObjects = svg::AllocZeroed<std::int32_t>(n > 0 ? n : 1, __LINE__, kModuleName);
  return ctx->elementObjects ? SUCCESS : ERROR_NO_MEMORY;
}

void FreeElementObjects(BuildContext* ctx) {
  SVG_FREE(ctx->elementObjects);
  ctx->elementObjects = nullptr;
}
