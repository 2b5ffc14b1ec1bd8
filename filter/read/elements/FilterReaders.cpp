// The filter element and its parts (see FilterReaders.h): every attribute the protocol's own
// steps do not take is kept, name and value, for the builder.
#include "read/elements/FilterReaders.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "Ascii.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "grammar/Values.h"
#include "read/ReaderProtocol.h"
#include "read/Reading.h"
#include "read/css/Selectors.h"
#include "read/css/StyleCascade.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/FilterReaders";
constexpr svg::Growth kAttributeGrowth = svg::Growth::Doubling(8);
// Attributes kept per element at most; the rest are passed over.
constexpr std::int32_t kMaxKeptAttributes = 256;

[[nodiscard]] std::int32_t Keep(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<FilterPartRecord>(state);
  if (record.attributeCount >= kMaxKeptAttributes) return SUCCESS;
  if (!SVG_GROW(&record.attributes, record.attributeCount, &record.attributeCapacity,
                kAttributeGrowth))
    return ERROR_NO_MEMORY;
  FilterAttribute& kept = record.attributes[record.attributeCount];
  kept = FilterAttribute{nullptr, nullptr};
  ++record.attributeCount;
  std::int32_t rc = CopyString(name, false, &kept.name);
  if (rc == SUCCESS) rc = CopyString(value, false, &kept.value);
  return rc;
}

std::int32_t PartOf(const char* name) {
  for (std::size_t i = 0; i < std::size(kFilterPartNames); ++i)
    if (std::strcmp(name, kFilterPartNames[i]) == 0) return static_cast<std::int32_t>(i);
  return -1;
}

// The properties of filter parts the builder reads from the kept attributes. Sheets do not reach
// them through the presentation block, so their declarations are kept here.
constexpr std::string_view kSheetProperties[] = {"flood-color", "flood-opacity", "lighting-color",
                                                 "color-interpolation-filters"};

// The last declaration of `name` in a declaration block; "!important" taken off into
// `*important`.
bool Declared(std::string_view body, std::string_view name, std::string_view* value,
              bool* important) {
  bool found = false;
  while (!body.empty()) {
    const std::size_t end = std::min(body.find(';'), body.size());
    const std::string_view declaration = body.substr(0, end);
    body.remove_prefix(std::min(end + 1, body.size()));
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos ||
        !ascii::EqualsIgnoringCase(TrimmedView(declaration.substr(0, colon)), name))
      continue;
    std::string_view v = TrimmedView(declaration.substr(colon + 1));
    const std::size_t bang = v.find('!');
    *important = bang != std::string_view::npos &&
                 ascii::EqualsIgnoringCase(TrimmedView(v.substr(bang + 1)), "important");
    if (bang != std::string_view::npos) v = TrimmedView(v.substr(0, bang));
    *value = v;
    found = true;
  }
  return found;
}

[[nodiscard]] std::int32_t KeepView(ReaderState& state, std::string_view name,
                                    std::string_view value) {
  char nameText[64], valueText[256];
  if (name.size() >= sizeof nameText || value.size() >= sizeof valueText) return SUCCESS;
  name.copy(nameText, name.size());
  nameText[name.size()] = '\0';
  value.copy(valueText, value.size());
  valueText[value.size()] = '\0';
  return Keep(state, nameText, valueText);
}

// Lenient reading: a matching sheet rule's declaration of a kSheetProperties property is kept
// after the attributes (the builder takes the last one kept), so that it wins over the
// presentation attribute and loses to the style attribute, unless it is "!important".
[[nodiscard]] std::int32_t KeepSheetProperties(ParseContext* ctx, ReaderState& state,
                                               const char* elementName) {
  if (!IsLenient(ctx) || !HasSheetRules(*ctx->reading)) return SUCCESS;
  css::List<const css::SheetRule*> matching;
  try {
    matching = MatchingSheetRules(ctx, elementName);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  const char* style = FilterPartAttribute(&RecordOf<FilterPartRecord>(state), "style");
  for (const std::string_view name : kSheetProperties) {
    std::string_view sheetValue, importantValue, styleValue, value;
    bool sheet = false, important = false;
    for (const css::SheetRule* rule : matching) {
      bool marked = false;
      if (!Declared(rule->declarations.c_str(), name, &value, &marked)) continue;
      (marked ? importantValue : sheetValue) = value;
      sheet = true;
      important = important || marked;
    }
    if (!sheet) continue;
    bool styleImportant = false;
    const bool styled = style && Declared(style, name, &styleValue, &styleImportant);
    const std::string_view winner = important ? importantValue : styled ? styleValue : sheetValue;
    const std::int32_t rc = KeepView(state, name, winner);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

}  // namespace

std::int32_t ReadFilterPartElement(ParseContext* ctx, const AdvXMLParser::Element* element) {
  const char* name = element->GetName().c_str();
  const std::int32_t part = PartOf(name);
  if (part < 0) return ERROR_UNSUPPORTED_ELEMENT;
  ReaderTraits traits{};
  traits.elementName = kFilterPartNames[part];
  traits.blockStart = BlockStart::kFromParent;
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  traits.style = StyleUse::kNone;
  traits.prefixHook = Keep;
  traits.ownHook = Keep;
  ReaderState state;
  const std::int32_t rc = BeginRecord(ctx, element, part == 0 ? kElementFilter : kElementFilterPart,
                                      traits.blockStart, &state);
  if (rc != SUCCESS) return rc;
  RecordOf<FilterPartRecord>(state).part = part;
  const std::int32_t read = RunReader(state, traits);
  return read == SUCCESS ? KeepSheetProperties(ctx, state, traits.elementName) : read;
}
