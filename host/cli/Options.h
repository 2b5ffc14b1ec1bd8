#pragma once
// The command line of one file's command: what each option asked for, and its parsing.
#include <cstdint>
#include <string>
#include <vector>

#include "Deadline.h"
#include "PngFile.h"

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

// Reads `args` (the command first) into *o; false with a message for bad usage. A lone --help
// (or -?) leaves the command empty and sets help.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error);

// True for the options that take a value ("-o OUT", "-w W", ...).
bool OptionTakesValue(const std::string& option);
