// The document frame and the save driver: the fixed lines of every file, the scale, where the
// file goes, and what a failed save leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ImageFixtures.h"
#include "ProcessLimits.h"
#include "WriterFixtures.h"

namespace {
using namespace writertest;

// Gives the expected file of a document without objects, one entry for each line and without line
// ends. The 20 banner rows hold the marker "(framed)", which the comparing test replaces by a
// check of their shape.
std::vector<std::string> ExpectedEmptyFrame() {
  std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>",
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" "
      "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\"> ",
      "<!-- "};
  lines.push_back(std::string(120, '='));
  for (int i = 0; i < 20; ++i) lines.push_back("(framed)");
  lines.push_back(std::string(120, '='));
  for (const char* line : {" -->", "", "",
                           "<svg version=\"1\" xmlns=\"http://www.w3.org/2000/svg\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" >",
                           "\t<defs>"})
    lines.push_back(line);
  // One hatch pattern of the defs block: its id and the end points of the one or two strokes that
  // draw it in a 10 by 10 tile.
  struct Pattern {
    const char* name;
    std::vector<const char*> lines;
  };
  // The order counts, because the file is compared line by line. A hatched brush refers to these
  // ids, as in url(#brushCross), so an id renamed in one place leaves the fill without its
  // pattern.
  const Pattern patterns[] = {
      {"brushDiagForward", {"x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\""}},
      {"brushDiagBack", {"x1=\"10\" y1=\"0\" x2=\"0\" y2=\"10\""}},
      {"brushHorz", {"x1=\"0\" y1=\"10\" x2=\"10\" y2=\"10\""}},
      {"brushVert", {"x1=\"0\" y1=\"0\" x2=\"0\" y2=\"10\""}},
      {"brushCross",
       {"x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\"", "x1=\"5\" y1=\"0\" x2=\"5\" y2=\"10\""}},
      {"brushDiagCross",
       {"x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\"", "x1=\"10\" y1=\"0\" x2=\"0\" y2=\"10\""}},
  };
  for (const Pattern& p : patterns) {
    // A pattern takes an opening line, its strokes and a closing line: three lines for brushHorz,
    // four for brushCross.
    lines.push_back(std::string("\t<pattern id=\"") + p.name +
                    "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" "
                    "height=\"10\" viewBox=\"0 0 10 10\" >");
    for (const char* l : p.lines)
      lines.push_back(std::string("\t\t<line ") + l + " stroke=\"#000000\" stroke-width=\"1\" />");
    lines.push_back("\t</pattern>");
  }
  for (const char* line : {"", "\t</defs>", "", "</svg>", ""}) lines.push_back(line);
  return lines;
}

TEST(Frame, EmptyDocumentLineByLine) {
  TestDocument doc;
  std::int32_t result = 0;
  std::string file = SaveToText(doc.get(), &result);
  ASSERT_EQ(result, SUCCESS);
  // Every line ends in CR LF: no lone LF anywhere.
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The test for i > 0 keeps a line feed at the very start from reading the character before the
    // text.
    if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "at " << i;
    }
  }
  std::vector<std::string> lines = SplitLines(file);
  std::vector<std::string> expected = ExpectedEmptyFrame();
  // Fatal, because the loop below uses one index for both lists.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (expected[i] == "(framed)") {  // banner text: our own wording in a fixed frame
      EXPECT_EQ(lines[i].size(), 120u) << "line " << i;
      EXPECT_EQ(lines[i].substr(0, 3), "== ") << "line " << i;
      EXPECT_EQ(lines[i].substr(117), " ==") << "line " << i;
      // XML allows no double hyphen inside a comment, so one in the banner would make the whole
      // file unreadable to a strict parser.
      EXPECT_EQ(lines[i].find("--"), std::string::npos) << "line " << i;
    } else {
      EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    }
  }
}

// The scale follows from the larger side of the drawing: a line across the whole drawing shows
// it in its end point.
struct ScaleCase {
  const char* name;
  double width, height;
  // The complete object text, including the tab in front and the CR LF at the end.
  const char* expectedLine;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

// Each case supplies the far corner of the only line in a document, and with it the size of the
// drawing.
class Scale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, ShrinksOnlyLargeDrawings) {
  TestDocument doc;
  // One end is at the origin and the other at the far corner, so x2 shows the scaled width and y1
  // the scaled height, since y is turned over.
  doc.AddLine(P(0, 0), P(GetParam().width, GetParam().height));
  std::int32_t result = 0;
  std::string objects = ObjectText(SaveToText(doc.get(), &result));
  EXPECT_EQ(result, SUCCESS);
  EXPECT_EQ(objects, GetParam().expectedLine);
}

// Both large cases halve the drawing: 1740 becomes 870, and the shorter side follows by the same
// factor, 600 to 300 or 10 to 5. The 100 by 50 drawing keeps its size. The pen of width 1 stays at
// 1 in every case. A drawing without any extent must still give plain zeros, although there is no
// larger side to divide by.
INSTANTIATE_TEST_SUITE_P(
    Frame, Scale,
    ::testing::Values(ScaleCase{"Small", 100, 50,
                                "\t<line x1=\"0\" y1=\"50\" x2=\"100\" y2=\"0\" stroke=\"#000000\" "
                                "stroke-width=\"1\" />\r\n"},
                      ScaleCase{
                          "Wide", 1740, 600,
                          "\t<line x1=\"0\" y1=\"300\" x2=\"870\" y2=\"0\" stroke=\"#000000\" "
                          "stroke-width=\"1\" />\r\n"},
                      ScaleCase{"Tall", 10, 1740,
                                "\t<line x1=\"0\" y1=\"870\" x2=\"5\" y2=\"0\" stroke=\"#000000\" "
                                "stroke-width=\"1\" />\r\n"},
                      ScaleCase{"Flat", 0, 0,
                                "\t<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\" stroke=\"#000000\" "
                                "stroke-width=\"1\" />\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Frame, DocumentUnitsBecomePixels) {
  TestDocument doc;
  VectorKernel::UnitRecord units{};
  units.code = 0;  // inches: 96 pixels each on this screen
  ASSERT_EQ(VectorKernel::SetDocumentUnits(doc.get(), &units), SUCCESS);
  // Two inches across and one up give 2 * 96 = 192 and 1 * 96 = 96 pixels.
  doc.AddLine(P(0, 0), P(2, 1));
  EXPECT_EQ(ObjectText(SaveToText(doc.get())),
            "\t<line x1=\"0\" y1=\"96\" x2=\"192\" y2=\"0\" stroke=\"#000000\" "
            "stroke-width=\"1\" />\r\n");
}

TEST(Frame, DrawingLeftOfTheOriginIsShiftedIn) {
  TestDocument doc;
  // The left edge -30 moves to 0, so x2 is 20 + 30 = 50. The top edge 40 becomes y 0 and the lower
  // end gets 40 - 10 = 30.
  doc.AddLine(P(-30, 10), P(20, 40));
  EXPECT_EQ(ObjectText(SaveToText(doc.get())),
            "\t<line x1=\"0\" y1=\"30\" x2=\"50\" y2=\"0\" stroke=\"#000000\" "
            "stroke-width=\"1\" />\r\n");
}

// --- Where the file goes ---

class CurrentDirectory {
 public:
  // Changes the working directory for the lifetime of the object. The old one is read in the
  // initialiser list, before the body changes it. The setting belongs to the whole process, so the
  // scope should hold just the code that needs it.
  explicit CurrentDirectory(const std::filesystem::path& to)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(Frame, BareNameGoesIntoTheCurrentDirectory) {
  svgtest::TempDir dir;
  TestDocument doc;
  {
    CurrentDirectory here(dir.path());
    SaveRecord save = HostSaveRecord(doc.get());
    // The name has no folder, so the save has to run while the directory change is in force.
    EXPECT_EQ(svg::SaveSvgFile(doc.get(), u"bare.svg", 289, &save), SUCCESS);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "bare.svg"));
  // Only the finished file is left: no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Frame, NameWithAFolderIsUsedAsGiven) {
  svgtest::TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  TestDocument doc;
  SaveRecord save = HostSaveRecord(doc.get());
  auto path = dir.path() / "sub" / "given.svg";
  // The working directory is left alone here, so the file can reach the sub folder only through
  // the path passed in.
  EXPECT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save), SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A link keeps being a link: the file it names gets the new drawing. A FIFO that someone reads
// receives the text and stays a FIFO.
TEST(Frame, LinksAndFifosStayWhatTheyAre) {
  svgtest::TempDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  dir.Write("real/drawing.svg", "previous");
  // The target is relative and is resolved from the folder of the link, so it means
  // real/drawing.svg under the temporary folder whatever the working directory is.
  std::filesystem::create_symlink("real/drawing.svg", dir.path() / "link.svg");
  TestDocument doc;
  doc.AddLine(P(0, 0), P(10, 10));
  SaveRecord save = HostSaveRecord(doc.get());
  const auto link = dir.path() / "link.svg";
  ASSERT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(link).c_str(), 289, &save), SUCCESS);
  // is_symlink looks at the link itself. A save that simply renamed a finished file onto this path
  // would put a regular file in place of the link and fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(svgtest::ReadWholeFile(dir.path() / "real" / "drawing.svg").find("<line"),
            std::string::npos);

  const auto fifo = dir.path() / "pipe.svg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // On Linux a FIFO opened for both reading and writing opens at once and counts as a reader, so
  // the save does not wait for one. It also keeps the text in the pipe after the save has closed
  // its end. Without O_NONBLOCK, a save that wrote nothing would make the read below wait for
  // ever.
  const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a reader that never blocks
  ASSERT_GE(reader, 0);
  ASSERT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(fifo).c_str(), 289, &save), SUCCESS);
  std::string received(8192, '\0');
  // Nobody reads during the save, so the whole file has to fit into the pipe's buffer. This single
  // read takes at most 8192 bytes, and the line element must be among them.
  const ssize_t n = read(reader, received.data(), received.size());
  close(reader);
  ASSERT_GT(n, 0);
  received.resize(static_cast<std::size_t>(n));
  EXPECT_NE(received.find("<line"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// --- Failures ---

TEST(Frame, SaveRecordChecks) {
  TestDocument doc;
  SaveRecord save = HostSaveRecord(doc.get());
  EXPECT_EQ(svg::CheckSaveRecord(&save), SUCCESS);
  save.saveKind = 0;  // checked before the document
  EXPECT_EQ(svg::CheckSaveRecord(&save), ERROR_FILE_FORMAT);
  // The kind is made valid again so that the missing document is the one thing left to refuse.
  save.saveKind = 1;
  save.document = nullptr;
  EXPECT_EQ(svg::CheckSaveRecord(&save), ERROR_INV_PARAMETER);
  EXPECT_EQ(svg::CheckSaveRecord(nullptr), ERROR_INV_PARAMETER);
}

TEST(Frame, NoBoundingBoxMeansNoFile) {
  svgtest::TempDir dir;
  // A zeroed record that was never set up as a document, so asking for its bounds fails.
  VectorKernel::Document uninitialised{};
  SaveRecord save = HostSaveRecord(&uninitialised);
  auto path = dir.path() / "none.svg";
  std::int32_t result =
      svg::SaveSvgFile(&uninitialised, svgtest::WidePath(path).c_str(), 289, &save);
  Point lower{}, upper{};
  // The save has to pass on the very code that the bounds call gives, not one of its own.
  EXPECT_EQ(result, VectorKernel::GetDocumentBounds(&uninitialised, &lower, &upper));
  EXPECT_NE(result, SUCCESS);
  // The bounds come before any file is made: neither the target nor a partial file may be there.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Frame, FileThatCannotBeCreated) {
  svgtest::TempDir dir;
  TestDocument doc;
  SaveRecord save = HostSaveRecord(doc.get());
  // The parent folder is not there, and the save must report that instead of creating it.
  auto path = dir.path() / "missing-folder" / "a.svg";
  EXPECT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save),
            ERROR_FILE_OPEN);
}

TEST(Frame, NameTooLongForThePathField) {
  svgtest::TempDir dir;
  TestDocument doc;
  SaveRecord save = HostSaveRecord(doc.get());
  // The name alone has 300 + 4 = 304 characters, which is also more than the 255 bytes that common
  // Linux file systems allow. The refusal is reported as a file that cannot be opened.
  auto path = dir.path() / (std::string(300, 'n') + ".svg");
  EXPECT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save),
            ERROR_FILE_OPEN);
}

// Both conditions are needed: the count catches a partial file left beside the expected one, and
// the name catches a partial file left in its place.
bool OnlyFileIn(const std::filesystem::path& dir, const char* name) {
  auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
  return entries == 1 && std::filesystem::exists(dir / name);
}

TEST(Frame, FailedWriteKeepsThePreviousFile) {
  svgtest::TempDir dir;
  auto path = dir.Write("drawing.svg", "previous");
  TestDocument doc;
  for (int i = 0; i < 50; ++i) doc.AddLine(P(i, 0), P(i, 100));
  SaveRecord save = HostSaveRecord(doc.get());
  std::int32_t result = 0;
  {
    // The banner has 22 rows of 120 characters plus CR LF, which makes 2684 bytes. The inner scope
    // lifts the limit again before the checks run.
    svgtest::FileSizeLimit limit(1000);  // the banner alone is longer
    result = svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save);
  }
  EXPECT_EQ(result, ERROR_FILE_WRITE);
  EXPECT_EQ(svgtest::ReadWholeFile(path), "previous");
  EXPECT_TRUE(OnlyFileIn(dir.path(), "drawing.svg"));
}

// Has the signature of the save record's saveImageToMemory member. The value -42 is there to be
// recognised when the save returns it.
std::int32_t FLT_CALL FailingImageService(ImagingKernel::MemoryHandle*,
                                          ImagingKernel::BitmapRecord*, std::int32_t, std::int32_t,
                                          std::int32_t, std::int32_t*, std::int32_t) {
  return -42;
}

// Unlike a failed write, a failure while the objects are being written still puts a file in place,
// holding what was written up to that point.
TEST(Frame, EnumerationFailureLeavesTheObjectsSoFar) {
  svgtest::TempDir dir;
  auto path = dir.path() / "drawing.svg";
  TestDocument doc;
  doc.AddLine(P(0, 0), P(10, 10));
  ImagingKernel::BitmapRecord bitmap{};
  imagefixtures::FillBitmap(&bitmap, 4, 4, 24);
  doc.AddRaster(P(0, 10), P(10, 0), bitmap);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));
  // Comes after the raster, so its absence from the saved text shows that the save stopped at the
  // failing image and did not just skip it.
  doc.AddLine(P(5, 0), P(5, 10));
  SaveRecord save = HostSaveRecord(doc.get());
  save.saveImageToMemory = FailingImageService;
  EXPECT_EQ(svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save), -42);
  std::string file = svgtest::ReadWholeFile(path);
  EXPECT_EQ(ObjectText(file),
            "\t<line x1=\"0\" y1=\"10\" x2=\"10\" y2=\"0\" stroke=\"#000000\" "
            "stroke-width=\"1\" />\r\n");
  EXPECT_TRUE(OnlyFileIn(dir.path(), "drawing.svg"));
}

// Every allocation of a save failed in turn: each gives a clean failure, leaves no block alive
// and leaves the previous file as it was; once no failure is injected the save succeeds.
TEST(Frame, EveryFailedAllocationLeavesThePreviousFile) {
  svgtest::TempDir dir;
  auto path = dir.Write("drawing.svg", "previous");
  TestDocument doc;
  // The objects are picked to reach different writer paths, each with allocations that can fail: a
  // dashed pen, a hatched polygon, text with a character to escape, and an image with an alpha
  // channel.
  doc.AddLine(P(0, 0), P(100, 50), MakePen(svgtest::kBlack, 3, VectorKernel::kPenDash));
  VectorKernel::PolygonDesc polygon{};
  Point corners[] = {P(0, 0), P(50, 0), P(50, 50)};
  polygon.points = corners;
  polygon.count = 3;
  polygon.pen = MakePen();
  polygon.brush = MakeBrush(svgtest::kBlack, VectorKernel::kBrushHatched, 3);
  polygon.fillMode = VectorKernel::kFillAlternate;
  doc.Add(VectorKernel::kKindPolygon, polygon);
  VectorKernel::TextDesc text{};
  char16_t words[] = u"a & b";
  text.position = P(10, 10);
  text.text = words;
  text.height = 12;
  text.pen = NoPen();
  text.brush = MakeBrush();
  text.fontSize = VectorKernel::kFontRecordSize;
  // The size of the literal includes its terminating zero: six characters of two bytes make 12.
  std::memcpy(text.font.faceName, u"Serif", sizeof u"Serif");
  doc.Add(VectorKernel::kKindText, text);
  ImagingKernel::BitmapRecord bitmap{};
  imagefixtures::FillBitmap(&bitmap, 6, 5, 32);
  doc.AddRaster(P(20, 40), P(26, 35), bitmap);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));

  SaveRecord save = HostSaveRecord(doc.get());
  // Taken after the document is built, because its own blocks stay alive through the whole loop.
  const std::size_t liveBefore = ImagingKernel::LiveBlockCount();
  bool succeeded = false;
  // The n-th run fails the n-th allocation. If a save made 37 allocations, runs 1 to 37 would fail
  // and run 38 would find nothing to fail and end the loop. The bound of 10000 is there so that a
  // save that never gets through ends the test as a failure.
  for (std::uint64_t n = 1; n < 10000 && !succeeded; ++n) {
    ImagingKernel::FailNthAllocation(n);
    std::int32_t result = svg::SaveSvgFile(doc.get(), svgtest::WidePath(path).c_str(), 289, &save);
    // Read while the injection is still set up. The next call switches it off, so the checks below
    // can allocate as usual.
    const bool injected = ImagingKernel::InjectedFailureHappened();
    ImagingKernel::FailNthAllocation(0);
    // Stands before the branch so that the successful run is checked for leaks too.
    ASSERT_EQ(ImagingKernel::LiveBlockCount(), liveBefore) << "allocation " << n;
    if (!injected) {
      EXPECT_EQ(result, SUCCESS);
      succeeded = true;
      break;
    }
    ASSERT_EQ(result, ERROR_NO_MEMORY) << "allocation " << n;
    ASSERT_EQ(svgtest::ReadWholeFile(path), "previous") << "allocation " << n;
    ASSERT_TRUE(OnlyFileIn(dir.path(), "drawing.svg")) << "allocation " << n;
  }
  EXPECT_TRUE(succeeded);
  // Each failed run had to leave the old text, so this drawing can only come from the run that
  // succeeded.
  EXPECT_NE(svgtest::ReadWholeFile(path).find("</svg>"), std::string::npos);
}

}  // namespace
