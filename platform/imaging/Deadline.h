#pragma once
// A point in time after which long work (reading, building, drawing) stops, checked by the work
// between its steps. On the steady clock, so that changes of the wall clock do not move it.
#include <chrono>
#include <cstdint>

namespace ImagingKernel {

struct Deadline {
  std::int64_t steadyNanoseconds = 0;  // 0: no deadline

  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // `milliseconds` from now; 0 gives no deadline.
  static Deadline After(std::uint32_t milliseconds) {
    if (milliseconds == 0) return Deadline{};
    return Deadline{Now() + std::int64_t{milliseconds} * 1000000};
  }
  bool IsSet() const { return steadyNanoseconds != 0; }
  bool Passed() const { return IsSet() && Now() >= steadyNanoseconds; }
};

}  // namespace ImagingKernel
