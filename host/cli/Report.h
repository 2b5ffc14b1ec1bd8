#pragma once
// What svgfilter prints about a file: diagnostics as compilers write theirs, the diagnostics
// member of a JSON answer, and the messages of a refusal or failure.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Options.h"
#include "Session.h"

// Numbers go to the streams as text of their own: a stream formats them after the locale it was
// given, which groups digits ("921.600") under a German one.
std::string Int(long long v);

// "file:line:column: element name="value": reason", with ": RESULT_NAME (code)" for an error and
// " (N times)" for a warning seen more than once.
std::string DiagnosticLine(const std::string& file, const Reported& d);

// The "diagnostics" member of a JSON answer, with its leading ", "; empty without diagnostics.
std::string JsonDiagnostics(const std::vector<Reported>& diagnostics);

// The warnings, one line each, when --warnings asked for them.
void PrintWarnings(const Options& o, const std::vector<Reported>& diagnostics, std::ostream& err);

// Reports the filter's result `rc` for the input: a JSON answer on `out` under --json, the
// warnings asked for, then the errors (or the result's description) on `err`, and under --strict
// a note when lenient reading would have taken the file. Returns the exit status, 1.
int ReportFailure(const Options& o, std::int32_t rc, const std::vector<Reported>& diagnostics,
                  std::ostream& out, std::ostream& err);
