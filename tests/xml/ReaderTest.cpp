// The grammar of the reader: the tree each construct gives, and the error code of each syntax
// error, through small documents.
#include <gtest/gtest.h>

#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::DumpDocument;
using xmltest::ErrorCode;
using xmltest::Parse;

// One row of the tree table. The label only appears in the trace of a failing row; the other two
// strings are the document to parse and the exact dump it must give. The input is a plain C
// string, so a row cannot carry a 0 byte; ZeroByteEndsTheInput handles that case with arrays.
struct TreeCase {
  const char* what;
  const char* input;
  const char* tree;  // DumpDocument of the result
};

// Inside an element, a text node stands before each child and before the end tag, even when it is
// empty. So "<a>&lt;&amp;</a>" gives five children: "", &lt;, "", &amp;, "". Only the
// empty-element tag gives none, which is why "a()" and "a(\"\")" are different results. At
// document level no text nodes appear, so the whitespace around the root leaves no trace in the
// dump.
const TreeCase kTrees[] = {
    {"empty-element tag has no children", "<a/>", "a()"},
    {"start and end tag with nothing between: one empty text", "<a></a>", "a(\"\")"},
    {"entity reference between two words", "<a>one &e; two</a>", "a(\"one \",&e;,\" two\")"},
    {"character references stay in the text as written", "<a>x&#65;&#x42;y</a>",
     "a(\"x&#65;&#x42;y\")"},
    {"predefined entities are not expanded", "<a>&lt;&amp;</a>", "a(\"\",&lt;,\"\",&amp;,\"\")"},
    {"a text run in front of every child and the end tag",
     "<a> <b/>x<!--c--><?p d?><![CDATA[e]]></a>",
     "a(\" \",b(),\"x\",C\"c\",\"\",P:p\"d\",\"\",CD\"e\",\"\")"},
    {"attribute value raw, reference kept, not normalised", "<a b=' &amp;\tx ' c=\"'\"/>",
     "a{b=\" &amp;\tx \";c=\"'\";}()"},
    {"a repeated attribute name gives two attributes", "<a b='1' b='2'/>", "a{b=\"1\";b=\"2\";}()"},
    {"prefixed names kept as written", "<svg:a xlink:href = '#x' ></svg:a >",
     "svg:a{xlink:href=\"#x\";}(\"\")"},
    {"comments and PIs around the root become document children",
     "<!--a--> <?p  data ?>\n<r/> <!--b-->\n", "C\"a\",P:p\"data \",r(),C\"b\""},
    {"CR LF kept raw in text", "<a>x\r\ny\rz</a>", "a(\"x\r\ny\rz\")"},
    {"greater-than and lone brackets are character data", "<a>]>]]</a>", "a(\"]>]]\")"},
    {"doctype with an internal subset adds no node",
     "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" 'http://x/y.dtd' [\n"
     "  <!ELEMENT svg (#PCDATA|g|text)*>\n"
     "  <!ELEMENT g ((a,b?)*|(c+))>\n"
     "  <!ELEMENT e EMPTY><!ELEMENT f ANY><!ELEMENT h (#PCDATA)>\n"
     "  <!ATTLIST svg w CDATA #IMPLIED x ID #REQUIRED y (p|q) 'p'\n"
     "            z NOTATION (n) #FIXED \"n\" v NMTOKENS #IMPLIED>\n"
     "  <!ENTITY % pe 'x'> %pe;\n"
     "  <!ENTITY ext SYSTEM 'e.svg' NDATA gif>\n"
     "  <!NOTATION n PUBLIC 'pub'><!NOTATION m SYSTEM 'sys'>\n"
     "]>\n<!--after--><svg/>",
     "C\"after\",svg()"},
};

TEST(ReaderTrees, EachConstructGivesItsNodes) {
  // The dump is compared as one string, so a missing empty text or a changed order of attributes
  // fails the row just as a wrong name does.
  for (const TreeCase& c : kTrees) {
    SCOPED_TRACE(c.what);
    auto document = Parse(c.input);
    EXPECT_EQ(DumpDocument(*document), c.tree);
  }
}

TEST(ReaderTrees, RootElementAndParents) {
  auto document = Parse("<!--x--><r><b/></r>");
  // The comment in front of the root is child 0 of the document, so the root element is child 1
  // and RootElement has to skip the comment.
  const Element* root = document->RootElement();
  EXPECT_EQ(root, document->GetChildren()[1]);
  EXPECT_EQ(root->GetParent(), document.get());
  // The document's parent is reached through a pointer and asked IsNull, so the top of the tree is
  // marked by a null node and not by a null pointer.
  EXPECT_TRUE(document->GetParent()->IsNull());
  // Index 1, because child 0 of r is the empty text in front of b.
  const Node* b = root->GetChildren()[1];
  EXPECT_EQ(b->GetParent(), root);
}

// What the declaration leaves out keeps its default: version 1.0, encoding UTF-8, standalone 1.
// The first row has no declaration at all and must give the same three values.
TEST(ReaderTrees, XmlDeclarationFillsTheDocument) {
  struct Case {
    const char* input;
    const char* version;
    const char* encoding;
    // 1 for 'yes' and also when standalone is not given, 0 for 'no'.
    int standalone;
  };
  const Case cases[] = {
      {"<a/>", "1.0", "UTF-8", 1},
      {"<?xml version='1.1'?><a/>", "1.1", "UTF-8", 1},
      {"<?xml version = \"1.0\" encoding = 'us-ascii' standalone='no' ?>\n<a/>", "1.0", "us-ascii",
       0},
      {"<?xml version='1.0' standalone=\"yes\"?><a/>", "1.0", "UTF-8", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto document = Parse(c.input);
    EXPECT_EQ(xmltest::Str(document->GetVersion()), c.version);
    EXPECT_EQ(xmltest::Str(document->GetEncoding()), c.encoding);
    EXPECT_EQ(document->GetStandalone(), c.standalone);
  }
}

TEST(ReaderTrees, GeneralEntitiesOfTheInternalSubset) {
  auto document = Parse(
      "<!DOCTYPE svg [<!ENTITY st0 \"fill:red;\"><!ENTITY ref 'a&amp;b&#65;&#x4a;%p;'>"
      "<!ENTITY ext SYSTEM 'x.svg'><!ENTITY % param 'no'><!ENTITY st0 'stroke:none'>]><svg/>");
  EXPECT_EQ(xmltest::Str(*document->FindEntity("st0")), "stroke:none");  // the later one wins
  // The value is stored as written: the entity reference, both character references and %p; stay
  // unexpanded, and p needs no declaration.
  EXPECT_EQ(xmltest::Str(*document->FindEntity("ref")), "a&amp;b&#65;&#x4a;%p;");
  // An external entity is found by name, but its value is empty; the system identifier 'x.svg'
  // does not take its place.
  EXPECT_EQ(xmltest::Str(*document->FindEntity("ext")), "");
  EXPECT_EQ(document->FindEntity("param"), nullptr);  // parameter entities are not kept
}

// A document that must be rejected and the code its exception must carry. Code 0 cannot be used in
// a row, since ErrorCode returns it for an accepted document.
struct ErrorCase {
  int code;
  const char* input;
};

// Rows are sorted by code, and small differences in the input decide between neighbours. In an
// entity value, '&#12' without its semicolon gives 6, '&#xg;' with a bad hex digit 7 and '&#a;'
// with a bad decimal digit 8. In a content model the first separator decides: (b|c,d) gives 30,
// (b,c|d) gives 31.
const ErrorCase kErrors[] = {
    {1, "<a>text"},
    {1, "<a><!-- x"},
    {1, "<a><![CDATA[x]]"},
    {1, "<a><?p x"},
    {1, "<a b='x"},
    {1, "<!DOCTYPE a [<!ENTITY e 'x"},
    {1, "<!DOCTYPE a [<!ELEMENT a (b,"},
    {3, "<a b 'x'/>"},
    {3, "<?xml version '1.0'?><a/>"},
    {3, "<?xml version='1.0' encoding 'x'?><a/>"},
    {4, "<a b=x/>"},
    {5, "<a b='x<y'/>"},
    {5, "<!DOCTYPE a [<!ATTLIST a b CDATA '<'>]><a/>"},
    {6, "<a>&b c</a>"},
    {6, "<a>&;</a>"},
    {6, "<!DOCTYPE a [<!ENTITY e 'x & y'>]><a/>"},
    {6, "<!DOCTYPE a [<!ENTITY e '%p'>]><a/>"},
    {6, "<!DOCTYPE a [<!ENTITY e '&#12'>]><a/>"},
    {7, "<!DOCTYPE a [<!ENTITY e '&#xg;'>]><a/>"},
    {8, "<!DOCTYPE a [<!ENTITY e '&#a;'>]><a/>"},
    {10, "<a><1/></a>"},
    {10, "<a></ a>"},
    {10, "<a><>"},
    {11, "<a/ >"},
    {12, "<a b='1'c='2'/>"},
    {12, "<a></a x>"},
    {12, "<a $>"},
    {13, "<a></b>"},
    {13, "<a><b></a></b>"},
    {15, "<a>x]]>y</a>"},
    {16, ""},
    {16, "   \r\n"},
    {16, "<!-- only a comment -->"},
    {16, "text"},
    {17, "<?xml?><a/>"},
    {17, "<?xml-stylesheet href='s.css'?><a/>"},
    {17, "<?xml version=''?><a/>"},
    {17, "<?xml version='1 0'?><a/>"},
    {17, "<?xml version=1.0?><a/>"},
    {18, "<?xml version='1.0'><a/>"},
    {18, "<?xml version='1.0' other='x'?><a/>"},
    {19, "<?xml version='1.0' encoding=UTF-8?><a/>"},
    {20, "<?xml version='1.0' encoding='8bit'?><a/>"},
    {20, "<?xml version='1.0' encoding='UTF 8'?><a/>"},
    {21, "<?xml version='1.0' standalone=yes?><a/>"},
    {22, "<?xml version='1.0' standalone='maybe'?><a/>"},
    {22, "<?xml version='1.0' standalone='yes\"?><a/>"},
    {23, "<a><!-- a -- b --></a>"},
    {24, "<a><? x?></a>"},
    {25, " <?xml version='1.0'?><a/>"},
    {25, "<a><?XmL x?></a>"},
    {26, "<!DOCTYPE a [<!-- no comments here -->]><a/>"},
    {26, "<!DOCTYPE a [<?pi?>]><a/>"},
    {26, "<!DOCTYPEa><a/>"},
    {26, "<!DOCTYPE a x><a/>"},
    {27, "<!DOCTYPE a [%x]><a/>"},
    {28, "<!DOCTYPE a PUBLIC 'a{b' 'x'><a/>"},
    {29, "<!DOCTYPE a [<!ELEMENT a FOO>]><a/>"},
    {29, "<!DOCTYPE a [<!ELEMENT a (b) x>]><a/>"},
    {30, "<!DOCTYPE a [<!ELEMENT a (#PCDATA b)*>]><a/>"},
    {30, "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)>]><a/>"},
    {30, "<!DOCTYPE a [<!ELEMENT a (b|c,d)>]><a/>"},
    {31, "<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>"},
    {32, "<!DOCTYPE a [<!ELEMENT a (b,)>]><a/>"},
    {32, "<!DOCTYPE a [<!ELEMENT a ()>]><a/>"},
    {33, "<!DOCTYPE a [<!ATTLIST>]><a/>"},
    {33, "<!DOCTYPE a [<!ATTLIST a b CDATA #IMPLIED/>]><a/>"},
    {34, "<!DOCTYPE a [<!ATTLIST a b FOO #IMPLIED>]><a/>"},
    {34, "<!DOCTYPE a [<!ATTLIST a b CDATA #DEFAULT>]><a/>"},
    {35, "<!DOCTYPE a [<!ATTLIST a b NOTATION (x y) #IMPLIED>]><a/>"},
    {35, "<!DOCTYPE a [<!ATTLIST a b NOTATION(x) #IMPLIED>]><a/>"},
    {36, "<!DOCTYPE a [<!ATTLIST a b (x y) #IMPLIED>]><a/>"},
    {37, "<!DOCTYPE a [<!ATTLIST a b CDATA #FIXED'x'>]><a/>"},
    {38, "<!DOCTYPE a [<!ENTITY e>]><a/>"},
    {38, "<!DOCTYPE a [<!ENTITY e 'x' y>]><a/>"},
    {38, "<!DOCTYPE a [<!ENTITY %e 'x'>]><a/>"},
    {39, "<!DOCTYPE a [<!ENTITY e SYSTEM 'x' NDATA>]><a/>"},
    {40, "<!DOCTYPE a [<!NOTATION n>]><a/>"},
    {40, "<!DOCTYPE a [<!NOTATION n FOO>]><a/>"},
    {41, "<!DOCTYPE a SYSTEM x><a/>"},
    {41, "<!DOCTYPE a PUBLIC 'p'><a/>"},
    {42, "<!DOCTYPE a [<!NOTATION n PUBLIC>]><a/>"},
    {43, "<a/>text"},
    {43, "<a/><b/>"},
    {43, "<a/><!DOCTYPE a>"},
};

// A row that is wrongly accepted shows up as 0 against the expected code, and the trace names the
// input.
TEST(ReaderErrors, EachSyntaxErrorRaisesItsCode) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ErrorCode(c.input), c.code);
  }
}

TEST(ReaderErrors, ZeroByteEndsTheInput) {
  // The length is passed explicitly because a conversion from a C string would stop at the 0 byte
  // and hide the rest. sizeof counts 10 bytes here, and the 1 taken off is the closing terminator,
  // so the reader gets 9. The element is still open at the 0 byte, hence code 1, as for "<a>text".
  const char text[] = "<a>x\0</a>";
  EXPECT_EQ(ErrorCode(std::string_view(text, sizeof text - 1)), 1);
  // After a complete root, a 0 byte ends the document and what follows it is not read.
  const char trailing[] = "<a/>\0garbage";
  // Without the 0 byte the trailing word would be text after the root, which gives 43.
  EXPECT_EQ(ErrorCode(std::string_view(trailing, sizeof trailing - 1)), 0);
}

TEST(ReaderErrors, PositionOfTheError) {
  try {
    Parse("<a>\r\n  <b>\n  </c>");
    // Without this the test would pass when the mismatched end tag is accepted.
    FAIL() << "no exception";
  } catch (const ParsingException& e) {
    EXPECT_EQ(e.GetCode(), 13);
    EXPECT_EQ(e.GetLine(), 3);
    EXPECT_EQ(e.GetColumn(), 6);
  }
}

// Whitespace, comments and processing instructions may follow the root; text, a second element or
// a doctype there gives 43.
TEST(ReaderErrors, TrailingWhitespaceAndCommentsAreAccepted) {
  EXPECT_EQ(ErrorCode("<a/>\n <!-- end --> <?pi x?>\r\n"), 0);
}

}  // namespace
