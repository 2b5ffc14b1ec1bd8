// Filter effects under full drawing: how a filter element's units resolve into the record the
// kernel keeps, and what is reported when a filter cannot be drawn.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Filters.h"
#include "WholeLoad.h"

namespace {

namespace vk = VectorKernel;
using svgtest::LoadedDocument;

// Loads small SVG documents with full drawing on and checks the filter records read back from the
// kernel, together with the warnings raised during the load. LenientFull puts a Warnings object
// behind the diagnostics callback, KeepWarning appends to it while the LoadedDocument is
// constructed, and the test then looks at both. The object is declared ahead of the document, so
// it outlives it. The table-driven suites join a case struct, a TEST_P body and an array of cases;
// a case supplies markup that is pasted into a document, and the numbers expected in the record.
// Filters are fetched by number, counted from 1.
struct Warnings {
  std::vector<std::string> reasons;
};

// The context is the pointer that LenientFull stored in diagnosticsContext, which is why the cast
// back to Warnings holds. Pairing this callback with a context of another type would break it.
void FLT_CALL KeepWarning(void* context, const Diagnostic* d) {
  // Other severities are dropped, so an empty list means that no warning came, not that nothing
  // was reported. The null check is needed because building a std::string from a null pointer is
  // undefined.
  if (d->severity == kDiagnosticWarning && d->reason)
    static_cast<Warnings*>(context)->reasons.push_back(d->reason);
}

// The options hold just the address of the caller's Warnings, so that object has to live for as
// long as a load may report to it. The braces zero the members that are not set here.
FilterOptions LenientFull(Warnings* warnings) {
  FilterOptions o{};
  // Under these two flags the refusal tests expect a load to end in SUCCESS even though a filter
  // in it cannot be drawn; the problem is then visible only as a warning.
  o.flags = kOptionFullDrawing | kOptionLenient;
  o.diagnostics = &KeepWarning;
  o.diagnosticsContext = warnings;
  return o;
}

// A rect at (10, 20), 100 by 50, in a 200 by 200 root, drawn through filter `f` of `defs`.
std::string FilteredRect(const std::string& defs) {
  // The raw string uses the delimiter ~ because the text contains url(#f)", and its )" would end a
  // plain raw string too early.
  return svgtest::SvgDocument(
      defs + R"~(<rect x="10" y="20" width="100" height="50" fill="red" filter="url(#f)"/>)~",
      R"(width="200" height="200")");
}

// The markup in defs has to define a filter with the id f, since FilteredRect refers to that id,
// and f must resolve to a single blur, since the test reads the first primitive as one.
struct UnitsCase {
  const char* name;
  const char* defs;
  double x, y, width, height;  // the region in user space
  // Deviations after primitiveUnits has been applied. With objectBoundingBox the horizontal one is
  // a fraction of the box's width and the vertical one of its height: "0.1 0.2" on the 100 by 50
  // box gives 0.1 * 100 = 10 and 0.2 * 50 = 10. One written number serves both axes.
  double deviationX, deviationY;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// UnitsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const UnitsCase& c, std::ostream* os) { *os << c.name; }

class FilterUnits : public testing::TestWithParam<UnitsCase> {};

// Traces of two cases: without attributes the region starts a tenth of the box before its corner,
// x = 10 - 10 = 0 and y = 20 - 5 = 15, and is 1.2 times its size, 120 by 60. With userSpaceOnUse
// the same defaults refer to the 200 by 200 viewport, hence -20, -20, 240, 240.
TEST_P(FilterUnits, ResolveIntoUserSpace) {
  const UnitsCase& c = GetParam();
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(FilteredRect(c.defs), true, &options);
  ASSERT_EQ(doc.result(), SUCCESS);
  vk::FilterRecord record{};
  // Some cases define two or three filter elements linked by href, yet record 1 is the one for the
  // rect's filter f, with the values it inherits already folded in.
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  EXPECT_NEAR(record.x, c.x, 1e-9);
  EXPECT_NEAR(record.y, c.y, 1e-9);
  EXPECT_NEAR(record.width, c.width, 1e-9);
  EXPECT_NEAR(record.height, c.height, 1e-9);
  // These stop the test before the blur fields are read from a primitive that is absent or of
  // another kind. The count of 1 also shows that a filter with primitives of its own does not add
  // those of its href.
  ASSERT_EQ(record.primitiveCount, 1);
  ASSERT_EQ(record.primitives[0].kind, vk::kFilterGaussianBlur);
  EXPECT_NEAR(record.primitives[0].blur.deviationX, c.deviationX, 1e-9);
  EXPECT_NEAR(record.primitives[0].blur.deviationY, c.deviationY, 1e-9);
  EXPECT_TRUE(warnings.reasons.empty());
}

// The box is (10, 20) to (110, 70); the viewport 200 by 200.
const UnitsCase kUnitsCases[] = {
    {"DefaultsAreTenPercentAroundTheBox",
     R"(<filter id="f"><feGaussianBlur stdDeviation="3 4"/></filter>)", 0, 15, 120, 60, 3, 4},
    {"BoxFractionsAndPercentages",
     R"(<filter id="f" x="0.1" y="20%" width="0.5" height="200%">)"
     R"(<feGaussianBlur stdDeviation="3"/></filter>)",
     20, 30, 50, 100, 3, 3},
    {"UserSpaceRegion",
     R"(<filter id="f" filterUnits="userSpaceOnUse" x="5" y="6" width="70" height="80">)"
     R"(<feGaussianBlur stdDeviation="3"/></filter>)",
     5, 6, 70, 80, 3, 3},
    {"UserSpaceDefaultsAreTenPercentAroundTheViewport",
     R"(<filter id="f" filterUnits="userSpaceOnUse"><feGaussianBlur stdDeviation="3"/></filter>)",
     -20, -20, 240, 240, 3, 3},
    {"UserSpacePercentagesOfTheViewport",
     R"(<filter id="f" filterUnits="userSpaceOnUse" x="10%" y="0" width="50%" height="25%">)"
     R"(<feGaussianBlur stdDeviation="3"/></filter>)",
     20, 0, 100, 50, 3, 3},
    {"BoxPrimitiveUnitsScaleLengthsByTheBox",
     R"(<filter id="f" primitiveUnits="objectBoundingBox">)"
     R"(<feGaussianBlur stdDeviation="0.1 0.2"/></filter>)",
     0, 15, 120, 60, 10, 10},
    {"HrefLendsRegionAndPrimitives",
     R"(<filter id="g" filterUnits="userSpaceOnUse" x="1" y="2" width="30" height="40">)"
     R"(<feGaussianBlur stdDeviation="5"/></filter><filter id="f" href="#g" width="60"/>)",
     1, 2, 60, 40, 5, 5},
    {"XlinkHrefChainsAreFollowed",
     R"(<filter id="h" primitiveUnits="objectBoundingBox"><feGaussianBlur stdDeviation="0.5"/>)"
     R"(</filter><filter id="g" xlink:href="#h" y="0"/><filter id="f" xlink:href="#g"/>)",
     0, 20, 120, 60, 50, 25},
    {"OwnPrimitivesWinOverTheHrefs",
     R"(<filter id="g"><feGaussianBlur stdDeviation="9"/></filter>)"
     R"(<filter id="f" href="#g"><feGaussianBlur stdDeviation="2"/></filter>)",
     0, 15, 120, 60, 2, 2},
};

// The prefix makes the suite run as Cases/FilterUnits, so it does not collide with the plain TEST
// cases below, which use the bare suite name FilterUnits and no parameter.
INSTANTIATE_TEST_SUITE_P(Cases, FilterUnits, testing::ValuesIn(kUnitsCases),
                         [](const testing::TestParamInfo<UnitsCase>& each) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // requires the names to be unique within the suite, so a new case's
                           // name must follow that.
                           return std::string(each.param.name);
                         });

// The subregion is placed relative to the box: x = 10 + 0.5 * 100 = 60, and the width of 25% is
// 0.25 * 100 = 25.
TEST(FilterUnits, BoxPrimitiveSubregionsAreFractionsOfTheBox) {
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(FilteredRect(R"(<filter id="f" primitiveUnits="objectBoundingBox">)"
                                  R"(<feFlood x="0.5" width="25%"/></filter>)"),
                     true, &options);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  const vk::FilterPrimitive& p = record.primitives[0];
  // An exact match, so the flags for y and height have to be clear: they were not written on the
  // feFlood, and the flags are what tells a written attribute from an absent one.
  EXPECT_EQ(p.subregionFlags, vk::kFilterSubregionX | vk::kFilterSubregionWidth);
  EXPECT_NEAR(p.x, 60, 1e-9);
  EXPECT_NEAR(p.width, 25, 1e-9);
}

// Result names turn into numbers in the order in which they first appear: a becomes 1 and b
// becomes 2. Inputs then refer to these numbers, or to constants for the keywords and for the
// previous result.
TEST(FilterUnits, ResultNamesBecomeSlots) {
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(
      FilteredRect(R"(<filter id="f"><feFlood result="a"/><feOffset in="SourceAlpha" result="b"/>)"
                   R"(<feComposite in="a" in2="b"/><feOffset in="nowhere" result="a"/></filter>)"),
      true, &options);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  // Asserted before the four primitives are indexed below.
  ASSERT_EQ(record.primitiveCount, 4);
  EXPECT_EQ(record.primitives[0].result, 1);
  EXPECT_EQ(record.primitives[1].in, vk::kFilterInSourceAlpha);
  EXPECT_EQ(record.primitives[1].result, 2);
  EXPECT_EQ(record.primitives[2].in, 1);
  EXPECT_EQ(record.primitives[2].in2, 2);
  // The feComposite has no result attribute; 0 stands for that, so real slots start at 1.
  EXPECT_EQ(record.primitives[2].result, 0);
  EXPECT_EQ(record.primitives[3].in, vk::kFilterInPrevious);  // a name no result has
  EXPECT_EQ(record.primitives[3].result, 1);                  // a name used again, its slot
}

// A filter reference that cannot be honoured. There are two outcomes: if the reference leads to no
// filter element, the rect is drawn as though it had none; if it leads to a filter element that
// cannot work, the rect is not drawn at all.
struct RefusalCase {
  const char* name;
  const char* defs;
  // The whole value of the filter attribute, kept apart from defs because a case may name an id
  // that does not exist or that belongs to something other than a filter.
  const char* filterValue;
  const char* reason;  // a part of the warning
  bool drawn;          // whether the rect is drawn (without a filter)
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FilterRefusals : public testing::TestWithParam<RefusalCase> {};

// The same rect is placed twice in the document, so a warning raised per use rather than per
// filter would be counted twice and fail the test.
TEST_P(FilterRefusals, AreReportedOnce) {
  const RefusalCase& c = GetParam();
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  // Two elements name the filter: one warning.
  const std::string rect = std::string(R"(<rect x="10" y="20" width="100" height="50" filter=")") +
                           c.filterValue + "\"/>";
  LoadedDocument doc(
      svgtest::SvgDocument(std::string(c.defs) + rect + rect, R"(width="200" height="200")"), true,
      &options);
  ASSERT_EQ(doc.result(), SUCCESS);
  std::int32_t count = 0;
  // Matches are counted by substring instead of taking the size of the list, so an unrelated
  // warning does not change the result; if the count is wrong, the whole list is printed.
  for (const std::string& reason : warnings.reasons)
    if (reason.find(c.reason) != std::string::npos) ++count;
  EXPECT_EQ(count, 1) << testing::PrintToString(warnings.reasons);
  std::int32_t filters = 0;
  ASSERT_EQ(vk::GetFilterCount(doc.document(), &filters), SUCCESS);
  // Tests for more than zero, not for a fixed number, so it does not matter whether the two rects
  // share one empty record or have one each.
  EXPECT_EQ(filters > 0, !c.drawn);  // what draws nothing is an empty filter record
}

// In the first two rows the reference finds no filter: one id is undefined, the other is a rect.
// In the rest the filter exists but cannot run: stdDeviation takes one or two numbers, not three;
// a light has to sit inside a lighting primitive; a region of width 0 holds nothing; and a filter
// without primitives has no result.
const RefusalCase kRefusalCases[] = {
    {"MissingFilter", "", "url(#none)", "names no filter element", true},
    {"ReferenceToAnotherElement", R"(<rect id="r" width="1" height="1"/>)", "url(#r)",
     "names no filter element", true},
    {"MalformedPrimitive", R"(<filter id="f"><feGaussianBlur stdDeviation="1 2 3"/></filter>)",
     "url(#f)", "malformed filter primitive", false},
    {"LightOutsideItsPrimitive", R"(<filter id="f"><fePointLight/></filter>)", "url(#f)",
     "malformed filter primitive", false},
    {"ZeroWidthRegion", R"(<filter id="f" width="0"><feFlood/></filter>)", "url(#f)",
     "region of zero size", false},
    {"NoPrimitives", R"(<filter id="f"/>)", "url(#f)", "without primitives", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterRefusals, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& each) {
                           return std::string(each.param.name);
                         });

// The counterpart of the refusals: without it, a load that warned about sound filters too could
// still pass the cases above.
TEST(FilterRefusals, AGoodFilterWarnsOfNothing) {
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(FilteredRect(R"(<filter id="f"><feGaussianBlur stdDeviation="2"/></filter>)"),
                     true, &options);
  EXPECT_TRUE(warnings.reasons.empty()) << testing::PrintToString(warnings.reasons);
}

// The flat fill and stroke a filter record carries. Colours are written as the kernel keeps them,
// with red in the lowest byte, so #3080ff is expected as 0xFF8030.
struct PaintCase {
  const char* name;
  // Pasted into the rect's tag beside width, height and filter, so it must not repeat one of
  // those: a duplicate attribute is not well-formed XML.
  const char* paint;  // attributes of the rect
  std::uint32_t fill;
  double fillOpacity;
  std::uint32_t stroke;
  double strokeOpacity;
};

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

class FilterFlatPaints : public testing::TestWithParam<PaintCase> {};

TEST_P(FilterFlatPaints, AreTheElementsFillAndStroke) {
  const PaintCase& c = GetParam();
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  // The color is set on the surrounding g and not on the rect, so the currentColor case also shows
  // that the property is inherited.
  LoadedDocument doc(
      svgtest::SvgDocument(std::string(R"~(<filter id="f"><feFlood/></filter>)~") +
                               "<g color=\"#00ff00\"><rect width=\"10\" height=\"10\" " + c.paint +
                               R"~( filter="url(#f)"/></g>)~",
                           R"(width="20" height="20")"),
      true, &options);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  // A paint of opacity 0 shows nothing, so its colour is left unchecked; the 0 in such rows is a
  // filler. The stroke is treated in the same way below.
  if (c.fillOpacity > 0) {
    EXPECT_EQ(record.fillPaint.colour, c.fill);
  }
  EXPECT_NEAR(record.fillPaint.opacity, c.fillOpacity, 1e-6);
  if (c.strokeOpacity > 0) {
    EXPECT_EQ(record.strokePaint.colour, c.stroke);
  }
  EXPECT_NEAR(record.strokePaint.opacity, c.strokeOpacity, 1e-6);
}

// In the last row neither reference finds a paint server. The fill then falls back to the colour
// written after it, #ff0000, kept as 0x0000FF; the stroke has no fallback and comes out
// transparent.
const PaintCase kPaintCases[] = {
    {"DefaultsAreBlackFillAndNoStroke", "", 0x000000, 1, 0, 0},
    {"ColoursWithTheirOpacities",
     R"(fill="#3080ff" fill-opacity="0.5" stroke="#102030" stroke-opacity="0.25")", 0xFF8030, 0.5,
     0x302010, 0.25},
    {"CurrentColor", R"(fill="currentColor" stroke="currentColor")", 0x00FF00, 1, 0x00FF00, 1},
    {"NoneIsTransparent", R"(fill="none")", 0, 0, 0, 0},
    {"PaintServersGiveTheirFallback", R"~(fill="url(#nowhere) #ff0000" stroke="url(#nowhere)")~",
     0x0000FF, 1, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterFlatPaints, testing::ValuesIn(kPaintCases),
                         [](const testing::TestParamInfo<PaintCase>& each) {
                           return std::string(each.param.name);
                         });

// Filter functions: each becomes its primitive, in order, in the default region around the box.
struct FunctionCase {
  const char* name;
  const char* filter;  // the filter property of the rect
  // Room for three, the longest list in the table. Rows with fewer leave the rest zeroed, and
  // these are not compared.
  struct Primitive {
    std::int32_t kind;
    double numbers[4];  // as FunctionNumbers gives them
  } primitives[3];
  // Has to equal the number of entries given in primitives and may not exceed three, since the
  // test loops up to it.
  std::int32_t count;
};

// Four numbers that tell a primitive of a function apart: blur its deviations; drop-shadow its
// offsets, deviation and opacity; a colour matrix its type and three values (hue rotate its
// angle); a transfer the red function's type and its slope and intercept (or table), and the
// alpha function's type.
std::vector<double> FunctionNumbers(const vk::FilterPrimitive& p) {
  // The numbers picked from a matrix are its entries 0, 1 and 6. With five entries to a row these
  // are red from red, red from green and green from green, enough to tell grayscale, sepia and
  // saturate apart.
  switch (p.kind) {
    case vk::kFilterGaussianBlur:
      return {p.blur.deviationX, p.blur.deviationY, 0, 0};
    case vk::kFilterDropShadow:
      return {p.dropShadow.dx, p.dropShadow.dy, p.dropShadow.deviationX,
              p.dropShadow.flood.opacity};
    case vk::kFilterColorMatrix:
      return {static_cast<double>(p.colorMatrix.type), p.colorMatrix.values[0],
              p.colorMatrix.values[1], p.colorMatrix.values[6]};
    case vk::kFilterComponentTransfer: {
      const vk::FilterTransferFunction& r = p.transfer.r;
      // A transfer function uses either its table or its slope and intercept, so the type decides
      // which pair is read: invert(25%) gives the table 0.25, 0.75, while contrast(2) gives slope
      // 2 and intercept -0.5.
      const bool table = r.type == vk::kTransferTable;
      const double first = table ? r.tableValues[0] : r.slope;
      const double second = table ? r.tableValues[1] : r.intercept;
      // Has to come before the general return: opacity leaves red as identity, so the red numbers
      // would say nothing, and its amount would go unchecked.
      if (p.transfer.a.type == vk::kTransferTable)  // opacity: the alpha's table
        return {static_cast<double>(r.type), p.transfer.a.tableValues[0],
                p.transfer.a.tableValues[1], static_cast<double>(p.transfer.a.type)};
      return {static_cast<double>(r.type), first, second, static_cast<double>(p.transfer.a.type)};
    }
    default:
      // An unexpected kind gives an empty list, which fails the size check in the test instead of
      // being compared as zeros.
      return {};
  }
}

void PrintTo(const FunctionCase& c, std::ostream* os) { *os << c.name; }

class FilterFunctions : public testing::TestWithParam<FunctionCase> {};

// The functions stand directly in the rect's filter property, with no filter element in the
// document, and still yield record 1 with the region a bare filter element would get: 0, 15, 120,
// 60.
TEST_P(FilterFunctions, BecomeTheirPrimitives) {
  const FunctionCase& c = GetParam();
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  // The color is there for drop shadows that name none. The compared numbers hold only the
  // shadow's opacity; its colour is checked in a separate test further down.
  LoadedDocument doc(svgtest::SvgDocument(std::string(R"(<rect x="10" y="20" width="100" )") +
                                              R"(height="50" fill="red" color="#0000ff" filter=")" +
                                              c.filter + "\"/>",
                                          R"(width="200" height="200")"),
                     true, &options);
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_TRUE(warnings.reasons.empty()) << testing::PrintToString(warnings.reasons);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  EXPECT_NEAR(record.x, 0, 1e-9);
  EXPECT_NEAR(record.y, 15, 1e-9);
  EXPECT_NEAR(record.width, 120, 1e-9);
  EXPECT_NEAR(record.height, 60, 1e-9);
  ASSERT_EQ(record.primitiveCount, c.count);
  for (std::int32_t i = 0; i < c.count; ++i) {
    const vk::FilterPrimitive& p = record.primitives[i];
    EXPECT_EQ(p.kind, c.primitives[i].kind) << i;
    // Filter functions work in sRGB, unlike the primitives of a filter element, which start with
    // linearRGB as the style sheet cases show.
    EXPECT_EQ(p.colorInterpolation, vk::kFilterSRGB) << i;
    // Holds for the first primitive as well, so a list is a plain chain in which one function
    // feeds the next.
    EXPECT_EQ(p.in, vk::kFilterInPrevious) << i;
    const std::vector<double> numbers = FunctionNumbers(p);
    ASSERT_EQ(numbers.size(), 4u) << i;
    for (std::size_t n = 0; n < 4; ++n)
      EXPECT_NEAR(numbers[n], c.primitives[i].numbers[n], 1e-6) << i << " " << n;
  }
}

// These must stay compile-time constants: they go into a braced array of doubles, where a run-time
// integer would be a narrowing conversion and not compile.
constexpr std::int32_t kMatrix = vk::kColorMatrixMatrix;
constexpr std::int32_t kTable = vk::kTransferTable;
constexpr std::int32_t kLinear = vk::kTransferLinear;
constexpr std::int32_t kIdentity = vk::kTransferIdentity;

// Amounts blend between no effect and the full one: grayscale(0.5) has 0.2126 + 0.7874 * 0.5 =
// 0.6063 as its first entry. Grayscale stops at 1, so 3 equals 100%, while saturate goes on beyond
// it. The intercept of contrast is 0.5 - 0.5 * 2 = -0.5, 0.25in is 0.25 * 96 = 24 pixels, and
// 0.5turn is 180 degrees. The last row also mixes upper and lower case and doubles a space.
const FunctionCase kFunctionCases[] = {
    {"BlurInPixels", "blur(3px)", {{vk::kFilterGaussianBlur, {3, 3, 0, 0}}}, 1},
    {"BlurInOtherUnits", "blur(0.25in)", {{vk::kFilterGaussianBlur, {24, 24, 0, 0}}}, 1},
    {"EmptyBlurIsZero", "blur()", {{vk::kFilterGaussianBlur, {0, 0, 0, 0}}}, 1},
    {"GrayscaleFull",
     "grayscale(100%)",
     {{vk::kFilterColorMatrix, {kMatrix, 0.2126, 0.7152, 0.7152}}},
     1},
    {"GrayscaleHalf",
     "grayscale(0.5)",
     {{vk::kFilterColorMatrix,
       {kMatrix, 0.2126 + 0.7874 * 0.5, 0.7152 * 0.5, 0.7152 + 0.2848 * 0.5}}},
     1},
    {"GrayscaleAboveOneIsOne",
     "grayscale(3)",
     {{vk::kFilterColorMatrix, {kMatrix, 0.2126, 0.7152, 0.7152}}},
     1},
    {"SepiaFull", "sepia()", {{vk::kFilterColorMatrix, {kMatrix, 0.393, 0.769, 0.686}}}, 1},
    {"SaturateAboveOne",
     "saturate(200%)",
     {{vk::kFilterColorMatrix,
       {kMatrix, 0.2126 + 0.7874 * 2, 0.7152 - 0.7152 * 2, 0.7152 + 0.2848 * 2}}},
     1},
    {"HueRotateDegrees", "hue-rotate(90deg)", {{vk::kFilterColorMatrix, {2, 90, 0, 0}}}, 1},
    {"HueRotateTurns", "hue-rotate(0.5turn)", {{vk::kFilterColorMatrix, {2, 180, 0, 0}}}, 1},
    {"HueRotateZero", "hue-rotate(0)", {{vk::kFilterColorMatrix, {2, 0, 0, 0}}}, 1},
    {"Invert", "invert(25%)", {{vk::kFilterComponentTransfer, {kTable, 0.25, 0.75, kIdentity}}}, 1},
    {"Opacity", "opacity(0.4)", {{vk::kFilterComponentTransfer, {kIdentity, 0, 0.4, kTable}}}, 1},
    {"Brightness",
     "brightness(150%)",
     {{vk::kFilterComponentTransfer, {kLinear, 1.5, 0, kIdentity}}},
     1},
    {"Contrast", "contrast(2)", {{vk::kFilterComponentTransfer, {kLinear, 2, -0.5, kIdentity}}}, 1},
    {"DropShadowDefaultsToSharpCurrentColor",
     "drop-shadow(4px 5px)",
     {{vk::kFilterDropShadow, {4, 5, 0, 1}}},
     1},
    {"DropShadowColourFirst",
     "drop-shadow(rgba(0, 0, 0, 0.5) -2px 3px 4px)",
     {{vk::kFilterDropShadow, {-2, 3, 4, 0.5}}},
     1},
    {"DropShadowColourLast",
     "drop-shadow(1px 2px 3px #00ff0080)",
     {{vk::kFilterDropShadow, {1, 2, 3, 128.0 / 255}}},
     1},
    {"ListInOrder",
     "sepia(1) blur(2px)  Hue-Rotate(45deg)",
     {{vk::kFilterColorMatrix, {kMatrix, 0.393, 0.769, 0.686}},
      {vk::kFilterGaussianBlur, {2, 2, 0, 0}},
      {vk::kFilterColorMatrix, {2, 45, 0, 0}}},
     3},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterFunctions, testing::ValuesIn(kFunctionCases),
                         [](const testing::TestParamInfo<FunctionCase>& each) {
                           return std::string(each.param.name);
                         });

// The two rects get a record each, numbered in document order. The first shadow names no colour
// and takes the inherited green; the second keeps its own #ff8000, stored as 0x0080FF.
TEST(FilterFunctions, DropShadowColoursAreTheirOwnOrTheElementsColor) {
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(
      svgtest::SvgDocument(R"(<g color="#00ff00"><rect width="10" height="10" )"
                           R"~(filter="drop-shadow(1px 1px)"/><rect width="10" height="10" )~"
                           R"~(filter="drop-shadow(1px 1px #ff8000)"/></g>)~",
                           R"(width="20" height="20")"),
      true, &options);
  vk::FilterRecord first{}, second{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &first), SUCCESS);
  ASSERT_EQ(vk::GetFilter(doc.document(), 2, &second), SUCCESS);
  EXPECT_EQ(first.primitives[0].dropShadow.flood.colour, 0x00FF00u);
  EXPECT_EQ(second.primitives[0].dropShadow.flood.colour, 0x0080FFu);
}

// A list that does not read draws the element without a filter, and says so.
TEST(FilterFunctions, MalformedListsAreDrawnWithoutAFilter) {
  // Reasons in order: a negative radius, an unknown function after a good one, a missing bracket,
  // a single offset, a negative amount, a percentage for a length, a length for an angle, and a
  // colour between the offsets.
  for (const char* value :
       {"blur(-1px)", "grayscale(1) swirl(2)", "blur(2px", "drop-shadow(1px)", "opacity(-0.5)",
        "blur(10%)", "hue-rotate(1px)", "drop-shadow(1px red 2px)"}) {
    // Created anew on each pass, so the single warning expected below belongs to the value being
    // tried.
    Warnings warnings;
    const FilterOptions options = LenientFull(&warnings);
    LoadedDocument doc(svgtest::SvgDocument(
                           std::string(R"(<rect width="10" height="10" filter=")") + value + "\"/>",
                           R"(width="20" height="20")"),
                       true, &options);
    ASSERT_EQ(doc.result(), SUCCESS) << value;
    std::int32_t filters = 0;
    ASSERT_EQ(vk::GetFilterCount(doc.document(), &filters), SUCCESS);
    // One bad function discards the whole list: the grayscale(1) in front of swirl(2) leaves no
    // record either.
    EXPECT_EQ(filters, 0) << value;
    ASSERT_EQ(warnings.reasons.size(), 1u) << value;
    EXPECT_NE(warnings.reasons[0].find("not understood"), std::string::npos) << value;
  }
}

// Style sheets reach the properties of the primitives: over their attributes, under their style
// attributes unless marked important.
struct SheetCase {
  const char* name;
  const char* sheet;
  // Pasted after class="a" in the feFlood, so it must not contain a class attribute of its own.
  const char* flood;  // attributes of the feFlood
  std::uint32_t colour;
  double opacity;
  std::int32_t space;  // its color-interpolation-filters
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

class FilterSheets : public testing::TestWithParam<SheetCase> {};

// The feFlood has the class a in every case, so a rule reaches it by that class, by its type, or
// by both together with its parent.
TEST_P(FilterSheets, ReachThePrimitives) {
  const SheetCase& c = GetParam();
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(
      FilteredRect(std::string("<style>") + c.sheet +
                   R"(</style><filter id="f"><feFlood class="a" )" + c.flood + "/></filter>"),
      true, &options);
  ASSERT_EQ(doc.result(), SUCCESS);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  ASSERT_EQ(record.primitiveCount, 1);
  EXPECT_EQ(record.primitives[0].flood.colour, c.colour);
  EXPECT_NEAR(record.primitives[0].flood.opacity, c.opacity, 1e-9);
  EXPECT_EQ(record.primitives[0].colorInterpolation, c.space);
}

// The third row puts the more specific rule first, so blue can win only by specificity, not by
// order. In the last row neither selector matches the feFlood, so its attribute and the default
// opacity of 1 remain. Blue is 0xFF0000 here because red is the lowest byte.
const SheetCase kSheetCases[] = {
    {"ClassRuleOverTheAttribute", ".a { flood-color: #00ff00; flood-opacity: 0.5 }",
     R"(flood-color="red")", 0x00FF00, 0.5, vk::kFilterLinearRGB},
    {"TypeRule", "feFlood { flood-color: blue; color-interpolation-filters: sRGB }", "", 0xFF0000,
     1, vk::kFilterSRGB},
    {"MoreSpecificRuleWins", "filter feFlood.a { flood-color: #0000ff } .a { flood-color: red }",
     "", 0xFF0000, 1, vk::kFilterLinearRGB},
    {"StyleAttributeOverTheSheet", ".a { flood-color: red }", R"(style="flood-color: #00ff00")",
     0x00FF00, 1, vk::kFilterLinearRGB},
    {"ImportantOverTheStyleAttribute", ".a { flood-color: #0000ff !important }",
     R"(style="flood-color: #00ff00")", 0xFF0000, 1, vk::kFilterLinearRGB},
    {"RulesOfOtherElementsDoNothing", ".b { flood-color: blue } rect { flood-opacity: 0.1 }",
     R"(flood-color="#00ff00")", 0x00FF00, 1, vk::kFilterLinearRGB},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterSheets, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase>& each) {
                           return std::string(each.param.name);
                         });

// The same route for another property and for an id selector: #ff8000 is read back as 0x0080FF.
TEST(FilterSheets, LightingColourFromASheet) {
  Warnings warnings;
  const FilterOptions options = LenientFull(&warnings);
  LoadedDocument doc(FilteredRect(R"(<style>#l { lighting-color: #ff8000 }</style>)"
                                  R"(<filter id="f"><feDiffuseLighting id="l">)"
                                  R"(<feDistantLight/></feDiffuseLighting></filter>)"),
                     true, &options);
  vk::FilterRecord record{};
  ASSERT_EQ(vk::GetFilter(doc.document(), 1, &record), SUCCESS);
  EXPECT_EQ(record.primitives[0].lighting.colour, 0x0080FFu);
}

}  // namespace
