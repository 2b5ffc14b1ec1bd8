#include "entry/LoadPipeline.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "WinApi.h"
#include "base/Tracked.h"
#include "builder/BuildContext.h"
#include "entry/Gzip.h"
#include "entry/NestedDrawing.h"
#include "entry/OtherFileUses.h"
#include "read/ParseContext.h"
#include "read/Reading.h"
#include "svg/LoadBudget.h"
#include "walk/Walk.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/svg/LoadPipeline";
// More threads than this never pay: the raster has at most a few hundred bands.
constexpr std::uint32_t kMaxDrawingThreads = 256;
constexpr std::int32_t kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2;  // the kernel's origins
}  // namespace

namespace {

const FilterOptions* OptionsOf(const InfoRecord* info, const LoadRecord* load) {
  if (info) return &info->options;
  return load ? &load->options : nullptr;
}

// Whether the host records of the load ask for full drawing.
bool FullDrawingAsked(const InfoRecord* info, const LoadRecord* load) {
  const FilterOptions* options = OptionsOf(info, load);
  return options && (options->flags & kOptionFullDrawing) != 0;
}

// True when the rest of `file` is longer than the largest document, which is refused before it
// is read. A size the file cannot tell is left to the reading.
bool RestTooLarge(ImagingKernel::FileHandle file) {
  const std::int32_t start = ImagingKernel::SeekFile(file, 0, kSeekCurrent);
  if (start < 0) return false;
  const std::int32_t end = ImagingKernel::SeekFile(file, 0, kSeekEnd);
  if (ImagingKernel::SeekFile(file, start, kSeekSet) != start) return false;
  return end > start && static_cast<std::size_t>(end - start) > kMaxDocumentBytes;
}

// Reads the file (expanded first when it is compressed) into the context.
std::int32_t ParseContainer(ParseContext* ctx, ImagingKernel::FileHandle file,
                            SvgContainer container) {
  if (container == SvgContainer::kPlain) {
    if (RestTooLarge(file)) return svg::StopForInputSize(ctx->budget);
    return ParseSvgDocument(ctx, file);
  }
  svg::TrackedBlock<char> text(kModuleName);
  std::size_t size = 0;
  const std::int32_t rc = ExpandGzipFile(file, &text, &size);
  if (rc == kExpandedTooLarge) return svg::StopForInputSize(ctx->budget);
  if (rc != SUCCESS) return rc;
  return ParseSvgBuffer(ctx, text.get(), size);
}

// How far one parse and build got.
struct LoadStages {
  std::int32_t rc;
  bool contextMade;  // false: the parse context could not be made, nothing was read
  bool parsed;       // the reading succeeded, so a failure is the build's
};

// Reads `file` into a parse context of its own, within `budget` (and under `reading` when it is
// given), and builds `document` from it when the reading succeeded.
LoadStages ParseAndBuild(ImagingKernel::FileHandle file, SvgContainer container,
                         VectorKernel::Document* document, const InfoRecord* info,
                         const LoadRecord* load, svg::LoadBudget* budget, ReadingState* reading) {
  ParseContext* ctx = nullptr;
  std::int32_t rc = CreateParseContext(&ctx);
  if (rc != SUCCESS) return {rc, false, false};
  ctx->budget = budget;
  ctx->buildNestedDrawing = &BuildNestedDrawing;
  ctx->fullDrawing = FullDrawingAsked(info, load);
  ctx->reading = reading;
  rc = ParseContainer(ctx, file, container);
  if (rc == SUCCESS) rc = ReadOtherFileUses(ctx, info, load);
  const bool parsed = rc == SUCCESS;
  if (parsed) rc = BuildWithLoadFlags(document, ctx, info, load);
  ctx->reading = nullptr;
  FreeParseContext(ctx);
  return {rc, true, parsed};
}

const char* StageReason(std::int32_t rc, bool parsed) {
  if (rc == ERROR_NO_MEMORY) return "out of memory";
  if (!parsed) return rc == ERROR_FILE_READ ? "file cannot be read" : "file cannot be expanded";
  return "the drawing cannot be built";
}

}  // namespace

std::int32_t BuildWithLoadFlags(VectorKernel::Document* document, ParseContext* ctx,
                                const InfoRecord* info, const LoadRecord* load) {
  const std::int32_t flags = document->loadFlags;
  document->loadFlags = kBuildLoadFlags;
  const std::int32_t rc = BuildDocument(document, ctx, info, load);
  document->loadFlags = flags;
  return rc;
}

std::int32_t LoadSvgIntoDocument(ImagingKernel::FileHandle file, VectorKernel::Document* document,
                                 const InfoRecord* info, const LoadRecord* load,
                                 svg::DiagnosticSink* sink, SvgContainer container,
                                 ImagingKernel::Deadline deadline) {
  svg::LoadBudget budget = svg::MakeLoadBudget(OptionsOf(info, load), deadline);
  budget.sink = sink;
  if (!sink->Lenient() && !sink->Wanted() && container == SvgContainer::kPlain)
    return ParseAndBuild(file, container, document, info, load, &budget, nullptr).rc;
  ReadingState reading(sink);
  const LoadStages stages = ParseAndBuild(file, container, document, info, load, &budget, &reading);
  const std::int32_t rc = stages.rc;
  if (!stages.contextMade) return rc;
  const svg::DiagnosticReport& refusal = reading.buildRefusal;
  if (stages.parsed && rc != SUCCESS && !refusal.reason.empty() && rc == refusal.code)
    sink->Error(refusal);
  if (rc != SUCCESS && !sink->ErrorReported()) {
    svg::DiagnosticReport report;
    report.code = rc;
    report.reason = StageReason(rc, stages.parsed);
    sink->Error(report);
  }
  return rc;
}

namespace {

// White as the pixel layout stores it, alpha full.
constexpr std::uint32_t kWhiteWord = 0xFFFFFFFFu;

// One raster's way to the host: the row being packed and the rows handed over so far.
struct RowDelivery {
  const LoadRecord* load;
  std::uint8_t* row;  // bytesPerLine bytes
  std::int32_t height;
  std::int32_t delivered = 0;
  std::int32_t hostAnswer = SUCCESS;  // the callback's first answer other than SUCCESS
};

// Hands row `y`, packed, to the load's row callback.
std::int32_t HandRowToHost(const LoadRecord* load, const std::uint8_t* row, std::int32_t y,
                           std::int32_t height) {
  std::int32_t flags = kRowFlagsEveryRow;
  if (y == 0) flags |= kRowFlagFirst;
  if (y == height - 1) flags |= kRowFlagLast;
  // A pointer context in the options means the host's callback takes a pointer first.
  if (void* context = load->options.rowCallbackContext)
    return reinterpret_cast<RowCallbackWithContext>(  // through the generic function type
        reinterpret_cast<void (*)()>(load->rowCallback))(context, load->bitmap, row, flags, y, 1,
                                                         load->userData);
  return load->rowCallback(load->rowContext, load->bitmap, row, flags, y, 1, load->userData);
}

// The kernel's receiver of drawn bands: each of their rows packed and handed to the host. The
// bitmap's resolution is set before its first row.
std::int32_t DeliverBand(void* context, const ImagingKernel::PixelView& rows, std::int32_t top) {
  auto& delivery = *static_cast<RowDelivery*>(context);
  const LoadRecord* load = delivery.load;
  if (top == 0 && load->resolution) {
    load->bitmap->xResolution = load->resolution->xResolution;
    load->bitmap->yResolution = load->resolution->yResolution;
  }
  for (std::int32_t y = 0; y < rows.height; ++y) {
    ImagingKernel::PackPixelRow(rows, y, load->bitmap->pixelOrder, delivery.row);
    const std::int32_t rc = HandRowToHost(load, delivery.row, top + y, delivery.height);
    if (rc != SUCCESS) {
      delivery.hostAnswer = rc;
      return rc;
    }
    ++delivery.delivered;
  }
  return SUCCESS;
}

}  // namespace

std::int32_t RenderAndDeliver(const LoadRecord* load, VectorKernel::Document* document,
                              ImagingKernel::Deadline deadline, svg::DiagnosticSink* sink) {
  if (!load->rowCallback) return ERROR_INV_PARAMETER;
  // Asked for, rows keep their alpha: the picture starts transparent and rows pack 32 bits.
  const bool alphaRows = (load->options.flags & kOptionAlphaRows) != 0;
  // The rows' layout; the record holds no pixels, the kernel draws them band by band.
  ImagingKernel::BitmapRecord layout;
  std::memset(&layout, 0, sizeof(layout));
  std::int32_t rc =
      ImagingKernel::InitBitmap(&layout, ImagingKernel::kBitmapRecordSize, load->rasterWidth,
                                load->rasterHeight, alphaRows ? 32 : 24);
  // A raster the imaging kernel could not hold is refused as one it could not make.
  if (rc == SUCCESS)
    rc = ImagingKernel::CheckBitmapSize(load->rasterWidth, load->rasterHeight, alphaRows ? 32 : 24);
  if (rc != SUCCESS) return rc;
  const std::int32_t bytes = layout.bytesPerLine;
  svg::TrackedBlock<std::uint8_t> row(
      svg::AllocZeroed<std::uint8_t>(bytes > 0 ? bytes : 1, __LINE__, kModuleName), kModuleName);
  if (!row) return ERROR_NO_MEMORY;
  rc = VectorKernel::ResetView(document, 0);
  if (rc == SUCCESS) {
    SetRect(&document->viewport, 0, 0, load->rasterWidth, load->rasterHeight);
    const VectorKernel::Point origin{0, 0, 0, 0};
    rc = VectorKernel::SetPan(document, &origin);
  }
  if (rc != SUCCESS) return rc;
  if (load->renderOption == kRenderOptionBest)
    document->renderOption = VectorKernel::kRenderOptionBest;
  // Pattern tiles drawn, and the objects drawn into them, are bounded as the objects built are.
  VectorKernel::SetPatternDrawBudget(document, load->options.maxObjects);
  RowDelivery delivery{load, row.get(), load->rasterHeight};
  const VectorKernel::RowBandTarget target{load->rasterWidth, load->rasterHeight,
                                           alphaRows,         alphaRows ? 0u : kWhiteWord,
                                           &DeliverBand,      &delivery};
  // The options' thread count, 0 or 1 meaning the caller's thread alone.
  const std::int32_t drawn = VectorKernel::RenderToRowsUntil(
      document, &target,
      static_cast<std::int32_t>(std::min<std::uint32_t>(load->options.threads, kMaxDrawingThreads)),
      &deadline);
  if (delivery.hostAnswer != SUCCESS) return delivery.hostAnswer;
  // Every row delivered is a success whatever the drawing reports: what could not be drawn
  // stays white. A drawing cut short by a deadline of the host or the pattern budget is not.
  if (delivery.delivered == load->rasterHeight) return SUCCESS;
  svg::LoadBudget budget = svg::MakeLoadBudget(&load->options, deadline);
  budget.sink = sink;
  if (drawn == ERROR_TIMEOUT) return svg::StopForDeadline(&budget);
  if (VectorKernel::PatternDrawBudgetSpent(document)) return svg::StopForPatternDraws(&budget);
  return drawn != SUCCESS ? drawn : ERROR_NO_MEMORY;
}
