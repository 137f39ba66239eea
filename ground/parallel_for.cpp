#include "ground/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tamber {

int defaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();  // 0 when the system cannot tell
  return static_cast<int>(std::clamp(cores, 1u, 8u));          // at most 8: fits in an int
}

void parallelFor(int count, const std::function<void(int index)>& body, int maxThreads) {
  if (count <= 0) return;
  const int threads = std::clamp(maxThreads, 1, count);
  if (threads == 1) {
    // In order on the calling thread: the first failure ends the loop, which
    // is the rule of the threaded case.
    for (int i = 0; i < count; ++i) body(i);
    return;
  }

  // The next index to hand out; 64 bits, so that the few increments past
  // `count` (one per thread) cannot wrap round.
  std::atomic<long long> next{0};
  // No index at or above stopAt is started: count, or the lowest index that
  // has thrown so far.
  std::atomic<long long> stopAt{count};
  std::mutex failureLock;
  long long failedIndex = count;  // guarded by failureLock
  std::exception_ptr failure;     // guarded by failureLock; read after the joins

  auto work = [&] {
    for (;;) {
      const long long i = next.fetch_add(1);
      if (i >= stopAt.load()) return;
      try {
        body(static_cast<int>(i));  // i < count, an int
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (i < failedIndex) {
          failedIndex = i;
          failure = std::current_exception();
          stopAt.store(i);
        }
      }
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));  // threads >= 2
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those running share the work
    }
  }
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tamber
