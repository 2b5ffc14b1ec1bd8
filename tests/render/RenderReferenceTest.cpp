// Reference pictures: every tests/render/<area>/<case>.svg, drawn with full drawing at its own
// size, matches <case>.png beside it, and so does the drawing read again after a save (which
// must keep what full drawing adds). The pictures were checked by eye and against an independent
// renderer when they were made.
//
// A failing comparison writes a strip, named in the failure message:
//   <build>/Testing/render-failures/<area>/<case>.png           the drawing as read
//   <build>/Testing/render-failures/<area>/<case>-reloaded.png  the drawing saved and read again
// Left to right it shows the expected picture | the actual drawing | their difference, split by
// thin dark grey bars. In the difference, pixels that match (no channel off by more than
// pixelmatch::kMatchTolerance) are a faded grey copy of the drawing; pixels that differ are red,
// light just past the tolerance and full red when off completely. When the two pictures differ
// in size, every panel is as large as the larger one and the dark grey frame fills what the
// smaller one lacks. A comparison that passes removes the strip an earlier run left.
//
// UPDATE_REFS=1 in the environment turns the comparison into writing: each case's drawing as
// read replaces (or, for a new case, creates) its <case>.png, and nothing is compared, the save
// and reload included. Run it for the cases a deliberate change touches, e.g.
//   UPDATE_REFS=1 build/release/bin/render_test --gtest_filter='*RenderReference*/clip_group'
// then check every rewritten picture by eye and against an independent renderer before
// committing it; a picture is never taken from our own output unexamined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ImageServices.h"
#include "PictureStrip.h"
#include "PixelMatch.h"
#include "TestFiles.h"
#include "svg/EntryPoints.h"

namespace {

namespace fs = std::filesystem;

// The share of pixels that must match (no channel off by more than 32).
constexpr double kRequiredMatch = 0.995;
// Said by a case (in a comment) that shows what the writer does not save yet.
constexpr const char* kNotSavedYet = "Saving does not keep this yet";

fs::path RenderFolder() { return fs::path(__FILE__).parent_path(); }

// The areas whose cases are read leniently: the mask element is read only leniently; realworld,
// paint, structure, geometry and blend show what lenient reading reads as browsers do, and today
// what the drawing tools of today write (plain href, CSS colours, fr, images of their own size);
// typography the text properties that only lenient reading takes (shaping features, language).
constexpr const char* kLenientAreas[] = {"mask",  "realworld", "paint", "structure",
                                         "today", "geometry",  "blend", "typography"};

bool LenientArea(const fs::path& svg) {
  const fs::path area = svg.parent_path().filename();
  return std::find(std::begin(kLenientAreas), std::end(kLenientAreas), area.string()) !=
         std::end(kLenientAreas);
}

std::vector<fs::path> Cases() {
  std::vector<fs::path> cases;
  for (const auto& area : fs::directory_iterator(RenderFolder())) {
    if (!area.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(area.path()))
      if (entry.path().extension() == ".svg") cases.push_back(entry.path());
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

pixelmatch::Picture* gRows = nullptr;

std::int32_t FLT_CALL CollectRow(std::uint32_t, ImagingKernel::BitmapRecord*,
                                 const std::uint8_t* row, std::int32_t, std::int32_t index,
                                 std::int32_t, std::uint32_t) {
  if (!gRows || index < 0 || index >= gRows->height) return ERROR_INV_PARAMETER;
  const std::size_t stride = static_cast<std::size_t>(gRows->width) * 3;
  std::memcpy(gRows->rgb.data() + stride * static_cast<std::size_t>(index), row, stride);
  return SUCCESS;
}

// One file read with full drawing and drawn at `width` x `height` (0: its own size); the
// document stays for a save until destruction.
class Drawing {
 public:
  Drawing(const fs::path& file, std::int32_t width, std::int32_t height,
          std::uint32_t flags = kOptionFullDrawing)
      : wide_(svgtest::WidePath(file)), flags_(flags) {
    // Images are decoded, read and saved by the host's services, from the drawing's folder.
    HostServices::SetImageBaseFolder(file.parent_path());
    info_.loadImageFromMemory = &HostServices::LoadImageFromMemory;
    info_.loadImageFromFile = &HostServices::LoadImageFromFile;
    info_.options.readImageFile = &HostServices::ReadImageFile;
    info_.file = ImagingKernel::OpenFile(wide_.c_str(), ImagingKernel::kOpenReadFlags,
                                         ImagingKernel::kOpenReadPermission);
    info_.fileInfo = &fileInfo_;
    info_.infoDataSlot = &holder_;
    info_.resolution = &resolution_;
    info_.requestedWidth = width;
    info_.requestedHeight = height;
    info_.sizeMode = 1;
    info_.options.flags = flags_;
    result_ = fltInfo(&info_);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info_.file));
    if (result_ == SUCCESS) result_ = Render();
  }
  ~Drawing() {
    if (holder_.infoData) IgnoreCleanupResult(fltFreeData(holder_.infoData, 0));
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  std::int32_t result() const { return result_; }
  const pixelmatch::Picture& picture() const { return picture_; }

  std::int32_t Save(const fs::path& file) {
    const std::u16string wide = svgtest::WidePath(file);
    auto save = std::make_unique<SaveRecord>();
    std::memset(save.get(), 0, sizeof(SaveRecord));
    save->fileName = wide.c_str();
    save->format = 289;  // images embedded
    save->saveKind = 1;
    save->document = holder_.infoData->document;
    save->saveImageToMemory = &HostServices::SaveImageToMemory;
    return fltSave(save.get());
  }

 private:
  std::int32_t Render() {
    picture_.width = fileInfo_.width;
    picture_.height = fileInfo_.height;
    picture_.rgb.assign(static_cast<std::size_t>(picture_.width) * picture_.height * 3, 0);
    ImagingKernel::BitmapRecord bitmap{};
    std::int32_t rc = ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize,
                                                picture_.width, picture_.height, 24);
    if (rc != SUCCESS) return rc;
    bitmap.pixelOrder = ImagingKernel::kPixelOrderRGB;
    auto load = std::make_unique<LoadRecord>();
    std::memset(load.get(), 0, sizeof(LoadRecord));
    load->fileName = wide_.c_str();
    load->bitmap = &bitmap;
    load->rowCallback = &CollectRow;
    load->rasterWidth = picture_.width;
    load->rasterHeight = picture_.height;
    load->infoHolder = &holder_;
    load->renderOption = 1;
    load->options.flags = flags_;
    load->loadImageFromMemory = &HostServices::LoadImageFromMemory;
    load->options.readImageFile = &HostServices::ReadImageFile;
    gRows = &picture_;
    rc = fltLoad(load.get());
    gRows = nullptr;
    return rc;
  }

  std::u16string wide_;
  std::uint32_t flags_;
  InfoRecord info_{};
  FileInfoBlock fileInfo_{};
  InfoDataHolder holder_{};
  ResolutionRecord resolution_{};
  std::int32_t result_ = 0;
  pixelmatch::Picture picture_;
};

// Where a failing comparison of the case `svg` leaves its strip, `reloaded` for the drawing
// saved and read again.
fs::path FailureStrip(const fs::path& svg, bool reloaded) {
  const std::string name = svg.stem().string() + (reloaded ? "-reloaded" : "") + ".png";
  return svgtest::TestOutputFolder() / "render-failures" / svg.parent_path().filename() / name;
}

// The strip of a comparison that is not of a case file: named after the running test.
fs::path FailureStripOfThisTest() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return svgtest::TestOutputFolder() / "render-failures" / test->test_suite_name() /
         (std::string(test->name()) + ".png");
}

// A share for a message, with a point whatever the process's locale.
std::string Share(double share) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::setprecision(6) << share;
  return text.str();
}

// Whether `drawn` has the size of `expected` and matches kRequiredMatch of its pixels. When it
// does not, the expected | actual | difference strip is written to `strip` and the message
// names it; when it does, a strip an earlier failure left there is removed.
::testing::AssertionResult MatchesPicture(const pixelmatch::Picture& drawn,
                                          const pixelmatch::Picture& expected,
                                          const std::string& what, const fs::path& strip) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (drawn.width != expected.width || drawn.height != expected.height) {
    result = ::testing::AssertionFailure()
             << what << ": " << drawn.width << "x" << drawn.height << " against " << expected.width
             << "x" << expected.height;
  } else if (const auto comparison = pixelmatch::Compare(drawn, expected, nullptr);
             comparison.match < kRequiredMatch) {
    result = ::testing::AssertionFailure()
             << what << ": " << comparison.differing << " of " << comparison.pixels
             << " pixels differ (match " << Share(comparison.match) << ", needed "
             << Share(kRequiredMatch) << ")";
  }
  if (result) {
    std::error_code ignored;
    fs::remove(strip, ignored);
    return result;
  }
  std::string error;
  if (svgtest::WritePictureStrip(strip, expected, drawn, &error))
    return result << "\n  expected | actual | difference: " << strip.string();
  return result << "\n  no strip written: " << error;
}

void ExpectMatch(const pixelmatch::Picture& drawn, const pixelmatch::Picture& expected,
                 const std::string& what, const fs::path& strip) {
  if (const auto result = MatchesPicture(drawn, expected, what, strip); !result)
    ADD_FAILURE() << result.message();
}

class RenderReference : public ::testing::TestWithParam<fs::path> {};

TEST_P(RenderReference, MatchesItsPictureBeforeAndAfterASave) {
  const fs::path svg = GetParam();
  fs::path png = svg;
  png.replace_extension(".png");
  const std::uint32_t flags = kOptionFullDrawing | (LenientArea(svg) ? kOptionLenient : 0u);
  Drawing drawing(svg, 0, 0, flags);
  ASSERT_EQ(drawing.result(), SUCCESS) << svg;
  std::string error;
  const char* update = std::getenv("UPDATE_REFS");
  if (update && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(pixelmatch::WritePng(png, drawing.picture(), &error)) << error;
    return;
  }
  pixelmatch::Picture expected;
  ASSERT_TRUE(pixelmatch::ReadPng(png, &expected, &error)) << error;
  ExpectMatch(drawing.picture(), expected, svg.filename().string(), FailureStrip(svg, false));
  // A case whose file says that saving does not keep it yet is drawn only as read.
  if (svgtest::ReadWholeFile(svg).find(kNotSavedYet) != std::string::npos) return;

  svgtest::TempDir dir;
  const fs::path saved = dir.path() / "saved.svg";
  ASSERT_EQ(drawing.Save(saved), SUCCESS);
  Drawing again(saved, expected.width, expected.height, flags);
  ASSERT_EQ(again.result(), SUCCESS) << svgtest::ReadWholeFile(saved);
  ExpectMatch(again.picture(), expected, svg.filename().string() + " saved and read again",
              FailureStrip(svg, true));
}

std::string CaseName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name =
      info.param.parent_path().filename().string() + "_" + info.param.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderReference, ::testing::ValuesIn(Cases()), CaseName);

pixelmatch::Picture White(std::int32_t width, std::int32_t height) {
  pixelmatch::Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255);
  return p;
}

TEST(ReferenceComparison, AFailureWritesItsStripAndNamesItInTheMessage) {
  const pixelmatch::Picture expected = White(4, 3);
  pixelmatch::Picture oneBlackPixel = expected;
  std::fill_n(oneBlackPixel.rgb.begin(), 3, std::uint8_t{0});
  struct Failing {
    const char* name;
    pixelmatch::Picture drawn;
    const char* says;
  };
  const Failing cases[] = {{"a pixel differs", oneBlackPixel, "1 of 12 pixels differ"},
                           {"the size differs", White(4, 2), "4x2 against 4x3"}};
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.name);
    svgtest::TempDir dir;
    const fs::path strip = dir.path() / "area" / "case.png";
    const ::testing::AssertionResult result = MatchesPicture(c.drawn, expected, "case.svg", strip);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find(std::string("case.svg: ") + c.says), std::string::npos) << message;
    EXPECT_NE(message.find("expected | actual | difference: " + strip.string()), std::string::npos)
        << message;
    pixelmatch::Picture written;
    std::string error;
    ASSERT_TRUE(pixelmatch::ReadPng(strip, &written, &error)) << error;
    // Expected first, the drawing second.
    EXPECT_EQ(written.rgb, svgtest::PictureStrip(expected, c.drawn).rgb);
  }
}

TEST(ReferenceComparison, AMatchRemovesTheStripAnEarlierFailureLeft) {
  svgtest::TempDir dir;
  const fs::path strip = dir.Write("case.png", "left by an earlier run");
  EXPECT_TRUE(MatchesPicture(White(4, 3), White(4, 3), "case.svg", strip));
  EXPECT_FALSE(fs::exists(strip));
}

TEST(ReferenceComparison, StripsGoToTheBuildByAreaAndCase) {
  const fs::path svg = RenderFolder() / "clip" / "group.svg";
  const fs::path failures = svgtest::TestOutputFolder() / "render-failures" / "clip";
  EXPECT_EQ(FailureStrip(svg, false), failures / "group.png");
  EXPECT_EQ(FailureStrip(svg, true), failures / "group-reloaded.png");
}

// Saves `svg`, reads the file again and checks that it draws what the drawing did; the saved
// text into `saved`.
void ExpectSameAfterASave(const std::string& svg, std::string* saved) {
  svgtest::TempDir dir;
  const fs::path in = dir.path() / "in.svg";
  const fs::path out = dir.path() / "saved.svg";
  {
    std::FILE* file = std::fopen(in.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(svg.c_str(), file);
    std::fclose(file);
  }
  Drawing drawing(in, 0, 0);
  ASSERT_EQ(drawing.result(), SUCCESS);
  ASSERT_EQ(drawing.Save(out), SUCCESS);
  *saved = svgtest::ReadWholeFile(out);
  Drawing again(out, drawing.picture().width, drawing.picture().height);
  ASSERT_EQ(again.result(), SUCCESS) << *saved;
  ExpectMatch(again.picture(), drawing.picture(), "saved and read again", FailureStripOfThisTest());
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr const char* kPatternHead =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
    "<defs><pattern id=\"p\" width=\"20\" height=\"20\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"10\" height=\"10\" fill=\"#cc0000\"/>";

TEST(PatternSave, ATilesObjectsAreWrittenOnceForThePatternsThatShowThem) {
  const std::string svg = std::string(kPatternHead) +
                          "<circle cx=\"15\" cy=\"15\" r=\"4\" fill=\"#0000cc\"/>"
                          "</pattern></defs>"
                          "<rect width=\"50\" height=\"60\" fill=\"url(#p)\"/>"
                          "<rect x=\"60\" width=\"60\" height=\"50\" stroke=\"url(#p)\" "
                          "stroke-width=\"12\" fill=\"none\"/></svg>";
  std::string saved;
  ExpectSameAfterASave(svg, &saved);
  EXPECT_EQ(Occurrences(saved, "<pattern id=\"pattern"), 2u) << saved;
  EXPECT_EQ(Occurrences(saved, "<circle"), 1u) << saved;
  EXPECT_EQ(Occurrences(saved, "xlink:href=\"#tile1\""), 1u) << saved;
}

TEST(PatternSave, APatternInsideItsOwnTileIsWrittenEmptyThere) {
  // Inside its own tile the pattern paints nothing, as the kernel draws it; content written
  // that way is not used again, so each top-level fill gets its own.
  const std::string svg = std::string(kPatternHead) +
                          "<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\" "
                          "fill=\"url(#p)\" stroke=\"#0000cc\" stroke-width=\"2\"/>"
                          "</pattern></defs>"
                          "<rect width=\"50\" height=\"60\" fill=\"url(#p)\"/>"
                          "<rect x=\"60\" width=\"60\" height=\"60\" fill=\"url(#p)\"/></svg>";
  std::string saved;
  ExpectSameAfterASave(svg, &saved);
  EXPECT_EQ(Occurrences(saved, "<use"), 0u) << saved;
  EXPECT_EQ(Occurrences(saved, "<pattern id=\"pattern"), 4u) << saved;
}

}  // namespace
