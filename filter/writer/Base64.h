#pragma once
// Base64 with the standard alphabet and without "=" padding or line breaks.
#include <cstddef>

namespace svg {

// Characters the encoding of `count` bytes takes: every character carries input bits.
constexpr std::size_t Base64Length(std::size_t count) {
  return count / 3 * 4 + (count % 3 == 0 ? 0 : count % 3 + 1);
}

// Encodes `count` bytes into `output` (room for Base64Length(count) characters; no terminator is
// written) and reports the number of characters written. Nothing past the input is read.
void Base64Encode(const unsigned char* bytes, std::size_t count, char* output,
                  std::size_t* outputCount);

}  // namespace svg
