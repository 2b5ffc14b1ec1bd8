#include "Colour.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct NamedColour {
  const char* name;
  std::uint32_t rgb;  // 0xRRGGBB
};

// The CSS colour keywords, sorted by name.
constexpr NamedColour kNamedColours[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

constexpr bool SortedByName() {
  for (std::size_t i = 1; i < std::size(kNamedColours); ++i)
    if (!(std::string_view(kNamedColours[i - 1].name) < kNamedColours[i].name)) return false;
  return true;
}
static_assert(SortedByName(), "the names are looked up by binary search");

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Rgba FromRgb(std::uint32_t rgb, std::uint8_t alpha = 255) {
  return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
              static_cast<std::uint8_t>(rgb), alpha};
}

bool ByName(const std::string& name, Rgba* out) {
  if (name == "transparent") {
    *out = Rgba{};
    return true;
  }
  const auto* end = std::end(kNamedColours);
  const auto* it = std::lower_bound(
      std::begin(kNamedColours), end, name,
      [](const NamedColour& c, const std::string& n) { return std::string_view(c.name) < n; });
  if (it == end || name != it->name) return false;
  *out = FromRgb(it->rgb);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// #rgb, #rgba, #rrggbb, #rrggbbaa (lower case).
bool ByHex(std::string_view digits, Rgba* out) {
  const std::size_t n = digits.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  std::uint8_t channel[4] = {0, 0, 0, 255};
  const std::size_t width = n <= 4 ? 1 : 2;
  for (std::size_t i = 0; i * width < n; ++i) {
    int value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const int d = HexDigit(digits[i * width + k]);
      if (d < 0) return false;
      value = value * 16 + d;
    }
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
  const std::string colour = Lower(Trim(text));
  if (colour.empty()) return false;
  if (colour[0] == '#') return ByHex(std::string_view(colour).substr(1), out);
  for (std::string_view function : {"rgb(", "rgba("}) {
    if (colour.rfind(function, 0) == 0 && colour.back() == ')')
      return ByFunction(
          std::string_view(colour).substr(function.size(), colour.size() - function.size() - 1),
          out);
  }
  return ByName(colour, out);
}

void CompositeOver(const std::uint8_t* pixel, const Rgba& under, std::uint8_t* out) {
  const int a = pixel[3], rest = 255 - a;
  const std::uint8_t base[3] = {under.r, under.g, under.b};
  if (under.Opaque()) {
    for (int k = 0; k < 3; ++k)
      out[k] = static_cast<std::uint8_t>((pixel[k] * a + base[k] * rest + 127) / 255);
    return;
  }
  // Both straight: the colours weighed by their alphas, over the alpha of the two together.
  const int alpha255 = a * 255 + under.a * rest;  // the result's alpha, times 255
  for (int k = 0; k < 3; ++k) {
    const int weighed = pixel[k] * a * 255 + base[k] * under.a * rest;
    out[k] = static_cast<std::uint8_t>(alpha255 ? (weighed + alpha255 / 2) / alpha255 : 0);
  }
  out[3] = static_cast<std::uint8_t>((alpha255 + 127) / 255);
}
