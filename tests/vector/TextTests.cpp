// Text: bounds from font metrics, alignment, escapement, spaces, and glyph outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VectorFixtures.h"

namespace vktest {
namespace {

struct Extent {
  vk::Point lower, upper;
  double width() const { return upper.x - lower.x; }
  double height() const { return upper.y - lower.y; }
};

Extent Measure(Doc& doc, const vk::TextDesc& desc) {
  vk::ObjectRef ref = doc.Add(&desc);
  Extent e;
  doc.Bounds(ref, e.lower, e.upper);
  return e;
}

Extent Measure(const std::u16string& text, double height = 12, std::int32_t alignment = 0,
               std::int32_t escapement = 0, const char16_t* face = u"Arial") {
  Doc doc;
  vk::TextDesc desc = Text(text, P(100, 50), height, alignment, face);
  desc.font.escapement = escapement;
  return Measure(doc, desc);
}

TEST(VectorText, BoundsGrowWithTheTextAndTheHeight) {
  Extent one = Measure(u"H"), two = Measure(u"HH"), big = Measure(u"H", 24);
  EXPECT_GT(one.width(), 0);
  EXPECT_NEAR(two.width(), 2 * one.width(), 1e-9);  // advances add up, no kerning
  EXPECT_NEAR(big.width(), 2 * one.width(), 1e-9);
  EXPECT_DOUBLE_EQ(D(one.lower.x), 100);
  // Vertically from the descent below the baseline to the ascent above it (y up).
  EXPECT_LT(D(one.lower.y), 50);
  EXPECT_GT(D(one.upper.y), 50 + 12 * 0.7);
  EXPECT_LT(D(one.upper.y), 50 + 12 * 1.2);
  // A negative height is measured by its size.
  EXPECT_NEAR(Measure(u"H", -12).width(), one.width(), 1e-9);
}

TEST(VectorText, SpacesAtBothEndsAreLeftOutUnlessTheTextIsOnlySpaces) {
  Extent word = Measure(u"ab"), padded = Measure(u"  ab "), space = Measure(u" ");
  Extent oneSpace = Measure(u"a a");
  double spaceWidth = oneSpace.width() - Measure(u"aa").width();
  EXPECT_GT(spaceWidth, 0);
  EXPECT_NEAR(padded.width(), word.width(), 1e-9);
  EXPECT_NEAR(D(padded.lower.x), 100 + 2 * spaceWidth, 1e-9);
  EXPECT_NEAR(space.width(), spaceWidth, 1e-9);
  // Height 0 gives a zero box at the position.
  Extent none = Measure(u"ab", 0);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(D(none.lower.x), 100);
}

TEST(VectorText, AlignmentShiftsAndEscapementTurnsTheBox) {
  Extent start = Measure(u"Hello");
  Extent end = Measure(u"Hello", 12, vk::kAlignEnd | 8);
  Extent middle = Measure(u"Hello", 12, vk::kAlignMiddle | 4 | 0x20);
  EXPECT_NEAR(D(end.upper.x), 100, 1e-9);
  EXPECT_NEAR(D(middle.lower.x) + middle.width() / 2, 100, 1e-9);
  EXPECT_NEAR(end.width(), start.width(), 1e-9);
  // Turned by 90 degrees counter-clockwise the text runs up the page.
  Extent up = Measure(u"Hello", 12, 0, 900);
  EXPECT_NEAR(up.height(), start.width(), 1e-6);
  EXPECT_NEAR(D(up.lower.y), 50, 1e-6);
  // 2700 runs down from the position; escapements beyond a full turn wrap.
  Extent down = Measure(u"Hello", 12, 0, 2700), wrapped = Measure(u"Hello", 12, 0, 3600 + 2700);
  EXPECT_NEAR(D(down.upper.y), 50, 1e-6);
  EXPECT_NEAR(D(wrapped.lower.y), D(down.lower.y), 1e-6);
}

TEST(VectorText, FacesResolveThroughTheSystemFonts) {
  // Bold is wider than regular; an unknown face still measures with a fallback.
  Doc doc;
  std::u16string text = u"Wide words";
  vk::TextDesc regular = Text(text, P(0, 0), 20);
  vk::TextDesc bold = regular;
  bold.font.weight = 700;
  EXPECT_GT(Measure(doc, bold).width(), Measure(doc, regular).width());
  EXPECT_GT(Measure(u"abc", 12, 0, 0, u"NoSuchFaceAnywhere").width(), 0);
  EXPECT_GT(Measure(u"abc", 12, 0, 0, u"sansserif").width(), 0);
}

TEST(VectorText, OutlinesFollowTheLaidOutGlyphs) {
  std::u16string text = u"Ho";
  vk::TextDesc desc = Text(text, P(10, 20), 30);
  vk::PathData path{};
  ASSERT_EQ(vk::ObjectToPath(&desc, &path), SUCCESS);
  ASSERT_GT(path.count, 8);
  int closes = 0;
  for (int i = 0; i < path.count; ++i) {
    std::uint8_t command = path.types[i] & vk::kPointCommandMask;
    EXPECT_TRUE(command == vk::kPointMove || command == vk::kPointLine ||
                command == vk::kPointCurve);
    if (path.types[i] & vk::kPointClose) ++closes;
    if (i + 1 < path.count && path.types[i + 1] == vk::kPointMove) {
      EXPECT_TRUE(path.types[i] & vk::kPointClose) << "contour " << i << " left open";
    }
  }
  EXPECT_EQ(closes, 3);  // H, and the two contours of o
  // The outline lies inside the measured box.
  Doc doc;
  Extent box = Measure(doc, desc);
  for (int i = 0; i < path.count; ++i) {
    EXPECT_GE(D(path.points[i].x), D(box.lower.x) - 1);
    EXPECT_LE(D(path.points[i].x), D(box.upper.x) + 1);
    EXPECT_GE(D(path.points[i].y), D(box.lower.y) - 1e-6);
    EXPECT_LE(D(path.points[i].y), D(box.upper.y) + 1e-6);
  }
  IgnoreCleanupResult(vk::FreePath(&path));

  // Blank texts have no outline; underline adds a closed bar.
  std::u16string blank = u"   ";
  vk::TextDesc spaces = Text(blank, P(0, 0), 10);
  ASSERT_EQ(vk::ObjectToPath(&spaces, &path), SUCCESS);
  EXPECT_EQ(path.count, 0);
  IgnoreCleanupResult(vk::FreePath(&path));
  vk::TextDesc underlined = desc;
  underlined.font.underline = 1;
  ASSERT_EQ(vk::ObjectToPath(&underlined, &path), SUCCESS);
  EXPECT_EQ(path.types[path.count - 1], vk::kPointLine | vk::kPointClose);
  IgnoreCleanupResult(vk::FreePath(&path));
}

TEST(VectorText, SurrogatePairsAndControlCharacters) {
  // A control character is not drawn and takes no room; a tab reads as a space.
  EXPECT_NEAR(Measure(u"a\x01"
                      u"b")
                  .width(),
              Measure(u"ab").width(), 1e-9);
  EXPECT_NEAR(Measure(u"a\tb").width(), Measure(u"a b").width(), 1e-9);
  std::u16string pair =
      u"a\xD83D\xDE00"
      u"b";                          // one code point between a and b
  std::u16string lone = u"a\xD83D";  // an unpaired surrogate does not break the layout
  EXPECT_GT(Measure(pair).width(), Measure(u"ab").width());
  EXPECT_GT(Measure(lone).width(), 0);
}

// The measuring call gives the advances that the kernel places glyphs by, and tells a family
// that is installed from one that fontconfig only substitutes.
TEST(VectorText, MeasuringMatchesTheLayoutAndKnowsInstalledFamilies) {
  const std::u16string text = u"Wa y";
  vk::TextDesc desc = Text(text, P(0, 0), 20, 0, u"DejaVu Sans");
  std::vector<double> advances(text.size());
  vk::TextMetrics metrics{};
  ASSERT_EQ(vk::MeasureText(text.data(), static_cast<std::int32_t>(text.size()), 20, &desc.font,
                            advances.data(), &metrics),
            SUCCESS);
  double sum = 0;
  for (double a : advances) sum += a;
  EXPECT_DOUBLE_EQ(sum, metrics.advance);
  Doc doc;
  EXPECT_NEAR(Measure(doc, desc).width(), metrics.advance, 1e-9);
  EXPECT_GT(metrics.ascent, 0);
  EXPECT_GT(metrics.superscriptOffset, 0);
  EXPECT_EQ(metrics.missingGlyphs, 0);

  struct Case {
    const char16_t* face;
    std::int32_t available;
  } cases[] = {
      {u"DejaVu Sans", 1}, {u"serif", 1}, {u"sansserif", 1}, {u"Arial", 1}, {u"NoSuchFace", 0}};
  for (const Case& c : cases) {
    vk::TextDesc f = Text(u"a", P(0, 0), 12, 0, c.face);
    vk::TextMetrics m{};
    ASSERT_EQ(vk::MeasureText(u"a", 1, 12, &f.font, nullptr, &m), SUCCESS);
    EXPECT_EQ(m.familyAvailable, c.available) << std::u16string(c.face).size();
  }
  // A character the face lacks counts as missing, and a fallback family has it.
  vk::TextDesc mono = Text(u"a", P(0, 0), 12, 0, u"Liberation Mono");
  vk::TextMetrics m{};
  ASSERT_EQ(vk::MeasureText(u"\u2603", 1, 12, &mono.font, nullptr, &m), SUCCESS);
  EXPECT_EQ(m.missingGlyphs, 1);
  char16_t family[vk::kFaceNameChars];
  ASSERT_EQ(vk::FindFallbackFamily(&mono.font, 0x2603, family), SUCCESS);
  vk::TextDesc other = Text(u"a", P(0, 0), 12, 0, family);
  ASSERT_EQ(vk::MeasureText(u"\u2603", 1, 12, &other.font, nullptr, &m), SUCCESS);
  EXPECT_EQ(m.missingGlyphs, 0);
}

// Cairo leaves its drawing transform on the face it shares with the layout: a turned text drawn
// before must not change the advances measured after it.
TEST(VectorText, TurnedTextDrawnBeforeLeavesAdvancesAlone) {
  // A glyph first measured after a quarter-turned text of the same face was drawn; the turn
  // would leave it no advance along x.
  Doc doc;
  const std::u16string q = u"Q";
  vk::TextDesc turned = Text(q, P(30, 30), 20, 0, u"Liberation Serif");
  turned.font.escapement = 900;
  doc.Add(&turned);
  Canvas canvas(60, 60);
  ASSERT_EQ(canvas.Draw(doc), SUCCESS);
  EXPECT_GT(Measure(u"z", 20, 0, 0, u"Liberation Serif").width(), 5);
}

}  // namespace
}  // namespace vktest
