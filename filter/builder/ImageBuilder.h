#pragma once
// Image elements become raster objects: the bitmap comes from the host's image services in the
// host records (decoded data references from memory, file references by name).
#include <cstdint>

#include "builder/BuildContext.h"
#include "builder/FullImages.h"
#include "read/ElementRecords.h"

// Builds the image element at `index` with its record. `info` or `load` (one of them null) holds
// the host's services. SUCCESS, ERROR_NO_MEMORY, or a failure of a host service or the kernel.
[[nodiscard]] std::int32_t BuildImage(BuildContext* ctx, std::int32_t index, ImageRecord* image,
                                      const InfoRecord* info, const LoadRecord* load,
                                      VectorKernel::ObjectRef* out);

// Full drawing, for images that are no element of their own (feImage): the picture `image`
// names (a file under the host's folder policy, embedded data, or an SVG drawing) placed in its
// viewport by preserveAspectRatio, into `desc` (its corners and bitmap, which the caller frees)
// and the part of the bitmap shown. *loaded is false when it shows nothing. SUCCESS or
// ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t LoadFullImage(BuildContext* ctx, std::int32_t index,
                                         const ImageRecord& image, VectorKernel::RasterDesc* desc,
                                         double part[4], bool* loaded);

// Full drawing: the viewport of an image of its own size (a missing or auto width or height),
// completed from its bitmap's size as the build completes it, before the image is built (for
// transform-box). The bitmap is read for this and let go: the build reads it again. False for an
// image of a given size, an SVG drawing, or a picture that cannot be had.
bool MeasureOwnSizeImage(BuildContext* ctx, const ImageRecord& image, ImageFrame* viewport);
