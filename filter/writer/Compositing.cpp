// Compositing and paint order in saved files (see Compositing.h).
#include "writer/Compositing.h"

#include <cmath>
#include <iterator>

#include "Filters.h"
#include "writer/Save.h"

namespace svg {

// Groups composite in feBlend's modes, so their names are the filter's.
static_assert(std::size(VectorKernel::kBlendNames) == VectorKernel::kBlendModeCount);

GroupCompositing CompositingOf(VectorKernel::Document* document, std::int32_t group) {
  GroupCompositing compositing;
  // The range check keeps blend a valid index into kBlendNames for WriteCompositingStyle. A failed
  // call or an unknown mode drops the isolated flag too, since a fresh default is returned.
  if (VectorKernel::GetOpacityGroupCompositing(document, group, &compositing.blend,
                                               &compositing.isolated) != SUCCESS ||
      compositing.blend < 0 || compositing.blend >= VectorKernel::kBlendModeCount)
    return GroupCompositing{};
  return compositing;
}

void WriteCompositingStyle(SVGWriter& writer, const GroupCompositing& compositing) {
  if (!compositing.Given()) return;
  writer.WriteAttributeName("style");
  writer.Append("\"");
  // With both set the value reads, for example, "mix-blend-mode:multiply;isolation:isolate"; the
  // semicolon is written only between the two.
  if (compositing.blend != VectorKernel::kBlendNormal) {
    writer.Append("mix-blend-mode:");
    writer.Append(VectorKernel::kBlendNames[compositing.blend]);
    if (compositing.isolated) writer.Append(";");
  }
  if (compositing.isolated) writer.Append("isolation:isolate");
  writer.Append("\" ");
}

void BeginPaintOrder(const VectorKernel::ObjectExtension* extension, SaveContext* context) {
  // Cleared before the early return, so that EndPaintOrder writes no end tag for an object that
  // opened no g.
  context->paintOrderOpen = false;
  if (!extension || extension->paintOrder != VectorKernel::kPaintOrderStrokeFirst) return;
  SVGWriter& writer = *context->writer;
  writer.WriteStartTag("g");
  writer.WriteAttributeName("style");
  writer.WriteQuotedText("paint-order:stroke");
  writer.WriteCloseStart();
  context->paintOrderOpen = true;
}

void EndPaintOrder(SaveContext* context) {
  if (context->paintOrderOpen) context->writer->WriteEndTag("g");
  context->paintOrderOpen = false;
}

double NonScalingLengthScale(const SaveContext& context, double lengthScale) {
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(context.document, &page) != SUCCESS) return lengthScale;
  const double* m = page.matrix;
  // The page matrix takes document units to pixels; the root of its determinant is the mean scale.
  // Matrix 2, 0, 0, 8 gives 4 pixels per unit, so a lengthScale of 2 becomes 0.5 per pixel.
  const double pageScale = std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
  // A singular or NaN matrix fails the comparison, which avoids dividing by zero.
  return pageScale > 0 ? lengthScale / pageScale : lengthScale;
}

}  // namespace svg
