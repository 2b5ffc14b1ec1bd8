// Four heavy generated drawings at 1024 x 1024, stage by stage: reading the XML alone, reading
// and walking it into the element records (no kernel objects), building (fltInfo: read, walk and
// build, no raster), and the whole load with its drawing on one thread and on every core, whose
// draw_ms counter is the load less the build. Each of the first three also reports the peak
// resident memory it added to the process (peak_MiB; run one step per process for a clean
// figure), and reading and walking the tracked bytes their result holds, block headers and the
// allocator's own overhead not counted: the whole XML tree (tree_MiB) and the element records
// and tables once the walk is done (records_MiB). The drawings:
// about 200,000 filled and stroked shapes in groups (20 MB), 3,000 large overlapping translucent
// curves, 20,000 short texts and 30,000 rects with linear and radial gradients.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "HeavyCounts.h"
#include "HostLoad.h"
#include "ImagingKernel.h"
#include "PeakResident.h"
#include "ResultCodes.h"
#include "SvgGenerator.h"
#include "read/ParseContext.h"
#include "walk/Walk.h"
#include "xml/Elements.h"
#include "xml/Reader.h"

namespace {

constexpr std::int32_t kSide = 1024;

enum class Heavy { Shapes, Curves, Texts, Gradients };

std::string Generate(Heavy kind) {
  switch (kind) {
    case Heavy::Shapes:
      return svgbench::GenerateHeavyShapes(svgbench::kHeavyShapes);
    case Heavy::Curves:
      return svgbench::GenerateTranslucentCurves(svgbench::kTranslucentCurves);
    case Heavy::Texts:
      return svgbench::GenerateShortTexts(svgbench::kShortTexts);
    case Heavy::Gradients:
      break;
  }
  return svgbench::GenerateGradientRects(svgbench::kGradientRects);
}

// Each drawing generated once and written to a temporary file, removed when the run ends.
struct GeneratedDrawing {
  std::string text;
  std::filesystem::path path;
  std::int64_t elements = 0;
};

class Drawings {
 public:
  ~Drawings() {
    std::error_code ec;
    for (const auto& [kind, drawing] : drawings_) std::filesystem::remove(drawing.path, ec);
  }
  const GeneratedDrawing& Get(Heavy kind) {
    auto it = drawings_.find(kind);
    if (it != drawings_.end()) return it->second;
    GeneratedDrawing drawing;
    drawing.text = Generate(kind);
    drawing.elements =
        static_cast<std::int64_t>(std::count(drawing.text.begin(), drawing.text.end(), '<'));
    drawing.path =
        std::filesystem::temp_directory_path() / ("bench_heavy_" + std::to_string(getpid()) + "_" +
                                                  std::to_string(static_cast<int>(kind)) + ".svg");
    std::ofstream(drawing.path, std::ios::binary) << drawing.text;
    return drawings_.emplace(kind, std::move(drawing)).first->second;
  }

 private:
  std::map<Heavy, GeneratedDrawing> drawings_;
};

Drawings& AllDrawings() {
  static Drawings drawings;
  return drawings;
}

std::uint32_t ThreadsOf(std::int64_t arg) {
  return arg == 0 ? std::max(1u, std::thread::hardware_concurrency())
                  : static_cast<std::uint32_t>(arg);
}

svgtest::WholeLoadSettings Settings(bool render, std::uint32_t threads) {
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = kSide;
  settings.requestedHeight = kSide;
  settings.render = render;
  settings.options.threads = threads;
  return settings;
}

// Seconds of one load with these settings; negative when it fails.
double TimedLoad(const GeneratedDrawing& drawing, const svgtest::WholeLoadSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  if (svgtest::InfoAndLoad(drawing.path.u16string(), settings) != SUCCESS) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bytes of tracked blocks alive now, in MiB (block headers not counted).
double LiveTrackedMiB() {
  double bytes = 0;
  for (const auto& block : ImagingKernel::LiveBlocks()) bytes += static_cast<double>(block.size);
  return bytes / (1024.0 * 1024.0);
}

// Keeps the largest growth of the peak resident memory over the iterations of one step.
class PeakGrowth {
 public:
  void Begin() {
    ResetPeakResident();
    before_ = PeakResidentMiB();
  }
  void End() { growth_ = std::max(growth_, PeakResidentMiB() - before_); }
  void Report(benchmark::State& state) const { state.counters["peak_MiB"] = growth_; }

 private:
  double before_ = 0;
  double growth_ = 0;
};

// The XML reader alone over the drawing's bytes, its tree built and freed.
void BM_Read(benchmark::State& state, Heavy kind) {
  const GeneratedDrawing& drawing = AllDrawings().Get(kind);
  PeakGrowth peak;
  const double before = LiveTrackedMiB();
  double tree = 0;
  for (auto _ : state) {
    peak.Begin();
    AdvXMLParser::Parser parser;
    std::unique_ptr<AdvXMLParser::Document> document =
        parser.Parse(drawing.text.data(), drawing.text.size());
    benchmark::DoNotOptimize(document.get());
    const bool read = !document->RootElement()->IsNull();
    peak.End();  // before the listing of live blocks below adds to the peak
    state.PauseTiming();
    tree = LiveTrackedMiB() - before;
    state.ResumeTiming();
    document.reset();
    if (!read) {
      state.SkipWithError("read failed");
      break;
    }
  }
  peak.Report(state);
  state.counters["tree_MiB"] = tree;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drawing.text.size()));
  state.SetItemsProcessed(state.iterations() * drawing.elements);
}

// Reading and the walk that fills the element records, with the basic filter's grammar; the
// records are freed with their context.
void BM_Walk(benchmark::State& state, Heavy kind) {
  const GeneratedDrawing& drawing = AllDrawings().Get(kind);
  PeakGrowth peak;
  const double before = LiveTrackedMiB();
  double records = 0;
  for (auto _ : state) {
    peak.Begin();
    ParseContext* ctx = nullptr;
    std::int32_t rc = CreateParseContext(&ctx);
    if (rc == SUCCESS) rc = ParseSvgBuffer(ctx, drawing.text.data(), drawing.text.size());
    peak.End();
    state.PauseTiming();
    records = LiveTrackedMiB() - before;
    state.ResumeTiming();
    FreeParseContext(ctx);
    if (rc != SUCCESS) {
      state.SkipWithError("walk failed");
      break;
    }
  }
  peak.Report(state);
  state.counters["records_MiB"] = records;
  state.SetItemsProcessed(state.iterations() * drawing.elements);
}

// fltInfo alone: read and build.
void BM_Build(benchmark::State& state, Heavy kind) {
  const GeneratedDrawing& drawing = AllDrawings().Get(kind);
  const auto settings = Settings(false, 1);
  PeakGrowth peak;
  for (auto _ : state) {
    peak.Begin();
    const double seconds = TimedLoad(drawing, settings);
    peak.End();
    if (seconds < 0) {
      state.SkipWithError("build failed");
      break;
    }
  }
  peak.Report(state);
  state.SetItemsProcessed(state.iterations() * drawing.elements);
}

// The whole load on range(0) threads (0: every core). The build is timed beside each load, so
// that draw_ms is the drawing and delivery alone.
void BM_Load(benchmark::State& state, Heavy kind) {
  const GeneratedDrawing& drawing = AllDrawings().Get(kind);
  const auto build = Settings(false, 1);
  const auto load = Settings(true, ThreadsOf(state.range(0)));
  double built = 0, loaded = 0;
  for (auto _ : state) {
    const double seconds = TimedLoad(drawing, load);
    state.PauseTiming();
    const double buildSeconds = TimedLoad(drawing, build);
    state.ResumeTiming();
    if (seconds < 0 || buildSeconds < 0) {
      state.SkipWithError("load failed");
      break;
    }
    loaded += seconds;
    built += buildSeconds;
  }
  const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["threads"] = load.options.threads;
  state.counters["build_ms"] = 1000 * built / n;
  state.counters["draw_ms"] = 1000 * (loaded - built) / n;
}

#define HEAVY_CASES(name, kind)                                           \
  BENCHMARK_CAPTURE(BM_Read, name, kind)->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(BM_Walk, name, kind)->Unit(benchmark::kMillisecond);  \
  BENCHMARK_CAPTURE(BM_Build, name, kind)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Load, name, kind)                                  \
      ->Arg(1)                                                            \
      ->Arg(0)                                                            \
      ->Unit(benchmark::kMillisecond)                                     \
      ->UseRealTime()

HEAVY_CASES(shapes, Heavy::Shapes);
HEAVY_CASES(curves, Heavy::Curves);
HEAVY_CASES(texts, Heavy::Texts);
HEAVY_CASES(gradients, Heavy::Gradients);

}  // namespace

BENCHMARK_MAIN();
