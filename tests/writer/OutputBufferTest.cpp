// The output buffer: growth, failure while growing, the markup emitters and the escaping that
// keeps every saved file well-formed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ImagingKernel.h"
#include "writer/OutputBuffer.h"

namespace {
using svg::OutputBuffer;

// These tests drive OutputBuffer from Init through appends and emitters to GetText, comparing the
// finished text with literals. Plain tests cover growth, Reset and failed allocations; the
// parameterised suite at the end gives a fresh buffer to a small lambda and checks what it wrote.
// Allocation failures are switched on through ImagingKernel, state that outlives a buffer, so a
// test that arms one disarms it again with 0 before it goes on.
std::string TextOf(OutputBuffer& out) {
  const char* text = out.GetText();
  // A buffer that was never created gives a null pointer, from which std::string must not be
  // built. Taking the size from Length() keeps a stray zero byte visible in comparisons.
  return text ? std::string(text, out.Length()) : std::string();
}

TEST(OutputBuffer, GrowsToHoldLongTextAndKeepsIt) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(0, 0), SUCCESS);
  EXPECT_EQ(out.Capacity(), 1024u);
  std::string text(2000, 'x');
  // The 2000 characters cannot fit in the initial 1024, so the append has to grow. A different
  // last character shows up a copy that stops short.
  text[1999] = 'y';
  ASSERT_EQ(out.Append(text.c_str()), SUCCESS);
  EXPECT_GE(out.Capacity(), 2000u);
  EXPECT_EQ(TextOf(out), text);
}

// A fixed 500-byte step would reallocate (and copy) the buffer about 2000 times for a megabyte;
// growing by half the size needs a few dozen.
TEST(OutputBuffer, GrowingCostsFewReallocations) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(0, 0), SUCCESS);
  // The counter is a running total, so only the difference across the loop counts.
  std::uint64_t before = ImagingKernel::AllocationCount();
  for (int i = 0; i < 100000; ++i) out.Append("0123456789");
  EXPECT_EQ(out.Length(), 1000000u);
  // Growing by half from 1024 passes 1,000,000 after about 17 steps, so the limit leaves room for
  // a second allocation per step but not for a small fixed step.
  EXPECT_LT(ImagingKernel::AllocationCount() - before, 40u);
}

TEST(OutputBuffer, FailedGrowthKeepsTextAndRefusesLaterAppends) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(16, 16), SUCCESS);
  out.Append("kept");
  // Makes the very next allocation fail, which is the one needed to fit 100 characters into a
  // 16-byte buffer.
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(out.Append(std::string(100, 'z').c_str()), ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(0);
  // With failures off again, and "kept" using only 4 of the 16 bytes, a refusal of "x" can come
  // only from the remembered loss, not from lack of room or memory.
  EXPECT_TRUE(out.LostText());
  // Nothing may follow the gap, or the text would read as complete.
  EXPECT_NE(out.Append("x"), SUCCESS);
  // None of the 100 characters may be left behind: a failed append adds nothing, not even the part
  // that would have fitted.
  EXPECT_EQ(TextOf(out), "kept");
  ASSERT_EQ(out.Reset(), SUCCESS);
  EXPECT_FALSE(out.LostText());
  EXPECT_EQ(out.Append("again"), SUCCESS);
  EXPECT_EQ(TextOf(out), "again");
}

TEST(OutputBuffer, FailedCreationLeavesNoBuffer) {
  OutputBuffer out;
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(out.Init(0, 0), ERROR_NO_MEMORY);
  ImagingKernel::FailNthAllocation(0);
  EXPECT_FALSE(out.IsValid());
  EXPECT_EQ(out.GetText(), nullptr);
  // After a failed Init the emitters report the missing buffer through their result instead of
  // writing.
  EXPECT_EQ(out.WriteColour(0xFF), ERROR_NO_BUFFER);
}

TEST(OutputBuffer, GetTextTerminatesAFullBuffer) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(4, 1), SUCCESS);
  // Four characters fill the four bytes exactly, so the terminating zero has no place until
  // GetText provides one.
  out.Append("abcd");
  EXPECT_STREQ(out.GetText(), "abcd");
}

TEST(OutputBuffer, ResetReturnsToTheInitialSize) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(64, 0), SUCCESS);
  out.Append(std::string(5000, 'a').c_str());
  ASSERT_EQ(out.Reset(), SUCCESS);
  // Back to the 64 given to Init, neither the grown size nor the default of 1024.
  EXPECT_EQ(out.Capacity(), 64u);
  EXPECT_EQ(out.Length(), 0u);
}

struct EmitterCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(OutputBuffer&)> emit;
  std::string expected;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const EmitterCase& c, std::ostream* os) { *os << c.name; }

class Emitters : public ::testing::TestWithParam<EmitterCase> {};

TEST_P(Emitters, WriteTheirText) {
  OutputBuffer out;
  ASSERT_EQ(out.Init(0, 0), SUCCESS);
  GetParam().emit(out);
  EXPECT_EQ(TextOf(out), GetParam().expected);
}

// Colours keep red in the lowest byte: 0x00563412 is red 12, green 34, blue 56, written as
// #123456. Quoted values end with a space so that another attribute can follow directly.
INSTANTIATE_TEST_SUITE_P(
    OutputBuffer, Emitters,
    ::testing::Values(
        EmitterCase{"Colour", [](OutputBuffer& o) { o.WriteColour(0x0000FF); }, "\"#FF0000\" "},
        EmitterCase{"ColourChannels", [](OutputBuffer& o) { o.WriteColour(0x00563412); },
                    "\"#123456\" "},
        EmitterCase{"RealList",
                    [](OutputBuffer& o) {
                      double v[] = {1, 2.5, 3};
                      o.WriteRealList(v, 3);
                    },
                    "1, 2.5, 3"},
        EmitterCase{"IntList",
                    [](OutputBuffer& o) {
                      std::int32_t v[] = {5, -3, 2};
                      o.WriteIntList(v, 3);
                    },
                    "5, -3, 2"},
        EmitterCase{"RealFormat",
                    [](OutputBuffer& o) {
                      // Six significant digits are kept, so 0.1234567 rounds to 0.123457.
                      o.AppendReal(0.1234567);
                      o.AppendChar(' ');
                      o.AppendReal(1e300 * 1e300);  // infinity has no SVG form
                    },
                    "0.123457 0"},
        // Numbers "%g" would write with an exponent, which SVG 1.0 does not read.
        EmitterCase{"RealWithoutExponent",
                    [](OutputBuffer& o) {
                      o.AppendReal(4.674e-05);
                      o.AppendChar(' ');
                      // The whole part keeps all seven digits, rounded to -1234568; a limit of six
                      // significant digits would have lost the last one.
                      o.AppendReal(-1234567.8);
                    },
                    "0.00004674 -1234568"},
        EmitterCase{"Decimal",
                    [](OutputBuffer& o) {
                      // The second argument is the greatest number of decimals, and trailing zeros
                      // are dropped: 0.5 stays "0.5", not "0.5000".
                      o.AppendDecimal(0.5, 4);
                      o.AppendChar(' ');
                      // Rounds to zero at four decimals and must lose its sign too, giving "0" and
                      // not "-0".
                      o.AppendDecimal(-1e-9, 4);
                      o.AppendChar(' ');
                      o.AppendDecimal(2.26, 1);
                      o.AppendChar(' ');
                      // A magnitude this large is written as 0.
                      o.AppendDecimal(1e20, 4);
                    },
                    "0.5 0 2.3 0"},
        EmitterCase{"Attributes",
                    [](OutputBuffer& o) {
                      o.WriteSize(10, 2.5);
                      o.WritePosition(-1, 0);
                      o.WriteAttributeName("n");
                      o.WriteQuotedInt(-7);
                      o.WriteAttributeName("t");
                      o.WriteQuotedText("none");
                    },
                    "width=\"10\" height=\"2.5\" x=\"-1\" y=\"0\" n=\"-7\" t=\"none\" "},
        EmitterCase{"StartTagAtLevelTwo",
                    [](OutputBuffer& o) {
                      // WriteStartTagClosed moves one level deeper, so g gets one tab and rect
                      // two.
                      o.WriteStartTagClosed("svg");
                      o.WriteStartTagClosed("g");
                      o.WriteStartTag("rect");
                      o.WriteCloseEmpty();
                    },
                    "<svg>\r\n\t<g>\r\n\t\t<rect />\r\n"},
        EmitterCase{"EndTagStartsWithALineEnd",
                    [](OutputBuffer& o) {
                      o.WriteStartTag("text");
                      o.WriteCloseStart();
                      o.Append("hi");
                      // The end tag first ends the line holding "hi", and is back at level 0,
                      // hence no tab.
                      o.WriteEndTag("text");
                    },
                    "<text >\r\nhi\r\n</text>\r\n"},
        EmitterCase{"NoIndentWhenOff",
                    [](OutputBuffer& o) {
                      o.SetIndent(false);
                      // Turning indentation off removes only the tabs; the CR LF line ends stay.
                      o.WriteStartTagClosed("defs");
                      o.WriteStartTag("use");
                      o.WriteCloseEmpty();
                    },
                    "<defs>\r\n<use />\r\n"},
        EmitterCase{"Comment", [](OutputBuffer& o) { o.WriteComment("note"); },
                    "<!-- note -->\r\n"},
        EmitterCase{"EscapedBytes",
                    [](OutputBuffer& o) { o.AppendEscaped("a&b<c>\"d\x01\te\xE9"); },
                    "a&amp;b&lt;c&gt;&quot;d&#9;e\xE9"},
        EmitterCase{"EscapedWideLatin1AndMarkup",
                    [](OutputBuffer& o) { o.AppendEscapedWide(u"a&b <\u00E9>"); },
                    "a&amp;b &lt;\xE9&gt;"},
        EmitterCase{"EscapedWideBeyondLatin1",
                    [](OutputBuffer& o) { o.AppendEscapedWide(u"\u20AC\U0001F600\u0416"); },
                    "&#8364;&#128512;&#1046;"},
        EmitterCase{"EscapedWideInvalidCharacters",
                    [](OutputBuffer& o) {
                      // An array, because a literal cannot spell a lone surrogate. 0xD800 without
                      // its partner and 0xFFFF become U+FFFD, 0x0001 is dropped, and the carriage
                      // return is written as a reference because an XML parser would turn a raw
                      // one into a line feed.
                      const char16_t text[] = {u'a', 0xD800, u'b', 0x0001, 0xFFFF, u'\r', 0};
                      o.AppendEscapedWide(text);
                    },
                    "a&#65533;b&#65533;&#13;"},
        EmitterCase{"EscapedWideStopsAtTheLimit",
                    [](OutputBuffer& o) { o.AppendEscapedWide(u"abcdef", 3); }, "abc"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
