/*
 * Turns the raw input bytes into the UTF-8 text that the grammar reads. DecodeInput runs before
 * any parsing and settles what a byte-order mark can tell. Latin-1 shows only in the XML
 * declaration, so the reader calls NamesLatin1 and Latin1ToUtf8 after reading it, and skips both
 * for UTF-16 input.
 */
#include "xml/Encoding.h"

#include <cstdint>
#include <cstring>

#include "Ascii.h"
#include "Utf.h"

namespace AdvXMLParser {
namespace {

void DecodeUtf16(const unsigned char* data, std::size_t size, bool bigEndian, String& out) {
  std::size_t units = size / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    const unsigned char* b = data + 2 * i;
    return bigEndian ? (char32_t{b[0]} << 8 | b[1]) : (char32_t{b[1]} << 8 | b[0]);
  };
  out.reserve(units + units / 2);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u == 0) break;  // a 0 character ends the input
    // The bounds test must precede the second unit(i + 1), or a high surrogate in the last unit
    // would read past the buffer.
    if (utf::IsHighSurrogate(u) && i + 1 < units && utf::IsLowSurrogate(unit(i + 1))) {
      utf::AppendUtf8(utf::CombineSurrogates(u, unit(i + 1)), &out);
      ++i;
    } else if (utf::IsHighSurrogate(u) || utf::IsLowSurrogate(u)) {
      utf::AppendUtf8(utf::kReplacement, &out);
    } else {
      utf::AppendUtf8(u, &out);
    }
  }
}

}  // namespace

void DecodeInput(const char* data, std::size_t size, DecodedInput& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  out.fromUtf16 = false;
  if (size >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    DecodeUtf16(bytes + 2, size - 2, bytes[0] == 0xFE, out.storage);
    // Taken only after decoding, since growth of the storage would leave an earlier view dangling.
    out.text = out.storage;
    out.fromUtf16 = true;
    return;
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    data += 3;
    size -= 3;
  }
  const void* nul = size ? std::memchr(data, 0, size) : nullptr;
  if (nul) size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
  // No copy is made here, so the caller's buffer must outlive the text.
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
  // Where char is signed, 0xE9 would sign-extend without the cast instead of giving U+00E9,
  // written as C3 A9.
  for (char c : bytes) utf::AppendUtf8(static_cast<unsigned char>(c), &out);
  return out;
}

}  // namespace AdvXMLParser
