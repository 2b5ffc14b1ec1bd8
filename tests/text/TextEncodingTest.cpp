// Character references, UTF-8 characters and the end-space share of the text builder.
#include <gtest/gtest.h>

#include <string>

#include "builder/text/TextEncoding.h"

namespace {

std::string Decode(std::string_view in) {
  std::string out(in.size() + 1, '\0');
  out.resize(DecodeCharacterReferences(in, out.data()));
  return out;
}

struct DecodeCase {
  const char* input;
  const char* expected;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.input; }

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WritesTheCharacterOfEachReference) {
  EXPECT_EQ(Decode(GetParam().input), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    References, DecodeTest,
    testing::Values(DecodeCase{"&#65;&#x42;C", "ABC"}, DecodeCase{"a&#39;s", "a's"},
                    DecodeCase{"&#x41", "A"},                     // the ";" is optional
                    DecodeCase{"&#xe9;", "\xC3\xA9"},             // two bytes
                    DecodeCase{"&#x20AC;", "\xE2\x82\xAC"},       // three bytes
                    DecodeCase{"&#x1F600;", "\xF0\x9F\x98\x80"},  // four bytes, not the low 16 bits
                    DecodeCase{"&#128512;", "\xF0\x9F\x98\x80"},  // the same in decimal
                    DecodeCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},  // the last code point
                    DecodeCase{"&#x110000;", "\xEF\xBF\xBD"},      // past it: U+FFFD
                    DecodeCase{"&#xD800;", "\xEF\xBF\xBD"},        // a surrogate
                    DecodeCase{"&#0;x",
                               "\xEF\xBF\xBD"
                               "x"},  // NUL would end the text
                    DecodeCase{"&#99999999999999999999;",
                               "\xEF\xBF\xBD"},        // no overflow into a character
                    DecodeCase{"&#x;&#;", "&#x;&#;"},  // no digits: kept as written
                    DecodeCase{"&#xg", "&#xg"}, DecodeCase{"&amp;", "&amp;"},
                    DecodeCase{"&#", "&#"}, DecodeCase{"a&", "a&"}, DecodeCase{"", ""},
                    DecodeCase{"&#5", "\x05"}));

TEST(DecodeCharacterReferences, NeverWritesMoreThanItReads) {
  // Every reference form at its shortest against the length of what it becomes.
  for (const char* input : {"&#0", "&#9", "&#128", "&#x80", "&#2048", "&#x800", "&#65536",
                            "&#x10000", "&#xD800", "&#x110000"}) {
    const std::string in(input);
    std::string out(in.size() + 1, '\x7F');
    const std::size_t n = DecodeCharacterReferences(in, out.data());
    EXPECT_LE(n, in.size()) << input;
    EXPECT_EQ(out[n], '\0') << input;
  }
}

TEST(Utf8CharLength, KeepsMultiByteCharactersWholeAndMalformedBytesAlone) {
  EXPECT_EQ(Utf8CharLength("A"), 1u);
  EXPECT_EQ(Utf8CharLength("\xC3\xA9z"), 2u);
  EXPECT_EQ(Utf8CharLength("\xE2\x82\xAC"), 3u);
  EXPECT_EQ(Utf8CharLength("\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(Utf8CharLength("\xE2\x82"), 1u);  // cut short
  EXPECT_EQ(Utf8CharLength("\x80\x80"), 1u);  // a stray continuation byte
  EXPECT_EQ(Utf8CharLength("\xC0\xAF"), 1u);  // overlong
  EXPECT_EQ(Utf8CharLength(""), 0u);
}

TEST(Utf8ToUtf16, WritesSurrogatePairsAndReplacesMalformedBytes) {
  char16_t out[16];
  const std::string_view text("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
  ASSERT_EQ(Utf16Length(text), 5u);
  ASSERT_EQ(Utf8ToUtf16(text, out), 5u);
  EXPECT_EQ(std::u16string(out), u"a\u00E9\U0001F600\uFFFD");
}

TEST(SpaceShare, IsTheWidthPerCharacterTimesTheEndSpaces) {
  // Two leading spaces and three letters: two thirds of the width.
  EXPECT_DOUBLE_EQ(SpaceShare(u"  abc", 5, 30), 20);
  EXPECT_DOUBLE_EQ(SpaceShare(u" ab ", 4, 10), 10);
  EXPECT_DOUBLE_EQ(SpaceShare(u"a b", 3, 9), 0);  // inner spaces do not count
  EXPECT_DOUBLE_EQ(SpaceShare(u"", 0, 9), 0);
  EXPECT_DOUBLE_EQ(SpaceShare(u"   ", 3, 9), 0);  // only spaces: no share, no division by 0
}

}  // namespace
