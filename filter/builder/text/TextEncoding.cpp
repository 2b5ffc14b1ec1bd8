#include "builder/text/TextEncoding.h"

#include "Ascii.h"
#include "Utf.h"

namespace {

using utf::kMaxCodePoint;
using utf::kReplacement;

// Decodes one character; `length` receives its byte count (1 for a malformed byte, which reads as
// U+FFFD).
char32_t DecodeUtf8(std::string_view text, std::size_t* length) {
  char32_t c = 0;
  *length = utf::DecodeUtf8(text, &c);
  if (*length != 0) return c;
  *length = 1;
  return kReplacement;
}

int DigitValue(char c, bool hex) {
  if (hex) return ascii::HexDigitValue(c);
  return ascii::IsDigit(c) ? c - '0' : -1;
}

bool IsCharacter(char32_t c) { return c != 0 && c <= kMaxCodePoint && !utf::IsSurrogate(c); }

// Reads the reference at the start of `text` ("&#" already checked). Returns the bytes it spans,
// or 0 when no digit follows; *value gets the code point (past kMaxCodePoint when too large).
std::size_t ReadReference(std::string_view text, char32_t* value) {
  const bool hex = text.size() > 2 && text[2] == 'x';
  std::size_t i = hex ? 3 : 2;
  const std::size_t digitsStart = i;
  char32_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], hex);
    if (d < 0) break;
    // Saturate: any value past the last code point is as bad as any other.
    v = v > kMaxCodePoint ? v : v * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  if (i == digitsStart) return 0;
  if (i < text.size() && text[i] == ';') ++i;
  *value = v;
  return i;
}

}  // namespace

std::size_t Utf8CharLength(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t length = 1;
  DecodeUtf8(text, &length);
  return length;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    std::size_t length = 1;
    units += DecodeUtf8(text, &length) >= 0x10000 ? 2 : 1;
    text.remove_prefix(length);
  }
  return units;
}

std::size_t Utf8ToUtf16(std::string_view text, char16_t* out) {
  std::size_t n = 0;
  while (!text.empty()) {
    std::size_t length = 1;
    const char32_t c = DecodeUtf8(text, &length);
    text.remove_prefix(length);
    n += utf::EncodeUtf16(c, out + n);
  }
  out[n] = 0;
  return n;
}

// Each reference spans at least as many bytes as its UTF-8 form: "&#N" (3 bytes) can only name
// a value below 10 or U+FFFD (3 bytes); two-byte forms need a value of at least 0x80 ("&#128"),
// three-byte ones at least 0x800 ("&#x800") and four-byte ones at least 0x10000 ("&#65536").
std::size_t DecodeCharacterReferences(std::string_view input, char* output) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (input.size() - in >= 3) {
    const std::string_view rest = input.substr(in);
    char32_t value = 0;
    const std::size_t span = rest[0] == '&' && rest[1] == '#' ? ReadReference(rest, &value) : 0;
    if (span == 0) {
      output[out++] = input[in++];
      continue;
    }
    out += utf::EncodeUtf8(IsCharacter(value) ? value : kReplacement, output + out);
    in += span;
  }
  while (in < input.size()) output[out++] = input[in++];
  output[out] = 0;
  return out;
}

double SpaceShare(const char16_t* text, std::size_t count, double width) {
  if (count == 0) return 0;
  std::size_t leading = 0;
  while (leading < count && text[leading] == u' ') ++leading;
  if (leading == count) return 0;
  std::size_t trailing = 0;
  while (text[count - 1 - trailing] == u' ') ++trailing;
  const double m = static_cast<double>(leading + trailing);
  return width * m / (static_cast<double>(count) - m);
}
