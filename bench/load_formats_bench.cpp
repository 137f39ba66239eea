// Loading the capacity file (22000 series of 210 values, 4,620,000 values)
// in every format Tamber reads: the decadal layout as load_limits_bench
// writes it, and the same series written here as a Heidelberg file (DATA:Tree,
// ten values to a line), a compact file, a CSV table (comma, NA), a CSV table
// of R's write.csv2 (semicolon, decimal comma) and a NOAA template (tab, NaN).
// Each is the whole loadDataset with the raw values: the format told apart by
// the content, the reader, the dataset and its statistics. The tables hold
// one row per year of the 259 the series span and one column per series, a
// heading of 22000 names.
//
// The files are written once to the temporary folder
// (tamber-bench/formats-22000x210.*).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "bench/synthetic_rwl.h"
#include "dataset/loader.h"
#include "ground/fortran_format.h"

namespace {

using namespace tamber;

constexpr int kSeries = kMaxSeries;
constexpr int kLength = 210;

std::filesystem::path benchFolder() {
  auto dir = std::filesystem::temp_directory_path() / "tamber-bench";
  std::filesystem::create_directories(dir);
  return dir;
}

// The capacity file in the decadal layout, and its series loaded.
const RingWidthDataset& capacitySeries(std::string& decadalPath) {
  static std::string path;
  static RingWidthDataset dataset;
  if (path.empty()) {
    const std::string stem = (benchFolder() / ("limits-" + std::to_string(kSeries) + "x" + std::to_string(kLength))).string();
    const bench::SyntheticSet set = bench::writeSyntheticSet(stem, kSeries, kLength, 40);
    if (set.written) {
      loadDataset(set.rwlPath, {}, AnalysisVariable::Raw, nullptr, dataset);
      path = set.rwlPath;
    }
  }
  decadalPath = path;
  return dataset;
}

std::string id(const RingWidthDataset& d, int i) { return std::string(trimRight(d.ids[static_cast<std::size_t>(i)])); }

// A value in hundredths as millimetres: "1.05", or with a decimal comma.
std::string millimetres(int units, char mark) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%c%02d", units / 100, mark, units % 100);
  return text;
}

void writeHeidelberg(const RingWidthDataset& d, std::ostream& out) {
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
    out << "HEADER:\nKeyCode=" << id(d, i) << "\nLength=" << s.length << "\nDateBegin=" << s.firstYear
        << "\nDateEnd=" << s.lastYear << "\nUnit=1/100 mm\nDated=Dated\nDATA:Tree\n";
    char field[16];
    for (int k = 1; k <= s.length; ++k) {
      std::snprintf(field, sizeof field, "%6d", d.value(i, k));
      out << field << (k % 10 == 0 || k == s.length ? "\n" : "");
    }
  }
}

void writeCompact(const RingWidthDataset& d, std::ostream& out) {
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
    out << s.length << "=N " << s.firstYear << "=I " << id(d, i) << " -2(10F8.0)~\n";
    char field[16];
    for (int k = 1; k <= s.length; ++k) {
      std::snprintf(field, sizeof field, "%8d", d.value(i, k));
      out << field << (k % 10 == 0 || k == s.length ? "\n" : "");
    }
  }
}

// A table: a heading, then one row per year; `none` where a series has no
// value.
void writeTable(const RingWidthDataset& d, std::ostream& out, const std::string& yearName, char separator, char mark,
                const char* none) {
  int first = d.series[0].firstYear, last = d.series[0].lastYear;
  for (const SeriesRecord& s : d.series) {
    first = std::min(first, s.firstYear);
    last = std::max(last, s.lastYear);
  }
  out << yearName;
  for (int i = 0; i < d.seriesCount; ++i) out << separator << id(d, i);
  out << '\n';
  std::string row;
  for (int year = first; year <= last; ++year) {
    row = std::to_string(year);
    for (int i = 0; i < d.seriesCount; ++i) {
      const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
      row += separator;
      row += year < s.firstYear || year > s.lastYear ? std::string(none) : millimetres(d.value(i, year - s.firstYear + 1), mark);
    }
    out << row << '\n';
  }
}

void writeNoaa(const RingWidthDataset& d, std::ostream& out) {
  out << "# Synthetic benchmark data\n#-----\n# Data_Type: Tree Ring\n# Missing_Values: NaN\n"
      << "## age_CE\tage,,,year Common Era,,tree ring,,,N,\n";
  for (int i = 0; i < d.seriesCount; ++i) {
    out << "## " << id(d, i) << "_raw\ttotal ring width,,,millimeter,,tree ring,,,N,\n";
  }
  // The template names each column NAME_raw.
  RingWidthDataset named = d;
  for (SeriesId& name : named.ids) name = std::string(trimRight(name)) + "_raw";
  writeTable(named, out, "age_CE", '\t', '.', "NaN");
}

const std::map<std::string, std::function<void(const RingWidthDataset&, std::ostream&)>>& writers() {
  static const std::map<std::string, std::function<void(const RingWidthDataset&, std::ostream&)>> all = {
      {"fh", writeHeidelberg},
      {"cmp", writeCompact},
      {"csv", [](const RingWidthDataset& d, std::ostream& out) { writeTable(d, out, "year", ',', '.', "NA"); }},
      {"csv2", [](const RingWidthDataset& d, std::ostream& out) { writeTable(d, out, "year", ';', ',', "NA"); }},
      {"noaa", writeNoaa},
  };
  return all;
}

// The capacity file in the format `suffix`, written once.
std::string formatFile(const std::string& suffix) {
  static std::map<std::string, std::string> written;
  const auto found = written.find(suffix);
  if (found != written.end()) return found->second;
  std::string decadal;
  const RingWidthDataset& d = capacitySeries(decadal);
  if (decadal.empty()) return {};
  if (suffix.empty()) return written[suffix] = decadal;
  const std::string path = (benchFolder() / ("formats-22000x210." + suffix)).string();
  std::ofstream out(path);
  writers().at(suffix)(d, out);
  out.flush();
  return written[suffix] = out.good() ? path : std::string();
}

void load(benchmark::State& state, const std::string& suffix) {
  const std::string path = formatFile(suffix);
  if (path.empty()) {
    state.SkipWithError("the capacity file could not be written");
    return;
  }
  RingWidthDataset d;
  for (auto _ : state) {
    loadDataset(path, {}, AnalysisVariable::Raw, nullptr, d);
    benchmark::DoNotOptimize(d.values.data());
  }
  state.counters["values"] = static_cast<double>(d.measurementCount);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_LoadDecadal(benchmark::State& state) { load(state, ""); }
void BM_LoadHeidelberg(benchmark::State& state) { load(state, "fh"); }
void BM_LoadCompact(benchmark::State& state) { load(state, "cmp"); }
void BM_LoadCsv(benchmark::State& state) { load(state, "csv"); }
void BM_LoadCsvDecimalComma(benchmark::State& state) { load(state, "csv2"); }
void BM_LoadNoaaTemplate(benchmark::State& state) { load(state, "noaa"); }

BENCHMARK(BM_LoadDecadal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHeidelberg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCsvDecimalComma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNoaaTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
