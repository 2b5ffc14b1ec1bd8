// Paint classification while reading, and colour resolution while building.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string>

#include "ResultCodes.h"
#include "WinApi.h"
#include "grammar/Color.h"
#include "grammar/Values.h"

namespace {

// Checks how paint text becomes a colour in two steps: a parse fills a PaintValue with kind, form,
// text or components, and a resolve turns that into a 0x00BBGGRR number and a flag for painting
// nothing. The strict reading is in force by default, and a LenientValueGrammar object switches to
// lenient reading while it is in scope. Tests that compare both readings therefore take the strict
// result before they create that object. The two current colours differ, so a result shows whether
// the fill or the stroke was used.
constexpr std::uint32_t kCurrentFill = 0x00112233;
constexpr std::uint32_t kCurrentStroke = 0x00445566;

// 0x00BBGGRR from its components.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Red lands in the low byte: Rgb(1, 2, 3) is 0x00030201. Components are not masked, so a value
  // above 255 would spill into the next one.
  return r | (g << 8) | (b << 16);
}

// A PaintValue released at the end of the test.
struct Paint : PaintValue {
  // Value-initialises the base, so the destructor and the parsers never meet indeterminate fields.
  Paint() : PaintValue{} {}
  ~Paint() { FreePaintValue(this); }
  std::string text_or_none() const { return text ? text : "<none>"; }
};

// The fill colour of `value`, read and resolved as the builder does.
std::uint32_t ResolveFill(const char* value, bool* noPaint) {
  Paint p;
  // EXPECT is used because ASSERT needs a function returning void. After a failed parse the value
  // is still resolved, so one bad case can report several failures.
  EXPECT_EQ(ParsePaint(value, &p), SUCCESS) << value;
  return ResolvePaintColor(&p, false, kCurrentFill, kCurrentStroke, noPaint);
}

// A paint value with the colour it resolves to and whether it paints nothing.
struct ColourCase {
  const char* value;
  std::uint32_t colour;
  // The colour is compared even when this is true, so unpainted rows also state the number that is
  // returned.
  bool noPaint;
};

// Each case resolved as the builder resolves a fill.
template <std::size_t N>
void ExpectResolvedFills(const ColourCase (&cases)[N]) {
  for (const ColourCase& c : cases) {
    // Starts as the opposite of the expected flag, so the test fails if the resolver leaves it
    // unwritten.
    bool noPaint = !c.noPaint;
    EXPECT_EQ(ResolveFill(c.value, &noPaint), c.colour) << c.value;
    EXPECT_EQ(noPaint, c.noPaint) << c.value;
  }
}

TEST(Paint, ResolvedFillColours) {
  // Percentages truncate: 50% is 255 * 50 / 100 = 127. Plain numbers keep their low byte: 300 -
  // 256 = 44. In "rgb(50%,128,0)" the 128 is read as a percentage as well, giving 326, whose low
  // byte is 70. "none" returns the same number as currentcolor, so only the flag tells them apart.
  const ColourCase cases[] = {
      {"#F00", Rgb(255, 0, 0), false},
      {"#ff0000", Rgb(255, 0, 0), false},
      {"#FFF", Rgb(255, 255, 255), false},
      {"#12345", Rgb(0x01, 0x23, 0x45), false},    // read as one five-digit number
      {"#1234567", Rgb(0x23, 0x45, 0x67), false},  // only the low 24 bits count
      {"#", Rgb(0, 0, 0), false},
      {"rgb(255,128,0)", Rgb(255, 128, 0), false},
      {"RGB( 255, 128, 0)", Rgb(255, 128, 0), false},
      {"rgb(100%,50%,0%)", Rgb(255, 127, 0), false},
      {"rgb(300,0,0)", Rgb(44, 0, 0), false},                          // wraps around
      {"rgb(50%,128,0)", Rgb(127, 255 * 128 / 100 & 0xFF, 0), false},  // red's flag decides
      {"rgb(1 2 3)", Rgb(0, 0, 0), true},  // stored as a name, so unpainted
      {"rgb(1,2,3,4)", Rgb(0, 0, 0), true},
      {"RED", Rgb(255, 0, 0), false},
      {"Red", Rgb(255, 0, 0), false},
      {"darkseagreen", Rgb(0x8F, 0xBC, 0x8F), false},
      {"gray", Rgb(128, 128, 128), false},
      {"lightgrey", Rgb(0xD3, 0xD3, 0xD3), false},
      {"grey", Rgb(0, 0, 0), true},
      {"lightgray", Rgb(0, 0, 0), true},
      {"dimgrey", Rgb(0, 0, 0), true},
      {"nosuchcolour", Rgb(0, 0, 0), true},
      {"none", kCurrentFill, true},
      {" currentcolor ", kCurrentFill, false},
  };
  ExpectResolvedFills(cases);
}

TEST(Paint, StrokeUsesTheCurrentStrokeColour) {
  Paint p;
  ASSERT_EQ(ParsePaint("currentColor", &p), SUCCESS);
  bool noPaint = true;
  // The second argument selects the stroke: with true the result is the fourth argument, with
  // false the third.
  EXPECT_EQ(ResolvePaintColor(&p, true, kCurrentFill, kCurrentStroke, &noPaint), kCurrentStroke);
  EXPECT_FALSE(noPaint);
}

TEST(Paint, ClassificationKeepsTextAsWritten) {
  struct Case {
    const char* value;
    std::int32_t kind;
    std::int32_t form;
    const char* text;
  } cases[] = {
      {"#abc", kPaintColor, kColorFormHex, "#abc"},
      {"#nothex", kPaintColor, kColorFormHex, "#nothex"},  // digits are not examined here
      {"rgb(1,2,3)", kPaintColor, kColorFormComponents, nullptr},
      {"url(#g1)", kPaintReference, kColorFormName, "g1"},
      {"URL(#g1) red", kPaintReference, kColorFormName, "g1"},  // the fallback is not read
      {"Blue", kPaintColor, kColorFormName, "Blue"},
      {"None", kPaintNone, kColorFormName, nullptr},
  };
  for (const Case& c : cases) {
    Paint p;
    p.form = kColorFormName;
    // Gives the paint an earlier text, as if it had been parsed before. The rows that expect no
    // text, such as "rgb(1,2,3)", prove that parsing clears the old one.
    ASSERT_EQ(CopyString("previous", false, &p.text), SUCCESS);
    ASSERT_EQ(ParsePaint(c.value, &p), SUCCESS) << c.value;
    EXPECT_EQ(p.kind, c.kind) << c.value;
    EXPECT_EQ(p.form, c.form) << c.value;
    EXPECT_EQ(p.text_or_none(), c.text ? c.text : "<none>") << c.value;
  }
  Paint p;
  // An unclosed url( is an error, unlike an unknown colour name, which the strict reading accepts
  // and resolves to no paint.
  EXPECT_EQ(ParsePaint("url(#g1", &p), ERROR_BAD_VALUE);
  EXPECT_EQ(ParsePaint(nullptr, &p), ERROR_INV_PARAMETER);
}

TEST(Paint, RgbComponentsAndRefusals) {
  Paint p;
  // Components are stored as written, with a percent flag for each, and are not scaled to 0..255
  // at this stage. A blank after a comma is accepted, while the list below shows that one before a
  // comma is refused.
  ASSERT_EQ(ParseRgbColor("rgb(10%, 20.5,30)", &p), SUCCESS);
  EXPECT_EQ(p.red.value, 10);
  EXPECT_EQ(p.red.percent, 1);
  EXPECT_EQ(p.green.value, 20.5);
  EXPECT_EQ(p.green.percent, 0);
  EXPECT_EQ(p.blue.value, 30);
  EXPECT_EQ(p.form, kColorFormComponents);
  // The refusal of "rgb(1,2,3,4)" belongs to this function alone: ParsePaint accepts the same
  // text, keeps it as a name and leaves it unpainted.
  for (const char* bad :
       {"rgb(1,2,3", "rgba(1,2,3)", "rgb(-1,2,3)", "rgb(1 ,2,3)", "rgb(1,2,3,4)", "rgb()"})
    EXPECT_EQ(ParseRgbColor(bad, &p), ERROR_BAD_VALUE) << bad;
}

TEST(Paint, ColorAndStopColor) {
  Paint color;
  // An arbitrary marker that shows whether the parser writes the field.
  color.kind = 42;
  ASSERT_EQ(ParseColor("none", &color), SUCCESS);
  EXPECT_EQ(color.kind, 42) << "ParseColor does not touch the kind";
  EXPECT_EQ(color.form, kColorFormName);

  Paint stop;
  ASSERT_EQ(ParseStopColor("currentColor", &stop), SUCCESS);
  EXPECT_EQ(stop.kind, kStopCurrentColor);
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), kCurrentFill);
  ASSERT_EQ(ParseStopColor("#00F", &stop), SUCCESS);
  EXPECT_EQ(stop.kind, kStopColor);
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), Rgb(0, 0, 255));
  ASSERT_EQ(ParseStopColor("grey", &stop), SUCCESS);
  // An unknown name turns a stop black. There is no flag for painting nothing here, so the caller
  // can't tell this from a real black.
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), Rgb(0, 0, 0));
  // The kind is overwritten by hand, without a parse, and the resolver must still answer black.
  stop.kind = 7;
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), Rgb(0, 0, 0));
}

TEST(NamedColors, TableShapeAndSystemColours) {
  const NamedColor* table = NamedColorTable();
  std::set<std::string> names;
  for (int i = 0; i < kNamedColorCount; ++i) names.insert(table[i].name);
  // The set drops duplicates, so a repeated name would make the count fall short of 168.
  EXPECT_EQ(names.size(), 168u) << "every name appears once";
  // Stops before the system colours, which follow the keywords and are not held to this order. It
  // starts at 1 because each name is compared with the one before it.
  for (int i = 1; i < kSystemColorFirst; ++i)
    EXPECT_LT(std::string(table[i - 1].name), table[i].name) << "keywords are alphabetical";
  EXPECT_STREQ(table[kSystemColorFirst].name, "activeborder");
  EXPECT_STREQ(table[kNamedColorCount - 1].name, "windowtext");

  struct Case {
    const char* name;
    // The index passed to GetSysColor. The expected colours come from the running system, so they
    // follow its settings, and two names may share one index, as ButtonFace and threedlightshadow
    // do.
    int index;
  } system[] = {{"ButtonFace", 15},     {"activeborder", 10},      {"scrollbar", 0},
                {"infobackground", 24}, {"threedlightshadow", 15}, {"WINDOWTEXT", 8}};
  for (const Case& c : system) {
    bool found = false;
    EXPECT_EQ(LookupNamedColor(c.name, 0xABCDEF, &found), GetSysColor(c.index)) << c.name;
    EXPECT_TRUE(found);
  }
  bool found = true;
  // One letter more than a known name must not match, so the lookup compares whole names. The
  // second argument comes back unchanged when nothing is found.
  EXPECT_EQ(LookupNamedColor("buttonfaces", 0xABCDEF, &found), 0xABCDEFu);
  EXPECT_FALSE(found);
}

// Every CSS named colour (written here as CSS lists them, 0xRRGGBB), each in upper case too.
constexpr NamedColor kCssColours[] = {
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

// Lenient reading knows every CSS colour name, the strict table's as before; the strict reading
// keeps its table, where the "grey" spellings, lightgray and rebeccapurple give no paint.
TEST(Paint, EveryCssColourNameUnderLenientReading) {
  // Pins the length of the list, so a row lost or added by accident stops the build.
  static_assert(std::size(kCssColours) == 148);
  int unknownToTheTable = 0;
  for (const NamedColor& c : kCssColours) {
    SCOPED_TRACE(c.name);
    // Turns the CSS order into the resolver's: tomato, 0xFF6347, becomes 0x004763FF.
    const std::uint32_t expected = Rgb(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF);
    bool noPaint = true;
    bool inTable = false;
    // Must come before the lenient object below, or this would no longer be the strict result.
    const std::uint32_t strict = ResolveFill(c.name, &noPaint);
    LookupNamedColor(c.name, 0, &inTable);
    if (inTable) {
      EXPECT_EQ(strict, expected) << "the strict table agrees";
    }
    // Under the strict reading a name is unpainted exactly when the table lacks it.
    EXPECT_EQ(noPaint, !inTable);
    unknownToTheTable += inTable ? 0 : 1;
    // Lives until the end of this pass, so the next name starts under the strict reading again.
    const LenientValueGrammar lenient(true);
    std::string upper = c.name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (const std::string& name : {std::string(c.name), upper}) {
      EXPECT_EQ(ResolveFill(name.c_str(), &noPaint), expected) << name;
      EXPECT_FALSE(noPaint) << name;
    }
  }
  // The eight are grey, darkgrey, dimgrey, slategrey, darkslategrey, lightslategrey, lightgray and
  // rebeccapurple. The table does hold lightgrey.
  EXPECT_EQ(unknownToTheTable, 8);
}

// Lenient reading refuses a word that names no colour (the value is then read as absent, as
// browsers read it) and says why; other values keep the strict reading.
TEST(Paint, UnknownColourNamesUnderLenientReading) {
  const LenientValueGrammar lenient(true);
  for (const char* bad : {"nosuchcolour", " bluish ", "grey50"}) {
    Paint p;
    EXPECT_EQ(ParsePaint(bad, &p), ERROR_BAD_VALUE) << bad;
    // Asked straight after the refused parse, because the reason can be fetched only once.
    EXPECT_STREQ(DescribeValueRefusal(ERROR_BAD_VALUE, bad), "unknown colour name") << bad;
    Paint stop;
    EXPECT_EQ(ParseStopColor(bad, &stop), ERROR_BAD_VALUE) << bad;
  }
  EXPECT_STRNE(DescribeValueRefusal(ERROR_BAD_VALUE, "nosuchcolour"), "unknown colour name")
      << "the reason is used once";
  // ResolveFill expects each parse to succeed, so transparent and inherit must be accepted here
  // although they paint nothing. " grey " shows that surrounding blanks are ignored.
  const ColourCase kept[] = {
      {"transparent", Rgb(0, 0, 0), true},      {"inherit", Rgb(0, 0, 0), true},
      {"rgba(1,2,3,0.5)", Rgb(1, 2, 3), false},  // a CSS colour, its alpha beside it
      {" grey ", Rgb(128, 128, 128), false},    {"ButtonFace", GetSysColor(15), false},
  };
  ExpectResolvedFills(kept);
}

// context-fill and context-stroke are paint keywords only under lenient reading; the strict
// reading keeps them as colour names (which paint nothing).
TEST(Paint, ContextPaintKeywordsOnlyUnderLenientReading) {
  struct Case {
    const char* value;
    bool lenient;
    std::int32_t kind;
    std::int32_t result;
  } cases[] = {
      {"context-fill", true, kPaintContextFill, SUCCESS},
      {" Context-Stroke ", true, kPaintContextStroke, SUCCESS},
      {"context-fill", false, kPaintColor, SUCCESS},
      {"context-stroke", false, kPaintColor, SUCCESS},
      {"context-fills", true, kPaintColor, ERROR_BAD_VALUE},
  };
  for (const Case& c : cases) {
    const LenientValueGrammar lenient(c.lenient);
    Paint p;
    // Leaves an old text in place, so the null check below proves that a context keyword clears
    // it.
    ASSERT_EQ(CopyString("previous", false, &p.text), SUCCESS);
    EXPECT_EQ(ParsePaint(c.value, &p), c.result) << c.value;
    EXPECT_EQ(p.kind, c.kind) << c.value;
    if (c.kind != kPaintColor) {
      EXPECT_EQ(p.text, nullptr) << c.value;
    }
    if (!c.lenient) {
      // The strict reading stores the keyword as a plain name, spelled as it was given.
      EXPECT_EQ(p.text_or_none(), c.value);
    }
  }
}

// CSS colours under lenient reading: the colour the builder resolves and the alpha the paint
// keeps beside it, in every notation; icc-color( ) after a colour leaves the sRGB colour.
TEST(Paint, CssColoursUnderLenientReading) {
  // Short hex doubles its digits: "#0f08" is 00 FF 00 with alpha 0x88, or 136 / 255. Values out of
  // range are clamped, so 300 gives 255 and not the 44 of the strict reading, and alpha 2 gives 1.
  // Hues wrap, so -120 is 240, blue. Halves round up: in "hsl(30, 0%, 50%)" 127.5 becomes 128.
  struct Case {
    const char* value;
    std::uint32_t colour;
    double alpha;
  } cases[] = {
      {"#0f08", Rgb(0x00, 0xFF, 0x00), 0x88 / 255.0},
      {"#FF000080", Rgb(0xFF, 0, 0), 0x80 / 255.0},
      {"#0f0", Rgb(0, 0xFF, 0), 1},
      {"#00ff00", Rgb(0, 0xFF, 0), 1},
      {"rgb(255, 0, 0)", Rgb(255, 0, 0), 1},
      {"rgb(300, -5, 0)", Rgb(255, 0, 0), 1},
      {"rgba(0, 0, 255, 0.25)", Rgb(0, 0, 255), 0.25},
      {"rgba(0,0,255,25%)", Rgb(0, 0, 255), 0.25},
      {"rgb(0 128 0 / 50%)", Rgb(0, 128, 0), 0.5},
      {"RGB(0 128 0/.5)", Rgb(0, 128, 0), 0.5},
      {"rgb(100%, 0%, 0%)", Rgb(255, 0, 0), 1},
      {"rgb(100% 0 0)", Rgb(255, 0, 0), 1},
      {"rgba(10,20,30)", Rgb(10, 20, 30), 1},
      {"rgb(1e2, 0, 0)", Rgb(100, 0, 0), 1},
      {"hsl(120, 100%, 50%)", Rgb(0, 255, 0), 1},
      {"hsl(0deg 100% 50%)", Rgb(255, 0, 0), 1},
      {"hsl(240 100% 50% / 0.5)", Rgb(0, 0, 255), 0.5},
      {"hsla(0.5turn, 100%, 25%, 0.75)", Rgb(0, 128, 128), 0.75},
      {"hsl(-120, 100%, 50%)", Rgb(0, 0, 255), 1},
      {"hsl(30, 0%, 50%)", Rgb(128, 128, 128), 1},
      {"hsl(3.14159265rad 100% 50%)", Rgb(0, 255, 255), 1},
      {"rgba(0,0,0,2)", Rgb(0, 0, 0), 1},
      {"#CD853F icc-color(acmecmyk, 0.11, 0.48, 0.83, 0.00)", Rgb(0xCD, 0x85, 0x3F), 1},
      {"rgb(1, 2, 3) icc-color(x, 1)", Rgb(1, 2, 3), 1},
      {"red icc-color(x, 1)", Rgb(255, 0, 0), 1},
      {"#0f08 icc-color(x, 1)", Rgb(0, 255, 0), 0x88 / 255.0},
  };
  const LenientValueGrammar lenient(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Runs every value as a stop and as a fill, since the two have separate parse and resolve
    // functions that must agree.
    for (const bool stop : {false, true}) {
      Paint p;
      ASSERT_EQ(stop ? ParseStopColor(c.value, &p) : ParsePaint(c.value, &p), SUCCESS);
      bool noPaint = true;
      const std::uint32_t colour =
          stop ? ResolveStopColor(&p, kCurrentFill) : ResolvePaintColor(&p, false, 0, 0, &noPaint);
      EXPECT_EQ(colour, c.colour);
      // The paint stores transparency, the complement of alpha: for "#0f08" that is 1 - 136 / 255,
      // about 0.467. The tolerance absorbs floating-point rounding.
      EXPECT_NEAR(1 - p.transparency, c.alpha, 1e-9);
      if (!stop) {
        EXPECT_FALSE(noPaint);
      }
    }
  }
}

// A colour without alpha paints nothing, transparent among them; a stop keeps it as transparent
// black.
TEST(Paint, CssColoursWithoutAlpha) {
  const LenientValueGrammar lenient(true);
  for (const char* value :
       {"transparent", "TRANSPARENT", "rgba(255,0,0,0)", "#f000", "hsl(0 100% 50% / 0%)"}) {
    SCOPED_TRACE(value);
    bool noPaint = false;
    // Only the flag matters here, so the returned colour is dropped.
    ResolveFill(value, &noPaint);
    EXPECT_TRUE(noPaint);
    Paint stop;
    ASSERT_EQ(ParseStopColor(value, &stop), SUCCESS);
    // Full transparency is kept on the stop itself, since resolving a stop has no flag to report
    // it.
    EXPECT_EQ(stop.transparency, 1);
  }
}

// What is no CSS colour function keeps the reading of before, without alpha.
TEST(Paint, BrokenCssColoursReadAsBefore) {
  // Each text breaks the syntax in its own way: too few components, a fourth one without a slash,
  // commas mixed with blanks, a length as hue or alpha, a spare bracket, or five hex digits.
  for (const char* value : {"rgb(1, 2)", "rgb(1 2 3 4)", "rgb(1, 2 3)", "rgb(1 2 3, 4)",
                            "hsl(1px 2% 3%)", "rgb(1 2 3 / 4px)", "rgb(1,2,3))", "#ff00f"}) {
    SCOPED_TRACE(value);
    bool strictNoPaint = false;
    // The strict result serves as the expected value, so it has to be taken before lenient reading
    // is switched on.
    const std::uint32_t strict = ResolveFill(value, &strictNoPaint);
    const LenientValueGrammar lenient(true);
    Paint p;
    ASSERT_EQ(ParsePaint(value, &p), SUCCESS);
    bool noPaint = !strictNoPaint;
    EXPECT_EQ(ResolvePaintColor(&p, false, kCurrentFill, kCurrentStroke, &noPaint), strict);
    EXPECT_EQ(noPaint, strictNoPaint);
    // Zero transparency means opaque, so no alpha may be left over from an abandoned attempt to
    // read the value as CSS.
    EXPECT_EQ(p.transparency, 0);
  }
}

// The specified reading keeps its rules: "#0f08" is one hex number, the functions of CSS and
// transparent are names that paint nothing, and no paint carries alpha.
TEST(Paint, CssColoursKeepTheSpecifiedReading) {
  // "#0f08" is the number 0x000F08 here, so red is 0, green 0x0F and blue 0x08, where lenient
  // reading sees pure green with alpha.
  const ColourCase cases[] = {
      {"#0f08", Rgb(0x00, 0x0F, 0x08), false},    {"rgb(300, 0, 0)", Rgb(44, 0, 0), false},
      {"rgba(1, 2, 3, 0.5)", Rgb(0, 0, 0), true}, {"hsl(120, 100%, 50%)", Rgb(0, 0, 0), true},
      {"transparent", Rgb(0, 0, 0), true},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.value);
    // Parsed here and not through ResolveFill, because the transparency is read from the paint
    // afterwards.
    Paint p;
    ASSERT_EQ(ParsePaint(c.value, &p), SUCCESS);
    bool noPaint = !c.noPaint;
    // Both current colours can be 0, as no row uses currentColor or none.
    EXPECT_EQ(ResolvePaintColor(&p, false, 0, 0, &noPaint), c.colour);
    EXPECT_EQ(noPaint, c.noPaint);
    EXPECT_EQ(p.transparency, 0);
  }
}

}  // namespace
