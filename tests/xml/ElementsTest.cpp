// Node classes: kinds, values, text, the null nodes, iterators and the lookups the SVG reading
// side uses.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "ImagingKernel.h"
#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::Dump;
using xmltest::Parse;
using xmltest::Str;

// Short XML texts are parsed into node trees, and the tests ask the nodes for their kind, name,
// value, text, children and attributes. Missing nodes are answered by shared null nodes rather
// than null pointers, which lets callers chain calls. The document returned by Parse owns its
// tree, so pointers taken from it hold only while it lives and while the node is not discarded.
// Lifetimes are checked through ImagingKernel's object tracker, whose counts cover more than one
// test's nodes; those tests therefore compare with a baseline taken beforehand.
TEST(Nodes, KindsNamesValuesAndText) {
  auto document = Parse("<!--c--><?tgt  d?><r a=' v  w '>t<![CDATA[cd]]>&e;</r>");
  const Element* root = document->RootElement();
  // The entity reference is kids[3], not kids[2], because the parser puts an empty text run on
  // either side of it.
  const NodeList& kids = root->GetChildren();
  struct Case {
    const Node* node;
    NodeKind kind;
    const char* name;
    const char* value;
    const char* text;
  };
  // An element's text wraps its text runs in STRING tags and leaves out CDATA. The "cd" that opens
  // the document's text is therefore the comment's "c" followed by the processing instruction's
  // "d", not the CDATA section.
  const Case cases[] = {
      {document.get(), NodeKind::Document, "#document", "",
       "cd<STRING>t</STRING><STRING></STRING><STRING></STRING>"},
      {document->GetChildren()[0], NodeKind::Comment, "#comment", "c", "c"},
      {document->GetChildren()[1], NodeKind::Pi, "tgt", "d", "d"},
      {root, NodeKind::Element, "r", "", "<STRING>t</STRING><STRING></STRING><STRING></STRING>"},
      {root->GetAttributes()[0], NodeKind::Attribute, "a", "v  w", "v  w"},
      {kids[0], NodeKind::Text, "#text", "t", "t"},
      {kids[1], NodeKind::CData, "#cdata-section", "cd", "cd"},
      {kids[3], NodeKind::Reference, "e", std::string_view("\0", 1).data(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Str(c.node->GetName()), c.name);
    // Trying a range of kinds proves that a node says yes to its own kind and no to the others.
    for (int k = 0; k <= 10; ++k)
      EXPECT_EQ(c.node->IsKind(static_cast<NodeKind>(k)), static_cast<NodeKind>(k) == c.kind);
    // The value here is a single zero byte. Compared as a C string it would look empty, so a
    // one-byte std::string is used instead.
    if (c.kind == NodeKind::Reference) {
      EXPECT_EQ(Str(c.node->NodeValue()), std::string(1, '\0'));
      EXPECT_EQ(Str(c.node->TextContent()), std::string(1, '\0'));
    } else {
      EXPECT_EQ(Str(c.node->NodeValue()), c.value);
      EXPECT_EQ(Str(c.node->TextContent()), c.text);
    }
    EXPECT_FALSE(c.node->IsNull());
  }
}

TEST(Nodes, CharRefHoldsOneByte) {
  auto document = std::make_unique<Document>();
  // Declared after the document, so it is destroyed before the parent it was given.
  CharRef ref('A', document.get());
  // A character reference shares its kind with entity references but has no name.
  EXPECT_EQ(Str(ref.GetName()), "");
  EXPECT_EQ(Str(ref.NodeValue()), "A");
  EXPECT_TRUE(ref.IsKind(NodeKind::Reference));
}

TEST(Nodes, AttributeValueLosesOnlyOuterWhitespace) {
  auto document = Parse("<a b=' \t x y \n' c='   ' d=''/>");
  const auto& attributes = document->RootElement()->GetAttributes();
  EXPECT_EQ(Str(attributes[0]->TextContent()), "x y");
  EXPECT_EQ(Str(attributes[1]->TextContent()), "");
  EXPECT_EQ(Str(attributes[2]->NodeValue()), "");
}

// The in-place value is the trimmed value exactly, or absent when only a copy can give it.
TEST(Nodes, SingleRunValueIsTheTrimmedValueInPlace) {
  auto document = Parse("<a b=' \t x y' c='x y ' d='' e='   ' f='plain'/>");
  const auto& attributes = document->RootElement()->GetAttributes();
  // Leading whitespace can be skipped by pointing further into the run, as for b. Trailing
  // whitespace cannot be cut off without a copy, so c gives null, and so does the all-blank e
  // although its trimmed value is empty. The truly empty d still gives a pointer to "".
  const struct {
    const char* name;
    const char* inPlace;  // null: no value in place
  } cases[] = {{"b", "x y"}, {"c", nullptr}, {"d", ""}, {"e", nullptr}, {"f", "plain"}};
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(attributes.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const char* value = attributes[i]->SingleRunValue();
    if (!cases[i].inPlace) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, cases[i].inPlace);
    EXPECT_EQ(Str(attributes[i]->TextContent()), cases[i].inPlace);
  }
  // A value made of two runs has no single run to point into.
  Attribute joined("j", nullptr);
  // The attribute takes ownership of the run, while the run is told its parent when it is made.
  joined.AppendChild(std::make_unique<Text>("x", &joined));
  joined.AppendChild(std::make_unique<Text>("y", &joined));
  EXPECT_EQ(joined.SingleRunValue(), nullptr);
  EXPECT_EQ(Str(joined.TextContent()), "xy");
}

// Nodes made by a parse, on the heap outside one and on the stack are all listed by the object
// tracker, under the reader's label, for exactly as long as they live.
TEST(Nodes, EveryNodeIsListedByTheTrackerWhileItLives) {
  // Objects made from here on have this serial or a higher one, so nodes still alive from
  // elsewhere are not counted.
  const std::uint64_t from = ImagingKernel::NextSerial();
  auto nodesListed = [from] {
    int count = 0;
    for (const auto& o : ImagingKernel::LiveObjects())
      count += o.serial >= from && std::u16string_view(o.module) == u"Common/Parser/Elements";
    return count;
  };
  auto document = Parse("<r a='1'>t</r>");  // the document, r, a, a's text and "t"
  EXPECT_EQ(nodesListed(), 5);
  auto heap = std::make_unique<Element>("e", nullptr);
  {
    Attribute onStack("s", nullptr);
    // The five parsed nodes, the heap element and this attribute make seven.
    EXPECT_EQ(nodesListed(), 7);
  }
  document.reset();
  // Deleting the document takes its five nodes with it; the heap element belongs to no tree and
  // stays.
  EXPECT_EQ(nodesListed(), 1);
  heap.reset();
  EXPECT_EQ(nodesListed(), 0);
  EXPECT_EQ(ImagingKernel::UnknownUntrackCount(), 0u);
}

// A reader that discards each child once done keeps iterating over the rest; what it discarded
// is gone (the tracker's count drops) and the document deletes the rest exactly once.
TEST(Nodes, DiscardedChildrenLeaveIterationAndDeletionIntact) {
  auto document = Parse("<r> <a><x y='1'/></a>t<b/><!--c--><c/></r>");
  // RootElement returns a pointer to const, but discarding changes the element. The cast is
  // allowed because the document itself was not created const.
  auto* root = const_cast<Element*>(document->RootElement());
  const std::size_t before = ImagingKernel::LiveObjectCount();
  std::string seen;
  // Marks the first child not yet discarded; everything before it has already been given up.
  auto kept = root->GetChildren().cbegin();
  for (auto it = root->ElementsBegin(); it < root->ElementsEnd(); ++it) {
    // The name has to be read before the loop below discards this very element.
    seen += Str((*it)->GetName());
    // Discards up to and including the current element: the space and a, then "t" and b, then the
    // comment and c. The iterator stays usable because a discarded child leaves its slot in the
    // list.
    for (; kept <= it.base(); ++kept) root->DiscardChild(kept);
  }
  EXPECT_EQ(seen, "abc");
  // Gone at least: the space, a with x and its attribute and value, "t", b, the comment and c.
  EXPECT_GE(before - ImagingKernel::LiveObjectCount(), 9u);
  // The emptied slots answer as null nodes, so code walking the list again meets no dangling
  // pointer.
  for (auto at = root->GetChildren().cbegin(); at != kept; ++at) EXPECT_TRUE((*at)->IsNull());
  root->DiscardChild(root->GetChildren().cbegin());  // a second discard of a slot does nothing
}

TEST(Nodes, DocumentTextJoinsCommentsAndRootCollapsed) {
  auto document = Parse("<!-- one  two --> <r>x</r> <!--\tthree -->");
  // Runs of blanks, including the tab before "three", shrink to one space, and the blanks at both
  // ends of the joined text disappear.
  EXPECT_EQ(Str(document->TextContent()), "one two <STRING>x</STRING> three");
}

TEST(Nodes, WhitespaceOperations) {
  // Collapsing keeps one space at either end, whereas trimming, below, removes the ends but leaves
  // the double space inside.
  EXPECT_EQ(Str(CollapseWhitespace(" \t a \r\n b  ")), " a b ");
  EXPECT_EQ(Str(CollapseWhitespace("")), "");
  EXPECT_EQ(Str(TrimWhitespace(" \t a  b \n")), "a  b");
  EXPECT_EQ(Str(TrimWhitespace(" \r\n\t ")), "");
}

TEST(NullNodes, StandInForMissingNodesAndAreEmpty) {
  const Node* nulls[] = {&NullElement(), &NullAttribute(), &NullComment(), &NullPi(), &NullCData()};
  for (const Node* n : nulls) {
    EXPECT_TRUE(n->IsNull());
    // The null element is its own parent, so a walk up the tree must stop at IsNull(); it will
    // never meet a null pointer.
    EXPECT_EQ(n->GetParent(), &NullElement());
    EXPECT_EQ(Str(n->GetName()), "");
    EXPECT_EQ(Str(n->NodeValue()), "");
    EXPECT_EQ(Str(n->TextContent()), "");
  }
  // A null element still reports the element kind, so IsKind alone cannot tell it from a real one.
  EXPECT_TRUE(NullElement().IsKind(NodeKind::Element));
  // Equal begin and end let loops over a missing element run zero times without a check.
  EXPECT_EQ(NullElement().AttributesBegin(), NullElement().AttributesEnd());
  EXPECT_EQ(NullElement().ElementsBegin(), NullElement().ElementsEnd());
  EXPECT_TRUE(NullElement().FirstCData()->IsNull());
  EXPECT_EQ(Str(NullElement().FirstChildText()), "");
}

TEST(NullNodes, DocumentWithoutRootAnswersNullElement) {
  Document document;
  EXPECT_TRUE(document.RootElement()->IsNull());
  // It is the shared object itself, not another empty element, so comparing addresses works too.
  EXPECT_EQ(document.RootElement(), &NullElement());
  EXPECT_TRUE(document.GetParent()->IsNull());
}

// Takes the common base so that documents and elements can both be listed; only direct children
// are visited.
std::vector<std::string> ElementNames(const NodeContainer& c) {
  std::vector<std::string> names;
  for (auto it = c.ElementsBegin(); it < c.ElementsEnd(); ++it)
    names.push_back(Str((*it)->GetName()));
  return names;
}

TEST(Iterators, ElementIteratorStopsOnlyAtElements) {
  auto document = Parse("<!--c--><r>x<!--c--><a/>&e;<![CDATA[d]]><b>y<c/></b><?p?>z</r>");
  EXPECT_EQ(ElementNames(*document), std::vector<std::string>{"r"});
  // The c inside b is absent, since iteration does not descend.
  EXPECT_EQ(ElementNames(*document->RootElement()), (std::vector<std::string>{"a", "b"}));
  auto text = Parse("<r>text<!--c--><![CDATA[d]]><?p?>&e;</r>");
  // With no element among the children, begin has already skipped to the end.
  EXPECT_EQ(text->RootElement()->ElementsBegin(), text->RootElement()->ElementsEnd());
}

TEST(Iterators, AttributeIteratorInDocumentOrder) {
  auto document = Parse("<r z='1' a='2' m='3'><s/></r>");
  std::vector<std::string> names;
  const Element* root = document->RootElement();
  for (auto it = root->AttributesBegin(); it < root->AttributesEnd(); ++it)
    names.push_back(Str((*it)->GetName()));
  // The order is that of the source, not alphabetical.
  EXPECT_EQ(names, (std::vector<std::string>{"z", "a", "m"}));
  const Element* s = *root->ElementsBegin();
  // An element without attributes shows none of its parent's.
  EXPECT_EQ(s->AttributesBegin(), s->AttributesEnd());
}

TEST(StyleText, FirstCDataAndFirstChildText) {
  struct Case {
    const char* input;
    const char* cdata;
    bool cdataNull;
    const char* firstText;
  };
  // Only a direct CDATA child counts, so the one inside g is not found, and the first of two wins.
  // Plain text comes back with its outer spaces, as " x ", and CDATA is never returned as text.
  const Case cases[] = {
      {"<style><![CDATA[.a{fill:red}]]></style>", ".a{fill:red}", false, ""},
      {"<style>.a{fill:red}</style>", "", true, ".a{fill:red}"},
      {"<style> x <![CDATA[one]]><![CDATA[two]]></style>", "one", false, " x "},
      {"<style><g><![CDATA[deep]]></g></style>", "", true, ""},
      {"<style/>", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto document = Parse(c.input);
    const CData* cdata = document->RootElement()->FirstCData();
    // Tells a missing section from an empty one, which GetText alone could not.
    EXPECT_EQ(cdata->IsNull(), c.cdataNull);
    EXPECT_EQ(Str(cdata->GetText()), c.cdata);
    EXPECT_EQ(Str(document->RootElement()->FirstChildText()), c.firstText);
  }
}

TEST(StyleText, CopyOfACDataSection) {
  auto document = Parse("<style><![CDATA[x]]></style>");
  const CData* original = document->RootElement()->FirstCData();
  CData copy(*original);
  EXPECT_EQ(Str(copy.GetText()), "x");
  // The copy keeps pointing at the original's parent, so it relies on the document outliving it.
  EXPECT_EQ(copy.GetParent(), original->GetParent());
  EXPECT_EQ(Str(copy.GetName()), "#cdata-section");
}

TEST(Entities, LookupIsExactAndCaseSensitive) {
  auto document = Parse("<!DOCTYPE svg [<!ENTITY Style \"fill:blue\">]><svg/>");
  String out("untouched");
  EXPECT_TRUE(document->LookupEntity("Style", out));
  EXPECT_EQ(Str(out), "fill:blue");
  // Refilled because the successful lookup overwrote it. A failed lookup must leave the caller's
  // string alone, and the single check at the end covers all three misses.
  out = "untouched";
  EXPECT_FALSE(document->LookupEntity("style", out));
  // A prefix of a declared name is not a match.
  EXPECT_FALSE(document->LookupEntity("Styl", out));
  EXPECT_FALSE(document->LookupEntity("", out));
  EXPECT_EQ(Str(out), "untouched");
}

TEST(Clone, CopiesTheWholeSubtreeAndIsTracked) {
  auto document =
      Parse("<!DOCTYPE r [<!ENTITY e 'v'>]><!--c--><r a='1'>x<b c='2'>&e;<![CDATA[d]]></b></r>");
  // Taken after the parse, so that only the clone's objects make a difference.
  std::size_t before = ImagingKernel::LiveObjectCount();
  {
    std::unique_ptr<Node> copy = document->CloneInto(nullptr);
    // The cast is valid because cloning a document yields a document.
    const auto& clone = static_cast<const Document&>(*copy);
    EXPECT_EQ(xmltest::DumpDocument(clone), xmltest::DumpDocument(*document));
    EXPECT_EQ(Dump(*clone.RootElement()), Dump(*document->RootElement()));
    EXPECT_NE(clone.RootElement(), document->RootElement());
    // Parent links must lead to the clone; a link back into the original would dangle once that
    // was deleted.
    EXPECT_EQ(clone.RootElement()->GetParent(), &clone);
    String value;
    EXPECT_TRUE(clone.LookupEntity("e", value));
    EXPECT_GT(ImagingKernel::LiveObjectCount(), before);
  }
  // Leaving the block deleted the clone, and the count must return exactly to where it was:
  // nothing leaked, and nothing of the original was deleted.
  EXPECT_EQ(ImagingKernel::LiveObjectCount(), before);
}

TEST(Tracking, EveryNodeIsRegisteredUntilDeleted) {
  std::size_t before = ImagingKernel::LiveObjectCount();
  auto document = Parse("<r a='1'>x<b/>&e;</r>");
  // document, r, attribute a and its text, "x", b, the empty runs around the entity reference
  // and the entity reference itself
  EXPECT_EQ(ImagingKernel::LiveObjectCount() - before, 9u);
  // Deleted explicitly so that the count can be read again within the test.
  document.reset();
  EXPECT_EQ(ImagingKernel::LiveObjectCount(), before);
}

}  // namespace
