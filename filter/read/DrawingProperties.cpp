// Reading the properties of DrawingProperties.h.
#include "read/DrawingProperties.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "Ascii.h"
#include "ResultCodes.h"

// Turns the text of CSS drawing and text-shaping properties into the small integers, lengths and
// strings of a DrawingProperties, and turns some of them back into shaper features or keywords.
// SetDrawingProperty looks the name up in kDrawingNames, and ReadDrawingProperty then either
// copies the parent's field or runs the grammar of that property. Grammars of separate words share
// SplitWords, while ligatures and feature settings scan the raw text because their parts may stand
// without spaces. Reading works on a copy that replaces the caller's properties on success alone,
// so a refused value leaves them as they were. Packed fields use two bits per slot, with zero as
// the initial value.
const char* const kBlendModeKeywords[kBlendModeCount] = {
    "normal",      "multiply",   "screen",     "darken",     "lighten",    "overlay",
    "color-dodge", "color-burn", "hard-light", "soft-light", "difference", "exclusion",
    "hue",         "saturation", "color",      "luminosity"};

namespace {

// One more than the three words that the longest accepted values have, so a fourth word still
// splits and is then refused by its grammar's own count check.
constexpr std::size_t kMaxWords = 4;
constexpr std::size_t kMaxWordLength = 31;

// The value's words (split at whitespace), at most kMaxWords of at most kMaxWordLength bytes;
// false when there are more or longer ones.
struct Words {
  // One byte more than the longest word, for the terminating zero that the keyword comparisons and
  // ParseLength rely on.
  std::array<std::array<char, kMaxWordLength + 1>, kMaxWords> text{};
  std::size_t count = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Appends to `words`, so the caller passes a fresh one. An empty or blank value also gives false,
// which lets callers use the first word without checking the count.
bool SplitWords(const char* value, Words* words) {
  const char* p = value;
  while (*p) {
    while (IsSpace(*p)) ++p;
    // Trailing whitespace ends here; without this check it would add an empty last word.
    if (!*p) break;
    const char* start = p;
    while (*p && !IsSpace(*p)) ++p;
    const auto length = static_cast<std::size_t>(p - start);
    // Checked before the copy, so neither the word array nor a word's buffer can be overrun.
    if (words->count == kMaxWords || length > kMaxWordLength) return false;
    std::memcpy(words->text[words->count].data(), start, length);
    words->text[words->count][length] = '\0';
    ++words->count;
  }
  return words->count > 0;
}

bool Is(const char* word, const char* keyword) { return ascii::EqualsIgnoringCase(word, keyword); }

// Accepts a value of exactly one word, so "multiply screen" gives -1 just as an unknown word does.
// The result is the position in `table`, which callers store directly or map through a parallel
// array.
std::int32_t KeywordIndex(const char* value, const char* const* table, std::int32_t count) {
  Words words;
  if (!SplitWords(value, &words) || words.count != 1) return -1;
  for (std::int32_t i = 0; i < count; ++i)
    if (Is(words.text[0].data(), table[i])) return i;
  return -1;
}

// The percent flag goes with kUnitNone, as ParseLength reports percentages; `given` stays 0.
LengthValue Percent(double value) { return LengthValue{kUnitNone, value, 1, 0}; }

// A position keyword: its percentage and the axis it names (0 x, 1 y, 2 either).
bool PositionKeyword(const char* word, double* percent, int* axis) {
  struct Row {
    const char* name;
    double percent;
    int axis;
  };
  static constexpr Row kRows[] = {
      {"left", 0, 0}, {"right", 100, 0}, {"top", 0, 1}, {"bottom", 100, 1}, {"center", 50, 2}};
  for (const Row& row : kRows)
    if (Is(word, row.name)) {
      *percent = row.percent;
      *axis = row.axis;
      return true;
    }
  return false;
}

struct OriginPart {
  LengthValue length;
  int axis;  // 0 x, 1 y, 2 either
  bool keyword;
};

// Tries the position keywords first and falls back to a length. A length gets axis 2, since its
// place in the value decides which axis it belongs to.
bool ReadOriginPart(const char* word, OriginPart* part) {
  double percent = 0;
  part->keyword = PositionKeyword(word, &percent, &part->axis);
  if (part->keyword) {
    part->length = Percent(percent);
    return true;
  }
  part->axis = 2;
  // Cleared first because ParseLength leaves `given` untouched.
  part->length = LengthValue{};
  return ParseLength(word, &part->length) == SUCCESS;
}

const char* SkipSpaces(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// The length of `keyword` when `p` starts with it (any case), else 0.
std::size_t StartsWith(const char* p, std::string_view keyword) {
  // Only the text is lowered, so `keyword` must be lower case already. A match may end inside a
  // longer word; callers check what follows where that matters.
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if (ascii::ToLower(p[i]) != keyword[i]) return 0;  // stops at the terminating NUL too
  return keyword.size();
}

// The kinds of ligature in their slots' order, each with its shaper features.
struct LigatureKind {
  std::string_view name;  // "common-ligatures"; "no-" before it turns the kind off
  std::string_view on;
  std::string_view off;
};
constexpr LigatureKind kLigatureKinds[] = {
    {"common-ligatures", "liga,clig", "-liga,-clig"},
    {"discretionary-ligatures", "dlig", "-dlig"},
    {"historical-ligatures", "hlig", "-hlig"},
    {"contextual", "calt", "-calt"},
};
// Must equal the number of rows in kLigatureKinds, since the loops below index the table up to it.
constexpr std::int32_t kLigatureKindCount = 4;

// Kind 0 sits in the lowest two bits. For "no-common-ligatures contextual" the packed value is 2 |
// (1 << 6) = 66: slot 0 gives 2 (off), slot 3 gives 1 (on), and the two between give 0.
std::int32_t LigatureSlot(std::int32_t ligatures, std::int32_t kind) {
  return (ligatures >> (2 * kind)) & 3;
}

// font-variant-ligatures: normal, none, or each kind at most once. The words may stand without
// spaces between them, as a style declaration leaves them.
bool ParseLigatures(const char* value, std::int32_t* ligatures) {
  // "normal" and "none" count only when nothing but whitespace follows. Otherwise the text goes on
  // to the loop over kinds, which refuses them because they name no kind.
  const char* p = SkipSpaces(value);
  for (const std::string_view whole : {std::string_view("normal"), std::string_view("none")})
    if (const std::size_t n = StartsWith(p, whole); n && !*SkipSpaces(p + n)) {
      *ligatures = 0;
      // Sets each of the four slots to kLigatureOff: 2 | 8 | 32 | 128 = 170.
      if (whole == "none")
        for (std::int32_t kind = 0; kind < kLigatureKindCount; ++kind)
          *ligatures |= kLigatureOff << (2 * kind);
      return true;
    }
  std::int32_t read = 0;
  while (*p) {
    // Serves as both flag and offset: 3 when the "no-" prefix is there, 0 when it is not.
    const std::size_t no = StartsWith(p, "no-");
    std::int32_t kind = 0;
    std::size_t n = 0;
    for (; kind < kLigatureKindCount && !n; ++kind)
      n = StartsWith(p + no, kLigatureKinds[kind].name);
    if (!n) return false;
    // The loop's increment runs once more after the match, before `n` is tested, so the index is
    // one too high here.
    --kind;
    // A filled slot means the kind was already named, whether on or off, so "contextual
    // no-contextual" is refused.
    if (LigatureSlot(read, kind) != 0) return false;
    read |= (no ? kLigatureOff : kLigatureOn) << (2 * kind);
    p = SkipSpaces(p + no + n);
  }
  // Reached with nothing read when the value is empty or blank. The output is written after this
  // test, so a refusal leaves it alone.
  if (read == 0) return false;
  *ligatures = read;
  return true;
}

// Appends `text` to out[0, *used) with a comma before it when something is there already.
bool AppendFeature(std::string_view text, char* out, std::size_t size, std::size_t* used) {
  const std::size_t comma = *used > 0 ? 1 : 0;
  // The extra 1 is the terminating zero. Nothing is written and *used does not move when the text
  // does not fit, so the buffer keeps its earlier features.
  if (*used + comma + text.size() + 1 > size) return false;
  if (comma) out[(*used)++] = ',';
  std::memcpy(out + *used, text.data(), text.size());
  *used += text.size();
  out[*used] = '\0';
  return true;
}

// One tag of font-feature-settings ("'liga' 0", "\"smcp\"", "'kern' off") as the shaper's
// "liga=0"; the rest of the value after it in *rest.
bool ReadFeatureSetting(const char* p, char (&feature)[24], const char** rest) {
  // The tag must be exactly four printable ASCII characters between matching quotes. The checks go
  // left to right and a terminating zero fails the range test, so a short value such as "'li" is
  // refused before anything past its end is read.
  p = SkipSpaces(p);
  const char quote = *p;
  if (quote != '"' && quote != '\'') return false;
  char tag[5] = {};
  for (int i = 0; i < 4; ++i) {
    const char c = p[1 + i];
    if (c < 0x20 || c > 0x7E || c == quote) return false;
    tag[i] = c;
  }
  if (p[5] != quote) return false;
  p = SkipSpaces(p + 6);
  // A tag without a value means on, so "'smcp'" becomes "smcp=1".
  long number = 1;
  // The letter test keeps a longer word such as "only" from being read as "on" with text left
  // over.
  if (const std::size_t n = StartsWith(p, "on"); n && !ascii::IsLetter(p[n])) {
    p += n;
  } else if (const std::size_t m = StartsWith(p, "off"); m && !ascii::IsLetter(p[m])) {
    number = 0;
    p += m;
  } else if (ascii::IsDigit(*p)) {
    number = 0;
    for (; ascii::IsDigit(*p); ++p)
      if (number < 1000000) number = number * 10 + (*p - '0');
  }
  p = SkipSpaces(p);
  if (*p && (*p != ',' || !*SkipSpaces(p + 1))) return false;  // a comma before another tag
  *rest = *p ? p + 1 : p;
  std::snprintf(feature, sizeof feature, "%s=%ld", tag, number);
  return true;
}

// Builds the list in a local buffer and copies it out at the end, so a bad later setting leaves
// `out` unchanged. For example, "'liga' 0, 'smcp'" becomes "liga=0,smcp=1". A list that needs more
// than kFeatureSettingsChars bytes with its zero is refused whole, not cut short.
bool ParseFeatureSettings(const char* value, char (&out)[kFeatureSettingsChars]) {
  char read[kFeatureSettingsChars] = {};
  const char* p = SkipSpaces(value);
  if (const std::size_t n = StartsWith(p, "normal"); n && !*SkipSpaces(p + n)) {
    // The buffer is still all zero here, so "normal" stores the empty list.
    std::memcpy(out, read, sizeof out);
    return true;
  }
  std::size_t used = 0;
  while (*p) {
    char feature[24];
    if (!ReadFeatureSetting(p, feature, &p) || !AppendFeature(feature, read, sizeof read, &used))
      return false;
    p = SkipSpaces(p);
  }
  if (used == 0) return false;
  std::memcpy(out, read, sizeof out);
  return true;
}

}  // namespace

// An empty or blank value passes the length test and stores an empty tag, which replaces an
// inherited language.
void SetLanguageTag(DrawingProperties* properties, const char* value) {
  const char* start = SkipSpaces(value);
  std::size_t length = std::strlen(start);
  while (length > 0 && IsSpace(start[length - 1])) --length;
  // Equality is refused too, because the terminating zero needs the last byte; the longest tag
  // kept has 15 bytes.
  if (length >= kLanguageTagChars) return;
  std::memcpy(properties->language, start, length);
  properties->language[length] = '\0';
}

// Only kFontKerningNone adds a kerning feature; auto and normal add nothing. After the first piece
// that does not fit, the remaining steps are skipped and the partial list is cleared, so the
// caller never gets half of the features.
bool ShaperFeatures(const DrawingProperties& properties, char* out, std::size_t size) {
  std::size_t used = 0;
  if (size > 0) out[0] = '\0';
  bool fits = true;
  if (properties.fontKerning == kFontKerningNone) fits = AppendFeature("-kern", out, size, &used);
  for (std::int32_t kind = 0; fits && kind < kLigatureKindCount; ++kind) {
    const std::int32_t slot = LigatureSlot(properties.ligatures, kind);
    if (slot != 0)
      fits = AppendFeature(slot == kLigatureOn ? kLigatureKinds[kind].on : kLigatureKinds[kind].off,
                           out, size, &used);
  }
  if (fits && properties.featureSettings[0])
    fits = AppendFeature(properties.featureSettings, out, size, &used);
  if (!fits && size > 0) out[0] = '\0';
  return fits;
}

std::int32_t PaintOrderSlot(std::int32_t order, std::int32_t slot) {
  // Normal order is stored as 0 rather than packed, so its parts are worked out: slots 0, 1, 2
  // give 1, 2, 3, which are fill, stroke and markers.
  if (order == 0) return slot + 1;
  return (order >> (2 * slot)) & 3;
}

// Whichever of fill and stroke comes up first decides; markers are passed over.
bool StrokeBeforeFill(std::int32_t order) {
  for (std::int32_t slot = 0; slot < 3; ++slot) {
    const std::int32_t part = PaintOrderSlot(order, slot);
    if (part == kPaintFill) return false;
    if (part == kPaintStroke) return true;
  }
  return false;
}

// The result points into `buffer` and has no terminating zero, so it is valid only as long as the
// buffer is. The three names with two spaces take 19 characters of the 32.
std::string_view PaintOrderText(std::int32_t order, char (&buffer)[32]) {
  if (order == 0) return {};
  static const char* const kNames[] = {"", "fill", "stroke", "markers"};
  std::size_t used = 0;
  for (std::int32_t slot = 0; slot < 3; ++slot) {
    const char* name = kNames[PaintOrderSlot(order, slot)];
    const std::size_t length = std::strlen(name);
    if (used > 0) buffer[used++] = ' ';
    std::memcpy(buffer + used, name, length);
    used += length;
  }
  return std::string_view(buffer, used);
}

// Missing parts are filled in, so "stroke" alone means stroke, fill, markers and packs to 2 | (1
// << 2) | (3 << 4) = 54. `order` is written only when the value is accepted.
bool ParsePaintOrder(const char* value, std::int32_t* order) {
  Words words;
  if (!SplitWords(value, &words)) return false;
  if (words.count == 1 && Is(words.text[0].data(), "normal")) {
    *order = 0;
    return true;
  }
  if (words.count > 3) return false;
  // The parts named come first in their order, the others after them in the normal order.
  std::int32_t parts[3] = {};
  // Indexed by the part's value 1 to 3; entry 0 stays unused.
  bool used[4] = {};
  std::int32_t count = 0;
  for (std::size_t i = 0; i < words.count; ++i) {
    const char* word = words.text[i].data();
    const std::int32_t part = Is(word, "fill")      ? kPaintFill
                              : Is(word, "stroke")  ? kPaintStroke
                              : Is(word, "markers") ? kPaintMarkers
                                                    : 0;
    // Refuses unknown words, repeated parts, and "normal" beside other words. With repeats
    // refused, the two loops together fill `parts` with exactly three entries.
    if (part == 0 || used[part]) return false;
    used[part] = true;
    parts[count++] = part;
  }
  for (std::int32_t part = kPaintFill; part <= kPaintMarkers; ++part)
    if (!used[part]) parts[count++] = part;
  // The normal order written out packs to 1 | 8 | 48 = 57 and is stored as 0, so that it has a
  // single representation and tests against 0 hold.
  const std::int32_t packed = parts[0] | (parts[1] << 2) | (parts[2] << 4);
  *order = packed == (kPaintFill | (kPaintStroke << 2) | (kPaintMarkers << 4)) ? 0 : packed;
  return true;
}

// Takes one to three words and writes the three origin fields only after the whole value has been
// accepted. The other fields of `out` are not touched.
bool ParseTransformOrigin(const char* value, DrawingProperties* out) {
  Words words;
  if (!SplitWords(value, &words) || words.count > 3) return false;
  OriginPart parts[2];
  const std::size_t planar = words.count < 2 ? words.count : 2;  // a z offset does not matter
  for (std::size_t i = 0; i < planar; ++i)
    if (!ReadOriginPart(words.text[i].data(), &parts[i])) return false;
  // The third word is checked and then dropped: it must be a length and not a percentage, or the
  // whole value is refused.
  if (words.count == 3) {
    LengthValue z{};
    if (ParseLength(words.text[2].data(), &z) != SUCCESS || z.percent) return false;
  }
  // An axis the value does not name stays at the centre: "top" gives x 50% and y 0%, while a
  // single length or "center" sets x.
  LengthValue x = Percent(50), y = Percent(50);
  if (planar == 1) {
    (parts[0].axis == 1 ? y : x) = parts[0].length;
  } else {
    // Two keywords come in either order: a vertical one first, or a horizontal one second,
    // swaps them. With a length, the horizontal part comes first.
    const bool swapped =
        parts[0].keyword && parts[1].keyword && (parts[0].axis == 1 || parts[1].axis == 0);
    const OriginPart& first = swapped ? parts[1] : parts[0];
    const OriginPart& second = swapped ? parts[0] : parts[1];
    // Catches what the order of the parts cannot settle: "10px left" and "top 10px" mix a length
    // with a keyword on the wrong axis, and "left right" still has a horizontal part second after
    // the swap.
    if (first.axis == 1 || second.axis == 0) return false;
    x = first.length;
    y = second.length;
  }
  out->originGiven = 1;
  out->originX = x;
  out->originY = y;
  return true;
}

std::int32_t CssWritingMode(const char* value) {
  static const char* const kCssModes[] = {"horizontal-tb", "vertical-rl", "vertical-lr"};
  // Parallel to kCssModes: the entry at the same position is the index of the SVG keyword.
  static constexpr std::int32_t kSvgModes[] = {0, 2, 5};
  const std::int32_t mode = KeywordIndex(value, kCssModes, 3);
  return mode >= 0 ? kSvgModes[mode] : -1;
}

// Starts from all zeros and copies the inherited fields back, so a field not copied here returns
// to its initial value in the child. A new inherited property needs its own copy here.
void ResetOwnDrawingProperties(DrawingProperties* properties) {
  DrawingProperties inherited{};
  inherited.paintOrder = properties->paintOrder;
  inherited.fontKerning = properties->fontKerning;
  inherited.ligatures = properties->ligatures;
  std::memcpy(inherited.featureSettings, properties->featureSettings,
              sizeof inherited.featureSettings);
  std::memcpy(inherited.language, properties->language, sizeof inherited.language);
  inherited.textOrientation = properties->textOrientation;
  *properties = inherited;
}

namespace {

// The properties SetDrawingProperty stores, in the order of kDrawingNames.
enum DrawingName : std::int32_t {
  kMixBlendMode,
  kIsolation,
  kPaintOrderName,
  kTransformOrigin,
  kTransformBox,
  kVectorEffect,
  kFontKerning,
  kFontVariantLigatures,
  kTextOrientation,
  kFontFeatureSettings,
  kDrawingNameCount
};
constexpr std::string_view kDrawingNames[kDrawingNameCount] = {
    "mix-blend-mode",   "isolation",
    "paint-order",      "transform-origin",
    "transform-box",    "vector-effect",
    "font-kerning",     "font-variant-ligatures",
    "text-orientation", "font-feature-settings"};

// Reads `value` of property `which` into `read`, or takes `from`'s value for inherit; false when
// the value is not read.
bool ReadDrawingProperty(DrawingName which, const char* value, bool inherit,
                         const DrawingProperties& from, DrawingProperties* read) {
  // On failure `read` may hold a -1 index or the parent's value, so the caller must discard it.
  // The keyword is looked up even for inherit, where its result is ignored.
  switch (which) {
    case kMixBlendMode: {
      const std::int32_t mode = KeywordIndex(value, kBlendModeKeywords, kBlendModeCount);
      read->blendMode = inherit ? from.blendMode : mode;
      return inherit || mode >= 0;
    }
    case kIsolation: {
      static const char* const kIsolation[] = {"auto", "isolate"};
      const std::int32_t isolate = KeywordIndex(value, kIsolation, 2);
      read->isolate = inherit ? from.isolate : isolate;
      return inherit || isolate >= 0;
    }
    case kPaintOrderName:
      // The parent's value goes in first; for inherit it stays, otherwise the parser overwrites it
      // when it accepts the value.
      read->paintOrder = from.paintOrder;
      return inherit || ParsePaintOrder(value, &read->paintOrder);
    case kTransformOrigin:
      read->originGiven = from.originGiven;
      read->originX = from.originX;
      read->originY = from.originY;
      return inherit || ParseTransformOrigin(value, read);
    case kTransformBox: {
      // An SVG element has no boxes of a CSS layout: its content-box is its fill-box and its
      // border-box its stroke-box.
      static const char* const kBoxes[] = {"view-box", "fill-box", "stroke-box", "border-box",
                                           "content-box"};
      // Parallel to kBoxes, so five keywords map to three stored values: "border-box", at index 3,
      // gives kTransformBoxStrokeBox.
      static constexpr std::int32_t kBoxValues[] = {kTransformBoxViewBox, kTransformBoxFillBox,
                                                    kTransformBoxStrokeBox, kTransformBoxStrokeBox,
                                                    kTransformBoxFillBox};
      const std::int32_t box = KeywordIndex(value, kBoxes, 5);
      read->transformBox = inherit    ? from.transformBox
                           : box >= 0 ? kBoxValues[box]
                                      : kTransformBoxViewBox;
      return inherit || box >= 0;
    }
    case kVectorEffect: {
      static const char* const kEffects[] = {"none", "non-scaling-stroke"};
      const std::int32_t effect = KeywordIndex(value, kEffects, 2);
      read->nonScalingStroke = inherit ? from.nonScalingStroke : effect;
      return inherit || effect >= 0;
    }
    case kFontKerning: {
      static const char* const kKerning[] = {"auto", "normal", "none"};
      const std::int32_t kerning = KeywordIndex(value, kKerning, 3);
      read->fontKerning = inherit ? from.fontKerning : kerning;
      return inherit || kerning >= 0;
    }
    case kFontVariantLigatures:
      read->ligatures = from.ligatures;
      return inherit || ParseLigatures(value, &read->ligatures);
    case kTextOrientation: {
      static const char* const kOrientations[] = {"mixed", "upright", "sideways"};
      const std::int32_t orientation = KeywordIndex(value, kOrientations, 3);
      read->textOrientation = inherit ? from.textOrientation : orientation;
      return inherit || orientation >= 0;
    }
    case kFontFeatureSettings:
      std::memcpy(read->featureSettings, from.featureSettings, sizeof read->featureSettings);
      return inherit || ParseFeatureSettings(value, read->featureSettings);
    case kDrawingNameCount:
      break;
  }
  return false;
}

}  // namespace

// Every attribute and style declaration of a lenient reading passes here, so the name is looked
// up before the value is: most are none of these.
std::int32_t SetDrawingProperty(DrawingProperties* properties, const DrawingProperties* parent,
                                std::string_view lowerName, const char* value) {
  // The comparison is exact, which is why the name must come in lower case.
  const auto* found = std::ranges::find(kDrawingNames, lowerName);
  if (found == std::ranges::end(kDrawingNames)) return ERROR_NOT_HANDLED;
  // All zero, which is the initial value of these properties; it stands in for the parent of an
  // element that has none.
  static const DrawingProperties kInitial{};
  static const char* const kInherit[] = {"inherit"};
  const bool inherit = KeywordIndex(value, kInherit, 1) == 0;
  // A full copy keeps the other properties and lets a refused value be dropped without undoing
  // anything.
  DrawingProperties read = *properties;
  const auto which = static_cast<DrawingName>(found - std::ranges::begin(kDrawingNames));
  if (!ReadDrawingProperty(which, value, inherit, parent ? *parent : kInitial, &read))
    return ERROR_NOT_HANDLED;  // the reading goes on, and says what it refused
  *properties = read;
  return SUCCESS;
}
