// svgfilter's command line over many files, standard input and output, and the options each
// command takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BatchCommand.h"
#include "CommandRun.h"
#include "FilterModule.h"
#include "ProcessLimits.h"
#include "StandardStreams.h"
#include "TestFiles.h"

namespace {
namespace fs = std::filesystem;
using svgtest::TempDir;

using hosttest::CommandLine;
using hosttest::Outcome;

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
  const std::string in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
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
      {{"render", dir.path().string(), "-o", (dir.path() / "x.png").string()},
       "is a folder of many files; --out-dir"},
  };
  for (const Case& c : cases) {
    hosttest::ExpectBadUsage(CommandLine(c.args), c.args, c.says);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x.png"));  // nothing was drawn for bad usage
  EXPECT_FALSE(fs::exists(dir.path() / "a.png"));
}

// A word no option takes, an option no table knows and a value a file's run would refuse are bad
// usage of the whole command line, one file or many: never one more input that fails.
TEST(BatchCommand, StrayWordsUnknownOptionsAndBadValuesAreBadUsage) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  const std::string other =
      dir.Write("b.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"render", in, "--fit", "white"}, "white is no option's value and names no file"},
      {{"info", in, "--json", "extra"}, "extra is no option's value"},
      {{"render", in, "--paint", "white"}, "unknown option --paint"},
      {{"render", in, other, "--bogus"}, "unknown option --bogus"},
      {{"render", in, other, "--threads", "0"}, "--threads needs a whole number"},
      {{"render", in, other, "-w", "wide"}, "-w needs a whole number"},
      {{"info", in, other, "--images", "files"}, "info does not take --images"},
  };
  for (const Case& c : cases) {
    hosttest::ExpectBadUsage(CommandLine(c.args), c.args, c.says);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "a.png"));
  EXPECT_FALSE(fs::exists(dir.path() / "b.png"));
}

// -f gives the outputs of many files their extension, in --out-dir as beside the inputs.
TEST(BatchCommand, DashFNamesTheOutputsOfManyFiles) {
  Collection c;
  fs::remove(c.in / "c.svg");
  fs::remove(c.in / "d.svg");
  const fs::path out = c.dir.path() / "out";
  const Outcome r =
      CommandLine({"render", c.in.string(), "-r", "--out-dir", out.string(), "-f", "pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(svgtest::ReadWholeFile(out / "a.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(svgtest::ReadWholeFile(out / "sub" / "b.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_FALSE(fs::exists(out / "a.png"));
  const Outcome skipped = CommandLine(
      {"render", c.in.string(), "-r", "--out-dir", out.string(), "-f", "pdf", "--skip-existing"});
  EXPECT_NE(skipped.err.find("0 rendered, 2 skipped"), std::string::npos) << skipped.err;
}

// Under --json every input named gets its answer, a missing one too, one file or many.
TEST(BatchCommand, AMissingInputGetsAJsonAnswerWithItsError) {
  TempDir dir;
  const std::string in = dir.Write("a.svg", Drawing("<rect width=\"5\" height=\"5\"/>")).string();
  const std::string missing = (dir.path() / "gone.svg").string();
  const Outcome many = CommandLine({"info", in, missing, "--json"});
  EXPECT_EQ(many.status, 1);
  EXPECT_NE(many.out.find("{\"file\": \"" + missing +
                          "\", \"result\": 0, \"error\": \"no such file: " + missing +
                          ": No such file or directory\"}\n"),
            std::string::npos)
      << many.out;
  EXPECT_NE(many.out.find("{\"file\": \"" + in + "\", \"result\": 1, "), std::string::npos)
      << many.out;
  EXPECT_NE(many.err.find("1 read, 0 refused, 1 failed"), std::string::npos) << many.err;
  const Outcome one = CommandLine({"dump", missing, "--json"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out.rfind("{\"file\": \"" + missing + "\", \"result\": 0, \"error\": ", 0), 0u)
      << one.out;
}

// Two inputs whose outputs would be one file would lose one drawing while the batch reports both
// done: they are refused before anything is drawn, both named.
TEST(BatchCommand, InputsWithOneOutputAreRefusedBeforeAnyWork) {
  TempDir dir;
  const std::string drawing = Drawing("<rect width=\"5\" height=\"5\"/>");
  const std::string ax = dir.Write("a/x.svg", drawing).string();
  const std::string bx = dir.Write("b/x.svg", drawing).string();
  const std::string cy = dir.Write("c/y.svg", drawing).string();
  const std::string cyz = dir.Write("c/y.svgz", drawing).string();
  const std::string out = (dir.path() / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string first, second;
  };
  const Case cases[] = {
      {{"render", ax, bx, "--out-dir", out}, ax, bx},
      {{"render", ax, bx, "--out-dir", out, "--shard", "2/2"}, ax, bx},  // each shard alike
      {{"render", (dir.path() / "c").string()}, cy, cyz},
      {{"convert", cy, cyz, "--out-dir", out}, cy, cyz},
  };
  for (const Case& c : cases) {
    const Outcome r = CommandLine(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.first + " and " + c.second + " would both be written to"),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir.path() / "c" / "y.png"));
  // Into folders of their own both are drawn.
  const Outcome apart = CommandLine({"render", ax, bx});
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_TRUE(fs::exists(dir.path() / "a" / "x.png"));
  EXPECT_TRUE(fs::exists(dir.path() / "b" / "x.png"));
}

// Runs on the files named `name` stall (see SVGFILTER_TEST_STALL) while this lives.
class StallingFile {
 public:
  explicit StallingFile(const char* name) { ::setenv("SVGFILTER_TEST_STALL", name, 1); }
  ~StallingFile() { ::unsetenv("SVGFILTER_TEST_STALL"); }
  StallingFile(const StallingFile&) = delete;
  StallingFile& operator=(const StallingFile&) = delete;
};

// The unfinished new files (".NAME.png.XXXXXXXX.new") below `folder`.
std::size_t NewFilesIn(const fs::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".new") ++count;
  return count;
}

// Good drawings beside one that never ends (s.svg).
struct WithAStall {
  TempDir dir;
  fs::path in;
  WithAStall() : in(dir.path() / "in") {
    for (const char* name : {"in/a.svg", "in/s.svg", "in/c.svg"})
      dir.Write(name, Drawing("<rect width=\"10\" height=\"10\"/>"));
  }
};

// The watchdog: a file past its --timeout and the grace after it has its worker stopped; it is
// counted as failed and named, its unfinished output removed, and the others are done.
TEST(BatchCommand, AFileThatNeverEndsIsStoppedAndNamed) {
  WithAStall c;
  StallingFile stall("s.svg");
  const fs::path out = c.dir.path() / "out";
  const Outcome r = CommandLine(
      {"render", c.in.string(), "--out-dir", out.string(), "--timeout", "0.1", "-j", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(out / "a.png"));
  EXPECT_TRUE(fs::exists(out / "c.png"));
  EXPECT_FALSE(fs::exists(out / "s.png"));
  EXPECT_EQ(NewFilesIn(out), 0u);
  const std::string s = (c.in / "s.svg").string();
  EXPECT_NE(
      r.err.find("2 rendered, 0 refused, 1 failed; no result from " + s +
                 " (stopped after 2.1 s: over the time of a file, 0.1 s, and a grace of 2 s)"),
      std::string::npos)
      << r.err;
}

TEST(BatchCommand, AStoppedFileHasAJsonAnswerOfItsOwn) {
  WithAStall c;
  StallingFile stall("s.svg");
  const Outcome r = CommandLine({"info", c.in.string(), "--json", "--timeout", "0.1"});
  EXPECT_EQ(r.status, 1);
  const std::string s = (c.in / "s.svg").string();
  EXPECT_NE(r.out.find("{\"file\": \"" + s + "\", \"result\": 0, \"failed\": \"stopped after "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
}

// The built program as a batch that is sent `signal` (to its process group, as a terminal sends
// Ctrl-C, when `toGroup`) while two workers draw: what it ended with and what it left.
struct Stopped {
  int status = -1;          // the batch's wait status
  bool workerLeft = false;  // a worker outlived the batch
  bool started = false;     // the workers had their new files open when the signal went
  std::string err;
};

Stopped StopABatch(const WithAStall& c, int signal, bool toGroup) {
  const fs::path out = c.dir.path() / "out";
  const fs::path errFile = c.dir.path() / "err.txt";
  const std::string program = (DefaultModulePath().parent_path() / "svgfilter").string();
  c.dir.Write("in/sub/s.svg", Drawing("<rect width=\"10\" height=\"10\"/>"));
  // The outcome comes back from a child that adopts the workers the batch leaves behind.
  const fs::path report = c.dir.path() / "report.txt";
  const int ran = svgtest::RunInChild([&] {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 1;
    const pid_t batch = ::fork();
    if (batch == 0) {
      ::setpgid(0, 0);
      ::setenv("SVGFILTER_TEST_STALL", "s.svg", 1);
      const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) ::dup2(fd, 2);
      ::execl(program.c_str(), program.c_str(), "render", c.in.c_str(), "-r", "--out-dir",
              out.c_str(), "-j", "3", nullptr);
      ::_exit(127);
    }
    // The good drawings are done and both stalling workers have their new files open.
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      started = fs::exists(out / "a.png") && fs::exists(out / "c.png") && NewFilesIn(out) == 2;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(toGroup ? -batch : batch, signal);
    int status = 0;
    while (::waitpid(batch, &status, 0) < 0) {
    }
    // A worker that outlived the batch is ours now, and still running.
    const bool left = ::waitpid(-1, nullptr, WNOHANG) == 0;
    if (left) ::kill(0, SIGKILL);
    FILE* f = std::fopen(report.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "%d %d %d", status, left ? 1 : 0, started ? 1 : 0);
    std::fclose(f);
    return 0;
  });
  Stopped s;
  if (ran != 0) return s;
  std::istringstream words(svgtest::ReadWholeFile(report));
  int left = 0, started = 0;
  words >> s.status >> left >> started;
  s.workerLeft = left != 0;
  s.started = started != 0;
  s.err = svgtest::ReadWholeFile(errFile);
  return s;
}

// A batch asked to stop passes the signal to its workers, which remove their unfinished files;
// it prints what was finished and ends by the same signal, leaving no worker behind.
TEST(BatchCommand, AStoppedBatchLeavesNoWorkerAndNoNewFile) {
  struct Case {
    int signal;
    bool toGroup;
  };
  for (const Case& k : {Case{SIGTERM, false}, Case{SIGINT, true}, Case{SIGHUP, false}}) {
    WithAStall c;
    const Stopped s = StopABatch(c, k.signal, k.toGroup);
    ASSERT_TRUE(s.started) << strsignal(k.signal) << ": " << s.err;
    EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == k.signal) << s.status;
    EXPECT_FALSE(s.workerLeft) << strsignal(k.signal);
    const fs::path out = c.dir.path() / "out";
    EXPECT_EQ(NewFilesIn(out), 0u) << strsignal(k.signal);
    EXPECT_TRUE(fs::exists(out / "a.png"));
    EXPECT_TRUE(fs::exists(out / "c.png"));
    EXPECT_NE(s.err.find("stopped by signal " + std::to_string(k.signal)), std::string::npos)
        << s.err;
    EXPECT_NE(s.err.find("2 rendered, 0 refused, 2 failed; no result from " +
                         (c.in / "s.svg").string() + " (worker ended by signal "),
              std::string::npos)
        << s.err;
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

// A pipe whose ends close when it goes.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    CloseWriting();
    if (ends[0] >= 0) ::close(ends[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseWriting() {
    if (ends[1] >= 0) ::close(ends[1]);
    ends[1] = -1;
  }
};

// The copy of standard input stops at the input limit and at the deadline, also while it waits
// for input that does not come.
TEST(BatchCommand, StandardInputIsCopiedWithinItsBounds) {
  const ImagingKernel::Deadline passed{1};
  struct CopyCase {
    const char* what;
    std::size_t bytes;
    bool ends;  // the writer closes its end
    std::uint64_t limit;
    ImagingKernel::Deadline deadline;
    const char* refusal;  // null: copied whole
  } const cases[] = {
      {"within the limit", 3000, true, 4000, {}, nullptr},
      {"at the limit", 4000, true, 4000, {}, nullptr},
      {"past the limit", 4001, true, 4000, {}, "more than 4000 bytes (the input limit)"},
      {"past the deadline", 100, false, 4000, passed, "the deadline passed"},
      {"waiting past the deadline", 100, false, 4000, ImagingKernel::Deadline::After(20),
       "the deadline passed"},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path copy = dir.Write("copy.svg", "");
    Pipe pipe;
    const std::string bytes(c.bytes, 'x');
    ASSERT_EQ(::write(pipe.ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(c.bytes));
    if (c.ends) pipe.CloseWriting();
    std::string error;
    const bool copied = CopyInputToFile(pipe.ends[0], copy.string(), c.limit, c.deadline, &error);
    EXPECT_EQ(copied, c.refusal == nullptr) << error;
    if (c.refusal)
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    else
      EXPECT_EQ(fs::file_size(copy), c.bytes);
  }
}

// The files in `folder`.
std::size_t FilesIn(const fs::path& folder) {
  std::error_code ec;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

// The built program reading a standard input that never ends: its copy is removed when the
// deadline ends the run and when a stopping signal does.
TEST(BatchCommand, TheCopyOfStandardInputNeverStays) {
  const std::string program = (DefaultModulePath().parent_path() / "svgfilter").string();
  struct StopCase {
    const char* what;
    const char* timeout;
    int signal;  // 0: the deadline ends the run
  } const cases[] = {{"deadline", "0.2", 0}, {"SIGTERM", "60", SIGTERM}, {"SIGINT", "60", SIGINT}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path temporary = dir.path() / "tmp";
    fs::create_directory(temporary);
    Pipe input;
    ASSERT_EQ(::write(input.ends[1], "<svg", 4), 4);
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(input.ends[0], 0);
      ::close(input.ends[1]);
      ::setenv("TMPDIR", temporary.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 2);
      ::execl(program.c_str(), program.c_str(), "render", "-", "-o",
              (dir.path() / "out.png").c_str(), "--timeout", c.timeout, nullptr);
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    bool copying = false;
    for (int i = 0; i < 2000 && !copying && c.signal; ++i) {
      copying = FilesIn(temporary) == 1;
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (c.signal) {
      EXPECT_TRUE(copying);
      ::kill(child, c.signal);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_EQ(FilesIn(temporary), 0u);
  }
}

}  // namespace
