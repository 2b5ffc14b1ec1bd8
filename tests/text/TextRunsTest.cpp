// Cutting a text element's flattened content into runs and giving each run its owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildFixture.h"
#include "builder/text/TextRuns.h"
#include "read/ElementRecords.h"
#include "read/ParseContext.h"
#include "walk/Walk.h"

namespace {

// A parsed document; the runs of its first text element as (owner's id or "text", run text).
class ParsedText {
 public:
  explicit ParsedText(const std::string& svg) {
    EXPECT_EQ(CreateParseContext(&parse_), SUCCESS);
    EXPECT_EQ(ParseSvgBuffer(parse_, svg.data(), svg.size()), SUCCESS);
  }
  ~ParsedText() { FreeParseContext(parse_); }

  // The runs of the nth text element of the document.
  std::vector<std::string> Runs(std::int32_t nth = 0) {
    std::vector<std::string> out;
    const std::int32_t text = Find(kElementText, nth);
    if (text < 0) return out;
    const auto* record = static_cast<TextRecord*>(parse_->elementTable[text].elementRecord);
    const std::string_view content(record->content);
    TextRunList runs;
    EXPECT_EQ(CollectTextRuns(parse_, text, content, &runs), SUCCESS);
    for (std::int32_t i = 0; i < runs.count(); ++i) {
      const TextRun& run = runs[i];
      out.push_back(OwnerName(run) + ":" +
                    std::string(content.substr(run.textStart, run.textLength)));
    }
    return out;
  }

 private:
  std::int32_t Find(std::int32_t type, std::int32_t nth) const {
    for (std::int32_t i = 0; i < parse_->elementCount; ++i)
      if (parse_->elementTable[i].elementType == type && nth-- == 0) return i;
    return -1;
  }
  // The id of the owner (tspans and trefs carry one in these documents).
  std::string OwnerName(const TextRun& run) const {
    if (run.ownerType == kRunText) return "text";
    if (run.owner < 0) return "none";
    for (std::int32_t i = 0; i < parse_->idCount; ++i)
      if (parse_->idTable[i].elementIndex == run.owner) return parse_->idTable[i].id;
    return "?";
  }
  ParseContext* parse_ = nullptr;
};

using Runs = std::vector<std::string>;

TEST(CollectTextRuns, GivesEachRunItsInnermostTspanInDocumentOrder) {
  ParsedText doc(
      buildtest::Svg("<text>a<tspan id=\"outer\">b<tspan id=\"inner\">c</tspan>d</tspan>e</text>"));
  // "d" follows the inner tspan's end: it belongs to the outer tspan again.
  EXPECT_EQ(doc.Runs(), (Runs{"text:a", "outer:b", "inner:c", "outer:d", "text:e"}));
}

TEST(CollectTextRuns, CountsOnlyTheTspansTheFlatteningTookIn) {
  // The tspan inside the link has an entry but no item in the text's content.
  ParsedText doc(
      buildtest::Svg("<text>a<a xlink:href=\"#x\"><tspan id=\"linked\">b</tspan></a>"
                     "<tspan id=\"own\">c</tspan></text>"));
  EXPECT_EQ(doc.Runs(), (Runs{"text:a", "text:", "own:c", "text:"}));
}

TEST(CollectTextRuns, PairsTrefItemsWithTheTrefsInOrder) {
  ParsedText doc(
      buildtest::Svg("<text id=\"src\">x</text>"
                     "<text>a<tref id=\"r1\" xlink:href=\"#src\"/>b<tspan id=\"s\"><tref id=\"r2\" "
                     "xlink:href=\"#src\"/></tspan></text>"));
  EXPECT_EQ(doc.Runs(1), (Runs{"text:a", "r1:", "text:b", "s:", "r2:", "s:", "text:"}));
}

TEST(JoinRunTexts, KeepsTheCharacterDataAndDropsTheMarkup) {
  const std::string content =
      "<STRING>a </STRING><TSPAN><STRING>b</STRING></TSPAN><STRING> c</STRING><TREF></TREF>"
      "<STRING></STRING>";
  std::string out(content.size() + 1, '\0');
  out.resize(static_cast<std::size_t>(JoinRunTexts(content, out.data())));
  EXPECT_EQ(out, "a b c");
}

}  // namespace
