#pragma once
// Text elements: the flattened content of a text element is cut into runs (the text's own, its
// tspans' and its trefs'), each run resolved with its owner's properties and made into text
// objects that advance a pen position from run to run.
#include <cstdint>

#include "builder/BuildContext.h"

// Builds the text element at `textIndex`. Every add writes its object into `out`, so afterwards it
// names the last text object made (or stays empty); the driver applies the element's transforms
// and link to that object alone. SUCCESS or the first failure.
[[nodiscard]] std::int32_t BuildText(BuildContext* ctx, std::int32_t textIndex, ParseContext* parse,
                                     VectorKernel::ObjectRef* out);
