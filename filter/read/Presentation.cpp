// The presentation block: defaults, the copy a child starts from, and the property groups that
// store attribute values into it.
#include "read/Presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "Ascii.h"
#include "NumberText.h"
#include "base/Tracked.h"

namespace {
// Turns presentation attributes and style declarations into values of a PresentationBlock. A block
// starts from the initial values or from a copy of its parent's block; RunPropertyChain then looks
// up the group that owns a name, the group routine claims the name's bit in its mask, and a setter
// parses the value into the block. Fill, stroke and marker properties have an "unset" state that
// leaves inheritance to the builder, while ownGiven records which of certain others the element
// gave itself. Lenient loads have extra entry points for "inherit", looser paint references and
// newer keywords. Blocks own their strings, so they end in FreePresentationBlock.
constexpr const char16_t* kModuleName = u"Common/FillUtil";

// ---------------------------------------------------------------------------------------------
// Keyword tables (the index of a keyword is the value stored).

const char* const kDirectionKeywords[] = {"ltr", "rtl"};
// These tables are matched by position, so inserting or reordering a keyword changes the number
// stored in the block and read by whoever uses that field.
const char* const kUnicodeBidiKeywords[] = {"normal", "embed", "bidi-override"};
// "normal" is read as "start".
const char* const kTextAnchorLookup[] = {"start", "middle", "end", "normal"};
// Positions in the lookup table above: SetTextProperty turns position 3 back into 0, so a stored
// anchor is 0, 1 or 2 and fits the three-entry kTextAnchorKeywords.
constexpr std::int32_t kTextAnchorStart = 0;
constexpr std::int32_t kTextAnchorNormal = 3;
const char* const kDominantBaselineKeywords[] = {
    "auto",       "autosense-script", "no-change",        "reset-size", "ideographic",
    "alphabetic", "hanging",          "mathematical",     "use-script", "central",
    "middle",     "text-after-edge",  "text-before-edge", "text-top",   "text-bottom"};
// Positions in kDominantBaselineKeywords where the two versions of the grammar part;
// SetDominantBaseline compares against them, so they must move with the table.
constexpr std::int32_t kAutosenseScript = 1;
constexpr std::int32_t kUseScript = 8;
const char* const kAlignmentBaselineKeywords[] = {
    "auto",       "baseline",   "before-edge",     "text-before-edge",
    "middle",     "after-edge", "text-after-edge", "ideographic",
    "alphabetic", "hanging",    "mathematical"};
const char* const kTextDecorationKeywords[] = {"none", "underline", "overline", "line-through",
                                               "blink"};
const char* const kFontVariantKeywords[] = {"normal", "small-caps"};
const char* const kFontStretchKeywords[] = {"normal",          "wider",           "narrower",
                                            "ultra-condensed", "extra-condensed", "condensed",
                                            "semi-condensed",  "semi-expanded",   "expanded",
                                            "extra-expanded",  "ultra-expanded"};
const char* const kTextRenderingKeywords[] = {"auto", "optimizeSpeed", "optimizeLegibility",
                                              "geometricPrecision"};
// Serves image-rendering as well as color-rendering, since both take the same three words. The
// lenient values of image-rendering are handled apart, in SetLenientPresentationValue.
const char* const kColorRenderingKeywords[] = {"auto", "optimizeSpeed", "optimizeQuality"};
const char* const kShapeRenderingKeywords[] = {"auto", "optimizeSpeed", "crispEdges",
                                               "geometricPrecision"};
const char* const kColorInterpolationKeywords[] = {"auto", "sRGB", "linearRGB"};
const char* const kBaselineShiftKeywords[] = {"baseline", "sub", "super"};
static_assert(kBaselineShiftBaseline == 0 && kBaselineShiftSub == 1 && kBaselineShiftSuper == 2,
              "a keyword's position is its kind");
// Single-entry tables for IsKeyword, which looks at the first entry and no further.
const char* const kNoneKeyword[] = {"none"};
const char* const kAutoKeyword[] = {"auto"};
const char* const kNormalKeyword[] = {"normal"};
const char* const kColorProfileKeywords[] = {"auto", "sRGB"};

// Takes the table by reference so that its length is deduced and cannot drift from the number of
// keywords. On success the field receives the position of the match.
template <std::size_t N>
[[nodiscard]] std::int32_t Keyword(const char* value, const char* const (&table)[N],
                                   std::int32_t* field) {
  return LookupKeyword(value, table, static_cast<std::int32_t>(N), field);
}

// The table arrives as a bare pointer, so the length is fixed at 1 here; a longer table would have
// its later words ignored.
bool IsKeyword(const char* value, const char* const* table) {
  std::int32_t index = 0;
  return LookupKeyword(value, table, 1, &index) == SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Value setters shared by several names.

// An opacity, not clamped (the builder clamps); a percentage only under lenient reading.
[[nodiscard]] std::int32_t SetOpacity(const char* value, float* field) {
  // Parses into a local double first, so a refused value leaves the field as it was, which may be
  // the unset marker or an inherited number.
  double opacity = 0;
  std::int32_t rc = ParseOpacity(value, &opacity);
  if (rc == SUCCESS) *field = static_cast<float>(opacity);
  return rc;
}

// The check comes before the read because ReadDouble is given text already known to be a plain
// number; when the check fails its code is passed on and the field is not written.
[[nodiscard]] std::int32_t SetDouble(const char* value, double* field) {
  std::int32_t rc = IsPlainNumber(value);
  if (rc == SUCCESS) *field = numtext::ReadDouble(value);
  return rc;
}

// "none", or "url(#id)" (prefix in any case), into a reference's id and kind.
[[nodiscard]] std::int32_t SetReference(const char* value, char** id, std::int32_t* kind) {
  // "none" drops the id held so far, so that kind and id never disagree about whether there is a
  // target.
  if (IsKeyword(value, kNoneKeyword)) {
    *kind = kRefNone;
    FreeString(id);
    return SUCCESS;
  }
  if (!ascii::StartsWithIgnoringCase(value, "url(#")) return ERROR_BAD_VALUE;
  // Skips the five characters of "url(#", so for "url(#a)" the copy starts at "a)". The kind
  // changes after the copy has succeeded, never before. The prefix must stand at the very start
  // with no space before the '#'; the looser form for paints is read by SetLenientReference.
  std::int32_t rc = CopyFunctionalReference(value + 5, id);
  if (rc == SUCCESS) *kind = kRefGiven;
  return rc;
}

// The block owns the lengths array. "none" releases it and clears pointer and count together,
// since FreePresentationBlock frees whatever the pointer still holds.
[[nodiscard]] std::int32_t SetDashArray(const char* value, DashArrayValue* dash) {
  if (IsKeyword(value, kNoneKeyword)) {
    dash->kind = kDashNone;
    if (dash->lengths) SVG_FREE(dash->lengths);
    dash->lengths = nullptr;
    dash->count = 0;
    return SUCCESS;
  }
  std::int32_t rc = ParseLengthList(value, &dash->count, &dash->lengths);
  // Set last, so a list that fails to parse does not turn an unset or "none" dash into a list.
  if (rc == SUCCESS) dash->kind = kDashList;
  return rc;
}

// Tries the forms from the narrowest to the widest: the two keywords, then a reference, then any
// other text as a profile name. The order matters because the last step takes whatever reaches it,
// so "sRGB" or "url(#p)" would end up as names if it came earlier.
[[nodiscard]] std::int32_t SetColorProfile(const char* value, ColorProfileValue* profile) {
  std::int32_t index = 0;
  if (Keyword(value, kColorProfileKeywords, &index) == SUCCESS) {
    // The name string is left in place here; kind is what tells which of reference and name
    // applies, and both are released with the block.
    FreeString(&profile->reference);
    profile->kind = index == 0 ? kColorProfileAuto : kColorProfileSrgb;
    return SUCCESS;
  }
  if (ascii::StartsWithIgnoringCase(value, "url(#")) {
    std::int32_t rc = CopyFunctionalReference(value + 5, &profile->reference);
    if (rc == SUCCESS) profile->kind = kColorProfileReference;
    return rc;
  }
  std::int32_t rc = CopyString(value, true, &profile->name);
  if (rc == SUCCESS) profile->kind = kColorProfileName;
  return rc;
}

// Kind and value work as a pair: for "none" the number is left alone and has no meaning, and a
// number that fails to parse leaves the kind as it was.
[[nodiscard]] std::int32_t SetFontSizeAdjust(const char* value, FontSizeAdjustValue* adjust) {
  if (IsKeyword(value, kNoneKeyword)) {
    adjust->kind = kFontSizeAdjustNone;
    return SUCCESS;
  }
  std::int32_t rc = SetDouble(value, &adjust->value);
  if (rc == SUCCESS) adjust->kind = kFontSizeAdjustNumber;
  return rc;
}

// Reads keyword, then length, then plain number, stopping at the first that accepts the value. The
// number form is therefore reached just for text that ParseLength refuses, and the error returned
// for a bad value is the one from the number check.
[[nodiscard]] std::int32_t SetBaselineShift(const char* value, BaselineShiftValue* shift) {
  std::int32_t index = 0;
  if (Keyword(value, kBaselineShiftKeywords, &index) == SUCCESS) {
    shift->kind = index;  // kBaselineShiftBaseline, kBaselineShiftSub or kBaselineShiftSuper
    return SUCCESS;
  }
  if (ParseLength(value, &shift->length) == SUCCESS) {
    shift->kind = kBaselineShiftLength;
    return SUCCESS;
  }
  std::int32_t rc = SetDouble(value, &shift->number);
  if (rc == SUCCESS) {
    shift->numberFlag = 1;
    shift->kind = kBaselineShiftNumber;
  }
  return rc;
}

// Looks the keyword up in the full table and then refuses by position. For example "central" is
// position 9: refused in a 1.0 document because 9 is at least 8, accepted in 1.1.
// "autosense-script" is position 1: accepted in 1.0, refused otherwise. The field is written after
// both checks, so a refusal keeps the inherited value.
[[nodiscard]] std::int32_t SetDominantBaseline(const char* value, double svgVersion,
                                               std::int32_t* field) {
  std::int32_t index = 0;
  std::int32_t rc = Keyword(value, kDominantBaselineKeywords, &index);
  if (rc != SUCCESS) return rc;
  // SVG 1.0 documents know the keywords up to "mathematical"; later versions dropped
  // "autosense-script".
  if (svgVersion == 1.0 ? index >= kUseScript : index == kAutosenseScript) return ERROR_BAD_VALUE;
  *field = index;
  return SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Groups: a list of names, each with its bit (its position), and what to do with the value.

constexpr std::string_view kEventNames[] = {
    "onfocusin", "onfocusout",  "onactivate",  "onclick",    "onmousedown",
    "onmouseup", "onmouseover", "onmousemove", "onmouseout", "onload"};
// Kept apart from the other event names because kFullChain leaves this group out; "onunload" is
// thus recognised through kDocumentChain and not through kFullChain.
constexpr std::string_view kDocumentEventNames[] = {"onunload", "onabort",  "onerror",
                                                    "onresize", "onscroll", "onzoom"};
constexpr std::string_view kColorNames[] = {"color", "color-interpolation", "color-rendering"};
constexpr std::string_view kEnableBackgroundNames[] = {"enable-background"};
constexpr std::string_view kFloodNames[] = {"flood-color", "flood-opacity"};
// The order is a contract: the switches of SetFillStrokeProperty and MarkOneUnset use these
// positions as case numbers, with the last name, stroke-dasharray, handled by their default
// branch. A new name at the end would fall into that default.
constexpr std::string_view kFillStrokeNames[] = {"fill",
                                                 "stroke",
                                                 "fill-opacity",
                                                 "stroke-opacity",
                                                 "fill-rule",
                                                 "stroke-linecap",
                                                 "stroke-linejoin",
                                                 "stroke-width",
                                                 "stroke-dashoffset",
                                                 "stroke-miterlimit",
                                                 "stroke-dasharray"};
constexpr std::string_view kColorInterpolationFiltersNames[] = {"color-interpolation-filters"};
// Positions are the case numbers of SetFontProperty, whose default branch takes the last one,
// font-weight.
constexpr std::string_view kFontNames[] = {"font-family",  "font-size",  "font-size-adjust",
                                           "font-stretch", "font-style", "font-variant",
                                           "font-weight"};
constexpr std::string_view kGradientNames[] = {"stop-color", "stop-opacity"};
// Positions are the case numbers of SetGraphicsProperty and the source of the constants below, so
// a name inserted in the middle shifts both.
constexpr std::string_view kGraphicsNames[] = {
    "clip-path",      "display",    "image-rendering", "shape-rendering",
    "text-rendering", "visibility", "clip-rule",       "cursor",
    "filter",         "mask",       "opacity",         "pointer-events"};
// From this position on, GroupGraphics answers SUCCESS even when it has no block to write to;
// positions 0 to 5 need one.
constexpr std::int32_t kFirstIgnoredGraphicsName = 6;
constexpr std::int32_t kOpacityGraphicsName = 10;  // kept for full drawing
constexpr std::int32_t kClipRuleGraphicsName = 6;  // kept for full drawing too
constexpr std::int32_t kMaskGraphicsName = 9;
constexpr std::int32_t kFilterGraphicsName = 8;
constexpr std::string_view kColorProfileNames[] = {"color-profile"};
constexpr std::string_view kLightingColorNames[] = {"lighting-color"};
// Same order as the marker arrays built in GroupMarkers and InheritFrom, which are indexed with
// these positions.
constexpr std::string_view kMarkerNames[] = {"marker", "marker-start", "marker-mid", "marker-end"};
// Positions are the case numbers of SetTextProperty; its default branch is the last name,
// glyph-orientation-vertical.
constexpr std::string_view kTextNames[] = {"kerning",
                                           "word-spacing",
                                           "letter-spacing",
                                           "direction",
                                           "unicode-bidi",
                                           "text-anchor",
                                           "alignment-baseline",
                                           "text-decoration",
                                           "dominant-baseline",
                                           "baseline-shift",
                                           "glyph-orientation-horizontal",
                                           "glyph-orientation-vertical"};
constexpr std::string_view kWritingModeNames[] = {"writing-mode"};
constexpr std::string_view kViewportNames[] = {"clip", "overflow"};

// Every presentation name with the group that takes it and its position there (its bit in the
// group's mask), sorted by name for the binary search of FindPresentationName.
struct PresentationName {
  std::string_view name;
  PropertyGroup group;
  std::int32_t index;
};

template <std::size_t N>
constexpr std::size_t Count(const std::string_view (&)[N]) {
  return N;
}

// Must sum the same arrays that SortedPresentationNames adds. A list missing here would make the
// fill run past the array, which the compiler rejects in a constant expression; a list missing
// there would leave empty names, and two of those trip the uniqueness check below.
constexpr std::size_t kPresentationNameCount =
    Count(kEventNames) + Count(kDocumentEventNames) + Count(kColorNames) +
    Count(kEnableBackgroundNames) + Count(kFloodNames) + Count(kFillStrokeNames) +
    Count(kColorInterpolationFiltersNames) + Count(kFontNames) + Count(kGradientNames) +
    Count(kGraphicsNames) + Count(kColorProfileNames) + Count(kLightingColorNames) +
    Count(kMarkerNames) + Count(kTextNames) + Count(kWritingModeNames) + Count(kViewportNames);

// Concatenates the name lists, numbering each list from 0 so that a name keeps its position in its
// own group after the sort. For example "stroke-width" stays index 7 of kGroupFillStroke wherever
// sorting puts it.
constexpr std::array<PresentationName, kPresentationNameCount> SortedPresentationNames() {
  std::array<PresentationName, kPresentationNameCount> all{};
  std::size_t next = 0;
  auto add = [&](PropertyGroup group, const auto& names) {
    std::int32_t index = 0;
    for (std::string_view name : names) all[next++] = {name, group, index++};
  };
  add(kGroupEvents, kEventNames);
  add(kGroupDocumentEvents, kDocumentEventNames);
  add(kGroupColor, kColorNames);
  add(kGroupEnableBackground, kEnableBackgroundNames);
  add(kGroupFlood, kFloodNames);
  add(kGroupFillStroke, kFillStrokeNames);
  add(kGroupColorInterpolationFilters, kColorInterpolationFiltersNames);
  add(kGroupFont, kFontNames);
  add(kGroupGradient, kGradientNames);
  add(kGroupGraphics, kGraphicsNames);
  add(kGroupColorProfile, kColorProfileNames);
  add(kGroupLightingColor, kLightingColorNames);
  add(kGroupMarkers, kMarkerNames);
  add(kGroupText, kTextNames);
  add(kGroupWritingMode, kWritingModeNames);
  add(kGroupViewport, kViewportNames);
  std::ranges::sort(all, std::ranges::less{}, &PresentationName::name);
  return all;
}

// Built while compiling, so lookups need no set-up at run time and the two checks below can
// inspect the finished table.
constexpr auto kPresentationNames = SortedPresentationNames();
// A name in two groups would make the answer depend on the order of a chain.
static_assert(std::ranges::adjacent_find(kPresentationNames, std::ranges::greater_equal{},
                                         &PresentationName::name) ==
                  std::ranges::end(kPresentationNames),
              "each presentation name belongs to one group, once");
// The index is used as a shift count in ClaimName. The longest groups now have twelve names, so
// the highest bit in use is 11.
static_assert(std::ranges::all_of(kPresentationNames,
                                  [](const PresentationName& n) { return n.index < 32; }),
              "one bit per name of a group");

// Matches exact, case-sensitive spelling: "Fill" is not found. Callers that accept other spellings
// lower the name first, as SetLenientValueFirst does. The lower bound may be the next larger name,
// hence the second comparison. Returns null for an unknown name; otherwise the pointer refers to
// the static table and stays valid.
const PresentationName* FindPresentationName(std::string_view name) {
  const PresentationName* found = std::ranges::lower_bound(
      kPresentationNames, name, std::ranges::less{}, &PresentationName::name);
  if (found == std::ranges::end(kPresentationNames) || found->name != name) return nullptr;
  return found;
}

// Recognises a name of `group` and claims its bit; the value's setter runs only when this
// returns SUCCESS with *index set to the name's position in the group.
[[nodiscard]] std::int32_t ClaimName(const char* name, const char* value, SeenMask* mask,
                                     PropertyGroup group, std::int32_t* index) {
  // Arguments are checked before the lookup, so a null value is an error even for a name of
  // another group.
  if (!name || !value || !mask) return ERROR_INV_PARAMETER;
  // A name of another group answers ERROR_NOT_HANDLED and leaves the mask alone, which lets a
  // caller try several group routines in turn.
  const PresentationName* found = FindPresentationName(name);
  if (!found || found->group != group) return ERROR_NOT_HANDLED;
  *index = found->index;
  // The bit is taken before the value is parsed, so a name whose value is then refused still
  // counts as seen and its repetition is reported as a duplicate. For stroke-width, position 7,
  // the bit is 1 << 7 = 128.
  if (!MarkSeen(SeenMask{1} << *index, mask)) return ERROR_DUPLICATE_ATTRIBUTE;
  return SUCCESS;
}

// A group whose names are accepted and change nothing.
[[nodiscard]] std::int32_t AcceptOnly(const char* name, const char* value, SeenMask* mask,
                                      PropertyGroup group) {
  // The position is needed just for claiming the bit. Repeating an accepted name therefore still
  // fails with ERROR_DUPLICATE_ATTRIBUTE, although its value is never looked at.
  std::int32_t index = 0;
  return ClaimName(name, value, mask, group, &index);
}

// Expects an index that ClaimName produced for kGroupText. Keywords are tried before lengths or
// angles, and a failed parse returns the parser's own code for the caller to pass on.
[[nodiscard]] std::int32_t SetTextProperty(PresentationBlock* b, std::int32_t index,
                                           const char* value, double svgVersion) {
  switch (index) {
    case 0:  // kerning: the kind stays as it was for a length
      if (IsKeyword(value, kAutoKeyword)) {
        b->kerning.kind = kLengthAuto;
        return SUCCESS;
      }
      return ParseLength(value, &b->kerning.length);
    case 1: {
      if (IsKeyword(value, kNormalKeyword)) {
        b->wordSpacing.kind = kLengthAuto;
        return SUCCESS;
      }
      std::int32_t rc = ParseLength(value, &b->wordSpacing.length);
      // Sets the kind as well, so that a length replaces a "normal" set earlier or copied from the
      // parent.
      if (rc == SUCCESS) b->wordSpacing.kind = kLengthGiven;
      return rc;
    }
    case 2:  // letter-spacing: the kind stays as it was for a length
      if (IsKeyword(value, kNormalKeyword)) {
        b->letterSpacing.kind = kLengthAuto;
        return SUCCESS;
      }
      return ParseLength(value, &b->letterSpacing.length);
    case 3:
      return Keyword(value, kDirectionKeywords, &b->direction);
    case 4:
      return Keyword(value, kUnicodeBidiKeywords, &b->unicodeBidi);
    case 5: {
      std::int32_t anchor = 0;
      std::int32_t rc = Keyword(value, kTextAnchorLookup, &anchor);
      // Folds position 3, "normal", onto 0, "start"; the local variable keeps the raw 3 out of the
      // block.
      if (rc == SUCCESS) b->textAnchor = anchor == kTextAnchorNormal ? kTextAnchorStart : anchor;
      return rc;
    }
    case 6:
      return Keyword(value, kAlignmentBaselineKeywords, &b->alignmentBaseline);
    case 7:
      return Keyword(value, kTextDecorationKeywords, &b->textDecoration);
    case 8:
      return SetDominantBaseline(value, svgVersion, &b->dominantBaseline);
    case 9:
      return SetBaselineShift(value, &b->baselineShift);
    case 10:
      return ParseAngle(value, &b->glyphOrientationHorizontal);
    default: {  // glyph-orientation-vertical
      if (IsKeyword(value, kAutoKeyword)) {
        b->glyphOrientationVertical.kind = kGlyphOrientationAuto;
        return SUCCESS;
      }
      // The angle becomes effective through the kind, set after the parse; "auto" leaves the old
      // angle in place but no longer in force.
      std::int32_t rc = ParseAngle(value, &b->glyphOrientationVertical.angle);
      if (rc == SUCCESS) b->glyphOrientationVertical.kind = kGlyphOrientationAngle;
      return rc;
    }
  }
}

// Expects an index from kGroupFillStroke. A value stored here replaces the unset marker that
// InitPresentationBlock or CopyPresentationBlock put in the field, which stops the builder from
// taking that property from an ancestor. Opacities are stored unclamped.
[[nodiscard]] std::int32_t SetFillStrokeProperty(PresentationBlock* b, std::int32_t index,
                                                 const char* value) {
  switch (index) {
    case 0:
      return ParsePaint(value, &b->fill);
    case 1:
      return ParsePaint(value, &b->stroke);
    case 2:
      return SetOpacity(value, &b->fillOpacity);
    case 3:
      return SetOpacity(value, &b->strokeOpacity);
    case 4:
      return Keyword(value, kFillRuleKeywords, &b->fillRule);
    case 5:
      return Keyword(value, kLinecapKeywords, &b->strokeLinecap);
    case 6:
      return Keyword(value, kLinejoinKeywords, &b->strokeLinejoin);
    case 7:
      return ParseLength(value, &b->strokeWidth);
    case 8:
      return ParseLength(value, &b->strokeDashoffset);
    case 9:
      return SetDouble(value, &b->strokeMiterlimit);
    default:
      return SetDashArray(value, &b->strokeDasharray);
  }
}

// Stored one higher than their position, because 0 in fontSizeKeyword means that fontSize holds a
// length.
constexpr const char* kFontSizeKeywords[] = {"xx-small", "x-small",  "small",  "medium", "large",
                                             "x-large",  "xx-large", "larger", "smaller"};

[[nodiscard]] std::int32_t SetFontProperty(PresentationBlock* b, std::int32_t index,
                                           const char* value) {
  switch (index) {
    case 0:
      return CopyString(value, true, &b->fontFamily);
    case 1: {
      std::int32_t keyword = 0;
      if (Keyword(value, kFontSizeKeywords, &keyword) == SUCCESS) {
        // "medium" is position 3 and is stored as 4. fontSize is not touched, so it still holds
        // the inherited length beside a keyword such as "larger".
        b->fontSizeKeyword = keyword + 1;
        return SUCCESS;
      }
      const std::int32_t rc = ParseLength(value, &b->fontSize);
      // Clears the keyword, possibly inherited, so that the new length is the one that counts.
      // This waits for a successful parse, or a bad value would cancel the keyword.
      if (rc == SUCCESS) b->fontSizeKeyword = 0;
      return rc;
    }
    case 2:
      return SetFontSizeAdjust(value, &b->fontSizeAdjust);
    case 3:
      return Keyword(value, kFontStretchKeywords, &b->fontStretch);
    case 4:
      return Keyword(value, kFontStyleKeywords, &b->fontStyle);
    case 5:
      return Keyword(value, kFontVariantKeywords, &b->fontVariant);
    default:
      return Keyword(value, kFontWeightKeywords, &b->fontWeight);
  }
}

// A keyword the element gives itself: on success `bit` is set in `given`.
template <std::size_t N>
[[nodiscard]] std::int32_t OwnKeyword(const char* value, const char* const (&table)[N],
                                      std::int32_t* out, std::uint32_t bit, std::uint32_t* given) {
  const std::int32_t rc = Keyword(value, table, out);
  if (rc == SUCCESS) *given |= bit;
  return rc;
}

// Properties 0 to 5 report a bad value to the caller. The later ones answer SUCCESS for a value
// they cannot use, though filter and mask can still fail for lack of memory. The bits set in
// ownGiven tell a value the element gave from one copied out of its parent.
[[nodiscard]] std::int32_t SetGraphicsProperty(PresentationBlock* b, std::int32_t index,
                                               const char* value) {
  switch (index) {
    case 0: {
      const std::int32_t rc = SetReference(value, &b->clipPath.id, &b->clipPath.kind);
      if (rc == SUCCESS) b->ownGiven |= kOwnClipPath;
      return rc;
    }
    case 1:
      return OwnKeyword(value, kDisplayKeywords, &b->display, kOwnDisplay, &b->ownGiven);
    case 2:
      return Keyword(value, kColorRenderingKeywords, &b->imageRendering);
    case 3:
      return Keyword(value, kShapeRenderingKeywords, &b->shapeRendering);
    case 4:
      return Keyword(value, kTextRenderingKeywords, &b->textRendering);
    case 5:
      return OwnKeyword(value, kVisibilityKeywords, &b->visibility, kOwnVisibility, &b->ownGiven);
    // Kept for full drawing; like the rest, accepted whatever their value.
    case kClipRuleGraphicsName:
      return SetClipRuleProperty(b, value);
    case kFilterGraphicsName:
      return SetFilterProperty(b, value);
    case kMaskGraphicsName:
      return SetMaskProperty(b, value);
    case kOpacityGraphicsName:
      return SetOpacityProperty(b, value);
    default:  // cursor, pointer-events: accepted, not stored
      return SUCCESS;
  }
}

// The color property, noted as the element's own.
[[nodiscard]] std::int32_t SetOwnColor(PresentationBlock* b, const char* value) {
  // ParseColor writes straight into the block; the own bit follows on success alone, so a refused
  // colour is not recorded as given by the element.
  const std::int32_t rc = ParseColor(value, &b->color);
  if (rc == SUCCESS) b->ownGiven |= kOwnColor;
  return rc;
}

// Marks the fill and stroke properties unset, so the builder inherits them along ancestors.
void MarkFillAndStrokeUnset(PresentationBlock* b) {
  std::memset(&b->fill, 0, sizeof b->fill);
  b->fill.kind = kPaintUnset;
  b->fillOpacity = kOpacityUnset;
  b->fillRule = kFillRuleUnset;
  std::memset(&b->stroke, 0, sizeof b->stroke);
  b->stroke.kind = kPaintUnset;
  b->strokeWidth.percent = kLengthPercentUnset;
  b->strokeDashoffset.percent = kLengthPercentUnset;
  b->strokeOpacity = kOpacityUnset;
  b->strokeMiterlimit = kMiterlimitUnset;
  b->strokeLinecap = kLinecapUnset;
  b->strokeLinejoin = kLinejoinUnset;
  b->strokeDasharray.count = 0;
  b->strokeDasharray.lengths = nullptr;
  b->strokeDasharray.kind = kDashUnset;
}
// ---------------------------------------------------------------------------------------------
// inherit, read leniently.

// Marks one fill or stroke property (its position in kFillStrokeNames) unset, so the builder
// takes the parent's value.
void MarkOneUnset(PresentationBlock* b, std::int32_t index) {
  // A scratch block supplies the unset forms of the fields that are whole structures, keeping
  // their definition in MarkFillAndStrokeUnset. It owns no strings, so it needs no release.
  PresentationBlock unset{};
  MarkFillAndStrokeUnset(&unset);
  switch (index) {
    case 0:
      // Unlike MarkFillAndStrokeUnset, this block owns its paint, so the text has to go before the
      // structure is overwritten.
      FreePaintValue(&b->fill);
      b->fill = unset.fill;
      return;
    case 1:
      FreePaintValue(&b->stroke);
      b->stroke = unset.stroke;
      return;
    case 2:
      b->fillOpacity = kOpacityUnset;
      return;
    case 3:
      b->strokeOpacity = kOpacityUnset;
      return;
    case 4:
      b->fillRule = kFillRuleUnset;
      return;
    case 5:
      b->strokeLinecap = kLinecapUnset;
      return;
    case 6:
      b->strokeLinejoin = kLinejoinUnset;
      return;
    case 7:
      b->strokeWidth.percent = kLengthPercentUnset;
      return;
    case 8:
      b->strokeDashoffset.percent = kLengthPercentUnset;
      return;
    case 9:
      b->strokeMiterlimit = kMiterlimitUnset;
      return;
    default:
      if (b->strokeDasharray.lengths) SVG_FREE(b->strokeDasharray.lengths);
      b->strokeDasharray = unset.strokeDasharray;
      return;
  }
}

// Replaces the owned string in `to` by a copy of `from`. The old string goes first, so the two
// must not be the same string; on a failed copy the old value is already gone. A null source means
// no value and succeeds.
[[nodiscard]] std::int32_t CopyText(const char* from, char** to) {
  FreeString(to);
  return from ? CopyString(from, false, to) : SUCCESS;
}

// Makes an independent copy of a paint. The two arguments must be different paints, because the
// target is released before the source is read.
[[nodiscard]] std::int32_t CopyPaint(const PaintValue& from, PaintValue* to) {
  FreePaintValue(to);
  char* text = nullptr;
  if (from.text && CopyString(from.text, false, &text) != SUCCESS) return ERROR_NO_MEMORY;
  *to = from;
  // The assignment above copied the source's text pointer as well; replacing it at once keeps a
  // single owner for each string. The copy was made beforehand, so running out of memory never
  // leaves the source's pointer in the target.
  to->text = text;
  return SUCCESS;
}

// An own bit of `b` set as `parent` has it.
void CopyOwnBit(PresentationBlock* b, const PresentationBlock& parent, std::uint32_t bit) {
  // Clears the bit in `b` and then takes the parent's. With the bit set in `b` and clear in the
  // parent, the result is clear, which a plain OR would miss.
  b->ownGiven = (b->ownGiven & ~bit) | (parent.ownGiven & bit);
}

// `name` (a presentation name) takes the value of `parent`, which holds the initial values for
// the root. The properties a block copies from its parent's only need that copy back.
[[nodiscard]] std::int32_t InheritFrom(PresentationBlock* b, const PresentationBlock& parent,
                                       std::string_view name) {
  const PresentationName* found = FindPresentationName(name);
  if (found && found->group == kGroupFillStroke) {
    // Nothing is copied for fill and stroke: an unset property is already the builder's signal to
    // look at the ancestors.
    MarkOneUnset(b, found->index);
    return SUCCESS;
  }
  if (found && found->group == kGroupMarkers) {
    MarkerRef* markers[] = {&b->marker, &b->markerStart, &b->markerMid, &b->markerEnd};
    FreeString(&markers[found->index]->id);
    markers[found->index]->kind = kRefUnset;
    return SUCCESS;
  }
  if (name == "color") {
    // The colour is copied as well, so the block holds the parent's value even where the bit is
    // not consulted.
    b->ownGiven &= ~kOwnColor;  // the builder takes the parent's
    return CopyPaint(parent.color, &b->color);
  }
  if (name == "stop-color") {
    // CopyPresentationBlock hands stop-color down through the tree, so the parent's block can hold
    // a value the parent never gave. The parent's own bit decides: with it, the parent's value is
    // copied; without it, the initial black is stored. Either way the property now counts as given
    // here.
    b->ownGiven |= kOwnStopColor;
    if (parent.ownGiven & kOwnStopColor) return CopyPaint(parent.stopColor, &b->stopColor);
    b->stopColor.kind = kStopColor;
    b->stopColor.form = kColorFormName;
    return CopyText("black", &b->stopColor.text);
  }
  if (name == "stop-opacity") {
    b->ownGiven |= kOwnStopOpacity;
    // The same rule as for stop-color: if the parent holds 0.3 but merely copied it from further
    // up, the result here is 1.
    b->stopOpacity = (parent.ownGiven & kOwnStopOpacity) ? parent.stopOpacity : 1.0f;
    return SUCCESS;
  }
  // Opacity, overflow, mask and filter are reset in each child by CopyPresentationBlock, so
  // "inherit" has to fetch them from the parent explicitly.
  if (name == "opacity") b->opacity = parent.opacity;
  if (name == "overflow") b->overflow = parent.overflow;
  if (name == "clip-rule") b->clipRule = parent.clipRule;
  if (name == "mask") return CopyText(parent.mask, &b->mask);
  if (name == "filter") return CopyText(parent.filter, &b->filter);
  if (name == "display") {
    b->display = parent.display;
    // Copies the bit along with the value, so the element is treated as having given display
    // exactly when its parent did; visibility below clears its bit instead.
    CopyOwnBit(b, parent, kOwnDisplay);
  }
  if (name == "visibility") {
    b->visibility = parent.visibility;
    b->ownGiven &= ~kOwnVisibility;
  }
  if (name == "clip-path") {
    b->clipPath.kind = parent.clipPath.kind;
    CopyOwnBit(b, parent, kOwnClipPath);
    return CopyText(parent.clipPath.id, &b->clipPath.id);
  }
  // The font and text properties came from the parent when the block was made. Copying them again
  // matters when an earlier attribute or declaration of the same element changed them in between.
  if (name == "font-family") return CopyText(parent.fontFamily, &b->fontFamily);
  if (name == "font-size") {
    b->fontSize = parent.fontSize;
    b->fontSizeKeyword = parent.fontSizeKeyword;
  }
  if (name == "font-style") b->fontStyle = parent.fontStyle;
  if (name == "font-weight") b->fontWeight = parent.fontWeight;
  if (name == "font-variant") b->fontVariant = parent.fontVariant;
  if (name == "font-stretch") b->fontStretch = parent.fontStretch;
  if (name == "text-anchor") b->textAnchor = parent.textAnchor;
  if (name == "letter-spacing") b->letterSpacing = parent.letterSpacing;
  if (name == "word-spacing") b->wordSpacing = parent.wordSpacing;
  if (name == "writing-mode") b->writingMode = parent.writingMode;
  if (name == "text-decoration") b->textDecoration = parent.textDecoration;
  if (name == "direction") b->direction = parent.direction;
  // Names without a branch above, such as "kerning" or "cursor", also end here: "inherit" is
  // accepted and the block keeps what it has.
  return SUCCESS;
}

// Compares the trimmed value in any letter case, so " INHERIT " matches too.
bool IsInheritKeyword(const char* value) {
  return ascii::EqualsIgnoringCase(TrimmedView(value), "inherit");
}

// A style declaration's name in lower case, as the presentation names are written; empty when
// it is too long to be one.
std::string_view LowerCaseName(const char* name, char (&buffer)[40]) {
  const std::size_t length = std::strlen(name);
  // The longest presentation name, glyph-orientation-horizontal, has 28 characters and fits. A
  // longer unknown name gives an empty view, which matches no property.
  if (length >= sizeof buffer) return {};
  for (std::size_t i = 0; i < length; ++i) buffer[i] = ascii::ToLower(name[i]);
  return std::string_view(buffer, length);
}
// The fallback after a paint's reference: none, currentColor or a colour; absent when there is
// none or it is not a colour.
void ReadPaintFallback(std::string_view text, PaintValue* paint) {
  text = TrimmedView(text);
  // Set before anything is parsed, so each early return below, including the one for failed
  // memory, leaves the paint without a fallback.
  paint->fallback = kFallbackAbsent;
  if (text.empty()) return;
  if (ascii::EqualsIgnoringCase(text, "none")) {
    paint->fallback = kFallbackNone;
    return;
  }
  if (ascii::EqualsIgnoringCase(text, "currentColor")) {
    paint->fallback = kFallbackCurrentColor;
    return;
  }
  char* copy = nullptr;
  // The text is a slice of the attribute value with no terminator of its own, while ParseColor
  // takes a C string, hence the temporary copy.
  if (CopyRange(text.data(), text.size(), &copy) != SUCCESS) return;
  PaintValue colour{};
  // Stays true unless ResolvePaintColor clears it, so text that is no colour, or a colour that
  // cannot be resolved, leaves the fallback absent even if fallbackColour was written.
  bool unknown = true;
  if (ParseColor(copy, &colour) == SUCCESS) {
    colour.kind = kPaintColor;
    paint->fallbackColour = ResolvePaintColor(&colour, false, 0, 0, &unknown);
  }
  if (!unknown) paint->fallback = kFallbackColour;
  FreePaintValue(&colour);
  FreeString(&copy);
}

// "url( #id ) fallback" of a fill or stroke, spaces allowed inside the parentheses.
// ERROR_NOT_HANDLED when the value is no reference of that form.
[[nodiscard]] std::int32_t SetLenientReference(PaintValue* paint, std::string_view value) {
  while (!value.empty() && ascii::IsSpace(value.front())) value.remove_prefix(1);
  if (!ascii::StartsWithIgnoringCase(value, "url(")) return ERROR_NOT_HANDLED;
  // Takes the first closing parenthesis as the end of the reference. In "url( #a ) red" it is at
  // position 8; the four characters from position 4 trim to "#a", the id becomes "a", and " red"
  // goes on to the fallback.
  const std::size_t close = value.find(')');
  if (close == std::string_view::npos) return ERROR_NOT_HANDLED;
  std::string_view id = TrimmedView(value.substr(4, close - 4));
  // At least one character must follow the '#', so "url(#)" is not handled here and goes back to
  // the caller.
  if (id.size() < 2 || id.front() != '#') return ERROR_NOT_HANDLED;
  id.remove_prefix(1);
  char* text = nullptr;
  // The id is copied before the old paint is released, so a failed allocation leaves the paint as
  // it was.
  if (CopyRange(id.data(), id.size(), &text) != SUCCESS) return ERROR_NO_MEMORY;
  FreePaintValue(paint);
  *paint = PaintValue{};
  paint->kind = kPaintReference;
  paint->text = text;
  ReadPaintFallback(value.substr(close + 1), paint);
  return SUCCESS;
}
}  // namespace

// The lenient step tried ahead of the ordinary setters. ERROR_NOT_HANDLED means the value is in
// none of the forms read here and the caller can go on; any other code settles the property. No
// seen bit is claimed, so repeated names are not detected at this stage. `parent` is null for the
// root, which then inherits the initial values.
std::int32_t SetLenientValueFirst(PresentationBlock* block, const PresentationBlock* parent,
                                  const char* name, const char* value) {
  if (!block || !name || !value) return ERROR_INV_PARAMETER;
  char buffer[40];
  const std::string_view lower = LowerCaseName(name, buffer);
  // Comes before the other steps so that a reference with spaces or a fallback is read whole;
  // paints of another form, including "inherit", fall through to the steps below.
  if (lower == "fill" || lower == "stroke")
    if (const std::int32_t rc =
            SetLenientReference(lower == "fill" ? &block->fill : &block->stroke, value);
        rc != ERROR_NOT_HANDLED)
      return rc;
  // Receives the parent's drawing values as well, and the raw value, because it runs before the
  // general test for "inherit" below.
  if (const std::int32_t rc =
          SetDrawingProperty(&block->drawing, parent ? &parent->drawing : nullptr, lower, value);
      rc != ERROR_NOT_HANDLED)
    return rc;
  // A negative mode means the value is no keyword of CssWritingMode; it is then still tested for
  // "inherit".
  if (lower == "writing-mode")
    if (const std::int32_t mode = CssWritingMode(value); mode >= 0) {
      block->writingMode = mode;
      return SUCCESS;
    }
  // Both conditions matter: "inherit" on a name that is no presentation property must remain
  // unhandled rather than be silently accepted.
  if (!IsInheritKeyword(value) || !FindPresentationName(lower)) return ERROR_NOT_HANDLED;
  if (parent) return InheritFrom(block, *parent, lower);
  // The root has no parent, so a temporary block with the initial values plays that part. It is
  // released on the error path too, which works because InitPresentationBlock zeroes the block
  // before its first allocation.
  PresentationBlock initial;
  std::int32_t rc = InitPresentationBlock(&initial);
  if (rc == SUCCESS) rc = InheritFrom(block, initial, lower);
  FreePresentationBlock(&initial);
  return rc;
}

// -----------------------------------------------------------------------------------------------

const char* const kWritingModeKeywords[6] = {"lr-tb", "rl-tb", "tb-rl", "lr", "rl", "tb"};
const char* const kDisplayKeywords[17] = {"inline",
                                          "block",
                                          "list-item",
                                          "run-in",
                                          "compact",
                                          "marker",
                                          "table",
                                          "inline-table",
                                          "table-row-group",
                                          "table-header-group",
                                          "table-footer-group",
                                          "table-row",
                                          "table-column-group",
                                          "table-column",
                                          "table-cell",
                                          "table-caption",
                                          "none"};
const char* const kVisibilityKeywords[3] = {"visible", "hidden", "collapse"};
const char* const kFillRuleKeywords[2] = {"nonzero", "evenodd"};
const char* const kLinecapKeywords[3] = {"butt", "round", "square"};
const char* const kLinejoinKeywords[3] = {"miter", "round", "bevel"};
const char* const kFontWeightKeywords[13] = {"normal", "bold", "bolder", "lighter", "100",
                                             "200",    "300",  "400",    "500",     "600",
                                             "700",    "800",  "900"};
const char* const kFontStyleKeywords[3] = {"normal", "italic", "oblique"};
// Has no "normal", unlike kTextAnchorLookup used for reading; it fits the stored range 0 to 2.
const char* const kTextAnchorKeywords[3] = {"start", "middle", "end"};
const char* const kSystemFontKeywords[6] = {"caption",     "icon",          "menu",
                                            "message-box", "small-caption", "status-bar"};

// Answers true when the value was stored and false when it was not, which covers missing
// arguments, other names and a color value that ParseColor refuses. Names are compared in any
// letter case.
bool SetLenientPresentationValue(PresentationBlock* block, const char* name, const char* value) {
  static const char* const kNearestKeywords[] = {"pixelated", "crisp-edges"};
  std::int32_t index = 0;
  // Style declarations of color, which the basic router does not know.
  if (block && name && value && ascii::EqualsIgnoringCase(name, "color"))
    return SetOwnColor(block, value) == SUCCESS;
  if (!block || !name || !ascii::EqualsIgnoringCase(name, "image-rendering") ||
      Keyword(value, kNearestKeywords, &index) != SUCCESS)
    return false;
  // Both keywords end in this one value, so which of them was written is not kept.
  block->imageRendering = kImageRenderingPixelated;
  return true;
}

std::int32_t SetOpacityProperty(PresentationBlock* block, const char* value) {
  if (!block || !value) return ERROR_INV_PARAMETER;
  float opacity = 1.0f;
  // A value that does not parse, or parses to NaN, leaves the opacity alone while the call still
  // succeeds. The NaN test is needed because NaN fails both comparisons of the clamp and would be
  // stored. Thus "1.7" gives 1 and "-0.2" gives 0.
  if (SetOpacity(value, &opacity) == SUCCESS && !std::isnan(opacity))
    block->opacity = opacity < 0 ? 0.0f : (opacity > 1 ? 1.0f : opacity);
  return SUCCESS;
}

// Stores 0 for "nonzero" and 1 for "evenodd", the positions in kFillRuleKeywords. Any other word
// is accepted without effect, so a mistaken clip-rule does not fail the element.
std::int32_t SetClipRuleProperty(PresentationBlock* block, const char* value) {
  if (!block || !value) return ERROR_INV_PARAMETER;
  std::int32_t rule = kNonZeroRule;
  if (Keyword(value, kFillRuleKeywords, &rule) == SUCCESS) block->clipRule = rule;
  return SUCCESS;
}

// Reduces four keywords to two states by position: "visible" and "auto" (0 and 1) become visible,
// "hidden" and "scroll" (2 and 3) become hidden. Reordering the table would change that split.
// Other words leave the field unchanged.
std::int32_t SetOverflowProperty(PresentationBlock* block, const char* value) {
  if (!block || !value) return ERROR_INV_PARAMETER;
  static const char* const kOverflowKeywords[] = {"visible", "auto", "hidden", "scroll"};
  std::int32_t which = 0;
  if (Keyword(value, kOverflowKeywords, &which) == SUCCESS)
    block->overflow = which < 2 ? kOverflowVisible : kOverflowHidden;
  return SUCCESS;
}

std::int32_t SetMaskProperty(PresentationBlock* block, const char* value) {
  if (!block || !value) return ERROR_INV_PARAMETER;
  // Parses into locals rather than the block, so a malformed value keeps the mask set before.
  char* id = nullptr;
  std::int32_t kind = kRefNone;
  const std::int32_t rc = SetReference(value, &id, &kind);
  // Running out of memory is the one failure to parse that is passed on; a malformed reference is
  // accepted and ignored.
  if (rc == ERROR_NO_MEMORY) return rc;
  if (rc != SUCCESS) return SUCCESS;
  FreeString(&block->mask);
  // Ownership of the id passes to the block for a reference; "none" leaves it without a mask.
  block->mask = kind == kRefGiven ? id : nullptr;
  if (kind != kRefGiven) FreeString(&id);
  return SUCCESS;
}

// Keeps the value as text instead of taking it apart into a reference, so a list of several
// functions survives for later use. The new copy is made before the old one is released, so a
// failed allocation leaves the filter as it was.
std::int32_t SetFilterProperty(PresentationBlock* block, const char* value) {
  if (!block || !value) return ERROR_INV_PARAMETER;
  char* text = nullptr;
  const std::int32_t rc = CopyString(value, true, &text);
  if (rc != SUCCESS) return rc;
  FreeString(&block->filter);
  // "none" and an empty value are both stored as no filter; the assignment below relies on
  // FreeString leaving a null in `text`. The comparison with "none" is case-sensitive.
  if (std::strcmp(text, "none") == 0 || text[0] == '\0') FreeString(&text);
  block->filter = text;
  return SUCCESS;
}

// Returns false, with the mask unchanged, when the bit was already there; this is the whole of the
// duplicate detection behind ClaimName.
bool MarkSeen(SeenMask bit, SeenMask* mask) {
  if (*mask & bit) return false;
  *mask |= bit;
  return true;
}

// Gives the initial values used for the root. The target must not own anything, since it is zeroed
// without a release. If a string cannot be allocated the block is still in a state that
// FreePresentationBlock can take.
std::int32_t InitPresentationBlock(PresentationBlock* block) {
  if (!block) return ERROR_INV_PARAMETER;
  std::memset(block, 0, sizeof *block);
  block->kerning.length.unit = kUnitPx;
  block->wordSpacing.length.unit = kUnitPx;
  block->letterSpacing.length.unit = kUnitPx;
  block->baselineShift.length.unit = kUnitPx;
  block->fontSize.unit = kUnitNone;
  block->fontSize.value = 12;
  // Has to come before the fill's form and text are set, because it clears the whole fill
  // structure. The fill thus stays unset in kind while carrying the name "black" beside it.
  MarkFillAndStrokeUnset(block);
  block->fill.form = kColorFormName;
  block->strokeWidth.unit = kUnitPx;
  block->marker.kind = kRefUnset;
  block->markerStart.kind = kRefUnset;
  block->markerMid.kind = kRefUnset;
  block->markerEnd.kind = kRefUnset;
  // The position of "sRGB" in kColorInterpolationKeywords.
  block->colorInterpolation = 1;  // sRGB
  block->display = kDisplayUnset;
  block->visibility = kVisibilityUnset;
  block->stopOpacity = 1.0f;
  block->opacity = 1.0f;
  block->stopColor.kind = kStopColor;
  block->stopColor.form = kColorFormName;
  std::int32_t rc = CopyString("black", false, &block->fill.text);
  if (rc != SUCCESS) return rc;
  return CopyString("black", false, &block->stopColor.text);
}

// Builds a child's starting block: a shallow copy, then the removal of what does not pass to
// children, then private copies of the remaining strings. The target's old contents are
// overwritten without being freed, so it must be new or already released, and it must not be the
// parent itself.
std::int32_t CopyPresentationBlock(PresentationBlock* block, const PresentationBlock* parent) {
  if (!block || !parent) return ERROR_INV_PARAMETER;
  *block = *parent;
  block->opacity = 1.0f;  // each element has its own
  // The values remain but none counts as the element's own until a setter runs; InheritFrom relies
  // on this to tell a parent's given stop colour from one passed through.
  block->ownGiven = 0;
  block->mask = nullptr;             // and so are its mask
  block->filter = nullptr;           // its filter
  block->overflow = kOverflowUnset;  // and overflow
  ResetOwnDrawingProperties(&block->drawing);
  MarkFillAndStrokeUnset(block);  // drops the parent's fill and stroke strings before copying
  // The owned strings a child shares in value with its parent. A new owning pointer in the block
  // has to be added here, or reset above, and also listed in FreePresentationBlock; otherwise
  // parent and child would both free the same string.
  char** strings[] = {&block->fontText,          &block->fontFamily,
                      &block->color.text,        &block->colorProfile.reference,
                      &block->colorProfile.name, &block->clipPath.id,
                      &block->marker.id,         &block->markerStart.id,
                      &block->markerMid.id,      &block->markerEnd.id,
                      &block->stopColor.text};
  // Null every pointer first, so a failure leaves only our own copies behind.
  constexpr std::size_t kCount = sizeof strings / sizeof strings[0];
  const char* sources[kCount];
  // Moves the borrowed pointers out of the block before the first allocation. Were they replaced
  // one by one, a failure at the third string would leave the later ones pointing at the parent's
  // memory, to be freed twice.
  for (std::size_t i = 0; i < kCount; ++i) sources[i] = std::exchange(*strings[i], nullptr);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (!sources[i]) continue;
    std::int32_t rc = CopyString(sources[i], false, strings[i]);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// The choice for a new element's block: a null parent means the root and gives the initial values.
// Either way the result has to be released, even after a failure.
std::int32_t InitPresentationFromParent(PresentationBlock* block, const PresentationBlock* parent) {
  return parent ? CopyPresentationBlock(block, parent) : InitPresentationBlock(block);
}

// Releases what the block owns but not the block itself; null is accepted. The list holds the
// eleven strings CopyPresentationBlock duplicates plus the four it resets: fill, stroke, mask and
// filter.
void FreePresentationBlock(PresentationBlock* block) {
  if (!block) return;
  char** strings[] = {&block->fontText,
                      &block->fontFamily,
                      &block->color.text,
                      &block->colorProfile.reference,
                      &block->colorProfile.name,
                      &block->clipPath.id,
                      &block->fill.text,
                      &block->stroke.text,
                      &block->marker.id,
                      &block->markerStart.id,
                      &block->markerMid.id,
                      &block->markerEnd.id,
                      &block->stopColor.text,
                      &block->mask,
                      &block->filter};
  for (char** s : strings) FreeString(s);
  if (block->strokeDasharray.lengths) SVG_FREE(block->strokeDasharray.lengths);
  // Clears the pointer and count so that the released array cannot be reached, or freed again,
  // through the block.
  block->strokeDasharray.lengths = nullptr;
  block->strokeDasharray.count = 0;
}

// -----------------------------------------------------------------------------------------------
// The groups.

std::int32_t GroupEvents(PresentationBlock*, const char* name, const char* value, double,
                         SeenMask* mask) {
  return AcceptOnly(name, value, mask, kGroupEvents);
}

std::int32_t GroupDocumentEvents(PresentationBlock*, const char* name, const char* value, double,
                                 SeenMask* mask) {
  return AcceptOnly(name, value, mask, kGroupDocumentEvents);
}

// Follows the pattern of the groups that store values: claim the name, then require a block, then
// parse. A name of another group is therefore answered with ERROR_NOT_HANDLED even when the block
// is null.
std::int32_t GroupColor(PresentationBlock* block, const char* name, const char* value, double,
                        SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupColor, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  if (index == 0) return SetOwnColor(block, value);
  if (index == 1) return Keyword(value, kColorInterpolationKeywords, &block->colorInterpolation);
  return Keyword(value, kColorRenderingKeywords, &block->colorRendering);
}

std::int32_t GroupEnableBackground(PresentationBlock*, const char* name, const char* value, double,
                                   SeenMask* mask) {
  return AcceptOnly(name, value, mask, kGroupEnableBackground);
}

std::int32_t GroupFlood(PresentationBlock*, const char* name, const char* value, double,
                        SeenMask* mask) {
  return AcceptOnly(name, value, mask, kGroupFlood);
}

std::int32_t GroupFillStroke(PresentationBlock* block, const char* name, const char* value, double,
                             SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupFillStroke, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return SetFillStrokeProperty(block, index, value);
}

std::int32_t GroupColorInterpolationFilters(PresentationBlock* block, const char* name,
                                            const char* value, double svgVersion, SeenMask* mask) {
  // Checked before the name is claimed, so for other versions the mask stays clear and
  // RunPropertyChain ends with ERROR_NOT_HANDLED, as for an unknown name.
  if (svgVersion != 1.1) return ERROR_NOT_HANDLED;  // a property of SVG 1.1 only
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupColorInterpolationFilters, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return Keyword(value, kColorInterpolationKeywords, &block->colorInterpolationFilters);
}

std::int32_t GroupFont(PresentationBlock* block, const char* name, const char* value, double,
                       SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupFont, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return SetFontProperty(block, index, value);
}

// Sets an own bit for each of the two stop properties when its value parses; InheritFrom reads
// these bits from the parent to decide between the parent's value and the initial one.
std::int32_t GroupGradient(PresentationBlock* block, const char* name, const char* value, double,
                           SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupGradient, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  if (index == 0) {
    rc = ParseStopColor(value, &block->stopColor);
    if (rc == SUCCESS) block->ownGiven |= kOwnStopColor;
    return rc;
  }
  rc = SetOpacity(value, &block->stopOpacity);
  if (rc == SUCCESS) block->ownGiven |= kOwnStopOpacity;
  return rc;
}

std::int32_t GroupGraphics(PresentationBlock* block, const char* name, const char* value, double,
                           SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupGraphics, &index);
  if (rc != SUCCESS) return rc;
  // Without a block, the names the listed properties do not hold are still accepted.
  if (!block) return index >= kFirstIgnoredGraphicsName ? SUCCESS : ERROR_INV_PARAMETER;
  return SetGraphicsProperty(block, index, value);
}

std::int32_t GroupColorProfile(PresentationBlock* block, const char* name, const char* value,
                               double, SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupColorProfile, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return SetColorProfile(value, &block->colorProfile);
}

std::int32_t GroupLightingColor(PresentationBlock*, const char* name, const char* value, double,
                                SeenMask* mask) {
  return AcceptOnly(name, value, mask, kGroupLightingColor);
}

std::int32_t GroupMarkers(PresentationBlock* block, const char* name, const char* value, double,
                          SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupMarkers, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  // Indexed by the position in kMarkerNames. The name "marker" fills a field of its own and is not
  // spread over the start, mid and end markers here.
  MarkerRef* markers[] = {&block->marker, &block->markerStart, &block->markerMid,
                          &block->markerEnd};
  return SetReference(value, &markers[index]->id, &markers[index]->kind);
}

std::int32_t GroupText(PresentationBlock* block, const char* name, const char* value,
                       double svgVersion, SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupText, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return SetTextProperty(block, index, value, svgVersion);
}

// Takes the six keywords of kWritingModeKeywords; the values CssWritingMode knows are dealt with
// in SetLenientValueFirst.
std::int32_t GroupWritingMode(PresentationBlock* block, const char* name, const char* value, double,
                              SeenMask* mask) {
  std::int32_t index = 0;
  std::int32_t rc = ClaimName(name, value, mask, kGroupWritingMode, &index);
  if (rc != SUCCESS) return rc;
  if (!block) return ERROR_INV_PARAMETER;
  return Keyword(value, kWritingModeKeywords, &block->writingMode);
}

std::int32_t GroupViewport(PresentationBlock* block, const char* name, const char* value, double,
                           SeenMask* mask) {
  std::int32_t index = 0;
  const std::int32_t rc = ClaimName(name, value, mask, kGroupViewport, &index);
  // Returns the claim's own result in three cases: the claim failed, the name is "clip" at
  // position 0, or there is no block. The last two therefore count as success without storing
  // anything.
  if (rc != SUCCESS || index != 1 || !block) return rc;
  return SetOverflowProperty(block, value);  // overflow; clip stays accepted only
}

// Answers kPropertyGroupCount for a null or unknown name; that value matches no real group, so
// RunPropertyChain finds no routine for it.
PropertyGroup PresentationGroupOf(const char* name) {
  const PresentationName* found = name ? FindPresentationName(name) : nullptr;
  return found ? found->group : kPropertyGroupCount;
}

PropertyGroupFn PropertyGroupRoutine(PropertyGroup group) {
  // Indexed by the group's number, so the order must follow the PropertyGroup enumeration; a
  // swapped pair would send names to a routine that answers ERROR_NOT_HANDLED.
  static constexpr PropertyGroupFn kRoutines[kPropertyGroupCount] = {GroupEvents,
                                                                     GroupDocumentEvents,
                                                                     GroupColor,
                                                                     GroupEnableBackground,
                                                                     GroupFlood,
                                                                     GroupFillStroke,
                                                                     GroupColorInterpolationFilters,
                                                                     GroupFont,
                                                                     GroupGradient,
                                                                     GroupGraphics,
                                                                     GroupColorProfile,
                                                                     GroupLightingColor,
                                                                     GroupMarkers,
                                                                     GroupText,
                                                                     GroupWritingMode,
                                                                     GroupViewport};
  // Covers kPropertyGroupCount, the answer for an unknown name, as well as values outside the
  // enumeration.
  if (group < 0 || group >= kPropertyGroupCount) return nullptr;
  return kRoutines[group];
}

// All groups except the document events. The order has no effect on results, because a name
// belongs to a single group.
const PropertyGroup kFullChain[15] = {
    kGroupEvents,       kGroupColor,         kGroupEnableBackground,
    kGroupFlood,        kGroupFillStroke,    kGroupColorInterpolationFilters,
    kGroupFont,         kGroupGradient,      kGroupGraphics,
    kGroupColorProfile, kGroupLightingColor, kGroupMarkers,
    kGroupText,         kGroupWritingMode,   kGroupViewport};

const PropertyGroup kDocumentChain[16] = {kGroupEvents,
                                          kGroupDocumentEvents,
                                          kGroupColor,
                                          kGroupEnableBackground,
                                          kGroupFlood,
                                          kGroupFillStroke,
                                          kGroupColorInterpolationFilters,
                                          kGroupFont,
                                          kGroupGradient,
                                          kGroupGraphics,
                                          kGroupColorProfile,
                                          kGroupLightingColor,
                                          kGroupMarkers,
                                          kGroupText,
                                          kGroupWritingMode,
                                          kGroupViewport};

// Sends one name and value to the group that owns the name, provided the chain contains it.
// `length` must not exceed the chain's entries. Return codes of the group routine are passed on,
// and ERROR_NOT_HANDLED means the name is unknown, outside the chain or refused for this version.
// The masks must be kept across the calls for one set of attributes, or repetitions go unnoticed.
std::int32_t RunPropertyChain(const PropertyGroup* chain, std::int32_t length,
                              PresentationBlock* block, const char* name, const char* value,
                              double svgVersion, PresentationMasks* masks) {
  if (!chain || !block || !name || !value || !masks) return ERROR_INV_PARAMETER;
  // Looked up once for the name, so the loop merely compares group numbers. For "fill" the full
  // chain skips four groups and calls GroupFillStroke at the fifth.
  const PropertyGroup owner = PresentationGroupOf(name);
  for (std::int32_t i = 0; i < length; ++i) {
    if (chain[i] != owner) continue;  // any other group answers ERROR_NOT_HANDLED
    PropertyGroupFn routine = PropertyGroupRoutine(chain[i]);
    if (!routine) continue;
    // Each group has its own mask, since bits are numbered from 0 within a group: bit 0 is "fill"
    // in one and "font-family" in another.
    std::int32_t rc = routine(block, name, value, svgVersion, &masks->group[chain[i]]);
    if (rc != ERROR_NOT_HANDLED) return rc;
  }
  return ERROR_NOT_HANDLED;
}
