// Fuzz target: the ring-width readers through loadDataset (the format told
// apart by the content: decadal, Heidelberg, compact, CSV and the NOAA
// template), with the load report's lines and what the program does next
// with a loaded dataset.
//
// Input: byte 0 chooses the path, byte 1 a pith offset for every series
// (signed), byte 2 the spline parameter jdt (signed); the rest is the file.
//   path 0: raw widths; the format found again must be the one loaded; the
//           dataset is written back in the decadal layout (with a
//           title line) and read again, and must come back unchanged (ids
//           cut to the 8 columns of the layout); the pith offsets the file
//           gives itself are read;
//           then the crossdating check, its segment length from byte 2 (an
//           even number of 10..200 years), with its lines and tables.
// Every loaded dataset is checked against its invariants (records, value
// ranges, sample depths, years and ages, no negative raw width).
//   path 1: raw widths with pith offsets, then the regional curve (mean by
//           age, spline, standardisation) and both column tables.
//   path 2: spline trend values (variable 2), one spline per series.
// Fatal stops, the spline routines' refusals, input-conversion errors and
// the end of the (empty) answer input are the program's own ways to refuse a
// file; anything else that escapes, and every sanitizer report, is a finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "detrend/rcs.h"
#include "detrend/spline_detrend.h"
#include "discard_stream.h"
#include "ground/console.h"
#include "dataset/crossdating.h"
#include "dataset/load_report.h"
#include "dataset/loader.h"
#include "dataset/series_source.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "memory_file.h"
#include "plotting/saveseries.h"
#include "splines/spline_failure.h"

namespace {

using namespace tamber;

[[noreturn]] void finding(const char* what, int series) {
  std::fprintf(stderr, "loader_fuzz: %s (series %d)\n", what, series);
  std::abort();
}

// The dataset's own invariants: one record and id per series, value ranges
// contiguous and in file order, every measured value (missing rings aside)
// counted once in each sample depth, lengths and ages inside 1..kMaxYears,
// the year depth covering the years of the series, and the age depth as long
// as the oldest series (not as the largest age a series may reach).
void checkDataset(const RingWidthDataset& d, bool raw) {
  if (d.seriesCount != static_cast<int>(d.series.size()) || d.series.size() != d.ids.size()) {
    finding("series count, records and ids disagree", d.seriesCount);
  }
  long long next = 1;
  long long measured = 0;
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
    if (s.firstValue != next || s.lastValue != s.firstValue + s.length - 1) finding("value range", i + 1);
    if (s.length < 0 || s.length > kMaxYears) finding("length outside 0..kMaxYears", i + 1);
    if (s.length > 0 && (s.firstAge < 1 || s.lastAge > kMaxYears)) finding("ages outside 1..kMaxYears", i + 1);
    if (s.length > 0 && (s.firstYear < d.yearDepth.firstYear ||
                         s.lastYear >= d.yearDepth.firstYear + static_cast<long long>(d.yearDepth.counts.size()))) {
      finding("years outside the year depth", i + 1);
    }
    if (d.ids[static_cast<std::size_t>(i)].empty()) finding("empty id", i + 1);
    next += s.length;
    for (int k = 1; k <= s.length && s.firstValue + k - 1 <= static_cast<long long>(d.values.size()); ++k) {
      if (d.measured(i, k)) ++measured;
    }
  }
  if (static_cast<long long>(d.values.size()) != next - 1 || d.measurementCount != measured) {
    finding("value store and measurement count disagree with the lengths", d.seriesCount);
  }
  long long byYear = 0, byAge = 0;
  for (int depth : d.yearDepth.counts) byYear += depth;
  for (int depth : d.ageDepth.counts) byAge += depth;
  if (byYear != measured || byAge != measured) finding("sample depths do not count every measured value once", 0);
  const long long ages = d.seriesCount > 0 ? std::max(d.maxAge, 0) + 1LL : 1LL;
  if (static_cast<long long>(d.ageDepth.counts.size()) > std::max(ages, 1LL)) finding("age depth beyond the oldest series", 0);
  // Raw widths are never negative: a negative value in the file is a missing ring.
  if (raw && d.measurementCount > 0 && d.yMin < 0.0f) finding("a negative raw width", 0);
}

// What the decadal layout cannot carry back: a series whose end marker is the
// last field of its decade, followed by a series of the same id that starts
// in the next year (a reader takes the second for the first going on, the
// marker then standing inside a series, as it must for a series in
// thousandths holding 0.999 mm there; the file written back holds no more to
// tell it by), and a series whose last ring is in 9999 (its marker would
// start a line in 10000, a year of five digits that columns 9-12 cannot
// hold). The ids of the other formats meet the limits of the layout's 8
// columns too: a series of one line whose id (cut to 8 columns) ends in a
// minus sign (`ABCDEFG-1901` alone is the data bank's year -1901 after a
// 7-column id), and a series from -1000 down whose id fills the 8 columns
// (those years take column 8, the id keeps 7).
bool notWrittenBackAlike(const RingWidthDataset& d) {
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
    const std::string id = padColumns(d.ids[static_cast<std::size_t>(i)], 8);
    const int room = 10 - ((s.firstYear % 10) + 10) % 10;
    if (id.size() == 8 && id[7] == '-' && s.length + 1 <= room) return true;
    if (s.firstYear <= -1000 && padColumns(id, 7) + " " != id) return true;
  }
  for (int i = 0; i < d.seriesCount; ++i) {
    if (static_cast<long long>(d.series[static_cast<std::size_t>(i)].firstYear) +
            d.series[static_cast<std::size_t>(i)].length > 9999) {
      return true;
    }
  }
  for (int i = 0; i + 1 < d.seriesCount; ++i) {
    const SeriesRecord& a = d.series[static_cast<std::size_t>(i)];
    const SeriesRecord& b = d.series[static_cast<std::size_t>(i) + 1];
    const long long markerYear = static_cast<long long>(a.firstYear) + a.length;
    if (padColumns(d.ids[static_cast<std::size_t>(i)], 8) == padColumns(d.ids[static_cast<std::size_t>(i) + 1], 8) &&
        b.firstYear == markerYear + 1 &&
        ((markerYear % 10) + 10) % 10 == 9) {
      return true;
    }
  }
  return false;
}

// Writing a loaded dataset in the decadal layout and reading it back gives
// the same series: ids, first years, lengths, scales and stored integers
// (but 999, a ring of 0.999 mm in thousandths, which the file holds as 998
// so that no reader takes it for an end marker).
void checkRoundTrip(const RingWidthDataset& d, fuzz::MemoryFile& file) {
  if (notWrittenBackAlike(d)) return;
  std::ostringstream written;
  written << "written back\n";
  writeDecadeFile(d, SeriesAlignment::CalendarYear, written);
  file.assign(written.str());
  RingWidthDataset back;
  try {
    loadDataset(file.path(), {}, AnalysisVariable::Raw, nullptr, back);
  } catch (const FatalStop&) {
    finding("the written file is refused by the reader", 0);
  } catch (const InputConversionError&) {
    finding("the written file cannot be read", 0);
  }
  if (back.seriesCount != d.seriesCount) finding("series count changed on the way back", back.seriesCount);
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& a = d.series[static_cast<std::size_t>(i)];
    const SeriesRecord& b = back.series[static_cast<std::size_t>(i)];
    // The decadal layout holds 8 columns of an id.
    if (padColumns(d.ids[static_cast<std::size_t>(i)], 8) != back.ids[static_cast<std::size_t>(i)]) {
      finding("id changed", i + 1);
    }
    if (a.firstYear != b.firstYear || a.length != b.length || a.scale != b.scale) finding("record changed", i + 1);
    for (int k = 1; k <= a.length; ++k) {
      const std::int32_t written = d.value(i, k) == 999 ? 998 : d.value(i, k);
      if (written != back.value(i, k)) finding("value changed", i + 1);
    }
  }
}

// The crossdating check of a loaded dataset: every number in its range
// (rho in [-1, 1], p in [0, 1], or none), every segment on the grid and
// inside its series, every flagged one with a shift of -10..10 and its rho;
// then its lines and tables.
void crossdating(const RingWidthDataset& d, int lengthByte) {
  const int steps = (kMaxSegmentLength - kMinSegmentLength) / 2 + 1;
  const int length = kMinSegmentLength + 2 * (((lengthByte % steps) + steps) % steps);
  const CrossdatingCheck c = checkCrossdating(d, length);
  auto inRange = [](double v, double low) { return std::isnan(v) || (v >= low && v <= 1.0); };
  if (static_cast<int>(c.series.size()) != d.seriesCount) finding("a series without its row", 0);
  for (const CrossdatingSeries& s : c.series) {
    if (!inRange(s.rho, -1.0) || !inRange(s.p, 0.0)) finding("overall rho or p out of range", 0);
  }
  int flagged = 0;
  for (const CrossdatingSegment& seg : c.segments) {
    const SeriesRecord& r = d.series.at(static_cast<std::size_t>(seg.series));
    if (!std::binary_search(c.starts.begin(), c.starts.end(), seg.firstYear) ||
        seg.lastYear != seg.firstYear + length - 1 || seg.firstYear < r.firstYear || seg.lastYear > r.lastYear) {
      finding("segment off the grid or outside its series", seg.series + 1);
    }
    if (!inRange(seg.rho, -1.0) || !inRange(seg.p, 0.0)) finding("segment rho or p out of range", seg.series + 1);
    if (seg.flagged) {
      ++flagged;
      if (seg.shift < -kMaxDateShift || seg.shift > kMaxDateShift || !(seg.shiftRho >= -1.0 && seg.shiftRho <= 1.0)) {
        finding("flagged segment without a shift in range", seg.series + 1);
      }
    }
  }
  if (flagged != c.flaggedCount) finding("flagged segments miscounted", 0);
  fuzz::DiscardStream sink;
  for (const std::string& line : crossdatingConsoleLines(c, d, 50)) sink << line;
  for (const std::string& line : crossdatingReportLines(c, d, "fuzz.rwl")) sink << line;
  writeSegmentTable(c, d, sink);
  writeSeriesTable(c, d, sink);
}

void regionalCurve(Console& console, RingWidthDataset& d, int jdt) {
  RegionalCurve rc = meanByAge(d);
  int bandwidth = 0;
  fitRegionalCurve(console, rc, jdt, bandwidth);
  standardise(d, rc);
  fuzz::DiscardStream sink;
  writeRcsOutput(sink, "fuzz.rwl", rc);
  writeColumnFile(d, SeriesAlignment::CambialAge, sink);
  writeColumnFile(d, SeriesAlignment::CalendarYear, sink);
}

// The format found again over the file is the one the load reported, and
// the report's lines are built.
void checkFormat(const LoadReport& report, const RingWidthDataset& d, const std::string& path) {
  TextLines again(path);
  try {
    if (detectFormat(again).format != report.format) finding("the format found differs from the one loaded", 0);
  } catch (const LoadFailure&) {
    finding("a file loaded is found to fit two formats", 0);
  }
  fuzz::DiscardStream sink;
  for (const std::string& line : loadReportLines(report, d.ids.empty() ? SeriesId() : d.ids[0])) sink << line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file("loader_fuzz");
  static fuzz::MemoryFile back("loader_fuzz_back");
  if (size < 3) return 0;
  const int path = data[0] % 3;
  const int offset = static_cast<std::int8_t>(data[1]);
  const int jdt = static_cast<std::int8_t>(data[2]);
  file.assign(data + 3, size - 3);

  std::istringstream noAnswers;
  fuzz::DiscardStream screen;
  Console console(noAnswers, screen);
  RingWidthDataset d;
  try {
    switch (path) {
      case 0: {
        const LoadReport report = loadDataset(file.path(), {}, AnalysisVariable::Raw, nullptr, d);
        checkDataset(d, true);
        checkFormat(report, d, file.path());
        const FilePithOffsets offsets = pithOffsetsInFile(file.path());
        if (offsets.given > static_cast<int>(offsets.offsets.size()) ||
            (report.format == RingFormat::Heidelberg && offsets.offsets.size() > static_cast<std::size_t>(d.seriesCount))) {
          finding("pith offsets of the file beyond its series", offsets.given);
        }
        checkRoundTrip(d, back);
        crossdating(d, jdt);
        break;
      }
      case 1: {
        std::vector<int> offsets(64, offset);
        loadDataset(file.path(), offsets, AnalysisVariable::Raw, nullptr, d);
        checkDataset(d, true);
        regionalCurve(console, d, jdt);
        break;
      }
      case 2: {
        SeriesSpliner spliner = seriesSpliner(console, jdt);
        loadDataset(file.path(), {}, AnalysisVariable::SplineTrend, &spliner, d);
        checkDataset(d, false);
        break;
      }
    }
  } catch (const FatalStop&) {
  } catch (const SplineFailure&) {
  } catch (const InputConversionError&) {
  } catch (const EndOfInput&) {
  }
  return 0;
}
