#pragma once
// svgfilter on one file: the command line parsed, the command of its row run. It returns the
// process exit status: 0 on success, 1 when the filter refused or failed, 2 on bad usage.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// `result`, when given, receives the filter's result code: SUCCESS, the code of the refusal or
// failure, or 0 when what failed was not the filter (bad usage, a missing module).
// `errIsTerminal`: `err` writes to a terminal, where a long run shows a progress line.
int RunSvgFilter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 std::int32_t* result = nullptr, bool errIsTerminal = false);
