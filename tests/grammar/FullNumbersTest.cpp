// The full number grammar of lenient reading in every grammar that reads numbers: what the
// specified grammar refuses, and the value lenient reading takes instead; what both accept reads
// the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ResultCodes.h"
#include "grammar/Color.h"
#include "grammar/PathData.h"
#include "grammar/Values.h"

namespace {

// One grammar run on a value: its result and what it read, as text.
using Reading = std::function<std::int32_t(const char* value, std::string* read)>;

// printf of the values, which reads the same in every test run (the "C" locale).
template <class... Values>
std::string Text(const char* format, Values... values) {
  // snprintf cuts a longer text instead of overrunning; each call here formats a few numbers and
  // stays well below the limit.
  char text[128];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The text is made even when the value is refused, from a zeroed struct, so the caller can compare
// results without caring whether anything was read. For a percentage the unit stays 8, the same as
// for a bare number, and only the suffix tells them apart.
const Reading kLength = [](const char* value, std::string* read) {
  LengthValue length{};
  const std::int32_t rc = ParseLength(value, &length);
  *read = Text("%g unit %d%s", length.value, length.unit, length.percent ? " %" : "");
  return rc;
};
// This check gives a result code and no value, so its rows expect an empty text.
const Reading kPlainNumber = [](const char* value, std::string* read) {
  *read = "";
  return IsPlainNumber(value);
};
const Reading kNumberPercent = [](const char* value, std::string* read) {
  NumberValue number{};
  const std::int32_t rc = ParseNumberPercent(value, &number);
  *read = Text("%g%s", number.value, number.percent ? " %" : "");
  return rc;
};
const Reading kAngle = [](const char* value, std::string* read) {
  AngleValue angle{};
  const std::int32_t rc = ParseAngle(value, &angle);
  *read = Text("%g unit %d", angle.value, angle.unit);
  return rc;
};
const Reading kViewBox = [](const char* value, std::string* read) {
  ViewBoxValue box{};
  const std::int32_t rc = ParseViewBox(value, &box);
  *read = Text("%g %g %g %g", box.x, box.y, box.width, box.height);
  return rc;
};
// Only moves and lines are written out. A row with curves, arcs or closes would lose them silently
// unless a branch is added here.
const Reading kPathData = [](const char* value, std::string* read) {
  PathSegmentList list{};
  const std::int32_t rc = ParsePathData(value, &list);
  read->clear();
  for (std::int32_t i = 0; i < list.count; ++i) {
    const PathSegment& s = list.segments[i];
    if (s.kind == kSegmentMove) read->append(Text("M%g,%g ", s.move.x, s.move.y));
    if (s.kind == kSegmentLine) read->append(Text("L%g,%g ", s.line.x, s.line.y));
  }
  // Needed after a refusal as well, because segments made before the error can remain in the list.
  FreePathSegmentList(&list);
  return rc;
};
const Reading kRgb = [](const char* value, std::string* read) {
  PaintValue paint{};
  // The components are read only when the form says they are there; other forms become "name".
  const std::int32_t rc = ParseColor(value, &paint);
  *read = paint.form == kColorFormComponents
              ? Text("%g %g %g", paint.red.value, paint.green.value, paint.blue.value)
              : "name";
  FreePaintValue(&paint);
  return rc;
};

// The reading is stored per row, so one loop can run all grammars under both settings.
struct Case {
  const char* grammar;
  Reading reading;
  const char* value;
  std::int32_t strict;  // the specified grammar's result
  const char* lenient;  // what lenient reading takes (its result is SUCCESS)
};

// A sign or a second point starts a new number without a separator: "-1-2 .5.5" is four numbers,
// and "1e1.5" is 10 and 0.5, since an exponent takes no fraction.
TEST(FullNumbers, WhatTheSpecifiedGrammarRefusesAndWhatLenientReadingTakes) {
  const Case cases[] = {
      {"length", kLength, "1.5e-5", ERROR_NOT_HANDLED, "1.5e-05 unit 8"},
      {"length", kLength, "2.3E+2px", ERROR_NOT_HANDLED, "230 unit 3"},
      {"length", kLength, "+5mm", ERROR_NOT_HANDLED, "5 unit 7"},
      {"length", kLength, "5.", ERROR_NOT_HANDLED, "5 unit 8"},
      {"length", kLength, "1e2%", ERROR_NOT_HANDLED, "100 unit 8 %"},
      {"length: both", kLength, ".5em", SUCCESS, "0.5 unit 1"},
      {"opacity", kPlainNumber, "5e-1", ERROR_BAD_VALUE, ""},
      {"opacity", kPlainNumber, "+.5", ERROR_BAD_VALUE, ""},
      {"number or percentage", kNumberPercent, "+50%", ERROR_BAD_VALUE, "50 %"},
      {"angle", kAngle, "1e2deg", ERROR_BAD_VALUE, "100 unit 0"},
      {"angle", kAngle, "+1.5rad", ERROR_BAD_VALUE, "1.5 unit 2"},
      {"viewBox", kViewBox, "0 0 1e2 5E1", ERROR_BAD_VALUE, "0 0 100 50"},
      {"viewBox", kViewBox, "-1-2 .5.5", ERROR_BAD_VALUE, "-1 -2 0.5 0.5"},
      {"path data", kPathData, "M1E2,+5 L.5.5", ERROR_INV_PARAMETER, "M100,5 L0.5,0.5 "},
      // A repeated move stays a move segment here; the builder draws it as a line.
      {"path data", kPathData, "M1e2+3 1e1.5", ERROR_INV_PARAMETER, "M100,3 M10,0.5 "},
      {"path data: both", kPathData, "M1e2,5 L-.5-5.", SUCCESS, "M100,5 L-0.5,-5 "},
      {"rgb()", kRgb, "rgb(+5,0,1E1)", SUCCESS, "5 0 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.grammar) + " " + c.value);
    std::string strict, lenient;
    // The strict run comes first, outside the scope below, so it sees the specified grammar.
    EXPECT_EQ(c.reading(c.value, &strict), c.strict);
    {
      // The object needs a name: an unnamed temporary would end at its semicolon, before the value
      // is read.
      const FullNumberGrammar full(true);
      EXPECT_EQ(c.reading(c.value, &lenient), SUCCESS);
    }
    EXPECT_EQ(lenient, c.lenient);
    // Rows labelled "both" must also read the same value under each grammar, not merely succeed
    // twice.
    if (c.strict == SUCCESS && std::string(c.grammar).find("both") != std::string::npos) {
      EXPECT_EQ(strict, lenient);
    }
  }
}

// An exponent needs digits before and after the e, a number needs at least one digit, and only one
// sign may lead it. The unit has to follow directly, so "5 px" fails.
TEST(FullNumbers, StillRefusedByTheFullGrammar) {
  const FullNumberGrammar full(true);
  LengthValue length{};
  for (const char* value : {"1e", "e5", "1.2.3", "--1", "1e5e", "5 px", "."})
    EXPECT_NE(ParseLength(value, &length), SUCCESS) << value;
  PathSegmentList list{};
  EXPECT_EQ(ParsePathData("M1e,2", &list), ERROR_INV_PARAMETER);
  FreePathSegmentList(&list);
}

// Scopes nest, and the innermost one decides, even when it switches the grammar off. Objects are
// destroyed in reverse order, so the outer one ends last and must leave the grammar off again.
TEST(FullNumbers, TheScopeEndsWithItsObject) {
  EXPECT_FALSE(FullNumberGrammar::On());
  {
    const FullNumberGrammar full(true);
    EXPECT_TRUE(FullNumberGrammar::On());
    const FullNumberGrammar strict(false);
    EXPECT_FALSE(FullNumberGrammar::On());
  }
  EXPECT_FALSE(FullNumberGrammar::On());
}

}  // namespace
