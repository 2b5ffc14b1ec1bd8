#include "Batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <system_error>

#include "Ascii.h"
#include "NumberText.h"
#include "ResultCodes.h"
#include "SignalCleanup.h"

namespace batch {
namespace fs = std::filesystem;

namespace {

// How long a worker that was passed a stopping signal has to end before it is killed.
constexpr std::chrono::milliseconds kStopGrace{2000};

bool IsSvgName(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".svg" || ext == ".svgz";
}

// The .svg and .svgz files below `folder`, in no particular order.
bool CollectFolder(const fs::path& folder, bool recursive, std::vector<Input>* out,
                   std::string* error) {
  std::error_code ec;
  auto visit = [&](const fs::directory_entry& entry) {
    std::error_code typeEc;
    if (entry.is_regular_file(typeEc) && IsSvgName(entry.path()))
      out->push_back(Input{entry.path(), entry.path().lexically_relative(folder)});
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      visit(*it);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) visit(*it);
  }
  if (ec) {
    *error = folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Serialised outcome: status, result, the two text lengths, then the texts.
std::string Encode(const Outcome& o) {
  std::string bytes;
  auto put = [&](std::int64_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(o.status);
  put(o.result);
  put(static_cast<std::int64_t>(o.out.size()));
  put(static_cast<std::int64_t>(o.err.size()));
  bytes += o.out;
  bytes += o.err;
  return bytes;
}

bool Decode(const std::string& bytes, Outcome* o) {
  constexpr std::size_t kHead = 4 * sizeof(std::int64_t);
  if (bytes.size() < kHead) return false;
  std::int64_t v[4];
  std::memcpy(v, bytes.data(), kHead);
  if (v[2] < 0 || v[3] < 0 || bytes.size() != kHead + static_cast<std::size_t>(v[2] + v[3]))
    return false;
  o->status = static_cast<int>(v[0]);
  o->result = static_cast<std::int32_t>(v[1]);
  o->out = bytes.substr(kHead, static_cast<std::size_t>(v[2]));
  o->err = bytes.substr(kHead + static_cast<std::size_t>(v[2]));
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

using Clock = std::chrono::steady_clock;

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::size_t index = 0;
  std::string bytes;
  Clock::time_point deadline;  // when it is stopped; never when there is no limit
  bool stopped = false;        // sent SIGTERM, by the watchdog or passing on a stopping signal
  Clock::time_point killAt;    // when a stopped worker that is still there gets SIGKILL
  std::string timedOut;        // why the watchdog stopped it
};

// "2.5 s"
std::string SecondsText(std::chrono::milliseconds ms) {
  const long long tenths = (ms.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10) text.append(1, '.').append(std::to_string(tenths % 10));
  return text.append(" s");
}

// What a worker that ended without a complete report gave.
Outcome Crashed(int waitStatus) {
  Outcome o;
  o.status = 1;
  if (WIFSIGNALED(waitStatus))
    o.lost = std::string("worker ended by signal ") + std::to_string(WTERMSIG(waitStatus)) + " (" +
             strsignal(WTERMSIG(waitStatus)) + ")";
  else
    o.lost = "worker ended without a result (exit status " +
             std::to_string(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1) + ")";
  o.err = o.lost + "\n";
  return o;
}

// The stopping signals that reach the batch while its workers run, as bytes in a pipe that the
// worker loop polls beside the workers' pipes.
int gStopPipe[2] = {-1, -1};

void NoteStoppingSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &byte, 1);
  errno = saved;
}

// The stopping signals go into the stop pipe for the life of the guard; the previous handlers
// come back after it.
class StopSignalsNoted {
 public:
  StopSignalsNoted() {
    if (::pipe(gStopPipe) != 0) {
      gStopPipe[0] = gStopPipe[1] = -1;
      return;
    }
    for (int fd : gStopPipe) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = &NoteStoppingSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i)
      ::sigaction(kStoppingSignals[i], &action, &previous_[i]);
  }
  ~StopSignalsNoted() {
    if (gStopPipe[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i)
      ::sigaction(kStoppingSignals[i], &previous_[i], nullptr);
    for (int& fd : gStopPipe) {
      ::close(fd);
      fd = -1;
    }
  }
  StopSignalsNoted(const StopSignalsNoted&) = delete;
  StopSignalsNoted& operator=(const StopSignalsNoted&) = delete;

 private:
  struct sigaction previous_[std::size(kStoppingSignals)]{};
};

// The first thing a worker does: it forgets the batch's stop pipe, removes its own unfinished
// output on a stopping signal, and (on Linux) gets SIGTERM when the batch itself ends, so that
// no worker outlives the batch.
void BecomeWorker(pid_t batch) {
  for (int fd : gStopPipe)
    if (fd >= 0) ::close(fd);
  InstallSignalCleanup();
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != batch) ::raise(SIGTERM);  // the batch ended before the line above
#else
  (void)batch;
#endif
}

void RunWorker(std::size_t index, const std::function<Outcome(std::size_t)>& work, int fd) {
  Outcome o;
  try {
    o = work(index);
  } catch (const std::exception& e) {
    o = Outcome{1, 0, "", std::string(e.what()) + "\n", ""};
  } catch (...) {
    o = Outcome{1, 0, "", "unexpected failure\n", ""};
  }
  WriteAll(fd, Encode(o));
  ::close(fd);
  ::_exit(0);
}

bool Start(std::size_t index, const std::function<Outcome(std::size_t)>& work,
           const WorkerLimits& limits, Worker* w) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const pid_t batch = ::getpid();
  pid_t pid;
  {
    // A signal that comes before the worker has its own handlers waits until it has them.
    StoppingSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      BecomeWorker(batch);
    }
  }
  if (pid == 0) RunWorker(index, work, fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  ::close(fds[1]);
  *w = Worker{pid, fds[0], index, {}, Clock::time_point::max(), false, {}, {}};
  if (limits.perFile.count() > 0) w->deadline = Clock::now() + limits.perFile + limits.grace;
  return true;
}

// Outcomes handed on in input order, each as soon as it and all before it have finished.
struct InputOrder {
  const std::function<void(std::size_t, const Outcome&)>& done;
  const std::function<void(std::size_t)>& progress;
  std::map<std::size_t, Outcome> finished;  // waiting for an earlier file
  std::size_t nextToReport = 0, finishedCount = 0;

  void Finish(std::size_t index, Outcome o) {
    finished.emplace(index, std::move(o));
    ++finishedCount;
    if (progress) progress(finishedCount);
    for (auto it = finished.find(nextToReport); it != finished.end();
         it = finished.find(nextToReport)) {
      done(it->first, it->second);
      finished.erase(it);
      ++nextToReport;
    }
  }
  // After a stopped run: those that finished after a file that never ran, still in input order.
  void HandOnTheRest() {
    for (const auto& [index, o] : finished) done(index, o);
    finished.clear();
  }
};

// Reads from the workers that poll found ready; one whose pipe closed has ended, and is waited
// for and finished with what it sent.
void ReadReady(const std::vector<pollfd>& fds, std::vector<Worker>* running, InputOrder* order) {
  for (std::size_t i = running->size(); i-- > 0;) {
    if (fds[i].revents == 0) continue;
    Worker& w = (*running)[i];
    char buffer[65536];
    const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      w.bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    ::close(w.fd);
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    if (!Decode(w.bytes, &o)) o = Crashed(status);
    if (!o.lost.empty() && !w.timedOut.empty()) {
      o.lost = w.timedOut;
      o.err = o.lost + "\n";
    }
    const std::size_t index = w.index;
    running->erase(running->begin() + static_cast<std::ptrdiff_t>(i));
    order->Finish(index, std::move(o));
  }
}

void Stop(Worker* w, int signal, std::chrono::milliseconds grace) {
  ::kill(w->pid, signal);
  if (!w->stopped) w->killAt = Clock::now() + grace;
  w->stopped = true;
}

// The watchdog: a worker past its deadline is stopped, one stopped a grace ago is killed.
void EnforceDeadlines(std::vector<Worker>* running, const WorkerLimits& limits) {
  const auto now = Clock::now();
  for (Worker& w : *running) {
    if (w.stopped && now >= w.killAt) {
      ::kill(w.pid, SIGKILL);
    } else if (!w.stopped && now >= w.deadline) {
      w.timedOut = "stopped after " + SecondsText(limits.perFile + limits.grace) +
                   ": over the time of a file, " + SecondsText(limits.perFile) +
                   ", and a grace of " + SecondsText(limits.grace);
      Stop(&w, SIGTERM, limits.grace);
    }
  }
}

// How long poll may wait before the watchdog must look again; -1 for as long as it takes.
int PollTimeout(const std::vector<Worker>& running) {
  auto next = Clock::time_point::max();
  for (const Worker& w : running) next = std::min(next, w.stopped ? w.killAt : w.deadline);
  if (next == Clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60 * 1000));
}

// The stopping signal the stop pipe holds, 0 for none.
int TakeStoppingSignal() {
  unsigned char byte = 0;
  int signal = 0;
  while (gStopPipe[0] >= 0 && ::read(gStopPipe[0], &byte, 1) == 1) signal = byte;
  return signal;
}

}  // namespace

bool ExpandInputs(const std::vector<std::string>& names, bool recursive, std::vector<Input>* out,
                  std::string* error) {
  std::vector<Input> found;
  for (const std::string& name : names) {
    if (name == "-") {
      found.push_back(Input{name, "stdin"});
      continue;
    }
    const fs::path p(name);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st)) {
      const std::error_code why =
          ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory);
      *error = "no such file: " + name + ": " + why.message();
      return false;
    }
    if (fs::is_directory(st)) {
      if (!CollectFolder(p, recursive, &found, error)) return false;
    } else {
      found.push_back(Input{p, p.filename()});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Input& a, const Input& b) { return a.path < b.path; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Input& a, const Input& b) { return a.path == b.path; }),
              found.end());
  *out = std::move(found);
  return true;
}

bool ParseShard(const std::string& text, int* k, int* n) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
  auto number = [](const std::string& s, int* v) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ascii::IsDigit)) return false;
    *v = static_cast<int>(numtext::ReadLong(s.data(), s.data() + s.size()));
    return true;
  };
  return number(text.substr(0, slash), k) && number(text.substr(slash + 1), n) && *k >= 1 &&
         *k <= *n;
}

std::vector<Input> Shard(const std::vector<Input>& inputs, int k, int n) {
  std::vector<Input> slice;
  for (std::size_t i = static_cast<std::size_t>(k - 1); i < inputs.size();
       i += static_cast<std::size_t>(n))
    slice.push_back(inputs[i]);
  return slice;
}

fs::path OutputPath(const Input& input, const fs::path& outDir, const char* extension) {
  fs::path p = outDir.empty() ? input.path : outDir / input.relative;
  p.replace_extension(extension);
  return p;
}

bool IsUpToDate(const fs::path& input, const fs::path& output) {
  std::error_code ec;
  const auto outTime = fs::last_write_time(output, ec);
  if (ec) return false;
  const auto inTime = fs::last_write_time(input, ec);
  return !ec && outTime > inTime;
}

int RunInWorkers(std::size_t count, int jobs, const std::function<Outcome(std::size_t)>& work,
                 const std::function<void(std::size_t, const Outcome&)>& done,
                 const std::function<void(std::size_t)>& progress, const WorkerLimits& limits) {
  jobs = std::max(1, jobs);
  StopSignalsNoted noted;
  std::vector<Worker> running;
  InputOrder order{done, progress, {}};
  std::size_t next = 0;
  int stopSignal = 0;
  while (true) {
    for (; !stopSignal && next < count && running.size() < static_cast<std::size_t>(jobs); ++next) {
      Worker w;
      if (Start(next, work, limits, &w))
        running.push_back(std::move(w));
      else
        order.Finish(
            next,
            Outcome{1, 0, "", std::string("cannot start a worker: ") + std::strerror(errno) + "\n",
                    ""});
    }
    if (running.empty()) {
      if (stopSignal || next >= count) break;
      continue;
    }
    std::vector<pollfd> fds;
    for (const Worker& w : running) fds.push_back(pollfd{w.fd, POLLIN, 0});
    if (gStopPipe[0] >= 0) fds.push_back(pollfd{gStopPipe[0], POLLIN, 0});
    if (::poll(fds.data(), fds.size(), PollTimeout(running)) < 0 && errno != EINTR) break;
    if (const int signal = TakeStoppingSignal()) {
      if (!stopSignal) stopSignal = signal;
      for (Worker& w : running) Stop(&w, signal, std::max(limits.grace, kStopGrace));
    }
    ReadReady(fds, &running, &order);
    EnforceDeadlines(&running, limits);
  }
  order.HandOnTheRest();
  return stopSignal;
}

void Summary::Add(const Outcome& outcome) {
  if (outcome.status == 0) {
    ++done;
  } else if (outcome.result != 0 && outcome.result != SUCCESS) {
    auto it = std::find_if(refused.begin(), refused.end(),
                           [&](const auto& r) { return r.first == outcome.result; });
    if (it == refused.end())
      refused.emplace_back(outcome.result, 1);
    else
      ++it->second;
  } else {
    ++failed;
  }
}

std::string Summary::Describe(const char* doneWord) const {
  std::size_t refusedCount = 0;
  for (const auto& r : refused) refusedCount += r.second;
  std::string text = std::to_string(done) + " " + doneWord;
  if (skipped) text += ", " + std::to_string(skipped) + " skipped (up to date)";
  text += ", " + std::to_string(refusedCount) + " refused";
  if (!refused.empty()) {
    auto sorted = refused;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    text += " (";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const char* name = ResultName(sorted[i].first);
      if (i) text += ", ";
      text +=
          (name ? name : std::to_string(sorted[i].first)) + " " + std::to_string(sorted[i].second);
    }
    text += ")";
  }
  text += ", " + std::to_string(failed) + " failed";
  for (const auto& [file, why] : lost) text += "; no result from " + file + " (" + why + ")";
  return text;
}

std::string ProgressText(std::size_t finished, std::size_t total, double seconds) {
  std::string text = std::to_string(finished) + "/" + std::to_string(total) + " files";
  if (seconds > 0 && finished > 0) {
    const double rate = static_cast<double>(finished) / seconds;
    const long tenths = std::lround(rate * 10);
    text += ", " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " files/s";
    const double left = static_cast<double>(total - finished) / rate;
    text += ", " + std::to_string(std::lround(left)) + " s left";
  }
  return text;
}

}  // namespace batch
