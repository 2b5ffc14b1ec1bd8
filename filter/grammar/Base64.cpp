/*
 * Decodes base64 by collecting kept characters into groups of four and turning each group into up
 * to three bytes. Padding does not end the decoding: groups after it are decoded too.
 */
#include "grammar/Base64.h"

#include "Ascii.h"
#include "ResultCodes.h"

namespace {

bool IsKept(char c) {
  return ascii::IsLetter(c) || ascii::IsDigit(c) || c == '+' || c == '/' || c == '=';
}

// Expects a character that IsKept accepts. The 63 given for "=" never reaches the output, since
// flush skips the bytes that would use it.
std::uint32_t SextetOf(char c) {
  if (ascii::IsUpper(c)) return static_cast<std::uint32_t>(c - 'A');
  if (ascii::IsLower(c)) return static_cast<std::uint32_t>(c - 'a' + 26);
  if (ascii::IsDigit(c)) return static_cast<std::uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  return 63;  // "/" and "="
}

}  // namespace

std::int32_t Base64Decode(const char* text, std::int32_t length, std::uint8_t* output,
                          std::int32_t* capacity) {
  if (!text || !output || !capacity || length < 0 || *capacity < length) return ERROR_INV_PARAMETER;
  std::int32_t room = *capacity;
  std::int32_t written = 0;
  // A short last group yields up to three bytes from fewer characters; bytes past the room are
  // dropped rather than written past the buffer.
  auto put = [&](std::uint32_t byte) {
    if (written < room) output[written++] = static_cast<std::uint8_t>(byte);
  };
  char group[4];
  std::int32_t filled = 0;
  auto flush = [&] {
    // "A" counts as zero and, unlike "=", suppresses no byte: "TQ" gives 77, 0, 0.
    for (std::int32_t i = filled; i < 4; ++i) group[i] = 'A';
    std::uint32_t v0 = SextetOf(group[0]), v1 = SextetOf(group[1]);
    std::uint32_t v2 = SextetOf(group[2]), v3 = SextetOf(group[3]);
    // At most 63 * 4 + 3 = 255, so this byte needs no mask, while the next two do.
    put(v0 * 4 + v1 / 16);
    if (group[2] != '=') put((v1 * 16 + v2 / 4) & 0xFF);
    if (group[3] != '=') put((v2 * 64 + v3) & 0xFF);
    filled = 0;
  };
  for (std::int32_t i = 0; i < length; ++i) {
    if (!IsKept(text[i])) continue;
    group[filled++] = text[i];
    if (filled == 4) flush();
  }
  if (filled > 0) flush();
  *capacity = written;
  return SUCCESS;
}
