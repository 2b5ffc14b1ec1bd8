// Names of result codes for messages.
#include <gtest/gtest.h>

#include "ResultCodes.h"

namespace {

// Pins the text that DescribeResult builds for a result code: the constant's name, or the word
// RESULT for a code without one, followed by the value in brackets. Each row of the value list is
// one test, and ResultName, which gives the bare name, is checked separately for a known and an
// unknown code.
struct NameCase {
  std::int32_t code;
  const char* text;
};
// Makes GoogleTest show the expected text for a failing row instead of the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.text; }

class DescribeResultNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DescribeResultNames, GivesTheConstantsNameAndValue) {
  EXPECT_EQ(DescribeResult(GetParam().code), GetParam().text);
}

// The unknown codes include -777, which lies between the known -776 and -778, so a lookup by range
// or nearest entry would fail here.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, DescribeResultNames,
    ::testing::Values(NameCase{SUCCESS, "SUCCESS (1)"},
                      NameCase{ERROR_NO_MEMORY, "ERROR_NO_MEMORY (-1)"},
                      NameCase{ERROR_FILE_READ, "ERROR_FILE_READ (-7)"},
                      NameCase{ERROR_FILE_WRITE, "ERROR_FILE_WRITE (-8)"},
                      NameCase{ERROR_FILE_FORMAT, "ERROR_FILE_FORMAT (-9)"},
                      NameCase{ERROR_INV_PARAMETER, "ERROR_INV_PARAMETER (-13)"},
                      NameCase{ERROR_FILE_OPEN, "ERROR_FILE_OPEN (-14)"},
                      NameCase{ERROR_NO_BUFFER, "ERROR_NO_BUFFER (-30)"},
                      NameCase{ERROR_ROOT_NOT_SVG, "ERROR_ROOT_NOT_SVG (-771)"},
                      NameCase{ERROR_NO_ROOT, "ERROR_NO_ROOT (-772)"},
                      NameCase{ERROR_UNSUPPORTED_ELEMENT, "ERROR_UNSUPPORTED_ELEMENT (-773)"},
                      NameCase{ERROR_DUPLICATE_ATTRIBUTE, "ERROR_DUPLICATE_ATTRIBUTE (-774)"},
                      NameCase{ERROR_NOT_HANDLED, "ERROR_NOT_HANDLED (-775)"},
                      NameCase{ERROR_BAD_VALUE, "ERROR_BAD_VALUE (-776)"},
                      NameCase{ERROR_MISSING_ATTRIBUTE, "ERROR_MISSING_ATTRIBUTE (-778)"},
                      NameCase{ERROR_ODD_POINT_COUNT, "ERROR_ODD_POINT_COUNT (-780)"},
                      NameCase{ERROR_BAD_POINT_LIST, "ERROR_BAD_POINT_LIST (-781)"},
                      NameCase{ERROR_TIMEOUT, "ERROR_TIMEOUT (-782)"},
                      // codes outside the table, such as a callback's own answer
                      NameCase{0, "RESULT (0)"}, NameCase{-42, "RESULT (-42)"},
                      NameCase{-777, "RESULT (-777)"}));

TEST(ResultName, IsNullOutsideTheTable) {
  EXPECT_STREQ(ResultName(ERROR_NOT_HANDLED), "ERROR_NOT_HANDLED");
  // Another gap, between -778 and -780. The null means a caller must check the pointer before
  // using it as text.
  EXPECT_EQ(ResultName(-779), nullptr);
}

}  // namespace
