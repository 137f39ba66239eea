// Normalising and exporting the 50 age-class clouds of bench/cloud_build_bench
// (the dataset of bench::syntheticCloudDataset, the classes of
// bench::fiftyClasses), built once per size from 1000, 5000 and 22000 series;
// at 22000 series the largest cloud holds 1,496,000 dots.
//
// The normalisation is tamberplot3 with scripted answers: "n" (keep the
// computed common period) and the method, "1" or "2". Every repetition
// normalises the clouds as they stand, as a second NORMALIZE of the session
// does; the work does not depend on the values.
//
// The exports are the writer functions of clouds/cloud_export.h into a stream
// that counts the bytes and discards them, so the figures are the formatting
// alone, without the disk. The normalised files are written after one
// normalisation.
//
// Run under /usr/bin/time -v for the peak memory; scripts/bench runs one size
// per process for that.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "bench/synthetic_rwl.h"
#include "clouds/cloud_build.h"
#include "clouds/cloud_export.h"
#include "clouds/normalise.h"
#include "ground/console.h"

namespace {

using namespace tamber;

// The answers of one normalisation, with spare RETURNs for the pauses of
// classes without points in the common period.
std::string normalisationAnswers(int method) {
  std::string answers = "n\n";
  answers += std::to_string(method);
  answers.append(201, '\n');
  return answers;
}

struct BuiltClouds {
  int seriesCount = 0;
  AgeClassSet classes;
  CloudSet set;
  bool built = false;
  bool normalised = false;
};

// The clouds of the last size asked for; one size is kept at a time so that
// the peak memory stays that of one build.
BuiltClouds& builtClouds(int seriesCount) {
  static std::unique_ptr<BuiltClouds> cache;
  if (!cache || cache->seriesCount != seriesCount) {
    cache.reset();
    auto b = std::make_unique<BuiltClouds>();
    b->seriesCount = seriesCount;
    b->classes = bench::fiftyClasses();
    {
      const RingWidthDataset dataset = bench::syntheticCloudDataset(seriesCount);
      std::istringstream in;
      std::ostringstream out, report;
      Console console(in, out);
      b->built = buildClouds(console, report, b->classes, dataset, b->set) == BuildOutcome::Built &&
                 b->classes.classCount == kMaxClasses;
    }
    cache = std::move(b);
  }
  return *cache;
}

bool normalise(BuiltClouds& b, int method, std::vector<NormStatus>& status, CommonPeriod* period = nullptr) {
  std::istringstream in(normalisationAnswers(method));
  std::ostringstream out, report;
  Console console(in, out);
  NormOutcome outcome = tamberplot3(console, report, b.classes.classCount, b.set.clouds, b.set.splines, status);
  if (outcome.noCommonPeriod) return false;
  b.normalised = true;
  if (period) *period = outcome.period;
  return true;
}

// The clouds ready for the benchmark (normalised once when `normalised`), or
// nullptr after reporting why not.
BuiltClouds* prepared(benchmark::State& state, bool normalised) {
  BuiltClouds& b = builtClouds(static_cast<int>(state.range(0)));
  if (!b.built) {
    state.SkipWithError("the build did not complete");
    return nullptr;
  }
  std::vector<NormStatus> status;
  if (normalised && !b.normalised && !normalise(b, 1, status)) {
    state.SkipWithError("no common period");
    return nullptr;
  }
  return &b;
}

void dotCounters(benchmark::State& state, const BuiltClouds& b) {
  long long dots = 0;
  for (const DotCloud& c : b.set.clouds) dots += c.dotCount();
  state.counters["dots"] = static_cast<double>(dots);
  state.counters["largestCloud"] = b.set.summary.maxDotCount;
  state.counters["splineYears"] = b.set.summary.maxNs;
  state.counters["dots/s"] = benchmark::Counter(static_cast<double>(dots), benchmark::Counter::kIsIterationInvariantRate);
}

void byteCounters(benchmark::State& state, long long bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

// tamberplot3 with method state.range(1).
void BM_Normalise(benchmark::State& state) {
  BuiltClouds* b = prepared(state, false);
  if (!b) return;
  const int method = static_cast<int>(state.range(1));
  std::vector<NormStatus> status;
  CommonPeriod period;
  for (auto _ : state) {
    if (!normalise(*b, method, status, &period)) {
      state.SkipWithError("no common period");
      return;
    }
    benchmark::DoNotOptimize(b->set.clouds.back().dotValue.data());
  }
  int normalisedClasses = 0;
  for (NormStatus s : status) normalisedClasses += s == NormStatus::Normalised;
  state.counters["normalisedClasses"] = normalisedClasses;
  state.counters["periodFirst"] = period.cpFirst;
  state.counters["periodLast"] = period.cpLast;
  dotCounters(state, *b);
}

// One writer of clouds/cloud_export.h over the prepared clouds.
template <typename Write>
void runWriter(benchmark::State& state, bool normalised, Write write) {
  BuiltClouds* b = prepared(state, normalised);
  if (!b) return;
  long long bytes = 0;
  for (auto _ : state) {
    bench::NullStream file;
    write(*b, file);
    bytes = file.bytes();
  }
  byteCounters(state, bytes);
}

void BM_WriteCloudColumns(benchmark::State& state) {
  runWriter(state, false, [](const BuiltClouds& b, std::ostream& file) {
    writeCloudColumns(file, b.classes, b.set.clouds, b.set.summary.maxDotCount);
  });
}

void BM_WriteSplineColumns(benchmark::State& state) {
  runWriter(state, false, [](const BuiltClouds& b, std::ostream& file) {
    writeSplineColumns(file, b.classes, b.set.splines, b.set.summary.maxNs, false);
  });
}

// The index records announce their scaling on the console.
void writeIndex(const BuiltClouds& b, std::ostream& file, bool normalised) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  writeSplineIndex(console, file, b.set.splines, b.classes.classCount, normalised);
}

void BM_WriteSplineIndex(benchmark::State& state) {
  runWriter(state, false, [](const BuiltClouds& b, std::ostream& file) { writeIndex(b, file, false); });
}

void BM_WriteStatisticsTable(benchmark::State& state) {
  runWriter(state, false,
            [](const BuiltClouds& b, std::ostream& file) { writeStatisticsTable(file, b.classes, b.set.splines); });
}

void BM_WriteSplinesWithErrors(benchmark::State& state) {
  runWriter(state, false, [](const BuiltClouds& b, std::ostream& file) {
    writeSplinesWithErrors(file, b.classes, b.set.splines, b.set.summary.maxNs);
  });
}

void BM_WriteNormalisedSplineColumns(benchmark::State& state) {
  runWriter(state, true, [](const BuiltClouds& b, std::ostream& file) {
    writeSplineColumns(file, b.classes, b.set.splines, b.set.summary.maxNs, true);
  });
}

void BM_WriteNormalisedSplineIndex(benchmark::State& state) {
  runWriter(state, true, [](const BuiltClouds& b, std::ostream& file) { writeIndex(b, file, true); });
}

// Registered size by size, so that a run builds each size once: the raw
// files first, then the normalisations, then the normalised files.
int registerAll() {
  struct Writer {
    const char* name;
    void (*run)(benchmark::State&);
    benchmark::TimeUnit unit;
  };
  const Writer rawWriters[] = {
      {"BM_WriteCloudColumns", BM_WriteCloudColumns, benchmark::kMillisecond},
      {"BM_WriteSplineColumns", BM_WriteSplineColumns, benchmark::kMillisecond},
      {"BM_WriteSplineIndex", BM_WriteSplineIndex, benchmark::kMillisecond},
      {"BM_WriteStatisticsTable", BM_WriteStatisticsTable, benchmark::kMicrosecond},
      {"BM_WriteSplinesWithErrors", BM_WriteSplinesWithErrors, benchmark::kMillisecond},
  };
  const Writer normalisedWriters[] = {
      {"BM_WriteNormalisedSplineColumns", BM_WriteNormalisedSplineColumns, benchmark::kMillisecond},
      {"BM_WriteNormalisedSplineIndex", BM_WriteNormalisedSplineIndex, benchmark::kMillisecond},
  };
  for (int series : {1000, 5000, 22000}) {
    for (const Writer& w : rawWriters) {
      benchmark::RegisterBenchmark(w.name, w.run)->ArgNames({"series"})->Arg(series)->Unit(w.unit);
    }
    for (int method : {1, 2}) {
      benchmark::RegisterBenchmark("BM_Normalise", BM_Normalise)
          ->ArgNames({"series", "method"})
          ->Args({series, method})
          ->Unit(benchmark::kMillisecond);
    }
    for (const Writer& w : normalisedWriters) {
      benchmark::RegisterBenchmark(w.name, w.run)->ArgNames({"series"})->Arg(series)->Unit(w.unit);
    }
  }
  return 0;
}

[[maybe_unused]] const int registered = registerAll();

}  // namespace
