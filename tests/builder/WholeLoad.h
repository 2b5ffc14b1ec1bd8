#pragma once
// Whole loads through the entry points for tests: an SVG text becomes a file, fltInfo reads it
// into a vector document that the test inspects object by object through the vector kernel.
#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "VectorKernel.h"
#include "svg/EntryPoints.h"

namespace svgtest {

// Pads a document to the 256 bytes format detection needs.
std::string Padded(const std::string& svg);

// The options of a load with full drawing (and the specified reading).
const FilterOptions* FullDrawingOptions();
// The options of a load read leniently with full drawing, as browsers show a drawing.
const FilterOptions* LenientFullDrawingOptions();

// A document of `body` in an svg root with the SVG and XLink namespaces and the attributes
// `size` (e.g. width="300" height="200").
std::string SvgDocument(const std::string& body, const std::string& size);

// What the kernel holds for one object, copied out.
struct ObjectCopy {
  VectorKernel::EnumDescriptor descriptor{};
  VectorKernel::ObjectInfo info{};
  std::int32_t kind = 0;
  std::int32_t attributes = 0;
  VectorKernel::Pen pen{};
  VectorKernel::Brush brush{};
  std::vector<VectorKernel::Point> points;  // line ends, polyline/polygon/path points
  std::vector<std::uint8_t> types;          // path point types
  VectorKernel::Point first{}, second{};    // rectangle and raster corners
  VectorKernel::Point centre{};
  double radius = 0, rx = 0, ry = 0;
  std::int32_t fillMode = 0;
  VectorKernel::Point position{};  // text position
  std::u16string text, face;       // text content and face name
  double height = 0;               // text height
  std::int32_t rasterWidth = 0, rasterHeight = 0, rasterBits = 0;
  std::uint64_t rasterPixels = 0;  // a hash of the raster's pixel rows
  std::u16string link;             // empty when the object has no link
  std::vector<std::int32_t> clips;
  // Full drawing: the extension copied out (its pointers null) with its arrays beside it.
  bool hasExtension = false;
  VectorKernel::ObjectExtension extension{};
  std::vector<double> dashes;
  bool hasFillGradient = false, hasStrokeGradient = false;
  VectorKernel::GradientPaint fillGradient{}, strokeGradient{};
  std::vector<VectorKernel::GradientStop> fillStops, strokeStops;
  // Laid-out text (kExtensionTextPieces): each piece with its pointer null and its text beside.
  std::vector<VectorKernel::TextPiece> pieces;
  std::vector<std::u16string> pieceTexts;
};

// Every object of `document` in add order, copied out; the enumeration's result in `*result`.
std::vector<ObjectCopy> CopyObjects(VectorKernel::Document* document,
                                    std::int32_t* result = nullptr);

// fltInfo on a document; the InfoData stays alive until destruction. `options` (copied into the
// info record) default to zero, the specified reading.
class LoadedDocument {
 public:
  explicit LoadedDocument(const std::string& svg, bool pad = true,
                          const FilterOptions* options = nullptr);
  ~LoadedDocument();
  LoadedDocument(const LoadedDocument&) = delete;
  LoadedDocument& operator=(const LoadedDocument&) = delete;

  std::int32_t result() const { return result_; }
  const FileInfoBlock& fileInfo() const { return fileInfo_; }
  VectorKernel::Document* document() const;
  // Every object in add order.
  const std::vector<ObjectCopy>& objects() const { return objects_; }
  // The objects the document draws (not hidden, not clip paths, not group instances).
  std::vector<ObjectCopy> Drawn() const;
  std::vector<ObjectCopy> OfKind(std::int32_t kind) const;

 private:
  TempDir dir_;
  InfoRecord info_{};
  FileInfoBlock fileInfo_{};
  InfoDataHolder holder_{};
  ResolutionRecord resolution_{};
  std::int32_t result_ = 0;
  std::vector<ObjectCopy> objects_;
};

}  // namespace svgtest
