// Filter effects under full drawing (see FilterEffects.h).
#include "builder/FilterEffects.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "Filters.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/Bounds.h"
#include "builder/FilterFunctions.h"
#include "builder/FullImages.h"
#include "builder/GroupScope.h"
#include "builder/ImageBuilder.h"
#include "builder/Paint.h"
#include "builder/UserSpace.h"
#include "grammar/Color.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"
#include "read/elements/StructureReaders.h"

namespace {
// Passed to the tracked arrays and the zeroed blocks made here, so all of them carry the same
// module name.
constexpr const char16_t* kModuleName = u"Common/Vector/Filters";
// href chains of filter elements are followed this far at most (a loop ends there too).
constexpr std::int32_t kMaxHrefChain = 8;

namespace vk = VectorKernel;

// The element's filter element is found while its record lives: a shape's goes once it is built.
struct FilterNote {
  // Index in the element table; together with serial it forms the key LastNoteOf looks a note up
  // by.
  std::int32_t element;
  // Tells apart several visits to one element, such as one per use that shows it. A layer must be
  // attached with the same serial its note was made with, or it finds no note and stays
  // unfiltered.
  std::int32_t serial;
  std::int32_t filter;  // -1: drawn through `functions`
  // Filled when filter is -1. With a filter element it stays as default-constructed, and
  // MakeLayerFilter does not look at it.
  FilterFunctionList functions;
  Matrix userSpace;
  // Flattened when the note is made, because the fill and stroke they come from belong to the
  // element's record, which may be gone when FinishFilters runs.
  vk::FilterFloodParams fillPaint;
  vk::FilterFloodParams strokePaint;
};

// One opacity group to be filtered: a copy of the element's note plus the group. It holds
// everything MakeLayerFilter needs about the element itself, so the element's record is not read
// again.
struct FilterLayerNote {
  std::int32_t filter;
  FilterFunctionList functions;
  std::int32_t element;  // whose functions they are, for warnings
  // The kernel's opacity group holding the element's objects. MeasureFilteredLayers matches
  // objects to the layer by it, and the finished filter is set on it.
  std::int32_t group;
  Matrix userSpace;
  // Empty when the layer is attached; MeasureFilteredLayers grows it. It is in the element's user
  // space with y down, so it can be used directly with the lengths of the filter's attributes.
  Bounds box;
  vk::FilterFloodParams fillPaint;
  vk::FilterFloodParams strokePaint;
};

// An element an feImage names: the space its parent gives it where it stands (what its objects
// were mapped with, less its own transform), and the pattern tile of its objects, made once.
struct ImageTarget {
  // Index of the named element. Several feImage primitives that name the same element share one
  // entry.
  std::int32_t element;
  // False until the walk notes the element with serial 0 and its own transform can be inverted.
  // While it is false, an feImage naming the element stays transparent.
  bool placed;
  Matrix parentSpace;
  // 0 until TargetTile has made the tile, then its id.
  std::int32_t tile;
};

}  // namespace

// The filter state of one build, reached through ctx->filters. NoteElementFilter records each
// filtered element while its record lives, AttachLayerFilter copies that note onto the opacity
// group made for it, and FinishFilters measures the groups and builds their filters once the
// objects exist. BeginFilters must run before these and EndFilters after them; with no state, all
// three do nothing and report success.
struct FilterBuild {
  explicit FilterBuild()
      : notes(kModuleName),
        latestNote(kModuleName),
        layers(kModuleName),
        targets(kModuleName),
        warned(kModuleName) {}
  // In the order the walk made them. Notes are appended and not removed, which is what keeps the
  // places stored in latestNote valid.
  svg::TrackedArray<FilterNote> notes;
  // Per element, made with the first note: 1 + the place of its latest note in `notes`, 0 none,
  // so that a layer finds its note without a scan of them all.
  svg::TrackedBlock<std::int32_t> latestNote;
  // One entry per group that found a note; FinishFilters returns at once when there is none.
  svg::TrackedArray<FilterLayerNote> layers;
  svg::TrackedArray<ImageTarget> targets;
  bool targetsFound = false;
  // Per element, made with the first warning: whether the entry was warned about. A filter
  // shared by many elements, or an element reached through many uses, is reported once.
  svg::TrackedBlock<bool> warned;
};

namespace {

// Null for an index outside the table, so callers may pass -1 and need only test the result.
const PresentationBlock* BlockOf(ParseContext* parse, std::int32_t index) {
  return index >= 0 && index < parse->elementCount ? ParentStyleBlock(parse, index) : nullptr;
}

// Doubles as the test for filter content: null for an index out of range or an element of another
// type. Loops over children rely on it to pass over whatever else stands inside a filter.
const FilterPartRecord* PartAt(ParseContext* parse, std::int32_t index) {
  if (index < 0 || index >= parse->elementCount) return nullptr;
  const std::int32_t type = parse->elementTable[index].elementType;
  if (type != kElementFilter && type != kElementFilterPart) return nullptr;
  return static_cast<const FilterPartRecord*>(parse->elementTable[index].elementRecord);
}

// Part 0 is the filter element itself and higher numbers index kFilterPartNames. -1 means the
// entry is no filter part at all.
std::int32_t PartKind(ParseContext* parse, std::int32_t index) {
  const FilterPartRecord* r = PartAt(parse, index);
  return r ? r->part : -1;
}

// The id in "url(#id)" (spaces allowed around), copied into `out`; false for anything else.
bool UrlReference(const char* value, char* out, std::size_t size) {
  // Both a missing property and an unset one arrive here as null and count as no reference.
  if (!value) return false;
  while (*value == ' ') ++value;
  if (std::strncmp(value, "url(", 4) != 0) return false;
  value += 4;
  while (*value == ' ') ++value;
  // One quote of either kind may open the reference, and the scan below stops at the closing one:
  // url( "#blur" ) gives blur.
  if (*value == '"' || *value == '\'') ++value;
  if (*value != '#') return false;
  ++value;
  std::size_t n = 0;
  while (value[n] && value[n] != ')' && value[n] != ' ' && value[n] != '"' && value[n] != '\'') ++n;
  // An empty id is refused, and so is one that leaves no room for the terminator: a buffer of 256
  // takes at most 255 characters. Refusing beats cutting it short, since a shortened id could name
  // another element.
  if (n == 0 || n >= size) return false;
  std::memcpy(out, value, n);
  out[n] = '\0';
  return true;
}

// An id that belongs to some other kind of element counts as missing, because a reference is
// usable here only when it leads to part 0.
std::int32_t FilterElementById(ParseContext* parse, const char* id) {
  const std::int32_t index = FindElementById(parse, id);
  return PartKind(parse, index) == 0 ? index : -1;
}

// The filter element the filter property of `index` names, or -1.
std::int32_t FilterElementOf(ParseContext* parse, std::int32_t index) {
  // An element without a style block and a value that is no url reference both end as -1;
  // NamesMissingFilter and IsUnreadFilterValue tell the cases apart for the warnings.
  const PresentationBlock* b = BlockOf(parse, index);
  char id[256];
  if (!b || !UrlReference(b->filter, id, sizeof id)) return -1;
  return FilterElementById(parse, id);
}

// FillPaint or StrokePaint: the element's fill or stroke as one flat colour. A paint server
// gives its fallback colour, or transparency without one.
vk::FilterFloodParams FlatPaint(const PresentationBlock& b, const PaintValue& paint, float opacity,
                                bool unsetIsBlack) {
  // Starts as black with opacity 0, which is what the early return below hands back for a paint
  // that shows nothing.
  vk::FilterFloodParams flat{0, 0, 0};
  double transparency = paint.transparency;
  if (paint.kind == kPaintColor) {
    // Only the colour is set here; the paint's own transparency, read above, goes into the opacity
    // below.
    flat.colour = ColourOfColorProperty(&paint);
  } else if (paint.kind == kPaintCurrentColor ||
             (paint.kind == kPaintReference && paint.fallback == kFallbackCurrentColor)) {
    // The colour comes from the color property, so its transparency must replace the paint's own,
    // which says nothing about that colour.
    flat.colour = ColourOfColorProperty(&b.color);
    transparency = b.color.transparency;
  } else if (paint.kind == kPaintReference && paint.fallback == kFallbackColour) {
    flat.colour = paint.fallbackColour;
    // The fallback is taken as opaque; what is left to weaken it is the fill or stroke opacity.
    transparency = 0;
  } else if (!(paint.kind == kPaintUnset && unsetIsBlack)) {
    // An unset fill passes the test above and stays black, as SVG's initial fill is; an unset
    // stroke ends here, as its initial value is none.
    return flat;  // none, or a paint server without a colour to fall back on
  }
  // Both factors multiply: an opacity of 0.5 on a colour with transparency 0.2 gives 0.5 * (1 -
  // 0.2) = 0.4. The clamp that follows keeps values outside 0 to 1 out of the record.
  const double given = opacity < 0 ? 1 : static_cast<double>(opacity);  // below 0: not set
  const double alpha = given * (1 - transparency);
  flat.opacity = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  return flat;
}

// True when the filter property of `index` is a reference that names no filter element.
bool NamesMissingFilter(ParseContext* parse, std::int32_t index) {
  // Kept apart from a plain -1 of FilterElementOf, which would also cover elements that have no
  // filter, so that only a broken reference is reported.
  const PresentationBlock* b = BlockOf(parse, index);
  char id[256];
  return b && UrlReference(b->filter, id, sizeof id) && FilterElementById(parse, id) < 0;
}

// True for a filter value that is neither none nor a reference: a function list that did not read.
bool IsUnreadFilterValue(const char* value) {
  if (!value) return false;
  while (*value == ' ') ++value;
  // An empty value is treated like an absent one. References are left out because
  // NamesMissingFilter reports those.
  return *value != '\0' && std::strcmp(value, "none") != 0 && std::strncmp(value, "url(", 4) != 0;
}

// A warning about entry `index`, the first time only. False when memory ran out.
bool WarnOnce(BuildContext* ctx, std::int32_t index, const char* reason) {
  // The index is used unchecked, so it must be a valid entry, and ctx->filters must exist. The
  // return value speaks of memory alone: true also when the warning was given earlier. Callers
  // turn false into ERROR_NO_MEMORY.
  FilterBuild& f = *ctx->filters;
  if (!f.warned) {
    f.warned.reset(svg::AllocZeroed<bool>(static_cast<std::size_t>(ctx->parse->elementCount),
                                          __LINE__, kModuleName));
    if (!f.warned) return false;
  }
  if (f.warned[index]) return true;
  // Set before reporting, so each entry gets one warning in total, even if a later one would have
  // another reason.
  f.warned[index] = true;
  ReportAboutEntry(ctx->parse, index, "filter", kDiagnosticWarning, ERROR_NOT_HANDLED, reason);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Values

// Numbers separated by spaces or commas, read as C reads them in any locale; at most `capacity`.
std::int32_t ReadNumbers(const char* text, double* out, std::int32_t capacity, bool* clean) {
  // Counts the numbers read, including those that no longer fit. Callers use this to notice a list
  // that is too long: "3 4 5" with capacity 2 stores 3 and 4 and returns 3.
  std::int32_t count = 0;
  *clean = true;
  if (!text) return 0;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end) {
    while (p < end && (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p >= end) break;
    // std::from_chars takes a minus sign but no leading plus, so the plus is stepped over by hand.
    const char* start = p + (*p == '+' ? 1 : 0);
    double value = 0;
    const auto [next, ec] = std::from_chars(start, end, value);
    // Reading stops at the first thing that is no finite number, but what came before stays
    // counted. "50%" therefore returns 1 with clean false, which OpacityOf accepts and NumberOr
    // turns down.
    if (ec != std::errc() || !std::isfinite(value)) {
      *clean = false;
      break;
    }
    if (count < capacity) out[count] = value;
    ++count;
    // No separator is demanded between numbers: "1-2" reads as 1 and -2, as a minus sign ends the
    // first number.
    p = next;
  }
  return count;
}

// A property of a part: its attribute, else a declaration of its style attribute.
const char* PropertyOf(const FilterPartRecord* r, const char* name, char* scratch,
                       std::size_t size) {
  // The result points either into the record or into scratch, so it is good only as long as the
  // caller's buffer.
  if (const char* value = FilterPartAttribute(r, name)) return value;
  const char* style = FilterPartAttribute(r, "style");
  if (!style) return nullptr;
  const std::size_t length = std::strlen(name);
  // A hit in the middle of the text must be confirmed on both sides: a semicolon or space before
  // it and a colon after it. Without that, a longer property name containing this one, or a value,
  // would be taken for it.
  for (const char* p = style; (p = std::strstr(p, name)) != nullptr; p += length) {
    if (p != style && p[-1] != ';' && p[-1] != ' ') continue;
    const char* q = p + length;
    while (*q == ' ') ++q;
    if (*q != ':') continue;
    ++q;
    while (*q == ' ') ++q;
    std::size_t n = std::strcspn(q, ";");
    while (n > 0 && q[n - 1] == ' ') --n;
    // A value too long for the buffer counts as not given, so the caller falls back to its default
    // instead of reading a shortened value.
    if (n >= size) return nullptr;
    std::memcpy(scratch, q, n);
    scratch[n] = '\0';
    return scratch;
  }
  return nullptr;
}

// Takes the attribute only when it is exactly one clean number. "5px" or "1 2" gives the fallback,
// so a bad number here does not make the primitive malformed.
double NumberOr(const FilterPartRecord* r, const char* name, double fallback) {
  double value = 0;
  bool clean = true;
  const char* text = FilterPartAttribute(r, name);
  return text && ReadNumbers(text, &value, 1, &clean) == 1 && clean ? value : fallback;
}

// A pair like stdDeviation or baseFrequency: one number stands for both.
bool PairOr(const FilterPartRecord* r, const char* name, double fallback, double* x, double* y) {
  // Preset with the fallback, so a missing or empty attribute needs no branch of its own. "5"
  // gives 5 and 5, "5 0" gives 5 and 0.
  double values[2] = {fallback, fallback};
  bool clean = true;
  const char* text = FilterPartAttribute(r, name);
  const std::int32_t n = text ? ReadNumbers(text, values, 2, &clean) : 0;
  // Unlike NumberOr this reports bad text instead of replacing it, and the callers reject the
  // whole primitive for it.
  if (!clean || n > 2) return false;
  *x = values[0];
  *y = n == 2 ? values[1] : values[0];
  return true;
}

// Returns the keyword's place in the table, and callers store it as the kernel's constant. The
// order of each table must therefore match the constants it stands for.
template <std::size_t N>
std::int32_t KeywordOr(const FilterPartRecord* r, const char* name, const char* const (&table)[N],
                       std::int32_t fallback) {
  const char* text = FilterPartAttribute(r, name);
  if (!text) return fallback;
  while (*text == ' ') ++text;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t n = std::strlen(table[i]);
    // The keyword must end where the table entry ends, or a longer word that merely begins with it
    // would match: "stitched" is not "stitch".
    if (std::strncmp(text, table[i], n) == 0 && (text[n] == '\0' || text[n] == ' '))
      return static_cast<std::int32_t>(i);
  }
  return fallback;
}

// A colour property of a part (flood-color, lighting-color), currentColor its element's color.
std::uint32_t ColourOf(const FilterPartRecord* r, const char* name, std::uint32_t fallback) {
  char scratch[128];
  const char* text = PropertyOf(r, name, scratch, sizeof scratch);
  if (!text) return fallback;
  while (*text == ' ') ++text;
  // Tested before ParseColor because it has to be answered from the color property of the
  // primitive itself, which the parser is not given.
  if (std::strncmp(text, "currentColor", 12) == 0) return ColourOfColorProperty(&r->block.color);
  PaintValue paint{};
  std::uint32_t colour = fallback;
  // A colour that does not parse leaves the fallback in place. The paint value is freed on either
  // outcome.
  if (ParseColor(text, &paint) == SUCCESS) colour = ColourOfColorProperty(&paint);
  FreePaintValue(&paint);
  return colour;
}

double OpacityOf(const FilterPartRecord* r, const char* name) {
  char scratch[64];
  const char* text = PropertyOf(r, name, scratch, sizeof scratch);
  double value = 1;
  bool clean = true;
  // The clean flag is left unchecked on purpose of the percent sign: "50%" stops the reader after
  // 50, and the line below makes it 0.5. Text with no number, or with more than one, gives 1.
  if (!text || ReadNumbers(text, &value, 1, &clean) != 1) return 1;
  if (std::strchr(text, '%')) value /= 100;
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

// ---------------------------------------------------------------------------------------------
// Units

struct Units {
  // True for primitiveUnits of objectBoundingBox: lengths of primitives are then fractions of the
  // box below.
  bool boxPrimitives;
  Bounds box;
  double width() const { return box.maxX - box.minX; }
  double height() const { return box.maxY - box.minY; }
};

// A region coordinate: a fraction (or percentage) of the box for bounding-box units, else user
// units (a percentage of the viewport).
double RegionLength(BuildContext* ctx, const char* text, double fallbackFraction, bool boxUnits,
                    const Bounds& box, std::int32_t axis, bool position, bool* given) {
  // Example with a box from x 10 to 210: "25%" as a position in box units is 10 + 0.25 * 200 = 60,
  // while as a width it is 50, since only positions add the box's origin.
  LengthValue length{};
  *given = text && ParseLength(text, &length) == SUCCESS;
  const double size = axis == kAxisHorizontal ? box.maxX - box.minX : box.maxY - box.minY;
  const double origin = axis == kAxisHorizontal ? box.minX : box.minY;
  if (!*given) {
    // With the box above, the default x of -0.1 gives 10 - 20 = -10 and the default width of 1.2
    // gives 240.
    if (boxUnits) return (position ? origin : 0) + fallbackFraction * size;
    // Outside box units the default fraction becomes a percentage of the viewport: -0.1 turns into
    // -10%, 1.2 into 120%.
    return ResolvedLength(ctx, LengthValue{kUnitNone, fallbackFraction * 100, 1, 0}, axis);
  }
  if (boxUnits) {
    // Percentages and plain numbers mean the same in box units once scaled: "25%" and "0.25" both
    // give the fraction 0.25.
    const double fraction = length.percent == 1 ? length.value / 100 : length.value;
    return (position ? origin : 0) + fraction * size;
  }
  return ResolvedLength(ctx, length, axis);
}

// A length in primitive units: times the box's size for bounding-box units.
double PrimitiveLength(const Units& units, double value, std::int32_t axis) {
  // Differs from RegionLength in that no origin is added, so it suits sizes and offsets. In a box
  // of 200 by 50, a deviation of 0.1 becomes 20 across and 5 down.
  if (!units.boxPrimitives) return value;
  return value * (axis == kAxisHorizontal ? units.width() : units.height());
}

// ---------------------------------------------------------------------------------------------
// Primitives

// Result names to slots, one per distinct name.
struct Slots {
  // Points at the attribute text and holds no copy, so the filter's records must outlive the
  // slots. One set of slots serves one filter.
  const char* names[vk::kFilterMaxPrimitives];
  std::int32_t count = 0;
  // Slots are numbered from 1, which leaves 0 free for "no result name". A name used again gets
  // its earlier slot back, so later primitives that name it refer to the same slot. -1 means
  // unknown, or no room left.
  std::int32_t Of(const char* name, bool add) {
    for (std::int32_t i = 0; i < count; ++i)
      if (std::strcmp(names[i], name) == 0) return i + 1;
    if (!add || count >= vk::kFilterMaxPrimitives) return -1;
    names[count++] = name;
    return count;
  }
};

std::int32_t InputOf(const FilterPartRecord* r, const char* name, Slots& slots) {
  const char* text = FilterPartAttribute(r, name);
  if (!text) return vk::kFilterInPrevious;
  // The constants of the standard inputs run downwards from SourceGraphic to StrokePaint, hence
  // the falling loop. They are tried before the slots, so a result with the name of a standard
  // input cannot be reached by that name.
  for (std::int32_t in = vk::kFilterInSourceGraphic; in >= vk::kFilterInStrokePaint; --in)
    if (std::strcmp(text, vk::FilterStandardInputName(in)) == 0) return in;
  // Looked up without adding: a name that no earlier primitive has given as its result falls back
  // to the previous result, just as a missing attribute does.
  const std::int32_t slot = slots.Of(text, false);
  return slot > 0 ? slot : vk::kFilterInPrevious;
}

// Arrays a filter's primitives point into, kept until the record is handed to the kernel.
struct FilterArrays {
  // Both arrays may move in memory as they grow. While primitives are read only offsets are kept,
  // and MakeLayerFilter turns them into pointers after the last append.
  explicit FilterArrays() : numbers(kModuleName, svg::Growth::Doubling(64)), inputs(kModuleName) {}
  svg::TrackedArray<double> numbers;
  svg::TrackedArray<std::int32_t> inputs;
  // Where each primitive's arrays start (r, g, b, a tables or the kernel; merge inputs), for
  // pointing the primitives at them once the arrays stop growing.
  std::int32_t tables[vk::kFilterMaxPrimitives][4] = {};
  std::int32_t inputs_[vk::kFilterMaxPrimitives] = {};
};

// Reads a list of numbers into the arrays; the place is pointed at them later.
bool KeepNumbers(FilterArrays& arrays, const char* text, std::int32_t limit,
                 std::int32_t* offsetOut, std::int32_t* count) {
  // Read into a local buffer first, so a rejected list leaves nothing behind in the shared array.
  // The limit must not exceed this buffer's size, because the count returned includes numbers that
  // did not fit.
  double values[vk::kFilterMaxTableValues];
  bool clean = true;
  const std::int32_t n = ReadNumbers(text, values, vk::kFilterMaxTableValues, &clean);
  if (!clean || n > limit) return false;
  const std::int32_t offset = arrays.numbers.count();
  for (std::int32_t i = 0; i < n; ++i)
    if (!arrays.numbers.TryAppend(values[i])) throw std::bad_alloc();
  *offsetOut = offset;
  *count = n;
  return true;
}

void ReadTransfer(const FilterPartRecord* f, FilterArrays& arrays, std::int32_t* offset,
                  vk::FilterTransferFunction* out) {
  // All fields are read whatever the type is, and each falls back to the value that leaves a
  // channel unchanged or adds nothing.
  out->type = KeywordOr(f, "type", vk::kTransferNames, vk::kTransferIdentity);
  out->slope = NumberOr(f, "slope", 1);
  out->intercept = NumberOr(f, "intercept", 0);
  out->amplitude = NumberOr(f, "amplitude", 1);
  out->exponent = NumberOr(f, "exponent", 1);
  out->offset = NumberOr(f, "offset", 0);
  const char* table = FilterPartAttribute(f, "tableValues");
  std::int32_t count = 0;
  // A table that does not read leaves the count at 0, and the pointing step in MakeLayerFilter
  // then gives this function no table; the primitive itself stays valid.
  if (table && KeepNumbers(arrays, table, vk::kFilterMaxTableValues, offset, &count))
    out->tableCount = count;
}

// The light source among the children of lighting primitive `index`; false when there is none.
bool ReadLight(ParseContext* parse, std::int32_t index, const Units& units, vk::FilterLight* out) {
  const ElementEntry& entry = parse->elementTable[index];
  // The first light found wins; other children, such as descriptions, are passed over.
  for (std::int32_t i = 0; i < entry.childCount; ++i) {
    const std::int32_t child = entry.childIndices[i];
    const FilterPartRecord* r = PartAt(parse, child);
    if (!r) continue;
    const char* name = kFilterPartNames[r->part];
    // Light positions are points, so in box units the box's origin is added to the scaled value.
    // The bool works as a factor of 0 or 1 and drops the origin for user units.
    auto x = [&](const char* n) {
      return units.box.minX * units.boxPrimitives +
             PrimitiveLength(units, NumberOr(r, n, 0), kAxisHorizontal);
    };
    auto y = [&](const char* n) {
      return units.box.minY * units.boxPrimitives +
             PrimitiveLength(units, NumberOr(r, n, 0), kAxisVertical);
    };
    // Height above the surface has no box axis of its own, so it scales by the box's diagonal over
    // the square root of 2: a box of 30 by 40 gives sqrt(2500 / 2), about 35.4 per unit.
    auto z = [&](const char* n) {
      const double v = NumberOr(r, n, 0);
      if (!units.boxPrimitives) return v;
      return v * std::sqrt((units.width() * units.width() + units.height() * units.height()) / 2);
    };
    if (std::strcmp(name, "feDistantLight") == 0) {
      out->type = vk::kLightDistant;
      out->azimuth = NumberOr(r, "azimuth", 0);
      out->elevation = NumberOr(r, "elevation", 0);
      return true;
    }
    if (std::strcmp(name, "fePointLight") == 0 || std::strcmp(name, "feSpotLight") == 0) {
      // The third letter is enough to tell feSpotLight from fePointLight, as the names were
      // compared just before.
      const bool spot = name[2] == 'S';
      out->type = spot ? vk::kLightSpot : vk::kLightPoint;
      out->x = x("x");
      out->y = y("y");
      out->z = z("z");
      out->pointsAtX = x("pointsAtX");
      out->pointsAtY = y("pointsAtY");
      out->pointsAtZ = z("pointsAtZ");
      out->spotExponent = NumberOr(r, "specularExponent", 1);
      // Kept as a flag of its own because an angle of 0 may be given and is not the same as no
      // cone.
      out->hasCone = FilterPartAttribute(r, "limitingConeAngle") != nullptr;
      out->limitingConeAngle = NumberOr(r, "limitingConeAngle", 0);
      return true;
    }
  }
  return false;
}

// Declared ahead of its definition because the feImage readers below write their content matrices
// with it.
void ToKernel(const Matrix& m, double (&out)[6]);

// ---------------------------------------------------------------------------------------------
// feImage

const char* HrefOf(const FilterPartRecord* r) {
  // The plain attribute wins over the xlink one when both are present; null when there is neither.
  const char* href = FilterPartAttribute(r, "href");
  return href ? href : FilterPartAttribute(r, "xlink:href");
}

// The element an feImage names by "#id", or -1.
std::int32_t ImageElementOf(ParseContext* parse, const FilterPartRecord* r) {
  const char* href = HrefOf(r);
  // A lone "#" names nothing and is treated like a reference to a missing element.
  if (!href || href[0] != '#' || href[1] == '\0') return -1;
  return FindElementById(parse, href + 1);
}

// The pointer leads into the array itself, so it must not be kept across an append to targets.
ImageTarget* TargetOf(FilterBuild& f, std::int32_t element) {
  for (ImageTarget& target : f.targets)
    if (target.element == element) return &target;
  return nullptr;
}

// The elements feImage primitives name, found once the element table is complete.
[[nodiscard]] std::int32_t FindImageTargets(BuildContext* ctx, ParseContext* parse) {
  FilterBuild& f = *ctx->filters;
  // One scan serves the whole build. It has to come before the walk notes the named elements,
  // since NoteElementFilter records a target's space only if the target is already listed; that is
  // why it runs at the first note.
  if (f.targetsFound) return SUCCESS;
  f.targetsFound = true;
  for (std::int32_t i = 0; i < parse->elementCount; ++i) {
    const FilterPartRecord* r = PartAt(parse, i);
    if (!r || std::strcmp(kFilterPartNames[r->part], "feImage") != 0) continue;
    const std::int32_t element = ImageElementOf(parse, r);
    // An element already listed is skipped, which keeps one entry and so one tile per element.
    if (element < 0 || TargetOf(f, element)) continue;
    if (f.targets.Append(ImageTarget{element, false, kIdentityMatrix, 0}) != SUCCESS)
      return ERROR_NO_MEMORY;
  }
  return SUCCESS;
}

// True when `element` is `ancestor` or lies inside it.
bool InSubtree(ParseContext* parse, std::int32_t element, std::int32_t ancestor) {
  // Climbs the parent links. The step count is bounded by the number of elements, so the climb
  // ends even if the links formed a ring.
  for (std::int32_t steps = 0; element >= 0 && steps < parse->elementCount; ++steps) {
    if (element == ancestor) return true;
    element = parse->elementTable[element].parentIndex;
  }
  return false;
}

// The pattern tile of the objects the target's subtree made where it stands.
[[nodiscard]] std::int32_t TargetTile(BuildContext* ctx, ImageTarget& target) {
  // Several primitives or filters may show the same element; they share the tile made on the first
  // call.
  if (target.tile != 0) return SUCCESS;
  ParseContext* parse = ctx->parse;
  const auto* items = static_cast<const std::int32_t*>(ctx->objectIndex.items);
  svg::TrackedArray<std::int32_t> ids(kModuleName);
  // The object index holds pairs, the element at 2i and the object it made at 2i + 1. The scan
  // keeps the objects whose element lies in the target's subtree, in their drawing order in the
  // index.
  for (std::int32_t i = 0; i < ctx->objectIndex.count; ++i)
    if (InSubtree(parse, items[2 * i], target.element) && !ids.TryAppend(items[2 * i + 1]))
      return ERROR_NO_MEMORY;
  std::int32_t rc = vk::AddPatternTile(ctx->document, &target.tile);
  if (rc == SUCCESS && ids.count() > 0)
    rc = vk::SetPatternTileObjects(ctx->document, target.tile, ids.data(), ids.count());
  // Running out of memory is the one failure passed on. Any other refusal of the kernel is left to
  // show as a missing image and does not stop the build.
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

// feImage naming an element: its objects drawn as a use of it in the filtered element's user
// space would draw them, with its own transform and without the subregion's place.
[[nodiscard]] std::int32_t ReadElementImage(BuildContext* ctx, std::int32_t element,
                                            vk::FilterPrimitive* p) {
  ImageTarget* target = TargetOf(*ctx->filters, element);
  Matrix back;
  // Covers a target the walk did not place and a parent space that cannot be inverted. In both
  // cases the tile stays 0 and the primitive is transparent.
  if (!target || !target->placed || !InvertMatrix(target->parentSpace, &back)) return SUCCESS;
  const std::int32_t rc = TargetTile(ctx, *target);
  if (rc != SUCCESS) return rc;
  const Matrix turn{1, 0, 0, -1, 0, ctx->flip};
  // The objects lie in the kernel's space with y up. The turn brings them back to y down, and then
  // the inverse takes off the space the parent gave them. What remains is the target's own
  // transform, which a use would apply as well. With flip 100, the kernel point (10, 30) is first
  // turned to (10, 70).
  const Matrix content = MultiplyMatrix(back, turn);
  if (!MatrixIsFinite(content)) return SUCCESS;
  p->image.tile = target->tile;
  ToKernel(content, p->image.contentMatrix);
  return SUCCESS;
}

// feImage naming a picture (a file or embedded data, as image elements read them): placed in
// the primitive's subregion by preserveAspectRatio, as one raster object only its tile shows.
[[nodiscard]] std::int32_t ReadPictureImage(BuildContext* ctx, std::int32_t index,
                                            const FilterPartRecord* r,
                                            const vk::FilterRecord& region,
                                            vk::FilterPrimitive* p) {
  ImageRecord image;
  std::memset(&image, 0, sizeof image);
  struct Release {
    // Frees the reference and the data on every way out of the function, the early returns
    // included. The image must be zeroed first so that unset pointers are null.
    ImageRecord& image;
    ~Release() {
      SVG_FREE(image.image.reference);
      SVG_FREE(image.image.data);
    }
  } release{image};
  std::int32_t rc = SetImageReference(HrefOf(r), &image.image);
  // A reference that cannot be read makes the image transparent; it is not an error of the
  // drawing.
  if (rc != SUCCESS) return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
  const bool hasX = p->subregionFlags & vk::kFilterSubregionX;
  const bool hasY = p->subregionFlags & vk::kFilterSubregionY;
  const bool hasW = p->subregionFlags & vk::kFilterSubregionWidth;
  const bool hasH = p->subregionFlags & vk::kFilterSubregionHeight;
  // Each side comes from the primitive's subregion when that attribute was given and from the
  // filter region otherwise. The flags must therefore be set before this runs, and the region's
  // four values must be known.
  image.x = LengthValue{kUnitNone, hasX ? p->x : region.x, 0, 0};
  image.y = LengthValue{kUnitNone, hasY ? p->y : region.y, 0, 0};
  image.width = LengthValue{kUnitNone, hasW ? p->width : region.width, 0, 0};
  image.height = LengthValue{kUnitNone, hasH ? p->height : region.height, 0, 0};
  image.preserveAspectRatio = AspectRatioValue{5, 0};  // xMidYMid meet
  if (const char* aspect = FilterPartAttribute(r, "preserveAspectRatio"))
    if (ParseAspectRatio(aspect, &image.preserveAspectRatio) != SUCCESS)
      image.preserveAspectRatio = AspectRatioValue{5, 0};
  image.block.imageRendering = r->block.imageRendering;
  vk::RasterDesc desc;
  rc = InitDescription(&desc, vk::kKindRaster);
  if (rc != SUCCESS) return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
  desc.bitmapBlockSize = vk::kRasterBitmapBlockSize;
  vk::ObjectExtension extension;
  std::memset(&extension, 0, sizeof extension);
  extension.size = vk::kObjectExtensionSize;
  extension.opacity = 1;
  bool loaded = false;
  // Success with loaded still false means there is no picture to show; the block below is then
  // skipped and the tile stays 0.
  rc = LoadFullImage(ctx, index, image, &desc, extension.rasterCrop, &loaded);
  vk::ObjectRef ref{};
  if (rc == SUCCESS && loaded) {
    extension.rasterSampling = ImageSampling(image);
    if (desc.bitmap.bitsPerPixel == 32) desc.header.attributes = vk::kAttrAlphaRaster;
    desc.header.extension.data = &extension;
    // Counted against the object budget before the object is added, so a picture beyond the budget
    // adds nothing to the document.
    rc = ChargeObject(ctx, vk::kKindRaster, &desc);
    if (rc == SUCCESS) rc = vk::AddTileObject(ctx->document, vk::kKindRaster, &desc, &ref);
    if (rc == SUCCESS) rc = vk::AddPatternTile(ctx->document, &p->image.tile);
    if (rc == SUCCESS)
      rc = vk::SetPatternTileObjects(ctx->document, p->image.tile, &ref.objectId, 1);
    // The raster was placed in user space and turned to y up like other objects, so the content
    // matrix only has to turn it back: y becomes flip - y.
    const Matrix turn{1, 0, 0, -1, 0, ctx->flip};
    ToKernel(turn, p->image.contentMatrix);
  }
  // Reached on success and failure alike, as the bitmap may hold memory in both cases.
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&desc.bitmap));
  if (rc == ERROR_NO_MEMORY) return rc;
  if (rc != SUCCESS) p->image.tile = 0;  // past the object budget, or refused: shows nothing
  return SUCCESS;
}

// An feImage: transparent unless what it names can be shown.
[[nodiscard]] std::int32_t ReadImage(BuildContext* ctx, std::int32_t index,
                                     const vk::FilterRecord& region, vk::FilterPrimitive* p) {
  const FilterPartRecord* r = PartAt(ctx->parse, index);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  // A valid matrix and tile 0 are the transparent state. They are set first so that the returns
  // below need no clean-up.
  std::memcpy(p->image.contentMatrix, identity, sizeof identity);
  p->image.tile = 0;
  const char* href = HrefOf(r);
  if (!href || href[0] == '\0') return SUCCESS;
  if (href[0] == '#') {
    const std::int32_t element = ImageElementOf(ctx->parse, r);
    return element >= 0 ? ReadElementImage(ctx, element, p) : SUCCESS;
  }
  return ReadPictureImage(ctx, index, r, region, p);
}

// Reads primitive `index` into `p`; false for a malformed one.
bool ReadPrimitive(BuildContext* ctx, std::int32_t index, const Units& units,
                   std::int32_t interpolation, Slots& slots, FilterArrays& arrays,
                   std::int32_t position, const vk::FilterRecord& region, vk::FilterPrimitive* p) {
  ParseContext* parse = ctx->parse;
  // Not tested for null: MakeLayerFilter calls this only for children that PartAt has accepted.
  // The children of this part are tested one by one where they are read.
  const FilterPartRecord* r = PartAt(parse, index);
  const char* name = kFilterPartNames[r->part];
  // The branches below rely on this zeroing: counters, flags and fields they do not set are 0.
  std::memset(p, 0, sizeof *p);
  // auto, like a keyword it does not know, keeps the filter's own.
  p->colorInterpolation =
      KeywordOr(r, "color-interpolation-filters", vk::kFilterInterpolationNames, interpolation);
  p->in = InputOf(r, "in", slots);
  p->in2 = InputOf(r, "in2", slots);
  // Subregion.
  struct Side {
    // One row per side, so the four attributes share the same reading and flagging. The position
    // flag decides whether the box's origin is added in box units.
    const char* name;
    std::int32_t flag;
    std::int32_t axis;
    bool position;
    double* field;
  } sides[] = {{"x", vk::kFilterSubregionX, kAxisHorizontal, true, &p->x},
               {"y", vk::kFilterSubregionY, kAxisVertical, true, &p->y},
               {"width", vk::kFilterSubregionWidth, kAxisHorizontal, false, &p->width},
               {"height", vk::kFilterSubregionHeight, kAxisVertical, false, &p->height}};
  // Runs before the branches by kind because feImage places its picture in this subregion.
  for (const Side& side : sides) {
    const char* text = FilterPartAttribute(r, side.name);
    if (!text) continue;
    bool given = false;
    const double v = RegionLength(ctx, text, 0, units.boxPrimitives, units.box, side.axis,
                                  side.position, &given);
    // Text that is no length is treated as if the attribute were absent: no flag is set and the
    // side keeps its default.
    if (!given) continue;
    *side.field = v;
    p->subregionFlags |= side.flag;
  }
  auto lengthX = [&](double v) { return PrimitiveLength(units, v, kAxisHorizontal); };
  auto lengthY = [&](double v) { return PrimitiveLength(units, v, kAxisVertical); };
  const ElementEntry& entry = parse->elementTable[index];
  if (std::strcmp(name, "feBlend") == 0) {
    p->kind = vk::kFilterBlend;
    p->blend.mode = KeywordOr(r, "mode", vk::kBlendNames, vk::kBlendNormal);
  } else if (std::strcmp(name, "feColorMatrix") == 0) {
    p->kind = vk::kFilterColorMatrix;
    p->colorMatrix.type = KeywordOr(r, "type", vk::kColorMatrixNames, vk::kColorMatrixMatrix);
    double values[20];
    bool clean = true;
    const char* text = FilterPartAttribute(r, "values");
    // A list of more than 20 numbers returns a larger count, so for a matrix it fails the test for
    // exactly 20 and the primitive is malformed.
    const std::int32_t n = text ? ReadNumbers(text, values, 20, &clean) : 0;
    if (!clean) return false;
    if (p->colorMatrix.type == vk::kColorMatrixMatrix) {
      if (n == 20) {
        std::memcpy(p->colorMatrix.values, values, sizeof values);
      } else {
        if (n != 0) return false;
        // Without values the matrix is the identity. It has 4 rows of 5 numbers, so the diagonal
        // lies at 0, 6, 12 and 18.
        for (int i = 0; i < 4; ++i) p->colorMatrix.values[i * 6] = 1;
      }
    } else if (p->colorMatrix.type == vk::kColorMatrixSaturate) {
      // Each default leaves the picture as it is: full saturation here, a turn of 0 degrees below.
      // The remaining type takes no values.
      p->colorMatrix.values[0] = n >= 1 ? values[0] : 1;
    } else if (p->colorMatrix.type == vk::kColorMatrixHueRotate) {
      p->colorMatrix.values[0] = n >= 1 ? values[0] : 0;
    }
  } else if (std::strcmp(name, "feComponentTransfer") == 0) {
    p->kind = vk::kFilterComponentTransfer;
    for (std::int32_t i = 0; i < entry.childCount; ++i) {
      const FilterPartRecord* f = PartAt(parse, entry.childIndices[i]);
      if (!f) continue;
      const char* fn = kFilterPartNames[f->part];
      if (std::strncmp(fn, "feFunc", 6) != 0) continue;
      // The seventh letter picks the channel, with alpha for what is not R, G or B. A channel
      // given twice is reset before the second reading, so the last function counts.
      const std::int32_t channel = fn[6] == 'R' ? 0 : fn[6] == 'G' ? 1 : fn[6] == 'B' ? 2 : 3;
      vk::FilterTransferFunction* out[4] = {&p->transfer.r, &p->transfer.g, &p->transfer.b,
                                            &p->transfer.a};
      *out[channel] = vk::FilterTransferFunction{};
      ReadTransfer(f, arrays, &arrays.tables[position][channel], out[channel]);
    }
  } else if (std::strcmp(name, "feComposite") == 0) {
    p->kind = vk::kFilterComposite;
    p->composite.op = KeywordOr(r, "operator", vk::kCompositeNames, vk::kCompositeOver);
    p->composite.k1 = NumberOr(r, "k1", 0);
    p->composite.k2 = NumberOr(r, "k2", 0);
    p->composite.k3 = NumberOr(r, "k3", 0);
    p->composite.k4 = NumberOr(r, "k4", 0);
  } else if (std::strcmp(name, "feConvolveMatrix") == 0) {
    p->kind = vk::kFilterConvolveMatrix;
    double ox = 3, oy = 3;
    // Checked while still doubles, so the casts below get whole numbers from 1 to the kernel's
    // limit. "2.5" or "0" makes the primitive malformed.
    if (!PairOr(r, "order", 3, &ox, &oy) || ox != std::floor(ox) || oy != std::floor(oy) ||
        ox < 1 || oy < 1 || ox > vk::kFilterMaxConvolveOrder || oy > vk::kFilterMaxConvolveOrder)
      return false;
    vk::FilterConvolveParams& c = p->convolve;
    c.orderX = static_cast<std::int32_t>(ox);
    c.orderY = static_cast<std::int32_t>(oy);
    std::int32_t count = 0;
    const char* kernel = FilterPartAttribute(r, "kernelMatrix");
    // The kernel needs exactly one number per cell: order "3 5" takes 15, and 14 or 16 are
    // refused.
    if (!kernel ||
        !KeepNumbers(arrays, kernel, c.orderX * c.orderY, &arrays.tables[position][0], &count) ||
        count != c.orderX * c.orderY)
      return false;
    // Integer division puts the default target in the middle of an odd order: 3 gives 1, 5 gives
    // 2. The check that follows keeps a given target inside the kernel.
    c.targetX = static_cast<std::int32_t>(NumberOr(r, "targetX", c.orderX / 2));
    c.targetY = static_cast<std::int32_t>(NumberOr(r, "targetY", c.orderY / 2));
    if (c.targetX < 0 || c.targetX >= c.orderX || c.targetY < 0 || c.targetY >= c.orderY)
      return false;
    c.divisor = NumberOr(r, "divisor", 0);
    c.bias = NumberOr(r, "bias", 0);
    c.edgeMode = KeywordOr(r, "edgeMode", vk::kFilterEdgeNames, vk::kFilterEdgeDuplicate);
    // The order matters: the index found, 0 or 1, is stored as the flag's value.
    static const char* const kBool[] = {"false", "true"};
    c.preserveAlpha = KeywordOr(r, "preserveAlpha", kBool, 0);
  } else if (std::strcmp(name, "feDiffuseLighting") == 0 ||
             std::strcmp(name, "feSpecularLighting") == 0) {
    const bool diffuse = name[2] == 'D';
    p->kind = diffuse ? vk::kFilterDiffuseLighting : vk::kFilterSpecularLighting;
    vk::FilterLightingParams& l = p->lighting;
    l.surfaceScale = NumberOr(r, "surfaceScale", 1);
    l.diffuseConstant = NumberOr(r, "diffuseConstant", 1);
    l.specularConstant = NumberOr(r, "specularConstant", 1);
    l.specularExponent = NumberOr(r, "specularExponent", 1);
    l.colour = ColourOf(r, "lighting-color", 0xFFFFFF);
    // The range is that of the SVG filter specification. It is tested for specular lighting only,
    // so the default read for diffuse lighting, or an odd value on it, does no harm.
    if (!diffuse && !(l.specularExponent >= 1 && l.specularExponent <= 128)) return false;
    if (!ReadLight(parse, index, units, &l.light)) {
      // Without a light the surface is lit by nothing: black for diffuse, clear for specular.
      l.colour = 0;
      l.light.type = vk::kLightDistant;
    }
  } else if (std::strcmp(name, "feDisplacementMap") == 0) {
    p->kind = vk::kFilterDisplacementMap;
    // The scale is one number for both directions; in box units it is taken as a fraction of the
    // width.
    p->displacement.scale = lengthX(NumberOr(r, "scale", 0));
    p->displacement.xChannel =
        KeywordOr(r, "xChannelSelector", vk::kFilterChannelNames, vk::kFilterChannelA);
    p->displacement.yChannel =
        KeywordOr(r, "yChannelSelector", vk::kFilterChannelNames, vk::kFilterChannelA);
  } else if (std::strcmp(name, "feFlood") == 0) {
    p->kind = vk::kFilterFlood;
    p->flood.colour = ColourOf(r, "flood-color", 0);
    p->flood.opacity = OpacityOf(r, "flood-opacity");
  } else if (std::strcmp(name, "feGaussianBlur") == 0) {
    p->kind = vk::kFilterGaussianBlur;
    double sx = 0, sy = 0;
    if (!PairOr(r, "stdDeviation", 0, &sx, &sy)) return false;
    p->blur.deviationX = lengthX(sx);
    p->blur.deviationY = lengthY(sy);
    // The default edge mode differs from the one of feConvolveMatrix above, which duplicates the
    // edge.
    p->blur.edgeMode = KeywordOr(r, "edgeMode", vk::kFilterEdgeNames, vk::kFilterEdgeNone);
  } else if (std::strcmp(name, "feImage") == 0) {
    p->kind = vk::kFilterImage;
    // Memory failure leaves by exception, like the appends to the arrays, because a false return
    // means a malformed primitive. MakeLayerFilter catches it and returns ERROR_NO_MEMORY.
    if (ReadImage(ctx, index, region, p) == ERROR_NO_MEMORY) throw std::bad_alloc();
  } else if (std::strcmp(name, "feMerge") == 0) {
    p->kind = vk::kFilterMerge;
    // Taken before the nodes are appended, so it marks where this merge's inputs start. They lie
    // side by side because nothing else appends to the array in between.
    const std::int32_t offset = arrays.inputs.count();
    for (std::int32_t i = 0; i < entry.childCount; ++i) {
      const FilterPartRecord* node = PartAt(parse, entry.childIndices[i]);
      if (!node || std::strcmp(kFilterPartNames[node->part], "feMergeNode") != 0) continue;
      if (p->merge.count >= vk::kFilterMaxMergeInputs) return false;
      if (!arrays.inputs.TryAppend(InputOf(node, "in", slots))) throw std::bad_alloc();
      ++p->merge.count;
    }
    arrays.inputs_[position] = offset;
  } else if (std::strcmp(name, "feMorphology") == 0) {
    p->kind = vk::kFilterMorphology;
    p->morphology.op = KeywordOr(r, "operator", vk::kMorphologyNames, vk::kMorphologyErode);
    double rx = 0, ry = 0;
    if (!PairOr(r, "radius", 0, &rx, &ry)) return false;
    p->morphology.radiusX = lengthX(rx);
    p->morphology.radiusY = lengthY(ry);
  } else if (std::strcmp(name, "feOffset") == 0) {
    p->kind = vk::kFilterOffset;
    p->offset.dx = lengthX(NumberOr(r, "dx", 0));
    p->offset.dy = lengthY(NumberOr(r, "dy", 0));
  } else if (std::strcmp(name, "feTile") == 0) {
    p->kind = vk::kFilterTile;
  } else if (std::strcmp(name, "feTurbulence") == 0) {
    static const char* const kStitch[] = {"noStitch", "stitch"};
    p->kind = vk::kFilterTurbulence;
    vk::FilterTurbulenceParams& t = p->turbulence;
    if (!PairOr(r, "baseFrequency", 0, &t.baseFrequencyX, &t.baseFrequencyY) ||
        t.baseFrequencyX < 0 || t.baseFrequencyY < 0)
      return false;
    const double octaves = NumberOr(r, "numOctaves", 1);
    // Clamped before the cast, so the conversion stays in range: -1 gives 0 and 2.7 gives 2.
    t.numOctaves = octaves < 0                       ? 0
                   : octaves > vk::kFilterMaxOctaves ? vk::kFilterMaxOctaves
                                                     : static_cast<std::int32_t>(octaves);
    const double seed = NumberOr(r, "seed", 0);
    // Rounded to the nearest whole number, halves away from zero, so 1.5 gives 2. The limits keep
    // a huge seed within 32 bits before the cast.
    t.seed = static_cast<std::int32_t>(std::clamp(std::round(seed), -2147483647.0, 2147483647.0));
    t.stitchTiles = KeywordOr(r, "stitchTiles", kStitch, 0);
    t.type = KeywordOr(r, "type", vk::kTurbulenceNames, vk::kTurbulenceTurbulence);
  } else if (std::strcmp(name, "feDropShadow") == 0) {
    p->kind = vk::kFilterDropShadow;
    vk::FilterDropShadowParams& d = p->dropShadow;
    d.dx = lengthX(NumberOr(r, "dx", 2));
    d.dy = lengthY(NumberOr(r, "dy", 2));
    // The shadow's offsets and deviations default to 2, where feOffset and feGaussianBlur default
    // to 0.
    double sx = 2, sy = 2;
    if (!PairOr(r, "stdDeviation", 2, &sx, &sy)) return false;
    d.deviationX = lengthX(sx);
    d.deviationY = lengthY(sy);
    d.flood.colour = ColourOf(r, "flood-color", 0);
    d.flood.opacity = OpacityOf(r, "flood-opacity");
  } else {
    return false;  // a light or a function outside its primitive
  }
  // Registered last, after the inputs were read, so a primitive cannot take its own result as
  // input through a name that is new. When the slots are full the result stays unnamed.
  if (const char* result = FilterPartAttribute(r, "result"))
    p->result = slots.Of(result, true) > 0 ? slots.Of(result, false) : 0;
  return true;
}

// The filter element whose children are the primitives: `filter` or the first along its href
// chain that has children.
std::int32_t PrimitiveHolder(ParseContext* parse, std::int32_t filter) {
  for (std::int32_t steps = 0; filter >= 0 && steps < kMaxHrefChain; ++steps) {
    // Any child counts, primitive or not. A filter holding nothing but descriptions is still taken
    // as the holder, and MakeLayerFilter then reports it as having no primitives.
    if (parse->elementTable[filter].childCount > 0) return filter;
    const FilterPartRecord* r = PartAt(parse, filter);
    const char* href = FilterPartAttribute(r, "href");
    if (!href) href = FilterPartAttribute(r, "xlink:href");
    if (!href || href[0] != '#') return filter;
    filter = FilterElementById(parse, href + 1);
  }
  return filter;
}

// An attribute of the filter element, else of the filters its href chain names.
const char* InheritedAttribute(ParseContext* parse, std::int32_t filter, const char* name) {
  for (std::int32_t steps = 0; filter >= 0 && steps < kMaxHrefChain; ++steps) {
    const FilterPartRecord* r = PartAt(parse, filter);
    // The nearest filter that has the attribute wins, whatever its value is. A value the caller
    // cannot read therefore still hides one further along the chain.
    if (const char* value = FilterPartAttribute(r, name)) return value;
    const char* href = FilterPartAttribute(r, "href");
    if (!href) href = FilterPartAttribute(r, "xlink:href");
    if (!href || href[0] != '#') return nullptr;
    filter = FilterElementById(parse, href + 1);
  }
  return nullptr;
}

// The kernel's order is a, b, c, d, e, f: x becomes out[0] * x + out[2] * y + out[4], and y
// becomes out[1] * x + out[3] * y + out[5].
void ToKernel(const Matrix& m, double (&out)[6]) {
  out[0] = m.a;
  out[1] = m.b;
  out[2] = m.c;
  out[3] = m.d;
  out[4] = m.e;
  out[5] = m.f;
}

// A filter that shows nothing: what a malformed filter draws.
std::int32_t AddEmptyFilter(BuildContext* ctx, vk::FilterRecord record, std::int32_t* id) {
  // A zeroed flood has opacity 0, so the group's drawing is replaced by nothing. Leaving the group
  // without a filter would show the element unfiltered instead.
  vk::FilterPrimitive clear;
  std::memset(&clear, 0, sizeof clear);
  clear.kind = vk::kFilterFlood;
  record.primitiveCount = 1;
  record.primitives = &clear;
  // The record often comes here because its region was refused, so a unit region stands in for one
  // without a size. The negated tests also catch a width or height that is not a number.
  if (!(record.width > 0) || !(record.height > 0)) {
    record.x = record.y = 0;
    record.width = record.height = 1;
  }
  return vk::AddFilter(ctx->document, &record, id);
}

// The start of a layer's filter record: its paints and its user space, turned over.
vk::FilterRecord LayerFilterRecord(const BuildContext* ctx, const FilterLayerNote& layer) {
  vk::FilterRecord record{};
  record.size = vk::kFilterRecordSize;
  record.fillPaint = layer.fillPaint;
  record.strokePaint = layer.strokePaint;
  // The filter's region and lengths stay in user space with y down; the matrix carries them to the
  // kernel's y up. With flip 100 and an identity user space, y 30 becomes 70.
  const Matrix turn{1, 0, 0, -1, 0, ctx->flip};
  ToKernel(MultiplyMatrix(turn, layer.userSpace), record.matrix);
  return record;
}

// The record of a layer drawn through filter functions: the default region around its box, in
// its user space, the functions' primitives one after the other.
[[nodiscard]] std::int32_t MakeFunctionFilter(BuildContext* ctx, const FilterLayerNote& layer) {
  vk::FilterRecord record = LayerFilterRecord(ctx, layer);
  const Bounds& box = layer.box;
  const double width = box.maxX - box.minX, height = box.maxY - box.minY;
  // A tenth of the box is added on each side: a box from 100 to 300 gives x 80 and width 240.
  record.x = box.minX - 0.1 * width;
  record.y = box.minY - 0.1 * height;
  record.width = 1.2 * width;
  record.height = 1.2 * height;
  vk::FilterPrimitive primitives[kMaxFilterFunctions];
  FilterFunctionTables tables;
  FilterFunctionPrimitives(layer.functions, &tables, primitives);
  record.primitiveCount = layer.functions.count;
  record.primitives = primitives;
  std::int32_t id = 0;
  // Starts as a refusal, so an unusable box goes through the same warning and empty filter as a
  // record the kernel turns down.
  std::int32_t rc = ERROR_INV_PARAMETER;
  if (box.Usable()) rc = vk::AddFilter(ctx->document, &record, &id);
  if (rc == ERROR_NO_MEMORY) return rc;
  if (rc != SUCCESS) {
    const char* refusal = box.Usable() ? "filter beyond what can be drawn; the element is not drawn"
                                       : "filter region of zero size; the element is not drawn";
    // Warned about the element itself, since functions have no filter element to point at.
    if (!WarnOnce(ctx, layer.element, refusal)) return ERROR_NO_MEMORY;
    rc = AddEmptyFilter(ctx, record, &id);
    if (rc != SUCCESS) return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
  }
  rc = vk::SetOpacityGroupFilter(ctx->document, layer.group, id);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

[[nodiscard]] std::int32_t MakeLayerFilter(BuildContext* ctx, const FilterLayerNote& layer) {
  if (layer.filter < 0) return MakeFunctionFilter(ctx, layer);
  ParseContext* parse = ctx->parse;
  const std::int32_t filter = layer.filter;
  static const char* const kUnits[] = {"userSpaceOnUse", "objectBoundingBox"};
  const FilterPartRecord* own = PartAt(parse, filter);
  auto unitsOf = [&](const char* name, std::int32_t fallback) {
    const char* text = InheritedAttribute(parse, filter, name);
    // Takes the exact keyword only; another value gives the fallback. The place in kUnits is the
    // answer, 1 being the bounding box.
    if (!text) return fallback;
    for (std::int32_t i = 0; i < 2; ++i)
      if (std::strcmp(text, kUnits[i]) == 0) return i;
    return fallback;
  };
  // The two attributes have different defaults in SVG: the region is relative to the box, the
  // primitives' lengths are in user units.
  const bool boxUnits = unitsOf("filterUnits", 1) == 1;
  Units units{unitsOf("primitiveUnits", 0) == 1, layer.box};
  vk::FilterRecord record = LayerFilterRecord(ctx, layer);
  bool given = false;
  const bool usableBox = layer.box.Usable();
  // The region is worked out before any primitive is read, as a picture in feImage without a
  // subregion is placed in it.
  record.x = RegionLength(ctx, InheritedAttribute(parse, filter, "x"), -0.1, boxUnits, layer.box,
                          kAxisHorizontal, true, &given);
  record.y = RegionLength(ctx, InheritedAttribute(parse, filter, "y"), -0.1, boxUnits, layer.box,
                          kAxisVertical, true, &given);
  record.width = RegionLength(ctx, InheritedAttribute(parse, filter, "width"), 1.2, boxUnits,
                              layer.box, kAxisHorizontal, false, &given);
  record.height = RegionLength(ctx, InheritedAttribute(parse, filter, "height"), 1.2, boxUnits,
                               layer.box, kAxisVertical, false, &given);
  std::int32_t id = 0;
  std::int32_t rc = SUCCESS;
  const std::int32_t holder = PrimitiveHolder(parse, filter);
  const ElementEntry& entry = parse->elementTable[holder];
  // An element without a usable box can still be filtered when neither kind of units refers to the
  // box, for then the region comes from user units alone.
  bool valid = ((!boxUnits && !units.boxPrimitives) || usableBox) && record.width > 0 &&
               record.height > 0 && entry.childCount > 0;
  const char* refusal = !valid ? entry.childCount > 0
                                     ? "filter region of zero size; the element is not drawn"
                                     : "filter without primitives; the element is not drawn"
                               : nullptr;
  // Read from the filter itself and not through its href chain. It becomes the default for every
  // primitive that does not set its own.
  const std::int32_t interpolation = KeywordOr(own, "color-interpolation-filters",
                                               vk::kFilterInterpolationNames, vk::kFilterLinearRGB);
  svg::TrackedArray<vk::FilterPrimitive> primitives(kModuleName);
  FilterArrays arrays;
  Slots slots;
  for (std::int32_t i = 0; valid && i < entry.childCount; ++i) {
    const std::int32_t child = entry.childIndices[i];
    if (!PartAt(parse, child)) continue;
    // Tested before reading, because the count is also the primitive's row in the fixed tables of
    // FilterArrays.
    if (primitives.count() >= vk::kFilterMaxPrimitives) {
      valid = false;
      refusal = "filter with too many primitives; the element is not drawn";
      break;
    }
    vk::FilterPrimitive p;
    try {
      valid = ReadPrimitive(ctx, child, units, interpolation, slots, arrays, primitives.count(),
                            record, &p);
    } catch (const std::bad_alloc&) {
      return ERROR_NO_MEMORY;
    }
    // One malformed primitive ends the loop and makes the whole filter show nothing; the ones read
    // before it are dropped.
    if (!valid) refusal = "malformed filter primitive; the element is not drawn";
    if (valid && !primitives.TryAppend(p)) return ERROR_NO_MEMORY;
  }
  if (valid && primitives.count() > 0) {
    for (std::int32_t i = 0; i < primitives.count(); ++i) {
      vk::FilterPrimitive& p = primitives[i];
      vk::FilterTransferFunction* fs[4] = {&p.transfer.r, &p.transfer.g, &p.transfer.b,
                                           &p.transfer.a};
      for (std::int32_t c = 0; c < 4; ++c)
        if (fs[c]->tableCount > 0) fs[c]->tableValues = arrays.numbers.data() + arrays.tables[i][c];
      // The kernel's numbers were stored under channel 0, the place ReadPrimitive gave KeepNumbers
      // for it.
      if (p.kind == vk::kFilterConvolveMatrix)
        p.convolve.kernel = arrays.numbers.data() + arrays.tables[i][0];
      if (p.kind == vk::kFilterMerge) p.merge.inputs = arrays.inputs.data() + arrays.inputs_[i];
    }
    record.primitiveCount = primitives.count();
    record.primitives = primitives.data();
    rc = vk::AddFilter(ctx->document, &record, &id);
    // The kernel's own refusal leads to the empty filter below. Other failures skip it: lack of
    // memory is returned, and the rest leave the group without a filter.
    if (rc == ERROR_INV_PARAMETER) {
      valid = false;
      refusal = "filter beyond what can be drawn; the element is not drawn";
    }
  } else if (valid) {
    // Reached when the holder has children but PartAt accepted none of them.
    valid = false;
    refusal = "filter without primitives; the element is not drawn";
  }
  if (!valid && refusal && !WarnOnce(ctx, filter, refusal)) return ERROR_NO_MEMORY;
  if (!valid) rc = AddEmptyFilter(ctx, record, &id);
  if (rc != SUCCESS) return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
  rc = vk::SetOpacityGroupFilter(ctx->document, layer.group, id);
  return rc == ERROR_NO_MEMORY ? rc : SUCCESS;
}

// Applies a matrix made for y down to a point with y up: y is turned over, mapped, and turned
// back. With flip 100 and the identity, (10, 30) goes in as y 70 and comes out as 30 again.
vk::Point MapTurned(const BuildContext* ctx, const Matrix& m, const vk::Point& p) {
  const double x = p.x, y = ctx->flip - p.y;
  return vk::Point{m.a * x + m.c * y + m.e, ctx->flip - (m.b * x + m.d * y + m.f), 0, 0};
}

// The boxes of the filtered layers: the outlines of the objects drawn in each (through inner
// layers too), in the filtered element's user space.
void MeasureFilteredLayers(BuildContext* ctx) {
  FilterBuild& f = *ctx->filters;
  const auto* items = static_cast<const std::int32_t*>(ctx->objectIndex.items);
  for (std::int32_t i = 0; i < ctx->objectIndex.count; ++i) {
    const vk::ObjectRef ref{0, 0, items[2 * i + 1]};
    vk::AnyObjectData data;
    std::memset(&data, 0, sizeof data);
    // Asking for paths limits the measure to outlines; an object that cannot be read as one is
    // passed over and has nothing to free.
    if (vk::GetObjectData(ctx->document, &ref, vk::kKindPath, &data) != SUCCESS) continue;
    const auto* e = static_cast<const vk::ObjectExtension*>(data.header.extension.data);
    if (data.header.kind == vk::kKindPath && e && !(data.header.attributes & vk::kAttrHidden) &&
        !(e->flags & vk::kExtensionHidden)) {
      // Climbs from the object's group through its parents, so an object inside nested filtered
      // layers widens each of their boxes. Group 0 ends the climb, and 64 steps bound it.
      for (std::int32_t g = e->opacityGroup, steps = 0; g > 0 && steps < 64; ++steps) {
        for (FilterLayerNote& layer : f.layers) {
          Matrix inverse;
          // A user space that cannot be inverted leaves the layer's box empty, which
          // MakeLayerFilter later treats as unusable.
          if (layer.group != g || !InvertMatrix(layer.userSpace, &inverse)) continue;
          for (std::int32_t p = 0; p < data.path.count; ++p) {
            const vk::Point q = MapTurned(ctx, inverse, data.path.points[p]);
            // MapTurned returns y up, so it is turned once more to store the box with y down. The
            // points themselves are added, without the width of a stroke.
            layer.box.Add(q.x, ctx->flip - q.y);
          }
        }
        std::int32_t parent = 0;
        if (vk::GetOpacityGroup(ctx->document, g, &parent, nullptr) != SUCCESS) break;
        g = parent;
      }
    }
    IgnoreCleanupResult(vk::FreeObjectData(data.header.kind, &data));
  }
}

// The last note of `element` in `serial`, or null: mostly the element's latest note.
const FilterNote* LastNoteOf(const BuildContext* ctx, std::int32_t element, std::int32_t serial) {
  const FilterBuild& f = *ctx->filters;
  if (!f.latestNote || element < 0 || element >= ctx->parse->elementCount) return nullptr;
  const std::int32_t latest = f.latestNote[element];
  if (latest == 0) return nullptr;
  const FilterNote* notes = f.notes.data();
  if (notes[latest - 1].serial == serial) return &notes[latest - 1];
  // Notes are stored from place 0 while latest counts from 1, so the scan starts just before the
  // note already tested: with latest 5 that was notes[4], and it goes on from notes[3]. Later
  // notes belong to other elements.
  for (std::int32_t k = latest - 2; k >= 0; --k)
    if (notes[k].element == element && notes[k].serial == serial) return &notes[k];
  return nullptr;
}

}  // namespace

std::int32_t BeginFilters(BuildContext* ctx) {
  // Raw memory from the library's allocator with the object constructed in place. EndFilters must
  // undo both steps itself, first the destructor and then the free.
  void* block = SVG_ALLOC(1, sizeof(FilterBuild));
  if (!block) return ERROR_NO_MEMORY;
  ctx->filters = new (block) FilterBuild();
  return SUCCESS;
}

void EndFilters(BuildContext* ctx) {
  // May be called when BeginFilters failed or did not run, and again after the first call, since
  // the pointer is cleared at the end.
  if (!ctx->filters) return;
  ctx->filters->~FilterBuild();
  SVG_FREE(ctx->filters);
  ctx->filters = nullptr;
}

bool HasFilterEffect(ParseContext* parse, std::int32_t index) {
  if (FilterElementOf(parse, index) >= 0) return true;
  const PresentationBlock* b = BlockOf(parse, index);
  FilterFunctionList functions;
  // Reads the functions without a build context, so the question can be asked of an element
  // without any filter state and without noting anything.
  return b && ReadFilterFunctions(nullptr, parse, *b, &functions);
}

std::int32_t NoteElementFilter(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                               std::int32_t serial) {
  const std::int32_t filter = FilterElementOf(parse, index);
  if (!ctx->filters) return SUCCESS;
  if (FindImageTargets(ctx, parse) != SUCCESS) return ERROR_NO_MEMORY;
  // Done before the returns below, because an element named by feImage need not have a filter
  // itself. The first placing stands.
  if (ImageTarget* target = serial == 0 ? TargetOf(*ctx->filters, index) : nullptr;
      target && !target->placed) {
    // What its objects were mapped with, less its own transform.
    Matrix own = kIdentityMatrix, back;
    ComposeTransformList(ElementTransformList(parse, index), kIdentityMatrix, &own);
    if (InvertMatrix(own, &back)) {
      // The element's user space already includes its own transform, so multiplying by the inverse
      // on the right takes it off: a parent moved by 100 and an own move of 20 give 120, and 100
      // remains.
      target->parentSpace = MultiplyMatrix(ElementUserSpace(ctx, parse, index), back);
      target->placed = true;
    }
  }
  if (filter < 0 && NamesMissingFilter(parse, index) &&
      !WarnOnce(ctx, index, "filter names no filter element; drawn without it"))
    return ERROR_NO_MEMORY;
  const PresentationBlock* b = BlockOf(parse, index);
  FilterFunctionList functions;
  // Past this point b is not null: FilterElementOf returns -1 for an element without a style
  // block, and such an element returns here.
  if (filter < 0 && (!b || !ReadFilterFunctions(ctx, parse, *b, &functions))) {
    if (b && IsUnreadFilterValue(b->filter) &&
        !WarnOnce(ctx, index, "filter value not understood; drawn without it"))
      return ERROR_NO_MEMORY;
    return SUCCESS;
  }
  FilterBuild& f = *ctx->filters;
  if (!f.latestNote) {
    f.latestNote.reset(svg::AllocZeroed<std::int32_t>(static_cast<std::size_t>(parse->elementCount),
                                                      __LINE__, kModuleName));
    if (!f.latestNote) return ERROR_NO_MEMORY;
  }
  // User space and paints are captured now, as they depend on where the walk stands and on the
  // element's record.
  const std::int32_t rc = f.notes.Append(
      FilterNote{index, serial, filter, functions, ElementUserSpace(ctx, parse, index),
                 FlatPaint(*b, b->fill, b->fillOpacity, true),
                 FlatPaint(*b, b->stroke, b->strokeOpacity, false)});
  // Written after the append, so the count is 1 + the place of the new note. It is left alone when
  // the append failed.
  if (rc == SUCCESS) f.latestNote[index] = static_cast<std::int32_t>(f.notes.count());
  return rc;
}

std::int32_t AttachLayerFilter(BuildContext* ctx, std::int32_t element, std::int32_t serial,
                               std::int32_t group) {
  if (!ctx->filters) return SUCCESS;
  const FilterNote* found = LastNoteOf(ctx, element, serial);
  // A group whose element has no note in this serial is an ordinary one and is left without a
  // filter.
  if (!found) return SUCCESS;
  return ctx->filters->layers.Append(FilterLayerNote{found->filter, found->functions, element,
                                                     group, found->userSpace, Bounds{},
                                                     found->fillPaint, found->strokePaint});
}

std::int32_t FinishFilters(BuildContext* ctx) {
  if (!ctx->filters || ctx->filters->layers.empty()) return SUCCESS;
  // All layers are measured before the first filter is built, since filters need the boxes. Both
  // steps need the objects and groups of the drawing to exist, so this belongs after the walk.
  MeasureFilteredLayers(ctx);
  for (const FilterLayerNote& layer : ctx->filters->layers) {
    const std::int32_t rc = MakeLayerFilter(ctx, layer);
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}
