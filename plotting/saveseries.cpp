#include "plotting/saveseries.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ground/fortran_format.h"

namespace tamber {

namespace {

constexpr const char* kPauseText = "             Hit RETURN to continue : ";

bool byAge(SeriesAlignment alignment) { return alignment == SeriesAlignment::CambialAge; }

int endMarker(int scale) { return scale == 100 ? 999 : -9999; }

// A missing ring in the decadal layout.
constexpr int kMissingRingMark = -999;

// Writes `prefix`, then the fields, starting a new line after every
// kColumnsPerLine fields when more follow (the continuation lines hold the
// fields only).
template <class Field>
void writeWrapped(std::ostream& out, const std::string& prefix, int fieldCount, Field field) {
  out << prefix;
  for (int j = 0; j < fieldCount; ++j) {
    if (j > 0 && j % kColumnsPerLine == 0) out << '\n';
    out << field(j);
  }
  out << '\n';
}

}  // namespace

const char* seriesFileName(SeriesLayout layout, SeriesAlignment alignment) {
  if (layout == SeriesLayout::Decade) return byAge(alignment) ? "AgeAligned.raw.DEC" : "Xdated.raw.DEC";
  return byAge(alignment) ? "AgeAligned.raw.INC" : "Xdated.raw.INC";
}

void writedec(std::span<const float> values, int start, int marker, const SeriesId& id, std::ostream& out) {
  // File units: hundredths for the marker 999, thousandths for -9999. The
  // product is formed in single precision, like the values; for values that
  // came from the store the nearest whole number is the stored integer.
  const float unitsPerMm = marker == 999 ? 100.0f : 1000.0f;
  std::vector<int> fields;
  fields.reserve(values.size() + 1);
  for (float value : values) {
    if (std::isnan(value)) {
      fields.push_back(kMissingRingMark);  // a missing ring, as the data bank writes it
      continue;
    }
    int units = nint(static_cast<double>(value * unitsPerMm));
    if (units == 999) units = 998;
    if (units == -9999) units = -9998;
    fields.push_back(units);
  }
  fields.push_back(marker);

  // The first line runs to the end of the first value's decade; every later
  // line holds one decade and starts with its first year. (The remainder is
  // taken non-negative so that a year BC still gives at most ten.) A year
  // from -1000 down takes columns 8-12, the id then columns 1-7, as the data
  // bank writes it.
  const std::string idField = padColumns(id, 8);
  const std::string shortIdField = padColumns(id, 7);
  const int firstLineCount = 10 - ((start % 10) + 10) % 10;
  std::size_t position = 0;
  long lineStart = start;
  int lineCount = firstLineCount;
  while (position < fields.size()) {
    const bool fiveColumns = lineStart < -999 || lineStart > 9999;
    std::string line = fiveColumns ? shortIdField + fmtI(lineStart, 5) : idField + fmtI(lineStart, 4);
    for (int j = 0; j < lineCount && position < fields.size(); ++j) line += fmtI(fields[position++], 6);
    out << line << '\n';
    lineStart += lineCount;
    lineCount = 10;
  }
}

void writeDecadeFile(const RingWidthDataset& dataset, SeriesAlignment alignment, std::ostream& out) {
  std::vector<float> work;
  const int seriesCount = std::min<int>(dataset.seriesCount, static_cast<int>(dataset.series.size()));
  for (int i = 0; i < seriesCount; ++i) {
    const SeriesRecord& record = dataset.series[i];
    // Only the values inside the store, whatever the record says.
    const int length = dataset.storedLength(i);
    work.clear();
    for (int k = 1; k <= length; ++k) work.push_back(dataset.millimetres(i, k));
    const int start = byAge(alignment) ? record.firstAge : record.firstYear;
    const SeriesId& id = i < static_cast<int>(dataset.ids.size()) ? dataset.ids[i] : SeriesId();  // at most 22000 ids
    writedec(work, start, endMarker(record.scale), id, out);
  }
}

void writeColumnFile(const RingWidthDataset& dataset, SeriesAlignment alignment, std::ostream& out) {
  const bool age = byAge(alignment);
  const int seriesCount = std::min<int>(dataset.seriesCount, static_cast<int>(dataset.series.size()));
  const int first = age ? dataset.minAge : dataset.minYear;
  const int last = age ? dataset.maxAge : dataset.maxYear;
  // The year field widens (for every row, and the header with it) when a
  // year of the file needs more than its 4 columns: -1000 and below.
  const int width = std::max({4, static_cast<int>(fmtYear(first, 4).size()), static_cast<int>(fmtYear(last, 4).size())});
  const std::string widening(static_cast<std::size_t>(width - 4), ' ');
  writeWrapped(out, age ? " AGE         N   " : " " + widening + "YEAR        N   ", seriesCount, [&](int i) {
    const std::size_t index = static_cast<std::size_t>(i);
    return " " + padColumns(index < dataset.ids.size() ? dataset.ids[index] : SeriesId(), 8);
  });

  for (int t = first; t <= last; ++t) {
    const int n = age ? (t >= 1 && t <= kMaxYears ? dataset.ageDepth[static_cast<std::size_t>(t)] : 0)
                      : dataset.yearDepth[t];
    writeWrapped(out, " " + fmtI(t, width) + fmtI(n, 10), seriesCount, [&](int i) {
      const SeriesRecord& record = dataset.series[i];
      const long long k = age ? record.valueNumberAtAge(t) : record.valueNumberInYear(t);
      float value = 0.0f;  // no ring at t, or none inside the store
      if (k >= 1 && k <= dataset.storedLength(i)) {
        // A missing ring: a blank field, which R's read.fwf and pandas'
        // read_fwf read as missing (NA, NaN).
        if (!dataset.measured(i, static_cast<int>(k))) return std::string(9, ' ');
        value = dataset.millimetres(i, static_cast<int>(k));
      }
      return " " + fmtF(value, 8, 3);
    });
  }
}

void writeSeriesFile(const RingWidthDataset& dataset, SeriesLayout layout, SeriesAlignment alignment,
                     std::ostream& out) {
  if (layout == SeriesLayout::Decade) {
    writeDecadeFile(dataset, alignment, out);
  } else {
    writeColumnFile(dataset, alignment, out);
  }
}

std::string seriesSavedText(std::string_view name, const OutputOutcome& outcome) {
  if (!outcome.written()) return outputProblemText(name, outcome, "nothing is saved.");
  return "Series saved to file " + std::string(name) + ".";
}

void saveseries(Console& console, const ProtectedFiles& protectedFiles, const RingWidthDataset& dataset,
                SeriesAlignment alignment, const std::filesystem::path& directory) {
  for (;;) {
    console.blank();
    console.menuLine("******** SAVE Data Options *************");
    console.menuLine("AGE Aligned or X-Dated Series - Decade [1]");
    console.menuLine("AGE Aligned or X-Dated Series");
    console.menuLine("        w/Sample Depth        - Column [2]");
    console.menuLine("RETURN to Plot Menue                   [3]");
    console.menuLine("*****************************************");
    console.blank();
    console.menuPrompt("Enter Selection : ");
    std::optional<int> answer = console.fixedInt(1);
    if (!answer || *answer < 1 || *answer > 3) {
      console.blank();
      console.menuLine("Please enter a [1] [2] or [3]");
      console.returnPause(kPauseText);
      continue;
    }
    if (*answer == 3) return;

    const SeriesLayout layout = *answer == 1 ? SeriesLayout::Decade : SeriesLayout::Column;
    const char* name = seriesFileName(layout, alignment);
    const std::string path = (directory.empty() ? std::filesystem::path(name) : directory / name).string();
    const OutputOutcome outcome = writeWholeFile(
        protectedFiles, path, [&](std::ostream& file) { writeSeriesFile(dataset, layout, alignment, file); });
    console.blank();
    console.menuLine(seriesSavedText(name, outcome));
    console.blank();
    console.returnPause(kPauseText);
  }
}

}  // namespace tamber
