// Number, length, list, angle, viewBox, aspect-ratio, keyword and copy grammars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "grammar/Values.h"

namespace {

// An owning string of the tracked allocator, released at the end of the test.
struct OwnedText {
  char* text = nullptr;
  // Runs on each way out of a test, including the early return of a failed ASSERT, so a test never
  // frees its text by hand.
  ~OwnedText() { FreeString(&text); }
  std::string str() const { return text ? text : "<none>"; }
};

// One side of the dot may be empty ("-.5", "3."), but not both ("."). Leading and trailing blanks
// pass, while a blank after the minus or between digits does not.
TEST(PlainNumber, AcceptsOnlyMinusDigitsAndOneDot) {
  struct Case {
    const char* value;
    std::int32_t rc;
  } cases[] = {
      {"-.5", SUCCESS},           {"3.", SUCCESS},          {"  42 ", SUCCESS},
      {"+3", ERROR_BAD_VALUE},    {"1e3", ERROR_BAD_VALUE}, {"- 5", ERROR_BAD_VALUE},
      {"1 2", ERROR_BAD_VALUE},   {".", ERROR_BAD_VALUE},   {"", ERROR_BAD_VALUE},
      {"1.2.3", ERROR_BAD_VALUE}, {"5-", ERROR_BAD_VALUE},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainNumber(c.value), c.rc) << c.value;
  // A null pointer has a result code of its own; an empty text is merely a bad value.
  EXPECT_EQ(IsPlainNumber(nullptr), ERROR_INV_PARAMETER);
}

// Looser and stricter than IsPlainNumber at once: exponents and a final "c" pass, while a leading
// minus and a trailing blank are refused. The minus inside "1e-2" belongs to the exponent and is
// accepted.
TEST(NumberPercent, ExaminesEveryCharacter) {
  struct Case {
    const char* value;
    std::int32_t rc;
    double number;
    std::int32_t percent;
  } cases[] = {
      {"1.1", SUCCESS, 1.1, 0},       {"50%", SUCCESS, 50, 1},
      {"12.5%", SUCCESS, 12.5, 1},    {"1e2", SUCCESS, 100, 0},
      {"1.1c", SUCCESS, 1.1, 0},      {"  7", SUCCESS, 7, 0},
      {"1e-2", SUCCESS, 0.01, 0},     {"-5", ERROR_BAD_VALUE, 0, 0},
      {"5 ", ERROR_BAD_VALUE, 0, 0},  {"1.2.3", ERROR_BAD_VALUE, 0, 0},
      {"5%%", ERROR_BAD_VALUE, 0, 0}, {"5px", ERROR_BAD_VALUE, 0, 0},
      {"+5", ERROR_BAD_VALUE, 0, 0},
  };
  for (const Case& c : cases) {
    // No accepted row yields -99, so finding it afterwards shows that nothing was written.
    NumberValue n{-99, -99};
    ASSERT_EQ(ParseNumberPercent(c.value, &n), c.rc) << c.value;
    if (c.rc != SUCCESS) {
      EXPECT_EQ(n.value, -99) << "a refused value leaves the output alone: " << c.value;
      continue;
    }
    EXPECT_DOUBLE_EQ(n.value, c.number) << c.value;
    // The percent sign is only flagged, not applied: "50%" gives the value 50 with percent 1, not
    // 0.5.
    EXPECT_EQ(n.percent, c.percent) << c.value;
  }
}

// The unit must touch its number ("10 px" is refused) and its case does not matter. Refusals are
// ERROR_NOT_HANDLED here, not the ERROR_BAD_VALUE of the number grammars.
TEST(Length, UnitsAndRefusals) {
  struct Case {
    const char* value;
    std::int32_t rc;
    std::int32_t unit;
    double number;
    std::int32_t percent;
  } cases[] = {
      {"12.5mm", SUCCESS, kUnitMm, 12.5, 0}, {"-3", SUCCESS, kUnitNone, -3, 0},
      {"50%", SUCCESS, kUnitNone, 50, 1},    {"10px ", SUCCESS, kUnitPx, 10, 0},
      {"10PX", SUCCESS, kUnitPx, 10, 0},     {" 1in", SUCCESS, kUnitIn, 1, 0},
      {"2em", SUCCESS, kUnitEm, 2, 0},       {"2ex", SUCCESS, kUnitEx, 2, 0},
      {"3pc", SUCCESS, kUnitPc, 3, 0},       {"4pt", SUCCESS, kUnitPt, 4, 0},
      {"5cm", SUCCESS, kUnitCm, 5, 0},       {"1e3", ERROR_NOT_HANDLED, 0, 0, 0},
      {"5km", ERROR_NOT_HANDLED, 0, 0, 0},   {"10 px", ERROR_NOT_HANDLED, 0, 0, 0},
      {"%", ERROR_NOT_HANDLED, 0, 0, 0},     {"px", ERROR_NOT_HANDLED, 0, 0, 0},
      {"+5", ERROR_NOT_HANDLED, 0, 0, 0},    {"", ERROR_NOT_HANDLED, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LengthValue l{-1, -1, -1, 77};
    ASSERT_EQ(ParseLength(c.value, &l), c.rc) << c.value;
    // Checked before refused rows are skipped, so it holds for both outcomes.
    EXPECT_EQ(l.given, 77) << "given is the readers' field: " << c.value;
    if (c.rc != SUCCESS) continue;
    EXPECT_EQ(l.unit, c.unit) << c.value;
    EXPECT_DOUBLE_EQ(l.value, c.number) << c.value;
    EXPECT_EQ(l.percent, c.percent) << c.value;
  }
}

TEST(Length, AutoOrLength) {
  std::int32_t kind = -1;
  LengthValue l{};
  EXPECT_EQ(ParseLengthOrAuto(" AUTO ", &kind, &l), SUCCESS);
  EXPECT_EQ(kind, kLengthAuto);
  EXPECT_EQ(ParseLengthOrAuto("4mm", &kind, &l), SUCCESS);
  EXPECT_EQ(kind, kLengthGiven);
  EXPECT_EQ(l.unit, kUnitMm);
  // The call before left kLengthGiven here; without the reset the last check could not show that a
  // refusal leaves kind alone.
  kind = -1;
  EXPECT_EQ(ParseLengthOrAuto("autox", &kind, &l), ERROR_NOT_HANDLED);
  EXPECT_EQ(kind, -1);
}

// Owns the array that ParseLengthList hands out. Tests pass the same pointer to call after call
// and count on the parser to replace the earlier array, so only the last one is left to free.
class LengthListTest : public ::testing::Test {
 protected:
  ~LengthListTest() override {
    // The array comes from the tracked allocator and has to go back through it, not through delete
    // or free.
    if (lengths) ImagingKernel::FreeTracked(lengths, __LINE__, u"tests/grammar");
  }
  std::int32_t count = -1;
  LengthValue* lengths = nullptr;
};

// One trailing comma is accepted, a leading or doubled one is not. The two refusals differ in what
// they leave: "5,,3" does not touch count although a length came first, while "5 x 3" reports the
// one length read before the "x".
TEST_F(LengthListTest, SeparatorsAndMisplacedCommas) {
  struct Case {
    const char* value;
    std::int32_t rc;
    std::int32_t count;
  } cases[] = {
      {"5,3", SUCCESS, 2},
      {"5 3", SUCCESS, 2},
      {"5, 3,", SUCCESS, 2},
      {"1\t2\n3\r4", SUCCESS, 4},
      {",5", ERROR_BAD_VALUE, -1},
      {" ,5", ERROR_BAD_VALUE, -1},
      {"5, ,3", ERROR_BAD_VALUE, -1},
      {"5,,3", ERROR_BAD_VALUE, -1},
      {"5 x 3", ERROR_NOT_HANDLED, 1},  // the lengths before the refused piece stay
  };
  for (const Case& c : cases) {
    // Only count is reset; lengths carries over on purpose, so each row also parses over the
    // result of the one before.
    count = -1;
    EXPECT_EQ(ParseLengthList(c.value, &count, &lengths), c.rc) << c.value;
    EXPECT_EQ(count, c.count) << c.value;
  }
}

TEST_F(LengthListTest, GrowsPastItsFirstRoomAndKeepsUnits) {
  std::string value;
  // Builds "0px,1mm 2px,3mm " and so on, which mixes both separators and ends in the accepted
  // trailing comma of "44px,".
  for (int i = 0; i < 45; ++i) value += std::to_string(i) + (i % 2 ? "mm " : "px,");
  ASSERT_EQ(ParseLengthList(value.c_str(), &count, &lengths), SUCCESS);
  // Has to stop the test on a mismatch, because the loop below indexes 45 entries.
  ASSERT_EQ(count, 45);
  for (int i = 0; i < 45; ++i) {
    EXPECT_EQ(lengths[i].value, i);
    EXPECT_EQ(lengths[i].unit, i % 2 ? kUnitMm : kUnitPx);
    // The list parser sets given to 0 in its entries, whereas ParseLength leaves that field as it
    // found it.
    EXPECT_EQ(lengths[i].given, 0);
  }
  // A second list replaces the first one.
  ASSERT_EQ(ParseLengthList("7", &count, &lengths), SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lengths[0].value, 7);
}

// A bare number counts as degrees. Unlike a length, an angle may have a blank before its unit, as
// in "-10 GRAD ".
TEST(Angle, NumberAndUnit) {
  struct Case {
    const char* value;
    std::int32_t rc;
    double number;
    std::int32_t unit;
  } cases[] = {
      {"90", SUCCESS, 90, kAngleDeg},      {"90deg", SUCCESS, 90, kAngleDeg},
      {"1.5rad", SUCCESS, 1.5, kAngleRad}, {"-10 GRAD ", SUCCESS, -10, kAngleGrad},
      {"90turn", ERROR_BAD_VALUE, 0, 0},   {"deg", ERROR_BAD_VALUE, 0, 0},
      {"", ERROR_BAD_VALUE, 0, 0},         {"+90", ERROR_BAD_VALUE, 0, 0},
  };
  for (const Case& c : cases) {
    AngleValue a{-1, -1};
    ASSERT_EQ(ParseAngle(c.value, &a), c.rc) << c.value;
    if (c.rc != SUCCESS) continue;
    EXPECT_DOUBLE_EQ(a.value, c.number) << c.value;
    EXPECT_EQ(a.unit, c.unit) << c.value;
  }
}

TEST(ViewBox, FourPositiveSizedNumbers) {
  ViewBoxValue spaces{}, commas{};
  ASSERT_EQ(ParseViewBox("0 -10.5 200 100", &spaces), SUCCESS);
  // A doubled comma is accepted here, though ParseLengthList refuses one.
  ASSERT_EQ(ParseViewBox("0,-10.5, 200,,100", &commas), SUCCESS);
  // Compares the whole structs, so x and width are covered without checks of their own.
  EXPECT_EQ(std::memcmp(&spaces, &commas, sizeof spaces), 0);
  EXPECT_EQ(spaces.y, -10.5);
  EXPECT_EQ(spaces.height, 100);
  // In order: zero width, negative height, too few numbers, too many, an exponent, nothing at all,
  // and words.
  for (const char* bad :
       {"0 0 0 10", "0 0 10 -1", "0 0 10", "0 0 10 10 10", "0 0 1e2 10", "", "a b c d"}) {
    ViewBoxValue v{};
    EXPECT_EQ(ParseViewBox(bad, &v), ERROR_BAD_VALUE) << bad;
  }
}

TEST(AspectRatio, AlignmentAndMeetOrSlice) {
  struct Case {
    const char* value;
    std::int32_t rc;
    // The expected numbers are 0 for none, 1 for xMinYMin, 5 for xMidYMid and 9 for xMaxYMax; 7 is
    // the starting value and means the field was not written.
    std::int32_t alignment;
    std::int32_t meetOrSlice;
  } cases[] = {
      {"xMidYMid slice", SUCCESS, 5, kSlice},
      {"XMIDYMID", SUCCESS, 5, 7},  // meet-or-slice left alone
      {"none slice", SUCCESS, 0, 7},
      {"xMaxYMax,meet extra", SUCCESS, 9, kMeet},
      {"", ERROR_NOT_HANDLED, 7, 7},
      {"defer xMidYMid", ERROR_BAD_VALUE, 7, 7},
      {"xMinYMin crop", ERROR_BAD_VALUE, 1, 7},  // the alignment stored before stays
  };
  for (const Case& c : cases) {
    AspectRatioValue a{7, 7};
    // Refused rows are not skipped, since what they leave in the two fields is part of the
    // contract. Words after the second one are ignored, as "xMaxYMax,meet extra" shows.
    EXPECT_EQ(ParseAspectRatio(c.value, &a), c.rc) << c.value;
    EXPECT_EQ(a.alignment, c.alignment) << c.value;
    EXPECT_EQ(a.meetOrSlice, c.meetOrSlice) << c.value;
  }
}

TEST(Keyword, TrimmedAndCaseInsensitive) {
  const char* const table[] = {"default", "preserve"};
  std::int32_t index = -1;
  EXPECT_EQ(LookupKeyword(" PreServe\t", table, 2, &index), SUCCESS);
  EXPECT_EQ(index, 1);
  index = -1;
  // Blanks are dropped at the ends only; one inside the word prevents the match.
  EXPECT_EQ(LookupKeyword("pre serve", table, 2, &index), ERROR_BAD_VALUE);
  EXPECT_EQ(LookupKeyword("   ", table, 2, &index), ERROR_BAD_VALUE);
  EXPECT_EQ(index, -1);
}

TEST(FeatureList, OneBitPerFeatureString) {
  // Starts nonzero so that the empty list is seen to store 0 rather than to leave flags alone.
  std::uint32_t flags = 99;
  EXPECT_EQ(ParseFeatureList("", &flags), SUCCESS);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(ParseFeatureList(" org.w3c.svg.static\tORG.W3C.DOM.SVG.ALL ", &flags), SUCCESS);
  EXPECT_EQ(flags, kFeatureSvgStatic | kFeatureDomSvgAll);
  flags = 99;
  EXPECT_EQ(ParseFeatureList("org.w3c.svg org.w3c.svg", &flags), ERROR_BAD_VALUE);
  // The first feature is one accepted above, yet its bit does not reach flags: the result is
  // stored only when the whole list passes.
  EXPECT_EQ(ParseFeatureList("org.w3c.svg.static http://example.org/x", &flags), ERROR_BAD_VALUE);
  EXPECT_EQ(flags, 99u);
}

TEST(Joins, NameAndCommaLists) {
  OwnedText out;
  EXPECT_EQ(JoinNameList("a,  b,c", &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "a b c");
  // A list of nothing but separators succeeds with a null pointer, not with an empty string.
  EXPECT_EQ(JoinNameList(" , ", &out.text), SUCCESS);
  EXPECT_EQ(out.text, nullptr);
  EXPECT_EQ(JoinCommaList("en, fr ,de,", &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "en fr de");
  // An empty item between commas is an error here, whereas JoinNameList treats a run of separators
  // as one.
  EXPECT_EQ(JoinCommaList("en-GB, ,de", &out.text), ERROR_BAD_VALUE);
  EXPECT_EQ(out.str(), "en-GB") << "the items joined before the refused one stay";
}

TEST(Copies, TrimSizeReferenceAndFunctionalReference) {
  OwnedText out;
  EXPECT_EQ(CopyTrimmed("  a b  ", &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "a b");
  // A blank-only value is refused before the old string is given up, so "a b" survives.
  EXPECT_EQ(CopyTrimmed(" \t ", &out.text), ERROR_BAD_VALUE);
  EXPECT_EQ(out.str(), "a b");
  EXPECT_EQ(CopyString(" x ", false, &out.text), SUCCESS);
  EXPECT_EQ(out.str(), " x ");
  EXPECT_EQ(CopyString(" x ", true, &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "x");

  std::int32_t size = 0;
  // Empty input succeeds without replacing the string, so "x" from the call before is still there.
  EXPECT_EQ(CopySized("", &out.text, &size), SUCCESS);
  EXPECT_EQ(out.str(), "x");
  EXPECT_EQ(size, 0);
  EXPECT_EQ(CopySized("abc", &out.text, &size), SUCCESS);
  // The size includes the terminating zero: three characters and one more.
  EXPECT_EQ(size, 4);

  EXPECT_EQ(CopyReference("#id", true, &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "id");
  EXPECT_EQ(CopyReference("#id", false, &out.text), SUCCESS);
  EXPECT_EQ(out.str(), "#id");

  struct Case {
    // The text starts after the opening parenthesis and must contain the closing one. In "a(b)c)
    // red" the id runs past the first ")", which closes the inner pair, and what follows the id is
    // ignored.
    const char* value;
    std::int32_t rc;
    const char* id;
  } refs[] = {
      {" g1)", SUCCESS, "g1"},          {"a(b)c) red", SUCCESS, "a(b)c"},
      {")", ERROR_BAD_VALUE, nullptr},  {"g1", ERROR_BAD_VALUE, nullptr},
      {"  ", ERROR_BAD_VALUE, nullptr},
  };
  for (const Case& c : refs) {
    OwnedText id;
    EXPECT_EQ(CopyFunctionalReference(c.value, &id.text), c.rc) << c.value;
    EXPECT_EQ(id.str(), c.id ? c.id : "<none>") << c.value;
  }
}

TEST(Copies, AllocationFailureLeavesNoString) {
  OwnedText out;
  // Gives the failing copy an old string to lose: running out of memory leaves null, unlike a
  // refused value, which keeps the old text.
  ASSERT_EQ(CopyTrimmed("old", &out.text), SUCCESS);
  ImagingKernel::FailNthAllocation(1);
  EXPECT_EQ(CopyTrimmed("new", &out.text), ERROR_NO_MEMORY);
  // Ends the forced failure, which would otherwise reach beyond this test.
  ImagingKernel::FailNthAllocation(0);
  EXPECT_EQ(out.text, nullptr);
}

// Opacities: plain numbers as before; percentages only under lenient reading. Not clamped.
TEST(Opacity, PercentagesUnderLenientReading) {
  struct Case {
    const char* value;
    std::int32_t strict;
    std::int32_t lenient;
    double opacity;  // when the lenient reading accepts it
  } cases[] = {
      {"0.5", SUCCESS, SUCCESS, 0.5},
      {"50%", ERROR_BAD_VALUE, SUCCESS, 0.5},
      {"100%", ERROR_BAD_VALUE, SUCCESS, 1},
      {"12.5%", ERROR_BAD_VALUE, SUCCESS, 0.125},
      {"150%", ERROR_BAD_VALUE, SUCCESS, 1.5},
      {"0%", ERROR_BAD_VALUE, SUCCESS, 0},
      {"%", ERROR_BAD_VALUE, ERROR_BAD_VALUE, 0},
      {"50 %", ERROR_BAD_VALUE, ERROR_BAD_VALUE, 0},
      {"half", ERROR_BAD_VALUE, ERROR_BAD_VALUE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    double opacity = -7;
    // Runs before the lenient object exists, so this is the strict reading.
    EXPECT_EQ(ParseOpacity(c.value, &opacity), c.strict);
    EXPECT_DOUBLE_EQ(opacity, c.strict == SUCCESS ? c.opacity : -7);
    // Lenient reading lasts as long as this object. It goes at the end of each round, which is why
    // the next row's first parse is strict again.
    const LenientValueGrammar lenient(true);
    // The strict parse may have written a value, so the marker is set again for the lenient one.
    opacity = -7;
    EXPECT_EQ(ParseOpacity(c.value, &opacity), c.lenient);
    // An accepted percentage is divided by 100 and may exceed 1: "150%" gives 1.5.
    EXPECT_DOUBLE_EQ(opacity, c.lenient == SUCCESS ? c.opacity : -7);
  }
}

}  // namespace
