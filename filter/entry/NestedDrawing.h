#pragma once
// SVG drawings shown as images: the load step reads them as it reads the host's drawing, so the
// builder, which cannot read files itself, reaches it through ParseContext::buildNestedDrawing.
#include <cstddef>
#include <cstdint>

#include "VectorKernel.h"
#include "read/ParseContext.h"

// A NestedDrawingBuilder. The drawing is read with the options of the host records, as
// leniently; what its reading reports reaches the host as warnings of the drawing that shows
// it, and the image that shows it says when it cannot be shown.
[[nodiscard]] std::int32_t BuildNestedDrawing(const char* bytes, std::size_t size,
                                              VectorKernel::Document* document,
                                              const ParseContext* outer, const SvgImageChain* chain,
                                              const InfoRecord* info, const LoadRecord* load);
