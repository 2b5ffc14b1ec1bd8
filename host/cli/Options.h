#pragma once
// The command line of one file's command: what each option asked for, and its parsing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Colour.h"
#include "Deadline.h"
#include "PngFile.h"

struct CommandRow;
class StageClock;
struct OutputFormat;

struct Options {
  std::string command;
  const CommandRow* row = nullptr;  // the command's row in the table, once the command is known
  std::string input;                // as given, for messages ("-" is standard input)
  std::string source;               // the file read: the input, or the copy of standard input
  std::string output;
  std::string formatName;                // -f, as given
  const OutputFormat* format = nullptr;  // what the output is written as, once all are read
  std::int32_t dpi = 96;                 // --dpi: pixels to the inch of the output
  double zoom = 1;                       // --zoom: the default size's scale
  bool zoomGiven = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool fit = false;
  bool json = false;
  bool help = false;
  bool strict = false;
  bool warnings = false;
  bool warningsAll = false;  // --warnings=all: editors' data and metadata line by line too
  bool verbose = false;      // --verbose: each stage's time on stderr once it has ended
  bool quiet = false;        // --quiet: no progress line
  std::string module;
  std::string imageRoot;
  std::string images = "embed";
  std::string exportId;          // --export-id: the element drawn alone
  std::string styleSheet;        // --stylesheet: the user style sheet's file
  std::string styleSheetText;    // its text, read before the input is
  bool exportAreaGiven = false;  // --export-area x0:y0:x1:y1, in user units
  double exportArea[4] = {0, 0, 0, 0};
  bool backgroundGiven = false;  // --background: the picture flattened onto it
  Rgba background;
  std::int32_t* result = nullptr;  // receives the filter's result code, when set
  bool errIsTerminal = false;      // the run's stderr is a terminal: a progress line may show
  StageClock* stages = nullptr;    // the run's stages, when they are timed or shown
  std::int32_t threads = 0;        // 0: chosen by the raster's size
  int pngCompression = kDefaultPngCompression;
  std::uint32_t maxElements = 0;  // budgets; 0 leaves the module's default
  std::uint32_t maxObjects = 0;
  std::uint32_t timeoutMilliseconds = 0;  // for the whole command; 0 none
  ImagingKernel::Deadline deadline;       // of the whole command, from the timeout
};

// Reads `args` (the command first) into *o; false with a message for bad usage. A lone --help
// (or -?) leaves the command empty and sets help.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error);

// The options the parser knows; those that take a value ("-o OUT", "-w W", ...); those every
// command takes (the others only the commands whose row names them).
bool IsKnownOption(std::string_view option);
bool OptionTakesValue(const std::string& option);
bool TakenByEveryCommand(std::string_view option);
// Every option of the table, in its order.
std::vector<std::string_view> OptionNames();

// Seconds with an optional fraction ("2.5"), read the same in every locale, into milliseconds; at
// least a millisecond and at most what 32 bits of milliseconds hold.
bool ParseSeconds(const std::string& text, std::uint32_t* milliseconds);

// The extension of what the command writes (its format's), null for a command that prints.
const char* OutputExtension(const Options& o);

// The file the command writes: -o, else the input with the command's extension; empty for a
// command that prints its answer.
std::string OutputFile(const Options& o);
