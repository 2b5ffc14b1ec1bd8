/*
 * Builds vector documents through the kernel, saves them as SVG and cuts the saved text into
 * pieces that tests can compare. Shape helpers fill a description and pass it through Add to
 * AddRaw, the one place that hands objects to the kernel. SaveToText writes a document to disk and
 * reads it back, and its text can then go to ObjectText and SplitLines. Kernel failures while
 * building are reported as non-fatal expectations, so a test runs on after one.
 */
#include "WriterFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImageServices.h"

namespace writertest {

TestDocument::TestDocument() { EXPECT_EQ(VectorKernel::InitDocument(&document_), SUCCESS); }

TestDocument::~TestDocument() { IgnoreCleanupResult(VectorKernel::FreeDocument(&document_)); }

VectorKernel::ObjectRef TestDocument::AddRaw(std::int32_t kind, void* desc, std::size_t size,
                                             std::int32_t attributes) {
  auto* header = static_cast<VectorKernel::ObjectHeader*>(desc);
  // The header fields are set after this call, so AddObject sees the size, kind and attributes
  // given here.
  EXPECT_EQ(VectorKernel::InitObjectData(desc), SUCCESS);
  header->size = static_cast<std::int32_t>(size);
  header->kind = kind;
  header->attributes = attributes;
  VectorKernel::ObjectRef ref{};
  EXPECT_EQ(VectorKernel::AddObject(&document_, nullptr, kind, desc, &ref), SUCCESS)
      << "kind " << kind;
  return ref;
}

VectorKernel::ObjectRef TestDocument::AddLine(Point a, Point b, VectorKernel::Pen pen,
                                              std::int32_t attributes) {
  VectorKernel::LineDesc line{};
  line.first = a;
  line.second = b;
  line.pen = pen;
  return Add(VectorKernel::kKindLine, line, attributes);
}

VectorKernel::ObjectRef TestDocument::AddRaster(Point topLeft, Point bottomRight,
                                                const ImagingKernel::BitmapRecord& bitmap) {
  VectorKernel::RasterDesc raster{};
  raster.first = topLeft;
  raster.second = bottomRight;
  raster.bitmapBlockSize = VectorKernel::kRasterBitmapBlockSize;
  raster.bitmap = bitmap;
  // Only a 32-bit bitmap gets the alpha attribute; a 24-bit one is added with 0.
  return Add(VectorKernel::kKindRaster, raster,
             bitmap.bitsPerPixel == 32 ? VectorKernel::kAttrAlphaRaster : 0);
}

SaveRecord HostSaveRecord(VectorKernel::Document* document) {
  SaveRecord save{};
  save.saveKind = 1;
  save.format = svg::kFormatEmbeddedImages;
  save.document = document;
  save.saveImageToMemory = HostServices::SaveImageToMemory;
  save.saveImageToFile = HostServices::SaveImageToFile;
  return save;
}

std::string SaveToText(VectorKernel::Document* document, std::int32_t* result,
                       std::int32_t format) {
  svgtest::TempDir dir;
  auto path = dir.path() / "drawing.svg";
  SaveRecord save = HostSaveRecord(document);
  // A failed save shows up only through `result`; the file is read either way, while `dir` is
  // still in scope.
  std::int32_t saved = svg::SaveSvgFile(document, svgtest::WidePath(path).c_str(), format, &save);
  if (result) *result = saved;
  return svgtest::ReadWholeFile(path);
}

std::string ObjectText(const std::string& file) {
  const std::string start = "\t</defs>\r\n";
  const std::string end = "\r\n</svg>\r\n";
  std::size_t from = file.find(start);
  std::size_t to = file.rfind(end);
  // With no objects, both markers share one CR LF: `to` is then from + 8, less than from + 10, and
  // the result is empty rather than a wrapped length.
  if (from == std::string::npos || to == std::string::npos || to < from + start.size()) return {};
  return file.substr(from + start.size(), to - from - start.size());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The `<=` keeps a trailing empty line: "a\r\n" gives "a" and "", and empty text gives one empty
  // string.
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

ScopedTmpDir::ScopedTmpDir(const std::filesystem::path& folder) {
  const char* previous = std::getenv("TMPDIR");
  hadPrevious_ = previous != nullptr;
  // Copied because setenv may invalidate the pointer from getenv.
  if (previous) previous_ = previous;
  std::filesystem::create_directories(folder);
  setenv("TMPDIR", folder.c_str(), 1);
}

ScopedTmpDir::~ScopedTmpDir() {
  // A variable that was unset is removed again, not left as an empty string.
  if (hadPrevious_) {
    setenv("TMPDIR", previous_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace writertest
