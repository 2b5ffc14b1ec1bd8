#include "builder/ImageBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "builder/FullDrawing.h"
#include "builder/FullImages.h"
#include "builder/text/TextEncoding.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "svg/HostRecords.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/ImageBuilder";
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr std::int32_t kAlphaBitsPerPixel = 32;

using VectorKernel::ObjectRef;
using VectorKernel::Point;
using VectorKernel::RasterDesc;

// The outcome of asking the host for the bitmap.
enum class BitmapSource { kLoaded, kEmpty, kSkipped };

// A file reference through the info record's file service. The file service exists only while
// fltInfo runs; without it, or when the host cannot load the file, the image is left out.
[[nodiscard]] std::int32_t LoadFromFile(const char* reference, const InfoRecord* info,
                                        RasterDesc* desc, BitmapSource* source) {
  *source = BitmapSource::kSkipped;
  if (!info || !info->loadImageFromFile) return SUCCESS;
  const std::string_view name(reference);
  svg::TrackedBlock<char16_t> wide(
      static_cast<char16_t*>(SVG_ALLOC(Utf16Length(name) + 1, sizeof(char16_t))), kModuleName);
  if (!wide) return ERROR_NO_MEMORY;
  Utf8ToUtf16(name, wide.get());
  const std::int32_t rc = info->loadImageFromFile(
      wide.get(), &desc->bitmap, ImagingKernel::kBitmapRecordSize, 0, 1, nullptr, nullptr);
  if (rc != SUCCESS) {
    IgnoreCleanupResult(ImagingKernel::FreeBitmap(&desc->bitmap));
    std::memset(&desc->bitmap, 0, sizeof(desc->bitmap));
    return SUCCESS;
  }
  *source = BitmapSource::kLoaded;
  return SUCCESS;
}

// Decoded bytes of a data reference through the memory service; data the host cannot decode
// fails the load with the host's result.
[[nodiscard]] std::int32_t LoadFromMemory(const ImageReference& image, const InfoRecord* info,
                                          const LoadRecord* load, RasterDesc* desc,
                                          BitmapSource* source) {
  *source = BitmapSource::kSkipped;
  LoadImageFromMemoryService service =
      info ? info->loadImageFromMemory : (load ? load->loadImageFromMemory : nullptr);
  if (!service) return SUCCESS;
  ImagingKernel::BitmapRecord decoded;
  std::memset(&decoded, 0, sizeof(decoded));
  std::int32_t rc = service(image.data, &decoded, ImagingKernel::kBitmapRecordSize, 0, 1,
                            image.dataLength, nullptr, nullptr);
  if (rc == SUCCESS)
    rc = ImagingKernel::CopyBitmap(&desc->bitmap, &decoded, ImagingKernel::kBitmapRecordSize);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&decoded));
  if (rc == SUCCESS) *source = BitmapSource::kLoaded;
  return rc;
}

// `fileReference`, when given, stands for the record's file reference.
[[nodiscard]] std::int32_t LoadBitmap(const ImageRecord& record, const InfoRecord* info,
                                      const LoadRecord* load, RasterDesc* desc,
                                      BitmapSource* source, const char* fileReference = nullptr) {
  const ImageReference& image = record.image;
  if (image.reference && image.reference[0] != '\0')
    return LoadFromFile(fileReference ? fileReference : image.reference, info, desc, source);
  if (image.data && image.dataLength > 0) return LoadFromMemory(image, info, load, desc, source);
  *source = BitmapSource::kEmpty;
  return SUCCESS;
}

// The SVG matrix that places the image: the group scope's, then the use chain's, then the
// image's own list.
Matrix PlacementMatrix(const BuildContext* ctx, const TransformNode* list) {
  Matrix s = UserSpaceNow(ctx);
  ComposeTransformList(list, s, &s);
  return s;
}

[[nodiscard]] std::int32_t Rotate(VectorKernel::Document* document, const ObjectRef* ref,
                                  double radians) {
  const double degrees = radians * kRadiansToDegrees;
  if (degrees == 0) return SUCCESS;
  const Point angles{0, 0, degrees, 0};
  return VectorKernel::RotateObject(document, &angles, ref, nullptr, 1);
}

// Gives an added raster the whole placement `s` with the kernel's rotate, scale and translate
// operations, which compose exactly on a raster. In turned-over coordinates `s` is the linear
// part L = [a -c; -b d] and the offset (e, k - f); L is split into turn(phi) scale(s1, s2)
// turn(theta), so any matrix, skews included, reaches the bitmap unchanged: an image in a
// rotated group turns in place instead of being mapped and then turned again about the origin.
[[nodiscard]] std::int32_t ApplyPlacement(BuildContext* ctx, const ObjectRef* ref,
                                          const Matrix& s) {
  const double l00 = s.a, l01 = -s.c, l10 = -s.b, l11 = s.d;
  const double e = (l00 + l11) / 2, f = (l00 - l11) / 2;
  const double g = (l10 + l01) / 2, h = (l10 - l01) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  const double a1 = std::atan2(g, f), a2 = std::atan2(h, e);
  VectorKernel::Document* document = ctx->document;
  std::int32_t rc = Rotate(document, ref, (a2 - a1) / 2);
  if (rc == SUCCESS && (q + r != 1 || q - r != 1)) {
    const Point factors{q + r, q - r, 1.0, 0};
    rc = VectorKernel::ScaleObject(document, &factors, ref, nullptr, 1);
  }
  if (rc == SUCCESS) rc = Rotate(document, ref, (a2 + a1) / 2);
  if (rc == SUCCESS && (s.e != 0 || s.f != 0)) {
    const Point offset{s.e, ctx->flip - s.f, 0, 0};
    rc = VectorKernel::TranslateObject(document, &offset, ref, 1);
  }
  return rc;
}

[[nodiscard]] std::int32_t AddTransformedRaster(BuildContext* ctx, RasterDesc* desc,
                                                const TransformNode* list, std::int32_t index,
                                                ObjectRef* out) {
  const Matrix s = PlacementMatrix(ctx, list);
  ObjectRef ref{};
  std::int32_t rc = AddBuiltObject(ctx, VectorKernel::kKindRaster, desc, index, &ref);
  if (rc != SUCCESS) return rc;
  if (out) *out = ref;
  // The whole list is in the placement: the driver must not apply it again.
  ctx->objectMapped = 1;
  return ApplyPlacement(ctx, &ref, s);
}

}  // namespace

namespace {
// Embedded data the host cannot decode: lenient reading leaves the image out with a warning, as
// a missing image file is; otherwise the refusal ends the load, and says so.
std::int32_t UndecodedImage(BuildContext* ctx, std::int32_t index, std::int32_t rc,
                            BitmapSource* source) {
  if (rc == ERROR_NO_MEMORY || !ctx->parse) return rc;
  const char* reason = "embedded image the host cannot decode";
  if (!IsLenient(ctx->parse)) {
    ReportAboutEntry(ctx->parse, index, "image", kDiagnosticError, rc, reason);
    return rc;
  }
  ReportAboutEntry(ctx->parse, index, "image", kDiagnosticWarning, rc, reason);
  *source = BitmapSource::kSkipped;
  return SUCCESS;
}
}  // namespace

namespace {
// Bitmap pixels per user unit where the image stands: the scale of its placement, then of the
// page. A drawing shown as an image is drawn twice as fine, so that it stays sharp when the
// picture is drawn larger than its page.
double PixelsPerUnit(const BuildContext* ctx, const TransformNode* list) {
  constexpr double kFineness = 2;
  const Matrix s = PlacementMatrix(ctx, list);
  double scale = std::sqrt(std::fabs(s.a * s.d - s.b * s.c));
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(ctx->document, &page) == SUCCESS) {
    const double* m = page.matrix;
    scale *= std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  }
  return std::isfinite(scale) && scale > 0 ? scale * kFineness : kFineness;
}

// Full drawing: the bitmap of the image, placed in its viewport by preserveAspectRatio, with the
// sampling and the shown part the raster carries. `*source` is kSkipped for an image that draws
// nothing (an empty viewport, a bitmap or drawing that cannot be had).
std::int32_t LoadPlacedBitmap(BuildContext* ctx, std::int32_t index, const ImageRecord& image,
                              const InfoRecord* info, const LoadRecord* load, RasterDesc* desc,
                              BitmapSource* source, double part[4]) {
  *source = BitmapSource::kSkipped;
  std::fill_n(part, 4, 0.0);
  ImageFrame viewport{};
  if (!FullImageViewport(ctx, image, &viewport) && !AwaitsOwnSize(image, viewport)) return SUCCESS;
  ImageFrame placed = viewport;
  std::int32_t rc = SUCCESS;
  if (NamesSvgDrawing(image)) {
    bool loaded = false;
    rc = LoadSvgDrawing(ctx, index, image, viewport, PixelsPerUnit(ctx, image.common.transform),
                        desc, &placed, part, &loaded);
    if (rc != SUCCESS || !loaded) return rc;
    *source = BitmapSource::kLoaded;
  } else {
    svg::TrackedBlock<char> nested(kModuleName);
    if (NestedFileReference(ctx->parse, image.image.reference, &nested) != SUCCESS)
      return ERROR_NO_MEMORY;
    rc = LoadBitmap(image, info, load, desc, source, nested.get());
    if (rc != SUCCESS || *source != BitmapSource::kLoaded) return rc;
    // A bitmap's own size: its pixels at 96 dots per inch, one user unit each.
    CompleteOwnSize(image, desc->bitmap.width, desc->bitmap.height, &viewport);
    PlaceInViewport(viewport, image.preserveAspectRatio, desc->bitmap.width, desc->bitmap.height,
                    &placed, part);
  }
  desc->first = TurnOver(ctx, placed.x, placed.y);
  desc->second = TurnOver(ctx, placed.x + placed.width, placed.y + placed.height);
  return SUCCESS;
}
}  // namespace

std::int32_t LoadFullImage(BuildContext* ctx, std::int32_t index, const ImageRecord& image,
                           RasterDesc* desc, double part[4], bool* loaded) {
  BitmapSource source = BitmapSource::kSkipped;
  const std::int32_t rc =
      LoadPlacedBitmap(ctx, index, image, ctx->info, ctx->load, desc, &source, part);
  *loaded = rc == SUCCESS && source == BitmapSource::kLoaded;
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

bool MeasureOwnSizeImage(BuildContext* ctx, const ImageRecord& image, ImageFrame* viewport) {
  if (!ctx->full || image.autoSize == 0 || NamesSvgDrawing(image)) return false;
  if (FullImageViewport(ctx, image, viewport) || !AwaitsOwnSize(image, *viewport)) return false;
  svg::TrackedBlock<char> nested(kModuleName);
  if (NestedFileReference(ctx->parse, image.image.reference, &nested) != SUCCESS) return false;
  RasterDesc desc;
  if (InitDescription(&desc, VectorKernel::kKindRaster) != SUCCESS) return false;
  desc.bitmapBlockSize = VectorKernel::kRasterBitmapBlockSize;
  BitmapSource source = BitmapSource::kSkipped;
  const std::int32_t rc = LoadBitmap(image, ctx->info, ctx->load, &desc, &source, nested.get());
  const bool loaded = rc == SUCCESS && source == BitmapSource::kLoaded;
  if (loaded) CompleteOwnSize(image, desc.bitmap.width, desc.bitmap.height, viewport);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&desc.bitmap));
  return loaded && viewport->width > 0 && viewport->height > 0;
}

std::int32_t BuildImage(BuildContext* ctx, std::int32_t index, ImageRecord* image,
                        const InfoRecord* info, const LoadRecord* load, ObjectRef* out) {
  if (!ctx || !image) return ERROR_INV_PARAMETER;
  RasterDesc desc;
  std::int32_t rc = InitDescription(&desc, VectorKernel::kKindRaster);
  if (rc != SUCCESS) return rc;
  desc.bitmapBlockSize = VectorKernel::kRasterBitmapBlockSize;
  // The numbers as written: image lengths are not converted.
  const double x = image->x.value, y = image->y.value;
  desc.first = TurnOver(ctx, x, y);
  desc.second = TurnOver(ctx, x + image->width.value, y + image->height.value);

  BitmapSource source = BitmapSource::kEmpty;
  double part[4] = {0, 0, 0, 0};
  rc = ctx->full ? LoadPlacedBitmap(ctx, index, *image, info, load, &desc, &source, part)
                 : LoadBitmap(*image, info, load, &desc, &source);
  if (ctx->full && rc == SUCCESS && source == BitmapSource::kLoaded)
    SetNextRasterPresentation(ctx, ImageSampling(*image), part);
  if (!ctx->full && rc == SUCCESS && source == BitmapSource::kLoaded && image->autoSize) {
    ImageFrame frame{x, y, image->width.value, image->height.value};
    CompleteOwnSize(*image, desc.bitmap.width, desc.bitmap.height, &frame);
    desc.second = TurnOver(ctx, x + frame.width, y + frame.height);
  }
  if (rc != SUCCESS && source == BitmapSource::kSkipped && ctx->parse && ctx->parse->reading)
    rc = UndecodedImage(ctx, index, rc, &source);
  if (rc == SUCCESS && source != BitmapSource::kSkipped) {
    if (desc.bitmap.bitsPerPixel == kAlphaBitsPerPixel)
      desc.header.attributes = VectorKernel::kAttrAlphaRaster;
    const TransformNode* list = image->common.transform;
    rc = ChooseMapRoute(ctx, list)
             ? AddTransformedRaster(ctx, &desc, list, index, out)
             : AddBuiltObject(ctx, VectorKernel::kKindRaster, &desc, index, out);
  }
  // The kernel keeps its own copy of the pixels.
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&desc.bitmap));
  return rc;
}
