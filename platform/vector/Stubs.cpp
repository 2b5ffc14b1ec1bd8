// Placeholder bodies: every operation reports ERROR_INV_PARAMETER until implemented.
#include "VectorKernel.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace VectorKernel {

// Gives the VectorKernel document, layer, object, path and array calls bodies that return one
// constant. No body reads an argument, so null pointers, references and sizes are not examined,
// and control never passes from one function here to another. Nothing is written through an output
// pointer either, so whatever a caller stored there beforehand is still there afterwards. The
// functions share no state and need no order of calls.
std::int32_t InitDocument(Document* document) { return ERROR_INV_PARAMETER; }
std::int32_t FreeDocument(Document* document) { return ERROR_INV_PARAMETER; }
// width and height keep the caller's values, so test the result before sizing a raster from them.
std::int32_t FitRasterSize(Document* document, std::int32_t mode, std::int32_t* width,
                           std::int32_t* height) {
  return ERROR_INV_PARAMETER;
}
// lower and upper are not written; Points left uninitialised by the caller are still uninitialised
// on return.
std::int32_t GetDocumentBounds(Document* document, Point* lower, Point* upper) {
  return ERROR_INV_PARAMETER;
}
std::int32_t GetDocumentUnits(Document* document, UnitRecord* units) { return ERROR_INV_PARAMETER; }
std::int32_t RenderToDC(ImagingKernel::DeviceContext dc, Document* document, std::int32_t option) {
  return ERROR_INV_PARAMETER;
}
std::int32_t ResetView(Document* document, std::int32_t reserved) { return ERROR_INV_PARAMETER; }
std::int32_t ResetZoom(Document* document, std::int32_t reserved) { return ERROR_INV_PARAMETER; }
std::int32_t ResetCamera(Document* document, std::int32_t reserved1, std::int32_t reserved2) {
  return ERROR_INV_PARAMETER;
}
std::int32_t SetPan(Document* document, const Point* pan) { return ERROR_INV_PARAMETER; }
// No layer reference is produced in out, so out must not be passed on to SetActiveLayer or
// AddObject after this result.
std::int32_t AddLayer(Document* document, const LayerDesc* layer, LayerRef* out,
                      std::int32_t reserved) {
  return ERROR_INV_PARAMETER;
}
std::int32_t SetActiveLayer(Document* document, const LayerRef* layer) {
  return ERROR_INV_PARAMETER;
}
std::int32_t AddGroup(Document* document, const GroupDesc* group, GroupRef* out,
                      std::int32_t reserved) {
  return ERROR_INV_PARAMETER;
}
// The memory behind description is neither cleared nor given defaults, so a caller cannot rely on
// its contents after the call.
std::int32_t InitObjectData(void* description) { return ERROR_INV_PARAMETER; }
std::int32_t AddObject(Document* document, const LayerRef* layer, std::int32_t kind,
                       const void* description, ObjectRef* out) {
  return ERROR_INV_PARAMETER;
}
std::int32_t AddObjectToGroup(Document* document, const GroupRef* group, std::int32_t kind,
                              const void* description, ObjectRef* out) {
  return ERROR_INV_PARAMETER;
}
// kind is not consulted, so out stays as it was whichever kind is passed.
std::int32_t GetObjectData(Document* document, const ObjectRef* object, std::int32_t kind,
                           void* out) {
  return ERROR_INV_PARAMETER;
}
// Releases nothing: memory reachable from description still belongs to whoever allocated it.
std::int32_t FreeObjectData(std::int32_t kind, void* description) { return ERROR_INV_PARAMETER; }
std::int32_t GetObjectBounds(Document* document, const ObjectRef* object, Point* lower,
                             Point* upper, std::int32_t reserved) {
  return ERROR_INV_PARAMETER;
}
std::int32_t SetObjectLink(Document* document, const ObjectRef* object, const LinkRecord* link) {
  return ERROR_INV_PARAMETER;
}
std::int32_t TranslateObject(Document* document, const Point* offset, const ObjectRef* object,
                             std::int32_t commit) {
  return ERROR_INV_PARAMETER;
}
std::int32_t ScaleObject(Document* document, const Point* factors, const ObjectRef* object,
                         const Point* basePoint, std::int32_t commit) {
  return ERROR_INV_PARAMETER;
}
std::int32_t RotateObject(Document* document, const Point* angles, const ObjectRef* object,
                          const Point* basePoint, std::int32_t commit) {
  return ERROR_INV_PARAMETER;
}
// callback is not invoked, not even once, so a list that a caller gathers through userData stays
// as it was before the call.
std::int32_t EnumObjects(Document* document, EnumCallback callback, void* userData,
                         std::int32_t filter) {
  return ERROR_INV_PARAMETER;
}
std::int32_t ObjectToPath(const void* description, PathData* out) { return ERROR_INV_PARAMETER; }
std::int32_t ConvertObjectToPath(Document* document, PathData* out) { return ERROR_INV_PARAMETER; }
std::int32_t FreePath(PathData* path) { return ERROR_INV_PARAMETER; }
std::int32_t PenToLogPen(const Pen* pen, LogPen* out) { return ERROR_INV_PARAMETER; }
std::int32_t BrushToLogBrush(const Brush* brush, LogBrush* out) { return ERROR_INV_PARAMETER; }
std::int32_t GetClipState(Document* document, ClipState* out) { return ERROR_INV_PARAMETER; }
std::int32_t SetClipState(Document* document, const ClipState* state) {
  return ERROR_INV_PARAMETER;
}
// The fields of array are not set, so a KernelArray declared without an initialiser holds
// indeterminate values after this call.
std::int32_t ArrayInit(KernelArray* array, std::int32_t itemSize, std::int32_t growth,
                       std::uint32_t tag) {
  return ERROR_INV_PARAMETER;
}
// item is not copied and array does not grow.
std::int32_t ArrayAppend(KernelArray* array, const void* item, std::int32_t itemSize) {
  return ERROR_INV_PARAMETER;
}
std::int32_t ArrayFree(KernelArray* array) { return ERROR_INV_PARAMETER; }
std::int32_t GetObjectInfo(Document* document, const ObjectRef* object, ObjectInfo* out) {
  return ERROR_INV_PARAMETER;
}
// Neither ids nor count is written. A loop bounded by count must therefore be guarded by the
// result, not by the value found in count.
std::int32_t GetObjectClip(Document* document, const ObjectRef* object, std::int32_t* ids,
                           std::int32_t capacity, std::int32_t* count) {
  return ERROR_INV_PARAMETER;
}
std::int32_t GetObjectLink(Document* document, const ObjectRef* object, LinkRecord* out) {
  return ERROR_INV_PARAMETER;
}
// count is not set to zero on this result; a caller wanting zero has to store it first.
std::int32_t GetObjectCount(Document* document, std::int32_t* count) { return ERROR_INV_PARAMETER; }
std::int32_t GetLayerCount(Document* document, std::int32_t* count) { return ERROR_INV_PARAMETER; }
std::int32_t GetLayer(Document* document, std::int32_t index, LayerRef* ref, LayerDesc* out) {
  return ERROR_INV_PARAMETER;
}
std::int32_t GetActiveLayer(Document* document, LayerRef* out) { return ERROR_INV_PARAMETER; }
std::int32_t GetGroupCount(Document* document, std::int32_t* count) { return ERROR_INV_PARAMETER; }
std::int32_t GetGroupMembers(Document* document, const GroupRef* group, std::int32_t* ids,
                             std::int32_t capacity, std::int32_t* count) {
  return ERROR_INV_PARAMETER;
}
std::int32_t SetDocumentUnits(Document* document, const UnitRecord* units) {
  return ERROR_INV_PARAMETER;
}
// The pixel memory described by pixels keeps its earlier contents, since nothing is drawn or
// cleared.
std::int32_t RenderToPixels(const ImagingKernel::PixelView* pixels, Document* document) {
  return ERROR_INV_PARAMETER;
}
// fileName is not opened, so no file is created and an existing one is not truncated.
std::int32_t RenderToPngFile(Document* document, std::int32_t width, std::int32_t height,
                             const char* fileName) {
  return ERROR_INV_PARAMETER;
}
}  // namespace VectorKernel
