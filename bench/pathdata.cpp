// Path data parsing over generated data of 1, 10 and 100 MB: the time per byte should stay
// the same as the data grows (the segment array grows in fixed steps, by reallocation).
#include "grammar/PathData.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Path data of about `bytes` bytes mixing every command, relative and absolute, with
// separators, implicit repetitions, signs, fractions, exponents and compact arc flags.
std::string MakePathData(std::size_t bytes) {
  static const char* const kPieces[] = {
      "M%d.5 %d ",         "l-%d.25-%d ",    "H%d v-%d.75 ", "C%d,1 2,%d 3.5e1,4 ",
      "s-%d 2 3 %d ",      "Q%d.5 1 2 %d ",  "t%d,-%d ",     "a25 25 -30 01%d -%d ",
      "A5,5,0,1,0,%d,%d ", "L%d.125 .5.%d ", "z m%d %d ",    "h%d -%d "};
  std::string out;
  out.reserve(bytes + 64);
  char buffer[64];
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    int a = static_cast<int>((seed >> 8) % 1000);
    int b = static_cast<int>((seed >> 18) % 1000);
    std::snprintf(buffer, sizeof buffer, kPieces[i % 12], a, b);
    out += buffer;
  }
  out += 'Z';
  return out;
}

void BM_ParsePathData(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string data = MakePathData(bytes);
  std::int64_t segments = 0;
  for (auto _ : state) {
    PathSegmentList list{0, nullptr};
    if (ParsePathData(data.c_str(), &list) != 1) state.SkipWithError("path data refused");
    segments = list.count;
    benchmark::DoNotOptimize(list.segments);
    FreePathSegmentList(&list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
  state.counters["segments"] = static_cast<double>(segments);
  state.SetComplexityN(static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ParsePathData)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
