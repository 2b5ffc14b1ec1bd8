// Full drawing lays text out by its fonts' advances: the objects keep their records and carry
// text pieces that the kernel draws instead. These tests read the pieces back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WholeLoad.h"

namespace {

using svgtest::LoadedDocument;

const FilterOptions* Full() { return svgtest::FullDrawingOptions(); }

std::string Svg(const std::string& body) {
  return svgtest::SvgDocument(
      body, "width=\"300\" height=\"200\" font-family=\"DejaVu Sans\" font-size=\"16\"");
}

struct Piece {
  std::u16string text;
  std::u16string face;
  VectorKernel::TextPiece record;
  double x() const { return record.matrix[4]; }
  double y() const { return record.matrix[5]; }
};

// Every text piece of the document in add order.
std::vector<Piece> PiecesOf(const std::string& body) {
  LoadedDocument doc(Svg(body), true, Full());
  EXPECT_EQ(doc.result(), SUCCESS) << body;
  std::vector<Piece> pieces;
  for (const svgtest::ObjectCopy& o : doc.objects()) {
    if (!o.hasExtension || !(o.extension.flags & VectorKernel::kExtensionTextPieces)) continue;
    for (std::size_t i = 0; i < o.pieces.size(); ++i) {
      Piece p{o.pieceTexts[i], std::u16string(o.pieces[i].font.faceName), o.pieces[i]};
      pieces.push_back(p);
    }
  }
  return pieces;
}

// The piece's advance as it is drawn: its characters' advances and the kerning of each pair.
double Advance(const Piece& piece) {
  VectorKernel::TextMetrics metrics{};
  EXPECT_EQ(
      VectorKernel::MeasureText(piece.text.data(), static_cast<std::int32_t>(piece.text.size()),
                                piece.record.height, &piece.record.font, nullptr, &metrics),
      SUCCESS);
  double advance = metrics.advance;
  EXPECT_TRUE(piece.record.flags & VectorKernel::kTextPieceKerned);
  for (std::size_t i = 1; i < piece.text.size(); ++i) {
    double kerning = 0;
    EXPECT_EQ(VectorKernel::MeasureKerning(&piece.record.font, piece.record.height,
                                           piece.text[i - 1], piece.text[i], &kerning),
              SUCCESS);
    advance += kerning;
  }
  return advance;
}

double Width(const std::vector<Piece>& pieces) {
  double width = 0;
  for (const Piece& p : pieces) width += Advance(p);
  return width;
}

TEST(TextLayout, RunsAndTspansFollowOneAnother) {
  const auto pieces =
      PiecesOf("<text x=\"10\" y=\"20\">One <tspan fill=\"red\">two</tspan> three</text>");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, u"One ");
  EXPECT_EQ(pieces[1].text, u"two");
  EXPECT_EQ(pieces[2].text, u" three");
  EXPECT_DOUBLE_EQ(pieces[0].x(), 10);
  EXPECT_DOUBLE_EQ(pieces[0].y(), -20);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    EXPECT_NEAR(pieces[i].x(), pieces[i - 1].x() + Advance(pieces[i - 1]), 1e-9);
    EXPECT_DOUBLE_EQ(pieces[i].y(), -20);
  }
}

// A space at a run's end and one at the next run's start collapse, and the text's own leading
// and trailing spaces go.
TEST(TextLayout, SpacesBetweenRunsCollapse) {
  const auto pieces = PiecesOf("<text x=\"10\" y=\"20\"> a <tspan> b </tspan> </text>");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text, u"a ");
  EXPECT_EQ(pieces[1].text, u"b");
  // A tspan that is not displayed takes no room.
  const auto hidden = PiecesOf(
      "<text x=\"10\" y=\"20\">a<tspan display=\"none\">bbb</tspan><tspan>c</tspan></text>");
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_NEAR(hidden[1].x(), 10 + Advance(hidden[0]), 1e-9);
}

TEST(TextLayout, EachChunkMovesByItsAnchor) {
  struct Case {
    const char* anchor;
    double share;  // of the chunk's width to the left of x
  } cases[] = {{"start", 0}, {"middle", 0.5}, {"end", 1}};
  for (const Case& c : cases) {
    const auto pieces = PiecesOf(std::string("<text x=\"100\" y=\"20\" text-anchor=\"") + c.anchor +
                                 "\">Ab<tspan fill=\"red\">cd</tspan></text>");
    ASSERT_EQ(pieces.size(), 2u) << c.anchor;
    EXPECT_NEAR(pieces[0].x(), 100 - c.share * Width(pieces), 1e-9) << c.anchor;
    EXPECT_NEAR(pieces[1].x(), pieces[0].x() + Advance(pieces[0]), 1e-9) << c.anchor;
  }
  // A tspan with its own x starts a chunk of its own, anchored by its own text-anchor.
  const auto two =
      PiecesOf("<text x=\"10\" y=\"20\">ab<tspan x=\"200\" text-anchor=\"end\">cd</tspan></text>");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_DOUBLE_EQ(two[0].x(), 10);
  EXPECT_NEAR(two[1].x() + Advance(two[1]), 200, 1e-9);
}

// Each list applies from the innermost element that has an entry for the character, by the
// character's index among that element's characters; dx and dy add up along the text.
TEST(TextLayout, PositionListsApplyPerCharacter) {
  const auto pieces =
      PiecesOf("<text x=\"10 20 30 40\" y=\"50\" dy=\"0 5\">a<tspan x=\"100\">bc</tspan>de</text>");
  ASSERT_EQ(pieces.size(), 4u);
  const std::u16string texts[] = {u"a", u"b", u"c", u"de"};
  const double xs[] = {10, 100, 30, 40};
  const double ys[] = {-50, -55, -55, -55};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].text, texts[i]) << i;
    EXPECT_DOUBLE_EQ(pieces[i].x(), xs[i]) << i;
    EXPECT_DOUBLE_EQ(pieces[i].y(), ys[i]) << i;
  }
}

// rotate turns each glyph about its own origin, clockwise on the page; its last value holds for
// the characters after it.
TEST(TextLayout, RotateTurnsEachCharacter) {
  const auto pieces = PiecesOf("<text x=\"10\" y=\"20\" rotate=\"0 90\">abc</text>");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_NEAR(pieces[0].record.matrix[0], 1, 1e-12);
  for (std::size_t i = 1; i < 3; ++i) {
    // The baseline runs down the page: document y (up) decreases along it.
    EXPECT_NEAR(pieces[i].record.matrix[0], 0, 1e-12) << i;
    EXPECT_NEAR(pieces[i].record.matrix[1], -1, 1e-12) << i;
  }
  EXPECT_NEAR(pieces[2].x(), pieces[1].x() + Advance(pieces[1]), 1e-9);
}

TEST(TextLayout, FontSizesResolveAgainstTheParentSize) {
  const auto pieces = PiecesOf(
      "<g font-size=\"20\"><text x=\"0\" y=\"20\" font-size=\"150%\">a<tspan "
      "font-size=\"0.5em\">b<tspan>c</tspan></tspan><tspan "
      "font-size=\"12pt\">d</tspan></text></g>");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_DOUBLE_EQ(pieces[0].record.height, 30);
  EXPECT_DOUBLE_EQ(pieces[1].record.height, 15);
  EXPECT_DOUBLE_EQ(pieces[2].record.height, 15);  // inherited, not halved again
  EXPECT_DOUBLE_EQ(pieces[3].record.height, 16);
  // Keywords, which the specified reading ignores: absolute sizes and steps from the parent.
  const auto keywords = PiecesOf(
      "<text x=\"0\" y=\"20\" font-size=\"large\">a<tspan font-size=\"larger\">b<tspan "
      "font-size=\"10px\">c</tspan></tspan></text>");
  ASSERT_EQ(keywords.size(), 3u);
  EXPECT_DOUBLE_EQ(keywords[0].record.height, 18);
  EXPECT_DOUBLE_EQ(keywords[1].record.height, 18 * 1.2);
  EXPECT_DOUBLE_EQ(keywords[2].record.height, 10);
}

TEST(TextLayout, FamilyListsFallBackPerCharacter) {
  const auto listed = PiecesOf(
      "<text x=\"0\" y=\"20\" font-family=\"NoSuchFace, 'Liberation Serif', serif\">a</text>");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].face, u"Liberation Serif");
  // A character that the listed face lacks is drawn in a face that has it.
  const auto mixed =
      PiecesOf("<text x=\"0\" y=\"20\" font-family=\"Liberation Mono\">a&#x2603;b</text>");
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].face, u"Liberation Mono");
  EXPECT_NE(mixed[1].face, u"Liberation Mono");
  VectorKernel::TextMetrics metrics{};
  ASSERT_EQ(VectorKernel::MeasureText(mixed[1].text.data(), 1, 16, &mixed[1].record.font, nullptr,
                                      &metrics),
            SUCCESS);
  EXPECT_EQ(metrics.missingGlyphs, 0);
  EXPECT_EQ(mixed[2].face, u"Liberation Mono");
}

TEST(TextLayout, WeightsStylesAndDecorationsReachThePieces) {
  const auto pieces = PiecesOf(
      "<text x=\"0\" y=\"20\"><tspan font-weight=\"300\">a</tspan><tspan "
      "font-style=\"oblique\">b</tspan><tspan text-decoration=\"line-through\">c</tspan><tspan "
      "text-decoration=\"overline\">d</tspan></text>");
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].record.font.weight, 300);
  EXPECT_EQ(pieces[1].record.font.italic, 1);
  EXPECT_EQ(pieces[2].record.font.strikeOut, 1);
  EXPECT_TRUE(pieces[3].record.flags & VectorKernel::kTextPieceOverline);
  // Small capitals: the faces here have none, so capitals at 70% stand for the small letters.
  const auto caps = PiecesOf("<text x=\"0\" y=\"20\" font-variant=\"small-caps\">Ab</text>");
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_EQ(caps[0].text, u"A");
  EXPECT_DOUBLE_EQ(caps[0].record.height, 16);
  EXPECT_EQ(caps[1].text, u"B");
  EXPECT_DOUBLE_EQ(caps[1].record.height, 16 * 0.7);
}

TEST(TextLayout, SpacingAndBaselineShiftMoveCharacters) {
  const auto spaced = PiecesOf("<text x=\"0\" y=\"20\" letter-spacing=\"3\">ab</text>");
  ASSERT_EQ(spaced.size(), 2u);
  EXPECT_NEAR(spaced[1].x(), Advance(spaced[0]) + 3, 1e-9);
  const auto words = PiecesOf("<text x=\"0\" y=\"20\" word-spacing=\"10\">a b</text>");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].text, u"b");
  EXPECT_NEAR(words[1].x(), Width(words) - Advance(words[1]) + 10, 1e-9);
  const auto shifted =
      PiecesOf("<text x=\"0\" y=\"20\">a<tspan baseline-shift=\"4\">b</tspan>c</text>");
  ASSERT_EQ(shifted.size(), 3u);
  EXPECT_DOUBLE_EQ(shifted[1].y(), -16);
  EXPECT_DOUBLE_EQ(shifted[2].y(), -20);
}

// Every piece of the text takes its transform, not only the last object's.
TEST(TextLayout, TheTextsTransformMovesEveryPiece) {
  const auto pieces = PiecesOf(
      "<text x=\"10\" y=\"20\" transform=\"translate(5 7)\">ab<tspan fill=\"red\">cd</tspan>"
      "</text>");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_DOUBLE_EQ(pieces[0].x(), 15);
  EXPECT_DOUBLE_EQ(pieces[0].y(), -27);
  EXPECT_NEAR(pieces[1].x(), 15 + Advance(pieces[0]), 1e-9);
  EXPECT_DOUBLE_EQ(pieces[1].y(), -27);
  const auto scaled = PiecesOf(
      "<g transform=\"scale(2)\"><text x=\"10\" y=\"20\">ab<tspan fill=\"red\">cd</tspan>"
      "</text></g>");
  ASSERT_EQ(scaled.size(), 2u);
  EXPECT_DOUBLE_EQ(scaled[0].x(), 20);
  EXPECT_DOUBLE_EQ(scaled[0].record.matrix[0], 2);
  EXPECT_NEAR(scaled[1].x(), 20 + 2 * Advance(scaled[0]), 1e-9);
  // A translated group and a translating matrix: the text's one object stays a text, shifted,
  // and the driver leaves it alone after the build.
  const auto shifted = PiecesOf(
      "<g transform=\"translate(10 0)\"><text x=\"10\" y=\"30\" transform=\"matrix(1 0 0 1 20 "
      "10)\">abc</text></g>");
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_DOUBLE_EQ(shifted[0].x(), 40);
  EXPECT_DOUBLE_EQ(shifted[0].y(), -40);
}

// A textPath's characters stand along its path, each turned to the path's direction; the
// specified build drops them, so one object of its own carries them.
TEST(TextLayout, TextPathCharactersFollowThePath) {
  const auto pieces = PiecesOf(
      "<defs><path id=\"p\" d=\"M 0 100 L 100 0\"/></defs>"
      "<text><textPath xlink:href=\"#p\" startOffset=\"50%\" "
      "text-anchor=\"middle\">ab</textPath></text>");
  ASSERT_EQ(pieces.size(), 2u);
  const double width = Width(pieces), half = std::sqrt(2.0) / 2;
  // The middle of the two characters is the middle of the path, (50, 50) on the page.
  const double start = std::hypot(100.0, 100.0) / 2 - width / 2;
  EXPECT_NEAR(pieces[0].x(), start * half, 1e-6);
  EXPECT_NEAR(pieces[0].y(), -(100 - start * half), 1e-6);
  for (const Piece& p : pieces) {
    // Up and to the right on the page: 45 degrees counter-clockwise in document space.
    EXPECT_NEAR(p.record.matrix[0], half, 1e-9);
    EXPECT_NEAR(p.record.matrix[1], half, 1e-9);
  }
  // Characters beyond the path's end are not drawn.
  const auto cut = PiecesOf(
      "<defs><path id=\"p\" d=\"M 0 100 L 20 100\"/></defs>"
      "<text><textPath xlink:href=\"#p\">abcdefgh</textPath></text>");
  EXPECT_LT(cut.size(), 8u);
  EXPECT_GT(cut.size(), 0u);
}

// The text after a textPath goes on from the path's end, along the line; where the content
// cannot tell whether the text came before or after the path (nothing else between them), it
// stays where the text's own positions put it.
TEST(TextLayout, TextAfterATextPathGoesOnFromThePathsEnd) {
  struct Case {
    const char* content;
    double x, y;  // where "X" starts, user space
  };
  const Case cases[] = {
      {"A<textPath xlink:href=\"#p\">ab</textPath>X", 150, 80},
      {"<tspan>A</tspan><textPath xlink:href=\"#p\">ab</textPath><tspan>X</tspan>", 150, 80},
      {"A<textPath xlink:href=\"#p\">ab</textPath><tspan x=\"40\">X</tspan>", 40, 80},
      {"A<textPath xlink:href=\"#p\">ab</textPath><tspan x=\"40\" y=\"60\">X</tspan>", 40, 60},
      {"<textPath xlink:href=\"#p\">ab</textPath>X", 10, 30},
  };
  for (const Case& c : cases) {
    const auto pieces = PiecesOf(std::string("<defs><path id=\"p\" d=\"M 50 80 L 150 80\"/></defs>"
                                             "<text x=\"10\" y=\"30\">") +
                                 c.content + "</text>");
    const auto x =
        std::find_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.text == u"X"; });
    ASSERT_NE(x, pieces.end()) << c.content;
    EXPECT_NEAR(x->x(), c.x, 1e-6) << c.content;
    EXPECT_NEAR(x->y(), -c.y, 1e-6) << c.content;
  }
}

void FLT_CALL CollectReasons(void* context, const Diagnostic* d) {
  static_cast<std::vector<std::string>*>(context)->push_back(d->reason);
}

// A textPath in a column is not laid along its path yet: it is left out with a warning, while
// the column's own characters are drawn.
TEST(TextLayout, ATextPathInVerticalTextIsLeftOutWithAWarning) {
  for (const bool vertical : {false, true}) {
    std::vector<std::string> reasons;
    FilterOptions options = *Full();
    options.diagnostics = &CollectReasons;
    options.diagnosticsContext = &reasons;
    LoadedDocument doc(Svg(std::string("<defs><path id=\"p\" d=\"M 20 20 L 20 180\"/></defs>"
                                       "<text x=\"100\" y=\"20\"") +
                           (vertical ? " writing-mode=\"tb\"" : "") +
                           ">ab<textPath xlink:href=\"#p\">cd</textPath></text>"),
                       true, &options);
    ASSERT_EQ(doc.result(), SUCCESS);
    std::u16string drawn;
    for (const svgtest::ObjectCopy& o : doc.objects())
      if (o.hasExtension && (o.extension.flags & VectorKernel::kExtensionTextPieces))
        for (const std::u16string& text : o.pieceTexts) drawn += text;
    const bool warned = std::any_of(reasons.begin(), reasons.end(), [](const std::string& r) {
      return r.find("textPath in vertical text not drawn yet") != std::string::npos;
    });
    EXPECT_EQ(warned, vertical);
    EXPECT_NE(drawn.find(u'a'), std::u16string::npos) << vertical;
    EXPECT_EQ(drawn.find(u'c') != std::u16string::npos, !vertical) << vertical;
  }
}

// Positions past any drawing (an overflow to infinity) leave their characters out instead of
// failing the load.
TEST(TextLayout, CharactersPlacedAtInfinityAreLeftOut) {
  const std::string big = "1" + std::string(308, '0');
  const auto pieces = PiecesOf("<text x=\"0\" y=\"20\" dx=\"" + big + " " + big + "\">ab</text>");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, u"a");
}

// Pairs that the font's kerning table gives come closer, as browsers draw them; the pieces
// carry the same kerning for the kernel.
TEST(TextLayout, PairsAreKernedWithinARun) {
  const auto pieces = PiecesOf(
      "<text x=\"0\" y=\"20\">AV<tspan dx=\"0\">A</tspan><tspan x=\"100\">V</tspan></text>");
  ASSERT_GE(pieces.size(), 2u);
  VectorKernel::TextMetrics a{}, v{};
  ASSERT_EQ(VectorKernel::MeasureText(u"A", 1, 16, &pieces[0].record.font, nullptr, &a), SUCCESS);
  ASSERT_EQ(VectorKernel::MeasureText(u"V", 1, 16, &pieces[0].record.font, nullptr, &v), SUCCESS);
  double kerning = 0;
  ASSERT_EQ(VectorKernel::MeasureKerning(&pieces[0].record.font, 16, U'A', U'V', &kerning),
            SUCCESS);
  EXPECT_LT(kerning, 0);  // DejaVu Sans kerns A and V
  EXPECT_EQ(pieces[0].text, u"AV");
  EXPECT_NEAR(Advance(pieces[0]), a.advance + v.advance + kerning, 1e-9);
  // No kerning across runs: the tspan's A follows the unkerned end of AV.
  EXPECT_NEAR(pieces[1].x(), Advance(pieces[0]), 1e-9);
}

}  // namespace

// The piece's advance as the kernel shapes it.
double ShapedAdvance(const Piece& piece) {
  VectorKernel::TextMetrics metrics{};
  EXPECT_EQ(VectorKernel::MeasureShapedText(
                piece.text.data(), static_cast<std::int32_t>(piece.text.size()),
                piece.record.height, &piece.record.font, piece.record.flags, piece.record.features,
                piece.record.language, nullptr, nullptr, &metrics),
            SUCCESS);
  return metrics.advance;
}

bool RightToLeft(const Piece& piece) {
  return (piece.record.flags & VectorKernel::kTextPieceRightToLeft) != 0;
}

// Mixed directions: each level's stretch is a piece of its own, in logical order, placed where
// the visual line puts it; the anchor measures the visual line.
TEST(TextLayout, MixedDirectionsArePlacedInVisualOrder) {
  struct Case {
    const char* what;
    const char* body;
    std::vector<std::u16string> visual;  // the pieces from left to right
    std::vector<bool> rightToLeft;
  } cases[] = {
      {"the digits after an Arabic word come before it, left to right",
       "<text x=\"10\" y=\"20\">Hello \u0639\u0627\u0644\u0645 123</text>",
       {u"Hello ", u"123", u"\u0639\u0627\u0644\u0645 "},
       {false, false, true}},
      {"a right-to-left paragraph puts its first word on the right",
       "<text x=\"10\" y=\"20\" direction=\"rtl\">\u0645\u0631\u062d\u0628\u0627 world</text>",
       {u"world", u"\u0645\u0631\u062d\u0628\u0627 "},
       {false, true}},
      {"bidi-override turns a Latin word right to left",
       "<text x=\"10\" y=\"20\">ab <tspan direction=\"rtl\" "
       "unicode-bidi=\"bidi-override\">xyz</tspan></text>",
       {u"ab ", u"xyz"},
       {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pieces = PiecesOf(c.body);
    ASSERT_EQ(pieces.size(), c.visual.size());
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.x() < b.x(); });
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].text, c.visual[i]);
      EXPECT_EQ(RightToLeft(pieces[i]), c.rightToLeft[i]);
      EXPECT_TRUE(pieces[i].record.flags & VectorKernel::kTextPieceShaped);
      if (i > 0) {
        EXPECT_NEAR(pieces[i].x(), pieces[i - 1].x() + ShapedAdvance(pieces[i - 1]), 1e-6);
      }
    }
  }
  // Right to left, the start anchor is the line's right end.
  const auto rtl =
      PiecesOf("<text x=\"200\" y=\"20\" direction=\"rtl\">\u0645\u0631\u062d\u0628\u0627</text>");
  ASSERT_EQ(rtl.size(), 1u);
  EXPECT_NEAR(rtl[0].x() + ShapedAdvance(rtl[0]), 200, 1e-6);
}

// A character moved on its own breaks the piece, but joining goes on across the break: the
// pieces keep a zero-width joiner for the neighbour, and the marks stay with their letters.
TEST(TextLayout, ClustersAndJoiningSurviveAPositionedCharacter) {
  const auto arabic =
      PiecesOf("<text x=\"10\" y=\"20\" dx=\"0 0 5\">\u0639\u0627\u0644\u0645\u0644</text>");
  ASSERT_EQ(arabic.size(), 2u);
  EXPECT_EQ(arabic[0].text, u"\u0639\u0627");  // alef does not join forward: no joiner
  EXPECT_EQ(arabic[1].text, u"\u0644\u0645\u0644");
  const auto joined = PiecesOf("<text x=\"10\" y=\"20\" dx=\"0 5\">\u0644\u0645\u0644</text>");
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0].text, u"\u0644\u200D");
  EXPECT_EQ(joined[1].text, u"\u200D\u0645\u0644");
  // A dx on a point goes to its letter: the letter and its point stay one piece.
  const auto hebrew = PiecesOf("<text x=\"10\" y=\"20\" dx=\"0 0 7\">\u05e9\u05b8\u05dc</text>");
  ASSERT_EQ(hebrew.size(), 2u);
  std::vector<std::u16string> texts{hebrew[0].text, hebrew[1].text};
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[0], u"\u05dc");
  EXPECT_EQ(texts[1], u"\u05e9\u05b8");
}
