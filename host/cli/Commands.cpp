// The table of svgfilter's commands, their usage texts, and the run of one command on one file.
#include "Commands.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <optional>

#include "CommandRuns.h"
#include "CommandTable.h"
#include "Options.h"
#include "OutputFormats.h"
#include "OutputSafety.h"
#include "ProgressLine.h"
#include "Report.h"
#include "ResultCodes.h"
#include "Session.h"
#include "Stages.h"
#include "StandardStreams.h"

namespace {

// The end of each command's usage: the options every command takes, then those of many files
// (string literals, so that each row's usage is one text).
#define SVGFILTER_COMMON_USAGE                                                  \
  "  common options: [--strict] [--warnings|--warnings=all] [--module PATH]\n"  \
  "                  [--image-root DIR] [--max-elements N] [--max-objects N]\n" \
  "                  [--timeout SECONDS] [--stylesheet FILE] [--verbose]\n"     \
  "                  [--quiet] [--help]\n"
// For the rows that write files: beside the options of the printing commands it names --out-dir,
// --skip-existing and "-o -", which need an output file.
#define SVGFILTER_WRITING_BATCH_USAGE                                                  \
  "  many files: any number of files and folders, [-r] [--out-dir DIR] [-j N]\n"       \
  "              [--skip-existing] [--shard K/N]; - as IN.svg reads standard input,\n" \
  "              -o - writes standard output\n"
#define SVGFILTER_PRINTING_BATCH_USAGE                                          \
  "  many files: any number of files and folders, [-r] [-j N] [--shard K/N];\n" \
  "              - as IN.svg reads standard input\n"

// Each row fills the fields of CommandRow by position, so a new field there needs a value in every
// row here. The order of the rows is their order in the general usage. Option and format names are
// matched as whole words, and the first format is the default. A null extension marks a command
// that prints its answer, which DescribeAndRun also tests.
const CommandRow kCommandRows[] = {
    {"render",
     "-o -f -w -h --fit --dpi --zoom --background --threads --png-compression --export-id "
     "--export-area",
     "  render IN.svg [-o OUT.png|.pdf|.ps|.eps|.svg] [-f png|pdf|ps|eps|svg] [-w W] [-h H]\n"
     "         [--fit] [--dpi N] [--zoom F] [--background COLOR] [--threads N]\n"
     "         [--png-compression N] [--export-id ID | --export-area x0:y0:x1:y1]\n"
     "                                                    draw the file into a PNG, PDF,\n"
     "                                                    PostScript, EPS or SVG file\n",
     "usage: svgfilter render IN.svg [-o OUT.png] [-f png|pdf|ps|eps|svg] [-w W] [-h H]\n"
     "                        [--fit] [--dpi N] [--zoom F] [--background COLOR]\n"
     "                        [--threads N] [--png-compression N]\n"
     "                        [--export-id ID | --export-area x0:y0:x1:y1]\n"
     "  draws IN.svg into a W x H picture (default OUT: IN with the format's extension).\n"
     "  The format is -f, else the extension of OUT (.png, .pdf, .ps, .eps, .svg), else\n"
     "  PNG; PDF, PostScript, EPS and SVG keep paths and text as vectors, on a page of\n"
     "  the raster's size at --dpi pixels to the inch. A PNG has an alpha channel,\n"
     "  transparent where nothing is drawn; --background COLOR (a CSS colour: white,\n"
     "  #rgb, #rrggbb, rgb(r, g, b), ...) flattens the picture onto that colour;\n"
     "  --strict draws on white (a PNG then is opaque RGB). Without -w and -h the raster\n"
     "  is the drawing's page at --dpi N pixels to the inch (default 96: one pixel a\n"
     "  CSS px; 640 x 480 at 96 without a page, and with --strict) times --zoom F\n"
     "  (default 1); -w and -h give pixels, one of them alone keeping the page's aspect,\n"
     "  and go with --dpi (the page's inches) but not --zoom; --fit shrinks one side to\n"
     "  the page's (or drawing's) aspect; --threads N draws a PNG on N threads (default:\n"
     "  every core for large rasters, one for small ones); --png-compression N is the\n"
     "  zlib level from 0 (fastest) to 9 (smallest file), default 3; --export-id ID draws\n"
     "  the element alone (its ancestors' transforms and styles apply), its bounds the page;\n"
     "  --export-area x0:y0:x1:y1 draws that area (user units) as the page\n" SVGFILTER_COMMON_USAGE
         SVGFILTER_WRITING_BATCH_USAGE,
     ".png", "png pdf ps eps svg", false, "rendered", &RunRender},
    {"info", "-w -h --fit --json",
     "  info IN.svg [-w W] [-h H] [--fit] [--json]        describe the file and what was built\n",
     "usage: svgfilter info IN.svg [-w W] [-h H] [--fit] [--json]\n"
     "  prints the format code, raster size, bits per pixel, byte size and the numbers\n"
     "  of layers, groups and objects built\n" SVGFILTER_COMMON_USAGE
         SVGFILTER_PRINTING_BATCH_USAGE,
     nullptr, nullptr, false, "read", &RunInfo},
    {"dump", "--json",
     "  dump IN.svg [--json]                              list every vector object built\n",
     "usage: svgfilter dump IN.svg [--json]\n"
     "  prints one line (or JSON object) per vector object: id, kind, whether it is\n"
     "  drawn, attributes, bounds, pen, brush and geometry\n" SVGFILTER_COMMON_USAGE
         SVGFILTER_PRINTING_BATCH_USAGE,
     nullptr, nullptr, false, "read", &RunDump},
    {"query", "--json",
     "  query IN.svg [--json]                             list every element with an id\n",
     "usage: svgfilter query IN.svg [--json]\n"
     "  prints one line (or JSON object) per element with an id: id, element name, line,\n"
     "  bounds in user units (x,y,width,height) and in pixels of the default raster\n"
     "  (empty when the element draws nothing)\n" SVGFILTER_COMMON_USAGE
         SVGFILTER_PRINTING_BATCH_USAGE,
     nullptr, nullptr, false, "read", &RunQuery},
    {"convert", "-o --images",
     "  convert IN.svg -o OUT.svg [--images embed|files]  read the file and save it again\n",
     "usage: svgfilter convert IN.svg -o OUT.svg [--images embed|files]\n"
     "  reads IN.svg and saves what was built as OUT.svg; images are embedded (default)\n"
     "  or written as PNG files in a folder beside OUT.svg\n" SVGFILTER_COMMON_USAGE
         SVGFILTER_WRITING_BATCH_USAGE,
     ".svg", "svg", true, "converted", &RunConvert},
};

const char* const kUsageHead =
    "usage: svgfilter COMMAND IN.svg [options]\n"
    "commands:\n";
const char* const kUsageTail =
    "common options: --module PATH (the filter module), --image-root DIR (a folder tree image\n"
    "files may also come from), --strict (exactly the specified filter: read as its grammar\n"
    "says, draw only its records), --warnings (print what the reading ignored; editors'\n"
    "data and metadata as one count, each line with --warnings=all),\n"
    "--max-elements N, --max-objects N, --timeout SECONDS (the budgets of a load),\n"
    "--stylesheet FILE (a user style sheet, applied after the file's own rules),\n"
    "--verbose (each stage's time: read, build, draw, write), --quiet (no progress line;\n"
    "a file that takes over a second shows its stage on a terminal); COMMAND --help shows\n"
    "all of the command's options\n"
    "many files and folders: -r (into subfolders), --out-dir DIR, -j N (worker processes),\n"
    "--skip-existing, --shard K/N; a file still running after its --timeout (default 10\n"
    "minutes) and 2 s more is stopped and counted as failed; inputs whose outputs would be\n"
    "one file are refused before any work; SIGINT, SIGTERM and SIGHUP stop the workers,\n"
    "remove their unfinished files and end the run by the same signal after its summary\n"
    "- as IN.svg reads standard input; -o - writes standard output\n"
    "svgfilter --version prints the version\n";

// The general usage: every command's summary between the head and the common options.
const char* GeneralUsage() {
  // Built on the first call and kept for the life of the process, so the pointer returned below
  // stays valid.
  static const std::string usage = [] {
    std::string text = kUsageHead;
    for (const CommandRow& row : kCommandRows) text += row.summary;
    return text + kUsageTail;
  }();
  return usage.c_str();
}

// SVGFILTER_VERSION is the project's version, set by the build.
std::string VersionLine() { return std::string("svgfilter ") + SVGFILTER_VERSION + "\n"; }

// Standard input is read from a copy; standard output gets a copy of the finished file, so a
// failed run writes nothing there.
struct StreamCopies {
  // Both must outlive the command's run, because o.source and o.output are set to their paths;
  // RunFile therefore holds them until the output has been copied.
  TempFile input, output;
  bool toStdout = false;
};

bool CopyStandardStreams(Options& o, StreamCopies* copies, std::string* error) {
  if (o.input == "-") {
    if (!copies->input.Create(".svg", error) ||
        !CopyInputToFile(STDIN_FILENO, copies->input.path(), kMaxInputBytes, o.deadline, error))
      return false;
    o.source = copies->input.path();
  }
  // Noted before o.output is replaced below, since afterwards nothing in `o` tells that standard
  // output was asked for.
  copies->toStdout = o.output == "-";
  if (copies->toStdout) {
    const char* extension = OutputExtension(o);
    if (!copies->output.Create(extension ? extension : "", error)) return false;
    o.output = copies->output.path();
  }
  return true;
}

// Describes the input through the module, then runs the command on it.
int DescribeAndRun(const Options& o, std::ostream& out, std::ostream& err) {
  Session s;
  s.stages = o.stages;
  std::string error;
  const std::int32_t rc = Describe(o, &s, &error);
  // The stages are closed and printed before any failure is reported, so the times appear for a
  // refused file too.
  if (o.stages) {
    // Text objects come without notes: a drawing of text alone shows no build of its own.
    if (rc == SUCCESS && o.stages->Current() == Stage::kRead) o.stages->BuildNotSeen();
    o.stages->Begin(Stage::kNone);
    o.stages->PrintEnded(err);
  }
  // A message means that something other than the filter's own answer failed; no result code is
  // stored here, and the 0 set by RunCommand stands for that case.
  if (!error.empty()) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  // Here the filter itself answered with a code other than SUCCESS, so the report is made from
  // that code and the diagnostics gathered in the session.
  if (rc != SUCCESS) return ReportFailure(o, rc, s.diagnostics, out, err);
  PrintWarnings(o, s.diagnostics, err);
  if (!o.row->extension) StallWhenATestAsks(o);  // render does after opening its output
  const int status = o.row->run(o, &s, out, err);
  // SUCCESS is stored only after the command itself has returned 0, not as soon as the description
  // succeeds.
  if (status == 0 && o.result) *o.result = SUCCESS;
  return status;
}

// Runs one file in a fixed order: check the output's name, replace the standard streams by files,
// run the command, then pass a finished copy on to standard output.
int RunFile(Options& o, std::ostream& out, std::ostream& err) {
  const std::string output = OutputFile(o);
  // Must come before anything is opened for writing, or the input could be overwritten while it is
  // read. Streams have no path to compare, and an empty name means that there is no output file.
  if (o.input != "-" && output != "-" && !output.empty() && IsSameFile(o.input, output)) {
    err << "svgfilter: " << output << " is the input file; choose another output\n";
    return 2;
  }
  StreamCopies copies;
  std::string error;
  // The style sheet comes first: when it cannot be read, the || stops there and standard input is
  // not consumed.
  if (!ReadUserStyleSheet(&o, &error) || !CopyStandardStreams(o, &copies, &error)) {
    err << "svgfilter: " << error << "\n";
    return 1;
  }
  const int status = DescribeAndRun(o, out, err);
  // o.output now names the temporary file, not "-". It is copied only after a status of 0, and a
  // failed copy turns that success into 1.
  if (status == 0 && copies.toStdout && !CopyFileToStream(o.output, out)) {
    err << "svgfilter: cannot write to standard output\n";
    return 1;
  }
  return status;
}

// The progress line shows on a terminal, unless --quiet or a JSON answer asks for none.
bool ShowsProgress(const Options& o) { return o.errIsTerminal && !o.quiet && !o.json; }

// The file's run, its stages timed when --verbose prints them or a progress line shows them.
int RunOne(Options& o, std::ostream& out, std::ostream& err) {
  // The time starts before standard input is copied, and the copy is given this deadline, so
  // waiting for a slow pipe uses up the same budget as the work.
  o.deadline = ImagingKernel::Deadline::After(o.timeoutMilliseconds);
  if (!o.verbose && !ShowsProgress(o)) return RunFile(o, out, err);
  // Declared before the progress line, which holds a pointer to it, so that it is destroyed after
  // the line.
  StageClock clock(o.verbose, o.input);
  std::optional<ProgressLine> line;
  if (ShowsProgress(o)) line.emplace(err, TerminalColumns(), o.input, &clock);
  // While there is a progress line, all messages go through its stream, because both share one
  // terminal.
  std::ostream& shownErr = line ? line->stream() : err;
  o.stages = &clock;
  clock.Begin(Stage::kRead);
  const int status = RunFile(o, out, shownErr);
  // Ends whatever stage is still running, then stops the line before the last times are printed.
  // The order matters: PrintEnded reports ended stages, and its text should not meet a line still
  // being drawn.
  clock.Begin(Stage::kNone);
  if (line) line->Stop();
  clock.PrintEnded(shownErr);
  // `o` belongs to the caller and outlives this clock, so the pointer must not stay behind.
  o.stages = nullptr;
  return status;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               std::int32_t* result, bool errIsTerminal) {
  // Set first, so that each early return below (version, usage, help) leaves the value for "not
  // the filter".
  if (result) *result = 0;
  // Recognised only as the sole argument; next to others it goes to ParseOptions like the rest.
  if (args.size() == 1 && args[0] == "--version") {
    out << VersionLine();
    return 0;
  }
  Options o;
  std::string error;
  // The parse may fail before a command is known; CommandUsage then falls back to the general
  // usage. This usage goes to `err` with status 2, while a requested --help goes to `out` with
  // status 0.
  if (!ParseOptions(args, &o, &error)) {
    err << "svgfilter: " << error << "\n" << CommandUsage(o.command);
    return 2;
  }
  if (o.help) {
    out << CommandUsage(o.command);
    return 0;
  }
  o.result = result;
  o.errIsTerminal = errIsTerminal;
  return RunOne(o, out, err);
}

}  // namespace

namespace {

// The words of a list separated by spaces.
std::vector<std::string_view> Words(std::string_view list) {
  // The views point into the caller's characters, so the list must outlive them; the table's
  // string literals do.
  std::vector<std::string_view> names;
  while (!list.empty()) {
    // Without a space left, find gives npos and the minimum takes the rest as the last word. "-o
    // --images" yields "-o", drops 3 characters, then yields "--images" and drops its 8. Doubled
    // spaces give end 0 and add no word.
    const std::size_t end = std::min(list.find(' '), list.size());
    if (end > 0) names.push_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return names;
}

}  // namespace

std::vector<std::string_view> CommandRow::OwnOptions() const { return Words(options); }

// Compares whole words, not a part of the list: a plain search would find "--export" inside
// "--export-id".
bool CommandRow::Takes(std::string_view option) const {
  const std::vector<std::string_view> names = OwnOptions();
  return std::find(names.begin(), names.end(), option) != names.end();
}

// The null test must come first, since a string_view cannot be made from a null pointer.
bool CommandRow::Writes(const OutputFormat& format) const {
  if (!formats) return false;
  const std::vector<std::string_view> names = Words(formats);
  return std::find(names.begin(), names.end(), format.name) != names.end();
}

// The first word of the list decides: "png" for render, "svg" for convert. Null for a command that
// writes no file.
const OutputFormat* CommandRow::DefaultFormat() const {
  if (!formats) return nullptr;
  const std::vector<std::string_view> names = Words(formats);
  return names.empty() ? nullptr : FindFormat(names.front());
}

std::span<const CommandRow> CommandRows() { return kCommandRows; }

// An exact match, upper and lower case told apart. The pointer leads into the static table, so
// callers may keep it and need not free it.
const CommandRow* FindCommand(std::string_view name) {
  for (const CommandRow& row : kCommandRows)
    if (name == row.name) return &row;
  return nullptr;
}

const char* CommandUsage(const std::string& command) {
  const CommandRow* row = FindCommand(command);
  return row ? row->usage : GeneralUsage();
}

// No exception leaves the host: running out of memory ends the command with a message.
int RunSvgFilter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 std::int32_t* result, bool errIsTerminal) {
  // bad_alloc derives from std::exception, so its handler has to stand first to be reached. Both
  // handlers fall through to the status 1 below, and `result` keeps what was stored before the
  // throw.
  try {
    return RunCommand(args, out, err, result, errIsTerminal);
  } catch (const std::bad_alloc&) {
    err << "svgfilter: out of memory\n";
  } catch (const std::exception& e) {
    err << "svgfilter: " << e.what() << "\n";
  }
  return 1;
}
