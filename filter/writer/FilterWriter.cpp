// Filters in saved files: each filter record of the document as a filter element "filter<id>"
// with its primitives, in the record's own user space (userSpaceOnUse for the region and the
// primitives, so every number is written as the kernel holds it), and the layers of filtered
// opacity groups as g elements that name it (see FilterWriter.h).
#include "writer/FilterWriter.h"

#include <cmath>
#include <cstdio>

#include "Filters.h"
#include "writer/OutputMap.h"

namespace svg {
namespace {

namespace vk = VectorKernel;

// Digits after the point of every filter number: the record's values come back as they were.
constexpr int kFilterDecimals = 8;

// The inverse of `m` into `out`; false when it has none.
bool Invert(const Map& m, Map& out) {
  const double det = Determinant(m);
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
  out = Inverse(m);
  return true;
}

void Number(SVGWriter& w, const char* name, double value) {
  w.WriteAttributeName(name);
  w.WriteQuotedDecimal(value, kFilterDecimals);
}

void Numbers(SVGWriter& w, const char* name, const double* values, std::int32_t count) {
  w.WriteAttributeName(name);
  w.AppendChar('"');
  for (std::int32_t i = 0; i < count; ++i) {
    if (i) w.AppendChar(' ');
    w.AppendDecimal(values[i], kFilterDecimals);
  }
  w.Append("\" ");
}

void Text(SVGWriter& w, const char* name, const char* value) {
  w.WriteAttributeName(name);
  w.WriteQuotedText(value);
}

void Colour(SVGWriter& w, const char* name, std::uint32_t colour) {
  w.WriteAttributeName(name);
  w.WriteColour(colour);
}

// An input as the reader reads it back: a standard input's name, or the slot's result name.
void Input(SVGWriter& w, const char* name, std::int32_t input) {
  if (input == vk::kFilterInPrevious) return;
  char slot[24];
  if (input > 0) {
    std::snprintf(slot, sizeof slot, "r%d", input);
    return Text(w, name, slot);
  }
  const char* standard = vk::FilterStandardInputName(input);
  Text(w, name, standard ? standard : "SourceGraphic");
}

void Flood(SVGWriter& w, const vk::FilterFloodParams& flood) {
  Colour(w, "flood-color", flood.colour);
  Number(w, "flood-opacity", flood.opacity);
}

void Pair(SVGWriter& w, const char* name, double x, double y) {
  const double values[2] = {x, y};
  Numbers(w, name, values, 2);
}

void WriteTransferFunction(SVGWriter& w, const char* element, const vk::FilterTransferFunction& f) {
  w.WriteStartTag(element);
  Text(w, "type", vk::FilterValueName(vk::kTransferNames, f.type, "identity"));
  if (f.tableCount > 0 && f.tableValues) Numbers(w, "tableValues", f.tableValues, f.tableCount);
  Number(w, "slope", f.slope);
  Number(w, "intercept", f.intercept);
  Number(w, "amplitude", f.amplitude);
  Number(w, "exponent", f.exponent);
  Number(w, "offset", f.offset);
  w.WriteCloseEmpty();
}

void WriteLight(SVGWriter& w, const vk::FilterLight& light) {
  if (light.type == vk::kLightDistant) {
    w.WriteStartTag("feDistantLight");
    Number(w, "azimuth", light.azimuth);
    Number(w, "elevation", light.elevation);
    w.WriteCloseEmpty();
    return;
  }
  const bool spot = light.type == vk::kLightSpot;
  w.WriteStartTag(spot ? "feSpotLight" : "fePointLight");
  Number(w, "x", light.x);
  Number(w, "y", light.y);
  Number(w, "z", light.z);
  if (spot) {
    Number(w, "pointsAtX", light.pointsAtX);
    Number(w, "pointsAtY", light.pointsAtY);
    Number(w, "pointsAtZ", light.pointsAtZ);
    Number(w, "specularExponent", light.spotExponent);
    if (light.hasCone) Number(w, "limitingConeAngle", light.limitingConeAngle);
  }
  w.WriteCloseEmpty();
}

// The attributes every primitive has: inputs, result, subregion, colour space.
void CommonAttributes(SVGWriter& w, const vk::FilterPrimitive& p) {
  Input(w, "in", p.in);
  if (p.kind == vk::kFilterBlend || p.kind == vk::kFilterComposite ||
      p.kind == vk::kFilterDisplacementMap)
    Input(w, "in2", p.in2);
  if (p.result > 0) {
    char slot[24];
    std::snprintf(slot, sizeof slot, "r%d", p.result);
    Text(w, "result", slot);
  }
  if (p.subregionFlags & vk::kFilterSubregionX) Number(w, "x", p.x);
  if (p.subregionFlags & vk::kFilterSubregionY) Number(w, "y", p.y);
  if (p.subregionFlags & vk::kFilterSubregionWidth) Number(w, "width", p.width);
  if (p.subregionFlags & vk::kFilterSubregionHeight) Number(w, "height", p.height);
  Text(w, "color-interpolation-filters",
       vk::FilterValueName(vk::kFilterInterpolationNames, p.colorInterpolation, "linearRGB"));
}

// The kind's own attributes; true when the element has children, written by WriteChildren.
bool KindAttributes(SVGWriter& w, const vk::FilterPrimitive& p) {
  switch (p.kind) {
    case vk::kFilterBlend: {
      Text(w, "mode", vk::FilterValueName(vk::kBlendNames, p.blend.mode, "normal"));
      return false;
    }
    case vk::kFilterColorMatrix: {
      const std::int32_t type = p.colorMatrix.type;
      Text(w, "type", vk::FilterValueName(vk::kColorMatrixNames, type, "matrix"));
      if (type == vk::kColorMatrixMatrix) Numbers(w, "values", p.colorMatrix.values, 20);
      if (type == vk::kColorMatrixSaturate || type == vk::kColorMatrixHueRotate)
        Numbers(w, "values", p.colorMatrix.values, 1);
      return false;
    }
    case vk::kFilterComponentTransfer:
    case vk::kFilterMerge:
    case vk::kFilterDiffuseLighting:
    case vk::kFilterSpecularLighting:
      if (p.kind == vk::kFilterDiffuseLighting || p.kind == vk::kFilterSpecularLighting) {
        const vk::FilterLightingParams& l = p.lighting;
        Number(w, "surfaceScale", l.surfaceScale);
        if (p.kind == vk::kFilterDiffuseLighting) {
          Number(w, "diffuseConstant", l.diffuseConstant);
        } else {
          Number(w, "specularConstant", l.specularConstant);
          Number(w, "specularExponent", l.specularExponent);
        }
        Colour(w, "lighting-color", l.colour);
      }
      return true;
    case vk::kFilterComposite: {
      Text(w, "operator", vk::FilterValueName(vk::kCompositeNames, p.composite.op, "over"));
      if (p.composite.op == vk::kCompositeArithmetic) {
        Number(w, "k1", p.composite.k1);
        Number(w, "k2", p.composite.k2);
        Number(w, "k3", p.composite.k3);
        Number(w, "k4", p.composite.k4);
      }
      return false;
    }
    case vk::kFilterConvolveMatrix: {
      const vk::FilterConvolveParams& c = p.convolve;
      Pair(w, "order", c.orderX, c.orderY);
      if (c.kernel) Numbers(w, "kernelMatrix", c.kernel, c.orderX * c.orderY);
      Number(w, "targetX", c.targetX);
      Number(w, "targetY", c.targetY);
      if (c.divisor != 0) Number(w, "divisor", c.divisor);
      Number(w, "bias", c.bias);
      Text(w, "edgeMode", vk::FilterValueName(vk::kFilterEdgeNames, c.edgeMode, "duplicate"));
      Text(w, "preserveAlpha", c.preserveAlpha ? "true" : "false");
      return false;
    }
    case vk::kFilterDisplacementMap:
      Number(w, "scale", p.displacement.scale);
      Text(w, "xChannelSelector",
           vk::FilterValueName(vk::kFilterChannelNames, p.displacement.xChannel, "A"));
      Text(w, "yChannelSelector",
           vk::FilterValueName(vk::kFilterChannelNames, p.displacement.yChannel, "A"));
      return false;
    case vk::kFilterFlood:
      Flood(w, p.flood);
      return false;
    case vk::kFilterGaussianBlur:
      Pair(w, "stdDeviation", p.blur.deviationX, p.blur.deviationY);
      Text(w, "edgeMode", vk::FilterValueName(vk::kFilterEdgeNames, p.blur.edgeMode, "none"));
      return false;
    case vk::kFilterMorphology:
      Text(w, "operator", vk::FilterValueName(vk::kMorphologyNames, p.morphology.op, "erode"));
      Pair(w, "radius", p.morphology.radiusX, p.morphology.radiusY);
      return false;
    case vk::kFilterOffset:
      Number(w, "dx", p.offset.dx);
      Number(w, "dy", p.offset.dy);
      return false;
    case vk::kFilterTurbulence: {
      const vk::FilterTurbulenceParams& t = p.turbulence;
      Pair(w, "baseFrequency", t.baseFrequencyX, t.baseFrequencyY);
      Number(w, "numOctaves", t.numOctaves);
      Number(w, "seed", t.seed);
      Text(w, "stitchTiles", t.stitchTiles ? "stitch" : "noStitch");
      Text(w, "type", vk::FilterValueName(vk::kTurbulenceNames, t.type, "turbulence"));
      return false;
    }
    case vk::kFilterDropShadow: {
      const vk::FilterDropShadowParams& d = p.dropShadow;
      Number(w, "dx", d.dx);
      Number(w, "dy", d.dy);
      Pair(w, "stdDeviation", d.deviationX, d.deviationY);
      Flood(w, d.flood);
      return false;
    }
    default:  // feImage names its content (WriteImageContent); feTile has nothing of its own
      return false;
  }
}

void WriteChildren(SVGWriter& w, const vk::FilterPrimitive& p) {
  switch (p.kind) {
    case vk::kFilterComponentTransfer:
      WriteTransferFunction(w, "feFuncR", p.transfer.r);
      WriteTransferFunction(w, "feFuncG", p.transfer.g);
      WriteTransferFunction(w, "feFuncB", p.transfer.b);
      WriteTransferFunction(w, "feFuncA", p.transfer.a);
      return;
    case vk::kFilterMerge:
      for (std::int32_t i = 0; p.merge.inputs && i < p.merge.count; ++i) {
        w.WriteStartTag("feMergeNode");
        Input(w, "in", p.merge.inputs[i]);
        w.WriteCloseEmpty();
      }
      return;
    default:
      WriteLight(w, p.lighting.light);
  }
}

// The id of the g element that holds the content of feImage number `image` of filter `filter`.
void ImageContentId(std::int32_t filter, std::int32_t image, char (&out)[48]) {
  std::snprintf(out, sizeof out, "filter%dimage%d", filter, image);
}

void WritePrimitive(SVGWriter& w, std::int32_t filter, const vk::FilterPrimitive& p) {
  const char* element = vk::FilterKindName(p.kind);
  if (!element) return;
  w.WriteStartTag(element);
  CommonAttributes(w, p);
  if (p.kind == vk::kFilterImage && p.image.tile > 0) {
    char id[48];
    ImageContentId(filter, p.image.image, id);
    char href[52];
    std::snprintf(href, sizeof href, "#%s", id);
    Text(w, "href", href);
  }
  if (!KindAttributes(w, p)) {
    w.WriteCloseEmpty();
    return;
  }
  w.WriteCloseStart();
  WriteChildren(w, p);
  w.WriteEndTag(element);
}

void WriteFilterElement(SVGWriter& w, std::int32_t id, const vk::FilterRecord& filter) {
  char name[32];
  std::snprintf(name, sizeof name, "filter%d", id);
  w.WriteStartTag("filter");
  Text(w, "id", name);
  Text(w, "filterUnits", "userSpaceOnUse");
  Text(w, "primitiveUnits", "userSpaceOnUse");
  Number(w, "x", filter.x);
  Number(w, "y", filter.y);
  Number(w, "width", filter.width);
  Number(w, "height", filter.height);
  w.WriteCloseStart();
  for (std::int32_t i = 0; i < filter.primitiveCount; ++i)
    WritePrimitive(w, id, filter.primitives[i]);
  w.WriteEndTag("filter");
}

void WriteMatrixAttribute(SVGWriter& w, const Map& m);

// The content of the filter's feImage primitives, each a g element its feImage names: the tile's
// objects in output coordinates, mapped by the g into the filter's user space, where a reader
// draws an element an feImage names. The patterns they show stand before the g, outside it.
std::int32_t WriteImageContent(SaveContext* context, std::int32_t id,
                               const vk::FilterRecord& filter) {
  Map toOutput = DocumentToOutput(*context), back{};
  if (!Invert(toOutput, back)) return SUCCESS;
  SVGWriter& w = *context->writer;
  for (std::int32_t i = 0; i < filter.primitiveCount; ++i) {
    const vk::FilterPrimitive& p = filter.primitives[i];
    if (p.kind != vk::kFilterImage || p.image.tile <= 0) continue;
    const double* c = p.image.contentMatrix;
    char name[48];
    ImageContentId(id, p.image.image, name);
    const std::int32_t rc = WriteImageTile(p.image.tile, context, [&] {
      w.WriteStartTag("g");
      Text(w, "id", name);
      WriteMatrixAttribute(w, Multiply(MapOf(c), back));
      w.WriteCloseStart();
    });
    w.WriteEndTag("g");
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

void WriteMatrixAttribute(SVGWriter& w, const Map& m) {
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  w.WriteMatrix("transform", values);
}

// The filter group `group` is drawn through (0: none, or one the layer's g elements cannot
// name), and the map of its user space onto output coordinates with its inverse.
std::int32_t LayerSpace(const SaveContext& context, std::int32_t group, Map& userToOutput,
                        Map& back) {
  std::int32_t filter = 0;
  vk::FilterRecord record{};
  if (vk::GetOpacityGroupFilter(context.document, group, &filter) != SUCCESS || filter <= 0 ||
      vk::GetFilter(context.document, filter, &record) != SUCCESS)
    return 0;
  const double* m = record.matrix;
  userToOutput = Multiply(DocumentToOutput(context), MapOf(m));
  return Invert(userToOutput, back) ? filter : 0;
}

}  // namespace

std::int32_t WriteFilters(SaveContext* context) {
  std::int32_t count = 0;
  if (vk::GetFilterCount(context->document, &count) != SUCCESS) return SUCCESS;
  for (std::int32_t id = 1; id <= count; ++id) {
    vk::FilterRecord filter{};
    if (vk::GetFilter(context->document, id, &filter) != SUCCESS) continue;
    if (WriteImageContent(context, id, filter) == ERROR_NO_MEMORY) return ERROR_NO_MEMORY;
    WriteFilterElement(*context->writer, id, filter);
  }
  return context->writer->LostText() ? ERROR_NO_MEMORY : SUCCESS;
}

bool WriteFilteredLayerStart(SaveContext* context, std::int32_t group) {
  // The filter's user space is the outer g's: the record's matrix onto the document, then the
  // document onto the output; the inner g takes the content back to output coordinates.
  Map userToOutput{}, back{};
  const std::int32_t filter = LayerSpace(*context, group, userToOutput, back);
  if (filter == 0) return false;
  SVGWriter& w = *context->writer;
  char url[40];
  std::snprintf(url, sizeof url, "url(#filter%d)", filter);
  w.WriteStartTag("g");
  Text(w, "filter", url);
  WriteMatrixAttribute(w, userToOutput);
  w.WriteCloseStart();
  w.WriteStartTag("g");
  WriteMatrixAttribute(w, back);
  w.WriteCloseStart();
  return true;
}

void WriteFilteredLayerEnd(SaveContext* context, std::int32_t group) {
  Map userToOutput{}, back{};
  if (LayerSpace(*context, group, userToOutput, back) == 0) return;
  context->writer->WriteEndTag("g");
  context->writer->WriteEndTag("g");
}

}  // namespace svg
