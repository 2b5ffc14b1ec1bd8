// Paint classification while reading, and colour resolution while building.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ResultCodes.h"
#include "WinApi.h"
#include "grammar/Color.h"

namespace {

constexpr std::uint32_t kCurrentFill = 0x00112233;
constexpr std::uint32_t kCurrentStroke = 0x00445566;

// 0x00BBGGRR from its components.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// A PaintValue released at the end of the test.
struct Paint : PaintValue {
  Paint() : PaintValue{} {}
  ~Paint() { FreePaintValue(this); }
  std::string text_or_none() const { return text ? text : "<none>"; }
};

// The fill colour of `value`, read and resolved as the builder does.
std::uint32_t ResolveFill(const char* value, bool* noPaint) {
  Paint p;
  EXPECT_EQ(ParsePaint(value, &p), SUCCESS) << value;
  return ResolvePaintColor(&p, false, kCurrentFill, kCurrentStroke, noPaint);
}

TEST(Paint, ResolvedFillColours) {
  struct Case {
    const char* value;
    std::uint32_t colour;
    bool noPaint;
  } cases[] = {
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
  for (const Case& c : cases) {
    bool noPaint = !c.noPaint;
    EXPECT_EQ(ResolveFill(c.value, &noPaint), c.colour) << c.value;
    EXPECT_EQ(noPaint, c.noPaint) << c.value;
  }
}

TEST(Paint, StrokeUsesTheCurrentStrokeColour) {
  Paint p;
  ASSERT_EQ(ParsePaint("currentColor", &p), SUCCESS);
  bool noPaint = true;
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
    ASSERT_EQ(CopyString("previous", false, &p.text), SUCCESS);
    ASSERT_EQ(ParsePaint(c.value, &p), SUCCESS) << c.value;
    EXPECT_EQ(p.kind, c.kind) << c.value;
    EXPECT_EQ(p.form, c.form) << c.value;
    EXPECT_EQ(p.text_or_none(), c.text ? c.text : "<none>") << c.value;
  }
  Paint p;
  EXPECT_EQ(ParsePaint("url(#g1", &p), ERROR_BAD_VALUE);
  EXPECT_EQ(ParsePaint(nullptr, &p), ERROR_INV_PARAMETER);
}

TEST(Paint, RgbComponentsAndRefusals) {
  Paint p;
  ASSERT_EQ(ParseRgbColor("rgb(10%, 20.5,30)", &p), SUCCESS);
  EXPECT_EQ(p.red.value, 10);
  EXPECT_EQ(p.red.percent, 1);
  EXPECT_EQ(p.green.value, 20.5);
  EXPECT_EQ(p.green.percent, 0);
  EXPECT_EQ(p.blue.value, 30);
  EXPECT_EQ(p.form, kColorFormComponents);
  for (const char* bad :
       {"rgb(1,2,3", "rgba(1,2,3)", "rgb(-1,2,3)", "rgb(1 ,2,3)", "rgb(1,2,3,4)", "rgb()"})
    EXPECT_EQ(ParseRgbColor(bad, &p), ERROR_BAD_VALUE) << bad;
}

TEST(Paint, ColorAndStopColor) {
  Paint color;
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
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), Rgb(0, 0, 0));
  stop.kind = 7;
  EXPECT_EQ(ResolveStopColor(&stop, kCurrentFill), Rgb(0, 0, 0));
}

TEST(NamedColors, TableShapeAndSystemColours) {
  const NamedColor* table = NamedColorTable();
  std::set<std::string> names;
  for (int i = 0; i < kNamedColorCount; ++i) names.insert(table[i].name);
  EXPECT_EQ(names.size(), 168u) << "every name appears once";
  for (int i = 1; i < kSystemColorFirst; ++i)
    EXPECT_LT(std::string(table[i - 1].name), table[i].name) << "keywords are alphabetical";
  EXPECT_STREQ(table[kSystemColorFirst].name, "activeborder");
  EXPECT_STREQ(table[kNamedColorCount - 1].name, "windowtext");

  struct Case {
    const char* name;
    int index;
  } system[] = {{"ButtonFace", 15},     {"activeborder", 10},      {"scrollbar", 0},
                {"infobackground", 24}, {"threedlightshadow", 15}, {"WINDOWTEXT", 8}};
  for (const Case& c : system) {
    bool found = false;
    EXPECT_EQ(LookupNamedColor(c.name, 0xABCDEF, &found), GetSysColor(c.index)) << c.name;
    EXPECT_TRUE(found);
  }
  bool found = true;
  EXPECT_EQ(LookupNamedColor("buttonfaces", 0xABCDEF, &found), 0xABCDEFu);
  EXPECT_FALSE(found);
}

}  // namespace
