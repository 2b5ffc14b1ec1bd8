// Raster objects: PNG through the host's raster-save services, either embedded as base64 data or
// stored as a file in a folder beside the SVG file.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "WinApi.h"
#include "base/Tracked.h"
#include "writer/Base64.h"
#include "writer/Save.h"

namespace svg {
namespace {
constexpr const char16_t* kModuleName = u"Common/save";

OutputRect RasterRect(const VectorKernel::RasterDesc& raster, const SaveContext& context) {
  OutputPoint p = TransformPoint(raster.first, context);
  OutputPoint q = TransformPoint(raster.second, context);
  return {std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fmax(p.x, q.x), std::fmax(p.y, q.y)};
}

// What the file says of a raster of full drawing beyond its rectangle: the bitmap fills it
// (preserveAspectRatio none), or, when the raster shows a part of its bitmap, the rectangle is
// that part and a slice places the bitmap so that the same part shows; nearest sampling; and a
// raster that is turned, skewed or mirrored is written upright in its bitmap's pixel space,
// inside a g element whose matrix places it. Without an extension nothing more is written.
struct RasterLook {
  OutputRect rect;  // in output space; in the bitmap's pixel space when turned
  char aspect[24];
  bool nearest;
  bool extended;
  bool turned;
  double matrix[6];  // bitmap pixels to output space, when turned

  SVGWriter::ImageLook Look() const { return {aspect, nearest}; }
};

// The alignment of a slice that cuts [low, high] out of [0, 1] on one axis.
const char* SliceAlignment(double low, double high, const char* min, const char* mid,
                           const char* max) {
  constexpr double kEdge = 1e-9;
  if (low <= kEdge) return min;
  if (high >= 1 - kEdge) return max;
  return mid;
}

// A raster placed otherwise than upright (its bitmap's x along the document's x, its y down
// the document's y): the map from its pixels to output space.
bool TurnedPlacement(const SaveContext& context, double (&out)[6]) {
  double m[6];
  if (!context.document ||
      VectorKernel::GetRasterPlacement(context.document, &context.object, m) != SUCCESS)
    return false;
  if (m[1] == 0 && m[2] == 0 && m[0] > 0 && m[3] < 0) return false;
  auto at = [&](double x, double y) {
    const VectorKernel::Point p{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5], 0, 0};
    return TransformPoint(p, context);
  };
  const OutputPoint o = at(0, 0), ex = at(1, 0), ey = at(0, 1);
  const double values[6] = {ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
  for (double v : values)
    if (!std::isfinite(v)) return false;
  std::memcpy(out, values, sizeof values);
  return true;
}

RasterLook LookOf(const VectorKernel::RasterDesc& raster, const SaveContext& context) {
  RasterLook out{RasterRect(raster, context), "none", false, false, false, {}};
  const VectorKernel::ObjectExtension* e = context.extension;
  if (!e) return out;
  out.extended = true;
  out.nearest = e->rasterSampling == VectorKernel::kRasterSamplingNearest;
  // The bitmap's top left corner, then its bottom right, in the space the rectangle is in.
  OutputPoint p = TransformPoint(raster.first, context);
  OutputPoint q = TransformPoint(raster.second, context);
  out.turned = TurnedPlacement(context, out.matrix);
  if (out.turned) {
    p = {0, 0};
    q = {static_cast<double>(raster.bitmap.width > 0 ? raster.bitmap.width : 1),
         static_cast<double>(raster.bitmap.height > 0 ? raster.bitmap.height : 1)};
    out.rect = {0, 0, q.x, q.y};
  }
  const double* c = e->rasterCrop;
  if (!(c[0] < c[2] && c[1] < c[3])) return out;
  const double x0 = p.x + c[0] * (q.x - p.x), x1 = p.x + c[2] * (q.x - p.x);
  const double y0 = p.y + c[1] * (q.y - p.y), y1 = p.y + c[3] * (q.y - p.y);
  out.rect = {std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
  std::snprintf(out.aspect, sizeof out.aspect, "%s%s slice",
                SliceAlignment(c[0], c[2], "xMin", "xMid", "xMax"),
                SliceAlignment(c[1], c[3], "YMin", "YMid", "YMax"));
  return out;
}

// The g element that places a turned raster, and its end.
void StartPlacement(const RasterLook& look, SVGWriter& writer) {
  if (!look.turned) return;
  writer.WriteStartTag("g");
  writer.WriteMatrix("transform", look.matrix);
  writer.WriteCloseStart();
}

void EndPlacement(const RasterLook& look, SVGWriter& writer) {
  if (look.turned) writer.WriteEndTag("g");
}

// The raster's bitmap record, as the host's services take it.
ImagingKernel::BitmapRecord* BitmapOf(const VectorKernel::RasterDesc& raster) {
  return const_cast<ImagingKernel::BitmapRecord*>(&raster.bitmap);
}

[[nodiscard]] std::int32_t WriteEmbedded(const VectorKernel::RasterDesc& raster,
                                         SaveContext* context) {
  SaveRecord* save = context->saveRecord;
  if (!save || !save->saveImageToMemory) return ERROR_INV_PARAMETER;
  ++context->imageCount;
  char name[32];
  std::snprintf(name, sizeof name, "Image00%d", context->imageCount);

  ImagingKernel::MemoryHandle handle = nullptr;
  std::int32_t byteCount = 0;
  std::int32_t result =
      save->saveImageToMemory(&handle, BitmapOf(raster), kImageFormatPng, 0, 0, &byteCount, 0);
  if (result != SUCCESS) return result;
  if (!handle) return ERROR_INV_PARAMETER;
  const auto size = static_cast<std::size_t>(byteCount > 0 ? byteCount : 0);
  TrackedBlock<unsigned char> png(static_cast<unsigned char*>(SVG_ALLOC(size ? size : 1, 1)),
                                  kModuleName);
  if (png) {
    ImagingKernel::CopyMemory(png.get(), ImagingKernel::LockMemoryHandle(handle), size);
    ImagingKernel::UnlockMemoryHandle(handle);
  }
  ImagingKernel::FreeMemoryHandle(handle, __LINE__, kModuleName);
  if (!png) return ERROR_NO_MEMORY;

  TrackedBlock<char> text(static_cast<char*>(SVG_ALLOC(Base64Length(size) + 1, 1)), kModuleName);
  if (!text) return ERROR_NO_MEMORY;
  std::size_t length = 0;
  Base64Encode(png.get(), size, text.get(), &length);

  const RasterLook look = LookOf(raster, *context);
  const OutputRect rect = look.rect;
  SVGWriter& writer = *context->writer;
  StartPlacement(look, writer);
  writer.WriteDefsStart();
  const SVGWriter::ImageLook extended = look.Look();
  writer.WriteEmbeddedImage(name, rect, text.get(), length, look.extended ? &extended : nullptr);
  writer.WriteDefsEnd();
  writer.WriteSvgStart(&rect);
  writer.WriteUse(name);
  writer.WriteSvgEnd();
  EndPlacement(look, writer);
  return SUCCESS;
}

// The folder for image files: the SVG path without its extension ("drawing.svg" gives
// "drawing"). A name without an extension gets "_files" added, since the folder cannot take the
// file's own name. Returns the index where the folder's own name starts.
bool ImageFolderFor(const char16_t* svgPath, char16_t (&folder)[kWriterPathChars],
                    std::size_t* nameStart) {
  const std::size_t length = std::char_traits<char16_t>::length(svgPath);
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (svgPath[i] == u'/' || svgPath[i] == u'\\') start = i + 1;
  std::size_t end = length;
  for (std::size_t i = length; i > start + 1; --i) {
    if (svgPath[i - 1] == u'.') {
      end = i - 1;
      break;
    }
  }
  static constexpr char16_t kSuffix[] = u"_files";
  const std::size_t suffix = end == length ? sizeof kSuffix / sizeof(char16_t) - 1 : 0;
  if (end + suffix >= static_cast<std::size_t>(kWriterPathChars)) return false;
  std::memcpy(folder, svgPath, end * sizeof(char16_t));
  std::memcpy(folder + end, kSuffix, suffix * sizeof(char16_t));
  folder[end + suffix] = u'\0';
  *nameStart = start;
  return true;
}

bool Concatenate(char16_t* out, std::size_t capacity,
                 std::initializer_list<const char16_t*> parts) {
  std::size_t used = 0;
  for (const char16_t* part : parts) {
    std::size_t n = std::char_traits<char16_t>::length(part);
    if (used + n >= capacity) return false;
    std::memcpy(out + used, part, n * sizeof(char16_t));
    used += n;
  }
  out[used] = u'\0';
  return true;
}

// Copies the temporary image into the folder beside the SVG file and gives the reference to the
// copy, relative to the SVG file ("./drawing/svgXXXX.tmp"). False when the folder cannot be made
// or the copy fails.
bool CopyBesideSvg(const char16_t* svgPath, const char16_t* tempFile,
                   char16_t (&reference)[kWriterPathChars]) {
  char16_t folder[kWriterPathChars];
  std::size_t nameStart = 0;
  if (!ImageFolderFor(svgPath, folder, &nameStart)) return false;
  if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const char16_t* fileName = tempFile;
  for (const char16_t* p = tempFile; *p; ++p)
    if (*p == u'/' || *p == u'\\') fileName = p + 1;
  char16_t copy[kWriterPathChars];
  if (!Concatenate(copy, kWriterPathChars, {folder, u"/", fileName})) return false;
  if (ImagingKernel::CopyFile(tempFile, copy, 0) == 0) return false;
  return Concatenate(reference, kWriterPathChars, {u"./", folder + nameStart, u"/", fileName});
}

// Keep the alpha channel of a 32-bit raster: at 24 bits its transparent parts would turn black.
std::int32_t FileDepthOf(const VectorKernel::RasterDesc& raster) {
  return raster.bitmap.bitsPerPixel == 32 ? 32 : 24;
}

// With kOptionNamedImages: the image goes straight into the folder beside the SVG file, named
// after it ("drawing/drawing-1.png", "drawing/drawing-2.png", ...), so that saving again replaces
// the images instead of adding new ones, and nothing is left in the temporary folder. A folder
// that cannot be made skips the image, as the specified names do.
[[nodiscard]] std::int32_t WriteNamed(const VectorKernel::RasterDesc& raster,
                                      SaveContext* context) {
  SaveRecord* save = context->saveRecord;
  char16_t folder[kWriterPathChars];
  std::size_t nameStart = 0;
  if (!ImageFolderFor(context->writer->FileName(), folder, &nameStart)) return SUCCESS;
  if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return SUCCESS;
  ++context->imageCount;
  char number[24];
  std::snprintf(number, sizeof number, "-%d.png", context->imageCount);
  char16_t suffix[24];
  for (std::size_t i = 0;; ++i) {
    suffix[i] = static_cast<char16_t>(number[i]);
    if (!number[i]) break;
  }
  // The folder's own name is the SVG file's name without its extension.
  const char16_t* stem = folder + nameStart;
  char16_t file[kWriterPathChars];
  char16_t reference[kWriterPathChars];
  if (!Concatenate(file, kWriterPathChars, {folder, u"/", stem, suffix}) ||
      !Concatenate(reference, kWriterPathChars, {u"./", stem, u"/", stem, suffix}))
    return SUCCESS;
  const std::int32_t result =
      save->saveImageToFile(file, BitmapOf(raster), kImageFormatPng, FileDepthOf(raster), 0, 0);
  if (result != SUCCESS) return result;
  OutputRect rect = RasterRect(raster, *context);
  SVGWriter& writer = *context->writer;
  writer.WriteFileImageStart(rect, reference);
  writer.WriteFileImageEnd();
  return SUCCESS;
}

[[nodiscard]] std::int32_t WriteSeparate(const VectorKernel::RasterDesc& raster,
                                         SaveContext* context) {
  SaveRecord* save = context->saveRecord;
  if (!save || !save->saveImageToFile) return ERROR_INV_PARAMETER;
  if (save->options.flags & kOptionNamedImages) return WriteNamed(raster, context);
  char16_t tempFolder[kWriterPathChars];
  DWORD folderLength = GetTempPathW(kWriterPathChars, tempFolder);
  if (folderLength == 0 || folderLength >= static_cast<DWORD>(kWriterPathChars))
    return ERROR_FILE_OPEN;
  char16_t tempFile[kWriterPathChars];
  if (GetTempFileNameW(tempFolder, u"svg", 0, tempFile) == 0) return ERROR_FILE_OPEN;

  std::int32_t result =
      save->saveImageToFile(tempFile, BitmapOf(raster), kImageFormatPng, FileDepthOf(raster), 0, 0);
  if (result != SUCCESS) return result;

  char16_t reference[kWriterPathChars];
  if (!CopyBesideSvg(context->writer->FileName(), tempFile, reference)) return SUCCESS;
  const RasterLook look = LookOf(raster, *context);
  SVGWriter& writer = *context->writer;
  const SVGWriter::ImageLook extended = look.Look();
  StartPlacement(look, writer);
  writer.WriteFileImageStart(look.rect, reference, look.extended ? &extended : nullptr);
  writer.WriteDesc(tempFile);
  writer.WriteFileImageEnd();
  EndPlacement(look, writer);
  return SUCCESS;
}
}  // namespace

std::int32_t WriteRaster(const VectorKernel::RasterDesc& raster, SaveContext* context) {
  return context->format == kFormatEmbeddedImages ? WriteEmbedded(raster, context)
                                                  : WriteSeparate(raster, context);
}

}  // namespace svg
