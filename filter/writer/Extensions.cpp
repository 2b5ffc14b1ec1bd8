// Full drawing in saved files: the page as the root's size and viewBox, opacity groups as g
// elements, the extended pens and brushes, gradients with their stops, pattern paints with
// their tiles' objects, and clip groups and masks as clipPath and mask elements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "writer/Compositing.h"
#include "writer/FilterWriter.h"
#include "writer/OutputMap.h"
#include "writer/Save.h"

namespace svg {
namespace {
constexpr const char16_t* kModuleName = u"Common/save/Extensions";

using VectorKernel::GradientPaint;
using VectorKernel::ObjectExtension;

// Document coordinates to output coordinates: TransformPoint as a matrix.
Map OutputMap(const SaveContext& context) {
  const Map out = DocumentToOutput(context);
  if (!context.elementSpaced) return out;
  const double* m = context.elementInverse;
  return Multiply(Map{m[0], m[1], m[2], m[3], 0, 0}, out);
}

// Output length per document unit.
double LengthScale(const SaveContext& context) {
  const Map m = OutputMap(context);
  return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

bool PenDraws(const VectorKernel::PenExtension& pen) {
  return (pen.style & VectorKernel::kPenStyleMask) != VectorKernel::kPenNone && pen.width > 0 &&
         (pen.gradient || pen.pattern || pen.alpha > 0);
}

bool BrushDraws(const VectorKernel::BrushExtension& brush) {
  return brush.style != VectorKernel::kBrushHollow &&
         (brush.gradient || brush.pattern || brush.alpha > 0);
}

std::int32_t WriteGradientFor(const GradientPaint& paint, SaveContext* context,
                              char (&id)[kGradientIdChars]) {
  if (paint.stopCount <= 0 || !paint.stops) return SUCCESS;
  TrackedBlock<GradientStopSettings> stops(
      AllocZeroed<GradientStopSettings>(static_cast<std::size_t>(paint.stopCount), __LINE__,
                                        kModuleName),
      kModuleName);
  if (!stops) return ERROR_NO_MEMORY;
  for (std::int32_t i = 0; i < paint.stopCount; ++i)
    stops[i] =
        GradientStopSettings{paint.stops[i].offset, paint.stops[i].colour, paint.stops[i].alpha};
  GradientSettings g{};
  g.radial = paint.type == VectorKernel::kGradientPaintRadial;
  g.spread = paint.spread;
  g.x1 = paint.x1;
  g.y1 = paint.y1;
  g.x2 = paint.x2;
  g.y2 = paint.y2;
  g.cx = paint.cx;
  g.cy = paint.cy;
  g.r = paint.r;
  g.fx = paint.fx;
  g.fy = paint.fy;
  g.fr = paint.fr;
  const double* v = paint.matrix;
  const Map m = Multiply(OutputMap(*context), MapOf(v));
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(g.matrix, values, sizeof values);
  g.stops = stops.get();
  g.stopCount = static_cast<std::size_t>(paint.stopCount);
  std::snprintf(id, sizeof id, "gradient%d", ++context->gradientCount);
  return context->writer->WriteGradient(id, g);
}

// ---------------------------------------------------------------------------------------------
// Pattern paints

bool Finite(const Map& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

void CopyMap(const Map& m, double (&out)[6]) {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::memcpy(out, values, sizeof values);
}

// The per-object state of the context, kept aside while a tile's objects are written.
struct ObjectState {
  const ObjectExtension* extension;
  char fillGradient[kGradientIdChars];
  char strokeGradient[kGradientIdChars];
  std::int32_t openGroups[kMaxOpenOpacityGroups];
  std::int32_t openGroupCount;
  bool ownOpacityOpen;
  bool elementSpaced;
  double elementSpace[4];
  double elementInverse[4];
};

ObjectState SetAsideObjectState(SaveContext* context) {
  ObjectState kept{};
  kept.extension = context->extension;
  std::memcpy(kept.fillGradient, context->fillGradient, sizeof kept.fillGradient);
  std::memcpy(kept.strokeGradient, context->strokeGradient, sizeof kept.strokeGradient);
  std::memcpy(kept.openGroups, context->openGroups, sizeof kept.openGroups);
  kept.openGroupCount = context->openGroupCount;
  kept.ownOpacityOpen = context->ownOpacityOpen;
  kept.elementSpaced = context->elementSpaced;
  std::memcpy(kept.elementSpace, context->elementSpace, sizeof kept.elementSpace);
  std::memcpy(kept.elementInverse, context->elementInverse, sizeof kept.elementInverse);
  context->extension = nullptr;
  context->fillGradient[0] = context->strokeGradient[0] = '\0';
  context->openGroupCount = 0;
  context->ownOpacityOpen = false;
  context->elementSpaced = false;
  return kept;
}

void RestoreObjectState(const ObjectState& kept, SaveContext* context) {
  context->extension = kept.extension;
  std::memcpy(context->fillGradient, kept.fillGradient, sizeof kept.fillGradient);
  std::memcpy(context->strokeGradient, kept.strokeGradient, sizeof kept.strokeGradient);
  std::memcpy(context->openGroups, kept.openGroups, sizeof kept.openGroups);
  context->openGroupCount = kept.openGroupCount;
  context->ownOpacityOpen = kept.ownOpacityOpen;
  context->elementSpaced = kept.elementSpaced;
  std::memcpy(context->elementSpace, kept.elementSpace, sizeof kept.elementSpace);
  std::memcpy(context->elementInverse, kept.elementInverse, sizeof kept.elementInverse);
}

// The pattern whose content tile `tile` can use (0: none yet).
std::int32_t SharedContent(const SaveContext& context, std::int32_t tile) {
  return tile <= context.tileCapacity ? context.tileContent[tile - 1] : 0;
}

// Notes that pattern `pattern` holds the content of `tile`. False when out of memory.
bool ShareContent(SaveContext* context, std::int32_t tile, std::int32_t pattern) {
  if (!SVG_RESERVE(&context->tileContent, tile, &context->tileCapacity, Growth::Doubling(1)))
    return false;
  context->tileContent[tile - 1] = pattern;
  return true;
}

void ContentId(std::int32_t pattern, char (&id)[kGradientIdChars]) {
  std::snprintf(id, sizeof id, "tile%d", pattern);
}

std::int32_t WritePatternFor(const VectorKernel::PatternPaint& paint, SaveContext* context,
                             char (&id)[kGradientIdChars]);

// An object's native data, fetched by id and released on every way out.
class FetchedObject {
 public:
  explicit FetchedObject(VectorKernel::Document* document, std::int32_t id) {
    std::memset(&data_, 0, sizeof data_);
    const VectorKernel::ObjectRef ref{VectorKernel::kContainerLayer, 0, id};
    fetched_ = VectorKernel::GetObjectData(document, &ref, 0, &data_) == SUCCESS;
  }
  ~FetchedObject() {
    if (fetched_) IgnoreCleanupResult(VectorKernel::FreeObjectData(data_.header.kind, &data_));
  }
  FetchedObject(const FetchedObject&) = delete;
  FetchedObject& operator=(const FetchedObject&) = delete;
  // The extension of an object the tile writes, or null.
  const ObjectExtension* Extension() const {
    if (!fetched_) return nullptr;
    const std::int32_t kind = data_.header.kind;
    if ((kind == VectorKernel::kKindPath &&
         (data_.header.attributes & VectorKernel::kAttrClipPath)) ||
        kind == VectorKernel::kKindNoOutline || kind == VectorKernel::kKindGroupInstance)
      return nullptr;
    return data_.header.extension.data;
  }
  bool IsRaster() const { return fetched_ && data_.header.kind == VectorKernel::kKindRaster; }
  bool Outlined() const {
    return data_.header.kind != VectorKernel::kKindText &&
           data_.header.kind != VectorKernel::kKindRaster;
  }

 private:
  VectorKernel::AnyObjectData data_;
  bool fetched_ = false;
};

// The patterns the paints of a tile's object show, written before the pattern of the tile
// begins its content: a pattern element inside the content would take the content's transform
// as its own. Their ids into `paints` (fill, stroke), empty where there is none. `raster` is set
// for a raster object.
std::int32_t WriteObjectPatterns(std::int32_t objectId, SaveContext* context,
                                 char (*paints)[kGradientIdChars], bool* raster) {
  const FetchedObject object(context->document, objectId);
  if (object.IsRaster()) *raster = true;
  const ObjectExtension* e = object.Extension();
  if (!e || !(e->brush.pattern || e->pen.pattern)) return SUCCESS;
  // An outline stroked by an uneven pen is written in the pen's space (WriteObject), and its
  // patterns with it.
  if (NeedsElementSpace(e) && object.Outlined()) BeginElementSpace(*e, context);
  std::int32_t rc = SUCCESS;
  if ((e->flags & VectorKernel::kExtensionBrush) && e->brush.pattern && BrushDraws(e->brush))
    rc = WritePatternFor(*e->brush.pattern, context, paints[0]);
  if (rc == SUCCESS && (e->flags & VectorKernel::kExtensionPen) && e->pen.pattern &&
      PenDraws(e->pen))
    rc = WritePatternFor(*e->pen.pattern, context, paints[1]);
  context->elementSpaced = false;
  return rc;
}

// The objects of `tile`, each written as the top level writes it, inside a g element mapped by
// `content` that later patterns of the same tile can use; the patterns they show come first. A
// tile being written around this one, or one too deep, is left empty, as the kernel draws it.
std::int32_t WriteTileContent(std::int32_t tile, std::int32_t pattern, const Map& content,
                              SaveContext* context) {
  for (std::int32_t i = 0; i < context->tileDepth; ++i)
    if (context->tileStack[i] == tile) {
      context->tileContentCut = true;
      return SUCCESS;
    }
  if (context->tileDepth >= kMaxSavedPatternDepth) {
    context->tileContentCut = true;
    return SUCCESS;
  }
  std::int32_t count = 0;
  if (VectorKernel::GetPatternTileObjects(context->document, tile, nullptr, 0, &count) != SUCCESS ||
      count <= 0)
    return SUCCESS;
  const auto n = static_cast<std::size_t>(count);
  TrackedBlock<std::int32_t> ids(AllocZeroed<std::int32_t>(n, __LINE__, kModuleName), kModuleName);
  using PaintId = char[kGradientIdChars];
  TrackedBlock<PaintId> paints(AllocZeroed<PaintId>(2 * n, __LINE__, kModuleName), kModuleName);
  if (!ids || !paints) return ERROR_NO_MEMORY;
  if (VectorKernel::GetPatternTileObjects(context->document, tile, ids.get(), count, &count) !=
      SUCCESS)
    return SUCCESS;
  const bool cutAround = context->tileContentCut;
  context->tileContentCut = false;
  context->tileStack[context->tileDepth++] = tile;
  std::int32_t rc = SUCCESS;
  bool raster = false;
  for (std::int32_t i = 0; i < count && rc != ERROR_NO_MEMORY; ++i)
    rc = WriteObjectPatterns(ids[i], context, &paints[2 * i], &raster);
  double matrix[6];
  CopyMap(content, matrix);
  char name[kGradientIdChars];
  ContentId(pattern, name);
  context->writer->WriteGroupStart(nullptr, matrix);
  context->writer->WriteGroupStart(name, nullptr);
  for (std::int32_t i = 0; i < count && rc != ERROR_NO_MEMORY; ++i) {
    context->presetPaints = &paints[2 * i];
    rc = WriteTileObject(context->document, ids[i], context);
    context->presetPaints = nullptr;
  }
  CloseOpacityGroups(context);
  context->writer->WriteGroupEnd();
  context->writer->WriteGroupEnd();
  --context->tileDepth;
  // Content that left out a tile depends on the tiles around it: later patterns write their own.
  // So does content with an image, which a reader need not show through a use of a use.
  const bool cut = context->tileContentCut;
  context->tileContentCut = cutAround || cut;
  if (rc == ERROR_NO_MEMORY) return rc;
  if (!cut && !raster && !ShareContent(context, tile, pattern)) return ERROR_NO_MEMORY;
  return SUCCESS;
}

// Writes a pattern for `paint` in the element's user space (the object's output coordinates),
// giving its id. Nothing is written when the maps cannot be inverted; the id stays empty.
std::int32_t WritePatternFor(const VectorKernel::PatternPaint& paint, SaveContext* context,
                             char (&id)[kGradientIdChars]) {
  const double* m = paint.matrix;
  const double* c = paint.contentMatrix;
  const Map toOutput = Multiply(OutputMap(*context), MapOf(m));
  const ObjectState kept = SetAsideObjectState(context);
  // The tile's objects are written in plain output coordinates: the content map takes them
  // back to document space, then into pattern space, whose origin a pattern element puts at the
  // tile's corner.
  const Map content = Multiply(Map{1, 0, 0, 1, -paint.x, -paint.y},
                               Multiply(MapOf(c), Inverse(OutputMap(*context))));
  std::int32_t rc = SUCCESS;
  char name[kGradientIdChars] = "";
  if (Finite(toOutput) && Finite(content)) {
    PatternSettings settings{};
    settings.x = paint.x;
    settings.y = paint.y;
    settings.width = paint.width;
    settings.height = paint.height;
    CopyMap(toOutput, settings.matrix);
    const std::int32_t pattern = ++context->patternCount;
    std::snprintf(name, sizeof name, "pattern%d", pattern);
    context->writer->WritePatternStart(name, settings);
    const std::int32_t shared = SharedContent(*context, paint.tile);
    if (shared > 0) {
      double matrix[6];
      CopyMap(content, matrix);
      char contentName[kGradientIdChars];
      ContentId(shared, contentName);
      context->writer->WriteGroupStart(nullptr, matrix);
      context->writer->WriteUse(contentName);
      context->writer->WriteGroupEnd();
    } else {
      rc = WriteTileContent(paint.tile, pattern, content, context);
    }
    context->writer->WritePatternEnd();
  }
  // `id` may be the context's own: it is set once the object's state is back.
  RestoreObjectState(kept, context);
  std::memcpy(id, name, sizeof name);
  return rc;
}

// The opacity groups `innermost` is drawn in, outermost first; their count.
std::int32_t GroupChain(VectorKernel::Document* document, std::int32_t innermost,
                        std::int32_t (&chain)[kMaxOpenOpacityGroups]) {
  std::int32_t count = 0;
  for (std::int32_t id = innermost; id > 0 && count < kMaxOpenOpacityGroups;) {
    std::int32_t parent = 0;
    if (VectorKernel::GetOpacityGroup(document, id, &parent, nullptr) != SUCCESS) break;
    chain[count++] = id;
    if (parent >= id) break;  // parents come first; anything else is no chain
    id = parent;
  }
  for (std::int32_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(chain[i], chain[j]);
  return count;
}

void WriteClipUrl(SVGWriter& writer, std::int32_t clipGroup) {
  char id[32];
  std::snprintf(id, sizeof id, "\"url(#clip%d)\" ", clipGroup);
  writer.WriteAttributeName("clip-path");
  writer.Append(id);
}

void WriteMaskUrl(SVGWriter& writer, std::int32_t mask) {
  char id[32];
  std::snprintf(id, sizeof id, "\"url(#mask%d)\" ", mask);
  writer.WriteAttributeName("mask");
  writer.Append(id);
}

// A g element that draws its content inside `clipGroup` and through `mask` (0: none), with
// `alpha` when below 1, composited by `compositing` (none: normally).
void WriteEffectsStart(SVGWriter& writer, double alpha, std::int32_t clipGroup, std::int32_t mask,
                       const GroupCompositing& compositing = {}) {
  writer.WriteStartTag("g");
  if (alpha < 1) {
    writer.WriteAttributeName("opacity");
    writer.WriteQuotedDecimal(alpha, 6);
  }
  if (clipGroup > 0) WriteClipUrl(writer, clipGroup);
  if (mask > 0) WriteMaskUrl(writer, mask);
  WriteCompositingStyle(writer, compositing);
  writer.WriteCloseStart();
}

// The g element of an opacity group: its alpha, the clip group its layer is drawn in, and how it
// composites.
void WriteLayerStart(SaveContext* context, std::int32_t group, double alpha) {
  std::int32_t clipGroup = 0, mask = 0;
  const GroupCompositing compositing = CompositingOf(context->document, group);
  if ((VectorKernel::GetOpacityGroupEffects(context->document, group, &clipGroup, &mask) !=
           SUCCESS ||
       (clipGroup == 0 && mask == 0)) &&
      !compositing.Given()) {
    context->writer->WriteOpacityGroupStart(alpha);
    return;
  }
  WriteEffectsStart(*context->writer, alpha, clipGroup, mask, compositing);
}

void EnterOpacityGroups(std::int32_t innermost, SaveContext* context) {
  std::int32_t chain[kMaxOpenOpacityGroups];
  const std::int32_t count = GroupChain(context->document, innermost, chain);
  std::int32_t common = 0;
  while (common < count && common < context->openGroupCount &&
         chain[common] == context->openGroups[common])
    ++common;
  while (context->openGroupCount > common) {
    WriteFilteredLayerEnd(context, context->openGroups[context->openGroupCount - 1]);
    context->writer->WriteOpacityGroupEnd();
    --context->openGroupCount;
  }
  for (std::int32_t i = common; i < count; ++i) {
    double alpha = 1;
    if (VectorKernel::GetOpacityGroup(context->document, chain[i], nullptr, &alpha) != SUCCESS)
      alpha = 1;  // the chain named it, so it exists
    WriteLayerStart(context, chain[i], alpha);
    WriteFilteredLayerStart(context, chain[i]);
    context->openGroups[context->openGroupCount++] = chain[i];
  }
}

// The paint of a fill or stroke, named in `id`: its pattern, drawn instead of the gradient (the
// id in `preset` when the tile's content already wrote it), else its gradient, else none.
std::int32_t WritePaintFor(const VectorKernel::PatternPaint* pattern, const GradientPaint* gradient,
                           const char* preset, SaveContext* context, char (&id)[kGradientIdChars]) {
  if (pattern && preset) {
    std::memcpy(id, preset, kGradientIdChars);
    return SUCCESS;
  }
  if (pattern) return WritePatternFor(*pattern, context, id);
  if (gradient) return WriteGradientFor(*gradient, context, id);
  return SUCCESS;
}

}  // namespace

std::int32_t WriteRoot(SaveContext* context) {
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(context->document, &page) != SUCCESS)
    return context->writer->WriteSvgStart(nullptr);
  // The page's corners in document space, then in output coordinates.
  const double* m = page.matrix;
  const double det = m[0] * m[3] - m[1] * m[2];
  auto toDocument = [&](double u, double v) {
    const double x = u - m[4], y = v - m[5];
    return VectorKernel::Point{(m[3] * x - m[2] * y) / det, (-m[1] * x + m[0] * y) / det, 0, 0};
  };
  const OutputPoint a = TransformPoint(toDocument(0, 0), *context);
  const OutputPoint b = TransformPoint(toDocument(page.width, page.height), *context);
  PageSettings settings{page.width, page.height,
                        OutputRect{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                   std::fmax(a.y, b.y)}};
  return context->writer->WriteSvgStart(settings);
}

std::int32_t BeginObjectExtension(const ObjectExtension* extension, SaveContext* context) {
  context->extension = extension;
  context->fillGradient[0] = '\0';
  context->strokeGradient[0] = '\0';
  context->ownOpacityOpen = false;
  context->clipOpen = false;
  EnterOpacityGroups(extension ? extension->opacityGroup : 0, context);
  if (!extension) return SUCCESS;
  // The patterns of a tile's object are written before the tile's content (WriteTileContent).
  const char(*preset)[kGradientIdChars] = context->presetPaints;
  context->presetPaints = nullptr;
  const VectorKernel::BrushExtension& brush = extension->brush;
  if ((extension->flags & VectorKernel::kExtensionBrush) && BrushDraws(brush)) {
    const std::int32_t rc =
        WritePaintFor(brush.pattern, brush.gradient, preset ? preset[0] : nullptr, context,
                      context->fillGradient);
    if (rc != SUCCESS) return rc;
  }
  const VectorKernel::PenExtension& pen = extension->pen;
  if ((extension->flags & VectorKernel::kExtensionPen) && PenDraws(pen)) {
    const std::int32_t rc = WritePaintFor(pen.pattern, pen.gradient, preset ? preset[1] : nullptr,
                                          context, context->strokeGradient);
    if (rc != SUCCESS) return rc;
  }
  // After the paints: writing a pattern writes its tile's objects, each with its own g elements.
  if (extension->clipGroup > 0 || extension->mask > 0) {
    WriteEffectsStart(*context->writer, 1, extension->clipGroup, extension->mask);
    context->clipOpen = true;
  }
  if (extension->opacity < 1) {
    context->writer->WriteOpacityGroupStart(extension->opacity);
    context->ownOpacityOpen = true;
  }
  BeginPaintOrder(extension, context);
  return SUCCESS;
}

void EndObjectExtension(SaveContext* context) {
  EndPaintOrder(context);
  if (context->ownOpacityOpen) context->writer->WriteOpacityGroupEnd();
  context->ownOpacityOpen = false;
  if (context->clipOpen) context->writer->WriteEndTag("g");
  context->clipOpen = false;
  context->extension = nullptr;
}

std::int32_t WriteClipGroups(SaveContext* context) {
  std::int32_t count = 0;
  if (VectorKernel::GetClipGroupCount(context->document, &count) != SUCCESS) return SUCCESS;
  SVGWriter& writer = *context->writer;
  for (std::int32_t id = 1; id <= count; ++id) {
    std::int32_t parent = 0, paths = 0;
    if (VectorKernel::GetClipGroup(context->document, id, &parent, &paths) != SUCCESS) continue;
    // clip-rule is inherited by the paths; a group whose paths differ takes its first one's.
    std::int32_t rule = VectorKernel::kClipRuleNonZero;
    VectorKernel::PathData first{};
    if (paths > 0 &&
        VectorKernel::GetClipGroupPath(context->document, id, 0, &first, &rule) == SUCCESS)
      IgnoreCleanupResult(VectorKernel::FreePath(&first));
    char name[32];
    std::snprintf(name, sizeof name, "clip%d", id);
    writer.WriteStartTag("clipPath");
    writer.WriteAttributeName("id");
    writer.WriteQuotedText(name);
    writer.WriteAttributeName("clipPathUnits");
    writer.WriteQuotedText("userSpaceOnUse");
    if (rule == VectorKernel::kClipRuleEvenOdd) {
      writer.WriteAttributeName("clip-rule");
      writer.WriteQuotedText("evenodd");
    }
    if (parent > 0) WriteClipUrl(writer, parent);
    writer.WriteCloseStart();
    for (std::int32_t k = 0; k < paths; ++k) {
      VectorKernel::PathData path{};
      std::int32_t rc = VectorKernel::GetClipGroupPath(context->document, id, k, &path, nullptr);
      if (rc == ERROR_NO_MEMORY) return rc;
      if (rc != SUCCESS) continue;
      rc = WriteOutlinePath(path.points, path.types, path.count, context);
      IgnoreCleanupResult(VectorKernel::FreePath(&path));
      if (rc == ERROR_NO_MEMORY) return rc;
    }
    writer.WriteEndTag("clipPath");
  }
  return SUCCESS;
}

namespace {

using TileObjectWriter = std::int32_t (*)(std::int32_t objectId, SaveContext* context);

// The objects of `tile`, each by `write`, as a pattern's content is written: the patterns their
// paints show first, then `open` (the start of the element that holds the objects, whose
// transform a pattern inside it would take as its own), then the objects, outside any opacity
// group open around the definitions. The caller ends the element.
std::int32_t WriteTileAfterPatterns(std::int32_t tile, SaveContext* context,
                                    const std::function<void()>& open, TileObjectWriter write) {
  std::int32_t count = 0;
  if (tile <= 0 ||
      VectorKernel::GetPatternTileObjects(context->document, tile, nullptr, 0, &count) != SUCCESS ||
      count <= 0) {
    open();
    return SUCCESS;
  }
  const auto n = static_cast<std::size_t>(count);
  TrackedBlock<std::int32_t> ids(AllocZeroed<std::int32_t>(n, __LINE__, kModuleName), kModuleName);
  using PaintId = char[kGradientIdChars];
  TrackedBlock<PaintId> paints(AllocZeroed<PaintId>(2 * n, __LINE__, kModuleName), kModuleName);
  if (!ids || !paints) return ERROR_NO_MEMORY;
  if (VectorKernel::GetPatternTileObjects(context->document, tile, ids.get(), count, &count) !=
      SUCCESS)
    count = 0;
  count = std::min(count, static_cast<std::int32_t>(n));
  std::int32_t rc = SUCCESS;
  bool raster = false;
  for (std::int32_t i = 0; i < count && rc != ERROR_NO_MEMORY; ++i)
    rc = WriteObjectPatterns(ids[i], context, &paints[2 * i], &raster);
  open();
  for (std::int32_t i = 0; i < count && rc != ERROR_NO_MEMORY; ++i) {
    context->presetPaints = &paints[2 * i];
    rc = write(ids[i], context);
    context->presetPaints = nullptr;
  }
  CloseOpacityGroups(context);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

// One object of a mask's tile: whatever it is elsewhere, it shows in the mask.
std::int32_t WriteMaskObject(std::int32_t objectId, SaveContext* context) {
  VectorKernel::EnumDescriptor object{};
  object.object.objectId = objectId;
  VectorKernel::ObjectInfo info{};
  if (VectorKernel::GetObjectInfo(context->document, &object.object, &info) != SUCCESS)
    return SUCCESS;
  object.object.containerKind = info.containerKind;
  object.object.containerId = info.containerId;
  object.kind = info.kind;
  object.attributes = info.attributes;
  object.drawn = 1;  // hidden where it stands, it shows in the mask
  return WriteObject(context->document, &object, context);
}

// The start of mask `id`'s element, its region a rectangle in output coordinates (`out` maps the
// document there, `back` is its inverse), and of the g inside it that maps the content.
void WriteMaskStart(SVGWriter& writer, std::int32_t id, const VectorKernel::MaskRecord& mask,
                    const Map& out, const Map& back) {
  // The region in output coordinates: the box of its corners (exact unless it is turned).
  const double* r = mask.regionMatrix;
  const Map region = Multiply(out, MapOf(r));
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int k = 0; k < 4; ++k) {
    const double u = mask.x + (k & 1 ? mask.width : 0), v = mask.y + (k & 2 ? mask.height : 0);
    const double x = region.a * u + region.c * v + region.e;
    const double y = region.b * u + region.d * v + region.f;
    minX = k == 0 ? x : std::fmin(minX, x);
    maxX = k == 0 ? x : std::fmax(maxX, x);
    minY = k == 0 ? y : std::fmin(minY, y);
    maxY = k == 0 ? y : std::fmax(maxY, y);
  }
  char name[32];
  std::snprintf(name, sizeof name, "mask%d", id);
  writer.WriteStartTag("mask");
  writer.WriteAttributeName("id");
  writer.WriteQuotedText(name);
  writer.WriteAttributeName("maskUnits");
  writer.WriteQuotedText("userSpaceOnUse");
  const bool empty = !(mask.width > 0) || !(mask.height > 0);
  const double rect[4] = {minX, minY, empty ? 0 : maxX - minX, empty ? 0 : maxY - minY};
  const char* const names[4] = {"x", "y", "width", "height"};
  for (int k = 0; k < 4; ++k) {
    writer.WriteAttributeName(names[k]);
    writer.WriteQuotedDecimal(rect[k], 6);
  }
  if (mask.type == VectorKernel::kMaskAlpha) {
    writer.WriteAttributeName("mask-type");
    writer.WriteQuotedText("alpha");
  }
  if (mask.mask > 0) WriteMaskUrl(writer, mask.mask);
  writer.WriteCloseStart();
  // The content is written where it stands; the g maps it as the mask shows it.
  const double* c = mask.contentMatrix;
  const Map content = Multiply(Multiply(out, MapOf(c)), back);
  writer.WriteStartTag("g");
  const double values[6] = {content.a, content.b, content.c, content.d, content.e, content.f};
  writer.WriteMatrix("transform", values);
  writer.WriteCloseStart();
}

}  // namespace

std::int32_t WriteMasks(SaveContext* context) {
  std::int32_t count = 0;
  if (VectorKernel::GetMaskCount(context->document, &count) != SUCCESS) return SUCCESS;
  SVGWriter& writer = *context->writer;
  const Map out = OutputMap(*context);
  if (!(std::fabs(Determinant(out)) > 0)) return SUCCESS;
  const Map back = Inverse(out);
  for (std::int32_t id = 1; id <= count; ++id) {
    VectorKernel::MaskRecord mask{};
    if (VectorKernel::GetMask(context->document, id, &mask) != SUCCESS) continue;
    // The patterns the content shows come first, outside the g that maps the content.
    bool opened = false;
    const std::int32_t rc = WriteTileAfterPatterns(
        mask.tile, context,
        [&] {
          WriteMaskStart(writer, id, mask, out, back);
          opened = true;
        },
        WriteMaskObject);
    if (!opened) return rc;  // out of memory before the mask began
    writer.WriteEndTag("g");
    writer.WriteEndTag("mask");
    if (rc == ERROR_NO_MEMORY) return rc;
  }
  return SUCCESS;
}

bool NeedsElementSpace(const ObjectExtension* extension) {
  if (!extension || !(extension->flags & VectorKernel::kExtensionPen) ||
      !PenDraws(extension->pen) || (extension->pen.flags & VectorKernel::kPenExtensionNonScaling))
    return false;
  const double* t = extension->pen.transform;
  if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0) return false;
  const double size = std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]) + std::fabs(t[3]);
  const double tolerance = 1e-9 * size;
  const bool turn = std::fabs(t[0] - t[3]) <= tolerance && std::fabs(t[1] + t[2]) <= tolerance;
  const bool mirror = std::fabs(t[0] + t[3]) <= tolerance && std::fabs(t[1] - t[2]) <= tolerance;
  return !turn && !mirror && std::fabs(t[0] * t[3] - t[1] * t[2]) > 0;
}

bool HoldsTextPieces(const ObjectExtension* extension) {
  return extension && (extension->flags & VectorKernel::kExtensionTextPieces);
}

// An upright piece of a column is written as a column of its own: its position moves from the
// glyph's baseline origin to the top middle of its vertical em box, measured as the layout
// measured it. `scale` is what the written size holds of the matrix.
namespace {
void MoveToColumnTop(const VectorKernel::TextPiece& piece, double scale, double (&matrix)[6]) {
  VectorKernel::TextMetrics metrics{};
  if (VectorKernel::MeasureShapedText(piece.text, piece.length, piece.height, &piece.font,
                                      piece.flags | VectorKernel::kTextMeasureVertical,
                                      piece.features, piece.language, nullptr, nullptr,
                                      &metrics) != SUCCESS)
    return;
  // In the piece's text space (y down): half the width right, the top up.
  const double x = metrics.advance / 2 * scale, y = -metrics.verticalOrigin * scale;
  matrix[4] += matrix[0] * x + matrix[2] * y;
  matrix[5] += matrix[1] * x + matrix[3] * y;
}
}  // namespace

std::int32_t WriteTextPieces(const ObjectExtension& extension, const VectorKernel::Pen& pen,
                             const VectorKernel::Brush& brush, SaveContext* context) {
  const Map out = OutputMap(*context);
  const FillSettings fill = ObjectFill(brush, *context);
  for (std::int32_t i = 0; i < extension.textPieceCount; ++i) {
    const VectorKernel::TextPiece& piece = extension.textPieces[i];
    const double* p = piece.matrix;
    // Text space (y down) to the piece's space (y up), to document space, to the output.
    const Map m = Multiply(out, Multiply(MapOf(p), Map{1, 0, 0, -1, 0, 0}));
    const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const double tolerance =
        1e-9 * (std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d));
    const bool upright = std::fabs(m.a - scale) <= tolerance &&
                         std::fabs(m.d - scale) <= tolerance && std::fabs(m.b) <= tolerance &&
                         std::fabs(m.c) <= tolerance;
    StrokeSettings stroke = ObjectStroke(pen, *context);
    double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    double size = std::fabs(piece.height);
    if (upright) {
      // Written at its place with the output's size, untransformed.
      matrix[0] = matrix[3] = 1;
      matrix[1] = matrix[2] = 0;
      size *= scale;
    } else if (scale > 0) {
      stroke.width /= scale;  // the transform scales the outline too
    }
    SVGWriter& writer = *context->writer;
    const char* decoration = piece.font.strikeOut                               ? "line-through"
                             : (piece.flags & VectorKernel::kTextPieceOverline) ? "overline"
                                                                                : nullptr;
    SVGWriter::TextShaping shaping;
    shaping.rightToLeft = (piece.flags & VectorKernel::kTextPieceRightToLeft) != 0;
    shaping.upright = (piece.flags & VectorKernel::kTextPieceUpright) != 0;
    if (piece.flags & VectorKernel::kTextPieceShaped) {
      shaping.features = piece.features;
      shaping.language = piece.language;
    }
    if (shaping.upright) MoveToColumnTop(piece, upright ? scale : 1, matrix);
    writer.WriteTextPieceStart(matrix, size, FontToSettings(piece.font), decoration, fill, stroke,
                               shaping);
    TrackedBlock<char16_t> text(
        AllocZeroed<char16_t>(static_cast<std::size_t>(piece.length) + 1, __LINE__, kModuleName),
        kModuleName);
    if (!text) return ERROR_NO_MEMORY;
    std::memcpy(text.get(), piece.text, static_cast<std::size_t>(piece.length) * sizeof(char16_t));
    writer.AppendEscapedWide(text.get());
    writer.WriteTextEnd();
  }
  return SUCCESS;
}

void BeginElementSpace(const ObjectExtension& extension, SaveContext* context) {
  // The pen's space in output coordinates: S = (output map) x (pen space), linear parts only.
  context->elementSpaced = false;
  const Map out = OutputMap(*context);
  const double* t = extension.pen.transform;
  const Map s = Multiply(Map{out.a, out.b, out.c, out.d, 0, 0}, Map{t[0], t[1], t[2], t[3], 0, 0});
  const double det = s.a * s.d - s.b * s.c;
  const double space[4] = {s.a, s.b, s.c, s.d};
  const double inverse[4] = {s.d / det, -s.b / det, -s.c / det, s.a / det};
  std::memcpy(context->elementSpace, space, sizeof space);
  std::memcpy(context->elementInverse, inverse, sizeof inverse);
  context->elementSpaced = true;
}

void OpenElementSpace(SaveContext* context) {
  if (!context->elementSpaced) return;
  SVGWriter& writer = *context->writer;
  writer.WriteStartTag("g");
  const double* m = context->elementSpace;
  const double values[6] = {m[0], m[1], m[2], m[3], 0, 0};
  writer.WriteMatrix("transform", values);
  writer.WriteCloseStart();
}

void EndElementSpace(SaveContext* context) {
  if (!context->elementSpaced) return;
  context->elementSpaced = false;
  context->writer->WriteEndTag("g");
}

void EndPatterns(SaveContext* context) {
  SVG_FREE(context->tileContent);
  context->tileContent = nullptr;
  context->tileCapacity = 0;
}

void CloseOpacityGroups(SaveContext* context) {
  while (context->openGroupCount > 0) {
    WriteFilteredLayerEnd(context, context->openGroups[context->openGroupCount - 1]);
    context->writer->WriteOpacityGroupEnd();
    --context->openGroupCount;
  }
}

StrokeSettings ObjectStroke(const VectorKernel::Pen& pen, const SaveContext& context) {
  const ObjectExtension* e = context.extension;
  if (!e || !(e->flags & VectorKernel::kExtensionPen)) return PenToStroke(pen, context.scale);
  StrokeSettings stroke{};
  const VectorKernel::PenExtension& p = e->pen;
  if (!PenDraws(p)) return stroke;  // off
  // The file's elements carry no transform: lengths of the pen's space become output lengths by
  // the mean scale of the two maps.
  const double* t = p.transform;
  const bool identity = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0;
  const double penScale = identity ? 1 : std::sqrt(std::fabs(t[0] * t[3] - t[1] * t[2]));
  // A non-scaling stroke's lengths are the page's pixels, whatever the object's space.
  const double scale = (p.flags & VectorKernel::kPenExtensionNonScaling)
                           ? NonScalingLengthScale(context, LengthScale(context))
                           : LengthScale(context) * (std::isfinite(penScale) ? penScale : 1);
  stroke.on = 1;
  stroke.extended = 1;
  stroke.colour = p.colour;
  stroke.width = p.width * scale;
  stroke.lineCap = LineCapOf(p.style, kLineCapRound);
  stroke.lineJoin = LineJoinOf(p.style, kLineJoinRound);
  stroke.opacity = p.alpha;
  stroke.miterLimit = p.miterLimit;
  stroke.dashOffset = p.dashOffset * scale;
  stroke.dashes = p.dashes;
  stroke.realDashCount = p.dashes ? p.dashCount : 0;
  stroke.dashScale = scale;
  stroke.gradient = context.strokeGradient[0] ? context.strokeGradient : nullptr;
  return stroke;
}

FillSettings ObjectFill(const VectorKernel::Brush& brush, const SaveContext& context) {
  const ObjectExtension* e = context.extension;
  if (!e || !(e->flags & VectorKernel::kExtensionBrush)) return BrushToFill(brush);
  FillSettings fill{};
  const VectorKernel::BrushExtension& b = e->brush;
  if (!BrushDraws(b)) return fill;  // off
  fill.on = 1;
  fill.extended = 1;
  fill.colour = b.colour;
  fill.opacity = b.alpha;
  fill.gradient = context.fillGradient[0] ? context.fillGradient : nullptr;
  return fill;
}

std::int32_t WriteImageTile(std::int32_t tile, SaveContext* context,
                            const std::function<void()>& open) {
  return WriteTileAfterPatterns(tile, context, open, [](std::int32_t id, SaveContext* c) {
    return WriteTileObject(c->document, id, c);
  });
}

}  // namespace svg
