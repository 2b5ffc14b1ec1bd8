// Whole loads under failing allocations, and the corpus of real drawings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "HostLoad.h"
#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "TestFiles.h"

namespace {

// fltInfo, then fltLoad of the kept document into a small raster, then fltFreeData.
std::int32_t InfoAndLoad(const std::u16string& path) {
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = 48;
  settings.requestedHeight = 32;
  return svgtest::InfoAndLoad(path, settings);
}

std::filesystem::path DemoPath() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
         "demo.svg";
}

// Every tracked allocation of a representative load fails once in turn: the load reports
// ERROR_NO_MEMORY (or succeeds when the allocation was optional) and leaves nothing behind.
TEST(OutOfMemory, EveryAllocationOfALoadMayFail) {
  const std::u16string path = svgtest::WidePath(DemoPath());
  const std::uint64_t before = ImagingKernel::AllocationCount();
  ASSERT_EQ(InfoAndLoad(path), SUCCESS);
  const std::uint64_t total = ImagingKernel::AllocationCount() - before;
  ASSERT_GT(total, 10u);
  const std::size_t liveBlocks = ImagingKernel::LiveBlockCount();
  const std::size_t liveObjects = ImagingKernel::LiveObjectCount();
  std::map<std::int32_t, int> results;
  for (std::uint64_t n = 1; n <= total; ++n) {
    ImagingKernel::FailNthAllocation(n);
    const std::int32_t rc = InfoAndLoad(path);
    const bool failed = ImagingKernel::InjectedFailureHappened();
    ImagingKernel::FailNthAllocation(0);
    ++results[rc];
    if (failed && rc != SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MEMORY) << "allocation " << n;
    }
    ASSERT_EQ(ImagingKernel::LiveBlockCount(), liveBlocks) << "allocation " << n;
    ASSERT_EQ(ImagingKernel::LiveObjectCount(), liveObjects) << "allocation " << n;
  }
  EXPECT_GT(results[ERROR_NO_MEMORY], 0);
  RecordProperty("allocations", static_cast<int>(total));
  std::printf("%d allocations failed in turn: %d ERROR_NO_MEMORY, %d SUCCESS\n",
              static_cast<int>(total), results[ERROR_NO_MEMORY], results[SUCCESS]);
}

// The real drawings of the shared corpus each load or are refused with a clean code.
TEST(Corpus, EveryDrawingLoadsOrIsRefusedCleanly) {
  const std::filesystem::path folder = svgtest::CorpusFolder();
  if (folder.empty()) GTEST_SKIP() << "no corpus of real drawings beside the project";
  std::map<std::int32_t, int> results;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".svg") continue;
    const std::int32_t rc = InfoAndLoad(svgtest::WidePath(entry.path()));
    ++results[rc];
    EXPECT_TRUE(rc == SUCCESS || rc == 0 || ResultName(rc) != nullptr) << entry.path();
  }
  std::string summary;
  for (const auto& [rc, count] : results)
    summary += DescribeResult(rc) + ": " + std::to_string(count) + "\n";
  std::printf("%s", summary.c_str());
  RecordProperty("results", summary);
}

}  // namespace
