#include "dataset/loader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <map>
#include <memory>

#include "dataset/series_source.h"
#include "ground/fortran_format.h"
#include "ground/parallel_for.h"
#include "ground/program_exit.h"
#include "ground/text_lines.h"

namespace tamber {

namespace {

LoadFailure capacity(LoadFailure::Kind kind, long long number, long long previous = 0, const SeriesId& id = {},
                     long line = 0) {
  LoadFailure f = loadFailure(kind, RingFormat::Decadal, line, id);
  f.number = number;
  f.previous = previous;
  return f;
}

// Cambial ages index the age-depth array directly, which grows with the
// oldest series up to age kMaxYears; a series reaching beyond that age cannot
// be held. (Calendar years have no such bound: the year-depth array covers
// whatever years the file spans.)
void checkRange(int number, const SeriesId& id, long long length, int pithOffset) {
  if (pithOffset < 0) throw capacity(LoadFailure::Kind::NegativePithOffset, number, pithOffset, id);
  // An offset read with a wide format field can be near the largest int: the
  // last age is summed in 64 bits so that it cannot wrap round and pass.
  const long long lastAge = static_cast<long long>(pithOffset) + std::max(length, 1LL);
  if (lastAge > kMaxYears) throw capacity(LoadFailure::Kind::AgeBeyondMaximum, number, lastAge, id);
}

// Missing rings the file marks (negative values, -999 in most, and NaN) are
// counted so that the user can be told. (Years the file gives no value for,
// and end markers inside a series, have notes of their own.)
void noteMissingRings(const SourceSeries& series, int seriesNumber, ReadNotes& notes) {
  if (series.firstMark < 0) return;
  if (notes.missingCount == 0) {
    notes.firstMissingSeries = seriesNumber;
    notes.firstMissingId = series.id;
    notes.firstMissingYear = series.firstYear + series.firstMark;  // firstMark < kMaxYears
  }
  notes.missingCount += series.negativeMarks + series.nanMarks;
  notes.nanCount += series.nanMarks;
}

int measuredCount(const std::vector<std::int32_t>& units) {
  return static_cast<int>(std::count_if(units.begin(), units.end(), [](std::int32_t u) { return !isMissingRing(u); }));
}

// The values of a series in millimetres, single precision (NaN at a missing
// ring): what the series spline is fitted to.
std::vector<float> millimetresOf(const SourceSeries& series) {
  std::vector<float> out(series.units.size());
  const float divisor = static_cast<float>(series.scale);
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k] = isMissingRing(series.units[k]) ? std::numeric_limits<float>::quiet_NaN()
                                             : static_cast<float>(series.units[k]) / divisor;
  }
  return out;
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
    for (int k = 1; k <= static_cast<int>(trend.size()); ++k) {  // at most kMaxYears values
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

LoadReport loadDataset(const std::string& path, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                       const SeriesSpliner* spliner, RingWidthDataset& dataset) {
  TextLines file(path);
  if (!file.isOpen()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be opened for reading.",
                     " Program Terminating..."}};
  }
  return loadDataset(file, pithOffsets, variable, spliner, dataset);
}

namespace {

LoadReport loadSeries(TextLines& file, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                      const SeriesSpliner* spliner, RingWidthDataset& dataset) {
  const std::string& path = file.path();
  dataset = RingWidthDataset{};
  LoadReport report;
  const FormatFound found = detectFormat(file);
  std::unique_ptr<SeriesReader> reader = openSeriesReader(found, file, report, dataset.title);
  if (reader->announcedSeries() > kMaxSeries) throw capacity(LoadFailure::Kind::TooManySeries, kMaxSeries + 1);
  const bool splined = variable == AnalysisVariable::SplineTrend && spliner != nullptr;
  const bool decadal = found.format == RingFormat::Decadal;
  std::vector<std::vector<float>> millimetres;  // variable 2: the values to fit, per series
  std::map<SeriesId, int> firstOfId;             // the other formats: the first series of each id
  ReadNotes missing;                             // the missing rings of the series loaded
  long long total = 0;
  SourceSeries series;
  for (int seriesNumber = 1; reader->next(series); ++seriesNumber) {
    if (seriesNumber > kMaxSeries) throw capacity(LoadFailure::Kind::TooManySeries, seriesNumber);
    if (seriesNumber == 1) dataset.values.reserve(static_cast<std::size_t>(std::clamp<long long>(reader->announcedValues(), 0, kMaxValues)));
    if (series.count > kMaxYears) {
      throw capacity(LoadFailure::Kind::TooManyRings, seriesNumber, series.count, series.id, series.line);
    }
    if (total + series.count > kMaxValues) throw capacity(LoadFailure::Kind::TooManyValues, total + series.count);
    // A series without its end marker (the decadal reader's) is counted but
    // not loaded; the reader notes which.
    if (!series.complete) continue;

    const int pithOffset =
        seriesNumber <= static_cast<int>(pithOffsets.size()) ? pithOffsets[static_cast<std::size_t>(seriesNumber - 1)] : 0;
    checkRange(seriesNumber, series.id, series.count, pithOffset);
    if (splined) spliner->check(seriesNumber, static_cast<int>(series.count), measuredCount(series.units));

    addSeries(dataset, series.id, series.firstYear, pithOffset, series.scale, series.units);
    if (splined) millimetres.push_back(millimetresOf(series));
    noteMissingRings(series, seriesNumber, missing);
    total += series.count;
    if (!decadal) {
      // The decadal reader notes its own ids that come back.
      const auto [first, isNew] = firstOfId.emplace(series.id, seriesNumber);
      if (!isNew) report.formats.repeatedIds.push_back({series.id, first->second, seriesNumber});
      if (byteOfColumn(series.id, 9) < series.id.size()) report.formats.longIds.push_back({series.id, series.line});
    }
  }
  if (file.readFailed()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be read to its end (a read error in line " +
                             std::to_string(file.lineNumber() + 1) + ").",
                     " Program Terminating..."}};
  }
  if (dataset.seriesCount == 0) reader->noSeries(file.lineNumber());
  report.notes.missingCount = missing.missingCount;
  report.notes.nanCount = missing.nanCount;
  report.notes.firstMissingSeries = missing.firstMissingSeries;
  report.notes.firstMissingId = missing.firstMissingId;
  report.notes.firstMissingYear = missing.firstMissingYear;

  // The trends keep every missing ring missing, so the depths are the same
  // before and after them.
  if (splined) storeTrends(*spliner, millimetres, dataset);
  finishDataset(dataset);
  return report;
}

}  // namespace

LoadReport loadDataset(TextLines& file, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                       const SeriesSpliner* spliner, RingWidthDataset& dataset) {
  try {
    return loadSeries(file, pithOffsets, variable, spliner, dataset);
  } catch (const LoadFailure& failure) {
    throw loadFailureStop(failure, file.path());
  }
}

FilePithOffsets pithOffsetsInFile(const std::string& path) {
  FilePithOffsets out;
  TextLines file(path);
  if (!file.isOpen()) return out;
  try {
    const FormatFound found = detectFormat(file);
    if (found.format != RingFormat::Heidelberg) return out;
    LoadReport report;
    std::string title;
    std::unique_ptr<SeriesReader> reader = openSeriesReader(found, file, report, title);
    SourceSeries series;
    std::vector<int> offsets;
    while (reader->next(series) && offsets.size() < static_cast<std::size_t>(kMaxSeries)) {
      offsets.push_back(series.pithOffset.value_or(0));
    }
    if (report.pithOffsetsInFile == 0) return out;
    out.offsets = std::move(offsets);
    out.given = report.pithOffsetsInFile;
  } catch (const LoadFailure&) {
    // The load names what is wrong with the file; nothing is offered.
    return FilePithOffsets{};
  }
  return out;
}

}  // namespace tamber
