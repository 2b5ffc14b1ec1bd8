/*
 * Keeps the paths of unfinished files in fixed buffers, so that a stopping signal can unlink them
 * before it ends the process. Ordinary code copies a path in and raises its flag, or lowers the
 * flag once the file needs no removal; the handler works from those flags and buffers alone.
 */
#include "SignalCleanup.h"

#include <unistd.h>

#include <cstring>

namespace {

// Read by the handler, which may run at any point: a fixed buffer and a flag, nothing that
// allocates or locks.
char gNewFile[4096];
volatile sig_atomic_t gHaveNewFile = 0;
char gTemporary[kTemporarySlots][4096];
volatile sig_atomic_t gHaveTemporary[kTemporarySlots] = {};

void RemoveNewFileAndStop(int signal) {
  if (gHaveNewFile) ::unlink(gNewFile);
  gHaveNewFile = 0;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (gHaveTemporary[slot]) ::unlink(gTemporary[slot]);
    gHaveTemporary[slot] = 0;
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered when the handler returns: the process ends by this signal
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = &RemoveNewFileAndStop;
  sigemptyset(&action.sa_mask);
  // Every stopping signal is masked while the handler runs, so a SIGTERM that comes during a
  // SIGINT cannot cut into the removal.
  for (int s : kStoppingSignals) sigaddset(&action.sa_mask, s);
  for (int s : kStoppingSignals) ::sigaction(s, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

void RemoveOnSignal(const std::string& path) {
  // The flag is down while the buffer changes and goes up last. A path of 4096 bytes or more
  // leaves it down, so the earlier path is forgotten too.
  gHaveNewFile = 0;
  if (path.size() >= sizeof gNewFile) return;
  std::memcpy(gNewFile, path.c_str(), path.size() + 1);
  gHaveNewFile = 1;
}

void ForgetOnSignal() { gHaveNewFile = 0; }

int RemoveTemporaryOnSignal(const std::string& path) {
  if (path.size() >= sizeof gTemporary[0]) return -1;
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    if (gHaveTemporary[slot]) continue;
    std::memcpy(gTemporary[slot], path.c_str(), path.size() + 1);
    gHaveTemporary[slot] = 1;
    return slot;
  }
  return -1;
}

void ForgetTemporaryOnSignal(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) gHaveTemporary[slot] = 0;
}

StoppingSignalsBlocked::StoppingSignalsBlocked() {
  sigset_t stopping;
  sigemptyset(&stopping);
  for (int s : kStoppingSignals) sigaddset(&stopping, s);
  ::pthread_sigmask(SIG_BLOCK, &stopping, &previous_);
}

StoppingSignalsBlocked::~StoppingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
