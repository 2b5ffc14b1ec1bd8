// The batch engine of the host: input lists, slices, output names and worker processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "Batch.h"
#include "ResultCodes.h"
#include "TestFiles.h"

namespace {
namespace fs = std::filesystem;
using svgtest::TempDir;

// Checks the batch engine one stage at a time, in the order a run uses them. Names are expanded to
// inputs, each a path with its relative path; the list is cut into shards; each input gets an
// output path and is compared with an existing output. Worker processes then run the jobs, and a
// summary and a progress text report on them. Only the worker test starts processes; the others
// use small temporary folders or plain values.
std::vector<std::string> Relatives(const std::vector<batch::Input>& inputs) {
  std::vector<std::string> names;
  for (const auto& i : inputs) names.push_back(i.relative.generic_string());
  return names;
}

TEST(BatchInputs, FoldersGiveTheirDrawingsSortedOnceAndRecursiveGoesDeeper) {
  TempDir dir;
  // Written out of order to show the sorting. One letter of content is enough, since expansion
  // does not need a valid drawing.
  dir.Write("b.svg", "x");
  dir.Write("a.svgz", "x");
  dir.Write("notes.txt", "x");
  fs::create_directories(dir.path() / "sub");
  dir.Write("sub/c.svg", "x");
  std::vector<batch::Input> inputs;
  std::string error;
  // b.svg is named twice, through its folder and by itself, and must be listed once.
  ASSERT_TRUE(batch::ExpandInputs({dir.path().string(), (dir.path() / "b.svg").string()}, false,
                                  &inputs, &error))
      << error;
  EXPECT_EQ(Relatives(inputs), (std::vector<std::string>{"a.svgz", "b.svg"}));
  // The vector still holds the first result, and nothing from it may show up twice.
  ASSERT_TRUE(batch::ExpandInputs({dir.path().string()}, true, &inputs, &error)) << error;
  EXPECT_EQ(Relatives(inputs), (std::vector<std::string>{"a.svgz", "b.svg", "sub/c.svg"}));
}

TEST(BatchInputs, AMissingNameSaysNoSuchFileWithTheReason) {
  std::vector<batch::Input> inputs;
  std::string error;
  EXPECT_FALSE(batch::ExpandInputs({"/nonexistent/*.svg"}, false, &inputs, &error));
  // The command line prints this same text after its "svgfilter: " prefix.
  EXPECT_EQ(error, "no such file: /nonexistent/*.svg: No such file or directory");
}

TEST(BatchShards, SlicesAreEvenAndTogetherHoldEveryFileOnce) {
  std::vector<batch::Input> inputs;
  for (int i = 0; i < 10; ++i) inputs.push_back({std::to_string(i), std::to_string(i)});
  // A multiset keeps repeats: ten entries here and ten distinct ones in the set below mean that no
  // file is lost or given out twice.
  std::multiset<std::string> seen;
  for (int k = 1; k <= 3; ++k) {
    const auto slice = batch::Shard(inputs, k, 3);
    // Ten files in three slices come to 3 or 4 each.
    EXPECT_GE(slice.size(), 3u);
    EXPECT_LE(slice.size(), 4u);
    for (const auto& i : slice) seen.insert(i.path.string());
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 10u);

  struct Case {
    const char* text;
    bool ok;
  };
  // K counts from 1 up to N, so 0/4 and 5/4 are refused although both parts are numbers.
  for (const Case& c :
       {Case{"1/1", true}, Case{"3/4", true}, Case{"0/4", false}, Case{"5/4", false},
        Case{"1/", false}, Case{"/2", false}, Case{"a/2", false}, Case{"12", false}}) {
    int k = 0, n = 0;
    EXPECT_EQ(batch::ParseShard(c.text, &k, &n), c.ok) << c.text;
  }
}

TEST(BatchOutputs, MirrorTheInputFoldersUnderTheOutputFolder) {
  const batch::Input in{"/data/icons/sub/a.svg", "sub/a.svg"};
  // The relative path goes under the output folder with its extension replaced.
  EXPECT_EQ(batch::OutputPath(in, "/out", ".png"), fs::path("/out/sub/a.png"));
  // With no output folder the result lands beside the input.
  EXPECT_EQ(batch::OutputPath(in, "", ".png"), fs::path("/data/icons/sub/a.png"));
}

TEST(BatchOutputs, AnOutputNewerThanItsInputIsUpToDate) {
  TempDir dir;
  const fs::path in = dir.Write("a.svg", "x");
  // An output that does not exist is not up to date.
  EXPECT_FALSE(batch::IsUpToDate(in, dir.path() / "a.png"));
  const fs::path out = dir.Write("a.png", "x");
  // Times are set by hand, since two files written one after the other may carry nearly the same
  // time.
  fs::last_write_time(out, fs::last_write_time(in) + std::chrono::seconds(5));
  EXPECT_TRUE(batch::IsUpToDate(in, out));
  fs::last_write_time(in, fs::last_write_time(out) + std::chrono::seconds(5));
  EXPECT_FALSE(batch::IsUpToDate(in, out));
}

TEST(BatchWorkers, OutcomesArriveInInputOrderAndACrashStopsNothingElse) {
  std::vector<std::size_t> order;
  std::vector<batch::Outcome> outcomes;
  std::size_t lastProgress = 0;
  // Six jobs on three workers. The first function runs in a worker process, so the kill does not
  // end the test and its results travel only in the returned Outcome. The other two run in the
  // test's process and may fill its variables. The waits fall from 60 ms for job 0 to 10 ms for
  // job 5.
  batch::RunInWorkers(
      6, 3,
      [](std::size_t i) {
        if (i == 2) ::raise(SIGKILL);  // as the kernel ends a worker that ran out of memory
        // Later files finish first, so the reordering is exercised.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * (6 - i)));
        // Job 4 ends normally but reports a result code, which makes it a refusal and not a crash.
        return batch::Outcome{i == 4 ? 1 : 0, i == 4 ? ERROR_NOT_HANDLED : SUCCESS,
                              "out " + std::to_string(i) + "\n", ""};
      },
      [&](std::size_t i, const batch::Outcome& o) {
        order.push_back(i);
        outcomes.push_back(o);
      },
      [&](std::size_t finished) { lastProgress = finished; });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // The killed job counts as finished too.
  EXPECT_EQ(lastProgress, 6u);
  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_EQ(outcomes[0].out, "out 0\n");
  // Job 2 returned nothing; the engine makes its outcome, with status 1 and a message naming the
  // signal.
  EXPECT_EQ(outcomes[2].status, 1);
  EXPECT_NE(outcomes[2].err.find("signal"), std::string::npos) << outcomes[2].err;
  EXPECT_EQ(outcomes[5].out, "out 5\n");

  batch::Summary summary;
  for (const auto& o : outcomes) summary.Add(o);
  EXPECT_FALSE(summary.AllSucceeded());
  // Jobs 0, 1, 3 and 5 are rendered, job 4 is refused with its code, and job 2 failed.
  EXPECT_EQ(summary.Describe("rendered"), "4 rendered, 1 refused (ERROR_NOT_HANDLED 1), 1 failed");
}

TEST(BatchProgress, SaysFilesRateAndTimeLeft) {
  // With nothing finished there is no rate to work from, so only the count is shown.
  EXPECT_EQ(batch::ProgressText(0, 10, 0), "0/10 files");
  // 5 files in 2 s are 2.5 files/s; the 15 left take 15 / 2.5 = 6 s.
  EXPECT_EQ(batch::ProgressText(5, 20, 2.0), "5/20 files, 2.5 files/s, 6 s left");
}

}  // namespace
