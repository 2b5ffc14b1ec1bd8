/*
 * Builds a failure picture from two pictures and writes it as a PNG. The comparison runs first,
 * because its difference picture sets the panel size. The strip then starts out as solid frame
 * grey and the three pictures are copied over it, so whatever they leave uncovered shows as
 * separator or margin.
 */
#include "PictureStrip.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace svgtest {
namespace {

using pixelmatch::Picture;

Picture FramedCanvas(std::int32_t width, std::int32_t height) {
  Picture canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
                    kStripFrameGrey);
  return canvas;
}

// Copies `panel` into `strip` with its top left corner at column `left`.
void Place(const Picture& panel, std::int32_t left, Picture* strip) {
  // Rows are packed, 3 bytes per pixel. Nothing is clipped here, so the panel must fit into the
  // strip at `left`.
  const auto rowBytes = static_cast<std::size_t>(panel.width) * 3;
  for (std::int32_t y = 0; y < panel.height; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * rowBytes;
    const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(strip->width) +
                            static_cast<std::size_t>(left)) *
                           3;
    std::memcpy(strip->rgb.data() + to, panel.rgb.data() + from, rowBytes);
  }
}

}  // namespace

Picture PictureStrip(const Picture& expected, const Picture& actual) {
  Picture difference;
  pixelmatch::Compare(actual, expected, &difference);
  const std::int32_t panelWidth = difference.width;
  // Panels 10 wide give a strip of 3 * 10 + 2 * 4 = 38 columns, with panels starting at 0, 14 and
  // 28. Two pictures without rows still give a strip one row high.
  Picture strip =
      FramedCanvas(3 * panelWidth + 2 * kStripSeparatorWidth, std::max(difference.height, 1));
  const std::int32_t step = panelWidth + kStripSeparatorWidth;
  Place(expected, 0, &strip);
  Place(actual, step, &strip);
  Place(difference, 2 * step, &strip);
  return strip;
}

bool WritePictureStrip(const std::filesystem::path& file, const Picture& expected,
                       const Picture& actual, std::string* error) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // A bare file name has no folder to create, so `ec` is still clear here.
  if (ec) {
    *error = file.parent_path().string() + ": " + ec.message();
    return false;
  }
  return pixelmatch::WritePng(file, PictureStrip(expected, actual), error);
}

std::filesystem::path TestOutputFolder() {
  return std::filesystem::path(SVG_BINARY_DIR) / "Testing";
}

}  // namespace svgtest
