/*
 * Turns the attributes of the basic shapes into records and parses point lists. Each reader first
 * calls BeginShape, because the hooks and the shared setters write into the record it begins, then
 * passes a ReaderTraits with its hook, ignored names and property groups to the attribute loop.
 * The hooks note what they have seen as bits in the state's ownMask, and the readers test those
 * bits afterwards for required attributes. Path and circle make that test between the loop and the
 * cascade; the others call RunReader as a whole. Point lists go through a plain grammar first and
 * are read again with a fuller one only when a number was refused.
 */
#include "read/elements/ShapeReaders.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Ascii.h"
#include "NumberText.h"
#include "base/TrackedArray.h"
#include "read/ReaderProtocol.h"
#include "read/Reading.h"
#include "svg/LoadBudget.h"
#include "xml/Elements.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/ShapesUtil";

using AdvXMLParser::Element;

constexpr LengthValue kZeroPx = {kUnitPx, 0.0, 0, 0};
constexpr svg::Growth kPointsGrowth = svg::Growth::ByStepOrHalf(5, 5);

const PropertyGroup kShapeChain[] = {kGroupEvents, kGroupColor, kGroupFillStroke, kGroupGraphics};
// For path, line, polyline and polygon; rect, circle and ellipse use the chain above, which has no
// markers group.
const PropertyGroup kMarkedShapeChain[] = {kGroupEvents, kGroupColor, kGroupFillStroke,
                                           kGroupGraphics, kGroupMarkers};

bool StartsWithXmlns(const char* name) { return StartsWith(name, "xmlns"); }
// Also used for polyline and polygon.
bool RectIgnored(const char* name) { return StartsWith(name, "a:adobe-blending-mode"); }
bool LineCircleIgnored(const char* name) {
  static const char* const kPrefixes[] = {"i:", "font"};
  return StartsWithAny(name, kPrefixes);
}
bool PathIgnored(const char* name) {
  static const char* const kPrefixes[] = {"i:", "font", "a:", "enable-background"};
  return StartsWithAny(name, kPrefixes);
}

// The chain is taken as a reference to an array so that its length N is deduced and cannot
// disagree with its contents. `ignored` may be null, as it is for ellipse, which has no names of
// its own to skip.
template <std::size_t N>
ReaderTraits ShapeTraits(const char* elementName, NamePredicate ignored,
                         const PropertyGroup (&chain)[N], AttributeHook own) {
  ReaderTraits traits = DrawableTraits(elementName, chain);
  traits.ignored = ignored;
  traits.ownHook = own;
  traits.lateIgnored = StartsWithXmlns;
  return traits;
}

// Begins the record of a shape, points the shared setters at its common fields, sets its
// defaults with `prepare` and runs the attribute loop without the cascade; the caller decides
// whether the cascade runs after its required-attribute test.
template <class R, class Prepare>
[[nodiscard]] std::int32_t BeginShape(ParseContext* ctx, const Element* element, std::int32_t type,
                                      ReaderState& state, Prepare prepare) {
  std::int32_t result = BeginRecord(ctx, element, type, BlockStart::kFromParent, &state);
  if (result != SUCCESS) return result;
  // R has to be the record type that belongs to `type`. The places point into the record, so they
  // can be set only after BeginRecord succeeded, and they have to be set before the caller starts
  // the attribute loop.
  R& record = RecordOf<R>(state);
  state.places = CommonPlaces(&record.common, true, true);
  prepare(record);
  return SUCCESS;
}

// ---- own attributes ----

[[nodiscard]] std::int32_t RectOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<RectRecord>(state);
  // The position in this table is the bit that ReadRectElement tests later: width is 2, height 3,
  // rx 4 and ry 5. Reordering the entries would break the required test and the completion of the
  // radii.
  const NamedLength lengths[] = {{"x", &r.x},           {"y", &r.y},   {"width", &r.width},
                                 {"height", &r.height}, {"rx", &r.rx}, {"ry", &r.ry}};
  return ReadNamedLength(state, name, value, lengths);
}

[[nodiscard]] std::int32_t CircleOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<CircleRecord>(state);
  // ReadCircleElement requires entry 2, so its position is fixed.
  const NamedLength lengths[] = {{"cx", &r.cx}, {"cy", &r.cy}, {"r", &r.r}};
  return ReadNamedLength(state, name, value, lengths);
}

[[nodiscard]] std::int32_t EllipseOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<EllipseRecord>(state);
  // ReadEllipseElement requires entries 2 and 3.
  const NamedLength lengths[] = {{"cx", &r.cx}, {"cy", &r.cy}, {"rx", &r.rx}, {"ry", &r.ry}};
  return ReadNamedLength(state, name, value, lengths);
}

[[nodiscard]] std::int32_t LineOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<LineRecord>(state);
  // None of these is required: a missing one keeps the zero that ReadLineElement sets before the
  // loop.
  const NamedLength lengths[] = {{"x1", &r.x1}, {"y1", &r.y1}, {"x2", &r.x2}, {"y2", &r.y2}};
  return ReadNamedLength(state, name, value, lengths);
}

// Lenient reading draws path data and point lists up to their first error, as browsers do, when
// something was read before it.
std::int32_t ReadUpToError(ReaderState& state, std::int32_t result, bool readSomething,
                           const char* name, const char* value) {
  // Running out of memory stays an error even in lenient reading, since it says nothing about
  // where the text went wrong. A misplaced comma or an odd count of numbers leaves the point list
  // empty, so `readSomething` is false and those refusals stand as well.
  if (result == SUCCESS || result == ERROR_NO_MEMORY || !readSomething || !IsLenient(state.ctx))
    return result;
  WarnAboutCurrent(state.ctx, name, value, result, "read up to its first error");
  return SUCCESS;
}

// The same for path data, naming the character where its reading stopped (lenient reading ends
// the data at its first error or before an incomplete last segment, as browsers do).
std::int32_t ReadPathUpToError(ReaderState& state, std::int32_t result, bool readSomething,
                               const char* name, const char* value) {
  if (result == SUCCESS || result == ERROR_NO_MEMORY || !readSomething || !IsLenient(state.ctx))
    return result;
  // Finding the stop position takes another call over the path data, which is spared when nobody
  // will see the warning.
  if (!DiagnosticsWanted(state.ctx)) return SUCCESS;
  char reason[80] = "read up to its first error";
  const std::int64_t stop = PathDataStopOffset(value);
  // The offset counts from 0 and the message from 1, so offset 0 is reported as character 1. A
  // negative offset keeps the general text. The longest message has 41 characters before a number
  // of at most 19 digits, which fits the 80 bytes.
  if (stop >= 0)
    std::snprintf(reason, sizeof reason, "read up to its first error, at character %lld",
                  static_cast<long long>(stop + 1));
  Warn(state.ctx, state.element, state.attribute, name, value, result, reason);
  return SUCCESS;
}

// A points list counts against the budget's points as path data does.
[[nodiscard]] std::int32_t ReadPointsInBudget(ParseContext* ctx, const char* value,
                                              PointList* list) {
  svg::LoadBudget* budget = ctx ? ctx->budget : nullptr;
  const std::int64_t left = svg::ReadPointsLeft(budget);
  const std::int32_t rc = ParsePointsList(value, list, left);
  // The pairs are counted whatever the result was, because a list that ends in an error can still
  // be kept by ReadUpToError.
  svg::CountReadPoints(budget, list->count);
  // ERROR_NO_MEMORY has two causes here, and the count tells them apart. With 3 points left and 4
  // pairs in the text, AppendPair refuses the fourth while count is 3, so the limit was reached
  // and the budget's own result is returned; with a lower count the allocation failed.
  if (rc == ERROR_NO_MEMORY && list->count >= left) return svg::StopForObjects(budget);
  return rc;
}

[[nodiscard]] std::int32_t PolyOwn(ReaderState& state, const char* name, const char* value) {
  if (std::strcmp(name, "points") != 0) return kNotMine;
  auto& r = RecordOf<PolyRecord>(state);
  return Once(1u << 0, &state.ownMask, [&] {
    // The parse has to finish before r.points.count is read on the next line, as the count tells
    // whether anything was read before an error.
    std::int32_t result = ReadPointsInBudget(state.ctx, value, &r.points);
    return ReadUpToError(state, result, r.points.count > 0, name, value);
  });
}

[[nodiscard]] std::int32_t PathOwn(ReaderState& state, const char* name, const char* value) {
  auto& r = RecordOf<PathRecord>(state);
  if (std::strcmp(name, "d") == 0)
    return Once(1u << 0, &state.ownMask, [&] {
      std::int32_t result = ReadPathDataInBudget(state.ctx, value, &r.d);
      return ReadPathUpToError(state, result, r.d.count > 0, name, value);
    });
  if (std::strcmp(name, "pathLength") == 0)
    return Once(1u << 1, &state.ownMask, [&] { return ParseNumberPercent(value, &r.pathLength); });
  // The title attribute is accepted, but its value is not stored.
  if (std::strcmp(name, "title") == 0) return Once(1u << 2, &state.ownMask, [] { return SUCCESS; });
  return kNotMine;
}

// The rounding radii of a rect: a missing one takes the other's unit and value, then each is
// limited to half the side it rounds (numbers compared as stored).
void CompleteRectRadii(RectRecord& r, bool hasRx, bool hasRy) {
  // Copying comes before limiting, so the missing radius takes the other's full value. With width
  // 20, height 100 and only rx 30, ry becomes 30 and stays, while rx drops to 10; limiting first
  // would have made both 10.
  if (hasRx && !hasRy) {
    r.ry.unit = r.rx.unit;
    r.ry.value = r.rx.value;
  } else if (hasRy && !hasRx) {
    r.rx.unit = r.ry.unit;
    r.rx.value = r.ry.value;
  }
  if (!hasRx && !hasRy) return;
  if (r.rx.value > r.width.value / 2) r.rx.value = r.width.value / 2;
  if (r.ry.value > r.height.value / 2) r.ry.value = r.height.value / 2;
}

// ---- points ----

// A comma before any other non-space character, or two commas with only whitespace between them.
bool HasMisplacedComma(const char* value) {
  bool afterComma = true;  // the start counts as a comma
  for (const char* p = value; *p; ++p) {
    if (ascii::IsSpace(*p)) continue;
    if (*p == ',') {
      if (afterComma) return true;
      // Only a second comma is refused, so a trailing one passes: "1,2," is accepted, while ",1 2"
      // and "1, ,2" are not.
      afterComma = true;
    } else {
      afterComma = false;
    }
  }
  return false;
}

// The set is matched character by character, so the text of an undecoded "&#xD;" or "&#xA;"
// separates numbers just as the line break it stands for would. The test for NUL is needed because
// strchr also finds the terminator of the set.
bool IsPointSeparator(char c) { return c != '\0' && std::strchr(",&#xD;A \t\r\n", c) != nullptr; }

// False when memory runs out or the list already holds `maxPairs` pairs.
bool AppendPair(PointList* list, std::int32_t* capacity, double x, double y,
                std::int64_t maxPairs) {
  // The limit is tested before growing, so a full list is not reallocated for a pair it will not
  // take.
  if (list->count >= maxPairs) return false;
  if (!SVG_GROW(&list->pairs, list->count, capacity, kPointsGrowth)) return false;
  list->pairs[list->count++] = PointPair{x, y};
  return true;
}

// Converts a token that must be a plain number.
[[nodiscard]] std::int32_t TokenNumber(const char* start, std::size_t length, double* out) {
  char small[64];
  svg::TrackedBlock<char> large(kModuleName);
  char* text = small;
  // The number functions need terminated text, hence the copy. Up to 63 characters fit the local
  // buffer with their NUL; longer tokens go to a block that `large` releases on return.
  if (length >= sizeof(small)) {
    large.reset(static_cast<char*>(SVG_ALLOC(length + 1, 1)));
    if (!large) return ERROR_NO_MEMORY;
    text = large.get();
  }
  std::memcpy(text, start, length);
  text[length] = '\0';
  std::int32_t result = IsPlainNumber(text);
  if (result == SUCCESS) *out = numtext::ReadDouble(text);
  return result;
}

// The specified grammar of point lists, keeping at most `maxPairs` pairs.
std::int32_t ParsePointsPlainly(const char* value, PointList* list, std::int64_t maxPairs);

// Lenient reading, after the specified grammar refused a list: numbers of the full grammar,
// separated by whitespace and commas or ending where the next one's sign starts ("1e-5-2").
std::int32_t ParsePointsFully(const char* value, PointList* list, std::int64_t maxPairs) {
  // Starts again from an empty list, so the pairs the plain reading kept before its error are not
  // doubled.
  SVG_FREE(list->pairs);
  *list = PointList{};
  std::int32_t capacity = 0;
  std::int32_t numbers = 0;
  double x = 0;
  const char* end = value + std::strlen(value);
  for (const char* p = value; p != end;) {
    // Commas can be skipped freely here, since a misplaced one was already refused with
    // ERROR_BAD_POINT_LIST, which does not lead to this second reading.
    if (ascii::IsCommaOrSpace(*p)) {
      ++p;
      continue;
    }
    const char* stop = ScanFullNumber(p, end);
    if (stop == p) return ERROR_BAD_VALUE;  // the pairs read so far stay, as in the other reading
    const double number = numtext::ReadDouble(p, stop);
    p = stop;
    // An even count so far means this number is an x, which waits in `x` until its y arrives.
    if (numbers++ % 2 == 0) {
      x = number;
    } else if (!AppendPair(list, &capacity, x, number, maxPairs)) {
      return ERROR_NO_MEMORY;
    }
  }
  if (numbers % 2 != 0) {
    SVG_FREE(list->pairs);
    *list = PointList{};
    return ERROR_ODD_POINT_COUNT;
  }
  return SUCCESS;
}

}  // namespace

std::int32_t ParsePointsList(const char* value, PointList* list) {
  return ParsePointsList(value, list, INT32_MAX);
}

std::int32_t ParsePointsList(const char* value, PointList* list, std::int64_t maxPairs) {
  if (!value || !list) return ERROR_INV_PARAMETER;
  const std::int32_t rc = ParsePointsPlainly(value, list, maxPairs);
  // Only a refused number leads to the second reading. Misplaced commas, odd counts and exhausted
  // memory or limits are final in either mode.
  if (rc != ERROR_BAD_VALUE || !FullNumberGrammar::On()) return rc;
  return ParsePointsFully(value, list, maxPairs);
}

namespace {
std::int32_t ParsePointsPlainly(const char* value, PointList* list, std::int64_t maxPairs) {
  // The old pointer is freed, so `list` must be initialised before the call, if only to an empty
  // PointList.
  SVG_FREE(list->pairs);
  *list = PointList{};
  if (HasMisplacedComma(value)) return ERROR_BAD_POINT_LIST;
  std::int32_t capacity = 0;
  std::int32_t numbers = 0;
  double x = 0;
  const char* p = value;
  while (*p) {
    while (*p && IsPointSeparator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsPointSeparator(*p)) ++p;
    std::size_t length = static_cast<std::size_t>(p - start);
    std::size_t xLength = length;
    bool isX = numbers % 2 == 0;
    if (isX) {
      // "10-20": the part from the inner "-" on is the following y.
      const void* minus = length > 1 ? std::memchr(start + 1, '-', length - 1) : nullptr;
      if (minus) xLength = static_cast<std::size_t>(static_cast<const char*>(minus) - start);
    }
    double number = 0;
    std::int32_t result = TokenNumber(start, xLength, &number);
    // The pairs read so far stay in the list; ReadUpToError decides from their count whether
    // lenient reading can keep them.
    if (result != SUCCESS) return result;
    ++numbers;
    if (isX) {
      x = number;
      // The token held only the x, so its y is the next token and there is no pair yet.
      if (xLength == length) continue;
      result = TokenNumber(start + xLength, length - xLength, &number);
      if (result != SUCCESS) return result;
      // A split token adds two to the count, so the next token is an x again.
      ++numbers;
    }
    if (!AppendPair(list, &capacity, x, number, maxPairs)) return ERROR_NO_MEMORY;
  }
  if (numbers % 2 != 0) {
    SVG_FREE(list->pairs);
    *list = PointList{};
    return ERROR_ODD_POINT_COUNT;
  }
  return SUCCESS;
}
}  // namespace

std::int32_t ReadPathElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      BeginShape<PathRecord>(ctx, element, kElementPath, state, [](PathRecord&) {});
  if (result != SUCCESS) return result;
  ReaderTraits traits = ShapeTraits("path", PathIgnored, kMarkedShapeChain, PathOwn);
  result = RunAttributeLoop(state, traits);
  if (!OwnSeen(state, 0)) return WithRequired(result, false);  // d; no cascade then
  // The cascade runs only after a loop without errors.
  return result == SUCCESS ? RunCascade(state, "path") : result;
}

std::int32_t ReadRectElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginShape<RectRecord>(
      ctx, element, kElementRect, state, [](RectRecord& r) { r.x = r.y = r.rx = r.ry = kZeroPx; });
  if (result != SUCCESS) return result;
  result = RunReader(state, ShapeTraits("rect", RectIgnored, kShapeChain, RectOwn));
  bool hasWidth = OwnSeen(state, 2), hasHeight = OwnSeen(state, 3);
  if (!hasWidth || !hasHeight) return WithRequired(result, false);
  // The radii wait until the loop is over because attributes come in any order and the limits need
  // both sides.
  CompleteRectRadii(RecordOf<RectRecord>(state), OwnSeen(state, 4), OwnSeen(state, 5));
  return result;
}

std::int32_t ReadCircleElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginShape<CircleRecord>(ctx, element, kElementCircle, state,
                                                 [](CircleRecord& r) { r.cx = r.cy = kZeroPx; });
  if (result != SUCCESS) return result;
  result =
      RunAttributeLoop(state, ShapeTraits("circle", LineCircleIgnored, kShapeChain, CircleOwn));
  if (!OwnSeen(state, 2)) return WithRequired(result, false);  // r; no cascade then
  return result == SUCCESS ? RunCascade(state, "circle") : result;
}

std::int32_t ReadEllipseElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result = BeginShape<EllipseRecord>(ctx, element, kElementEllipse, state,
                                                  [](EllipseRecord& r) { r.cx = r.cy = kZeroPx; });
  if (result != SUCCESS) return result;
  result = RunReader(state, ShapeTraits("ellipse", nullptr, kShapeChain, EllipseOwn));
  return WithRequired(result, OwnSeen(state, 2) && OwnSeen(state, 3));
}

std::int32_t ReadLineElement(ParseContext* ctx, const Element* element) {
  ReaderState state;
  std::int32_t result =
      BeginShape<LineRecord>(ctx, element, kElementLine, state,
                             [](LineRecord& r) { r.x1 = r.y1 = r.x2 = r.y2 = kZeroPx; });
  if (result != SUCCESS) return result;
  return RunReader(state, ShapeTraits("line", LineCircleIgnored, kMarkedShapeChain, LineOwn));
}

std::int32_t ReadPolyElement(ParseContext* ctx, const Element* element, bool polygon) {
  ReaderState state;
  std::int32_t result = BeginShape<PolyRecord>(
      ctx, element, polygon ? kElementPolygon : kElementPolyline, state, [](PolyRecord&) {});
  if (result != SUCCESS) return result;
  const char* name = polygon ? "polygon" : "polyline";
  // No bit is tested afterwards, so an element without points is not refused here.
  return RunReader(state, ShapeTraits(name, RectIgnored, kMarkedShapeChain, PolyOwn));
}
