#pragma once
// The host's side of one file: the loaded filter module, the records the host fills for its
// calls and keeps between them, the diagnostics it reports, and the budgets each call gets.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FilterModule.h"
#include "ImagingKernel.h"
#include "Options.h"
#include "Stages.h"
#include "VectorKernel.h"

// One diagnostic the filter reported, copied out of the callback.
struct Reported {
  std::int32_t severity = kDiagnosticError;
  std::int32_t code = 0, line = 0, column = 0, count = 1;
  std::string element, attribute, value, reason;
};

// One element of the drawing as the filter noted it (FilterOptions::elementNotes).
struct NotedElement {
  std::int32_t index = 0, parent = -1, line = 0;
  std::string name, id;
};

// Where the objects came from, when the command asked (query, render --export-id).
struct ElementOrigins {
  std::vector<NotedElement> elements;  // in the order noted: by ascending index
  // {element index, object id} of every object built.
  std::vector<std::pair<std::int32_t, std::int32_t>> objects;
};

struct Session {
  FilterModule module;
  std::vector<Reported> diagnostics;
  ElementOrigins origins;
  InfoRecord info{};
  FileInfoBlock fileInfo{};
  InfoDataHolder holder{};
  ResolutionRecord resolution{};
  std::u16string wideInput;
  UserStyleSheet userStyleSheet{};  // the options' user style sheet, when --stylesheet gave one
  bool haveInfoData = false;
  // The element notes of the last records made go into `origins` (query, render --export-id).
  bool collectOrigins = false;
  // The run's stages, when they are timed: the first object noted while the file is described
  // starts the build.
  StageClock* stages = nullptr;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (haveInfoData && holder.infoData) module.freeData(holder.infoData, 0);
  }
  VectorKernel::Document* document() const {
    return holder.infoData ? holder.infoData->document : nullptr;
  }
};

// Loads the module and runs fltInfo on the input. SUCCESS or the filter's result; a module that
// cannot be loaded gives ERROR_FILE_OPEN with a message in *error.
std::int32_t Describe(const Options& o, Session* s, std::string* error);

// The largest --stylesheet file read.
inline constexpr std::uintmax_t kMaxUserStyleSheetBytes = 1024 * 1024;
// Reads the --stylesheet file, if one was given, into o->styleSheetText; false with a message
// for a file that cannot be read or is larger than kMaxUserStyleSheetBytes.
bool ReadUserStyleSheet(Options* o, std::string* error);

// True when the input loads under lenient reading (for the note after a refusal under --strict).
bool ReadsLeniently(const Options& o);

// The options block of the records for `o`, its diagnostics (and the element notes a command
// asked for) going into *s.
FilterOptions OptionsFor(const Options& o, Session* s);

// True when the command needs to know which element made each object.
bool WantsElementOrigins(const Options& o);

// The load record of the described file, drawing into `bitmap` (none: keep the description).
std::unique_ptr<LoadRecord> MakeLoadRecord(const Options& o, Session* s,
                                           ImagingKernel::BitmapRecord* bitmap);

// Runs fltSave on what was built, into o.output. SUCCESS or the filter's result.
std::int32_t SaveDocument(const Options& o, Session* s);

// For the tests of the batch's watchdog and signals only: a run on the file that
// SVGFILTER_TEST_STALL names (by its file name) waits here until a signal ends it, as a drawing
// that never ends would. render waits with its new output file open, the printing commands before
// they print. Nothing else sets or reads the variable.
void StallWhenATestAsks(const Options& o);
