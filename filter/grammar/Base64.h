#pragma once
#include <cstdint>

// Decodes `length` bytes of base64 text into `output`. `*capacity` holds the room of `output` on
// entry and the number of bytes written on return. Characters outside the alphabet and "=" are
// skipped; a last group short of four characters is completed with "A".
// Bytes that would not fit the room are dropped (a short last group can yield more bytes than it
// has characters; callers that want them give two bytes more than the text's length).
// ERROR_INV_PARAMETER when text, output or capacity is missing or the room is smaller than the
// text.
[[nodiscard]] std::int32_t Base64Decode(const char* text, std::int32_t length, std::uint8_t* output,
                                        std::int32_t* capacity);
