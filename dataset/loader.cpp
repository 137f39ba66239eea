#include "dataset/loader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/parallel_for.h"
#include "ground/program_exit.h"
#include "dataset/readdec.h"
#include "ground/text_lines.h"

namespace tamber {

namespace {

[[noreturn]] void dimensionViolation(const std::string& first, const std::string& second,
                                     const std::string& diagnostic = {}) {
  FatalStop stop{{std::string(kMenuIndent) + first, std::string(kMenuIndent) + second,
                  std::string(kMenuIndent) + "This is a fatal error and indicates a dimension violation.",
                  std::string(kMenuIndent) + "Contact your computer programmer for assisatance"}};
  stop.diagnostic = diagnostic;
  throw stop;
}

// Cambial ages index the age-depth array directly: a series reaching beyond
// age 2100 cannot be held. (Calendar years have no such bound: the year-depth
// array covers whatever years the file spans.)
void checkRange(int number, const SeriesId& id, int length, int pithOffset) {
  // The id is shown with control bytes written out, so that a binary file's
  // bytes cannot act on the terminal.
  std::string name = "The radius " + fmtI(number, 7) + " [" + visibleBytes(id) + "]";
  if (pithOffset < 0) {
    dimensionViolation(name + " has the negative pith offset" + fmtI(pithOffset, 7) + ".",
                       "Pith offsets must be 0 or more. Program Terminating...");
  }
  // An offset read with a wide format field can be near the largest int: the
  // last age is summed in 64 bits so that it cannot wrap round and pass.
  const long long lastAge = static_cast<long long>(pithOffset) + std::max(length, 1);
  if (lastAge > kMaxYears) {
    dimensionViolation(name + " reaches the cambial age" + fmtI(lastAge, 7) + ",",
                       "beyond the maximum age of " + std::to_string(kMaxYears) + ". Program Terminating...");
  }
}

// Missing rings (negative values in the file, -999 in most) are counted so
// that the user can be told; `units` are the integers as the reader keeps
// them.
void noteMissingRings(const std::vector<std::int32_t>& units, int seriesNumber, int firstYear, ReadNotes& notes) {
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (!isMissingRing(units[k])) continue;
    if (notes.missingCount == 0) {
      notes.firstMissingSeries = seriesNumber;
      notes.firstMissingYear = firstYear + static_cast<int>(k);  // k < 2100
    }
    ++notes.missingCount;
  }
}

int measuredCount(const std::vector<std::int32_t>& units) {
  return static_cast<int>(std::count_if(units.begin(), units.end(), [](std::int32_t u) { return !isMissingRing(u); }));
}

// A file in which no line after the title starts a series, although some
// are there (a table, a chronology, a file of another format), is no
// decadal ring-width file: reading it as one with no series would pass
// for success.
[[noreturn]] void noSeries(const std::string& path, const ReadNotes& notes) {
  const std::size_t lines = notes.headerLines.size();
  FatalStop stop{{"", " The ring-width file " + path + " holds no series in the decadal layout:",
                  " none of its " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                      " after the title starts one (an id in columns 1-8, a year in 9-12,",
                  " values of 6 columns from column 13). Program Terminating..."}};
  stop.diagnostic = "the ring-width file " + path + " holds no series: none of its lines after the title starts one " +
                    "(the first of them is line " + std::to_string(notes.headerLines.front()) + ")";
  throw stop;
}

}  // namespace

std::int32_t truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= 2147483647.0) return 2147483647;
  // The smallest int marks a missing ring: no computed value is stored as it.
  if (t <= -2147483647.0) return -2147483647;
  return static_cast<std::int32_t>(t);
}

namespace {

// Variable 2: every series replaced by its spline, stored as spline times
// scale truncated toward zero. The fits are independent of each other, so
// they run on the available cores; each lands in its own series' slots, so the
// result does not depend on the number of threads, and a failure is that of
// the first series (in file order) that failed.
void storeTrends(const SeriesSpliner& spliner, const std::vector<std::vector<float>>& millimetres,
                 RingWidthDataset& dataset) {
  parallelFor(static_cast<int>(millimetres.size()), [&](int i) {  // at most 22000 series
    const std::vector<float>& values = millimetres[i];
    std::vector<float> trend(values.size(), 0.0f);
    spliner.fit(values, trend);
    const float scale = static_cast<float>(dataset.series[i].scale);
    for (int k = 1; k <= static_cast<int>(trend.size()); ++k) {  // at most 2100 values
      // A missing ring has no trend value (the fit gives NaN there).
      if (std::isnan(values[k - 1])) {
        dataset.value(i, k) = kMissingRing;
        continue;
      }
      // Single-precision product, then truncation toward zero.
      const float product = trend[k - 1] * scale;
      dataset.value(i, k) = truncateToInt(product);
    }
  });
}

}  // namespace

void loadDataset(const std::string& path, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                 const SeriesSpliner* spliner, RingWidthDataset& dataset) {
  TextLines file(path);
  if (!file.isOpen()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be opened for reading.",
                     " Program Terminating..."}};
  }
  loadDataset(file, pithOffsets, variable, spliner, dataset);
}

void loadDataset(TextLines& file, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                 const SeriesSpliner* spliner, RingWidthDataset& dataset) {
  const std::string& path = file.path();
  dataset = RingWidthDataset{};
  const bool splined = variable == AnalysisVariable::SplineTrend && spliner != nullptr;
  std::vector<std::vector<float>> millimetres;  // variable 2: the values to fit, per series
  long long total = 0;
  DecadalSeries series;
  DecadalReading reading;
  for (int seriesNumber = 1;; ++seriesNumber) {
    series.atEnd = false;
    readdec(kMaxYears, series, file, dataset.title, seriesNumber, reading);
    if (series.delivered) {
      if (seriesNumber > kMaxSeries) {
        dimensionViolation("The number of radii " + fmtI(seriesNumber, 7) + " exceeds",
                           "the maximum allowed. " + fmtI(kMaxSeries, 7) + " Program Terminating...");
      }
      if (series.count > kMaxYears) {
        dimensionViolation("The length of radius " + fmtI(seriesNumber, 7) + " := [ " + fmtI(series.count, 7) +
                               " ] exceeds",
                           "the maximum allowed. " + fmtI(kMaxYears, 7) + " Program Terminating...",
                           "the series " + visibleBytes(trimRight(series.id)) + " from line " +
                               std::to_string(series.firstLine) + " of the ring-width file " + path + " holds " +
                               std::to_string(series.count) + " rings, more than the " + std::to_string(kMaxYears) +
                               " a series may hold");
      }
      if (total + series.count > kMaxValues) {
        dimensionViolation("The total number of measurements " + fmtI(total + series.count, 10) + " exceeds",
                           "the maximum allowed. " + fmtI(kMaxValues, 10) + " Program Terminating...");
      }
    }
    if (series.atEnd) {
      // An incomplete last series is dropped; the user is told which.
      if (series.delivered) reading.notes.unfinished = {series.id, series.firstLine};
      break;
    }

    SeriesRecord record;
    record.firstValue = static_cast<int>(total) + 1;
    record.length = series.count;
    record.lastValue = record.firstValue + record.length - 1;
    record.firstYear = series.year;
    record.scale = series.marker == 999 ? 100 : 1000;
    record.pithOffset =
        seriesNumber <= static_cast<int>(pithOffsets.size()) ? pithOffsets[static_cast<std::size_t>(seriesNumber - 1)] : 0;
    checkRange(seriesNumber, series.id, record.length, record.pithOffset);
    if (splined) spliner->check(seriesNumber, record.length, measuredCount(series.units));

    dataset.ids.push_back(series.id);
    dataset.series.push_back(record);
    dataset.values.insert(dataset.values.end(), series.units.begin(), series.units.end());
    if (splined) millimetres.push_back(series.values);
    noteMissingRings(series.units, seriesNumber, record.firstYear, reading.notes);
    dataset.seriesCount = seriesNumber;
    total += record.length;
  }
  if (file.readFailed()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be read to its end (a read error in line " +
                             std::to_string(file.lineNumber() + 1) + ").",
                     " Program Terminating..."}};
  }
  if (dataset.seriesCount == 0 && !reading.notes.headerLines.empty()) noSeries(path, reading.notes);
  dataset.notes = std::move(reading.notes);

  countDepths(dataset);
  if (splined) storeTrends(*spliner, millimetres, dataset);
  datastats(dataset);
}

void countDepths(RingWidthDataset& d) {
  d.ageDepth.fill(0);
  d.yearDepth = YearDepth{};
  d.measurementCount = 0;
  const int seriesCount = std::min(d.seriesCount, static_cast<int>(d.series.size()));
  bool any = false;
  int first = 0, last = 0;
  for (int i = 0; i < seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    if (s.length <= 0) continue;
    first = any ? std::min(first, s.firstYear) : s.firstYear;
    last = any ? std::max(last, s.firstYear + s.length - 1) : s.firstYear + s.length - 1;
    any = true;
  }
  if (any) d.yearDepth.cover(first, last);
  for (int i = 0; i < seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    // Value k has the age pithOffset + k; only the values whose ages lie in
    // 1..2100 are counted by age (all of them in a loaded dataset).
    const int length = d.storedLength(i);
    if (length == 0) continue;
    const std::int32_t* value = d.values.data() + (s.firstValue - 1);  // inside the store: storedLength > 0
    int* byYear = d.yearDepth.counts.data() + (s.firstYear - first);
    int measured = 0;
    for (int k = 0; k < length; ++k) {
      const int counts = isMissingRing(value[k]) ? 0 : 1;
      byYear[k] += counts;
      measured += counts;
    }
    d.measurementCount += measured;
    const long long firstK = std::max<long long>(1, 1LL - s.pithOffset);
    const long long lastK = std::min<long long>(length, static_cast<long long>(kMaxYears) - s.pithOffset);
    for (long long k = firstK; k <= lastK; ++k) {
      d.ageDepth[static_cast<std::size_t>(s.pithOffset + k)] += isMissingRing(value[k - 1]) ? 0 : 1;
    }
  }
}

void datastats(RingWidthDataset& d) {
  d.minYear = 3000;
  d.minAge = 3000;
  d.minLength = 3000;
  d.maxYear = -9999;
  d.maxAge = -9999;
  d.maxLength = -9999;
  d.yMin = 1000.0f;
  d.yMax = -9999.0f;
  d.maxAgeDepth = 0;
  d.maxYearDepth = 0;
  d.maxAge3 = 0;
  for (int i = 0; i < d.seriesCount; ++i) {
    SeriesRecord& s = d.series[i];
    s.lastYear = s.firstYear + s.length - 1;
    s.firstAge = s.pithOffset + 1;
    s.lastAge = s.pithOffset + s.length;
    // The first series replaces the start values of the years (3000 and
    // -9999), which years from 3000 on would not pass.
    if (i == 0 || s.firstYear < d.minYear) d.minYear = s.firstYear;
    if (i == 0 || s.lastYear > d.maxYear) d.maxYear = s.lastYear;
    if (s.firstAge < d.minAge) d.minAge = s.firstAge;
    if (s.lastAge > d.maxAge) d.maxAge = s.lastAge;
    if (s.length < d.minLength) d.minLength = s.length;
    if (s.length > d.maxLength) d.maxLength = s.length;
    // The smallest and largest stored integer, missing rings aside, give
    // the series' smallest and largest millimetres: the conversion (to
    // float, then divided by the scale) never reverses an order.
    // (kMissingRing is the smallest int: it never wins the largest, and is
    // kept out of the smallest.)
    const std::int32_t* value = s.length > 0 ? &d.value(i, 1) : nullptr;
    std::int32_t low = std::numeric_limits<std::int32_t>::max(), high = kMissingRing;
    for (int k = 0; k < s.length; ++k) {
      const std::int32_t stored = value[k];
      low = std::min(low, isMissingRing(stored) ? std::numeric_limits<std::int32_t>::max() : stored);
      high = std::max(high, stored);
    }
    if (!isMissingRing(high)) {  // a measured ring: not all of them missing
      const float scale = static_cast<float>(s.scale);
      const float yLow = static_cast<float>(low) / scale, yHigh = static_cast<float>(high) / scale;
      if (yLow < d.yMin) d.yMin = yLow;
      if (yHigh > d.yMax) d.yMax = yHigh;
    }
  }
  for (int age = 1; age <= std::min(d.maxAge, kMaxYears); ++age) {
    if (d.ageDepth[age] > d.maxAgeDepth) d.maxAgeDepth = d.ageDepth[age];
    if (d.ageDepth[age] >= 3) d.maxAge3 = age;
  }
  for (int depth : d.yearDepth.counts) {
    if (depth > d.maxYearDepth) d.maxYearDepth = depth;
  }
}

}  // namespace tamber
