#pragma once
// Image elements become raster objects: the bitmap comes from the host's image services in the
// host records (decoded data references from memory, file references by name).
#include <cstdint>

#include "builder/BuildContext.h"
#include "read/ElementRecords.h"

// Builds the image element at `index` with its record. `info` or `load` (one of them null) holds
// the host's services. SUCCESS, ERROR_NO_MEMORY, or a failure of a host service or the kernel.
[[nodiscard]] std::int32_t BuildImage(BuildContext* ctx, std::int32_t index, ImageRecord* image,
                                      const InfoRecord* info, const LoadRecord* load,
                                      VectorKernel::ObjectRef* out);
