#pragma once
// Grammars of the small attribute values: whitespace, numbers, lengths with units, length lists,
// angles, viewBox, preserveAspectRatio, keyword tables, feature and name lists, and the string
// copies the attribute readers store. Every operation returns a result code and keeps no state.
// Owning strings are blocks of the tracked allocator; an operation that stores a string frees
// the string that was there first (FreeString).
#include <cstddef>
#include <cstdint>
#include <string_view>

// The full SVG and CSS number grammar of lenient reading: a sign ("+" too), digits with a
// fraction, ".5" and "5." included, and an exponent. While a FullNumberGrammar scope lives on a
// thread, a grammar that refuses a number of its own, narrower grammar tries this one before it
// gives up, so every value the narrower grammar accepts reads exactly as before.
class FullNumberGrammar {
 public:
  explicit FullNumberGrammar(bool on);
  ~FullNumberGrammar();
  FullNumberGrammar(const FullNumberGrammar&) = delete;
  FullNumberGrammar& operator=(const FullNumberGrammar&) = delete;
  // True while a scope that switched it on lives on this thread.
  static bool On();

 private:
  bool saved_;
};

// The other value grammars of lenient reading, as browsers read values: pairs after a move in
// path data are lines and the data ends before an incomplete segment, opacities may be
// percentages, and every CSS colour name is known. Scoped per thread as FullNumberGrammar is;
// while no scope switched it on, every grammar reads exactly as before.
class LenientValueGrammar {
 public:
  explicit LenientValueGrammar(bool on);
  ~LenientValueGrammar();
  LenientValueGrammar(const LenientValueGrammar&) = delete;
  LenientValueGrammar& operator=(const LenientValueGrammar&) = delete;
  // True while a scope that switched it on lives on this thread.
  static bool On();

 private:
  bool saved_;
};

// The end of the number of the full grammar that starts at `p` (before `end`); `p` when none
// starts there. An "e" that no exponent digits follow is not part of the number ("1em").
const char* ScanFullNumber(const char* p, const char* end);

struct NumberValue {
  double value;
  std::int32_t percent;  // 1 when the number ended in "%"
};

// Unit codes of LengthValue::unit.
inline constexpr std::int32_t kUnitIn = 0;
inline constexpr std::int32_t kUnitEm = 1;
inline constexpr std::int32_t kUnitEx = 2;
inline constexpr std::int32_t kUnitPx = 3;
inline constexpr std::int32_t kUnitPc = 4;
inline constexpr std::int32_t kUnitPt = 5;
inline constexpr std::int32_t kUnitCm = 6;
inline constexpr std::int32_t kUnitMm = 7;
inline constexpr std::int32_t kUnitNone = 8;  // no unit, or "%" with the percent flag set

struct LengthValue {
  std::int32_t unit;
  double value;
  std::int32_t percent;  // 1 for a percentage
  std::int32_t given;    // set only by readers (tspan/tref position lists); ParseLength leaves it
};

// Kinds kept beside a length by readers that accept "auto".
inline constexpr std::int32_t kLengthAuto = 0;
inline constexpr std::int32_t kLengthGiven = 1;

inline constexpr std::int32_t kAngleDeg = 0;
inline constexpr std::int32_t kAngleGrad = 1;
inline constexpr std::int32_t kAngleRad = 2;

struct AngleValue {
  double value;
  std::int32_t unit;  // kAngleDeg, kAngleGrad or kAngleRad
};

struct ViewBoxValue {
  double x;
  double y;
  double width;
  double height;
};

// Alignment indices: 0 "none", 1 "xMinYMin", 2 "xMidYMin", 3 "xMaxYMin", 4 "xMinYMid",
// 5 "xMidYMid", 6 "xMaxYMid", 7 "xMinYMax", 8 "xMidYMax", 9 "xMaxYMax".
inline constexpr std::int32_t kAlignNone = 0;
inline constexpr std::int32_t kMeet = 0;
inline constexpr std::int32_t kSlice = 1;

struct AspectRatioValue {
  std::int32_t alignment;
  std::int32_t meetOrSlice;
};

// requiredFeatures flags, one per published feature string.
inline constexpr std::uint32_t kFeatureSvg = 0x1;
inline constexpr std::uint32_t kFeatureSvgLang = 0x2;
inline constexpr std::uint32_t kFeatureSvgStatic = 0x4;
inline constexpr std::uint32_t kFeatureSvgDynamic = 0x8;
inline constexpr std::uint32_t kFeatureSvgAnimation = 0x10;
inline constexpr std::uint32_t kFeatureSvgAll = 0x20;
inline constexpr std::uint32_t kFeatureDomSvg = 0x40;
inline constexpr std::uint32_t kFeatureDomSvgStatic = 0x80;
inline constexpr std::uint32_t kFeatureDomSvgDynamic = 0x100;
inline constexpr std::uint32_t kFeatureDomSvgAnimation = 0x200;
inline constexpr std::uint32_t kFeatureDomSvgAll = 0x400;

// Frees an owning string of the tracked allocator and sets it to null; null does nothing.
void FreeString(char** text);

// A copy of `length` bytes of `text` with a terminating zero; frees *out first.
[[nodiscard]] std::int32_t CopyRange(const char* text, std::size_t length, char** out);
// `text` without whitespace at both ends.
std::string_view TrimmedView(std::string_view text);
// A copy of `value` without whitespace at both ends. ERROR_BAD_VALUE when nothing is left.
[[nodiscard]] std::int32_t CopyTrimmed(const char* value, char** out);
// SUCCESS when the trimmed value is an optional leading "-", digits and at most one ".", with at
// least one digit; ERROR_BAD_VALUE otherwise.
[[nodiscard]] std::int32_t IsPlainNumber(const char* value);
// An opacity: a plain number, or under LenientValueGrammar also a percentage ("50%" is 0.5).
// Not clamped. ERROR_BAD_VALUE for anything else.
[[nodiscard]] std::int32_t ParseOpacity(const char* value, double* out);
// A number, optionally ending in "%". ERROR_BAD_VALUE for signs, inner whitespace and the like.
[[nodiscard]] std::int32_t ParseNumberPercent(const char* value, NumberValue* out);
// A plain number followed by a unit name (any case) or "%". Writes unit, value and percent and
// leaves `given` alone. ERROR_NOT_HANDLED for anything else, so a reader may fall back.
[[nodiscard]] std::int32_t ParseLength(const char* value, LengthValue* out);
// "auto" gives kind kLengthAuto; otherwise ParseLength and kind kLengthGiven on success.
[[nodiscard]] std::int32_t ParseLengthOrAuto(const char* value, std::int32_t* kind,
                                             LengthValue* out);
// Lengths separated by commas or whitespace. Frees the previous array in *lengths, allocates a
// new one; a refused piece ends the list with its result, keeping the lengths read before it.
[[nodiscard]] std::int32_t ParseLengthList(const char* value, std::int32_t* count,
                                           LengthValue** lengths);
[[nodiscard]] std::int32_t ParseAngle(const char* value, AngleValue* out);
[[nodiscard]] std::int32_t ParseViewBox(const char* value, ViewBoxValue* out);
[[nodiscard]] std::int32_t ParseAspectRatio(const char* value, AspectRatioValue* out);
// Index of the trimmed value in `table` (ASCII case ignored); ERROR_BAD_VALUE when absent.
[[nodiscard]] std::int32_t LookupKeyword(const char* value, const char* const* table,
                                         std::int32_t count, std::int32_t* index);
[[nodiscard]] std::int32_t ParseFeatureList(const char* value, std::uint32_t* flags);
// Names separated by commas and whitespace, joined by single spaces; none when there is no name.
[[nodiscard]] std::int32_t JoinNameList(const char* value, char** out);
// Items separated by commas, each trimmed, joined by single spaces. ERROR_BAD_VALUE for an item
// of whitespace only (the items joined before it stay in *out).
[[nodiscard]] std::int32_t JoinCommaList(const char* value, char** out);
// A copy, trimmed (as CopyTrimmed) when `trim` is set.
[[nodiscard]] std::int32_t CopyString(const char* value, bool trim, char** out);
// A copy and, when `size` is given, the copy's length plus one. An empty value changes nothing.
[[nodiscard]] std::int32_t CopySized(const char* value, char** out, std::int32_t* size);
// A copy without its first character when `stripHash` is set and the value starts with "#".
[[nodiscard]] std::int32_t CopyReference(const char* value, bool stripHash, char** out);
// A short reason why `value` was refused with `code` by one of the grammars, for messages: the
// reason a grammar noted for this value (NoteRefusalReason), "number with an exponent" and
// "number with a leading '+'" when the value holds such a number, else a description of the code.
const char* DescribeValueRefusal(std::int32_t code, const char* value);
// Notes why a grammar of this thread refused `value` (a literal reason), for the next
// DescribeValueRefusal of the same value.
void NoteRefusalReason(const char* value, const char* reason);

// Given the text after "url(" or "url(#": the text before its last ")". ERROR_BAD_VALUE when
// nothing follows the leading whitespace or there is no ")" after the first character.
[[nodiscard]] std::int32_t CopyFunctionalReference(const char* value, char** out);
