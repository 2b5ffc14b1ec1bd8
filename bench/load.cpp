// Whole load and render through the entry points on generated documents of 1,000, 10,000 and
// 100,000 shapes at 1024 x 1024, beside rsvg-convert on the same files; documents nested 100 and
// 1,000 groups deep, whose cost per element must not grow with the depth; every drawing of the
// shared corpus at 640 x 480; a generated drawing of big overlapping shapes on one thread and on
// every core; and reading generated drawings of 2, 20 and 200 MB, with the time per element and
// the peak memory of each, which must grow linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "HostLoad.h"
#include "PeakResident.h"
#include "ResultCodes.h"
#include "SvgGenerator.h"

namespace {

constexpr std::int32_t kSide = 1024;

// Shapes in groups of ten, each group translated, with classes, ids and style attributes.
std::string GenerateShapes(int shapes) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" "
      "height=\"1024\">\n<style type=\"text/css\">.warm{fill:#c84}.cool{fill:#48c}"
      ".line{stroke:#333;stroke-width:2}</style>\n";
  const char* classes[] = {"warm", "cool", "line"};
  for (int i = 0; i < shapes; ++i) {
    if (i % 10 == 0) {
      if (i) s += "</g>\n";
      s += "<g id=\"g" + std::to_string(i / 10) + "\" transform=\"translate(" +
           std::to_string(i % 97) + "," + std::to_string(i % 89) + ")\" stroke=\"#000\">\n";
    }
    const std::string id = " id=\"s" + std::to_string(i) + "\"";
    const std::string cls = std::string(" class=\"") + classes[i % 3] + "\"";
    const int x = (i * 37) % 900, y = (i * 53) % 900;
    switch (i % 5) {
      case 0:
        s += "<rect" + id + cls + " x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
             "\" width=\"40\" height=\"30\"/>\n";
        break;
      case 1:
        s += "<circle" + id + cls + " cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) +
             "\" r=\"12\" style=\"stroke-width:3\"/>\n";
        break;
      case 2:
        s += "<path" + id + cls + " d=\"M" + std::to_string(x) + "," + std::to_string(y) +
             " c10,-20 30,-20 40,0 s30,20 40,0 l-20,30 z\"/>\n";
        break;
      case 3:
        s += "<line" + id + " class=\"line\" x1=\"" + std::to_string(x) + "\" y1=\"" +
             std::to_string(y) + "\" x2=\"" + std::to_string(x + 50) + "\" y2=\"" +
             std::to_string(y + 20) + "\"/>\n";
        break;
      default:
        s += "<polygon" + id + cls + " points=\"" + std::to_string(x) + "," + std::to_string(y) +
             " " + std::to_string(x + 30) + "," + std::to_string(y) + " " + std::to_string(x + 15) +
             "," + std::to_string(y + 25) + "\" fill-opacity=\"0.8\"/>\n";
    }
  }
  return s + "</g>\n</svg>\n";
}

// `depth` nested groups, each with a fill and a small shape, the innermost holding a rect.
std::string GenerateDeep(int depth) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" "
      "height=\"1024\">\n";
  for (int i = 0; i < depth; ++i)
    s += "<g fill=\"#" + std::string(i % 2 ? "c84" : "48c") + "\"><circle cx=\"" +
         std::to_string(i % 1000) + "\" cy=\"500\" r=\"3\"/>\n";
  s += "<rect width=\"10\" height=\"10\"/>";
  for (int i = 0; i < depth; ++i) s += "</g>";
  return s + "\n</svg>\n";
}

const std::filesystem::path& File(const std::string& name, const std::string& text) {
  static std::map<std::string, std::filesystem::path> files;
  auto it = files.find(name);
  if (it != files.end()) return it->second;
  const auto path = std::filesystem::temp_directory_path() /
                    ("bench_load_" + std::to_string(getpid()) + "_" + name + ".svg");
  std::ofstream(path, std::ios::binary) << text;
  return files.emplace(name, path).first->second;
}

// Counts what the diagnostics callback receives, as a host that keeps them would.
void FLT_CALL CountDiagnostic(void* context, const Diagnostic*) { ++*static_cast<int*>(context); }
int diagnostics = 0;

// fltInfo alone (parse and build, no raster) when `render` is false; `flags` are the option bits
// of the records (with a diagnostics callback when not zero).
void RunLoad(benchmark::State& state, const std::filesystem::path& path, int elements,
             bool render = true, std::uint32_t flags = 0) {
  const std::u16string wide = path.u16string();
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = kSide;
  settings.requestedHeight = kSide;
  settings.render = render;
  if (flags) {
    settings.options.flags = flags;
    settings.options.diagnostics = &CountDiagnostic;
    settings.options.diagnosticsContext = &diagnostics;
  }
  for (auto _ : state) {
    const std::int32_t rc = svgtest::InfoAndLoad(wide, settings);
    if (rc != SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * elements);
}

void BM_LoadShapes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunLoad(state, File("shapes" + std::to_string(n), GenerateShapes(n)), n);
}
BENCHMARK(BM_LoadShapes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The load without the raster: parse and build only.
void BM_BuildShapes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunLoad(state, File("shapes" + std::to_string(n), GenerateShapes(n)), n, false);
}
BENCHMARK(BM_BuildShapes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same under lenient reading with a diagnostics callback: its cost beside BM_BuildShapes.
void BM_BuildShapesLenient(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunLoad(state, File("shapes" + std::to_string(n), GenerateShapes(n)), n, false, kOptionLenient);
}
BENCHMARK(BM_BuildShapesLenient)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same loads with full drawing (extension data for every object, the page): its cost over
// the loads above must stay within a tenth.
void BM_LoadShapesFullDrawing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunLoad(state, File("shapes" + std::to_string(n), GenerateShapes(n)), n, true,
          kOptionFullDrawing);
}
BENCHMARK(BM_LoadShapesFullDrawing)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_BuildShapesFullDrawing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  RunLoad(state, File("shapes" + std::to_string(n), GenerateShapes(n)), n, false,
          kOptionFullDrawing);
}
BENCHMARK(BM_BuildShapesFullDrawing)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// rsvg-convert on the same files, timed as a subprocess (its start-up included).
void BM_RsvgConvertShapes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto& path = File("shapes" + std::to_string(n), GenerateShapes(n));
  const std::string out = path.string() + ".png";
  const std::string command =
      "rsvg-convert -w 1024 -h 1024 -o '" + out + "' '" + path.string() + "' 2>/dev/null";
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("rsvg-convert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RsvgConvertShapes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Elements per second must stay the same whether the groups are 100 or 1,000 deep.
void BM_LoadDeepGroups(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  RunLoad(state, File("deep" + std::to_string(depth), GenerateDeep(depth)), 2 * depth + 1);
}
BENCHMARK(BM_LoadDeepGroups)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_BuildDeepGroups(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  RunLoad(state, File("deep" + std::to_string(depth), GenerateDeep(depth)), 2 * depth + 1, false);
}
BENCHMARK(BM_BuildDeepGroups)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The shared drawings beside the source tree ($SVG_CORPUS when set), in name order.
std::vector<std::u16string> CorpusFiles() {
  std::filesystem::path folder;
  if (const char* env = std::getenv("SVG_CORPUS"); env && *env)
    folder = env;
  else
    folder = std::filesystem::path(SVG_SOURCE_DIR).parent_path() / "shared" / "corpus" / "drawings";
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".svg") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::u16string> files;
  for (const auto& path : paths) files.push_back(path.u16string());
  return files;
}

// Every corpus drawing loaded and rendered at 640 x 480 on one thread, read as svgfilter reads
// them; files the filter refuses count like the others (their load ends early).
void BM_LoadCorpus(benchmark::State& state) {
  static const std::vector<std::u16string> files = CorpusFiles();
  if (files.empty()) {
    state.SkipWithError("no corpus of drawings beside the source tree");
    return;
  }
  svgtest::WholeLoadSettings settings;
  settings.options.flags = kOptionLenient;
  for (auto _ : state)
    for (const auto& file : files) benchmark::DoNotOptimize(svgtest::InfoAndLoad(file, settings));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BM_LoadCorpus)->Unit(benchmark::kMillisecond);

// A generated drawing of about 2 MB whose shapes overlap across the whole picture, at 1024 x
// 1024, drawn on 1 thread and on every core: the bands must share the drawing out.
void BM_LoadBigShapes(benchmark::State& state) {
  const auto& path = File("big2mb", svgbench::GenerateSvg(std::size_t{2} << 20));
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = kSide;
  settings.requestedHeight = kSide;
  settings.options.threads =
      state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
  for (auto _ : state) {
    if (svgtest::InfoAndLoad(path.u16string(), settings) != SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.counters["threads"] = settings.options.threads;
}
BENCHMARK(BM_LoadBigShapes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading (fltInfo: parse and build) generated drawings of 2, 20 and 200 MB: time per element
// and the peak resident memory above what the process held before, per MB of SVG.
void BM_ReadGenerated(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  std::int64_t elements = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("bench_load_" + std::to_string(getpid()) + "_read.svg");
  {
    const std::string text = svgbench::GenerateSvg(megabytes << 20);
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      elements += text[i] == '<' && std::isalpha(static_cast<unsigned char>(text[i + 1]));
    std::ofstream(path, std::ios::binary) << text;
  }
  svgtest::WholeLoadSettings settings;
  settings.render = false;
  double growth = 0;
  for (auto _ : state) {
    ResetPeakResident();
    const double before = PeakResidentMiB();
    if (svgtest::InfoAndLoad(path.u16string(), settings) != SUCCESS) {
      state.SkipWithError("load failed");
      break;
    }
    growth = std::max(growth, PeakResidentMiB() - before);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["peak_MiB_per_MB"] = growth / static_cast<double>(megabytes);
}
BENCHMARK(BM_ReadGenerated)
    ->Arg(2)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
