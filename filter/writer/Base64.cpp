#include "writer/Base64.h"

namespace svg {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void Base64Encode(const unsigned char* bytes, std::size_t count, char* output,
                  std::size_t* outputCount) {
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    output[out++] = kAlphabet[(group >> 18) & 63];
    output[out++] = kAlphabet[(group >> 12) & 63];
    output[out++] = kAlphabet[(group >> 6) & 63];
    output[out++] = kAlphabet[group & 63];
  }
  // A last group of one or two bytes is completed with zero bits; only the characters that carry
  // input bits are written.
  std::size_t rest = count - i;
  if (rest > 0) {
    unsigned group = bytes[i] << 16;
    if (rest == 2) group |= bytes[i + 1] << 8;
    output[out++] = kAlphabet[(group >> 18) & 63];
    output[out++] = kAlphabet[(group >> 12) & 63];
    if (rest == 2) output[out++] = kAlphabet[(group >> 6) & 63];
  }
  if (outputCount) *outputCount = out;
}

}  // namespace svg
