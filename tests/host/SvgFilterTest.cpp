// The command-line host, run in-process: it loads the filter module from beside the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "CommandRun.h"
#include "Commands.h"
#include "FilterModule.h"
#include "ProcessLimits.h"
#include "TestFiles.h"

namespace {

// The module stays loaded for the whole run: what it makes when it is loaded (the XML reader's
// null nodes) lives as long as the module and is not a leak of one test.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module_.Load(DefaultModulePath(), &error)) << error;
  }

 private:
  FilterModule module_;
};
const auto* const kModuleEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

using hosttest::Outcome;
using hosttest::Svgfilter;
using svgtest::TempDir;

const std::string kDrawing =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
    "height=\"100\">\n<!-- a red square and a blue circle, padded to the size the format test "
    "needs ................................................................. -->\n"
    "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>\n"
    "<circle cx=\"150\" cy=\"50\" r=\"40\" fill=\"#0000ff\" stroke=\"#000000\"/>\n</svg>\n";

TEST(Svgfilter, InfoJsonDescribesTheLoad) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const Outcome r = Svgfilter({"info", in, "--json", "--strict"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"result\": 1, \"format\": 247, \"width\": 640, \"height\": 480, \"bitsPerPixel\": "
            "24, \"bytes\": 921600, \"layers\": 1, \"groups\": 0, \"objects\": 2}\n");
  // By default the raster is the drawing's page, 200 x 100 pixels.
  const Outcome page = Svgfilter({"info", in, "--json"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_NE(
      page.out.find("\"width\": 200, \"height\": 100, \"bitsPerPixel\": 24, \"bytes\": 60000"),
      std::string::npos)
      << page.out;
  const Outcome fit =
      Svgfilter({"info", in, "--json", "--fit", "-w", "100", "-h", "100", "--strict"});
  ASSERT_EQ(fit.status, 0);
  EXPECT_NE(fit.out.find("\"width\": 100, \"height\": 44"), std::string::npos) << fit.out;
  // --fit keeps the aspect of the page rather than of the drawn extent.
  const Outcome pageFit = Svgfilter({"info", in, "--json", "--fit", "-w", "100", "-h", "100"});
  ASSERT_EQ(pageFit.status, 0);
  EXPECT_NE(pageFit.out.find("\"width\": 100, \"height\": 50"), std::string::npos) << pageFit.out;
}

TEST(Svgfilter, DumpListsEveryObject) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const Outcome json = Svgfilter({"dump", in, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.rfind("{\"result\": 1, \"objects\": [{\"id\": 1, \"kind\": \"rectangle\", "
                           "\"drawn\": true, \"attributes\": 0, \"bounds\": [10, -60, 60, -10]",
                           0),
            0u)
      << json.out;
  EXPECT_NE(json.out.find("\"brush\": {\"style\": 0, \"color\": \"#FF0000\", \"hatch\": 0}"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"kind\": \"circle\""), std::string::npos);
  EXPECT_NE(json.out.find("\"center\": [150, -50], \"radius\": 40"), std::string::npos);
  const Outcome text = Svgfilter({"dump", in});
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 2);
}

// query: an element's bounds come from its own objects and those of the elements inside it,
// through the group's transform, and the viewBox scales them into the raster's pixels; an
// element that draws nothing has no bounds, one without an id is not listed.
TEST(Svgfilter, QueryListsElementsWithIdsAndTheirBounds) {
  TempDir dir;
  const std::string in =
      dir.Write("q.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
                "height=\"100\" viewBox=\"0 0 400 200\">\n"
                "<rect id=\"r1\" x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>\n"
                "<g id=\"g1\" transform=\"translate(100,50)\">\n"
                "<circle id=\"c1\" cx=\"10\" cy=\"10\" r=\"10\"/>\n"
                "<rect x=\"50\" y=\"0\" width=\"10\" height=\"10\"/></g>\n"
                "<defs><linearGradient id=\"lg\"/></defs></svg>\n")
          .string();
  const Outcome text = Svgfilter({"query", in});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "r1,rect,2,10,20,30,40,5,10,15,20\n"
            "g1,g,3,100,50,60,20,50,25,30,10\n"
            "c1,circle,4,100,50,20,20,50,25,10,10\n"
            "lg,linearGradient,6,,,,,,,,\n");
  const Outcome json = Svgfilter({"query", in, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      json.out.rfind("{\"result\": 1, \"elements\": [{\"id\": \"r1\", \"kind\": \"rect\", "
                     "\"line\": 2, \"bounds\": [10, 20, 40, 60], \"pixels\": [5, 10, 20, 30]}",
                     0),
      0u)
      << json.out;
  EXPECT_NE(json.out.find("\"bounds\": null, \"pixels\": null}]}"), std::string::npos) << json.out;
}

// query: text, its tspans and the groups around it have bounds like shapes do (their size
// depends on the font, so only where they lie is checked); the specified filter has none.
TEST(Svgfilter, QueryGivesTextItsBounds) {
  TempDir dir;
  const std::string in =
      dir.Write("t.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n"
                "<g id=\"g\"><text id=\"t\" x=\"10\" y=\"50\" font-size=\"20\">"
                "<tspan id=\"s\">a</tspan>bc</text></g></svg>\n" +
                    std::string(256, ' '))
          .string();
  const Outcome text = Svgfilter({"query", in});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* id : {"g,g,2,10,", "t,text,2,10,", "s,tspan,2,10,"})
    EXPECT_NE(text.out.find(id), std::string::npos) << id << "\n" << text.out;
  const Outcome strict = Svgfilter({"query", in, "--strict"});
  ASSERT_EQ(strict.status, 0) << strict.err;
  EXPECT_NE(strict.out.find("t,text,2,,,,,,,,"), std::string::npos) << strict.out;
}

TEST(Svgfilter, DumpJsonShowsPatternPaintsAndTheirTiles) {
  TempDir dir;
  const std::string in =
      dir.Write(
             "p.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"50\">"
             "<pattern id=\"p\" x=\"2\" width=\"10\" height=\"5\" "
             "patternUnits=\"userSpaceOnUse\"><rect width=\"4\" height=\"4\"/>"
             "<image x=\"5\" width=\"2\" height=\"2\" "
             "xlink:href=\"data:image/"
             "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
             "pLvAAAAAElFTkSuQmCC\"/>"
             "</pattern>"
             "<rect width=\"40\" height=\"40\" fill=\"url(#p)\" stroke=\"url(#p)\"/></svg>")
          .string();
  const Outcome r = Svgfilter({"dump", in, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string paint =
      "\"pattern\": {\"tile\": 1, \"x\": 2, \"y\": 0, \"width\": 10, \"height\": 5, "
      "\"contentMatrix\": [1, 0, 0, -1, 2, 0], \"matrix\": [1, 0, 0, -1, 0, 0]}";
  const std::size_t first = r.out.find(paint);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(paint, first + 1), std::string::npos) << "pen and brush: " << r.out;
  // The image inside the pattern is an object only the tile shows: listed apart, by its id.
  EXPECT_NE(r.out.find("\"patternTiles\": [{\"id\": 1, \"objects\": [1, 1073741824]}], "
                       "\"tileObjects\": [{\"id\": 1073741824, \"kind\": \"raster\""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("\"id\": 3,"), std::string::npos) << "the document holds two objects";
}

// A focal circle and a mask's own mask show only where a drawing has them, so that the dumps of
// drawings without them read as before.
TEST(Svgfilter, DumpJsonShowsFocalCirclesAndMasksOfMasks) {
  TempDir dir;
  const std::string in =
      dir.Write("f.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                "<radialGradient id=\"focal\" fr=\"0.25\"><stop offset=\"0\"/></radialGradient>"
                "<radialGradient id=\"point\"><stop offset=\"0\"/></radialGradient>"
                "<mask id=\"inner\"><rect width=\"50\" height=\"100\" fill=\"white\"/></mask>"
                "<mask id=\"outer\" mask=\"url(#inner)\"><rect width=\"100\" height=\"50\" "
                "fill=\"white\"/></mask>"
                "<rect width=\"100\" height=\"100\" fill=\"url(#focal)\" mask=\"url(#outer)\"/>"
                "<rect width=\"10\" height=\"10\" fill=\"url(#point)\"/></svg>")
          .string();
  const Outcome r = Svgfilter({"dump", in, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string focal = "\"fy\": 0.5, \"fr\": 0.25, \"matrix\": [100,";
  const std::size_t at = r.out.find(focal);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"fr\"", at + focal.size()), std::string::npos)
      << "a focal point shows no fr: " << r.out;
  // The inner mask was added first; only the outer one is drawn through another.
  EXPECT_NE(r.out.find("\"contentMatrix\": [1, 0, 0, 1, 0, 0]}, {\"id\": 2,"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"contentMatrix\": [1, 0, 0, 1, 0, 0], \"mask\": 1}]"), std::string::npos)
      << r.out;
}

TEST(Svgfilter, RenderWritesAPng) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::string out = (dir.path() / "a.png").string();
  const Outcome r = Svgfilter({"render", in, "-o", out, "-w", "64", "-h", "32"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string png = svgtest::ReadWholeFile(out);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Width and height in the header chunk, big-endian.
  EXPECT_EQ(static_cast<unsigned char>(png[19]), 64);
  EXPECT_EQ(static_cast<unsigned char>(png[23]), 32);
}

// The pixels of a PNG file as packed RGB, empty when libpng cannot read it.
std::vector<std::uint8_t> DecodeRgb(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

// The zlib level changes the file's size and the thread count the time, never the pixels.
TEST(Svgfilter, RenderOptionsKeepThePixels) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::vector<std::vector<std::string>> optionSets = {{"--png-compression", "0"},
                                                            {"--png-compression", "9"},
                                                            {},
                                                            {"--threads", "1"},
                                                            {"--threads", "5"}};
  std::vector<std::string> files;
  for (const auto& options : optionSets) {
    std::string name = std::to_string(files.size());
    name += ".png";
    const std::string out = (dir.path() / name).string();
    std::vector<std::string> args{"render", in,    "-o",           out,    "-w", "400",
                                  "-h",     "200", "--background", "white"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome r = Svgfilter(args);
    ASSERT_EQ(r.status, 0) << r.err;
    files.push_back(svgtest::ReadWholeFile(out));
  }
  const std::vector<std::uint8_t> stored = DecodeRgb(files[0]);
  ASSERT_EQ(stored.size(), 400u * 200u * 3u);
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_EQ(DecodeRgb(files[i]), stored) << i;
  // Level 0 stores the rows as they are; the others must actually compress them.
  EXPECT_GT(files[0].size(), stored.size());
  EXPECT_LT(files[1].size() * 10, files[0].size());
  EXPECT_LT(files[2].size() * 10, files[0].size());
  const std::vector<std::vector<std::string>> badUsage = {{"--png-compression", "10"},
                                                          {"--png-compression", "-1"},
                                                          {"--threads", "0"},
                                                          {"--threads", "257"},
                                                          {"--threads"}};
  for (const auto& options : badUsage) {
    std::vector<std::string> args{"render", in};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(Svgfilter(args).status, 2) << options[0] << " " << options.size();
  }
}

// A PNG file as it was stored: its colour type (2 RGB, 6 RGBA) and its pixels as RGBA.
struct StoredPng {
  int colourType = -1;
  std::int32_t width = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> At(std::int32_t x, std::int32_t y) const {
    const auto at = rgba.begin() + 4 * (static_cast<std::ptrdiff_t>(y) * width + x);
    return {at, at + 4};
  }
};

StoredPng ReadPng(const std::string& png) {
  StoredPng stored;
  if (png.size() < 26) return stored;
  stored.colourType = static_cast<unsigned char>(png[25]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return stored;
  image.format = PNG_FORMAT_RGBA;
  stored.width = static_cast<std::int32_t>(image.width);
  stored.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, stored.rgba.data(), 0, nullptr)) stored.rgba.clear();
  return stored;
}

using Pixel = std::vector<std::uint8_t>;

// render keeps the alpha channel: where nothing is drawn the PNG is transparent. --background
// flattens the picture onto a colour (opaque: an RGB file), --strict keeps the basic filter's
// opaque picture on white.
TEST(Svgfilter, RenderWritesAlphaAndFlattensOntoTheBackground) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  struct Case {
    std::vector<std::string> options;
    int colourType;
    Pixel empty;  // at (5, 5), where nothing is drawn
  };
  const Case cases[] = {
      {{}, 6, {0, 0, 0, 0}},
      {{"--background", "white"}, 2, {255, 255, 255, 255}},
      {{"--background", "#0F0"}, 2, {0, 255, 0, 255}},
      {{"--background", "rgb(0, 0, 255)"}, 2, {0, 0, 255, 255}},
      {{"--background", "rgba(100%,0%,0%,0.5)"}, 6, {255, 0, 0, 128}},
      {{"--background", "#00ff0080"}, 6, {0, 255, 0, 128}},
      {{"--background", "DarkSlateGray"}, 2, {0x2F, 0x4F, 0x4F, 255}},
      {{"--background", "transparent"}, 6, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string trace = c.options.empty() ? "default" : c.options.back();
    SCOPED_TRACE(trace);
    const std::string out = (dir.path() / "a.png").string();
    std::vector<std::string> args{"render", in, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = Svgfilter(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const StoredPng png = ReadPng(svgtest::ReadWholeFile(out));
    ASSERT_EQ(png.rgba.size(), 200u * 100u * 4u);
    EXPECT_EQ(png.colourType, c.colourType);
    EXPECT_EQ(png.At(5, 5), c.empty);
    EXPECT_EQ(png.At(30, 30), (Pixel{255, 0, 0, 255})) << "the red square is opaque";
    EXPECT_EQ(png.At(150, 50), (Pixel{0, 0, 255, 255})) << "the blue circle";
  }
  for (const char* bad : {"nocolour", "#12345", "#ggg", "rgb(1, 2)", "rgb(a, b, c)", ""}) {
    const Outcome r = Svgfilter({"render", in, "--background", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--background needs a CSS colour"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Svgfilter({"render", in, "--strict", "--background", "red"}).status, 2);
  const std::string strict = (dir.path() / "strict.png").string();
  ASSERT_EQ(Svgfilter({"render", in, "-o", strict, "--strict"}).status, 0);
  const StoredPng opaque = ReadPng(svgtest::ReadWholeFile(strict));
  EXPECT_EQ(opaque.colourType, 2);
  EXPECT_EQ(opaque.At(0, 0), (Pixel{255, 255, 255, 255})) << "on white";
}

// Half-covered pixels flattened by the host come out as the module draws them onto white.
TEST(Svgfilter, AFlattenedEdgeMatchesTheMixOfItsAlpha) {
  TempDir dir;
  const std::string in =
      dir.Write("e.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"1\">" +
                    std::string(300, ' ') +
                    "<rect width=\"2.5\" height=\"1\" fill=\"#000\" fill-opacity=\"0.5\"/></svg>")
          .string();
  const std::string clear = (dir.path() / "clear.png").string();
  const std::string flat = (dir.path() / "flat.png").string();
  ASSERT_EQ(Svgfilter({"render", in, "-o", clear}).status, 0);
  ASSERT_EQ(Svgfilter({"render", in, "-o", flat, "--background", "white"}).status, 0);
  const StoredPng alpha = ReadPng(svgtest::ReadWholeFile(clear));
  const StoredPng white = ReadPng(svgtest::ReadWholeFile(flat));
  ASSERT_EQ(alpha.rgba.size(), 16u);
  ASSERT_EQ(white.rgba.size(), 16u);
  EXPECT_EQ(alpha.At(0, 0), (Pixel{0, 0, 0, 128}));
  EXPECT_EQ(white.At(0, 0), (Pixel{127, 127, 127, 255}));
  EXPECT_EQ(alpha.At(2, 0)[3], 64) << "half the pixel, half opaque";
  EXPECT_EQ(white.At(2, 0), (Pixel{191, 191, 191, 255}));
  EXPECT_EQ(white.At(3, 0), (Pixel{255, 255, 255, 255}));
}

// --- Vector and print formats, opened by their own readers ---

// A shell command's exit status and what it printed (both streams).
struct ToolRun {
  int status;
  std::string out;
};

ToolRun RunTool(const std::string& command) {
  ToolRun run{-1, {}};
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

bool HaveTool(const std::string& name) {
  return RunTool("command -v " + name + " > /dev/null").status == 0;
}

// A path for the shell. (Appended piece by piece: GCC 12 at -O3 warns of a false -Wrestrict on
// the concatenation of a literal with a path's string.)
std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted.append(path.string()).push_back('\'');
  return quoted;
}

std::string SvgfilterProgram() { return Quoted(DefaultModulePath().parent_path() / "svgfilter"); }

// The built program writes each format by its extension; each opens in a reader of its own
// (poppler for PDF, Ghostscript for PostScript and EPS, libxml2 for SVG), and the PDF and
// PostScript pages drawn back at 96 dpi are the raster's size with the drawing in its place.
TEST(Svgfilter, EachVectorFormatOpensInItsReader) {
  for (const char* tool : {"pdftoppm", "pdfimages", "gs", "xmllint"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is missing: scripts/install-deps.sh";
  TempDir dir;
  const std::filesystem::path in = dir.Write("a.svg", kDrawing);
  struct Case {
    const char* extension;
    std::string reader;  // OUT and PNG stand for the file and the picture the reader draws
    bool drawsPage;      // the reader's picture is the whole page
  };
  const Case cases[] = {
      {".pdf", "pdftoppm -r 96 -png -singlefile OUT PNG_BASE", true},
      {".ps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r96 -sOutputFile=PNG OUT", true},
      {".eps",
       "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r96 -sOutputFile=PNG OUT",
       false},
      {".svg", "xmllint --noout OUT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::filesystem::path out = (dir.path() / "out").replace_extension(c.extension);
    const std::filesystem::path png = dir.path() / "back.png";
    std::filesystem::remove(png);
    const ToolRun render =
        RunTool(SvgfilterProgram() + " render " + Quoted(in) + " -o " + Quoted(out));
    ASSERT_EQ(render.status, 0) << render.out;
    std::string reader = c.reader;
    auto put = [&](const std::string& word, const std::string& by) {
      const std::size_t at = reader.find(word);
      if (at != std::string::npos) reader.replace(at, word.size(), by);
    };
    put("OUT", Quoted(out));
    put("PNG_BASE", Quoted(dir.path() / "back"));
    put("PNG", Quoted(png));
    const ToolRun read = RunTool(reader);
    EXPECT_EQ(read.status, 0) << reader << ": " << read.out;
    if (!c.drawsPage) continue;
    const StoredPng page = ReadPng(svgtest::ReadWholeFile(png));
    ASSERT_EQ(page.rgba.size(), 200u * 100u * 4u) << "the page is the raster's 200 x 100";
    EXPECT_EQ(page.At(30, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(page.At(150, 50), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(page.At(5, 5), (Pixel{255, 255, 255, 255}));
  }
  const std::string eps = svgtest::ReadWholeFile(dir.path() / "out.eps");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u) << eps.substr(0, 40);
  EXPECT_NE(eps.find("%%BoundingBox: "), std::string::npos);
  const std::string svg = svgtest::ReadWholeFile(dir.path() / "out.svg");
  EXPECT_NE(svg.find("width=\"200px\" height=\"100px\" viewBox=\"0 0 200 100\""), std::string::npos)
      << svg.substr(0, 300);
  EXPECT_NE(svg.find("fill:rgb(100%,0%,0%)"), std::string::npos) << "the red square, a path";
  // Paths and text stay vectors: the PDF holds no image.
  const ToolRun images = RunTool("pdfimages -list " + Quoted(dir.path() / "out.pdf"));
  EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2) << images.out;
}

// -f names the format, else the output's extension, else PNG; what a command cannot write, and
// -f and an extension that disagree, are bad usage.
TEST(Svgfilter, TheFormatComesFromDashFOrTheExtension) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  struct Written {
    std::vector<std::string> args;
    std::string file;
    std::string head;  // how the file starts
  };
  const Written written[] = {
      {{"-f", "pdf"}, "a.pdf", "%PDF-"},
      {{"-o", (dir.path() / "B.PDF").string()}, "B.PDF", "%PDF-"},
      {{"-f", "ps", "-o", (dir.path() / "c.ps").string()}, "c.ps", "%!PS-Adobe-3.0\n"},
      {{"-f", "svg", "-o", (dir.path() / "plain").string()}, "plain", "<?xml"},
      {{"-f", "png", "-o", (dir.path() / "d.png").string()}, "d.png", "\x89PNG"},
  };
  for (const Written& w : written) {
    std::vector<std::string> args{"render", in};
    args.insert(args.end(), w.args.begin(), w.args.end());
    const Outcome r = Svgfilter(args);
    ASSERT_EQ(r.status, 0) << w.file << ": " << r.err;
    EXPECT_EQ(svgtest::ReadWholeFile(dir.path() / w.file).rfind(w.head, 0), 0u) << w.file;
  }
  struct Refused {
    std::vector<std::string> args;
    const char* says;
  };
  const Refused refused[] = {
      {{"render", in, "-o", "x.jpg"}, "render cannot write .jpg files"},
      {{"render", in, "-o", "x.png.tmp"}, "render cannot write .tmp files"},
      {{"render", in, "-f", "tiff"}, "-f takes png, pdf, ps, eps or svg"},
      {{"render", in, "-f", "pdf", "-o", "x.png"}, "-f pdf and -o x.png name different formats"},
      {{"convert", in, "-o", "x.pdf"}, "convert cannot write .pdf files"},
      {{"info", in, "-f", "pdf"}, "info does not take -f"},
  };
  for (const Refused& c : refused) {
    hosttest::ExpectBadUsage(Svgfilter(c.args), c.args, c.says);
  }
  EXPECT_FALSE(std::filesystem::exists("x.jpg"));
}

// Width and height from a PNG's header chunk, big-endian.
std::pair<int, int> PngSize(const std::string& png) {
  auto at = [&](std::size_t i) {
    int v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v * 256 + static_cast<unsigned char>(png[i + k]);
    return v;
  };
  return png.size() < 24 ? std::pair{0, 0} : std::pair{at(16), at(20)};
}

// --dpi and --zoom scale the default size (the 200 x 100 page at 96 dpi); -w and -h give pixels,
// with --dpi only saying how large an inch is (a PDF page keeps its inches) and never with --zoom.
TEST(Svgfilter, DpiAndZoomScaleTheDefaultSize) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::string out = (dir.path() / "s.png").string();
  struct Case {
    std::vector<std::string> options;
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {{}, {200, 100}},
      {{"--zoom", "2"}, {400, 200}},
      {{"--zoom", "0.25"}, {50, 25}},
      {{"--dpi", "192"}, {400, 200}},
      {{"--dpi", "48", "--zoom", "3"}, {300, 150}},
      {{"--dpi", "192", "-w", "100"}, {100, 50}},
      {{"--zoom", "0.5", "--strict"}, {320, 240}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"render", in, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome r = Svgfilter(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngSize(svgtest::ReadWholeFile(out)), c.size)
        << (c.options.empty() ? "" : c.options[0]);
  }
  struct Page {
    std::vector<std::string> options;
    const char* mediaBox;
  };
  for (const Page& p :
       {Page{{"--dpi", "192"}, "/MediaBox [ 0 0 150 75 ]"},
        Page{{"--zoom", "2"}, "/MediaBox [ 0 0 300 150 ]"},
        Page{{"-w", "96", "-h", "96", "--dpi", "48"}, "/MediaBox [ 0 0 144 144 ]"}}) {
    const std::string pdf = (dir.path() / "p.pdf").string();
    std::vector<std::string> args{"render", in, "-o", pdf};
    args.insert(args.end(), p.options.begin(), p.options.end());
    ASSERT_EQ(Svgfilter(args).status, 0);
    EXPECT_NE(svgtest::ReadWholeFile(pdf).find(p.mediaBox), std::string::npos) << p.mediaBox;
  }
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--zoom", "0"},
                                             {"--zoom", "-1"},
                                             {"--zoom", "big"},
                                             {"--zoom", "1001"},
                                             {"--dpi", "0"},
                                             {"--dpi", "9601"},
                                             {"--dpi", "1.5"},
                                             {"--zoom", "2", "-w", "10"}}) {
    std::vector<std::string> args{"render", in};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(Svgfilter(args).status, 2) << bad[0] << " " << bad[1];
  }
}

TEST(Svgfilter, ConvertSavesWhatWasBuilt) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::string out = (dir.path() / "b.svg").string();
  const Outcome r = Svgfilter({"convert", in, "-o", out, "--image-root", dir.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string saved = svgtest::ReadWholeFile(out);
  EXPECT_EQ(saved.rfind("<?xml", 0), 0u);
  EXPECT_NE(saved.find("<svg"), std::string::npos);
  EXPECT_NE(saved.find("<rect"), std::string::npos);
  EXPECT_NE(saved.find("<circle"), std::string::npos);
  // The saved file reads back with the same drawn objects (beside its hidden hatch patterns).
  const Outcome again = Svgfilter({"dump", out, "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  std::size_t drawn = 0;
  for (std::size_t at = again.out.find("\"drawn\": true"); at != std::string::npos;
       at = again.out.find("\"drawn\": true", at + 1))
    ++drawn;
  EXPECT_EQ(drawn, 2u) << again.out;
}

// A shape the saved file cannot hold (a point list of one point) is left out with a warning;
// the rest of the document is saved. The specified filter (--strict) refuses the save, now with
// the reason.
TEST(Svgfilter, ConvertLeavesOutWhatTheFileCannotHold) {
  struct ShapeCase {
    const char* shape;
    const char* element;
  } const cases[] = {
      {"<polygon points=\"0,0\"/>", "polygon"},
      {"<polyline points=\"3,3\" stroke=\"#000000\"/>", "polyline"},
      {"<polygon points=\"5,5\" fill=\"#00ff00\"/><polyline points=\"1,1\"/>", "polyline"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.shape);
    TempDir dir;
    const std::string in =
        dir.Write("a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">" +
                               std::string(c.shape) +
                               "<rect x=\"2\" y=\"2\" width=\"8\" height=\"8\" "
                               "fill=\"#ff0000\"/><circle cx=\"15\" cy=\"15\" r=\"3\"/>" +
                               "<!--" + std::string(300, ' ') + "--></svg>")
            .string();
    const std::string out = (dir.path() / "b.svg").string();
    const Outcome r = Svgfilter({"convert", in, "-o", out, "--warnings"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("warning: ") + c.element +
                         ": fewer than two points: left out of the saved file"),
              std::string::npos)
        << r.err;
    const std::string saved = svgtest::ReadWholeFile(out);
    EXPECT_NE(saved.find("width=\"8\" height=\"8\" fill=\"#FF0000\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("<circle"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<polygon"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<polyline"), std::string::npos) << saved;
    const Outcome strict = Svgfilter({"convert", in, "-o", out, "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find(": fewer than two points: the saved file cannot hold it: "
                              "ERROR_INV_PARAMETER"),
              std::string::npos)
        << strict.err;
  }
}

// A host on a desktop whose decimal separator is a comma (the C library's locale and the C++
// global locale both) gets the output of the "C" locale: decimal points, no digit grouping.
TEST(Svgfilter, CommaLocaleGivesTheOutputOfTheCLocale) {
  TempDir dir;
  const std::string in =
      dir.Write("a.svg",
                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "width=\"200.5\" height=\"100.25\">\n<!-- padded to the size the format test "
                "needs ................................................................. -->\n"
                "<rect x=\"10.75\" y=\"10.25\" width=\"50.5\" height=\"50\" fill=\"#ff0000\"/>\n"
                "<circle cx=\"150.5\" cy=\"50\" r=\"10.5\" stroke=\"#000000\"/>\n"
                "<path d=\"M 1.5 2.5 L 3.25 4.75\" transform=\"scale(1.5)\"/>\n</svg>\n")
          .string();
  const std::vector<std::vector<std::string>> commands = {
      {"info", in, "--json"}, {"info", in}, {"dump", in, "--json"}, {"dump", in}};
  std::vector<std::string> expected;
  for (const auto& args : commands) expected.push_back(Svgfilter(args).out);
  const std::string cSaved = (dir.path() / "c.svg").string();
  ASSERT_EQ(Svgfilter({"convert", in, "-o", cSaved}).status, 0);

  svgtest::CommaLocale comma;
  ASSERT_TRUE(comma.active());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Outcome r = Svgfilter(commands[i]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected[i]) << commands[i][0] << " " << commands[i].back();
  }
  // The page of 200.5 x 100.25 pixels in whole pixels.
  EXPECT_NE(expected[0].find("\"width\": 201, \"height\": 101"), std::string::npos) << expected[0];
  EXPECT_NE(expected[2].find("\"bounds\": [10.75, -60.25, 61.25, -10.25]"), std::string::npos)
      << expected[2];
  EXPECT_NE(expected[2].find("\"radius\": 10.5"), std::string::npos) << expected[2];
  EXPECT_NE(expected[2].find("\"points\": [[2.25, -3.75], [4.875, -7.125]]"), std::string::npos)
      << expected[2];
  const std::string commaSaved = (dir.path() / "comma.svg").string();
  ASSERT_EQ(Svgfilter({"convert", in, "-o", commaSaved}).status, 0);
  EXPECT_EQ(svgtest::ReadWholeFile(commaSaved), svgtest::ReadWholeFile(cSaved));
}

TEST(Svgfilter, FailuresAndBadUsage) {
  TempDir dir;
  // An embedded image whose bytes are no image: the host's decoder refuses it and the specified
  // reading fails.
  const std::string bad =
      dir.Write("bad.svg",
                "<?xml version=\"1.0\"?><svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                "<rect width=\"1\" height=\"1\"/><image width=\"2\" height=\"2\" "
                "xlink:href=\"data:image/png;base64,AAAA\"/></svg>" +
                    std::string(300, ' '))
          .string();
  const Outcome load = Svgfilter({"info", bad, "--json", "--strict"});
  EXPECT_EQ(load.status, 1);
  EXPECT_EQ(load.out.rfind("{\"result\": -9, \"error\": \"ERROR_FILE_FORMAT\"", 0), 0u) << load.out;
  const Outcome notSvg = Svgfilter({"dump", dir.Write("x.svg", std::string(300, 'x')).string()});
  EXPECT_EQ(notSvg.status, 1);
  EXPECT_NE(notSvg.err.find("x.svg: "), std::string::npos) << notSvg.err;
  EXPECT_NE(notSvg.err.find(": ERROR_FILE_FORMAT (-9)\n"), std::string::npos) << notSvg.err;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"paint", "a.svg"},
                                             {"render"},
                                             {"render", "a.svg", "-w", "0"},
                                             {"convert", "a.svg"},
                                             {"info", "a.svg", "--bogus"}}) {
    EXPECT_EQ(Svgfilter(args).status, 2) << (args.empty() ? "" : args[0]);
  }
  for (const char* command : {"render", "info", "dump", "convert"}) {
    const Outcome help = Svgfilter({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(std::string("svgfilter ") + command), std::string::npos);
  }
}

// --- What the host writes, and what it refuses to write ---

bool IsPng(const std::string& bytes) { return bytes.size() > 8 && bytes.substr(1, 3) == "PNG"; }

std::size_t EntriesIn(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A write that fails halfway (a full disk, here a file size limit) leaves the previous picture
// and no new file beside it.
TEST(Svgfilter, AFailedRenderKeepsThePreviousPicture) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const auto out = dir.Write("a.png", "previous picture");
  Outcome r;
  {
    svgtest::FileSizeLimit limit(500);
    r = Svgfilter({"render", in, "-o", out.string(), "-w", "400", "-h", "400"});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(svgtest::ReadWholeFile(out), "previous picture");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// The program itself under a file size limit, as a shell's `ulimit -f` sets it: the write past
// the limit is an ordinary write error (not the end of the process by SIGXFSZ), the previous
// picture stays and no new file is left beside it.
TEST(Svgfilter, TheProgramUnderAFileSizeLimitFailsAsAWriteError) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const auto out = dir.Write("a.png", "previous picture");
  const std::string program = (DefaultModulePath().parent_path() / "svgfilter").string();
  const int status = svgtest::RunInChild([&] {
    const rlimit small{500, 500};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 126;
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execl(program.c_str(), program.c_str(), "render", in.c_str(), "-o", out.c_str(), "-w", "400",
          "-h", "400", nullptr);
    return 127;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(svgtest::ReadWholeFile(out), "previous picture");
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// The output may not be the input, under any of its names.
TEST(Svgfilter, AnOutputThatIsTheInputIsRefused) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  std::filesystem::create_symlink("a.svg", dir.path() / "link.svg");
  std::filesystem::create_hard_link(in, dir.path() / "hard.svg");
  const std::string drawingNamedPng = dir.Write("b.png", kDrawing).string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"render", in, "-o", in},
           {"convert", in, "-o", in},
           {"render", in, "-o", (dir.path() / "link.svg").string()},
           {"convert", in, "-o", (dir.path() / "hard.svg").string()},
           {"render", drawingNamedPng}}) {  // the default output is the input itself
    const Outcome r = Svgfilter(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args.back();
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  }
  EXPECT_EQ(svgtest::ReadWholeFile(in), kDrawing);
  EXPECT_EQ(svgtest::ReadWholeFile(drawingNamedPng), kDrawing);
}

// A link stays a link; a pipe on standard output receives the picture as it is.
TEST(Svgfilter, RenderFollowsLinksAndWritesIntoPipes) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  std::filesystem::create_directory(dir.path() / "real");
  std::filesystem::create_symlink("real/out.png", dir.path() / "out.png");
  const Outcome r =
      Svgfilter({"render", in, "-o", (dir.path() / "out.png").string(), "-w", "8", "-h", "8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "out.png"));
  EXPECT_TRUE(IsPng(svgtest::ReadWholeFile(dir.path() / "real" / "out.png")));

  const int status = svgtest::RunInChild([&] {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], 1) < 0) return 10;
    close(ends[1]);
    if (Svgfilter({"render", in, "-o", "/dev/stdout", "-w", "8", "-h", "8"}).status != 0) return 11;
    close(1);
    std::string received(4096, '\0');
    const ssize_t n = read(ends[0], received.data(), received.size());
    return n > 0 && IsPng(received.substr(0, static_cast<std::size_t>(n))) ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

// Rasters the kernels cannot make are refused before any memory is taken for them, also when the
// byte count would not fit the description's 32-bit field.
TEST(Svgfilter, RastersOverTheLimitAreRefusedWithTheLimitNamed) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const Outcome info = Svgfilter({"info", in, "-w", "30000", "-h", "30000", "--json"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.out.rfind("{\"result\": -1, \"error\": \"ERROR_NO_MEMORY\"", 0), 0u) << info.out;
  EXPECT_NE(info.out.find("over the limit of 268435456 pixels"), std::string::npos) << info.out;
  EXPECT_NE(info.err.find("over the limit of 268435456 pixels"), std::string::npos) << info.err;
  const Outcome huge = Svgfilter({"render", in, "-w", "65535", "-h", "65535"});
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("ERROR_INV_PARAMETER"), std::string::npos) << huge.err;
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// Under an address-space limit the largest raster the kernels allow is still drawn, in bands that
// go to the file as they are done, but the whole-size layers a filter takes cannot be had: the
// command ends with a result, and neither the host nor the module lets an exception out.
TEST(Svgfilter, NoExceptionLeavesUnderAnAddressSpaceLimit) {
  if (svgtest::UnderAddressSanitizer()) GTEST_SKIP() << "shadow memory needs the address space";
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::string filtered =
      dir.Write("f.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                "<filter id=\"b\"><feGaussianBlur stdDeviation=\"2\"/></filter>"
                "<rect width=\"50\" height=\"50\" filter=\"url(#b)\"/></svg>")
          .string();
  const std::string out = (dir.path() / "a.png").string();
  const int status = svgtest::RunInChild([&] {
    rlimit limit{rlim_t{768} << 20, rlim_t{768} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 10;
    const Outcome huge = Svgfilter({"render", in, "-o", out, "-w", "65535", "-h", "65535"});
    const Outcome layers = Svgfilter({"render", filtered, "-o", out, "-w", "16384", "-h", "16384"});
    if (huge.status != 1 || layers.status != 1) return 11;
    if (std::filesystem::exists(out)) return 12;
    // One thread: the address space that each thread's allocator arena reserves is not the
    // raster's, and would fail some runs under the limit.
    const Outcome banded =
        Svgfilter({"render", in, "-o", out, "-w", "16384", "-h", "16384", "--threads", "1"});
    return banded.status == 0 ? 0 : 13;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(out));
}

// The budgets of a load from the command line; a budget reached names itself.
TEST(Svgfilter, BudgetsComeFromTheCommandLine) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const Outcome elements = Svgfilter({"info", in, "--max-elements", "2"});
  EXPECT_EQ(elements.status, 1);
  EXPECT_NE(elements.err.find("more than 2 elements (the element budget): ERROR_NO_MEMORY (-1)"),
            std::string::npos)
      << elements.err;
  const Outcome objects = Svgfilter({"dump", in, "--max-objects", "1", "--strict"});
  EXPECT_EQ(objects.status, 1);
  EXPECT_NE(objects.err.find("object budget"), std::string::npos) << objects.err;
  EXPECT_EQ(Svgfilter({"info", in, "--max-elements", "3", "--max-objects", "9", "--timeout", "2.5"})
                .status,
            0);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"info", in, "--timeout", "0"},
                                             {"info", in, "--timeout", "soon"},
                                             {"info", in, "--timeout"},
                                             {"info", in, "--max-elements", "0"},
                                             {"info", in, "--max-objects", "-3"},
                                             {"info", in, "--max-objects", "4294967296"}}) {
    EXPECT_EQ(Svgfilter(args).status, 2) << args[2] << " " << (args.size() > 3 ? args[3] : "");
  }
}

// --stylesheet: the user's rules follow the drawing's in source order, so they win at equal
// specificity and lose to a more specific rule, to "!important" and to the style attribute; the
// rendered rect turns blue. A sheet that cannot be read fails the command before the input.
TEST(Svgfilter, AUserStyleSheetComesAfterTheDrawingsRules) {
  TempDir dir;
  const std::string sheet = dir.Write("user.css", "rect, circle { fill: #0000ff }").string();
  struct Case {
    const char* name;
    const char* style;     // the drawing's style element
    const char* rect;      // the rect's own attributes
    const char* expected;  // the rect's brush in the dump
  };
  const Case cases[] = {
      {"equal specificity", "rect { fill: #ff0000 }", "", "#0000FF"},
      {"no rule of the drawing", "", "fill=\"#ff0000\"", "#0000FF"},
      {"!important of the drawing", "rect { fill: #ff0000 !important }", "", "#FF0000"},
      {"more specific rule", ".a { fill: #00ff00 }", "class=\"a\"", "#00FF00"},
      {"style attribute", "", "style=\"fill: #00ff00\"", "#00FF00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in =
        dir.Write("a.svg", std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                                       "height=\"10\"><style>") +
                               c.style + "</style><rect width=\"10\" height=\"10\" " + c.rect +
                               "/></svg>")
            .string();
    const Outcome plain = Svgfilter({"dump", in});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Outcome styled = Svgfilter({"dump", in, "--stylesheet", sheet});
    ASSERT_EQ(styled.status, 0) << styled.err;
    EXPECT_NE(styled.out.find(std::string("brush=0/") + c.expected), std::string::npos)
        << styled.out;
  }
  const std::string in =
      dir.Write("b.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                "<style>rect { fill: #ff0000 }</style><rect width=\"10\" height=\"10\"/></svg>")
          .string();
  const std::string out = (dir.path() / "b.png").string();
  ASSERT_EQ(Svgfilter({"render", in, "-o", out, "--stylesheet", sheet}).status, 0);
  EXPECT_EQ(ReadPng(svgtest::ReadWholeFile(out)).At(5, 5), (Pixel{0, 0, 255, 255}));
  ASSERT_EQ(Svgfilter({"render", in, "-o", out}).status, 0);
  EXPECT_EQ(ReadPng(svgtest::ReadWholeFile(out)).At(5, 5), (Pixel{255, 0, 0, 255}));

  const std::string missing = (dir.path() / "missing.css").string();
  const Outcome absent = Svgfilter({"info", in, "--stylesheet", missing});
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("cannot read the style sheet " + missing), std::string::npos)
      << absent.err;
  const std::string large = dir.Write("large.css", std::string(1024 * 1024 + 1, ' ')).string();
  const Outcome tooLarge = Svgfilter({"query", in, "--stylesheet", large});
  EXPECT_EQ(tooLarge.status, 1);
  EXPECT_NE(tooLarge.err.find("larger than 1 MiB"), std::string::npos) << tooLarge.err;
  EXPECT_EQ(Svgfilter({"dump", in, "--stylesheet", sheet, "--strict"}).status, 2);
  EXPECT_EQ(Svgfilter({"dump", in, "--stylesheet"}).status, 2);
}

// Separate image files are named after the output and replaced on a rerun; --strict keeps the
// specified names (a fresh temporary name each time).
TEST(Svgfilter, ImageFilesAreNamedAfterTheOutput) {
  TempDir dir;
  const std::string in =
      dir.Write("a.svg",
                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">" +
                    std::string(200, ' ') +
                    "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64,"
                    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQ"
                    "AAAABJ"
                    "RU5ErkJggg==\"/></svg>")
          .string();
  const std::string out = (dir.path() / "drawing.svg").string();
  for (int run = 0; run < 2; ++run) {
    const Outcome r = Svgfilter({"convert", in, "-o", out, "--images", "files"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(EntriesIn(dir.path() / "drawing"), 1u);
    EXPECT_TRUE(IsPng(svgtest::ReadWholeFile(dir.path() / "drawing" / "drawing-1.png")));
  }
  EXPECT_NE(svgtest::ReadWholeFile(out).find("xlink:href=\"./drawing/drawing-1.png\""),
            std::string::npos);
  // The specified save leaves its temporary image in $TMPDIR: here a folder of the test's own.
  std::filesystem::create_directory(dir.path() / "tmp");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string saved = tmpdir ? tmpdir : "";
  setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
  const Outcome strict = Svgfilter({"convert", in, "-o", out, "--images", "files", "--strict"});
  if (tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(strict.status, 0) << strict.err;
  EXPECT_EQ(EntriesIn(dir.path() / "tmp"), 1u);
  EXPECT_EQ(EntriesIn(dir.path() / "drawing"), 2u);
  EXPECT_NE(svgtest::ReadWholeFile(out).find("xlink:href=\"./drawing/svg"), std::string::npos);
}

// The svgfilter program itself, run as its own process on a drawing with text: under the
// sanitizers its exit status also says that no leak was found (fontconfig's lasting
// configuration is suppressed, as in the tests).
TEST(Svgfilter, TheProgramEndsCleanlyAfterDrawingText) {
  TempDir dir;
  const std::string in =
      dir.Write(
             "t.svg",
             "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
             "width=\"100\" height=\"40\">" +
                 std::string(200, ' ') +
                 "<text x=\"5\" y=\"30\" font-family=\"Arial\" font-size=\"20\">Hello</text></svg>")
          .string();
  const std::string out = (dir.path() / "t.png").string();
  const std::string program = (DefaultModulePath().parent_path() / "svgfilter").string();
  const int status = svgtest::RunInChild([&] {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execl(program.c_str(), program.c_str(), "render", in.c_str(), "-o", out.c_str(), nullptr);
    return 127;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(IsPng(svgtest::ReadWholeFile(out)));
}

// Editors' data and metadata are one count by default and line by line with --warnings=all; what
// the drawing itself loses keeps its line, told by what becomes of it.
TEST(Svgfilter, WarningsCountEditorsDataUnlessAllAreAsked) {
  TempDir dir;
  const std::string in =
      dir.Write("e.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:sodipodi=\"urn:sodipodi\" xmlns:inkscape=\"urn:inkscape\" width=\"20\" "
                "height=\"20\" sodipodi:docname=\"e.svg\" inkscape:version=\"1\">\n"
                "<metadata><x/></metadata>\n<sodipodi:namedview/>\n"
                "<rect width=\"4\" height=\"4\" inkscape:label=\"a\" xml:bogus=\"1\"/>\n"
                "<foreignObject/>\n<blink/>\n<animate/>\n<!--" +
                    std::string(300, ' ') + "--></svg>\n")
          .string();
  const Outcome counted = Svgfilter({"info", in, "--warnings"});
  ASSERT_EQ(counted.status, 0) << counted.err;
  const std::string summary =
      in + ": warning: 5 elements and attributes of other namespaces and metadata left out\n";
  EXPECT_NE(counted.err.find(summary), std::string::npos) << counted.err;
  EXPECT_EQ(counted.err.find("sodipodi"), std::string::npos) << counted.err;
  EXPECT_EQ(counted.err.find("metadata:"), std::string::npos) << counted.err;
  for (const char* line :
       {"rect xml:bogus=\"1\": unknown attribute", "foreignObject: element not read; not drawn yet",
        "blink: element not read; ignored, no SVG element",
        "animate: element not read; ignored, no part of a still picture"})
    EXPECT_NE(counted.err.find(line), std::string::npos) << line << "\n" << counted.err;
  const Outcome all = Svgfilter({"info", in, "--warnings=all"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err.find("left out\n"), std::string::npos) << all.err;
  for (const char* line : {"svg sodipodi:docname=\"e.svg\": attribute of another namespace",
                           "metadata: element not read", "sodipodi:namedview: element of another",
                           "rect inkscape:label=\"a\"", "rect xml:bogus=\"1\""})
    EXPECT_NE(all.err.find(line), std::string::npos) << line << "\n" << all.err;
  EXPECT_EQ(Svgfilter({"info", in}).err, "");
}

// --export-id draws one element alone on a page of its bounds, its ancestors' transform and
// opacity applying and its clip kept; a use shows its copy; --export-area draws a region with
// everything in it. Pixels at the middle and at a corner of each picture.
TEST(Svgfilter, ExportDrawsOneElementOrOneAreaAsThePage) {
  TempDir dir;
  const std::string in =
      dir.Write("x.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"100\">\n"
                "<defs><rect id=\"d\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>"
                "<clipPath id=\"cp\"><rect width=\"50\" height=\"40\"/></clipPath></defs>\n"
                "<rect id=\"bg\" width=\"100\" height=\"100\" fill=\"#0000ff\"/>\n"
                "<g id=\"outer\" transform=\"translate(20,20)\" opacity=\"0.5\">\n"
                "<rect id=\"a\" width=\"20\" height=\"10\" fill=\"#ff0000\"/>\n"
                "<use id=\"u\" xlink:href=\"#d\" x=\"30\"/>\n"
                "<rect id=\"c\" y=\"30\" width=\"20\" height=\"20\" clip-path=\"url(#cp)\"/>\n"
                "</g><!--" +
                    std::string(300, ' ') + "--></svg>\n")
          .string();
  struct ExportCase {
    std::vector<std::string> asked;
    std::int32_t width, height;
    Pixel middle, corner;  // at (width / 2, height / 2) and (1, 1)
  };
  const Pixel clear = {0, 0, 0, 0}, halfRed = {255, 0, 0, 128}, halfGreen = {0, 255, 0, 128};
  const Pixel halfBlack = {0, 0, 0, 128}, blue = {0, 0, 255, 255};
  const std::vector<ExportCase> cases = {
      {{"--export-id", "a"}, 20, 10, halfRed, halfRed},
      {{"--export-id", "u"}, 10, 10, halfGreen, halfGreen},
      // The clip keeps the top half of the 20 x 20 square; the bounds are the square's.
      {{"--export-id", "c"}, 20, 20, clear, halfBlack},
      {{"--export-id", "outer"}, 40, 50, clear, halfRed},
      {{"--export-id", "bg"}, 100, 100, blue, blue},
      {{"--export-id", "a", "-w", "40"}, 40, 20, halfRed, halfRed},
      // Red at half opacity over the blue below it.
      {{"--export-area", "10:10:30:40"}, 20, 30, {128, 0, 127, 255}, blue},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.asked[1]);
    const std::string out = (dir.path() / "x.png").string();
    std::vector<std::string> args = {"render", in, "-o", out};
    args.insert(args.end(), c.asked.begin(), c.asked.end());
    const Outcome r = Svgfilter(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const StoredPng png = ReadPng(svgtest::ReadWholeFile(out));
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.rgba.size(), static_cast<std::size_t>(4 * c.width * c.height));
    EXPECT_EQ(png.At(c.width / 2, c.height / 2), c.middle);
    EXPECT_EQ(png.At(1, 1), c.corner);
  }
  const Outcome unknown =
      Svgfilter({"render", in, "-o", (dir.path() / "y.png").string(), "--export-id", "none"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, in + ": no element has the id \"none\"\n");
  EXPECT_EQ(Svgfilter({"render", in, "--export-area", "5:5:1:9"}).status, 2);
  EXPECT_EQ(Svgfilter({"render", in, "--export-area", "0:0:1"}).status, 2);
  EXPECT_EQ(Svgfilter({"render", in, "--export-id", "a", "--export-area", "0:0:1:1"}).status, 2);
}

}  // namespace
