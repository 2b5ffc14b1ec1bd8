#pragma once
// svgfilter's commands run in the test's process, their streams caught as text, and the check
// every refusal of bad usage answers to.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BatchCommand.h"
#include "Commands.h"

namespace hosttest {

struct Outcome {
  int status;
  std::string out, err;
};

// One command on one file, as `svgfilter` runs it.
inline Outcome Svgfilter(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunSvgFilter(args, out, err);
  return Outcome{status, out.str(), err.str()};
}

// A whole command line, over one file or many.
inline Outcome CommandLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCommandLine(args, out, err);
  return Outcome{status, out.str(), err.str()};
}

// Bad usage: status 2, the refusal saying `says`, and the usage of the command (args[0]).
inline void ExpectBadUsage(const Outcome& r, const std::vector<std::string>& args,
                           const char* says) {
  EXPECT_EQ(r.status, 2) << says << ": " << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("usage: svgfilter " + args[0]), std::string::npos) << r.err;
}

}  // namespace hosttest
