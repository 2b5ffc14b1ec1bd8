#pragma once
// The stages of one file's run and the time each took: read (the file, its XML and its elements),
// build (from the first object the filter builds to the end of fltInfo), draw (fltLoad, less the
// time the host spends writing the rows it is given) and write (the rows into the output, the
// output finished; a printed answer or a saved file). --verbose prints each stage's time once it
// has ended; on a terminal the progress line (ProgressLine.h) shows the stage being run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

enum class Stage : int { kNone = -1, kRead, kBuild, kDraw, kWrite };
inline constexpr int kStageCount = 4;

// "read", "build", "draw", "write"; empty for kNone.
const char* StageName(Stage stage);

// Stages are begun and ended on the thread that runs the command (the module's callbacks come on
// it too); the progress line reads the current stage and the rows from a thread of its own.
class StageClock {
 public:
  using Clock = std::chrono::steady_clock;

  // `report`: --verbose asked for the times, printed under the name `file`.
  StageClock(bool report, std::string file);

  // Ends the current stage and starts `next` (kNone: no stage runs).
  void Begin(Stage next);
  // Time that `owner`'s work took from inside the current stage (rows written while they are
  // drawn): counted for `owner`, not for the current stage.
  void Lend(Stage owner, Clock::duration spent);
  // The rows the host has been given of the raster being drawn.
  void RowsDelivered(std::int32_t done, std::int32_t total);
  // The file was read and built without a build stage seen (the filter noted no object): the
  // read stage is printed as "read+build".
  void BuildNotSeen() { buildNotSeen_ = true; }
  // Prints "FILE: STAGE 0.412 s" for each stage that has ended since the last call (every stage
  // that took time, once no stage runs), in the stages' order.
  void PrintEnded(std::ostream& err);

  Stage Current() const { return current_.load(std::memory_order_relaxed); }
  // The share of the raster's rows delivered in the current stage, 0 to 100; -1 before any.
  int Percent() const { return percent_.load(std::memory_order_relaxed); }
  Clock::time_point Started() const { return started_; }

 private:
  bool report_;
  std::string file_;
  Clock::time_point started_;
  Clock::time_point stageStarted_;
  Clock::duration lentAway_{};  // of the current stage's time, what was lent to another
  Clock::duration spent_[kStageCount]{};
  bool ran_[kStageCount]{};
  bool ended_[kStageCount]{};
  bool printed_[kStageCount]{};
  bool buildNotSeen_ = false;
  std::atomic<Stage> current_{Stage::kNone};
  std::atomic<int> percent_{-1};
};

// The seconds of a duration with three decimals ("0.412"), the same in every locale.
std::string SecondsText(StageClock::Clock::duration d);

// Starts `stage` when the run is timed (Options::stages set).
inline void BeginStage(StageClock* clock, Stage stage) {
  if (clock) clock->Begin(stage);
}
