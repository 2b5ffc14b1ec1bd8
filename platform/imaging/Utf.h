// UTF-16 and UTF-8 building blocks shared by the kernel's file names, the Windows text calls, the
// XML reader's input decoding and the text builder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Code point of the UTF-16 text at `*i` (of `length` units), stepping `*i` past it; an unpaired
// surrogate reads as U+FFFD.
inline char32_t NextCodePoint(const char16_t* text, std::size_t length, std::size_t* i) {
  char32_t c = text[(*i)++];
  if (IsHighSurrogate(c) && *i < length && IsLowSurrogate(text[*i]))
    return CombineSurrogates(c, text[(*i)++]);
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return kReplacement;
  return c;
}

// Length (1 to 4) of the valid UTF-8 sequence that starts `text`, with its code point in *cp; 0
// when the bytes there form none: a stray continuation byte, a truncated or overlong form, a
// surrogate or a value past U+10FFFF. `text` must not be empty.
constexpr std::size_t DecodeUtf8(std::string_view text, char32_t* cp) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  if (value < minimum || value > kMaxCodePoint || IsSurrogate(value)) return 0;
  *cp = value;
  return length;
}

// Writes the UTF-8 form of `cp` (at most U+10FFFF) into `out`, which has room for 4 bytes;
// returns its length.
constexpr std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends the UTF-8 form of `cp` to a string of char with any allocator.
template <class String>
void AppendUtf8(char32_t cp, String* out) {
  char bytes[4] = {};
  out->append(bytes, EncodeUtf8(cp, bytes));
}

// Writes the UTF-16 form of `cp` into `out`, which has room for 2 units; returns its length.
constexpr std::size_t EncodeUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

inline void AppendUtf16(char32_t cp, std::u16string* out) {
  char16_t units[2] = {};
  out->append(units, EncodeUtf16(cp, units));
}

// The UTF-16 form of UTF-8 text. A byte that does not start a valid sequence stands for its
// Latin-1 code point, so names and text in ISO-8859-1 survive the round trip.
inline std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t length = DecodeUtf8(text, &cp);
    if (length == 0) {
      cp = static_cast<unsigned char>(text[0]);
      length = 1;
    }
    AppendUtf16(cp, &out);
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace utf
