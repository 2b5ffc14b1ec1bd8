// Path data: one pass over the characters with a small number recogniser. The recogniser is
// stricter than the SVG grammar about signs and exponents ("+5" and "1E2" are refused; lenient
// reading takes them in a second pass), and knows the characters of a carriage-return character
// reference ("&#xD;") that attribute values may still hold.
#include "grammar/PathData.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Ascii.h"
#include "NumberText.h"
#include "ResultCodes.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "grammar/Values.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/SVGParsUtil";

constexpr std::int32_t kFirstCapacity = 15;
constexpr std::int32_t kCapacityStep = 20;
constexpr std::size_t kMaxNumberChars = 31;
// The most segments a list can count, with room for the last growth step.
constexpr std::int64_t kMaxSegments = INT32_MAX - kFirstCapacity - kCapacityStep;
constexpr svg::Growth kSegmentGrowth =
    svg::Growth::ByStep(kFirstCapacity, kCapacityStep).WithLimit(INT32_MAX);

// The pseudo-command of the character-reference characters: no number may follow it.
constexpr char kPseudoCommand = '#';

// Character classes, looked up per byte: this loop runs once per character of the data.
enum : std::uint8_t { kOther, kCommandLetter, kReferenceCharacter };
struct CharacterClasses {
  std::uint8_t of[256] = {};
  constexpr CharacterClasses() {
    for (const char* p = "MmZzLlHhVvCcSsQqTtAa"; *p; ++p)
      of[static_cast<unsigned char>(*p)] = kCommandLetter;
    for (const char* p = "#&;Dx"; *p; ++p) of[static_cast<unsigned char>(*p)] = kReferenceCharacter;
  }
};
constexpr CharacterClasses kClasses;
bool IsCommandLetter(char c) {
  return kClasses.of[static_cast<unsigned char>(c)] == kCommandLetter;
}
bool IsReferenceCharacter(char c) {
  return kClasses.of[static_cast<unsigned char>(c)] == kReferenceCharacter;
}

std::int32_t NumbersPerSegment(char command) {
  switch (ascii::ToUpper(command)) {
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    default:  // M L T Z
      return 2;
  }
}

// Room the array has for `count` segments under the growth rule (15, then steps of 20).
std::int32_t CapacityFor(std::int32_t count) {
  if (count <= kFirstCapacity) return count == 0 ? 0 : kFirstCapacity;
  std::int32_t over = count - kFirstCapacity;
  return kFirstCapacity + (over + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
}

// A new segment for `command`, with its kind, relative flag and fixed fields.
PathSegment NewSegment(char command) {
  PathSegment s;
  std::memset(&s, 0, sizeof s);
  s.relative = ascii::IsLower(command) ? 1 : 0;
  switch (ascii::ToUpper(command)) {
    case 'M':
      s.kind = kSegmentMove;
      break;
    case 'Z':
      s.kind = kSegmentClose;
      break;
    case 'L':
      s.kind = kSegmentLine;
      break;
    case 'H':
      s.kind = kSegmentLine;
      s.line.keepY = 1;
      break;
    case 'V':
      s.kind = kSegmentLine;
      s.line.keepX = 1;
      break;
    case 'C':
      s.kind = kSegmentCubic;
      break;
    case 'S':
      s.kind = kSegmentCubic;
      s.cubic.smooth = 1;
      break;
    case 'Q':
      s.kind = kSegmentQuadratic;
      break;
    case 'T':
      s.kind = kSegmentQuadratic;
      s.quadratic.smooth = 1;
      break;
    case 'A':
      s.kind = kSegmentArc;
      break;
  }
  return s;
}

// Stores the `index`-th number (0-based) of a segment of `command`.
void StoreNumber(PathSegment& s, char command, std::int32_t index, double n) {
  switch (ascii::ToUpper(command)) {
    case 'M': {
      double* f[] = {&s.move.x, &s.move.y};
      *f[index] = n;
      break;
    }
    case 'Z': {
      double* f[] = {&s.close.x, &s.close.y};
      *f[index] = n;
      break;
    }
    case 'L':
    case 'T': {
      double* f[] = {&s.line.x, &s.line.y};
      if (ascii::ToUpper(command) == 'T') f[0] = &s.quadratic.x, f[1] = &s.quadratic.y;
      *f[index] = n;
      break;
    }
    case 'H':
      s.line.x = n;
      break;
    case 'V':
      s.line.y = n;
      break;
    case 'C': {
      double* f[] = {&s.cubic.x1, &s.cubic.y1, &s.cubic.x2, &s.cubic.y2, &s.cubic.x, &s.cubic.y};
      *f[index] = n;
      break;
    }
    case 'S': {
      double* f[] = {&s.cubic.x2, &s.cubic.y2, &s.cubic.x, &s.cubic.y};
      *f[index] = n;
      break;
    }
    case 'Q': {
      double* f[] = {&s.quadratic.x1, &s.quadratic.y1, &s.quadratic.x, &s.quadratic.y};
      *f[index] = n;
      break;
    }
    case 'A':
      switch (index) {
        case 0:
          s.arc.rx = n;
          break;
        case 1:
          s.arc.ry = n;
          break;
        case 2:
          s.arc.rotation = n;
          break;
        case 3:
          s.arc.largeArc = n != 0 ? 1 : 0;
          break;
        case 4:
          s.arc.sweep = n != 0 ? 1 : 0;
          break;
        case 5:
          s.arc.x = n;
          break;
        case 6:
          s.arc.y = n;
          break;
      }
      break;
  }
}

class PathScanner {
 public:
  // `fullNumbers`: the numbers of the full grammar, "1E2" and "+5" too (lenient reading).
  // `browserRules`: pairs after a move are lines, and an incomplete last segment or a number
  // after a close ends the data (LenientValueGrammar). At most `maxSegments` segments are read:
  // beyond them the scan ends with ERROR_NO_MEMORY. A null `list` only finds where the data stops.
  PathScanner(PathSegmentList* list, bool fullNumbers, bool browserRules, std::int64_t maxSegments)
      : list_(list), full_(fullNumbers), browser_(browserRules), maxSegments_(maxSegments) {}

  [[nodiscard]] std::int32_t Scan(const char* value) {
    for (const char* p = value;; ++p) {
      std::int32_t rc = Step(p);
      if (rc == ERROR_INV_PARAMETER && !stop_) stop_ = p;
      if (rc == SUCCESS && *p == '\0') rc = EndOfData();
      if (rc != SUCCESS) return browser_ && rc == ERROR_INV_PARAMETER ? DropIncomplete(rc) : rc;
      if (*p == '\0') return SUCCESS;
    }
  }

  // Where the data stopped being read: the character that is an error, or the start of the
  // incomplete segment it ends with. Null when all of it was read.
  const char* Stop() const { return stop_; }

 private:
  // The number being recognised.
  struct Number {
    const char* start = nullptr;  // null while no number is open
    bool digits = false;          // the mantissa holds a digit
    bool dot = false;
    bool exponent = false;  // an "e" was read
    bool exponentSign = false;
    bool exponentDigits = false;
  };

  [[nodiscard]] std::int32_t Step(const char* p) {
    current_ = p;
    char c = *p;
    if (number_.start) {
      if (Continues(c)) return Extend(p);
      std::int32_t rc = CloseNumber(p);
      if (rc != SUCCESS) return rc;
    }
    if (c == '\0') return SUCCESS;
    if (IsCommandLetter(c)) return Command(c);
    if (IsReferenceCharacter(c)) return Command(kPseudoCommand);
    if (ascii::IsCommaOrSpace(c)) return SUCCESS;
    return OpenNumber(p);
  }

  // A close command appends its segment at once, wherever it stands: a close in the middle of
  // the data ends its subpath, and a relative move after it starts from that subpath's start.
  // Numbers written after it fill that segment first.
  [[nodiscard]] std::int32_t Command(char c) {
    if (browser_ && Incomplete()) return ERROR_INV_PARAMETER;
    command_ = c;
    count_ = 0;
    segmentStart_ = current_;
    closeAwaitsNumbers_ = ascii::ToUpper(c) == 'Z';
    if (closeAwaitsNumbers_) return Append(NewSegment(c));
    return SUCCESS;
  }

  // True when `c` may be the next character of the open number.
  bool Continues(char c) const {
    if (ascii::IsDigit(c) || c == 'e' || c == '+' || c == '-') return true;
    if (full_ && c == 'E') return true;
    // The full grammar ends a number at a "." in its exponent: "1e5.5" is 1e5 and .5.
    if (c == '.')
      return full_ ? !number_.dot && !number_.exponent : !number_.dot || number_.exponent;
    return false;
  }

  // Takes one more character of the open number; refuses misplaced signs, dots and "e".
  [[nodiscard]] std::int32_t Extend(const char* p) {
    char c = *p;
    Number& n = number_;
    if (n.exponent) {
      if (ascii::IsDigit(c)) {
        n.exponentDigits = true;
        return SUCCESS;
      }
      if ((c == '-' || c == '+') && !n.exponentSign && !n.exponentDigits) {
        n.exponentSign = true;
        return SUCCESS;
      }
      // The full grammar starts the next number at a sign after the exponent's digits.
      if ((c == '-' || c == '+') && n.exponentDigits && full_) return CloseAndReopen(p);
      return ERROR_INV_PARAMETER;  // a second sign or "e", or a "." in the exponent
    }
    if (ascii::IsDigit(c)) {
      n.digits = true;
      return SUCCESS;
    }
    if (c == '.') {  // the first "." of this number
      n.dot = true;
      return SUCCESS;
    }
    if ((c == 'e' || c == 'E') && n.digits) {
      n.exponent = true;
      return SUCCESS;
    }
    if (c == '-' && n.digits) return CloseAndReopen(p);  // "10-20" is two numbers
    if (c == '+' && n.digits && full_) return CloseAndReopen(p);
    return ERROR_INV_PARAMETER;  // "--", ".-", "-e", "+" inside a mantissa
  }

  [[nodiscard]] std::int32_t CloseAndReopen(const char* p) {
    std::int32_t rc = CloseNumber(p);
    return rc == SUCCESS ? OpenNumber(p) : rc;
  }

  [[nodiscard]] std::int32_t OpenNumber(const char* p) {
    char c = *p;
    if (!ascii::IsDigit(c) && c != '.' && c != '-' && !(full_ && c == '+'))
      return ERROR_INV_PARAMETER;
    // Browsers take no numbers after a close: they end the data there.
    if (browser_ && ascii::ToUpper(command_) == 'Z') return ERROR_INV_PARAMETER;
    if (browser_ && count_ == NumbersPerSegment(command_)) segmentStart_ = p;
    number_ = Number{};
    number_.start = p;
    number_.digits = ascii::IsDigit(c);
    number_.dot = c == '.';
    if ((c == '0' || c == '1') && AtArcFlag()) {
      // A flag of an arc is one character: "01" is the flags 0 and 1, not the number 1.
      return CloseNumber(p + 1);
    }
    return SUCCESS;
  }

  bool AtArcFlag() const {
    if (ascii::ToUpper(command_) != 'A') return false;
    std::int32_t index = count_ == NumbersPerSegment(command_) ? 0 : count_;
    return index == 3 || index == 4;
  }

  // Ends the open number before `end`; the number runs to its last digit.
  [[nodiscard]] std::int32_t CloseNumber(const char* end) {
    Number n = number_;
    number_ = Number{};
    if (!n.digits || (n.exponent && !n.exponentDigits)) return ERROR_INV_PARAMETER;
    std::size_t length = static_cast<std::size_t>(end - n.start);
    while (length > 0 && !ascii::IsDigit(n.start[length - 1])) --length;  // "3." reads as 3
    if (length > kMaxNumberChars) length = kMaxNumberChars;
    char text[kMaxNumberChars + 1];
    std::memcpy(text, n.start, length);
    text[length] = '\0';
    return StoreValue(numtext::ReadDouble(text));
  }

  [[nodiscard]] std::int32_t StoreValue(double value) {
    if (command_ == '\0' || command_ == kPseudoCommand) return ERROR_INV_PARAMETER;
    ++count_;
    if (count_ > NumbersPerSegment(command_)) {  // the command repeats
      count_ = 1;
      // Browsers read the pairs after a move as lines.
      if (browser_ && ascii::ToUpper(command_) == 'M') command_ = command_ == 'M' ? 'L' : 'l';
    }
    bool fillsTheClose = count_ == 1 && closeAwaitsNumbers_;
    closeAwaitsNumbers_ = false;
    if (count_ == 1 && !fillsTheClose) {
      std::int32_t rc = Append(NewSegment(command_));
      if (rc != SUCCESS) return rc;
    }
    if (list_) StoreNumber(list_->segments[list_->count - 1], command_, count_ - 1, value);
    return SUCCESS;
  }

  // True while the segment being filled lacks numbers (a close takes none).
  bool Incomplete() const {
    return count_ > 0 && count_ < NumbersPerSegment(command_) && ascii::ToUpper(command_) != 'Z';
  }

  // Browser rules: data that ends inside a segment is an error at that segment's start.
  [[nodiscard]] std::int32_t EndOfData() {
    if (!browser_ || !Incomplete()) return SUCCESS;
    return ERROR_INV_PARAMETER;
  }

  // Browser rules: the segment the error interrupted is not drawn; the error stops at its start.
  [[nodiscard]] std::int32_t DropIncomplete(std::int32_t rc) {
    if (!Incomplete()) return rc;
    stop_ = segmentStart_;
    if (list_)
      --list_->count;
    else
      --counted_;
    count_ = 0;
    return rc;
  }

  [[nodiscard]] std::int32_t Append(const PathSegment& segment) {
    if (!list_) {
      ++counted_;
      return counted_ > maxSegments_ ? ERROR_NO_MEMORY : SUCCESS;
    }
    if (list_->count >= maxSegments_) return ERROR_NO_MEMORY;
    // The list keeps no capacity: its block holds CapacityFor(count) segments.
    std::int32_t capacity = CapacityFor(list_->count);
    if (!SVG_GROW(&list_->segments, list_->count, &capacity, kSegmentGrowth))
      return ERROR_NO_MEMORY;
    list_->segments[list_->count++] = segment;
    return SUCCESS;
  }

  PathSegmentList* list_;
  bool full_;
  bool browser_;
  std::int64_t maxSegments_;
  std::int64_t counted_ = 0;            // the segments a scan without a list made
  const char* current_ = nullptr;       // the character being read
  const char* segmentStart_ = nullptr;  // where the segment being filled was written
  const char* stop_ = nullptr;          // see Stop()
  char command_ = '\0';                 // none, a command letter or kPseudoCommand
  std::int32_t count_ = 0;
  bool closeAwaitsNumbers_ = false;  // the close segment just appended takes the next numbers
  Number number_;
};
}  // namespace

// Sets the list's block to `segments` entries; false when it cannot grow (the list unchanged).
bool ResizeSegments(PathSegmentList* list, std::int32_t segments) {
  auto* p = static_cast<PathSegment*>(
      SVG_REALLOC(list->segments, static_cast<std::size_t>(segments) * sizeof(PathSegment)));
  if (!p) return false;
  list->segments = p;
  return true;
}

std::int32_t ParsePathData(const char* value, PathSegmentList* list) {
  return ParsePathData(value, list, kMaxSegments);
}

std::int32_t ParsePathData(const char* value, PathSegmentList* list, std::int64_t maxSegments) {
  if (!value || !list) return ERROR_INV_PARAMETER;
  if (list->count < 0 || (list->count > 0 && !list->segments)) return ERROR_INV_PARAMETER;
  // The scanner grows the block in steps, taking the room for `count` segments to be the step it
  // reached; a list handed back holds exactly its segments, so the room is restored first.
  if (list->count > 0 && !ResizeSegments(list, CapacityFor(list->count))) return ERROR_NO_MEMORY;
  const std::int32_t before = list->count;
  const std::int64_t limit = std::min(maxSegments, kMaxSegments);
  const bool browser = LenientValueGrammar::On();
  std::int32_t rc = PathScanner(list, false, browser, limit).Scan(value);
  if (rc == ERROR_INV_PARAMETER && FullNumberGrammar::On()) {
    // Lenient reading: the data read again with the full number grammar.
    list->count = before;
    rc = PathScanner(list, true, browser, limit).Scan(value);
  }
  // The room left over is given back: a large drawing keeps every path's segments until the
  // build. A failed shrink leaves the larger block, which is as good.
  if (list->count > 0 && list->count < CapacityFor(list->count)) ResizeSegments(list, list->count);
  return rc;
}

std::int64_t PathDataStopOffset(const char* value) {
  if (!value) return -1;
  const bool browser = LenientValueGrammar::On();
  PathScanner plain(nullptr, false, browser, kMaxSegments);
  if (plain.Scan(value) != ERROR_INV_PARAMETER) return -1;
  const char* stop = plain.Stop();
  if (FullNumberGrammar::On()) {
    PathScanner full(nullptr, true, browser, kMaxSegments);
    if (full.Scan(value) != ERROR_INV_PARAMETER) return -1;
    stop = full.Stop();
  }
  return stop ? stop - value : -1;
}

void FreePathSegmentList(PathSegmentList* list) {
  if (!list) return;
  if (list->segments) SVG_FREE(list->segments);
  list->segments = nullptr;
  list->count = 0;
}
