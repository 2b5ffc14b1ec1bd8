// Text elements built into text objects: runs, owners, the pen, fonts, rotations and modes.
#include <gtest/gtest.h>

#include "BuildFixture.h"

namespace {

using buildtest::FramedSvg;
using buildtest::Loaded;
using buildtest::Object;
using buildtest::Rendered;
using buildtest::Svg;
namespace vk = VectorKernel;

constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR

std::vector<Object> TextsOf(const Loaded& doc) { return doc.OfKind(vk::kKindText); }

// The document's text objects, checked to be exactly `count`.
std::vector<Object> Expect(const Loaded& doc, std::size_t count) {
  EXPECT_EQ(doc.result(), SUCCESS);
  auto texts = TextsOf(doc);
  EXPECT_EQ(texts.size(), count);
  texts.resize(count);
  return texts;
}

TEST(BuildText, PlacesASimpleTextTurnedOverInArial) {
  Loaded doc(Svg("<text x=\"10\" y=\"20\">Hello</text>"));
  const auto t = Expect(doc, 1);
  EXPECT_EQ(t[0].text.text, u"Hello");
  EXPECT_DOUBLE_EQ(t[0].text.position.x, 10);
  EXPECT_DOUBLE_EQ(t[0].text.position.y, -20);
  EXPECT_EQ(t[0].text.face, u"Arial");
  EXPECT_DOUBLE_EQ(t[0].text.height, 12);
  EXPECT_EQ(t[0].text.alignment, 8);  // start anchor, brush and pen both black
  EXPECT_EQ(t[0].text.escapement, 0);
  EXPECT_EQ(t[0].attributes & vk::kAttrHidden, 0);
}

struct FontCase {
  const char* attributes;
  const char16_t* face;
  std::int32_t weight;
  std::int32_t italic;
  std::int32_t underline;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const FontCase& c, std::ostream* os) { *os << c.attributes; }

class FontRecordTest : public testing::TestWithParam<FontCase> {};

TEST_P(FontRecordTest, TakesFaceWeightStyleAndDecorationFromTheText) {
  const FontCase& c = GetParam();
  Loaded doc(Svg(std::string("<text y=\"20\" ") + c.attributes + ">Abc</text>"));
  const auto t = Expect(doc, 1);
  EXPECT_EQ(t[0].text.face, c.face) << c.attributes;
  EXPECT_EQ(t[0].text.weight, c.weight) << c.attributes;
  EXPECT_EQ(t[0].text.italic, c.italic) << c.attributes;
  EXPECT_EQ(t[0].text.underline, c.underline) << c.attributes;
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontRecordTest,
    testing::Values(FontCase{"font-family=\"sans-serif\"", u"sansserif", 0, 0, 0},
                    FontCase{"font-family=\"DejaVu Serif\"", u"DejaVu Serif", 0, 0, 0},
                    FontCase{"font-weight=\"bold\"", u"Arial", 700, 0, 0},
                    FontCase{"font-weight=\"300\"", u"Arial", 300, 0, 0},
                    FontCase{"font-style=\"italic\"", u"Arial", 0, 1, 0},
                    FontCase{"font-style=\"oblique\"", u"Arial", 0, 0, 0},
                    FontCase{"text-decoration=\"underline\"", u"Arial", 0, 0, 1},
                    FontCase{"style=\"font-family:Liberation Sans;font-weight:bold\"",
                             u"Liberation Sans", 700, 0, 0}));

TEST(BuildText, CutsLongFaceNamesAtTheRecordsLength) {
  Loaded doc(Svg("<text y=\"20\" font-family=\"" + std::string(40, 'F') + "\">A</text>"));
  const auto t = Expect(doc, 1);
  EXPECT_EQ(t[0].text.face, std::u16string(31, u'F'));
}

struct AnchorCase {
  const char* body;
  std::int32_t alignment;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.body; }

class AlignmentTest : public testing::TestWithParam<AnchorCase> {};

TEST_P(AlignmentTest, GivesTheCodeOfTheVariantModeAndAnchor) {
  Loaded doc(Svg(GetParam().body));
  const auto t = Expect(doc, 1);
  EXPECT_EQ(t[0].text.alignment, GetParam().alignment) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, AlignmentTest,
    testing::Values(AnchorCase{"<text y=\"9\" text-anchor=\"middle\">ab</text>", 10},
                    AnchorCase{"<text y=\"9\" text-anchor=\"end\">ab</text>", 5},
                    AnchorCase{"<text y=\"9\" text-anchor=\"middle\" rotate=\"0 0\">a</text>", 6},
                    AnchorCase{"<text y=\"9\"><tspan text-anchor=\"middle\">ab</tspan></text>", 6},
                    AnchorCase{"<text y=\"9\"><tspan>ab</tspan></text>", 8},
                    AnchorCase{"<text y=\"9\"><tspan x=\"1 2\">a</tspan></text>", 4},
                    // A fill that differs from the stroke adds 0x20.
                    AnchorCase{"<text y=\"9\" fill=\"red\">ab</text>", 8 + 0x20}));

TEST(BuildText, RunsOfTextAndTspanFollowEachOtherWithTheirOwnersProperties) {
  Loaded doc(Svg("<text x=\"10\" y=\"50\">first <tspan fill=\"red\">second</tspan> third</text>"));
  const auto t = Expect(doc, 3);
  EXPECT_EQ(doc.Texts(), (std::vector<std::u16string>{u"first ", u"second", u" third"}));
  EXPECT_EQ(t[0].text.brushColour, 0u);
  EXPECT_EQ(t[1].text.brushColour, kRed);
  EXPECT_EQ(t[2].text.brushColour, 0u);
  // The tspan starts where the first run ends, its trailing space included, and the third run
  // where the tspan ends; all on the text's baseline.
  const double space = (t[0].upper.x - t[0].lower.x) / 5;  // "first": 5 letters, 1 space
  EXPECT_NEAR(t[1].text.position.x, t[0].upper.x + space, 1e-9);
  EXPECT_NEAR(t[2].text.position.x, t[1].upper.x, 1e-9);
  for (const Object& o : t) EXPECT_DOUBLE_EQ(o.text.position.y, -50);
}

TEST(BuildText, ATspansSingleYPlacesItsObjectAndTwoMoveThePen) {
  Loaded one(Svg("<text x=\"10\" y=\"50\">a<tspan y=\"80\">b</tspan>c</text>"));
  auto t = Expect(one, 3);
  EXPECT_DOUBLE_EQ(t[1].text.position.y, -80);
  EXPECT_DOUBLE_EQ(t[2].text.position.y, -50);

  Loaded two(Svg("<text x=\"10\" y=\"50\">a<tspan y=\"80 90\">bc</tspan>d</text>"));
  t = Expect(two, 4);  // per character: b and c
  EXPECT_DOUBLE_EQ(t[1].text.position.y, -80);
  EXPECT_DOUBLE_EQ(t[2].text.position.y, -90);
  EXPECT_DOUBLE_EQ(t[3].text.position.y, -90);
}

TEST(BuildText, ATspanWithItsOwnXMovesThePenOnFromThere) {
  Loaded doc(Svg("<text x=\"10\" y=\"50\">a<tspan x=\"200\">b</tspan>c</text>"));
  const auto t = Expect(doc, 3);
  EXPECT_DOUBLE_EQ(t[1].text.position.x, 200);
  EXPECT_NEAR(t[2].text.position.x, t[1].upper.x, 1e-9);
}

TEST(BuildText, RotateListsGiveEscapementsPerCharacter) {
  Loaded doc(Svg("<text x=\"10\" y=\"50\" rotate=\"10 20\">abc</text>"));
  const auto t = Expect(doc, 3);
  EXPECT_EQ(t[0].text.escapement, 3500);
  EXPECT_EQ(t[1].text.escapement, 3400);
  EXPECT_EQ(t[2].text.escapement, 3600);  // no entry: a full turn
  EXPECT_NEAR(t[1].text.position.x, t[0].upper.x, 1e-9);
  EXPECT_NEAR(t[2].text.position.x, t[1].upper.x, 1e-9);
}

struct EscapementCase {
  const char* body;
  std::int32_t escapement;
};

void PrintTo(const EscapementCase& c, std::ostream* os) { *os << c.body; }

class EscapementTest : public testing::TestWithParam<EscapementCase> {};

TEST_P(EscapementTest, CombinesWritingModeAndTheFirstRotation) {
  Loaded doc(Svg(GetParam().body));
  const auto t = Expect(doc, 1);
  EXPECT_EQ(t[0].text.escapement, GetParam().escapement) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Single, EscapementTest,
    testing::Values(
        EscapementCase{"<text y=\"50\" rotate=\"90\">ab</text>", 2700},
        EscapementCase{"<text y=\"50\" rotate=\"90\" writing-mode=\"tb\">ab</text>", 1800},
        EscapementCase{"<text y=\"50\" writing-mode=\"tb\">ab</text>", 2700},
        EscapementCase{"<text y=\"50\" writing-mode=\"tb-rl\">ab</text>", 2700},
        EscapementCase{"<text y=\"50\"><tspan rotate=\"30\">ab</tspan></text>", 3300},
        // A tspan takes its writing mode from the text and adds its rotation without modulo.
        EscapementCase{"<text y=\"50\" writing-mode=\"tb\"><tspan>ab</tspan></text>", 6300}));

TEST(BuildText, HugeRotationsStayWithinOneTurn) {
  Loaded doc(
      Svg("<text y=\"50\" rotate=\"100000000000\">ab</text>"
          "<text y=\"50\" rotate=\"100000000000 -100000000000\">ab</text>"));
  for (const Object& o : Expect(doc, 3)) {
    EXPECT_GT(o.text.escapement, -3600);
    EXPECT_LT(o.text.escapement, 3600 * 2);
  }
}

TEST(BuildText, VerticalWritingModeMovesThePenDown) {
  Loaded doc(Svg("<text x=\"100\" y=\"20\" writing-mode=\"tb\">ab<tspan>cd</tspan></text>"));
  const auto t = Expect(doc, 2);
  EXPECT_DOUBLE_EQ(t[0].text.position.x, 100);
  EXPECT_DOUBLE_EQ(t[1].text.position.x, 100);
  // The first run reads downwards from y 20; the tspan starts below its end.
  EXPECT_NEAR(-t[1].text.position.y, -t[0].lower.y, 1e-9);
  EXPECT_GT(-t[1].text.position.y, 20 + 5);
}

TEST(BuildText, PerCharacterModeKeepsMultiByteCharactersWhole) {
  Loaded doc(
      Svg("<text x=\"10\" y=\"50\" rotate=\"0 0\">a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
          "b</text>"));
  Expect(doc, 5);
  EXPECT_EQ(doc.Texts(),
            (std::vector<std::u16string>{u"a", u"\u00E9", u"\u20AC", u"\U0001F600", u"b"}));
}

TEST(BuildText, PerCharacterModeMakesOneObjectPerAsciiCharacterAtItsShift) {
  Loaded doc(Svg("<text x=\"10\" y=\"50\" dx=\"1 2 3\" dy=\"4 5\">abcd</text>"));
  const auto t = Expect(doc, 4);
  EXPECT_EQ(doc.Texts(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  EXPECT_DOUBLE_EQ(t[0].text.position.x, 11);
  EXPECT_DOUBLE_EQ(t[0].text.position.y, -54);
  EXPECT_NEAR(t[1].text.position.x, t[0].upper.x + 2, 1e-9);
  EXPECT_DOUBLE_EQ(t[1].text.position.y, -55);
  EXPECT_NEAR(t[2].text.position.x, t[1].upper.x + 3, 1e-9);
  EXPECT_DOUBLE_EQ(t[3].text.position.y, -50);  // no dy entry left
}

TEST(BuildText, ASingleDxAndDyShiftTheTextOnce) {
  Loaded doc(Svg("<text x=\"10\" y=\"50\" dx=\"5\" dy=\"7\">ab<tspan>c</tspan>d</text>"));
  const auto t = Expect(doc, 3);
  EXPECT_DOUBLE_EQ(t[0].text.position.x, 15);
  EXPECT_DOUBLE_EQ(t[0].text.position.y, -57);
  // What follows stays on the shifted baseline and is not shifted again.
  EXPECT_DOUBLE_EQ(t[1].text.position.y, -57);
  EXPECT_DOUBLE_EQ(t[2].text.position.y, -57);
  EXPECT_NEAR(t[2].text.position.x, t[1].upper.x, 1e-9);
}

TEST(BuildText, RunsOfOnlyLineBreaksMakeNothing) {
  Loaded doc(
      Svg("<text xml:space=\"preserve\" y=\"9\">\n\t\r\n<tspan xml:space=\"preserve\">\n"
          "</tspan>\n</text>"));
  Expect(doc, 0);
}

TEST(BuildText, PreserveModeDrawsLineBreaksAsSpacesAndCountsEndSpaces) {
  Loaded doc(
      Svg("<text xml:space=\"preserve\" x=\"10\" y=\"50\">  abc<tspan>d</tspan>"
          "\tx</text>"));
  const auto t = Expect(doc, 3);
  EXPECT_EQ(t[0].text.text, u"  abc");
  EXPECT_EQ(t[2].text.text, u" x");
  // The pen after "  abc": the extent's upper x plus two thirds of its width.
  const double width = t[0].upper.x - t[0].lower.x;
  EXPECT_NEAR(t[1].text.position.x, t[0].upper.x + width * 2 / 3, 1e-9);
}

TEST(BuildText, CharacterReferencesAreDecodedInTextAndTspanRuns) {
  Loaded doc(Svg("<text y=\"9\">&#65;&#x42;C<tspan>&#x44;&#128512;</tspan></text>"));
  Expect(doc, 2);
  EXPECT_EQ(doc.Texts(), (std::vector<std::u16string>{u"ABC", u"D\U0001F600"}));
}

TEST(BuildText, PredefinedEntityReferencesGiveTheirCharacters) {
  Loaded doc(
      Svg("<text x=\"10\" y=\"50\">It&apos;s a &lt; b &amp;&amp; c &gt; &quot;d&quot;"
          "<tspan>&lt;e&gt;</tspan></text>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  std::u16string all;
  for (const std::u16string& text : doc.Texts()) all += text;
  EXPECT_EQ(all, u"It's a < b && c > \"d\"<e>");
  // No run starts with a space that the document did not write.
  for (const std::u16string& text : doc.Texts()) EXPECT_NE(text.substr(0, 2), u" '");
}

TEST(BuildText, ATrefDrawsTheCharacterDataOfTheTextItNames) {
  // One text before the tref and one after: both give their whole character data, tspans
  // included, without markup.
  Loaded doc(
      Svg("<text id=\"early\" y=\"9\">x<tspan>y</tspan>z</text>"
          "<text x=\"10\" y=\"50\">a<tref xlink:href=\"#early\"/><tref xlink:href=\"#late\" "
          "fill=\"red\"/></text>"
          "<text id=\"late\" y=\"90\">L&#65;TE</text>"));
  EXPECT_EQ(doc.result(), SUCCESS);
  EXPECT_EQ(doc.Texts(),
            (std::vector<std::u16string>{u"x", u"y", u"z", u"a", u"xyz", u"LATE", u"LATE"}));
  const auto t = TextsOf(doc);
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[4].text.text, u"xyz");
  EXPECT_EQ(t[5].text.text, u"LATE");
  EXPECT_EQ(t[5].text.brushColour, kRed);
  EXPECT_NEAR(t[4].text.position.x, t[3].upper.x, 1e-9);
  EXPECT_NEAR(t[5].text.position.x, t[4].upper.x, 1e-9);
  EXPECT_DOUBLE_EQ(t[5].text.position.y, -50);
}

TEST(BuildText, ATrefNamingNoTextMakesNothing) {
  Loaded doc(
      Svg("<rect id=\"r\" width=\"1\" height=\"1\"/>"
          "<text y=\"9\"><tref xlink:href=\"#r\"/><tref xlink:href=\"#none\"/></text>"));
  Expect(doc, 0);
}

TEST(BuildText, TheTextsTransformMovesOnlyItsLastObject) {
  Loaded plain(Svg("<text x=\"10\" y=\"50\">a<tspan>b</tspan>c</text>"));
  Loaded moved(
      Svg("<text x=\"10\" y=\"50\" transform=\"translate(100,5)\">a<tspan>b</tspan>c"
          "</text>"));
  const auto p = Expect(plain, 3);
  const auto m = Expect(moved, 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(m[i].text.position.x, p[i].text.position.x);
    EXPECT_DOUBLE_EQ(m[i].text.position.y, p[i].text.position.y);
  }
  EXPECT_DOUBLE_EQ(m[2].text.position.x, p[2].text.position.x + 100);
  EXPECT_DOUBLE_EQ(m[2].text.position.y, p[2].text.position.y - 5);
}

TEST(BuildText, AMatrixTransformMapsTextAndTspanButNeverTref) {
  Loaded doc(
      Svg("<text id=\"s\" y=\"9\">s</text>"
          "<text x=\"10\" y=\"50\" transform=\"matrix(2 0 0 2 0 0)\">a<tspan>b</tspan>"
          "<tref xlink:href=\"#s\"/></text>"));
  EXPECT_EQ(doc.result(), SUCCESS);
  // The source text stays a text; the matrix turns "a" and "b" into outline paths; the tref
  // object is added as a text.
  EXPECT_EQ(doc.Texts(), (std::vector<std::u16string>{u"s", u"s"}));
  EXPECT_EQ(doc.OfKind(vk::kKindPath).size(), 2u);
}

TEST(BuildText, RunsInATranslatedGroupFollowEachOther) {
  Loaded plain(Svg("<text x=\"10\" y=\"50\">ab<tspan>cd</tspan>ef</text>"));
  Loaded moved(
      Svg("<g transform=\"translate(100,20)\"><text x=\"10\" y=\"50\">ab<tspan>cd"
          "</tspan>ef</text></g>"));
  const auto p = Expect(plain, 3);
  // "ab" and "ef" are shifted by the group and stay texts (the tspan is mapped into a path);
  // the last run starts where the middle one ended, not a group offset further.
  const auto texts = moved.OfKind(vk::kKindText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_DOUBLE_EQ(texts[0].text.position.x, p[0].text.position.x + 100);
  EXPECT_DOUBLE_EQ(texts[1].text.position.x, p[2].text.position.x + 100);
  EXPECT_DOUBLE_EQ(texts[1].text.position.y, p[2].text.position.y - 20);
}

TEST(BuildText, ClipPathsClipTheRunsThatNameThem) {
  Loaded doc(
      Svg("<defs><clipPath id=\"c\"><rect width=\"50\" height=\"50\"/></clipPath></defs>"
          "<text y=\"20\" clip-path=\"url(#c)\">a<tspan>b</tspan></text>"
          "<text y=\"40\">free</text>"));
  const auto t = Expect(doc, 3);
  vk::ObjectInfo info{};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(vk::GetObjectInfo(doc.document(), &t[i].ref, &info), SUCCESS);
    EXPECT_GT(info.clipCount, 0) << i;  // the tspan inherits the text's clip
  }
  ASSERT_EQ(vk::GetObjectInfo(doc.document(), &t[2].ref, &info), SUCCESS);
  EXPECT_EQ(info.clipCount, 0);  // the clipping ended after the clipped text
}

TEST(BuildText, ATspansFontSizeIsConvertedToUserUnits) {
  Loaded doc(Svg("<text y=\"20\" font-size=\"10\">a<tspan font-size=\"24pt\">b</tspan></text>"));
  const auto t = Expect(doc, 2);
  EXPECT_DOUBLE_EQ(t[0].text.height, 10);
  EXPECT_DOUBLE_EQ(t[1].text.height, 32);  // 24 points at 96 dots per inch
}

TEST(BuildText, AUsedTextIsBuiltAgainFromItsOwnPosition) {
  // A use copies the texts of a group it names.
  Loaded doc(
      Svg("<defs><g id=\"g\"><text x=\"10\" y=\"20\">a<tspan>b</tspan></text></g></defs>"
          "<use xlink:href=\"#g\"/><use xlink:href=\"#g\"/>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto t = TextsOf(doc);
  ASSERT_EQ(t.size(), 6u);
  for (std::size_t copy = 1; copy < 3; ++copy) {
    EXPECT_DOUBLE_EQ(t[2 * copy].text.position.x, t[0].text.position.x);
    EXPECT_DOUBLE_EQ(t[2 * copy].text.position.y, t[0].text.position.y);
  }
}

TEST(BuildText, TheLastRunTakesTheTextsTransformAfterAMappedTspan) {
  // In a translated group the tspan is mapped into a path while "c" is shifted and stays a
  // text; the driver's translate(0,7) must still reach "c".
  Loaded doc(
      Svg("<g transform=\"translate(100,0)\"><text x=\"10\" y=\"50\" "
          "transform=\"translate(0,7)\">a<tspan>b</tspan>c</text></g>"));
  const auto t = Expect(doc, 2);
  EXPECT_DOUBLE_EQ(t[0].text.position.y, -50);
  EXPECT_DOUBLE_EQ(t[1].text.position.y, -57);
}

TEST(BuildText, HiddenTextIsMarkedHidden) {
  Loaded doc(
      Svg("<text y=\"9\" visibility=\"hidden\">a</text><text y=\"19\" display=\"none\">b"
          "</text><defs><text y=\"9\">c</text></defs>"));
  const auto t = Expect(doc, 3);
  for (const Object& o : t) EXPECT_NE(o.attributes & vk::kAttrHidden, 0) << o.ref.objectId;
}

TEST(BuildText, EmptyTextsBuildNothing) {
  Loaded doc(Svg("<text/><text> </text><text><tspan/></text>"));
  Expect(doc, 0);
}

TEST(BuildText, GlyphPixelsAppearWhereTheTextIs) {
  Loaded doc(FramedSvg(200, 100,
                       "<text x=\"20\" y=\"60\" font-size=\"40\" fill=\"red\">HH</text>"
                       "<text x=\"120\" y=\"60\" font-size=\"40\">H<tspan fill=\"blue\">H</tspan>"
                       "</text>"));
  ASSERT_EQ(doc.result(), SUCCESS);
  Rendered image(doc.document(), 200, 100);
  // Ink between the baseline and the cap height, right of each x; nothing above or left.
  EXPECT_GT(image.Inked(20, 35, 80, 60), 100);
  EXPECT_GT(image.Inked(120, 35, 200, 60), 100);
  EXPECT_EQ(image.Inked(0, 0, 200, 25), 0);
  EXPECT_EQ(image.Inked(0, 0, 18, 100), 0);
  EXPECT_EQ(image.Inked(90, 0, 118, 100), 0);
  // The red text is red; the blue tspan right of the black H.
  bool red = false, blue = false;
  for (int x = 20; x < 80; ++x)
    for (int y = 35; y < 60; ++y) red = red || image.At(x, y) == 0xFF0000;
  for (int x = 145; x < 200; ++x)
    for (int y = 35; y < 60; ++y) blue = blue || image.At(x, y) == 0x0000FF;
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

}  // namespace
