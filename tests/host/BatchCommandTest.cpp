// svgfilter's command line over many files, standard input and output, and the options each
// command takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BatchCommand.h"
#include "FilterModule.h"
#include "TestFiles.h"

namespace {
namespace fs = std::filesystem;
using svgtest::TempDir;

// Runs svgfilter's command line on throwaway folders and checks the exit status, the printed
// answers and the error text. Most tests call RunCommandLine in the test's own process with string
// streams in place of the standard ones. The last test starts the built program through a shell,
// because real standard input and output can only be tried there. The folder tests share one small
// collection and delete its bad drawings when they need a run in which everything succeeds.
struct Outcome {
  // 0 when every input succeeded or was skipped, 1 when an input was refused or failed, 2 for bad
  // usage.
  int status;
  std::string out, err;
};

Outcome CommandLine(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err);
  return Outcome{status, out.str(), err.str()};
}

// The trailing comment brings even the smallest shape over 300 bytes, since the format test needs
// a minimum size before it takes a file for a drawing.
std::string Drawing(const std::string& shape) {
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
         "height=\"30\">" +
         shape + "</svg>\n<!--" + std::string(300, '.') + "-->\n";
}

// A folder of good drawings (one in a subfolder), one the reading refuses and one that is no XML.
struct Collection {
  // Must stay declared before `in`: members are initialised in declaration order, and `in` is
  // built from dir.path().
  TempDir dir;
  fs::path in;
  Collection() : in(dir.path() / "in") {
    fs::create_directories(in / "sub");
    dir.Write("in/a.svg", Drawing("<rect width=\"10\" height=\"10\" fill=\"red\"/>"));
    dir.Write("in/sub/b.svg", Drawing("<circle cx=\"20\" cy=\"15\" r=\"9\"/>"));
    // Well-formed XML whose embedded image data is no image. The tests that count on its refusal
    // pass --strict.
    dir.Write("in/c.svg", Drawing("<rect width=\"10\" height=\"10\"/><image width=\"2\" "
                                  "height=\"2\" xlink:href=\"data:image/png;base64,AAAA\"/>"));
    // The tag is never closed, so this is refused as XML; the spaces give it a size like that of
    // the others.
    dir.Write("in/d.svg", "<svg" + std::string(300, ' '));
    dir.Write("in/notes.txt", "not a drawing");
  }
};

TEST(BatchCommand, AFolderRendersEveryDrawingAndOneBadFileStopsNothing) {
  Collection c;
  const fs::path out = c.dir.path() / "out";
  const Outcome r = CommandLine({"render", c.in.string(), "-r", "--out-dir", out.string(), "-j",
                                 "3", "--strict", "-w", "40", "-h", "30"});
  EXPECT_EQ(r.status, 1);  // not every file succeeded
  EXPECT_TRUE(fs::exists(out / "a.png"));
  EXPECT_TRUE(fs::exists(out / "sub" / "b.png"));  // the input folders are mirrored
  EXPECT_FALSE(fs::exists(out / "c.png"));
  EXPECT_FALSE(fs::exists(out / "d.png"));
  // a and b are rendered, c and d refused; notes.txt appears in no count because a folder yields
  // only its drawings. Refused files are counted by result code, apart from failed ones.
  EXPECT_NE(r.err.find("svgfilter: 2 rendered, 2 refused (ERROR_FILE_FORMAT 2), 0 failed"),
            std::string::npos)
      << r.err;

  // Run again with only the good ones: everything succeeds, and resuming keeps what is done.
  fs::remove(c.in / "c.svg");
  fs::remove(c.in / "d.svg");
  // Only a.png has to be made again. sub/b.png is still newer than its drawing, which gives one
  // rendered and one skipped.
  fs::remove(out / "a.png");
  const Outcome again =
      CommandLine({"render", c.in.string(), "-r", "--out-dir", out.string(), "--skip-existing"});
  // A skipped file counts as a success, so the status is 0.
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("1 rendered, 1 skipped (up to date), 0 refused, 0 failed"),
            std::string::npos)
      << again.err;
  EXPECT_TRUE(fs::exists(out / "a.png"));
}

TEST(BatchCommand, JsonAnswersNameTheirFilesOneLineEach) {
  Collection c;
  const Outcome r = CommandLine({"info", c.in.string(), "--json", "--strict"});
  EXPECT_EQ(r.status, 1);
  const std::string a = (c.in / "a.svg").string();
  const std::string d = (c.in / "d.svg").string();
  // Sorted by path, without the subfolder (no -r) and without the text file.
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // One line each for a, c and d. ASSERT stops here on a wrong count, before got[2] is read.
  ASSERT_EQ(got.size(), 3u) << r.out;
  // rfind with position 0 matches only at the start, so this checks a prefix.
  EXPECT_EQ(got[0].rfind("{\"file\": \"" + a + "\", \"result\": 1, ", 0), 0u) << got[0];
  // A refused drawing still gets its line on standard output, with -9 (ERROR_FILE_FORMAT) as the
  // result, so lines and inputs stay in step.
  EXPECT_EQ(got[2].rfind("{\"file\": \"" + d + "\", \"result\": -9, ", 0), 0u) << got[2];
}

TEST(BatchCommand, ShardsTogetherCoverTheCollectionOnce) {
  Collection c;
  // Without the two bad drawings, each shard can end with status 0.
  fs::remove(c.in / "c.svg");
  fs::remove(c.in / "d.svg");
  std::string all;
  for (const char* shard : {"1/2", "2/2"}) {
    const Outcome r = CommandLine({"info", c.in.string(), "-r", "--json", "--shard", shard});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two drawings in two shards make one line each. With both names found below, neither drawing
    // is missing or repeated.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << shard << ": " << r.out;
    all += r.out;
  }
  EXPECT_NE(all.find("a.svg"), std::string::npos);
  EXPECT_NE(all.find("b.svg"), std::string::npos);
}

TEST(BatchCommand, BadUsageNamesTheCommandsOwnUsage) {
  TempDir dir;
  // The input exists and is good, so a rejection can only come from the arguments.
  const std::string in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  struct Case {
    // The first argument must be a command name, because the expected usage line is built from
    // args[0].
    std::vector<std::string> args;
    const char* says;
  };
  // The cases cover options of another command, options given twice, one output for several
  // inputs, and values out of range: in 3/2 the shard number is above the shard count.
  const Case cases[] = {
      {{"dump", in, "-o", "x"}, "dump does not take -o"},
      {{"render", in, "--images", "files"}, "render does not take --images"},
      {{"info", in, "--json", "--json"}, "--json is given twice"},
      {{"render", in, "-o", "a.png", "-o", "b.png"}, "-o is given twice"},
      {{"render", in, in, "-o", "x.png"}, "-o names one output"},
      {{"info", in, "--out-dir", "x"}, "info prints its answers"},
      {{"convert", in, in}, "convert of many files needs --out-dir"},
      {{"render", in, "-j", "0"}, "-j needs a whole number"},
      {{"render", in, "--shard", "3/2"}, "--shard needs K/N"},
      {{"render", in, "-r", "-r"}, "-r is given twice"},
  };
  for (const Case& c : cases) {
    const Outcome r = CommandLine(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: svgfilter " + c.args[0]), std::string::npos) << r.err;
  }
}

TEST(BatchCommand, ANameThatMatchesNothingSaysNoSuchFile) {
  const Outcome one = CommandLine({"render", "/nonexistent/*.svg"});
  EXPECT_EQ(one.status, 1);
  // No shell expands the pattern here, so it arrives as typed. The exact comparison also shows
  // that a single input gets no summary line.
  EXPECT_EQ(one.err, "svgfilter: no such file: /nonexistent/*.svg: No such file or directory\n");
  TempDir dir;
  const std::string in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  // The missing name does not stop the good file: one is read, and the missing one counts as
  // failed, not refused.
  const Outcome many = CommandLine({"info", in, "/nonexistent/*.svg"});
  EXPECT_EQ(many.status, 1);
  EXPECT_NE(many.err.find("no such file: /nonexistent/*.svg"), std::string::npos) << many.err;
  EXPECT_NE(many.err.find("1 read, 0 refused, 1 failed"), std::string::npos) << many.err;
}

// The built program, for standard input and output.
std::string RunShell(const std::string& command) {
  // Stays empty when the shell cannot be started. The exit status is not passed on, so callers
  // judge by the output alone.
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Appends by byte count, because a PNG holds zero bytes that would end a C string.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

TEST(BatchCommand, DashReadsStandardInputAndWritesStandardOutput) {
  TempDir dir;
  const fs::path in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>"));
  // The program is expected in the same folder as the module. The single quotes in the commands
  // keep paths with spaces whole.
  const std::string svgfilter = (DefaultModulePath().parent_path() / "svgfilter").string();
  const std::string png =
      RunShell("'" + svgfilter + "' render - -w 20 -h 10 < '" + in.string() + "'");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The width fills bytes 16 to 19, after the 8-byte signature and the chunk's length and type. It
  // is big-endian, so 20 shows in the last byte.
  EXPECT_EQ(static_cast<unsigned char>(png[19]), 20);
  const std::string saved =
      RunShell("'" + svgfilter + "' convert '" + in.string() + "' -o - | head -c 5");
  EXPECT_EQ(saved, "<?xml");
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
  const std::string json = RunShell("'" + svgfilter + "' info - --json < '" + in.string() + "'");
  // Standard input has no path to name, so the answer starts with the result, without the "file"
  // key seen in the folder test.
  EXPECT_EQ(json.rfind("{\"result\": 1, ", 0), 0u) << json;
}

}  // namespace
