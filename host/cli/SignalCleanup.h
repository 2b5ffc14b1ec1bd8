#pragma once
// What a process of svgfilter does when it is asked to stop: SIGINT, SIGTERM and SIGHUP remove
// the unfinished new file of the output being written (the `.NAME.png.XXXXXXXX.new` of the
// replacing write) and the host's temporary files (the copies of standard input and output),
// then end the process by the same signal. SIGXFSZ is ignored, so that a write
// past the file size limit fails as an ordinary write error and the old file is kept.
#include <signal.h>

#include <string>

// Installs the handlers in this process (main, and each batch worker after it is forked).
void InstallSignalCleanup();

// The new file to remove on a stopping signal, until ForgetOnSignal. One at a time: a command
// writes one output file. A path too long for the handler's buffer is not kept.
void RemoveOnSignal(const std::string& path);
void ForgetOnSignal();

// A temporary file to remove on a stopping signal, until ForgetTemporaryOnSignal with the slot
// returned. A command has at most kTemporarySlots of them; -1 when none is free or the path is
// too long for the handler's buffer.
inline constexpr int kTemporarySlots = 2;
int RemoveTemporaryOnSignal(const std::string& path);
void ForgetTemporaryOnSignal(int slot);

// The stopping signals blocked for the life of the guard: the steps that create a new file and
// keep its path happen together or not at all.
class StoppingSignalsBlocked {
 public:
  StoppingSignalsBlocked();
  ~StoppingSignalsBlocked();
  StoppingSignalsBlocked(const StoppingSignalsBlocked&) = delete;
  StoppingSignalsBlocked& operator=(const StoppingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The signals that stop a run: SIGINT, SIGTERM, SIGHUP.
inline constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
