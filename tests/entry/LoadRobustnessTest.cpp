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

// fltInfo, then fltLoad of the kept document into a small raster, then fltFreeData. `flags` go
// to the options of both records.
std::int32_t InfoAndLoad(const std::u16string& path, std::uint32_t flags = 0) {
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = 48;
  settings.requestedHeight = 32;
  settings.options.flags = flags;
  return svgtest::InfoAndLoad(path, settings);
}

std::filesystem::path DemoPath() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
         "demo.svg";
}

// Every tracked allocation of a representative load fails once in turn: the load reports
// ERROR_NO_MEMORY (or succeeds when the allocation was optional) and leaves nothing behind.
void FailEveryAllocation(const std::u16string& path, std::uint32_t flags) {
  const std::uint64_t before = ImagingKernel::AllocationCount();
  ASSERT_EQ(InfoAndLoad(path, flags), SUCCESS);
  const std::uint64_t total = ImagingKernel::AllocationCount() - before;
  ASSERT_GT(total, 10u);
  const std::size_t liveBlocks = ImagingKernel::LiveBlockCount();
  const std::size_t liveObjects = ImagingKernel::LiveObjectCount();
  std::map<std::int32_t, int> results;
  for (std::uint64_t n = 1; n <= total; ++n) {
    ImagingKernel::FailNthAllocation(n);
    const std::int32_t rc = InfoAndLoad(path, flags);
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
  ::testing::Test::RecordProperty("allocations", static_cast<int>(total));
  std::printf("%d allocations failed in turn: %d ERROR_NO_MEMORY, %d SUCCESS\n",
              static_cast<int>(total), results[ERROR_NO_MEMORY], results[SUCCESS]);
}

TEST(OutOfMemory, EveryAllocationOfALoadMayFail) {
  FailEveryAllocation(svgtest::WidePath(DemoPath()), 0);
}

// The same with full drawing, on a drawing that makes every kind of extension data.
TEST(OutOfMemory, EveryAllocationOfAFullDrawingLoadMayFail) {
  svgtest::TempDir dir;
  const auto path =
      dir.Write("full.svg",
                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"120\" height=\"80\" "
                "viewBox=\"0 0 60 40\">\n<defs><linearGradient id=\"a\"><stop offset=\"0\" "
                "stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                "<radialGradient id=\"b\" xlink:href=\"#a\" fx=\"0.2\"/>"
                "<g id=\"pair\" opacity=\"0.5\"><rect width=\"5\" height=\"5\" fill=\"url(#b)\"/>"
                "<circle r=\"3\" stroke=\"url(#a)\" stroke-dasharray=\"1 0.5\"/></g></defs>\n"
                "<g opacity=\"0.7\" stroke-width=\"0.5\"><use xlink:href=\"#pair\"/>"
                "<path d=\"M0 0 L10 10 L20 0\" fill=\"url(#a)\" stroke=\"black\" "
                "stroke-opacity=\"0.2\"/></g>\n<text x=\"5\" y=\"30\" opacity=\"0.5\" "
                "fill=\"url(#a)\">A<tspan fill-opacity=\"0.5\">b</tspan></text>\n</svg>\n");
  FailEveryAllocation(svgtest::WidePath(path), kOptionFullDrawing);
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
