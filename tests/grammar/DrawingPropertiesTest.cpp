// Lenient reading's drawing properties: paint-order, transform-origin, the keyword properties and
// the text shaping properties and vertical writing's.
#include <gtest/gtest.h>

#include <string>

#include "read/DrawingProperties.h"
#include "svg/HostRecords.h"

namespace {

// A row whose read is false carries a null text, which must never reach the comparison.
struct OrderCase {
  const char* value;
  bool read;
  const char* text;  // the order written back; "" for normal
};

// Parts left out follow the listed ones in the order fill, stroke, markers. So "markers" becomes
// markers, fill, stroke, while "fill" completes to the normal order and is written back as an
// empty text. A part named twice refuses the whole value, as does normal beside another keyword.
TEST(PaintOrder, ListsFillTheRestInNormalOrder) {
  const OrderCase cases[] = {
      {"normal", true, ""},
      {"fill", true, ""},
      {"fill stroke markers", true, ""},
      {"stroke", true, "stroke fill markers"},
      {"markers", true, "markers fill stroke"},
      {"  Stroke   Markers ", true, "stroke markers fill"},
      {"markers stroke fill", true, "markers stroke fill"},
      {"stroke stroke", false, nullptr},
      {"stroke normal", false, nullptr},
      {"fill stroke markers fill", false, nullptr},
      {"", false, nullptr},
  };
  for (const OrderCase& c : cases) {
    std::int32_t order = -1;
    // An assertion rather than an expectation: after a wrong result the order may not have been
    // set, and the text below would be made from it.
    ASSERT_EQ(ParsePaintOrder(c.value, &order), c.read) << c.value;
    // Leaving here keeps the null text of refused rows out of a std::string comparison, which
    // would be undefined.
    if (!c.read) continue;
    // The longest order, "stroke markers fill", needs 20 bytes with its terminator.
    char buffer[32];
    EXPECT_EQ(std::string(PaintOrderText(order, buffer)), c.text) << c.value;
  }
}

// Markers do not count, only which of the other two comes first. "markers" alone fills up to
// markers, fill, stroke and gives false; "markers stroke" fills up to markers, stroke, fill and
// gives true.
TEST(PaintOrder, StrokeBeforeFillOnlyWhenItComesFirstOfTheTwo) {
  const std::pair<const char*, bool> cases[] = {
      {"normal", false}, {"stroke", true}, {"markers", false}, {"markers stroke", true}};
  for (const auto& [value, strokeFirst] : cases) {
    std::int32_t order = 0;
    ASSERT_TRUE(ParsePaintOrder(value, &order)) << value;
    EXPECT_EQ(StrokeBeforeFill(order), strokeFirst) << value;
  }
}

// The percent flags tell how to take x and y: 50 with the flag is half of the reference box, 10
// without it is a length.
struct OriginCase {
  const char* value;
  bool read;
  double x, y;
  bool xPercent, yPercent;
};

// A single value leaves the other axis at 50%: "top" sets y to 0% and x to 50%, "30" sets x to the
// length 30 and y to 50%. Two keywords may come in either order, but not both for one axis, and a
// length in first place is horizontal, so "10px left" is refused. A third value has to be a
// length; "4px" is accepted without changing x or y, "4%" refuses everything.
TEST(TransformOrigin, KeywordsLengthsAndPercentages) {
  const OriginCase cases[] = {
      {"left", true, 0, 50, true, true},
      {"top", true, 50, 0, true, true},
      {"right bottom", true, 100, 100, true, true},
      {"bottom right", true, 100, 100, true, true},
      {"top left", true, 0, 0, true, true},
      {"center top", true, 50, 0, true, true},
      {"10px 20%", true, 10, 20, false, true},
      {"25% 5", true, 25, 5, true, false},
      {"30", true, 30, 50, false, true},
      {"10px 20px 4px", true, 10, 20, false, false},
      {"left right", false, 0, 0, false, false},
      {"top bottom", false, 0, 0, false, false},
      {"10px left", false, 0, 0, false, false},
      {"10px 20px 4%", false, 0, 0, false, false},
      {"middle", false, 0, 0, false, false},
  };
  for (const OriginCase& c : cases) {
    // Zeroed for each row, so that originGiven can be 1 only if this row's value set it.
    DrawingProperties p{};
    ASSERT_EQ(ParseTransformOrigin(c.value, &p), c.read) << c.value;
    if (!c.read) {
      // A refused value must not count as a given origin, even when its first part could be read,
      // as in "10px left".
      EXPECT_EQ(p.originGiven, 0) << c.value;
      continue;
    }
    EXPECT_EQ(p.originGiven, 1) << c.value;
    EXPECT_DOUBLE_EQ(p.originX.value, c.x) << c.value;
    EXPECT_DOUBLE_EQ(p.originY.value, c.y) << c.value;
    EXPECT_EQ(p.originX.percent == 1, c.xPercent) << c.value;
    EXPECT_EQ(p.originY.percent == 1, c.yPercent) << c.value;
  }
}

// The parent's values differ from zero and from what the other rows expect for the same field, so
// a value taken from the parent by mistake shows up.
TEST(DrawingProperty, KeywordsInheritAndRefusals) {
  DrawingProperties parent{};
  parent.blendMode = 10;
  // Three places of two bits each, the first painted in the lowest bits: 1 + 12 + 32 = 45. The
  // three codes differ, so a lost or swapped place would change the number.
  parent.paintOrder = 1 | (3 << 2) | (2 << 4);
  // The member pointer lets one loop check a different field in each row. Only that field is
  // compared; the others are not looked at.
  struct Case {
    const char* name;
    const char* value;
    std::int32_t result;
    std::int32_t DrawingProperties::*field;
    std::int32_t expected;
  };
  // Keywords match without regard to case, as "Luminosity" shows. A known property with an
  // unsupported keyword and a property that is not handled here, such as fill, give the same
  // result code, so a caller can't tell them apart by it.
  const Case cases[] = {
      {"mix-blend-mode", "multiply", SUCCESS, &DrawingProperties::blendMode, 1},
      {"mix-blend-mode", "Luminosity", SUCCESS, &DrawingProperties::blendMode, 15},
      {"mix-blend-mode", "inherit", SUCCESS, &DrawingProperties::blendMode, 10},
      {"mix-blend-mode", "plus-lighter", ERROR_NOT_HANDLED, &DrawingProperties::blendMode, 0},
      {"isolation", "isolate", SUCCESS, &DrawingProperties::isolate, 1},
      {"isolation", "auto", SUCCESS, &DrawingProperties::isolate, 0},
      {"isolation", "x", ERROR_NOT_HANDLED, &DrawingProperties::isolate, 0},
      {"vector-effect", "non-scaling-stroke", SUCCESS, &DrawingProperties::nonScalingStroke, 1},
      {"vector-effect", "non-scaling-size", ERROR_NOT_HANDLED, &DrawingProperties::nonScalingStroke,
       0},
      {"transform-box", "fill-box", SUCCESS, &DrawingProperties::transformBox,
       kTransformBoxFillBox},
      // An SVG element's content-box is its fill-box, its border-box its stroke-box.
      {"transform-box", "border-box", SUCCESS, &DrawingProperties::transformBox,
       kTransformBoxStrokeBox},
      {"transform-box", "stroke-box", SUCCESS, &DrawingProperties::transformBox,
       kTransformBoxStrokeBox},
      {"transform-box", "content-box", SUCCESS, &DrawingProperties::transformBox,
       kTransformBoxFillBox},
      {"transform-box", "view-box", SUCCESS, &DrawingProperties::transformBox,
       kTransformBoxViewBox},
      {"paint-order", "inherit", SUCCESS, &DrawingProperties::paintOrder, 1 | (3 << 2) | (2 << 4)},
      {"fill", "red", ERROR_NOT_HANDLED, &DrawingProperties::blendMode, 0},
  };
  for (const Case& c : cases) {
    // Starting from zero makes the expected 0 of a refused row mean that nothing was written. For
    // "auto", which also stores 0, only the result code tells it from a refusal.
    DrawingProperties p{};
    // The parent is passed to every row, though only "inherit" may use it: "plus-lighter" has to
    // leave 0, not the parent's 10.
    EXPECT_EQ(SetDrawingProperty(&p, &parent, c.name, c.value), c.result)
        << c.name << ": " << c.value;
    EXPECT_EQ(p.*c.field, c.expected) << c.name << ": " << c.value;
  }
}

// Every field gets a non-zero value first, otherwise a reset that skipped one would go unnoticed.
// Paint order is the inherited one here and must come through with all three places intact.
TEST(DrawingProperty, OwnPropertiesResetInheritedOnesKept) {
  DrawingProperties p{};
  p.blendMode = 3;
  p.isolate = 1;
  p.paintOrder = 2 | (1 << 2) | (3 << 4);
  p.originGiven = 1;
  p.nonScalingStroke = 1;
  ResetOwnDrawingProperties(&p);
  EXPECT_EQ(p.blendMode, 0);
  EXPECT_EQ(p.isolate, 0);
  EXPECT_EQ(p.originGiven, 0);
  EXPECT_EQ(p.nonScalingStroke, 0);
  EXPECT_EQ(p.paintOrder, 2 | (1 << 2) | (3 << 4));
}

// In the feature text a leading minus turns a feature off, a bare tag turns it on, and "=" gives
// it a number; commas separate the entries.
struct FeatureCase {
  const char* name;
  const char* value;
  std::int32_t result;
  const char* features;  // what the shaper is given afterwards
};

// Each value read on its own, then the features the shaper receives; a refused value leaves the
// font's defaults. Style declarations arrive with their whitespace removed.
TEST(ShapingProperty, FeaturesTheShaperReceives) {
  // The common keywords govern liga and clig together, the contextual ones calt. With whitespace
  // gone, "no-contextualcommon-ligatures" must still split into two keywords, while two keywords
  // of one group contradict each other and are refused. In feature settings a tag needs quotes and
  // exactly four characters, "on" and "off" become 1 and 0, a missing number is not guessed from a
  // bare word, and a comma must stand between entries but not after the last.
  const FeatureCase cases[] = {
      {"font-kerning", "none", SUCCESS, "-kern"},
      {"font-kerning", "normal", SUCCESS, ""},
      {"font-kerning", "off", ERROR_NOT_HANDLED, ""},
      {"font-variant-ligatures", "none", SUCCESS, "-liga,-clig,-dlig,-hlig,-calt"},
      {"font-variant-ligatures", "normal", SUCCESS, ""},
      {"font-variant-ligatures", "no-common-ligatures discretionary-ligatures", SUCCESS,
       "-liga,-clig,dlig"},
      {"font-variant-ligatures", "no-contextualcommon-ligatures", SUCCESS, "liga,clig,-calt"},
      {"font-variant-ligatures", "contextual no-contextual", ERROR_NOT_HANDLED, ""},
      {"font-variant-ligatures", "none contextual", ERROR_NOT_HANDLED, ""},
      {"font-variant-ligatures", "common", ERROR_NOT_HANDLED, ""},
      {"font-feature-settings", "'liga' 0", SUCCESS, "liga=0"},
      {"font-feature-settings", "\"smcp\", 'kern' off, 'ss01' on", SUCCESS, "smcp=1,kern=0,ss01=1"},
      {"font-feature-settings", "\"liga\"0,\"salt\"3", SUCCESS, "liga=0,salt=3"},
      {"font-feature-settings", "normal", SUCCESS, ""},
      {"font-feature-settings", "liga 0", ERROR_NOT_HANDLED, ""},
      {"font-feature-settings", "'lig' 0", ERROR_NOT_HANDLED, ""},
      {"font-feature-settings", "'liga' 0 'kern' 0", ERROR_NOT_HANDLED, ""},
      {"font-feature-settings", "'liga' 0,", ERROR_NOT_HANDLED, ""},
  };
  for (const FeatureCase& c : cases) {
    DrawingProperties p{};
    // No row says "inherit", so no parent is needed.
    EXPECT_EQ(SetDrawingProperty(&p, nullptr, c.name, c.value), c.result)
        << c.name << ": " << c.value;
    char features[96];
    // An empty feature list is a success too; false is kept for a buffer that is too small.
    EXPECT_TRUE(ShaperFeatures(p, features, sizeof features));
    EXPECT_STREQ(features, c.features) << c.name << ": " << c.value;
  }
}

// The settings are applied first here but must still be written last, so the explicit liga=1
// follows the -liga that "none" produces. The order of the text does not depend on the order of
// the declarations.
TEST(ShapingProperty, SettingsComeLastAndInheritWithTheLanguage) {
  DrawingProperties p{};
  ASSERT_EQ(SetDrawingProperty(&p, nullptr, "font-feature-settings", "'liga' 1"), SUCCESS);
  ASSERT_EQ(SetDrawingProperty(&p, nullptr, "font-variant-ligatures", "none"), SUCCESS);
  ASSERT_EQ(SetDrawingProperty(&p, nullptr, "font-kerning", "none"), SUCCESS);
  // Surrounding blanks are dropped and the letter case is kept.
  SetLanguageTag(&p, "  sr-Latn ");
  ResetOwnDrawingProperties(&p);  // what a child starts with
  char features[96];
  ASSERT_TRUE(ShaperFeatures(p, features, sizeof features));
  EXPECT_STREQ(features, "-kern,-liga,-clig,-dlig,-hlig,-calt,liga=1");
  EXPECT_STREQ(p.language, "sr-Latn");
  // A tag too long for the shaper keeps the parent's; too small a buffer gives no features.
  SetLanguageTag(&p, "x-a-very-long-private-tag");
  EXPECT_STREQ(p.language, "sr-Latn");
  // Eight bytes would hold "-kern" alone, but the list is given whole or not at all: the buffer
  // ends up empty rather than cut after an entry.
  char small[8];
  EXPECT_FALSE(ShaperFeatures(p, small, sizeof small));
  EXPECT_STREQ(small, "");
  // A zeroed child has no ligature setting, so equality with the parent's "none" can only come
  // from the inherit.
  DrawingProperties child{};
  EXPECT_EQ(SetDrawingProperty(&child, &p, "font-variant-ligatures", "inherit"), SUCCESS);
  EXPECT_EQ(child.ligatures, p.ligatures);
}

// CSS's writing modes stand for the SVG keyword that draws the same column or line; others are
// not taken. text-orientation is inherited by a child.
TEST(VerticalWriting, CssModesAndTextOrientation) {
  // Since 0 is a real mode, a caller has to test for -1, not for zero, to notice a value that was
  // not taken.
  EXPECT_EQ(CssWritingMode("horizontal-tb"), 0);  // lr-tb
  EXPECT_EQ(CssWritingMode("vertical-rl"), 2);    // tb-rl
  EXPECT_EQ(CssWritingMode("Vertical-LR"), 5);    // tb
  EXPECT_EQ(CssWritingMode("sideways-rl"), -1);
  EXPECT_EQ(CssWritingMode("tb-rl"), -1);  // an SVG keyword: read by its own group

  DrawingProperties p{};
  EXPECT_EQ(SetDrawingProperty(&p, nullptr, "text-orientation", "sideways"), SUCCESS);
  EXPECT_EQ(p.textOrientation, kTextOrientationSideways);
  // Setting upright first gives the refused value below something to leave unchanged.
  EXPECT_EQ(SetDrawingProperty(&p, nullptr, "text-orientation", "upright"), SUCCESS);
  EXPECT_EQ(SetDrawingProperty(&p, nullptr, "text-orientation", "sideways-right"),
            ERROR_NOT_HANDLED);
  EXPECT_EQ(p.textOrientation, kTextOrientationUpright);
  ResetOwnDrawingProperties(&p);
  EXPECT_EQ(p.textOrientation, kTextOrientationUpright);
  DrawingProperties child{};
  EXPECT_EQ(SetDrawingProperty(&child, &p, "text-orientation", "inherit"), SUCCESS);
  EXPECT_EQ(child.textOrientation, kTextOrientationUpright);
}

}  // namespace
