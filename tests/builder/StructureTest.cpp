// Structure read leniently and drawn with full drawing, as browsers show it: which child a
// switch shows and where, the order links and clipped groups paint in, uses of uses, symbol
// content, what a clipPath takes. Each case names the rectangles drawn by their x, in the order
// they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WholeLoad.h"

namespace {

using svgtest::LenientFullDrawingOptions;
using svgtest::LoadedDocument;

std::string Svg(const std::string& body) {
  return svgtest::SvgDocument(body, "width=\"300\" height=\"200\"");
}

// The left and top edge of every drawn rectangle (a polygon once transformed), in drawing order.
std::vector<std::pair<double, double>> DrawnRectangles(const LoadedDocument& doc) {
  std::vector<std::pair<double, double>> out;
  for (const auto& o : doc.Drawn()) {
    std::vector<VectorKernel::Point> corners = o.points;
    if (o.kind == VectorKernel::kKindRectangle)
      corners = {o.first, o.second};
    else if (o.kind != VectorKernel::kKindPolygon || corners.empty())
      continue;
    double left = corners[0].x, top = -corners[0].y;
    for (const auto& p : corners) {
      // Copies: the packed points' doubles may not be bound to references.
      const double x = p.x, y = p.y;
      left = std::min(left, x);
      top = std::min(top, -y);
    }
    out.emplace_back(left, top);
  }
  return out;
}

struct StructureCase {
  const char* what;
  std::string body;
  std::vector<std::pair<double, double>> rectangles;  // left, top
};

void ExpectCases(const std::vector<StructureCase>& cases, const FilterOptions* options) {
  for (const StructureCase& c : cases) {
    LoadedDocument doc(Svg(c.body), true, options);
    ASSERT_EQ(doc.result(), SUCCESS) << c.what;
    EXPECT_EQ(DrawnRectangles(doc), c.rectangles) << c.what;
  }
}

TEST(Switch, ShowsTheFirstChildWhoseConditionsPass) {
  ExpectCases(
      {
          {"no conditions: the first child",
           "<switch><rect x='1' width='5' height='5'/>"
           "<rect x='2' width='5' height='5'/></switch>",
           {{1, 0}}},
          {"any extension fails",
           "<switch><rect x='1' width='5' height='5' "
           "requiredExtensions='http://example.org/x'/>"
           "<rect x='2' width='5' height='5'/></switch>",
           {{2, 0}}},
          {"an empty extension list fails too",
           "<switch><rect x='1' width='5' height='5' "
           "requiredExtensions=''/>"
           "<rect x='2' width='5' height='5'/></switch>",
           {{2, 0}}},
          {"a language list with English or a region of it passes",
           "<switch><rect x='1' width='5' height='5' systemLanguage='fr, de'/>"
           "<rect x='2' width='5' height='5' systemLanguage='de, EN-us'/>"
           "<rect x='3' width='5' height='5'/></switch>",
           {{2, 0}}},
          {"a word that only begins like English fails",
           "<switch><rect x='1' width='5' height='5' systemLanguage='english'/>"
           "<rect x='2' width='5' height='5' systemLanguage='en'/></switch>",
           {{2, 0}}},
          {"feature strings pass",
           "<switch><rect x='1' width='5' height='5' "
           "requiredFeatures='http://www.w3.org/TR/SVG11/feature#Shape'/>"
           "<rect x='2' width='5' height='5'/></switch>",
           {{1, 0}}},
          {"a group is chosen whole",
           "<switch><g systemLanguage='ja'><rect x='1' width='5' "
           "height='5'/></g><g><rect x='2' width='5' height='5'/>"
           "<rect x='3' width='5' height='5'/></g>"
           "<rect x='4' width='5' height='5'/></switch>",
           {{2, 0}, {3, 0}}},
          {"no child passes: nothing",
           "<switch><rect x='1' width='5' height='5' "
           "systemLanguage='fr'/></switch><rect x='9' width='5' "
           "height='5'/>",
           {{9, 0}}},
          {"a title before the children is not chosen",
           "<switch><title>t</title><rect x='1' width='5' height='5'/></switch>",
           {{1, 0}}},
      },
      LenientFullDrawingOptions());
}

TEST(Switch, WhatItShowsSitsInItsAncestorsTransforms) {
  ExpectCases(
      {
          {"the switch last in a moved group",
           "<g transform='translate(100,50)'><switch><rect width='5' height='5'/></switch></g>",
           {{100, 50}}},
          {"its own transform inside the group's",
           "<g transform='translate(10,10)'><g transform='scale(2)'><switch "
           "transform='translate(5,0)'><rect width='5' height='5'/></switch></g>"
           "<rect x='60' width='5' height='5'/></g>",
           {{20, 10}, {70, 10}}},
          {"outside any group",
           "<switch transform='translate(7,8)'><rect width='5' "
           "height='5'/></switch><rect x='1' width='5' height='5'/>",
           {{7, 8}, {1, 0}}},
          {"used",
           "<defs><switch id='s' transform='translate(3,0)'><rect width='5' "
           "height='5' systemLanguage='fr'/><rect x='1' width='5' height='5'/></switch>"
           "</defs><g transform='translate(0,20)'><use xlink:href='#s' x='10'/></g>",
           {{14, 20}}},
      },
      LenientFullDrawingOptions());
}

// The specified reading keeps what the basic filter always built: every child of a switch.
TEST(Switch, TheSpecifiedReadingDrawsEveryChild) {
  ExpectCases({{"both children",
                "<switch><rect x='1' width='5' height='5'/>"
                "<rect x='2' width='5' height='5'/></switch>",
                {{1, 0}, {2, 0}}}},
              nullptr);
}

// A use of a use and the link in a used group are copies the records never held: full drawing
// shows them (the render cases use-of-use and use-link-content) and leaves the records as the
// specified reading makes them.
TEST(UseCopies, CopiesOnlyTheDrawingShowsLeaveTheRecordsAlone) {
  const char* const bodies[] = {
      "<use xlink:href='#inner' x='50'/><use id='inner' xlink:href='#r'/>"
      "<defs><rect id='r' width='5' height='5'/></defs>",
      "<defs><g id='g'><rect width='5' height='5'/><a xlink:href='x'><rect x='9' width='5' "
      "height='5'/><text y='9'>t</text></a></g></defs><g><use xlink:href='#g' x='20'/></g>",
  };
  for (const char* body : bodies) {
    LoadedDocument specified(Svg(body)), full(Svg(body), true, LenientFullDrawingOptions());
    ASSERT_EQ(full.result(), SUCCESS) << body;
    ASSERT_EQ(specified.objects().size(), full.objects().size()) << body;
    for (std::size_t k = 0; k < full.objects().size(); ++k)
      EXPECT_EQ(specified.objects()[k].kind, full.objects()[k].kind) << body;
  }
}

// A marker's content is drawn whatever the display of the marker element and its ancestors;
// only the content's own display hides it.
TEST(Markers, AreDrawnWhateverTheDisplayOfTheMarkerAndItsAncestors) {
  const std::string line = "<path d='M10 50 L60 50' stroke='black' marker-start='url(#m)'/>";
  const std::string square = "<rect width='4' height='4'/>";
  ExpectCases(
      {
          {"in defs that display nothing",
           "<defs display='none'><marker id='m' markerUnits='userSpaceOnUse'>" + square +
               "</marker></defs>" + line,
           {{10, 50}}},
          {"a marker that displays nothing, in a group that displays nothing",
           "<g display='none'><marker id='m' display='none' markerUnits='userSpaceOnUse'>" +
               square + "</marker></g>" + line,
           {{10, 50}}},
          {"content that displays nothing",
           "<marker id='m' markerUnits='userSpaceOnUse'><g display='none'>" + square +
               "</g></marker>" + line,
           {}},
      },
      LenientFullDrawingOptions());
}

// Laid-out text asks for the browsers' serif face when no font is named (Liberation Serif, which
// scripts/install-deps.sh installs, for Times New Roman), and for the width font-stretch names.
// The records keep what the basic filter always gave them.
TEST(TextFonts, DefaultFamilyIsSerifAndStretchSetsTheWidth) {
  struct Case {
    const char* attributes;
    std::u16string face;        // of the laid-out pieces
    std::int32_t width;         // of the pieces' font
    std::u16string recordFace;  // of the record, read strictly
  } cases[] = {
      {"", u"Liberation Serif", 0, u"Arial"},
      {"font-family='DejaVu Sans'", u"DejaVu Sans", 0, u"DejaVu Sans"},
      {"font-stretch='condensed'", u"Liberation Serif", 75, u"Arial"},
      {"font-stretch='ultra-expanded'", u"Liberation Serif", 200, u"Arial"},
      {"font-stretch='normal'", u"Liberation Serif", 0, u"Arial"},
  };
  for (const Case& c : cases) {
    const std::string body = std::string("<text x='1' y='20' ") + c.attributes + ">Hi</text>";
    LoadedDocument doc(Svg(body), true, LenientFullDrawingOptions());
    ASSERT_EQ(doc.result(), SUCCESS) << c.attributes;
    const auto texts = doc.OfKind(VectorKernel::kKindText);
    ASSERT_EQ(texts.size(), 1u) << c.attributes;
    ASSERT_FALSE(texts[0].pieces.empty()) << c.attributes;
    EXPECT_EQ(std::u16string(texts[0].pieces[0].font.faceName), c.face) << c.attributes;
    EXPECT_EQ(texts[0].pieces[0].font.width, c.width) << c.attributes;
    LoadedDocument specified(Svg(body));
    const auto records = specified.OfKind(VectorKernel::kKindText);
    ASSERT_EQ(records.size(), 1u) << c.attributes;
    EXPECT_EQ(records[0].face, c.recordFace) << c.attributes;
  }
}

}  // namespace
