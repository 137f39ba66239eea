#include "dataset/loader.h"

#include <algorithm>
#include <cmath>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/parallel_for.h"
#include "ground/program_exit.h"
#include "dataset/readdec.h"
#include "ground/text_lines.h"

namespace tamber {

namespace {

[[noreturn]] void dimensionViolation(const std::string& first, const std::string& second) {
  throw FatalStop{{std::string(kMenuIndent) + first, std::string(kMenuIndent) + second,
                   std::string(kMenuIndent) + "This is a fatal error and indicates a dimension violation.",
                   std::string(kMenuIndent) + "Contact your computer programmer for assisatance"}};
}

// Years and cambial ages index the depth arrays directly: a series reaching
// outside 1..2100 cannot be held.
void checkRange(int number, const SeriesId& id, int firstYear, int length, int pithOffset) {
  // The id is shown with control bytes written out, so that a binary file's
  // bytes cannot act on the terminal.
  std::string name = "The radius " + fmtI(number, 7) + " [" + visibleBytes(id) + "]";
  if (firstYear < 1 || firstYear + length - 1 > kMaxYears) {
    dimensionViolation(name + " spans the years" + fmtI(firstYear, 7) + " to" + fmtI(firstYear + length - 1, 7) + ",",
                       "outside the years 1 to " + std::to_string(kMaxYears) + ". Program Terminating...");
  }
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

// The file has no missing-value code, so a missing-ring mark such as -999 is
// read as a ring width like any other; the values are counted here so that
// the user can be told. `units` are the integers as read from the file.
void noteNegativeValues(const std::vector<std::int32_t>& units, int seriesNumber, int firstYear, ReadNotes& notes) {
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (units[k] >= 0) continue;
    if (notes.negativeCount == 0) {
      notes.firstNegativeSeries = seriesNumber;
      notes.firstNegativeYear = firstYear + static_cast<int>(k);  // k < 2100
    }
    ++notes.negativeCount;
  }
}

}  // namespace

std::int32_t truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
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
  for (int seriesNumber = 1;; ++seriesNumber) {
    series.atEnd = false;
    readdec(kMaxYears, series, file, dataset.title, seriesNumber);
    if (series.delivered) {
      if (seriesNumber > kMaxSeries) {
        dimensionViolation("The number of radii " + fmtI(seriesNumber, 7) + " exceeds",
                           "the maximum allowed. " + fmtI(kMaxSeries, 7) + " Program Terminating...");
      }
      if (series.count > kMaxYears) {
        dimensionViolation("The length of radius " + fmtI(seriesNumber, 7) + " := [ " + fmtI(series.count, 7) +
                               " ] exceeds",
                           "the maximum allowed. " + fmtI(kMaxYears, 7) + " Program Terminating...");
      }
      if (total + series.count > kMaxValues) {
        dimensionViolation("The total number of measurements " + fmtI(total + series.count, 10) + " exceeds",
                           "the maximum allowed. " + fmtI(kMaxValues, 10) + " Program Terminating...");
      }
    }
    if (seriesNumber == 1) dataset.notes.headerSite = series.headerSite;
    if (series.atEnd) break;  // an incomplete last series is dropped

    SeriesRecord record;
    record.firstValue = static_cast<int>(total) + 1;
    record.length = series.count;
    record.lastValue = record.firstValue + record.length - 1;
    record.firstYear = series.year;
    record.scale = series.marker == 999 ? 100 : 1000;
    record.pithOffset =
        seriesNumber <= static_cast<int>(pithOffsets.size()) ? pithOffsets[static_cast<std::size_t>(seriesNumber - 1)] : 0;
    checkRange(seriesNumber, series.id, record.firstYear, record.length, record.pithOffset);
    if (splined) spliner->check(seriesNumber, record.length);

    dataset.ids.push_back(series.id);
    dataset.series.push_back(record);
    dataset.values.insert(dataset.values.end(), series.units.begin(), series.units.end());
    if (splined) millimetres.push_back(series.values);
    for (int k = 1; k <= record.length; ++k) {
      ++dataset.ageDepth[record.pithOffset + k];
      ++dataset.yearDepth[record.firstYear + k - 1];
    }
    dataset.measurementCount += record.length;
    noteNegativeValues(series.units, seriesNumber, record.firstYear, dataset.notes);
    dataset.seriesCount = seriesNumber;
    total += record.length;
  }
  if (file.readFailed()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be read to its end (a read error in line " +
                             std::to_string(file.lineNumber() + 1) + ").",
                     " Program Terminating..."}};
  }

  if (splined) storeTrends(*spliner, millimetres, dataset);
  datastats(dataset);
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
    if (s.firstYear < d.minYear) d.minYear = s.firstYear;
    if (s.lastYear > d.maxYear) d.maxYear = s.lastYear;
    if (s.firstAge < d.minAge) d.minAge = s.firstAge;
    if (s.lastAge > d.maxAge) d.maxAge = s.lastAge;
    if (s.length < d.minLength) d.minLength = s.length;
    if (s.length > d.maxLength) d.maxLength = s.length;
    for (int k = 1; k <= s.length; ++k) {
      const float y = d.millimetres(i, k);
      if (y < d.yMin) d.yMin = y;
      if (y > d.yMax) d.yMax = y;
    }
  }
  for (int age = 1; age <= std::min(d.maxAge, kMaxYears); ++age) {
    if (d.ageDepth[age] > d.maxAgeDepth) d.maxAgeDepth = d.ageDepth[age];
    if (d.ageDepth[age] >= 3) d.maxAge3 = age;
  }
  for (int year = std::max(d.minYear, 0); year <= std::min(d.maxYear, kMaxYears); ++year) {
    if (d.yearDepth[year] > d.maxYearDepth) d.maxYearDepth = d.yearDepth[year];
  }
}

}  // namespace tamber
