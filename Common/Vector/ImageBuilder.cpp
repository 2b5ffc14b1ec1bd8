#include "Vector/ImageBuilder.h"

// Raster objects are not built yet: an image element adds nothing.
std::int32_t BuildImage(BuildContext* /*ctx*/, std::int32_t /*index*/, ImageRecord* /*image*/,
                        const InfoRecord* /*info*/, const LoadRecord* /*load*/,
                        VectorKernel::ObjectRef* /*out*/) {
  return SUCCESS;
}
