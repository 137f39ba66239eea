// Loading ring-width files at the limits: 22000 series of 210 values (the
// largest file the 4,620,000-value limit allows at that count), with raw
// values.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/synthetic_rwl.h"
#include "driver/loader.h"

namespace {

std::string largestFile() {
  static std::string path;
  if (path.empty()) {
    auto dir = std::filesystem::temp_directory_path() / "tamber-bench";
    std::filesystem::create_directories(dir);
    path = tamber::bench::writeSyntheticSet((dir / "largest").string(), 22000, 210).rwlPath;
  }
  return path;
}

void BM_LoadRawLargest(benchmark::State& state) {
  std::string path = largestFile();
  tamber::RingWidthDataset d;
  for (auto _ : state) {
    tamber::loadDataset(path, {}, tamber::AnalysisVariable::Raw, nullptr, d);
    benchmark::DoNotOptimize(d.measurementCount);
  }
  state.counters["values"] = d.measurementCount;
}
BENCHMARK(BM_LoadRawLargest)->Unit(benchmark::kMillisecond);

}  // namespace
