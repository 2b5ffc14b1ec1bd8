#pragma once
// Full drawing in saved files: how opacity groups composite (mix-blend-mode, isolation) and the
// order an object's fill and stroke are painted in, as the style properties browsers read, and
// the widths of non-scaling strokes.
#include <cstdint>

#include "VectorKernel.h"
#include "writer/SVGWriter.h"

namespace svg {

struct SaveContext;

struct GroupCompositing {
  std::int32_t blend = VectorKernel::kBlendNormal;
  std::int32_t isolated = 0;
  bool Given() const { return blend != VectorKernel::kBlendNormal || isolated != 0; }
};

// How opacity group `group` composites (normally when the kernel does not know it).
GroupCompositing CompositingOf(VectorKernel::Document* document, std::int32_t group);
// A style attribute with mix-blend-mode and isolation, when they are not the defaults.
void WriteCompositingStyle(SVGWriter& writer, const GroupCompositing& compositing);
// A g element whose style paints the object's stroke before its fill, when its extension asks
// for that; EndPaintOrder closes it.
void BeginPaintOrder(const VectorKernel::ObjectExtension* extension, SaveContext* context);
void EndPaintOrder(SaveContext* context);
// Output length per pixel of the page, for the widths of non-scaling strokes; `lengthScale`
// (output length per document unit) without a page.
double NonScalingLengthScale(const SaveContext& context, double lengthScale);

}  // namespace svg
