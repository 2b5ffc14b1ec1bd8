// A saved file opened in headless Chromium: it parses without an error and shows the drawing where
// the document has it. SVG_CHROMIUM names the browser (chromium-check.sh sets it, and the test
// programs' own runs leave these tests out).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ImageFixtures.h"
#include "ImageServices.h"
#include "WriterFixtures.h"

namespace {
using namespace writertest;
namespace fs = std::filesystem;

// Returns the raw status of std::system, which is 0 only when the whole command succeeded: a
// browser that hangs is ended by timeout after 180 seconds and gives a nonzero status. Standard
// output and error both go to out, so a DOM dump and the browser's own messages land in the same
// file.
int RunChromium(const std::string& browser, const std::string& arguments, const fs::path& out) {
  std::ostringstream command;
  // Only the profile and output paths are quoted. The arguments are left open so that the shell
  // splits them into separate options, and a path inside them must therefore hold no blanks.
  command << "timeout 180 " << browser
          << " --headless --no-sandbox --disable-gpu --hide-scrollbars"
             " --force-device-scale-factor=1 --no-first-run --user-data-dir='"
          << (out.parent_path() / "profile").string() << "' " << arguments << " > '" << out.string()
          << "' 2>&1";
  return std::system(command.str().c_str());
}

imagefixtures::Rgba ScreenPixel(const ImagingKernel::BitmapRecord& shot, int x, int y) {
  return imagefixtures::PixelAt(shot, x, y);
}

// The tolerance is strict on each channel: an expected 200 accepts 161 to 239. That still keeps
// red, green, blue and white apart, since they differ by 200 or more in some channel.
bool Near(imagefixtures::Rgba p, int r, int g, int b) {
  return std::abs(p.r - r) < 40 && std::abs(p.g - g) < 40 && std::abs(p.b - b) < 40;
}

TEST(Chromium, ShowsTheSavedDrawingWhereItBelongs) {
  const char* browser = std::getenv("SVG_CHROMIUM");
  ASSERT_TRUE(browser && *browser) << "SVG_CHROMIUM does not name the browser";
  svgtest::TempDir dir;

  // Output coordinates: the top of the drawing at y 0, the document's x kept.
  TestDocument doc;
  // The extents become 400 by 300, the size of the browser window below, so a screenshot pixel and
  // an output coordinate are the same thing.
  doc.AddLine(P(0, 0), P(400, 300), NoPen());  // fixes the frame
  VectorKernel::RectDesc rect{};
  rect.first = P(20, 280);  // output (20, 20) to (120, 80)
  rect.second = P(120, 220);
  rect.pen = NoPen();
  // The low byte of a colour is red, so 0x0000FF must show as 255, 0, 0.
  rect.brush = MakeBrush(0x0000FF);  // red
  doc.Add(VectorKernel::kKindRectangle, rect);
  VectorKernel::CircleDesc circle{};
  circle.centre = P(250, 150);  // output (250, 150)
  circle.radius = 40;
  circle.pen = MakePen(svgtest::kBlack, 2);
  circle.brush = MakeBrush(0xFF0000);  // blue
  doc.Add(VectorKernel::kKindCircle, circle);
  ImagingKernel::BitmapRecord green{};
  imagefixtures::FillBitmap(&green, 8, 8, 24, [](int, int) {
    return imagefixtures::Rgba{0, 200, 0, 255};
  });
  doc.AddRaster(P(300, 80), P(360, 20), green);  // output (300, 220) to (360, 280)
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&green));

  auto svgFile = dir.path() / "drawing.svg";
  SaveRecord save = HostSaveRecord(doc.get());
  ASSERT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(svgFile).c_str(), 289, &save), SUCCESS);

  // The document as the browser parsed it: an XML error shows as a parsererror element.
  auto dom = dir.path() / "dom.txt";
  ASSERT_EQ(RunChromium(browser, "--dump-dom file://" + svgFile.string(), dom), 0);
  std::string parsed = svgtest::ReadWholeFile(dom);
  EXPECT_EQ(parsed.find("parsererror"), std::string::npos) << parsed.substr(0, 2000);
  // An empty dump has no parsererror either, so the root element has to be found as well.
  EXPECT_NE(parsed.find("<svg"), std::string::npos) << parsed.substr(0, 2000);

  auto shot = dir.path() / "shot.png";
  auto log = dir.path() / "shot.txt";
  ASSERT_EQ(RunChromium(browser,
                        "--window-size=400,300 --screenshot=" + shot.string() + " file://" +
                            svgFile.string(),
                        log),
            0)
      << svgtest::ReadWholeFile(log);
  std::string png = svgtest::ReadWholeFile(shot);
  ImagingKernel::BitmapRecord screen{};
  ASSERT_EQ(
      HostServices::LoadImageFromMemory(png.data(), &screen, 168, 0, 1,
                                        static_cast<std::int32_t>(png.size()), nullptr, nullptr),
      SUCCESS);
  struct Probe {
    const char* what;
    int x, y, r, g, b;
  };
  // The first three points are the centres of their shapes, for example (20 + 120) / 2 = 70 and
  // (20 + 80) / 2 = 50 for the rectangle. If y were not turned over, the rectangle would cover y
  // 220 to 280 and the first probe would find white.
  const Probe probes[] = {{"rectangle", 70, 50, 255, 0, 0},
                          {"circle", 250, 150, 0, 0, 255},
                          {"image", 330, 250, 0, 200, 0},
                          {"background", 200, 20, 255, 255, 255},
                          {"background below the rectangle", 70, 120, 255, 255, 255}};
  for (const Probe& p : probes) {
    imagefixtures::Rgba pixel = ScreenPixel(screen, p.x, p.y);
    EXPECT_TRUE(Near(pixel, p.r, p.g, p.b))
        << p.what << " at " << p.x << "," << p.y << ": " << int{pixel.r} << "," << int{pixel.g}
        << "," << int{pixel.b};
  }
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&screen));
}

}  // namespace
