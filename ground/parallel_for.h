#pragma once
// Running independent pieces of work (one spline fit per series, one per age
// class) on the available cores, with the outcome of running them one after
// another in index order.
#include <functional>

namespace tamber {

// The number of threads parallelFor uses by default: the hardware's count of
// concurrent threads, at least 1 and at most 8.
int defaultThreadCount();

// Calls body(i) for every i in 0..count-1, on up to `maxThreads` threads (the
// calling thread is one of them; never more threads than indices), and
// returns when every call has returned.
//
// Indices are handed out one at a time in increasing order, so the calls may
// run in any order and at the same time: body(i) must touch only what belongs
// to index i (its own slot of an output array, its own scratch storage) and
// read only what no call writes. Then every result equals that of a
// sequential run, whatever the number of threads.
//
// Failures: when calls throw, parallelFor rethrows, after all started calls
// have returned, the exception of the lowest index that threw: the one a loop
// running the indices in order would have met first. Once index f has thrown,
// no index above f is started (a sequential run would not have reached it);
// every index below f has been started and runs to its end.
//
// When the system refuses to start a thread, the threads already running (at
// least the calling one) share the work.
void parallelFor(int count, const std::function<void(int index)>& body, int maxThreads = defaultThreadCount());

}  // namespace tamber
