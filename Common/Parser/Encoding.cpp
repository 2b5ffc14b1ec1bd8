/*
 * Turns raw document bytes into text for the parser. DecodeInput looks at the byte-order mark:
 * UTF-16 is converted into the result's own storage, while other input is used where it lies, so
 * those bytes must stay alive as long as the text is used. Latin-1 is a separate step, with
 * NamesLatin1 testing a declared name and Latin1ToUtf8 converting.
 */
#include "Parser/Encoding.h"

#include <cstdint>
#include <cstring>

#include "Ascii.h"
#include "Utf.h"

namespace AdvXMLParser {
namespace {

void DecodeUtf16(const unsigned char* data, std::size_t size, bool bigEndian, String& out) {
  // An odd last byte is dropped.
  std::size_t units = size / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    const unsigned char* b = data + 2 * i;
    return bigEndian ? (char32_t{b[0]} << 8 | b[1]) : (char32_t{b[1]} << 8 | b[0]);
  };
  out.reserve(units + units / 2);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u == 0) break;  // a 0 character ends the input
    // The bound check keeps a high surrogate in the last unit from reading past the end. D83D DE00
    // combines to U+1F600 and uses up both units; a lone half becomes the replacement character.
    if (utf::IsHighSurrogate(u) && i + 1 < units && utf::IsLowSurrogate(unit(i + 1))) {
      AppendUtf8(out, utf::CombineSurrogates(u, unit(i + 1)));
      ++i;
    } else if (utf::IsHighSurrogate(u) || utf::IsLowSurrogate(u)) {
      AppendUtf8(out, utf::kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
}

}  // namespace

// Writes one to four bytes by range: U+00E9 gives C3 A9 and U+20AC gives E2 82 AC. The value
// itself is not checked, so callers sort out surrogates first.
void AppendUtf8(String& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void DecodeInput(const char* data, std::size_t size, DecodedInput& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  out.fromUtf16 = false;
  if (size >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    DecodeUtf16(bytes + 2, size - 2, bytes[0] == 0xFE, out.storage);
    out.text = out.storage;
    out.fromUtf16 = true;
    return;
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    data += 3;
    size -= 3;
  }
  // Text ends at the first zero byte, as it does for UTF-16.
  const void* nul = size ? std::memchr(data, 0, size) : nullptr;
  if (nul) size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
  out.text = std::string_view(data, size);
}

bool NamesLatin1(std::string_view encoding) {
  static constexpr std::string_view kNames[] = {"iso-8859-1", "iso8859-1",  "iso_8859-1", "latin1",
                                                "latin-1",    "l1",         "iso-ir-100", "cp819",
                                                "ibm819",     "csisolatin1"};
  for (std::string_view name : kNames)
    if (ascii::EqualsIgnoringCase(encoding, name)) return true;
  return false;
}

String Latin1ToUtf8(std::string_view bytes) {
  String out;
  out.reserve(bytes.size() + bytes.size() / 8);
  // Latin-1 bytes equal their code points. The cast matters where char is signed, since E9 would
  // otherwise turn into a huge value.
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace AdvXMLParser
