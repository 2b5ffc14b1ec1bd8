// What the reader applies on request beyond the plain grammar: references decoded in attribute
// values and namespaces; and the places of elements and attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::DumpDocument;
using xmltest::FindElement;

std::unique_ptr<Document> ParseWith(const std::string& text, const ParseOptions& options) {
  Parser parser;
  return parser.Parse(text.data(), text.size(), options);
}

ParseOptions Decoding() {
  ParseOptions options;
  options.decodeAttributeReferences = true;
  return options;
}

ParseOptions Namespaces() {
  ParseOptions options;
  options.elementNamespace = "urn:svg";
  options.linkNamespace = "urn:link";
  options.linkPrefix = "link";
  return options;
}

struct Case {
  const char* what;
  const char* input;
  const char* tree;
};

TEST(ReaderOptions, ReferencesInAttributeValues) {
  const Case cases[] = {
      {"character references, decimal and hex, to UTF-8", "<a b='r&#101;d &#x20AC;'/>",
       "a{b=\"red \xE2\x82\xAC\";}()"},
      {"predefined entities", "<a b='&lt;&amp;&gt;&quot;&apos;'/>", "a{b=\"<&>\"'\";}()"},
      {"declared entities, nested ones too",
       "<!DOCTYPE a [<!ENTITY c '#&d;'><!ENTITY d '00f'>]><a b='&c;'/>", "a{b=\"#00f\";}()"},
      {"undeclared and malformed references stay", "<a b='&nope; &#xZZ; &#0; & x'/>",
       "a{b=\"&nope; &#xZZ; &#0; & x\";}()"},
      {"references in text are untouched", "<a>&#65;</a>", "a(\"&#65;\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DumpDocument(*ParseWith(c.input, Decoding())), c.tree);
  }
  // Without the option the value stays as written.
  EXPECT_EQ(DumpDocument(*xmltest::Parse("<a b='r&#101;d'/>")), "a{b=\"r&#101;d\";}()");
}

TEST(ReaderOptions, EntitiesCannotGrowAValueWithoutBound) {
  std::string doctype = "<!DOCTYPE a [<!ENTITY e0 '0123456789'>";
  for (int i = 1; i < 8; ++i) {
    const std::string previous = "&e" + std::to_string(i - 1) + ";";
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += previous;
    doctype += "<!ENTITY e" + std::to_string(i) + " '" + ten + "'>";
  }
  const std::unique_ptr<Document> document = ParseWith(doctype + "]><a b='&e7;'/>", Decoding());
  const String value = document->RootElement()->FindAttribute("b")->TextContent();
  // 10^8 characters written out in full would be 100 MB; the decoding stops near 1 MiB.
  EXPECT_LT(value.size(), 10u << 20);
  EXPECT_GT(value.size(), 1u << 19);
}

ParseOptions Expanding() {
  ParseOptions options;
  options.expandMarkupEntities = true;
  return options;
}

TEST(ReaderOptions, EntitiesHoldingMarkupAreReadInPlace) {
  const Case cases[] = {
      {"an element", "<!DOCTYPE a [<!ENTITY e '<b c=\"1\"/>'>]><a>&e;</a>",
       "a(\"\",\"\",b{c=\"1\";}(),\"\",\"\")"},
      {"elements and text, nested entities too",
       "<!DOCTYPE a [<!ENTITY e 'x<b>&f;</b>'><!ENTITY f '<c/>y'>]><a>&e;&e;</a>",
       "a(\"\",\"x\",b(\"\",\"\",c(),\"y\",\"\"),\"\",\"\",\"x\",b(\"\",\"\",c(),\"y\",\"\"),\"\","
       "\"\")"},
      {"an entity of plain text stays a reference", "<!DOCTYPE a [<!ENTITY t 'text'>]><a>&t;</a>",
       "a(\"\",&t;,\"\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DumpDocument(*ParseWith(c.input, Expanding())), c.tree);
  }
  // Without the option the reference stays.
  EXPECT_EQ(DumpDocument(*xmltest::Parse("<!DOCTYPE a [<!ENTITY e '<b/>'>]><a>&e;</a>")),
            "a(\"\",&e;,\"\")");
}

TEST(ReaderOptions, EntitiesHoldingMarkupHoldWholeElements) {
  const char* const inputs[] = {
      "<!DOCTYPE a [<!ENTITY e '</a>'>]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY e '<b>'>]><a>&e;</b></a>",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    try {
      ParseWith(input, Expanding());
      ADD_FAILURE() << "read";
    } catch (const ParsingException& e) {
      EXPECT_EQ(e.GetCode(), kErrorBadReference);
    }
  }
}

// An entity bomb of markup: each level ten references to the one below. The reading stops
// expanding after about 1 MiB of entity text and keeps the rest as references.
TEST(ReaderOptions, EntitiesHoldingMarkupCannotGrowWithoutBound) {
  std::string doctype = "<!DOCTYPE a [<!ENTITY e0 '<b/>'>";
  for (int i = 1; i < 8; ++i) {
    std::string ten;
    for (int k = 0; k < 10; ++k) ten += "&e" + std::to_string(i - 1) + ";";
    doctype += "<!ENTITY e" + std::to_string(i) + " '<c/>" + ten + "'>";
  }
  const std::unique_ptr<Document> document = ParseWith(doctype + "]><a>&e7;</a>", Expanding());
  ASSERT_NE(document, nullptr);
  // 10^7 b elements and 1.1 * 10^6 c elements written out in full; the text read is bounded.
  // Every expanded element is empty, so all of them are children of the root.
  const auto& rootChildren = document->RootElement()->GetChildren();
  const std::size_t children = rootChildren.size();
  const auto elements = static_cast<std::size_t>(
      std::count_if(rootChildren.begin(), rootChildren.end(),
                    [](const Node* node) { return node->IsKind(NodeKind::Element); }));
  EXPECT_GT(children, 0u);
  EXPECT_GT(elements, 1000u);
  EXPECT_LT(elements, 1u << 20);
}

TEST(ReaderOptions, Namespaces) {
  const Case cases[] = {
      {"elements of the namespace by their local names, whatever the prefix",
       "<s:a xmlns:s='urn:svg'><s:b/><c/></s:a>",
       "a{xmlns:s=\"urn:svg\";}(\"\",b(),\"\",c(),\"\")"},
      {"the default namespace", "<a xmlns='urn:svg'><b/></a>",
       "a{xmlns=\"urn:svg\";}(\"\",b(),\"\")"},
      {"link attributes get their prefix", "<a xmlns:l='urn:link' l:href='#x' link:role='r'/>",
       "a{xmlns:l=\"urn:link\";link:href=\"#x\";link:role=\"r\";}()"},
      {"scopes end with their element", "<a xmlns:s='urn:svg'><b xmlns:s='urn:x'/><s:c/></a>",
       "a{xmlns:s=\"urn:svg\";}(\"\",b{xmlns:s=\"urn:x\";}(),\"\",c(),\"\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DumpDocument(*ParseWith(c.input, Namespaces())), c.tree);
  }
  const std::unique_ptr<Document> document = ParseWith(
      "<s:svg xmlns:s='urn:svg' xmlns:o='urn:o' o:x='1' xml:space='preserve' u:y='2'>"
      "<o:meta/><g xmlns='urn:o'/><svg xmlns=''/></s:svg>",
      Namespaces());
  const Element* root = document->RootElement();
  EXPECT_EQ(xmltest::Str(root->GetName()), "svg");
  EXPECT_FALSE(root->InForeignNamespace());
  const AttributeList& attributes = root->GetAttributes();
  ASSERT_EQ(attributes.size(), 5u);
  EXPECT_FALSE(attributes[0]->InForeignNamespace());  // declarations
  EXPECT_FALSE(attributes[1]->InForeignNamespace());
  EXPECT_TRUE(attributes[2]->InForeignNamespace());   // o:x
  EXPECT_FALSE(attributes[3]->InForeignNamespace());  // xml:space
  EXPECT_TRUE(attributes[4]->InForeignNamespace());   // an undeclared prefix
  EXPECT_TRUE(FindElement(*document, "o:meta")->InForeignNamespace());
  EXPECT_TRUE(FindElement(*document, "g")->InForeignNamespace());
  EXPECT_FALSE(FindElement(*document, "svg")->InForeignNamespace());  // no namespace at all
  // An end tag repeats the start tag as written.
  EXPECT_EQ(xmltest::ErrorCode("<s:a xmlns:s='urn:svg'></a>"), kErrorTagMismatch);
}

TEST(ReaderOptions, PlacesOfElementsAndAttributes) {
  const std::string text = "<?xml version='1.0'?>\r\n<a>\n  <b c='1'\r  d='2'/>\n</a>";
  const std::unique_ptr<Document> document = ParseWith(text, ParseOptions{});
  const Element* b = FindElement(*document, "b");
  ASSERT_NE(b, nullptr);
  const SourceLocation at = document->LocationOf(b->GetSourceOffset());
  EXPECT_EQ(at.line, 3);
  EXPECT_EQ(at.column, 3);
  const SourceLocation c = document->LocationOf(b->GetAttributes()[0]->GetSourceOffset());
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.column, 6);
  const SourceLocation d = document->LocationOf(b->GetAttributes()[1]->GetSourceOffset());
  EXPECT_EQ(d.line, 4);  // after a lone CR
  EXPECT_EQ(d.column, 3);
  EXPECT_EQ(document->LocationOf(document->RootElement()->GetSourceOffset()).line, 2);
}

TEST(ReaderOptions, PlacesInDecodedInput) {
  // UTF-16 input is decoded into a copy the document keeps.
  const std::u16string wide = u"\xFEFF<a>\n <b/></a>";
  std::string bytes;
  for (char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::unique_ptr<Document> document = ParseWith(bytes, ParseOptions{});
  bytes.assign(bytes.size(), '\0');
  const Element* b = FindElement(*document, "b");
  ASSERT_NE(b, nullptr);
  const SourceLocation at = document->LocationOf(b->GetSourceOffset());
  EXPECT_EQ(at.line, 2);
  EXPECT_EQ(at.column, 2);
}

// The error a parse of `text` throws with `options`, 0 when it reads.
int ErrorWith(const std::string& text, const ParseOptions& options) {
  try {
    ParseWith(text, options);
  } catch (const ParsingException& error) {
    return error.GetCode();
  }
  return 0;
}

std::string ElementWithAttributes(int count) {
  std::string text = "<a";
  for (int i = 0; i < count; ++i) text += " n" + std::to_string(i) + "='1'";
  return text + "/>";
}

// One start tag can hold a whole file: its attributes count against the budget of one element
// and read the clock, also when the document has a single element.
TEST(ReaderOptions, AttributesOfOneElementAreBounded) {
  const ImagingKernel::Deadline passed{1};
  struct BoundCase {
    int attributes;
    std::int64_t maxAttributes;
    const ImagingKernel::Deadline* deadline;
    int expected;
  } const cases[] = {
      {4, 4, nullptr, 0},
      {5, 4, nullptr, kErrorTooManyAttributes},
      {5000, 0, nullptr, 0},  // 0: no bound
      {63, 0, &passed, 0},    // the clock is read once every 64 attributes
      {200, 0, &passed, kErrorDeadline},
      {200, 50, &passed, kErrorTooManyAttributes},
  };
  for (const BoundCase& c : cases) {
    ParseOptions options;
    options.maxAttributes = c.maxAttributes;
    options.deadline = c.deadline;
    EXPECT_EQ(ErrorWith(ElementWithAttributes(c.attributes), options), c.expected)
        << c.attributes << " attributes, at most " << c.maxAttributes;
  }
}

// A line index holds every line, so a place far along one long line costs no scan of it.
TEST(ReaderOptions, PlacesAlongOneLongLine) {
  std::string text = "<a\r";
  for (int i = 0; i < 3000; ++i) text += " n" + std::to_string(i) + "='1'";
  text += "\r\n/>";
  const std::unique_ptr<Document> document = ParseWith(text, ParseOptions{});
  const auto& attributes = document->RootElement()->GetAttributes();
  const SourceLocation last = document->LocationOf(attributes.back()->GetSourceOffset());
  EXPECT_EQ(last.line, 2);
  EXPECT_EQ(last.column, static_cast<int>(attributes.back()->GetSourceOffset()) - 3 + 1);
  EXPECT_EQ(document->LocationOf(static_cast<std::uint32_t>(text.size() - 2)).line, 3);
}

}  // namespace
