// libsvgfilter-host against the module's entry points: the pointer context reaches the row
// callback, one options block fills every record, a drawing given as bytes reads as its file,
// and a kept document draws into an RGBA buffer where the transform puts it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "svg/EntryPoints.h"
#include "svgfilter-host.h"

namespace {

// A red square filling a 20 x 10 raster's left half; padded past the 256 bytes the filter as
// specified reads at least.
const std::string kRedSquare =
    "<?xml version=\"1.0\"?>\n<!-- a red square on the left half of the page, nothing on the "
    "right half; the page is twenty by ten user units -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">"
    "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>\n";

struct Rows {
  int count = 0;
  std::uint32_t lastUserData = 0;
};

std::int32_t FLT_CALL CountRow(void* context, ImgBitmapRecord*, const uint8_t*, int32_t, int32_t,
                               int32_t, uint32_t userData) {
  auto* rows = static_cast<Rows*>(context);
  ++rows->count;
  rows->lastUserData = userData;
  return IMG_SUCCESS;
}

// fltInfo on a file, keeping its document until the end of the test.
class KeptDocument {
 public:
  explicit KeptDocument(const std::u16string& path) : path_(path) {
    info_.fileInfo = &block_;
    info_.infoDataSlot = &holder_;
    info_.requestedWidth = 20;
    info_.requestedHeight = 10;
    info_.sizeMode = kSizeModeAsAsked;
    info_.file = ImagingKernel::OpenFile(path_.c_str(), ImagingKernel::kOpenReadFlags,
                                         ImagingKernel::kOpenReadPermission);
    result_ = fltInfo(&info_);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info_.file));
  }
  ~KeptDocument() {
    if (holder_.infoData) IgnoreCleanupResult(fltFreeData(holder_.infoData, kFreeDataRelease));
  }
  std::int32_t result() const { return result_; }
  FltInfoData* data() { return reinterpret_cast<FltInfoData*>(holder_.infoData); }
  InfoDataHolder* holder() { return &holder_; }

 private:
  std::u16string path_;
  InfoRecord info_{};
  FileInfoBlock block_{};
  InfoDataHolder holder_{};
  std::int32_t result_ = ERROR_INV_PARAMETER;
};

TEST(HostLibrary, RowCallbackGetsThePointerContextAndOptionsFillEveryRecord) {
  svgtest::TempDir dir;
  const std::u16string path = svgtest::WidePath(dir.Write("in.svg", kRedSquare));
  KeptDocument kept(path);
  ASSERT_EQ(kept.result(), SUCCESS);

  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  auto* cLoad = reinterpret_cast<FltLoadRecord*>(load.get());
  Rows rows;
  EXPECT_EQ(svgfilter_set_row_callback(cLoad, CountRow, nullptr), IMG_ERROR_INV_PARAMETER);
  ASSERT_EQ(svgfilter_set_row_callback(cLoad, CountRow, &rows), IMG_SUCCESS);
  // The options given later keep the record's context.
  FltFilterOptions options{};
  options.flags = FLT_OPTION_ALPHA_ROWS;
  FltInfoRecord info{};
  svgfilter_set_options(&info, cLoad, nullptr, &options);
  EXPECT_EQ(info.options.flags, FLT_OPTION_ALPHA_ROWS);
  // The records are packed: the pointer is read out of them by value, not bound by reference.
  const void* infoContext = info.options.rowCallbackContext;
  const void* loadContext = load->options.rowCallbackContext;
  EXPECT_EQ(infoContext, nullptr);
  EXPECT_EQ(load->options.flags, kOptionAlphaRows);
  EXPECT_EQ(loadContext, &rows);

  ImagingKernel::BitmapRecord bitmap{};
  ASSERT_EQ(ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize, 20, 10, 32),
            SUCCESS);
  load->fileName = path.c_str();
  load->bitmap = &bitmap;
  load->rasterWidth = 20;
  load->rasterHeight = 10;
  load->infoHolder = kept.holder();
  load->userData = 77;
  EXPECT_EQ(fltLoad(load.get()), SUCCESS);
  EXPECT_EQ(rows.count, 10);
  EXPECT_EQ(rows.lastUserData, 77u);
}

TEST(HostLibrary, DrawsTheKeptDocumentIntoRgbaWhereTheTransformPutsIt) {
  svgtest::TempDir dir;
  KeptDocument kept(svgtest::WidePath(dir.Write("in.svg", kRedSquare)));
  ASSERT_EQ(kept.result(), SUCCESS);
  const auto pixel = [](const std::vector<uint8_t>& buffer, int x, int y) {
    const uint8_t* p = buffer.data() + y * 20 * 4 + x * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  const std::vector<int> red{255, 0, 0, 255}, clear{0, 0, 0, 0}, grey{128, 128, 128, 128};

  std::vector<uint8_t> plain(20 * 10 * 4, 0);
  ASSERT_EQ(svgfilter_draw_rgba(kept.data(), plain.data(), 20, 10, 80, nullptr), IMG_SUCCESS);
  EXPECT_EQ(pixel(plain, 5, 5), red);
  EXPECT_EQ(pixel(plain, 15, 5), clear);

  // Moved right by half the page; what it leaves uncovered keeps the caller's pixels.
  std::vector<uint8_t> moved(20 * 10 * 4, 128);
  const double right[6] = {1, 0, 0, 1, 10, 0};
  ASSERT_EQ(svgfilter_draw_rgba(kept.data(), moved.data(), 20, 10, 80, right), IMG_SUCCESS);
  EXPECT_EQ(pixel(moved, 15, 5), red);
  EXPECT_EQ(pixel(moved, 5, 5), grey);

  const double singular[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(svgfilter_draw_rgba(kept.data(), moved.data(), 20, 10, 80, singular),
            IMG_ERROR_INV_PARAMETER);
  EXPECT_EQ(svgfilter_draw_rgba(kept.data(), moved.data(), 20, 10, 78, nullptr),
            IMG_ERROR_INV_PARAMETER);
  EXPECT_EQ(svgfilter_draw_rgba(nullptr, moved.data(), 20, 10, 80, nullptr),
            IMG_ERROR_INV_PARAMETER);
}

TEST(HostLibrary, DrawingFromMemoryReadsAsItsFileAndIsRemoved) {
  SvgfilterMemoryDrawing drawing;
  EXPECT_EQ(svgfilter_drawing_from_memory(kRedSquare.data(), 0, &drawing), IMG_ERROR_INV_PARAMETER);
  ASSERT_EQ(svgfilter_drawing_from_memory(kRedSquare.data(), kRedSquare.size(), &drawing),
            IMG_SUCCESS);
  std::ifstream file(drawing.path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kRedSquare);
  {
    KeptDocument kept(reinterpret_cast<const char16_t*>(drawing.fileName));
    EXPECT_EQ(kept.result(), SUCCESS);
  }
  const std::string path = drawing.path;
  svgfilter_drawing_remove(&drawing);
  EXPECT_FALSE(std::filesystem::exists(path));
  svgfilter_drawing_remove(&drawing);
}

}  // namespace
