// The entry points: record checks, result codes, the InfoData lifecycle and the row delivery.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "VectorKernel.h"
#include "WholeLoad.h"
#include "svg/EntryPoints.h"

namespace {

using svgtest::Padded;
using svgtest::TempDir;

// The red rectangle covers the whole 100 x 50 drawing, so any pixel can be tested for red, and the
// 2:1 shape gives the fit test its expected height.
const std::string kSimple = Padded(
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" "
    "height=\"50\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" fill=\"#ff0000\"/></svg>");
const std::string kEmpty =
    Padded("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
// The third element refers to a clipPath that does not exist, which ends the build.
// The third element, an embedded image, fails to build: the host's image service refuses it.
const std::string kFailingBuild = Padded(
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><rect width=\"1\" height=\"1\"/>"
    "<image width=\"2\" height=\"2\" xlink:href=\"data:image/png;base64,AAAA\"/></svg>");

// Plays the host's image service. The code it returns is the one FailingBuildRestoresTheLoadFlags
// expects back from fltLoad.
std::int32_t FLT_CALL RefuseImage(const void*, ImagingKernel::BitmapRecord*, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t, void*, void*) {
  return ERROR_FILE_FORMAT;
}

// One row as the callback saw it.
struct Row {
  std::int32_t flags, index, count;
  std::uint32_t context, user;
  std::vector<std::uint8_t> pixels;
};

// `bytes` must be set before the first row arrives, since LogRow copies that many; Host::Load does
// so.
struct RowLog {
  std::vector<Row> rows;
  std::int32_t bytes = 0;    // bytes copied per row
  std::int32_t answer = 1;   // what the callback returns
  std::int32_t stopAt = -1;  // row index at which it returns `answer`
};
// The callback's context and user values are 32-bit numbers that cannot carry a pointer
// everywhere, so LogRow finds its log here. Only one load may deliver rows at a time.
RowLog* gLog = nullptr;

std::int32_t FLT_CALL LogRow(std::uint32_t context, ImagingKernel::BitmapRecord*,
                             const std::uint8_t* row, std::int32_t flags, std::int32_t index,
                             std::int32_t count, std::uint32_t user) {
  Row r{flags, index, count, context, user, {}};
  // The pixels are copied, so the checks after the load do not rely on the row pointer outliving
  // the call.
  r.pixels.assign(row, row + gLog->bytes);
  gLog->rows.push_back(r);
  // A negative `stopAt` gives `answer` for every row; otherwise only the row with that index gets
  // it and the others get SUCCESS.
  if (gLog->stopAt < 0 || index == gLog->stopAt) return gLog->answer;
  return SUCCESS;
}

// The records one test hands to the entry points.
class Host {
 public:
  // Sets up both records but loads nothing. A test adjusts the public records first and then calls
  // Info, Load or both; Load uses Info's document only if the test also sets `infoHolder`.
  explicit Host(const std::string& svg) : path_(dir_.Write("in.svg", svg)) {
    wide_ = svgtest::WidePath(path_);
    // The two resolutions differ so that swapped axes would show up in the checks.
    resolution_.xResolution = 72;
    resolution_.yResolution = 73;
    info_.fileInfo = &block_;
    info_.infoDataSlot = &holder_;
    info_.resolution = &resolution_;
    info_.sizeMode = 1;
    std::memset(load_.get(), 0, sizeof(LoadRecord));
    // Points into `wide_`, which must therefore stay unchanged while the record is in use.
    load_->fileName = wide_.c_str();
    load_->rowCallback = &LogRow;
    load_->rowContext = 11;
    load_->userData = 22;
    load_->resolution = &resolution_;
  }
  ~Host() {
    // Releases what Info kept, so tests must not free the InfoData with flag 0 themselves.
    if (holder_.infoData) IgnoreCleanupResult(fltFreeData(holder_.infoData, 0));
    gLog = nullptr;
  }

  // Each call opens the file afresh and closes it again, so a later Load cannot lean on this
  // handle.
  std::int32_t Info() {
    info_.file = ImagingKernel::OpenFile(wide_.c_str(), ImagingKernel::kOpenReadFlags,
                                         ImagingKernel::kOpenReadPermission);
    const std::int32_t rc = fltInfo(&info_);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info_.file));
    return rc;
  }
  // fltLoad with a raster of w x h delivered into `log`.
  std::int32_t Load(std::int32_t w, std::int32_t h, RowLog* log) {
    // The log has to be in place, with its row size, before fltLoad starts calling LogRow.
    gLog = log;
    EXPECT_EQ(ImagingKernel::InitBitmap(&bitmap_, ImagingKernel::kBitmapRecordSize, w, h, 24),
              SUCCESS);
    // The row size is the aligned one: 3 pixels of 24 bits take 9 bytes, rounded up to 12.
    log->bytes = bitmap_.bytesPerLine;
    load_->bitmap = &bitmap_;
    load_->rasterWidth = w;
    load_->rasterHeight = h;
    return fltLoad(load_.get());
  }

  InfoRecord info_{};
  FileInfoBlock block_{};
  InfoDataHolder holder_{};
  ResolutionRecord resolution_{};
  std::unique_ptr<LoadRecord> load_ = std::make_unique<LoadRecord>();
  ImagingKernel::BitmapRecord bitmap_{};

 private:
  // Declared before `path_`, whose initializer writes through it; members are initialized in
  // declaration order.
  TempDir dir_;
  std::filesystem::path path_;
  std::u16string wide_;
};

TEST(FltInfo, DescribesTheDefaultRaster) {
  Host host(kSimple);
  ASSERT_EQ(host.Info(), SUCCESS);
  EXPECT_EQ(host.block_.formatCode, 247u);
  EXPECT_EQ(host.block_.width, 640);
  EXPECT_EQ(host.block_.height, 480);
  EXPECT_EQ(host.block_.bitsPerPixel, 24);
  // 640 pixels of 3 bytes make 1920 bytes, already a multiple of four, so no padding is added.
  EXPECT_EQ(host.block_.imageSize, 1920 * 480);
  EXPECT_EQ(host.block_.fixed1092, 4u);
  EXPECT_EQ(host.block_.fixed1096, 1u);
  EXPECT_EQ(host.block_.xResolution, 72);
  EXPECT_EQ(host.block_.yResolution, 73);
  ASSERT_NE(host.holder_.infoData, nullptr);
  EXPECT_EQ(host.holder_.infoData->ownsDocument, 1);
}

// One pixel takes 3 bytes, its row 4, and three rows 12.
TEST(FltInfo, RoundsRowsUpToFourBytes) {
  Host host(kSimple);
  host.info_.requestedWidth = 1;
  host.info_.requestedHeight = 3;
  ASSERT_EQ(host.Info(), SUCCESS);
  EXPECT_EQ(host.block_.imageSize, 4 * 3);
}

// Diagnostics the module handed to the host, as text.
struct DiagnosticLog {
  std::vector<std::int32_t> codes;
  std::vector<std::string> reasons;
};
// Keeps diagnostics of every severity, so an empty log means that not even a warning was given.
void FLT_CALL KeepDiagnostic(void* context, const Diagnostic* d) {
  auto* log = static_cast<DiagnosticLog*>(context);
  log->codes.push_back(d->code);
  log->reasons.push_back(d->reason);
}

struct RasterCase {
  std::int32_t width, height;
  std::int32_t result;
  std::int32_t imageSize;  // when the result is SUCCESS
};

// The byte count is worked out in 64 bits; a raster that fltLoad could not make is refused here
// as there, with a diagnostic that names the limit, and nothing is kept.
TEST(FltInfo, RefusesRastersThatLoadCouldNotMake) {
  // 16384 x 16384 is exactly 268435456 pixels, and one more row goes over. The accepted size in
  // bytes, 805306368, still fits a signed 32-bit field.
  const RasterCase cases[] = {
      {16384, 16384, SUCCESS, 49152 * 16384},  // the largest square the pixel limit allows
      {16384, 16385, ERROR_NO_MEMORY, 0},
      {30000, 30000, ERROR_NO_MEMORY, 0},      // 2.7 GB: its byte count overflows 32 bits
      {65535, 65535, ERROR_INV_PARAMETER, 0},  // more bytes than a bitmap record holds
  };
  for (const RasterCase& c : cases) {
    Host host(kSimple);
    DiagnosticLog log;
    host.info_.options.diagnostics = &KeepDiagnostic;
    host.info_.options.diagnosticsContext = &log;
    host.info_.requestedWidth = c.width;
    host.info_.requestedHeight = c.height;
    EXPECT_EQ(host.Info(), c.result) << c.width << " x " << c.height;
    if (c.result == SUCCESS) {
      EXPECT_EQ(host.block_.imageSize, c.imageSize);
      EXPECT_TRUE(log.codes.empty());
    } else {
      EXPECT_EQ(host.holder_.infoData, nullptr);
      ASSERT_EQ(log.codes.size(), 1u);
      EXPECT_EQ(log.codes[0], c.result);
      EXPECT_NE(log.reasons[0].find("over the limit of 268435456 pixels"), std::string::npos);
      // fltLoad gives the same answer for the same raster (the host's own record only lends its
      // pixel order).
      RowLog rows;
      // Host::Load is bypassed because it would first initialize a bitmap of the refused size. The
      // log is therefore set by hand and the bitmap is a 1 x 1 one.
      gLog = &rows;
      ASSERT_EQ(
          ImagingKernel::InitBitmap(&host.bitmap_, ImagingKernel::kBitmapRecordSize, 1, 1, 24),
          SUCCESS);
      host.load_->bitmap = &host.bitmap_;
      host.load_->rasterWidth = c.width;
      host.load_->rasterHeight = c.height;
      EXPECT_EQ(fltLoad(host.load_.get()), c.result);
      EXPECT_TRUE(rows.rows.empty());
    }
  }
}

// The 100 x 50 drawing fits the default 640 x 480 by the smaller scale, 6.4 from the width against
// 9.6 from the height, which gives 640 x 320.
TEST(FltInfo, FitModeKeepsTheDrawingsAspect) {
  Host host(kSimple);
  host.info_.sizeMode = 2;
  ASSERT_EQ(host.Info(), SUCCESS);
  EXPECT_EQ(host.block_.width, 640);
  EXPECT_EQ(host.block_.height, 320);
}

// The inner scope ends the Host, and with it the InfoData, before the count is taken. Finding the
// one rectangle afterwards shows that the release left the host's document alone.
TEST(FltInfo, ReadsIntoTheHostsDocumentWithoutOwningIt) {
  auto document = std::make_unique<VectorKernel::Document>();
  std::memset(document.get(), 0, sizeof(VectorKernel::Document));
  ASSERT_EQ(VectorKernel::InitDocument(document.get()), SUCCESS);
  {
    Host host(kSimple);
    host.info_.hostDocument = document.get();
    ASSERT_EQ(host.Info(), SUCCESS);
    EXPECT_EQ(host.holder_.infoData->ownsDocument, 0);
  }
  std::int32_t count = 0;
  EXPECT_EQ(VectorKernel::GetObjectCount(document.get(), &count), SUCCESS);
  EXPECT_EQ(count, 1);
  IgnoreCleanupResult(VectorKernel::FreeDocument(document.get()));
}

// Well-formed XML with another root and text that is no markup at all get different codes. The 400
// characters need no padding.
TEST(FltInfo, RefusesWhatIsNotSvgAndKeepsNothing) {
  Host host(Padded("<?xml version=\"1.0\"?><html></html>"));
  EXPECT_EQ(host.Info(), ERROR_ROOT_NOT_SVG);
  EXPECT_EQ(host.holder_.infoData, nullptr);
  Host text(std::string(400, 'x'));
  EXPECT_EQ(text.Info(), ERROR_FILE_FORMAT);
}

TEST(FltLoad, RendersTheKeptDocumentWithoutOpeningTheFile) {
  Host host(kSimple);
  ASSERT_EQ(host.Info(), SUCCESS);
  host.load_->infoHolder = &host.holder_;
  const char16_t missing[] = u"/nonexistent/never.svg";
  // Opening this path would fail with ERROR_FILE_OPEN, as RefusedRecords shows, so success means
  // the kept document was used.
  host.load_->fileName = missing;
  RowLog log;
  ASSERT_EQ(host.Load(4, 2, &log), SUCCESS);
  ASSERT_EQ(log.rows.size(), 2u);
  // A red drawing fills the raster (B, G, R in the default pixel order).
  EXPECT_EQ(log.rows[0].pixels[0], 0);
  EXPECT_EQ(log.rows[0].pixels[2], 255);
  EXPECT_EQ(host.bitmap_.xResolution, 72);
  EXPECT_EQ(host.bitmap_.yResolution, 73);
}

// Mode 1 succeeds here because a kept document is supplied; with neither that nor a target
// document, RefusedRecords expects ERROR_INV_PARAMETER.
TEST(FltLoad, LoadModeOneAfterInfoDoesNothing) {
  Host host(kSimple);
  ASSERT_EQ(host.Info(), SUCCESS);
  host.load_->infoHolder = &host.holder_;
  host.load_->loadMode = 1;
  RowLog log;
  EXPECT_EQ(host.Load(4, 2, &log), SUCCESS);
  EXPECT_TRUE(log.rows.empty());
}

TEST(FltLoad, RefusedRecords) {
  struct Case {
    std::int32_t loadMode;
    bool badFile;
    std::int32_t expected;
  };
  // No case has a kept document, so each goes through the record and file checks. Mode 2 is
  // refused, mode 1 lacks a target document, and mode 0 meets a file that is not there.
  for (const Case& c : {Case{2, false, ERROR_FILE_FORMAT}, Case{1, false, ERROR_INV_PARAMETER},
                        Case{0, true, ERROR_FILE_OPEN}}) {
    Host host(kSimple);
    host.load_->loadMode = c.loadMode;
    const char16_t missing[] = u"/nonexistent/never.svg";
    if (c.badFile) host.load_->fileName = missing;
    RowLog log;
    EXPECT_EQ(host.Load(2, 2, &log), c.expected) << c.loadMode;
    EXPECT_TRUE(log.rows.empty());
  }
}

TEST(FltLoad, RowsCarryTheirFlags) {
  struct Case {
    std::int32_t w, h;
    std::vector<std::int32_t> flags;
    std::int32_t bytes;
  };
  // Every row has 3, the first adds 4 and the last adds 8. Three rows give 7, 3 and 11, while a
  // single row is both first and last and gives 15. Five pixels need 15 bytes, padded to 16.
  for (const Case& c : {Case{3, 2, {7, 11}, 12}, Case{5, 1, {15}, 16}, Case{1, 3, {7, 3, 11}, 4}}) {
    Host host(kSimple);
    RowLog log;
    ASSERT_EQ(host.Load(c.w, c.h, &log), SUCCESS);
    EXPECT_EQ(log.bytes, c.bytes);
    ASSERT_EQ(log.rows.size(), c.flags.size());
    for (std::size_t i = 0; i < log.rows.size(); ++i) {
      EXPECT_EQ(log.rows[i].flags, c.flags[i]);
      EXPECT_EQ(log.rows[i].index, static_cast<std::int32_t>(i));
      EXPECT_EQ(log.rows[i].count, 1);
      EXPECT_EQ(log.rows[i].context, 11u);
      EXPECT_EQ(log.rows[i].user, 22u);
    }
  }
}

// The answer to the first of five rows ends the delivery and becomes the result of fltLoad.
TEST(FltLoad, CallbackAnswerStopsTheDelivery) {
  Host host(kSimple);
  RowLog log;
  log.answer = 0;
  log.stopAt = 0;
  EXPECT_EQ(host.Load(3, 5, &log), 0);
  EXPECT_EQ(log.rows.size(), 1u);
}

TEST(FltLoad, EmptyDrawingIsAllWhite) {
  Host host(kEmpty);
  RowLog log;
  ASSERT_EQ(host.Load(7, 3, &log), SUCCESS);
  // Each row holds 7 x 3 = 21 pixel bytes padded to 24; only the pixel bytes are compared.
  ASSERT_EQ(log.rows.size(), 3u);
  for (const Row& r : log.rows)
    for (int i = 0; i < 7 * 3; ++i) EXPECT_EQ(r.pixels[i], 255);
}

TEST(FltLoad, FailingBuildRestoresTheLoadFlags) {
  auto document = std::make_unique<VectorKernel::Document>();
  std::memset(document.get(), 0, sizeof(VectorKernel::Document));
  // Set before InitDocument, so the check at the end also relies on that call leaving the flags as
  // they are.
  document->loadFlags = 0x1234;
  ASSERT_EQ(VectorKernel::InitDocument(document.get()), SUCCESS);
  Host host(kFailingBuild);
  // Mode 1 with a target document builds the objects into it, which lets the test inspect the
  // document after the failure.
  host.load_->loadMode = 1;
  host.load_->targetDocument = document.get();
  host.load_->loadImageFromMemory = &RefuseImage;
  RowLog log;
  EXPECT_EQ(host.Load(2, 2, &log), ERROR_FILE_FORMAT);
  EXPECT_EQ(document->loadFlags, 0x1234);
  std::int32_t count = 0;
  EXPECT_EQ(VectorKernel::GetObjectCount(document.get(), &count), SUCCESS);
  EXPECT_EQ(count, 1);  // what was built before the failure stays
  IgnoreCleanupResult(VectorKernel::FreeDocument(document.get()));
}

// A null pointer is accepted. A flag other than zero also reports success but releases nothing, so
// the document can still be read and ~Host frees it later.
TEST(FltFreeData, OnlyFlagZeroReleases) {
  EXPECT_EQ(fltFreeData(nullptr, 0), SUCCESS);
  Host host(kSimple);
  ASSERT_EQ(host.Info(), SUCCESS);
  EXPECT_EQ(fltFreeData(host.holder_.infoData, 1), SUCCESS);
  EXPECT_NE(host.holder_.infoData->document, nullptr);  // still alive, released by ~Host
}

// Each call has a single fault: first a refused kind with a valid document, then an accepted kind
// with none. The codes thus tell the two checks apart.
TEST(FltSave, ChecksTheRecordFirst) {
  Host host(kSimple);
  ASSERT_EQ(host.Info(), SUCCESS);
  auto save = std::make_unique<SaveRecord>();
  std::memset(save.get(), 0, sizeof(SaveRecord));
  save->document = host.holder_.infoData->document;
  save->saveKind = 0;
  EXPECT_EQ(fltSave(save.get()), ERROR_FILE_FORMAT);
  save->saveKind = 1;
  save->document = nullptr;
  EXPECT_EQ(fltSave(save.get()), ERROR_INV_PARAMETER);
}

}  // namespace
