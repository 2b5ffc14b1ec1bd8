#include "Report.h"

#include "Dump.h"
#include "NumberText.h"
#include "ResultCodes.h"

namespace {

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

}  // namespace

std::string Int(long long v) { return numtext::FormatInteger(v).str(); }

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

// Only the commands that answer in JSON take --json, so o.json says the answer is JSON.
int ReportFailure(const Options& o, std::int32_t rc, const std::vector<Reported>& diagnostics,
                  std::ostream& out, std::ostream& err) {
  if (o.result) *o.result = rc;
  if (o.json)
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
