// Compiled for a 32-bit target only: the vector kernel's records keep their 32-bit offsets and
// sizes (the header's own static_asserts cover the pointer-dependent fields there).
#include <cstddef>

#include "VectorKernel.h"

namespace vk = VectorKernel;

// The numbers below hold only where a pointer takes four bytes, so a 64-bit build gets this
// message as the explanation for the mismatches that follow.
static_assert(sizeof(void*) == 4, "this check is compiled with -m32");
static_assert(sizeof(vk::Document) == 908);
static_assert(sizeof(vk::PolylineDesc) == 104);
static_assert(sizeof(vk::PolygonDesc) == 284 && offsetof(vk::PolygonDesc, fillMode) == 280);
static_assert(sizeof(vk::PathDesc) == 284 && offsetof(vk::PathDesc, types) == 40);
static_assert(offsetof(vk::PathDesc, pen) == 44 && offsetof(vk::PathDesc, brush) == 108);
static_assert(sizeof(vk::TextDesc) == 420 && offsetof(vk::TextDesc, alignment) == 64);
static_assert(offsetof(vk::TextDesc, height) == 68 && offsetof(vk::TextDesc, pen) == 84);
static_assert(offsetof(vk::TextDesc, brush) == 148 && offsetof(vk::TextDesc, fontSize) == 324);
static_assert(offsetof(vk::TextDesc, font) == 328);
// The font record lies inside TextDesc by value, so a member's place is the sum of two offsets:
// 328 + 8 puts escapement at 336, and 328 + 28 puts faceName at 356.
static_assert(offsetof(vk::TextDesc, font) + offsetof(vk::FontRecord, escapement) == 336);
static_assert(offsetof(vk::TextDesc, font) + offsetof(vk::FontRecord, faceName) == 356);
static_assert(sizeof(vk::RasterDesc) == 260 && sizeof(vk::GroupInstanceDesc) == 368);
static_assert(sizeof(vk::KernelArray) == 36 && offsetof(vk::KernelArray, items) == 32);
static_assert(sizeof(vk::PathData) == 12);
static_assert(sizeof(vk::LinkRecord) == 536 && sizeof(vk::LayerDesc) == 144);
static_assert(sizeof(vk::GroupDesc) == 136);
// 420 is also the size of TextDesc above, so a change to either record means checking both
// numbers.
static_assert(sizeof(vk::AnyObjectData) == 420);
