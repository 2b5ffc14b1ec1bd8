// Raster objects: base64 text, embedded images with their names, and image files in a folder
// beside the SVG file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "WriterFixtures.h"
#include "grammar/Base64.h"
#include "writer/Base64.h"

namespace {
using namespace writertest;
namespace fs = std::filesystem;

// Checks how raster objects leave the SVG writer, from the bare base64 encoder, through images
// embedded as data, to images saved as files in a folder. The Rasters fixture owns one 24-bit and
// one 32-bit bitmap of 6 by 4 pixels, and SeparateFiles adds a scratch directory and a temporary
// folder inside it. The raster tests save a small document and look at the SVG text and the
// folders it leaves. Image bytes are decoded again and compared by pixel, so the tests do not
// depend on how the PNG was compressed.
struct Base64Case {
  const char* bytes;
  const char* text;  // RFC 4648 without the padding
};

TEST(Base64, MatchesTheStandardEncodingWithoutPadding) {
  const Base64Case cases[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}};
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::size_t n = std::strlen(c.bytes);
    // Exactly sized buffers: reading or writing past them shows under the address sanitizer.
    std::vector<unsigned char> input(c.bytes, c.bytes + n);
    std::vector<char> output(svg::Base64Length(n));
    // The longest case gives 8 characters, so 99 fails the comparison if the encoder leaves the
    // count untouched, even for empty input, where 0 is expected.
    std::size_t written = 99;
    svg::Base64Encode(input.data(), n, output.data(), &written);
    EXPECT_EQ(written, std::strlen(c.text));
    EXPECT_EQ(std::string(output.data(), written), c.text);
  }
}

// Decoded with the image reader's own decoder, as the file will be read back.
std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  std::vector<std::uint8_t> out(text.size() + 2);
  // Goes in as the room in `out` and comes back as the number of bytes decoded, which the resize
  // below relies on.
  auto capacity = static_cast<std::int32_t>(out.size());
  EXPECT_EQ(
      Base64Decode(text.data(), static_cast<std::int32_t>(text.size()), out.data(), &capacity),
      SUCCESS);
  out.resize(static_cast<std::size_t>(capacity));
  return out;
}

class Rasters : public ::testing::Test {
 protected:
  void SetUp() override {
    imagefixtures::FillBitmap(&bitmap_, 6, 4, 24);
    imagefixtures::FillBitmap(&alphaBitmap_, 6, 4, 32);
  }
  void TearDown() override {
    IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap_));
    IgnoreCleanupResult(ImagingKernel::FreeBitmap(&alphaBitmap_));
  }
  ImagingKernel::BitmapRecord bitmap_{};
  ImagingKernel::BitmapRecord alphaBitmap_{};
};

// Returns void because ASSERT_EQ needs that. A failed decode leaves only this helper, so the
// calling test goes on to its next check.
void ExpectSameImage(const std::vector<std::uint8_t>& png,
                     const ImagingKernel::BitmapRecord& expected) {
  ImagingKernel::BitmapRecord decoded{};
  ASSERT_EQ(
      HostServices::LoadImageFromMemory(png.data(), &decoded, 168, 0, 1,
                                        static_cast<std::int32_t>(png.size()), nullptr, nullptr),
      SUCCESS);
  EXPECT_EQ(decoded.width, expected.width);
  EXPECT_EQ(decoded.height, expected.height);
  EXPECT_EQ(decoded.bitsPerPixel, expected.bitsPerPixel);
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      imagefixtures::Rgba a = imagefixtures::PixelAt(decoded, x, y);
      imagefixtures::Rgba b = imagefixtures::PixelAt(expected, x, y);
      EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << x << "," << y;
    }
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&decoded));
}

TEST_F(Rasters, EmbeddedImagesAreNamedInTurnEachInItsOwnFrame) {
  TestDocument doc;
  doc.AddLine(P(0, 0), P(100, 100));
  // The line makes page y equal 100 - y, so the corner (10, 90) lands at y = 10 and (0, 4) at y =
  // 96. The second raster covers 12 by 8 units with a bitmap of 6 by 4 pixels: the elements carry
  // the drawn size, while the embedded picture keeps its own pixels.
  doc.AddRaster(P(10, 90), P(16, 86), bitmap_);
  doc.AddRaster(P(20, 50), P(32, 42), alphaBitmap_);
  doc.AddRaster(P(0, 4), P(6, 0), bitmap_);
  std::int32_t result = 0;
  std::string objects = ObjectText(SaveToText(doc.get(), &result));
  ASSERT_EQ(result, SUCCESS);
  struct Expected {
    std::string name, x, y, width, height;
    const ImagingKernel::BitmapRecord* bitmap;
  };
  const Expected expected[] = {{"Image001", "10", "10", "6", "4", &bitmap_},
                               {"Image002", "20", "50", "12", "8", &alphaBitmap_},
                               {"Image003", "0", "96", "6", "4", &bitmap_}};
  std::string rest = objects.substr(objects.find("\r\n") + 2);  // past the line
  // Each pass matches one image at the front of `rest` and cuts it off, so order matters and stray
  // text between images fails the next head.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const std::string head = "\t<defs>\r\n\t\t<image id=\"" + e.name + "\" width=\"" + e.width +
                             "\" height=\"" + e.height +
                             "\" xlink:href=\"data:image/png;base64,\r\n";
    ASSERT_EQ(rest.substr(0, head.size()), head);
    // The search starts past the head because the head has quotes of its own; the first one after
    // it ends the data.
    const std::size_t end = rest.find('"', head.size());
    ASSERT_NE(end, std::string::npos);
    const std::string base64 = rest.substr(head.size(), end - head.size());
    EXPECT_EQ(base64.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos);
    const std::string tail = "\" />\r\n\t</defs>\r\n\t<svg version=\"1\" x=\"" + e.x + "\" y=\"" +
                             e.y + "\" width=\"" + e.width + "\" height=\"" + e.height +
                             "\" >\r\n\t\t<use xlink:href=\"#" + e.name +
                             "\" />\r\n\r\n\t</svg>\r\n";
    ASSERT_EQ(rest.substr(end, tail.size()), tail);
    ExpectSameImage(DecodeBase64(base64), *e.bitmap);
    rest = rest.substr(end + tail.size());
  }
  EXPECT_EQ(rest, "");
}

// Temporary files go to $TMPDIR; each test gets its own so it can see what was made there.
class SeparateFiles : public Rasters {
 protected:
  // With no `save` the record made for this document is used; a test passes its own to change an
  // option or replace a service.
  std::int32_t Save(TestDocument& doc, const fs::path& path, SaveRecord* save = nullptr) {
    SaveRecord host = HostSaveRecord(doc.get());
    return svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 0, save ? save : &host);
  }
  // A missing folder gives an empty list instead of an exception. The order of directory entries
  // is unspecified, so callers expecting several files must sort.
  std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
      for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return files;
  }
  // Must stay above `tmp_`, whose initialiser reads this path; it is also destroyed after `tmp_`.
  svgtest::TempDir dir_;
  ScopedTmpDir tmp_{dir_.path() / "tmp"};
};

TEST_F(SeparateFiles, ImageGoesIntoAFolderBesideTheFile) {
  TestDocument doc;
  doc.AddLine(P(0, 0), P(100, 100));
  doc.AddRaster(P(10, 90), P(16, 86), alphaBitmap_);
  auto path = dir_.path() / "drawing.svg";
  ASSERT_EQ(Save(doc, path), SUCCESS);

  std::vector<fs::path> copies = FilesIn(dir_.path() / "drawing");
  ASSERT_EQ(copies.size(), 1u);
  std::vector<fs::path> temporaries = FilesIn(dir_.path() / "tmp");
  ASSERT_EQ(temporaries.size(), 1u);  // left where it is
  // The name is not known beforehand, so it is taken from disk; the copy must share it with the
  // temporary file, whose full path the SVG keeps in its desc element.
  const std::string name = copies[0].filename().string();
  EXPECT_EQ(name, temporaries[0].filename().string());
  std::string png = svgtest::ReadWholeFile(copies[0]);
  // The alpha channel survives in the file.
  ExpectSameImage(std::vector<std::uint8_t>(png.begin(), png.end()), alphaBitmap_);

  std::string objects = ObjectText(svgtest::ReadWholeFile(path));
  std::string element = objects.substr(objects.find("\r\n") + 2);
  EXPECT_EQ(element, "\t<image x=\"10\" y=\"10\" width=\"6\" height=\"4\" xlink:href=\"./drawing/" +
                         name + "\" >\r\n\t\t<desc>\r\n" + temporaries[0].string() +
                         "\r\n\t\t</desc>\r\n\r\n\t</image>\r\n");
}

TEST_F(SeparateFiles, NameWithoutAnExtensionGetsItsOwnFolderName) {
  TestDocument doc;
  doc.AddRaster(P(0, 4), P(6, 0), bitmap_);
  auto path = dir_.path() / "drawing";
  // The SVG itself takes the name `drawing`, so the folder needs another one and gets `_files`
  // added.
  ASSERT_EQ(Save(doc, path), SUCCESS);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(FilesIn(dir_.path() / "drawing_files").size(), 1u);
  EXPECT_NE(svgtest::ReadWholeFile(path).find("xlink:href=\"./drawing_files/svg"),
            std::string::npos);
}

TEST_F(SeparateFiles, FolderThatCannotBeMadeSkipsTheImage) {
  TestDocument doc;
  doc.AddLine(P(0, 0), P(10, 10));
  doc.AddRaster(P(0, 4), P(6, 0), bitmap_);
  // A plain file already holds the folder's name, so the folder cannot be created; the save still
  // succeeds and only the image is lost.
  dir_.Write("drawing", "a file where the folder would go");
  auto path = dir_.path() / "drawing.svg";
  ASSERT_EQ(Save(doc, path), SUCCESS);
  std::string objects = ObjectText(svgtest::ReadWholeFile(path));
  EXPECT_EQ(objects.find("<image"), std::string::npos);
  EXPECT_NE(objects.find("<line"), std::string::npos);
}

// With kOptionNamedImages the images are named after the file and go straight into the folder
// beside it: saving again replaces them, and nothing is made in the temporary folder.
TEST_F(SeparateFiles, NamedImagesAreReplacedOnEverySave) {
  TestDocument doc;
  // No line fixes the frame here, so the rasters do: they reach from y = 0 to y = 90, which puts
  // their tops at 90 - 90 = 0 and 90 - 4 = 86.
  doc.AddRaster(P(10, 90), P(16, 86), alphaBitmap_);
  doc.AddRaster(P(0, 4), P(6, 0), bitmap_);
  SaveRecord save = HostSaveRecord(doc.get());
  save.options.flags = kOptionNamedImages;
  const auto path = dir_.path() / "drawing.svg";
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Save(doc, path, &save), SUCCESS);
    std::vector<fs::path> images = FilesIn(dir_.path() / "drawing");
    std::sort(images.begin(), images.end());
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].filename(), "drawing-1.png");
    EXPECT_EQ(images[1].filename(), "drawing-2.png");
    const std::string first = svgtest::ReadWholeFile(images[0]);
    ExpectSameImage(std::vector<std::uint8_t>(first.begin(), first.end()), alphaBitmap_);
    EXPECT_TRUE(FilesIn(dir_.path() / "tmp").empty());
  }
  const std::string objects = ObjectText(svgtest::ReadWholeFile(path));
  EXPECT_EQ(objects,
            "\t<image x=\"10\" y=\"0\" width=\"6\" height=\"4\" "
            "xlink:href=\"./drawing/drawing-1.png\" >\r\n\r\n\t</image>\r\n"
            "\t<image x=\"0\" y=\"86\" width=\"6\" height=\"4\" "
            "xlink:href=\"./drawing/drawing-2.png\" >\r\n\r\n\t</image>\r\n");
}

std::int32_t FLT_CALL FailingFileService(const char16_t*, ImagingKernel::BitmapRecord*,
                                         std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  // A distinctive result, so the test can tell that the save passes on the service's own value.
  return -43;
}

// Unlike a folder that cannot be made, a failing service stops the save: no object text is written
// and no image folder appears.
TEST_F(SeparateFiles, FailedServiceEndsTheSaveWithItsResult) {
  TestDocument doc;
  doc.AddRaster(P(0, 4), P(6, 0), bitmap_);
  SaveRecord save = HostSaveRecord(doc.get());
  save.saveImageToFile = FailingFileService;
  auto path = dir_.path() / "drawing.svg";
  EXPECT_EQ(Save(doc, path, &save), -43);
  EXPECT_EQ(ObjectText(svgtest::ReadWholeFile(path)), "");
  EXPECT_FALSE(fs::exists(dir_.path() / "drawing"));
}

}  // namespace
