// Images under full drawing: the bitmap placed in its viewport by preserveAspectRatio (a slice
// shows only the part inside the viewport), the sampling image-rendering asks for, SVG drawings
// shown as images with their nesting bound and refusals, and what a save keeps of them. Loads run
// through fltInfo on files in a fresh folder, with the host's image services.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "TestFiles.h"
#include "WholeLoad.h"
#include "svg/EntryPoints.h"

namespace {

namespace vk = VectorKernel;
using imagefixtures::Base64;
using svgtest::ObjectCopy;

// A 4 x 2 picture, twice as wide as high.
std::string WidePng() {
  return "data:image/png;base64," +
         Base64(imagefixtures::MakePng(4, 2, {PNG_COLOR_TYPE_RGB}, imagefixtures::Gradient));
}

std::string Svg(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"300\" height=\"200\">\n" +
         body + "\n</svg>\n";
}

std::string Image(const std::string& href, const std::string& extra = "") {
  return "<image x=\"10\" y=\"20\" width=\"100\" height=\"100\" " + extra + " xlink:href=\"" +
         href + "\"/>";
}

struct Reported {
  std::int32_t severity;
  std::string reason;
};

void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<Reported>*>(context)->push_back({d->severity, d->reason});
}

// fltInfo on `main.svg` of a folder holding `files` too, with the host's image services and
// lenient full drawing (or options zero).
class Load {
 public:
  enum Mode { kFull, kFullWithoutReader, kSpecified };
  Load(const std::string& svg, std::vector<std::pair<std::string, std::string>> files = {},
       Mode mode = kFull, std::uint32_t maxObjects = 0) {
    info_.options.maxObjects = maxObjects;
    for (const auto& [name, text] : files) dir_.Write(name, text);
    const auto path = dir_.Write("main.svg", svgtest::Padded(svg));
    HostServices::SetImageBaseFolder(dir_.path());
    const std::u16string wide = svgtest::WidePath(path);
    info_.file = ImagingKernel::OpenFile(wide.c_str(), ImagingKernel::kOpenReadFlags,
                                         ImagingKernel::kOpenReadPermission);
    info_.fileInfo = &fileInfo_;
    info_.infoDataSlot = &holder_;
    info_.resolution = &resolution_;
    info_.sizeMode = 1;
    info_.loadImageFromMemory = &HostServices::LoadImageFromMemory;
    info_.loadImageFromFile = &HostServices::LoadImageFromFile;
    if (mode != kSpecified) info_.options.flags = kOptionFullDrawing | kOptionLenient;
    if (mode == kFull) info_.options.readImageFile = &HostServices::ReadImageFile;
    info_.options.diagnostics = &Collect;
    info_.options.diagnosticsContext = &reported_;
    result_ = fltInfo(&info_);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info_.file));
    if (result_ == SUCCESS) objects_ = svgtest::CopyObjects(holder_.infoData->document);
  }
  ~Load() {
    if (holder_.infoData) IgnoreCleanupResult(fltFreeData(holder_.infoData, 0));
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  std::int32_t result() const { return result_; }
  std::vector<ObjectCopy> Rasters() const {
    std::vector<ObjectCopy> out;
    for (const auto& o : objects_)
      if (o.kind == vk::kKindRaster) out.push_back(o);
    return out;
  }
  bool Warned(const std::string& reason) const {
    for (const auto& r : reported_)
      if (r.severity == kDiagnosticWarning && r.reason.find(reason) != std::string::npos)
        return true;
    return false;
  }
  // The text of the document saved with embedded images.
  std::string Saved() {
    const auto path = dir_.path() / "saved.svg";
    const std::u16string wide = svgtest::WidePath(path);
    SaveRecord save{};
    save.fileName = wide.c_str();
    save.format = 289;
    save.saveKind = 1;
    save.document = holder_.infoData->document;
    save.saveImageToMemory = &HostServices::SaveImageToMemory;
    EXPECT_EQ(fltSave(&save), SUCCESS);
    return svgtest::ReadWholeFile(path);
  }

 private:
  svgtest::TempDir dir_;
  InfoRecord info_{};
  FileInfoBlock fileInfo_{};
  InfoDataHolder holder_{};
  ResolutionRecord resolution_{};
  std::int32_t result_ = 0;
  std::vector<Reported> reported_;
  std::vector<ObjectCopy> objects_;
};

double D(double v) { return v; }

TEST(FullImage, PreserveAspectRatioPlacesTheBitmapInItsViewport) {
  // The 2:1 bitmap in the 100 x 100 viewport at (10, 20). Corners turned over (y up); the part
  // is what a slice keeps of the bitmap (left, top, right, bottom), none when all of it shows.
  struct Case {
    const char* aspect;
    double x0, y0, x1, y1;
    double part[4];
  };
  const Case cases[] = {
      {"none", 10, -20, 110, -120, {0, 0, 0, 0}},
      {"xMinYMin meet", 10, -20, 110, -70, {0, 0, 0, 0}},
      {"", 10, -45, 110, -95, {0, 0, 0, 0}},  // xMidYMid meet
      {"xMaxYMax meet", 10, -70, 110, -120, {0, 0, 0, 0}},
      {"xMinYMin slice", 10, -20, 210, -120, {0, 0, 0.5, 1}},
      {"xMidYMid slice", -40, -20, 160, -120, {0.25, 0, 0.75, 1}},
      {"xMaxYMin slice", -90, -20, 110, -120, {0.5, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::string extra =
        c.aspect[0] ? std::string("preserveAspectRatio=\"") + c.aspect + "\"" : "";
    Load load(Svg(Image(WidePng(), extra)));
    ASSERT_EQ(load.result(), SUCCESS) << c.aspect;
    const auto rasters = load.Rasters();
    ASSERT_EQ(rasters.size(), 1u) << c.aspect;
    const ObjectCopy& r = rasters[0];
    EXPECT_NEAR(D(r.first.x), c.x0, 1e-9) << c.aspect;
    EXPECT_NEAR(D(r.first.y), c.y0, 1e-9) << c.aspect;
    EXPECT_NEAR(D(r.second.x), c.x1, 1e-9) << c.aspect;
    EXPECT_NEAR(D(r.second.y), c.y1, 1e-9) << c.aspect;
    ASSERT_TRUE(r.hasExtension) << c.aspect;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(D(r.extension.rasterCrop[i]), c.part[i], 1e-9);
  }
}

TEST(FullImage, WithoutFullDrawingTheImageFillsItsRectangleAsWritten) {
  Load load(Svg(Image(WidePng(), "preserveAspectRatio=\"xMidYMid slice\"")), {}, Load::kSpecified);
  ASSERT_EQ(load.result(), SUCCESS);
  const auto rasters = load.Rasters();
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_DOUBLE_EQ(D(rasters[0].first.x), 10);
  EXPECT_DOUBLE_EQ(D(rasters[0].first.y), -20);
  EXPECT_DOUBLE_EQ(D(rasters[0].second.y), -120);
  EXPECT_FALSE(rasters[0].hasExtension);
}

TEST(FullImage, ViewportsInUnitsAreConvertedAndEmptyOnesDrawNothing) {
  Load load(
      Svg("<image width=\"1in\" height=\"0.5in\" preserveAspectRatio=\"none\" "
          "xlink:href=\"" +
          WidePng() +
          "\"/>"
          "<image width=\"0\" height=\"50\" xlink:href=\"" +
          WidePng() + "\"/>"));
  ASSERT_EQ(load.result(), SUCCESS);
  const auto rasters = load.Rasters();
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_NEAR(D(rasters[0].second.x), 96, 1e-9);
  EXPECT_NEAR(D(rasters[0].second.y), -48, 1e-9);
}

TEST(FullImage, OptimizeSpeedIsInheritedAndSamplesNearestPixels) {
  // Lenient reading also takes the newer keywords pixelated and crisp-edges, in attributes and
  // in styles, without a warning.
  Load load(Svg("<g image-rendering=\"optimizeSpeed\">" + Image(WidePng()) + "</g>" +
                Image(WidePng()) + Image(WidePng(), "image-rendering=\"optimizeQuality\"") +
                Image(WidePng(), "image-rendering=\"pixelated\"") +
                Image(WidePng(), "style=\"image-rendering: crisp-edges\"")));
  ASSERT_EQ(load.result(), SUCCESS);
  const auto rasters = load.Rasters();
  ASSERT_EQ(rasters.size(), 5u);
  const std::int32_t expected[] = {vk::kRasterSamplingNearest, vk::kRasterSamplingSmooth,
                                   vk::kRasterSamplingSmooth, vk::kRasterSamplingNearest,
                                   vk::kRasterSamplingNearest};
  for (std::size_t i = 0; i < rasters.size(); ++i)
    EXPECT_EQ(rasters[i].extension.rasterSampling, expected[i]) << i;
  EXPECT_FALSE(load.Warned("image-rendering"));
  EXPECT_FALSE(load.Warned("keyword"));
}

TEST(FullImage, ASaveKeepsThePlacementAndTheSampling) {
  Load load(Svg(Image(WidePng(), "preserveAspectRatio=\"xMaxYMid slice\"") +
                Image(WidePng(),
                      "x=\"150\" preserveAspectRatio=\"none\" "
                      "image-rendering=\"optimizeSpeed\"")));
  ASSERT_EQ(load.result(), SUCCESS);
  const std::string saved = load.Saved();
  // The slice is saved as its viewport with the slice that cuts the same part.
  EXPECT_NE(saved.find("width=\"100\" height=\"100\" preserveAspectRatio=\"xMaxYMin slice\""),
            std::string::npos)
      << saved.substr(0, 2000);
  EXPECT_NE(saved.find("preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\""),
            std::string::npos);
}

const char kInner[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>";

TEST(FullImage, AnSvgFileOrDataIsDrawnIntoATransparentBitmapAtItsShownSize) {
  const std::string data = "data:image/svg+xml;base64," +
                           Base64(std::vector<std::uint8_t>(kInner, kInner + sizeof kInner - 1));
  // Lenient reading also takes data URLs without base64, percent escapes decoded, and escaped
  // markup as it stands.
  const std::string escaped =
      "data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2240%22 "
      "height=%2220%22%3E%3Crect x=%220%22 y=%220%22 width=%2220%22 height=%2220%22 "
      "fill=%22%23ff0000%22/%3E%3C/svg%3E";
  const std::string markup =
      "data:image/svg+xml;utf8,&lt;svg xmlns='http://www.w3.org/2000/svg' width='40' "
      "height='20'&gt;&lt;rect x='0' y='0' width='20' height='20' fill='#ff0000'/&gt;&lt;/svg&gt;";
  Load load(Svg(Image("inner.svg") + Image(data, "x=\"150\"") + Image(escaped, "x=\"150\"") +
                Image(markup, "x=\"150\"")),
            {{"inner.svg", kInner}});
  ASSERT_EQ(load.result(), SUCCESS);
  const auto rasters = load.Rasters();
  ASSERT_EQ(rasters.size(), 4u);
  for (const ObjectCopy& r : rasters) {
    // The 2:1 drawing fitted into 100 x 100 by meet: 100 x 50, centred; twice as fine.
    EXPECT_NEAR(D(r.first.y), -45, 1e-9);
    EXPECT_NEAR(D(r.second.y), -95, 1e-9);
    EXPECT_EQ(r.rasterWidth, 200);
    EXPECT_EQ(r.rasterHeight, 100);
    EXPECT_EQ(r.rasterBits, 32);
    EXPECT_EQ(r.attributes & vk::kAttrAlphaRaster, vk::kAttrAlphaRaster);
  }
  for (std::size_t i = 1; i < rasters.size(); ++i)
    EXPECT_EQ(rasters[0].rasterPixels, rasters[i].rasterPixels) << i;
}

TEST(FullImage, ReferencesInAnSvgImageAreRelativeToItsFile) {
  // sub/inner.svg shows pic.png and deeper.svg, both beside it in sub/.
  const std::string inner =
      Svg("<image width=\"100\" height=\"100\" xlink:href=\"pic.png\"/>" + Image("deeper.svg"));
  const auto png = imagefixtures::MakePng(2, 2, {PNG_COLOR_TYPE_RGB}, imagefixtures::Gradient);
  const std::string pic(png.begin(), png.end());
  Load shown(Svg(Image("sub/inner.svg")),
             {{"sub/inner.svg", inner}, {"sub/pic.png", pic}, {"sub/deeper.svg", kInner}});
  ASSERT_EQ(shown.result(), SUCCESS);
  ASSERT_EQ(shown.Rasters().size(), 1u);
  EXPECT_FALSE(shown.Warned("cannot be read"));
  // The same drawing without the picture beside it draws other pixels.
  Load without(Svg(Image("sub/inner.svg")), {{"sub/inner.svg", inner}, {"sub/deeper.svg", kInner}});
  ASSERT_EQ(without.Rasters().size(), 1u);
  EXPECT_NE(shown.Rasters()[0].rasterPixels, without.Rasters()[0].rasterPixels);
}

TEST(FullImage, RefusedSvgImagesAreLeftOutWithAWarning) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t rasters;
    const char* warning;
  };
  const std::string selfShowing = Svg(Image("self.svg"));
  const Case cases[] = {
      {"outside the folder", Image("../inner.svg"), {}, 0, "SVG image file cannot be read"},
      {"missing", Image("none.svg"), {}, 0, "SVG image file cannot be read"},
      {"not a drawing", Image("bad.svg"), {{"bad.svg", "<svg"}}, 0, "SVG image cannot be drawn"},
      // The drawing shows itself once; inside that, the image of itself is refused.
      {"itself", Image("self.svg"), {{"self.svg", selfShowing}}, 1, "SVG image shows itself"},
  };
  for (const Case& c : cases) {
    Load load(Svg(c.body), c.files);
    ASSERT_EQ(load.result(), SUCCESS) << c.name;
    EXPECT_EQ(load.Rasters().size(), c.rasters) << c.name;
    EXPECT_TRUE(load.Warned(c.warning)) << c.name;
  }
}

TEST(FullImage, SvgImagesNestAtMostFourDeep) {
  // d1 shows d2, which shows d3, and so on: the host's drawing shows d1 to d4, d5 is refused.
  std::vector<std::pair<std::string, std::string>> files;
  const char* const names[] = {"d1.svg", "d2.svg", "d3.svg", "d4.svg",
                               "d5.svg", "d6.svg", "d7.svg"};
  for (int i = 0; i < 6; ++i)
    files.push_back({names[i], Svg(Image(names[i + 1]) +
                                   "<rect width=\"10\" height=\"10\" fill=\"#0000ff\"/>")});
  Load load(Svg(Image("d1.svg")), files);
  ASSERT_EQ(load.result(), SUCCESS);
  EXPECT_EQ(load.Rasters().size(), 1u);
  EXPECT_TRUE(load.Warned("SVG images nested too deeply"));
}

TEST(FullImage, ALoadDrawsABoundedNumberOfSvgImages) {
  // Drawings that show many images of drawings that show many images would multiply the work:
  // the images of one load, at every depth, are counted together.
  const std::string data = "data:image/svg+xml;base64," +
                           Base64(std::vector<std::uint8_t>(kInner, kInner + sizeof kInner - 1));
  std::string body;
  for (int i = 0; i < 70; ++i)
    body += "<image width=\"4\" height=\"4\" xlink:href=\"" + data + "\"/>";
  Load load(Svg(body));
  ASSERT_EQ(load.result(), SUCCESS);
  EXPECT_EQ(load.Rasters().size(), 64u);
  EXPECT_TRUE(load.Warned("more SVG images than a load draws"));
}

TEST(FullImage, WhatAnSvgImageBuildsCountsAgainstTheLoadsBudget) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<rect width=\"1\" height=\"1\"/>";
  const std::vector<std::pair<std::string, std::string>> files = {{"many.svg", Svg(many)}};
  const std::string small = "<image width=\"4\" height=\"4\" xlink:href=\"many.svg\"/>";
  Load within(Svg(small), files, Load::kFull, 5000);
  EXPECT_EQ(within.result(), SUCCESS);
  EXPECT_EQ(within.Rasters().size(), 1u);
  // The small raster fits the budget, the drawing's rectangles do not: the load ends, as it
  // would had they stood in the drawing itself.
  Load beyond(Svg(small), files, Load::kFull, 300);
  EXPECT_EQ(beyond.result(), ERROR_NO_MEMORY);
}

TEST(FullImage, WithoutTheReadServiceAnSvgFileIsLeftOut) {
  Load unread(Svg(Image("inner.svg")), {{"inner.svg", kInner}}, Load::kFullWithoutReader);
  ASSERT_EQ(unread.result(), SUCCESS);
  EXPECT_TRUE(unread.Rasters().empty());
  EXPECT_TRUE(unread.Warned("the host reads no such files"));
  // Options zero: the specified filter hands the name to loadImageFromFile, which cannot decode
  // a drawing, and leaves the image out without a word.
  Load strict(Svg(Image("inner.svg")), {{"inner.svg", kInner}}, Load::kSpecified);
  ASSERT_EQ(strict.result(), SUCCESS);
  EXPECT_TRUE(strict.Rasters().empty());
}

}  // namespace

namespace {

// An image without a width or height (or with auto) takes its picture's own size: a bitmap's
// pixels as user units, a drawing's own width and height; one side given scales the other by
// the picture's aspect.
TEST(FullImage, ImagesWithoutASizeTakeTheirPicturesOwn) {
  const std::string inner =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 1\" width=\"40\" height=\"10\"/>";
  const std::string drawing =
      "data:image/svg+xml;base64," + Base64(std::vector<std::uint8_t>(inner.begin(), inner.end()));
  struct Case {
    const char* size;
    std::string href;
    double width, height;
  } cases[] = {
      {"", WidePng(), 4, 2},
      {"width=\"auto\" height=\"auto\"", WidePng(), 4, 2},
      {"width=\"40\"", WidePng(), 40, 20},
      {"height=\"40\"", WidePng(), 80, 40},
      {"width=\"40\" height=\"auto\"", WidePng(), 40, 20},
      {"", drawing, 40, 10},
      {"height=\"20\"", drawing, 80, 20},
      {"",
       "data:image/gif;base64," +
           Base64(imagefixtures::MakeGif(5, 3, {}, [](int, int) { return 1; })),
       5, 3},
      {"", "data:image/webp;base64," + Base64(imagefixtures::MakeWebp(6, 2, true)), 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + c.href.substr(0, 20));
    Load load(
        Svg("<image x=\"10\" y=\"20\" " + std::string(c.size) + " href=\"" + c.href + "\"/>"));
    ASSERT_EQ(load.result(), SUCCESS);
    const auto rasters = load.Rasters();
    ASSERT_EQ(rasters.size(), 1u);
    EXPECT_NEAR(D(rasters[0].first.x), 10, 1e-9);
    EXPECT_NEAR(D(rasters[0].first.y), -20, 1e-9);
    EXPECT_NEAR(D(rasters[0].second.x), 10 + c.width, 1e-9);
    EXPECT_NEAR(D(rasters[0].second.y), -20 - c.height, 1e-9);
  }
}

// The specified reading still needs both sides, and a side of 0 still draws nothing.
TEST(FullImage, ASizeOfZeroOrTheSpecifiedReadingKeepTheRule) {
  Load zero(Svg("<image width=\"0\" href=\"" + WidePng() + "\"/>"));
  ASSERT_EQ(zero.result(), SUCCESS);
  EXPECT_TRUE(zero.Rasters().empty());
  Load specified(Svg("<image xlink:href=\"" + WidePng() + "\"/>"), {}, Load::kSpecified);
  EXPECT_EQ(specified.result(), ERROR_MISSING_ATTRIBUTE);
}

}  // namespace
