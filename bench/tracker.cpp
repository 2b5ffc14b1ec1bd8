// The object tracker: registering and then releasing N objects whose addresses lie at a fixed
// stride, from 10,000 to 10,000,000 objects. Nodes carved from chunks sit 64 to 128 bytes
// apart; page- and megabyte-aligned blocks are the strides that pile up in a table keyed by the
// bare address. The time per object must stay the same at every size and stride.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ImagingKernel.h"

namespace {

constexpr const char16_t* kModule = u"bench/tracker";

// Addresses only: the tracker never reads the objects it registers.
const void* AddressOf(std::uintptr_t base, std::int64_t index, std::int64_t stride) {
  return reinterpret_cast<const void*>(base + static_cast<std::uintptr_t>(index * stride));
}

void BM_TrackThenRelease(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const std::int64_t stride = state.range(1);
  const std::uintptr_t base = std::uintptr_t{1} << 44;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < count; ++i)
      ImagingKernel::TrackObject(ImagingKernel::kTrackedObject, AddressOf(base, i, stride),
                                 __LINE__, kModule);
    for (std::int64_t i = 0; i < count; ++i)
      ImagingKernel::UntrackObject(ImagingKernel::kTrackedObject, AddressOf(base, i, stride),
                                   __LINE__, kModule);
  }
  if (ImagingKernel::UnknownUntrackCount() != 0) state.SkipWithError("an object was lost");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TrackThenRelease)
    ->ArgsProduct({{10000, 100000, 1000000, 10000000}, {96, 4096, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
