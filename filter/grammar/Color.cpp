// Colours and paints: classification while reading, resolution to 0x00BBGGRR while building.
#include "grammar/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "Ascii.h"
#include "CssColours.h"
#include "NumberText.h"
#include "WinApi.h"

namespace {
constexpr std::uint32_t kBlack = 0;

// The SVG colour keywords (without the "grey" spellings darkgrey, darkslategrey, dimgrey, grey,
// lightslategrey and slategrey, and without lightgray), then the system colours, whose values
// are filled in from the platform on first use.
NamedColor gNamedColors[] = {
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
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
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
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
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
    // System colours, in table order; their values come from GetSysColor (kSystemColorIndex).
    {"activeborder", 0},
    {"activecaption", 0},
    {"appworkspace", 0},
    {"background", 0},
    {"buttonface", 0},
    {"buttonhighlight", 0},
    {"buttonshadow", 0},
    {"buttontext", 0},
    {"captiontext", 0},
    {"graytext", 0},
    {"highlight", 0},
    {"highlighttext", 0},
    {"inactiveborder", 0},
    {"inactivecaption", 0},
    {"inactivecaptiontext", 0},
    {"infobackground", 0},
    {"infotext", 0},
    {"menu", 0},
    {"menutext", 0},
    {"scrollbar", 0},
    {"threeddarkshadow", 0},
    {"threedface", 0},
    {"threedhighlight", 0},
    {"threedlightshadow", 0},
    {"threedshadow", 0},
    {"window", 0},
    {"windowframe", 0},
    {"windowtext", 0},
};

static_assert(sizeof gNamedColors / sizeof gNamedColors[0] == kNamedColorCount);

// GetSysColor index of each system entry, in table order.
constexpr int kSystemColorIndex[kNamedColorCount - kSystemColorFirst] = {
    10, 2,  12, 1, 15, 20, 16, 18, 9,  17, 13, 14, 11, 3,
    19, 24, 23, 4, 7,  0,  21, 15, 20, 15, 16, 5,  6,  8};

// Exchanges the red and blue bytes (0xRRGGBB <-> 0x00BBGGRR).
std::uint32_t SwapRedBlue(std::uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::once_flag gSystemColorsOnce;

void FillSystemColors() {
  for (int i = kSystemColorFirst; i < kNamedColorCount; ++i)
    gNamedColors[i].rgb = SwapRedBlue(GetSysColor(kSystemColorIndex[i - kSystemColorFirst]));
}

const NamedColor* Table() {
  std::call_once(gSystemColorsOnce, FillSystemColors);
  return gNamedColors;
}

[[nodiscard]] std::int32_t StoreText(const char* value, std::int32_t form, PaintValue* paint) {
  std::int32_t rc = CopyString(value, false, &paint->text);
  if (rc == SUCCESS) paint->form = form;
  return rc;
}

// Words that stand where a colour may and are no colour names, which lenient reading leaves as
// the strict reading reads them: transparent paints nothing, the others are CSS-wide keywords.
constexpr const char* kNotColorNames[] = {"transparent", "inherit", "initial",
                                          "unset",       "revert",  "currentcolor"};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && ascii::IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsNameCharacter(char c) { return ascii::IsLetter(c) || ascii::IsDigit(c) || c == '-'; }

// Lenient reading of a colour name: a name of the table as before, a CSS colour name the table
// lacks (the "grey" spellings, lightgray, rebeccapurple) as its "#rrggbb", and any other word
// refused (the value is then read as absent, as browsers read it).
// What is no word (functional notations the reader does not know) is kept as a name.
[[nodiscard]] std::int32_t StoreNameLeniently(const char* value, PaintValue* paint) {
  const std::string_view name = Trimmed(value);
  const bool word = !name.empty() && std::ranges::all_of(name, IsNameCharacter);
  char trimmed[32];
  if (!word || name.size() >= sizeof trimmed) return StoreText(value, kColorFormName, paint);
  name.copy(trimmed, name.size());
  trimmed[name.size()] = '\0';
  bool found = false;
  LookupNamedColor(trimmed, kBlack, &found);
  const auto same = [&](const char* other) { return ascii::EqualsIgnoringCase(trimmed, other); };
  if (found || std::ranges::any_of(kNotColorNames, same))
    return StoreText(value, kColorFormName, paint);
  std::uint32_t rgb = 0;
  if (LookupCssColourName(name, &rgb)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(rgb));
    return StoreText(hex, kColorFormHex, paint);
  }
  NoteRefusalReason(value, "unknown colour name");
  return ERROR_BAD_VALUE;
}

const char* const kPaintKeywords[] = {"none", "currentColor"};
constexpr std::int32_t kPaintKeywordKinds[] = {kPaintNone, kPaintCurrentColor};
const char* const kCurrentColorKeyword[] = {"currentColor"};
constexpr std::int32_t kCurrentColorStopKind[] = {kStopCurrentColor};
const char* const kContextPaintKeywords[] = {"context-fill", "context-stroke"};
constexpr std::int32_t kContextPaintKinds[] = {kPaintContextFill, kPaintContextStroke};

// When `value` is one of `keywords`, the paint takes the kind at the same place of `kinds` and
// keeps no text.
template <std::size_t N>
bool StoreKeywordKind(const char* value, const char* const (&keywords)[N],
                      const std::int32_t (&kinds)[N], PaintValue* paint) {
  std::int32_t index = 0;
  if (LookupKeyword(value, keywords, static_cast<std::int32_t>(N), &index) != SUCCESS) return false;
  paint->kind = kinds[index];
  FreeString(&paint->text);
  return true;
}

// "#rgb" stands for "#rrggbb"; other texts are read as one hexadecimal number from the digits
// after the "#" (as many as stand there; none reads as black), of which the low 24 bits count.
std::uint32_t HexColor(const char* text) {
  char doubled[7];
  const char* digits = text + 1;
  if (std::strlen(text) == 4) {
    for (int i = 0; i < 3; ++i) doubled[2 * i] = doubled[2 * i + 1] = text[1 + i];
    doubled[6] = '\0';
    digits = doubled;
  }
  std::uint32_t rgb = 0;
  for (; ascii::HexDigitValue(*digits) >= 0; ++digits)
    rgb = (rgb << 4) | static_cast<std::uint32_t>(ascii::HexDigitValue(*digits));
  return SwapRedBlue(rgb & 0xFFFFFF);
}

// The low 8 bits of a component truncated toward zero; components beyond any range read as 0.
std::uint32_t LowByte(double v) {
  if (!std::isfinite(v)) return 0;
  double whole = std::fmod(std::trunc(v), 256.0);
  if (whole < 0) whole += 256.0;
  return static_cast<std::uint32_t>(whole) & 0xFF;
}

std::uint32_t ComponentColor(const PaintValue* paint) {
  double r = paint->red.value;
  double g = paint->green.value;
  double b = paint->blue.value;
  if (paint->red.percent) {  // only red's flag decides, for all three
    r = r * 255 / 100;
    g = g * 255 / 100;
    b = b * 255 / 100;
  }
  return LowByte(r) | (LowByte(g) << 8) | (LowByte(b) << 16);
}

// The colour of a PaintValue by its form; a name not in the table gives black and *found false.
std::uint32_t ColorByForm(const PaintValue* paint, bool* found) {
  *found = true;
  const char* text = paint->text;
  switch (paint->form) {
    case kColorFormComponents:
      return ComponentColor(paint);
    case kColorFormHex:
      return (text && *text) ? HexColor(text) : kBlack;
    case kColorFormName:
      if (!text || !*text) return kBlack;
      return LookupNamedColor(text, kBlack, found);
    default:
      return kBlack;
  }
}

// ---- CSS colours of lenient reading ----

// A colour as CSS gives it: red, green and blue from 0 to 255 (or, with `percent`, from 0 to
// 100), and alpha from 0 to 1.
struct CssColour {
  double red = 0, green = 0, blue = 0;
  bool percent = false;
  double alpha = 1;
};

// The colour before an "icc-color(...)" that follows it; the sRGB colour is what is drawn.
std::string_view WithoutIccColor(std::string_view text) {
  for (std::size_t at = 1; at < text.size(); ++at) {
    if (!ascii::IsSpace(text[at - 1]) ||
        !ascii::StartsWithIgnoringCase(text.substr(at), "icc-color("))
      continue;
    if (text.back() == ')') return Trimmed(text.substr(0, at));
  }
  return text;
}

// One argument of a colour function: a number and the unit after it ("%", "deg", or empty).
struct Argument {
  double value = 0;
  std::string_view unit;
};

// The arguments of a colour function between its "(" and ")", in the comma form ("1, 2, 3, .5")
// or the space form ("1 2 3 / .5"). False for any other text.
struct ArgumentReader {
  std::string_view text;
  std::size_t at = 0;

  void SkipSpace() {
    while (at < text.size() && ascii::IsSpace(text[at])) ++at;
  }
  bool Eat(char c) {
    SkipSpace();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }
  bool Read(Argument* out) {
    SkipSpace();
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    const char* stop = ScanFullNumber(begin, end);
    if (stop == begin) return false;
    out->value = numtext::ReadDouble(begin, stop);
    const char* unit = stop;
    if (unit < end && *unit == '%')
      ++unit;
    else
      while (unit < end && ascii::IsLetter(*unit)) ++unit;
    out->unit = std::string_view(stop, static_cast<std::size_t>(unit - stop));
    at = static_cast<std::size_t>(unit - text.data());
    return std::isfinite(out->value);
  }
  // Three arguments and an optional alpha; `hasAlpha` false when none was given.
  bool ReadAll(Argument (&three)[3], Argument* alpha, bool* hasAlpha) {
    if (!Read(&three[0])) return false;
    const bool commas = Eat(',');
    for (int i = 1; i < 3; ++i) {
      if (i == 2 && commas && !Eat(',')) return false;
      if (!Read(&three[i])) return false;
    }
    *hasAlpha = commas ? Eat(',') : Eat('/');
    if (*hasAlpha && !Read(alpha)) return false;
    SkipSpace();
    return at == text.size();
  }
};

bool ReadAlpha(const Argument& a, double* alpha) {
  if (a.unit == "%")
    *alpha = std::clamp(a.value / 100, 0.0, 1.0);
  else if (a.unit.empty())
    *alpha = std::clamp(a.value, 0.0, 1.0);
  else
    return false;
  return true;
}

// rgb( ) and rgba( ): numbers from 0 to 255 or percentages; all three percentages keep that form.
bool ReadRgbArguments(const Argument (&c)[3], CssColour* out) {
  double* places[] = {&out->red, &out->green, &out->blue};
  const bool allPercent = std::ranges::all_of(c, [](const Argument& a) { return a.unit == "%"; });
  for (int i = 0; i < 3; ++i) {
    if (!c[i].unit.empty() && c[i].unit != "%") return false;
    const double value = c[i].unit == "%" && !allPercent ? c[i].value * 255 / 100 : c[i].value;
    *places[i] = std::clamp(value, 0.0, allPercent ? 100.0 : 255.0);
  }
  out->percent = allPercent;
  return true;
}

// A hue in degrees: a number, or an angle in deg, grad, rad or turn.
bool ReadHue(const Argument& a, double* degrees) {
  constexpr double kPi = 3.14159265358979323846;
  const std::string_view u = a.unit;
  if (u.empty() || ascii::EqualsIgnoringCase(u, "deg"))
    *degrees = a.value;
  else if (ascii::EqualsIgnoringCase(u, "grad"))
    *degrees = a.value * 0.9;
  else if (ascii::EqualsIgnoringCase(u, "rad"))
    *degrees = a.value * 180 / kPi;
  else if (ascii::EqualsIgnoringCase(u, "turn"))
    *degrees = a.value * 360;
  else
    return false;
  return true;
}

// hsl( ) and hsla( ): a hue, then saturation and lightness as percentages (or numbers of the
// same scale), converted to red, green and blue.
bool ReadHslArguments(const Argument (&c)[3], CssColour* out) {
  double hue = 0;
  if (!ReadHue(c[0], &hue)) return false;
  for (int i = 1; i < 3; ++i)
    if (!c[i].unit.empty() && c[i].unit != "%") return false;
  hue = std::fmod(hue, 360.0);
  if (hue < 0) hue += 360;
  const double saturation = std::clamp(c[1].value / 100, 0.0, 1.0);
  const double lightness = std::clamp(c[2].value / 100, 0.0, 1.0);
  const double a = saturation * std::min(lightness, 1 - lightness);
  const auto channel = [&](double n) {
    const double k = std::fmod(n + hue / 30, 12.0);
    return 255 * (lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
  };
  out->red = std::round(channel(0));
  out->green = std::round(channel(8));
  out->blue = std::round(channel(4));
  return true;
}

// rgb( ), rgba( ), hsl( ) or hsla( ) with CSS's arguments.
bool ReadColourFunction(std::string_view text, CssColour* out) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return false;
  const std::string_view name = text.substr(0, open);
  const bool rgb =
      ascii::EqualsIgnoringCase(name, "rgb") || ascii::EqualsIgnoringCase(name, "rgba");
  const bool hsl =
      ascii::EqualsIgnoringCase(name, "hsl") || ascii::EqualsIgnoringCase(name, "hsla");
  if (!rgb && !hsl) return false;
  ArgumentReader reader{text.substr(open + 1, text.size() - open - 2)};
  Argument three[3];
  Argument alpha;
  bool hasAlpha = false;
  if (!reader.ReadAll(three, &alpha, &hasAlpha)) return false;
  if (hasAlpha && !ReadAlpha(alpha, &out->alpha)) return false;
  return rgb ? ReadRgbArguments(three, out) : ReadHslArguments(three, out);
}

// "#rgba" and "#rrggbbaa", the forms with alpha; the others keep their reading as hex text.
bool ReadHexWithAlpha(std::string_view text, CssColour* out) {
  const std::string_view digits = text.substr(1);
  if (digits.size() != 4 && digits.size() != 8) return false;
  if (!std::ranges::all_of(digits, ascii::IsHexDigit)) return false;
  const bool shortForm = digits.size() == 4;
  const auto component = [&](int i) {
    if (shortForm) return ascii::HexDigitValue(digits[i]) * 17;
    return ascii::HexDigitValue(digits[2 * i]) * 16 + ascii::HexDigitValue(digits[2 * i + 1]);
  };
  out->red = component(0);
  out->green = component(1);
  out->blue = component(2);
  out->alpha = component(3) / 255.0;
  return true;
}

// A CSS colour lenient reading reads with its alpha; false for the forms read as before.
bool ReadCssColour(std::string_view text, CssColour* out) {
  if (ascii::EqualsIgnoringCase(text, "transparent")) {
    out->alpha = 0;
    return true;
  }
  if (!text.empty() && text.front() == '#') return ReadHexWithAlpha(text, out);
  return ReadColourFunction(text, out);
}

std::int32_t StoreCssColour(const CssColour& c, PaintValue* paint) {
  paint->red = NumberValue{c.red, c.percent ? 1 : 0};
  paint->green = NumberValue{c.green, c.percent ? 1 : 0};
  paint->blue = NumberValue{c.blue, c.percent ? 1 : 0};
  paint->form = kColorFormComponents;
  paint->transparency = 1 - c.alpha;
  FreeString(&paint->text);
  return SUCCESS;
}

// rgb( ) as the basic filter reads it: numbers or percentages between commas, three at most.
[[nodiscard]] std::int32_t ParseRgbColorStrictly(const char* value, PaintValue* paint) {
  std::size_t length = std::strlen(value);
  if (!ascii::StartsWithIgnoringCase(value, "rgb(") || value[length - 1] != ')')
    return ERROR_BAD_VALUE;
  NumberValue* components[] = {&paint->red, &paint->green, &paint->blue};
  std::int32_t pieces = 0;
  std::int32_t rc = ERROR_BAD_VALUE;
  const char* p = value + 4;
  while (*p) {
    while (*p == ',' || *p == ')') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ',' && *p != ')') ++p;
    if (pieces == 3) return ERROR_BAD_VALUE;
    char* piece = nullptr;
    if (CopyRange(start, static_cast<std::size_t>(p - start), &piece) != SUCCESS)
      return ERROR_NO_MEMORY;
    rc = ParseNumberPercent(piece, components[pieces++]);
    FreeString(&piece);
    if (rc != SUCCESS) return rc;
  }
  paint->form = kColorFormComponents;
  FreeString(&paint->text);
  return rc;
}

// Lenient reading of a colour: the CSS forms with alpha, the functions with CSS's arguments, and
// an icc-color( ) after a colour passed over; what is left is read as before.
[[nodiscard]] std::int32_t ParseColorLeniently(const char* value, PaintValue* paint) {
  const std::string_view whole = Trimmed(value);
  const std::string_view text = WithoutIccColor(whole);
  CssColour colour;
  if (ReadCssColour(text, &colour)) return StoreCssColour(colour, paint);
  if (*value == '#') return StoreText(value, kColorFormHex, paint);
  const std::int32_t rc = ParseRgbColorStrictly(value, paint);
  if (rc == SUCCESS || rc == ERROR_NO_MEMORY) return rc;
  char name[64];
  if (text.size() == whole.size() || text.size() >= sizeof name)
    return StoreNameLeniently(value, paint);
  text.copy(name, text.size());
  name[text.size()] = '\0';
  return StoreNameLeniently(name, paint);
}
}  // namespace

const NamedColor* NamedColorTable() { return Table(); }

void FreePaintValue(PaintValue* paint) {
  if (paint) FreeString(&paint->text);
}

std::int32_t ParseRgbColor(const char* value, PaintValue* paint) {
  if (!value || !paint) return ERROR_INV_PARAMETER;
  paint->transparency = 0;
  return ParseRgbColorStrictly(value, paint);
}

std::int32_t ParseColor(const char* value, PaintValue* paint) {
  if (!value || !paint) return ERROR_INV_PARAMETER;
  paint->transparency = 0;
  if (LenientValueGrammar::On()) return ParseColorLeniently(value, paint);
  if (*value == '#') return StoreText(value, kColorFormHex, paint);
  std::int32_t rc = ParseRgbColorStrictly(value, paint);
  if (rc == SUCCESS || rc == ERROR_NO_MEMORY) return rc;
  return StoreText(value, kColorFormName, paint);
}

std::int32_t ParsePaint(const char* value, PaintValue* paint) {
  if (!value || !paint) return ERROR_INV_PARAMETER;
  paint->kind = kPaintColor;
  paint->transparency = 0;
  if (StoreKeywordKind(value, kPaintKeywords, kPaintKeywordKinds, paint)) return SUCCESS;
  if (LenientValueGrammar::On() &&
      StoreKeywordKind(value, kContextPaintKeywords, kContextPaintKinds, paint))
    return SUCCESS;
  if (ascii::StartsWithIgnoringCase(value, "url(#")) {
    // The id ends at the last ")"; a fallback colour after the reference is not read.
    std::int32_t rc = CopyFunctionalReference(value + 5, &paint->text);
    if (rc == SUCCESS) paint->kind = kPaintReference;
    return rc;
  }
  return ParseColor(value, paint);
}

std::int32_t ParseStopColor(const char* value, PaintValue* paint) {
  if (!value || !paint) return ERROR_INV_PARAMETER;
  paint->kind = kStopColor;
  paint->transparency = 0;
  if (StoreKeywordKind(value, kCurrentColorKeyword, kCurrentColorStopKind, paint)) return SUCCESS;
  return ParseColor(value, paint);
}

std::uint32_t LookupNamedColor(const char* name, std::uint32_t fallback, bool* found) {
  const NamedColor* table = Table();
  if (name) {
    for (int i = 0; i < kNamedColorCount; ++i) {
      if (ascii::EqualsIgnoringCase(name, table[i].name)) {
        if (found) *found = true;
        return SwapRedBlue(table[i].rgb);
      }
    }
  }
  if (found) *found = false;
  return fallback;
}

std::uint32_t ResolvePaintColor(const PaintValue* paint, bool isStroke, std::uint32_t currentFill,
                                std::uint32_t currentStroke, bool* noPaint) {
  bool unpainted = false;
  std::uint32_t current = isStroke ? currentStroke : currentFill;
  std::uint32_t colour = kBlack;
  if (!paint) {
    unpainted = true;
  } else if (paint->kind == kPaintNone) {
    colour = current;
    unpainted = true;
  } else if (paint->kind == kPaintCurrentColor) {
    colour = current;
  } else if (paint->kind == kPaintColor) {
    bool found = true;
    colour = ColorByForm(paint, &found);
    // A colour without alpha paints nothing, with or without full drawing.
    unpainted = !found || paint->transparency >= 1;
  }
  if (noPaint) *noPaint = unpainted;
  return colour;
}

std::uint32_t ResolveStopColor(const PaintValue* stop, std::uint32_t currentFill) {
  if (!stop) return kBlack;
  if (stop->kind == kStopCurrentColor) return currentFill;
  if (stop->kind != kStopColor) return kBlack;
  bool found = true;
  return ColorByForm(stop, &found);
}
