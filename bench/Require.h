#pragma once
// A benchmark stops at once when a step of its set-up or of the measured work fails: a number
// measured past the failure would describe work that was not done.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "ResultCodes.h"

inline void Require(std::int32_t result,
                    std::source_location where = std::source_location::current()) {
  if (result == SUCCESS) return;
  std::fprintf(stderr, "%s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
               DescribeResult(result).c_str());
  std::abort();
}
