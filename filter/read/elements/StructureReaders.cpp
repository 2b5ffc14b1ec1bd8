/*
 * Reads the attributes of the elements that organise a drawing, and of images, masks and style
 * sheets, into their records. ReadWith ties the steps together: it begins the record, lets
 * `prepare` set defaults and point the state's places into it, then runs the shared reader with
 * the element's traits. The hooks in those traits answer kNotMine for names they do not know and
 * note the ones they took in the state's masks, which some readers test afterwards. The svg hook
 * also stores the version in the context, where later xlink and zoomAndPan handling finds it.
 * Lenient reading adds its own branches to several hooks.
 */
#include "read/elements/StructureReaders.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "Ascii.h"
#include "Utf.h"
#include "grammar/Base64.h"
#include "grammar/Values.h"
#include "read/ReaderProtocol.h"
#include "read/Reading.h"
#include "read/css/StyleSheet.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil/StructureReaders";

using AdvXMLParser::Element;

// SetKeyword yields the index of the matching word, so the order of these tables fixes the numbers
// in the records: "magnify" is 1 here and "objectBoundingBox" is 1 in the units table, which are
// the defaults the svg and mask readers set.
const char* const kZoomAndPanKeywords[] = {"disable", "magnify", "zoom"};
const char* const kScriptTypeKeywords[] = {"text/ecmascript"};
const char* const kStyleTypeKeywords[] = {"text/css"};
const char* const kPreserveKeywords[] = {"preserve"};
const char* const kUnitsKeywords[] = {"userSpaceOnUse", "objectBoundingBox"};

constexpr AspectRatioValue kMidMeet = {5, kMeet};
constexpr LengthValue kZeroPx = {kUnitPx, 0.0, 0, 0};

// Replaces the full chain for images: no fill and stroke, font or text groups, but the color
// profile and viewport ones.
const PropertyGroup kImageChain[] = {kGroupEvents, kGroupColor, kGroupGraphics, kGroupColorProfile,
                                     kGroupViewport};
const PropertyGroup kClipPathChain[] = {kGroupColor,    kGroupFillStroke, kGroupFont,
                                        kGroupGraphics, kGroupText,       kGroupWritingMode};

bool IsOneOf(const char* name, const char* a, const char* b) {
  return std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0;
}

// Traits shared by most structure readers: every xml: name, class and style saved for the
// cascade, the full chain.
constexpr ReaderTraits FullTraits(const char* elementName) {
  return DrawableTraits(elementName, kFullChain);
}

// Begins the record, sets it up with `prepare` and runs the reader.
template <class R, class Prepare>
[[nodiscard]] std::int32_t ReadWith(ParseContext* ctx, const Element* element, std::int32_t type,
                                    const ReaderTraits& traits, ReaderState& state,
                                    Prepare prepare) {
  // `prepare` has to run between the two calls: after BeginRecord because it writes into the new
  // record, and before RunReader so that attributes overwrite its defaults and not the reverse.
  // When BeginRecord fails, `prepare` is skipped, which is why readers that go on after this call
  // test state.begun before touching the record.
  std::int32_t result = BeginRecord(ctx, element, type, traits.blockStart, &state);
  if (result != SUCCESS) return result;
  prepare(RecordOf<R>(state));
  return RunReader(state, traits);
}

// ---- svg ----

[[nodiscard]] std::int32_t SvgFirst(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<SvgRecord>(state);
  if (EqualsIgnoringCase(name, "xmlns")) return SUCCESS;
  if (StartsWith(name, "xmlns:")) {
    // "xmlns:" has 6 characters. Declarations of prefixes other than xlink are accepted without
    // being stored.
    if (!EqualsIgnoringCase(name + 6, "xlink")) return SUCCESS;
    return Once(1u << 1, &state.prefixMask,
                [&] { return CopyString(value, true, &record.xmlnsXlink); });
  }
  static const char* const kIgnored[] = {"i:", "d1p1:", "title"};
  if (StartsWithAny(name, kIgnored)) return SUCCESS;
  if (StartsWith(name, "xlink:")) {
    // The bare name after "xlink:" goes to the shared setter. Unlike in ImagePrefixes, a name it
    // does not handle has no second chance here and counts as unknown.
    std::int32_t result =
        SetXLink(name + 6, value, state.ctx->svgVersion, &record.xlink, &state.xlinkMask);
    return result == ERROR_NOT_HANDLED ? UnknownAttributeResult(name) : result;
  }
  return kNotMine;
}

[[nodiscard]] std::int32_t SvgOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<SvgRecord>(state);
  ParseContext* ctx = state.ctx;
  if (EqualsIgnoringCase(name, "version"))
    return Once(1u << 4, &state.ownMask, [&] {
      NumberValue version{};
      std::int32_t result = ParseNumberPercent(value, &version);
      // The version is kept in the context and not in the record, so it is in force for the
      // attributes and elements read after it.
      if (result == SUCCESS) ctx->svgVersion = version.value;
      return result;
    });
  const NamedLength lengths[] = {
      {"x", &record.x}, {"y", &record.y}, {"width", &record.width}, {"height", &record.height}};
  std::int32_t result = ReadNamedLength(state, name, value, lengths);
  if (result != kNotMine) return result;
  // The view box and aspect ratio take their bits from 5 on. The four lengths have 0 to 3 and
  // version has 4, so zoomAndPan continues at 7; a new attribute needs a free bit of its own.
  result =
      ReadViewBoxAndAspect(state, name, value, 5, &record.viewBox, &record.preserveAspectRatio);
  if (result != kNotMine) return result;
  if (EqualsIgnoringCase(name, "zoomAndPan"))
    return Once(1u << 7, &state.ownMask, [&] {
      // The keyword goes to a local first, so a "zoom" refused for version 1.1 leaves the record's
      // default untouched.
      std::int32_t zoom = 0;
      std::int32_t found = SetKeyword(value, kZoomAndPanKeywords, &zoom);
      if (found != SUCCESS) return found;
      if (zoom == kZoomAndPanZoom && ctx->svgVersion == 1.1) return ERROR_BAD_VALUE;
      record.zoomAndPan = zoom;
      return SUCCESS;
    });
  if (std::strcmp(name, "contentScriptType") == 0)
    return Once(1u << 8, &state.ownMask,
                [&] { return SetKeyword(value, kScriptTypeKeywords, &record.contentScriptType); });
  if (std::strcmp(name, "contentStyleType") == 0)
    return Once(1u << 9, &state.ownMask,
                [&] { return SetKeyword(value, kStyleTypeKeywords, &record.contentStyleType); });
  return kNotMine;
}

// A data URL without ";base64": its payload is the text after the first ",", with percent
// escapes, as browsers read SVG drawings embedded as "data:image/svg+xml,%3Csvg...".
bool IsPlainDataUrl(const char* value) {
  const std::string_view text(value);
  if (!ascii::StartsWithIgnoringCase(text, "data:")) return false;
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  // Only the part before the first comma is searched, so a payload that happens to contain
  // ";base64" does not matter. "data:image/svg+xml,%3Csvg" has no parameter and is plain; in
  // "data:image/png;base64,AAAA" the text after ";" starts with "base64", so it is not.
  const std::string_view media = text.substr(0, comma);
  for (std::size_t at = media.find(';'); at != std::string_view::npos; at = media.find(';', at + 1))
    if (ascii::StartsWithIgnoringCase(media.substr(at + 1), "base64")) return false;
  return true;
}

// Lenient reading: stores the percent-decoded payload of a plain data URL as the image's data.
[[nodiscard]] std::int32_t SetPlainImageData(const char* value, ImageReference* image) {
  // Relies on IsPlainDataUrl having found a comma; without one, strchr would return null.
  const char* payload = std::strchr(value, ',') + 1;
  const std::size_t length = std::strlen(payload);
  // dataLength is a 32-bit signed field, so longer payloads are refused before anything is
  // allocated.
  if (length >= static_cast<std::size_t>(INT32_MAX)) return ERROR_NO_MEMORY;
  // Decoding never lengthens the text, so the payload's length is enough. The extra byte keeps the
  // request above zero for an empty payload.
  auto* data = static_cast<std::uint8_t*>(SVG_ALLOC(length + 1, 1));
  if (!data) return ERROR_NO_MEMORY;
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // The text ends in a NUL, which is no hex digit: an escape cut short stays as written.
    const int high = payload[i] == '%' ? ascii::HexDigitValue(payload[i + 1]) : -1;
    // The second digit is looked at only when the first was one, so a "%" at the very end does not
    // read past the NUL. "%3C" gives 3 and 12, hence 3 * 16 + 12 = 60, which is "<", and the index
    // skips both digits.
    const int low = high >= 0 ? ascii::HexDigitValue(payload[i + 2]) : -1;
    if (low >= 0) {
      data[n++] = static_cast<std::uint8_t>(high * 16 + low);
      i += 2;
    } else {
      data[n++] = static_cast<std::uint8_t>(payload[i]);
    }
  }
  // The old data goes only once the new buffer is complete, so a failure above leaves the image as
  // it was.
  SVG_FREE(image->data);
  image->data = data;
  image->dataLength = static_cast<std::int32_t>(n);
  return SUCCESS;
}

// ---- image ----

[[nodiscard]] std::int32_t SetImageHref(ReaderState& state, const char* value,
                                        ImageReference* image) {
  // Plain data URLs must be caught before SetImageReference, which would cut them at the first ","
  // or ";" and keep just "data:image/svg+xml" of such a value.
  if (IsLenient(state.ctx) && IsPlainDataUrl(value)) return SetPlainImageData(value, image);
  return SetImageReference(value, image);
}

// Lenient reading: a plain href, which replaces an xlink:href read before it.
[[nodiscard]] std::int32_t ImagePlainHref(ReaderState& state, const char* value,
                                          ImageReference* image) {
  return Once(kSeenPlainHref, &state.prefixMask, [&] {
    // The general bit is set too, because ReadImageElement tests only that one to see whether the
    // image has a source.
    state.prefixMask |= kSeenHref;
    // SetImageHref fills either the reference or the data and leaves the other alone. Both are
    // cleared first, so that nothing of an earlier xlink:href remains beside the new source.
    FreeString(&image->reference);
    SVG_FREE(image->data);
    image->data = nullptr;
    image->dataLength = 0;
    return SetImageHref(state, value, image);
  });
}

[[nodiscard]] std::int32_t ImagePrefixes(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<ImageRecord>(state);
  if (IsPlainHref(state, name)) return ImagePlainHref(state, value, &record.image);
  if (StartsWith(name, "xlink:")) {
    const char* rest = name + 6;
    std::int32_t result =
        SetXLink(rest, value, state.ctx->svgVersion, &record.xlink, &state.xlinkMask);
    // The shared setter goes first; only a name it does not handle can be the href, which needs
    // the image's own treatment.
    if (result != ERROR_NOT_HANDLED) return result;
    if (!EqualsIgnoringCase(rest, "href")) return UnknownAttributeResult(name);
    // A plain href wins in either order: it replaces an xlink:href read earlier, and its bit makes
    // a later one be skipped.
    if (state.prefixMask & kSeenPlainHref) return SUCCESS;
    return Once(kSeenHref, &state.prefixMask,
                [&] { return SetImageHref(state, value, &record.image); });
  }
  return ReadLinkPrefixes(state, name, value, &record.xlink, nullptr, &record.xmlnsXlink);
}

// Surrounding blanks and letter case do not matter, so " Auto " counts.
bool IsAuto(const char* value) { return ascii::EqualsIgnoringCase(TrimmedView(value), "auto"); }

[[nodiscard]] std::int32_t ImageOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<ImageRecord>(state);
  const bool width = std::strcmp(name, "width") == 0;
  // "auto" is taken before the lengths are tried. It uses bits 2 and 3, the places of width and
  // height in the table below, so both spellings count as the same attribute for Once and OwnSeen.
  if (IsLenient(state.ctx) && (width || std::strcmp(name, "height") == 0) && IsAuto(value))
    return Once(1u << (width ? 2 : 3), &state.ownMask, [&] {
      record.autoSize |= width ? kImageAutoWidth : kImageAutoHeight;
      return SUCCESS;
    });
  const NamedLength lengths[] = {
      {"x", &record.x}, {"y", &record.y}, {"width", &record.width}, {"height", &record.height}};
  std::int32_t result = ReadNamedLength(state, name, value, lengths);
  if (result != kNotMine) return result;
  if (std::strcmp(name, "preserveAspectRatio") == 0)
    return Once(1u << 4, &state.ownMask,
                [&] { return ParseAspectRatio(value, &record.preserveAspectRatio); });
  return kNotMine;
}

// Splits `value` into the tokens between runs of "," and ";".
struct TokenCursor {
  const char* at;
  // Hands out the next token, which points into the original text and is not terminated, so
  // callers must use the length. Runs of separators give no empty tokens: "a;,b" yields "a" and
  // "b", and an empty value yields none.
  bool Next(const char** start, std::size_t* length) {
    while (*at == ',' || *at == ';') ++at;
    if (*at == '\0') return false;
    *start = at;
    while (*at && *at != ',' && *at != ';') ++at;
    *length = static_cast<std::size_t>(at - *start);
    return true;
  }
};

[[nodiscard]] std::int32_t DecodeImageData(const char* text, std::size_t length,
                                           ImageReference* image) {
  // Two bytes beyond the text's length leave room for a short last group.
  std::int32_t room = static_cast<std::int32_t>(length) + 2;
  auto* data = static_cast<std::uint8_t*>(SVG_ALLOC(static_cast<std::size_t>(room), 1));
  if (!data) return ERROR_NO_MEMORY;
  SVG_FREE(image->data);
  image->data = data;
  // `room` carries the buffer's size in and the decoded length out, which is why it becomes
  // dataLength below.
  std::int32_t result = Base64Decode(text, static_cast<std::int32_t>(length), data, &room);
  // After a failed decoding the pointer is null and the length 0, so the two fields always agree
  // and no half-decoded picture is left.
  if (result != SUCCESS) {
    SVG_FREE(image->data);
    image->data = nullptr;
    room = 0;
  }
  image->dataLength = room;
  return result;
}

[[nodiscard]] std::int32_t StoreReferenceText(const char* text, std::size_t length,
                                              ImageReference* image) {
  auto* copy = static_cast<char*>(SVG_ALLOC(length + 1, 1));
  if (!copy) return ERROR_NO_MEMORY;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  // The previous text is freed only after the copy succeeded, so running out of memory leaves the
  // old reference in place.
  FreeString(&image->reference);
  image->reference = copy;
  return SUCCESS;
}

// ---- use, symbol, a ----

[[nodiscard]] std::int32_t UseOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<UseRecord>(state);
  const NamedLength lengths[] = {
      {"x", &record.x}, {"y", &record.y}, {"width", &record.width}, {"height", &record.height}};
  const std::int32_t result = ReadNamedLength(state, name, value, lengths);
  // A use's width and height replace those of the symbol or svg it shows only when given.
  if (result == SUCCESS)
    for (const NamedLength& length : lengths)
      if (std::strcmp(name, length.name) == 0) length.field->given = 1;
  return result;
}

[[nodiscard]] std::int32_t SymbolOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<SymbolRecord>(state);
  // The symbol has no other attributes of its own, so the two bits start at 0.
  return ReadViewBoxAndAspect(state, name, value, 0, &record.viewBox, &record.preserveAspectRatio);
}

[[nodiscard]] std::int32_t AnchorPrefixes(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<AnchorRecord>(state);
  // Works as for images: the plain href replaces a link read before it, and its bit makes a later
  // xlink:href be skipped.
  if (IsPlainHref(state, name))
    return Once(kSeenPlainHref, &state.prefixMask, [&] {
      FreeString(&record.href);
      return CopyString(value, false, &record.href);
    });
  if (std::strcmp(name, "xlink:href") == 0) {
    if (state.prefixMask & kSeenPlainHref) return SUCCESS;
    return CopyString(value, false, &record.href);
  }
  static const char* const kAccepted[] = {"xlink:type", "xlink:actuate", "xlink:show",
                                          "xmlns:xlink"};
  // These names are valid on a link but nothing is stored for them; any other name with the same
  // two prefixes is reported as unknown.
  for (const char* accepted : kAccepted)
    if (std::strcmp(name, accepted) == 0) return SUCCESS;
  if (StartsWith(name, "xlink:") || StartsWith(name, "xmlns:")) return UnknownAttributeResult(name);
  return kNotMine;
}

// ---- style, clipPath ----

[[nodiscard]] std::int32_t StyleFirst(ReaderState& state, const char* name, const char* value) {
  // xml:space is handled here because ReadStyleElement leaves only xml:base to the shared code.
  // The one keyword accepted is "preserve".
  if (!StartsWith(name, "xml:") || !EqualsIgnoringCase(name + 4, "space")) return kNotMine;
  auto& record = RecordOf<StyleRecord>(state);
  return Once(kSeenXmlSpace, &state.xmlMask,
              [&] { return SetKeyword(value, kPreserveKeywords, &record.xmlSpace); });
}

// The type of a style element under lenient reading, as browsers take it: "text/css" with
// parameters, or an empty type, is CSS; a sheet in another language is not read.
constexpr std::int32_t kStyleNotCss = 1;
// Succeeds in every case; the result shows in `type` alone, where a nonzero value makes
// ReadStyleElement pass over the sheet.
std::int32_t SetStyleTypeLeniently(ReaderState& state, const char* value, std::int32_t* type) {
  const char* end = std::strchr(value, ';');
  std::size_t length = end ? static_cast<std::size_t>(end - value) : std::strlen(value);
  char media[32] = {};
  // The array starts zeroed and takes at most 31 characters, so it stays terminated. A longer type
  // cannot be "text/css" and is not copied. For "text/css; charset=utf-8" the length is 8 and only
  // "text/css" is compared.
  if (length < sizeof media) std::memcpy(media, value, length);
  std::int32_t index = 0;
  // strspn stops at the first character that is not blank, so it equals the length only when
  // everything before the ";" or the end is blank, which includes an empty value.
  const bool blank = std::strspn(value, " \t\r\n") == length;
  if (blank ||
      (length < sizeof media && SetKeyword(media, kStyleTypeKeywords, &index) == SUCCESS)) {
    *type = 0;
    return SUCCESS;
  }
  *type = kStyleNotCss;
  WarnAboutCurrent(state.ctx, "type", value, ERROR_BAD_VALUE, "style sheet of another language");
  return SUCCESS;
}

[[nodiscard]] std::int32_t StyleOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<StyleRecord>(state);
  if (std::strcmp(name, "type") == 0)
    return Once(1u << 0, &state.ownMask, [&] {
      std::int32_t result = SetKeyword(value, kStyleTypeKeywords, &record.type);
      // The exact keyword is tried first; the lenient rules apply only to what it refused, so a
      // plain "text/css" gives no warning.
      if (result != SUCCESS && IsLenient(state.ctx))
        result = SetStyleTypeLeniently(state, value, &record.type);
      return result;
    });
  if (std::strcmp(name, "media") == 0)
    return Once(1u << 1, &state.ownMask, [&] { return ParseMediaList(value, &record.mediaFlags); });
  return kNotMine;
}

// The refusal of a style element that does not say which style language it holds; lenient
// reading takes it as CSS, as browsers do.
[[nodiscard]] std::int32_t StyleWithoutTypeResult(ParseContext* ctx, std::int32_t result) {
  return IsLenient(ctx) ? result : WithRequired(result, false);
}

// Appends character data to a sheet with its character references ("&#62;", "&#x3E;", which the
// XML reader leaves in the text) replaced by their characters.
void AppendDecodedText(std::string_view text, AdvXMLParser::String* sheet) {
  // For "a&#62;b" the first round copies "a", finds the reference at 1 and its semicolon at 5,
  // appends ">" and goes on at 6; the second round finds no "&#" and leaves "b" to the last line.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find("&#", at);
    if (amp == std::string_view::npos) break;
    sheet->append(text.substr(at, amp - at));
    const std::size_t semicolon = text.find(';', amp);
    // Only a lower-case "x" marks a hexadecimal reference, as in XML; "&#X3E;" has no valid digit
    // after the "#" and stays as text.
    const bool hex = amp + 2 < text.size() && text[amp + 2] == 'x';
    const std::size_t digits = amp + (hex ? 3 : 2);
    char32_t code = 0;
    // At most 8 digits are taken, so the sum cannot overflow 32 bits: eight hexadecimal digits
    // reach 0xFFFFFFFF at most. An empty reference such as "&#;" fails the test that the semicolon
    // lies beyond the first digit's place.
    bool valid =
        semicolon != std::string_view::npos && semicolon > digits && semicolon - digits <= 8;
    for (std::size_t i = digits; valid && i < semicolon; ++i) {
      const int digit =
          hex ? ascii::HexDigitValue(text[i]) : (ascii::IsDigit(text[i]) ? text[i] - '0' : -1);
      valid = digit >= 0;
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    // Zero, the surrogate range and values above 0x10FFFF are no characters that UTF-8 could
    // carry.
    valid = valid && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    // An invalid reference stays in the sheet as written. Only its "&#" is copied here, which
    // guarantees progress, and the rest is scanned again as ordinary text, so a valid reference
    // right behind it is still found.
    if (!valid) {
      sheet->append("&#");
      at = amp + 2;
      continue;
    }
    utf::AppendUtf8(code, sheet);
    at = semicolon + 1;
  }
  sheet->append(text.substr(std::min(at, text.size())));
}

// The text an entity reference stands for in a sheet: a predefined entity's character, a
// declared entity's replacement text, or nothing.
void AppendEntityText(const ParseContext* ctx, std::string_view name, AdvXMLParser::String* sheet) {
  static constexpr std::pair<std::string_view, char> kPredefined[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  // The predefined names come first, so a document's own declaration of one of them has no effect
  // here.
  for (const auto& [predefined, character] : kPredefined)
    if (name == predefined) return sheet->push_back(character);
  // Without a document there are no declarations, and the name adds nothing, just as an undeclared
  // one does. Predefined entities work either way.
  if (!ctx->xmlDocument) return;
  if (const AdvXMLParser::String* replacement = ctx->xmlDocument->FindEntity(name))
    AppendDecodedText(*replacement, sheet);
}

// Lenient reading: the sheet is all the text, CDATA sections and comments of the element, in
// order (the specified reading takes a comment that comes first as the sheet, too), the text with
// its character and entity references replaced ("g &gt; rect" is "g > rect").
std::int32_t AddWholeSheetOf(ParseContext* ctx, const Element* element) {
  AdvXMLParser::String sheet;
  // The kind is tested before each cast, since the child is known only as a Node. Kinds without a
  // branch, such as child elements, add nothing. CDATA and comments are appended unchanged,
  // because XML recognises no references inside them.
  for (const AdvXMLParser::Node* child : element->GetChildren()) {
    if (child->IsKind(AdvXMLParser::NodeKind::Text))
      AppendDecodedText(static_cast<const AdvXMLParser::Text*>(child)->GetText(), &sheet);
    else if (child->IsKind(AdvXMLParser::NodeKind::Reference))
      AppendEntityText(ctx, child->GetName(), &sheet);
    else if (child->IsKind(AdvXMLParser::NodeKind::CData))
      sheet.append(static_cast<const AdvXMLParser::CData*>(child)->GetText());
    else if (child->IsKind(AdvXMLParser::NodeKind::Comment))
      sheet.append(static_cast<const AdvXMLParser::Comment*>(child)->GetText());
  }
  return AddStyleSheet(ctx, sheet.c_str());
}

// The sheet of a style element: its first CDATA section when that is not empty, else its first
// text.
[[nodiscard]] std::int32_t AddSheetOf(ParseContext* ctx, const Element* element) {
  if (IsLenient(ctx)) return AddWholeSheetOf(ctx, element);
  const AdvXMLParser::CData* section = element->FirstCData();
  // An empty CDATA section does not count, so the text is used instead.
  if (section && !section->GetText().empty()) return AddStyleSheet(ctx, section->GetText().c_str());
  // The local string keeps the characters alive while AddStyleSheet reads them.
  AdvXMLParser::String text = element->FirstChildText();
  return AddStyleSheet(ctx, text.c_str());
}

[[nodiscard]] std::int32_t ClipPathOwn(ReaderState& state, const char* name, const char* value) {
  if (std::strcmp(name, "clipPathUnits") != 0) return kNotMine;
  auto& record = RecordOf<ClipPathRecord>(state);
  return Once(1u << 0, &state.ownMask,
              [&] { return SetKeyword(value, kUnitsKeywords, &record.clipPathUnits); });
}

// ---- mask (lenient reading only) ----

const char* const kMaskTypeKeywords[] = {"luminance", "alpha"};

[[nodiscard]] std::int32_t MaskOwn(ReaderState& state, const char* name, const char* value) {
  auto& record = RecordOf<MaskRecord>(state);
  if (std::strcmp(name, "maskUnits") == 0)
    return Once(1u << 0, &state.ownMask, [&] {
      const std::int32_t rc = SetKeyword(value, kUnitsKeywords, &record.maskUnits);
      // The flag is set only for an accepted keyword, so a refused one still counts as not given.
      if (rc == SUCCESS) record.given |= kMaskGivenUnits;
      return rc;
    });
  if (std::strcmp(name, "maskContentUnits") == 0)
    return Once(1u << 1, &state.ownMask,
                [&] { return SetKeyword(value, kUnitsKeywords, &record.maskContentUnits); });
  if (std::strcmp(name, "mask-type") == 0)
    return Once(1u << 2, &state.ownMask,
                [&] { return SetKeyword(value, kMaskTypeKeywords, &record.maskType); });
  const NamedLength lengths[] = {
      {"x", &record.x}, {"y", &record.y}, {"width", &record.width}, {"height", &record.height}};
  // The lengths start at bit 3, because 0 to 2 belong to the attributes handled above.
  const std::int32_t rc = ReadNamedLength(state, name, value, lengths, 3);
  if (rc != SUCCESS) return rc;
  // Runs parallel to `lengths`: both use the same index, so an entry added or moved in one has to
  // follow in the other.
  static constexpr std::uint32_t kGiven[] = {kMaskGivenX, kMaskGivenY, kMaskGivenWidth,
                                             kMaskGivenHeight};
  for (std::size_t i = 0; i < std::size(lengths); ++i)
    if (std::strcmp(name, lengths[i].name) == 0) record.given |= kGiven[i];
  return SUCCESS;
}

bool GIgnored(const char* name) {
  // These are prefixes: "r" and "count" match every name that begins with them, whereas "keyfield"
  // and "name" below must match as a whole.
  static const char* const kPrefixes[] = {"i:", "onmouseup", "adobe:", "a:", "r", "count"};
  return StartsWithAny(name, kPrefixes) || IsOneOf(name, "keyfield", "name");
}
bool DefsIgnored(const char* name) { return StartsWith(name, "xmlns:"); }
bool SwitchIgnored(const char* name) { return StartsWith(name, "i:"); }
bool AnchorIgnored(const char* name) { return IsOneOf(name, "keyfield", "name"); }
bool ImageIgnored(const char* name) {
  static const char* const kPrefixes[] = {"a:adobe-blending-mode", "a:adobe-opacity-share"};
  return StartsWithAny(name, kPrefixes);
}

}  // namespace

std::int32_t SetImageReference(const char* value, ImageReference* image) {
  if (!value || !image) return ERROR_INV_PARAMETER;
  TokenCursor cursor{value};
  const char* token = nullptr;
  std::size_t length = 0;
  bool first = true;
  while (cursor.Next(&token, &length)) {
    // The marker must be a whole token and not the first one, so a file that is simply called
    // "base64" remains a reference. "data:image/png;base64,AAAA" splits into "data:image/png",
    // "base64" and "AAAA", and the last is decoded.
    bool isMarker = !first && length == 6 && std::strncmp(token, "base64", 6) == 0;
    first = false;
    if (!isMarker) continue;
    if (!cursor.Next(&token, &length)) return StoreReferenceText("", 0, image);  // no payload
    return DecodeImageData(token, length, image);
  }
  // Without a marker the reference is the text up to the first separator: "pic.png" is kept whole,
  // "pic.png;x" becomes "pic.png", and an empty value is stored as empty text.
  return StoreReferenceText(value, std::strcspn(value, ",;"), image);
}

std::int32_t ReadSvgElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("svg");
  traits.blockStart = BlockStart::kDefaults;
  traits.firstHook = SvgFirst;
  // A transform on an svg is read leniently, as browsers read it; the strict reading knows none.
  traits.transform = IsLenient(ctx);
  traits.ownHook = SvgOwn;
  traits.chain = kDocumentChain;
  // The length has to change together with the chain, as FullTraits set both for the full one.
  traits.chainLength = kDocumentChainLength;
  ReaderState state;
  std::int32_t result =
      ReadWith<SvgRecord>(ctx, element, kElementSvg, traits, state, [&](SvgRecord& record) {
        record.x = record.y = LengthValue{kUnitNone, 0.0, 0, 0};
        record.width = record.height = LengthValue{kUnitNone, 100.0, 1, 0};
        record.preserveAspectRatio = kMidMeet;
        record.zoomAndPan = 1;
        // The same flag goes to the traits and to the places, so the transform has a place to be
        // stored exactly when it is read.
        state.places = CommonPlaces(&record.common, true, traits.transform);
      });
  // The root setting changes only when xml:space was really given, and it is taken over even if a
  // later attribute failed, provided the record was begun.
  if (state.begun && (state.xmlMask & kSeenXmlSpace))
    ctx->rootPreserve = static_cast<std::uint32_t>(RecordOf<SvgRecord>(state).common.xmlSpace);
  return result;
}

std::int32_t ReadGElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("g");
  traits.ignored = GIgnored;
  ReaderState state;
  return ReadWith<GRecord>(ctx, element, kElementG, traits, state, [&](GRecord& record) {
    state.places = CommonPlaces(&record.common, true, true);
  });
}

std::int32_t ReadDefsElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("defs");
  traits.ignored = DefsIgnored;
  ReaderState state;
  // defs and switch have no attributes of their own, so both use ContainerRecord and set no own
  // hook.
  return ReadWith<ContainerRecord>(
      ctx, element, kElementDefs, traits, state,
      [&](ContainerRecord& record) { state.places = CommonPlaces(&record.common, true, true); });
}

std::int32_t ReadSwitchElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("switch");
  traits.ignored = SwitchIgnored;
  ReaderState state;
  return ReadWith<ContainerRecord>(
      ctx, element, kElementSwitch, traits, state,
      [&](ContainerRecord& record) { state.places = CommonPlaces(&record.common, true, true); });
}

namespace {
[[nodiscard]] std::int32_t ReadDescription(ParseContext* ctx, const Element* element,
                                           std::int32_t type, const char* name, StyleUse style) {
  // Built from empty traits instead of FullTraits, so desc and title get no property chain and no
  // hooks, only the three xml: names and the style handling asked for.
  ReaderTraits traits{};
  traits.elementName = name;
  traits.blockStart = BlockStart::kFromParent;
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  traits.style = style;
  // The cascade is tied to the style mode: desc saves its style for it, while title applies its
  // style at once and runs none.
  traits.cascade = style == StyleUse::kSaved;
  ReaderState state;
  return ReadWith<DescriptionRecord>(ctx, element, type, traits, state,
                                     [&](DescriptionRecord& record) {
                                       // This record has no common block that CommonPlaces could
                                       // take, so its three fields are wired up one by one.
                                       state.places.xmlSpace = &record.xmlSpace;
                                       state.places.xmlLang = &record.xmlLang;
                                       state.places.xmlBase = &record.xmlBase;
                                     });
}
}  // namespace

std::int32_t ReadDescElement(ParseContext* ctx, const Element* element) {
  return ReadDescription(ctx, element, kElementDesc, "desc", StyleUse::kSaved);
}

std::int32_t ReadTitleElement(ParseContext* ctx, const Element* element) {
  return ReadDescription(ctx, element, kElementTitle, "title", StyleUse::kImmediate);
}

std::int32_t ReadSymbolElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("symbol");
  // Conditional attributes and transform are switched off both here and in the CommonPlaces call
  // below; the two have to stay in step.
  traits.conditional = false;
  traits.transform = false;
  traits.ownHook = SymbolOwn;
  ReaderState state;
  return ReadWith<SymbolRecord>(ctx, element, kElementSymbol, traits, state,
                                [&](SymbolRecord& record) {
                                  record.preserveAspectRatio = kMidMeet;
                                  state.places = CommonPlaces(&record.common, false, false);
                                });
}

std::int32_t ReadUseElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("use");
  traits.prefixHook = ReadHrefPrefixes<UseRecord>;
  traits.ownHook = UseOwn;
  ReaderState state;
  return ReadWith<UseRecord>(ctx, element, kElementUse, traits, state, [&](UseRecord& record) {
    // A zero width or height here does not tell whether the attribute was there; UseOwn sets
    // `given` on the field for that.
    record.x = record.y = record.width = record.height = kZeroPx;
    state.places = CommonPlaces(&record.common, true, true);
  });
}

std::int32_t ReadImageElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("image");
  traits.ignored = ImageIgnored;
  traits.prefixHook = ImagePrefixes;
  traits.ownHook = ImageOwn;
  traits.chain = kImageChain;
  traits.chainLength = static_cast<std::int32_t>(std::size(kImageChain));
  ReaderState state;
  std::int32_t result =
      ReadWith<ImageRecord>(ctx, element, kElementImage, traits, state, [&](ImageRecord& record) {
        record.x = record.y = kZeroPx;
        record.preserveAspectRatio = kMidMeet;
        state.places = CommonPlaces(&record.common, true, true);
        state.places.idCopy = &record.id;
      });
  // Without a record there is nothing to complete, and RecordOf below must not be used.
  if (!state.begun) return result;
  auto& record = RecordOf<ImageRecord>(state);
  // Lenient reading: an image without a size (or of size auto) takes its picture's.
  if (IsLenient(ctx) && !OwnSeen(state, 2)) record.autoSize |= kImageAutoWidth;
  if (IsLenient(ctx) && !OwnSeen(state, 3)) record.autoSize |= kImageAutoHeight;
  // Lenient reading waives the two sizes but not the source: an image without any href is refused
  // in both modes.
  const bool sized = (OwnSeen(state, 2) && OwnSeen(state, 3)) || IsLenient(ctx);
  return WithRequired(result, (state.prefixMask & kSeenHref) && sized);
}

std::int32_t ReadStyleElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits{};
  traits.elementName = "style";
  traits.firstHook = StyleFirst;
  traits.xmlNames = kXmlBase;
  traits.ownHook = StyleOwn;
  ReaderState state;
  std::int32_t result =
      ReadWith<StyleRecord>(ctx, element, kElementStyle, traits, state,
                            [&](StyleRecord& record) { state.places.xmlBase = &record.xmlBase; });
  // The steps below read the record, which exists only once it was begun.
  if (!state.begun) return result;
  // The sheet is added after the attribute loop because the type decides whether it is read at
  // all. A sheet in another language has type 1, so it is skipped while the element itself still
  // succeeds.
  if (result == SUCCESS && RecordOf<StyleRecord>(state).type == 0)
    result = AddSheetOf(ctx, element);
  // Bit 0 is the type attribute; only when it is missing does the result depend on the reading
  // mode.
  return OwnSeen(state, 0) ? result : StyleWithoutTypeResult(ctx, result);
}

std::int32_t ReadClipPathElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("clipPath");
  traits.ownHook = ClipPathOwn;
  traits.chain = kClipPathChain;
  traits.chainLength = static_cast<std::int32_t>(std::size(kClipPathChain));
  ReaderState state;
  return ReadWith<ClipPathRecord>(
      ctx, element, kElementClipPath, traits, state,
      [&](ClipPathRecord& record) { state.places = CommonPlaces(&record.common, true, true); });
}

std::int32_t ReadMaskElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("mask");
  traits.ownHook = MaskOwn;
  ReaderState state;
  return ReadWith<MaskRecord>(ctx, element, kElementMask, traits, state, [&](MaskRecord& record) {
    // This is "objectBoundingBox" in the units table. The four lengths get no default here; the
    // record's `given` flags tell which of them the document set.
    record.maskUnits = 1;
    state.places = CommonPlaces(&record.common, true, true);
  });
}

std::int32_t ReadAElement(ParseContext* ctx, const Element* element) {
  ReaderTraits traits = FullTraits("a");
  traits.exactNames = true;
  traits.ignored = AnchorIgnored;
  // All attributes specific to this element are taken by the prefix hook, so there is no own hook.
  traits.prefixHook = AnchorPrefixes;
  ReaderState state;
  return ReadWith<AnchorRecord>(ctx, element, kElementA, traits, state, [&](AnchorRecord& record) {
    state.places = CommonPlaces(&record.common, true, true);
  });
}
