#pragma once
// Saving a vector document as an SVG file: the save driver, the context handed to the object
// callback, and the mapping from document coordinates to output pixels.
#include <cstdint>

#include "VectorKernel.h"
#include "svg/Diagnostics.h"
#include "svg/HostRecords.h"
#include "writer/SVGWriter.h"

namespace svg {

// The save format code that embeds images in the file; any other stores them beside it.
inline constexpr std::int32_t kFormatEmbeddedImages = 289;
// The host's format code for PNG, which both raster-save services are asked for.
inline constexpr std::int32_t kImageFormatPng = 75;
// The larger side of the drawing in output pixels is scaled down to this.
inline constexpr double kMaxOutputExtent = 870;

// Opacity groups open at once at most while a file is written (the kernel's own limit).
inline constexpr std::int32_t kMaxOpenOpacityGroups = 64;
inline constexpr std::size_t kGradientIdChars = 24;
// Patterns inside the tiles of patterns are written this deep at most, as the kernel draws them.
inline constexpr std::int32_t kMaxSavedPatternDepth = 8;

struct SaveContext {
  OutputPoint min;  // corners of the document's bounding box, in output pixels
  OutputPoint max;
  double scale;  // applied to every output length, at most 1
  SVGWriter* writer;
  std::int32_t format;
  std::int32_t imageCount;  // embedded images written so far
  SaveRecord* saveRecord;
  VectorKernel::Document* document;
  std::int32_t unitCode;  // the document's unit, for ToPixels
  // The save's warnings (objects the file cannot hold, left out); null: none are reported.
  DiagnosticSink* sink;

  // Extension data of full drawing (Extensions.cpp).
  const VectorKernel::ObjectExtension* extension;  // of the object being written, or null
  VectorKernel::ObjectRef object;                  // the object being written
  char fillGradient[kGradientIdChars];             // id of a paint written for its fill, or empty
  char strokeGradient[kGradientIdChars];
  std::int32_t gradientCount;                      // gradients written so far
  std::int32_t openGroups[kMaxOpenOpacityGroups];  // opacity groups open as g elements
  std::int32_t openGroupCount;
  bool ownOpacityOpen;  // a g element holds the object's own opacity
  // An object whose pen space is uneven is written in that space, inside a g element whose
  // transform maps it to output coordinates: TransformPoint then applies this inverse.
  bool elementSpaced;
  double elementSpace[4];
  double elementInverse[4];
  // Pattern paints: patterns written so far; the tiles whose content is being written, to refuse
  // recursion; whether a tile's content was left out (recursion, depth) while the innermost of
  // them was written; and per tile (id - 1) the pattern whose content later ones can use (0:
  // none), owning, `tileCapacity` entries.
  std::int32_t patternCount;
  std::int32_t tileStack[kMaxSavedPatternDepth];
  std::int32_t tileDepth;
  bool tileContentCut;
  std::int32_t* tileContent;
  std::int32_t tileCapacity;
  // While a tile's object is written: the ids of the patterns written for its fill and stroke
  // before the tile's content began, or null.
  const char (*presetPaints)[kGradientIdChars];
  bool clipOpen;        // a g element holds the object's clip group
  bool paintOrderOpen;  // a g element holds the object's paint order (writer/Compositing.h)
};

// The checks of the save entry point: SUCCESS, ERROR_FILE_FORMAT when the save kind is not 1,
// ERROR_INV_PARAMETER without a record or a document.
[[nodiscard]] std::int32_t CheckSaveRecord(const SaveRecord* save);

// Writes `document` to `fileName` (a name without a folder goes into the current directory).
// Returns the enumeration's result once the file is written, or the failure that kept it from
// being written; on any such failure a previous file of that name is left as it was.
[[nodiscard]] std::int32_t SaveSvgFile(VectorKernel::Document* document, const char16_t* fileName,
                                       std::int32_t format, SaveRecord* save);

// The full path a save writes to; ERROR_FILE_OPEN when it does not fit kWriterPathChars.
[[nodiscard]] std::int32_t MakeFullPath(const char16_t* fileName,
                                        char16_t (&fullPath)[kWriterPathChars]);

// Converts a point from the document's unit to output pixels, in place.
void ToPixels(VectorKernel::Point* point, std::int32_t unitCode);
// A document point in output coordinates: pixels, shifted right when the drawing reaches left of
// 0, y turned down from the top of the drawing, scaled; tiny values become 0.
OutputPoint TransformPoint(const VectorKernel::Point& point, const SaveContext& context);
// The same for `count` points.
void TransformPoints(const VectorKernel::Point* points, std::size_t count, OutputPoint* out,
                     const SaveContext& context);

// Conversions of the kernel's pen, brush and font into writer settings.
// The pen style's cap and join as the writer's kLineCap* and kLineJoin*; `otherwise` for the
// round ones, which a plain pen leaves to the reader's default and an extended one writes.
std::int32_t LineCapOf(std::int32_t penStyle, std::int32_t otherwise);
std::int32_t LineJoinOf(std::int32_t penStyle, std::int32_t otherwise);
StrokeSettings PenToStroke(const VectorKernel::Pen& pen, double scale);
FillSettings BrushToFill(const VectorKernel::Brush& brush);
FontSettings FontToSettings(const VectorKernel::FontRecord& font);

// The enumeration callback: writes one object. Objects the document does not draw are skipped.
[[nodiscard]] std::int32_t WriteObject(VectorKernel::Document* document,
                                       const VectorKernel::EnumDescriptor* object,
                                       SaveContext* context);

// A path element of the points (kPoint* types), without fill or stroke: an outline in a clipPath.
[[nodiscard]] std::int32_t WriteOutlinePath(const VectorKernel::Point* points,
                                            const std::uint8_t* types, std::int32_t count,
                                            SaveContext* context);

// Full drawing (Extensions.cpp).
// The root element: with the document's page when it has one, else the plain root.
std::int32_t WriteRoot(SaveContext* context);
// The document's clip groups as clipPath elements "clip<id>" in output coordinates, each inside
// the one its parent makes. SUCCESS or ERROR_NO_MEMORY.
std::int32_t WriteClipGroups(SaveContext* context);
// The document's masks as mask elements "mask<id>": the region as a rectangle in output
// coordinates, the tile's objects inside a g that maps them. SUCCESS or ERROR_NO_MEMORY.
std::int32_t WriteMasks(SaveContext* context);
// Before an object: closes and opens the g elements of opacity groups, writes the gradients of
// its extension (or none) and opens a g element for its own opacity. SUCCESS or ERROR_NO_MEMORY.
std::int32_t BeginObjectExtension(const VectorKernel::ObjectExtension* extension,
                                  SaveContext* context);
// After the object: closes the g element of its own opacity.
void EndObjectExtension(SaveContext* context);
// True when the extension's pen space is not a similarity, so that a stroke written without a
// transform could not keep its shape.
bool NeedsElementSpace(const VectorKernel::ObjectExtension* extension);
// True when the object draws laid-out text pieces (kExtensionTextPieces) instead of its records.
bool HoldsTextPieces(const VectorKernel::ObjectExtension* extension);
// Writes the text pieces of such an object as text elements, with the object's paints.
std::int32_t WriteTextPieces(const VectorKernel::ObjectExtension& extension,
                             const VectorKernel::Pen& pen, const VectorKernel::Brush& brush,
                             SaveContext* context);
// Maps what is written next into the object's pen space (NeedsElementSpace): before its
// gradients are written; OpenElementSpace then writes the g element that maps it back, and
// EndElementSpace closes that.
void BeginElementSpace(const VectorKernel::ObjectExtension& extension, SaveContext* context);
void OpenElementSpace(SaveContext* context);
void EndElementSpace(SaveContext* context);
// At the end of the drawing: closes every g element still open.
void CloseOpacityGroups(SaveContext* context);
// After the drawing: releases what writing pattern paints kept.
void EndPatterns(SaveContext* context);
// The pen and brush of the object being written, with its extension where it has one.
StrokeSettings ObjectStroke(const VectorKernel::Pen& pen, const SaveContext& context);
FillSettings ObjectFill(const VectorKernel::Brush& brush, const SaveContext& context);

// Writes object `objectId` of a pattern tile, hidden or not (clip paths, group instances and
// objects without an outline write nothing). SUCCESS, ERROR_NO_MEMORY, or the kernel's failure.
[[nodiscard]] std::int32_t WriteTileObject(VectorKernel::Document* document, std::int32_t objectId,
                                           SaveContext* context);

// Raster objects (kind 15), embedded or in a folder beside the file.
[[nodiscard]] std::int32_t WriteRaster(const VectorKernel::RasterDesc& raster,
                                       SaveContext* context);

}  // namespace svg
