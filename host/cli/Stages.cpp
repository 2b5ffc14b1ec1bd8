/*
 * Divides the elapsed time of a run among its stages. Begin closes the current stage and opens the
 * next, Lend moves time spent inside one stage to another, and PrintEnded writes the totals of
 * ended stages not printed before.
 */
#include "Stages.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kStageNames[kStageCount] = {"read", "build", "draw", "write"};

int IndexOf(Stage stage) { return static_cast<int>(stage); }

}  // namespace

const char* StageName(Stage stage) {
  return stage == Stage::kNone ? "" : kStageNames[IndexOf(stage)];
}

std::string SecondsText(StageClock::Clock::duration d) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // Adding 1000 keeps the leading zeros: 7 ms gives "1007", cut to "007", and so "0.007". Expects
  // a duration of zero or more.
  const std::string thousandths = std::to_string(1000 + ms % 1000);
  return std::to_string(ms / 1000) + "." + thousandths.substr(1);
}

StageClock::StageClock(bool report, std::string file)
    : report_(report), file_(std::move(file)), started_(Clock::now()), stageStarted_(started_) {}

void StageClock::Begin(Stage next) {
  const Clock::time_point now = Clock::now();
  const Stage current = Current();
  if (current != Stage::kNone) {
    const int i = IndexOf(current);
    // A draw of 500 ms that lent 120 ms to write is charged 380 ms. If more was lent than elapsed,
    // zero is added.
    spent_[i] += std::max(Clock::duration{}, (now - stageStarted_) - lentAway_);
    ended_[i] = true;
  }
  if (next == Stage::kNone) {
    // What was only lent to (the rows' writing of a draw that failed) has ended too.
    for (int i = 0; i < kStageCount; ++i) ended_[i] = ended_[i] || ran_[i];
  } else {
    ran_[IndexOf(next)] = true;
    ended_[IndexOf(next)] = false;
  }
  stageStarted_ = now;
  lentAway_ = {};
  percent_.store(-1, std::memory_order_relaxed);
  current_.store(next, std::memory_order_relaxed);
}

void StageClock::Lend(Stage owner, Clock::duration spent) {
  // The running stage's elapsed time already includes its own work; adding it here would count it
  // twice.
  if (owner == Current() || owner == Stage::kNone) return;
  spent_[IndexOf(owner)] += spent;
  ran_[IndexOf(owner)] = true;
  lentAway_ += spent;
}

void StageClock::RowsDelivered(std::int32_t done, std::int32_t total) {
  if (total <= 0) return;
  // The product is taken in 64 bits, since done * 100 leaves the 32-bit range above 21,474,836
  // rows.
  percent_.store(static_cast<int>(std::int64_t{done} * 100 / total), std::memory_order_relaxed);
}

void StageClock::PrintEnded(std::ostream& err) {
  if (!report_) return;
  for (int i = 0; i < kStageCount; ++i) {
    if (!ended_[i] || printed_[i]) continue;
    const bool joined = buildNotSeen_ && i == IndexOf(Stage::kRead);
    err << file_ << ": " << (joined ? "read+build" : kStageNames[i]) << " "
        << SecondsText(spent_[i]) << " s\n";
    printed_[i] = true;
  }
}
