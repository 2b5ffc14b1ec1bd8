/*
 * Reads a CSS colour from text and blends straight-alpha pixels over a colour. ParseCssColour
 * trims the text and picks one reader by how it starts: hex digits, the inside of a function, or a
 * name. Each reader writes its result only after accepting the whole text, so a false return
 * leaves the caller's colour as it was. CompositeOver stands apart: integer arithmetic on one
 * pixel, with no state kept between calls.
 */
#include "Colour.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "Ascii.h"
#include "CssColours.h"

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ByName(std::string_view name, Rgba* out) {
  if (ascii::EqualsIgnoringCase(name, "transparent")) {
    *out = Rgba{};
    return true;
  }
  std::uint32_t rgb = 0;
  if (!LookupCssColourName(name, &rgb)) return false;
  *out = Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
              static_cast<std::uint8_t>(rgb), 255};
  return true;
}

// #rgb, #rgba, #rrggbb, #rrggbbaa.
bool ByHex(std::string_view digits, Rgba* out) {
  const std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  std::uint8_t channel[4] = {0, 0, 0, 255};
  const std::size_t width = n <= 4 ? 1 : 2;
  for (std::size_t i = 0; i * width < n; ++i) {
    int value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const int d = ascii::HexDigitValue(digits[i * width + k]);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    // A single digit stands for two equal ones: f gives 15 * 17 = 255 and 8 gives 136. With 3 or 6
    // digits channel[3] is not reached and keeps its 255, opaque.
    channel[i] = static_cast<std::uint8_t>(width == 1 ? value * 17 : value);
  }
  *out = Rgba{channel[0], channel[1], channel[2], channel[3]};
  return true;
}

// A number or a percentage of `full`, clamped to 0..255 (alpha: `full` 1 scaled to 255).
bool Component(std::string_view text, double full, std::uint8_t* out) {
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  double v = 0;
  const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the whole text, so "12px" is refused; "inf" and "nan", which from_chars
  // reads, fail the finite test.
  if (text.empty() || ec != std::errc() || at != text.data() + text.size() || !std::isfinite(v))
    return false;
  const double share = percent ? v / 100 : v / full;
  *out = static_cast<std::uint8_t>(std::lround(std::clamp(share, 0.0, 1.0) * 255));
  return true;
}

// The inside of rgb( ) or rgba( ): three components, then an optional alpha.
bool ByFunction(std::string_view inside, Rgba* out) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The end of the text counts as one more separator, which closes the last part. Runs of
  // separators give no empty parts: "255, 0, 0 / 50%" becomes four parts, the last an alpha of
  // 127.5 rounded to 128.
  for (std::size_t i = 0; i <= inside.size(); ++i) {
    const bool cut = i == inside.size() || inside[i] == ',' || inside[i] == ' ' ||
                     inside[i] == '/' || inside[i] == '\t';
    if (!cut) continue;
    if (i > start) parts.push_back(inside.substr(start, i - start));
    start = i + 1;
  }
  if (parts.size() != 3 && parts.size() != 4) return false;
  Rgba c;
  c.a = 255;
  if (!Component(parts[0], 255, &c.r) || !Component(parts[1], 255, &c.g) ||
      !Component(parts[2], 255, &c.b))
    return false;
  if (parts.size() == 4 && !Component(parts[3], 1, &c.a)) return false;
  *out = c;
  return true;
}

}  // namespace

bool ParseCssColour(std::string_view text, Rgba* out) {
  const std::string_view colour = Trim(text);
  if (colour.empty()) return false;
  if (colour[0] == '#') return ByHex(colour.substr(1), out);
  for (std::string_view function : {"rgb(", "rgba("}) {
    if (ascii::StartsWithIgnoringCase(colour, function) && colour.back() == ')')
      return ByFunction(colour.substr(function.size(), colour.size() - function.size() - 1), out);
  }
  return ByName(colour, out);
}

void CompositeOver(const std::uint8_t* pixel, const Rgba& under, std::uint8_t* out) {
  const int a = pixel[3], rest = 255 - a;
  const std::uint8_t base[3] = {under.r, under.g, under.b};
  if (under.Opaque()) {
    // Adding 127 rounds to the nearest value: 255 at alpha 128 over 100 gives (32640 + 12700 +
    // 127) / 255 = 178.
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<std::uint8_t>((pixel[k] * a + base[k] * rest + 127) / 255);
    return;
  }
  // Both straight: the colours weighed by their alphas, over the alpha of the two together.
  const int alpha255 = a * 255 + under.a * rest;  // the result's alpha, times 255
  for (int k = 0; k < 3; ++k) {
    // Carries the same factor 255 as alpha255, so the division cancels it. The sum is at most 255
    // * 65025, which fits an int.
    const int weighed = pixel[k] * a * 255 + base[k] * under.a * rest;
    // Two fully transparent colours make alpha255 zero; the colour is then 0 instead of a division
    // by zero.
    out[k] = static_cast<std::uint8_t>(alpha255 ? (weighed + alpha255 / 2) / alpha255 : 0);
  }
  out[3] = static_cast<std::uint8_t>((alpha255 + 127) / 255);
}
