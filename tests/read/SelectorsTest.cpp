// Lenient style sheets: selectors matched as browsers match them, the cascade by specificity and
// source order, and the references written in a sheet's text.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ReadFixture.h"
#include "ResultCodes.h"
#include "read/Presentation.h"
#include "read/Reading.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"

namespace {

// The context is the vector that ReadSheet registered as diagnosticsContext. Each diagnostic is
// copied into a string of its own, so the list does not depend on the diagnostic's lifetime.
void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::string(d->attribute) + ": " +
                                                             d->reason);
}

// Holds what a lenient read needs besides the context. The parts refer to each other by raw
// pointer: ctx_ to reading_, reading_ to sink_, and sink_ to options_ and through it to warnings_.
// They are therefore built from the options upwards and released in the opposite order.
class LenientSheetTest : public readers_test::ReadTest {
 public:
  // The context goes first because it still points to the reading state, which in turn was given
  // the sink.
  void TearDown() override {
    Reset();
    reading_.reset();
    sink_.reset();
  }

  // Reads `<svg><style>sheet</style>body</svg>` leniently, every rect one unit square.
  std::int32_t ReadSheet(const std::string& sheet, std::string body) {
    // Inserts the size right after "<rect ", which is six characters long. The inserted text does
    // not contain "<rect ", so the search moves on to the next rect. A rect written without a
    // space after its name would not be found.
    for (std::size_t at = body.find("<rect "); at != std::string::npos;
         at = body.find("<rect ", at + 1))
      body.insert(at + 6, "width='1' height='1' ");
    // Tests call this in a loop, so the previous read is taken down in the same order as in
    // TearDown. Clearing the warnings keeps each case from seeing those of the one before.
    Reset();
    reading_.reset();
    sink_.reset();
    warnings_.clear();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(CreateParseContext(&ctx_), SUCCESS);
    options_.flags = kOptionLenient;
    options_.diagnostics = &Collect;
    options_.diagnosticsContext = &warnings_;
    sink_ = std::make_unique<svg::DiagnosticSink>(&options_);
    reading_ = std::make_unique<ReadingState>(sink_.get());
    // Must be set before the parse, which reads leniently through this state.
    ctx_->reading = reading_.get();
    const std::string svg = "<svg><style>" + sheet + "</style>" + body + "</svg>";
    // The result is held back so that the sink is flushed before returning, after a failed read
    // too. Callers then look at warnings_ after the flush.
    const std::int32_t rc = ParseSvgBuffer(ctx_, svg.data(), svg.size());
    sink_->Flush();
    return rc;
  }

  // "id=fill" for every element with an id, in reading order; "-" for a fill no rule set.
  std::string Fills() const {
    std::ostringstream out;
    // Walks the id table instead of the element table, so elements without an id are left out.
    // Needs a preceding ReadSheet, which creates the context.
    for (std::int32_t i = 0; i < ctx_->idCount; ++i) {
      const PresentationBlock& b = Block(ctx_->idTable[i].elementIndex);
      out << (i ? " " : "") << ctx_->idTable[i].id << "=" << (b.fill.text ? b.fill.text : "-");
    }
    return out.str();
  }

  std::vector<std::string> warnings_;

 private:
  // A member and not a local of ReadSheet, because the sink is given its address and outlives that
  // call.
  FilterOptions options_{};
  std::unique_ptr<svg::DiagnosticSink> sink_;
  std::unique_ptr<ReadingState> reading_;
};

// Four rects and two groups, six elements with an id in all. The groups are nested: b is the first
// child of g, and c the first child of h, which is the second child of g. ReadSheet puts the style
// element in front, so a is not a first child of the root.
const char* const kSixRects =
    "<rect id='a' class='x y' fill-rule='evenodd'/>"
    "<g id='g'><rect id='b' class='y'/>"
    "<g id='h'><rect id='c' class='x'/></g></g>"
    "<rect id='d' class='en-GB'/>";

TEST_F(LenientSheetTest, EachSelectorKind) {
  // The expected text names all six elements, so a selector that matches too much fails as well.
  // "[class=y]" compares the whole attribute and misses a, whose class is "x y", while
  // "[class~=y]" compares single words and finds it. "[class|=e]" misses "en-GB" because the value
  // would have to be "e" or start with "e-". "g g rect" needs two enclosing groups, which only c
  // has.
  struct Case {
    const char* sheet;
    const char* fills;
  } cases[] = {
      {"#b{fill:green}", "a=- g=- b=green h=- c=- d=-"},
      {"*{fill:green}", "a=green g=green b=green h=green c=green d=green"},
      {"g rect{fill:green}", "a=- g=- b=green h=- c=green d=-"},
      {"g g rect{fill:green}", "a=- g=- b=- h=- c=green d=-"},
      {"g > rect{fill:green}", "a=- g=- b=green h=- c=green d=-"},
      {"svg > rect{fill:green}", "a=green g=- b=- h=- c=- d=green"},
      {"svg>g>rect{fill:green}", "a=- g=- b=green h=- c=- d=-"},
      {"rect.x.y{fill:green}", "a=green g=- b=- h=- c=- d=-"},
      {"rect.y#b{fill:green}", "a=- g=- b=green h=- c=- d=-"},
      {".x, #d{fill:green}", "a=green g=- b=- h=- c=green d=green"},
      {"[class]{fill:green}", "a=green g=- b=green h=- c=green d=green"},
      {"[class=y]{fill:green}", "a=- g=- b=green h=- c=- d=-"},
      {"[class='en-GB']{fill:green}", "a=- g=- b=- h=- c=- d=green"},
      {"[class~=y]{fill:green}", "a=green g=- b=green h=- c=- d=-"},
      {"[class|=en]{fill:green}", "a=- g=- b=- h=- c=- d=green"},
      {"[class|=e]{fill:green}", "a=- g=- b=- h=- c=- d=-"},
      {"[class^=x]{fill:green}", "a=green g=- b=- h=- c=green d=-"},
      {"[class$=y]{fill:green}", "a=green g=- b=green h=- c=- d=-"},
      {"[class*=\"n-G\"]{fill:green}", "a=- g=- b=- h=- c=- d=green"},
      {"[fill-rule]{fill:green}", "a=green g=- b=- h=- c=- d=-"},
      {"rect:first-child{fill:green}", "a=- g=- b=green h=- c=green d=-"},
      {"g :first-child{fill:green}", "a=- g=- b=green h=- c=green d=-"},
      {"g:first-child{fill:green}", "a=- g=- b=- h=- c=- d=-"},
      {"svg *{fill:green}", "a=green g=green b=green h=green c=green d=green"},
      {"RECT{fill:green}", "a=- g=- b=- h=- c=- d=-"},  // element names are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    ASSERT_EQ(ReadSheet(c.sheet, kSixRects), SUCCESS);
    EXPECT_EQ(Fills(), c.fills);
    // The streamed message is evaluated when the check fails, that is when the list has an entry,
    // so front() is not called on an empty list.
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  }
}

// Between rules the more specific wins, then the later; the style attribute wins over every
// rule, "!important" over the style attribute; rules are not merged, so each contributes what it
// declares.
TEST_F(LenientSheetTest, SpecificityOrderStyleAttributeAndImportant) {
  // The rows put the winning rule first as well as last, so that neither source order nor
  // specificity alone explains the results. The order of words in the class attribute does not
  // count: with class 'y x' the later rule wins both times. An attribute selector outranks an
  // element name.
  struct Case {
    const char* sheet;
    const char* body;
    const char* fills;
  } cases[] = {
      {"#p{fill:green} rect.x{fill:red} rect{fill:red}", "<rect id='p' class='x'/>", "p=green"},
      {"rect{fill:red} .x{fill:green}", "<rect id='p' class='x'/>", "p=green"},
      {".x{fill:green} rect{fill:red}", "<rect id='p' class='x'/>", "p=green"},
      {".x{fill:red} .y{fill:green}", "<rect id='p' class='y x'/>", "p=green"},
      {".y{fill:red} .x{fill:green}", "<rect id='p' class='y x'/>", "p=green"},
      {".x.y{fill:green} .y{fill:red}", "<rect id='p' class='y x'/>", "p=green"},
      {"g rect{fill:green} rect{fill:red}", "<g><rect id='p'/></g>", "p=green"},
      {"[id]{fill:green} rect{fill:red}", "<rect id='p'/>", "p=green"},
      {"#p{fill:red}", "<rect id='p' style='fill:green'/>", "p=green"},
      {"rect{fill:green !important} #p{fill:red}", "<rect id='p' style='fill:red'/>", "p=green"},
      {"#p{fill:red !important} rect{fill:green !important}", "<rect id='p'/>", "p=red"},
      {"rect{fill:red !important}", "<rect id='p' style='fill:green !important'/>", "p=green"},
      {".x{fill:red}", "<rect id='p' class='x' fill='green'/>", "p=red"},  // above attributes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    ASSERT_EQ(ReadSheet(c.sheet, c.body), SUCCESS);
    EXPECT_EQ(Fills(), c.fills);
  }
  // Two rules with the same selector: the later one replaces the fill, but the stroke from the
  // earlier one stays.
  ASSERT_EQ(ReadSheet(".x{fill:red;stroke:blue} .x{fill:green}", "<rect id='p' class='x'/>"),
            SUCCESS);
  const PresentationBlock& b = Block(ctx_->idTable[0].elementIndex);
  EXPECT_STREQ(b.fill.text, "green");
  EXPECT_STREQ(b.stroke.text, "blue");
}

// Selectors the reader does not match skip their rule with a warning; the rest of the list and
// of the sheet still apply.
TEST_F(LenientSheetTest, UnsupportedSelectorsSkipTheirRule) {
  const char* const unsupported[] = {
      "rect:hover",  "rect::before", "rect:nth-child(1)", "g + rect", "g ~ rect",     "svg|rect",
      "[class=x i]", ".1x",          "rect:not(.x)",      "g >",      "[xlink:href]", "#",
  };
  for (const char* selector : unsupported) {
    SCOPED_TRACE(selector);
    // The selector under test shares a list with #q, and a second #q rule follows. That one is
    // equally specific and later, so q turns green, while p stays unset if the selector is
    // skipped.
    const std::string sheet = std::string(selector) + ", #q {fill:red} #q{fill:green}";
    ASSERT_EQ(ReadSheet(sheet, "<g><rect id='p' class='x'/><rect id='q'/></g>"), SUCCESS);
    EXPECT_EQ(Fills(), "p=- q=green");
    // Exactly one warning per skipped selector. The check must stop the test on a mismatch because
    // the next line reads the first entry.
    ASSERT_EQ(warnings_.size(), 1u);
    // The warning carries the selector as written, for example "rect:hover: style selector not
    // read".
    EXPECT_EQ(warnings_[0], std::string(selector) + ": style selector not read");
  }
}

// The XML reader keeps "&gt;" as an entity reference and "&#62;" in the text; a sheet reads both
// as ">", declared entities as their text.
TEST_F(LenientSheetTest, ReferencesInTheSheetText) {
  // All four spellings must act as the child combinator. The rect q lies outside the group and
  // shows that the rule is not applied more widely.
  const char* const sheets[] = {"g &gt; rect{fill:green}", "g &#62; rect{fill:green}",
                                "g &#x3e; rect{fill:green}", "g > rect{fill:green}"};
  for (const char* sheet : sheets) {
    SCOPED_TRACE(sheet);
    ASSERT_EQ(ReadSheet(sheet, "<g><rect id='p'/></g><rect id='q'/>"), SUCCESS);
    EXPECT_EQ(Fills(), "p=green q=-");
    EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  }
  // The sheet becomes [class="a&b"] after its references are read. The class attribute of p is
  // read to the same "a&b", so they match, while q with "ab" does not.
  ASSERT_EQ(ReadSheet("[class=&quot;a&amp;b&quot;]{fill:green}",
                      "<rect id='p' class='a&amp;b'/><rect id='q' class='ab'/>"),
            SUCCESS);
  EXPECT_EQ(Fills(), "p=green q=-");
}

}  // namespace
