#pragma once
// Character-level helpers of the text builder: UTF-8 characters, their UTF-16 form for the
// vector kernel, character references in run text, and the share of a text's width that its
// end spaces take.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Bytes of the UTF-8 character that starts `text` (1 to 4). A byte that does not start a
// well-formed sequence counts as a character of its own, so every byte belongs to exactly one
// character. 0 for empty text.
std::size_t Utf8CharLength(std::string_view text);

// Number of UTF-16 code units needed for `text` (at most its byte count).
std::size_t Utf16Length(std::string_view text);

// Writes `text` as UTF-16 into `out` (room for Utf16Length(text) + 1 units) and a terminating
// zero; malformed bytes become U+FFFD. Returns the number of units written before the zero.
std::size_t Utf8ToUtf16(std::string_view text, char16_t* out);

// Copies `input` to `output`, replacing each character reference ("&#" decimal digits or "&#x"
// hexadecimal digits, one following ";" consumed) by the UTF-8 form of its code point: four
// bytes above U+FFFF, U+FFFD for values that are not characters (0, surrogates, above
// U+10FFFF). A reference without digits stays as written. The output is never longer than the
// input: `output` needs input.size() + 1 bytes; it is zero-terminated and its length returned.
std::size_t DecodeCharacterReferences(std::string_view input, char* output);

// The part of `width` that the spaces at both ends of a text of `count` UTF-16 units take:
// width * m / (count - m) with m the leading plus trailing spaces. 0 for an empty text or one
// made only of spaces.
double SpaceShare(const char16_t* text, std::size_t count, double width);
