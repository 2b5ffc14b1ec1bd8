#pragma once
// Numbers to and from text, independent of the process's locale. The module runs inside a host's
// process, and a host on a desktop whose decimal separator is a comma would otherwise make the C
// library read "10.75" as 10 and write "10,75" into saved files. These conversions give exactly
// what strtod, strtol and printf give in the "C" locale, whatever locale the process has set.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "Ascii.h"

namespace numtext {

namespace detail {

// Whether the unsigned number [p, end) (a mantissa with an optional exponent, in base 10 or 16)
// lies above one. It tells an overflow from an underflow when a conversion is out of range: such a
// number is nowhere near one, so the position of its first significant digit and the exponent
// decide it.
inline bool AboveOne(const char* p, const char* end, bool hex) {
  const auto isDigit = hex ? ascii::IsHexDigit : ascii::IsDigit;
  const long long digitScale = hex ? 4 : 1;  // the exponent of a hex number counts bits
  constexpr long long kSaturated = 1'000'000'000;
  while (p != end && *p == '0') ++p;
  long long magnitude = 0;  // where the first significant digit stands, in exponent units
  while (p != end && isDigit(*p)) {
    magnitude += digitScale;
    ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    if (magnitude == 0) {
      while (p != end && *p == '0') {
        magnitude -= digitScale;
        ++p;
      }
    }
    while (p != end && isDigit(*p)) ++p;
  }
  long long exponent = 0;
  if (p != end) {  // the exponent marker: what was read goes on only with an exponent
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != end && ascii::IsDigit(*p); ++p)
      if (exponent < kSaturated) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// "0x" or "0X" followed by the start of a hex mantissa.
inline bool StartsHexNumber(const char* p, const char* end) {
  if (end - p < 3 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return false;
  if (ascii::IsHexDigit(p[2])) return true;
  return p[2] == '.' && end - p >= 4 && ascii::IsHexDigit(p[3]);
}

// Converts the number without a sign that starts at `p`; the end of what was read, or nullptr
// when nothing there is a number.
inline const char* ReadUnsigned(const char* p, const char* end, double* out) {
  if (p == end || *p == '+' || *p == '-') return nullptr;
  const bool hex = StartsHexNumber(p, end);
  const char* digits = hex ? p + 2 : p;
  auto [stop, error] =
      std::from_chars(digits, end, *out, hex ? std::chars_format::hex : std::chars_format::general);
  if (error == std::errc::invalid_argument) return nullptr;
  if (error == std::errc::result_out_of_range) *out = AboveOne(digits, stop, hex) ? HUGE_VAL : 0.0;
  return stop;
}

}  // namespace detail

// What strtod gives for [begin, end) in the "C" locale: leading white space, a sign, decimal and
// hexadecimal forms, inf, infinity and nan (a nan's payload is not carried), overflow to
// infinity and underflow to zero. The text need not end in a NUL; the conversion stops at `end`.
// `*stop`, when given, gets the end of what was read, or `begin` when nothing was.
inline double ReadDouble(const char* begin, const char* end, const char** stop = nullptr) {
  const char* p = begin;
  while (p != end && ascii::IsCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  double value = 0;
  const char* last = detail::ReadUnsigned(p, end, &value);
  if (stop) *stop = last ? last : begin;
  if (!last) return 0.0;
  return negative ? -value : value;
}

// ReadDouble of a NUL-terminated text.
inline double ReadDouble(const char* text, const char** stop = nullptr) {
  return ReadDouble(text, text + std::strlen(text), stop);
}

// What strtol(text, &stop, 10) gives for [begin, end) in the "C" locale: leading white space, a
// sign and decimal digits, saturating at LONG_MIN and LONG_MAX.
inline long ReadLong(const char* begin, const char* end, const char** stop = nullptr) {
  const char* p = begin;
  while (p != end && ascii::IsCSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !ascii::IsDigit(*p)) {
    if (stop) *stop = begin;
    return 0;
  }
  unsigned long magnitude = 0;
  auto [last, error] = std::from_chars(p, end, magnitude);
  if (stop) *stop = last;
  const unsigned long limit = negative ? 0ul - static_cast<unsigned long>(LONG_MIN) : LONG_MAX;
  if (error == std::errc::result_out_of_range || magnitude > limit)
    return negative ? LONG_MIN : LONG_MAX;
  return negative ? static_cast<long>(0ul - magnitude) : static_cast<long>(magnitude);
}

// The characters of one formatted number, without a terminating NUL.
struct Chars {
  char text[64];
  std::size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
  std::string str() const { return std::string(text, size); }
};

// What printf's "%.*g" gives in the "C" locale: FormatGeneral(x) is "%g", FormatGeneral(x, 10)
// is "%.10g". The precision is at most 40.
inline Chars FormatGeneral(double value, int precision = 6) {
  Chars chars;
  auto result = std::to_chars(chars.text, chars.text + sizeof chars.text, value,
                              std::chars_format::general, precision);
  chars.size = static_cast<std::size_t>(result.ptr - chars.text);
  return chars;
}

// What printf's "%lld" (and so "%d") gives.
inline Chars FormatInteger(long long value) {
  Chars chars;
  auto result = std::to_chars(chars.text, chars.text + sizeof chars.text, value);
  chars.size = static_cast<std::size_t>(result.ptr - chars.text);
  return chars;
}

}  // namespace numtext
