#include "SignalCleanup.h"

#include <unistd.h>

#include <cstring>

namespace {

// Read by the handler, which may run at any point: a fixed buffer and a flag, nothing that
// allocates or locks.
char gNewFile[4096];
volatile sig_atomic_t gHaveNewFile = 0;

void RemoveNewFileAndStop(int signal) {
  if (gHaveNewFile) ::unlink(gNewFile);
  gHaveNewFile = 0;
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered when the handler returns: the process ends by this signal
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = &RemoveNewFileAndStop;
  sigemptyset(&action.sa_mask);
  for (int s : kStoppingSignals) sigaddset(&action.sa_mask, s);
  for (int s : kStoppingSignals) ::sigaction(s, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
}

void RemoveOnSignal(const std::string& path) {
  gHaveNewFile = 0;
  if (path.size() >= sizeof gNewFile) return;
  std::memcpy(gNewFile, path.c_str(), path.size() + 1);
  gHaveNewFile = 1;
}

void ForgetOnSignal() { gHaveNewFile = 0; }

StoppingSignalsBlocked::StoppingSignalsBlocked() {
  sigset_t stopping;
  sigemptyset(&stopping);
  for (int s : kStoppingSignals) sigaddset(&stopping, s);
  ::pthread_sigmask(SIG_BLOCK, &stopping, &previous_);
}

StoppingSignalsBlocked::~StoppingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
