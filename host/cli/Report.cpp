#include "Report.h"

#include <string_view>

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

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A name with a prefix of a namespace that is neither SVG's, XLink's nor XML's ("sodipodi:type").
bool OfOtherNamespace(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  return !StartsWith(name, "svg:") && !StartsWith(name, "xlink:") && !StartsWith(name, "xml:");
}

// Editors' data and metadata: none of it is drawing, so by default it is only counted.
bool IsEditorData(const Reported& d) {
  if (d.reason.find("of another namespace") != std::string::npos) return true;
  if (d.element == "metadata" && d.attribute.empty()) return true;
  if (d.reason == "unknown attribute" && OfOtherNamespace(d.attribute)) return true;
  return d.reason == "element not read" && OfOtherNamespace(d.element);
}

// SVG elements the filter does not read: the one a later version may draw, and those that have
// no part in a still picture.
constexpr std::string_view kNotDrawnYet[] = {"foreignObject"};
constexpr std::string_view kNoPartOfAPicture[] = {
    "animate", "animateColor", "animateMotion", "animateTransform", "cursor", "mpath",
    "script",  "set",          "view"};

template <std::size_t N>
bool Names(const std::string_view (&names)[N], const std::string& name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// An element not read, told apart by what becomes of it.
Reported Explained(const Reported& d) {
  if (d.reason != "element not read" || !d.attribute.empty()) return d;
  Reported told = d;
  if (Names(kNotDrawnYet, d.element))
    told.reason += "; not drawn yet";
  else if (Names(kNoPartOfAPicture, d.element))
    told.reason += "; ignored, no part of a still picture";
  else
    told.reason += "; ignored, no SVG element";
  return told;
}

}  // namespace

// The warnings, one line each, when --warnings asked for them; editors' data and metadata one
// line of their count unless --warnings=all asked for every line.
void PrintWarnings(const Options& o, const std::vector<Reported>& diagnostics, std::ostream& err) {
  if (!o.warnings) return;
  long long editorData = 0;
  for (const Reported& d : diagnostics) {
    if (d.severity == kDiagnosticError) continue;
    if (!o.warningsAll && IsEditorData(d))
      editorData += d.count;
    else
      err << DiagnosticLine(o.input, Explained(d)) << "\n";
  }
  if (editorData > 0)
    err << o.input << ": warning: " << Int(editorData)
        << " elements and attributes of other namespaces and metadata left out\n";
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
