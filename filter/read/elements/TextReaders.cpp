/*
 * Reads the attributes and text of the SVG text elements into their records. Each element's reader
 * begins the record, sets its defaults and the places where common values go, chooses a set of
 * traits, and hands both to RunReader, which works through the hooks named there. An own-attribute
 * hook returns kNotMine for a name it does not handle, so several can be tried in turn. The bits
 * of state.ownMask tell an element's own attributes apart, so two attributes of one element must
 * not share a bit. Character content, where an element keeps it, is copied only after its
 * attributes have been read successfully.
 */
#include "read/elements/TextReaders.h"

#include <cstring>
#include <iterator>

#include "Ascii.h"
#include "NumberText.h"
#include "base/TrackedArray.h"
#include "read/ReaderProtocol.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/TextUtil";

using AdvXMLParser::Element;

constexpr svg::Growth kListGrowth = svg::Growth::ByStepOrHalf(5, 10);
// Both constants are zero lengths; they differ only in the unit code, so a default still shows
// whether it stands for no unit or for unit code 0.
constexpr LengthValue kZeroNoUnit = {kUnitNone, 0.0, 0, 0};
constexpr LengthValue kZeroUnitZero = {0, 0.0, 0, 0};

const char* const kLengthAdjustKeywords[] = {"spacing", "spacingAndGlyphs"};
const char* const kMethodKeywords[] = {"align", "stretch"};
const char* const kSpacingKeywords[] = {"auto", "exact"};

// The text element alone adds the writing mode group. The span chain serves tspan, tref, textPath
// and altGlyph, and glyphRef takes font properties only.
const PropertyGroup kTextChain[] = {kGroupEvents,   kGroupColor, kGroupFillStroke, kGroupFont,
                                    kGroupGraphics, kGroupText,  kGroupWritingMode};
const PropertyGroup kSpanChain[] = {kGroupEvents, kGroupColor,    kGroupFillStroke,
                                    kGroupFont,   kGroupGraphics, kGroupText};
const PropertyGroup kGlyphRefChain[] = {kGroupFont};

// Calls `take` with each token of `value` (NUL-terminated in a working copy); stops at the first
// result other than SUCCESS.
template <class Take>
[[nodiscard]] std::int32_t ForEachToken(const char* value, Take take) {
  // The value is const and tokens are cut by writing NULs, hence the copy. It takes length + 1
  // bytes so that the final NUL, which ends every loop below, comes along.
  std::size_t length = std::strlen(value);
  svg::TrackedBlock<char> copy(static_cast<char*>(SVG_ALLOC(length + 1, 1)), kModuleName);
  if (!copy) return ERROR_NO_MEMORY;
  std::memcpy(copy.get(), value, length + 1);
  char* p = copy.get();
  while (*p) {
    while (*p && ascii::IsCommaOrSpace(*p)) ++p;
    // Separators at the end of the value lead here, so "10, " yields the one token "10" and never
    // an empty one. A run of separators counts as one: "10,,20" gives two tokens.
    if (!*p) break;
    char* start = p;
    while (*p && !ascii::IsCommaOrSpace(*p)) ++p;
    // Must be noted before the NUL overwrites the separator. After the last token p already stands
    // on the copy's own terminator, and stepping over that would read past the block.
    bool more = *p != '\0';
    *p = '\0';
    // The token lies in the working copy, so `take` must not keep the pointer beyond this
    // function.
    std::int32_t result = take(start);
    if (result != SUCCESS) return result;
    if (more) ++p;
  }
  return SUCCESS;
}

// Replaces the owning array `*items` (of `*count` entries) by one entry per token of `value`,
// each made by `parse(token, &item)`.
template <class T, class Parse>
[[nodiscard]] std::int32_t ParseTokenList(const char* value, T** items, std::int32_t* count,
                                          Parse parse) {
  // The old entries go before anything is parsed, so a value that fails does not bring them back.
  // Pointer and count are cleared at once to keep the list consistent if the first growth fails.
  SVG_FREE(*items);
  *items = nullptr;
  *count = 0;
  std::int32_t capacity = 0;
  // Room is requested before the first token is seen, so a value without any token takes this path
  // too and ends with SUCCESS and a count of 0.
  if (!SVG_GROW(items, 0, &capacity, kListGrowth)) return ERROR_NO_MEMORY;
  return ForEachToken(value, [&](const char* token) {
    // Each token is parsed into a local entry and appended only on success, so the count covers
    // complete entries only. For "10 abc" the list holds the entry for 10 when the error of the
    // second token is returned.
    T item{};
    std::int32_t result = parse(token, &item);
    if (result != SUCCESS) return result;
    // The array may move here, which is why the entry is written through *items afterwards and no
    // pointer to an element is held across tokens.
    if (!SVG_GROW(items, *count, &capacity, kListGrowth)) return ERROR_NO_MEMORY;
    (*items)[(*count)++] = item;
    return SUCCESS;
  });
}

// A list of the one entry `value`: the defaults of the text elements' position lists.
template <class T>
bool SetSingle(T** items, std::int32_t* count, T value) {
  // The new block is obtained before the old one is freed, so when memory runs out the list keeps
  // its former entries and count.
  auto* single = static_cast<T*>(SVG_ALLOC(1, sizeof(T)));
  if (!single) return false;
  SVG_FREE(*items);
  single[0] = value;
  *items = single;
  *count = 1;
  return true;
}

bool SetSingleLength(PositionList* list, LengthValue value) {
  return SetSingle(&list->lengths, &list->count, value);
}

bool SetSingleAngle(RotateList* list) { return SetSingle(&list->angles, &list->count, 0.0); }

// The default lists of tspan, tref and altGlyph: x and y in unit code 0, dx and dy without unit,
// rotate 0.
[[nodiscard]] std::int32_t SetSpanDefaults(PositionList& x, PositionList& y, PositionList& dx,
                                           PositionList& dy, RotateList& rotate) {
  // The chain stops at the first failed allocation. Lists set up to that point stay in the record,
  // which owns them.
  bool done = SetSingleLength(&x, kZeroUnitZero) && SetSingleLength(&y, kZeroUnitZero) &&
              SetSingleLength(&dx, kZeroNoUnit) && SetSingleLength(&dy, kZeroNoUnit) &&
              SetSingleAngle(&rotate);
  return done ? SUCCESS : ERROR_NO_MEMORY;
}

// Reads a position list under the given bit of ownMask. With markGiven, entry 0 is flagged as
// given, which tells a list read from an attribute from a default one. The flag is set after
// parsing, because parsing replaces the array, and it needs the pointer test since a failed
// allocation leaves the array null.
[[nodiscard]] std::int32_t ReadList(ReaderState& state, std::int32_t bit, const char* value,
                                    PositionList* list, bool markGiven) {
  return Once(1u << bit, &state.ownMask, [&] {
    std::int32_t result = ParsePositionList(value, list, 0);
    if (markGiven && list->lengths) list->lengths[0].given = 1;
    return result;
  });
}

[[nodiscard]] std::int32_t ReadRotate(ReaderState& state, std::int32_t bit, const char* value,
                                      RotateList* list) {
  return Once(1u << bit, &state.ownMask, [&] { return ParseRotateList(value, list, 0); });
}

// Takes two neighbouring bits: `bit` for textLength and `bit` + 1 for lengthAdjust. The callers
// here pass 5, which occupies 5 and 6 and stays clear of the position bits 0 to 4. The name
// textLength must match exactly, while lengthAdjust matches in any case.
[[nodiscard]] std::int32_t ReadTextLength(ReaderState& state, std::int32_t bit, const char* name,
                                          const char* value, LengthValue* textLength,
                                          std::int32_t* adjust) {
  if (std::strcmp(name, "textLength") == 0)
    return Once(1u << bit, &state.ownMask, [&] { return ParseLength(value, textLength); });
  if (EqualsIgnoringCase(name, "lengthAdjust"))
    return Once(1u << (bit + 1), &state.ownMask,
                [&] { return SetKeyword(value, kLengthAdjustKeywords, adjust); });
  return kNotMine;
}

// x, y, dx, dy and rotate of tspan, tref and altGlyph (bits 0 to 4).
[[nodiscard]] std::int32_t ReadSpanPositions(ReaderState& state, const char* name,
                                             const char* value, PositionList& x, PositionList& y,
                                             PositionList& dx, PositionList& dy, RotateList& rotate,
                                             bool markGiven) {
  // Only x and y pass markGiven on; dx and dy are never flagged by this function, whatever the
  // caller asks for.
  if (std::strcmp(name, "x") == 0) return ReadList(state, 0, value, &x, markGiven);
  if (std::strcmp(name, "y") == 0) return ReadList(state, 1, value, &y, markGiven);
  if (std::strcmp(name, "dx") == 0) return ReadList(state, 2, value, &dx, false);
  if (std::strcmp(name, "dy") == 0) return ReadList(state, 3, value, &dy, false);
  if (std::strcmp(name, "rotate") == 0) return ReadRotate(state, 4, value, &rotate);
  return kNotMine;
}

[[nodiscard]] std::int32_t ReadTrimmedText(ReaderState& state, std::int32_t bit, const char* value,
                                           char** place) {
  return Once(1u << bit, &state.ownMask, [&] { return CopyString(value, true, place); });
}

// ---- own attributes ----

[[nodiscard]] std::int32_t TextOwn(ReaderState& state, const char* name, const char* value) {
  // For the text element x and y are stored twice, as a single length and as a list, whereas dx,
  // dy and rotate exist only as lists and are recognised only when the version is 1.1. In other
  // versions those three names fall through to ReadTextLength, which answers kNotMine.
  auto& r = RecordOf<TextRecord>(state);
  bool oneOne = state.ctx->svgVersion == 1.1;
  const NamedLength lengths[] = {{"x", &r.x}, {"y", &r.y}};
  std::int32_t result = ReadNamedLength(state, name, value, lengths);
  if (result != kNotMine) {
    // The list form keeps what the single length drops; a list that does not read stays empty.
    PositionList* list = std::strcmp(name, "x") == 0 ? &r.xList : &r.yList;
    // Running out of memory ends the reading at once; any other failure of the single length still
    // lets the list form be tried.
    if (result == ERROR_NO_MEMORY) return result;
    // With x="10 20" the single length is refused, but the list reads two entries, so the outcome
    // is SUCCESS and r.x keeps its default. With one entry or none, the single length's own result
    // decides.
    const std::int32_t listResult = ParsePositionList(value, list, 0);
    if (listResult == ERROR_NO_MEMORY) return listResult;
    // Entries read before the bad token remain in the array, which the record still owns; setting
    // the count to 0 is what makes the list empty.
    if (listResult != SUCCESS) list->count = 0;
    // A list of several lengths is taken, though the single length (which keeps its default)
    // refuses it.
    if (result != SUCCESS && listResult == SUCCESS && list->count > 1) return SUCCESS;
    return result;
  }
  if (oneOne && std::strcmp(name, "dx") == 0) return ReadList(state, 2, value, &r.dx, false);
  if (oneOne && std::strcmp(name, "dy") == 0) return ReadList(state, 3, value, &r.dy, false);
  if (oneOne && std::strcmp(name, "rotate") == 0) return ReadRotate(state, 4, value, &r.rotate);
  return ReadTextLength(state, 5, name, value, &r.textLength, &r.lengthAdjust);
}

// tspan and tref: the span positions, then textLength and lengthAdjust.
template <class R>
[[nodiscard]] std::int32_t SpanOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<R>(state);
  // Positions come first, and any answer other than kNotMine, errors included, is final. The last
  // argument flags the first x and y entries as given.
  std::int32_t result = ReadSpanPositions(state, name, value, r.x, r.y, r.dx, r.dy, r.rotate, true);
  if (result != kNotMine) return result;
  return ReadTextLength(state, 5, name, value, &r.textLength, &r.lengthAdjust);
}

// tref, textPath and altGlyph: the xlink names and the href, without xmlns:xlink.
template <class R>
[[nodiscard]] std::int32_t HrefPrefixes(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<R>(state);
  return ReadLinkPrefixes(state, name, value, &r.xlink, &r.href, nullptr);
}

// Uses bits 0 to 2 for its own names and 5 and 6 through ReadTextLength. There are no position
// lists on this element. startOffset must match exactly, while method and spacing match in any
// case.
[[nodiscard]] std::int32_t TextPathOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<TextPathRecord>(state);
  if (std::strcmp(name, "startOffset") == 0)
    return Once(1u << 0, &state.ownMask, [&] { return ParseLength(value, &r.startOffset); });
  if (EqualsIgnoringCase(name, "method"))
    return Once(1u << 1, &state.ownMask,
                [&] { return SetKeyword(value, kMethodKeywords, &r.method); });
  if (EqualsIgnoringCase(name, "spacing"))
    return Once(1u << 2, &state.ownMask,
                [&] { return SetKeyword(value, kSpacingKeywords, &r.spacing); });
  return ReadTextLength(state, 5, name, value, &r.textLength, &r.lengthAdjust);
}

// Unlike tspan and tref, it leaves x and y entries unflagged and does not read textLength. That
// frees bits 5 and 6 for glyphRef and format.
[[nodiscard]] std::int32_t AltGlyphOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<AltGlyphRecord>(state);
  std::int32_t result =
      ReadSpanPositions(state, name, value, r.x, r.y, r.dx, r.dy, r.rotate, false);
  if (result != kNotMine) return result;
  if (EqualsIgnoringCase(name, "glyphRef")) return ReadTrimmedText(state, 5, value, &r.glyphRef);
  if (EqualsIgnoringCase(name, "format")) return ReadTrimmedText(state, 6, value, &r.format);
  return kNotMine;
}

// Here x and y are plain numbers without a unit, while dx and dy are single lengths rather than
// the lists altGlyph uses.
[[nodiscard]] std::int32_t GlyphRefOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<GlyphRefRecord>(state);
  if (std::strcmp(name, "x") == 0)
    return Once(1u << 0, &state.ownMask, [&] { return SetPlainNumber(value, &r.x); });
  if (std::strcmp(name, "y") == 0)
    return Once(1u << 1, &state.ownMask, [&] { return SetPlainNumber(value, &r.y); });
  const NamedLength lengths[] = {{"dx", &r.dx}, {"dy", &r.dy}};
  // Bits 0 and 1 belong to x and y above, so the lengths are numbered from 2.
  std::int32_t result = ReadNamedLength(state, name, value, lengths, 2);
  if (result != kNotMine) return result;
  if (EqualsIgnoringCase(name, "glyphRef")) return ReadTrimmedText(state, 5, value, &r.glyphRef);
  if (EqualsIgnoringCase(name, "format")) return ReadTrimmedText(state, 6, value, &r.format);
  return kNotMine;
}

// Being a prefix test, it covers the bare xmlns as well as names such as xmlns:xlink.
bool StartsWithXmlns(const char* name) { return StartsWith(name, "xmlns"); }
bool TextIgnored(const char* name) { return EqualsIgnoringCase(name, "enable-background"); }

// Builds the traits shared by the drawable text elements. The chain is passed as an array
// reference so that its length travels with it; callers add their prefix hook and ignore tests to
// the returned copy.
template <std::size_t N>
ReaderTraits TextTraits(const char* elementName, const PropertyGroup (&chain)[N],
                        AttributeHook own) {
  ReaderTraits traits = DrawableTraits(elementName, chain);
  traits.ownHook = own;
  return traits;
}

// Stores the element's flattened text; an empty text stores nothing.
[[nodiscard]] std::int32_t StoreContent(const Element* element, char** content,
                                        std::int32_t* size) {
  // The string must stay in a local variable, because c_str() points into it while CopySized runs.
  // `size` may be null, as textPath passes it.
  AdvXMLParser::String text = element->TextContent();
  return CopySized(text.c_str(), content, size);
}

// Starts the record and runs `prepare` only if that succeeded, since there is no record to set up
// otherwise. `prepare` is where defaults and places are set, ahead of RunReader, so attributes
// overwrite the defaults. R must be the record type that belongs to `type`.
template <class R, class Prepare>
[[nodiscard]] std::int32_t Begin(ParseContext* ctx, const Element* element, std::int32_t type,
                                 ReaderState& state, Prepare prepare) {
  std::int32_t result = BeginRecord(ctx, element, type, BlockStart::kFromParent, &state);
  return result == SUCCESS ? prepare(RecordOf<R>(state)) : result;
}

// tspan, tref and altGlyph: the common places and the span defaults.
template <class R>
[[nodiscard]] std::int32_t BeginSpan(ParseContext* ctx, const Element* element, std::int32_t type,
                                     ReaderState& state) {
  return Begin<R>(ctx, element, type, state, [&](R& r) {
    state.places = CommonPlaces(&r.common, true, true);
    return SetSpanDefaults(r.x, r.y, r.dx, r.dy, r.rotate);
  });
}

}  // namespace

std::int32_t ParsePositionList(const char* value, PositionList* list, std::int32_t) {
  // Null arguments are refused before the list is touched, so its former entries survive this
  // error. A failure during parsing, by contrast, has already discarded them.
  if (!value || !list) return ERROR_INV_PARAMETER;
  return ParseTokenList(
      value, &list->lengths, &list->count,
      [](const char* token, LengthValue* length) { return ParseLength(token, length); });
}

std::int32_t ParseRotateList(const char* value, RotateList* list, std::int32_t) {
  if (!value || !list) return ERROR_INV_PARAMETER;
  // Angles carry no unit: "0 45 90" gives three entries. The token is checked before it is
  // converted, and a token that is not a plain number ends the list with ERROR_BAD_VALUE.
  return ParseTokenList(value, &list->angles, &list->count, [](const char* token, double* angle) {
    if (IsPlainNumber(token) != SUCCESS) return ERROR_BAD_VALUE;
    *angle = numtext::ReadDouble(token);
    return SUCCESS;
  });
}

std::int32_t ReadTextElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<TextRecord>(ctx, element, kElementText, state, [&](TextRecord& r) {
    state.places = CommonPlaces(&r.common, true, true);
    // The single x and y get defaults, and so do the dx, dy and rotate lists. No default is set
    // here for xList and yList, which TextOwn fills when the attribute is present.
    r.x = r.y = kZeroNoUnit;
    bool done = SetSingleLength(&r.dx, kZeroNoUnit) && SetSingleLength(&r.dy, kZeroNoUnit) &&
                SetSingleAngle(&r.rotate);
    return done ? SUCCESS : ERROR_NO_MEMORY;
  });
  if (result != SUCCESS) return result;
  ReaderTraits traits = TextTraits("text", kTextChain, TextOwn);
  traits.ignored = TextIgnored;
  traits.lateIgnored = StartsWithXmlns;
  result = RunReader(state, traits);
  if (result != SUCCESS) return result;
  // Content is stored last, so a failed attribute leaves it unread.
  auto& r = RecordOf<TextRecord>(state);
  return StoreContent(element, &r.content, &r.contentSize);
}

std::int32_t ReadTspanElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginSpan<TspanRecord>(ctx, element, kElementTspan, state);
  if (result != SUCCESS) return result;
  ReaderTraits traits = TextTraits("tspan", kSpanChain, SpanOwn<TspanRecord>);
  traits.lateIgnored = StartsWithXmlns;
  result = RunReader(state, traits);
  if (result != SUCCESS) return result;
  auto& r = RecordOf<TspanRecord>(state);
  return StoreContent(element, &r.content, &r.contentSize);
}

std::int32_t ReadTrefElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginSpan<TrefRecord>(ctx, element, kElementTref, state);
  if (result != SUCCESS) return result;
  ReaderTraits traits = TextTraits("tref", kSpanChain, SpanOwn<TrefRecord>);
  traits.prefixHook = HrefPrefixes<TrefRecord>;
  traits.lateIgnored = StartsWithXmlns;
  result = RunReader(state, traits);
  // The href is mandatory: the seen bit set while reading the prefixes decides whether a
  // successful result stands. No character content is stored, unlike for tspan.
  return WithRequired(result, state.prefixMask & kSeenHref);
}

std::int32_t ReadTextPathElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<TextPathRecord>(ctx, element, kElementTextPath, state, [&](TextPathRecord& r) {
        state.places = CommonPlaces(&r.common, true, true);
        return SUCCESS;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits = TextTraits("textPath", kSpanChain, TextPathOwn);
  traits.prefixHook = HrefPrefixes<TextPathRecord>;
  result = RunReader(state, traits);
  // The text is copied before the href check below, so a textPath without href may already hold
  // content when its error is returned. The record keeps no size for it, hence the null.
  if (result == SUCCESS)
    result = StoreContent(element, &RecordOf<TextPathRecord>(state).content, nullptr);
  return WithRequired(result, state.prefixMask & kSeenHref);
}

std::int32_t ReadAltGlyphElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginSpan<AltGlyphRecord>(ctx, element, kElementAltGlyph, state);
  if (result != SUCCESS) return result;
  ReaderTraits traits = TextTraits("altGlyph", kSpanChain, AltGlyphOwn);
  traits.prefixHook = HrefPrefixes<AltGlyphRecord>;
  // The href is read if present but not required here, and the element's text is not stored.
  return RunReader(state, traits);
}

namespace {
// altGlyphDef and altGlyphItem share one record type and differ only in the entry type. The traits
// start empty instead of from DrawableTraits, leaving xml:base as the one attribute set up here.
[[nodiscard]] std::int32_t ReadGlyphDefinition(ParseContext* ctx, const Element* element,
                                               std::int32_t type) {
  ReaderState state;
  std::int32_t result =
      Begin<AltGlyphDefRecord>(ctx, element, type, state, [&](AltGlyphDefRecord& r) {
        state.places.xmlBase = &r.xmlBase;
        return SUCCESS;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits{};
  traits.xmlNames = kXmlBase;
  return RunReader(state, traits);
}
}  // namespace

std::int32_t ReadAltGlyphDefElement(ParseContext* ctx, const Element* element) {
  return ReadGlyphDefinition(ctx, element, kElementAltGlyphDef);
}

std::int32_t ReadAltGlyphItemElement(ParseContext* ctx, const Element* element) {
  return ReadGlyphDefinition(ctx, element, kElementAltGlyphItem);
}

std::int32_t ReadGlyphRefElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<GlyphRefRecord>(ctx, element, kElementGlyphRef, state, [&](GlyphRefRecord& r) {
        state.places.xmlBase = &r.xmlBase;
        // The two defaults differ in their unit code: dx starts without a unit, dy with unit code
        // 0.
        r.dx = kZeroNoUnit;
        r.dy = kZeroUnitZero;
        return SUCCESS;
      });
  if (result != SUCCESS) return result;
  // Built from empty traits, since this element has no common drawable places; each feature it
  // needs is switched on one by one.
  ReaderTraits traits{};
  traits.elementName = "glyphRef";
  traits.xmlNames = kXmlBase;
  traits.prefixHook = ReadHrefPrefixes<GlyphRefRecord>;
  traits.style = StyleUse::kSaved;
  traits.ownHook = GlyphRefOwn;
  traits.chain = kGlyphRefChain;
  // Written by hand, so it must be kept equal to the number of groups in kGlyphRefChain.
  traits.chainLength = 1;
  traits.cascade = true;
  return RunReader(state, traits);
}
