/*
 * Compares the imaging kernel's live allocations with a baseline taken earlier. Call
 * ResetLeakBaseline before the code under test and ExpectNoLeaks after it; the two share the
 * file-level baselines, so checks cannot be nested.
 */
#include "LeakCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "ImagingKernel.h"

namespace svgtest {
namespace {
std::uint64_t baseline = 0;
std::int32_t screenBaseline = 0;

std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}
}  // namespace

void ResetLeakBaseline() {
  baseline = ImagingKernel::NextSerial();
  screenBaseline = ImagingKernel::OutstandingScreenDCs();
  ImagingKernel::ResetUnknownUntrackCount();
  ImagingKernel::FailNthAllocation(0);
}

void ExpectNoLeaks() {
  ImagingKernel::FailNthAllocation(0);
  std::ostringstream report;
  int leaks = 0;
  for (const auto& b : ImagingKernel::LiveBlocks()) {
    // Serials separate old from new: with a baseline of 40, block 39 is skipped and block 40 is
    // reported.
    if (b.serial < baseline) continue;
    ++leaks;
    report << "  block of " << b.size << " bytes from " << Narrow(b.module) << ":" << b.line
           << "\n";
  }
  for (const auto& o : ImagingKernel::LiveObjects()) {
    if (o.serial < baseline) continue;
    ++leaks;
    report << "  object (kind " << o.kind << ") from " << Narrow(o.module) << ":" << o.line << "\n";
  }
  EXPECT_EQ(leaks, 0) << "tracked memory left alive:\n" << report.str();
  EXPECT_EQ(ImagingKernel::UnknownUntrackCount(), 0u) << "untrack of objects never tracked";
  // The counts must be equal, so releasing a screen context acquired before the baseline fails as
  // well.
  EXPECT_EQ(ImagingKernel::OutstandingScreenDCs(), screenBaseline) << "screen context not released";
}
}  // namespace svgtest
