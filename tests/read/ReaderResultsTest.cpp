// The results of small documents: what each reader accepts, ignores and refuses.
#include "ReadFixture.h"
#include "read/ReaderProtocol.h"

namespace readers_test {
namespace {

// Joins the reading fixture with a parameter, so that each row of the tables below runs as a
// separate test with its own context.
class ReaderResults : public ReadTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ReaderResults, ReadsWithTheExpectedResult) {
  EXPECT_EQ(ReadBody(GetParam().body), GetParam().result);
}

// Several rows work in pairs. On g, "id" and "ID" count as the same attribute, while a takes "ID"
// without complaint. An unknown style property is refused when it comes last in the list but
// passes when a known one follows it. An empty style may be followed by a second one on path, but
// on title the second style is a duplicate even when it is empty. A bad fill-rule keyword is an
// error, whereas a malformed stroke-width is ignored.
const ResultCase kProtocolCases[] = {
    {"duplicate geometry", "<rect height='1' width='1' width='2'/>", ERROR_DUPLICATE_ATTRIBUTE},
    {"width beside a style length", "<rect width='1' height='1' style='stroke-width:2'/>", SUCCESS},
    {"unknown xml name", "<g xml:foo='1'/>", ERROR_NOT_HANDLED},
    {"xml:base while 1.1", "<g xml:base='pics/'/>", SUCCESS},
    {"externalResourcesRequired true", "<g externalResourcesRequired=' True '/>", SUCCESS},
    {"externalResourcesRequired yes", "<g externalResourcesRequired='yes'/>", ERROR_BAD_VALUE},
    {"xml:lang German", "<g xml:lang='de'/>", ERROR_BAD_VALUE},
    {"g ignores requiredFeatures", "<g requiredFeatures='nonsense'/>", SUCCESS},
    {"g reads systemLanguage", "<g systemLanguage='en, ,fr'/>", ERROR_BAD_VALUE},
    {"foreign attribute on g", "<g foo:bar='1' unknown='2'/>", SUCCESS},
    {"two style attributes", "<path d='' style='fill:red' style='stroke:red'/>",
     ERROR_DUPLICATE_ATTRIBUTE},
    {"empty style then style", "<path d='' style='' style='fill:red'/>", SUCCESS},
    {"two ids", "<g id='a' ID='b'/>", ERROR_DUPLICATE_ATTRIBUTE},
    {"blank id", "<g id='   '/>", ERROR_BAD_VALUE},
    {"bad fill-rule keyword", "<rect width='1' height='1' fill-rule='even-odd'/>", ERROR_BAD_VALUE},
    {"malformed presentation length is ignored", "<rect width='1' height='1' stroke-width='2 px'/>",
     SUCCESS},
    {"unknown style property last", "<g style='fill:red;foo:bar'/>", ERROR_NOT_HANDLED},
    {"unknown style property first", "<g style='foo:bar;fill:red'/>", SUCCESS},
    {"a compares id exactly", "<a ID='x'/>", SUCCESS},
    {"a refuses other xlink names", "<a xlink:title='t'/>", ERROR_NOT_HANDLED},
    {"svg xlink:href", "<svg xlink:href='#a'/>", ERROR_NOT_HANDLED},
    {"use with xlink attributes", "<use xlink:href='#a' xlink:type='simple' xmlns:xlink='u'/>",
     SUCCESS},
    {"use with another xmlns name", "<use xmlns:foo='u'/>", ERROR_NOT_HANDLED},
    {"use xlink:show embed in 1.1", "<use xlink:show='embed'/>", ERROR_BAD_VALUE},
    {"defs ignores xmlns names", "<defs xmlns:foo='u'/>", SUCCESS},
    {"desc refuses presentation", "<desc fill='red'/>", ERROR_NOT_HANDLED},
    {"title style twice", "<title style='fill:red' style=''/>", ERROR_DUPLICATE_ATTRIBUTE},
};
// The tests are numbered by their position in the table, so a row inserted in the middle renumbers
// those after it. The label, printed through operator<< of ResultCase, is what identifies a
// failing row.
INSTANTIATE_TEST_SUITE_P(Protocol, ReaderResults, ::testing::ValuesIn(kProtocolCases));

// The refused name is kept for diagnostics; one too long for its place says that it was cut.
TEST_F(ReadTest, RefusedAttributeNameIsKeptOrVisiblyCut) {
  // A name of exactly kRefusedNameLength characters is the longest that is kept whole, so the
  // limit does not count a terminator.
  const std::string fits(kRefusedNameLength, 'f');
  ASSERT_EQ(ReadBody("<desc " + fits + "='1'/>"), ERROR_NOT_HANDLED);
  EXPECT_EQ(std::string(LastRefusedAttributeName()), fits);
  // Four characters over the limit, with a different ending, so that a name cut at the wrong place
  // would show.
  const std::string tooLong = std::string(kRefusedNameLength, 'l') + "tail";
  ASSERT_EQ(ReadBody("<desc " + tooLong + "='1'/>"), ERROR_NOT_HANDLED);
  // The dots count towards the limit: the cut name is again kRefusedNameLength long. With a limit
  // of 10, for example, seven letters and three dots would remain.
  EXPECT_EQ(std::string(LastRefusedAttributeName()),
            std::string(kRefusedNameLength - 3, 'l') + "...");
  // A document read without refusal must clear the name, or the one from the reading before would
  // be reported for it.
  ASSERT_EQ(ReadBody("<desc/>"), SUCCESS);
  EXPECT_STREQ(LastRefusedAttributeName(), "");
}

// The rows for missing attributes leave out one required attribute at a time, and "image complete"
// shows that the remaining set is enough. For rule bodies, "{}" is accepted but "{ }" with only a
// blank inside is refused. A media list may hold several names, but not the same one twice.
const ResultCase kStructureCases[] = {
    {"image without width", "<image height='1' xlink:href='a.png'/>", ERROR_MISSING_ATTRIBUTE},
    {"image without href", "<image width='1' height='1'/>", ERROR_MISSING_ATTRIBUTE},
    {"image complete", "<image width='1' height='1' xlink:href='a.png'/>", SUCCESS},
    {"style without type", "<style>.a{fill:red}</style>", ERROR_MISSING_ATTRIBUTE},
    {"style of another language", "<style type='text/xsl'/>", ERROR_BAD_VALUE},
    {"style media list", "<style type='text/css' media='print,screen'/>", SUCCESS},
    {"style media repeated", "<style type='text/css' media='screen,screen'/>", ERROR_BAD_VALUE},
    {"style xml:space default", "<style type='text/css' xml:space='default'/>", ERROR_BAD_VALUE},
    {"blank rule body", "<style type='text/css'>a{ }</style>", ERROR_BAD_VALUE},
    {"empty rule body", "<style type='text/css'>a{}</style>", SUCCESS},
    {"zoom in 1.1", "<svg zoomAndPan='zoom'/>", ERROR_BAD_VALUE},
    {"script language", "<svg contentScriptType='text/tcl'/>", ERROR_BAD_VALUE},
    {"clipPath units", "<clipPath clipPathUnits='objectBoundingBox'/>", SUCCESS},
};
// The prefix keeps these tests apart from the other instantiations of the same suite, so each
// table needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Structure, ReaderResults, ::testing::ValuesIn(kStructureCases));

// A missing attribute and an empty one differ: path needs d but accepts d='', and a line needs
// nothing at all. For point lists the code tells the kind of error: three numbers leave one
// without a partner and give ERROR_ODD_POINT_COUNT, a misplaced comma gives ERROR_BAD_POINT_LIST,
// and a word gives ERROR_BAD_VALUE. Broken path data is reported as ERROR_INV_PARAMETER instead.
const ResultCase kShapeCases[] = {
    {"rect without height", "<rect width='1'/>", ERROR_MISSING_ATTRIBUTE},
    {"circle without r", "<circle/>", ERROR_MISSING_ATTRIBUTE},
    {"circle r with spaced unit", "<circle r='10 mm'/>", ERROR_NOT_HANDLED},
    {"ellipse without ry", "<ellipse rx='1'/>", ERROR_MISSING_ATTRIBUTE},
    {"path without d", "<path/>", ERROR_MISSING_ATTRIBUTE},
    {"path with empty d", "<path d=''/>", SUCCESS},
    {"path with title", "<path d='M0 0' title='t'/>", SUCCESS},
    {"path data error", "<path d='M0 0 L1 ? 2'/>", ERROR_INV_PARAMETER},
    {"bare line", "<line/>", SUCCESS},
    {"line ignores font names", "<line font-size='x'/>", SUCCESS},
    {"polygon odd count", "<polygon points='1 2 3'/>", ERROR_ODD_POINT_COUNT},
    {"polyline leading comma", "<polyline points=',1 2'/>", ERROR_BAD_POINT_LIST},
    {"polyline double comma", "<polyline points='1, ,2'/>", ERROR_BAD_POINT_LIST},
    {"polyline word", "<polyline points='1 b'/>", ERROR_BAD_VALUE},
    {"shape ignores xmlns names", "<ellipse rx='1' ry='1' xmlns:foo='u'/>", SUCCESS},
    {"shape refuses unknown xml name", "<ellipse rx='1' ry='1' xml:id='u'/>", ERROR_NOT_HANDLED},
};
INSTANTIATE_TEST_SUITE_P(Shapes, ReaderResults, ::testing::ValuesIn(kShapeCases));

// Similar mistakes give different codes depending on the reader: a word in rotate is
// ERROR_BAD_VALUE, but a bad length in an x list is ERROR_NOT_HANDLED. Likewise tref refuses a
// foreign xmlns name that tspan ignores. On glyphRef, x must be a plain number, so '1px' fails,
// while dy takes '4px'.
const ResultCase kTextCases[] = {
    {"rotate word", "<text><tspan rotate='10 up'/></text>", ERROR_BAD_VALUE},
    {"position list bad length", "<text><tspan x='1 2 q'/></text>", ERROR_NOT_HANDLED},
    {"textPath without href", "<text><textPath>a</textPath></text>", ERROR_MISSING_ATTRIBUTE},
    {"tref without href", "<text><tref/></text>", ERROR_MISSING_ATTRIBUTE},
    {"tref other xmlns name", "<text><tref xlink:href='#t' xmlns:foo='u'/></text>",
     ERROR_NOT_HANDLED},
    {"tspan ignores xmlns names", "<text><tspan xmlns:foo='u'/></text>", SUCCESS},
    {"text ignores enable-background", "<text ENABLE-BACKGROUND='new'/>", SUCCESS},
    {"altGlyphDef refuses others", "<altGlyphDef fill='red'/>", ERROR_NOT_HANDLED},
    {"glyphRef numbers", "<glyphRef x='1' y='2' dx='3' dy='4px' format='f'/>", SUCCESS},
    {"glyphRef x not plain", "<glyphRef x='1px'/>", ERROR_BAD_VALUE},
};
INSTANTIATE_TEST_SUITE_P(Text, ReaderResults, ::testing::ValuesIn(kTextCases));

// What a pattern requires depends on its link: with xlink:href alone it is complete, but with a
// width alone it lacks an attribute. Unknown or unsuited names are not treated alike either: stop
// ignores fill, while color-profile refuses class and solidColor refuses solid-color.
const ResultCase kPaintCases[] = {
    {"stop without offset", "<linearGradient><stop/></linearGradient>", ERROR_MISSING_ATTRIBUTE},
    {"stop ignores fill", "<linearGradient><stop offset='0' fill='red'/></linearGradient>",
     SUCCESS},
    {"gradient xml:space", "<linearGradient xml:space='preserve'/>", ERROR_NOT_HANDLED},
    {"gradient other xlink name", "<linearGradient xlink:foo='1'/>", ERROR_NOT_HANDLED},
    {"pattern with href only", "<pattern xlink:href='#p'/>", SUCCESS},
    {"pattern without size", "<pattern width='1'/>", ERROR_MISSING_ATTRIBUTE},
    {"color-profile unlisted intent", "<color-profile name='n' rendering-intent='vivid'/>",
     ERROR_BAD_VALUE},
    {"color-profile without name", "<color-profile local='l'/>", ERROR_MISSING_ATTRIBUTE},
    {"color-profile refuses class", "<color-profile name='n' class='c'/>", ERROR_NOT_HANDLED},
    {"solidColor extra attribute", "<solidColor solid-color='red'/>", ERROR_NOT_HANDLED},
    {"solidColor accepted names", "<solidColor id='s' class='c' style='' xml:base='b'/>", SUCCESS},
    {"marker orient angle", "<marker orient='45'/>", SUCCESS},
};
INSTANTIATE_TEST_SUITE_P(Paint, ReaderResults, ::testing::ValuesIn(kPaintCases));

// An unknown name on font-face gives ERROR_NOT_HANDLED, so the ERROR_BAD_VALUE in the "font-face
// number" row also shows that ASCENT was recognized in capitals and that only the value 'x' was
// refused. A foreign attribute that g lets pass is refused on vkern. On div, transform takes a
// keyword such as 'exact' but not a transform list.
const ResultCase kFontCases[] = {
    {"hkern without k", "<font><hkern u1='a'/></font>", ERROR_MISSING_ATTRIBUTE},
    {"vkern foreign attribute", "<font><vkern k='1' foo:bar='x'/></font>", ERROR_NOT_HANDLED},
    {"font ignores its names", "<font fullFontNameX='a' fontWeightY='b'/>", SUCCESS},
    {"font-face unknown", "<font-face foo='1'/>", ERROR_NOT_HANDLED},
    {"font-face number", "<font-face ASCENT='800' units-per-em='x'/>", ERROR_BAD_VALUE},
    {"font-face-src other", "<font-face><font-face-src a='1'/></font-face>", ERROR_NOT_HANDLED},
    {"font-face-uri link", "<font-face-uri xlink:href='#f' xmlns:XLINK='u'/>", SUCCESS},
    {"definition-src other xmlns", "<definition-src xmlns:foo='u'/>", ERROR_NOT_HANDLED},
    {"br presentation", "<br fill='red'/>", ERROR_NOT_HANDLED},
    {"div transform keyword", "<div transform='exact'/>", SUCCESS},
    {"div transform list", "<div transform='scale(2)'/>", ERROR_BAD_VALUE},
    {"glyph orientation", "<font><glyph orientation='V' arabic-form='medial'/></font>", SUCCESS},
};
INSTANTIATE_TEST_SUITE_P(Fonts, ReaderResults, ::testing::ValuesIn(kFontCases));

}  // namespace
}  // namespace readers_test
