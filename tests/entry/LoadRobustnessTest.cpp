// Whole loads under failing allocations, and the corpus of real drawings.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "ResultCodes.h"
#include "TestFiles.h"
#include "svg/EntryPoints.h"

namespace {

std::int32_t FLT_CALL AcceptRow(std::uint32_t, ImagingKernel::BitmapRecord*, const std::uint8_t*,
                                std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {
  return SUCCESS;
}

// fltInfo, then fltLoad of the kept document into a small raster, then fltFreeData.
std::int32_t InfoAndLoad(const std::u16string& path) {
  InfoRecord info{};
  FileInfoBlock block{};
  InfoDataHolder holder{};
  ResolutionRecord resolution{};
  info.file = ImagingKernel::OpenFile(path.c_str(), ImagingKernel::kOpenReadFlags,
                                      ImagingKernel::kOpenReadPermission);
  if (info.file == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;
  info.fileInfo = &block;
  info.infoDataSlot = &holder;
  info.resolution = &resolution;
  info.requestedWidth = 48;
  info.requestedHeight = 32;
  info.sizeMode = 1;
  std::int32_t rc = fltInfo(&info);
  ImagingKernel::CloseFile(info.file);
  if (rc != SUCCESS) return rc;
  ImagingKernel::BitmapRecord bitmap{};
  ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize, 48, 32, 24);
  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  load->fileName = path.c_str();
  load->bitmap = &bitmap;
  load->rowCallback = &AcceptRow;
  load->rasterWidth = 48;
  load->rasterHeight = 32;
  load->infoHolder = &holder;
  load->resolution = &resolution;
  rc = fltLoad(load.get());
  fltFreeData(holder.infoData, 0);
  return rc;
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
