#pragma once
// The commands of svgfilter, one row each: what the option parsing, the help, the dispatch and
// the batch runs know of a command. A new command is a row of the table (Commands.cpp) and its
// run function (CommandRuns.h).
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Options;
struct Session;
struct OutputFormat;

// What a command does with its input once the filter has described it; the exit status.
using CommandRun = int (*)(const Options& o, Session* s, std::ostream& out, std::ostream& err);

struct CommandRow {
  const char* name;
  // The options it takes besides those every command takes, separated by spaces.
  const char* options;
  const char* summary;  // its lines in the general usage
  const char* usage;    // what COMMAND --help prints
  // The extension of the file it writes (".png"), or null for a command that prints its answer.
  const char* extension;
  // The formats it writes (-f and -o's extension), separated by spaces, the default first; null
  // for a command that prints its answer.
  const char* formats;
  // True when -o must name the output; else it defaults to the input with the extension.
  bool needsOutputName;
  const char* doneWord;  // what a batch's summary calls a finished file ("rendered")
  CommandRun run;

  std::vector<std::string_view> OwnOptions() const;
  bool Takes(std::string_view option) const;
  bool Writes(const OutputFormat& format) const;
  const OutputFormat* DefaultFormat() const;
};

std::span<const CommandRow> CommandRows();
// The row of `name`; null for a word that is no command.
const CommandRow* FindCommand(std::string_view name);

// The usage of one command (the general usage for an unknown one).
const char* CommandUsage(const std::string& command);
