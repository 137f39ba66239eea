// The crossdating check (checkCrossdating, segments of 50 years) on the
// synthetic files of the load benchmarks and on a file shaped like a large
// data-bank collection, and its leave-one-out biweight alone.
//
//   BM_Crossdating             500, 5000 and 22000 series of 210 values
//                              (pith offsets 0..40), loaded raw: the
//                              capacity file at 22000. The series share no
//                              signal, so nearly every segment is flagged
//                              and searched for its best shift: the most
//                              work a file of that size can ask for.
//   BM_CrossdatingCollection   569 series of 100..958 values placed in 958
//                              years, sharing a common signal (mean rho
//                              about 0.5, about 1 % of the segments flagged).
//   BM_LeaveOneOutBiweight     the biweight of m values without each one in
//                              turn, m = 1000, 10000, 22000 (one year of the
//                              masters).
//
// The files are written once per shape to the temporary folder
// (tamber-bench/limits-SERIESx210.rwl, as load_limits_bench writes them, and
// tamber-bench/collection-569x958.rwl).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "bench/synthetic_rwl.h"
#include "dataset/crossdating.h"
#include "dataset/loader.h"

namespace {

using namespace tamber;

std::filesystem::path benchFolder() {
  auto dir = std::filesystem::temp_directory_path() / "tamber-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The raw dataset of the last file asked for (one kept at a time); null when
// the file could not be written.
const RingWidthDataset* loadedRaw(const std::string& key, const std::function<bench::SyntheticSet()>& write) {
  static std::string loadedKey;
  static std::unique_ptr<RingWidthDataset> dataset;
  if (loadedKey != key) {
    dataset.reset();
    loadedKey = key;
    const bench::SyntheticSet file = write();
    if (!file.written) return nullptr;
    dataset = std::make_unique<RingWidthDataset>();
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::Raw, nullptr, *dataset);
  }
  return dataset.get();
}

void runCheck(benchmark::State& state, const RingWidthDataset* d) {
  if (!d) {
    state.SkipWithError("the synthetic data file could not be written");
    return;
  }
  CrossdatingCheck check;
  for (auto _ : state) {
    check = checkCrossdating(*d, kDefaultSegmentLength);
    benchmark::DoNotOptimize(check.meanRho);
  }
  state.counters["rings"] = static_cast<double>(d->measurementCount);
  state.counters["segments"] = static_cast<double>(check.segments.size());
  state.counters["flagged"] = static_cast<double>(check.flaggedCount);
}

void BM_Crossdating(benchmark::State& state) {
  const int series = static_cast<int>(state.range(0));
  const std::string stem = (benchFolder() / ("limits-" + std::to_string(series) + "x210")).string();
  runCheck(state, loadedRaw(stem, [&] { return bench::writeSyntheticSet(stem, series, 210, 40); }));
}

void BM_CrossdatingCollection(benchmark::State& state) {
  const std::string stem = (benchFolder() / "collection-569x958").string();
  runCheck(state, loadedRaw(stem, [&] { return bench::writeCrossdatedSet(stem, 569, 958); }));
}

void BM_LeaveOneOutBiweight(benchmark::State& state) {
  std::mt19937 rng(17);
  std::normal_distribution<double> normal(1.0, 0.3);
  std::vector<double> values(static_cast<std::size_t>(state.range(0)));
  for (double& v : values) v = normal(rng);
  std::vector<double> out(values.size());
  LeaveOneOutScratch scratch;
  for (auto _ : state) {
    leaveOneOutBiweights(values, out, kMasterBiweightC, scratch);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
}

// The check runs on every core: wall time, and the CPU time of the whole
// process.
BENCHMARK(BM_Crossdating)
    ->ArgName("series")
    ->Arg(500)
    ->Arg(5000)
    ->Arg(22000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CrossdatingCollection)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LeaveOneOutBiweight)
    ->ArgName("values")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(22000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
