// The stages of one file's run: the times --verbose prints, the progress line a terminal shows
// (the built program run on a pseudo-terminal through util-linux's script), and the line's
// clearing before every other message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "FilterModule.h"
#include "ProgressLine.h"
#include "Stages.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;
using svgtest::TempDir;

const std::string kDrawing =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
    "height=\"100\">\n<!-- a red square and a blue circle, padded to the size the strict reading "
    "needs ............................................................... -->\n"
    "<rect id=\"square\" x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>\n"
    "<circle id=\"disc\" cx=\"150\" cy=\"50\" r=\"40\" fill=\"#0000ff\" "
    "stroke=\"#000000\"/>\n</svg>\n";

// "0.123 s": seconds with three decimals.
bool IsSecondsText(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == 0 || dot == std::string::npos || text.size() != dot + 6) return false;
  auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      if (text[k] < '0' || text[k] > '9') return false;
    return true;
  };
  return digits(0, dot) && digits(dot + 1, dot + 4) && text.compare(dot + 4, 2, " s") == 0;
}

// The stage names of the lines "FILE: STAGE 0.123 s" in `err`, in order; any other line fails.
std::vector<std::string> StageLines(const std::string& err, const std::string& file) {
  std::vector<std::string> stages;
  std::istringstream lines(err);
  for (std::string text; std::getline(lines, text);) {
    const std::string head = file + ": ";
    const std::size_t space = text.find(' ', head.size());
    const std::string stage =
        space == std::string::npos ? "" : text.substr(head.size(), space - head.size());
    const bool known = stage == "read" || stage == "build" || stage == "read+build" ||
                       stage == "draw" || stage == "write";
    if (text.rfind(head, 0) == 0 && known && IsSecondsText(text.substr(space + 1)))
      stages.push_back(stage);
    else
      ADD_FAILURE() << "not a stage line: " << text;
  }
  return stages;
}

// --verbose prints the stages each command runs, once each and in order, terminal or not.
TEST(Stages, VerbosePrintsEachStageOfTheCommandOnce) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", kDrawing).string();
  const std::string out = (dir.path() / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> stages;
  };
  const Case cases[] = {
      {{"render", in, "-o", out + ".png"}, {"read", "build", "draw", "write"}},
      {{"render", in, "-o", out + ".png", "--strict", "--background", "white"}, {}},
      {{"render", in, "-o", out + ".png", "--strict"}, {"read", "build", "draw", "write"}},
      {{"render", in, "-o", out + ".pdf"}, {"read", "build", "draw"}},
      {{"info", in}, {"read", "build"}},
      {{"dump", in, "--json"}, {"read", "build", "write"}},
      {{"query", in}, {"read", "build", "write"}},
      {{"render", in, "--export-id", "disc", "-o", out + ".png"},
       {"read", "build", "draw", "write"}},
      {{"convert", in, "-o", out + ".svg"}, {"read", "build", "write"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0] + " " + args.back());
    std::ostringstream quietOut, quietErr;
    const int plain = RunSvgFilter(args, quietOut, quietErr);
    args.push_back("--verbose");
    std::ostringstream stdoutText, stderrText;
    const int status = RunSvgFilter(args, stdoutText, stderrText);
    EXPECT_EQ(status, plain);
    if (c.stages.empty()) {  // bad usage: nothing was run, so nothing is timed
      EXPECT_EQ(status, 2);
      EXPECT_EQ(stderrText.str(), quietErr.str());
      continue;
    }
    EXPECT_EQ(status, 0) << stderrText.str();
    EXPECT_EQ(StageLines(stderrText.str(), in), c.stages);
    EXPECT_EQ(stdoutText.str(), quietOut.str()) << "the answer is the same";
  }
}

// A drawing of no objects gives the filter no note to start the build by: the read stage says
// it holds the build.
TEST(Stages, WithoutAnObjectNotedTheReadHoldsTheBuild) {
  TempDir dir;
  const std::string in =
      dir.Write("empty.svg",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">" +
                    std::string(300, ' ') + "<desc>nothing drawn</desc></svg>\n")
          .string();
  std::ostringstream out, err;
  EXPECT_EQ(
      RunSvgFilter({"render", in, "-o", (dir.path() / "e.png").string(), "--verbose"}, out, err),
      0);
  EXPECT_EQ(StageLines(err.str(), in), (std::vector<std::string>{"read+build", "draw", "write"}));
}

// A file the filter refuses still reports the stage it got to.
TEST(Stages, ARefusedFileReportsTheStageItReached) {
  TempDir dir;
  const std::string in = dir.Write("bad.svg", std::string(300, ' ') + "<svg><rect").string();
  std::ostringstream out, err;
  EXPECT_EQ(RunSvgFilter({"info", in, "--verbose"}, out, err), 1);
  const std::string text = err.str();
  EXPECT_NE(text.find(in + ": read "), std::string::npos) << text;
  EXPECT_EQ(text.find(in + ": build "), std::string::npos) << text;
}

TEST(Stages, RowsWrittenDuringTheDrawCountAsWriteAndGiveThePercentage) {
  using namespace std::chrono_literals;
  StageClock clock(true, "x.svg");
  clock.Begin(Stage::kDraw);
  EXPECT_EQ(clock.Percent(), -1);
  clock.RowsDelivered(1, 3);
  EXPECT_EQ(clock.Percent(), 33);
  clock.Lend(Stage::kWrite, 5s);  // more than the draw has lasted: the draw keeps none
  clock.Begin(Stage::kNone);
  EXPECT_EQ(clock.Percent(), -1);
  std::ostringstream err;
  clock.PrintEnded(err);
  const std::string text = err.str();
  EXPECT_EQ(text, "x.svg: draw 0.000 s\nx.svg: write 5.000 s\n");
  EXPECT_EQ(SecondsText(1234ms), "1.234");
  EXPECT_EQ(SecondsText(7ms), "0.007");
}

// A terminal that records what it is sent, read by the test while the line's thread writes.
class RecordingTerminal : public std::streambuf {
 public:
  std::string Text() {
    std::lock_guard<std::mutex> held(lock_);
    return text_;
  }
  // Waits until the terminal has been sent `count` pieces containing `piece`.
  bool WaitFor(const std::string& piece, std::size_t count) {
    for (int i = 0; i < 2000; ++i) {
      if (Count(Text(), piece) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  static std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
      ++n;
    return n;
  }

 protected:
  int_type overflow(int_type c) override {
    std::lock_guard<std::mutex> held(lock_);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> held(lock_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex lock_;
  std::string text_;
};

// What the run prints meanwhile clears the line first and never lands on it; the line comes back
// after, and is cleared when it stops.
TEST(ProgressLine, AMessageClearsTheLineAndTheLineComesBack) {
  ::setenv("SVGFILTER_TEST_PROGRESS_AFTER", "0", 1);
  RecordingTerminal terminal;
  std::ostream terminalStream(&terminal);
  StageClock clock(false, "x.svg");
  clock.Begin(Stage::kDraw);
  clock.RowsDelivered(9, 20);
  {
    ProgressLine line(terminalStream, 30, "a/long/path/of/folders/x.svg", &clock);
    ASSERT_TRUE(terminal.WaitFor("x.svg: draw 45% (", 1)) << terminal.Text();
    line.stream() << "x.svg: warning: a message\n";
    clock.RowsDelivered(20, 20);
    ASSERT_TRUE(terminal.WaitFor("x.svg: draw 100% (", 1)) << terminal.Text();
    line.Stop();
    line.stream() << "after\n";
  }
  ::unsetenv("SVGFILTER_TEST_PROGRESS_AFTER");
  const std::string text = terminal.Text();
  const std::string clear = "\r\033[K";
  const std::size_t message = text.find("x.svg: warning: a message\n");
  ASSERT_NE(message, std::string::npos) << text;
  EXPECT_EQ(text.compare(message - clear.size(), clear.size(), clear), 0) << text;
  EXPECT_GT(text.find("100%"), message);
  EXPECT_EQ(text.compare(text.size() - clear.size() - 6, clear.size() + 6, clear + "after\n"), 0)
      << text;
  // Cut to the terminal's width, keeping the stage.
  std::istringstream pieces(text);
  for (std::string piece; std::getline(pieces, piece, '\r');) {
    if (piece.rfind("\033[K", 0) == 0) piece.erase(0, 3);
    EXPECT_LE(piece.size(), 30u) << piece;
  }
}

// --- The built program on a pseudo-terminal ---

std::string Quoted(const std::string& text) {
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  return quoted;
}

// What `command` writes to the terminal `script` gives it (stdout and stderr both).
std::string OnTerminal(const std::string& command) {
  std::string output;
  const std::string line =
      "SVGFILTER_TEST_PROGRESS_AFTER=0 script -qec " + Quoted(command) + " /dev/null < /dev/null";
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

bool HaveScript() { return std::system("command -v script > /dev/null 2>&1") == 0; }

// A drawing whose reading takes tens of milliseconds, long enough for the line to show.
std::string ManyShapes() {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n";
  for (int i = 0; i < 20000; ++i)
    text.append("<rect x=\"")
        .append(std::to_string(i % 200))
        .append("\" y=\"")
        .append(std::to_string(i % 100))
        .append("\" width=\"5\" height=\"5\" fill=\"#c04080\"/>\n");
  return text + "</svg>\n";
}

// On a terminal a file's run shows its stage and clears the line at the end; --quiet, --json, a
// run of many files and a stderr that is no terminal show none.
TEST(ProgressLine, TheProgramShowsItOnATerminalOnly) {
  if (!HaveScript()) GTEST_SKIP() << "script (util-linux) is missing";
  TempDir dir;
  const std::string in = dir.Write("a.svg", ManyShapes()).string();
  dir.Write("b.svg", kDrawing);
  const std::string program = Quoted((DefaultModulePath().parent_path() / "svgfilter").string());
  const std::string png = Quoted((dir.path() / "a.png").string());
  const std::string render = program + " render " + Quoted(in) + " -o " + png;
  const std::string clear = "\r\033[K";

  const std::string shown = OnTerminal(render);
  EXPECT_NE(shown.find(clear + in + ": read ("), std::string::npos) << shown;
  ASSERT_GE(shown.size(), clear.size());
  EXPECT_EQ(shown.substr(shown.size() - clear.size()), clear) << "cleared at the end: " << shown;
  EXPECT_TRUE(fs::exists(dir.path() / "a.png"));

  const std::string verbose = OnTerminal(render + " --verbose");
  EXPECT_NE(verbose.find(in + ": write "), std::string::npos) << verbose;

  struct Case {
    const char* what;
    std::string command;
  };
  const Case none[] = {
      {"--quiet", render + " --quiet"},
      {"--json", program + " info " + Quoted(in) + " --json"},
      {"not a terminal", render + " 2>&1 | cat"},
  };
  for (const Case& c : none) {
    const std::string text = OnTerminal(c.command);
    EXPECT_EQ(text.find(": read"), std::string::npos) << c.what << ": " << text;
  }
  // Many files: the batch's line of files done, never a file's stages; --quiet leaves it out.
  const std::string batch = program + " info " + Quoted(dir.path().string()) + " -j 2";
  for (const bool quiet : {false, true}) {
    const std::string text = OnTerminal(batch + (quiet ? " --quiet" : ""));
    EXPECT_EQ(text.find(": read"), std::string::npos) << text;
    EXPECT_EQ(text.find("/2 files") == std::string::npos, quiet) << text;
    EXPECT_NE(text.find("svgfilter: 2 read"), std::string::npos) << text;
  }
}

}  // namespace
