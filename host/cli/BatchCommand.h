#pragma once
// svgfilter's command line: one file goes to the command itself; many files, folders, or any of
// the batch options (-r, --out-dir, -j, --skip-existing, --shard) run the command once per file
// in worker processes, with a progress line on a terminal and a summary at the end.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct CommandRow;

// The process exit status: 0 when every file succeeded, 1 when some did not, 2 on bad usage, and
// 128 + N when a batch was stopped by signal N (after its summary; the caller then ends by it).
// `errIsTerminal`: `err` writes to a terminal, where progress lines are drawn (the batch's, or
// one file's stages) unless --quiet asks for none.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);

// The options of many files that the command of `row` takes (--out-dir and --skip-existing only
// for a command that writes files).
std::vector<std::string_view> BatchOptionNames(const CommandRow& row);
