// The table of svgfilter's commands against the option parser and the usage texts: a row that
// names an option the parser does not know, an option a command takes that its usage leaves out,
// or a parser that does not follow the rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BatchCommand.h"
#include "CommandTable.h"
#include "Options.h"
#include "TestFiles.h"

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

// `option` as a word of its own in `text`: neither a letter, a digit nor a dash touches it.
bool HasWord(const std::string& text, std::string_view option) {
  auto isPart = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  };
  const std::string word(option);
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !isPart(text[at - 1])) && (end == text.size() || !isPart(text[end])))
      return true;
  }
  return false;
}

// The manual page's text with roff's escaped dashes ("\-\-fit") as they are printed.
std::string ManualPageText() {
  std::string page =
      svgtest::ReadWholeFile(std::filesystem::path(SVG_SOURCE_DIR) / "host/cli/svgfilter.1");
  std::string text;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') continue;
    text += page[i];
  }
  return text;
}

// Each command's --help lists every option it takes (its own, those of every command and those
// of many files), and the manual page every option of both tables.
TEST(CommandTable, EveryOptionIsInTheUsageOfEachCommandThatTakesItAndInTheManualPage) {
  const std::string manual = ManualPageText();
  ASSERT_FALSE(manual.empty());
  for (const CommandRow& row : CommandRows()) {
    SCOPED_TRACE(row.name);
    const std::string usage = CommandUsage(row.name);
    for (std::string_view option : OptionNames()) {
      if (TakenByEveryCommand(option) || row.Takes(option)) {
        EXPECT_TRUE(HasWord(usage, option)) << option;
      }
    }
    for (std::string_view option : BatchOptionNames(row))
      EXPECT_TRUE(HasWord(usage, option)) << option;
    EXPECT_TRUE(HasWord(usage, "-")) << "standard input";
  }
  const std::string general = CommandUsage("");
  for (std::string_view option : OptionNames()) {
    EXPECT_TRUE(HasWord(manual, option)) << option << " in svgfilter.1";
    if (TakenByEveryCommand(option)) {
      EXPECT_TRUE(HasWord(general, option)) << option;
    }
  }
  for (const CommandRow& row : CommandRows())
    for (std::string_view option : BatchOptionNames(row)) {
      EXPECT_TRUE(HasWord(manual, option)) << option << " in svgfilter.1";
      EXPECT_TRUE(HasWord(general, option)) << option;
    }
}

// The words bash prints for `shell` with the completion script sourced.
std::set<std::string> CompletionWords(const std::string& shell) {
  const std::string script = (std::filesystem::path(SVG_SOURCE_DIR) / "host/cli/svgfilter.bash");
  const std::string line = "bash -c 'source \"" + script + "\" && " + shell + "'";
  std::set<std::string> words;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return words;
  std::string text;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  ::pclose(pipe);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(" \n", at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    words.insert(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// The completion offers each command exactly the options it takes (its own, those of every
// command and those of many files), and every command as the first word.
TEST(CommandTable, TheBashCompletionOffersEachCommandItsOptions) {
  for (const CommandRow& row : CommandRows()) {
    SCOPED_TRACE(row.name);
    std::set<std::string> taken;
    for (std::string_view option : OptionNames())
      if (TakenByEveryCommand(option) || row.Takes(option)) taken.insert(std::string(option));
    for (std::string_view option : BatchOptionNames(row)) taken.insert(std::string(option));
    EXPECT_EQ(CompletionWords("_svgfilter_options " + std::string(row.name)), taken);
  }
  const std::set<std::string> first = CompletionWords(
      "COMP_WORDS=(svgfilter \"\"); COMP_CWORD=1; _svgfilter; echo ${COMPREPLY[@]}");
  for (const CommandRow& row : CommandRows()) EXPECT_TRUE(first.contains(row.name)) << row.name;
}

}  // namespace
