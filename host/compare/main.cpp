// pngcompare A.png B.png [--tolerance N] [--diff OUT.png]
// Prints the share of matching pixels (0 to 1) after both pictures are composited on white; a
// size mismatch prints 0 and says so. Exit status 0, or 2 on bad usage or unreadable files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PngCompare.h"

int main(int argc, char** argv) {
  std::string files[2];
  int fileCount = 0;
  int tolerance = pngcompare::kDefaultTolerance;
  std::string diff;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--tolerance" && i + 1 < argc) {
      tolerance = std::atoi(argv[++i]);
    } else if (a == "--diff" && i + 1 < argc) {
      diff = argv[++i];
    } else if (fileCount < 2 && !a.empty() && a[0] != '-') {
      files[fileCount++] = a;
    } else {
      fileCount = 3;
      break;
    }
  }
  if (fileCount != 2) {
    std::fprintf(stderr, "usage: pngcompare A.png B.png [--tolerance N] [--diff OUT.png]\n");
    return 2;
  }
  pngcompare::Picture a, b;
  std::string error;
  if (!pngcompare::ReadPicture(files[0], &a, &error) ||
      !pngcompare::ReadPicture(files[1], &b, &error)) {
    std::fprintf(stderr, "pngcompare: %s\n", error.c_str());
    return 2;
  }
  const pngcompare::Comparison c = pngcompare::Compare(a, b, tolerance);
  if (!c.sameSize) {
    std::printf("0 size %dx%d against %dx%d\n", a.width, a.height, b.width, b.height);
    return 0;
  }
  std::printf("%.4f\n", c.share);
  if (!diff.empty() &&
      !pngcompare::WritePicture(diff, pngcompare::DifferencePicture(a, b, tolerance), &error)) {
    std::fprintf(stderr, "pngcompare: %s\n", error.c_str());
    return 2;
  }
  return 0;
}
