/*
 * Reads gradients, stops, patterns, markers, solid colours and colour profiles into typed records.
 * An entry point uses Begin to open the record, set defaults and point state.places at shared
 * fields, then calls RunReader with traits that name the hooks and property chain. The own hooks
 * parse one attribute at a time and mark its bit in state.ownMask. After the run the entry points
 * use those bits: gradients copy them into `given`, so that a default can be told from a written
 * value, and stop, pattern and colour profile check their required attributes.
 */
#include "read/elements/PaintServerReaders.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>

#include "read/ReaderProtocol.h"
#include "read/Reading.h"
#include "xml/Elements.h"

namespace {

using AdvXMLParser::Element;

// Keywords are stored as their position in the table, so the order must stay as it is: the
// gradients set their default gradientUnits to 1, which is "objectBoundingBox" here.
const char* const kUnitsKeywords[] = {"userSpaceOnUse", "objectBoundingBox"};
const char* const kSpreadKeywords[] = {"pad", "reflect", "repeat"};
const char* const kMarkerUnitsKeywords[] = {"strokeWidth", "userSpaceOnUse"};
// Tables of one word, kept apart because MarkerOwn tries the second only under certain conditions.
const char* const kAutoKeyword[] = {"auto"};
const char* const kStartReverseKeyword[] = {"auto-start-reverse"};
// overflow on a marker: the indexes of "visible" and "auto" show what lies outside its viewport.
const char* const kOverflowKeywords[] = {"visible", "hidden", "scroll", "auto"};
const char* const kIntentKeywords[] = {"auto", "perceptual", "relative-colorimetric", "saturation",
                                       "absolute-colorimetric"};

// Default preserveAspectRatio of pattern and marker, set before the run so that an attribute can
// replace it.
constexpr AspectRatioValue kMidMeet = {5, kMeet};

const PropertyGroup kGradientChain[] = {kGroupColor, kGroupGradient};
// The third argument is a flag and not an amount: Length(kUnitPx, 100, 1) means 100%, while
// Length(kUnitPx, 3, 0) means 3 px.
constexpr LengthValue Length(std::int32_t unit, double value, std::int32_t percent) {
  return LengthValue{unit, value, percent, 0};
}

// Takes table and count separately; the form below works the count out from the array and forwards
// here. The two differ in their number of parameters, so the forwarding call cannot pick itself
// again.
[[nodiscard]] std::int32_t ReadOwnKeyword(ReaderState& state, std::int32_t bit, const char* value,
                                          const char* const* table, std::int32_t count,
                                          std::int32_t* place) {
  return Once(1u << bit, &state.ownMask, [&] { return SetKeywordIn(value, table, count, place); });
}
template <std::size_t N>
[[nodiscard]] std::int32_t ReadOwnKeyword(ReaderState& state, std::int32_t bit, const char* value,
                                          const char* const (&table)[N], std::int32_t* place) {
  return ReadOwnKeyword(state, bit, value, table, static_cast<std::int32_t>(N), place);
}

// Parses a transform list into nodes and stores the list at `place`, marking `bit` as for the
// other own attributes.
[[nodiscard]] std::int32_t ReadOwnTransform(ReaderState& state, std::int32_t bit, const char* value,
                                            TransformNode** place) {
  return Once(1u << bit, &state.ownMask, [&] { return ParseTransformList(value, place); });
}

// ---- gradients ----

// gradientUnits, gradientTransform and spreadMethod (bits 10 to 12).
template <class R>
[[nodiscard]] std::int32_t GradientCommonOwn(ReaderState& state, const char* name,
                                             const char* value) {
  // Tried first by both gradient hooks. Starting at bit 10 leaves the low bits to each gradient's
  // own lengths, and since the entry points copy the whole mask into `given`, these three mean the
  // same in both records.
  auto& r = RecordOf<R>(state);
  if (std::strcmp(name, "gradientUnits") == 0)
    return ReadOwnKeyword(state, 10, value, kUnitsKeywords, &r.gradientUnits);
  if (std::strcmp(name, "gradientTransform") == 0)
    return ReadOwnTransform(state, 11, value, &r.gradientTransform);
  if (std::strcmp(name, "spreadMethod") == 0)
    return ReadOwnKeyword(state, 12, value, kSpreadKeywords, &r.spreadMethod);
  return kNotMine;
}

[[nodiscard]] std::int32_t LinearOwn(ReaderState& state, const char* name, const char* value) {
  std::int32_t result = GradientCommonOwn<LinearGradientRecord>(state, name, value);
  if (result != kNotMine) return result;
  auto& r = RecordOf<LinearGradientRecord>(state);
  // ReadNamedLength marks the bit that matches the position in the table, so x1 to y2 are bits 0
  // to 3. That order also fixes the meaning of the low bits in the record's `given`.
  const NamedLength lengths[] = {{"x1", &r.x1}, {"y1", &r.y1}, {"x2", &r.x2}, {"y2", &r.y2}};
  return ReadNamedLength(state, name, value, lengths);
}

// cx and cy also give fx and fy their value unless those were read before; fr is read leniently.
[[nodiscard]] std::int32_t RadialOwn(ReaderState& state, const char* name, const char* value) {
  std::int32_t result = GradientCommonOwn<RadialGradientRecord>(state, name, value);
  if (result != kNotMine) return result;
  auto& r = RecordOf<RadialGradientRecord>(state);
  // fx and fy must stay at positions 2 and 3, since the checks below ask for those bits. With r at
  // 4, bit 5 is the next free one and goes to fr.
  const NamedLength lengths[] = {
      {"cx", &r.cx}, {"cy", &r.cy}, {"fx", &r.fx}, {"fy", &r.fy}, {"r", &r.r}};
  result = ReadNamedLength(state, name, value, lengths);
  // Outside lenient reading fr stays kNotMine and is left to the rest of the protocol. Returning
  // here also skips the copying below, which fr has no part in.
  if (result == kNotMine && IsLenient(state.ctx) && std::strcmp(name, "fr") == 0)
    return Once(1u << 5, &state.ownMask, [&] { return ParseLength(value, &r.fr); });
  if (result != SUCCESS) return result;
  // Makes the outcome independent of attribute order. With cx="20" before fx="30", fx is first 20
  // and then 30; with fx first, bit 2 is already set and fx stays 30. With cx alone fx becomes 20,
  // but its bit stays clear, so `given` still shows that fx was not written.
  if (std::strcmp(name, "cx") == 0 && !OwnSeen(state, 2)) r.fx = r.cx;
  if (std::strcmp(name, "cy") == 0 && !OwnSeen(state, 3)) r.fy = r.cy;
  return SUCCESS;
}

// Starting point for the two gradients, and also for stop, pattern and marker, which then override
// what differs. A change here reaches all five.
ReaderTraits GradientTraits(const char* elementName, AttributeHook prefixes, AttributeHook own) {
  ReaderTraits traits{};
  traits.elementName = elementName;
  traits.blockStart = BlockStart::kFromParent;
  traits.xmlNames = kXmlBase;
  traits.prefixHook = prefixes;
  traits.externalResources = true;
  traits.style = StyleUse::kSaved;
  traits.ownHook = own;
  traits.chain = kGradientChain;
  traits.chainLength = static_cast<std::int32_t>(std::size(kGradientChain));
  traits.colourOnlyInOneOne = true;
  traits.cascade = true;
  return traits;
}

// ---- stop, pattern, marker, color-profile ----

[[nodiscard]] std::int32_t StopOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<StopRecord>(state);
  // The only own attribute, so it has bit 0, which ReadStopElement checks as required.
  const NamedLength lengths[] = {{"offset", &r.offset}};
  return ReadNamedLength(state, name, value, lengths);
}

[[nodiscard]] std::int32_t PatternAttribute(ReaderState& state, const char* name,
                                            const char* value) {
  auto& r = RecordOf<PatternRecord>(state);
  std::int32_t result =
      ReadViewBoxAndAspect(state, name, value, 4, &r.viewBox, &r.preserveAspectRatio);
  if (result != kNotMine) return result;
  if (std::strcmp(name, "patternUnits") == 0)
    return ReadOwnKeyword(state, 6, value, kUnitsKeywords, &r.patternUnits);
  if (std::strcmp(name, "patternContentUnits") == 0)
    return ReadOwnKeyword(state, 7, value, kUnitsKeywords, &r.patternContentUnits);
  if (std::strcmp(name, "patternTransform") == 0)
    return ReadOwnTransform(state, 8, value, &r.patternTransform);
  // width and height are at positions 2 and 3, the bits ReadPatternElement tests; reordering this
  // table would break that check.
  const NamedLength lengths[] = {
      {"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}};
  return ReadNamedLength(state, name, value, lengths);
}

// Reads an attribute of the pattern's own and notes that the element gives it.
[[nodiscard]] std::int32_t PatternOwn(ReaderState& state, const char* name, const char* value) {
  const std::int32_t result = PatternAttribute(state, name, value);
  // A value that failed to parse, or a name that is not the pattern's own, leaves `given`
  // untouched.
  if (result != SUCCESS) return result;
  // Maps names to the kPatternGiven constants, so `given` on a pattern does not depend on the bit
  // numbers used while reading. The gradients do it the other way and store ownMask itself.
  static constexpr struct {
    const char* name;
    std::uint32_t bit;
  } kGiven[] = {{"x", kPatternGivenX},
                {"y", kPatternGivenY},
                {"width", kPatternGivenWidth},
                {"height", kPatternGivenHeight},
                {"patternUnits", kPatternGivenUnits},
                {"patternContentUnits", kPatternGivenContentUnits},
                {"patternTransform", kPatternGivenTransform},
                {"viewBox", kPatternGivenViewBox},
                {"preserveAspectRatio", kPatternGivenAspect}};
  for (const auto& given : kGiven)
    if (std::strcmp(name, given.name) == 0) RecordOf<PatternRecord>(state).given |= given.bit;
  return result;
}

[[nodiscard]] std::int32_t MarkerOwn(ReaderState& state, const char* name, const char* value) {
  // Uses the same bit layout as the pattern up to 6: lengths at 0 to 3, the viewBox pair from 4,
  // then markerUnits. Bit 7 is orient.
  auto& r = RecordOf<MarkerRecord>(state);
  std::int32_t result =
      ReadViewBoxAndAspect(state, name, value, 4, &r.viewBox, &r.preserveAspectRatio);
  if (result != kNotMine) return result;
  if (std::strcmp(name, "markerUnits") == 0)
    return ReadOwnKeyword(state, 6, value, kMarkerUnitsKeywords, &r.markerUnits);
  if (std::strcmp(name, "overflow") == 0) {
    // Noted for full drawing; the presentation chain still reads it as before.
    std::int32_t index = 0;
    // "visible" (0) and "auto" (3) store 1, "hidden" and "scroll" store 0, and a word outside the
    // table leaves the field alone. No bit is marked, and kNotMine is returned even after a match,
    // because the property chain has to see the attribute as well.
    if (SetKeyword(value, kOverflowKeywords, &index) == SUCCESS)
      r.overflowVisible = index == 0 || index == 3 ? 1 : 0;
    return kNotMine;
  }
  if (std::strcmp(name, "orient") == 0)
    return Once(1u << 7, &state.ownMask, [&] {
      std::int32_t index = 0;
      // The forms are tried from keyword to angle: "auto" sets orientAuto, "auto-start-reverse"
      // sets both flags, and "45" matches neither word, so it clears orientAuto and is parsed as
      // an angle.
      if (SetKeyword(value, kAutoKeyword, &index) == SUCCESS) {
        r.orientAuto = 1;
        return SUCCESS;
      }
      // Only lenient reading or full drawing accepts this keyword. Otherwise the text goes on to
      // ParseAngle like any other value, and that result decides.
      const bool drawnFully = IsLenient(state.ctx) || state.ctx->fullDrawing;
      if (drawnFully && SetKeyword(value, kStartReverseKeyword, &index) == SUCCESS) {
        r.orientAuto = 1;
        r.orientStartReverse = 1;
        return SUCCESS;
      }
      r.orientAuto = 0;
      return ParseAngle(value, &r.orient);
    });
  const NamedLength lengths[] = {{"refX", &r.refX},
                                 {"refY", &r.refY},
                                 {"markerWidth", &r.markerWidth},
                                 {"markerHeight", &r.markerHeight}};
  return ReadNamedLength(state, name, value, lengths);
}

[[nodiscard]] std::int32_t ColorProfileOwn(ReaderState& state, const char* name,
                                           const char* value) {
  auto& r = RecordOf<ColorProfileRecord>(state);
  if (std::strcmp(name, "local") == 0)
    return Once(1u << 0, &state.ownMask, [&] { return CopyString(value, true, &r.local); });
  // Bit 1 marks the name, which ReadColorProfileElement requires; local and rendering-intent are
  // optional.
  if (std::strcmp(name, "name") == 0)
    return Once(1u << 1, &state.ownMask, [&] { return CopyString(value, true, &r.name); });
  if (std::strcmp(name, "rendering-intent") == 0)
    return ReadOwnKeyword(state, 2, value, kIntentKeywords, &r.renderingIntent);
  return kNotMine;
}

// The property block starts from the parent for all elements here. `prepare` runs only once the
// record exists, and R must be the record type that belongs to `type`.
template <class R, class Prepare>
[[nodiscard]] std::int32_t Begin(ParseContext* ctx, const Element* element, std::int32_t type,
                                 ReaderState& state, Prepare prepare) {
  std::int32_t result = BeginRecord(ctx, element, type, BlockStart::kFromParent, &state);
  if (result == SUCCESS) prepare(RecordOf<R>(state));
  return result;
}

}  // namespace

std::int32_t ReadLinearGradientElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<LinearGradientRecord>(
      ctx, element, kElementLinearGradient, state, [&](LinearGradientRecord& r) {
        // The default vector runs from 0% to 100% along x with y at 0%, left to right across the
        // bounding box that gradientUnits 1 selects.
        r.x1 = r.y1 = r.y2 = Length(kUnitPx, 0, 1);
        r.x2 = Length(kUnitPx, 100, 1);
        r.gradientUnits = 1;
        state.places.xmlBase = &r.xmlBase;
        state.places.externalResourcesRequired = &r.externalResourcesRequired;
      });
  if (result != SUCCESS) return result;
  result = RunReader(state, GradientTraits("linearGradient",
                                           ReadReferencePrefixes<LinearGradientRecord>, LinearOwn));
  // Must follow RunReader, as the mask fills during the run. An element with only x1 and
  // gradientUnits gives bits 0 and 10, which is 1 + 1024 = 1025; x2 then holds its default with
  // bit 2 clear.
  RecordOf<LinearGradientRecord>(state).given = state.ownMask;
  return result;
}

std::int32_t ReadRadialGradientElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<RadialGradientRecord>(
      ctx, element, kElementRadialGradient, state, [&](RadialGradientRecord& r) {
        // The centre and focus are plain fractions of 0.5 while r is 50 with the percent flag;
        // under the default bounding-box units both mean half.
        r.cx = r.cy = r.fx = r.fy = Length(kUnitNone, 0.5, 0);
        r.r = Length(kUnitNone, 50, 1);
        r.fr = Length(kUnitNone, 0, 0);
        r.gradientUnits = 1;
        state.places.xmlBase = &r.xmlBase;
        state.places.externalResourcesRequired = &r.externalResourcesRequired;
      });
  if (result != SUCCESS) return result;
  result = RunReader(state, GradientTraits("radialGradient",
                                           ReadReferencePrefixes<RadialGradientRecord>, RadialOwn));
  RecordOf<RadialGradientRecord>(state).given = state.ownMask;
  return result;
}

std::int32_t ReadStopElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = Begin<StopRecord>(
      ctx, element, kElementStop, state, [&](StopRecord& r) { state.places.xmlBase = &r.xmlBase; });
  if (result != SUCCESS) return result;
  ReaderTraits traits = GradientTraits("stop", nullptr, StopOwn);
  // GradientTraits turns this on, but a stop sets no place for externalResourcesRequired, so it is
  // turned off again.
  traits.externalResources = false;
  result = RunReader(state, traits);
  // A stop must have an offset. The result of the run is passed along so that an earlier error is
  // not lost.
  return WithRequired(result, OwnSeen(state, 0));
}

std::int32_t ReadPatternElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<PatternRecord>(ctx, element, kElementPattern, state, [&](PatternRecord& r) {
        r.x = r.y = Length(kUnitPx, 0, 1);
        // The defaults here leave `given` alone; only PatternOwn marks it. A field that holds its
        // default therefore still counts as not given.
        r.preserveAspectRatio = kMidMeet;
        state.places.xmlBase = &r.xmlBase;
        state.places.xmlLang = &r.xmlLang;
        state.places.xmlSpace = &r.xmlSpace;
        state.places.featureFlags = &r.featureFlags;
        state.places.systemLanguage = &r.systemLanguage;
        state.places.externalResourcesRequired = &r.externalResourcesRequired;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits = GradientTraits("pattern", ReadReferencePrefixes<PatternRecord>, PatternOwn);
  // From here the gradient traits are widened: all three xml names, the conditional attributes and
  // the document chain apply, matching the extra places set above.
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  traits.conditional = true;
  traits.chain = kDocumentChain;
  traits.chainLength = kDocumentChainLength;
  traits.colourOnlyInOneOne = false;
  result = RunReader(state, traits);
  // A pattern needs both width and height unless it has an href, because a referenced pattern may
  // supply them. Width alone without an href does not meet the requirement; an href with neither
  // does.
  bool sized = OwnSeen(state, 2) && OwnSeen(state, 3);
  return WithRequired(result, sized || (state.prefixMask & kSeenHref));
}

// Returns a view into the same characters, so the text passed in must outlive the result. Text
// made up of blanks alone becomes an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The length check comes first so that indexing b by a's length stays in range. The casts to
// unsigned char are needed because std::tolower is undefined for negative values, which a plain
// char beyond ASCII can have.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// An overflow declaration in the marker's style attribute (drawing programs write markers with
// style="overflow:visible"), noted for full drawing over the attribute; the style router still
// reads the declaration as before. The last declaration counts.
void NoteStyleOverflow(const Element* element, MarkerRecord* r) {
  for (auto it = element->AttributesBegin(); it < element->AttributesEnd(); ++it) {
    if (std::strcmp((*it)->GetName().c_str(), "style") != 0) continue;
    // Kept in a local for the whole loop, since the views below point into its characters.
    const AdvXMLParser::String text = (*it)->TextContent();
    std::string_view rest(text.c_str());
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      const std::string_view declaration = rest.substr(0, end);
      // The last declaration may lack a semicolon. The test keeps npos + 1 from wrapping to 0,
      // which would take the same text again without end. Advancing here, before the checks, also
      // lets `continue` move on to the next declaration.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::size_t colon = declaration.find(':');
      if (colon == std::string_view::npos ||
          !SameIgnoringCase(Trimmed(declaration.substr(0, colon)), "overflow"))
        continue;
      std::string_view value = Trimmed(declaration.substr(colon + 1));
      const std::size_t bang = value.find('!');
      // "!important" is cut off and gives no priority. For "overflow: visible !important;
      // overflow: hidden" the first sets 1 and the second sets 0, so 0 remains. A value that is
      // none of the four words keeps what was noted before.
      if (bang != std::string_view::npos) value = Trimmed(value.substr(0, bang));
      if (SameIgnoringCase(value, "visible") || SameIgnoringCase(value, "auto"))
        r->overflowVisible = 1;
      else if (SameIgnoringCase(value, "hidden") || SameIgnoringCase(value, "scroll"))
        r->overflowVisible = 0;
    }
  }
}

std::int32_t ReadMarkerElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<MarkerRecord>(ctx, element, kElementMarker, state, [&](MarkerRecord& r) {
        r.refX = r.refY = Length(kUnitPx, 0, 0);
        // Without attributes the marker is 3 by 3 with its reference point at 0, 0.
        r.markerWidth = r.markerHeight = Length(kUnitPx, 3, 0);
        r.preserveAspectRatio = kMidMeet;
        state.places.xmlBase = &r.xmlBase;
        state.places.xmlLang = &r.xmlLang;
        state.places.xmlSpace = &r.xmlSpace;
        state.places.externalResourcesRequired = &r.externalResourcesRequired;
      });
  if (result != SUCCESS) return result;
  ReaderTraits traits = GradientTraits("marker", nullptr, MarkerOwn);
  traits.xmlNames = kXmlBase | kXmlLang | kXmlSpace;
  // Replaces the two gradient groups with the full chain. This chain also receives the overflow
  // attribute that MarkerOwn notes and passes on.
  traits.chain = kFullChainWithoutEvents;
  traits.chainLength = kFullChainWithoutEventsLength;
  traits.colourOnlyInOneOne = false;
  result = RunReader(state, traits);
  // Runs after the attributes because MarkerOwn writes the same field. This way the style wins
  // wherever it stands in the tag: overflow="hidden" with style="overflow:visible" ends at 1.
  if (result == SUCCESS) NoteStyleOverflow(element, &RecordOf<MarkerRecord>(state));
  return result;
}

std::int32_t ReadSolidColorElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<SolidColorRecord>(ctx, element, kElementSolidColor, state,
                              [&](SolidColorRecord& r) { state.places.xmlBase = &r.xmlBase; });
  if (result != SUCCESS) return result;
  // Built from zero and not from GradientTraits: there is no own hook, prefix hook or property
  // chain, so beyond xml:base the element relies on saved style and the cascade.
  ReaderTraits traits{};
  traits.elementName = "solidColor";
  traits.xmlNames = kXmlBase;
  traits.style = StyleUse::kSaved;
  traits.cascade = true;
  return RunReader(state, traits);
}

std::int32_t ReadColorProfileElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      Begin<ColorProfileRecord>(ctx, element, kElementColorProfile, state,
                                [&](ColorProfileRecord& r) { state.places.xmlBase = &r.xmlBase; });
  if (result != SUCCESS) return result;
  // No element name, style or cascade is set, so a colour profile is read from its attributes
  // alone, with the reference attributes going to the prefix hook.
  ReaderTraits traits{};
  traits.xmlNames = kXmlBase;
  traits.prefixHook = ReadReferencePrefixes<ColorProfileRecord>;
  traits.ownHook = ColorProfileOwn;
  result = RunReader(state, traits);
  // The name, bit 1, is required; a profile that gives only a reference or a local name does not
  // meet that.
  return WithRequired(result, OwnSeen(state, 1));
}
