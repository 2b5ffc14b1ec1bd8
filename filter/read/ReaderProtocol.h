#pragma once
// The protocol every element reader follows: set the entry's type, allocate and initialise the
// record, walk the attributes in document order handing each to a setter, to the reader's own
// attributes or to its presentation chain, refuse repeated attributes, then run the style
// cascade. The shared setters live here too.
#include <cstddef>
#include <cstdint>

#include "Ascii.h"
#include "base/Tracked.h"
#include "read/ElementRecords.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"

namespace AdvXMLParser {
class Element;
class Attribute;
}  // namespace AdvXMLParser

// ---- shared setters ----
// Each takes the attribute value, the place to fill, the attribute's bit and the reader's mask.
// ERROR_INV_PARAMETER for a missing value, place or mask; ERROR_DUPLICATE_ATTRIBUTE when the bit
// was seen; otherwise the result of the value's grammar.
[[nodiscard]] std::int32_t SetId(ParseContext* ctx, const char* value, SeenMask bit,
                                 SeenMask* mask);
[[nodiscard]] std::int32_t SetClass(ParseContext* ctx, const char* value, SeenMask bit,
                                    SeenMask* mask);
[[nodiscard]] std::int32_t SetTransform(const char* value, TransformNode** place, SeenMask bit,
                                        SeenMask* mask);
[[nodiscard]] std::int32_t SetXmlBase(const char* value, char** place, SeenMask bit,
                                      SeenMask* mask);
[[nodiscard]] std::int32_t SetXmlLang(const char* value, std::int32_t* place, SeenMask bit,
                                      SeenMask* mask);
[[nodiscard]] std::int32_t SetXmlSpace(const char* value, std::int32_t* place, SeenMask bit,
                                       SeenMask* mask);
[[nodiscard]] std::int32_t SetRequiredFeatures(const char* value, std::uint32_t* place,
                                               SeenMask bit, SeenMask* mask);
[[nodiscard]] std::int32_t SetRequiredExtensions(const char* value, SeenMask bit, SeenMask* mask);
[[nodiscard]] std::int32_t SetSystemLanguage(const char* value, char** place, SeenMask bit,
                                             SeenMask* mask);
[[nodiscard]] std::int32_t SetExternalResourcesRequired(const char* value, std::int32_t* place,
                                                        SeenMask bit, SeenMask* mask);
[[nodiscard]] std::int32_t SetHref(const char* value, char** place, SeenMask bit, SeenMask* mask);
// `name` is the part after "xlink:"; each xlink name has its own bit in *mask. ERROR_NOT_HANDLED
// for a name it does not know (href among them).
[[nodiscard]] std::int32_t SetXLink(const char* name, const char* value, double svgVersion,
                                    XLinkRecord* record, SeenMask* mask);

// Comparisons of attribute names: exact, or ignoring the case of ASCII letters.
using ascii::EqualsIgnoringCase;
bool StartsWith(const char* text, const char* prefix);
// True when `text` starts with one of `prefixes`.
template <std::size_t N>
bool StartsWithAny(const char* text, const char* const (&prefixes)[N]) {
  for (const char* prefix : prefixes)
    if (StartsWith(text, prefix)) return true;
  return false;
}

// ---- the reader run ----

// The refusals of names a reader does not know, each at one place so that a more forgiving
// reading can change them without touching the readers.
// An attribute that the reader neither knows, ignores nor hands to a presentation chain.
[[nodiscard]] std::int32_t UnknownAttributeResult(const char* name);
// An "xml:" attribute other than the ones the reader accepts (xml:base also outside version 1.1).
[[nodiscard]] std::int32_t UnknownXmlNameResult(const char* name);

// The reader's result after its required-attribute test: ERROR_MISSING_ATTRIBUTE when one is
// missing, which replaces an earlier refusal but not an allocation failure (a document must not
// be reported as incomplete because memory ran out while it was read).
[[nodiscard]] inline std::int32_t WithRequired(std::int32_t result, bool present) {
  if (present || result == ERROR_NO_MEMORY) return result;
  return ERROR_MISSING_ATTRIBUTE;
}

// Returned by a reader's hooks for a name that is not theirs; never a reader's result.
inline constexpr std::int32_t kNotMine = 0x40000000;

// How a record's presentation block starts.
enum class BlockStart { kFromParent, kDefaults, kZeroed };

// How the reader treats the style attribute.
enum class StyleUse {
  kNone,       // no class or style attribute
  kSaved,      // saved and applied by the cascade after the loop
  kImmediate,  // applied at once where it stands (title, region)
};

// Bits of the xml: names a reader accepts.
inline constexpr std::uint32_t kXmlBase = 0x1;
inline constexpr std::uint32_t kXmlLang = 0x2;
inline constexpr std::uint32_t kXmlSpace = 0x4;

struct ReaderState;
using AttributeHook = std::int32_t (*)(ReaderState& state, const char* name, const char* value);
using NamePredicate = bool (*)(const char* name);

// What a reader accepts and in which order it tests, besides the fixed order of the run.
struct ReaderTraits {
  const char* elementName;  // for the cascade
  BlockStart blockStart;
  bool exactNames;           // compare id, xml: rests and conditional names exactly (the a reader)
  AttributeHook firstHook;   // tested before id (svg)
  NamePredicate ignored;     // tested right after id
  std::uint32_t xmlNames;    // kXmlBase | kXmlLang | kXmlSpace
  AttributeHook prefixHook;  // xmlns: and xlink: names
  bool conditional;          // requiredFeatures, requiredExtensions, systemLanguage
  bool externalResources;    // externalResourcesRequired
  StyleUse style;
  bool transform;
  AttributeHook ownHook;       // the element's own attributes
  NamePredicate lateIgnored;   // tested after the element's own attributes
  const PropertyGroup* chain;  // null: a name nothing took is refused
  std::int32_t chainLength;
  bool colourOnlyInOneOne;  // the colour group takes part only while the version is 1.1
  bool cascade;
};

// Traits of the drawn elements and their containers: every xml: name, the conditional attributes,
// externalResourcesRequired, a transform, class and style saved for the cascade, and `chain`.
constexpr ReaderTraits DrawableTraits(const char* elementName, const PropertyGroup* chain,
                                      std::int32_t chainLength) {
  ReaderTraits traits{};
  traits.elementName = elementName;
  traits.blockStart = BlockStart::kFromParent;
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  traits.conditional = true;
  traits.externalResources = true;
  traits.style = StyleUse::kSaved;
  traits.transform = true;
  traits.chain = chain;
  traits.chainLength = chainLength;
  traits.cascade = true;
  return traits;
}
template <std::size_t N>
constexpr ReaderTraits DrawableTraits(const char* elementName, const PropertyGroup (&chain)[N]) {
  return DrawableTraits(elementName, chain, static_cast<std::int32_t>(N));
}

// Where the shared setters store their values for this record; null places are not accepted.
struct ReaderPlaces {
  std::int32_t* xmlSpace = nullptr;
  std::int32_t* xmlLang = nullptr;
  char** xmlBase = nullptr;
  std::uint32_t* featureFlags = nullptr;
  char** systemLanguage = nullptr;
  std::uint32_t* conditionsGiven = nullptr;  // kCondition... bits of CommonAttributes
  std::int32_t* externalResourcesRequired = nullptr;
  TransformNode** transform = nullptr;
  char** idCopy = nullptr;  // the image record keeps a copy of its id value
};

struct ReaderState {
  ParseContext* ctx = nullptr;
  const AdvXMLParser::Element* element = nullptr;
  const AdvXMLParser::Attribute* attribute = nullptr;  // the one being read, for diagnostics
  void* record = nullptr;
  PresentationBlock* block = nullptr;  // null when the record has none
  ReaderPlaces places;
  SeenMask coreMask = 0;
  SeenMask xmlMask = 0;
  SeenMask conditionalMask = 0;
  SeenMask xlinkMask = 0;
  SeenMask prefixMask = 0;
  SeenMask ownMask = 0;
  SeenMask extraMask = 0;  // for readers with more own attributes than one mask holds
  PresentationMasks groupMasks{};
  char* savedStyle = nullptr;  // owning copy of the style attribute, or null
  bool hasClass = false;
  bool begun = false;  // BeginRecord succeeded: the record is ready for the attribute loop
  ReaderState() = default;
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;
  ~ReaderState();
};

// Steps 1 and 2 of the run (on a fresh, value-initialised state): sets the type of entry
// elementCount, allocates its zeroed record and starts its presentation block. SUCCESS or
// ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t BeginRecord(ParseContext* ctx, const AdvXMLParser::Element* element,
                                       std::int32_t elementType, BlockStart blockStart,
                                       ReaderState* state);
// The attribute loop alone: the first result other than SUCCESS ends it.
[[nodiscard]] std::int32_t RunAttributeLoop(ReaderState& state, const ReaderTraits& traits);
// The name of the attribute that ended the last attribute loop with a failure on this thread,
// for diagnostics; empty when the last loop succeeded. A name longer than kRefusedNameLength
// bytes is cut to that length, its last three bytes replaced by "...".
inline constexpr std::size_t kRefusedNameLength = 63;
const char* LastRefusedAttributeName();
// The style cascade for the record's block under `elementName` (SUCCESS without a block).
[[nodiscard]] std::int32_t RunCascade(ReaderState& state, const char* elementName);
// The attribute loop and, when it succeeds, the cascade. The reader tests its required attributes
// afterwards.
[[nodiscard]] std::int32_t RunReader(ReaderState& state, const ReaderTraits& traits);
// The common-attribute places of a record that has them.
ReaderPlaces CommonPlaces(CommonAttributes* common, bool conditional, bool transform);

// The record of the element being read.
template <class R>
R& RecordOf(ReaderState& state) {
  return *static_cast<R*>(state.record);
}

// Marks `bit` of `*mask` seen and runs `parse`, or returns ERROR_DUPLICATE_ATTRIBUTE.
template <class Parse>
[[nodiscard]] std::int32_t Once(SeenMask bit, SeenMask* mask, Parse parse) {
  return MarkSeen(bit, mask) ? parse() : ERROR_DUPLICATE_ATTRIBUTE;
}

// Bit of xml:space in ReaderState::xmlMask.
inline constexpr SeenMask kSeenXmlSpace = 1u << 2;

// A length attribute among a reader's own attributes, with its bit in the own mask.
struct NamedLength {
  const char* name;
  LengthValue* field;
};
// ParseLength into the field named `name`, or kNotMine. Bits are `firstBit` << position.
[[nodiscard]] std::int32_t ReadNamedLength(ReaderState& state, const char* name, const char* value,
                                           const NamedLength* lengths, std::int32_t count,
                                           std::int32_t firstBit);
template <std::size_t N>
[[nodiscard]] std::int32_t ReadNamedLength(ReaderState& state, const char* name, const char* value,
                                           const NamedLength (&lengths)[N],
                                           std::int32_t firstBit = 0) {
  return ReadNamedLength(state, name, value, lengths, static_cast<std::int32_t>(N), firstBit);
}
// True when the own attribute with bit position `bit` was read.
inline bool OwnSeen(const ReaderState& state, std::int32_t bit) {
  return (state.ownMask & (1u << bit)) != 0;
}

// Leniently a plain "href" through ReadPlainHref; "xlink:" names through SetXLink, then "href"
// (any case) through SetHref into `href`; an "xmlns:" name is "xmlns:xlink" (any case, copied
// trimmed into `xmlnsXlink`) or refused.
// kNotMine for other names. With a null `href`, an xlink:href is refused like other unknown names.
[[nodiscard]] std::int32_t ReadLinkPrefixes(ReaderState& state, const char* name, const char* value,
                                            XLinkRecord* xlink, char** href, char** xmlnsXlink);
// Bit of xlink:href in ReaderState::prefixMask; a plain href sets it too.
inline constexpr SeenMask kSeenHref = 1u << 0;
// Bit of a plain href (read leniently, without the xlink prefix) in ReaderState::prefixMask.
inline constexpr SeenMask kSeenPlainHref = 1u << 2;
// True when lenient reading takes `name` as a plain href.
bool IsPlainHref(const ReaderState& state, const char* name);
// A plain href into `href`, replacing an xlink:href read before; one xlink:href read after it
// keeps nothing.
[[nodiscard]] std::int32_t ReadPlainHref(ReaderState& state, const char* value, char** href);
// ReadLinkPrefixes into the `xlink`, `reference` and `xmlnsXlink` fields of the record, for the
// records that keep their link in `reference`.
template <class R>
[[nodiscard]] std::int32_t ReadReferencePrefixes(ReaderState& state, const char* name,
                                                 const char* value) {
  auto& r = RecordOf<R>(state);
  return ReadLinkPrefixes(state, name, value, &r.xlink, &r.reference, &r.xmlnsXlink);
}
// The same for the records that keep their link in `href`.
template <class R>
[[nodiscard]] std::int32_t ReadHrefPrefixes(ReaderState& state, const char* name,
                                            const char* value) {
  auto& r = RecordOf<R>(state);
  return ReadLinkPrefixes(state, name, value, &r.xlink, &r.href, &r.xmlnsXlink);
}

// viewBox and preserveAspectRatio, with the own bits `firstBit` and the next; kNotMine for other
// names.
[[nodiscard]] std::int32_t ReadViewBoxAndAspect(ReaderState& state, const char* name,
                                                const char* value, std::int32_t firstBit,
                                                ViewBoxValue* viewBox, AspectRatioValue* aspect);

// Keyword lookup into a 32-bit field; the field is left alone when the value is refused.
[[nodiscard]] std::int32_t SetKeywordIn(const char* value, const char* const* table,
                                        std::int32_t count, std::int32_t* place);
template <std::size_t N>
[[nodiscard]] std::int32_t SetKeyword(const char* value, const char* const (&table)[N],
                                      std::int32_t* place) {
  return SetKeywordIn(value, table, static_cast<std::int32_t>(N), place);
}
// A plain number (IsPlainNumber) converted with the C library.
[[nodiscard]] std::int32_t SetPlainNumber(const char* value, double* place);
