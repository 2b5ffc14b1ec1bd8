#pragma once
// Filter functions: a filter property written as a list of functions (blur(), drop-shadow(),
// grayscale(), sepia(), saturate(), hue-rotate(), invert(), opacity(), brightness(),
// contrast()) instead of a reference to a filter element. Each function stands for a short chain
// of primitives; the list is read while the element's properties live and turned into kernel
// primitives, applied in order, when the filter record is made (builder/FilterEffects.h).
#include <cstdint>

#include "Filters.h"
#include "builder/BuildContext.h"
#include "read/ParseContext.h"
#include "read/Presentation.h"

inline constexpr std::int32_t kMaxFilterFunctions = 16;

enum class FilterFunctionKind : std::int32_t {
  kBlur,
  kDropShadow,
  kGrayscale,
  kSepia,
  kSaturate,
  kHueRotate,
  kInvert,
  kOpacity,
  kBrightness,
  kContrast,
};

struct FilterFunction {
  FilterFunctionKind kind;
  double amount;     // the number (a percentage over 100), degrees for hue-rotate
  double deviation;  // blur and drop-shadow, user units
  double dx, dy;     // drop-shadow, user units
  VectorKernel::FilterFloodParams shadow;
};

struct FilterFunctionList {
  std::int32_t count = 0;
  FilterFunction items[kMaxFilterFunctions];
};

// Reads the filter property of `b` as a list of functions; false for anything else (none, a
// reference, a malformed list). Lengths resolve through `ctx`, or stay as numbers without one
// (enough to tell whether the list is good); colours are read as `parse` reads values.
bool ReadFilterFunctions(BuildContext* ctx, const ParseContext* parse, const PresentationBlock& b,
                         FilterFunctionList* out);

// The tables of the transfer functions a list's primitives point at: two values per function.
struct FilterFunctionTables {
  double values[kMaxFilterFunctions][2];
};

// The primitives of the list, `list.count` of them, into `out`; their tables point into
// `tables`, which must outlive the primitives' use.
void FilterFunctionPrimitives(const FilterFunctionList& list, FilterFunctionTables* tables,
                              VectorKernel::FilterPrimitive* out);
