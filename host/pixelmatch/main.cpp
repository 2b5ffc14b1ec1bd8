// pixel-match: compares two PNG renderings of one drawing and prints one line,
//   match=0.987654 pixels=307200 differing=3790 width=640 height=480
// where match is the share of pixels whose largest channel difference is at most 32 after both
// pictures are composited on white. --diff OUT.png also writes the difference picture.
// Exit status: 0 compared, 1 a picture could not be read or written, 2 bad usage.
#include <iostream>
#include <string>
#include <vector>

#include "PixelMatch.h"

namespace {

const char* const kUsage = "usage: pixel-match A.png B.png [--diff OUT.png]\n";

struct Arguments {
  std::vector<std::string> pictures;
  std::string difference;
};

bool ParseArguments(int argc, char** argv, Arguments* a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--diff" && i + 1 < argc && a->difference.empty()) {
      a->difference = argv[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      a->pictures.push_back(arg);
    } else {
      return false;
    }
  }
  return a->pictures.size() == 2;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, &args)) {
    std::cerr << kUsage;
    return 2;
  }
  pixelmatch::Picture a, b, difference;
  std::string error;
  if (!pixelmatch::ReadPng(args.pictures[0], &a, &error) ||
      !pixelmatch::ReadPng(args.pictures[1], &b, &error)) {
    std::cerr << "pixel-match: " << error << "\n";
    return 1;
  }
  const bool drawDifference = !args.difference.empty();
  const pixelmatch::Comparison c =
      pixelmatch::Compare(a, b, drawDifference ? &difference : nullptr);
  if (drawDifference && !pixelmatch::WritePng(args.difference, difference, &error)) {
    std::cerr << "pixel-match: " << error << "\n";
    return 1;
  }
  std::cout << pixelmatch::ReportLine(c) << "\n";
  return 0;
}
