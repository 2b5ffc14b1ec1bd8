// Clip paths: an element whose clip-path names a clipPath gets clip path copies of the objects
// made for the clipPath's children in front of it; after the element an empty clip path ends the
// clipping.
#include <cstring>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/BuildContext.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/ClipPaths";
constexpr svg::Growth kClipListGrowth = svg::Growth::ByStep(16, 16);

using VectorKernel::Point;

struct FindObject {
  std::int32_t id;
  VectorKernel::ObjectRef found;
  bool ok;
};

[[nodiscard]] std::int32_t FindObjectCallback(VectorKernel::Document*,
                                              const VectorKernel::EnumDescriptor* d, void* user) {
  auto* find = static_cast<FindObject*>(user);
  if (d->object.objectId != find->id) return 1;
  find->found = d->object;
  find->ok = true;
  return 0;
}

// A clip path description of its own points and types (owned by the caller afterwards).
[[nodiscard]] std::int32_t MakeClipDescription(const Point* points, const std::uint8_t* types,
                                               std::int32_t count, VectorKernel::PathDesc* d) {
  std::int32_t rc = InitDescription(d, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  d->header.attributes = VectorKernel::kAttrClipPath;
  d->pen.size = VectorKernel::kPenSize;
  d->pen.style = VectorKernel::kPenNone;
  d->brush.size = VectorKernel::kBrushSize;
  d->brush.style = VectorKernel::kBrushHollow;
  d->points = svg::AllocZeroed<Point>(count > 0 ? count : 1, __LINE__, kModuleName);
  d->types = static_cast<std::uint8_t*>(SVG_ALLOC(count > 0 ? count : 1, 1));
  if (!d->points || !d->types) {
    SVG_FREE(d->points);
    SVG_FREE(d->types);
    d->points = nullptr;
    d->types = nullptr;
    return ERROR_NO_MEMORY;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    d->points[i] = Point{points[i].x, points[i].y, 0, 0};
    d->types[i] = types[i];
  }
  d->count = count;
  if (count > 0) d->types[count - 1] |= VectorKernel::kPointClose;
  return SUCCESS;
}

void FreeClipDescription(VectorKernel::PathDesc* d) {
  SVG_FREE(d->points);
  SVG_FREE(d->types);
  d->points = nullptr;
  d->types = nullptr;
}

[[nodiscard]] std::int32_t RememberClipPath(BuildContext* ctx, std::int32_t objectId,
                                            const VectorKernel::PathDesc& d) {
  if (!SVG_GROW(&ctx->clipPaths, ctx->clipPathCount, &ctx->clipPathCapacity, kClipListGrowth))
    return ERROR_NO_MEMORY;
  ctx->clipPaths[ctx->clipPathCount++] = ClipPathItem{objectId, d};
  return SUCCESS;
}

// Copies of the clip paths already made for `objectId`; false when there are none.
bool AddRememberedCopies(BuildContext* ctx, std::int32_t objectId, std::int32_t* rc) {
  bool any = false;
  for (std::int32_t i = 0; i < ctx->clipPathCount; ++i) {
    if (ctx->clipPaths[i].objectId != objectId) continue;
    any = true;
    // The kernel copies the description with its arrays.
    *rc = ChargeObject(ctx, VectorKernel::kKindPath, &ctx->clipPaths[i].description);
    if (*rc != SUCCESS) return true;
    *rc = VectorKernel::AddObject(ctx->document, nullptr, VectorKernel::kKindPath,
                                  &ctx->clipPaths[i].description, nullptr);
    if (*rc != SUCCESS) return true;
  }
  return any;
}

// Fetches the outline of the object `objectId` and adds it as a clip path. SUCCESS also when the
// object has no usable outline (nothing is added then, *added stays false).
[[nodiscard]] std::int32_t AddClipPathFor(BuildContext* ctx, std::int32_t objectId, bool* added) {
  *added = false;
  FindObject find{objectId, {}, false};
  if (VectorKernel::EnumObjects(ctx->document, FindObjectCallback, &find, 0) != SUCCESS || !find.ok)
    return SUCCESS;
  VectorKernel::AnyObjectData data;
  std::memset(&data, 0, sizeof(data));
  // Rectangles are asked for natively, everything else as path data.
  VectorKernel::ObjectInfo info{};
  const bool isRect = VectorKernel::GetObjectInfo(ctx->document, &find.found, &info) == SUCCESS &&
                      info.kind == VectorKernel::kKindRectangle;
  const std::int32_t kind = isRect ? VectorKernel::kKindRectangle : VectorKernel::kKindPath;
  if (VectorKernel::GetObjectData(ctx->document, &find.found, kind, &data) != SUCCESS)
    return SUCCESS;
  VectorKernel::PathDesc clip;
  std::int32_t rc = SUCCESS;
  if (data.header.kind == VectorKernel::kKindRectangle) {
    const Point& a = data.rect.first;
    const Point& c = data.rect.second;
    const Point points[5] = {a, Point{c.x, a.y, 0, 0}, c, Point{a.x, c.y, 0, 0}, a};
    const std::uint8_t types[5] = {6, 2, 2, 2, 3};
    rc = MakeClipDescription(points, types, 5, &clip);
  } else if (data.header.kind == VectorKernel::kKindPath) {
    rc = MakeClipDescription(data.path.points, data.path.types, data.path.count, &clip);
  } else {
    IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
    return SUCCESS;
  }
  IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
  if (rc != SUCCESS) return rc;
  if (clip.count == 0) {  // an empty outline would end the clipping instead
    FreeClipDescription(&clip);
    return SUCCESS;
  }
  rc = ChargeObject(ctx, VectorKernel::kKindPath, &clip);
  if (rc == SUCCESS)
    rc = VectorKernel::AddObject(ctx->document, nullptr, VectorKernel::kKindPath, &clip, nullptr);
  if (rc != SUCCESS) {
    FreeClipDescription(&clip);
    return rc;
  }
  *added = true;
  if (RememberClipPath(ctx, objectId, clip) != SUCCESS) FreeClipDescription(&clip);
  return SUCCESS;
}

// Adds clip paths for the objects of `index` and, through groups and links, of its descendants.
[[nodiscard]] std::int32_t AddClipPathsOf(BuildContext* ctx, ParseContext* parse,
                                          std::int32_t index, const VectorKernel::ClipState& state,
                                          std::int32_t depth) {
  const ElementEntry& e = parse->elementTable[index];
  if (e.elementType == kElementG || e.elementType == kElementA) {
    if (depth > parse->elementCount) return SUCCESS;
    for (std::int32_t k = 0; k < e.childCount; ++k) {
      const std::int32_t rc = AddClipPathsOf(ctx, parse, e.childIndices[k], state, depth + 1);
      if (rc != SUCCESS) return rc;
    }
    return SUCCESS;
  }
  const std::int32_t objectId = FindObjectOfElement(ctx, index);
  if (objectId < 0) return SUCCESS;  // nothing was made for it (yet)
  std::int32_t rc = SUCCESS;
  bool added = AddRememberedCopies(ctx, objectId, &rc);
  if (rc != SUCCESS) return rc;
  if (!added) {
    rc = AddClipPathFor(ctx, objectId, &added);
    if (rc != SUCCESS) return rc;
  }
  if (added) return VectorKernel::SetClipState(ctx->document, &state);
  return SUCCESS;
}

}  // namespace

std::int32_t StartClip(BuildContext* ctx, ParseContext* parse, const char* reference) {
  const std::int32_t rc = AttachClipPath(ctx, parse, reference);
  if (rc == SUCCESS) ctx->clipPending = 1;
  return rc == 0 ? SUCCESS : rc;
}

std::int32_t AttachClipPath(BuildContext* ctx, ParseContext* parse, const char* reference) {
  if (!reference) return 0;
  const std::int32_t index = FindElementById(parse, reference);
  if (index < 0 || parse->elementTable[index].elementType != kElementClipPath) return 0;
  VectorKernel::ClipState state{};
  if (VectorKernel::GetClipState(ctx->document, &state) != SUCCESS) return 0;
  const ElementEntry& clipPath = parse->elementTable[index];
  // The clipPath's children through its child list, so that groups inside it clip too.
  for (std::int32_t k = 0; k < clipPath.childCount; ++k) {
    const std::int32_t rc = AddClipPathsOf(ctx, parse, clipPath.childIndices[k], state, 0);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

std::int32_t EndClip(BuildContext* ctx) {
  VectorKernel::ClipState state{};
  std::int32_t rc = VectorKernel::GetClipState(ctx->document, &state);
  if (rc == SUCCESS) rc = VectorKernel::SetClipState(ctx->document, &state);
  if (rc != SUCCESS) return rc;
  VectorKernel::PathDesc empty;
  rc = InitDescription(&empty, VectorKernel::kKindPath);
  if (rc != SUCCESS) return rc;
  empty.header.attributes = VectorKernel::kAttrClipPath;
  rc = ChargeObject(ctx, VectorKernel::kKindPath, &empty);
  if (rc != SUCCESS) return rc;
  return VectorKernel::AddObject(ctx->document, nullptr, VectorKernel::kKindPath, &empty, nullptr);
}

void FreeClipPaths(BuildContext* ctx) {
  for (std::int32_t i = 0; i < ctx->clipPathCount; ++i)
    FreeClipDescription(&ctx->clipPaths[i].description);
  SVG_FREE(ctx->clipPaths);
  ctx->clipPaths = nullptr;
  ctx->clipPathCount = 0;
  ctx->clipPathCapacity = 0;
}
