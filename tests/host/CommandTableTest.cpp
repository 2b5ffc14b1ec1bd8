// The table of svgfilter's commands against the option parser and the usage texts: a row that
// names an option the parser does not know, an option a command takes that its usage leaves out,
// or a parser that does not follow the rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CommandTable.h"
#include "Options.h"

namespace {

bool Mentions(const std::string& text, std::string_view option) {
  const std::string word(option);
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (end == text.size() || text[end] == ' ' || text[end] == ']') return true;
  }
  return false;
}

TEST(CommandTable, EveryRowIsCompleteAndItsOptionsAreKnownAndDocumented) {
  for (const CommandRow& row : CommandRows()) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.run, nullptr);
    ASSERT_NE(row.doneWord, nullptr);
    EXPECT_TRUE(!row.needsOutputName || row.extension) << "a named output needs its extension";
    const std::string usage = row.usage, summary = row.summary;
    EXPECT_EQ(usage.rfind("usage: svgfilter " + std::string(row.name) + " IN.svg", 0), 0u);
    EXPECT_EQ(summary.rfind("  " + std::string(row.name) + " IN.svg", 0), 0u);
    EXPECT_EQ(CommandUsage(row.name), row.usage);
    for (std::string_view option : row.OwnOptions()) {
      SCOPED_TRACE(std::string(option));
      EXPECT_TRUE(IsKnownOption(option));
      EXPECT_FALSE(TakenByEveryCommand(option)) << "listed for one command, taken by all";
      EXPECT_TRUE(Mentions(usage, option));
      EXPECT_TRUE(Mentions(summary, option));
    }
  }
}

// Every command takes the options its row names and refuses the other rows' options.
TEST(CommandTable, TheParserTakesExactlyTheOptionsOfTheCommandsRow) {
  std::set<std::string_view> listed;
  for (const CommandRow& row : CommandRows())
    for (std::string_view option : row.OwnOptions()) listed.insert(option);
  for (const CommandRow& row : CommandRows()) {
    for (std::string_view option : listed) {
      std::vector<std::string> args{row.name, "in.svg", std::string(option)};
      if (OptionTakesValue(args.back())) args.push_back("1");
      Options o;
      std::string error;
      ParseOptions(args, &o, &error);
      const bool refused = error == std::string(row.name) + " does not take " + args[2];
      EXPECT_EQ(refused, !row.Takes(option)) << row.name << " " << option << ": " << error;
    }
  }
}

}  // namespace
