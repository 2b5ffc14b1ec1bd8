#pragma once
// Vector documents built through the kernel's API, and saving them to text, for the writer's
// tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "VectorKernel.h"
#include "VectorSupport.h"
#include "writer/Save.h"

namespace writertest {

using svgtest::Gradient;
using svgtest::Hollow;
using svgtest::MakeBrush;
using svgtest::MakePen;
using svgtest::NoPen;
using svgtest::P;
using VectorKernel::Point;

// A document initialised by the kernel and freed at the end of the test.
class TestDocument {
 public:
  TestDocument();
  ~TestDocument();
  TestDocument(const TestDocument&) = delete;
  TestDocument& operator=(const TestDocument&) = delete;
  VectorKernel::Document* get() { return &document_; }

  // Adds a description whose header is set from its type's size and `kind`.
  template <class Desc>
  VectorKernel::ObjectRef Add(std::int32_t kind, Desc desc, std::int32_t attributes = 0) {
    return AddRaw(kind, &desc, sizeof desc, attributes);
  }
  VectorKernel::ObjectRef AddRaw(std::int32_t kind, void* desc, std::size_t size,
                                 std::int32_t attributes);
  VectorKernel::ObjectRef AddLine(Point a, Point b, VectorKernel::Pen pen = MakePen(),
                                  std::int32_t attributes = 0);
  VectorKernel::ObjectRef AddRaster(Point topLeft, Point bottomRight,
                                    const ImagingKernel::BitmapRecord& bitmap);

 private:
  VectorKernel::Document document_{};
};

// A save record with the host's image services.
SaveRecord HostSaveRecord(VectorKernel::Document* document);

// Saves into a fresh folder and returns the file's text; `result` gets the save's result.
std::string SaveToText(VectorKernel::Document* document, std::int32_t* result = nullptr,
                       std::int32_t format = svg::kFormatEmbeddedImages);
// The object elements of a saved file: the text between the end of the pattern definitions and
// the root's end tag.
std::string ObjectText(const std::string& file);

std::vector<std::string> SplitLines(const std::string& text);  // at CR LF

// Points $TMPDIR (where separate-file saves put their temporary images) at a folder for the
// life of the object.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::filesystem::path& folder);
  ~ScopedTmpDir();
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace writertest
