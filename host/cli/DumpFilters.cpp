/*
 * Writes the filter records of a document as JSON, and the filter id of an opacity group.
 * DocumentFiltersJson walks the filters by id from 1 until none is found and hands each primitive
 * to PrimitiveJson, which writes what all kinds share and lets ParametersJson add what belongs to
 * one kind. DocumentExtensionJson calls both public functions, one for each group and one at the
 * end of its text.
 */
#include "DumpFilters.h"

#include "Dump.h"
#include "Filters.h"

namespace {

namespace vk = VectorKernel;

// FilterKindName may return null for a kind it does not name; adding a null pointer to a string
// would be undefined, so a word takes its place.
const char* KindName(std::int32_t kind) {
  const char* name = vk::FilterKindName(kind);
  return name ? name : "unknown";
}

// A standard input by name, a result slot by number (0: the previous result).
std::string InputJson(std::int32_t input) {
  // Numbers from 0 up are written bare and negative ones are looked up as standard inputs, written
  // in quotes. A negative number without a name becomes the JSON value null, not a string.
  if (input >= 0) return std::to_string(input);
  const char* name = vk::FilterStandardInputName(input);
  return name ? std::string("\"") + name + "\"" : "null";
}

// The numbers that tell primitives of a kind apart.
std::string ParametersJson(const vk::FilterPrimitive& p) {
  // Each case returns text that starts with a comma, to follow the shared members. A new kind
  // without a case here is still listed, but without its parameters.
  switch (p.kind) {
    case vk::kFilterGaussianBlur: {
      const double d[2] = {p.blur.deviationX, p.blur.deviationY};
      return ", \"stdDeviation\": " + JsonNumbers(d, 2);
    }
    case vk::kFilterOffset: {
      const double d[2] = {p.offset.dx, p.offset.dy};
      return ", \"offset\": " + JsonNumbers(d, 2);
    }
    case vk::kFilterFlood:
      return ", \"color\": \"" + ColourText(p.flood.colour) +
             "\", \"opacity\": " + JsonNumber(p.flood.opacity);
    case vk::kFilterColorMatrix:
      // Type 0 writes 20 values, a full matrix of four rows by five; any other type writes just
      // the first value.
      return ", \"type\": " + std::to_string(p.colorMatrix.type) +
             ", \"values\": " + JsonNumbers(p.colorMatrix.values, p.colorMatrix.type == 0 ? 20 : 1);
    case vk::kFilterMorphology: {
      const double r[2] = {p.morphology.radiusX, p.morphology.radiusY};
      return ", \"operator\": " + std::to_string(p.morphology.op) +
             ", \"radius\": " + JsonNumbers(r, 2);
    }
    case vk::kFilterBlend:
      return ", \"mode\": " + std::to_string(p.blend.mode);
    case vk::kFilterComposite: {
      const double k[4] = {p.composite.k1, p.composite.k2, p.composite.k3, p.composite.k4};
      return ", \"operator\": " + std::to_string(p.composite.op) + ", \"k\": " + JsonNumbers(k, 4);
    }
    case vk::kFilterMerge: {
      // A null input list gives an empty array. Each input goes through InputJson, so numbers and
      // quoted names can stand side by side.
      std::string s = ", \"inputs\": [";
      for (std::int32_t i = 0; p.merge.inputs && i < p.merge.count; ++i)
        s += (i ? ", " : "") + InputJson(p.merge.inputs[i]);
      return s + "]";
    }
    case vk::kFilterImage:
      return ", \"tile\": " + std::to_string(p.image.tile) +
             ", \"contentMatrix\": " + JsonNumbers(p.image.contentMatrix, 6);
    default:
      return {};
  }
}

std::string PrimitiveJson(const vk::FilterPrimitive& p) {
  std::string s =
      std::string("{\"kind\": \"") + KindName(p.kind) + "\", \"in\": " + InputJson(p.in);
  // The second input is written only for the three kinds that read one; displacement maps get it
  // here although ParametersJson has no case for them.
  if (p.kind == vk::kFilterBlend || p.kind == vk::kFilterComposite ||
      p.kind == vk::kFilterDisplacementMap)
    s += ", \"in2\": " + InputJson(p.in2);
  // A result of 0 is left out, since as an input 0 means the previous result and not a numbered
  // slot.
  if (p.result > 0) s += ", \"result\": " + std::to_string(p.result);
  s += std::string(", \"space\": \"") +
       vk::FilterValueName(vk::kFilterInterpolationNames, p.colorInterpolation, "linearRGB") + "\"";
  // Without any flag the four region numbers are not written. With one, the flags go along so that
  // a reader can tell how to take the numbers.
  if (p.subregionFlags != 0) {
    const double region[4] = {p.x, p.y, p.width, p.height};
    s += ", \"subregion\": " + JsonNumbers(region, 4) +
         ", \"subregionFlags\": " + std::to_string(p.subregionFlags);
  }
  return s + ParametersJson(p) + "}";
}

}  // namespace

std::string DocumentFiltersJson(VectorKernel::Document* document) {
  std::string filters;
  vk::FilterRecord filter{};
  // The same record is filled again on each round, so its primitives are written out before the
  // next id is asked for.
  for (std::int32_t id = 1; vk::GetFilter(document, id, &filter) == SUCCESS; ++id) {
    const double region[4] = {filter.x, filter.y, filter.width, filter.height};
    if (id > 1) filters += ", ";
    filters += "{\"id\": " + std::to_string(id) + ", \"region\": " + JsonNumbers(region, 4) +
               ", \"matrix\": " + JsonNumbers(filter.matrix, 6) + ", \"primitives\": [";
    for (std::int32_t i = 0; i < filter.primitiveCount; ++i)
      filters += (i ? ", " : "") + PrimitiveJson(filter.primitives[i]);
    filters += "]}";
  }
  return filters.empty() ? std::string() : ", \"filters\": [" + filters + "]";
}

std::string GroupFilterJson(VectorKernel::Document* document, std::int32_t group) {
  std::int32_t filter = 0;
  // A failed call and a filter id of 0 look the same in the dump: the group has no "filter"
  // member.
  if (vk::GetOpacityGroupFilter(document, group, &filter) != SUCCESS || filter == 0) return {};
  return ", \"filter\": " + std::to_string(filter);
}
