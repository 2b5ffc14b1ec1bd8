// Flattened text of text-bearing elements: STRING, TSPAN and TREF items and the whitespace
// modes of svg, g, text and tspan.
#include <gtest/gtest.h>

#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::FindElement;
using xmltest::Parse;
using xmltest::Str;

// S and T nest to build expected values: T(S("x")) is a tspan whose only run is x.
std::string S(const std::string& x) { return "<STRING>" + x + "</STRING>"; }
std::string T(const std::string& y) { return "<TSPAN>" + y + "</TSPAN>"; }
// A tref contributes this fixed item whatever it contains. It must stay defined above kCases,
// whose initializers read it: globals that need dynamic initialization are set up in order of
// definition within a file.
const std::string R = "<TREF></TREF>";

// Pairs BeginWhitespaceModes with EndWhitespaceModes through scope, so the modes are also ended
// when an ASSERT leaves the test early. The svg mode is set after the begin call, and tests
// declare the guard before their documents, so it is destroyed after them.
struct SvgModeGuard {
  explicit SvgModeGuard(bool preserve) {
    BeginWhitespaceModes();
    SetSvgSpacePreserve(preserve);
  }
  ~SvgModeGuard() { EndWhitespaceModes(); }
};

struct FlattenCase {
  const char* what;
  const char* input;
  const char* element;  // the first element of this name is flattened
  // Handed to SetSvgSpacePreserve, not taken from the markup. When true, no spaces are collapsed,
  // even in a text with xml:space='default': "  a  " keeps both pairs of spaces.
  bool svgPreserve;
  // Outside svg preserve mode, collapsing at either level wins. A preserve tspan holding "  b  "
  // comes out as " b " inside a default text, and so does a default tspan inside a preserve text;
  // flattened on its own, the preserve tspan keeps all its spaces.
  std::string expected;
};

// Every child that is not plain text splits its parent's text into runs, and empty runs are still
// written: a lone tspan has an empty STRING on each side, and four skipped nodes between a and b
// leave three empty runs. A predefined entity reference opens the next run instead, as a decimal
// character reference, so "It&apos;s" gives "It" and "&#39;s". Numeric references written in the
// source do not split a run. Collapsing turns a stretch of spaces, tabs and line ends into one
// space but does not trim the ends.
const FlattenCase kCases[] = {
    {"default mode collapses", "<text>  two   words  </text>", "text", false, S(" two words ")},
    {"xml:space preserve keeps every space", "<text xml:space='preserve'>  two   words  </text>",
     "text", false, S("  two   words  ")},
    {"preserve keeps tab, CR and LF raw", "<text xml:space='preserve'>a\t\r\nb</text>", "text",
     false, S("a\t\r\nb")},
    {"default turns tab, CR and LF into one space", "<text>a\t\r\n b</text>", "text", false,
     S("a b")},
    {"tspan between words", "<text>first <tspan>second</tspan> third</text>", "text", false,
     S("first ") + T(S("second")) + S(" third")},
    {"only a tspan", "<text><tspan>x</tspan></text>", "text", false, S("") + T(S("x")) + S("")},
    {"nested tspans", "<text>a<tspan>b<tspan>c</tspan>d</tspan>e</text>", "text", false,
     S("a") + T(S("b") + T(S("c")) + S("d")) + S("e")},
    {"tref", "<text>a<tref xlink:href='#t'>ignored</tref>b</text>", "text", false,
     S("a") + R + S("b")},
    {"apostrophe reference opens the next run as a character reference", "<text>It&apos;s</text>",
     "text", false, S("It") + S("&#39;s")},
    {"a reference before spaces adds no space, collapsed", "<text>a &apos;  b</text>", "text",
     false, S("a ") + S("&#39; b")},
    {"a reference before spaces in preserve mode", "<text xml:space='preserve'>a &lt;  b</text>",
     "text", false, S("a ") + S("&#60;  b")},
    {"apostrophe then tspan: the empty run takes it", "<text>a&apos;<tspan>b</tspan></text>",
     "text", false, S("a") + S("&#39;") + T(S("b")) + S("")},
    {"every predefined entity reference", "<text>&amp;&lt;&gt;&quot;&apos;</text>", "text", false,
     S("") + S("&#38;") + S("&#60;") + S("&#62;") + S("&#34;") + S("&#39;")},
    {"a reference inside a tspan stays in the tspan", "<text>a<tspan>&amp;b</tspan></text>", "text",
     false, S("a") + T(S("") + S("&#38;b")) + S("")},
    {"character references as written", "<text>&#65;&#x42;</text>", "text", false,
     S("&#65;&#x42;")},
    {"CDATA, comments, PIs and other elements contribute nothing",
     "<text>a<![CDATA[x]]><!--c--><?p q?><a>inner</a>b</text>", "text", false,
     S("a") + S("") + S("") + S("") + S("b")},
    {"no children gives the empty string", "<text/>", "text", false, ""},
    {"preserve tspan is collapsed again by a default text",
     "<text>a<tspan xml:space='preserve'>  b  </tspan></text>", "text", false,
     S("a") + T(S(" b ")) + S("")},
    {"preserve tspan flattened on its own keeps its spaces",
     "<text>a<tspan xml:space='preserve'>  b  </tspan></text>", "tspan", false, S("  b  ")},
    {"default tspan inside a preserve text",
     "<text xml:space='preserve'>  a<tspan>  b  </tspan>  </text>", "text", false,
     S("  a") + T(S(" b ")) + S("  ")},
    {"svg mode preserve wins over the element's own attribute",
     "<text xml:space='default'>  a  <tspan> b  </tspan></text>", "text", true,
     S("  a  ") + T(S(" b  ")) + S("")},
    {"the last xml:space of a tag counts",
     "<text xml:space='preserve' xml:space='default'>  a  </text>", "text", false, S(" a ")},
    {"the attribute value is trimmed before it is compared",
     "<text xml:space=' preserve '>  a  </text>", "text", false, S("  a  ")},
    {"keyword compared exactly", "<text xml:space='PRESERVE'>  a  </text>", "text", false,
     S(" a ")},
    {"g preserve governs a text inside it",
     "<svg><g xml:space='preserve'><text>  a  </text></g></svg>", "text", false, S("  a  ")},
    {"g mode stays after the g element ends",
     "<svg><g xml:space='preserve'/><text>  a  </text></svg>", "text", false, S("  a  ")},
    {"a text with xml:space default stays default after a preserve g",
     "<svg><g xml:space='preserve'/><text xml:space='default'>  a  </text></svg>", "text", false,
     S(" a ")},
    {"a later g with another value sets default",
     "<svg><g xml:space='preserve'/><g xml:space='x'/><text>  a  </text></svg>", "text", false,
     S(" a ")},
    {"a g without xml:space leaves the g mode",
     "<svg><g xml:space='preserve'/><g/><text>  a  </text></svg>", "text", false, S("  a  ")},
    {"text before the preserve g stays default",
     "<svg><text>  a  </text><g xml:space='preserve'/></svg>", "text", false, S(" a ")},
    {"other elements follow the g mode of their start tag",
     "<svg><g xml:space='preserve'><style> a  b </style></g></svg>", "style", false, S(" a  b ")},
    {"other elements ignore their own xml:space",
     "<svg><style xml:space='preserve'> a  b </style></svg>", "style", false, S(" a b ")},
};

TEST(Flatten, ItemsAndWhitespaceModes) {
  for (const FlattenCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh guard for each case, so the svg mode of one row does not carry into the next.
    SvgModeGuard mode(c.svgPreserve);
    auto document = Parse(c.input);
    // The element belongs to the document, which therefore has to stay alive until the comparison
    // is done.
    const Element* element = FindElement(*document, c.element);
    // A failure here returns from the whole test, so the remaining rows are not run.
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Str(element->TextContent()), c.expected);
  }
}

// The svg mode is consulted when TextContent is called, not when the document is parsed. One
// parsed tree gives " a b ", then " a  b ", then " a b " again as the mode is switched, so a
// flattened result must not be cached across mode changes.
TEST(Flatten, EachCallRecomputesWithTheCurrentSvgMode) {
  SvgModeGuard mode(false);
  auto document = Parse("<text> a  b </text>");
  const Element* text = document->RootElement();
  EXPECT_EQ(Str(text->TextContent()), S(" a b "));
  SetSvgSpacePreserve(true);
  EXPECT_EQ(Str(text->TextContent()), S(" a  b "));
  SetSvgSpacePreserve(false);
  EXPECT_EQ(Str(text->TextContent()), S(" a b "));
}

// The mode set by a g element belongs to the parse that met it. Both documents exist before either
// is flattened: the first must keep its preserve mode after the second parse, and the second must
// not inherit it.
TEST(Flatten, SecondDocumentStartsInDefaultMode) {
  SvgModeGuard mode(false);
  auto first = Parse("<svg><g xml:space='preserve'/><text>  a  </text></svg>");
  auto second = Parse("<svg><text>  a  </text></svg>");
  EXPECT_EQ(Str(FindElement(*first, "text")->TextContent()), S("  a  "));
  EXPECT_EQ(Str(FindElement(*second, "text")->TextContent()), S(" a "));
}

}  // namespace
