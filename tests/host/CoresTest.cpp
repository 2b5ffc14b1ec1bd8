// The thread counts the CLI picks follow the cores the process may use, not the machine's: a
// batch scheduler or taskset that binds a task to two cores must not get fifteen threads.
#include <gtest/gtest.h>
#include <sched.h>

#include "Cores.h"

TEST(UsableCores, FollowTheProcessAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  const int bound = UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&saved));
}
