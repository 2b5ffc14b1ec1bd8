/*
 * Turns an image element into a placed rectangle plus the part of its bitmap to show, and renders
 * SVG content into a bitmap that then serves as an ordinary raster. A viewport comes from the
 * element's lengths, gets its missing sides from the picture's size, and only then is the picture
 * fitted into it. LoadSvgDrawing checks the limits, obtains the bytes, has the load step build
 * them into a temporary document and draws that document's page. Nested drawings share one budget
 * through their chain, so the limits cover the whole tree. A picture that cannot be shown costs a
 * warning and SUCCESS; lack of memory or a stopped load is returned.
 */
#include "builder/FullImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "WinApi.h"
#include "base/Tracked.h"
#include "builder/FullDrawing.h"
#include "builder/text/TextEncoding.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "svg/HostRecords.h"
#include "svg/LoadBudget.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/FullImages";
// image-rendering's index of optimizeSpeed.
constexpr std::int32_t kImageRenderingSpeed = 1;
// A drawing shown as an image is drawn at most this large, whatever its shown size.
constexpr double kMaxDrawingSide = 4096;
// 4194304 pixels, 16 MiB at 4 bytes each. A square drawing meets this limit at 2048 x 2048, so the
// side limit matters only for shapes longer than 4 to 1.
constexpr double kMaxDrawingPixels = 4.0 * 1024 * 1024;

// Refuses NaN and infinity as well as zero and negatives, so sizes that pass can be used as
// divisors.
bool Positive(double v) { return std::isfinite(v) && v > 0; }

// The info record goes before the load record when both are present; with neither there are no
// options and no file service.
const FilterOptions* OptionsOf(const BuildContext* ctx) {
  return ctx->info ? &ctx->info->options : ctx->load ? &ctx->load->options : nullptr;
}

void Warn(BuildContext* ctx, std::int32_t index, std::int32_t code, const char* reason) {
  if (ctx->parse) ReportAboutEntry(ctx->parse, index, "image", kDiagnosticWarning, code, reason);
}

// ASCII letters are compared without case, so "Map.SVG" matches. A name that is nothing but the
// suffix does not.
bool EndsWithSvg(std::string_view name) {
  constexpr std::string_view kSuffix = ".svg";
  if (name.size() <= kSuffix.size()) return false;
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

// Decoded data that reads as XML text: a "<" after an optional byte order mark and white space.
// No raster format the host decodes starts so.
bool LooksLikeXml(const unsigned char* data, std::int32_t length) {
  std::int32_t i = 0;
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) i = 3;
  while (i < length && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
    ++i;
  // Data that is all white space leaves i equal to length, and the test stops before reading past
  // the end.
  return i < length && data[i] == '<';
}

// The bytes of the drawing: the data itself, or the file read through the host's service into
// `*handle` (freed by the caller). Null with a warning when there are none.
const char* DrawingBytes(BuildContext* ctx, std::int32_t index, const ImageRecord& image,
                         const char* reference, ImagingKernel::MemoryHandle* handle,
                         std::size_t* size, std::int32_t* rc) {
  *rc = SUCCESS;
  // Embedded data is lent from the record: the handle stays null, so the caller has nothing to
  // free.
  if (!reference) {
    *size = static_cast<std::size_t>(image.image.dataLength);
    return reinterpret_cast<const char*>(image.image.data);
  }
  const FilterOptions* options = OptionsOf(ctx);
  if (!options || !options->readImageFile) {
    Warn(ctx, index, ERROR_FILE_OPEN, "SVG image file left out: the host reads no such files");
    return nullptr;
  }
  std::int32_t refusal = SUCCESS;
  // Only lack of memory reaches `*rc`. Any other refusal leaves it at SUCCESS, so the load goes on
  // without this picture.
  const char* bytes = ReadFileThroughHost(*options, reference, handle, size, &refusal, rc);
  if (!bytes) Warn(ctx, index, refusal, "SVG image file cannot be read");
  return bytes;
}

// Why the drawing may not be shown from where it stands, or null: too deep, or inside itself.
const char* NestingRefusal(const ParseContext* parse, const char* reference) {
  // The chain's depth is that of the drawing being built now, so a drawing at depth 4 may not show
  // another. The loop walks all enclosing drawings, which also catches A showing B showing A.
  // Embedded data has no name to compare and is held by the depth limit alone.
  const SvgImageChain* chain = parse->imageChain;
  if (chain && chain->depth >= kMaxSvgImageDepth) return "SVG images nested too deeply";
  for (const SvgImageChain* c = chain; c && reference; c = c->outer)
    if (c->reference && std::strcmp(c->reference, reference) == 0) return "SVG image shows itself";
  return nullptr;
}

// A zero-filled document record, initialised by the kernel.
VectorKernel::Document* NewDocument() {
  // Null stands for a failed allocation and a failed initialisation alike; LoadSvgDrawing reports
  // both as ERROR_NO_MEMORY.
  auto* document = svg::AllocZeroed<VectorKernel::Document>(1, __LINE__, kModuleName);
  if (document && VectorKernel::InitDocument(document) != SUCCESS) {
    SVG_FREE(document);
    return nullptr;
  }
  return document;
}

void DeleteDocument(VectorKernel::Document* document) {
  if (!document) return;
  // The kernel frees what the document holds, while the record itself was allocated here and is
  // freed separately.
  IgnoreCleanupResult(VectorKernel::FreeDocument(document));
  SVG_FREE(document);
}

// Draws the page of `document` into a new transparent bitmap of width x height pixels.
std::int32_t DrawPage(VectorKernel::Document* document, std::int32_t width, std::int32_t height,
                      ImagingKernel::BitmapRecord* bitmap) {
  // On failure the bitmap may already be allocated; it is left to the caller to free.
  std::int32_t rc =
      ImagingKernel::InitBitmap(bitmap, ImagingKernel::kBitmapRecordSize, width, height, 32);
  if (rc == SUCCESS) rc = ImagingKernel::AllocateBitmap(bitmap, 1);
  if (rc != SUCCESS) return rc;
  ImagingKernel::DeviceContext dc = ImagingKernel::CreateBitmapDC(bitmap);
  if (!dc) return ERROR_NO_MEMORY;
  rc = VectorKernel::ResetView(document, 0);
  if (rc == SUCCESS) {
    // Set after the view is reset, so that these values are the ones in force for rendering: the
    // whole bitmap as viewport, with no pan.
    SetRect(&document->viewport, 0, 0, width, height);
    const VectorKernel::Point origin{0, 0, 0, 0};
    rc = VectorKernel::SetPan(document, &origin);
  }
  document->renderOption = VectorKernel::kRenderOptionBest;
  if (rc == SUCCESS) rc = VectorKernel::RenderToDC(dc, document, 0);
  ImagingKernel::DeleteBitmapDC(dc);
  return rc;
}

// Bitmap pixels for a side of `units` user units: at least 1, and within the drawing limits.
std::int32_t DrawingPixels(double units, double pixelsPerUnit, double shrink) {
  // Clamped while still a double, because casting a value outside the int32 range is undefined. A
  // side of 0.2 pixels becomes 1, and one of 5000 becomes 4096.
  const double pixels = std::ceil(units * pixelsPerUnit * shrink);
  return static_cast<std::int32_t>(std::clamp(pixels, 1.0, kMaxDrawingSide));
}

// Places the built `document` in the viewport by its page's size and draws it into the
// bitmap, when the load's budget has room for the pixels.
std::int32_t DrawBuiltDrawing(BuildContext* ctx, std::int32_t index, const ImageRecord& image,
                              VectorKernel::Document* document, const ImageFrame& viewport,
                              double pixelsPerUnit, SvgImageBudget* budget,
                              VectorKernel::RasterDesc* desc, ImageFrame* placed, double part[4],
                              bool* loaded) {
  // The page size of the built document plays the part that pixel width and height play for a
  // bitmap, so it must be usable before anything is placed.
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(document, &page) != SUCCESS || !Positive(page.width) ||
      !Positive(page.height)) {
    Warn(ctx, index, ERROR_FILE_FORMAT, "SVG image cannot be drawn");
    return SUCCESS;
  }
  ImageFrame sized = viewport;
  CompleteOwnSize(image, page.width, page.height, &sized);
  PlaceInViewport(sized, image.preserveAspectRatio, page.width, page.height, placed, part);
  const double w = placed->width * pixelsPerUnit, h = placed->height * pixelsPerUnit;
  // The root spreads the reduction over both sides and keeps the aspect: 8192 x 2048 pixels is
  // four times the limit, so shrink is 0.5 and the bitmap 4096 x 1024. The placed rectangle does
  // not change, only its resolution.
  const double shrink = w * h > kMaxDrawingPixels ? std::sqrt(kMaxDrawingPixels / (w * h)) : 1;
  const std::int32_t pw = DrawingPixels(placed->width, pixelsPerUnit, shrink);
  const std::int32_t ph = DrawingPixels(placed->height, pixelsPerUnit, shrink);
  const double pixels = static_cast<double>(pw) * ph;
  if (budget->pixels + pixels > kMaxSvgImagePixels) {
    Warn(ctx, index, ERROR_NO_MEMORY, "more SVG image pixels than a load draws");
    return SUCCESS;
  }
  // Charged before drawing, so a drawing that then fails still uses up its share.
  budget->pixels += pixels;
  const std::int32_t rc = DrawPage(document, pw, ph, &desc->bitmap);
  if (rc == SUCCESS) {
    *loaded = true;
    return SUCCESS;
  }
  // DrawPage can fail after allocating. Zeroing the record after freeing it matters because
  // BuildImage frees the same bitmap again at its end.
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&desc->bitmap));
  std::memset(&desc->bitmap, 0, sizeof(desc->bitmap));
  if (rc == ERROR_NO_MEMORY) return rc;
  Warn(ctx, index, rc, "SVG image cannot be drawn");
  return SUCCESS;
}

}  // namespace

const char* ReadFileThroughHost(const FilterOptions& options, const char* reference,
                                ImagingKernel::MemoryHandle* handle, std::size_t* size,
                                std::int32_t* refusal, std::int32_t* rc) {
  *rc = SUCCESS;
  *refusal = ERROR_FILE_READ;
  const std::string_view name(reference);
  svg::TrackedBlock<char16_t> wide(
      static_cast<char16_t*>(SVG_ALLOC(Utf16Length(name) + 1, sizeof(char16_t))), kModuleName);
  if (!wide) {
    *rc = ERROR_NO_MEMORY;
    return nullptr;
  }
  Utf8ToUtf16(name, wide.get());
  std::int32_t count = 0;
  const std::int32_t read = options.readImageFile(wide.get(), handle, &count);
  if (read != SUCCESS || !*handle || count <= 0) {
    // The service may hand over a block along with a failure or an empty count; it is freed here
    // so that a null return never leaves the caller a handle.
    if (*handle) ImagingKernel::FreeMemoryHandle(*handle, __LINE__, kModuleName);
    *handle = nullptr;
    if (read == ERROR_NO_MEMORY) *rc = ERROR_NO_MEMORY;
    // An empty answer with SUCCESS keeps the ERROR_FILE_READ set at the top.
    if (read != SUCCESS) *refusal = read;
    return nullptr;
  }
  *size = static_cast<std::size_t>(count);
  return static_cast<const char*>(ImagingKernel::LockMemoryHandle(*handle));
}

bool FullImageViewport(BuildContext* ctx, const ImageRecord& image, ImageFrame* out) {
  // All four values are written even when the result is false, because AwaitsOwnSize judges the
  // same frame afterwards.
  out->x = FullDrawingLength(ctx, image.x, kAxisHorizontal);
  out->y = FullDrawingLength(ctx, image.y, kAxisVertical);
  out->width = FullDrawingLength(ctx, image.width, kAxisHorizontal);
  out->height = FullDrawingLength(ctx, image.height, kAxisVertical);
  return std::isfinite(out->x) && std::isfinite(out->y) && Positive(out->width) &&
         Positive(out->height);
}

bool AwaitsOwnSize(const ImageRecord& image, const ImageFrame& viewport) {
  if (image.autoSize == 0 || !std::isfinite(viewport.x) || !std::isfinite(viewport.y)) return false;
  // Each side must be either missing or above 0. A missing height beside a written width of 0
  // therefore still draws nothing.
  const bool width = (image.autoSize & kImageAutoWidth) || Positive(viewport.width);
  const bool height = (image.autoSize & kImageAutoHeight) || Positive(viewport.height);
  return width && height;
}

void CompleteOwnSize(const ImageRecord& image, double width, double height, ImageFrame* viewport) {
  if (image.autoSize == 0 || !Positive(width) || !Positive(height)) return;
  const bool autoWidth = (image.autoSize & kImageAutoWidth) != 0;
  const bool autoHeight = (image.autoSize & kImageAutoHeight) != 0;
  if (autoWidth && autoHeight) {
    viewport->width = width;
    viewport->height = height;
  } else if (autoWidth) {
    // With a height of 50 and a picture of 200 x 100, the width becomes 100.
    viewport->width = viewport->height * width / height;
  } else {
    viewport->height = viewport->width * height / width;
  }
}

void PlaceInViewport(const ImageFrame& viewport, const AspectRatioValue& aspect, double width,
                     double height, ImageFrame* placed, double part[4]) {
  std::fill_n(part, 4, 0.0);
  *placed = viewport;
  // Without an alignment the bitmap is stretched over the whole viewport, which the copy above
  // already says.
  if (aspect.alignment == kAlignNone || !Positive(width) || !Positive(height)) return;
  const double sx = viewport.width / width, sy = viewport.height / height;
  const bool slice = aspect.meetOrSlice == kSlice;
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  // Alignments 1 to 9 run row by row, x changing fastest. Alignment 5 gives a = 4, column 1 and
  // row 1, hence 0.5 and 0.5: centred.
  const std::int32_t a = std::clamp(aspect.alignment, 1, 9) - 1;
  const double ax = (a % 3) * 0.5, ay = (a / 3) * 0.5;
  placed->width = width * s;
  placed->height = height * s;
  // Under slice the spare space is negative, so the bitmap starts outside the viewport. A 200 x
  // 100 picture sliced and centred in a 100 x 100 viewport at 0, 0 keeps scale 1 and gets x = -50;
  // the shown part is then 0.25, 0, 0.75, 1.
  placed->x = viewport.x + (viewport.width - placed->width) * ax;
  placed->y = viewport.y + (viewport.height - placed->height) * ay;
  if (!slice || (placed->width <= viewport.width && placed->height <= viewport.height)) return;
  part[0] = std::clamp((viewport.x - placed->x) / placed->width, 0.0, 1.0);
  part[1] = std::clamp((viewport.y - placed->y) / placed->height, 0.0, 1.0);
  part[2] = std::clamp((viewport.x + viewport.width - placed->x) / placed->width, 0.0, 1.0);
  part[3] = std::clamp((viewport.y + viewport.height - placed->y) / placed->height, 0.0, 1.0);
  // Written as a negation so that NaN fractions also fall back to zeros, as an empty part does.
  if (!(part[0] < part[2] && part[1] < part[3])) std::fill_n(part, 4, 0.0);
}

std::int32_t ImageSampling(const ImageRecord& image) {
  const std::int32_t rendering = image.block.imageRendering;
  return rendering == kImageRenderingSpeed || rendering == kImageRenderingPixelated
             ? VectorKernel::kRasterSamplingNearest
             : VectorKernel::kRasterSamplingSmooth;
}

std::int32_t NestedFileReference(const ParseContext* parse, const char* reference,
                                 svg::TrackedBlock<char>* out) {
  out->reset();
  const SvgImageChain* chain = parse ? parse->imageChain : nullptr;
  // The reference stands as written in the host's own drawing, and in a drawing that came from
  // embedded data and so has no folder.
  if (!chain || !chain->reference || !reference) return SUCCESS;
  // The colon is looked for in the first path segment only: "C:a.png" stays as written, while
  // "a/b:c.png" counts as relative.
  const std::string_view name(reference);
  // Absolute paths and references with a scheme or drive are the host's to refuse as written.
  if (name.empty() || name.front() == '/' || name.front() == '\\' ||
      name.substr(0, name.find_first_of("/\\")).find(':') != std::string_view::npos)
    return SUCCESS;
  const std::string_view from(chain->reference);
  const std::size_t slash = from.find_last_of("/\\");
  if (slash == std::string_view::npos) return SUCCESS;
  // The slash is kept with the folder: inside "art/a.svg", "icons/b.png" becomes
  // "art/icons/b.png". The chain holds names already joined this way, so one step is enough at any
  // depth.
  const std::size_t folder = slash + 1;
  out->reset(static_cast<char*>(SVG_ALLOC(folder + name.size() + 1, 1)));
  if (!*out) return ERROR_NO_MEMORY;
  std::memcpy(out->get(), from.data(), folder);
  std::memcpy(out->get() + folder, name.data(), name.size());
  out->get()[folder + name.size()] = '\0';
  return SUCCESS;
}

bool NamesSvgDrawing(const ImageRecord& image) {
  const ImageReference& r = image.image;
  // A file name decides alone, without opening the file; data is looked at only when there is no
  // name.
  if (r.reference && r.reference[0] != '\0') return EndsWithSvg(r.reference);
  return r.data && r.dataLength > 0 && LooksLikeXml(r.data, r.dataLength);
}

std::int32_t LoadSvgDrawing(BuildContext* ctx, std::int32_t index, const ImageRecord& image,
                            const ImageFrame& viewport, double pixelsPerUnit,
                            VectorKernel::RasterDesc* desc, ImageFrame* placed, double part[4],
                            bool* loaded) {
  *loaded = false;
  ParseContext* parse = ctx->parse;
  if (!parse || !parse->buildNestedDrawing) return SUCCESS;
  const char* reference =
      image.image.reference && image.image.reference[0] != '\0' ? image.image.reference : nullptr;
  // Owns the joined name that `reference` and the chain link point to, so it has to outlive the
  // nested build.
  svg::TrackedBlock<char> nested(kModuleName);
  if (NestedFileReference(parse, reference, &nested) != SUCCESS) return ERROR_NO_MEMORY;
  if (nested) reference = nested.get();
  // The outermost load owns the budget, and nested ones reach it through the chain.
  SvgImageBudget* budget = parse->imageChain ? parse->imageChain->budget : &parse->svgImageBudget;
  if (const char* refusal = NestingRefusal(parse, reference)) {
    Warn(ctx, index, ERROR_FILE_FORMAT, refusal);
    return SUCCESS;
  }
  if (!budget || budget->drawings >= kMaxSvgImageDrawings) {
    Warn(ctx, index, ERROR_NO_MEMORY, "more SVG images than a load draws");
    return SUCCESS;
  }
  // Counted before reading, so unreadable files use up the allowance too, whereas drawings refused
  // for nesting do not.
  ++budget->drawings;
  ImagingKernel::MemoryHandle handle = nullptr;
  std::size_t size = 0;
  std::int32_t rc = SUCCESS;
  const char* bytes = DrawingBytes(ctx, index, image, reference, &handle, &size, &rc);
  VectorKernel::Document* document = bytes ? NewDocument() : nullptr;
  if (bytes && !document) rc = ERROR_NO_MEMORY;
  if (document) {
    // The link lives on this stack frame and is valid only during the nested build.
    const SvgImageChain link{reference, parse->imageChain ? parse->imageChain->depth + 1 : 1,
                             parse->imageChain, budget};
    const std::int32_t built =
        parse->buildNestedDrawing(bytes, size, document, parse, &link, ctx->info, ctx->load);
    // Looked at even when the build reports success, and put before its code: a load stopped
    // inside the drawing must stop outside it as well.
    const std::int32_t stopped = parse->budget ? parse->budget->stopped : SUCCESS;
    if (built == ERROR_NO_MEMORY || stopped != SUCCESS)  // the load ends with the drawing
      rc = stopped != SUCCESS ? stopped : built;
    else if (built != SUCCESS)
      Warn(ctx, index, built, "SVG image cannot be drawn");
    else
      rc = DrawBuiltDrawing(ctx, index, image, document, viewport, pixelsPerUnit, budget, desc,
                            placed, part, loaded);
  }
  // The document goes before the bytes it was built from. Both steps run on failure too, and a
  // null document or handle is skipped.
  DeleteDocument(document);
  if (handle) {
    ImagingKernel::UnlockMemoryHandle(handle);
    ImagingKernel::FreeMemoryHandle(handle, __LINE__, kModuleName);
  }
  return rc;
}
