#include "Commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <new>
#include <thread>

#include "Dump.h"
#include "DumpExtension.h"
#include "Options.h"
#include "OutputSafety.h"
#include "PngFile.h"
#include "Report.h"
#include "ResultCodes.h"
#include "Session.h"
#include "StandardStreams.h"

namespace {

// Rasters from this many pixels up are drawn on every core by default: below it starting the
// threads costs about what they save.
constexpr std::int64_t kThreadedPixels = 1024 * 1024;

const char* const kUsage =
    "usage: svgfilter COMMAND IN.svg [options]\n"
    "commands:\n"
    "  render IN.svg [-o OUT.png] [-w W] [-h H] [--fit] [--threads N] [--png-compression N]\n"
    "                                                    draw the file into a PNG raster\n"
    "  info IN.svg [-w W] [-h H] [--fit] [--json]        describe the file and what was built\n"
    "  dump IN.svg [--json]                              list every vector object built\n"
    "  convert IN.svg -o OUT.svg [--images embed|files]  read the file and save it again\n"
    "common options: --module PATH (the filter module), --image-root DIR (a folder tree image\n"
    "files may also come from), --strict (exactly the specified filter: read as its grammar\n"
    "says, draw only its records), --warnings (print what the reading ignored),\n"
    "--max-elements N, --max-objects N, --timeout SECONDS (the budgets of a load); COMMAND\n"
    "--help shows the command's options\n"
    "svgfilter --version prints the version\n";

// SVGFILTER_VERSION is the project's version, set by the build.
std::string VersionLine() { return std::string("svgfilter ") + SVGFILTER_VERSION + "\n"; }

const char* CommandHelp(const std::string& command) {
  if (command == "render")
    return "usage: svgfilter render IN.svg [-o OUT.png] [-w W] [-h H] [--fit] [--strict]\n"
           "                        [--threads N] [--png-compression N]\n"
           "  draws IN.svg into a W x H raster and writes it as PNG (default OUT: IN with the\n"
           "  extension .png). Without -w and -h the raster is the drawing's page at 96 dots\n"
           "  per inch (640 x 480 without a page, and with --strict); one of them alone keeps\n"
           "  the page's aspect; --fit shrinks one side to the page's (or drawing's) aspect;\n"
           "  --threads N draws on N threads (default: every core for large rasters, one for\n"
           "  small ones); --png-compression N is the zlib level from 0 (fastest) to 9\n"
           "  (smallest file), default 3\n";
  if (command == "info")
    return "usage: svgfilter info IN.svg [-w W] [-h H] [--fit] [--json]\n"
           "  prints the format code, raster size, bits per pixel, byte size and the numbers\n"
           "  of layers, groups and objects built\n";
  if (command == "dump")
    return "usage: svgfilter dump IN.svg [--json]\n"
           "  prints one line (or JSON object) per vector object: id, kind, whether it is\n"
           "  drawn, attributes, bounds, pen, brush and geometry\n";
  if (command == "convert")
    return "usage: svgfilter convert IN.svg -o OUT.svg [--images embed|files]\n"
           "  reads IN.svg and saves what was built as OUT.svg; images are embedded (default)\n"
           "  or written as PNG files in a folder beside OUT.svg\n";
  return kUsage;
}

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

std::string DefaultOutput(const std::string& input, const char* extension) {
  std::filesystem::path p(input);
  p.replace_extension(extension);
  return p.string();
}

std::string RenderOutput(const Options& o) {
  return o.output.empty() ? DefaultOutput(o.input, ".png") : o.output;
}

// The file a command writes, or empty for the commands that only read.
std::string OutputOf(const Options& o) {
  if (o.command == "render") return RenderOutput(o);
  if (o.command == "convert") return o.output;
  return {};
}

int Render(const Options& o, Session* s, std::ostream& err) {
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
  const std::string output = RenderOutput(o);
  PngRowWriter png;
  if (!png.Open(output, width, height, &error, o.pngCompression)) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  RowSink sink{height, &png};
  gRowSink = &sink;
  auto load = MakeLoadRecord(o, s, &bitmap);
  load->rowCallback = &CollectRow;
  load->options.threads = DrawingThreads(o, width, height);
  const std::int32_t rc = s->module.load(load.get());
  gRowSink = nullptr;
  if (rc != SUCCESS && !sink.writeFailed) return ReportFailure(o, rc, s->diagnostics, err, err);
  if (sink.writeFailed || !png.Finish(&error)) {
    if (sink.writeFailed) error = "cannot write " + output;
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  return 0;
}

int Info(const Options& o, Session* s, std::ostream& out) {
  const DocumentCounts c = CountDocument(s->document());
  const FileInfoBlock& f = s->fileInfo;
  if (o.json) {
    out << "{\"result\": 1, \"format\": " << Int(f.formatCode) << ", \"width\": " << Int(f.width)
        << ", \"height\": " << Int(f.height) << ", \"bitsPerPixel\": " << Int(f.bitsPerPixel)
        << ", \"bytes\": " << Int(f.imageSize) << ", \"layers\": " << Int(c.layers)
        << ", \"groups\": " << Int(c.groups) << ", \"objects\": " << Int(c.objects)
        << JsonDiagnostics(s->diagnostics) << "}\n";
  } else {
    out << "format " << Int(f.formatCode) << "\nsize " << Int(f.width) << " x " << Int(f.height)
        << "\nbits per pixel " << Int(f.bitsPerPixel) << "\nbytes " << Int(f.imageSize)
        << "\nlayers " << Int(c.layers) << "\ngroups " << Int(c.groups) << "\nobjects "
        << Int(c.objects) << "\n";
  }
  return 0;
}

int Dump(const Options& o, Session* s, std::ostream& out) {
  if (o.json)
    out << "{\"result\": 1, \"objects\": " << DumpJsonObjects(s->document())
        << DocumentExtensionJson(s->document()) << JsonDiagnostics(s->diagnostics) << "}\n";
  else
    out << DumpText(s->document());
  return 0;
}

int Convert(const Options& o, Session* s, std::ostream& err) {
  // The host's order: fltLoad with the kept description (no bitmap), then the save.
  auto load = MakeLoadRecord(o, s, nullptr);
  std::int32_t rc = s->module.load(load.get());
  if (rc != SUCCESS) return ReportFailure(o, rc, s->diagnostics, err, err);
  rc = SaveDocument(o, s);
  if (rc != SUCCESS) {
    err << o.output << ": " << DescribeResult(rc) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

const char* CommandUsage(const std::string& command) { return CommandHelp(command); }

namespace {

int RunOne(Options& o, std::ostream& out, std::ostream& err) {
  o.deadline = ImagingKernel::Deadline::After(o.timeoutMilliseconds);
  const std::string output = OutputOf(o);
  if (o.input != "-" && output != "-" && !output.empty() && IsSameFile(o.input, output)) {
    err << "svgfilter: " << output << " is the input file; choose another output\n";
    return 2;
  }
  // Standard input is read from a copy; standard output gets a copy of the finished file, so a
  // failed run writes nothing there.
  TempFile inputCopy, outputCopy;
  std::string error;
  if (o.input == "-") {
    if (!inputCopy.Create(".svg", &error) ||
        !CopyStreamToFile(std::cin, inputCopy.path(), &error)) {
      err << "svgfilter: " << error << "\n";
      return 1;
    }
    o.source = inputCopy.path();
  }
  const bool toStdout = o.output == "-";
  if (toStdout) {
    if (!outputCopy.Create(o.command == "render" ? ".png" : ".svg", &error)) {
      err << "svgfilter: " << error << "\n";
      return 1;
    }
    o.output = outputCopy.path();
  }
  Session s;
  const std::int32_t rc = Describe(o, &s, &error);
  if (!error.empty()) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  if (rc != SUCCESS) return ReportFailure(o, rc, s.diagnostics, out, err);
  PrintWarnings(o, s.diagnostics, err);
  int status = 0;
  if (o.command == "render")
    status = Render(o, &s, err);
  else if (o.command == "info")
    status = Info(o, &s, out);
  else if (o.command == "dump")
    status = Dump(o, &s, out);
  else
    status = Convert(o, &s, err);
  if (status == 0 && o.result) *o.result = SUCCESS;
  if (status == 0 && toStdout && !CopyFileToStream(o.output, out)) {
    err << "svgfilter: cannot write to standard output\n";
    return 1;
  }
  return status;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               std::int32_t* result) {
  if (result) *result = 0;
  if (args.size() == 1 && args[0] == "--version") {
    out << VersionLine();
    return 0;
  }
  Options o;
  std::string error;
  if (!ParseOptions(args, &o, &error)) {
    err << "svgfilter: " << error << "\n" << (o.command.empty() ? kUsage : CommandHelp(o.command));
    return 2;
  }
  if (o.help) {
    out << CommandHelp(o.command);
    return 0;
  }
  o.result = result;
  return RunOne(o, out, err);
}

}  // namespace

// No exception leaves the host: running out of memory ends the command with a message.
int RunSvgFilter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 std::int32_t* result) {
  try {
    return RunCommand(args, out, err, result);
  } catch (const std::bad_alloc&) {
    err << "svgfilter: out of memory\n";
  } catch (const std::exception& e) {
    err << "svgfilter: " << e.what() << "\n";
  }
  return 1;
}
