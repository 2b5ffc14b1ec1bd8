// Test main shared by every test program: after each test, no tracked block and no tracked object
// may be left alive, so every test that runs a reader or an entry point also checks for leaks.
#include <gtest/gtest.h>

#include "LeakCheck.h"
#include "LsanSuppressions.h"

namespace {
class LeakListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { svgtest::ResetLeakBaseline(); }
  void OnTestEnd(const ::testing::TestInfo&) override { svgtest::ExpectNoLeaks(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener);
  return RUN_ALL_TESTS();
}
