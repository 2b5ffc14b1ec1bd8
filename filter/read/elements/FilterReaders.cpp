// The filter element and its parts (see FilterReaders.h): every attribute the protocol's own
// steps do not take is kept, name and value, for the builder.
#include "read/elements/FilterReaders.h"

#include <cstring>
#include <iterator>

#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "read/ReaderProtocol.h"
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
  return RunReader(state, traits);
}
