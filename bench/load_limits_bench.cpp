// Loading ring-width files for each analysis variable, up to the limits:
// 1000, 5000 and 22000 series of 210 values (pith offsets 0..40), 2200
// series of 2100 values (offsets 0), and 20 series of 10000 values, the
// longest a series may be (offsets 0); 22000 x 210 and 2200 x 2100 hold the
// 4,620,000 values a file may hold.
//
//   variable 1  loadDataset with the raw values;
//   variable 2  loadDataset with the series spline: jdt = 0 (one minimum-GCV
//               search per series) and a fixed bandwidth of 50 years; the
//               fits run on the available cores, so these report wall-clock
//               time and the CPU time of the whole process;
//   variable 3  the pieces of the regional curve standardisation after the
//               raw load (meanByAge, the minimum-GCV cgcv1 fit of the curve,
//               standardise), each alone and all four in a row. The dialogue
//               around them needs a console and a plot device and is left out;
//   variable 4  the signal-free iteration from the first curve, ten
//               iterations, with the time per iteration.
//
// The files are written once per shape to the temporary folder
// (tamber-bench/limits-SERIESxLENGTH.rwl and .pith; bench/generate_rwl writes
// the same). Run under /usr/bin/time -v for the peak memory; scripts/bench
// runs one shape per process for that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "bench/synthetic_rwl.h"
#include "detrend/rcs.h"
#include "detrend/signal_free.h"
#include "detrend/spline_detrend.h"
#include "ground/console.h"
#include "dataset/loader.h"
#include "splines/cgcv1.h"

namespace {

using namespace tamber;

constexpr int kFixedJdt = 50;

// The pith offsets of each shape: spread over 0..40 for 210 values; none for
// the series of 2100 values (as when that was the longest a series could be)
// and of 10000.
int offsetSpread(int length) { return length <= 210 ? 40 : 0; }

const bench::SyntheticSet& dataFile(int series, int length) {
  static std::map<std::pair<int, int>, bench::SyntheticSet> files;
  auto key = std::make_pair(series, length);
  auto found = files.find(key);
  if (found == files.end()) {
    auto dir = std::filesystem::temp_directory_path() / "tamber-bench";
    std::filesystem::create_directories(dir);
    std::string stem = (dir / ("limits-" + std::to_string(series) + "x" + std::to_string(length))).string();
    found = files.emplace(key, bench::writeSyntheticSet(stem, series, length, offsetSpread(length))).first;
  }
  return found->second;
}

// The raw dataset of the last shape asked for; one shape is kept at a time so
// that the peak memory stays that of one dataset.
const RingWidthDataset& rawDataset(int series, int length) {
  static std::pair<int, int> key{0, 0};
  static std::unique_ptr<RingWidthDataset> dataset;
  if (!dataset || key != std::make_pair(series, length)) {
    dataset.reset();
    const bench::SyntheticSet& file = dataFile(series, length);
    auto d = std::make_unique<RingWidthDataset>();
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::Raw, nullptr, *d);
    dataset = std::move(d);
    key = {series, length};
  }
  return *dataset;
}

bool usable(benchmark::State& state, const bench::SyntheticSet& file) {
  if (!file.written) state.SkipWithError("the synthetic data file could not be written");
  return file.written;
}

void valueCounters(benchmark::State& state, const RingWidthDataset& d) {
  state.counters["values"] = static_cast<double>(d.measurementCount);
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(d.measurementCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LoadRaw(benchmark::State& state) {
  const bench::SyntheticSet& file = dataFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!usable(state, file)) return;
  RingWidthDataset d;
  for (auto _ : state) {
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::Raw, nullptr, d);
    benchmark::DoNotOptimize(d.values.data());
  }
  valueCounters(state, d);
}

// Variable 2 with the spline parameter jdt = state.range(2).
void BM_LoadSplineTrend(benchmark::State& state) {
  const bench::SyntheticSet& file = dataFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!usable(state, file)) return;
  const int jdt = static_cast<int>(state.range(2));
  RingWidthDataset d;
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    SeriesSpliner spliner = seriesSpliner(console, jdt);
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::SplineTrend, &spliner, d);
    benchmark::DoNotOptimize(d.values.data());
  }
  valueCounters(state, d);
}

void BM_RcsMeanByAge(benchmark::State& state) {
  const RingWidthDataset& d = rawDataset(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RegionalCurve rc;
  for (auto _ : state) {
    rc = meanByAge(d);
    benchmark::DoNotOptimize(rc.mean.data());
  }
  state.counters["ages"] = rc.nAges;
  valueCounters(state, d);
}

// The regional curve as variable 3 fits it with jdt = 0: cgcv1 with the
// minimum-GCV search over the mean of every age; returns the bandwidth found.
int fitRegionalCurve(RegionalCurve& rc) {
  int bandwidth = bandwidthFromJdt(0, rc.nAges);
  rc.curve.assign(rc.mean.size(), 0.0f);
  std::vector<float> se(rc.mean.size());
  float var = -1.0f;
  cgcv1(kMaxYears, rc.mean, rc.curve, bandwidth, var, se);
  return bandwidth;
}

void BM_RcsCurveFit(benchmark::State& state) {
  RegionalCurve rc = meanByAge(rawDataset(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  for (auto _ : state) {
    fitRegionalCurve(rc);
    benchmark::DoNotOptimize(rc.curve.data());
  }
  state.counters["ages"] = rc.nAges;
}

void BM_RcsStandardise(benchmark::State& state) {
  const RingWidthDataset& raw = rawDataset(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RegionalCurve rc = meanByAge(raw);
  fitRegionalCurve(rc);
  RingWidthDataset d = raw;
  for (auto _ : state) {
    state.PauseTiming();
    d.values = raw.values;  // every repetition divides the raw widths
    state.ResumeTiming();
    StandardisationReport report = standardise(d, rc);
    benchmark::DoNotOptimize(report.ringsWithoutCurve);
  }
  valueCounters(state, d);
}

// Variable 3 without its dialogue: the raw load, the mean, the curve and the
// division, in the order the program runs them.
void BM_LoadRcsIndex(benchmark::State& state) {
  const bench::SyntheticSet& file = dataFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!usable(state, file)) return;
  RingWidthDataset d;
  int withoutCurve = 0;
  for (auto _ : state) {
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::Raw, nullptr, d);
    RegionalCurve rc = meanByAge(d);
    fitRegionalCurve(rc);
    withoutCurve = standardise(d, rc).ringsWithoutCurve;
    benchmark::DoNotOptimize(d.values.data());
  }
  state.counters["ringsWithoutCurve"] = withoutCurve;
  valueCounters(state, d);
}

// Variable 4 after its dialogue: the signal-free iteration from the first
// curve (minimum GCV), ten iterations whatever the changes (tolerance 0), so
// that "s/iteration" is a steady time per iteration to set beside one RCS
// pass (BM_RcsMeanByAge + BM_RcsCurveFit + BM_RcsStandardise; an iteration
// fits with the bandwidth found, without the search). "toConverge" is the
// number of iterations the program makes on the shape (tolerance 0.002).
void BM_SignalFreeRcs(benchmark::State& state) {
  constexpr int kIterations = 10;
  const RingWidthDataset& raw = rawDataset(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  RegionalCurve first = meanByAge(raw);
  const int bandwidth = fitRegionalCurve(first);
  for (auto _ : state) {
    SignalFreeResult result = signalFreeRcs(raw, first, bandwidth, kIterations, 0.0);
    benchmark::DoNotOptimize(result.indices.index.data());
  }
  state.counters["toConverge"] = signalFreeRcs(raw, first, bandwidth).iterations;
  state.counters["s/iteration"] = benchmark::Counter(
      kIterations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  valueCounters(state, raw);
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"series", "length"});
  for (int series : {1000, 5000, 22000}) b->Args({series, 210});
  b->Args({2200, 2100});
  b->Args({20, kMaxYears});
}

void splineShapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"series", "length", "jdt"});
  for (int jdt : {0, kFixedJdt}) {
    for (int series : {1000, 5000, 22000}) b->Args({series, 210, jdt});
    b->Args({2200, 2100, jdt});
    b->Args({20, kMaxYears, jdt});
  }
}

BENCHMARK(BM_LoadRaw)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSplineTrend)->Apply(splineShapes)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_RcsMeanByAge)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RcsCurveFit)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RcsStandardise)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRcsIndex)->Apply(shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalFreeRcs)->Apply(shapes)->Unit(benchmark::kMillisecond);

}  // namespace
