#pragma once
// How one load reads, as the readers and the walk see it: whether the reading is lenient, where
// its diagnostics go, and what the element being read refused. A context without a reading
// state reads exactly the specified grammar and reports nothing.
//
// Lenient reading ignores what a browser ignores: an attribute whose value its grammar refuses
// is read as if it were absent (the element is read again without it, so nothing of the refused
// value stays behind), unknown names and names of other namespaces are skipped, and an element
// that lacks a required attribute is left out with its subtree. Each of these is a warning.
#include <cstdint>
#include <string_view>
#include <vector>

#include "read/css/Selectors.h"
#include "svg/Diagnostics.h"
#include "xml/Elements.h"

struct ParseContext;

// Returned by a reader's attribute loop when lenient reading refused an attribute: the walk reads
// the element again without it. Never a result of the walk.
inline constexpr std::int32_t kReadAgain = 0x40000001;

struct ReadingState {
  explicit ReadingState(svg::DiagnosticSink* diagnosticSink)
      : sink(diagnosticSink), lenient(diagnosticSink->Lenient()) {}

  svg::DiagnosticSink* sink;  // not owning
  bool lenient;
  const AdvXMLParser::Element* element = nullptr;  // the element being dispatched
  std::int32_t pass = 0;                           // how often it was read before
  // What refused the element being read, for the refusal's diagnostic.
  struct Refusal {
    const AdvXMLParser::Attribute* attribute = nullptr;  // its place, when it was one attribute
    char name[64] = {};                                  // attribute or style property
    char value[2 * svg::kDiagnosticValueLength] = {};    // longer than a report shows, so it is cut
    const char* reason = nullptr;                        // null: nothing refused yet
  } refusal;
  // Lenient reading: the attributes of the element being read that are read as absent.
  std::vector<const AdvXMLParser::Attribute*,
              AdvXMLParser::TrackedAllocator<const AdvXMLParser::Attribute*>>
      absent;
  // Places of the entries the builder may report about (images), kept while diagnostics are
  // wanted, since the XML document is gone when the builder runs.
  struct EntryPlace {
    std::int32_t index;
    AdvXMLParser::SourceLocation place;
  };
  std::vector<EntryPlace, AdvXMLParser::TrackedAllocator<EntryPlace>> entryPlaces;
  // The last refusal the builder noted; reported when the build fails with it.
  svg::DiagnosticReport buildRefusal;
  // A style sheet rule of the document holds "!", so the cascade must look for "!important".
  bool importantRules = false;
  // Lenient reading: the rules of the document's style sheets, in source order, and the walk
  // from the root down to the element being read, which their selectors are matched against.
  css::SheetRules sheetRules;
  // Lenient reading: the rules of the host's user style sheet (FilterOptions::userStyleSheet),
  // which come after every rule of the document in source order, and whether they are being read.
  css::SheetRules userRules;
  bool readingUserSheet = false;
  css::WalkedPath walked;
  bool nextIsFirstChild = true;  // the next element the walk enters is its parent's first child
};

// True when the load reads leniently.
// Lenient reading: true when the document or the user gave any sheet rule.
bool HasSheetRules(const ReadingState& reading);

bool IsLenient(const ParseContext* ctx);
// True when the load hands diagnostics to the host.
bool DiagnosticsWanted(const ParseContext* ctx);

// Remembers what refused the element being read (the first refusal counts), for ReportRefusal.
// `attribute` gives the place; `name` and `value` are cut to the diagnostic's lengths.
void RememberRefusal(ParseContext* ctx, const AdvXMLParser::Attribute* attribute,
                     std::string_view name, std::string_view value, const char* reason);
// Reports the refusal `code` of `element` that ends the load, naming what RememberRefusal kept
// (or, without it, `reason`).
void ReportRefusal(ParseContext* ctx, const AdvXMLParser::Element* element, std::int32_t code,
                   const char* reason);
// A warning about `element`, at `attribute` when one is given; `name` is the attribute's (or
// style property's) name, empty for a warning about the whole element.
void Warn(ParseContext* ctx, const AdvXMLParser::Element* element,
          const AdvXMLParser::Attribute* attribute, std::string_view name, std::string_view value,
          std::int32_t code, const char* reason);
// The same about the element being dispatched.
void WarnAboutCurrent(ParseContext* ctx, std::string_view name, std::string_view value,
                      std::int32_t code, const char* reason);

// Lenient reading: `attribute` of the element being read is read as absent from now on.
// False when memory ran out (the reading then fails with ERROR_NO_MEMORY).
bool MarkAbsent(ParseContext* ctx, const AdvXMLParser::Attribute* attribute);
// True when `attribute` is to be read as absent.
bool IsMarkedAbsent(const ParseContext* ctx, const AdvXMLParser::Attribute* attribute);

// Keeps the place of the element just read into entry elementCount for ReportAboutEntry.
void KeepPlaceOfEntry(ParseContext* ctx, const AdvXMLParser::Element* element);
// A diagnostic from the builder about entry `index` (an element named `elementName`, and
// `reason` a text that lives as long as the load): a warning, or the refusal that ends the load
// when the build fails with it (buildRefusal).
void ReportAboutEntry(ParseContext* ctx, std::int32_t index, const char* elementName,
                      std::int32_t severity, std::int32_t code, const char* reason);

// The names of the attributes an element of `elementType` cannot be drawn without, for messages
// ("width, height"); empty for types without required attributes.
const char* RequiredAttributesOf(std::int32_t elementType);
// The same as lenient reading names them, where a plain href counts as well.
const char* LenientRequiredAttributesOf(std::int32_t elementType);
