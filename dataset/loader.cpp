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

// Cambial ages index the age-depth array directly, which grows with the
// oldest series up to age kMaxYears; a series reaching beyond that age cannot
// be held. (Calendar years have no such bound: the year-depth array covers
// whatever years the file spans.)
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

// Missing rings the file marks (negative values, -999 in most, and NaN) are
// counted so that the user can be told. (Years the file gives no value for,
// and end markers inside a series, have notes of their own.)
void noteMissingRings(const DecadalSeries& series, int seriesNumber, ReadNotes& notes) {
  if (series.firstMark < 0) return;
  if (notes.missingCount == 0) {
    notes.firstMissingSeries = seriesNumber;
    notes.firstMissingId = series.id;
    notes.firstMissingYear = series.year + series.firstMark;  // firstMark < kMaxYears
  }
  notes.missingCount += series.negativeMarks + series.nanMarks;
  notes.nanCount += series.nanMarks;
}

int measuredCount(const std::vector<std::int32_t>& units) {
  return static_cast<int>(std::count_if(units.begin(), units.end(), [](std::int32_t u) { return !isMissingRing(u); }));
}

std::string counted(long count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A file from which no series loads ends the run: reading it as a dataset
// without series would pass for success. The file is named, and why: a file
// in which no line after the title starts a series, although some are there
// (a table, a chronology, a file of another format), is no decadal
// ring-width file; an empty file, a title with nothing but comment or blank
// lines, and series that end before their end marker hold no series either.
[[noreturn]] void noSeries(const std::string& path, const ReadNotes& notes, long linesRead) {
  const std::string file = " The ring-width file " + path;
  std::vector<std::string> why;
  std::string diagnostic = "the ring-width file " + path + " holds no series: ";
  if (!notes.headerLines.empty()) {
    const std::size_t lines = notes.headerLines.size();
    why = {file + " holds no series in the decadal layout:",
           " none of its " + counted(static_cast<long>(lines), "line") +
               " after the title starts one (an id in columns 1-8, a year in 9-12,",
           " values of 6 columns from column 13). Program Terminating..."};
    diagnostic += "none of its lines after the title starts one (the first of them is line " +
                  std::to_string(notes.headerLines.front()) + ")";
  } else if (!notes.unfinished.empty()) {
    const UnfinishedSeries& cut = notes.unfinished.front();
    const std::string series = "series " + visibleBytes(trimRight(cut.id)) + " of line " + std::to_string(cut.line);
    if (notes.unfinished.size() == 1) {
      why = {file + " holds no complete series: its " + series,
             " ends before its end marker (999 or -9999). Program Terminating..."};
      diagnostic += "its " + series + " ends before its end marker";
    } else {
      why = {file + " holds no complete series: none of its " + std::to_string(notes.unfinished.size()) +
                 " series ends",
             " with an end marker (999 or -9999). Program Terminating..."};
      diagnostic += "none of its series ends with an end marker (the first is the " + series + ")";
    }
  } else if (linesRead == 0) {
    why = {file + " is empty. Program Terminating..."};
    diagnostic += "it is empty";
  } else {
    std::string besides;
    if (notes.commentCount > 0) besides += ", " + counted(notes.commentCount, "comment line");
    if (notes.blankLines.count > 0) besides += ", " + counted(notes.blankLines.count, "blank line");
    why = {file + " holds no series: only a title line" + besides + ".", " Program Terminating..."};
    diagnostic += "only a title line" + besides;
  }
  FatalStop stop{{""}};
  stop.lines.insert(stop.lines.end(), why.begin(), why.end());
  stop.diagnostic = diagnostic;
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
    // An incomplete last series is dropped, and so is a series without end
    // marker before another; the reader notes which.
    if (series.atEnd) break;
    if (series.unfinished) continue;

    const int pithOffset =
        seriesNumber <= static_cast<int>(pithOffsets.size()) ? pithOffsets[static_cast<std::size_t>(seriesNumber - 1)] : 0;
    checkRange(seriesNumber, series.id, series.count, pithOffset);
    if (splined) spliner->check(seriesNumber, series.count, measuredCount(series.units));

    addSeries(dataset, series.id, series.year, pithOffset, series.marker == 999 ? 100 : 1000, series.units);
    if (splined) millimetres.push_back(series.values);
    noteMissingRings(series, seriesNumber, reading.notes);
    total += series.count;
  }
  if (file.readFailed()) {
    throw FatalStop{{"", " The ring-width file " + path + " cannot be read to its end (a read error in line " +
                             std::to_string(file.lineNumber() + 1) + ").",
                     " Program Terminating..."}};
  }
  if (dataset.seriesCount == 0) noSeries(path, reading.notes, file.lineNumber());
  dataset.notes = std::move(reading.notes);

  // The trends keep every missing ring missing, so the depths are the same
  // before and after them.
  if (splined) storeTrends(*spliner, millimetres, dataset);
  finishDataset(dataset);
}

}  // namespace tamber
