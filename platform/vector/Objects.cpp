// Objects: adding deep copies, handing out copies, links, transforms, enumeration, clip state,
// conversions, pens and brushes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Internal.h"

namespace VectorKernel {

using namespace detail;

namespace {

// Reads only the point array and its count, and yields null and 0 for a kind that has none, so
// callers can treat every kind alike. The casts trust `kind`, so it must already match the
// description, as ValidateDescription makes sure before its call.
const Point* PointsOf(const void* description, std::int32_t kind, std::int32_t* count) {
  switch (kind) {
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline: {
      auto& d = *static_cast<const PolylineDesc*>(description);
      *count = d.count;
      return d.points;
    }
    case kKindPolygon: {
      auto& d = *static_cast<const PolygonDesc*>(description);
      *count = d.count;
      return d.points;
    }
    case kKindPath: {
      auto& d = *static_cast<const PathDesc*>(description);
      *count = d.count;
      return d.points;
    }
    default:
      *count = 0;
      return nullptr;
  }
}

// Nulls the pointers without freeing anything. It serves both after a byte copy, where the
// addresses still belong to someone else, and after FreeObjectData has released them. Counts and a
// raster's pixel store are left alone.
void ClearPointers(void* description, std::int32_t kind) {
  static_cast<ObjectHeader*>(description)->extension.data = nullptr;
  switch (kind) {
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline:
      static_cast<PolylineDesc*>(description)->points = nullptr;
      break;
    case kKindPolygon:
      static_cast<PolygonDesc*>(description)->points = nullptr;
      break;
    case kKindPath:
      static_cast<PathDesc*>(description)->points = nullptr;
      static_cast<PathDesc*>(description)->types = nullptr;
      break;
    case kKindText:
      static_cast<TextDesc*>(description)->text = nullptr;
      break;
    default:
      break;
  }
}

bool HasPixels(const ImagingKernel::BitmapRecord& bitmap) {
  return bitmap.magic == ImagingKernel::kBitmapMagic && bitmap.pixelStore != 0;
}

// A copy of `source` with its own pixels; a record without pixels is copied as it is.
[[nodiscard]] std::int32_t CopyBitmapRecord(ImagingKernel::BitmapRecord& target,
                                            const ImagingKernel::BitmapRecord& source) {
  // A record whose magic does not match also lands here, so the store handle is zeroed even if it
  // was not zero. Otherwise two records would name the same store.
  if (!HasPixels(source)) {
    target = source;
    target.pixelStore = 0;
    return SUCCESS;
  }
  // The target may still hold a byte copy of the source, including its store handle, so it is
  // wiped before CopyBitmap fills it.
  std::memset(&target, 0, sizeof(target));
  std::int32_t result =
      ImagingKernel::CopyBitmap(&target, &source, ImagingKernel::kBitmapRecordSize);
  // Every copy failure is reported as lack of memory, whatever code CopyBitmap gave.
  return result == SUCCESS ? SUCCESS : ERROR_NO_MEMORY;
}

// Maps pixel coordinates to document coordinates, with pixel (0,0) at `first` and (width,height)
// at `second`. With width 200, first.x 1 and second.x 5, sx is 0.02 and pixel column 100 falls on
// x = 3. A size of zero or less counts as 1, which avoids dividing by zero.
Affine PlacementFromCorners(const RasterDesc& raster) {
  double w = raster.bitmap.width > 0 ? raster.bitmap.width : 1;
  double h = raster.bitmap.height > 0 ? raster.bitmap.height : 1;
  double sx = (raster.second.x - raster.first.x) / w;
  double sy = (raster.second.y - raster.first.y) / h;
  return Affine{sx, 0, 0, sy, raster.first.x, raster.first.y};
}

// Checks run from general to specific: the kind-specific casts further down are valid only once
// the header's kind and size agree with `kind`. The opacity group number is left to the callers,
// because checking it needs the document.
[[nodiscard]] std::int32_t ValidateDescription(std::int32_t kind, const void* description) {
  if (!description) return ERROR_INV_PARAMETER;
  auto& header = *static_cast<const ObjectHeader*>(description);
  std::int32_t size = ExpectedDescSize(kind);
  // An expected size of 0 marks a kind that cannot be stored.
  if (size == 0 || header.kind != kind || header.size != size) return ERROR_INV_PARAMETER;
  std::int32_t count = 0;
  const Point* points = PointsOf(description, kind, &count);
  // Null points are accepted with a count of 0, but not with a positive count. For kinds without a
  // point array PointsOf reports 0, so they pass.
  if (count < 0 || (count > 0 && !points)) return ERROR_INV_PARAMETER;
  if (kind == kKindPath && count > 0 && !static_cast<const PathDesc*>(description)->types)
    return ERROR_INV_PARAMETER;
  if (header.extension.data) return ValidateExtension(*header.extension.data);
  return SUCCESS;
}

// A stored deep copy of a validated description.
[[nodiscard]] std::int32_t MakeStoredObject(std::int32_t kind, const void* description,
                                            std::unique_ptr<StoredObject>& out) {
  auto object = std::unique_ptr<StoredObject>(new (std::nothrow) StoredObject);
  if (!object) return ERROR_NO_MEMORY;
  std::int32_t size = ExpectedDescSize(kind);
  // The storage is sized by kind, since each kind has its own description struct behind the common
  // header.
  object->desc.reset(std::malloc(size));
  if (!object->desc) return ERROR_NO_MEMORY;
  std::memcpy(object->desc.get(), description, size);
  // The byte copy still holds the caller's addresses. They are dropped here, and the data goes
  // into the object's own vectors and string, so the caller may free its arrays after the add.
  // PointsOf below therefore reads the caller's description, not the copy.
  ClearPointers(object->desc.get(), kind);
  std::int32_t count = 0;
  const Point* points = PointsOf(description, kind, &count);
  if (count > 0) object->points.assign(points, points + count);
  if (kind == kKindPath && count > 0) {
    const std::uint8_t* types = static_cast<const PathDesc*>(description)->types;
    object->types.assign(types, types + count);
  }
  if (kind == kKindText) {
    const char16_t* text = static_cast<const TextDesc*>(description)->text;
    // The text is read up to its terminating zero. A null pointer is accepted and leaves the
    // stored text empty.
    if (text) object->text = text;
  }
  if (kind == kKindRaster) {
    auto& source = *static_cast<const RasterDesc*>(description);
    auto& raster = object->as<RasterDesc>();
    // Until this call the stored record carries the caller's store handle from the byte copy; a
    // failure zeroes it so that the discarded object names no pixels.
    std::int32_t result = CopyBitmapRecord(raster.bitmap, source.bitmap);
    if (result != SUCCESS) {
      raster.bitmap.pixelStore = 0;
      return result;
    }
    // From here on the placement, not the two stored corners, says where the raster lies;
    // NativeData computes the corners back from it.
    object->rasterPlacement = PlacementFromCorners(source);
  }
  const ObjectExtension* extension = static_cast<const ObjectHeader*>(description)->extension.data;
  if (extension) {
    std::int32_t result = CopyExtensionIn(*extension, object->extension);
    if (result != SUCCESS) {
      // The raster's pixels have already been copied by now, so a failing extension copy has to
      // release them before the object is dropped.
      if (kind == kKindRaster)
        IgnoreCleanupResult(ImagingKernel::FreeBitmap(&object->as<RasterDesc>().bitmap));
      return result;
    }
  }
  // `out` is filled only when everything succeeded, so callers never see a half-built object.
  out = std::move(object);
  return SUCCESS;
}

// The clip paths added after `serial`, as a clip set (reused while nothing changed).
std::int32_t ClipSetSince(DocState& state, std::int32_t serial) {
  // The binary search needs ascending ids, which holds because ids grow with each added object and
  // clip paths are appended as they arrive. With ids 3, 7, 9 and serial 3 the set becomes 7, 9. A
  // result of -1 means no clip path was added since.
  auto first = std::upper_bound(state.clipPathIds.begin(), state.clipPathIds.end(), serial);
  if (first == state.clipPathIds.end()) return -1;
  // The same start and the same number of clip paths give the same set, so a run of objects under
  // one clip shares a single index instead of adding a set for each.
  if (state.lastClipSet >= 0 && state.lastClipFrom == serial &&
      state.lastClipCount == state.clipPathIds.size())
    return state.lastClipSet;
  // Sets are appended and not changed in place, because stored objects refer to them by index.
  state.clipSets.emplace_back(first, state.clipPathIds.end());
  state.lastClipSet = static_cast<std::int32_t>(state.clipSets.size()) - 1;
  state.lastClipFrom = serial;
  state.lastClipCount = state.clipPathIds.size();
  return state.lastClipSet;
}

// Clip bookkeeping for a newly added object.
void RecordClip(DocState& state, StoredObject& object) {
  bool clipPath = object.kind() == kKindPath && (object.attributes() & kAttrClipPath);
  if (clipPath) {
    // Ending the clip also drops the mark; otherwise the next object would gather the older clip
    // paths again. Objects added earlier keep the set they were given.
    if (object.points.empty()) {  // the empty clip path ends clipping
      state.activeClip = -1;
      state.hasMark = false;
    } else {
      // The path only joins the list here. It takes effect when a later object, or SetClipState,
      // asks for the set, so several clip paths in a row end up in one set.
      state.clipPathIds.push_back(object.id);
    }
    return;
  }
  // A group instance neither receives a clip set here nor changes the clip state for the objects
  // after it.
  if (object.kind() == kKindGroupInstance) return;
  // With a mark set, the clip is worked out when the next ordinary object arrives. If no clip path
  // was added since the mark, the clip already active stays in force.
  if (state.hasMark) {
    std::int32_t set = ClipSetSince(state, state.markSerial);
    if (set >= 0) state.activeClip = set;
  }
  object.clipSet = state.activeClip;
}

// Shared path for layers and groups. Everything that can be refused is checked before the clip
// state, the container or the object list changes, so a rejected description leaves no trace in
// the document.
[[nodiscard]] std::int32_t AddToContainer(DocState& state, Container& container,
                                          std::int32_t containerKind, std::int32_t kind,
                                          const void* description, ObjectRef* out) {
  std::int32_t result = ValidateDescription(kind, description);
  if (result != SUCCESS) return result;
  const ObjectExtension* extension = static_cast<const ObjectHeader*>(description)->extension.data;
  // Group numbers up to the number of groups pass, 0 included. With 2 groups, 0, 1 and 2 are
  // accepted and 3 is not; a negative number turns into a huge unsigned value and is refused too.
  if (extension && static_cast<std::size_t>(extension->opacityGroup) > state.opacityGroups.size())
    return ERROR_INV_PARAMETER;
  // Ids are 32-bit and one more than the index, so the list must stop before the next id would
  // overflow.
  if (state.objects.size() >= INT32_MAX - 1) return ERROR_NO_MEMORY;
  std::unique_ptr<StoredObject> object;
  result = MakeStoredObject(kind, description, object);
  if (result != SUCCESS) return result;
  // The id is the position in `objects` plus one, so the first object gets 1 and 0 stays free to
  // mean none. GetClipState relies on this when it uses the object count as a serial.
  object->id = static_cast<std::int32_t>(state.objects.size()) + 1;
  object->containerKind = containerKind;
  object->containerId = container.id;
  // The id must be set before this call, because a clip path is recorded by its id.
  RecordClip(state, *object);
  // The reference is built before the object is moved into the list, as the local pointer is empty
  // afterwards.
  ObjectRef ref{containerKind, container.id, object->id};
  container.members.push_back(object->id);
  state.objects.push_back(std::move(object));
  if (out) *out = ref;
  return SUCCESS;
}

// The result points into the stored description and lasts only as long as the object does. Null
// means the kind has no pen field, which differs from a pen whose style draws nothing.
const Pen* PenOf(const StoredObject& object) {
  switch (object.kind()) {
    case kKindPoint:
      return &object.as<PointDesc>().pen;
    case kKindLine:
      return &object.as<LineDesc>().pen;
    case kKindRectangle:
      return &object.as<RectDesc>().pen;
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline:
      return &object.as<PolylineDesc>().pen;
    case kKindPolygon:
      return &object.as<PolygonDesc>().pen;
    case kKindEllipse:
      return &object.as<EllipseDesc>().pen;
    case kKindCircle:
      return &object.as<CircleDesc>().pen;
    case kKindCircularArc:
    case kKindArc:
      return &object.as<ArcDesc>().pen;
    case kKindChord:
    case kKindPie:
      return &object.as<ChordDesc>().pen;
    case kKindPath:
      return &object.as<PathDesc>().pen;
    case kKindText:
      return &object.as<TextDesc>().pen;
    default:
      return nullptr;
  }
}

// Lines, arcs, points and the polyline family give null because their descriptions hold no brush;
// PathFormData then puts a hollow brush in its place.
const Brush* BrushOf(const StoredObject& object) {
  switch (object.kind()) {
    case kKindRectangle:
      return &object.as<RectDesc>().brush;
    case kKindPolygon:
      return &object.as<PolygonDesc>().brush;
    case kKindEllipse:
      return &object.as<EllipseDesc>().brush;
    case kKindCircle:
      return &object.as<CircleDesc>().brush;
    case kKindChord:
    case kKindPie:
      return &object.as<ChordDesc>().brush;
    case kKindPath:
      return &object.as<PathDesc>().brush;
    case kKindText:
      return &object.as<TextDesc>().brush;
    default:
      return nullptr;
  }
}

// Tracked copies of the arrays (null when empty). The results are assigned to the packed
// description fields by the caller; no pointer into a packed record is ever taken.
struct OutArrays {
  Point* points = nullptr;
  std::uint8_t* types = nullptr;
  bool ok = true;
};

// All or nothing: if either allocation fails, the other is released and `ok` is false. An empty
// source is a success with null pointers, so callers must test `ok` and not the pointers. Pass
// null `types` for kinds that have only points.
OutArrays CopyOutArrays(const std::vector<Point>& source, const std::vector<std::uint8_t>* types) {
  OutArrays out;
  if (source.empty()) return out;
  out.points = static_cast<Point*>(AllocOut(source.size(), sizeof(Point), __LINE__));
  if (out.points) std::memcpy(out.points, source.data(), source.size() * sizeof(Point));
  if (types) {
    out.types = static_cast<std::uint8_t*>(AllocOut(types->size(), 1, __LINE__));
    if (out.types) std::memcpy(out.types, types->data(), types->size());
  }
  if (!out.points || (types && !out.types)) {
    FreeOut(out.points, __LINE__);
    FreeOut(out.types, __LINE__);
    return OutArrays{nullptr, nullptr, false};
  }
  return out;
}

// Writes the description in its own kind, with fresh copies of all it points to. The caller owns
// these and gives them back through FreeObjectData.
[[nodiscard]] std::int32_t NativeData(const StoredObject& object, void* out) {
  std::int32_t kind = object.kind();
  // `out` must have room for the full description of this kind. The array, text and extension
  // pointers arrive as null, because MakeStoredObject cleared them.
  std::memcpy(out, object.desc.get(), object.header().size);
  bool ok = true;
  switch (kind) {
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline: {
      auto* polyline = static_cast<PolylineDesc*>(out);
      OutArrays arrays = CopyOutArrays(object.points, nullptr);
      // The count is taken from the stored vector so that it agrees with the array handed out.
      polyline->count = static_cast<std::int32_t>(object.points.size());
      polyline->points = arrays.points;
      ok = arrays.ok;
      break;
    }
    case kKindPolygon: {
      auto* polygon = static_cast<PolygonDesc*>(out);
      OutArrays arrays = CopyOutArrays(object.points, nullptr);
      polygon->count = static_cast<std::int32_t>(object.points.size());
      polygon->points = arrays.points;
      ok = arrays.ok;
      break;
    }
    case kKindPath: {
      auto* path = static_cast<PathDesc*>(out);
      OutArrays arrays = CopyOutArrays(object.points, &object.types);
      path->count = static_cast<std::int32_t>(object.points.size());
      path->points = arrays.points;
      path->types = arrays.types;
      ok = arrays.ok;
      break;
    }
    case kKindText: {
      auto* text = static_cast<TextDesc*>(out);
      // One unit more than the text is long, for the terminating zero: a text of 2 units takes 3,
      // and an empty text still yields a valid string.
      text->text =
          static_cast<char16_t*>(AllocOut(object.text.size() + 1, sizeof(char16_t), __LINE__));
      ok = text->text != nullptr;
      if (ok)
        std::memcpy(text->text, object.text.c_str(), (object.text.size() + 1) * sizeof(char16_t));
      break;
    }
    case kKindRaster: {
      auto* raster = static_cast<RasterDesc*>(out);
      const auto& bitmap = object.as<RasterDesc>().bitmap;
      // Uses the same fallback of 1 as PlacementFromCorners, so a raster without a size gives back
      // the corners it came with.
      double w = bitmap.width > 0 ? bitmap.width : 1, h = bitmap.height > 0 ? bitmap.height : 1;
      // The corners are the images of pixel (0,0) and pixel (w,h) under the current placement, so
      // a changed placement shows up in the data handed out.
      raster->first = ToPoint(object.rasterPlacement.Apply({0, 0}));
      raster->second = ToPoint(object.rasterPlacement.Apply({w, h}));
      if (CopyBitmapRecord(raster->bitmap, bitmap) != SUCCESS) {
        // The byte copy above brought in the stored object's own store handle. The record is wiped
        // so that the caller cannot free the document's pixels through it.
        std::memset(&raster->bitmap, 0, sizeof(raster->bitmap));
        ok = false;
      }
      break;
    }
    default:
      break;
  }
  // The extension comes last and only after the kind's own data succeeded, so one call to
  // FreeObjectData can undo everything if this copy fails.
  if (ok && object.extension) {
    ObjectExtension* extension = CopyExtensionOut(*object.extension);
    static_cast<ObjectHeader*>(out)->extension.data = extension;
    if (!extension) {
      IgnoreCleanupResult(FreeObjectData(kind, out));
      return ERROR_NO_MEMORY;
    }
  }
  // Nothing is left to free here: the failed step has already released or wiped its own part, and
  // the extension was not yet copied.
  if (!ok) {
    ClearPointers(out, kind);
    return ERROR_NO_MEMORY;
  }
  return SUCCESS;
}

// Describes an object of another kind as a path with the same pen, brush, attributes and
// extension. The arrays belong to the caller, as with NativeData.
[[nodiscard]] std::int32_t PathFormData(const StoredObject& object, void* out) {
  auto* path = static_cast<PathDesc*>(out);
  std::memset(path, 0, sizeof(*path));
  // The header is copied for its attributes and other common fields; size, kind and extension
  // pointer are then replaced, since they describe the stored form and not the path.
  std::memcpy(&path->header, object.desc.get(), kObjectHeaderSize);
  path->header.size = kPathDescSize;
  path->header.extension.data = nullptr;
  Outline outline;
  // An object without an outline is not an error. The caller gets SUCCESS and must look at the
  // kind, with count 0 and null arrays from the clearing above.
  if (!OutlineOf(object, outline)) {
    path->header.kind = kKindNoOutline;
    return SUCCESS;
  }
  path->header.kind = kKindPath;
  // A polygon keeps its fill rule in a field that the path description receives as an attribute
  // bit, so it has to be carried over or overlapping areas would fill differently.
  if (object.kind() == kKindPolygon && object.as<PolygonDesc>().fillMode == kFillAlternate)
    path->header.attributes |= kAttrEvenOdd;
  const Pen* pen = PenOf(object);
  if (pen) {
    path->pen = *pen;
  } else {
    // The size is filled in even for the absent pen, so that the record is well formed when the
    // description is passed back in.
    path->pen.size = kPenSize;
    path->pen.style = kPenNone;
  }
  const Brush* brush = BrushOf(object);
  path->brush = brush ? *brush : HollowBrush();
  PathData data;
  if (OutlineToPathData(outline, &data) != SUCCESS) return ERROR_NO_MEMORY;
  // Ownership of both arrays moves from `data` to the description, so `data` must not be freed as
  // well.
  path->count = data.count;
  path->points = data.points;
  path->types = data.types;
  if (object.extension) {
    path->header.extension.data = CopyExtensionOut(*object.extension);
    if (!path->header.extension.data) {
      // The header already says path at this point, so this releases the two arrays just taken
      // over.
      IgnoreCleanupResult(FreeObjectData(kKindPath, path));
      return ERROR_NO_MEMORY;
    }
  }
  return SUCCESS;
}

// Looks the state up again from the document instead of touching the old pointer, which may be
// gone after a callback. The serial tells apart another document that now answers to the same
// handle.
bool LiveDuringCallback(Document* document, std::uint32_t serial) {
  DocState* state = StateOf(document);
  return state && state->serial == serial;
}

}  // namespace

// Only the header is written; the fields behind it keep whatever they held. The caller still has
// to set them, along with the kind and size that ValidateDescription compares.
std::int32_t InitObjectData(void* description) {
  if (!description) return ERROR_INV_PARAMETER;
  ObjectHeader header{};
  header.startMarker = kNoStartMarker;
  std::memcpy(description, &header, sizeof(header));
  return SUCCESS;
}

std::int32_t AddObject(Document* document, const LayerRef* layer, std::int32_t kind,
                       const void* description, ObjectRef* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state) return ERROR_INV_PARAMETER;
    Container* target;
    // No layer, or layer id 0, means the active layer.
    if (!layer || layer->layerId == 0) {
      target = &ActiveLayer(*state);
    } else {
      // The serial rejects a reference taken from another document. Layer ids start at 1, so with
      // 3 layers the ids 1 to 3 are valid and index 0 to 2.
      if (layer->documentSerial != state->serial || layer->layerId < 0 ||
          static_cast<std::size_t>(layer->layerId) > state->layers.size())
        return ERROR_INV_PARAMETER;
      target = &state->layers[layer->layerId - 1];
    }
    return AddToContainer(*state, *target, kContainerLayer, kind, description, out);
  });
}

std::int32_t AddObjectToGroup(Document* document, const GroupRef* group, std::int32_t kind,
                              const void* description, ObjectRef* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state) return ERROR_INV_PARAMETER;
    Container* target = FindGroup(*state, group);
    // If no group is found the object goes to the active layer, and the returned reference then
    // names a layer as its container, which lets the caller tell.
    if (!target) return AddObject(document, nullptr, kind, description, out);
    return AddToContainer(*state, *target, kContainerGroup, kind, description, out);
  });
}

// Stores an object in the separate tile list. It joins no container, takes no part in clip
// bookkeeping and is not visited by EnumObjects, which walks `objects` only.
std::int32_t AddTileObject(Document* document, std::int32_t kind, const void* description,
                           ObjectRef* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state) return ERROR_INV_PARAMETER;
    std::int32_t result = ValidateDescription(kind, description);
    if (result != SUCCESS) return result;
    const ObjectExtension* extension =
        static_cast<const ObjectHeader*>(description)->extension.data;
    if (extension &&
        static_cast<std::size_t>(extension->opacityGroup) > state->opacityGroups.size())
      return ERROR_INV_PARAMETER;
    // Tile ids start at kFirstTileObjectId, so the room left below INT32_MAX is smaller by that
    // much.
    if (state->tileObjects.size() >= static_cast<std::size_t>(INT32_MAX - kFirstTileObjectId))
      return ERROR_NO_MEMORY;
    std::unique_ptr<StoredObject> object;
    result = MakeStoredObject(kind, description, object);
    if (result != SUCCESS) return result;
    object->id = kFirstTileObjectId + static_cast<std::int32_t>(state->tileObjects.size());
    object->containerKind = kContainerLayer;
    // Container id 0 stands for no container. Code that indexes with containerId - 1 has to rule
    // out tile objects first, as GetObjectInfo does.
    object->containerId = 0;
    const ObjectRef ref{kContainerLayer, 0, object->id};
    state->tileObjects.push_back(std::move(object));
    if (out) *out = ref;
    return SUCCESS;
  });
}

std::int32_t GetObjectData(Document* document, const ObjectRef* ref, std::int32_t kind, void* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    StoredObject* object = state ? FindObject(*state, ref) : nullptr;
    if (!object || !out) return ERROR_INV_PARAMETER;
    // Kind 0 asks for the object's own form. The one conversion offered is to a path; a path asked
    // for as a path is handed out natively, and any other mismatch is refused.
    if (kind == 0 || kind == object->kind()) return NativeData(*object, out);
    if (kind == kKindPath) return PathFormData(*object, out);
    return ERROR_INV_PARAMETER;
  });
}

std::int32_t FreeObjectData(std::int32_t kind, void* description) {
  if (!description) return ERROR_INV_PARAMETER;
  // The header says what the data holds; the argument only matters for a header out of range.
  std::int32_t held = static_cast<ObjectHeader*>(description)->kind;
  // The held kind can differ from the argument, for instance when the data was fetched with kind 0
  // or as a path. Following the header makes the right fields get freed.
  if (held >= kKindPoint && held <= kKindClosedSpline) kind = held;
  FreeExtensionOut(static_cast<ObjectHeader*>(description)->extension.data);
  switch (kind) {
    case kKindPolyline:
    case kKindCurve:
    case kKindOpenSpline:
    case kKindClosedSpline:
      FreeOut(static_cast<PolylineDesc*>(description)->points, __LINE__);
      break;
    case kKindPolygon:
      FreeOut(static_cast<PolygonDesc*>(description)->points, __LINE__);
      break;
    case kKindPath:
      FreeOut(static_cast<PathDesc*>(description)->points, __LINE__);
      FreeOut(static_cast<PathDesc*>(description)->types, __LINE__);
      break;
    case kKindText:
      FreeOut(static_cast<TextDesc*>(description)->text, __LINE__);
      break;
    case kKindRaster:
      IgnoreCleanupResult(
          ImagingKernel::FreeBitmap(&static_cast<RasterDesc*>(description)->bitmap));
      break;
    default:
      break;
  }
  // Removes the released addresses from the description, so they cannot be followed or freed again
  // through it. Counts stay as they were.
  ClearPointers(description, kind);
  return SUCCESS;
}

std::int32_t GetObjectBounds(Document* document, const ObjectRef* ref, Point* lower, Point* upper,
                             std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    StoredObject* object = state ? FindObject(*state, ref) : nullptr;
    if (!object || !lower || !upper) return ERROR_INV_PARAMETER;
    Box box = ObjectBox(*state, *object, 0);
    // An object that covers nothing reports both corners at the origin and still succeeds, so such
    // a box cannot be told from a real point there.
    if (box.empty) box = Box{0, 0, 0, 0, false};
    *lower = ToPoint({box.minX, box.minY});
    *upper = ToPoint({box.maxX, box.maxY});
    return SUCCESS;
  });
}

std::int32_t SetObjectLink(Document* document, const ObjectRef* ref, const LinkRecord* link) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    StoredObject* object = state ? FindObject(*state, ref) : nullptr;
    if (!object || !link) return ERROR_INV_PARAMETER;
    // The copy is made before the object is touched, so a failed allocation leaves the earlier
    // link in place.
    auto copy = std::unique_ptr<LinkRecord>(new (std::nothrow) LinkRecord(*link));
    if (!copy) return ERROR_NO_MEMORY;
    // Forces a terminating zero, since the caller's text may fill the whole array. A target that
    // long loses its last character.
    copy->target[kLinkTargetChars - 1] = 0;
    object->link = std::move(copy);
    return SUCCESS;
  });
}

namespace {
// Checks z as well, even where the operation uses only x and y, so callers must fill in all three.
bool Finite(const Point* p) {
  return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
}

// `m` about the base point (the origin when there is none).
Affine AboutBase(const Affine& m, const Point* base) {
  if (!base) return m;
  // The inner translation moves the base to the origin, then `m` acts, then the base is moved
  // back. Scaling by 2 about x = 10 takes x = 15 to 5, then 10, then 20, while the base itself
  // stays put.
  return Compose(Translation(base->x, base->y), Compose(m, Translation(-base->x, -base->y)));
}

[[nodiscard]] std::int32_t Transform(Document* document, const ObjectRef* ref,
                                     const TransformOp& op) {
  DocState* state = StateOf(document);
  StoredObject* object = state ? FindObject(*state, ref) : nullptr;
  if (!object) return ERROR_INV_PARAMETER;
  const std::int32_t result = TransformObject(*object, op);
  // The extension follows only after the object accepted the change, so a refused transform does
  // not leave the two out of step.
  if (result == SUCCESS && object->extension) TransformExtension(*object->extension, op);
  return result;
}
}  // namespace

std::int32_t TranslateObject(Document* document, const Point* offset, const ObjectRef* object,
                             std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    if (!offset || !Finite(offset)) return ERROR_INV_PARAMETER;
    TransformOp op{TransformKind::Translate, Translation(offset->x, offset->y)};
    return Transform(document, object, op);
  });
}

std::int32_t ScaleObject(Document* document, const Point* factors, const ObjectRef* object,
                         const Point* basePoint, std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    if (!factors || !Finite(factors) || (basePoint && !Finite(basePoint)))
      return ERROR_INV_PARAMETER;
    TransformOp op{TransformKind::Scale, AboutBase(Scaling(factors->x, factors->y), basePoint)};
    // The plain factors travel beside the matrix, which also contains the shift for the base
    // point.
    op.sx = factors->x;
    op.sy = factors->y;
    return Transform(document, object, op);
  });
}

std::int32_t RotateObject(Document* document, const Point* angles, const ObjectRef* object,
                          const Point* basePoint, std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    if (!angles || !Finite(angles) || (basePoint && !Finite(basePoint))) return ERROR_INV_PARAMETER;
    // Only z turns the object, in degrees; x and y must be finite but have no other effect.
    TransformOp op{TransformKind::Rotate, AboutBase(Rotation(angles->z), basePoint)};
    op.degrees = angles->z;
    return Transform(document, object, op);
  });
}

std::int32_t EnumObjects(Document* document, EnumCallback callback, void* userData, std::int32_t) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !callback) return ERROR_INV_PARAMETER;
    std::uint32_t serial = state->serial;
    std::vector<char> drawnGroups = DrawnGroups(*state);
    // The count is fixed up front, so objects the callback adds are not visited in this run. The
    // group visibility above is likewise a snapshot, while layer visibility is read afresh for
    // each object.
    std::size_t count = state->objects.size();
    for (std::size_t i = 0; i < count; ++i) {
      const StoredObject& object = *state->objects[i];
      EnumDescriptor descriptor{};
      descriptor.object = ObjectRef{object.containerKind, object.containerId, object.id};
      descriptor.kind = object.kind();
      descriptor.attributes = object.attributes();
      // Layer and group ids start at 1, hence the minus one in both lookups.
      bool containerDrawn = object.containerKind == kContainerLayer
                                ? state->layers[object.containerId - 1].visible != 0
                                : drawnGroups[object.containerId - 1] != 0;
      descriptor.drawn = IsDrawable(object) && containerDrawn ? 1 : 0;
      std::int32_t previous = state->currentEnumObject;
      // Lets ConvertObjectToPath know which object is meant while the callback runs. The previous
      // value is kept so that an enumeration started inside a callback does not disturb the outer
      // one.
      state->currentEnumObject = object.id;
      std::int32_t answer = callback(document, &descriptor, userData);
      // The callback may have closed the document, so this test must come before `state` is used
      // again. A vanished document ends the run as a success.
      if (!LiveDuringCallback(document, serial)) return SUCCESS;
      state->currentEnumObject = previous;
      // An answer of 1 goes on, 0 stops with SUCCESS, and anything else stops and is returned to
      // the caller unchanged.
      if (answer == 1) continue;
      return answer == 0 ? SUCCESS : answer;
    }
    return SUCCESS;
  });
}

// Gathers facts without handing out memory, so there is nothing to free. The clip figure is the
// number of paths in the object's clip set, or 0 when it has none.
std::int32_t GetObjectInfo(Document* document, const ObjectRef* ref, ObjectInfo* out) {
  DocState* state = StateOf(document);
  StoredObject* object = state ? FindObject(*state, ref) : nullptr;
  if (!object || !out) return ERROR_INV_PARAMETER;
  std::vector<char> drawnGroups = DrawnGroups(*state);
  // An object only pattern tiles show stands in no container and is never drawn by itself.
  const bool inContainer = object->id < kFirstTileObjectId;
  // The test for a container must stand first: a tile object has container id 0, which would index
  // before the start of the layers.
  bool containerDrawn = inContainer && (object->containerKind == kContainerLayer
                                            ? state->layers[object->containerId - 1].visible != 0
                                            : drawnGroups[object->containerId - 1] != 0);
  *out = ObjectInfo{
      object->kind(),
      object->attributes(),
      object->containerKind,
      object->containerId,
      IsDrawable(*object) && containerDrawn ? 1 : 0,
      object->clipSet < 0 ? 0 : static_cast<std::int32_t>(state->clipSets[object->clipSet].size()),
      object->link ? 1 : 0,
      object->header().startMarker};
  return SUCCESS;
}

std::int32_t SetObjectHidden(Document* document, const ObjectRef* ref, bool hidden) {
  DocState* state = StateOf(document);
  StoredObject* object = state ? FindObject(*state, ref) : nullptr;
  if (!object) return ERROR_INV_PARAMETER;
  std::int32_t& attributes = object->header().attributes;
  // Touches the one bit and keeps the other attributes. The layer or group around the object is
  // not affected.
  attributes = hidden ? attributes | kAttrHidden : attributes & ~kAttrHidden;
  return SUCCESS;
}

std::int32_t GetClipState(Document* document, ClipState* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !out) return ERROR_INV_PARAMETER;
    // The object count equals the highest id given so far. With 5 objects the serial is 5, and
    // clip paths added later have ids from 6 up.
    std::int32_t serial = static_cast<std::int32_t>(state->objects.size());
    *out = ClipState{kClipStateMagic, static_cast<std::uint32_t>(serial), state->serial, 0};
    // Taking the state also changes the document: objects added from now on are clipped by the
    // clip paths that follow this point, and an earlier mark is replaced.
    state->hasMark = true;
    state->markSerial = serial;
    return SUCCESS;
  });
}

std::int32_t SetClipState(Document* document, const ClipState* in) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    // A serial beyond the object count cannot have come from this document's list, so it is
    // refused along with a foreign document serial.
    if (!state || !in || in->magic != kClipStateMagic || in->documentSerial != state->serial ||
        in->serial > state->objects.size())
      return ERROR_INV_PARAMETER;
    // Puts the clip paths added since the saved point in force for later objects. If there are
    // none, the result is -1 and clipping is off.
    state->activeClip = ClipSetSince(*state, static_cast<std::int32_t>(in->serial));
    return SUCCESS;
  });
}

// Works on a caller's description alone, with no document involved. The arrays in `out` are
// released with FreePath.
std::int32_t ObjectToPath(const void* description, PathData* out) {
  return Guarded([&]() -> std::int32_t {
    if (!out) return ERROR_INV_PARAMETER;
    Outline outline;
    std::int32_t result = DescriptionOutline(description, outline);
    if (result != SUCCESS) return result;
    return OutlineToPathData(outline, out);
  });
}

std::int32_t ConvertObjectToPath(Document* document, PathData* out) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    // Valid only inside an EnumObjects callback: a current object of 0 means no enumeration is
    // running, and the call is refused.
    if (!state || !out || state->currentEnumObject == 0) return ERROR_INV_PARAMETER;
    StoredObject* object = FindObjectById(*state, state->currentEnumObject);
    Outline outline;
    if (!object || !OutlineOf(*object, outline)) return ERROR_INV_PARAMETER;
    return OutlineToPathData(outline, out);
  });
}

// Resets the record after freeing, so it reads as an empty path afterwards.
std::int32_t FreePath(PathData* path) {
  if (!path) return ERROR_INV_PARAMETER;
  FreeOut(path->points, __LINE__);
  FreeOut(path->types, __LINE__);
  *path = PathData{0, nullptr, nullptr};
  return SUCCESS;
}

std::int32_t PenToLogPen(const Pen* pen, LogPen* out) {
  if (!pen || !out) return ERROR_INV_PARAMETER;
  *out = LogPen{pen->style, pen->width, pen->widthY, pen->colour};
  return SUCCESS;
}

std::int32_t BrushToLogBrush(const Brush* brush, LogBrush* out) {
  if (!brush || !out) return ERROR_INV_PARAMETER;
  // A gradient has no counterpart in LogBrush, so it becomes a solid brush whose colour is taken
  // from the style field; for other types the three fields carry over directly.
  if (brush->type == kBrushTypeGradient) {
    *out = LogBrush{kBrushSolid, static_cast<std::uint32_t>(brush->style), 0};
  } else {
    *out = LogBrush{brush->style, brush->colour, brush->hatch};
  }
  return SUCCESS;
}

}  // namespace VectorKernel
