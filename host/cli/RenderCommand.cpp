// render: the file drawn into a PNG raster.
#include <algorithm>
#include <string>
#include <thread>

#include "CommandRuns.h"
#include "OutputSafety.h"
#include "PngFile.h"
#include "Report.h"
#include "ResultCodes.h"

namespace {

// Rasters from this many pixels up are drawn on every core by default: below it starting the
// threads costs about what they save.
constexpr std::int64_t kThreadedPixels = 1024 * 1024;

// Rows of the raster being delivered go straight into the PNG file (the callback's 32-bit user
// data cannot carry a pointer).
struct RowSink {
  std::int32_t height = 0;
  PngRowWriter* png = nullptr;
  bool writeFailed = false;
};
RowSink* gRowSink = nullptr;

std::int32_t FLT_CALL CollectRow(std::uint32_t, ImagingKernel::BitmapRecord*,
                                 const std::uint8_t* row, std::int32_t, std::int32_t index,
                                 std::int32_t, std::uint32_t) {
  RowSink* sink = gRowSink;
  if (!sink || !sink->png || index != sink->png->rowsWritten() || index >= sink->height)
    return ERROR_INV_PARAMETER;
  if (sink->png->WriteRow(row)) return SUCCESS;
  sink->writeFailed = true;
  return ERROR_FILE_WRITE;
}

// The drawing threads: as asked, else every core for a large raster and one for a small one.
// Like the diagnostics callback, the count changes nothing that is drawn, so --strict keeps it.
std::uint32_t DrawingThreads(const Options& o, std::int32_t width, std::int32_t height) {
  if (o.threads > 0) return static_cast<std::uint32_t>(o.threads);
  if (std::int64_t{width} * height < kThreadedPixels) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs the load with its rows going into `png`, then puts the finished file in place.
int DrawRows(const Options& o, Session* s, ImagingKernel::BitmapRecord* bitmap, PngRowWriter* png,
             const std::string& output, std::ostream& err) {
  const std::int32_t height = s->fileInfo.height;
  RowSink sink{height, png};
  gRowSink = &sink;
  auto load = MakeLoadRecord(o, s, bitmap);
  load->rowCallback = &CollectRow;
  load->options.threads = DrawingThreads(o, s->fileInfo.width, height);
  const std::int32_t rc = s->module.load(load.get());
  gRowSink = nullptr;
  if (rc != SUCCESS && !sink.writeFailed) return ReportFailure(o, rc, s->diagnostics, err, err);
  std::string error;
  if (sink.writeFailed || !png->Finish(&error)) {
    if (sink.writeFailed) error = "cannot write " + output;
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunRender(const Options& o, Session* s, std::ostream&, std::ostream& err) {
  const std::int32_t width = s->fileInfo.width, height = s->fileInfo.height;
  std::string error;
  if (!RasterFits(width, height, &error)) {
    err << o.input << ": " << error << "\n";
    return 1;
  }
  ImagingKernel::BitmapRecord bitmap{};
  const std::int32_t init =
      ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize, width, height, 24);
  if (init != SUCCESS) return ReportFailure(o, init, s->diagnostics, err, err);
  bitmap.pixelOrder = ImagingKernel::kPixelOrderRGB;
  const std::string output = OutputFile(o);
  PngRowWriter png;
  if (!png.Open(output, width, height, &error, o.pngCompression)) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  StallWhenATestAsks(o);
  return DrawRows(o, s, &bitmap, &png, output, err);
}
