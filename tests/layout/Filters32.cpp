// Compiled for a 32-bit target only: the filter records of the vector kernel keep their 32-bit
// offsets and sizes. Doubles align on 4 bytes there, so the fields after a pointer or an odd
// number of 32-bit fields sit elsewhere than on a 64-bit target; a caller built for either must
// see the same record.
#include <cstddef>

#include "Filters.h"

namespace vk = VectorKernel;

static_assert(sizeof(void*) == 4, "this check is compiled with -m32");

// The primitive: its common fields, then one parameter block per kind.
static_assert(sizeof(vk::FilterPrimitive) == 896 && offsetof(vk::FilterPrimitive, x) == 24);
static_assert(offsetof(vk::FilterPrimitive, blend) == 56);
static_assert(offsetof(vk::FilterPrimitive, colorMatrix) == 64);
static_assert(offsetof(vk::FilterPrimitive, transfer) == 232);
static_assert(offsetof(vk::FilterPrimitive, composite) == 440);
static_assert(offsetof(vk::FilterPrimitive, convolve) == 480);
static_assert(offsetof(vk::FilterPrimitive, lighting) == 524);
static_assert(offsetof(vk::FilterPrimitive, displacement) == 652);
static_assert(offsetof(vk::FilterPrimitive, flood) == 668);
static_assert(offsetof(vk::FilterPrimitive, blur) == 684);
static_assert(offsetof(vk::FilterPrimitive, image) == 708);
static_assert(offsetof(vk::FilterPrimitive, merge) == 764);
static_assert(offsetof(vk::FilterPrimitive, morphology) == 776);
static_assert(offsetof(vk::FilterPrimitive, offset) == 800);
static_assert(offsetof(vk::FilterPrimitive, turbulence) == 816);
static_assert(offsetof(vk::FilterPrimitive, dropShadow) == 848);

// Parameter blocks with pointers or doubles after 32-bit fields.
static_assert(sizeof(vk::FilterTransferFunction) == 52);
static_assert(offsetof(vk::FilterTransferFunction, tableValues) == 8);
static_assert(offsetof(vk::FilterTransferFunction, slope) == 12);
static_assert(sizeof(vk::FilterConvolveParams) == 44);
static_assert(offsetof(vk::FilterConvolveParams, kernel) == 16);
static_assert(offsetof(vk::FilterConvolveParams, divisor) == 20);
static_assert(offsetof(vk::FilterConvolveParams, edgeMode) == 36);
static_assert(sizeof(vk::FilterLightingParams) == 128 && sizeof(vk::FilterLight) == 88);
static_assert(offsetof(vk::FilterLightingParams, light) == 40);
static_assert(sizeof(vk::FilterImageParams) == 56);
static_assert(offsetof(vk::FilterImageParams, tile) == 4);
static_assert(offsetof(vk::FilterImageParams, contentMatrix) == 8);
static_assert(sizeof(vk::FilterMergeParams) == 12 && offsetof(vk::FilterMergeParams, inputs) == 8);
static_assert(sizeof(vk::FilterTurbulenceParams) == 32);
static_assert(sizeof(vk::FilterDropShadowParams) == 48);

// The filter record, the grid and the inputs of a run.
static_assert(sizeof(vk::FilterRecord) == 124 && vk::kFilterRecordSize == 124);
static_assert(offsetof(vk::FilterRecord, primitives) == 8 && offsetof(vk::FilterRecord, x) == 12);
static_assert(offsetof(vk::FilterRecord, matrix) == 44);
static_assert(offsetof(vk::FilterRecord, fillPaint) == 92);
static_assert(offsetof(vk::FilterRecord, strokePaint) == 108);
static_assert(sizeof(vk::FilterGrid) == 104 && offsetof(vk::FilterGrid, userToGrid) == 8);
static_assert(offsetof(vk::FilterGrid, gridToDevice) == 56);
static_assert(sizeof(vk::FilterInputs) == 20 && offsetof(vk::FilterInputs, images) == 4);
static_assert(offsetof(vk::FilterInputs, imageCount) == 8);
static_assert(offsetof(vk::FilterInputs, deadline) == 16);
