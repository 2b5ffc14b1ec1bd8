// Where svgfilter finds the filter module, and what --version prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Commands.h"
#include "FilterModule.h"
#include "TestFiles.h"

namespace {
namespace fs = std::filesystem;

// An installed tree: bin/svgfilter, and the module where the install puts it.
class ModuleLookup : public ::testing::Test {
 protected:
  void MakeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    dir.Write(fs::relative(path, dir.path()).string(), "");
  }
  svgtest::TempDir dir;
  fs::path executable = dir.path() / "bin" / "svgfilter";
  fs::path beside = dir.path() / "bin" / "libsvg.so";
  fs::path installed = ModuleSearchPath(executable).at(1);
};

TEST_F(ModuleLookup, LooksBesideTheExecutableFirstThenInTheInstalledFolder) {
  const auto search = ModuleSearchPath(executable);
  ASSERT_EQ(search.size(), 2u);
  EXPECT_EQ(search[0], beside);
  // The installed folder is outside bin/, named after the project, inside the same prefix.
  EXPECT_EQ(installed.filename(), "libsvg.so");
  EXPECT_EQ(installed.parent_path().filename(), "svgfilter");
  EXPECT_NE(installed.parent_path(), executable.parent_path());
  EXPECT_EQ(fs::relative(installed, dir.path()).begin()->string().rfind("..", 0),
            std::string::npos);
}

TEST_F(ModuleLookup, TakesTheFirstModuleThatExists) {
  EXPECT_EQ(FindModule(executable), beside) << "with none, the failure names the first place";
  MakeFile(installed);
  EXPECT_EQ(FindModule(executable), installed);
  MakeFile(beside);
  EXPECT_EQ(FindModule(executable), beside);
}

// "1.0.0": three numbers with dots between them.
bool IsVersion(const std::string& text) {
  int numbers = 0;
  bool inNumber = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      numbers += inNumber ? 0 : 1;
      inNumber = true;
    } else if (c == '.' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers == 3;
}

TEST(Version, PrintsTheProjectsVersion) {
  std::ostringstream out, err;
  EXPECT_EQ(RunSvgFilter({"--version"}, out, err), 0);
  const std::string text = out.str();
  ASSERT_EQ(text.rfind("svgfilter ", 0), 0u) << text;
  ASSERT_EQ(text.back(), '\n');
  EXPECT_TRUE(IsVersion(text.substr(10, text.size() - 11))) << text;
  EXPECT_EQ(err.str(), "");
}

}  // namespace
