#pragma once
// Image elements under full drawing: the viewport in user units, the bitmap placed in it by
// preserveAspectRatio (a sliced image shows only the part of its bitmap inside the viewport),
// the sampling image-rendering asks for, and SVG drawings shown as images.
//
// An SVG drawing shown as an image is read and built as a document of its own (through the load
// step's ParseContext::buildNestedDrawing), then drawn into a bitmap at the size it is shown at,
// twice over for zooming, and that bitmap becomes the raster: it is placed, clipped, saved and
// drawn as any other image, so the document holds nothing that the raster objects cannot.
#include <cstdint>

#include "base/Tracked.h"
#include "builder/BuildContext.h"
#include "read/ElementRecords.h"
#include "svg/HostRecords.h"

// A rectangle in user units, y down.
struct ImageFrame {
  double x, y, width, height;
};

// How deep SVG drawings may show one another: the host's drawing shows depth 1.
inline constexpr std::int32_t kMaxSvgImageDepth = 4;
// What the SVG images of one load may take in all, so that drawings showing many images of
// drawings that show many images cannot multiply the work and the memory: drawings built, and
// bitmap pixels (4 bytes each) drawn for them.
inline constexpr std::int32_t kMaxSvgImageDrawings = 64;
inline constexpr double kMaxSvgImagePixels = 32.0 * 1024 * 1024;

// The viewport of `image` in user units. False when its width or height is not above 0 (or not
// finite): the image is not drawn.
bool FullImageViewport(BuildContext* ctx, const ImageRecord& image, ImageFrame* out);
// True when the viewport FullImageViewport refused waits only for the picture's own size: the
// image's missing sides (ImageRecord::autoSize) come from it.
bool AwaitsOwnSize(const ImageRecord& image, const ImageFrame& viewport);
// Fills the missing sides of `viewport` from a picture of `width` x `height`: both as they are,
// or one by the picture's aspect from the side that was given.
void CompleteOwnSize(const ImageRecord& image, double width, double height, ImageFrame* viewport);

// Places an image of intrinsic size `width` x `height` in `viewport` by `aspect`: the rectangle
// the whole bitmap covers, and the part of the bitmap that is shown (fractions left, top, right,
// bottom; all zero when it is all shown, as it is unless a slice cuts it).
void PlaceInViewport(const ImageFrame& viewport, const AspectRatioValue& aspect, double width,
                     double height, ImageFrame* placed, double part[4]);

// The raster sampling of the image: nearest pixels for image-rendering optimizeSpeed (and, as
// lenient reading takes them, pixelated and crisp-edges), else smooth.
std::int32_t ImageSampling(const ImageRecord& image);

// The file reference `reference` as the host's folder rules take it: in a drawing shown as an
// image that was read from a file, a relative reference is relative to that file's folder, so
// the folder is put in front. `*out` is left empty when the reference stands as written.
// SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t NestedFileReference(const ParseContext* parse, const char* reference,
                                               svg::TrackedBlock<char>* out);

// True when the image names an SVG drawing: a file name ending in ".svg", or data that reads as
// XML text.
bool NamesSvgDrawing(const ImageRecord& image);

// Draws the SVG drawing the image names into `desc->bitmap` (32 bits per pixel, transparent
// where the drawing draws nothing), at `pixelsPerUnit` bitmap pixels per user unit of its
// placed size, and places it in `viewport`. `*loaded` is false when the drawing cannot be shown;
// a warning names why. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t LoadSvgDrawing(BuildContext* ctx, std::int32_t index,
                                          const ImageRecord& image, const ImageFrame& viewport,
                                          double pixelsPerUnit, VectorKernel::RasterDesc* desc,
                                          ImageFrame* placed, double part[4], bool* loaded);

// Reads the file `reference` (UTF-8) names through the host's readImageFile service, which must
// be set, under the folder policy the host applies: its bytes, locked in `*handle` (the caller
// unlocks and frees it), or null with `*refusal` the code to report (the service's, or
// ERROR_FILE_READ for an empty answer) and `*rc` ERROR_NO_MEMORY when memory ran out.
const char* ReadFileThroughHost(const FilterOptions& options, const char* reference,
                                ImagingKernel::MemoryHandle* handle, std::size_t* size,
                                std::int32_t* refusal, std::int32_t* rc);
