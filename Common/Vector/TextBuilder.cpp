#include "Vector/TextBuilder.h"

// Text objects are not built yet: a text element adds nothing.
std::int32_t BuildText(BuildContext* /*ctx*/, std::int32_t /*textIndex*/, ParseContext* /*parse*/,
                       VectorKernel::ObjectRef* /*out*/) {
  return SUCCESS;
}
