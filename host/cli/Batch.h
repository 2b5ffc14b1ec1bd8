#pragma once
// Many files at once: the input list (files and folders), its slices, the output names, and the
// worker processes that run one file each.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace batch {

// One input file, and where it sits below the folder it was found in (its own name for a file
// named directly), so that outputs can mirror the input folders.
struct Input {
  std::filesystem::path path;
  std::filesystem::path relative;
};

// Files named directly are taken as they are ("-" is standard input); folders give their .svg
// and .svgz files (with `recursive`, those of every subfolder too). The list is sorted by path
// and holds each file once. False with "no such file" and the system's reason for a name that
// does not exist.
bool ExpandInputs(const std::vector<std::string>& names, bool recursive, std::vector<Input>* out,
                  std::string* error);

// "K/N" with 1 <= K <= N.
bool ParseShard(const std::string& text, int* k, int* n);

// The K-th of N slices of the list (1-based K): every N-th entry from the K-th on, so that the
// slices are even in size and together hold every entry once.
std::vector<Input> Shard(const std::vector<Input>& inputs, int k, int n);

// The output of `input` with `extension`: under outDir at the input's relative place when outDir
// is set, beside the input otherwise.
std::filesystem::path OutputPath(const Input& input, const std::filesystem::path& outDir,
                                 const char* extension);

// True when `output` exists and is newer than `input`.
bool IsUpToDate(const std::filesystem::path& input, const std::filesystem::path& output);

// What one file's run gave: its exit status (0 done, 1 refused or failed), the filter's result
// code (1 SUCCESS; 0 when the failure is not the filter's), and what it printed. `lost` says why
// a worker gave no result at all (it crashed, was killed, or ran out of time); empty when it did.
struct Outcome {
  int status = 1;
  std::int32_t result = 0;
  std::string out;
  std::string err;
  std::string lost{};
};

// How long one worker may run: `perFile` (zero for no limit) and then `grace` more before it is
// stopped with SIGTERM; one that is still there a `grace` after a SIGTERM gets SIGKILL.
struct WorkerLimits {
  std::chrono::milliseconds perFile{0};
  std::chrono::milliseconds grace{0};
};

// Runs work(i) for i in [0, count) in up to `jobs` worker processes at a time, one process per
// file, so that a file that crashes, exhausts memory or never ends stops nothing else. Outcomes
// come back to `done` in input order (each as soon as it and all before it have finished);
// `progress` hears the number of files finished after each one.
//
// SIGINT, SIGTERM or SIGHUP to this process while it runs stops the run: the signal is passed on
// to every worker (each removes its unfinished output and ends), no more are started, the
// outcomes of the files that ran are handed to `done` in input order, and the signal is returned.
// 0 when every file ran.
int RunInWorkers(std::size_t count, int jobs, const std::function<Outcome(std::size_t)>& work,
                 const std::function<void(std::size_t, const Outcome&)>& done,
                 const std::function<void(std::size_t)>& progress, const WorkerLimits& limits = {});

// The totals of a batch: files done, refused by result code, failed otherwise, and kept.
struct Summary {
  std::size_t done = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::vector<std::pair<std::int32_t, std::size_t>> refused;  // result code, files
  std::vector<std::pair<std::string, std::string>> lost;      // file, why it gave no result

  void Add(const Outcome& outcome);
  bool AllSucceeded() const { return failed == 0 && refused.empty(); }
  // "12 rendered, 2 skipped, 3 refused (ERROR_NOT_HANDLED 2, ERROR_FILE_FORMAT 1), 1 failed",
  // and then "; no result from a.svg (worker ended by signal 9 (Killed))" for each lost file.
  std::string Describe(const char* doneWord) const;
};

// "37/120 files, 14.2 files/s, 6 s left" for a progress line.
std::string ProgressText(std::size_t finished, std::size_t total, double seconds);

}  // namespace batch
