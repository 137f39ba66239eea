// The chronology and its signal strength on the synthetic files of the load
// benchmarks: 1000, 5000 and 22000 series of 210 values (pith offsets
// 0..40), loaded as raw widths.
//
//   BM_Chronology      buildChronology, arithmetic (mean = 1) and robust
//                      (mean = 2, the Tukey biweight of every year);
//   BM_SignalStrength  rbar and EPS in the running windows of 50 years lagged
//                      25 and over the whole period;
//   BM_SignalStrengthDistinctSpans  the same on 1000, 4000 and 22000 series
//                      whose year spans all differ (writeDistinctSpanSet).
//
// The files are written once per shape to the temporary folder
// (tamber-bench/limits-SERIESx210.rwl and .pith, as load_limits_bench writes
// them; tamber-bench/spans-SERIES.rwl).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/synthetic_rwl.h"
#include "dataset/chronology.h"
#include "dataset/loader.h"

namespace {

using namespace tamber;

constexpr int kLength = 210;

// The raw dataset of the last shape asked for (one kept at a time); null when
// its file could not be written. Negative `series`: that many series of
// distinct spans.
const RingWidthDataset* rawDataset(int series) {
  static int key = 0;
  static std::unique_ptr<RingWidthDataset> dataset;
  if (key != series) {
    dataset.reset();
    auto dir = std::filesystem::temp_directory_path() / "tamber-bench";
    std::filesystem::create_directories(dir);
    const bool spans = series < 0;
    const std::string stem =
        (dir / (spans ? "spans-" + std::to_string(-series)
                      : "limits-" + std::to_string(series) + "x" + std::to_string(kLength)))
            .string();
    const bench::SyntheticSet file =
        spans ? bench::writeDistinctSpanSet(stem, -series) : bench::writeSyntheticSet(stem, series, kLength, 40);
    key = series;
    if (!file.written) return nullptr;
    dataset = std::make_unique<RingWidthDataset>();
    loadDataset(file.rwlPath, file.offsets, AnalysisVariable::Raw, nullptr, *dataset);
  }
  return dataset.get();
}

void ringCounters(benchmark::State& state, const RingWidthDataset& d) {
  state.counters["rings"] = static_cast<double>(d.measurementCount);
  state.counters["rings/s"] =
      benchmark::Counter(static_cast<double>(d.measurementCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Chronology(benchmark::State& state) {
  const RingWidthDataset* d = rawDataset(static_cast<int>(state.range(0)));
  if (!d) {
    state.SkipWithError("the synthetic data file could not be written");
    return;
  }
  const ChronologyMean mean = static_cast<ChronologyMean>(state.range(1));
  for (auto _ : state) {
    Chronology chron = buildChronology(*d, mean);
    benchmark::DoNotOptimize(chron.values.data());
  }
  ringCounters(state, *d);
}

// signalStrength on the dataset of `series` (rawDataset).
void signalStrengthOf(benchmark::State& state, int series) {
  const RingWidthDataset* d = rawDataset(series);
  if (!d) {
    state.SkipWithError("the synthetic data file could not be written");
    return;
  }
  SignalStrength s;
  for (auto _ : state) {
    s = signalStrength(*d);
    benchmark::DoNotOptimize(s.whole.rbar);
  }
  state.counters["windows"] = static_cast<double>(s.windows.size());
  state.counters["correlations"] = static_cast<double>(s.whole.correlations);
  ringCounters(state, *d);
}

void BM_SignalStrength(benchmark::State& state) { signalStrengthOf(state, static_cast<int>(state.range(0))); }

void BM_SignalStrengthDistinctSpans(benchmark::State& state) {
  signalStrengthOf(state, -static_cast<int>(state.range(0)));
}

void chronologyShapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"series", "mean"});
  for (int series : {1000, 5000, 22000}) {
    for (int mean : {1, 2}) b->Args({series, mean});
  }
}

BENCHMARK(BM_Chronology)->Apply(chronologyShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalStrength)->ArgName("series")->Arg(1000)->Arg(5000)->Arg(22000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignalStrengthDistinctSpans)
    ->ArgName("series")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(22000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
