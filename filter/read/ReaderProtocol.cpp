/*
 * Reads one element's attributes into its record and presentation block. BeginRecord comes first,
 * because the loop needs the context, element, record and block it puts into ReaderState.
 * RunReader then sends each attribute through the ordered tests of ReadAttribute and, once the
 * loop ends in SUCCESS, runs the style cascade if the traits ask for it. The masks in ReaderState
 * catch repeated names across these steps, and its saved style text waits there for the cascade.
 * Strict reading stops at the first refusal, while lenient reading marks refused attributes absent
 * and returns kReadAgain.
 */
#include "read/ReaderProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "NumberText.h"
#include "read/Presentation.h"
#include "read/Reading.h"
#include "read/css/StyleCascade.h"
#include "read/css/StyleSheet.h"
#include "svg/LoadBudget.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/ReaderProtocol";

// RunAttributeLoop also searches this table with a literal count of 3, so a change in its length
// must be made there too.
const char* const kXmlLangKeywords[] = {"en", "en-GB", "en-US"};
const char* const kXmlSpaceKeywords[] = {"default", "preserve"};
const char* const kBooleanKeywords[] = {"FALSE", "TRUE"};
const char* const kXLinkTypeKeywords[] = {"simple", "extended", "locator", "arc"};
const char* const kXLinkShowKeywords[] = {"embed", "other"};
const char* const kXLinkActuateKeywords[] = {"onRequest", "onLoad"};

// Bits of the core, xml: and conditional masks.
constexpr SeenMask kBitId = 1u << 0;
constexpr SeenMask kBitClass = 1u << 1;
constexpr SeenMask kBitStyle = 1u << 2;
constexpr SeenMask kBitTransform = 1u << 3;
constexpr SeenMask kBitExternalResources = 1u << 4;
// Numbering starts again at bit 0 because the xml: names are recorded in xmlMask, not coreMask;
// the conditional names below have conditionalMask in the same way. Bits need to differ only
// within one mask.
constexpr SeenMask kBitXmlBase = 1u << 0;
constexpr SeenMask kBitXmlLang = 1u << 1;
// Shares xmlMask with the two bits above, so it has to stay clear of bits 0 and 1, or an earlier
// xml:base or xml:lang would make xml:space look repeated.
constexpr SeenMask kBitXmlSpace = kSeenXmlSpace;
constexpr SeenMask kBitFeatures = 1u << 0;
constexpr SeenMask kBitExtensions = 1u << 1;
constexpr SeenMask kBitLanguage = 1u << 2;

// The comparison is exact, so svgVersion must hold the very double that the literal 1.1 gives; a
// version merely close to it does not count.
bool IsVersionOneOne(double version) { return version == 1.1; }

bool NameIs(const char* name, const char* expected, bool exact) {
  return exact ? std::strcmp(name, expected) == 0 : EqualsIgnoringCase(name, expected);
}

// xml:base, xml:lang and xml:space, decided by the rest of the name after "xml:".
[[nodiscard]] std::int32_t ReadXmlName(ReaderState& state, const ReaderTraits& traits,
                                       const char* rest, const char* value) {
  // Each test below needs the name, the reader's xmlNames bit and a place to store the value. When
  // one is lacking, the name falls through to the refusal at the end, as xml:base does in a 1.0
  // document.
  bool exact = traits.exactNames;
  const ReaderPlaces& places = state.places;
  if (NameIs(rest, "base", exact) && (traits.xmlNames & kXmlBase) && places.xmlBase &&
      IsVersionOneOne(state.ctx->svgVersion))
    return SetXmlBase(value, places.xmlBase, kBitXmlBase, &state.xmlMask);
  if (NameIs(rest, "lang", exact) && (traits.xmlNames & kXmlLang) && places.xmlLang)
    return SetXmlLang(value, places.xmlLang, kBitXmlLang, &state.xmlMask);
  if (NameIs(rest, "space", exact) && (traits.xmlNames & kXmlSpace) && places.xmlSpace)
    return SetXmlSpace(value, places.xmlSpace, kBitXmlSpace, &state.xmlMask);
  // The XML reader applies xml:space wherever it stands, so lenient reading takes it silently on
  // the elements that keep no record of it (gradients, patterns and the like).
  if (NameIs(rest, "space", exact) && IsLenient(state.ctx)) return SUCCESS;
  return UnknownXmlNameResult(rest);
}

[[nodiscard]] std::int32_t ReadConditional(ReaderState& state, bool exact, const char* name,
                                           const char* value) {
  const ReaderPlaces& places = state.places;
  // Returns before the shared ending, so requiredFeatures is not noted in conditionsGiven; its
  // result lives in featureFlags alone.
  if (NameIs(name, "requiredFeatures", exact))
    return SetRequiredFeatures(value, places.featureFlags, kBitFeatures, &state.conditionalMask);
  std::uint32_t given = 0;
  std::int32_t result = kNotMine;
  // The text of requiredExtensions is not kept anywhere. The kConditionExtensions bit set below is
  // the only trace that the element carried it.
  if (NameIs(name, "requiredExtensions", exact)) {
    given = kConditionExtensions;
    result = SetRequiredExtensions(value, kBitExtensions, &state.conditionalMask);
  } else if (NameIs(name, "systemLanguage", exact)) {
    given = kConditionLanguage;
    result = SetSystemLanguage(value, places.systemLanguage, kBitLanguage, &state.conditionalMask);
  }
  // A refused value leaves the condition unrecorded, and a reader without a conditionsGiven place
  // simply skips the note. A name that matched neither test arrives here as kNotMine.
  if (result == SUCCESS && places.conditionsGiven) *places.conditionsGiven |= given;
  return result;
}

[[nodiscard]] std::int32_t ReadStyle(ReaderState& state, const ReaderTraits& traits,
                                     const char* value) {
  // Immediate use writes the declarations into the block at the point where the attribute stands.
  // The other path only stores the text, which RunCascade hands on after every attribute has been
  // read.
  if (traits.style == StyleUse::kImmediate) {
    if (!MarkSeen(kBitStyle, &state.coreMask)) return ERROR_DUPLICATE_ATTRIBUTE;
    return state.block ? ApplyStyleAttribute(state.ctx, value, state.block) : SUCCESS;
  }
  // The saved text doubles as the seen mark on this path, so kBitStyle is not used. An empty style
  // leaves the pointer null, and a later style is then still taken.
  if (state.savedStyle) return ERROR_DUPLICATE_ATTRIBUTE;
  if (*value == '\0') return SUCCESS;  // an empty style saves nothing
  return CopyString(value, false, &state.savedStyle);
}

// Asks the groups of the reader's chain in order; a name no group takes is ignored.
[[nodiscard]] std::int32_t RunChain(ReaderState& state, const ReaderTraits& traits,
                                    const char* name, const char* value) {
  // Having a chain decides what happens to leftover names: without one they are refused as
  // unknown, with one they end in SUCCESS at the bottom.
  if (!traits.chain) return UnknownAttributeResult(name);
  double version = state.ctx->svgVersion;
  const PropertyGroup owner = PresentationGroupOf(name);
  for (std::int32_t i = 0; i < traits.chainLength; ++i) {
    PropertyGroup group = traits.chain[i];
    if (group != owner) continue;  // any other group answers ERROR_NOT_HANDLED
    // Outside version 1.1 such a reader skips the colour group, so its names are ignored like
    // unknown ones instead of being refused.
    if (group == kGroupColor && traits.colourOnlyInOneOne && !IsVersionOneOne(version)) continue;
    std::int32_t result = PropertyGroupRoutine(group)(state.block, name, value, version,
                                                      &state.groupMasks.group[group]);
    // Even the owning group can decline, as the color-interpolation-filters group does outside
    // 1.1. The loop then runs out and the attribute is ignored.
    if (result != ERROR_NOT_HANDLED) return result;
  }
  // Ignored in both readings; lenient reading says so, the first time the element is read.
  if (IsLenient(state.ctx) && state.ctx->reading->pass == 0)
    Warn(state.ctx, state.element, state.attribute, name, value, SUCCESS, "unknown attribute");
  return SUCCESS;
}

// One attribute through the tests of the run, in their fixed order.
[[nodiscard]] std::int32_t ReadAttribute(ReaderState& state, const ReaderTraits& traits,
                                         const char* name, const char* value) {
  // The order of the tests is part of the behaviour, since the first one to claim a name settles
  // it. Hooks pass a name on by returning kNotMine; every other result, errors included, ends the
  // search for this attribute.
  bool exact = traits.exactNames;
  std::int32_t result = kNotMine;
  if (traits.firstHook && (result = traits.firstHook(state, name, value)) != kNotMine)
    return result;
  if (NameIs(name, "id", exact)) {
    result = SetId(state.ctx, value, kBitId, &state.coreMask);
    // The copy is made only after the id has been registered, so a refused or repeated id does not
    // reach the record.
    if (result == SUCCESS && state.places.idCopy)
      result = CopyString(value, false, state.places.idCopy);
    return result;
  }
  // Stands after the id test and before the xml: names, so a reader's ignored list can silence an
  // xml: name but cannot suppress id.
  if (traits.ignored && traits.ignored(name)) return SUCCESS;
  // The prefix is matched in this exact case even when exactNames is false; only the rest of the
  // name is compared loosely. A name such as xmlns:xlink does not match, as its fourth character
  // is "n", and goes on to prefixHook.
  if (StartsWith(name, "xml:")) return ReadXmlName(state, traits, name + 4, value);
  if (traits.prefixHook && (result = traits.prefixHook(state, name, value)) != kNotMine)
    return result;
  if (traits.conditional && (result = ReadConditional(state, exact, name, value)) != kNotMine)
    return result;
  if (traits.externalResources && NameIs(name, "externalResourcesRequired", exact))
    return SetExternalResourcesRequired(value, state.places.externalResourcesRequired,
                                        kBitExternalResources, &state.coreMask);
  // Class and style are claimed only by readers that use styles. For the others the names travel
  // on to ownHook, lateIgnored and the chain.
  if (traits.style != StyleUse::kNone && std::strcmp(name, "class") == 0) {
    result = SetClass(state.ctx, value, kBitClass, &state.coreMask);
    if (result == SUCCESS) state.hasClass = true;
    return result;
  }
  if (traits.style != StyleUse::kNone && std::strcmp(name, "style") == 0)
    return ReadStyle(state, traits, value);
  if (traits.transform && std::strcmp(name, "transform") == 0)
    return SetTransform(value, state.places.transform, kBitTransform, &state.coreMask);
  if (traits.ownHook && (result = traits.ownHook(state, name, value)) != kNotMine) return result;
  // Asked after ownHook, so the element's own handling of a name wins over this list, unlike the
  // earlier ignored test.
  if (traits.lateIgnored && traits.lateIgnored(name)) return SUCCESS;
  return RunChain(state, traits, name, value);
}

// The name kept for diagnostics lives beyond any load, so it has a fixed place instead of a block
// that nothing would free; a name too long for it is cut and ends in "...".
thread_local char lastRefused[kRefusedNameLength + 1];
// Set when the last refusal was that of a name no reader knows.
thread_local bool unknownName = false;

// Expects a buffer of kRefusedNameLength + 1 bytes. A name of exactly kRefusedNameLength
// characters still fits whole, because the extra byte takes the terminator.
void NoteRefusal(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length <= kRefusedNameLength) {
    std::memcpy(lastRefused, name, length + 1);
    return;
  }
  // The last copy moves four bytes, the three dots and the terminator, so the result fills the
  // buffer exactly. With a limit of 10, a longer name keeps 7 characters and the terminator lands
  // at index 10.
  constexpr std::size_t kKept = kRefusedNameLength - 3;
  std::memcpy(lastRefused, name, kKept);
  std::memcpy(lastRefused + kKept, "...", 4);
}

// The unknown-name flag outranks the result code and is cleared as it is read. Call this once per
// refusal: a second call would describe the same refusal by its code and value instead.
const char* RefusalReason(std::int32_t result, const char* value) {
  if (unknownName) {
    unknownName = false;
    return "unknown attribute";
  }
  if (result == ERROR_DUPLICATE_ATTRIBUTE) return "repeated attribute";
  return DescribeValueRefusal(result, value);
}

// Covers both the default declaration xmlns and prefixed ones such as xmlns:xlink.
bool IsNamespaceDeclaration(const char* name) { return StartsWith(name, "xmlns"); }

// Lenient reading passes over attributes read as absent, and over those of other namespaces
// (reported the first time the element is read).
bool PassedOver(ReaderState& state, const AdvXMLParser::Attribute* attribute) {
  ParseContext* ctx = state.ctx;
  // Tested before the namespace, so an attribute already refused in an earlier pass is skipped
  // without another report. The emptiness test spares the lookup for elements with nothing marked.
  if (!ctx->reading->absent.empty() && IsMarkedAbsent(ctx, attribute)) return true;
  if (!attribute->InForeignNamespace()) return false;
  if (ctx->reading->pass == 0) {
    AdvXMLParser::String value = attribute->TextContent();
    Warn(ctx, state.element, attribute, attribute->GetName(), value, ERROR_NOT_HANDLED,
         "attribute of another namespace");
  }
  return true;
}

// Lenient reading: the refused attribute is read as absent when the element is read again.
// False when memory ran out.
bool ReadAsAbsent(ReaderState& state, const AdvXMLParser::Attribute* attribute, const char* value,
                  std::int32_t result, const char* reason) {
  // The mark comes before the warning because the next pass depends on it: an unmarked attribute
  // would be refused again in the same way.
  const char* name = attribute->GetName().c_str();
  if (!MarkAbsent(state.ctx, attribute)) return false;
  // Namespace declarations are no content of the drawing: ignoring one is not worth a word.
  if (!IsNamespaceDeclaration(name))
    Warn(state.ctx, state.element, attribute, name, value, result, reason);
  return true;
}

}  // namespace

// Return this from a hook rather than a bare ERROR_NOT_HANDLED when the name itself is unknown.
// The flag is what makes RefusalReason blame the name and not the value.
std::int32_t UnknownAttributeResult(const char*) {
  unknownName = true;
  return ERROR_NOT_HANDLED;
}

std::int32_t UnknownXmlNameResult(const char*) {
  unknownName = true;
  return ERROR_NOT_HANDLED;
}

// Points into a buffer of the calling thread, which the next refusal overwrites and a loop without
// refusals empties. Copy the text if it must outlast further reading.
const char* LastRefusedAttributeName() { return lastRefused; }

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Stores the keyword's position, so reordering a table passed here changes the meaning of stored
// values. The place is written only on a match; otherwise it keeps its previous value.
std::int32_t SetKeywordIn(const char* value, const char* const* table, std::int32_t count,
                          std::int32_t* place) {
  std::int32_t index = 0;
  std::int32_t result = LookupKeyword(value, table, count, &index);
  if (result == SUCCESS) *place = index;
  return result;
}

// The whole text is checked before it is converted, so a refused value leaves *place as it was.
std::int32_t SetPlainNumber(const char* value, double* place) {
  std::int32_t result = IsPlainNumber(value);
  if (result == SUCCESS) *place = numtext::ReadDouble(value);
  return result;
}

// ---- setters ----

std::int32_t SetId(ParseContext* ctx, const char* value, SeenMask bit, SeenMask* mask) {
  // This setter and those below test their pointers before calling Once, so a missing argument
  // returns ERROR_INV_PARAMETER without touching the mask.
  if (!ctx || !value || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return RegisterId(ctx, value); });
}

std::int32_t SetClass(ParseContext* ctx, const char* value, SeenMask bit, SeenMask* mask) {
  if (!ctx || !value || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return RegisterClasses(ctx, value); });
}

std::int32_t SetTransform(const char* value, TransformNode** place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return ParseTransformList(value, place); });
}

std::int32_t SetXmlBase(const char* value, char** place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] {
    // The place may already own a string, so that is released before the copy overwrites the
    // pointer. If the copy then fails, the earlier value is gone.
    FreeString(place);
    return CopyTrimmed(value, place);
  });
}

std::int32_t SetXmlLang(const char* value, std::int32_t* place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return SetKeyword(value, kXmlLangKeywords, place); });
}

std::int32_t SetXmlSpace(const char* value, std::int32_t* place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return SetKeyword(value, kXmlSpaceKeywords, place); });
}

std::int32_t SetRequiredFeatures(const char* value, std::uint32_t* place, SeenMask bit,
                                 SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return ParseFeatureList(value, place); });
}

// Accepts any text and has no place to store it; the bit only guards against repetition.
// ReadConditional records that the attribute was given.
std::int32_t SetRequiredExtensions(const char* value, SeenMask bit, SeenMask* mask) {
  if (!value || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [] { return SUCCESS; });
}

std::int32_t SetSystemLanguage(const char* value, char** place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return JoinCommaList(value, place); });
}

std::int32_t SetExternalResourcesRequired(const char* value, std::int32_t* place, SeenMask bit,
                                          SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return SetKeyword(value, kBooleanKeywords, place); });
}

std::int32_t SetHref(const char* value, char** place, SeenMask bit, SeenMask* mask) {
  if (!value || !place || !mask) return ERROR_INV_PARAMETER;
  return Once(bit, mask, [&] { return CopyReference(value, true, place); });
}

// Takes the name without its "xlink:" prefix and compares it ignoring case. Six names have bits 0
// to 5 of the mask; href is not among them and comes back as ERROR_NOT_HANDLED, which
// ReadLinkPrefixes relies on to handle it separately.
std::int32_t SetXLink(const char* name, const char* value, double svgVersion, XLinkRecord* record,
                      SeenMask* mask) {
  if (!name || !value || !record || !mask) return ERROR_INV_PARAMETER;
  if (EqualsIgnoringCase(name, "type"))
    return Once(1u << 0, mask, [&] {
      std::int32_t result = SetKeyword(value, kXLinkTypeKeywords, &record->type);
      // The keyword has to be stored first because this check reads it back from the record. In
      // 1.1 "locator" is thus a known keyword but still ends in ERROR_BAD_VALUE, while other
      // versions accept all four.
      if (result == SUCCESS && IsVersionOneOne(svgVersion) && record->type != kXLinkTypeSimple)
        result = ERROR_BAD_VALUE;
      return result;
    });
  if (EqualsIgnoringCase(name, "role"))
    return Once(1u << 1, mask, [&] {
      FreeString(&record->role);
      return CopyTrimmed(value, &record->role);
    });
  if (EqualsIgnoringCase(name, "arcrole"))
    return Once(1u << 2, mask, [&] {
      FreeString(&record->arcrole);
      return CopyTrimmed(value, &record->arcrole);
    });
  if (EqualsIgnoringCase(name, "title"))
    return Once(1u << 3, mask, [&] { return CopyString(value, true, &record->title); });
  if (EqualsIgnoringCase(name, "show"))
    return Once(1u << 4, mask, [&] {
      std::int32_t result = SetKeyword(value, kXLinkShowKeywords, &record->show);
      if (result != SUCCESS) return result;
      // The accepted keyword depends on the version: 1.0 takes only "embed" and 1.1 only "other".
      // Any other version takes both.
      if (svgVersion == 1.0 && record->show != kXLinkShowEmbed) return ERROR_BAD_VALUE;
      if (IsVersionOneOne(svgVersion) && record->show != kXLinkShowOther) return ERROR_BAD_VALUE;
      return SUCCESS;
    });
  if (EqualsIgnoringCase(name, "actuate"))
    return Once(1u << 5, mask,
                [&] { return SetKeyword(value, kXLinkActuateKeywords, &record->actuate); });
  return ERROR_NOT_HANDLED;
}

// Each entry's bit in ownMask is firstBit plus its position in the table: with firstBit 2, the
// third length uses bit 4. The reader must keep its other bits out of that range, and firstBit +
// count must not exceed 32.
std::int32_t ReadNamedLength(ReaderState& state, const char* name, const char* value,
                             const NamedLength* lengths, std::int32_t count,
                             std::int32_t firstBit) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::strcmp(name, lengths[i].name) != 0) continue;
    LengthValue* field = lengths[i].field;
    return Once(1u << (firstBit + i), &state.ownMask, [&] { return ParseLength(value, field); });
  }
  return kNotMine;
}

// Occupies two bits of ownMask, firstBit for viewBox and the next for preserveAspectRatio, so the
// caller's following bit starts at firstBit + 2.
std::int32_t ReadViewBoxAndAspect(ReaderState& state, const char* name, const char* value,
                                  std::int32_t firstBit, ViewBoxValue* viewBox,
                                  AspectRatioValue* aspect) {
  if (std::strcmp(name, "viewBox") == 0)
    return Once(1u << firstBit, &state.ownMask, [&] { return ParseViewBox(value, viewBox); });
  if (std::strcmp(name, "preserveAspectRatio") == 0)
    return Once(1u << (firstBit + 1), &state.ownMask,
                [&] { return ParseAspectRatio(value, aspect); });
  return kNotMine;
}

bool IsPlainHref(const ReaderState& state, const char* name) {
  return IsLenient(state.ctx) && std::strcmp(name, "href") == 0;
}

std::int32_t ReadPlainHref(ReaderState& state, const char* value, char** href) {
  return Once(kSeenPlainHref, &state.prefixMask, [&] {
    // The plain name wins over xlink:href, before or after it.
    state.prefixMask |= kSeenHref;
    // An xlink:href read earlier may have left its reference here. With xlink:href="#a" followed
    // by href="#b", "#a" is released and "#b" stored; in the opposite order ReadLinkPrefixes drops
    // "#a" before it reaches the record.
    FreeString(href);
    return CopyReference(value, true, href);
  });
}

std::int32_t ReadLinkPrefixes(ReaderState& state, const char* name, const char* value,
                              XLinkRecord* xlink, char** href, char** xmlnsXlink) {
  if (href && IsPlainHref(state, name)) return ReadPlainHref(state, value, href);
  if (StartsWith(name, "xlink:")) {
    const char* rest = name + 6;
    // The general names are tried first and only what SetXLink does not know is compared with
    // href. Its bits are kept in xlinkMask, apart from the href and namespace bits in prefixMask.
    std::int32_t result = SetXLink(rest, value, state.ctx->svgVersion, xlink, &state.xlinkMask);
    if (result != ERROR_NOT_HANDLED) return result;
    // A null href means the element takes no link, so xlink:href is refused there like any unknown
    // xlink name.
    if (!href || !EqualsIgnoringCase(rest, "href")) return UnknownAttributeResult(name);
    // Answers SUCCESS rather than a duplicate error, so an element carrying both spellings is read
    // without complaint.
    if (state.prefixMask & kSeenPlainHref) return SUCCESS;
    return SetHref(value, href, kSeenHref, &state.prefixMask);
  }
  if (StartsWith(name, "xmlns:")) {
    // Declaring another prefix is refused here. In lenient reading ReadAsAbsent then marks it
    // absent without a warning.
    if (!EqualsIgnoringCase(name + 6, "xlink")) return UnknownAttributeResult(name);
    // Records without a place for the namespace value accept it and keep nothing.
    return Once(1u << 1, &state.prefixMask,
                [&] { return xmlnsXlink ? CopyString(value, true, xmlnsXlink) : SUCCESS; });
  }
  return kNotMine;
}

// ---- the run ----

ReaderState::~ReaderState() { SVG_FREE(savedStyle); }

// The two flags must agree with the reader's traits: if the traits admit transform or
// requiredFeatures while its place is null, the setter answers ERROR_INV_PARAMETER. The places
// point into `common`, which therefore has to outlive the reader's run.
ReaderPlaces CommonPlaces(CommonAttributes* common, bool conditional, bool transform) {
  ReaderPlaces places;
  places.xmlSpace = &common->xmlSpace;
  places.xmlLang = &common->xmlLang;
  places.xmlBase = &common->xmlBase;
  if (conditional) {
    places.featureFlags = &common->featureFlags;
    places.systemLanguage = &common->systemLanguage;
    places.conditionsGiven = &common->conditionsGiven;
  }
  places.externalResourcesRequired = &common->externalResourcesRequired;
  if (transform) places.transform = &common->transform;
  return places;
}

std::int32_t BeginRecord(ParseContext* ctx, const AdvXMLParser::Element* element,
                         std::int32_t elementType, BlockStart blockStart, ReaderState* state) {
  // Works on the slot just past the counted elements and does not raise elementCount. The caller
  // must have made room for the slot and filled in its parentIndex, which is used below to find
  // the parent's block.
  ElementEntry& entry = ctx->elementTable[ctx->elementCount];
  entry.elementType = elementType;
  state->ctx = ctx;
  state->element = element;
  state->record = AllocElementRecord(elementType);
  if (!state->record) return ERROR_NO_MEMORY;
  // Entered in the table before the block is initialised, so a record whose initialisation fails
  // can still be reached through its entry.
  entry.elementRecord = state->record;
  state->block = RecordPresentationBlock(elementType, state->record);
  // Types without a presentation block keep this SUCCESS, and so does a blockStart that is neither
  // of the two values tested, which leaves the block as it was allocated.
  std::int32_t result = SUCCESS;
  if (state->block && blockStart == BlockStart::kFromParent)
    result = InitPresentationFromParent(state->block, ParentStyleBlock(ctx, entry.parentIndex));
  else if (state->block && blockStart == BlockStart::kDefaults)
    result = InitPresentationBlock(state->block);
  state->begun = result == SUCCESS;
  return result;
}

// The deadline is read once every kDeadlineStride attributes, and a stop a warning met ends the
// loop at once: one element may hold thousands of attributes, each with a warning.
[[nodiscard]] std::int32_t BudgetStop(const ParseContext* ctx, std::ptrdiff_t index) {
  constexpr std::ptrdiff_t kDeadlineStride = 64;
  svg::LoadBudget* budget = ctx->budget;
  if (!budget) return SUCCESS;
  if (budget->stopped != SUCCESS) return budget->stopped;
  // With a stride of 64 the clock is read at indexes 63, 127 and so on. An element with fewer than
  // 64 attributes does not read it here at all.
  return index % kDeadlineStride == kDeadlineStride - 1 ? svg::CheckDeadline(budget) : SUCCESS;
}

namespace {
bool IsLanguageName(const char* name) {
  return std::strcmp(name, "lang") == 0 || std::strcmp(name, "xml:lang") == 0;
}
}  // namespace

// Strict reading returns at the first refusal. Lenient reading goes on to the end, so one pass
// marks all the attributes it refuses, and then returns kReadAgain so the element is read once
// more with those passed over.
std::int32_t RunAttributeLoop(ReaderState& state, const ReaderTraits& traits) {
  const bool lenient = IsLenient(state.ctx);
  bool readAgain = false;
  std::ptrdiff_t index = 0;
  for (auto it = state.element->AttributesBegin(); it < state.element->AttributesEnd(); ++it) {
    const AdvXMLParser::Attribute* attribute = *it;
    // The index also counts attributes that are passed over below, so a long run of skipped ones
    // cannot put off the deadline check.
    if (const std::int32_t stop = BudgetStop(state.ctx, index++); stop != SUCCESS) return stop;
    if (lenient && PassedOver(state, attribute)) continue;
    state.attribute = attribute;
    // Most values are one text run read in place; the others are joined and trimmed in a copy.
    const char* value = attribute->SingleRunValue();
    // Declared outside the branch because `value` may point into it for the rest of the iteration.
    AdvXMLParser::String joined;
    if (!value) {
      joined = attribute->TextContent();
      value = joined.c_str();
    }
    const char* name = attribute->GetName().c_str();
    if (lenient && state.block && IsLanguageName(name)) {
      // The language goes to the shaper as written. The record keeps the xml:lang values it
      // has a place for; any other tag is read for the shaper alone, not refused.
      SetLanguageTag(&state.block->drawing, value);
      // A plain lang is finished here. For xml:lang, "en-US" goes on to ReadAttribute to be
      // recorded, while "fr" is not in the table and ends with the shaper's tag.
      std::int32_t keyword = 0;
      if (std::strcmp(name, "lang") == 0 ||
          LookupKeyword(value, kXmlLangKeywords, 3, &keyword) != SUCCESS)
        continue;
    }
    if (lenient && state.block) {
      // The call is given no mask, so a value taken here sets no bit in groupMasks and skips
      // ReadAttribute altogether.
      const std::int32_t first =
          SetLenientValueFirst(state.block, CurrentParentBlock(state.ctx), name, value);
      if (first == SUCCESS) continue;
      if (first == ERROR_NO_MEMORY) return first;
    }
    std::int32_t result = ReadAttribute(state, traits, name, value);
    if (result == SUCCESS) continue;
    // A second chance after the grammar has refused the value. It stands before NoteRefusal, so a
    // value taken here leaves no refused name behind.
    if (lenient && state.block && SetLenientPresentationValue(state.block, name, value)) continue;
    NoteRefusal(name);
    const char* reason = RefusalReason(result, value);
    // Lack of memory is not the attribute's fault, so marking it absent would drop good content.
    // It ends the loop in both readings.
    if (lenient && result != ERROR_NO_MEMORY) {
      if (!ReadAsAbsent(state, attribute, value, result, reason)) return ERROR_NO_MEMORY;
      readAgain = true;
      continue;
    }
    RememberRefusal(state.ctx, attribute, name, value, reason);
    return result;
  }
  // Returns before the name is cleared, so LastRefusedAttributeName still answers while the
  // element waits to be read again.
  if (readAgain) return kReadAgain;
  lastRefused[0] = '\0';
  return SUCCESS;
}

// Belongs after the attribute loop, because class and style may stand anywhere among the
// attributes and both are needed here. Elements without a block have nothing to style and succeed
// at once.
std::int32_t RunCascade(ReaderState& state, const char* elementName) {
  if (!state.block) return SUCCESS;
  return ApplyStyles(state.ctx, elementName, state.block, &state.groupMasks, state.hasClass,
                     state.savedStyle);
}

std::int32_t RunReader(ReaderState& state, const ReaderTraits& traits) {
  std::int32_t result = RunAttributeLoop(state, traits);
  // A kReadAgain from the loop also skips the cascade, so styles are not applied to a pass that is
  // going to be repeated.
  if (result == SUCCESS && traits.cascade) result = RunCascade(state, traits.elementName);
  return result;
}
