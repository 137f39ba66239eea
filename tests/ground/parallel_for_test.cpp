// parallelFor: every index once, the results of a sequential run, and the
// failure of the lowest index rethrown whatever the order the threads met
// their failures in.
#include "ground/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tamber {
namespace {

// An index skipped, run twice, or a result written to another index's slot
// (for any count of indices and threads, more threads than indices included).
TEST(ParallelFor, EveryIndexRunsOnceIntoItsOwnSlot) {
  for (int threads : {1, 2, 3, 8}) {
    for (int count : {0, 1, 2, 7, 200}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", count " + std::to_string(count));
      std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
      std::vector<long long> out(static_cast<std::size_t>(count), -1);
      parallelFor(count, [&](int i) {
        ++calls[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] = 1000LL * i + i % 7;
      }, threads);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 1000LL * i + i % 7) << "index " << i;
      }
    }
  }
}

struct Failure {
  int index;
};

// Two indices fail. The higher one (7) fails first: index 3 waits until it
// has. The exception rethrown must be that of index 3, as in a sequential
// run, with its own type; every index below 3 has run. (A fan-out that
// rethrows the first failure met, or the failure of the first thread, gives 7.)
TEST(ParallelFor, LowestFailingIndexIsRethrown) {
  for (int threads : {2, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::atomic<bool> sevenFailed{false};
    std::vector<std::atomic<int>> calls(20);
    try {
      parallelFor(20, [&](int i) {
        ++calls[static_cast<std::size_t>(i)];
        if (i == 7) {
          sevenFailed = true;
          throw Failure{7};
        }
        if (i == 3) {
          // Held until index 7 (taken by another thread) has thrown.
          while (!sevenFailed) std::this_thread::yield();
          throw Failure{3};
        }
      }, threads);
      ADD_FAILURE() << "no exception";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.index, 3);
    }
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
  }
}

// On one thread the indices run in order and the first failure ends the
// loop: nothing after it runs.
TEST(ParallelFor, OneThreadStopsAtTheFirstFailure) {
  std::vector<int> ran;
  EXPECT_THROW(parallelFor(10, [&](int i) {
    ran.push_back(i);
    if (i == 4 || i == 6) throw std::runtime_error("index " + std::to_string(i));
  }, 1), std::runtime_error);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tamber
