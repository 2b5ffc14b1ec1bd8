// Image elements built into raster objects through the host's image services: data references
// decoded from memory, file references loaded by name (only while fltInfo runs, only inside the
// document's folder), corners, alpha, failures, and placement through transforms.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "BuildFixture.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "TestFiles.h"
#include "svg/EntryPoints.h"

namespace {

using buildtest::FramedSvg;
using buildtest::Loaded;
using buildtest::Object;
using buildtest::Rendered;
using buildtest::Svg;
using imagefixtures::Rgba;
namespace vk = VectorKernel;
using imagefixtures::Base64;

// Left half red, right half blue (opaque).
Rgba RedBlue(int x, int /*y*/) { return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }

std::vector<std::uint8_t> RedBluePng(int colourType = PNG_COLOR_TYPE_RGB) {
  return imagefixtures::MakePng(2, 1, {colourType}, RedBlue);
}

std::string ImageElement(const std::string& href, const std::string& extra = "") {
  return "<image x=\"10\" y=\"20\" width=\"100\" height=\"50\" " + extra + " xlink:href=\"" + href +
         "\"/>";
}

std::string DataUrl(const char* type, const std::vector<std::uint8_t>& bytes) {
  return std::string("data:") + type + ";base64," + Base64(bytes);
}

// Host records that offer only the image services.
struct Services {
  Services() {
    info.loadImageFromMemory = HostServices::LoadImageFromMemory;
    info.loadImageFromFile = HostServices::LoadImageFromFile;
    load.loadImageFromMemory = HostServices::LoadImageFromMemory;
  }
  InfoRecord info{};
  LoadRecord load{};
};

bool Near(std::uint32_t rgb, std::uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((rgb >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

TEST(BuildImage, ADataReferenceBecomesARasterBetweenItsCorners) {
  Services host;
  Loaded doc(Svg(ImageElement(DataUrl("image/png", RedBluePng()))), &host.info);
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rasters = doc.OfKind(vk::kKindRaster);
  ASSERT_EQ(rasters.size(), 1u);
  const auto& r = rasters[0].raster;
  EXPECT_DOUBLE_EQ(r.first.x, 10);
  EXPECT_DOUBLE_EQ(r.first.y, -20);
  EXPECT_DOUBLE_EQ(r.second.x, 110);
  EXPECT_DOUBLE_EQ(r.second.y, -70);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 1);
  EXPECT_EQ(r.bitsPerPixel, 24);
  EXPECT_EQ(rasters[0].attributes, 0);
}

TEST(BuildImage, TheLoadRecordsServiceDecodesWhenThereIsNoInfoRecord) {
  Services host;
  Loaded doc(Svg(ImageElement(DataUrl("image/png", RedBluePng()))), nullptr, &host.load);
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_EQ(doc.OfKind(vk::kKindRaster).size(), 1u);
}

struct PixelCase {
  const char* name;
  std::string href;
  std::uint32_t left;  // 0x00RRGGBB expected on white
  std::uint32_t right;
  int tolerance;
  std::int32_t attributes;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class RasterPixelsTest : public testing::TestWithParam<PixelCase> {};

TEST_P(RasterPixelsTest, DrawsThePixelsOfTheImageInItsRectangle) {
  const PixelCase& c = GetParam();
  Services host;
  Loaded doc(FramedSvg(200, 100, ImageElement(c.href)), &host.info);
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rasters = doc.OfKind(vk::kKindRaster);
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_EQ(rasters[0].attributes, c.attributes);
  Rendered image(doc.document(), 200, 100);
  EXPECT_PRED3(Near, image.At(35, 45), c.left, c.tolerance) << std::hex << image.At(35, 45);
  EXPECT_PRED3(Near, image.At(85, 45), c.right, c.tolerance) << std::hex << image.At(85, 45);
  EXPECT_EQ(image.At(5, 45), 0xFFFFFFu);    // left of the image
  EXPECT_EQ(image.At(150, 45), 0xFFFFFFu);  // right of it
  EXPECT_EQ(image.At(60, 10), 0xFFFFFFu);   // above it
}

Rgba HalfRed(int x, int) { return x == 0 ? Rgba{255, 0, 0, 128} : Rgba{0, 0, 255, 255}; }
Rgba BlockColours(int x, int) { return x < 16 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}; }

INSTANTIATE_TEST_SUITE_P(
    Formats, RasterPixelsTest,
    testing::Values(
        PixelCase{"png", DataUrl("image/png", RedBluePng()), 0xFF0000, 0x0000FF, 4, 0},
        PixelCase{"jpeg", DataUrl("image/jpeg", imagefixtures::MakeJpeg(32, 16, {}, BlockColours)),
                  0xFF0000, 0x0000FF, 40, 0},
        // Straight alpha 128 over white: half red.
        PixelCase{
            "png_alpha",
            DataUrl("image/png", imagefixtures::MakePng(2, 1, {PNG_COLOR_TYPE_RGBA}, HalfRed)),
            0xFF7F7F, 0x0000FF, 2, vk::kAttrAlphaRaster}),
    [](const testing::TestParamInfo<PixelCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(BuildImage, UndecodableDataFailsTheLoadWithTheHostsResult) {
  const std::vector<std::uint8_t> png = RedBluePng();
  const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
  // Sizes past the side limit and past the pixel limit are refused before any pixel memory.
  const std::vector<std::uint8_t> wide = imagefixtures::PngHeaderOnly(100000, 1);
  const std::vector<std::uint8_t> huge = imagefixtures::PngHeaderOnly(20000, 20000);
  for (const auto* bytes : {&truncated, &garbage, &wide, &huge}) {
    Services host;
    Loaded doc(Svg(ImageElement(DataUrl("image/png", *bytes))), &host.info);
    EXPECT_LT(doc.result(), 0);
    EXPECT_TRUE(doc.OfKind(vk::kKindRaster).empty());
  }
}

TEST(BuildImage, WithoutAServiceTheImageIsLeftOut) {
  Loaded doc(Svg(ImageElement(DataUrl("image/png", RedBluePng()))));
  EXPECT_EQ(doc.result(), SUCCESS);
  EXPECT_TRUE(doc.OfKind(vk::kKindRaster).empty());
}

TEST(BuildImage, LengthsAreUsedAsWrittenWithoutUnits) {
  Services host;
  Loaded doc(Svg("<image x=\"1cm\" y=\"2\" width=\"3cm\" height=\"50%\" xlink:href=\"" +
                 DataUrl("image/png", RedBluePng()) + "\"/>"),
             &host.info);
  const auto rasters = doc.OfKind(vk::kKindRaster);
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_DOUBLE_EQ(rasters[0].raster.first.x, 1);
  EXPECT_DOUBLE_EQ(rasters[0].raster.second.x, 4);
  EXPECT_DOUBLE_EQ(rasters[0].raster.second.y, -52);
}

TEST(BuildImage, AnImageInARotatedGroupTurnsInPlace) {
  // rotate(90) maps (x, y) to (-y, x); the translation brings the result onto the page: the
  // image covers x 80 to 130 and y 10 to 110, its left (red) half at the top.
  Services host;
  Loaded doc(FramedSvg(200, 120,
                       "<g transform=\"translate(150,0) rotate(90)\">" +
                           ImageElement(DataUrl("image/png", RedBluePng())) + "</g>"),
             &host.info);
  ASSERT_EQ(doc.result(), SUCCESS);
  const auto rasters = doc.OfKind(vk::kKindRaster);
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_NEAR(rasters[0].lower.x, 80, 1e-6);
  EXPECT_NEAR(rasters[0].upper.x, 130, 1e-6);
  EXPECT_NEAR(rasters[0].lower.y, -110, 1e-6);
  EXPECT_NEAR(rasters[0].upper.y, -10, 1e-6);
  Rendered image(doc.document(), 200, 120);
  EXPECT_EQ(image.At(105, 30), 0xFF0000u);
  EXPECT_EQ(image.At(105, 90), 0x0000FFu);
  EXPECT_EQ(image.At(40, 45), 0xFFFFFFu);  // where the unrotated image would be
}

TEST(BuildImage, SkewsAndMatricesReachTheBitmapExactly) {
  struct Case {
    const char* transform;
    double lowerX, lowerY, upperX, upperY;
  };
  // Corners of the 100 x 50 image at (10, 20) mapped by each matrix, as a box (y turned over).
  const Case cases[] = {
      {"matrix(1 0 0.5 1 0 0)", 20, -70, 145, -20},  // x + y / 2
      {"matrix(0 1 -1 0 0 0)", -70, -110, -20, -10},
      {"matrix(2 0 0 -1 5 5)", 25, 15, 225, 65},
  };
  for (const Case& c : cases) {
    Services host;
    Loaded doc(Svg(std::string("<g transform=\"") + c.transform + "\">" +
                   ImageElement(DataUrl("image/png", RedBluePng())) + "</g>"),
               &host.info);
    ASSERT_EQ(doc.result(), SUCCESS) << c.transform;
    const auto rasters = doc.OfKind(vk::kKindRaster);
    ASSERT_EQ(rasters.size(), 1u) << c.transform;
    EXPECT_NEAR(rasters[0].lower.x, c.lowerX, 1e-6) << c.transform;
    EXPECT_NEAR(rasters[0].lower.y, c.lowerY, 1e-6) << c.transform;
    EXPECT_NEAR(rasters[0].upper.x, c.upperX, 1e-6) << c.transform;
    EXPECT_NEAR(rasters[0].upper.y, c.upperY, 1e-6) << c.transform;
  }
}

// A document in a folder of its own, read through the entry points.
class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    HostServices::SetImageBaseFolder(dir_.path() / "doc");
    std::filesystem::create_directories(dir_.path() / "doc" / "img");
    const auto png = RedBluePng();
    const std::string bytes(png.begin(), png.end());
    dir_.Write("doc/img/pic.png", bytes);
    dir_.Write("outside.png", bytes);
  }
  void TearDown() override { HostServices::SetImageBaseFolder({}); }

  std::filesystem::path WriteDocument(const std::string& href) {
    // Format detection reads the first 256 bytes: a comment makes the file long enough.
    return dir_.Write("doc/doc.svg",
                      Svg(ImageElement(href) + "<!--" + std::string(300, ' ') + "-->"));
  }

  // fltInfo on the document: the number of rasters in the document it keeps.
  std::size_t RastersThroughInfo(const std::filesystem::path& svg, std::int32_t* result,
                                 std::uint32_t maxObjects = 0) {
    const std::u16string wide = svgtest::WidePath(svg);
    InfoRecord info{};
    FileInfoBlock fileInfo{};
    InfoDataHolder holder{};
    ResolutionRecord resolution{};
    info.file = ImagingKernel::OpenFile(wide.c_str(), ImagingKernel::kOpenReadFlags,
                                        ImagingKernel::kOpenReadPermission);
    info.fileInfo = &fileInfo;
    info.infoDataSlot = &holder;
    info.resolution = &resolution;
    info.sizeMode = 1;
    info.loadImageFromMemory = HostServices::LoadImageFromMemory;
    info.loadImageFromFile = HostServices::LoadImageFromFile;
    info.options.maxObjects = maxObjects;
    *result = fltInfo(&info);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info.file));
    std::size_t rasters = 0;
    if (holder.infoData) {
      rasters = CountRasters(holder.infoData->document);
      IgnoreCleanupResult(fltFreeData(holder.infoData, 0));
    }
    return rasters;
  }

  // fltLoad alone into a document of the test's.
  std::size_t RastersThroughLoad(const std::filesystem::path& svg, std::int32_t* result) {
    const std::u16string wide = svgtest::WidePath(svg);
    vk::Document document{};
    EXPECT_EQ(vk::InitDocument(&document), SUCCESS);
    LoadRecord load{};
    load.fileName = wide.c_str();
    load.loadMode = 1;
    load.targetDocument = &document;
    load.loadImageFromMemory = HostServices::LoadImageFromMemory;
    *result = fltLoad(&load);
    const std::size_t rasters = CountRasters(&document);
    IgnoreCleanupResult(vk::FreeDocument(&document));
    return rasters;
  }

  static std::size_t CountRasters(vk::Document* document) {
    std::size_t n = 0;
    EXPECT_EQ(vk::EnumObjects(
                  document,
                  [](vk::Document*, const vk::EnumDescriptor* d, void* user) -> std::int32_t {
                    if (d->kind == vk::kKindRaster) ++*static_cast<std::size_t*>(user);
                    return 1;
                  },
                  &n, 0),
              SUCCESS);
    return n;
  }

  svgtest::TempDir dir_;
};

TEST_F(ImageFiles, AFileBesideTheDocumentIsLoadedThroughInfoAndSkippedByLoadAlone) {
  const auto svg = WriteDocument("img/pic.png");
  std::int32_t result = 0;
  EXPECT_EQ(RastersThroughInfo(svg, &result), 1u);
  EXPECT_EQ(result, SUCCESS);
  EXPECT_EQ(RastersThroughLoad(svg, &result), 0u);
  EXPECT_EQ(result, SUCCESS);
}

TEST_F(ImageFiles, ReferencesLeavingTheDocumentsFolderAreRefusedAndSkipped) {
  const std::string absolute = (dir_.path() / "outside.png").string();
  for (const std::string& href : {std::string("../outside.png"), absolute, "file://" + absolute,
                                  std::string("missing.png")}) {
    std::int32_t result = 0;
    EXPECT_EQ(RastersThroughInfo(WriteDocument(href), &result), 0u) << href;
    EXPECT_EQ(result, SUCCESS) << href;
  }
}

// A raster's pixels count against the object budget (eight to a point, four points to an
// object), so that images cannot take memory without bound: a 64 x 64 image costs 129 objects.
TEST_F(ImageFiles, PixelsCountAgainstTheObjectBudget) {
  const auto png = imagefixtures::MakePng(64, 64, {PNG_COLOR_TYPE_RGB}, RedBlue);
  dir_.Write("doc/img/big.png", std::string(png.begin(), png.end()));
  const auto svg = WriteDocument("img/big.png");
  std::int32_t result = 0;
  EXPECT_EQ(RastersThroughInfo(svg, &result, 129), 1u);
  EXPECT_EQ(result, SUCCESS);
  EXPECT_EQ(RastersThroughInfo(svg, &result, 128), 0u);
  EXPECT_EQ(result, ERROR_NO_MEMORY);
}

}  // namespace
