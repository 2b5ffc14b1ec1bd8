// The real drawings of the shared corpus through svgfilter in both readings: every drawing loads
// leniently, and every drawing the specified reading accepts gives the same dump in both.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "TestFiles.h"

namespace {

using hosttest::Outcome;
using hosttest::Svgfilter;

TEST(LenientCorpus, EveryDrawingLoadsAndStrictOnesReadTheSame) {
  const std::filesystem::path folder = svgtest::CorpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no corpus of real drawings beside the project";
  int files = 0, strict = 0, lenient = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".svg") continue;
    const std::string path = entry.path().string();
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const Outcome asSpecified = Svgfilter({"dump", path, "--strict"});
    const Outcome asBrowsers = Svgfilter({"dump", path});
    EXPECT_EQ(asBrowsers.status, 0) << asBrowsers.err;
    if (asBrowsers.status == 0) ++lenient;
    if (asSpecified.status != 0) {
      // A refusal names its place and says that the file reads without --strict.
      EXPECT_NE(asSpecified.err.find(path + ":"), std::string::npos) << asSpecified.err;
      EXPECT_NE(asSpecified.err.find("read without --strict"), std::string::npos)
          << asSpecified.err;
      continue;
    }
    ++strict;
    EXPECT_EQ(asBrowsers.out, asSpecified.out);
  }
  std::printf("corpus: %d files, %d read as specified, %d read leniently\n", files, strict,
              lenient);
  RecordProperty("strict", strict);
  RecordProperty("lenient", lenient);
}

}  // namespace
