// Documents, their handle table, layers and groups, the view, units and the inspection calls.
#include <cmath>
#include <cstring>
#include <mutex>

#include "Internal.h"

namespace VectorKernel {
namespace detail {
namespace {

// Turns a caller's document record into the kernel's own state and manages that state from
// creation to release. InitDocument puts a new state in a shared, locked table and writes the slot
// into the record; StateOf makes the reverse trip at the start of the document calls, and
// FreeDocument empties the slot. Layers and groups are numbered from 1 by position, and references
// to them also carry the document's serial. The inspection calls copy out of the state, so callers
// get values and no pointers into it. The growable array at the end stands apart from documents
// and needs ArrayInit before its first append.
constexpr const char16_t* kModuleName = u"platform/vector";

// Documents live in a table; the record holds the index + 1. A slot also remembers its record,
// so a copied or stale record is not mistaken for a live one. The table is never destroyed,
// because documents may be released during static destruction.
struct HandleTable {
  std::mutex lock;
  // A null entry is a free slot. Slots are reused but not removed, so an index held by a live
  // record stays valid.
  std::vector<DocState*> slots;
  // Holds table indexes, not handles: index 4 here is handle 5 in a record.
  std::vector<std::uint32_t> freeSlots;
  // Starts at 1 so that a zero-filled layer or group reference does not match the first document.
  // Unlike a slot, a serial is not handed back on release, so references to a released document do
  // not match the one that takes over its slot.
  std::uint32_t nextSerial = 1;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// Keeps at most kNameChars - 1 characters, so the target ends in a zero even when the source is
// too long. The rest is filled with zeros, leaving no old characters behind the name. The source
// must not be null.
void CopyName(char16_t (&target)[kNameChars], const char16_t* source) {
  std::size_t i = 0;
  for (; i + 1 < kNameChars && source[i] != 0; ++i) target[i] = source[i];
  for (; i < kNameChars; ++i) target[i] = 0;
}

// Ids are positions plus one, so id 3 is layers[2]. The serial is compared first, because the same
// small id exists in other documents too.
Container* FindLayer(DocState& state, const LayerRef* ref) {
  if (!ref || ref->documentSerial != state.serial) return nullptr;
  if (ref->layerId < 1 || static_cast<std::size_t>(ref->layerId) > state.layers.size())
    return nullptr;
  return &state.layers[ref->layerId - 1];
}

}  // namespace

// Magic and handle are tested before the lock is taken, so a cleared or foreign record is turned
// away without touching the table. A copy of a live record passes those tests and reaches the same
// slot, but the slot's state points back to the original, so the copy gets null. The lock covers
// the lookup alone; callers use the state after it is released.
DocState* StateOf(Document* document) {
  if (!document || document->magic != kDocumentMagic || document->handle == 0) return nullptr;
  HandleTable& table = Handles();
  std::lock_guard guard(table.lock);
  std::uint32_t index = document->handle - 1;
  if (index >= table.slots.size()) return nullptr;
  DocState* state = table.slots[index];
  return state && state->record == document ? state : nullptr;
}

StoredObject* FindObjectById(DocState& state, std::int32_t id) {
  // Tile objects are numbered from kFirstTileObjectId in a list of their own: 0x40000002 is
  // tileObjects[2]. Ordinary ids start at 1, so id 2 is objects[1].
  if (id >= kFirstTileObjectId) {
    const auto at = static_cast<std::size_t>(id - kFirstTileObjectId);
    return at < state.tileObjects.size() ? state.tileObjects[at].get() : nullptr;
  }
  if (id < 1 || static_cast<std::size_t>(id) > state.objects.size()) return nullptr;
  return state.objects[id - 1].get();
}

// A null reference finds nothing. The id alone picks the list, so this serves ordinary and tile
// objects alike.
StoredObject* FindObject(DocState& state, const ObjectRef* ref) {
  return ref ? FindObjectById(state, ref->objectId) : nullptr;
}

Container* FindGroup(DocState& state, const GroupRef* ref) {
  if (!ref || ref->documentSerial != state.serial) return nullptr;
  if (ref->groupId < 1 || static_cast<std::size_t>(ref->groupId) > state.groups.size())
    return nullptr;
  return &state.groups[ref->groupId - 1];
}

void* AllocOut(std::size_t count, std::size_t size, std::int32_t line) {
  // A count of zero still asks for one item, so an empty result does not turn into a request for
  // zero bytes.
  return ImagingKernel::AllocTracked(count == 0 ? 1 : count, size, line, kModuleName);
}

void FreeOut(void* block, std::int32_t line) {
  ImagingKernel::FreeTracked(block, line, kModuleName);
}

// Creates the layer that objects go to when the caller made none.
Container& ActiveLayer(DocState& state) {
  // Zero means no layer was chosen. Layers added through AddLayer do not change that: with two of
  // them and no SetActiveLayer call, this creates layer 3 and makes it active.
  if (state.activeLayer == 0) {
    Container layer;
    layer.id = static_cast<std::int32_t>(state.layers.size()) + 1;
    layer.name[0] = u'0';
    state.layers.push_back(std::move(layer));
    state.activeLayer = state.layers.back().id;
  }
  return state.layers[state.activeLayer - 1];
}

}  // namespace detail

using namespace detail;

namespace {
// Expects a state already taken out of the table, so that no new lookup can reach it. Bitmaps are
// freed first, while the descriptions that hold them still exist; null entries are skipped.
void ReleaseState(DocState* state) {
  for (auto* objects : {&state->objects, &state->tileObjects})
    for (auto& object : *objects) {
      if (object && object->kind() == kKindRaster)
        IgnoreCleanupResult(ImagingKernel::FreeBitmap(&object->as<RasterDesc>().bitmap));
    }
  ImagingKernel::UntrackObject(ImagingKernel::kTrackedObject, state, __LINE__, u"platform/vector");
  delete state;
}
}  // namespace

std::int32_t InitDocument(Document* document) {
  return Guarded([&]() -> std::int32_t {
    if (!document) return ERROR_INV_PARAMETER;
    if (StateOf(document)) IgnoreCleanupResult(FreeDocument(document));  // a record used before
    auto* state = new (std::nothrow) DocState;
    if (!state) return ERROR_NO_MEMORY;
    // Set before the state enters the table, since StateOf compares this pointer with the record
    // it is given.
    state->record = document;
    HandleTable& table = Handles();
    std::uint32_t handle;
    {
      std::lock_guard guard(table.lock);
      state->serial = table.nextSerial++;
      if (!table.freeSlots.empty()) {
        // The free list holds indexes, so one is added to get the handle. In the other branch the
        // size after push_back is already index + 1.
        handle = table.freeSlots.back() + 1;
        table.freeSlots.pop_back();
        table.slots[handle - 1] = state;
      } else {
        table.slots.push_back(state);
        handle = static_cast<std::uint32_t>(table.slots.size());
      }
    }
    ImagingKernel::TrackObject(ImagingKernel::kTrackedObject, state, __LINE__, u"platform/vector");
    // The record is filled in last. Until then it does not resolve to the new state, so a failed
    // allocation leaves it without a live document.
    document->magic = kDocumentMagic;
    document->handle = handle;
    return SUCCESS;
  });
}

std::int32_t FreeDocument(Document* document) {
  DocState* state = StateOf(document);
  // Releasing a null, unused or already released record counts as success, so cleanup code can
  // call this without checking first.
  if (!state) return SUCCESS;
  {
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    // The slot is emptied and offered for reuse under one lock, before the state is deleted.
    // Reversing this would let StateOf read a deleted state. The index comes from the record, so
    // its handle must not be cleared until afterwards.
    table.slots[document->handle - 1] = nullptr;
    table.freeSlots.push_back(document->handle - 1);
  }
  document->magic = 0;
  document->handle = 0;
  ReleaseState(state);
  return SUCCESS;
}

// Shrinks one side of the given size to match the aspect of the page or the drawn extent. With
// aspect 2, 400 by 300 becomes 400 by 200; with aspect 1 it becomes 300 by 300. The size is left
// alone, with SUCCESS, when the mode keeps it, a side is below 1 or there is nothing to measure.
std::int32_t FitRasterSize(Document* document, std::int32_t mode, std::int32_t* width,
                           std::int32_t* height) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !width || !height) return ERROR_INV_PARAMETER;
    if (mode == kFitKeepSize || *width < 1 || *height < 1) return SUCCESS;
    Box box = DrawnBox(*state);
    double w = box.maxX - box.minX, h = box.maxY - box.minY;
    if (state->page) {  // a document shown on a page keeps the page's aspect
      // A page has a size even when nothing is drawn, so the empty flag must not end the call
      // early.
      box.empty = false;
      w = state->page->width;
      h = state->page->height;
    }
    // Written as !(w > 0) so that NaN is caught along with zero and negative sizes before the
    // division. A drawing that is a single straight horizontal or vertical line may have no height
    // or width and then keeps the given size.
    if (box.empty || !(w > 0) || !(h > 0)) return SUCCESS;
    double aspect = w / h;
    // True when the given size is wider than the aspect allows, so the width gives way; otherwise
    // the height does. Rounding could reach 0 for extreme aspects, hence the minimum of 1.
    if (*width > *height * aspect) {
      *width = std::max(1, static_cast<std::int32_t>(std::lround(*height * aspect)));
    } else {
      *height = std::max(1, static_cast<std::int32_t>(std::lround(*width / aspect)));
    }
    return SUCCESS;
  });
}

std::int32_t GetDocumentBounds(Document* document, Point* lower, Point* upper) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !lower || !upper) return ERROR_INV_PARAMETER;
    // The box's empty flag is not passed on: for a document with nothing drawn, the caller gets
    // whatever corners DrawnBox leaves.
    Box box = DrawnBox(*state);
    *lower = ToPoint({box.minX, box.minY});
    *upper = ToPoint({box.maxX, box.maxY});
    return SUCCESS;
  });
}

std::int32_t GetDocumentUnits(Document* document, UnitRecord* units) {
  DocState* state = StateOf(document);
  if (!state || !units) return ERROR_INV_PARAMETER;
  *units = state->units;
  return SUCCESS;
}

std::int32_t SetDocumentUnits(Document* document, const UnitRecord* units) {
  DocState* state = StateOf(document);
  if (!state || !units) return ERROR_INV_PARAMETER;
  state->units = *units;
  return SUCCESS;
}

// The view always fits the drawn extent when drawing; these calls reset what a user could have
// changed (only the pan here) and report success for every live document.
std::int32_t ResetView(Document* document, std::int32_t) {
  DocState* state = StateOf(document);
  if (!state) return ERROR_INV_PARAMETER;
  state->pan = Point{};
  return SUCCESS;
}

std::int32_t ResetZoom(Document* document, std::int32_t) {
  return StateOf(document) ? SUCCESS : ERROR_INV_PARAMETER;
}

std::int32_t ResetCamera(Document* document, std::int32_t, std::int32_t) {
  return StateOf(document) ? SUCCESS : ERROR_INV_PARAMETER;
}

std::int32_t SetPan(Document* document, const Point* pan) {
  DocState* state = StateOf(document);
  // NaN and infinities are refused, and the earlier pan is then kept.
  if (!state || !pan || !std::isfinite(pan->x) || !std::isfinite(pan->y))
    return ERROR_INV_PARAMETER;
  state->pan = *pan;
  return SUCCESS;
}

// Adding a layer does not make it active; pass the returned reference to SetActiveLayer for that.
// The description's size field must match exactly.
std::int32_t AddLayer(Document* document, const LayerDesc* layer, LayerRef* out, std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !layer || !out || layer->size != kLayerDescSize) return ERROR_INV_PARAMETER;
    Container created;
    // The id must be the position plus one, because FindLayer and ActiveLayer index with id - 1.
    // Removing or reordering layers would break references already handed out.
    created.id = static_cast<std::int32_t>(state->layers.size()) + 1;
    CopyName(created.name, layer->name);
    created.visible = layer->visible;
    state->layers.push_back(std::move(created));
    *out = LayerRef{state->layers.back().id, state->serial};
    return SUCCESS;
  });
}

std::int32_t SetActiveLayer(Document* document, const LayerRef* layer) {
  DocState* state = StateOf(document);
  if (!state) return ERROR_INV_PARAMETER;
  Container* found = FindLayer(*state, layer);
  if (!found) return ERROR_INV_PARAMETER;
  state->activeLayer = found->id;
  return SUCCESS;
}

std::int32_t AddGroup(Document* document, const GroupDesc* group, GroupRef* out, std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !group || !out || group->size != kGroupDescSize) return ERROR_INV_PARAMETER;
    Container created;
    // Same numbering rule as for layers, relied on by FindGroup.
    created.id = static_cast<std::int32_t>(state->groups.size()) + 1;
    CopyName(created.name, group->name);
    state->groups.push_back(std::move(created));
    *out = GroupRef{state->groups.back().id, state->serial};
    return SUCCESS;
  });
}

// --- Inspection ---

std::int32_t GetObjectCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->objects.size());
  return SUCCESS;
}

std::int32_t GetLayerCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->layers.size());
  return SUCCESS;
}

// The index counts from 0 while the id in the reference counts from 1, so index 0 gives layer 1.
// Either output may be null when the caller does not want it.
std::int32_t GetLayer(Document* document, std::int32_t index, LayerRef* ref, LayerDesc* out) {
  DocState* state = StateOf(document);
  if (!state || index < 0 || static_cast<std::size_t>(index) >= state->layers.size())
    return ERROR_INV_PARAMETER;
  const Container& layer = state->layers[index];
  if (ref) *ref = LayerRef{layer.id, state->serial};
  if (out) {
    // Cleared first so that fields not set below reach the caller as zero.
    std::memset(out, 0, sizeof(*out));
    out->size = kLayerDescSize;
    std::memcpy(out->name, layer.name, sizeof(out->name));
    out->visible = layer.visible;
  }
  return SUCCESS;
}

std::int32_t GetActiveLayer(Document* document, LayerRef* out) {
  DocState* state = StateOf(document);
  // Having no active layer is an error here; unlike ActiveLayer, this call does not create one.
  if (!state || !out || state->activeLayer == 0) return ERROR_INV_PARAMETER;
  *out = LayerRef{state->activeLayer, state->serial};
  return SUCCESS;
}

std::int32_t GetGroupCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->groups.size());
  return SUCCESS;
}

namespace {
// Reports the full number of ids but writes no more than fit: with 5 ids and a capacity of 3,
// three are copied and *count is 5. A capacity of 0 with a null buffer asks for the number alone,
// so a caller can size its buffer and call again.
[[nodiscard]] std::int32_t CopyIds(const std::vector<std::int32_t>& ids, std::int32_t* out,
                                   std::int32_t capacity, std::int32_t* count) {
  if (!count || capacity < 0 || (capacity > 0 && !out)) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(ids.size());
  for (std::int32_t i = 0; i < capacity && static_cast<std::size_t>(i) < ids.size(); ++i)
    out[i] = ids[i];
  return SUCCESS;
}
}  // namespace

std::int32_t GetGroupMembers(Document* document, const GroupRef* group, std::int32_t* ids,
                             std::int32_t capacity, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state) return ERROR_INV_PARAMETER;
  Container* found = FindGroup(*state, group);
  if (!found) return ERROR_INV_PARAMETER;
  return CopyIds(found->members, ids, capacity, count);
}

std::int32_t GetObjectClip(Document* document, const ObjectRef* object, std::int32_t* ids,
                           std::int32_t capacity, std::int32_t* count) {
  DocState* state = StateOf(document);
  StoredObject* found = state ? FindObject(*state, object) : nullptr;
  if (!found) return ERROR_INV_PARAMETER;
  // Stands in for an object with no clip set (a negative index), which then reports success and a
  // count of 0.
  static const std::vector<std::int32_t> none;
  return CopyIds(found->clipSet < 0 ? none : state->clipSets[found->clipSet], ids, capacity, count);
}

std::int32_t GetObjectLink(Document* document, const ObjectRef* object, LinkRecord* out) {
  DocState* state = StateOf(document);
  StoredObject* found = state ? FindObject(*state, object) : nullptr;
  // An object without a link is reported as an error, and *out is left untouched.
  if (!found || !out || !found->link) return ERROR_INV_PARAMETER;
  *out = *found->link;
  return SUCCESS;
}

// --- Arrays ---

namespace {
constexpr std::int32_t kDefaultGrowth = 16;
}

// Overwrites the whole record without freeing items, so an array that already holds a block must
// go through ArrayFree first. A growth of zero or less selects the default.
std::int32_t ArrayInit(KernelArray* array, std::int32_t itemSize, std::int32_t growth,
                       std::uint32_t tag) {
  if (!array || itemSize <= 0) return ERROR_INV_PARAMETER;
  std::memset(array, 0, sizeof(*array));
  array->tag = tag;
  array->itemSize = itemSize;
  array->growth = growth > 0 ? growth : kDefaultGrowth;
  return SUCCESS;
}

// Returns the index of the new item instead of SUCCESS, so the first append gives 0. The item is
// copied byte by byte, which suits plain records. It must not lie inside the array itself, since
// growing may move the block before the copy is made.
std::int32_t ArrayAppend(KernelArray* array, const void* item, std::int32_t itemSize) {
  if (!array || !item || itemSize != array->itemSize || itemSize <= 0 || array->count < 0)
    return ERROR_INV_PARAMETER;
  if (array->count == INT32_MAX) return ERROR_NO_MEMORY;
  if (array->count >= array->capacity) {
    // Capacity grows by a fixed step: with a growth of 16 it is 16 after the first append and 32
    // after the seventeenth. The sum is made in 64 bits so that it cannot overflow before being
    // capped; since count is below INT32_MAX here, the capped capacity still has room.
    std::int64_t capacity = static_cast<std::int64_t>(array->capacity) + array->growth;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    std::uint64_t bytes =
        static_cast<std::uint64_t>(capacity) * static_cast<std::uint64_t>(itemSize);
    // Checked before the narrowing to size_t, which could cut off the high bits where size_t has
    // 32 bits.
    if (bytes > SIZE_MAX / 2) return ERROR_NO_MEMORY;
    void* grown = ImagingKernel::ReallocTracked(array->items, static_cast<std::size_t>(bytes),
                                                __LINE__, u"platform/vector/Array");
    if (!grown) return ERROR_NO_MEMORY;
    // The array's fields change only once the new block is in hand.
    array->items = grown;
    array->capacity = static_cast<std::int32_t>(capacity);
  }
  std::int32_t index = array->count;
  std::memcpy(
      static_cast<unsigned char*>(array->items) + static_cast<std::size_t>(index) * itemSize, item,
      itemSize);
  array->count = index + 1;
  return index;
}

// Keeps the tag, item size and growth, so the array can be appended to again without another
// ArrayInit. Clearing the pointer and capacity makes the next append start a new block.
std::int32_t ArrayFree(KernelArray* array) {
  if (!array) return ERROR_INV_PARAMETER;
  ImagingKernel::FreeTracked(array->items, __LINE__, u"platform/vector/Array");
  array->items = nullptr;
  array->count = 0;
  array->capacity = 0;
  return SUCCESS;
}

}  // namespace VectorKernel
