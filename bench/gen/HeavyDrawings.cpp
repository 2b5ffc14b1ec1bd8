// Writes the four heavy drawings of the drawing benchmarks into a folder, so that whole-process
// timings with svgfilter and with other renderers run on the same files:
//   heavy_drawings OUT_FOLDER  ->  shapes.svg curves.svg texts.svg gradients.svg
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "HeavyCounts.h"
#include "SvgGenerator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct Drawing {
    const char* name;
    std::string text;
  };
  const Drawing drawings[] = {
      {"shapes.svg", svgbench::GenerateHeavyShapes(svgbench::kHeavyShapes)},
      {"curves.svg", svgbench::GenerateTranslucentCurves(svgbench::kTranslucentCurves)},
      {"texts.svg", svgbench::GenerateShortTexts(svgbench::kShortTexts)},
      {"gradients.svg", svgbench::GenerateGradientRects(svgbench::kGradientRects)},
  };
  for (const Drawing& drawing : drawings) {
    const std::filesystem::path path = folder / drawing.name;
    std::ofstream out(path, std::ios::binary);
    out << drawing.text;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
    std::printf("%s  %zu bytes\n", path.string().c_str(), drawing.text.size());
  }
  return 0;
}
