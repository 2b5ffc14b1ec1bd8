// svgfilter: the command-line host of the SVG filter module.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "BatchCommand.h"
#include "SignalCleanup.h"

int main(int argc, char** argv) {
  InstallSignalCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RunCommandLine(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  if (status > 128) {
    // A batch stopped by a signal ends by it too, so that a shell loop around it stops as well.
    std::cout.flush();
    std::cerr.flush();
    ::signal(status - 128, SIG_DFL);
    ::raise(status - 128);
  }
  return status;
}
