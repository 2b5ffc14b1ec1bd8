#pragma once
// Input decoding of the XML reader: everything the grammar reads is UTF-8.
#include <cstddef>
#include <string_view>

#include "xml/Elements.h"

namespace AdvXMLParser {

// The text the grammar reads: either a view of the caller's buffer or of `storage`.
struct DecodedInput {
  String storage;
  std::string_view text;
  bool fromUtf16 = false;
};

// Decodes UTF-16 with a byte-order mark (either order, surrogate pairs included; an unpaired
// surrogate becomes U+FFFD and a trailing odd byte is dropped) into UTF-8, skips a UTF-8
// byte-order mark, and passes other bytes through unchanged. The text ends at the first 0 byte.
void DecodeInput(const char* data, std::size_t size, DecodedInput& out);

// True when an encoding name of an XML declaration names ISO-8859-1 (any case).
bool NamesLatin1(std::string_view encoding);

// Latin-1 bytes as UTF-8.
String Latin1ToUtf8(std::string_view bytes);

}  // namespace AdvXMLParser
