// Grammars of numbers, lengths, lists, angles, viewBox, preserveAspectRatio, keywords and the
// string copies of the attribute readers.
#include "grammar/Values.h"

#include <cstring>
#include <string_view>

#include "Ascii.h"
#include "NumberText.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";

// A half-open range of bytes inside a value.
struct Span {
  // Both pointers borrow from the value, and nothing terminates the text at end, so functions that
  // expect a C string must not be run on begin.
  const char* begin;
  const char* end;
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
  bool empty() const { return begin == end; }
  std::string_view text() const { return {begin, size()}; }
};

// The value must not be null, since its length is measured here. The result points into it and
// lasts only as long as it does.
Span Trimmed(const char* value) {
  const std::string_view text = TrimmedView(value);
  return Span{text.data(), text.data() + text.size()};
}

// Calls `piece` for every non-empty run of characters between separators; stops at the first
// result other than SUCCESS and returns it.
template <class IsSeparator, class OnPiece>
[[nodiscard]] std::int32_t ForEachPiece(const char* value, IsSeparator isSeparator, OnPiece piece) {
  // Leading, trailing and repeated separators give no piece, so "a,,b" yields just "a" and "b"; a
  // caller that minds stray commas has to check for them itself. A value without pieces returns
  // SUCCESS without a call, so a caller that needs at least one must count.
  const char* p = value;
  while (*p) {
    while (*p && isSeparator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !isSeparator(*p)) ++p;
    std::int32_t rc = piece(Span{start, p});
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// End of the plain number (an optional "-", digits and at most one ".") that starts `s`;
// `*digit` tells whether it holds a digit.
const char* PlainNumberEnd(Span s, bool* digit) {
  // For "12.5.3" the end is after "12.5". For a lone "-" it is after the sign with *digit false,
  // so the end alone does not prove that a number was found.
  const char* p = s.begin;
  if (p != s.end && *p == '-') ++p;
  *digit = false;
  bool dot = false;
  for (; p != s.end; ++p) {
    if (ascii::IsDigit(*p)) {
      *digit = true;
    } else if (*p == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  return p;
}

bool IsPlainNumberSpan(Span s) {
  bool digit = false;
  // "5." and ".5" pass; "-", "." and an empty span fail for want of a digit.
  return PlainNumberEnd(s, &digit) == s.end && digit;
}

// Per-thread switch, set through FullNumberGrammar. The parsers below try the plain reading first
// and consult this only after it has refused, so turning it on adds accepted values without
// changing how the others read.
thread_local bool fullNumbers = false;

// ScanFullNumber returns its start when there is no number, which for an empty span equals the
// end; hence the separate test for empty.
bool IsFullNumberSpan(Span s) { return !s.empty() && ScanFullNumber(s.begin, s.end) == s.end; }

// A plain number, or under lenient reading one of the full grammar.
bool IsNumberSpan(Span s) { return IsPlainNumberSpan(s) || (fullNumbers && IsFullNumberSpan(s)); }

// The numbers of a list separated by whitespace and single commas, where a number may also end
// where the next one's sign or second "." starts ("10-20", ".5.5"). Calls `number` with each;
// false when something else stands in the list.
template <class OnNumber>
bool ScanNumberList(Span s, OnNumber number) {
  // `number` is called as each number is read, before the rest of the list is known to be good.
  // The caller has to hold the numbers back until true is returned.
  const char* p = s.begin;
  bool comma = false;
  while (p != s.end) {
    if (ascii::IsSpace(*p)) {
      ++p;
      continue;
    }
    if (*p == ',') {
      // Whitespace does not clear `comma`, so "1, ,2" is refused just like "1,,2".
      if (comma) return false;
      comma = true;
      ++p;
      continue;
    }
    const char* end = ScanFullNumber(p, s.end);
    // Without this exit p would not advance and the loop would not end.
    if (end == p) return false;
    number(numtext::ReadDouble(p, end));
    comma = false;
    p = end;
  }
  // A comma still pending here is a trailing one, as in "1,2,".
  return !comma;
}

// Decimal conversion of a span (which need not be followed by a terminator).
double ConvertSpan(Span s) { return numtext::ReadDouble(s.begin, s.end); }

// The number part of a length. Exponents are refused here, and only here; lenient reading takes
// them after the refusal (ParseLengthFully).
bool LengthNumberAccepted(Span number) { return IsPlainNumberSpan(number); }

// The position in this table is the unit code that UnitCode returns, so the order must agree with
// the unit constants, and the count of 8 in its loop with the number of names.
const char* const kUnitNames[] = {"in", "em", "ex", "px", "pc", "pt", "cm", "mm"};

// Unit code of a unit name; -1 for an unknown unit.
std::int32_t UnitCode(Span unit, std::int32_t* percent) {
  *percent = 0;
  if (unit.empty()) return kUnitNone;
  // A percentage has the same code as a bare number; only *percent tells "50%" from "50".
  if (unit.size() == 1 && *unit.begin == '%') {
    *percent = 1;
    return kUnitNone;
  }
  for (std::int32_t i = 0; i < 8; ++i)
    if (ascii::EqualsIgnoringCase(unit.text(), kUnitNames[i])) return i;
  return -1;
}

// *index is written only on a match, so a default set by the caller survives a refusal. Case is
// ignored.
[[nodiscard]] std::int32_t LookupSpan(Span s, const char* const* table, std::int32_t count,
                                      std::int32_t* index) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (ascii::EqualsIgnoringCase(s.text(), table[i])) {
      *index = i;
      return SUCCESS;
    }
  }
  return ERROR_BAD_VALUE;
}

// Appends `piece` to a tracked string, with one space before it when the string is not empty.
[[nodiscard]] std::int32_t AppendWord(char** joined, Span piece) {
  std::size_t old = *joined ? std::strlen(*joined) : 0;
  std::size_t extra = piece.size() + (old ? 1 : 0);
  // Appending "bc" to "a": old is 1, extra is 3 with the space, and 5 bytes hold "a bc" and the
  // terminator. *joined is replaced only after success.
  auto* grown = static_cast<char*>(SVG_REALLOC(*joined, old + extra + 1));
  if (!grown) return ERROR_NO_MEMORY;
  // The increment moves the write position past the space; the copy and the terminator below
  // depend on it.
  if (old) grown[old++] = ' ';
  std::memcpy(grown + old, piece.begin, piece.size());
  grown[old + piece.size()] = '\0';
  *joined = grown;
  return SUCCESS;
}

// The position of a keyword is stored as the alignment and compared with kAlignNone, so the order
// is tied to those constants.
const char* const kAlignmentKeywords[] = {"none",     "xMinYMin", "xMidYMin", "xMaxYMin",
                                          "xMinYMid", "xMidYMid", "xMaxYMid", "xMinYMax",
                                          "xMidYMax", "xMaxYMax"};
const char* const kMeetOrSliceKeywords[] = {"meet", "slice"};
// The position becomes the unit of an AngleValue, so the order must agree with kAngleDeg and its
// fellows.
const char* const kAngleUnitKeywords[] = {"deg", "grad", "rad"};
const char* const kAutoKeyword[] = {"auto"};

// The position is the bit number in the result of ParseFeatureList: "org.w3c.svg.static" is at 2
// and sets the value 4. Moving an entry changes the meaning of the flags.
const char* const kFeatureStrings[] = {"org.w3c.svg",
                                       "org.w3c.svg.lang",
                                       "org.w3c.svg.static",
                                       "org.w3c.svg.dynamic",
                                       "org.w3c.svg.animation",
                                       "org.w3c.svg.all",
                                       "org.w3c.dom.svg",
                                       "org.w3c.dom.svg.static",
                                       "org.w3c.dom.svg.dynamic",
                                       "org.w3c.dom.svg.animation",
                                       "org.w3c.dom.svg.all"};

// A length of the full number grammar: the number, then a unit or "%" directly after it.
std::int32_t ParseLengthFully(const char* value, LengthValue* out) {
  Span s = Trimmed(value);
  const char* end = ScanFullNumber(s.begin, s.end);
  if (end == s.begin) return ERROR_NOT_HANDLED;
  std::int32_t percent = 0;
  const std::int32_t code = UnitCode(Span{end, s.end}, &percent);
  // No whitespace is skipped before the unit, so "1e2 px" is refused here while "1e2px" is 100 px.
  // `out` is written only after this test.
  if (code < 0) return ERROR_NOT_HANDLED;
  out->unit = code;
  out->value = numtext::ReadDouble(s.begin, end);
  out->percent = percent;
  return SUCCESS;
}

// A number of the full grammar, then an optional "%".
std::int32_t ParseNumberPercentFully(const char* value, NumberValue* out) {
  Span s = Trimmed(value);
  const char* end = ScanFullNumber(s.begin, s.end);
  if (end == s.begin) return ERROR_BAD_VALUE;
  const bool percent = end != s.end && *end == '%';
  // At most one "%" may follow, and it must be the last character: "50%%" and "50 %" are refused.
  if (end + (percent ? 1 : 0) != s.end) return ERROR_BAD_VALUE;
  out->value = numtext::ReadDouble(s.begin, end);
  out->percent = percent ? 1 : 0;
  return SUCCESS;
}

}  // namespace

// The constructor keeps the previous setting and the destructor puts it back, so scopes can nest.
// They must end in reverse order and on the thread that opened them.
FullNumberGrammar::FullNumberGrammar(bool on) : saved_(fullNumbers) { fullNumbers = on; }
FullNumberGrammar::~FullNumberGrammar() { fullNumbers = saved_; }
bool FullNumberGrammar::On() { return fullNumbers; }

namespace {
// Independent of fullNumbers: setting one leaves the other as it was. Of the parsers here only
// ParseOpacity reads it, for percentages.
thread_local bool lenientValues = false;
}  // namespace

LenientValueGrammar::LenientValueGrammar(bool on) : saved_(lenientValues) { lenientValues = on; }
LenientValueGrammar::~LenientValueGrammar() { lenientValues = saved_; }
bool LenientValueGrammar::On() { return lenientValues; }

// Returns the end of the longest number that starts at p, or p itself when there is none; callers
// compare with the start to detect that. Nothing at or after `end` is read, so the text needs no
// terminator.
const char* ScanFullNumber(const char* p, const char* end) {
  const char* start = p;
  if (p != end && (*p == '+' || *p == '-')) ++p;
  bool digits = false;
  for (; p != end && ascii::IsDigit(*p); ++p) digits = true;
  if (p != end && *p == '.') {
    const char* q = p + 1;
    bool fraction = false;
    for (; q != end && ascii::IsDigit(*q); ++q) fraction = true;
    // The "." belongs to the number only with a digit on at least one side: "5." and ".5" are
    // numbers, "-." is not.
    if (digits || fraction) {
      p = q;
      digits = true;
    }
  }
  if (!digits) return start;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-')) ++q;
    // The exponent is taken only when a digit follows, so "2em" ends after the "2" and leaves "em"
    // to be read as a unit, while "2e1em" ends after "2e1".
    if (q != end && ascii::IsDigit(*q)) {
      while (q != end && ascii::IsDigit(*q)) ++q;
      p = q;
    }
  }
  return p;
}

std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && ascii::IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

void FreeString(char** text) {
  if (!text || !*text) return;
  SVG_FREE(*text);
  *text = nullptr;
}

// The old string in *out is released before the copy is made, so `text` must not point into it.
// When memory runs out *out is null. A length of 0 gives an allocated empty string, not null.
std::int32_t CopyRange(const char* text, std::size_t length, char** out) {
  if (!text || !out) return ERROR_INV_PARAMETER;
  FreeString(out);
  auto* copy = static_cast<char*>(SVG_ALLOC(length + 1, 1));
  if (!copy) return ERROR_NO_MEMORY;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  *out = copy;
  return SUCCESS;
}

std::int32_t CopyTrimmed(const char* value, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  Span s = Trimmed(value);
  // This refusal comes before CopyRange, so a value of nothing but whitespace leaves the old
  // string in *out.
  if (s.empty()) return ERROR_BAD_VALUE;
  return CopyRange(s.begin, s.size(), out);
}

namespace {
// The numbers of the specified grammar: what they accept reads the same in both readings.
std::int32_t ParseNumberPercentPlainly(const char* value, NumberValue* out) {
  while (ascii::IsSpace(*value)) ++value;
  bool dot = false;
  bool percent = false;
  for (const char* p = value; *p; ++p) {
    char c = *p;
    if (c == 'e' || c == 'c' || c == 'C') break;  // the rest is accepted unexamined
    if (ascii::IsDigit(c)) continue;
    if (c == '.' && !dot) {
      dot = true;
    } else if (c == '%' && !percent) {
      percent = true;
    } else {
      // A sign ends up here, so "-5" is refused by this reading and accepted only by
      // ParseNumberPercentFully, which this code makes ParseNumberPercent try.
      return ERROR_BAD_VALUE;
    }
  }
  // The conversion stops at the "%" (or at whatever it cannot use) by itself.
  out->value = numtext::ReadDouble(value);
  out->percent = percent ? 1 : 0;
  return SUCCESS;
}

// Splits the value after its last digit: "12.5px" becomes "12.5" and "px". A number ending in "."
// does not fit this split, since "5." leaves "." as the unit; only the full grammar reads it.
std::int32_t ParseLengthPlainly(const char* value, LengthValue* out) {
  while (ascii::IsSpace(*value)) ++value;
  const char* end = value + std::strlen(value);
  const char* lastDigit = nullptr;
  for (const char* p = value; p != end; ++p)
    if (ascii::IsDigit(*p)) lastDigit = p;
  if (!lastDigit) return ERROR_NOT_HANDLED;
  Span number{value, lastDigit + 1};
  Span unit{lastDigit + 1, end};
  while (!unit.empty() && ascii::IsSpace(unit.end[-1])) --unit.end;
  std::int32_t percent = 0;
  std::int32_t code = UnitCode(unit, &percent);
  if (code < 0) return ERROR_NOT_HANDLED;
  // "1e2px" has a known unit but its number part "1e2" is not plain, so it is refused here and
  // ParseLengthFully may then read it as 100 px.
  if (!LengthNumberAccepted(number)) return ERROR_NOT_HANDLED;
  out->unit = code;
  out->value = ConvertSpan(number);
  out->percent = percent;
  return SUCCESS;
}

}  // namespace

// With fullNumbers on this also succeeds for values such as "1e2" and "+3", so SUCCESS does not
// rule out an exponent or a leading "+".
std::int32_t IsPlainNumber(const char* value) {
  if (!value) return ERROR_INV_PARAMETER;
  return IsNumberSpan(Trimmed(value)) ? SUCCESS : ERROR_BAD_VALUE;
}

std::int32_t ParseNumberPercent(const char* value, NumberValue* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  const std::int32_t rc = ParseNumberPercentPlainly(value, out);
  if (rc == ERROR_BAD_VALUE && fullNumbers) return ParseNumberPercentFully(value, out);
  return rc;
}

// The result is not limited to the range 0 to 1: "1.5", and "150%" under lenient reading, both
// give 1.5.
std::int32_t ParseOpacity(const char* value, double* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  std::int32_t rc = IsPlainNumber(value);
  if (rc == SUCCESS) {
    *out = numtext::ReadDouble(value);
    return SUCCESS;
  }
  // A number of the full grammar and "%", whitespace around them.
  const Span s = Trimmed(value);
  // The test for empty has to stand before the look at the last character.
  if (!lenientValues || s.empty() || s.end[-1] != '%') return rc;
  const char* numberEnd = s.end - 1;
  // The number must reach right up to the "%": "50%" gives 0.5, while "%" and "50 %" keep the
  // first refusal. The scan does not depend on fullNumbers, so "5e1%" is read even with that
  // switch off.
  if (numberEnd == s.begin || ScanFullNumber(s.begin, numberEnd) != numberEnd) return rc;
  *out = numtext::ReadDouble(s.begin, numberEnd) / 100;
  return SUCCESS;
}

std::int32_t ParseLength(const char* value, LengthValue* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  const std::int32_t rc = ParseLengthPlainly(value, out);
  // ERROR_NOT_HANDLED is the code both readings use for a refused length; a parser that returned
  // another code would lose the second attempt.
  if (rc == ERROR_NOT_HANDLED && fullNumbers) return ParseLengthFully(value, out);
  return rc;
}

std::int32_t ParseLengthOrAuto(const char* value, std::int32_t* kind, LengthValue* out) {
  if (!value || !kind || !out) return ERROR_INV_PARAMETER;
  std::int32_t index = 0;
  // For "auto" `out` is left untouched, so the caller must look at *kind before using the length.
  // On a refusal *kind keeps its old value too.
  if (LookupKeyword(value, kAutoKeyword, 1, &index) == SUCCESS) {
    *kind = kLengthAuto;
    return SUCCESS;
  }
  std::int32_t rc = ParseLength(value, out);
  if (rc == SUCCESS) *kind = kLengthGiven;
  return rc;
}

namespace {
// A comma before any other character, or two commas with only whitespace between them.
bool HasMisplacedComma(const char* value) {
  // Starting with true refuses a leading comma. In "1, ,2" the "1" clears the flag, the first
  // comma sets it, the space leaves it and the second comma is refused. A comma at the end passes.
  bool sinceComma = true;  // nothing but whitespace since the start or the last comma
  for (const char* p = value; *p; ++p) {
    if (*p == ',') {
      if (sinceComma) return true;
      sinceComma = true;
    } else if (!ascii::IsSpace(*p)) {
      sinceComma = false;
    }
  }
  return false;
}

constexpr svg::Growth kLengthListGrowth = svg::Growth::ByStep(10, 20);
}  // namespace

std::int32_t ParseLengthList(const char* value, std::int32_t* count, LengthValue** lengths) {
  if (!value || !count || !lengths) return ERROR_INV_PARAMETER;
  // This check comes before the old array is released, so after a misplaced comma the caller still
  // has its previous list and count.
  if (HasMisplacedComma(value)) return ERROR_BAD_VALUE;
  if (*lengths) SVG_FREE(*lengths);
  *lengths = nullptr;
  *count = 0;
  std::int32_t capacity = 0;
  // Room is made before any piece is read, so a value without lengths succeeds with a count of 0.
  if (!SVG_GROW(lengths, 0, &capacity, kLengthListGrowth)) return ERROR_NO_MEMORY;
  // A bad piece ends the reading but keeps the lengths before it: "1 2 x" returns
  // ERROR_NOT_HANDLED with a count of 2. The caller has the array to release after a failure as
  // well.
  return ForEachPiece(value, ascii::IsCommaOrSpace, [&](Span piece) {
    if (!SVG_GROW(lengths, *count, &capacity, kLengthListGrowth)) return ERROR_NO_MEMORY;
    // ParseLength needs terminated text, which a piece is not. Pieces of up to 63 characters fit
    // here with their terminator; longer ones go to a tracked copy held by longPiece.
    char buffer[64];
    svg::TrackedBlock<char> longPiece(kModuleName);
    const char* text = buffer;
    if (piece.size() < sizeof buffer) {
      std::memcpy(buffer, piece.begin, piece.size());
      buffer[piece.size()] = '\0';
    } else {
      char* copy = nullptr;
      if (CopyRange(piece.begin, piece.size(), &copy) != SUCCESS) return ERROR_NO_MEMORY;
      longPiece.reset(copy);
      text = copy;
    }
    std::int32_t rc = ParseLength(text, &(*lengths)[*count]);
    // The count moves on only after success, so a slot whose length was refused is not part of the
    // list.
    if (rc == SUCCESS) ++*count;
    return rc;
  });
}

namespace {
// An angle: the number, then after optional whitespace one of the units or nothing. `numberEnd`
// finds the end of the number (or returns its start when there is none).
template <class NumberEnd>
std::int32_t ParseAngleWith(const char* value, AngleValue* out, NumberEnd numberEnd) {
  Span s = Trimmed(value);
  const char* p = numberEnd(s);
  if (p == s.begin) return ERROR_BAD_VALUE;
  Span unit{p, s.end};
  while (!unit.empty() && ascii::IsSpace(*unit.begin)) ++unit.begin;
  // An angle without a unit is in degrees. Whitespace before a unit is skipped, unlike in a
  // length, so "90 deg" and "90" read alike.
  std::int32_t code = kAngleDeg;
  if (!unit.empty() && LookupSpan(unit, kAngleUnitKeywords, 3, &code) != SUCCESS)
    return ERROR_BAD_VALUE;
  out->value = ConvertSpan(Span{s.begin, p});
  out->unit = code;
  return SUCCESS;
}
}  // namespace

std::int32_t ParseAngle(const char* value, AngleValue* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  const std::int32_t rc = ParseAngleWith(value, out, [](Span s) {
    bool digit = false;
    const char* end = PlainNumberEnd(s, &digit);
    // PlainNumberEnd steps over the sign of "-deg" without finding a digit; handing back the start
    // turns that into "no number".
    return digit ? end : s.begin;
  });
  if (rc != ERROR_BAD_VALUE || !fullNumbers) return rc;
  // "1e2deg" needs this second pass: the plain number ends after "1" and leaves the unknown unit
  // "e2deg", while the full scan ends after "1e2" and gives 100 degrees.
  return ParseAngleWith(value, out, [](Span s) { return ScanFullNumber(s.begin, s.end); });
}

std::int32_t ParseViewBox(const char* value, ViewBoxValue* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  double* fields[] = {&out->x, &out->y, &out->width, &out->height};
  std::int32_t n = 0;
  std::int32_t rc = ForEachPiece(value, ascii::IsCommaOrSpace, [&](Span piece) {
    // The test for 4 comes first because it also keeps n inside `fields`. Numbers go straight into
    // `out`, so a refusal at a later piece can leave the earlier fields changed.
    if (n == 4 || !IsPlainNumberSpan(piece)) return ERROR_BAD_VALUE;
    *fields[n++] = ConvertSpan(piece);
    return SUCCESS;
  });
  // The second reading also splits numbers that touch: "0-5 10 20" fails above at the piece "0-5"
  // and is read here as 0, -5, 10, 20.
  if ((rc != SUCCESS || n != 4) && fullNumbers) {
    n = 0;
    double numbers[4] = {};
    const bool listed = ScanNumberList(Trimmed(value), [&](double number) {
      // n goes on counting past 4 so that a fifth number is noticed below, while the guard keeps
      // the write inside the array.
      if (n < 4) numbers[n] = number;
      ++n;
    });
    if (!listed || n != 4) return ERROR_BAD_VALUE;
    for (std::int32_t i = 0; i < 4; ++i) *fields[i] = numbers[i];
    rc = SUCCESS;
  }
  if (rc != SUCCESS || n != 4) return ERROR_BAD_VALUE;
  // A width or height of zero or less is refused, although the four fields have been written by
  // then.
  return (out->width > 0 && out->height > 0) ? SUCCESS : ERROR_BAD_VALUE;
}

std::int32_t ParseAspectRatio(const char* value, AspectRatioValue* out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  std::int32_t n = 0;
  // meetOrSlice is written only when a second piece is looked up, so the caller has to set its
  // default beforehand; "xMidYMid" alone leaves it as it was.
  std::int32_t rc = ForEachPiece(value, ascii::IsCommaOrSpace, [&](Span piece) {
    ++n;
    if (n == 1) return LookupSpan(piece, kAlignmentKeywords, 10, &out->alignment);
    // After "none" the second piece is not even checked, so "none foo" succeeds. The alignment can
    // be read here because a refused first piece has already ended the loop.
    if (n == 2 && out->alignment != kAlignNone)
      return LookupSpan(piece, kMeetOrSliceKeywords, 2, &out->meetOrSlice);
    return SUCCESS;  // later pieces are ignored
  });
  // No piece at all has its own code, apart from the ERROR_BAD_VALUE of an unknown keyword.
  if (n == 0) return ERROR_NOT_HANDLED;
  return rc;
}

std::int32_t LookupKeyword(const char* value, const char* const* table, std::int32_t count,
                           std::int32_t* index) {
  // `count` is not checked against the table, so it must not exceed the number of entries.
  if (!value || !table || !index) return ERROR_INV_PARAMETER;
  Span s = Trimmed(value);
  if (s.empty()) return ERROR_BAD_VALUE;
  return LookupSpan(s, table, count, index);
}

std::int32_t ParseFeatureList(const char* value, std::uint32_t* flags) {
  if (!value || !flags) return ERROR_INV_PARAMETER;
  std::uint32_t set = 0;
  std::int32_t rc = ForEachPiece(value, ascii::IsSpace, [&](Span piece) {
    std::int32_t index = 0;
    if (LookupSpan(piece, kFeatureStrings, 11, &index) != SUCCESS) return ERROR_BAD_VALUE;
    std::uint32_t bit = 1u << index;
    // A name given twice refuses the whole list, in any mix of upper and lower case.
    if (set & bit) return ERROR_BAD_VALUE;
    set |= bit;
    return SUCCESS;
  });
  // The flags change only when the whole list was accepted; a value without names sets them to 0.
  if (rc == SUCCESS) *flags = set;
  return rc;
}

std::int32_t JoinNameList(const char* value, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  // AppendWord extends whatever *out holds, so the old string has to go first. "a, b" becomes "a
  // b"; a value without names succeeds with *out null. If memory runs out midway, the words joined
  // so far stay in *out for the caller to release.
  FreeString(out);
  return ForEachPiece(value, ascii::IsCommaOrSpace,
                      [&](Span piece) { return AppendWord(out, piece); });
}

std::int32_t JoinCommaList(const char* value, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  FreeString(out);
  return ForEachPiece(
      value, [](char c) { return c == ','; },
      [&](Span piece) {
        while (!piece.empty() && ascii::IsSpace(*piece.begin)) ++piece.begin;
        while (!piece.empty() && ascii::IsSpace(piece.end[-1])) --piece.end;
        // Only a piece of whitespace gets here, as in "a, ,b"; ForEachPiece has already dropped
        // the gap in "a,,b". Words joined before the refusal remain in *out.
        if (piece.empty()) return ERROR_BAD_VALUE;
        return AppendWord(out, piece);
      });
}

std::int32_t CopyString(const char* value, bool trim, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  if (trim) return CopyTrimmed(value, out);
  return CopyRange(value, std::strlen(value), out);
}

std::int32_t CopySized(const char* value, char** out, std::int32_t* size) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  // An empty value succeeds without touching *out or *size, so a string already there stays.
  if (!*value) return SUCCESS;
  std::size_t length = std::strlen(value);
  std::int32_t rc = CopyRange(value, length, out);
  // The size includes the terminator: "abc" gives 4.
  if (rc == SUCCESS && size) *size = static_cast<std::int32_t>(length + 1);
  return rc;
}

std::int32_t CopyReference(const char* value, bool stripHash, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  // Only a "#" that is the very first character goes, and only one; " #a" is copied as it stands,
  // and "#" gives an empty string.
  if (stripHash && *value == '#') ++value;
  return CopyRange(value, std::strlen(value), out);
}

std::int32_t CopyFunctionalReference(const char* value, char** out) {
  if (!value || !out) return ERROR_INV_PARAMETER;
  while (ascii::IsSpace(*value)) ++value;
  if (!*value) return ERROR_BAD_VALUE;
  // The copy runs from the first non-space character up to the last ")", which is left out with
  // everything after it. The function name and "(" are kept: "url(#a) x" gives "url(#a".
  const char* close = std::strrchr(value, ')');
  if (!close || close == value) return ERROR_BAD_VALUE;
  return CopyRange(value, static_cast<std::size_t>(close - value), out);
}

namespace {
bool StartsNumber(char c) { return ascii::IsDigit(c) || c == '.'; }

// A digit or "." before an "e" or "E" that is followed by an optional sign and a digit.
bool HoldsExponent(const char* value) {
  for (const char* p = value; *p; ++p) {
    // The test for the start of the value guards the look back at p[-1]. "1e5" counts as an
    // exponent; the "e" of "2em" does not, because no digit follows it.
    if ((*p != 'e' && *p != 'E') || p == value || !StartsNumber(p[-1])) continue;
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (ascii::IsDigit(*q)) return true;
  }
  return false;
}

// A "+" that starts a number: at the start or after a separator, before a digit or ".".
bool HoldsLeadingPlus(const char* value) {
  for (const char* p = value; *p; ++p) {
    if (*p != '+' || !StartsNumber(p[1])) continue;
    // The "+" inside "1e+5" is not counted, since the character before it is no separator.
    if (p == value || ascii::IsCommaOrSpace(p[-1]) || p[-1] == '(') return true;
  }
  return false;
}
}  // namespace

namespace {
// The reason NoteRefusalReason kept, and the start of the value it was noted for.
struct NotedRefusal {
  // Holds the first 63 characters of the value, after its leading whitespace, and a terminator.
  char value[64] = {};
  const char* reason = nullptr;
};
thread_local NotedRefusal notedRefusal;

// The noted reason when it was noted for `value`; the note is used up either way.
const char* TakeNotedReason(const char* value) {
  const char* reason = notedRefusal.reason;
  // Cleared before the comparison, so a note made for one value cannot turn up later for another.
  notedRefusal.reason = nullptr;
  if (!reason || !value) return nullptr;
  while (ascii::IsSpace(*value)) ++value;
  // At most 63 characters are compared, so longer values that share them count as the same value.
  return std::strncmp(notedRefusal.value, value, sizeof notedRefusal.value - 1) == 0 ? reason
                                                                                     : nullptr;
}
}  // namespace

void NoteRefusalReason(const char* value, const char* reason) {
  if (!value) return;
  while (ascii::IsSpace(*value)) ++value;
  // strncpy adds no terminator when the text fills the room, hence the line after it. The value is
  // copied but only the pointer to the reason is kept, so the reason must outlive the note, as a
  // string literal does. A new note replaces the previous one.
  std::strncpy(notedRefusal.value, value, sizeof notedRefusal.value - 1);
  notedRefusal.value[sizeof notedRefusal.value - 1] = '\0';
  notedRefusal.reason = reason;
}

const char* DescribeValueRefusal(std::int32_t code, const char* value) {
  // Asked first because a parser's own reason is more exact than what can be told from the code or
  // the text, and so that the note is used up on every call.
  if (const char* noted = TakeNotedReason(value)) return noted;
  if (code == ERROR_ODD_POINT_COUNT) return "odd number of coordinates";
  if (code == ERROR_BAD_POINT_LIST) return "misplaced comma in a point list";
  // These two tests look only at what the value contains, not at where its parser stopped, so they
  // name a likely cause.
  if (value && HoldsExponent(value)) return "number with an exponent";
  if (value && HoldsLeadingPlus(value)) return "number with a leading '+'";
  if (code == ERROR_NO_MEMORY) return "out of memory";
  return "value not accepted by its grammar";
}
