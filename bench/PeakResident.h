#pragma once
// The process's peak resident memory, for benchmarks that report how much a step adds to it.
#include <fstream>
#include <string>

// The high-water mark of this process's resident memory, in MiB.
inline double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Lowers the high-water mark to the memory resident now.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
