// Saving vector documents of 1,000, 10,000 and 100,000 objects as SVG: the time must grow linearly
// with the output. The documents mix lines, rectangles, polygons, paths, circles and texts, so
// every writer and the buffer growth take part; the file is written each time.
#include "writer/Save.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Require.h"
#include "VectorKernel.h"
#include "VectorSupport.h"

namespace {
using svgtest::kBlack;
using svgtest::MakeBrush;
using svgtest::MakePen;
using svgtest::P;
using VectorKernel::Point;

// Callers fill the fields of their own descriptor first and the header is completed here. Size and
// kind are written after InitObjectData, so they hold whatever that call does to the header. Desc
// is deduced, so sizeof gives the size of the concrete descriptor type.
template <class Desc>
void Add(VectorKernel::Document* doc, std::int32_t kind, Desc& desc) {
  Require(VectorKernel::InitObjectData(&desc));
  desc.header.size = sizeof desc;
  desc.header.kind = kind;
  Require(VectorKernel::AddObject(doc, nullptr, kind, &desc, nullptr));
}

// A document of `count` objects spread over a 2000 x 2000 area (so the save also scales).
struct Drawing {
  VectorKernel::Document document{};
  // Positions depend only on i, so equal counts build equal documents: i = 100 gives x = 3700 %
  // 2000 = 1700 and y = 5300 % 2000 = 1300. Neither 37 nor 53 shares a factor with 2000, so a
  // position comes back only after 2,000 objects.
  explicit Drawing(int count) {
    Require(VectorKernel::InitDocument(&document));
    char16_t words[] = u"Label & value";
    for (int i = 0; i < count; ++i) {
      const double x = (i * 37) % 2000;
      const double y = (i * 53) % 2000;
      // The unsigned product wraps modulo 2^32 and the mask keeps the low 24 bits: i = 1 gives
      // 0x3779B1. The multiplier is odd, so indices below 2^24 get distinct colours.
      const std::uint32_t colour = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
      switch (i % 6) {
        case 0: {
          VectorKernel::LineDesc line{};
          line.first = P(x, y);
          line.second = P(x + 40, y + 25);
          // Here i is a multiple of 6, so 1 + i % 4 is 1 or 3, while i % 5 runs through 0 to 4.
          line.pen = MakePen(colour, 1 + i % 4, i % 5);
          Add(&document, VectorKernel::kKindLine, line);
          break;
        }
        case 1: {
          VectorKernel::RectDesc rect{};
          rect.first = P(x, y);
          rect.second = P(x + 30, y + 20);
          rect.pen = MakePen();
          rect.brush = MakeBrush(colour, i % 3, i % 6);
          Add(&document, VectorKernel::kKindRectangle, rect);
          break;
        }
        case 2: {
          Point points[] = {P(x, y), P(x + 20, y + 5), P(x + 25, y + 30), P(x + 5, y + 20)};
          VectorKernel::PolygonDesc polygon{};
          polygon.points = points;
          // The pointer carries no length, so count must match the array.
          polygon.count = 4;
          polygon.pen = MakePen(colour, 2);
          polygon.brush = MakeBrush(colour ^ 0xFFFFFF);
          polygon.fillMode = 1 + i % 2;
          Add(&document, VectorKernel::kKindPolygon, polygon);
          break;
        }
        case 3: {
          Point points[] = {P(x, y), P(x + 10, y + 30), P(x + 30, y + 30), P(x + 40, y),
                            P(x + 20, y - 10)};
          // One entry for each point, in the same order, so both arrays must keep the length given
          // in count.
          std::uint8_t types[] = {6, 4, 4, 4, 3};
          VectorKernel::PathDesc path{};
          path.points = points;
          path.types = types;
          path.count = 5;
          path.pen = MakePen(colour);
          path.brush = MakeBrush(kBlack, VectorKernel::kBrushHollow);
          Add(&document, VectorKernel::kKindPath, path);
          break;
        }
        case 4: {
          VectorKernel::CircleDesc circle{};
          circle.centre = P(x, y);
          // i % 20 is even here, so the radius takes odd values from 5 to 23; i = 4 gives 9.
          circle.radius = 5 + i % 20;
          circle.pen = MakePen();
          circle.brush = MakeBrush(colour);
          Add(&document, VectorKernel::kKindCircle, circle);
          break;
        }
        default: {
          VectorKernel::TextDesc text{};
          text.position = P(x, y);
          text.text = words;
          // i is odd here: i = 5 gives height 15 and escapement 450, i = 11 gives 13 and 1350.
          text.height = 10 + i % 8;
          text.pen = svgtest::NoPen();
          text.brush = MakeBrush(colour);
          text.fontSize = VectorKernel::kFontRecordSize;
          text.font.escapement = (i % 4) * 450;
          // sizeof counts the terminating zero too, so five UTF-16 units are copied.
          std::memcpy(text.font.faceName, u"Sans", sizeof u"Sans");
          Add(&document, VectorKernel::kKindText, text);
        }
      }
    }
  }
  ~Drawing() { IgnoreCleanupResult(VectorKernel::FreeDocument(&document)); }
};

void BM_SaveSvg(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // Built outside the timed loop, so only saving is measured.
  auto drawing = std::make_unique<Drawing>(count);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bench-save-" + std::to_string(count) + ".svg");
  const std::u16string name = file.u16string();
  SaveRecord save{};
  save.saveKind = 1;
  save.document = &drawing->document;
  for (auto _ : state) {
    std::int32_t result = svg::SaveSvgFile(&drawing->document, name.c_str(), 289, &save);
    if (result != SUCCESS) state.SkipWithError("save failed");
  }
  // Each iteration saves the same document under the same name, so the last file's size stands for
  // them all; it has to be read before the file is removed.
  const auto bytes = std::filesystem::file_size(file);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(count);
  std::filesystem::remove(file);
}

BENCHMARK(BM_SaveSvg)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
