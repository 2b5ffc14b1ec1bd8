// Uses of elements of other files, read leniently and drawn with full drawing: the element is
// drawn in place of the use (at its x and y, inheriting from it), a missing file or id draws
// nothing and warns, files that use themselves or each other end, and what the files hold counts
// against the load's element budget. Each case names the drawn rectangles by their left edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ImageServices.h"
#include "TestFiles.h"
#include "WholeLoad.h"

namespace {

using svgtest::LoadedDocument;

struct Reported {
  std::int32_t severity;
  std::string reason;
};

void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<Reported>*>(context)->push_back({d->severity, d->reason});
}

std::string Svg(const std::string& body) {
  return svgtest::SvgDocument(body, "width=\"300\" height=\"200\"");
}

struct Drawn {
  double left;
  std::uint32_t colour;
  bool operator==(const Drawn&) const = default;
};

// The drawn rectangles (polygons once rotated) by their left edge and their brush's colour.
std::vector<Drawn> DrawnRectangles(const LoadedDocument& doc) {
  std::vector<Drawn> out;
  for (const auto& o : doc.Drawn()) {
    std::vector<VectorKernel::Point> corners = o.points;
    if (o.kind == VectorKernel::kKindRectangle) corners = {o.first, o.second};
    if (corners.empty()) continue;
    double left = corners[0].x;
    for (const auto& p : corners) {
      const double x = p.x;  // read out of the packed point, not bound by reference
      left = std::min(left, x);
    }
    out.push_back({left, o.brush.colour});
  }
  return out;
}

struct UseCase {
  const char* name;
  std::string body;                                        // of the drawing
  std::vector<std::pair<std::string, std::string>> files;  // beside it
  std::vector<Drawn> drawn;
  const char* warning;  // a warning the load gives, or null
};

constexpr std::uint32_t kGreen = 0x00FF00, kBlack = 0x000000, kBlue = 0xFF0000;

const std::vector<UseCase>& UseCases() {
  static const std::vector<UseCase> cases = {
      {"drawn at the use's x, inheriting its fill",
       "<use xlink:href='d.svg#r' x='10' fill='#00ff00'/>",
       {{"d.svg", Svg("<rect id='r' x='5' width='10' height='10'/>")}},
       {{15, kGreen}},
       nullptr},
      {"the file's own style sheet and attributes",
       "<use xlink:href='d.svg#g' fill='#00ff00'/>",
       {{"d.svg", Svg("<style>.b { fill: #0000ff }</style><g id='g'><rect x='1' width='5' "
                      "height='5'/><rect class='b' x='2' width='5' height='5'/></g>")}},
       {{1, kGreen}, {2, kBlue}},
       nullptr},
      {"an id the drawing also has finds the file's element",
       "<defs><rect id='r' x='90' width='5' height='5'/></defs><use xlink:href='d.svg#r'/>",
       {{"d.svg", Svg("<g id='r'><rect x='3' width='5' height='5'/><use xlink:href='#s'/></g>"
                      "<rect id='s' x='4' width='5' height='5'/>")}},
       {{3, kBlack}, {4, kBlack}},
       nullptr},
      {"the file's root and what stands in it are drawn nowhere",
       "<use xlink:href='d.svg#r' x='20'/>",
       {{"d.svg", Svg("<rect x='50' width='5' height='5'/><rect id='r' width='5' height='5'/>")}},
       {{20, kBlack}},
       nullptr},
      {"a missing id draws nothing",
       "<use xlink:href='d.svg#none'/>",
       {{"d.svg", Svg("<rect id='r' width='5' height='5'/>")}},
       {},
       "no element of the id of a use in its file"},
      {"a missing file draws nothing",
       "<use xlink:href='none.svg#r'/>",
       {},
       {},
       "file of a use cannot be read"},
      {"a file that is not a drawing draws nothing",
       "<use xlink:href='d.svg#r'/>",
       {{"d.svg", "<svg><rect id='r' width='5' height='5'/>"}},
       {},
       "file of a use is not an SVG drawing"},
      {"a file that uses itself ends",
       "<use xlink:href='d.svg#g'/>",
       {{"d.svg", Svg("<g id='g'><rect x='7' width='5' height='5'/>"
                      "<use xlink:href='d.svg#g' x='100'/></g>")}},
       {{7, kBlack}},
       nullptr},
      {"files that use each other end, each relative to its own folder",
       "<use xlink:href='sub/a.svg#x'/>",
       {{"sub/a.svg", Svg("<g id='x'><rect x='8' width='5' height='5'/>"
                          "<use xlink:href='b.svg#y' x='10'/></g>")},
        {"sub/b.svg", Svg("<g id='y'><rect x='9' width='5' height='5'/>"
                          "<use xlink:href='a.svg#x' x='10'/></g>")}},
       {{8, kBlack}, {19, kBlack}},
       nullptr},
  };
  return cases;
}

class OtherFileUse : public ::testing::TestWithParam<UseCase> {};

TEST_P(OtherFileUse, DrawsTheElementOfTheOtherFile) {
  const UseCase& c = GetParam();
  svgtest::TempDir folder;
  for (const auto& [name, text] : c.files) {
    if (name.find('/') != std::string::npos)
      std::filesystem::create_directories(folder.path() / name.substr(0, name.find('/')));
    folder.Write(name, text);
  }
  HostServices::SetImageBaseFolder(folder.path());
  std::vector<Reported> reported;
  FilterOptions options{};
  options.flags = kOptionFullDrawing | kOptionLenient;
  options.readImageFile = &HostServices::ReadImageFile;
  options.diagnostics = &Collect;
  options.diagnosticsContext = &reported;
  const LoadedDocument doc(Svg(c.body), true, &options);
  ASSERT_EQ(doc.result(), SUCCESS) << c.name;
  EXPECT_EQ(DrawnRectangles(doc), c.drawn) << c.name;
  const bool warned = std::any_of(reported.begin(), reported.end(), [&](const Reported& r) {
    return c.warning && r.reason.find(c.warning) != std::string::npos;
  });
  EXPECT_EQ(warned, c.warning != nullptr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherFileUse, ::testing::ValuesIn(UseCases()));

// Options zero keep the basic filter: the use draws nothing and says so, and no file is read.
TEST(OtherFileUseBasic, WithOptionsZeroNothingIsDrawn) {
  svgtest::TempDir folder;
  folder.Write("d.svg", Svg("<rect id='r' width='5' height='5'/>"));
  HostServices::SetImageBaseFolder(folder.path());
  std::vector<Reported> reported;
  FilterOptions options{};
  options.readImageFile = &HostServices::ReadImageFile;
  options.diagnostics = &Collect;
  options.diagnosticsContext = &reported;
  const LoadedDocument doc(Svg("<use xlink:href='d.svg#r'/>"), true, &options);
  ASSERT_EQ(doc.result(), SUCCESS);
  EXPECT_TRUE(doc.Drawn().empty());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].reason, "a use of an element of another file is not drawn");
}

// The elements of the other file count against the load's element budget.
TEST(OtherFileUseBasic, TheFilesElementsCountAgainstTheElementBudget) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += "<rect width='1' height='1'/>";
  svgtest::TempDir folder;
  folder.Write("d.svg", Svg("<g id='g'>" + many + "</g>"));
  HostServices::SetImageBaseFolder(folder.path());
  FilterOptions options{};
  options.flags = kOptionFullDrawing | kOptionLenient;
  options.readImageFile = &HostServices::ReadImageFile;
  options.maxElements = 30;
  const LoadedDocument doc(Svg("<use xlink:href='d.svg#g'/>"), true, &options);
  EXPECT_EQ(doc.result(), ERROR_NO_MEMORY);
  options.maxElements = 100;
  const LoadedDocument roomy(Svg("<use xlink:href='d.svg#g'/>"), true, &options);
  EXPECT_EQ(roomy.result(), SUCCESS);
}

}  // namespace
