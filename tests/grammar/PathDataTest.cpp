// Path data: segments per command and repetition, the number recogniser's splits, refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "grammar/PathData.h"
#include "grammar/Values.h"

namespace {

// A segment written compactly: the command letter it came from (upper case; lower case for
// relative), then the numbers in the order the command takes them.
std::string Describe(const PathSegment& s) {
  // std::to_string writes six decimals. Trailing zeros go first, then a bare point: 10.000000
  // becomes "10." and then "10". The point stops the trimming, so the zero of 10 survives.
  // Anything that rounds to zero at six decimals prints as zero.
  auto n = [](double v) {
    std::string t = std::to_string(v);
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
    return t;
  };
  // Adding 32 turns an ASCII capital into its small letter, the mark of a relative segment.
  auto rel = [&](char c) { return std::string(1, s.relative ? static_cast<char>(c + 32) : c); };
  switch (s.kind) {
    case kSegmentMove:
      return rel('M') + n(s.move.x) + "," + n(s.move.y);
    case kSegmentClose:
      // A close carries coordinates too: a plain "Z" prints as "Z0,0", and numbers written after
      // it show up here.
      return rel('Z') + n(s.close.x) + "," + n(s.close.y);
    case kSegmentLine:
      // A horizontal line is a line segment with keepY set. Its unused y must be zero; otherwise
      // "!y" is added and the row fails. The vertical case below does the same with x.
      if (s.line.keepY) return rel('H') + n(s.line.x) + (s.line.y != 0 ? "!y" : "");
      if (s.line.keepX) return rel('V') + n(s.line.y) + (s.line.x != 0 ? "!x" : "");
      return rel('L') + n(s.line.x) + "," + n(s.line.y);
    case kSegmentCubic:
      // A smooth curve has no first control point in the text, so that point must still be zero;
      // "!c1" reveals one that is not.
      if (s.cubic.smooth)
        return rel('S') + n(s.cubic.x2) + "," + n(s.cubic.y2) + " " + n(s.cubic.x) + "," +
               n(s.cubic.y) + (s.cubic.x1 != 0 || s.cubic.y1 != 0 ? "!c1" : "");
      return rel('C') + n(s.cubic.x1) + "," + n(s.cubic.y1) + " " + n(s.cubic.x2) + "," +
             n(s.cubic.y2) + " " + n(s.cubic.x) + "," + n(s.cubic.y);
    case kSegmentQuadratic:
      if (s.quadratic.smooth)
        return rel('T') + n(s.quadratic.x) + "," + n(s.quadratic.y) +
               (s.quadratic.x1 != 0 || s.quadratic.y1 != 0 ? "!c1" : "");
      return rel('Q') + n(s.quadratic.x1) + "," + n(s.quadratic.y1) + " " + n(s.quadratic.x) + "," +
             n(s.quadratic.y);
    case kSegmentArc:
      // The two flags are printed side by side, so "01" means a small arc with sweep on.
      return rel('A') + n(s.arc.rx) + "," + n(s.arc.ry) + " " + n(s.arc.rotation) + " " +
             std::to_string(s.arc.largeArc) + std::to_string(s.arc.sweep) + " " + n(s.arc.x) + "," +
             n(s.arc.y);
  }
  // A kind without a case gives a text that no row expects.
  return "?";
}

struct Parsed {
  std::int32_t rc;
  std::vector<std::string> segments;
};

Parsed Parse(const char* value) {
  PathSegmentList list{0, nullptr};
  Parsed out{ParsePathData(value, &list), {}};
  // The segments are turned into text before the list is released, so the result owns all it
  // holds. After an error this still yields the segments made before it.
  for (std::int32_t i = 0; i < list.count; ++i) out.segments.push_back(Describe(list.segments[i]));
  FreePathSegmentList(&list);
  return out;
}

using Segments = std::vector<std::string>;

// Numbers beyond what a command takes start another segment of the same command: twelve numbers
// after C give two cubics, and a repeated move stays a move. Nothing forces a path to begin with a
// move, as "z" and "H 10 20" show.
TEST(PathData, CommandsAndImplicitRepetition) {
  struct Case {
    const char* value;
    Segments segments;
  } cases[] = {
      {"M 10 20 L 30 40", {"M10,20", "L30,40"}},
      {"m10,20 l5,5", {"m10,20", "l5,5"}},
      {"M0 0 L10 0 L10 10 Z", {"M0,0", "L10,0", "L10,10", "Z0,0"}},
      // A close in the middle ends its subpath too, so a relative move after it starts from
      // the subpath's start rather than from its last point.
      {"M0 0 L10 0 Z M20 20 L30 30", {"M0,0", "L10,0", "Z0,0", "M20,20", "L30,30"}},
      {"m0 0 l10 0 l0 10z m5 5 l1 1z", {"m0,0", "l10,0", "l0,10", "z0,0", "m5,5", "l1,1", "z0,0"}},
      {"z", {"z0,0"}},
      {"M0 0z", {"M0,0", "z0,0"}},
      {"M0 0 Z 1 2 3 4", {"M0,0", "Z1,2", "Z3,4"}},
      {"H 10 20", {"H10", "H20"}},
      {"M0 0 v-5 -6", {"M0,0", "v-5", "v-6"}},
      {"M 1 2 3 4", {"M1,2", "M3,4"}},
      {"C 1 2 3 4 5 6 7 8 9 10 11 12", {"C1,2 3,4 5,6", "C7,8 9,10 11,12"}},
      {"M0 0 s1 2 3 4", {"M0,0", "s1,2 3,4"}},
      {"M0 0 Q1 2 3 4 T5 6 7 8", {"M0,0", "Q1,2 3,4", "T5,6", "T7,8"}},
      {"A 25 25 -30 0 1 50 -25", {"A25,25 -30 01 50,-25"}},
      {"M0 0 A 1 1 0 2.5 0 5 5", {"M0,0", "A1,1 0 10 5,5"}},  // any non-zero flag is 1
      {"M0,0L1,1,2,2", {"M0,0", "L1,1", "L2,2"}},
      {"M 10", {"M10,0"}},  // an unfinished segment is kept as far as it goes
      {"", {}},
      // The characters of "&#xD;" left in an attribute value are skipped.
      {"M0 0&#xD;L1 1", {"M0,0", "L1,1"}},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.value);
    EXPECT_EQ(p.rc, SUCCESS) << c.value;
    EXPECT_EQ(p.segments, c.segments) << c.value;
  }
}

// A number ends where the next character cannot continue it. In "10-20" the minus starts a second
// number, in "1e-5" it belongs to the exponent, and in "0.5.5" the second point starts 0.5.
TEST(PathData, NumberRecogniserSplits) {
  struct Case {
    const char* value;
    Segments segments;
  } cases[] = {
      {"M10-20", {"M10,-20"}},     {"M.5.5", {"M0.5,0.5"}}, {"M0.5.5", {"M0.5,0.5"}},
      {"M-.5-.5", {"M-0.5,-0.5"}}, {"M1e2 0", {"M100,0"}},  {"M1e-5 1e+1", {"M0.00001,10"}},
      {"M3. 4.", {"M3,4"}},        {"M1.-5", {"M1,-5"}},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.value);
    EXPECT_EQ(p.rc, SUCCESS) << c.value;
    EXPECT_EQ(p.segments, c.segments) << c.value;
  }
}

// The 31st character is the digit 1: "0.", 28 zeros and the 1 give 1e-29, and the 999 is dropped.
// The y of 1 shows that those digits are skipped and do not start the next number.
TEST(PathData, OnlyTheFirst31CharactersOfANumberAreRead) {
  PathSegmentList list{0, nullptr};
  ASSERT_EQ(ParsePathData("M0.00000000000000000000000000001999 1", &list), SUCCESS);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.segments[0].move.x, 1e-29);
  EXPECT_EQ(list.segments[0].move.y, 1);
  FreePathSegmentList(&list);
}

// A flag written as 0 or 1 takes a single character. "105 5" is therefore large arc 1, sweep 0 and
// the point 5,5, and in "1 0.5 5" the sweep is 0 and x is .5. The 2.5 in the repetition test, by
// contrast, is read whole as one flag.
TEST(PathData, ArcFlagsWithoutSeparators) {
  struct Case {
    const char* value;
    Segments segments;
  } cases[] = {
      {"a1 1 0 01 5 5", {"a1,1 0 01 5,5"}},
      {"a1 1 0 105 5", {"a1,1 0 10 5,5"}},
      {"M0 0a1,1,0,1,1,2,2 1 1 0 00-3-3", {"M0,0", "a1,1 0 11 2,2", "a1,1 0 00 -3,-3"}},
      {"A10 10 0 1 0.5 5", {"A10,10 0 10 0.5,5"}},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.value);
    EXPECT_EQ(p.rc, SUCCESS) << c.value;
    EXPECT_EQ(p.segments, c.segments) << c.value;
  }
}

// After an exponent a minus does not start a new number, so "1e-5-3" is refused although "10-20"
// splits. A sign or point without digits is refused too, even at the end of otherwise complete
// data, as in "M1 2 -".
TEST(PathData, Refusals) {
  struct Case {
    const char* value;
    Segments kept;  // the segments made before the error stay
  } cases[] = {
      {"M1E2 0", {"M1,0"}},  // the 1 before the E is read
      {"M+5 0", {}},
      {"10 20", {}},
      {"M0 0 L1e-5-3 1", {"M0,0"}},
      {"M1e 2", {}},
      {"M1e--2 0", {}},
      {"M1e2e3 0", {}},
      {"M--1 0", {}},
      {"M.-1 0", {}},
      {"M-L", {}},
      {"M.L", {}},
      {"M. 5", {}},
      {"M0 0 &5", {"M0,0"}},
      {"M0 0 X 1", {"M0,0"}},
      {"M0 0 L1 1 B", {"M0,0", "L1,1"}},
      {"M1 2 -", {"M1,2"}},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.value);
    EXPECT_EQ(p.rc, ERROR_INV_PARAMETER) << c.value;
    EXPECT_EQ(p.segments, c.kept) << c.value;
  }
  // A null value and a null list give the same code as malformed data.
  PathSegmentList list{0, nullptr};
  EXPECT_EQ(ParsePathData(nullptr, &list), ERROR_INV_PARAMETER);
  EXPECT_EQ(ParsePathData("M0 0", nullptr), ERROR_INV_PARAMETER);
}

TEST(PathData, GrowthKeepsSegmentsAndFailureKeepsThem) {
  std::string value = "M0 0";
  // The move takes index 0, so index i holds the line to i,-i. The opposite signs would reveal
  // swapped coordinates.
  for (int i = 1; i <= 60; ++i) value += " L" + std::to_string(i) + " " + std::to_string(-i);
  Parsed p = Parse(value.c_str());
  ASSERT_EQ(p.rc, SUCCESS);
  // Fatal, because the next checks index up to 60.
  ASSERT_EQ(p.segments.size(), 61u);
  EXPECT_EQ(p.segments[15], "L15,-15");
  EXPECT_EQ(p.segments[60], "L60,-60");

  // 15 fit the first array; the 16th needs the first growth, which fails.
  PathSegmentList list{0, nullptr};
  // The first allocation of the parse makes the array and the second enlarges it, so this lets the
  // start succeed and fails the growth.
  ImagingKernel::FailNthAllocation(2);
  EXPECT_EQ(ParsePathData(value.c_str(), &list), ERROR_NO_MEMORY);
  // Disarmed at once, so no later allocation is affected.
  ImagingKernel::FailNthAllocation(0);
  // The move and the lines L1 to L14 make 15, which puts L14 at index 14. They survive the failed
  // growth and still have to be released by the caller.
  EXPECT_EQ(list.count, 15);
  EXPECT_EQ(Describe(list.segments[14]), "L14,-14");
  FreePathSegmentList(&list);
}

// Lenient reading reads path data as browsers do: pairs after a move are lines, and the data
// ends before a segment that lacks numbers or a number after a close, keeping what came before.
// The offset names where it stopped. Without the scope the same data reads as before.
TEST(PathData, BrowserRulesUnderLenientReading) {
  struct Case {
    const char* value;
    std::int32_t rc;
    Segments segments;
    std::int64_t stop;  // PathDataStopOffset
    Segments strict;    // the same data without the lenient scope (always SUCCESS here)
  } cases[] = {
      {"M10 10 90 10 90 90z",
       SUCCESS,
       {"M10,10", "L90,10", "L90,90", "z0,0"},
       -1,
       {"M10,10", "M90,10", "M90,90", "z0,0"}},
      {"m10 10 5 0 0 5", SUCCESS, {"m10,10", "l5,0", "l0,5"}, -1, {"m10,10", "m5,0", "m0,5"}},
      {"M0 0 1 1 M5 5 6 6",
       SUCCESS,
       {"M0,0", "L1,1", "M5,5", "L6,6"},
       -1,
       {"M0,0", "M1,1", "M5,5", "M6,6"}},
      {"M10 10 L90", ERROR_INV_PARAMETER, {"M10,10"}, 7, {"M10,10", "L90,0"}},
      {"M10 10 L20 20 30",
       ERROR_INV_PARAMETER,
       {"M10,10", "L20,20"},
       14,
       {"M10,10", "L20,20", "L30,0"}},
      {"M0 0 A 5 5 0 1", ERROR_INV_PARAMETER, {"M0,0"}, 5, {"M0,0", "A5,5 0 10 0,0"}},
      {"M0 0 C1 1 2 2 3 3 4 4",
       ERROR_INV_PARAMETER,
       {"M0,0", "C1,1 2,2 3,3"},
       18,
       {"M0,0", "C1,1 2,2 3,3", "C4,4 0,0 0,0"}},
      {"M0 0 L10 Z", ERROR_INV_PARAMETER, {"M0,0"}, 5, {"M0,0", "L10,0", "Z0,0"}},
      {"M 10", ERROR_INV_PARAMETER, {}, 0, {"M10,0"}},
      {"M0 0 Z 1 2", ERROR_INV_PARAMETER, {"M0,0", "Z0,0"}, 7, {"M0,0", "Z1,2"}},
      {"M0 0 H10 V10 Z",
       SUCCESS,
       {"M0,0", "H10", "V10", "Z0,0"},
       -1,
       {"M0,0", "H10", "V10", "Z0,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    {
      const LenientValueGrammar lenient(true);
      Parsed p = Parse(c.value);
      EXPECT_EQ(p.rc, c.rc);
      EXPECT_EQ(p.segments, c.segments);
      EXPECT_EQ(PathDataStopOffset(c.value), c.stop);
    }
    Parsed strict = Parse(c.value);
    EXPECT_EQ(strict.rc, SUCCESS);
    EXPECT_EQ(strict.segments, c.strict);
    EXPECT_EQ(PathDataStopOffset(c.value), -1);
  }
}

// A syntax error stops at its character; with the full number grammar too, the stop is where
// the full grammar stops.
TEST(PathData, StopOffsetOfASyntaxError) {
  const LenientValueGrammar lenient(true);
  EXPECT_EQ(PathDataStopOffset("M0 0 L10 10 K5"), 12);
  EXPECT_EQ(PathDataStopOffset("M0 0 L1 1 L2 x"), 10);  // the incomplete L2 is dropped too
  EXPECT_EQ(PathDataStopOffset("M+5 0 L1 1"), 1);
  const FullNumberGrammar full(true);
  EXPECT_EQ(PathDataStopOffset("M+5 0 L1 1"), -1);
  EXPECT_EQ(PathDataStopOffset(nullptr), -1);
}

}  // namespace
