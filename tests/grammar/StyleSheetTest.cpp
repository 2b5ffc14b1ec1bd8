// Style sheets, the style attribute and the property router.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "grammar/MyStrtok.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"
#include "read/css/StyleSheet.h"
#include "xml/Reader.h"

namespace {

std::string Text(const char* s) { return s ? s : "<none>"; }

// A parse context and one presentation block, released at the end of the test.
class StyleTest : public ::testing::Test {
 protected:
  // Failures are reported with EXPECT, as an ASSERT cannot return from a constructor.
  StyleTest() {
    EXPECT_EQ(CreateParseContext(&ctx), SUCCESS);
    EXPECT_EQ(InitPresentationBlock(&block), SUCCESS);
  }
  // Frees whatever context ctx points to at the end, so a test may replace it as long as it frees
  // the old one first.
  ~StyleTest() override {
    FreePresentationBlock(&block);
    FreeParseContext(ctx);
  }

  // The declarations FindStyleRule answers, or "<none>".
  std::string Find(const char* className, const char* elementName) {
    // No match still counts as SUCCESS and leaves this pointer null, so callers must test the
    // pointer and not the result. A string that is found belongs to the caller, hence FreeString.
    char* found = nullptr;
    EXPECT_EQ(FindStyleRule(ctx, className, elementName, &found), SUCCESS);
    std::string out = Text(found);
    FreeString(&found);
    return out;
  }

  // Applies the rules for an element as the cascade does: element rule, then class rule. The
  // tests compare the block afterwards, whatever an application reported.
  void ApplyRules(const char* element, const char* className) {
    // The element rule goes first so that the class rule, applied later to the same block,
    // overwrites the properties both of them set.
    std::string e = Find(nullptr, element);
    if (e != "<none>") std::ignore = ApplyStyleAttribute(ctx, e.c_str(), &block);
    std::string both = Find(className, element);
    // The class-only rule is a fallback. When a rule for element and class exists, the plain class
    // rule is not applied at all, so its other declarations do not reach the block.
    if (both == "<none>") both = Find(className, nullptr);
    if (both != "<none>") std::ignore = ApplyStyleAttribute(ctx, both.c_str(), &block);
  }

  // Writes each rule as "element|class|declarations" in list order, which makes the order itself
  // part of the comparison.
  std::vector<std::string> Rules() const {
    std::vector<std::string> out;
    for (const StyleRule* r = ctx->ruleList; r; r = r->next)
      out.push_back(Text(r->elementName) + "|" + Text(r->className) + "|" + Text(r->declarations));
    return out;
  }

  ParseContext* ctx = nullptr;
  PresentationBlock block{};
};

// The tokenizer's own stack is the second allocation of a style attribute (after its copy):
// when it cannot grow, the attribute reports the failure instead of applying nothing.
TEST_F(StyleTest, StyleAttributeReportsTheTokenizerRunningOutOfMemory) {
  ImagingKernel::FailNthAllocation(2);
  EXPECT_EQ(ApplyStyleAttribute(ctx, "fill:red", &block), ERROR_NO_MEMORY);
  EXPECT_TRUE(ImagingKernel::InjectedFailureHappened());
  // The injection hits a single allocation, so this call succeeds without disarming it first.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "fill:red", &block), SUCCESS) << "the failure is not sticky";
}

TEST_F(StyleTest, SheetRulesAreReadIntoTheListLastFirst) {
  ASSERT_EQ(AddStyleSheet(ctx, " .a{fill:red} rect{ stroke:blue } rect.a{fill:green}\n"), SUCCESS);
  EXPECT_EQ(Rules(), (std::vector<std::string>{"rect|a|fill:green", "rect|<none>|stroke:blue",
                                               "<none>|a|fill:red"}));
  // The rect rule supplies the blue stroke, then rect.a supplies the green fill. The .a rule with
  // red is passed over.
  ApplyRules("rect", "a");
  EXPECT_EQ(Text(block.stroke.text), "blue");
  EXPECT_EQ(Text(block.fill.text), "green") << "rect.a wins over .a for a rect";
}

TEST_F(StyleTest, LaterRuleWinsAndRulesAreNotMerged) {
  ASSERT_EQ(AddStyleSheet(ctx, ".a{fill:red;stroke:red} .a{fill:blue}"), SUCCESS);
  // New rules go to the front of the list, so the search meets the later .a first and returns that
  // rule alone. The red stroke of the earlier rule is lost.
  EXPECT_EQ(Find("a", nullptr), "fill:blue");
  EXPECT_EQ(Find("A", nullptr), "<none>") << "names are case-sensitive";
  EXPECT_EQ(Find(nullptr, "a"), "<none>");
}

// A selector runs to the next "{" and a body to the next "}", without counting nesting. The @media
// row therefore yields one rule whose body is "rect{fill:red", and the closing brace left over
// makes no rule.
TEST_F(StyleTest, CommentsAndSkippedRules) {
  struct Case {
    const char* sheet;
    std::vector<std::string> rules;
  } cases[] = {
      {"a{fill:red}/* b{fill:blue} */c{fill:green}", {"c|<none>|fill:green", "a|<none>|fill:red"}},
      {"a{fill:red}/*/ b{} c{x:y}", {"c|<none>|x:y", "a|<none>|fill:red"}},  // "/*/" is whole
      {"a{fill:red} /* unterminated c{x:y}", {"a|<none>|fill:red"}},
      {"a*/b{fill:red}", {"a*b|<none>|fill:red"}},             // a stray "*/" loses its "/"
      {"a{}{fill:red} b{fill:blue}", {"b|<none>|fill:blue"}},  // empty body, empty selector
      {"g rect{fill:red}", {"g rect|<none>|fill:red"}},        // never matches an element
      {"@media print { rect{fill:red} }", {"@media print|<none>|rect{fill:red"}},
      {"a{fill:red} b{fill:blue", {"a|<none>|fill:red"}},  // an unfinished rule is dropped
      {"   ", {}},
  };
  for (const Case& c : cases) {
    // Rules add up in the context over several sheets, so each row needs a new one for its list to
    // be compared alone.
    FreeParseContext(ctx);
    ASSERT_EQ(CreateParseContext(&ctx), SUCCESS);
    EXPECT_EQ(AddStyleSheet(ctx, c.sheet), SUCCESS) << c.sheet;
    EXPECT_EQ(Rules(), c.rules) << c.sheet;
  }
}

TEST_F(StyleTest, WhitespaceOnlyBodyOrSelectorIsRefused) {
  // A body of "{ }" is an error, although an empty "{}" is skipped without one. Reading stops
  // there: b, already in the list, stays, and c is not read.
  EXPECT_EQ(AddStyleSheet(ctx, "b{fill:red} a{ } c{fill:blue}"), ERROR_BAD_VALUE);
  EXPECT_EQ(Rules(), (std::vector<std::string>{"b|<none>|fill:red"}));
  EXPECT_EQ(AddStyleSheet(ctx, " \n{fill:red}"), SUCCESS) << "trimmed first: an empty selector";
  // Here the blanks stand between two rules, where trimming the whole sheet does not reach them,
  // so the selector is made of whitespace and is refused.
  EXPECT_EQ(AddStyleSheet(ctx, "a{x} \t{fill:red}"), ERROR_BAD_VALUE);
}

// The split is at the first dot: "rect.cls.more" gives element "rect" and class "cls.more". A
// "#id" selector gets no treatment of its own and is kept as an element name.
TEST_F(StyleTest, SelectorForms) {
  struct Case {
    const char* selector;
    const char* element;
    const char* className;
  } cases[] = {
      {" .cls ", nullptr, "cls"},
      {"rect.cls.more", "rect", "cls.more"},
      {"rect", "rect", nullptr},
      {"#id", "#id", nullptr},
  };
  for (const Case& c : cases) {
    // Zeroed so that the part a selector lacks stays null. The rule is on the stack and in no
    // list, so its two strings are freed one by one.
    StyleRule rule{};
    ASSERT_EQ(SplitSelector(c.selector, &rule), SUCCESS);
    EXPECT_EQ(Text(rule.elementName), Text(c.element)) << c.selector;
    EXPECT_EQ(Text(rule.className), Text(c.className)) << c.selector;
    FreeString(&rule.elementName);
    FreeString(&rule.className);
  }
  StyleRule rule{};
  EXPECT_EQ(SplitSelector("  ", &rule), ERROR_BAD_VALUE);
}

TEST_F(StyleTest, StyleAttributeDeclarations) {
  // Blanks around names and values are dropped, and the empty pieces from ";;" and the trailing ";
  // " are skipped without spoiling the result.
  EXPECT_EQ(ApplyStyleAttribute(ctx, " fill : red ;; stroke:blue; ", &block), SUCCESS);
  EXPECT_EQ(Text(block.fill.text), "red");
  EXPECT_EQ(Text(block.stroke.text), "blue");

  EXPECT_EQ(ApplyStyleAttribute(ctx, "font-family: Times New\tRoman ", &block), SUCCESS);
  // A family keeps its inner spaces, since they belong to the name, but the tab is removed without
  // leaving a space.
  EXPECT_EQ(Text(block.fontFamily), "Times NewRoman");

  // The dash values stay apart: "5 5" is two dashes, not 55.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "stroke-dasharray: 5 5", &block), SUCCESS);
  ASSERT_EQ(block.strokeDasharray.count, 2);
  EXPECT_EQ(block.strokeDasharray.lengths[1].value, 5);

  // SUCCESS shows that the blank is gone before the value reaches its group, as GroupFillStroke
  // does not handle "2 px" when called directly.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "stroke-width: 2 px", &block), SUCCESS);
  EXPECT_EQ(block.strokeWidth.unit, kUnitPx) << "whitespace inside other values is removed";
  EXPECT_EQ(ApplyStyleAttribute(ctx, "", &block), SUCCESS);
}

TEST_F(StyleTest, ResultIsThatOfTheLastDeclaration) {
  // Declarations are applied one after another and each result replaces the last. The unknown
  // "foo" makes the call fail although red was stored.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "fill:red;foo:bar", &block), ERROR_NOT_HANDLED);
  EXPECT_EQ(Text(block.fill.text), "red");
  // The other way round, a successful last declaration hides the failure before it, so SUCCESS
  // does not mean that the whole attribute was understood.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "foo:bar;fill:blue", &block), SUCCESS);
  EXPECT_EQ(Text(block.fill.text), "blue");
  // "strok" has no colon and still counts as the last declaration, so its result covers the
  // ERROR_BAD_VALUE of the fill rule.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "fill-rule:bad;strok", &block), ERROR_NOT_HANDLED);
  EXPECT_EQ(ApplyStyleAttribute(ctx, "color:red", &block), ERROR_NOT_HANDLED);
  EXPECT_EQ(ApplyStyleAttribute(ctx, "fill-rule:odd", &block), ERROR_BAD_VALUE);
}

TEST_F(StyleTest, LongNamesAndValuesAreReadWhole) {
  std::string family(1000, 'F');
  // The value has 1000 characters and the second name 600, so a fixed buffer of a smaller size
  // would cut them. The long name is unknown, which explains the result below, while the family
  // must arrive complete.
  std::string style = "font-family:" + family + ";" + std::string(600, 'x') + ":1";
  EXPECT_EQ(ApplyStyleAttribute(ctx, style.c_str(), &block), ERROR_NOT_HANDLED);
  EXPECT_EQ(Text(block.fontFamily), family);
}

// The router ignores case, unlike the attribute groups, where "Fill" is not handled. It also takes
// names for which any text is accepted, and leaves out "color" and the event names.
TEST(StyleProperty, RouterNames) {
  struct Case {
    const char* name;
    const char* value;
    std::int32_t rc;
  } cases[] = {
      {"FILL", "red", SUCCESS},
      {"Stroke-Width", "3", SUCCESS},
      {"font", "menu", SUCCESS},
      {"top", "auto", SUCCESS},
      {"left", "5mm", SUCCESS},
      {"margin-top", "anything at all", SUCCESS},
      {"adobe-font-script", "x", SUCCESS},
      {"opacity", "0.5", SUCCESS},
      {"speak-numeral", "x", SUCCESS},
      {"color", "red", ERROR_NOT_HANDLED},
      {"onclick", "x", ERROR_NOT_HANDLED},
      {"font-weight", "heavy", ERROR_BAD_VALUE},
      {"color-interpolation-filters", "sRGB", SUCCESS},
  };
  for (const Case& c : cases) {
    PresentationBlock b{};
    ASSERT_EQ(InitPresentationBlock(&b), SUCCESS);
    EXPECT_EQ(ApplyStyleProperty(&b, c.name, c.value, 1.1), c.rc) << c.name;
    FreePresentationBlock(&b);
  }
  PresentationBlock b{};
  ASSERT_EQ(InitPresentationBlock(&b), SUCCESS);
  // The version reaches the router too: this name succeeds at 1.1 in the table and is unknown at
  // 1.0.
  EXPECT_EQ(ApplyStyleProperty(&b, "color-interpolation-filters", "sRGB", 1.0), ERROR_NOT_HANDLED);
  EXPECT_EQ(ApplyStyleProperty(&b, "font", "menu", 1.1), SUCCESS);
  EXPECT_EQ(b.systemFont, 2);
  // The second "font" on the same block succeeds because the router takes no mask and so knows no
  // duplicates. "menu" is stored as a number, while other text is trimmed and kept whole in
  // fontText.
  EXPECT_EQ(ApplyStyleProperty(&b, "font", " bold 12px Arial ", 1.1), SUCCESS);
  EXPECT_EQ(Text(b.fontText), "bold 12px Arial");
  EXPECT_EQ(ApplyStyleProperty(&b, "bottom", "3pt", 1.1), SUCCESS);
  EXPECT_EQ(b.bottom.kind, kLengthGiven);
  EXPECT_EQ(b.bottom.length.unit, kUnitPt);
  FreePresentationBlock(&b);
}

// The router finds names by binary search: the first and last names of its tables in any case,
// and nothing for names that differ from one by a character.
TEST(StyleProperty, RouterFindsTheEndsOfItsTablesAndNothingBeside) {
  // "fil" and "fills" both sit next to "fill", so a comparison of prefixes alone would accept one
  // of them. The empty name and "zz" take the search past the two ends.
  struct Case {
    const char* name;
    const char* value;
    std::int32_t rc;
  } cases[] = {
      {"Alignment-Baseline", "middle", SUCCESS},
      {"WRITING-MODE", "tb", SUCCESS},
      {"ADOBE-font-script", "x", SUCCESS},
      {"Z-Index", "1", SUCCESS},
      {"", "x", ERROR_NOT_HANDLED},
      {"a", "x", ERROR_NOT_HANDLED},
      {"fil", "red", ERROR_NOT_HANDLED},
      {"fills", "red", ERROR_NOT_HANDLED},
      {"z-indexx", "1", ERROR_NOT_HANDLED},
      {"zz", "1", ERROR_NOT_HANDLED},
  };
  for (const Case& c : cases) {
    PresentationBlock b{};
    ASSERT_EQ(InitPresentationBlock(&b), SUCCESS);
    EXPECT_EQ(ApplyStyleProperty(&b, c.name, c.value, 1.1), c.rc) << c.name;
    FreePresentationBlock(&b);
  }
}

TEST(MediaList, FlagsAndRefusals) {
  struct Case {
    const char* value;
    std::int32_t rc;
    // Each medium sets one bit: two names give two bits, as in 0x50, and "all" gives the nine bits
    // of 0x1FF. Commas and whitespace both separate names, in either case of letters.
    std::uint32_t flags;
  } cases[] = {
      {"print,screen", SUCCESS, 0x50},
      {" TV\tbraille ", SUCCESS, 0x102},
      {"all", SUCCESS, 0x1FF},
      {"", SUCCESS, 0},
      {"screen,screen", ERROR_BAD_VALUE, 7},
      {"all,print", ERROR_BAD_VALUE, 7},
      {"paper", ERROR_BAD_VALUE, 7},
  };
  for (const Case& c : cases) {
    // Starts at 7, a value no accepted row expects, to tell "left alone" from "written": a refused
    // list keeps the 7, whereas an empty list succeeds and writes 0.
    std::uint32_t flags = 7;
    EXPECT_EQ(ParseMediaList(c.value, &flags), c.rc) << c.value;
    EXPECT_EQ(flags, c.flags) << c.value;
  }
}

// Entity references in style attributes need a document with an internal subset.
class EntityStyleTest : public StyleTest {
 protected:
  void Load(const std::string& xml) {
    // A failed ASSERT leaves Load alone and not the test that called it, so the test would go on
    // without a document.
    ASSERT_NO_THROW(document = AdvXMLParser::Parser().Parse(xml.data(), xml.size()));
    ASSERT_NE(document, nullptr);
    // The context borrows the document and the fixture's unique_ptr owns it.
    ctx->xmlDocument = document.get();
  }
  // The document member is destroyed before the base destructor frees the context. Clearing the
  // pointer first keeps FreeParseContext from seeing a document that is already gone.
  ~EntityStyleTest() override { ctx->xmlDocument = nullptr; }
  std::unique_ptr<AdvXMLParser::Document> document;
};

TEST_F(EntityStyleTest, ReferencedDeclarationsAndTheOuterTokenizationResumes) {
  Load("<!DOCTYPE svg [<!ENTITY st0 \"fill:red; stroke-width : 2px\">]><svg/>");
  // The entity's text is tokenized while the outer attribute is only half read, so the outer
  // position must be saved and restored. The unknown "&missing;" is passed over, and the result is
  // that of "opacity:1".
  EXPECT_EQ(ApplyStyleAttribute(ctx, "stroke:green;&st0;font-size:20;&missing;opacity:1", &block),
            SUCCESS);
  EXPECT_EQ(Text(block.fill.text), "red");
  EXPECT_EQ(block.strokeWidth.value, 2);
  EXPECT_EQ(Text(block.stroke.text), "green");
  EXPECT_EQ(block.fontSize.value, 20) << "declarations after the reference are still applied";
}

TEST_F(EntityStyleTest, WithoutADocumentAReferenceChangesNothing) {
  // No Load here, so the context has no document in which to look up the name. The reference is
  // skipped and the call still succeeds.
  EXPECT_EQ(ApplyStyleAttribute(ctx, "&st0;", &block), SUCCESS);
  EXPECT_EQ(Text(block.fill.text), "black");
}

}  // namespace

// Every allocation of a sheet, a style attribute and a block copy may fail: the result is then
// ERROR_NO_MEMORY (or a declaration's own result), and nothing is left behind.
TEST(AllocationFailures, EveryStepReleasesWhatItMade) {
  // Round n makes the nth allocation fail. The loop ends with the first round in which no failure
  // happened, so it adapts when the code starts to allocate more or less.
  for (std::uint64_t n = 1;; ++n) {
    ParseContext* ctx = nullptr;
    // Made before the injection is armed, so the context's own allocations are not counted.
    ASSERT_EQ(CreateParseContext(&ctx), SUCCESS);
    // Both are zeroed because they are freed below even when a failure kept the later steps from
    // filling them.
    PresentationBlock parent{}, child{};
    ImagingKernel::FailNthAllocation(n);
    std::int32_t rc = InitPresentationBlock(&parent);
    // Each step runs only after a success, so rc keeps the result of the step that failed.
    if (rc == SUCCESS) rc = AddStyleSheet(ctx, "rect.a{fill:red} .b{stroke-dasharray:1 2 3}");
    if (rc == SUCCESS)
      rc = ApplyStyleAttribute(ctx, "font-family:A B;stroke-dasharray:4,5;marker-end:url(#m)",
                               &parent);
    if (rc == SUCCESS) rc = CopyPresentationBlock(&child, &parent);
    bool failed = ImagingKernel::InjectedFailureHappened();
    // The outcome is read first and the injection then switched off, so that neither the checks
    // nor the cleanup can be hit.
    ImagingKernel::FailNthAllocation(0);
    // A failure that does not surface (the tokenizer's stack of saved positions) loses nothing.
    bool complete = rc == SUCCESS && ctx->ruleList && ctx->ruleList->next &&
                    Text(child.fontFamily) == "A B" && Text(child.markerEnd.id) == "m" &&
                    parent.strokeDasharray.count == 2;
    FreePresentationBlock(&child);
    FreePresentationBlock(&parent);
    FreeParseContext(ctx);
    // The tokenizer keeps its stack between calls. Without this release the next round would find
    // it already allocated, and its allocation would no longer be among those made to fail.
    MyStrtokFree();
    if (!failed) {
      EXPECT_TRUE(complete);
      break;
    }
    // A failure may be absorbed, but then the rules, the copied strings and the two dashes must
    // all be there. SUCCESS with something missing fails the test.
    if (rc == SUCCESS) {
      EXPECT_TRUE(complete) << "allocation " << n;
      continue;
    }
    EXPECT_EQ(rc, ERROR_NO_MEMORY) << "allocation " << n;
  }
}
