// Building the age-class clouds of the largest data set the limits allow:
// 22000 series of 210 rings (4620000 values) with pith offsets 0..40, and 50
// overlapping classes: 49 classes of 30 ages shifted by 4 (1-30 ... 193-222)
// and one class of ages 42-109 that every series fills completely
// (22000 x 68 = 1496000 dots, just below the 1499999 a cloud may hold).
// Every cloud is gathered and fitted by minimum GCV, the most expensive fit.
//
// Run under /usr/bin/time -v for the peak memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sstream>

#include "clouds/cloud_build.h"
#include "driver/dataset.h"

namespace {

using namespace tamber;

constexpr int kSeries = 22000;
constexpr int kLength = 210;
constexpr int kOffsetSpread = 40;

// The dataset as the loader leaves it: records, value store, ages.
RingWidthDataset syntheticDataset() {
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::uniform_int_distribution<int> offsetDraw(0, kOffsetSpread);
  RingWidthDataset d;
  d.values.reserve(static_cast<std::size_t>(kSeries) * kLength);
  int firstValue = 1;
  for (int s = 0; s < kSeries; ++s) {
    SeriesRecord r;
    r.firstValue = firstValue;
    r.length = kLength;
    r.lastValue = firstValue + kLength - 1;
    r.firstYear = 1800 + s % 91;
    r.pithOffset = offsetDraw(rng);
    r.scale = 100;
    r.lastYear = r.firstYear + kLength - 1;
    r.firstAge = r.pithOffset + 1;
    r.lastAge = r.pithOffset + kLength;
    for (int k = 1; k <= kLength; ++k) {
      double width = (2.5 * std::exp(-(r.pithOffset + k) / 80.0) + 0.4) * std::exp(noise(rng));
      d.values.push_back(static_cast<std::int32_t>(std::lround(width * 100.0)));
    }
    d.series.push_back(r);
    d.ids.push_back("S" + std::to_string(s));
    firstValue += kLength;
  }
  d.seriesCount = kSeries;
  return d;
}

AgeClassSet fiftyClasses() {
  AgeClassSet classes;
  classes.classCount = kMaxClasses;
  for (int k = 1; k < kMaxClasses; ++k) classes.at(k) = {1 + 4 * (k - 1), 30 + 4 * (k - 1), 4, 0};
  classes.at(kMaxClasses) = {42, 109, 68, 0};
  return classes;
}

void BM_BuildFiftyClasses(benchmark::State& state) {
  static const RingWidthDataset dataset = syntheticDataset();
  long long dots = 0;
  int largest = 0;
  for (auto _ : state) {
    AgeClassSet classes = fiftyClasses();
    CloudSet set;
    std::istringstream in;
    std::ostringstream out, report;
    Console console(in, out);
    BuildOutcome outcome = buildClouds(console, report, classes, dataset, set);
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
  state.counters["dotsPerSecond"] = benchmark::Counter(static_cast<double>(dots), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildFiftyClasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
