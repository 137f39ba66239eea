// Writing the series files of a large dataset: the column table is one field
// per series and year, the bulk of what saveseries writes.
#include <benchmark/benchmark.h>

#include <sstream>

#include "plotting/saveseries.h"
#include "tests/support/dataset_builder.h"

namespace {

// `count` series of 300 rings, their first years spread over 700 years.
tamber::RingWidthDataset spreadDataset(int count) {
  std::vector<tamber::testing::SeriesInput> inputs;
  for (int i = 0; i < count; ++i) {
    inputs.push_back({"S" + std::to_string(i), 1300 + (i * 7) % 700, i % 40, i % 2 ? 100 : 1000,
                     tamber::testing::ramp(300, 100 + i % 50, 1)});
  }
  return tamber::testing::buildDataset(inputs);
}

void BM_ColumnFile(benchmark::State& state) {
  tamber::RingWidthDataset d = spreadDataset(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    tamber::writeColumnFile(d, tamber::SeriesAlignment::CalendarYear, out);
    benchmark::DoNotOptimize(out.str().size());
  }
  const int years = d.maxYear - d.minYear + 1;
  state.counters["fields/s"] = benchmark::Counter(static_cast<double>(years) * d.seriesCount, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ColumnFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_DecadeFile(benchmark::State& state) {
  tamber::RingWidthDataset d = spreadDataset(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    tamber::writeDecadeFile(d, tamber::SeriesAlignment::CambialAge, out);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.counters["rings/s"] = benchmark::Counter(static_cast<double>(d.measurementCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecadeFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
