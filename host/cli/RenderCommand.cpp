// render: the file drawn into a PNG raster. The module draws the rows with alpha (transparent
// where nothing is drawn) and hands each to the callback as it packs it, so the host holds one
// row at a time; --background flattens each row as it arrives. --strict keeps the basic filter's
// opaque rows on white.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CommandRuns.h"
#include "Cores.h"
#include "ExportArea.h"
#include "OutputFormats.h"
#include "OutputSafety.h"
#include "PngFile.h"
#include "Report.h"
#include "ResultCodes.h"
#include "Stages.h"

namespace {

// Rasters from this many pixels up are drawn on every core by default: below it starting the
// threads costs about what they save.
constexpr std::int64_t kThreadedPixels = 1024 * 1024;
// The largest side a scaled default size gets, as -w and -h take.
constexpr std::int32_t kMaxRasterSide = 65535;

// How the rows arrive and how they go into the file: 24-bit rows on white under --strict, else
// 32-bit rows with alpha, written as they are or flattened onto --background.
struct RowLayout {
  bool alphaRows = false;  // the module delivers 4 bytes a pixel
  bool flatten = false;    // composited onto `background` before they are written
  Rgba background;
  bool AlphaInFile() const { return alphaRows && (!flatten || !background.Opaque()); }
};

RowLayout LayoutFor(const Options& o) {
  RowLayout layout;
  layout.alphaRows = !o.strict;
  layout.flatten = o.backgroundGiven;
  layout.background = o.background;
  return layout;
}

// Rows of the raster being delivered go straight into the PNG file (the callback's 32-bit user
// data cannot carry a pointer).
struct RowSink {
  std::int32_t height = 0;
  PngRowWriter* png = nullptr;
  RowLayout layout;
  std::vector<std::uint8_t> flattened;  // one row, when the rows are flattened
  bool writeFailed = false;
  StageClock* stages = nullptr;  // timed: the rows' writing is the write stage's time
};
RowSink* gRowSink = nullptr;

const std::uint8_t* FlattenRow(RowSink* sink, const std::uint8_t* row) {
  if (!sink->layout.flatten) return row;
  const std::size_t out = sink->layout.AlphaInFile() ? 4 : 3;
  const std::size_t pixels = sink->flattened.size() / out;
  for (std::size_t x = 0; x < pixels; ++x)
    CompositeOver(row + 4 * x, sink->layout.background, sink->flattened.data() + out * x);
  return sink->flattened.data();
}

std::int32_t FLT_CALL CollectRow(std::uint32_t, ImagingKernel::BitmapRecord*,
                                 const std::uint8_t* row, std::int32_t, std::int32_t index,
                                 std::int32_t, std::uint32_t) {
  RowSink* sink = gRowSink;
  if (!sink || !sink->png || index != sink->png->rowsWritten() || index >= sink->height)
    return ERROR_INV_PARAMETER;
  const StageClock::Clock::time_point start =
      sink->stages ? StageClock::Clock::now() : StageClock::Clock::time_point();
  const bool written = sink->png->WriteRow(FlattenRow(sink, row));
  if (sink->stages) {
    sink->stages->Lend(Stage::kWrite, StageClock::Clock::now() - start);
    sink->stages->RowsDelivered(index + 1, sink->height);
  }
  if (written) return SUCCESS;
  sink->writeFailed = true;
  return ERROR_FILE_WRITE;
}

// The drawing threads: as asked, else every core for a large raster and one for a small one.
// Like the diagnostics callback, the count changes nothing that is drawn, so --strict keeps it.
std::uint32_t DrawingThreads(const Options& o, std::int32_t width, std::int32_t height) {
  if (o.threads > 0) return static_cast<std::uint32_t>(o.threads);
  if (std::int64_t{width} * height < kThreadedPixels) return 1;
  return static_cast<std::uint32_t>(UsableCores());
}

// Runs the load with its rows going into `png`, then puts the finished file in place.
int DrawRows(const Options& o, Session* s, ImagingKernel::BitmapRecord* bitmap, PngRowWriter* png,
             const std::string& output, std::ostream& err) {
  const std::int32_t height = s->fileInfo.height;
  RowSink sink{height, png, LayoutFor(o), {}, false, o.stages};
  if (sink.layout.flatten)
    sink.flattened.resize(static_cast<std::size_t>(s->fileInfo.width) *
                          (sink.layout.AlphaInFile() ? 4 : 3));
  gRowSink = &sink;
  auto load = MakeLoadRecord(o, s, bitmap);
  load->rowCallback = &CollectRow;
  if (sink.layout.alphaRows) load->options.flags |= kOptionAlphaRows;
  load->options.threads = DrawingThreads(o, s->fileInfo.width, height);
  const std::int32_t rc = s->module.load(load.get());
  gRowSink = nullptr;
  BeginStage(o.stages, Stage::kWrite);
  if (o.stages) o.stages->PrintEnded(err);
  if (rc != SUCCESS && !sink.writeFailed) return ReportFailure(o, rc, s->diagnostics, err, err);
  std::string error;
  if (sink.writeFailed || !png->Finish(&error)) {
    if (sink.writeFailed) error = "cannot write " + output;
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  return 0;
}

// Without -w and -h the raster is the module's default size (the page at 96 pixels to the inch)
// at --dpi and times --zoom; a side given in pixels is kept as it is.
void ScaleDefaultSize(const Options& o, FileInfoBlock* f) {
  const double scale = o.dpi / 96.0 * o.zoom;
  if (o.width > 0 || o.height > 0 || scale == 1) return;
  auto scaled = [&](std::int32_t side) {
    const double v = std::round(side * scale);
    return v < 1 ? 1 : v > kMaxRasterSide ? kMaxRasterSide : static_cast<std::int32_t>(v);
  };
  f->width = scaled(f->width);
  f->height = scaled(f->height);
}

}  // namespace

// Drawing a vector format writes it as it goes: its draw stage holds the write.
int RunRender(const Options& o, Session* s, std::ostream& out, std::ostream& err) {
  BeginStage(o.stages, Stage::kDraw);
  if ((!o.exportId.empty() || o.exportAreaGiven) && !PrepareExport(o, s, err)) return 1;
  ScaleDefaultSize(o, &s->fileInfo);
  const std::int32_t width = s->fileInfo.width, height = s->fileInfo.height;
  std::string error;
  if (!RasterFits(width, height, &error)) {
    err << o.input << ": " << error << "\n";
    return 1;
  }
  if (o.format->kind != FormatKind::kPng) return RunVectorRender(o, s, out, err);
  const RowLayout layout = LayoutFor(o);
  ImagingKernel::BitmapRecord bitmap{};
  const std::int32_t init = ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize,
                                                      width, height, layout.alphaRows ? 32 : 24);
  if (init != SUCCESS) return ReportFailure(o, init, s->diagnostics, err, err);
  bitmap.pixelOrder = ImagingKernel::kPixelOrderRGB;
  const std::string output = OutputFile(o);
  PngRowWriter png;
  if (!png.Open(output, width, height, &error, o.pngCompression, layout.AlphaInFile(), o.dpi)) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  StallWhenATestAsks(o);
  return DrawRows(o, s, &bitmap, &png, output, err);
}
