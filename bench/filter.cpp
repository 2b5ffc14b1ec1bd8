// Filter engine speed: Gaussian blur of a 2048 x 2048 picture at a deviation of 20 (three box
// blurs, so its time does not grow with the deviation; compare the deviation of 80), and of a
// 128 x 128 picture at a deviation of 1.5 (the exact kernel).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "Filters.h"
#include "Require.h"
#include "ResultCodes.h"

namespace vk = VectorKernel;

namespace {

void BlurBench(benchmark::State& state, int side, double deviation) {
  cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(source);
  cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 0.9);
  cairo_arc(cr, side / 2.0, side / 2.0, side / 3.0, 0, 6.283185307179586);
  cairo_fill(cr);
  cairo_destroy(cr);

  vk::FilterPrimitive blur{};
  blur.kind = vk::kFilterGaussianBlur;
  blur.colorInterpolation = vk::kFilterLinearRGB;
  blur.blur = {deviation, deviation, vk::kFilterEdgeNone, 0};
  vk::FilterRecord record{};
  record.size = vk::kFilterRecordSize;
  record.primitiveCount = 1;
  record.primitives = &blur;
  record.width = side;
  record.height = side;
  record.matrix[0] = record.matrix[3] = 1;
  const vk::FilterInputs inputs{source, nullptr, 0, 0, nullptr};
  for (auto _ : state) {
    cairo_surface_t* result = nullptr;
    Require(vk::RunFilter(&record, &inputs, &result));
    cairo_surface_destroy(result);
  }
  state.counters["Mpixels/s"] = benchmark::Counter(
      double(side) * side * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  cairo_surface_destroy(source);
}

void BM_FilterBlurLarge(benchmark::State& state) { BlurBench(state, 2048, 20); }
void BM_FilterBlurLargeWide(benchmark::State& state) { BlurBench(state, 2048, 80); }
void BM_FilterBlurSmall(benchmark::State& state) { BlurBench(state, 128, 1.5); }

}  // namespace

BENCHMARK(BM_FilterBlurLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterBlurLargeWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterBlurSmall)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
