// The ASCII helpers that names, keywords and numbers are read with: exactly the ASCII letters
// fold, exactly four bytes are XML whitespace (six for the C library's number conversions), and
// bytes from 0x80 up are never either.
#include <gtest/gtest.h>

#include <string_view>

#include "Ascii.h"

namespace {

// Evaluated while compiling, so no locale can take part.
static_assert(ascii::EqualsIgnoringCase("Preserve", "pRESERVE") && !ascii::IsSpace('\f'));

struct CompareCase {
  std::string_view a;
  std::string_view b;
  bool equal;
  bool startsWith;  // a starts with b, ignoring case
};

class AsciiCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(AsciiCompare, FoldsOnlyTheAsciiLetters) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(ascii::EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  EXPECT_EQ(ascii::StartsWithIgnoringCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Ascii, AsciiCompare,
    ::testing::Values(
        CompareCase{"stroke-Width", "STROKE-width", true, true}, CompareCase{"", "", true, true},
        // Bytes that differ from a letter in bit 5 alone are not its other case.
        CompareCase{"@[\\]^_", "`{|}~\x7F", false, false},
        // Latin-1 capitals and small letters stay different bytes.
        CompareCase{"\xC9t\xC9", "\xE9t\xE9", false, false},
        CompareCase{"URL(#a)", "url(#", false, true}, CompareCase{"ur", "url(#", false, false},
        CompareCase{"rgb", "rgb(", false, false}, CompareCase{"fill", "fill-rule", false, false}));

TEST(AsciiClasses, HoldForExactlyTheirBytes) {
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool upper = i >= 'A' && i <= 'Z';
    const bool lower = i >= 'a' && i <= 'z';
    const bool digit = i >= '0' && i <= '9';
    SCOPED_TRACE(i);
    EXPECT_EQ(ascii::IsSpace(c), i == ' ' || i == '\t' || i == '\n' || i == '\r');
    EXPECT_EQ(ascii::IsCommaOrSpace(c), i == ',' || ascii::IsSpace(c));
    EXPECT_EQ(ascii::IsCSpace(c), ascii::IsSpace(c) || i == '\v' || i == '\f');
    EXPECT_EQ(ascii::IsLetter(c), upper || lower);
    EXPECT_EQ(ascii::IsDigit(c), digit);
    EXPECT_EQ(ascii::ToLower(c), upper ? static_cast<char>(i + 32) : c);
    EXPECT_EQ(ascii::ToUpper(c), lower ? static_cast<char>(i - 32) : c);
    int hex = -1;
    if (digit) hex = i - '0';
    if (i >= 'a' && i <= 'f') hex = i - 'a' + 10;
    if (i >= 'A' && i <= 'F') hex = i - 'A' + 10;
    EXPECT_EQ(ascii::HexDigitValue(c), hex);
    EXPECT_EQ(ascii::IsHexDigit(c), hex >= 0);
  }
}

}  // namespace
