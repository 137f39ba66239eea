// Building the age-class clouds of the largest data set the limits allow:
// 22000 series of 210 rings (4620000 values) with pith offsets 0..40, and 50
// overlapping classes: 49 classes of 30 ages shifted by 4 (1-30 ... 193-222)
// and one class of ages 42-109 that every series fills completely
// (22000 x 68 = 1496000 dots, just below the 1499999 a cloud may hold).
// Every cloud is gathered and fitted by minimum GCV, the most expensive fit.
// First years 1700..1890. 1000 and 5000 series show how the cost grows with the dots per class.
//
// The fits run on several threads: the figures are wall-clock time and the
// CPU time of the whole process. Run under /usr/bin/time -v for the peak
// memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "bench/synthetic_rwl.h"
#include "clouds/cloud_build.h"
#include "dataset/dataset.h"

namespace {

using namespace tamber;

// The dataset of the last size asked for.
const RingWidthDataset& dataset(int seriesCount) {
  static std::unique_ptr<RingWidthDataset> cache;
  if (!cache || cache->seriesCount != seriesCount) {
    cache.reset();
    cache = std::make_unique<RingWidthDataset>(bench::syntheticCloudDataset(seriesCount));
  }
  return *cache;
}

void BM_BuildFiftyClasses(benchmark::State& state) {
  const RingWidthDataset& data = dataset(static_cast<int>(state.range(0)));
  long long dots = 0;
  int largest = 0;
  for (auto _ : state) {
    AgeClassSet classes = bench::fiftyClasses();
    CloudSet set;
    std::istringstream in;
    std::ostringstream out, report;
    Console console(in, out);
    BuildOutcome outcome = buildClouds(console, report, classes, data, set);
    if (outcome != BuildOutcome::Built || classes.classCount != kMaxClasses) {
      state.SkipWithError("the build did not complete");
      return;
    }
    dots = 0;
    for (const DotCloud& c : set.clouds) dots += c.dotCount();
    largest = set.summary.maxDotCount;
    benchmark::DoNotOptimize(set.splines.back().splineValue.data());
  }
  state.counters["dots"] = static_cast<double>(dots);
  state.counters["largestCloud"] = largest;
  state.counters["dots/s"] = benchmark::Counter(static_cast<double>(dots), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildFiftyClasses)
    ->ArgName("series")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(22000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
