#include "Commands.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <thread>

#include "Deadline.h"
#include "Dump.h"
#include "DumpExtension.h"
#include "FilterModule.h"
#include "ImageServices.h"
#include "NumberText.h"
#include "OutputSafety.h"
#include "PngFile.h"
#include "ResultCodes.h"

namespace {

constexpr std::int32_t kFormatEmbedImages = 289;
constexpr std::int32_t kFormatImageFiles = 247;
constexpr std::int32_t kScreenDpi = 96;
constexpr std::int32_t kMaxThreads = 256;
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

struct Options {
  std::string command;
  std::string input;   // as given, for messages ("-" is standard input)
  std::string source;  // the file read: the input, or the copy of standard input
  std::string output;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool fit = false;
  bool json = false;
  bool help = false;
  bool strict = false;
  bool warnings = false;
  std::string module;
  std::string imageRoot;
  std::string images = "embed";
  std::int32_t* result = nullptr;  // receives the filter's result code, when set
  std::int32_t threads = 0;        // 0: chosen by the raster's size
  int pngCompression = kDefaultPngCompression;
  std::uint32_t maxElements = 0;  // budgets; 0 leaves the module's default
  std::uint32_t maxObjects = 0;
  std::uint32_t timeoutMilliseconds = 0;  // for the whole command; 0 none
  ImagingKernel::Deadline deadline;       // of the whole command, from the timeout
};

// The commands that take each option: a command given an option it does not take is bad usage,
// and so is an option given twice.
enum CommandBit : unsigned { kRender = 1, kInfo = 2, kDump = 4, kConvert = 8, kAll = 15 };
struct OptionEntry {
  const char* name;
  bool takesValue;
  unsigned commands;
};
constexpr OptionEntry kOptionTable[] = {
    {"--help", false, kAll},           {"--json", false, kInfo | kDump},
    {"--fit", false, kRender | kInfo}, {"--strict", false, kAll},
    {"--warnings", false, kAll},       {"-o", true, kRender | kConvert},
    {"-w", true, kRender | kInfo},     {"-h", true, kRender | kInfo},
    {"--module", true, kAll},          {"--image-root", true, kAll},
    {"--images", true, kConvert},      {"--png-compression", true, kRender},
    {"--threads", true, kRender},      {"--max-elements", true, kAll},
    {"--max-objects", true, kAll},     {"--timeout", true, kAll},
};

const OptionEntry* FindOption(const std::string& name) {
  for (const OptionEntry& entry : kOptionTable)
    if (name == entry.name) return &entry;
  return nullptr;
}

unsigned CommandBitOf(const std::string& command) {
  if (command == "render") return kRender;
  if (command == "info") return kInfo;
  if (command == "dump") return kDump;
  if (command == "convert") return kConvert;
  return 0;
}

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

bool ParseInt(const std::string& text, std::int32_t* out, long lowest = 1, long highest = 65535) {
  if (text.empty()) return false;
  const char* end = nullptr;
  const long v = numtext::ReadLong(text.data(), text.data() + text.size(), &end);
  if (end != text.data() + text.size() || v < lowest || v > highest) return false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// A count from 1 to 4294967295.
bool ParseCount(const std::string& text, std::uint32_t* out) {
  std::uint32_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || at != end || v == 0) return false;
  *out = v;
  return true;
}

// Seconds with an optional fraction ("2.5"), read the same in every locale; at least a
// millisecond and at most what 32 bits of milliseconds hold.
bool ParseSeconds(const std::string& text, std::uint32_t* milliseconds) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
  if (ec != std::errc() || at != end || !(seconds >= 0.001) || !(seconds <= 4294967.0))
    return false;
  *milliseconds = static_cast<std::uint32_t>(std::ceil(seconds * 1000));
  return true;
}

// The options of a load's budgets; false when `a` is none of them. On a bad value *error says
// why.
bool ParseBudgetOption(const std::vector<std::string>& args, std::size_t* i, Options* o,
                       std::string* error) {
  const std::string& a = args[*i];
  if (a != "--max-elements" && a != "--max-objects" && a != "--timeout") return false;
  if (*i + 1 >= args.size()) {
    *error = a + " needs a value";
    return true;
  }
  const std::string& v = args[++*i];
  if (a == "--timeout") {
    if (!ParseSeconds(v, &o->timeoutMilliseconds)) *error = "--timeout needs seconds, such as 2.5";
  } else if (!ParseCount(v, a == "--max-elements" ? &o->maxElements : &o->maxObjects)) {
    *error = a + " needs a whole number from 1 to 4294967295";
  }
  return true;
}

// False with a message for bad usage.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  o->command = args[0];
  if (o->command == "--help" || o->command == "-?") {
    o->help = true;
    o->command.clear();
    return true;
  }
  if (o->command != "render" && o->command != "info" && o->command != "dump" &&
      o->command != "convert") {
    *error = "unknown command " + o->command;
    return false;
  }
  std::vector<const OptionEntry*> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const OptionEntry* entry = FindOption(a)) {
      if (!(entry->commands & CommandBitOf(o->command))) {
        *error = o->command + " does not take " + a;
        return false;
      }
      if (std::find(given.begin(), given.end(), entry) != given.end()) {
        *error = a + " is given twice";
        return false;
      }
      given.push_back(entry);
    }
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help") {
      o->help = true;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--fit") {
      o->fit = true;
    } else if (a == "--strict") {
      o->strict = true;
    } else if (a == "--warnings") {
      o->warnings = true;
    } else if (ParseBudgetOption(args, &i, o, error)) {
      if (!error->empty()) return false;
    } else if (a == "-o") {
      if (!value(&o->output)) return false;
    } else if (a == "-w" || a == "-h") {
      if (!value(&v)) return false;
      if (!ParseInt(v, a == "-w" ? &o->width : &o->height)) {
        *error = a + " needs a whole number from 1 to 65535";
        return false;
      }
    } else if (a == "--threads") {
      if (!value(&v)) return false;
      if (!ParseInt(v, &o->threads, 1, kMaxThreads)) {
        *error = "--threads needs a whole number from 1 to " + std::to_string(kMaxThreads);
        return false;
      }
    } else if (a == "--png-compression") {
      std::int32_t level = 0;
      if (!value(&v)) return false;
      if (!ParseInt(v, &level, 0, 9)) {
        *error = "--png-compression needs a whole number from 0 to 9";
        return false;
      }
      o->pngCompression = level;
    } else if (a == "--module") {
      if (!value(&o->module)) return false;
    } else if (a == "--image-root") {
      if (!value(&o->imageRoot)) return false;
    } else if (a == "--images") {
      if (!value(&o->images)) return false;
      if (o->images != "embed" && o->images != "files") {
        *error = "--images takes embed or files";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else if (o->input.empty()) {
      o->input = a;
    } else {
      *error = "more than one input file";
      return false;
    }
  }
  if (o->help) return true;
  if (o->input.empty()) {
    *error = "no input file given";
    return false;
  }
  if (o->command == "convert" && o->output.empty()) {
    *error = "convert needs -o OUT.svg";
    return false;
  }
  if (o->output == "-" && o->images == "files") {
    *error = "--images files writes files beside OUT.svg and cannot go with -o -";
    return false;
  }
  // Standard input drawn without -o goes to standard output.
  if (o->input == "-" && o->output.empty() && o->command == "render") o->output = "-";
  o->source = o->input;
  return true;
}

// A temporary file of the host's, removed when it goes.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Creates an empty file with `suffix` in $TMPDIR (or /tmp), owner-only; false with a message.
  bool Create(const char* suffix, std::string* error) {
    const char* folder = std::getenv("TMPDIR");
    std::string name =
        std::string(folder && *folder ? folder : "/tmp") + "/svgfilter-XXXXXX" + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
      *error = "cannot make a temporary file: " + std::string(std::strerror(errno));
      return false;
    }
    ::close(fd);
    path_ = name;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool CopyStreamToFile(std::istream& in, const std::string& path, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << in.rdbuf();
  file.flush();
  if (!file) {
    *error = "cannot copy standard input to " + path;
    return false;
  }
  return true;
}

bool CopyFileToStream(const std::string& path, std::ostream& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out << file.rdbuf();
  out.flush();
  return static_cast<bool>(out);
}

// One diagnostic the filter reported, copied out of the callback.
struct Reported {
  std::int32_t severity = kDiagnosticError;
  std::int32_t code = 0, line = 0, column = 0, count = 1;
  std::string element, attribute, value, reason;
};

void FLT_CALL CollectDiagnostic(void* context, const Diagnostic* d) {
  auto* list = static_cast<std::vector<Reported>*>(context);
  try {
    list->push_back(Reported{d->severity, d->code, d->line, d->column, d->count, d->element,
                             d->attribute, d->value, d->reason});
  } catch (...) {  // no exception may go back into the module
  }
}

// The time left of the command's --timeout, at least a millisecond; 0 without one.
std::uint32_t RemainingMilliseconds(const Options& o) {
  if (!o.deadline.IsSet()) return 0;
  const std::int64_t left =
      (o.deadline.steadyNanoseconds - ImagingKernel::Deadline::Now()) / 1000000;
  return left < 1 ? 1 : static_cast<std::uint32_t>(left);
}

// The budgets the command line gives, --strict or not: each call of the module gets the time
// that is left of the command's.
void AddBudgets(const Options& o, FilterOptions* options) {
  options->maxElements = o.maxElements;
  options->maxObjects = o.maxObjects;
  options->timeoutMilliseconds = RemainingMilliseconds(o);
}

// The options block of the records: lenient reading, full drawing and image files named after
// the output unless --strict asked for the specified filter (no option bit); the diagnostics
// callback, which changes nothing that is read, and the budgets, always.
FilterOptions OptionsFor(const Options& o, std::vector<Reported>* diagnostics) {
  FilterOptions options{};
  options.flags = o.strict ? 0 : kOptionLenient | kOptionFullDrawing | kOptionNamedImages;
  options.diagnostics = &CollectDiagnostic;
  options.diagnosticsContext = diagnostics;
  AddBudgets(o, &options);
  if (!o.strict) options.readImageFile = &HostServices::ReadImageFile;
  return options;
}

// The host's side of one file: the records it fills and keeps for the filter's calls.
struct Session {
  FilterModule module;
  std::vector<Reported> diagnostics;
  InfoRecord info{};
  FileInfoBlock fileInfo{};
  InfoDataHolder holder{};
  ResolutionRecord resolution{};
  std::u16string wideInput;
  bool haveInfoData = false;

  ~Session() {
    if (haveInfoData && holder.infoData) module.freeData(holder.infoData, 0);
  }
  VectorKernel::Document* document() const {
    return holder.infoData ? holder.infoData->document : nullptr;
  }
};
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

// Numbers go to the streams as text of their own: a stream formats them after the locale it was
// given, which groups digits ("921.600") under a German one.
std::string Int(long long v) { return numtext::FormatInteger(v).str(); }

std::string ResultNameOf(std::int32_t rc) {
  const char* name = ResultName(rc);
  return name ? name : "RESULT";
}

// "file:line:column: " (the place left out when it is unknown).
std::string PlaceOf(const std::string& file, const Reported& d) {
  std::string place = file;
  if (d.line > 0) {
    place += ':';
    place += Int(d.line);
    place += ':';
    place += Int(d.column);
  }
  place += ": ";
  return place;
}

// `element name="value": ` for what the diagnostic names, empty when it names nothing.
std::string SubjectOf(const Reported& d) {
  std::string subject = d.element;
  if (!d.attribute.empty()) {
    if (!subject.empty()) subject += " ";
    subject += d.attribute;
    if (!d.value.empty()) subject += "=\"" + d.value + "\"";
  }
  return subject.empty() ? subject : subject + ": ";
}

// A diagnostic as compilers write theirs.
std::string DiagnosticLine(const std::string& file, const Reported& d) {
  if (d.severity == kDiagnosticError)
    return PlaceOf(file, d) + SubjectOf(d) + d.reason + ": " + DescribeResult(d.code);
  std::string line = PlaceOf(file, d) + "warning: " + SubjectOf(d) + d.reason;
  if (d.count > 1) line += " (" + Int(d.count) + " times)";
  return line;
}

// The "diagnostics" member of a JSON answer, with its leading ", "; empty without diagnostics.
std::string JsonDiagnostics(const std::vector<Reported>& diagnostics) {
  if (diagnostics.empty()) return {};
  std::string json = ", \"diagnostics\": [";
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const Reported& d = diagnostics[i];
    if (i) json += ", ";
    json += "{\"severity\": \"";
    json += d.severity == kDiagnosticError ? "error" : "warning";
    json += "\", \"line\": " + Int(d.line) + ", \"column\": " + Int(d.column) +
            ", \"element\": " + JsonString(d.element) +
            ", \"attribute\": " + JsonString(d.attribute) + ", \"value\": " + JsonString(d.value) +
            ", \"code\": " + Int(d.code) + ", \"reason\": " + JsonString(d.reason) +
            ", \"count\": " + Int(d.count) + "}";
  }
  return json + "]";
}

// The warnings, one line each, when --warnings asked for them.
void PrintWarnings(const Options& o, const std::vector<Reported>& diagnostics, std::ostream& err) {
  if (!o.warnings) return;
  for (const Reported& d : diagnostics)
    if (d.severity != kDiagnosticError) err << DiagnosticLine(o.input, d) << "\n";
}

bool ReadsLeniently(const Options& o);

int Fail(const Options& o, std::int32_t rc, const std::vector<Reported>& diagnostics,
         std::ostream& out, std::ostream& err) {
  if (o.result) *o.result = rc;
  if (o.json && (o.command == "info" || o.command == "dump"))
    out << "{\"result\": " << Int(rc) << ", \"error\": \"" << ResultNameOf(rc) << "\""
        << JsonDiagnostics(diagnostics) << "}\n";
  PrintWarnings(o, diagnostics, err);
  bool named = false;
  for (const Reported& d : diagnostics) {
    if (d.severity != kDiagnosticError) continue;
    err << DiagnosticLine(o.input, d) << "\n";
    named = true;
  }
  if (!named) err << o.input << ": " << DescribeResult(rc) << "\n";
  if (o.strict && ReadsLeniently(o)) err << o.input << ": the file is read without --strict\n";
  return 1;
}

// Loads the module and runs fltInfo on the input. SUCCESS or the filter's result.
std::int32_t Describe(const Options& o, Session* s, std::string* error) {
  const std::filesystem::path modulePath =
      o.module.empty() ? DefaultModulePath() : std::filesystem::path(o.module);
  if (!s->module.Load(modulePath, error)) return ERROR_FILE_OPEN;
  const std::filesystem::path input(o.source);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(input, ec);
  HostServices::SetImageBaseFolder(ec ? input.parent_path() : absolute.parent_path());
  HostServices::SetImageRoot(o.imageRoot.empty() ? std::filesystem::path()
                                                 : std::filesystem::path(o.imageRoot));
  s->wideInput = input.u16string();
  const ImagingKernel::FileHandle file = ImagingKernel::OpenFile(
      s->wideInput.c_str(), ImagingKernel::kOpenReadFlags, ImagingKernel::kOpenReadPermission);
  if (file == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;
  s->resolution.xResolution = kScreenDpi;
  s->resolution.yResolution = kScreenDpi;
  InfoRecord& info = s->info;
  info.file = file;
  info.fileInfo = &s->fileInfo;
  info.infoDataSlot = &s->holder;
  info.resolution = &s->resolution;
  info.requestedWidth = o.width;
  info.requestedHeight = o.height;
  info.sizeMode = o.fit ? kSizeModeFit : kSizeModeAsAsked;
  info.hostDocument = nullptr;
  info.loadImageFromMemory = &HostServices::LoadImageFromMemory;
  info.loadImageFromFile = &HostServices::LoadImageFromFile;
  info.options = OptionsFor(o, &s->diagnostics);
  const std::int32_t rc = s->module.info(&info);
  IgnoreCleanupResult(ImagingKernel::CloseFile(file));
  s->haveInfoData = rc == SUCCESS && s->holder.infoData;
  return rc;
}

// True when the input loads under lenient reading (for the note after a refusal under --strict).
bool ReadsLeniently(const Options& o) {
  Options lenient = o;
  lenient.strict = false;
  Session s;
  std::string error;
  return Describe(lenient, &s, &error) == SUCCESS;
}

// The drawing threads: as asked, else every core for a large raster and one for a small one.
// Like the diagnostics callback, the count changes nothing that is drawn, so --strict keeps it.
std::uint32_t DrawingThreads(const Options& o, std::int32_t width, std::int32_t height) {
  if (o.threads > 0) return static_cast<std::uint32_t>(o.threads);
  if (std::int64_t{width} * height < kThreadedPixels) return 1;
  return std::max(1u, std::thread::hardware_concurrency());
}

std::unique_ptr<LoadRecord> MakeLoadRecord(const Options& o, Session* s,
                                           ImagingKernel::BitmapRecord* bitmap) {
  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  load->options = OptionsFor(o, &s->diagnostics);
  load->fileName = s->wideInput.c_str();
  load->bitmap = bitmap;
  load->rowCallback = &CollectRow;
  load->rasterWidth = s->fileInfo.width;
  load->rasterHeight = s->fileInfo.height;
  load->infoHolder = &s->holder;
  load->renderOption = kRenderOptionBest;
  load->loadMode = kLoadModeOwnOrKept;
  load->resolution = &s->resolution;
  load->loadImageFromMemory = &HostServices::LoadImageFromMemory;
  return load;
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
  if (init != SUCCESS) return Fail(o, init, s->diagnostics, err, err);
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
  load->options.threads = DrawingThreads(o, width, height);
  const std::int32_t rc = s->module.load(load.get());
  gRowSink = nullptr;
  if (rc != SUCCESS && !sink.writeFailed) return Fail(o, rc, s->diagnostics, err, err);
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
  if (rc != SUCCESS) return Fail(o, rc, s->diagnostics, err, err);
  auto save = std::make_unique<SaveRecord>();
  std::memset(save.get(), 0, sizeof(SaveRecord));
  const std::u16string wideOutput = std::filesystem::path(o.output).u16string();
  save->fileName = wideOutput.c_str();
  save->format = o.images == "files" ? kFormatImageFiles : kFormatEmbedImages;
  save->saveKind = kSaveKindDocument;
  save->document = s->document();
  save->saveImageToMemory = &HostServices::SaveImageToMemory;
  save->saveImageToFile = &HostServices::SaveImageToFile;
  save->options = OptionsFor(o, &s->diagnostics);
  rc = s->module.save(save.get());
  if (rc != SUCCESS) {
    err << o.output << ": " << DescribeResult(rc) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

bool OptionTakesValue(const std::string& option) {
  const OptionEntry* entry = FindOption(option);
  return entry && entry->takesValue;
}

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
  if (rc != SUCCESS) return Fail(o, rc, s.diagnostics, out, err);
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
