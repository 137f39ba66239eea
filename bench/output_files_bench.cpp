// What writing a file whole costs: writeWholeFile (a temporary file beside
// the target, every write checked, flushed to the disk, renamed over the
// target) against a plain std::ofstream writing the same lines in place. The
// files go to the system's temporary folder; sizes of 1 and 50 MB, the second
// about the raw-cloud column file of 1000 series.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ground/output_files.h"

namespace {

namespace fs = std::filesystem;

// `megabytes` of 80-column lines.
void writeLines(std::ostream& out, long megabytes) {
  const std::string line(79, '7');
  const long lines = megabytes * 1024 * 1024 / 80;
  for (long i = 0; i < lines; ++i) out << line << '\n';
}

fs::path target() { return fs::temp_directory_path() / ("tamber-output-bench-" + std::to_string(::getpid())); }

void BM_WholeFile(benchmark::State& state) {
  const fs::path path = target();
  const tamber::ProtectedFiles none;
  for (auto _ : state) {
    tamber::OutputOutcome outcome =
        tamber::writeWholeFile(none, path.string(), [&](std::ostream& out) { writeLines(out, state.range(0)); });
    if (!outcome.written()) state.SkipWithError("not written");
  }
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_WholeFile)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OfstreamInPlace(benchmark::State& state) {
  const fs::path path = target();
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    writeLines(out, state.range(0));
    out.close();
    if (!out) state.SkipWithError("not written");
  }
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024 * 1024);
}
BENCHMARK(BM_OfstreamInPlace)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
