// ASCII character classes and case folding for names, keywords and numbers. They never consult
// the process's locale (as <cctype> does), so a host that sets one reads documents the same way;
// bytes from 0x80 up are never letters, digits or whitespace.
#pragma once

#include <cstddef>
#include <string_view>

namespace ascii {

constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whitespace of XML and SVG: space, tab, line feed and carriage return. Form feed and
// vertical tab, whitespace to the C library, are not.
constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// What separates the items of a list of numbers or keywords: a comma or whitespace.
constexpr bool IsCommaOrSpace(char c) { return c == ',' || IsSpace(c); }
// The white space of the C library's conversions in the "C" locale: IsSpace, vertical tab and
// form feed. Only for reading numbers exactly as those conversions do.
constexpr bool IsCSpace(char c) { return IsSpace(c) || c == '\v' || c == '\f'; }

constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// Equal but for the case of ASCII letters.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace ascii
