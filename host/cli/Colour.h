#pragma once
// Colours on the command line (--background): the CSS forms a user writes, read by the host
// itself, which links none of the filter's own libraries.
#include <cstdint>
#include <string_view>

// A colour with straight alpha, 0 to 255 each.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool Opaque() const { return a == 255; }
};

// A CSS colour: a name (the CSS colour keywords and "transparent", in any case), #rgb, #rgba,
// #rrggbb, #rrggbbaa, or rgb()/rgba() with numbers or percentages, comma or space separated and
// an optional alpha (0 to 1 or a percentage, after a comma or a slash). False for anything else.
bool ParseCssColour(std::string_view text, Rgba* out);

// Straight-alpha `pixel` (4 bytes) drawn over `under`: `out` gets 3 bytes when `under` is
// opaque, else 4.
void CompositeOver(const std::uint8_t* pixel, const Rgba& under, std::uint8_t* out);
