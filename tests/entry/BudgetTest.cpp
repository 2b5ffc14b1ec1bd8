// What a load may cost: elements read, objects built (use copies and points included) and the
// time it takes. Budgets are tested small; reaching one ends the load with its result, a
// diagnostic naming it, and nothing left allocated (the shared test main checks).
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostLoad.h"
#include "TestFiles.h"
#include "WholeLoad.h"

namespace {

struct Diagnostics {
  std::vector<std::int32_t> codes;
  std::vector<std::string> reasons;
};

void FLT_CALL Keep(void* context, const Diagnostic* d) {
  auto* log = static_cast<Diagnostics*>(context);
  if (d->severity != kDiagnosticError) return;
  log->codes.push_back(d->code);
  log->reasons.push_back(d->reason);
}

// A whole load of `svg` with `options` (diagnostics added): fltInfo, and when `render` is set
// fltLoad of the kept document into a raster of 640 x 480.
struct Run {
  std::int32_t result = 0;
  Diagnostics diagnostics;
};

Run LoadFile(const std::filesystem::path& path, FilterOptions options, bool render = false) {
  Run run;
  svgtest::WholeLoadSettings settings;
  settings.render = render;
  settings.options = options;
  settings.options.diagnostics = &Keep;
  settings.options.diagnosticsContext = &run.diagnostics;
  run.result = svgtest::InfoAndLoad(svgtest::WidePath(path), settings);
  return run;
}

Run LoadWith(const std::string& svg, FilterOptions options, bool render = false) {
  svgtest::TempDir dir;
  return LoadFile(dir.Write("in.svg", svgtest::Padded(svg)), options, render);
}

std::string Svg(const std::string& content) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"100\">" +
         content + "</svg>";
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// "M0 0 L1 1 L2 2 ..." with `segments` segments.
std::string PathData(int segments) {
  std::string d = "M0 0";
  for (int i = 1; i < segments; ++i)
    d += " L" + std::to_string(i % 50) + " " + std::to_string(i % 7);
  return d;
}

FilterOptions Budget(std::uint32_t maxElements, std::uint32_t maxObjects) {
  FilterOptions options{};
  options.maxElements = maxElements;
  options.maxObjects = maxObjects;
  return options;
}

void ExpectStop(const Run& run, std::int32_t code, const char* budget) {
  EXPECT_EQ(run.result, code);
  ASSERT_EQ(run.diagnostics.codes.size(), 1u);
  EXPECT_EQ(run.diagnostics.codes[0], code);
  EXPECT_NE(run.diagnostics.reasons[0].find(budget), std::string::npos)
      << run.diagnostics.reasons[0];
}

// Every element read counts, also the ones no reader takes.
TEST(Budgets, ElementsReadAreCounted) {
  const std::string five = Svg("<g><rect width=\"1\" height=\"1\"/><metadata/></g><title/>");
  EXPECT_EQ(LoadWith(five, Budget(5, 0)).result, SUCCESS);
  ExpectStop(LoadWith(five, Budget(4, 0)), ERROR_NO_MEMORY, "element budget");
}

// Objects built count, with every copy a use expansion makes.
TEST(Budgets, ObjectsBuiltCountUseCopies) {
  const std::string uses =
      Svg("<defs><g id=\"g\">" + Repeat("<rect width=\"1\" height=\"1\"/>", 5) + "</g></defs>" +
          Repeat("<use xlink:href=\"#g\"/>", 4));
  EXPECT_EQ(LoadWith(uses, Budget(0, 40)).result, SUCCESS);
  ExpectStop(LoadWith(uses, Budget(0, 12)), ERROR_NO_MEMORY, "object budget");
}

void FLT_CALL KeepWarnings(void* context, const Diagnostic* d) {
  if (d->severity == kDiagnosticWarning)
    static_cast<std::vector<std::string>*>(context)->push_back(d->reason);
}

// Use copies beyond what the document's size allows are left out, and the load says so once
// instead of passing a drawing cut short for a whole one.
TEST(Budgets, UseCopiesLeftOutAreReported) {
  const std::string many =
      Svg("<defs><g id=\"g\">" + Repeat("<rect width=\"1\" height=\"1\"/>", 100) + "</g></defs>" +
          Repeat("<use xlink:href=\"#g\"/>", 1000));
  std::vector<std::string> warnings;
  svgtest::WholeLoadSettings settings;
  settings.options.diagnostics = &KeepWarnings;
  settings.options.diagnosticsContext = &warnings;
  svgtest::TempDir dir;
  EXPECT_EQ(
      svgtest::InfoAndLoad(svgtest::WidePath(dir.Write("in.svg", svgtest::Padded(many))), settings),
      SUCCESS);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("use copy limit"), std::string::npos) << warnings[0];
}

// Path segments, points and class names count as parts of objects while they are read, so that
// data too large for the budget is refused before it takes the memory.
TEST(Budgets, PointsCountWhileTheyAreRead) {
  const std::string path = Svg("<path d=\"" + PathData(60) + "\" stroke=\"#000\"/>");
  EXPECT_EQ(LoadWith(path, Budget(0, 100)).result, SUCCESS);
  ExpectStop(LoadWith(path, Budget(0, 10)), ERROR_NO_MEMORY, "object budget");
  std::string points;
  for (int i = 0; i < 60; ++i) points += std::to_string(i) + "," + std::to_string(i % 3) + " ";
  const std::string polyline = Svg("<polyline points=\"" + points + "\" stroke=\"#000\"/>");
  EXPECT_EQ(LoadWith(polyline, Budget(0, 100)).result, SUCCESS);
  ExpectStop(LoadWith(polyline, Budget(0, 10)), ERROR_NO_MEMORY, "object budget");
  // Every class name takes table entries, as much as an object.
  std::string names;
  for (int i = 0; i < 30; ++i) names += " c" + std::to_string(i);
  const std::string classes = Svg("<rect width=\"1\" height=\"1\" class=\"" + names + "\"/>");
  EXPECT_EQ(LoadWith(classes, Budget(0, 40)).result, SUCCESS);
  ExpectStop(LoadWith(classes, Budget(0, 20)), ERROR_NO_MEMORY, "object budget");
}

// The deadline holds for reading and for drawing: a long stroked zigzag that would keep the
// drawing busy for seconds stops at once, and no row is delivered.
TEST(Budgets, TheDeadlineStopsReadingAndDrawing) {
  FilterOptions soon{};
  soon.timeoutMilliseconds = 1;
  ExpectStop(LoadWith(Svg(Repeat("<rect width=\"1\" height=\"1\"/>", 30000)), soon), ERROR_TIMEOUT,
             "deadline");
  std::string zigzag = "M0 0";
  for (int i = 1; i < 40000; ++i)
    zigzag += " L" + std::to_string(i % 100) + (i % 2 ? " 100" : " 0");
  FilterOptions quick{};
  quick.timeoutMilliseconds = 300;
  const std::string drawing = Svg("<path fill=\"none\" stroke=\"#000\" d=\"" + zigzag + "\"/>");
  ExpectStop(LoadWith(drawing, quick, true), ERROR_TIMEOUT, "deadline");
}

// `count` attributes on one rect: unknown ones, or ones of another namespace.
std::string RectWithAttributes(int count, const std::string& prefix) {
  std::string rect = "<rect width=\"1\" height=\"1\"";
  for (int i = 2; i < count; ++i) {
    rect.append(" ").append(prefix).append("a").append(std::to_string(i)).append("=\"1\"");
  }
  return rect + "/>";
}

FilterOptions Lenient(std::uint32_t timeoutMilliseconds) {
  FilterOptions options{};
  options.flags = kOptionLenient;
  options.timeoutMilliseconds = timeoutMilliseconds;
  return options;
}

// The attributes of one element are bounded, in both readings, and reading them (a warning
// each, leniently) stops at the deadline.
TEST(Budgets, AttributesOfOneElement) {
  const std::string other = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:o=\"urn:other\">";
  struct Case {
    const char* what;
    std::string svg;
    FilterOptions options;
    std::int32_t expected;
    const char* budget;
  } const cases[] = {
      {"the budget, strictly", Svg(RectWithAttributes(10000, "")), FilterOptions{}, SUCCESS, ""},
      {"the budget, leniently", Svg(RectWithAttributes(10000, "")), Lenient(0), SUCCESS, ""},
      {"one more, strictly", Svg(RectWithAttributes(10001, "")), FilterOptions{}, ERROR_NO_MEMORY,
       "attribute budget"},
      {"one more, leniently", Svg(RectWithAttributes(10001, "")), Lenient(0), ERROR_NO_MEMORY,
       "attribute budget"},
      {"unknown ones past the deadline", Svg(Repeat(RectWithAttributes(9000, ""), 30)), Lenient(1),
       ERROR_TIMEOUT, "deadline"},
      {"other namespaces past the deadline",
       other + Repeat(RectWithAttributes(9000, "o:"), 30) + "</svg>", Lenient(1), ERROR_TIMEOUT,
       "deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = LoadWith(c.svg, c.options);
    if (c.expected == SUCCESS)
      EXPECT_EQ(run.result, SUCCESS);
    else
      ExpectStop(run, c.expected, c.budget);
  }
}

// A gzip stream of `head`, `spaces` spaces and `tail`, compressed piece by piece so that the
// test never holds the text.
std::string GzippedSpaces(const std::string& head, std::size_t spaces, const std::string& tail) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out;
  unsigned char buffer[1 << 16];
  auto feed = [&](const char* data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(head.data(), head.size(), Z_NO_FLUSH);
  const std::string block(1 << 16, ' ');
  for (std::size_t left = spaces; left > 0;) {
    const std::size_t part = std::min(left, block.size());
    feed(block.data(), part, Z_NO_FLUSH);
    left -= part;
  }
  feed(tail.data(), tail.size(), Z_FINISH);
  deflateEnd(&z);
  return out;
}

// An input larger than the input limit, plain or once expanded, is refused before its text is
// held (the limit counts the text, so a stream cut short is still a damaged file).
TEST(Budgets, InputsPastTheLimit) {
  const std::string head = Svg("<rect width=\"1\" height=\"1\"/>");
  const std::string open = head.substr(0, head.size() - 6), close = "</svg>";
  const std::size_t past = kMaxInputBytes - open.size() - close.size() + 1;
  svgtest::TempDir dir;
  // A plain file the size of which alone is too large: sparse, nothing of it is written.
  const std::filesystem::path plain = dir.Write("plain.svg", svgtest::Padded(head));
  std::filesystem::resize_file(plain, std::uintmax_t{kMaxInputBytes} + 1);
  const std::string compressed = GzippedSpaces(open, past, close);
  const std::string fits = GzippedSpaces(open, past - 1, close);
  struct InputCase {
    const char* what;
    std::filesystem::path path;
    FilterOptions options;
    std::int32_t expected;
    const char* reason;
  } const cases[] = {
      {"plain, strictly", plain, FilterOptions{}, ERROR_NO_MEMORY, "input limit"},
      {"plain, leniently", plain, Lenient(0), ERROR_NO_MEMORY, "input limit"},
      {"expanded", dir.Write("past.svgz", compressed), Lenient(0), ERROR_NO_MEMORY, "input limit"},
      {"expanded, cut short", dir.Write("cut.svgz", compressed.substr(0, compressed.size() / 2)),
       Lenient(0), ERROR_FILE_FORMAT, "cannot be expanded"},
      {"expanded to the limit", dir.Write("fits.svgz", fits), Lenient(0), SUCCESS, ""},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = LoadFile(c.path, c.options);
    if (c.expected == SUCCESS)
      EXPECT_EQ(run.result, SUCCESS);
    else
      ExpectStop(run, c.expected, c.reason);
  }
}

// A gradient of `stops` stops from red to blue, green between, painting a rect.
std::string GradientOfStops(int stops) {
  std::string svg = "<defs><linearGradient id=\"g\">";
  for (int i = 0; i < stops; ++i) {
    const char* colour = i == 0 ? "#f00" : i == stops - 1 ? "#00f" : "#0f0";
    svg += "<stop offset=\"" + std::to_string(static_cast<double>(i) / (stops - 1)) +
           "\" stop-color=\"" + colour + "\"/>";
  }
  return Svg(svg + "</linearGradient></defs><rect width=\"100\" height=\"100\" fill=\"url(#g)\"/>");
}

// A gradient of more stops than the stop budget is thinned to the budget, its first and last
// stops kept, with one warning naming the budget; one within it keeps every stop quietly.
TEST(Budgets, GradientStopsPastTheBudgetAreThinned) {
  struct Case {
    const char* name;
    int stops;
    std::size_t kept;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"the budget", 10000, 10000, 0},
      {"one more", 10001, 10000, 1},
      {"three times", 30000, 10000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    FilterOptions options = *svgtest::FullDrawingOptions();
    options.diagnostics = &KeepWarnings;
    options.diagnosticsContext = &warnings;
    svgtest::LoadedDocument loaded(GradientOfStops(c.stops), true, &options);
    ASSERT_EQ(loaded.result(), SUCCESS);
    const auto drawn = loaded.Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const auto& stops = drawn[0].fillStops;
    ASSERT_EQ(stops.size(), c.kept);
    EXPECT_EQ(stops.front().colour, 0x0000FFu);
    EXPECT_EQ(stops.back().colour, 0xFF0000u);
    EXPECT_EQ(stops.back().offset, 1.0);
    ASSERT_EQ(warnings.size(), c.warnings);
    if (c.warnings) {
      EXPECT_NE(warnings[0].find("stop budget"), std::string::npos) << warnings[0];
    }
  }
}

// Patterns whose tiles each hold six fills of the next pattern, seven deep: a file of 3 KB that
// asks for millions of tiles. The tiles drawn, and the objects in them, are bounded by the
// object budget, and the deadline holds inside tiles.
std::string PatternFanOut() {
  std::string svg = "<defs>";
  constexpr int kLevels = 7;
  for (int level = 0; level < kLevels; ++level) {
    svg += "<pattern id=\"p" + std::to_string(level) +
           "\" patternUnits=\"userSpaceOnUse\" width=\"10\" height=\"10\">";
    const std::string fill =
        level + 1 < kLevels ? "url(#p" + std::to_string(level + 1) + ")" : std::string("#000");
    for (int k = 0; k < 6; ++k)
      svg += "<rect x=\"" + std::to_string(k % 2 * 5) + "\" y=\"" + std::to_string(k / 2 * 3) +
             "\" width=\"5\" height=\"5\" fill=\"" + fill + "\"/>";
    svg += "</pattern>";
  }
  return Svg(svg + "</defs><rect width=\"100\" height=\"100\" fill=\"url(#p0)\"/>");
}

TEST(Budgets, PatternTilesDrawnAreBounded) {
  struct Case {
    const char* name;
    FilterOptions options;
    std::int32_t result;
    const char* budget;
  };
  FilterOptions soon{};
  soon.timeoutMilliseconds = 50;
  const Case cases[] = {
      {"the object budget", Budget(0, 2000), ERROR_NO_MEMORY, "pattern budget"},
      {"the deadline", soon, ERROR_TIMEOUT, "deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterOptions options = c.options;
    options.flags |= svgtest::FullDrawingOptions()->flags;
    ExpectStop(LoadWith(PatternFanOut(), options, true), c.result, c.budget);
  }
  // A pattern of a few tiles draws within a small budget.
  FilterOptions small = Budget(0, 2000);
  small.flags |= svgtest::FullDrawingOptions()->flags;
  EXPECT_EQ(LoadWith(Svg("<defs><pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"10\" "
                         "height=\"10\"><rect width=\"5\" height=\"5\"/></pattern></defs>"
                         "<rect width=\"100\" height=\"100\" fill=\"url(#p)\"/>"),
                     small, true)
                .result,
            SUCCESS);
}

// Masks whose content holds five shapes each masked by the next mask, seven deep: every shape
// drawn into a mask draws the whole next mask again, so the levels multiply. The deadline holds
// between the objects drawn into a mask at every depth, and so inside the markers that hold one.
std::string MaskFanOut(int levels) {
  std::string svg;
  for (int level = 0; level < levels; ++level) {
    svg += "<mask id=\"m" + std::to_string(level) +
           "\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"100\" height=\"100\">";
    const std::string masked =
        level + 1 < levels ? " mask=\"url(#m" + std::to_string(level + 1) + ")\"" : std::string();
    for (int k = 0; k < 5; ++k)
      svg += "<rect x=\"" + std::to_string(k * 2) + "\" y=\"" + std::to_string(k * 2) +
             "\" width=\"80\" height=\"80\" fill=\"#fff\"" + masked + "/>";
    svg += "</mask>";
  }
  return svg;
}

TEST(Budgets, TheDeadlineHoldsInsideNestedMasksAndMarkers) {
  struct Case {
    const char* name;
    std::string svg;
  };
  const Case cases[] = {
      {"masks in masks",
       Svg("<defs>" + MaskFanOut(7) +
           "</defs><rect width=\"100\" height=\"100\" fill=\"#f00\" mask=\"url(#m0)\"/>")},
      {"masks in markers",
       Svg("<defs>" + MaskFanOut(6) +
           "<marker id=\"k\" markerUnits=\"userSpaceOnUse\" markerWidth=\"100\" "
           "markerHeight=\"100\" overflow=\"visible\"><rect width=\"100\" height=\"100\" "
           "fill=\"#f00\" mask=\"url(#m0)\"/></marker></defs><path d=\"M0 0 L50 0 L50 50 L0 50\" "
           "stroke=\"#000\" marker-start=\"url(#k)\" marker-mid=\"url(#k)\" "
           "marker-end=\"url(#k)\"/>")},
  };
  FilterOptions soon = Lenient(50);
  soon.flags |= svgtest::FullDrawingOptions()->flags;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStop(LoadWith(c.svg, soon, true), ERROR_TIMEOUT, "deadline");
  }
}

}  // namespace
