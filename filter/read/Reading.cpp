/*
 * Gathers what goes wrong while a document is read and turns it into reports for a diagnostic
 * sink, with the line and column looked up from source offsets. The shared state hangs off
 * ctx->reading, and most functions here do nothing when it is null. A refusal takes two steps:
 * RememberRefusal stores the detail where it is known, and ReportRefusal later sends it with the
 * element and code. Warnings go out at once through Warn. Problems tied to a record index find
 * their place through what KeepPlaceOfEntry stored earlier.
 */
#include "read/Reading.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "read/ParseContext.h"
#include "svg/LoadBudget.h"

namespace {

using AdvXMLParser::Attribute;
using AdvXMLParser::Element;

template <std::size_t N>
void CopyCut(char (&out)[N], std::string_view text) {
  // One byte is kept for the terminator, so "abcdef" copied into a char[4] becomes "abc". The cut
  // counts bytes and can split a multi-byte character.
  const std::size_t length = std::min(text.size(), N - 1);
  std::copy_n(text.data(), length, out);
  out[length] = '\0';
}

// The place of `attribute`, or else of `element`, in the document being walked.
AdvXMLParser::SourceLocation PlaceOf(const ParseContext* ctx, const Element* element,
                                     const Attribute* attribute) {
  // Without a document the default location stands, so a report can still be made.
  if (!ctx->xmlDocument) return {};
  if (attribute) return ctx->xmlDocument->LocationOf(attribute->GetSourceOffset());
  if (element) return ctx->xmlDocument->LocationOf(element->GetSourceOffset());
  return {};
}

svg::DiagnosticReport ReportOf(const ParseContext* ctx, const Element* element,
                               const Attribute* attribute, std::string_view name,
                               std::string_view value, std::int32_t code, const char* reason) {
  svg::DiagnosticReport report;
  const AdvXMLParser::SourceLocation place = PlaceOf(ctx, element, attribute);
  report.code = code;
  report.line = place.line;
  report.column = place.column;
  if (element) report.element = element->GetName();
  report.attribute = name;
  report.value = value;
  report.reason = reason ? reason : "";
  return report;
}

}  // namespace

bool HasSheetRules(const ReadingState& reading) {
  return !reading.sheetRules.empty() || !reading.userRules.empty();
}

// Without a reading state the answer is false, which means strict reading.
bool IsLenient(const ParseContext* ctx) { return ctx->reading && ctx->reading->lenient; }

bool DiagnosticsWanted(const ParseContext* ctx) {
  return ctx->reading && ctx->reading->sink->Wanted();
}

// The first refusal wins: a non-null reason marks the slot as taken, so later calls from outer
// levels cannot replace the more precise detail. Name and value are copied, but the attribute and
// reason pointers are kept as they are and must stay valid until ReportRefusal has run.
void RememberRefusal(ParseContext* ctx, const Attribute* attribute, std::string_view name,
                     std::string_view value, const char* reason) {
  if (!ctx->reading) return;
  ReadingState::Refusal& refusal = ctx->reading->refusal;
  if (refusal.reason) return;
  refusal.attribute = attribute;
  CopyCut(refusal.name, name);
  CopyCut(refusal.value, value);
  refusal.reason = reason;
}

void ReportRefusal(ParseContext* ctx, const Element* element, std::int32_t code,
                   const char* reason) {
  if (!ctx->reading) return;
  const ReadingState::Refusal& refusal = ctx->reading->refusal;
  svg::DiagnosticSink* sink = ctx->reading->sink;
  // The sink still hears that an error happened, but through an empty report, which saves the
  // place lookup.
  if (!sink->Wanted()) {
    sink->Error(svg::DiagnosticReport{});
    return;
  }
  // A remembered reason takes precedence over the one passed in; without one, the report points at
  // the element and names no attribute.
  if (refusal.reason)
    sink->Error(ReportOf(ctx, element, refusal.attribute, refusal.name, refusal.value, code,
                         refusal.reason));
  else
    sink->Error(ReportOf(ctx, element, nullptr, {}, {}, code, reason));
}

// Each warning reads the deadline: a document can be made of little else than warnings, and
// once the deadline has passed they are not worth their cost (the stop is reported instead).
void Warn(ParseContext* ctx, const Element* element, const Attribute* attribute,
          std::string_view name, std::string_view value, std::int32_t code, const char* reason) {
  if (!DiagnosticsWanted(ctx)) return;
  if (svg::CheckDeadline(ctx->budget) != SUCCESS) return;
  ctx->reading->sink->Warning(ReportOf(ctx, element, attribute, name, value, code, reason));
}

void WarnAboutCurrent(ParseContext* ctx, std::string_view name, std::string_view value,
                      std::int32_t code, const char* reason) {
  // Needed although Warn tests again: the argument ctx->reading->element is evaluated before Warn
  // runs, and reading may be null.
  if (!DiagnosticsWanted(ctx)) return;
  Warn(ctx, ctx->reading->element, nullptr, name, value, code, reason);
}

// Needs a reading state, since ctx->reading is not tested. False means memory ran out and the
// attribute was not marked.
bool MarkAbsent(ParseContext* ctx, const Attribute* attribute) {
  try {
    ctx->reading->absent.push_back(attribute);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Compares by address, so it recognises the very attribute object passed to MarkAbsent, not
// another with the same name. Also needs a reading state.
bool IsMarkedAbsent(const ParseContext* ctx, const Attribute* attribute) {
  const auto& absent = ctx->reading->absent;
  return std::find(absent.begin(), absent.end(), attribute) != absent.end();
}

// Files the place under the current elementCount, so it must run while that count is still the
// index of this element's entry.
void KeepPlaceOfEntry(ParseContext* ctx, const Element* element) {
  if (!DiagnosticsWanted(ctx)) return;
  try {
    ctx->reading->entryPlaces.push_back({ctx->elementCount, PlaceOf(ctx, element, nullptr)});
  } catch (const std::bad_alloc&) {
    // The builder's report then names no place.
  }
}

void ReportAboutEntry(ParseContext* ctx, std::int32_t index, const char* elementName,
                      std::int32_t severity, std::int32_t code, const char* reason) {
  if (!ctx->reading) return;
  svg::DiagnosticReport report;
  report.severity = severity;
  report.code = code;
  report.element = elementName;
  report.reason = reason;
  for (const ReadingState::EntryPlace& kept : ctx->reading->entryPlaces) {
    // The loop runs to the end, so if an index was kept twice the later place wins; with no match,
    // line and column keep their defaults.
    if (kept.index != index) continue;
    report.line = kept.place.line;
    report.column = kept.place.column;
  }
  // An error is stored in buildRefusal rather than sent, and a later one overwrites it; other
  // severities go to the sink at once.
  if (severity == kDiagnosticError)
    ctx->reading->buildRefusal = report;
  else
    ctx->reading->sink->Warning(report);
}

const char* RequiredAttributesOf(std::int32_t elementType) {
  switch (elementType) {
    case kElementRect:
      return "width, height";
    case kElementCircle:
      return "r";
    case kElementEllipse:
      return "rx, ry";
    case kElementPath:
      return "d";
    case kElementImage:
      return "xlink:href, width, height";
    case kElementStop:
      return "offset";
    case kElementPattern:
      return "width, height or xlink:href";
    case kElementTref:
    case kElementTextPath:
      return "xlink:href";
    case kElementHkern:
    case kElementVkern:
      return "k";
    case kElementColorProfile:
      return "name";
    case kElementStyle:
      return "type";
    default:
      return "";
  }
}

// Lists just the types whose text differs when a plain href is accepted; an image, for instance,
// no longer names width and height. Other types fall through to the strict list, so a rect still
// gives "width, height".
const char* LenientRequiredAttributesOf(std::int32_t elementType) {
  switch (elementType) {
    case kElementImage:
      return "href or xlink:href";
    case kElementPattern:
      return "width, height, href or xlink:href";
    case kElementTref:
    case kElementTextPath:
      return "href or xlink:href";
    default:
      return RequiredAttributesOf(elementType);
  }
}
