// Work shared among threads the vector kernel starts for one call, the caller's among them.
#pragma once

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace VectorKernel::detail {

// Runs `work(i)` for each i below `count`: 0 on the calling thread, each other on a thread of
// its own, and returns when all have. A thread that cannot be started is left out, so `work`
// must hand its share out to whichever threads run (from a queue, say).
template <typename Work>
void RunOnThreads(int count, const Work& work) {
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(count > 1 ? static_cast<std::size_t>(count - 1) : 0);
    for (int i = 1; i < count; ++i) helpers.emplace_back([&work, i] { work(i); });
  } catch (const std::exception&) {
    // Fewer threads than asked: the others do their share.
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace VectorKernel::detail
