/*
 * Turns the attributes of SVG font elements and flowing-text elements into typed records. An entry
 * point opens a record with Begin, which also sets defaults and points state.places at the
 * record's fields for shared attributes, then hands RunReader a ReaderTraits saying which hooks,
 * property groups and style handling apply. RunReader calls back into an own hook, which matches a
 * name, parses the value into the record and marks a bit in state.ownMask. Once the run is over,
 * some entry points look at those bits to fill in a default or to check a required attribute, so
 * bit numbers in a hook and in its entry point must agree.
 */
#include "read/elements/FontReaders.h"

#include <cstring>
#include <iterator>

#include "read/ReaderProtocol.h"
#include "xml/Elements.h"

namespace {

using AdvXMLParser::Element;

// SetKeyword hands back the position of the matching word, so in these tables the order is part of
// the record's meaning: "v" is stored as 1 and "isolated" as 3. Moving or inserting a word changes
// what readers of the record see.
const char* const kOrientationKeywords[] = {"h", "v"};
const char* const kArabicFormKeywords[] = {"initial", "medial", "terminal", "isolated"};
const char* const kFontVariantKeywords[] = {"normal", "small-caps"};
const char* const kFontStretchKeywords[] = {"normal",          "wider",           "narrower",
                                            "ultra-condensed", "extra-condensed", "condensed",
                                            "semi-condensed",  "semi-expanded",   "expanded",
                                            "extra-expanded",  "ultra-expanded"};
const char* const kDivTransformKeywords[] = {"auto", "exact"};

// Property groups for div, p and span; region is read with kFullChain instead.
const PropertyGroup kFlowChain[] = {kGroupEvents, kGroupColor,    kGroupFillStroke,
                                    kGroupFont,   kGroupGraphics, kGroupText};

// Pairs an attribute name with the record field that takes its number. The position in an array of
// these also picks the attribute's bit, so the order matters.
struct NamedNumber {
  const char* name;
  double* field;
};

// Plain numbers named (ignoring case) in `numbers`, with bits from `firstBit`.
template <std::size_t N>
[[nodiscard]] std::int32_t ReadNamedNumber(ReaderState& state, const char* name, const char* value,
                                           const NamedNumber (&numbers)[N], std::int32_t firstBit,
                                           SeenMask* mask = nullptr) {
  // Bits live in a 32-bit word, and shifting 1u by 32 or more is undefined. This checks N alone,
  // so a caller must also keep firstBit + N at 32 or less: GlyphOwn uses 6 + 4 = 10.
  static_assert(N <= 32);
  // Without a mask of its own the table shares ownMask with the hook's other attributes, so
  // firstBit must then lie past the bits those use.
  if (!mask) mask = &state.ownMask;
  for (std::size_t i = 0; i < N; ++i) {
    if (!EqualsIgnoringCase(name, numbers[i].name)) continue;
    double* field = numbers[i].field;
    return Once(1u << (firstBit + static_cast<std::int32_t>(i)), mask,
                [&] { return SetPlainNumber(value, field); });
  }
  // Reached only when no name matched. A number that fails to parse returns its own result from
  // the loop, so a caller can tell a bad value from an attribute that belongs to someone else.
  return kNotMine;
}

// Marks `bit` in ownMask, where OwnSeen can look it up after the run. Within one hook no two
// attributes may share a bit, or reading one would count as having read the other.
[[nodiscard]] std::int32_t ReadOnce(ReaderState& state, std::int32_t bit, auto parse) {
  return Once(1u << bit, &state.ownMask, parse);
}

// Common ground for the glyph family and flowing text. The chain is kept as a bare pointer and
// length, so the array must outlive the RunReader call; the callers here pass arrays at namespace
// scope.
ReaderTraits FontTraits(const char* elementName, const PropertyGroup* chain,
                        std::int32_t chainLength, AttributeHook own) {
  ReaderTraits traits{};
  traits.elementName = elementName;
  traits.blockStart = BlockStart::kFromParent;
  traits.xmlNames = kXmlBase;
  traits.style = StyleUse::kSaved;
  traits.ownHook = own;
  traits.chain = chain;
  traits.chainLength = chainLength;
  traits.cascade = true;
  return traits;
}

// Font, glyph and missing-glyph take the full chain without its event group.
ReaderTraits GlyphTraits(const char* elementName, AttributeHook own) {
  // Events are left out by choosing another chain, so an event attribute on these elements is not
  // taken by a property group.
  return FontTraits(elementName, kFullChainWithoutEvents, kFullChainWithoutEventsLength, own);
}

// Traits of the readers that refuse every attribute they do not list.
ReaderTraits StrictTraits(AttributeHook prefixes, AttributeHook own) {
  // Only the pieces that vary are set here; the rest stays zero from the braces, with no property
  // chain, no saved style and no cascade. The refusal itself comes from the own hook, which must
  // end in UnknownAttributeResult and not in kNotMine.
  ReaderTraits traits{};
  traits.xmlNames = kXmlBase;
  traits.prefixHook = prefixes;
  traits.ownHook = own;
  return traits;
}

// Opens the record and lets `prepare` set defaults and places before an attribute is read.
// `prepare` runs only on success, since otherwise there may be no record to refer to. R must be
// the record type that belongs to `type`, as RecordOf takes it on the caller's word.
template <class R, class Prepare>
[[nodiscard]] std::int32_t Begin(ParseContext* ctx, const Element* element, std::int32_t type,
                                 BlockStart blockStart, ReaderState& state, Prepare prepare) {
  std::int32_t result = BeginRecord(ctx, element, type, blockStart, &state);
  if (result == SUCCESS) prepare(RecordOf<R>(state));
  return result;
}

// ---- font, glyph, missing-glyph ----

bool FontIgnored(const char* name) {
  // These are prefixes in camel case, without a hyphen, so "fontWeight" and longer names starting
  // with it are passed over while the property "font-weight" is not caught here.
  return StartsWith(name, "fullFontName") || StartsWith(name, "fontVariant") ||
         StartsWith(name, "fontWeight");
}

[[nodiscard]] std::int32_t FontOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<FontRecord>(state);
  // The position is the bit: horiz-adv-x is third and so has bit 2, which ReadFontElement tests
  // after the run. Add new names at the end.
  const NamedNumber numbers[] = {
      {"horiz-origin-x", &r.horizOriginX}, {"horiz-origin-y", &r.horizOriginY},
      {"horiz-adv-x", &r.horizAdvX},       {"vert-adv-y", &r.vertAdvY},
      {"vert-origin-x", &r.vertOriginX},   {"vert-origin-y", &r.vertOriginY}};
  return ReadNamedNumber(state, name, value, numbers, 0);
}

[[nodiscard]] std::int32_t GlyphOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<GlyphRecord>(state);
  // Text attributes compare their names exactly, while orientation, arabic-form and the numbers
  // below ignore case. They take bits 0 to 5.
  if (std::strcmp(name, "unicode") == 0)
    return ReadOnce(state, 0, [&] { return CopyString(value, false, &r.unicode); });
  if (std::strcmp(name, "glyph-name") == 0)
    return ReadOnce(state, 1, [&] { return JoinNameList(value, &r.glyphName); });
  if (std::strcmp(name, "d") == 0)
    return ReadOnce(state, 2, [&] { return ReadPathDataInBudget(state.ctx, value, &r.d); });
  if (EqualsIgnoringCase(name, "orientation"))
    return ReadOnce(state, 3,
                    [&] { return SetKeyword(value, kOrientationKeywords, &r.orientation); });
  if (EqualsIgnoringCase(name, "arabic-form"))
    return ReadOnce(state, 4,
                    [&] { return SetKeyword(value, kArabicFormKeywords, &r.arabicForm); });
  if (std::strcmp(name, "lang") == 0)
    return ReadOnce(state, 5, [&] { return JoinNameList(value, &r.lang); });
  const NamedNumber numbers[] = {{"horiz-adv-x", &r.horizAdvX},
                                 {"vert-origin-x", &r.vertOriginX},
                                 {"vert-origin-y", &r.vertOriginY},
                                 {"vert-adv-y", &r.vertAdvY}};
  // Numbers start at bit 6, just after lang at 5, so horiz-adv-x has bit 6 and vert-adv-y bit 9. A
  // further text attribute above would need this start moved up. Names still unmatched give
  // kNotMine, which leaves them to the rest of the protocol.
  return ReadNamedNumber(state, name, value, numbers, 6);
}

[[nodiscard]] std::int32_t MissingGlyphOwn(ReaderState& state, const char* name,
                                           const char* value) {
  auto& r = RecordOf<MissingGlyphRecord>(state);
  if (std::strcmp(name, "d") == 0)
    return ReadOnce(state, 0, [&] { return ReadPathDataInBudget(state.ctx, value, &r.d); });
  const NamedNumber numbers[] = {{"horiz-adv-x", &r.horizAdvX},
                                 {"vert-origin-x", &r.vertOriginX},
                                 {"vert-origin-y", &r.vertOriginY},
                                 {"vert-adv-y", &r.vertAdvY}};
  // Only d comes before the numbers here, so they take bits 1 to 4, unlike the same four names in
  // GlyphOwn.
  return ReadNamedNumber(state, name, value, numbers, 1);
}

// ---- kerning and font-face ----

[[nodiscard]] std::int32_t KernOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<KernRecord>(state);
  // Runs parallel to `names`: index i selects the name, the field and the bit together, so both
  // arrays must keep the same order. For example "u2" is index 2, goes to r.u2 and marks bit 2.
  char** lists[] = {&r.u1, &r.g1, &r.u2, &r.g2};
  const char* names[] = {"u1", "g1", "u2", "g2"};
  for (std::int32_t i = 0; i < 4; ++i)
    if (std::strcmp(name, names[i]) == 0)
      return ReadOnce(state, i, [&] { return JoinNameList(value, lists[i]); });
  // Bit 4 follows the four lists and is the one ReadKernElement checks as required.
  if (std::strcmp(name, "k") == 0)
    return ReadOnce(state, 4, [&] { return SetPlainNumber(value, &r.k); });
  return UnknownAttributeResult(name);
}

// Reads the descriptors of a font-face in two sets: the ten text, keyword and length values mark
// bits 0 to 9 of ownMask, and the plain numbers mark bits of extraMask. A property such as
// font-size is a descriptor here and goes into the record, not through a property chain, because
// StrictTraits sets none.
[[nodiscard]] std::int32_t FontFaceOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<FontFaceRecord>(state);
  if (EqualsIgnoringCase(name, "font-family"))
    return ReadOnce(state, 0, [&] { return CopyString(value, true, &r.fontFamily); });
  if (EqualsIgnoringCase(name, "font-style"))
    return ReadOnce(state, 1, [&] { return SetKeyword(value, kFontStyleKeywords, &r.fontStyle); });
  if (EqualsIgnoringCase(name, "font-variant"))
    return ReadOnce(state, 2,
                    [&] { return SetKeyword(value, kFontVariantKeywords, &r.fontVariant); });
  if (EqualsIgnoringCase(name, "font-weight"))
    return ReadOnce(state, 3,
                    [&] { return SetKeyword(value, kFontWeightKeywords, &r.fontWeight); });
  if (EqualsIgnoringCase(name, "font-stretch"))
    return ReadOnce(state, 4,
                    [&] { return SetKeyword(value, kFontStretchKeywords, &r.fontStretch); });
  if (EqualsIgnoringCase(name, "font-size"))
    return ReadOnce(state, 5, [&] { return ParseLength(value, &r.fontSize); });
  if (std::strcmp(name, "unicode-range") == 0)
    return ReadOnce(state, 6, [&] { return JoinNameList(value, &r.unicodeRange); });
  if (std::strcmp(name, "panose-1") == 0)
    return ReadOnce(state, 7, [&] { return JoinNameList(value, &r.panose1); });
  if (EqualsIgnoringCase(name, "widths"))
    return ReadOnce(state, 8, [&] { return CopyString(value, true, &r.widths); });
  if (EqualsIgnoringCase(name, "bbox"))
    return ReadOnce(state, 9, [&] { return CopyString(value, true, &r.bbox); });
  const NamedNumber numbers[] = {{"units-per-em", &r.unitsPerEm},
                                 {"stemv", &r.stemv},
                                 {"stemh", &r.stemh},
                                 {"slope", &r.slope},
                                 {"cap-height", &r.capHeight},
                                 {"x-height", &r.xHeight},
                                 {"accent-height", &r.accentHeight},
                                 {"ascent", &r.ascent},
                                 {"descent", &r.descent},
                                 {"ideographic", &r.ideographic},
                                 {"alphabetic", &r.alphabetic},
                                 {"mathematical", &r.mathematical},
                                 {"hanging", &r.hanging},
                                 {"v-ideographic", &r.vIdeographic},
                                 {"v-alphabetic", &r.vAlphabetic},
                                 {"v-mathematical", &r.vMathematical},
                                 {"v-hanging", &r.vHanging},
                                 {"underline-position", &r.underlinePosition},
                                 {"underline-thickness", &r.underlineThickness},
                                 {"strikethrough-position", &r.strikethroughPosition},
                                 {"strikethrough-thickness", &r.strikethroughThickness},
                                 {"overline-position", &r.overlinePosition},
                                 {"overline-thickness", &r.overlineThickness}};
  // The 23 numbers get extraMask to themselves, as 10 + 23 = 33 bits would not fit one 32-bit
  // mask. The same bit number may therefore mean two things: bit 0 is font-family in ownMask and
  // units-per-em in extraMask.
  std::int32_t result = ReadNamedNumber(state, name, value, numbers, 0, &state.extraMask);
  // Only an unmatched name is turned into the unknown-attribute result; a parse error from the
  // table passes through unchanged.
  return result != kNotMine ? result : UnknownAttributeResult(name);
}

// Own hook for elements with no attributes of their own. Whatever reaches it was not taken by an
// earlier step, so it goes straight to UnknownAttributeResult.
[[nodiscard]] std::int32_t RefuseOthers(ReaderState&, const char* name, const char*) {
  return UnknownAttributeResult(name);
}

[[nodiscard]] std::int32_t FormatOwn(ReaderState& state, const char* name, const char* value) {
  if (std::strcmp(name, "string") != 0) return UnknownAttributeResult(name);
  auto& r = RecordOf<FontFaceFormatRecord>(state);
  return ReadOnce(state, 0, [&] { return CopyString(value, false, &r.string); });
}

[[nodiscard]] std::int32_t NameOwn(ReaderState& state, const char* name, const char* value) {
  if (std::strcmp(name, "name") != 0) return UnknownAttributeResult(name);
  auto& r = RecordOf<FontFaceNameRecord>(state);
  return ReadOnce(state, 0, [&] { return CopyString(value, false, &r.name); });
}

// ---- flowing text ----

[[nodiscard]] std::int32_t DivOwn(ReaderState& state, const char* name, const char* value) {
  // On a div, transform is a keyword, "auto" or "exact", and not a transform list. Other names go
  // back as kNotMine so that the property chain can still take them.
  if (std::strcmp(name, "transform") != 0) return kNotMine;
  auto& r = RecordOf<FlowRecord>(state);
  return ReadOnce(state, 0, [&] { return SetKeyword(value, kDivTransformKeywords, &r.transform); });
}

// Gives the protocol the addresses of the shared attributes' fields. It must run before RunReader,
// and the pointers hold only as long as the record stays where it is.
void FlowPlaces(ReaderState& state, FlowRecord& r) {
  state.places.featureFlags = &r.featureFlags;
  state.places.systemLanguage = &r.systemLanguage;
  state.places.xmlLang = &r.xmlLang;
  state.places.xmlSpace = &r.xmlSpace;
  state.places.xmlBase = &r.xmlBase;
}

// Shared path of div, p, span and region. N comes from the array itself, so `chain` has to be a
// real array and the length cannot drift from it.
template <std::size_t N>
[[nodiscard]] std::int32_t ReadFlow(ParseContext* ctx, const Element* element, std::int32_t type,
                                    const char* name, const PropertyGroup (&chain)[N],
                                    StyleUse style, AttributeHook own) {
  ReaderState state;
  std::int32_t result = Begin<FlowRecord>(ctx, element, type, BlockStart::kZeroed, state,
                                          [&](FlowRecord& r) { FlowPlaces(state, r); });
  if (result != SUCCESS) return result;
  ReaderTraits traits = FontTraits(name, chain, static_cast<std::int32_t>(N), own);
  // FontTraits sets kFromParent, so this must be put back to the value given to Begin above; the
  // two have to describe the same start of the property block.
  traits.blockStart = BlockStart::kZeroed;
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  traits.conditional = true;
  traits.style = style;
  // The cascade goes with saved style only: div, p and span get it, while region, which uses
  // kImmediate, does not.
  traits.cascade = style == StyleUse::kSaved;
  return RunReader(state, traits);
}

// Begins and runs a reader whose only shared place is xmlBase, which R must therefore have. How
// strict the reading is depends on `traits`: the glyph readers pass cascading traits with a
// property chain through here too.
template <class R>
[[nodiscard]] std::int32_t ReadStrict(ParseContext* ctx, const Element* element, std::int32_t type,
                                      const ReaderTraits& traits) {
  ReaderState state;
  std::int32_t result = Begin<R>(ctx, element, type, BlockStart::kFromParent, state,
                                 [&](R& r) { state.places.xmlBase = &r.xmlBase; });
  return result == SUCCESS ? RunReader(state, traits) : result;
}

}  // namespace

std::int32_t ReadFontElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<FontRecord>(
      ctx, element, kElementFont, BlockStart::kFromParent, state, [&](FontRecord& r) {
        state.places.xmlBase = &r.xmlBase;
        state.places.externalResourcesRequired = &r.externalResourcesRequired;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits = GlyphTraits("font", FontOwn);
  // Set on the font alone; glyph and missing-glyph share GlyphTraits but do not skip these names.
  traits.ignored = FontIgnored;
  traits.externalResources = true;
  result = RunReader(state, traits);
  // The default is filled in after the run, when bit 2 tells whether horiz-adv-x was given. A
  // written horiz-adv-x="0" marks the bit and so stays 0 instead of becoming 1.
  if (!OwnSeen(state, 2)) RecordOf<FontRecord>(state).horizAdvX = 1;
  return result;
}

std::int32_t ReadGlyphElement(ParseContext* ctx, const Element* element) {
  return ReadStrict<GlyphRecord>(ctx, element, kElementGlyph, GlyphTraits("glyph", GlyphOwn));
}

std::int32_t ReadMissingGlyphElement(ParseContext* ctx, const Element* element) {
  return ReadStrict<MissingGlyphRecord>(ctx, element, kElementMissingGlyph,
                                        GlyphTraits("missing-glyph", MissingGlyphOwn));
}

std::int32_t ReadKernElement(ParseContext* ctx, const Element* element, bool vertical) {
  ReaderState state;
  std::int32_t result = Begin<KernRecord>(
      ctx, element, vertical ? kElementVkern : kElementHkern, BlockStart::kFromParent, state,
      [&](KernRecord& r) { state.places.xmlBase = &r.xmlBase; });
  if (result != SUCCESS) return result;
  result = RunReader(state, StrictTraits(nullptr, KernOwn));
  // The kerning amount k has bit 4 and is required. The result of the run goes in as well, so both
  // decide what the caller gets.
  return WithRequired(result, OwnSeen(state, 4));
}

std::int32_t ReadFontFaceElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<FontFaceRecord>(
      ctx, element, kElementFontFace, BlockStart::kFromParent, state, [&](FontFaceRecord& r) {
        state.places.xmlBase = &r.xmlBase;
        // Defaults are placed before the run so that an attribute read later replaces them:
        // units-per-em="2048" leaves 2048, and without it the record holds 1000.
        r.unitsPerEm = 1000;
        r.fontSize = LengthValue{kUnitNone, 12, 0, 0};
      });
  if (result != SUCCESS) return result;
  auto& r = RecordOf<FontFaceRecord>(state);
  // These two defaults are copied here and not in the callback above because CopyString can fail
  // and Begin ignores what the callback returns. They must still come before RunReader, or they
  // would replace values read from the element.
  result = CopyString("0 0 0 0 0 0 0 0 0 0", false, &r.panose1);
  if (result == SUCCESS) result = CopyString("U+0-10FFFF", false, &r.unicodeRange);
  if (result != SUCCESS) return result;
  return RunReader(state, StrictTraits(nullptr, FontFaceOwn));
}

std::int32_t ReadFontFaceSrcElement(ParseContext* ctx, const Element* element) {
  return ReadStrict<FontFaceSrcRecord>(ctx, element, kElementFontFaceSrc,
                                       StrictTraits(nullptr, RefuseOthers));
}

std::int32_t ReadFontFaceUriElement(ParseContext* ctx, const Element* element,
                                    std::int32_t elementType) {
  // Both element types share one record type, and `elementType` keeps them apart. The reference
  // attributes are taken by the prefix hook, so RefuseOthers sees only what that leaves.
  return ReadStrict<FontFaceUriRecord>(
      ctx, element, elementType,
      StrictTraits(ReadReferencePrefixes<FontFaceUriRecord>, RefuseOthers));
}

std::int32_t ReadFontFaceFormatElement(ParseContext* ctx, const Element* element) {
  return ReadStrict<FontFaceFormatRecord>(ctx, element, kElementFontFaceFormat,
                                          StrictTraits(nullptr, FormatOwn));
}

std::int32_t ReadFontFaceNameElement(ParseContext* ctx, const Element* element) {
  return ReadStrict<FontFaceNameRecord>(ctx, element, kElementFontFaceName,
                                        StrictTraits(nullptr, NameOwn));
}

std::int32_t ReadDivElement(ParseContext* ctx, const Element* element) {
  return ReadFlow(ctx, element, kElementDiv, "div", kFlowChain, StyleUse::kSaved, DivOwn);
}

std::int32_t ReadPElement(ParseContext* ctx, const Element* element) {
  return ReadFlow(ctx, element, kElementP, "p", kFlowChain, StyleUse::kSaved, nullptr);
}

std::int32_t ReadSpanElement(ParseContext* ctx, const Element* element) {
  return ReadFlow(ctx, element, kElementSpan, "span", kFlowChain, StyleUse::kSaved, nullptr);
}

std::int32_t ReadRegionElement(ParseContext* ctx, const Element* element) {
  // Unlike its siblings, region takes the full chain and immediate style, so ReadFlow leaves its
  // cascade off.
  return ReadFlow(ctx, element, kElementRegion, "region", kFullChain, StyleUse::kImmediate,
                  nullptr);
}

std::int32_t ReadBrElement(ParseContext* ctx, const Element* element) {
  // Written out instead of going through ReadStrict, which would set up xmlBase only; br also
  // needs places for the conditional attributes.
  ReaderState state;
  std::int32_t result =
      Begin<BrRecord>(ctx, element, kElementBr, BlockStart::kFromParent, state, [&](BrRecord& r) {
        state.places.featureFlags = &r.featureFlags;
        state.places.systemLanguage = &r.systemLanguage;
        state.places.xmlBase = &r.xmlBase;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits = StrictTraits(nullptr, RefuseOthers);
  // Goes together with the featureFlags and systemLanguage places set above; StrictTraits leaves
  // it off.
  traits.conditional = true;
  return RunReader(state, traits);
}
