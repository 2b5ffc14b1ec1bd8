// The locale-independent number conversions give exactly what the C library gives in the "C"
// locale, and keep giving it under a locale with a decimal comma.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "NumberText.h"

namespace {

// Feeds the same text or value to the numtext functions and to strtod, strtol or snprintf, and
// requires the same result and, for most reads, the same stopping point. Expected values are thus
// computed at run time, which relies on the C library being in the "C" locale. The comma-locale
// test is the exception and spells out its expected values, because there the C library itself
// changes. Random inputs come from fixed seeds, so a failure can be repeated. Printable escapes
// bytes outside printable ASCII in messages, a tab as \x09.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return out;
}

// Same value: equal bits, or both NaN with the same sign (a NaN's payload is not carried).
bool SameDouble(double a, double b) {
  // NaNs are handled first, because their bits may differ while the result still counts as equal.
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  // Comparing bits and not values tells 0.0 from -0.0, which == would treat as equal.
  std::uint64_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof a);
  std::memcpy(&y, &b, sizeof b);
  return x == y;
}

// ReadDouble of every prefix of `text` against strtod of a terminated copy of that prefix: the
// value and how much was read.
void ExpectReadsLikeStrtod(const std::string& text) {
  // Starts with the empty prefix and covers each cut inside the text. For "1e+5" the prefixes "1e"
  // and "1e+" must both stop after the "1", since an exponent without digits is not part of the
  // number.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const std::string prefix = text.substr(0, n);
    char* cEnd = nullptr;
    const double expected = std::strtod(prefix.c_str(), &cEnd);
    const char* end = nullptr;
    // ReadDouble gets an explicit end and must stop there, while strtod relies on the terminator
    // of the copy.
    const double value = numtext::ReadDouble(prefix.data(), prefix.data() + n, &end);
    ASSERT_TRUE(SameDouble(value, expected))
        << "\"" << Printable(prefix) << "\": " << value << " instead of " << expected;
    // Both end pointers are turned into offsets, so what is compared is the number of characters
    // consumed. When nothing was read, both are zero.
    ASSERT_EQ(end - prefix.data(), cEnd - prefix.c_str()) << "\"" << Printable(prefix) << "\"";
  }
}

void ExpectReadsLikeStrtol(const std::string& text) {
  char* cEnd = nullptr;
  errno = 0;
  // Base 10 makes "0x10" read as 0 and stop at the x. On overflow strtol returns LONG_MAX or
  // LONG_MIN and still consumes all the digits, and ReadLong has to do both.
  const long expected = std::strtol(text.c_str(), &cEnd, 10);
  const char* end = nullptr;
  EXPECT_EQ(numtext::ReadLong(text.data(), text.data() + text.size(), &end), expected)
      << "\"" << Printable(text) << "\"";
  EXPECT_EQ(end - text.data(), cEnd - text.c_str()) << "\"" << Printable(text) << "\"";
}

void ExpectFormatsLikePrintf(double value, int precision) {
  // The longest text at 17 digits looks like -2.2250738585072014e-308, 24 characters, so the
  // buffer has ample room.
  char expected[128];
  std::snprintf(expected, sizeof expected, "%.*g", precision, value);
  EXPECT_EQ(numtext::FormatGeneral(value, precision).str(), expected)
      << "precision " << precision << " of " << expected;
}

// Several entries sit on either side of a rounding or range limit. Half the smallest subnormal
// lies between 2.4703282292062327e-324, which reads as 0, and 2.4703282292062328e-324, which
// rounds up to about 4.94e-324. The exponent alone does not decide the range: 0.0000000001e318 is
// 1e308 and finite, while 100000000000000000000e290 is 1e310 and overflows.
const std::vector<std::string> kReadCases = {
    // the decimal forms the grammars pass on
    "10.75", "-10.5", "0", "-0", ".5", "5.", "-.25", "007.50", "0.1", "123456789012345678901234",
    "3.14159265358979323846264338327950288", "0.30000000000000004", "1e3", "1E-3", "2.5e+10", "1e",
    "1e+", "1e-", "1.5ex", "10%", "12px", "3.5deg", "1.", "-", ".", "-.", "..5", "1..2",
    // what a tokenizer can leave in: white space, signs, junk
    " \t\n\v\f\r42", "  -7", "+8.5", "+-3", "-+3", "++1", "--1", "+", " ", "\v", "x", "e5", "1,5",
    "1 5",
    // hexadecimal forms
    "0x1p3", "0X1.8P1", "-0x.8", "0x", "0x.", "0xg", "0x1p", "0x1p+", "0x1.", "0xA.Bp-2", "0x-1",
    "0xinf", "0x0p-1080", "0x1p-1074", "0x1p-1075", "0x1.0000000000001p-1075", "0x1p1024",
    "0x1.fffffffffffffp1023", "0x1.fffffffffffff8p1023",
    // infinities and not-a-numbers
    "inf", "-INF", "Infinity", "infinit", "in", "nan", "-NaN", "nan(123)", "nan(", "nan()",
    "nan(a_B9)", "nanx", "+inf",
    // beyond the range: overflow to infinity, underflow to zero or a subnormal
    "1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324", "2e-324", "2.4703282292062327e-324",
    "2.4703282292062328e-324", "1e-310", "1.7976931348623157e308", "1.7976931348623159e308",
    "1e99999999999999999999", "1e-99999999999999999999", "0e999999", "0.000e-99999",
    "00000000000000000000000000001e-330", "100000000000000000000e290", "0.0000000001e318"};

TEST(NumberText, ReadsWhatStrtodReads) {
  for (const std::string& text : kReadCases) ExpectReadsLikeStrtod(text);
}

// Random texts over the characters a number is made of, and some it is not.
TEST(NumberText, ReadsRandomTextsAsStrtodDoes) {
  std::mt19937 random(12345);
  // The digits appear four times over, so about six draws in ten give a digit and many texts hold
  // a real number before the junk begins.
  const std::string alphabet = "0123456789012345678901234567890123456789..eeE++--xXpPafAFinINty( _";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 20);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // A drawn length of zero leaves the text empty, which is a case of its own.
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    ExpectReadsLikeStrtod(text);
  }
}

// Every double written with enough digits to read back exactly, and written with many more.
TEST(NumberText, ReadsPrintedDoublesAsStrtodDoes) {
  std::mt19937_64 random(2024);
  // Sized for the longest print below: 0.1 with 1000 decimals takes 1002 characters and a
  // terminator.
  char text[1100];
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread the values over all exponents, where a uniform range of values would
    // hardly ever give a tiny one.
    std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaNs are left to the case table; here the printed digits matter.
    if (!std::isfinite(value)) continue;
    // The %a form writes the exact value in hexadecimal, so the same doubles also go through the
    // hexadecimal reader.
    const char* formats[] = {"%.17g", "%.40e", "%a"};
    for (const char* format : formats) {
      std::snprintf(text, sizeof text, format, value);
      const double expected = std::strtod(text, nullptr);
      ASSERT_TRUE(SameDouble(numtext::ReadDouble(text), expected)) << text;
    }
  }
  // Halfway cases far beyond seventeen digits.
  std::snprintf(text, sizeof text, "%.1000f", 0.1);
  // The double nearest 0.1 has 55 decimals, so the rest of the 1000 printed digits are zeros that
  // must be consumed without changing the value.
  EXPECT_TRUE(SameDouble(numtext::ReadDouble(text), std::strtod(text, nullptr)));
  const std::string halfway = "9007199254740993" + std::string(600, '0') + "1e-600";
  EXPECT_TRUE(
      SameDouble(numtext::ReadDouble(halfway.c_str()), std::strtod(halfway.c_str(), nullptr)));
}

TEST(NumberText, ReadsIntegersAsStrtolDoes) {
  // Where long has 64 bits, 9223372036854775807 and -9223372036854775808 are the last values that
  // fit; the texts one step further must clamp to those same limits.
  for (const char* text : {"0",
                           "12",
                           "65535",
                           "-5",
                           "+7",
                           " \t 9",
                           "12x",
                           "x12",
                           "",
                           "-",
                           "+",
                           "+-1",
                           "1.5",
                           "0x10",
                           "9223372036854775807",
                           "9223372036854775808",
                           "-9223372036854775808",
                           "-9223372036854775809",
                           "99999999999999999999999",
                           "-99999999999999999999999"})
    ExpectReadsLikeStrtol(text);
}

TEST(NumberText, FormatsWhatPrintfFormats) {
  // Many values lie where %g changes form. It uses an exponent below 1e-4 or once the exponent
  // reaches the precision: 0.0001 stays as it is, but 0.00001 becomes 1e-05. Rounding comes first,
  // so 999999.5 at six digits turns into 1e+06.
  const double table[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          10.75,
                          0.1,
                          1.0 / 3,
                          2.0 / 3,
                          0.0001,
                          0.00001,
                          0.000123456789,
                          123456.0,
                          999999.5,
                          1234567.0,
                          9999995.0,
                          1e15,
                          1e16,
                          1e21,
                          1e100,
                          -1.5e-300,
                          5e-324,
                          2.2250738585072014e-308,
                          1.7976931348623157e308,
                          0.5,
                          2.5,
                          0.125,
                          1e-5 * 3,
                          870.0,
                          -869.93,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN()};
  // Precision 0 counts as 1 in %g, so 10.75 comes out as 1e+01 for both.
  for (double value : table)
    for (int precision = 0; precision <= 17; ++precision) ExpectFormatsLikePrintf(value, precision);

  std::mt19937_64 random(99);
  std::uniform_int_distribution<std::int64_t> hundredths(-100000000, 100000000);
  for (int i = 0; i < 20000; ++i) {
    // Unlike in the reading test nothing is filtered, so any infinities and NaNs among the draws
    // are formatted as well.
    std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    ExpectFormatsLikePrintf(value, 6);
    ExpectFormatsLikePrintf(value, 10);
    const double drawn = static_cast<double>(hundredths(random)) / 100;  // a coordinate
    // Six digits can round a drawn value and ten keep it whole: 123456.78 gives 123457 and then
    // 123456.78.
    ExpectFormatsLikePrintf(drawn, 6);
    ExpectFormatsLikePrintf(drawn, 10);
  }

  // LLONG_MIN has no positive counterpart in long long, so formatting it by simply negating the
  // value would overflow.
  for (long long value :
       {0LL, 7LL, -7LL, 921600LL, static_cast<long long>(INT32_MIN), LLONG_MAX, LLONG_MIN}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld", value);
    EXPECT_EQ(numtext::FormatInteger(value).str(), expected);
  }
}

TEST(NumberText, IgnoresACommaLocale) {
  svgtest::CommaLocale comma;
  // Without a comma locale in force the checks below would pass without proving anything, so the
  // test stops here.
  ASSERT_TRUE(comma.active());
  // The C library follows the locale...
  EXPECT_EQ(std::strtod("10.75", nullptr), 10.0);
  char printed[32];
  std::snprintf(printed, sizeof printed, "%g", 10.75);
  EXPECT_STREQ(printed, "10,75");
  // ...these conversions do not.
  EXPECT_EQ(numtext::ReadDouble("10.75"), 10.75);
  // The comma ends the number even now, just as it does in the "C" locale.
  EXPECT_EQ(numtext::ReadDouble("10,75"), 10.0);
  EXPECT_EQ(numtext::ReadDouble("-1.5e-3"), -0.0015);
  EXPECT_EQ(numtext::FormatGeneral(10.75).str(), "10.75");
  EXPECT_EQ(numtext::FormatGeneral(-0.00001234).str(), "-1.234e-05");
  // Ten digits are asked for because the value has ten; with six it would be rounded and written
  // with an exponent.
  EXPECT_EQ(numtext::FormatGeneral(1234567.891, 10).str(), "1234567.891");
  EXPECT_EQ(numtext::FormatInteger(921600).str(), "921600");
  const std::string digits = "1234567";
  EXPECT_EQ(numtext::ReadLong(digits.data(), digits.data() + digits.size()), 1234567);
}

}  // namespace
