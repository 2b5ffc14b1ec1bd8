// Plain href without the XLink prefix: lenient reading takes it wherever xlink:href is read, and
// when both are given the plain one wins; the specified reading still refuses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ResultCodes.h"
#include "WholeLoad.h"
#include "svg/EntryPoints.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

// Loads small documents twice, first under the specified reading and then under lenient reading,
// and looks at what the lenient load drew. A table of cases supplies the body, the result the
// specified reading must give and a check that runs on the drawn objects. Shared definitions are
// put in front of the body, so a case holds little more than the element under test. Diagnostics
// arrive through a callback that appends to a vector owned by the test, whose address travels as
// the context pointer.
constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x008000;

struct Seen {
  std::int32_t severity;
  std::string attribute, reason;
};

// The cast is unchecked, so diagnosticsContext must hold the address of a std::vector<Seen>. The
// text is copied into strings and outlasts the callback.
void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<Seen>*>(context)->push_back({d->severity, d->attribute, d->reason});
}

std::string Svg(const std::string& body) {
  return svgtest::Padded(svgtest::SvgDocument(body, "width=\"40\" height=\"40\""));
}

// Everything here sits inside defs and draws nothing by itself, which lets the checks expect
// exactly one object. Red and green differ only in colour, so the colour tells which reference was
// followed.
const std::string kDefs =
    "<defs><rect id=\"red\" width=\"4\" height=\"4\" fill=\"red\"/>"
    "<rect id=\"green\" width=\"4\" height=\"4\" fill=\"green\"/>"
    "<linearGradient id=\"stops\"><stop offset=\"0\" stop-color=\"red\"/>"
    "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
    "<path id=\"line\" d=\"M0 20 H40\"/><text id=\"words\">tref</text></defs>";

struct Case {
  const char* what;
  std::string body;
  std::int32_t strict;  // the specified reading's result: the plain href unread
  // An ASSERT inside the lambda leaves only the lambda, not the test that called it.
  std::function<void(const std::vector<ObjectCopy>&)> check;
};

// The strict results differ by element: use, linearGradient and a still load with href unread,
// while textPath, tref and the pattern without a size of its own fail.
std::vector<Case> Cases() {
  return {
      {"use", "<use href=\"#red\"/>", SUCCESS,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].brush.colour, kRed);
       }},
      {"use: href after xlink:href wins", "<use xlink:href=\"#red\" href=\"#green\"/>", SUCCESS,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].brush.colour, kGreen);
       }},
      {"use: href before xlink:href wins", "<use href=\"#green\" xlink:href=\"#red\"/>", SUCCESS,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].brush.colour, kGreen);
       }},
      {"gradient inherits its stops",
       "<linearGradient id=\"g\" href=\"#stops\" x2=\"0.5\"/>"
       "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/>",
       SUCCESS,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         ASSERT_TRUE(d[0].hasFillGradient);
         ASSERT_EQ(d[0].fillStops.size(), 2u);
         EXPECT_EQ(d[0].fillStops[0].colour, kRed);
         // x2 is written on the gradient itself and must survive beside the inherited stops.
         EXPECT_DOUBLE_EQ(d[0].fillGradient.x2, 0.5);
       }},
      {"pattern inherits its size and content",
       "<pattern id=\"p0\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
       "<rect width=\"2\" height=\"2\"/></pattern><pattern id=\"p\" href=\"#p0\"/>"
       "<rect width=\"10\" height=\"10\" fill=\"url(#p)\"/>",
       ERROR_MISSING_ATTRIBUTE,
       [](const auto& d) {
         const auto painted = std::count_if(d.begin(), d.end(), [](const ObjectCopy& o) {
           return o.hasExtension && o.extension.brush.pattern != nullptr;
         });
         EXPECT_EQ(painted, 1);
       }},
      {"textPath", "<text><textPath href=\"#line\">on a line</textPath></text>",
       ERROR_MISSING_ATTRIBUTE,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         EXPECT_FALSE(d[0].pieceTexts.empty());
       }},
      {"tref", "<text x=\"2\" y=\"20\"><tref href=\"#words\"/></text>", ERROR_MISSING_ATTRIBUTE,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         ASSERT_EQ(d[0].pieceTexts.size(), 1u);
         // The expected text is the content of the element with id "words", not the tag name.
         EXPECT_EQ(d[0].pieceTexts[0], u"tref");
       }},
      {"a: href wins over xlink:href",
       "<a xlink:href=\"http://old.example/\" href=\"http://new.example/\">"
       "<rect width=\"4\" height=\"4\"/></a>",
       SUCCESS,
       [](const auto& d) {
         ASSERT_EQ(d.size(), 1u);
         EXPECT_EQ(d[0].link, u"http://new.example/");
       }},
  };
}

TEST(PlainHref, LenientReadingFollowsItWhereverXLinkHrefIsRead) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string file = Svg(kDefs + c.body);
    {
      LoadedDocument strict(file, false);
      EXPECT_EQ(strict.result(), c.strict);
    }
    std::vector<Seen> seen;
    FilterOptions options{};
    options.flags = kOptionLenient | kOptionFullDrawing;
    options.diagnostics = &Collect;
    options.diagnosticsContext = &seen;
    // Declared after seen and options, so it is destroyed before them.
    LoadedDocument lenient(file, false, &options);
    ASSERT_EQ(lenient.result(), SUCCESS);
    c.check(lenient.Drawn());
    // A plain href that was followed must not be reported as a problem too.
    for (const Seen& s : seen) EXPECT_NE(s.attribute, "href") << s.reason;
  }
}

TEST(PlainHref, RequiredReferencesNameBothSpellings) {
  std::vector<Seen> seen;
  FilterOptions options{};
  options.flags = kOptionLenient;
  options.diagnostics = &Collect;
  options.diagnosticsContext = &seen;
  LoadedDocument lenient(Svg("<text><tref/></text>"), false, &options);
  // The missing reference is only reported: the load itself succeeds.
  EXPECT_EQ(lenient.result(), SUCCESS);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                          [](const Seen& s) { return s.attribute == "href or xlink:href"; }));
}

}  // namespace
