// The four functions the host reaches the filter through. Each runs to completion on the
// caller's thread, and no exception leaves one of them.
#include "svg/EntryPoints.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Tracked.h"
#include "entry/Detect.h"
#include "entry/LoadPipeline.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"
#include "svg/LoadBudget.h"
#include "writer/Save.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/svg/EntryPoints";
constexpr std::int32_t kDefaultWidth = 640;
constexpr std::int32_t kDefaultHeight = 480;
constexpr std::int32_t kBitsPerPixel = 24;
constexpr double kMaxRasterSide = 65535;

// A zero-filled document record with the build's load flags, initialised by the kernel.
VectorKernel::Document* NewDocument(std::int32_t* rc) {
  auto* document = svg::AllocZeroed<VectorKernel::Document>(1, __LINE__, kModuleName);
  if (!document) {
    *rc = ERROR_NO_MEMORY;
    return nullptr;
  }
  document->loadFlags = kBuildLoadFlags;
  *rc = VectorKernel::InitDocument(document);
  if (*rc != SUCCESS) {
    SVG_FREE(document);
    return nullptr;
  }
  return document;
}

void DeleteDocument(VectorKernel::Document* document) {
  IgnoreCleanupResult(VectorKernel::FreeDocument(document));
  SVG_FREE(document);
}

void ReleaseInfoData(InfoData* data) {
  if (!data) return;
  if (data->ownsDocument == kDocumentOfFilter && data->document) DeleteDocument(data->document);
  SVG_FREE(data);
}

std::int64_t RasterBytes(std::int32_t width, std::int32_t height) {
  const std::int64_t bytesPerLine = ((std::int64_t{width} * kBitsPerPixel + 31) / 32) * 4;
  return bytesPerLine * height;
}

// A raster that fltLoad could not make is refused here too, before the host relies on its size:
// the same answer as the bitmap calls give (ERROR_NO_MEMORY beyond the pixel limit,
// ERROR_INV_PARAMETER for a size no record holds), and ERROR_INV_PARAMETER when the byte count
// does not fit the file description's field.
std::int32_t CheckRasterSize(svg::DiagnosticSink* sink, std::int32_t width, std::int32_t height) {
  std::int32_t rc = ImagingKernel::CheckBitmapSize(width, height, kBitsPerPixel);
  if (rc == SUCCESS && RasterBytes(width, height) > INT32_MAX) rc = ERROR_INV_PARAMETER;
  if (rc == SUCCESS) return SUCCESS;
  char reason[128];
  std::snprintf(reason, sizeof reason,
                "a raster of %d x %d pixels is over the limit of %lld pixels", width, height,
                static_cast<long long>(ImagingKernel::kMaxBitmapPixels));
  svg::DiagnosticReport report;
  report.code = rc;
  report.reason = reason;
  sink->Error(report);
  return rc;
}

void FillFileInfo(const InfoRecord* info, std::int32_t width, std::int32_t height) {
  FileInfoBlock* block = info->fileInfo;
  if (!block) return;
  block->formatCode = kSvgFormatCode;
  block->fixed1092 = kSvgFileInfoFixed.fixed1092;
  block->fixed1096 = kSvgFileInfoFixed.fixed1096;
  block->width = width;
  block->height = height;
  if (info->resolution) {
    block->xResolution = info->resolution->xResolution;
    block->yResolution = info->resolution->yResolution;
  }
  block->bitsPerPixel = kBitsPerPixel;
  block->imageSize = static_cast<std::int32_t>(RasterBytes(width, height));
}

// Format detection under the options of the load: lenient or the specified test, a refusal
// reported with its reason.
[[nodiscard]] std::int32_t Detect(ImagingKernel::FileHandle file, svg::DiagnosticSink* sink,
                                  SvgContainer* container) {
  *container = SvgContainer::kPlain;
  const std::int32_t rc =
      sink->Lenient() ? DetectSvgFormatLeniently(file, container) : DetectSvgFormat(file);
  if (rc == SUCCESS || !sink->Wanted()) return rc;
  const std::int32_t start = ImagingKernel::SeekFile(file, 0, 1);
  ImagingKernel::SeekFile(file, 0, 0);
  svg::DiagnosticReport report;
  report.code = rc;
  report.reason = sink->Lenient() ? WhyNotDetectedLeniently(file) : WhyNotDetected(file);
  if (start >= 0) ImagingKernel::SeekFile(file, start, 0);
  sink->Error(report);
  return rc;
}

// The size the document itself asks for, in pixels at 96 dots per inch: its page, or without
// one the drawn extent (one document unit a pixel). False when it has neither.
bool NaturalSize(VectorKernel::Document* document, double* width, double* height) {
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(document, &page) == SUCCESS) {
    *width = std::ceil(page.width);  // whole pixels that hold the whole page
    *height = std::ceil(page.height);
    return true;
  }
  VectorKernel::Point lower{}, upper{};
  if (VectorKernel::GetDocumentBounds(document, &lower, &upper) != SUCCESS) return false;
  *width = std::ceil(upper.x - lower.x);
  *height = std::ceil(upper.y - lower.y);
  return *width >= 1 && *height >= 1 && std::isfinite(*width) && std::isfinite(*height);
}

// With full drawing, a side the host leaves open comes from the document's natural size, the
// other side keeping its aspect; kept within the bitmap limits.
void NaturalRasterSize(VectorKernel::Document* document, const InfoRecord* info,
                       std::int32_t* width, std::int32_t* height) {
  const bool askedWidth = info->requestedWidth >= 1, askedHeight = info->requestedHeight >= 1;
  double w = 0, h = 0;
  if ((info->options.flags & kOptionFullDrawing) == 0 || (askedWidth && askedHeight) ||
      !NaturalSize(document, &w, &h))
    return;
  if (askedWidth) {
    h = info->requestedWidth * h / w;
    w = info->requestedWidth;
  } else if (askedHeight) {
    w = info->requestedHeight * w / h;
    h = info->requestedHeight;
  }
  double shrink = std::min({1.0, kMaxRasterSide / w, kMaxRasterSide / h});
  const double pixels = (w * shrink) * (h * shrink);
  if (pixels > static_cast<double>(ImagingKernel::kMaxBitmapPixels))
    shrink *= std::sqrt(static_cast<double>(ImagingKernel::kMaxBitmapPixels) / pixels);
  *width = std::max(1, static_cast<std::int32_t>(std::lround(w * shrink)));
  *height = std::max(1, static_cast<std::int32_t>(std::lround(h * shrink)));
  // Rounding up may carry a raster shrunk to the limit past it.
  while (std::int64_t{*width} * *height > ImagingKernel::kMaxBitmapPixels)
    --*(*width >= *height ? width : height);
}

[[nodiscard]] std::int32_t Info(InfoRecord* info) {
  if (!info) return ERROR_INV_PARAMETER;
  const ImagingKernel::Deadline deadline = svg::CallDeadline(&info->options);
  ImagingKernel::SeekFile(info->file, 0, 0);
  svg::DiagnosticSink sink(&info->options);
  SvgContainer container = SvgContainer::kPlain;
  std::int32_t rc = Detect(info->file, &sink, &container);
  if (rc != SUCCESS) return rc;
  auto* data = svg::AllocZeroed<InfoData>(1, __LINE__, kModuleName);
  if (!data) return ERROR_NO_MEMORY;
  if (info->hostDocument) {
    data->document = info->hostDocument;
    data->ownsDocument = kDocumentOfHost;
  } else {
    data->document = NewDocument(&rc);
    if (!data->document) {
      SVG_FREE(data);
      return rc;
    }
    data->ownsDocument = kDocumentOfFilter;
  }
  rc = LoadSvgIntoDocument(info->file, data->document, info, nullptr, &sink, container, deadline);
  std::int32_t width = info->requestedWidth < 1 ? kDefaultWidth : info->requestedWidth;
  std::int32_t height = info->requestedHeight < 1 ? kDefaultHeight : info->requestedHeight;
  if (rc == SUCCESS) NaturalRasterSize(data->document, info, &width, &height);
  if (rc == SUCCESS && info->sizeMode != kSizeModeAsAsked)
    rc = VectorKernel::FitRasterSize(data->document, info->sizeMode, &width, &height);
  if (rc == SUCCESS) rc = CheckRasterSize(&sink, width, height);
  if (rc != SUCCESS) {
    ReleaseInfoData(data);
    return rc;
  }
  FillFileInfo(info, width, height);
  if (info->infoDataSlot)
    info->infoDataSlot->infoData = data;
  else
    ReleaseInfoData(data);  // nothing else could reach it
  return SUCCESS;
}

InfoData* KeptInfoData(const LoadRecord* load) {
  return load->infoHolder ? load->infoHolder->infoData : nullptr;
}

[[nodiscard]] std::int32_t ReadFileInto(const LoadRecord* load, VectorKernel::Document* document,
                                        ImagingKernel::Deadline deadline) {
  if (!load->fileName) return ERROR_FILE_OPEN;
  const ImagingKernel::FileHandle file = ImagingKernel::OpenFile(
      load->fileName, ImagingKernel::kOpenReadFlags, ImagingKernel::kOpenReadPermission);
  if (file == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;
  svg::DiagnosticSink sink(&load->options);
  SvgContainer container = SvgContainer::kPlain;
  std::int32_t rc = Detect(file, &sink, &container);
  if (rc == SUCCESS)
    rc = LoadSvgIntoDocument(file, document, nullptr, load, &sink, container, deadline);
  IgnoreCleanupResult(ImagingKernel::CloseFile(file));
  return rc;
}

// Renders and delivers the rows, reporting a drawing the deadline cut short.
[[nodiscard]] std::int32_t DrawInto(const LoadRecord* load, VectorKernel::Document* document,
                                    ImagingKernel::Deadline deadline) {
  svg::DiagnosticSink sink(&load->options);
  return RenderAndDeliver(load, document, deadline, &sink);
}

[[nodiscard]] std::int32_t Load(LoadRecord* load) {
  if (!load) return ERROR_INV_PARAMETER;
  const ImagingKernel::Deadline deadline = svg::CallDeadline(&load->options);
  InfoData* kept = KeptInfoData(load);
  if (load->loadMode == kLoadModeTarget && kept) return SUCCESS;  // fltInfo read it already
  VectorKernel::Document* document = nullptr;
  bool owned = false;
  bool readFile = true;
  std::int32_t savedFlags = 0;
  std::int32_t rc = SUCCESS;
  if (load->loadMode == kLoadModeTarget) {
    document = load->targetDocument;
    if (!document) return ERROR_INV_PARAMETER;
    savedFlags = document->loadFlags;
  } else if (load->loadMode == kLoadModeOwnOrKept) {
    if (kept && kept->document) {
      document = kept->document;
      readFile = false;
    } else {
      document = NewDocument(&rc);
      if (!document) return rc;
      owned = true;
    }
  } else {
    return ERROR_FILE_FORMAT;
  }
  if (readFile) rc = ReadFileInto(load, document, deadline);
  if (rc == SUCCESS) {
    if (load->bitmap)
      rc = DrawInto(load, document, deadline);
    else if (load->loadMode == kLoadModeTarget)
      document->loadFlags = savedFlags;
  }
  if (rc != SUCCESS && load->loadMode == kLoadModeTarget) document->loadFlags = savedFlags;
  // A document made here is reachable from nowhere else once the load is over.
  if (owned) DeleteDocument(document);
  return rc;
}

[[nodiscard]] std::int32_t Save(SaveRecord* save) {
  const std::int32_t rc = svg::CheckSaveRecord(save);
  if (rc != SUCCESS) return rc;
  return svg::SaveSvgFile(save->document, save->fileName, save->format, save);
}

// Turns an exception that escaped the work into a result code.
template <class Fn>
[[nodiscard]] std::int32_t Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  } catch (...) {
    return ERROR_FILE_FORMAT;
  }
}

}  // namespace

FLT_EXPORT std::int32_t FLT_CALL fltInfo(InfoRecord* info) {
  return Guarded([&] { return Info(info); });
}

FLT_EXPORT std::int32_t FLT_CALL fltLoad(LoadRecord* load) {
  return Guarded([&] { return Load(load); });
}

FLT_EXPORT std::int32_t FLT_CALL fltSave(SaveRecord* save) {
  return Guarded([&] { return Save(save); });
}

FLT_EXPORT std::int32_t FLT_CALL fltFreeData(InfoData* data, std::int32_t flag) {
  return Guarded([&] {
    if (flag == kFreeDataRelease) ReleaseInfoData(data);
    return SUCCESS;
  });
}
