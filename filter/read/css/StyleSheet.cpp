// Style sheets, the style attribute and the router from declarations to the property groups.
#include "read/css/StyleSheet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "Ascii.h"
#include "base/Tracked.h"
#include "grammar/MyStrtok.h"
#include "grammar/Values.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"
#include "read/Reading.h"
#include "read/css/Selectors.h"
#include "svg/HostRecords.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/GeneralUtil";
// Stands in for the document's version when a caller passes no context.
constexpr double kDefaultSvgVersion = 1.1;

// ---------------------------------------------------------------------------------------------
// Style sheets

// The sheet without its comments. "/*/" is a whole comment (the opening "*" also closes); an
// unterminated comment runs to the end; a "*/" outside a comment loses its "/".
void RemoveComments(char* text) {
  char* out = text;
  const char* p = text;
  while (*p) {
    if (p[0] == '/' && p[1] == '*') {
      const char* close = std::strstr(p + 1, "*/");
      if (!close) break;
      p = close + 2;
    } else if (p[0] == '*' && p[1] == '/') {
      *out++ = '*';
      p += 2;
    } else {
      *out++ = *p++;
    }
  }
  *out = '\0';
}

// Also takes a rule that AddRule filled only in part: the block was allocated zeroed, so strings
// not yet set are null.
void FreeRule(StyleRule* rule) {
  FreeString(&rule->elementName);
  FreeString(&rule->className);
  FreeString(&rule->declarations);
  SVG_FREE(rule);
}

// Adds one rule with the selector and body given as ranges of the sheet.
[[nodiscard]] std::int32_t AddRule(ParseContext* ctx, const char* selector,
                                   std::size_t selectorLength, const char* body,
                                   std::size_t bodyLength) {
  // Each step below runs only while `rc` is SUCCESS, and both temporary copies are freed on either
  // outcome. The rule enters the list only when complete, so FindStyleRule never meets one without
  // declarations.
  auto* rule = svg::AllocZeroed<StyleRule>(1, __LINE__, kModuleName);
  if (!rule) return ERROR_NO_MEMORY;
  char* bodyText = nullptr;
  char* selectorText = nullptr;
  std::int32_t rc = CopyRange(body, bodyLength, &bodyText);
  if (rc == SUCCESS) rc = CopyTrimmed(bodyText, &rule->declarations);
  if (rc == SUCCESS) rc = CopyRange(selector, selectorLength, &selectorText);
  if (rc == SUCCESS) rc = SplitSelector(selectorText, rule);
  FreeString(&bodyText);
  FreeString(&selectorText);
  if (rc != SUCCESS) {
    FreeRule(rule);
    return rc;
  }
  // New rules go to the front, so the list runs from the last rule to the first. FindStyleRule
  // takes the first hit, and with it the later of two rules with the same selector.
  rule->next = ctx->ruleList;
  ctx->ruleList = rule;
  return SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Lenient style sheets

bool IsCssSpace(char c) { return ascii::IsSpace(c) || c == '\f'; }

const char* SkipCssSpace(const char* p) {
  while (*p && IsCssSpace(*p)) ++p;
  return p;
}

// The "}" that closes the block opened at `open`, or null for a block the sheet does not close.
const char* BlockEnd(const char* open) {
  // `open` must point at the "{" itself, which brings the depth to 1. In "{a{b}c}" the depth goes
  // 1, 2, 1, 0, and the last "}" is returned. Quotes are not looked at, so a brace inside a string
  // counts like any other.
  std::int32_t depth = 0;
  for (const char* p = open; *p; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}' && --depth == 0) return p;
  }
  return nullptr;
}

// After an at-rule starting at `at`: past its ";" or its block; null when it does not end.
const char* SkipAtRule(const char* at) {
  // Whichever of ";" and "{" comes first decides: "@import x;" ends at its semicolon, while
  // "@media print { g { } }" is skipped with its whole block, the rules inside included.
  const char* p = at;
  while (*p && *p != ';' && *p != '{') ++p;
  if (*p == ';') return p + 1;
  if (*p != '{') return nullptr;
  const char* end = BlockEnd(p);
  return end ? end + 1 : nullptr;
}

// The result is a view into the caller's text, not a copy. A range of whitespace only gives an
// empty view.
std::string_view TrimmedView(const char* begin, const char* end) {
  while (begin < end && IsCssSpace(*begin)) ++begin;
  while (end > begin && IsCssSpace(end[-1])) --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The rules of one "selectors { body }" statement, one per selector of the list, kept with their
// selectors in the reading state. Throws std::bad_alloc.
std::int32_t AddRuleGroup(ParseContext* ctx, std::string_view selectors, std::string_view body) {
  const std::string_view declarations = TrimmedView(body.data(), body.data() + body.size());
  // A rule without declarations could change nothing, so it is dropped without a warning, before
  // its selectors are looked at.
  if (declarations.empty()) return SUCCESS;
  const bool important = body.find('!') != std::string_view::npos;
  // BlockEnd pairs the braces, so a body can contain further blocks. Their contents are not
  // declarations of this rule, and the whole statement is left out instead of being split at the
  // wrong semicolons.
  if (body.find('{') != std::string_view::npos) {
    WarnAboutCurrent(ctx, selectors, {}, ERROR_BAD_VALUE, "style rule with a nested block skipped");
    return SUCCESS;
  }
  std::size_t at = 0;
  // The test is <= because the piece after the last comma may be empty. For "a,b" the pieces start
  // at 0 and 2, and then `at` becomes 4, past the size of 3. For "a," the second piece starts at
  // 2, is empty and is skipped.
  while (at <= selectors.size()) {
    std::size_t comma = selectors.find(',', at);
    if (comma == std::string_view::npos) comma = selectors.size();
    const char* piece = selectors.data() + at;
    std::string_view selector = TrimmedView(piece, selectors.data() + comma);
    at = comma + 1;
    if (selector.empty()) continue;
    // Each selector of the list becomes a rule of its own with its own copy of the declarations,
    // since "g, #a" needs two different specificities in the cascade.
    css::SheetRule rule{{}, AdvXMLParser::String(declarations), important};
    // Only the selector that cannot be read is lost; the others of the same list still get their
    // rules.
    if (const char* reason = css::ParseSelector(selector, &rule.selector)) {
      WarnAboutCurrent(ctx, selector, {}, ERROR_BAD_VALUE, reason);
      continue;
    }
    // The list is chosen by who supplied the sheet. MatchingSheetRules goes through the document's
    // list before the user's, which is how user rules come later in source order whenever they
    // were read.
    ReadingState& reading = *ctx->reading;
    (reading.readingUserSheet ? reading.userRules : reading.sheetRules).push_back(std::move(rule));
  }
  if (important) ctx->reading->importantRules = true;
  return SUCCESS;
}

std::int32_t AddStatementsLeniently(ParseContext* ctx, char* sheet) {
  // Comments have to go first, since braces, semicolons or an "@" inside one would mislead the
  // scanning below.
  RemoveComments(sheet);
  const char* p = sheet;
  for (;;) {
    p = SkipCssSpace(p);
    // The marks that hide a sheet inside an HTML comment are stepped over one at a time, and what
    // stands between them is read as normal rules.
    if (std::strncmp(p, "<!--", 4) == 0 || std::strncmp(p, "-->", 3) == 0) {
      p += *p == '<' ? 4 : 3;
      continue;
    }
    if (!*p) return SUCCESS;
    if (*p == '@') {
      // The at-rule's name is kept for the warning; "@media print {" reports "@media".
      const char* name = p;
      while (*p && !IsCssSpace(*p) && *p != ';' && *p != '{') ++p;
      WarnAboutCurrent(ctx, std::string_view(name, static_cast<std::size_t>(p - name)), {},
                       ERROR_BAD_VALUE, "style sheet at-rule skipped");
      // The scan starts again at the name, which holds neither ";" nor "{", so it finds the same
      // end. A null result means that the at-rule runs to the end of the sheet and nothing is left
      // to read.
      p = SkipAtRule(name);
      if (!p) return SUCCESS;
      continue;
    }
    // Everything from here to the "{" is the selector list. BlockEnd then finds the matching "}",
    // so a nested block cannot end the rule early.
    const char* open = std::strchr(p, '{');
    const char* close = open ? BlockEnd(open) : nullptr;
    if (!close) return SUCCESS;  // an unfinished rule is dropped
    std::int32_t rc =
        AddRuleGroup(ctx, std::string_view(p, static_cast<std::size_t>(open - p)),
                     std::string_view(open + 1, static_cast<std::size_t>(close - open - 1)));
    if (rc != SUCCESS) return rc;
    p = close + 1;
  }
}

// Turns an exception from the tracked strings and lists into a result code, since callers of
// AddStyleSheet test codes. Rules added before memory ran out stay in the reading state.
std::int32_t AddStyleSheetLeniently(ParseContext* ctx, char* sheet) {
  try {
    return AddStatementsLeniently(ctx, sheet);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
}

// ---------------------------------------------------------------------------------------------
// Declarations

enum class ValueSpaces {
  kRemoveAll,       // every whitespace character is removed
  kKeepFontFamily,  // spaces stay in font-family values (the style attribute)
  // As kKeepFontFamily, and whitespace stays in the values of lenient reading's properties of
  // several words (read/DrawingProperties.h)
  kKeepWords,
};

// Removes whitespace from `text` in place; `keep(c)` says which whitespace characters stay.
template <class Keep>
void RemoveWhitespace(char* text, Keep keep) {
  // The text only shrinks, so writing over it while reading is possible. Other characters are kept
  // whatever `keep` says, which is asked about whitespace alone.
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (!ascii::IsSpace(*p) || keep(*p)) *out++ = *p;
  *out = '\0';
}

// Splits one declaration in place into its name and value (see ValueSpaces). The values of
// stroke-dasharray keep their whitespace, which separates the dashes.
void SplitDeclaration(char* declaration, ValueSpaces spaces, char** name, char** value) {
  char* colon = std::strchr(declaration, ':');
  // Without a colon the value is the empty string at the terminator, not null. ApplyStyleText
  // recognizes an entity reference by that empty value.
  char* rest = colon ? colon + 1 : declaration + std::strlen(declaration);
  // The colon must become the terminator before whitespace is removed, or the first call would run
  // on into the value.
  if (colon) *colon = '\0';
  RemoveWhitespace(declaration, [](char) { return false; });
  // The names are compared after their whitespace is gone, so "font-family : Arial" is recognized
  // too. How the value is treated depends on this, which is why the name is handled first.
  bool fontFamily = ascii::EqualsIgnoringCase(declaration, "font-family");
  bool dashArray = ascii::EqualsIgnoringCase(declaration, "stroke-dasharray") ||
                   (spaces == ValueSpaces::kKeepWords &&
                    (ascii::EqualsIgnoringCase(declaration, "paint-order") ||
                     ascii::EqualsIgnoringCase(declaration, "transform-origin")));
  // "fill: # f00" ends as "#f00", whereas a font-family value keeps its spaces, the one after the
  // colon included, unless the caller asked for kRemoveAll. Tabs and line breaks go even there.
  // Only the properties gathered in `dashArray` keep whitespace of every kind.
  RemoveWhitespace(rest, [&](char c) {
    if (dashArray) return true;
    return c == ' ' && fontFamily && spaces != ValueSpaces::kRemoveAll;
  });
  *name = declaration;
  *value = rest;
}

// The next declaration of the current tokenization, with the whitespace at its start skipped;
// null at the end. Empty declarations are skipped.
char* NextDeclaration(char* text) {
  // A text starts a tokenization and null continues the current one. The position lives in
  // MyStrtok, not in the caller, so the loops that use this must nest strictly.
  for (char* token = MyStrtok(text, ";"); token; token = MyStrtok(nullptr, ";")) {
    while (ascii::IsSpace(*token)) ++token;
    // A token of whitespace only, as between the semicolons of "a:1; ;b:2", has become empty by
    // now and is passed over.
    if (*token) return token;
  }
  return nullptr;
}

[[nodiscard]] std::int32_t ApplyEntityReference(ParseContext* ctx, const char* entityName,
                                                PresentationBlock* block) {
  // Without a document to look in, or with a name it does not know, the reference has no effect
  // and is no error.
  if (!ctx || !ctx->xmlDocument) return SUCCESS;
  AdvXMLParser::String replacement;
  if (!ctx->xmlDocument->LookupEntity(std::string_view(entityName), replacement)) return SUCCESS;
  // The replacement is a local string, which is enough because ApplyDeclarations splits its own
  // copy. That function does not expand references, so the nesting ends after one level.
  return ApplyDeclarations(ctx, replacement.c_str(), block);
}

// ---------------------------------------------------------------------------------------------
// The router

// The router's tables are written in lower case and in groups that belong together; they are
// sorted at compile time (ASCII case ignored) so that a name is found by binary search.
constexpr bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::lexicographical_compare(a, b, std::ranges::less{}, ascii::ToLower,
                                              ascii::ToLower);
}

template <class T, std::size_t N, class Name>
constexpr std::array<T, N> SortedIgnoringCase(const T (&items)[N], Name name) {
  // The tables are constant arrays, so a copy is sorted. It happens at compile time, and the lists
  // in the source can stay grouped by subject.
  std::array<T, N> sorted{};
  std::ranges::copy(items, sorted.begin());
  std::ranges::sort(sorted, LessIgnoringCase, name);
  return sorted;
}

// True when every name is in lower case and no two are equal ignoring case.
template <class Table, class Name>
constexpr bool IsLowerCaseNameTable(const Table& table, Name name) {
  const auto lower = [&](const auto& item) {
    return std::ranges::none_of(std::invoke(name, item), ascii::IsUpper);
  };
  // adjacent_find stops at the first pair of neighbours of which the left one is not smaller. That
  // catches a name listed twice, which sorting has placed side by side, as well as a table that is
  // not sorted.
  const auto notBefore = [](std::string_view a, std::string_view b) {
    return !LessIgnoringCase(a, b);
  };
  return std::ranges::all_of(table, lower) &&
         std::ranges::adjacent_find(table, notBefore, name) == std::ranges::end(table);
}

// The entry of `table` (sorted by SortedIgnoringCase) whose name equals `text` ignoring ASCII
// case, or null.
template <class Table, class Name>
auto FindIgnoringCase(const Table& table, std::string_view text, Name name)
    -> decltype(std::ranges::data(table)) {
  // lower_bound gives the first entry that is not smaller than `text`, which need not be equal.
  // "fill-x" lands on "font-family", and the second comparison then turns the result into null.
  const auto found = std::ranges::lower_bound(table, text, LessIgnoringCase, name);
  if (found == std::ranges::end(table) || LessIgnoringCase(text, std::invoke(name, *found)))
    return nullptr;
  return &*found;
}

// The group that stores a property, and the name the group knows it by (a literal, so its data
// ends in a zero).
struct RoutedProperty {
  std::string_view name;
  PropertyGroup group;
};

constexpr RoutedProperty kRoutedProperties[] = {
    {"font-family", kGroupFont},
    {"font-size", kGroupFont},
    {"font-size-adjust", kGroupFont},
    {"font-stretch", kGroupFont},
    {"font-style", kGroupFont},
    {"font-variant", kGroupFont},
    {"font-weight", kGroupFont},
    {"direction", kGroupText},
    {"letter-spacing", kGroupText},
    {"text-decoration", kGroupText},
    {"unicode-bidi", kGroupText},
    {"word-spacing", kGroupText},
    {"fill", kGroupFillStroke},
    {"stroke", kGroupFillStroke},
    {"stop-color", kGroupGradient},
    {"display", kGroupGraphics},
    {"visibility", kGroupGraphics},
    {"clip-path", kGroupGraphics},
    {"stop-opacity", kGroupGradient},
    {"color-interpolation", kGroupColor},
    {"color-profile", kGroupColorProfile},
    {"color-rendering", kGroupColor},
    {"fill-opacity", kGroupFillStroke},
    {"fill-rule", kGroupFillStroke},
    {"image-rendering", kGroupGraphics},
    {"marker", kGroupMarkers},
    {"marker-start", kGroupMarkers},
    {"marker-mid", kGroupMarkers},
    {"marker-end", kGroupMarkers},
    {"shape-rendering", kGroupGraphics},
    {"stroke-dasharray", kGroupFillStroke},
    {"stroke-dashoffset", kGroupFillStroke},
    {"stroke-linecap", kGroupFillStroke},
    {"stroke-linejoin", kGroupFillStroke},
    {"stroke-miterlimit", kGroupFillStroke},
    {"stroke-opacity", kGroupFillStroke},
    {"stroke-width", kGroupFillStroke},
    {"text-rendering", kGroupGraphics},
    {"alignment-baseline", kGroupText},
    {"baseline-shift", kGroupText},
    {"dominant-baseline", kGroupText},
    {"glyph-orientation-horizontal", kGroupText},
    {"glyph-orientation-vertical", kGroupText},
    {"kerning", kGroupText},
    {"text-anchor", kGroupText},
    {"writing-mode", kGroupWritingMode},
    {"color-interpolation-filters", kGroupColorInterpolationFilters},  // SVG 1.1 only
};
constexpr auto kRoutedByName = SortedIgnoringCase(kRoutedProperties, &RoutedProperty::name);
static_assert(IsLowerCaseNameTable(kRoutedByName, &RoutedProperty::name),
              "each property routed once");

// Properties that are accepted and change nothing: those of other SVG features this reader does
// not draw, the CSS2 box, table, list, paging, generated-content, aural and outline properties,
// and font descriptors.
constexpr std::string_view kIgnoredProperties[] = {"clip",
                                                   "flood-color",
                                                   "lighting-color",
                                                   "cursor",
                                                   "overflow",
                                                   "clip-rule",
                                                   "mask",
                                                   "opacity",
                                                   "enable-background",
                                                   "filter",
                                                   "flood-opacity",
                                                   "pointer-events",
                                                   "margin-top",
                                                   "margin-right",
                                                   "margin-bottom",
                                                   "margin-left",
                                                   "padding-top",
                                                   "padding-right",
                                                   "padding-bottom",
                                                   "padding-left",
                                                   "border-top-width",
                                                   "border-right-width",
                                                   "border-bottom-width",
                                                   "border-left-width",
                                                   "border-top-color",
                                                   "border-right-color",
                                                   "border-bottom-color",
                                                   "border-left-color",
                                                   "border-top-style",
                                                   "border-right-style",
                                                   "border-bottom-style",
                                                   "border-left-style",
                                                   "border-top",
                                                   "border-bottom",
                                                   "border-right",
                                                   "border-left",
                                                   "position",
                                                   "float",
                                                   "clear",
                                                   "z-index",
                                                   "min-width",
                                                   "max-width",
                                                   "min-height",
                                                   "max-height",
                                                   "line-height",
                                                   "vertical-align",
                                                   "content",
                                                   "quotes",
                                                   "counter-reset",
                                                   "counter-increment",
                                                   "marker-offset",
                                                   "list-style-type",
                                                   "list-style-image",
                                                   "list-style-position",
                                                   "list-style",
                                                   "size",
                                                   "marks",
                                                   "page-break-before",
                                                   "page-break-after",
                                                   "page-break-inside",
                                                   "page",
                                                   "orphans",
                                                   "widows",
                                                   "background-color",
                                                   "background-image",
                                                   "background-repeat",
                                                   "background-attachment",
                                                   "background-position",
                                                   "background",
                                                   "text-indent",
                                                   "text-align",
                                                   "text-shadow",
                                                   "text-transform",
                                                   "white-space",
                                                   "caption-side",
                                                   "table-layout",
                                                   "border-collapse",
                                                   "border-spacing",
                                                   "empty-cells",
                                                   "speak-header",
                                                   "outline",
                                                   "outline-width",
                                                   "outline-style",
                                                   "outline-color",
                                                   "volume",
                                                   "speak",
                                                   "pause-before",
                                                   "pause-after",
                                                   "pause",
                                                   "cue-before",
                                                   "cue-after",
                                                   "cue",
                                                   "play-during",
                                                   "azimuth",
                                                   "elevation",
                                                   "speech-rate",
                                                   "voice-family",
                                                   "pitch",
                                                   "pitch-range",
                                                   "stress",
                                                   "richness",
                                                   "speak-punctuation",
                                                   "speak-numeral",
                                                   "definition-src",
                                                   "baseline",
                                                   "centerline",
                                                   "mathline",
                                                   "topline",
                                                   "adobe-font-script"};
constexpr auto kIgnoredByName = SortedIgnoringCase(kIgnoredProperties, std::identity{});
static_assert(IsLowerCaseNameTable(kIgnoredByName, std::identity{}), "each property ignored once");

// Set when the last declaration refused named a property this reader does not know.
thread_local bool unknownProperty = false;

// The answer to a property name this reader does not know. Unknown properties are refused here,
// and only here.
[[nodiscard]] std::int32_t UnknownStyleProperty(const char* /*name*/) {
  unknownProperty = true;
  return ERROR_NOT_HANDLED;
}

const char* DeclarationRefusalReason(std::int32_t rc, const char* value) {
  // Asking for the reason also lowers the flag, so the answer for one refusal can be fetched only
  // once.
  if (unknownProperty) {
    unknownProperty = false;
    return "unknown style property";
  }
  return DescribeValueRefusal(rc, value);
}

// Takes "!important" (any case, after whitespace removal) off the end of `value`.
bool TakeImportant(char* value) {
  static constexpr std::string_view kImportant = "!important";
  const std::size_t length = std::strlen(value);
  // A shorter value cannot end in the mark, and `mark` below would point before its start.
  if (length < kImportant.size()) return false;
  // "red ! IMPORTANT" arrives here as "red!IMPORTANT", 13 characters long. The mark has 10, so the
  // comparison starts at 3, and the value is cut to "red".
  char* mark = value + length - kImportant.size();
  for (std::size_t i = 0; i < kImportant.size(); ++i)
    if (ascii::ToLower(mark[i]) != kImportant[i]) return false;
  *mark = '\0';
  return true;
}

// kAll applies every declaration, with its mark taken off. kImportantOnly goes through the same
// text again later and applies just the marked ones, so that they end up on top of what other
// rules and the style attribute have set since.
enum class DeclarationPass { kAll, kImportantOnly };

// One declaration under lenient reading.
std::int32_t ApplyLeniently(ParseContext* ctx, PresentationBlock* block, const char* name,
                            char* value, double version, DeclarationPass pass) {
  // The mark comes off before anything else, in both passes, so that the setters below see the
  // bare value.
  const bool important = TakeImportant(value);
  if (pass == DeclarationPass::kImportantOnly && !important) return SUCCESS;
  // The value gets up to three tries: the lenient setter, then the strict property, then the
  // lenient fallback. For the first two, SUCCESS and ERROR_NO_MEMORY are final, and any other
  // result passes the value on.
  const std::int32_t first = SetLenientValueFirst(block, CurrentParentBlock(ctx), name, value);
  if (first == SUCCESS || first == ERROR_NO_MEMORY) return first;
  const std::int32_t rc = ApplyStyleProperty(block, name, value, version);
  if (rc == SUCCESS || rc == ERROR_NO_MEMORY) return rc;
  if (SetLenientPresentationValue(block, name, value)) return SUCCESS;
  // Fetched in both passes, because this also lowers unknownProperty.
  const char* reason = DeclarationRefusalReason(rc, value);
  // The second pass meets the same declaration again, so a warning there would be a repetition.
  // SUCCESS is returned either way: under lenient reading a refused declaration is ignored and the
  // next one is read.
  if (pass == DeclarationPass::kAll) WarnAboutCurrent(ctx, name, value, rc, reason);
  return SUCCESS;
}

[[nodiscard]] std::int32_t ApplyFontShorthand(PresentationBlock* block, const char* value) {
  std::int32_t index = 0;
  // A system font keyword is stored as its index. Other text is kept in one piece and not spread
  // over font-size, font-family and the rest.
  if (LookupKeyword(value, kSystemFontKeywords, 6, &index) == SUCCESS) {
    block->systemFont = index;
    return SUCCESS;
  }
  return CopyString(value, true, &block->fontText);
}

// top, right, bottom and left.
SpacingValue* PositionField(PresentationBlock* block, const char* name) {
  // Returns the field inside the block to write to; null tells ApplyStyleProperty that the name is
  // none of the four and the search must go on.
  if (ascii::EqualsIgnoringCase(name, "top")) return &block->top;
  if (ascii::EqualsIgnoringCase(name, "right")) return &block->right;
  if (ascii::EqualsIgnoringCase(name, "bottom")) return &block->bottom;
  if (ascii::EqualsIgnoringCase(name, "left")) return &block->left;
  return nullptr;
}
}  // namespace

// -----------------------------------------------------------------------------------------------

std::int32_t AddUserStyleSheet(ParseContext* ctx) {
  if (!ctx || !IsLenient(ctx) || ctx->imageChain) return SUCCESS;
  const FilterOptions* options = ctx->reading->sink->Options();
  const UserStyleSheet* user = options ? options->userStyleSheet : nullptr;
  // Having no user sheet, or an empty one, is normal and leaves the rules as they are.
  if (!user || !user->text || user->length == 0) return SUCCESS;
  // The host's text need not end in a null character; a copy does.
  svg::TrackedBlock<char> text(
      svg::AllocZeroed<char>(static_cast<std::size_t>(user->length) + 1, __LINE__, kModuleName),
      kModuleName);
  if (!text) return ERROR_NO_MEMORY;
  // One byte more than the text was allocated, zeroed, so the copy is terminated without writing
  // the null.
  std::memcpy(text.get(), user->text, user->length);
  // While this is set, AddRuleGroup puts rules into userRules. The result is kept in `rc` so that
  // the flag is lowered again on failure too; otherwise rules of the document would land among the
  // user's.
  ctx->reading->readingUserSheet = true;
  const std::int32_t rc = AddStyleSheet(ctx, text.get());
  ctx->reading->readingUserSheet = false;
  return rc;
}

std::int32_t AddStyleSheet(ParseContext* ctx, const char* text) {
  if (!ctx || !text) return ERROR_INV_PARAMETER;
  char* sheet = nullptr;
  // The sheet is changed while it is read, so the work is done on a copy. `owner` frees it on each
  // return below.
  std::int32_t rc = CopyTrimmed(text, &sheet);
  if (rc == ERROR_BAD_VALUE) return SUCCESS;  // a sheet of whitespace only adds nothing
  if (rc != SUCCESS) return rc;
  svg::TrackedBlock<char> owner(sheet, kModuleName);
  if (IsLenient(ctx)) return AddStyleSheetLeniently(ctx, sheet);
  RemoveComments(sheet);
  const char* s = sheet;
  while (const char* open = std::strchr(s, '{')) {
    // The strict grammar knows no nested blocks: the first "}" ends the rule. In
    // "rect{fill:red}.a{stroke:blue}" the braces are at 4 and 13, which gives a selector of 4 and
    // a body of 8 characters, and the next rule starts at 14.
    const char* close = std::strchr(open + 1, '}');
    if (!close) break;  // an unfinished rule is dropped
    const char* selector = s;
    // Moved on before the test below, so that a skipped rule cannot be found again without end.
    s = close + 1;
    if (open == selector || close == open + 1) continue;  // empty selector or empty body
    rc = AddRule(ctx, selector, static_cast<std::size_t>(open - selector), open + 1,
                 static_cast<std::size_t>(close - open - 1));
    // The first rule that fails ends the sheet; the rules added before it stay in the list.
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// ".a" gives only a class, "rect" only an element name, and "rect.a" both. The part that is
// missing stays null, and FindStyleRule relies on that to tell the three kinds apart.
std::int32_t SplitSelector(const char* selector, StyleRule* rule) {
  if (!selector || !rule) return ERROR_INV_PARAMETER;
  char* trimmed = nullptr;
  std::int32_t rc = CopyTrimmed(selector, &trimmed);
  if (rc != SUCCESS) return rc;
  svg::TrackedBlock<char> owner(trimmed, kModuleName);
  // Names from an earlier use are dropped only after the trimming has worked, so a refused
  // selector leaves the rule unchanged.
  FreeString(&rule->elementName);
  FreeString(&rule->className);
  if (trimmed[0] == '.') return CopyString(trimmed + 1, false, &rule->className);
  // The search may start at the second character: CopyTrimmed refuses text of whitespace only, so
  // there is at least one character, and a leading dot was dealt with above.
  const char* dot = std::strchr(trimmed + 1, '.');
  if (!dot) return CopyString(trimmed, false, &rule->elementName);
  rc = CopyRange(trimmed, static_cast<std::size_t>(dot - trimmed), &rule->elementName);
  if (rc != SUCCESS) return rc;
  return CopyString(dot + 1, false, &rule->className);
}

std::int32_t FindStyleRule(ParseContext* ctx, const char* className, const char* elementName,
                           char** declarations) {
  if (!ctx || !declarations || (!className && !elementName)) return ERROR_INV_PARAMETER;
  *declarations = nullptr;
  for (const StyleRule* rule = ctx->ruleList; rule; rule = rule->next) {
    bool hasElement = rule->elementName != nullptr;
    bool hasClass = rule->className != nullptr;
    // The kinds must agree exactly. A search for the element rect does not find "rect.a", and one
    // for the class a does not find it either; ApplyRules asks for each kind in turn.
    if (hasElement != (elementName != nullptr) || hasClass != (className != nullptr)) continue;
    if (elementName && std::strcmp(rule->elementName, elementName) != 0) continue;
    if (className && std::strcmp(rule->className, className) != 0) continue;
    // Only this one rule counts, and equal selectors are not merged. The caller gets a copy and
    // has to free it.
    return CopyString(rule->declarations, false, declarations);
  }
  // Finding no rule is a success too; the caller tells the difference by the null in
  // `*declarations`.
  return SUCCESS;
}

std::int32_t ParseMediaList(const char* value, std::uint32_t* flags) {
  // The position in this table is the number of the bit, so the order must not change.
  static const char* const kMediaTypes[] = {
      "aural", "braille", "embossed", "handheld", "print", "projection", "screen", "tty", "tv"};
  if (!value || !flags) return ERROR_INV_PARAMETER;
  // A value of nothing but commas and spaces ends with this 0 and succeeds.
  std::uint32_t set = 0;
  const char* p = value;
  while (*p) {
    while (*p && ascii::IsCommaOrSpace(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !ascii::IsCommaOrSpace(*p)) ++p;
    std::string_view piece(start, static_cast<std::size_t>(p - start));
    std::uint32_t bit = 0;
    auto same = [&](const char* word) { return ascii::EqualsIgnoringCase(piece, word); };
    if (same("all")) {
      bit = kMediaAll;
    } else {
      for (std::uint32_t i = 0; i < 9; ++i)
        if (same(kMediaTypes[i])) bit = 1u << i;
    }
    // A word that is not known refuses the list, and so does one whose bits were set before, such
    // as the second "print" in "print, print". `*flags` is then not written.
    if (bit == 0 || (set & bit) != 0) return ERROR_BAD_VALUE;
    set |= bit;
  }
  *flags = set;
  return SUCCESS;
}

namespace {
std::int32_t ApplyStyleText(ParseContext* ctx, const char* text, PresentationBlock* block,
                            DeclarationPass pass) {
  if (!text || !block) return ERROR_INV_PARAMETER;
  if (!*text) return SUCCESS;
  // The tokenizer and SplitDeclaration write terminators into the text, and the caller's may be a
  // stored rule that is used again for other elements.
  char* copy = nullptr;
  std::int32_t rc = CopyString(text, false, &copy);
  if (rc != SUCCESS) return rc;
  svg::TrackedBlock<char> owner(copy, kModuleName);
  const bool lenient = ctx && IsLenient(ctx);
  // Done before the text is split, since a comment may contain a semicolon.
  if (lenient) RemoveComments(copy);
  double version = ctx ? ctx->svgVersion : kDefaultSvgVersion;
  MyStrtokReset();
  rc = SUCCESS;
  // Both point into `copy`, which `owner` keeps alive until the return, so they can still be used
  // for the refusal after the loop.
  const char* lastName = nullptr;
  const char* lastValue = nullptr;
  // The result of each declaration replaces the one before. Under strict reading a refused value
  // therefore fails the text only when no later declaration is accepted; of the results, only
  // ERROR_NO_MEMORY stops the loop.
  for (char* d = NextDeclaration(copy); d; d = NextDeclaration(nullptr)) {
    char* name = nullptr;
    char* value = nullptr;
    SplitDeclaration(d, lenient ? ValueSpaces::kKeepWords : ValueSpaces::kKeepFontFamily, &name,
                     &value);
    lastName = name;
    lastValue = value;
    // The semicolon that ends a reference such as "&st;" also ends the token, so it arrives as
    // "&st" without a value. The name is passed on without its "&".
    if (name[0] == '&' && value[0] == '\0') {
      rc = ApplyEntityReference(ctx, name + 1, block);
    } else if (lenient) {
      rc = ApplyLeniently(ctx, block, name, value, version, pass);
    } else {
      rc = ApplyStyleProperty(block, name, value, version);
    }
    if (rc == ERROR_NO_MEMORY) break;  // not a refused value: later declarations cannot hide it
  }
  // NextDeclaration returns null at the end of the text and also when the tokenizer ran out of
  // memory, so the two are told apart here, before its state is freed.
  if (rc == SUCCESS && MyStrtokFailed()) rc = ERROR_NO_MEMORY;
  MyStrtokFree();
  if (ctx && rc != SUCCESS && rc != ERROR_NO_MEMORY && lastName)
    RememberRefusal(ctx, nullptr, lastName, lastValue, DeclarationRefusalReason(rc, lastValue));
  // Lowered for the next text on this thread, whose refusals may have other causes.
  unknownProperty = false;
  return rc;
}
}  // namespace

std::int32_t ApplyStyleAttribute(ParseContext* ctx, const char* text, PresentationBlock* block) {
  return ApplyStyleText(ctx, text, block, DeclarationPass::kAll);
}

// The pass matters to lenient reading only; the strict branch of ApplyStyleText does not look at
// it.
std::int32_t ApplyImportantDeclarations(ParseContext* ctx, const char* text,
                                        PresentationBlock* block) {
  return ApplyStyleText(ctx, text, block, DeclarationPass::kImportantOnly);
}

std::int32_t ApplyDeclarations(ParseContext* ctx, const char* text, PresentationBlock* block) {
  if (!text || !block) return ERROR_INV_PARAMETER;
  char* copy = nullptr;
  std::int32_t rc = CopyString(text, false, &copy);
  if (rc != SUCCESS) return rc;
  svg::TrackedBlock<char> owner(copy, kModuleName);
  double version = ctx ? ctx->svgVersion : kDefaultSvgVersion;
  rc = SUCCESS;
  const bool lenient = ctx && IsLenient(ctx);
  // Runs inside the loop of ApplyStyleText when an entity is expanded. Starting a second text
  // makes MyStrtok put the outer one aside until it is restored below.
  for (char* d = NextDeclaration(copy); d; d = NextDeclaration(nullptr)) {
    char* name = nullptr;
    char* value = nullptr;
    // Unlike in the style attribute, font names lose their spaces here: "Times New Roman" becomes
    // "TimesNewRoman".
    SplitDeclaration(d, ValueSpaces::kRemoveAll, &name, &value);
    rc = lenient ? ApplyLeniently(ctx, block, name, value, version, DeclarationPass::kAll)
                 : ApplyStyleProperty(block, name, value, version);
    // Leaves the loop instead of returning, so that the outer tokenization is still restored.
    if (rc == ERROR_NO_MEMORY) break;
  }
  // A tokenization that could not start saved nothing, so there is nothing to restore.
  if (MyStrtokFailed()) return ERROR_NO_MEMORY;
  MyStrtok(nullptr, nullptr);  // the enclosing style attribute continues after the reference
  return rc;
}

std::int32_t ApplyStyleProperty(PresentationBlock* block, const char* name, const char* value,
                                double svgVersion) {
  if (!block || !name || !value) return ERROR_INV_PARAMETER;
  // The shorthand is in neither table, so it has to be caught before the lookups.
  if (ascii::EqualsIgnoringCase(name, "font")) return ApplyFontShorthand(block, value);
  if (const RoutedProperty* p = FindIgnoringCase(kRoutedByName, name, &RoutedProperty::name)) {
    SeenMask fresh = 0;  // declarations are not part of the duplicate test
    // The group gets the name from the table, not the caller's: "FILL" arrives as "fill". The mask
    // starts at zero for each declaration, so in "fill:red;fill:blue" the second simply overwrites
    // the first.
    return PropertyGroupRoutine(p->group)(block, p->name.data(), value, svgVersion, &fresh);
  }
  // The pointer found serves as the test and as the target; the value may be a length or auto.
  if (SpacingValue* position = PositionField(block, name))
    return ParseLengthOrAuto(value, &position->kind, &position->length);
  if (ascii::EqualsIgnoringCase(name, "opacity")) return SetOpacityProperty(block, value);
  if (ascii::EqualsIgnoringCase(name, "clip-rule")) return SetClipRuleProperty(block, value);
  if (ascii::EqualsIgnoringCase(name, "mask")) return SetMaskProperty(block, value);
  if (ascii::EqualsIgnoringCase(name, "filter")) return SetFilterProperty(block, value);
  if (ascii::EqualsIgnoringCase(name, "overflow")) return SetOverflowProperty(block, value);
  // Must stay behind the tests above: opacity, clip-rule, mask, filter and overflow are in this
  // table as well and would otherwise be accepted without being stored. The value of an ignored
  // property is not examined, so it cannot be refused.
  if (FindIgnoringCase(kIgnoredByName, name, std::identity{})) return SUCCESS;
  return UnknownStyleProperty(name);
}
