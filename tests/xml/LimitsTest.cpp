// Hostile documents: deep nesting, huge values and allocation failure must give a clean result.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ImagingKernel.h"
#include "TreeDump.h"

namespace {
using namespace AdvXMLParser;
using xmltest::ErrorCode;
using xmltest::Parse;

std::string Nested(std::size_t depth, const std::string& name, const std::string& inner = "x") {
  std::string out;
  // A level costs size + 2 bytes to open and size + 3 to close, hence 2 * size + 5. For "a" that
  // is 7 bytes, so a million levels reserve about 7 MB once instead of growing repeatedly.
  out.reserve(depth * (2 * name.size() + 5) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) out += "<" + name + ">";
  out += inner;
  for (std::size_t i = 0; i < depth; ++i) out += "</" + name + ">";
  return out;
}

TEST(Limits, AMillionNestedElementsAreRefused) {
  EXPECT_EQ(ErrorCode(Nested(1000000, "a")), kErrorTooDeep);
  // One level above the limit is the shallowest nesting that must be refused.
  EXPECT_EQ(ErrorCode(Nested(kMaxElementDepth + 1, "a")), kErrorTooDeep);
  std::string unclosed;
  for (int i = 0; i < 1000000; ++i) unclosed += "<a>";
  // With no end tags, the depth error must come while start tags are still being read, before the
  // missing ends are noticed.
  EXPECT_EQ(ErrorCode(unclosed), kErrorTooDeep);
}

TEST(Limits, NestingAtTheLimitIsReadFlattenedAndDeleted) {
  // The text element takes one level itself, so the tspans get kMaxElementDepth - 1 and the total
  // lands exactly on the limit.
  auto document = Parse("<text>" + Nested(kMaxElementDepth - 1, "tspan", " a  b ") + "</text>");
  std::string flat = xmltest::Str(document->RootElement()->TextContent());
  // The innermost run costs 17 for its STRING tags and 5 for " a b " after collapsing. Each tspan
  // adds 15 for its TSPAN tags and 34 for the two empty runs its parent writes around it; a single
  // tspan would give 17 + 49 + 5 = 71.
  EXPECT_EQ(flat.size(), 17 + (kMaxElementDepth - 1) * (15 + 34) + 5);
  EXPECT_NE(flat.find("<STRING> a b </STRING>"), std::string::npos);
  auto empties = Parse(Nested(kMaxElementDepth, "g", ""));
  EXPECT_EQ(empties->RootElement()->GetName(), std::string_view("g"));
}

TEST(Limits, DeepContentModelNeedsNoStack) {
  std::string model(1000000, '(');
  model += "b";
  model += std::string(1000000, ')');
  // Parentheses in a content model do not count against the element depth limit, so a million of
  // them are accepted.
  EXPECT_EQ(ErrorCode("<!DOCTYPE a [<!ELEMENT a " + model + ">]><a/>"), 0);
  EXPECT_EQ(ErrorCode("<!DOCTYPE a [<!ELEMENT a " + std::string(1000000, '(')), 1);
}

TEST(Limits, HundredMegabyteAttributeValue) {
  const std::size_t size = 100u << 20;
  std::string input = "<a b='";
  input.append(size, 'v');
  input += "'/>";
  {
    // The inner block releases this document before the input is changed and parsed again.
    auto document = Parse(input);
    const Attribute* b = document->RootElement()->GetAttributes()[0];
    // The value contains no reference, so its first child is a Text node holding all of it, which
    // the cast relies on.
    EXPECT_EQ(static_cast<const Text*>(b->GetChildren()[0])->GetText().size(), size);
  }
  // Removes the quote, slash and bracket, so the value runs to the end of the input.
  input.resize(input.size() - 3);  // no closing quote
  EXPECT_EQ(ErrorCode(input), kErrorEndOfInput);
}

// Every allocation of a parse and of the flattening may fail: each failure must surface as
// std::bad_alloc and leave nothing alive.
TEST(Limits, AllocationFailureLeavesNothingBehind) {
  const std::string input =
      "<?xml version='1.0' encoding='latin1'?><!DOCTYPE svg [<!ENTITY e 'a long entity value here'>"
      "<!ELEMENT svg ((g,text)*)>]><svg xml:space='preserve'><!--a comment that is long enough-->"
      "<g id='a long identifier value'><text x='1'>a text run that is long \xE9nough"
      "<tspan>and &e; a tspan with more text</tspan></text></g><![CDATA[cdata section text]]>"
      "</svg>";
  // Baselines are taken after the input string exists, so later differences come from the parse
  // and the flattening alone.
  const std::size_t liveBlocks = ImagingKernel::LiveBlockCount();
  const std::size_t liveObjects = ImagingKernel::LiveObjectCount();
  int failures = 0;
  // Fails the first allocation, then the second, and so on, repeating the whole parse each time
  // until a run finishes with no failure injected.
  for (std::uint64_t n = 1;; ++n) {
    ImagingKernel::FailNthAllocation(n);
    bool failed = false;
    try {
      // The document and the text live inside the try block, so they are gone before the counts
      // are compared, on success and on failure alike.
      auto document = Parse(input);
      String text = xmltest::FindElement(*document, "text")->TextContent();
    } catch (const std::bad_alloc&) {
      failed = true;
      ++failures;
    }
    bool injected = ImagingKernel::InjectedFailureHappened();
    ImagingKernel::FailNthAllocation(0);
    // Catches both mismatches: an injected failure that was swallowed, and a bad_alloc that was
    // not injected.
    ASSERT_EQ(failed, injected) << "allocation " << n;
    ASSERT_EQ(ImagingKernel::LiveBlockCount(), liveBlocks) << "allocation " << n;
    ASSERT_EQ(ImagingKernel::LiveObjectCount(), liveObjects) << "allocation " << n;
    if (!injected) break;
  }
  // Guards against a loop that ended early because hardly any allocation passed through the
  // failure hook.
  EXPECT_GT(failures, 20);
}

}  // namespace
