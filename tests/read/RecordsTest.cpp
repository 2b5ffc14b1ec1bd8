// What the readers leave in their records.
#include <cstring>
#include <string>

#include "ReadFixture.h"
#include "grammar/Base64.h"
#include "read/elements/ShapeReaders.h"

namespace readers_test {
namespace {

using Records = ReadTest;

// Turns a null pointer into "<null>", so that the checks compare contents instead of addresses and
// a null text stays distinct from an empty one. Building a std::string from null directly would be
// undefined.
std::string Text(const char* text) { return text ? text : "<null>"; }

// ---- structure ----

TEST_F(Records, SvgDefaultsAndContextValues) {
  // The namespace attribute is spelled "XLink" and padded with spaces, yet it has to arrive
  // trimmed in xmlnsXlink. The i:foo attribute, whose prefix is not declared, must not fail the
  // read.
  ASSERT_EQ(Read("<svg version='1.0' xml:space='preserve' xmlns:XLink=' u ' xmlns='n'"
                 " i:foo='1' zoomAndPan='zoom'/>"),
            SUCCESS);
  // Records are addressed by element index in reading order, and the root svg is 0.
  const auto& svg = Record<SvgRecord>(0);
  EXPECT_EQ(svg.x.unit, kUnitNone);
  // An omitted width is stored as the number 100 with the percent flag set, so value means nothing
  // without percent.
  EXPECT_EQ(svg.width.value, 100);
  EXPECT_EQ(svg.width.percent, 1);
  EXPECT_EQ(svg.preserveAspectRatio.alignment, 5);
  EXPECT_EQ(svg.zoomAndPan, 2);  // zoom is refused only in 1.1
  EXPECT_EQ(Text(svg.xmlnsXlink), "u");
  // The version and the space setting are kept in the context as well, because elements below the
  // root are read according to them.
  EXPECT_EQ(ctx_->svgVersion, 1.0);
  EXPECT_EQ(ctx_->rootPreserve, 1u);
}

TEST_F(Records, VersionOneZeroRefusesXmlBaseAfterwards) {
  EXPECT_EQ(Read("<svg version='1.0'><g xml:base='pics/'/></svg>"), ERROR_NOT_HANDLED);
  // Without a version on the root the same attribute is accepted, and the spaces around its value
  // are dropped.
  ASSERT_EQ(Read("<svg><g xml:base=' pics/ '/></svg>"), SUCCESS);
  EXPECT_EQ(Text(Record<GRecord>(1).common.xmlBase), "pics/");
}

TEST_F(Records, UseAndAnchorReferences) {
  // The two readers treat the reference differently: use drops the leading "#", so "#shape"
  // becomes "shape", while the anchor keeps "#top" whole.
  ASSERT_EQ(ReadBody("<use xlink:href='#shape' x='5' xlink:title=' T '/><a xlink:href='#top'/>"),
            SUCCESS);
  const auto& use = Record<UseRecord>(1);
  EXPECT_EQ(Text(use.href), "shape");
  EXPECT_EQ(use.x.value, 5);
  // The omitted width reports kUnitPx. In the rect radii below, a number written without a unit
  // reports kUnitNone, so the two cases can be told apart.
  EXPECT_EQ(use.width.unit, kUnitPx);
  EXPECT_EQ(Text(use.xlink.title), "T");
  EXPECT_EQ(Text(Record<AnchorRecord>(2).href), "#top");
}

TEST_F(Records, ImageReferences) {
  // Each row expects either a reference or decoded bytes. A plain reference ends at the first
  // comma, so "#frag,rest" leaves "#frag". For data the payload is found even with line breaks in
  // it, with doubled separators and with no media type.
  const struct {
    const char* href;
    const char* reference;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"pics/a.png", "pics/a.png", {}},
      {"#frag,rest", "#frag", {}},
      {"data:image/png;base64,TWFu", nullptr, {'M', 'a', 'n'}},
      {"data:image/png;base64,\nTW\r\nFu", nullptr, {'M', 'a', 'n'}},
      {"data:,,base64;;TQ==", nullptr, {'M'}},
      {"data:image/png;base64", "", {}},  // no payload: an empty reference
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    std::string body = "<image id=' pic ' width='1' height='1' xlink:href='";
    body += c.href;
    body += "'/>";
    ASSERT_EQ(ReadBody(body), SUCCESS);
    const auto& image = Record<ImageRecord>(1);
    EXPECT_EQ(Text(image.image.reference), Text(c.reference));
    // The length must match before the loop runs, otherwise the loop would index past the decoded
    // data.
    ASSERT_EQ(image.image.dataLength, static_cast<std::int32_t>(c.data.size()));
    for (std::size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(image.image.data[i], c.data[i]);
    EXPECT_EQ(Text(image.id), "pic");
    // The id is trimmed before it enters the id table, so the lookup with "pic" finds element 1,
    // the image below the root.
    EXPECT_EQ(FindElementById(ctx_, "pic"), 1);
  }
}

TEST(Base64, DecodesGroupsPaddingAndShortEnds) {
  // Padding and a short end differ: "TQ==" yields one byte, while "TQ" is filled up as "TQAA" and
  // yields three. Line breaks inside a group are skipped.
  const struct {
    const char* text;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"TWFu", {'M', 'a', 'n'}},     {"TQ==", {'M'}},
      {"TQ", {'M', 0, 0}},  // missing characters count as "A"
      {"TW\r\nFu", {'M', 'a', 'n'}}, {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t length = static_cast<std::int32_t>(std::strlen(c.text));
    std::uint8_t out[16] = {};
    // On entry room is the capacity, on return the number of bytes written. The two extra bytes
    // are needed because a short text can grow: "TQ" has two characters but gives three bytes. The
    // longest text here has six characters, so room reaches 8 and stays within the 16 bytes of
    // out.
    std::int32_t room = length + 2;
    ASSERT_EQ(Base64Decode(c.text, length, out, &room), SUCCESS);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + room), c.bytes);
  }
  std::uint8_t out[4];
  std::int32_t room = 1;
  // A complete group needs three bytes, so a room of 1 is refused with an error instead of being
  // cut short.
  EXPECT_EQ(Base64Decode("TWFu", 4, out, &room), ERROR_INV_PARAMETER);
  // A null text is refused even when its length is zero, unlike the empty string above, which
  // succeeds with no bytes.
  EXPECT_EQ(Base64Decode(nullptr, 0, out, &room), ERROR_INV_PARAMETER);
}

TEST(Base64, NeverWritesPastTheRoom) {
  // The filler reveals a stray write: "T" filled up as "TAAA" decodes to 0x4C, 0, 0, so writing
  // beyond the first byte would turn out[1] into 0.
  std::uint8_t out[3] = {0xEE, 0xEE, 0xEE};
  std::int32_t room = 1;  // one character decodes to up to three bytes
  ASSERT_EQ(Base64Decode("T", 1, out, &room), SUCCESS);
  EXPECT_EQ(room, 1);
  EXPECT_EQ(out[1], 0xEE);
}

TEST_F(Records, StyleSheetsApplyInCascadeOrder) {
  // The style element takes an index too: the rects are 1, 3 and 4, and the sheet is 2. A sheet
  // affects the elements read after it, so rect 1 keeps no fill although its class matches.
  ASSERT_EQ(ReadBody("<rect class='a' width='1' height='1'/>"
                     "<style type='text/css'><![CDATA[.a{fill:red} rect{stroke:blue}"
                     " rect.a{fill:green} .b{stroke-width:3}]]></style>"
                     "<rect class='a b' width='1' height='1' fill='yellow'/>"
                     "<rect class='b' width='1' height='1' style='stroke-width:4'/>"),
            SUCCESS);
  EXPECT_EQ(Block(1).fill.kind, kPaintUnset);  // read before the sheet
  const PresentationBlock& both = Block(3);
  // Three values compete here. The rule rect.a is more specific than .a, so green beats red, and
  // both rules beat the fill attribute's yellow. Stroke and width come from two other rules that
  // match the same element.
  EXPECT_EQ(Text(both.fill.text), "green");
  EXPECT_EQ(Text(both.stroke.text), "blue");
  EXPECT_EQ(both.strokeWidth.value, 3);
  EXPECT_EQ(Block(4).strokeWidth.value, 4);  // the style attribute wins
}

TEST_F(Records, StyleSheetFromPlainText) {
  // The sheet is read from ordinary character data just as from a CDATA section in the test
  // before.
  ASSERT_EQ(ReadBody("<style type='text/css'>g{fill:red}</style><g/>"), SUCCESS);
  EXPECT_EQ(Text(Block(2).fill.text), "red");
}

TEST_F(Records, TitleAppliesItsStyleAtOnce) {
  ASSERT_EQ(ReadBody("<style type='text/css'>title{fill:red}</style><title style='stroke:blue'/>"),
            SUCCESS);
  EXPECT_EQ(Block(2).fill.kind, kPaintUnset);  // no cascade for title
  // The element's own style attribute still takes effect, although the title rule in the sheet did
  // not.
  EXPECT_EQ(Text(Block(2).stroke.text), "blue");
}

TEST_F(Records, BlocksStartFromTheParent) {
  // Indices in reading order: g 1, rect 2, style 3, font 4, hkern 5.
  ASSERT_EQ(ReadBody("<g fill='red' font-size='20'><rect width='1' height='1'/></g>"
                     "<style type='text/css'/><font><hkern k='1'/></font>"),
            SUCCESS);
  // The child's block starts with the parent's font size but not with its fill. An unset fill
  // therefore means that the element itself declared none, not that no ancestor has one.
  EXPECT_EQ(Block(2).fill.kind, kPaintUnset);
  EXPECT_EQ(Block(2).fontSize.value, 20);
  // Some element types give no block, so code that calls ParentStyleBlock has to expect null.
  EXPECT_EQ(ParentStyleBlock(ctx_, 3), nullptr);  // style
  EXPECT_EQ(ParentStyleBlock(ctx_, 5), nullptr);  // hkern
  EXPECT_NE(ParentStyleBlock(ctx_, 4), nullptr);  // font
}

// ---- shapes ----

TEST_F(Records, RectRadiiAreCompletedAndLimited) {
  // The rect is 100 by 50, so rx is limited to 50 and ry to 25. A missing radius is copied from
  // the other first: rx='30' gives ry 30, cut to 25, and ry='80' gives 50 and 25. A percentage is
  // resolved before the copy: 10% of the width is 10, and ry takes that 10 rather than 10% of the
  // height, which would be 5. With neither given, both are 0 in pixels.
  const struct {
    const char* radii;
    double rx, ry;
    std::int32_t ryUnit;
  } cases[] = {
      {"rx='30'", 30, 25, kUnitNone},
      {"ry='80'", 50, 25, kUnitNone},
      {"rx='10%'", 10, 10, kUnitNone},
      {"rx='4mm' ry='2'", 4, 2, kUnitNone},
      {"", 0, 0, kUnitPx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radii);
    std::string body = "<rect width='100' height='50' ";
    body += c.radii;
    body += "/>";
    ASSERT_EQ(ReadBody(body), SUCCESS);
    const auto& rect = Record<RectRecord>(1);
    EXPECT_EQ(rect.rx.value, c.rx);
    EXPECT_EQ(rect.ry.value, c.ry);
    EXPECT_EQ(rect.ry.unit, c.ryUnit);
    // A copied radius is already a plain number. If the percent flag were copied along, the value
    // would be scaled twice.
    EXPECT_EQ(rect.ry.percent, 0);
  }
}

TEST_F(Records, ShapeGeometry) {
  ASSERT_EQ(ReadBody("<circle r='10mm'/><line x2='3'/><path d='M1 2L3 4' pathLength='7'/>"),
            SUCCESS);
  EXPECT_EQ(Record<CircleRecord>(1).r.unit, kUnitMm);
  // Omitted coordinates get kUnitPx, even where another length of the same element was written in
  // millimetres.
  EXPECT_EQ(Record<CircleRecord>(1).cx.unit, kUnitPx);
  EXPECT_EQ(Record<LineRecord>(2).x2.value, 3);
  EXPECT_EQ(Record<LineRecord>(2).y1.unit, kUnitPx);
  // The count is by path command, not by number: "M1 2L3 4" has four numbers but two entries.
  EXPECT_EQ(Record<PathRecord>(3).d.count, 2);
  EXPECT_EQ(Record<PathRecord>(3).pathLength.value, 7);
}

TEST(PointsList, PairsSplitsAndErrors) {
  // A minus sign starts a new number without a separator, so "10-20" is 10 and -20. Carriage
  // return and line feed references, still undecoded here, and semicolons separate numbers as
  // well. One comma may stand between numbers or at the end, but a leading or doubled comma is an
  // error. An odd count has its own error code, and exponents are refused.
  const struct {
    const char* value;
    std::int32_t result;
    std::vector<double> coordinates;
  } cases[] = {
      {"10-20 30,40", SUCCESS, {10, -20, 30, 40}},
      {" 1,2,\n3 4, ", SUCCESS, {1, 2, 3, 4}},
      {"1&#xD;2&#xA;3;4", SUCCESS, {1, 2, 3, 4}},
      {"-1-2", SUCCESS, {-1, -2}},
      {"", SUCCESS, {}},
      {",1 2", ERROR_BAD_POINT_LIST, {}},
      {"1 , ,2", ERROR_BAD_POINT_LIST, {}},
      {"1 2 3", ERROR_ODD_POINT_COUNT, {}},
      {"1 2e3", ERROR_BAD_VALUE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    PointList list{};
    EXPECT_EQ(ParsePointsList(c.value, &list), c.result);
    // The coordinates are compared after a successful parse, flattened to x, y, x, y so that a row
    // can list them plainly.
    if (c.result == SUCCESS) {
      std::vector<double> got;
      for (std::int32_t i = 0; i < list.count; ++i) {
        got.push_back(list.pairs[i].x);
        got.push_back(list.pairs[i].y);
      }
      EXPECT_EQ(got, c.coordinates);
    }
    // The caller owns the pairs and releases them after a failed parse too. That is why the list
    // is zero-initialised above: the pointer then has a defined value even if the parser stops
    // early.
    ImagingKernel::FreeTracked(list.pairs, __LINE__, u"tests/readers");
  }
}

// ---- text ----

TEST_F(Records, TextListsDefaultsAndContent) {
  // The text is element 1, and the two spans are 2 and 3.
  ASSERT_EQ(ReadBody("<text x='5'>Hello  <tspan x='10, 20 ,30' dy='1'>World</tspan>"
                     "<tspan/></text>"),
            SUCCESS);
  const auto& text = Record<TextRecord>(1);
  // On text, x is a single length, while dx and rotate are lists, as x is on tspan. An omitted
  // list still holds one default entry, so its count is 1 and not 0.
  EXPECT_EQ(text.x.value, 5);
  EXPECT_EQ(text.dx.count, 1);
  EXPECT_EQ(text.rotate.count, 1);
  ASSERT_NE(text.content, nullptr);
  EXPECT_NE(std::strstr(text.content, "Hello"), nullptr);
  // contentSize includes the terminating zero.
  EXPECT_EQ(text.contentSize, static_cast<std::int32_t>(std::strlen(text.content)) + 1);
  const auto& span = Record<TspanRecord>(2);
  ASSERT_EQ(span.x.count, 3);
  EXPECT_EQ(span.x.lengths[2].value, 30);
  // The given flag tells a written entry from the default one. The count cannot, because it is 1
  // in both cases.
  EXPECT_EQ(span.x.lengths[0].given, 1);
  EXPECT_EQ(span.y.lengths[0].given, 0);
  EXPECT_EQ(span.y.lengths[0].unit, 0);  // the default entry
  // Going through Text makes missing content a failed check instead of a search through a null
  // pointer.
  EXPECT_EQ(Text(span.content).find("World") != std::string::npos, true);
  const auto& bare = Record<TspanRecord>(3);
  EXPECT_EQ(bare.x.count, 1);
  EXPECT_EQ(bare.dx.lengths[0].unit, kUnitNone);
  // An element without text has null content, not an empty string.
  EXPECT_EQ(bare.content, nullptr);
}

TEST_F(Records, TextPositionsDependOnTheVersion) {
  // Under version 1.0 the two dx values leave a single entry, and the invalid rotate does not fail
  // the read. Without a version the same dx gives both entries.
  ASSERT_EQ(Read("<svg version='1.0'><text dx='1 2' rotate='x'/></svg>"), SUCCESS);
  EXPECT_EQ(Record<TextRecord>(1).dx.count, 1);
  ASSERT_EQ(Read("<svg><text dx='1 2'/></svg>"), SUCCESS);
  EXPECT_EQ(Record<TextRecord>(1).dx.count, 2);
}

TEST_F(Records, LongPositionListKeepsEveryEntry) {
  std::string body = "<text><tspan x='";
  // Writes "0 1 2 ... 999 ", so each entry equals its index, and a lost or repeated one shows in
  // the last value. The trailing space must not add an entry.
  for (int i = 0; i < 1000; ++i) body += std::to_string(i) + " ";
  body += "'/></text>";
  ASSERT_EQ(ReadBody(body), SUCCESS);
  const auto& span = Record<TspanRecord>(2);
  ASSERT_EQ(span.x.count, 1000);
  EXPECT_EQ(span.x.lengths[999].value, 999);
}

TEST_F(Records, TextPathAndTref) {
  ASSERT_EQ(ReadBody("<text><textPath xlink:href='#p' method='STRETCH' startOffset='10%'>on"
                     "</textPath><tref xlink:href='#t' x='1'/></text>"),
            SUCCESS);
  const auto& path = Record<TextPathRecord>(2);
  EXPECT_EQ(Text(path.href), "p");
  // The keyword is recognised in capitals too.
  EXPECT_EQ(path.method, 1);
  EXPECT_EQ(path.startOffset.percent, 1);
  EXPECT_NE(path.content, nullptr);
  const auto& tref = Record<TrefRecord>(3);
  EXPECT_EQ(Text(tref.href), "t");
  EXPECT_EQ(tref.x.lengths[0].given, 1);
}

// ---- paint servers ----

TEST_F(Records, GradientDefaults) {
  ASSERT_EQ(ReadBody("<linearGradient/><radialGradient/>"), SUCCESS);
  const auto& linear = Record<LinearGradientRecord>(1);
  // The gradient vector defaults to x2 at 100 percent and y2 at 0, which makes it horizontal.
  EXPECT_EQ(linear.x2.value, 100);
  EXPECT_EQ(linear.x2.percent, 1);
  EXPECT_EQ(linear.y2.value, 0);
  EXPECT_EQ(linear.gradientUnits, 1);
  EXPECT_EQ(linear.spreadMethod, 0);
  const auto& radial = Record<RadialGradientRecord>(2);
  // Two notations for one half meet in this record: the focus defaults to the plain fraction 0.5,
  // the radius to 50 with the percent flag.
  EXPECT_EQ(radial.fx.value, 0.5);
  EXPECT_EQ(radial.r.value, 50);
  EXPECT_EQ(radial.r.percent, 1);
}

TEST_F(Records, RadialFocusFollowsTheCentreUnlessGiven) {
  // An omitted fx takes the value of cx, but a given one stays, whichever attribute comes first.
  // The last two rows differ in order alone, so a reader that copied cx over fx on sight would
  // fail one of them.
  const struct {
    const char* attributes;
    double fx;
  } cases[] = {{"cx='0.3'", 0.3}, {"fx='0.1' cx='0.3'", 0.1}, {"cx='0.3' fx='0.1'", 0.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    ASSERT_EQ(ReadBody(std::string("<radialGradient ") + c.attributes + "/>"), SUCCESS);
    EXPECT_EQ(Record<RadialGradientRecord>(1).fx.value, c.fx);
    // The axes are independent: cx moves fx, while fy stays at the default centre because no row
    // gives cy.
    EXPECT_EQ(Record<RadialGradientRecord>(1).fy.value, 0.5);
  }
}

TEST_F(Records, StopsPatternsMarkersAndProfiles) {
  // The stop counts as an element, so the gradient is 1, the stop 2, the markers 3 and 4, the
  // profile 5 and the pattern 6.
  ASSERT_EQ(ReadBody("<linearGradient xlink:href='#g2' stop-color='red'><stop offset='50%'/>"
                     "</linearGradient><marker orient='auto'/><marker orient='45'/>"
                     "<color-profile name=' n ' rendering-intent='absolute-colorimetric'/>"
                     "<pattern width='1' height='2' patternTransform='scale(2)'/>"),
            SUCCESS);
  EXPECT_EQ(Text(Record<LinearGradientRecord>(1).reference), "g2");
  const auto& stop = Record<StopRecord>(2);
  EXPECT_EQ(stop.offset.percent, 1);
  EXPECT_EQ(stop.offset.unit, kUnitNone);
  EXPECT_EQ(Text(stop.block.stopColor.text), "red");  // inherited from the gradient
  EXPECT_EQ(Record<MarkerRecord>(3).orientAuto, 1);
  EXPECT_EQ(Record<MarkerRecord>(3).markerWidth.value, 3);
  EXPECT_EQ(Record<MarkerRecord>(4).orient.value, 45);
  EXPECT_EQ(Record<ColorProfileRecord>(5).renderingIntent, 4);
  EXPECT_EQ(Text(Record<ColorProfileRecord>(5).name), "n");
  EXPECT_NE(Record<PatternRecord>(6).patternTransform, nullptr);
  // The omitted x of a pattern carries the percent flag.
  EXPECT_EQ(Record<PatternRecord>(6).x.percent, 1);
}

// ---- fonts and flowing text ----

TEST_F(Records, FontRecords) {
  // The first font and the first font-face have no attributes and show the defaults, the second
  // ones show given values. Indices: fonts 1 and 2, glyph 3, hkern 4, font-faces 5 and 6.
  ASSERT_EQ(ReadBody("<font/><font horiz-adv-x='500'><glyph unicode=' a' glyph-name='a, b,c'"
                     " orientation='V' d='M0 0'/><hkern u1='x' k='2'/></font><font-face/>"
                     "<font-face font-family=' Times, serif '/>"),
            SUCCESS);
  EXPECT_EQ(Record<FontRecord>(1).horizAdvX, 1);
  EXPECT_EQ(Record<FontRecord>(2).horizAdvX, 500);
  const auto& glyph = Record<GlyphRecord>(3);
  EXPECT_EQ(Text(glyph.unicode), "a");  // attribute values arrive trimmed
  // Commas in glyph-name become single spaces, also where a space follows the comma. The
  // font-family below keeps its comma.
  EXPECT_EQ(Text(glyph.glyphName), "a b c");
  EXPECT_EQ(glyph.orientation, 1);
  EXPECT_EQ(glyph.d.count, 1);
  EXPECT_EQ(Record<KernRecord>(4).k, 2);
  const auto& face = Record<FontFaceRecord>(5);
  EXPECT_EQ(face.unitsPerEm, 1000);
  EXPECT_EQ(Text(face.unicodeRange), "U+0-10FFFF");
  EXPECT_EQ(Text(face.panose1), "0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(face.fontSize.value, 12);
  EXPECT_EQ(Text(Record<FontFaceRecord>(6).fontFamily), "Times, serif");
}

TEST_F(Records, FlowStyleAndClassRules) {
  // The style is element 1, followed by p, region and p. The first p matches the class rule, but
  // its style attribute wins; the second has no style and shows that the rule works.
  ASSERT_EQ(ReadBody("<style type='text/css'>.c{fill:blue} region{stroke:red}</style>"
                     "<p class='c' style='fill:red'/><region class='c' style='fill:red'/>"
                     "<p class='c'/>"),
            SUCCESS);
  EXPECT_EQ(Text(Block(2).fill.text), "red");
  // The red comes from the element's own style attribute, which is applied without the cascade.
  EXPECT_EQ(Text(Block(3).fill.text), "red");
  EXPECT_EQ(Block(3).stroke.text, nullptr);  // no rule reaches region
  EXPECT_EQ(Text(Block(4).fill.text), "blue");
}

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

// A large document keeps the observable results of the lookups: the first element with an id
// keeps it, class entries stay in first-seen order, and the cascade finds each element's rules.
TEST_F(Records, LargeDocumentKeepsLookupResults) {
  // The two rules name one low and one high class number, so that elements far apart in the
  // document are looked up.
  std::string body = "<style type='text/css'>.c7{fill:red} .c1999{stroke:blue}</style>";
  constexpr int kElements = 20000;
  for (int i = 0; i < kElements; ++i) {
    // Each id is written twice, 10000 elements apart, and the class numbers repeat after 2000
    // elements.
    body += "<g id='id" + std::to_string(i % (kElements / 2)) + "' class='c" +
            std::to_string(i % 2000) + " shared'/>";
  }
  ASSERT_EQ(ReadBody(body), SUCCESS);
  // The root and the style come first, so the group made in round i has index i + 2.
  ASSERT_EQ(ctx_->elementCount, kElements + 2);
  EXPECT_EQ(ctx_->idCount, kElements / 2);
  EXPECT_EQ(FindElementById(ctx_, "id0"), 2);
  // Round 19999 writes id9999 again, but the entry of round 9999 stays.
  EXPECT_EQ(FindElementById(ctx_, "id9999"), 2 + 9999);
  // There are 2000 numbered classes and the shared one. The first group lists "c0 shared", which
  // puts shared in second place, ahead of c1.
  ASSERT_EQ(ctx_->classCount, 2001);
  EXPECT_STREQ(ctx_->classTable[0].className, "c0");
  EXPECT_STREQ(ctx_->classTable[1].className, "shared");
  EXPECT_EQ(ctx_->classTable[1].elementCount, kElements);
  EXPECT_EQ(Text(Block(2 + 7).fill.text), "red");
  // This is round 3999, the second one with class c1999, as 3999 % 2000 is 1999. The rule must
  // reach repeated uses of a class and not just the first.
  EXPECT_EQ(Text(Block(2 + 1999 + 2000).stroke.text), "blue");
  EXPECT_EQ(Block(2 + 8).fill.kind, kPaintUnset);
}

}  // namespace
}  // namespace readers_test

namespace readers_test {
namespace {

TEST_F(Records, StyleAttributeNamingAnEntity) {
  // The entity's text has no semicolon at its end. The one that closes "&st0;" must also separate
  // the declarations, or "blue" and "stroke-width" would run together.
  ASSERT_EQ(Read("<!DOCTYPE svg [ <!ENTITY st0 'fill:red;stroke:blue'> ]>"
                 "<svg><rect width='1' height='1' style='&st0;stroke-width:3'/></svg>"),
            SUCCESS);
  EXPECT_EQ(Text(Block(1).fill.text), "red");
  EXPECT_EQ(Text(Block(1).stroke.text), "blue");
  EXPECT_EQ(Block(1).strokeWidth.value, 3);
}

TEST_F(Records, PreservingSvgKeepsTextSpaces) {
  // The setting on the root reaches the text element below it. Without it, the two spaces do not
  // survive side by side.
  ASSERT_EQ(Read("<svg xml:space='preserve'><text>a  b</text></svg>"), SUCCESS);
  EXPECT_NE(std::strstr(Record<TextRecord>(1).content, "a  b"), nullptr);
  ASSERT_EQ(Read("<svg><text>a  b</text></svg>"), SUCCESS);
  EXPECT_EQ(std::strstr(Record<TextRecord>(1).content, "a  b"), nullptr);
}

}  // namespace
}  // namespace readers_test
