// Vector kernel speed: drawing 100,000 mixed objects into 1024 x 1024 pixels through the kernel
// and the same shapes straight through Cairo (the overhead counter is their ratio), and the cost
// per object of adding and enumerating at 10k, 100k and 1M objects.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <random>
#include <vector>

#include "Require.h"
#include "VectorKernel.h"
#include "VectorSupport.h"

namespace vk = VectorKernel;

namespace {

constexpr int kCanvas = 1024;
// Range of the item positions in drawing units. Sizes of up to 40 carry shapes past it, so the raw
// side asks the document for its bounds instead of assuming 0 to 1000.
constexpr double kExtent = 1000;

// MakeItems casts a random number from 0 to 5 to this type, so a new shape also needs a wider
// distribution there and a case in both AddItem and DrawRaw.
enum class Shape { Rect, Circle, Ellipse, Line, Polygon, Path };

// For a circle or an ellipse, x and y are the centre and w and h the full diameters; for the other
// shapes they are one corner of a box with sides w and h. Circles ignore h. Colours carry red in
// the low byte, as SetColour reads them.
struct Item {
  Shape shape;
  double x, y, w, h;
  std::uint32_t fill, stroke;
  int width;
};

// The fixed seed gives the same items on each call with the same count, so separate benchmarks
// work on equal data.
std::vector<Item> MakeItems(int count) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> position(0, kExtent), size(2, 40);
  std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
  std::uniform_int_distribution<int> shape(0, 5), width(1, 3);
  std::vector<Item> items(count);
  for (Item& item : items) {
    // Braces guarantee that the random draws happen from left to right. With a parenthesised call
    // their order would be unspecified and the items could differ between compilers.
    item = Item{Shape(shape(random)), position(random), position(random), size(random),
                size(random),         colour(random),   colour(random),   width(random)};
  }
  return items;
}

using svgtest::Described;
using svgtest::P;

vk::Pen MakePen(const Item& item) { return svgtest::MakePen(item.stroke, item.width); }
vk::Brush MakeBrush(const Item& item) { return svgtest::MakeBrush(item.fill); }

// Fills five points, so out needs room for that many. With x = y = 0, w = 10 and h = 20 they are
// (0,0), (10,0), (10,10), (5,20) and (0,10). The outline is convex, so winding and even-odd
// filling give the same area. Both renderers take their points from here.
void PolygonPoints(const Item& item, vk::Point* out) {
  out[0] = P(item.x, item.y);
  out[1] = P(item.x + item.w, item.y);
  out[2] = P(item.x + item.w, item.y + item.h / 2);
  out[3] = P(item.x + item.w / 2, item.y + item.h);
  out[4] = P(item.x, item.y + item.h / 2);
}

// Translates one item into a kernel object. Each case must describe the same geometry as its
// counterpart in DrawRaw, or the overhead ratio would compare different drawings.
void AddItem(vk::Document* doc, const Item& item) {
  switch (item.shape) {
    case Shape::Rect: {
      auto d = Described<vk::RectDesc>(vk::kKindRectangle);
      d.first = P(item.x, item.y);
      d.second = P(item.x + item.w, item.y + item.h);
      d.pen = MakePen(item);
      d.brush = MakeBrush(item);
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
    case Shape::Circle: {
      auto d = Described<vk::CircleDesc>(vk::kKindCircle);
      d.centre = P(item.x, item.y);
      d.radius = item.w / 2;
      d.pen = MakePen(item);
      d.brush = MakeBrush(item);
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
    case Shape::Ellipse: {
      auto d = Described<vk::EllipseDesc>(vk::kKindEllipse);
      d.centre = P(item.x, item.y);
      d.rx = item.w / 2;
      d.ry = item.h / 2;
      d.pen = MakePen(item);
      d.brush = MakeBrush(item);
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
    case Shape::Line: {
      auto d = Described<vk::LineDesc>(vk::kKindLine);
      d.first = P(item.x, item.y);
      d.second = P(item.x + item.w, item.y + item.h);
      d.pen = MakePen(item);
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
    case Shape::Polygon: {
      vk::Point points[5];
      PolygonPoints(item, points);
      auto d = Described<vk::PolygonDesc>(vk::kKindPolygon);
      d.points = points;
      d.count = 5;
      d.pen = MakePen(item);
      d.brush = MakeBrush(item);
      d.fillMode = vk::kFillWinding;
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
    case Shape::Path: {
      // Start point, two control points and end point of a single curve, in the order that
      // cairo_curve_to receives them in DrawRaw.
      vk::Point points[4] = {P(item.x, item.y), P(item.x + item.w, item.y + item.h),
                             P(item.x + item.w, item.y), P(item.x, item.y + item.h)};
      // The close flag is combined with the type of the last point, which matches cairo_close_path
      // on the raw side.
      std::uint8_t types[4] = {vk::kPointMove, vk::kPointCurve, vk::kPointCurve,
                               vk::kPointCurve | vk::kPointClose};
      auto d = Described<vk::PathDesc>(vk::kKindPath);
      d.points = points;
      d.count = 4;
      d.types = types;
      d.pen = MakePen(item);
      d.brush = MakeBrush(item);
      Require(vk::AddObject(doc, nullptr, d.header.kind, &d, nullptr));
      break;
    }
  }
}

// The same drawing without the kernel: the fit computed once, each shape filled and stroked.
void SetColour(cairo_t* cr, std::uint32_t c) {
  // The low byte is red and the third byte blue: 0xFF8000 gives red 0, green 128/255 and blue 1.
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                       ((c >> 16) & 0xFF) / 255.0);
}

void DrawRaw(cairo_t* cr, const std::vector<Item>& items, double minX, double minY, double maxX,
             double maxY) {
  // The smaller ratio makes the whole drawing fit without distortion. Bounds of 1024 by 512 give
  // min(1, 2) = 1. At least one side of the bounds must be longer than zero for the scale to be
  // finite.
  double scale = std::min(kCanvas / (maxX - minX), kCanvas / (maxY - minY));
  cairo_matrix_t fit;
  // Negative y scale turns the drawing's upward axis into Cairo's downward one, and the offsets
  // put the centre of the bounds at pixel (512, 512). For bounds (0,0) to (1024,512) the scale is
  // 1 and the y offset 512 + 256 = 768, so y = 0 lands on row 768 and y = 512 on row 256.
  cairo_matrix_init(&fit, scale, 0, 0, -scale, kCanvas / 2.0 - scale * (minX + maxX) / 2,
                    kCanvas / 2.0 + scale * (minY + maxY) / 2);
  cairo_set_matrix(cr, &fit);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Item& item : items) {
    // With a current point left over, cairo_arc would first draw a line from it to the start of
    // the arc.
    cairo_new_path(cr);
    switch (item.shape) {
      case Shape::Rect:
        cairo_rectangle(cr, item.x, item.y, item.w, item.h);
        break;
      case Shape::Circle:
        cairo_arc(cr, item.x, item.y, item.w / 2, 0, 2 * 3.141592653589793);
        break;
      case Shape::Ellipse:
        // Cairo transforms path points as they are added, so the ellipse keeps its form after the
        // restore. The restore must come before the stroke, or the pen would be stretched with the
        // unit circle.
        cairo_save(cr);
        cairo_translate(cr, item.x, item.y);
        cairo_scale(cr, item.w / 2, item.h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * 3.141592653589793);
        cairo_restore(cr);
        break;
      case Shape::Line:
        cairo_move_to(cr, item.x, item.y);
        cairo_line_to(cr, item.x + item.w, item.y + item.h);
        break;
      case Shape::Polygon: {
        vk::Point points[5];
        PolygonPoints(item, points);
        cairo_move_to(cr, points[0].x, points[0].y);
        for (int i = 1; i < 5; ++i) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
        break;
      }
      case Shape::Path:
        cairo_move_to(cr, item.x, item.y);
        cairo_curve_to(cr, item.x + item.w, item.y + item.h, item.x + item.w, item.y, item.x,
                       item.y + item.h);
        cairo_close_path(cr);
        break;
    }
    // A line has no interior and no brush in AddItem either. For the rest, the preserving fill
    // keeps the path for the stroke that follows.
    if (item.shape != Shape::Line) {
      SetColour(cr, item.fill);
      cairo_fill_preserve(cr);
    }
    // Line widths are in drawing units, and 1 / scale units make one pixel, the least width used.
    // At scale 0.5 a width of 1 is raised to 2, while 3 stays 3.
    cairo_set_line_width(cr, std::max(double(item.width), 1 / scale));
    SetColour(cr, item.stroke);
    cairo_stroke(cr);
  }
}

// Holds one set of items in two forms, the plain list for Cairo and the document for the kernel,
// plus a canvas that both renderers overwrite in turn.
struct Scene {
  std::vector<Item> items;
  vk::Document doc{};
  std::vector<std::uint32_t> pixels;

  explicit Scene(int count) : items(MakeItems(count)), pixels(kCanvas * kCanvas) {
    Require(vk::InitDocument(&doc));
    for (const Item& item : items) AddItem(&doc, item);
    doc.viewport = RECT{0, 0, kCanvas, kCanvas};
  }
  ~Scene() { IgnoreCleanupResult(vk::FreeDocument(&doc)); }

  double KernelSeconds() {
    // White in every pixel, written before the clock starts, so clearing is not charged to the
    // renderer; CairoSeconds does the same.
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFF);
    // The stride is in bytes: 1024 pixels of 4 bytes, 4096 per row.
    ImagingKernel::PixelView view{pixels.data(), kCanvas, kCanvas, kCanvas * 4, false};
    auto start = std::chrono::steady_clock::now();
    Require(vk::RenderToPixels(&view, &doc));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  double CairoSeconds() {
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFF);
    auto start = std::chrono::steady_clock::now();
    vk::Point lower, upper;
    Require(vk::GetDocumentBounds(&doc, &lower,
                                  &upper));  // the raw side gets the fit for free otherwise
    // The surface draws straight into the vector's memory without owning it, so pixels must not be
    // resized or freed before the surface is destroyed.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_RGB24, kCanvas, kCanvas, kCanvas * 4);
    cairo_t* cr = cairo_create(surface);
    DrawRaw(cr, items, lower.x, lower.y, upper.x, upper.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Both renderers in the same run, alternating; the counter "overhead" is kernel / Cairo.
void BM_RenderOverhead(benchmark::State& state) {
  // Built once outside the loop, so neither counter includes filling the document.
  Scene scene(100000);
  double kernel = 0, raw = 0;
  for (auto _ : state) {
    kernel += scene.KernelSeconds();
    raw += scene.CairoSeconds();
  }
  // The benchmark's own time spans both renderers and the clearing, so the separate costs come
  // from these means per iteration.
  state.counters["kernel_ms"] = 1000 * kernel / state.iterations();
  state.counters["cairo_ms"] = 1000 * raw / state.iterations();
  // A ratio of the totals: 600 ms against 500 ms gives 1.2, the kernel taking a fifth longer.
  state.counters["overhead"] = kernel / raw;
}
BENCHMARK(BM_RenderOverhead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddObjects(benchmark::State& state) {
  std::vector<Item> items = MakeItems(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vk::Document doc{};
    Require(vk::InitDocument(&doc));
    for (const Item& item : items) AddItem(&doc, item);
    // Freeing is kept off the clock, so the figure covers InitDocument and the additions only.
    state.PauseTiming();
    IgnoreCleanupResult(vk::FreeDocument(&doc));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddObjects)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_EnumObjects(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  std::int64_t seen = 0;
  // The total is a sum of kinds, not a number of objects. Reading a field of each descriptor makes
  // the callback depend on what the enumeration delivers, and the sum is reached through the user
  // pointer because the lambda captures nothing.
  auto count = [](vk::Document*, const vk::EnumDescriptor* d, void* user) {
    *static_cast<std::int64_t*>(user) += d->kind;
    return 1;
  };
  for (auto _ : state) Require(vk::EnumObjects(&scene.doc, count, &seen, 0));
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EnumObjects)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
