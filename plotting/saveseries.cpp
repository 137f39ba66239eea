#include "plotting/saveseries.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dataset/readdec.h"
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
    const int n = age ? dataset.ageDepth[t] : dataset.yearDepth[t];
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

namespace {

std::string withoutLeadingBlanks(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

long long floorDecade(long long year) { return (year >= 0 ? year / 10 : -((-year + 9) / 10)) * 10; }

// The menu's lines between the series choices and the return.
std::vector<std::string> chronologyRows(const ChronologyFiles* chronology) {
  if (!chronology) return {};
  std::vector<std::string> rows{"Chronology - Column                    [4]"};
  if (chronology->dataBank) rows.push_back("Chronology - data bank                 [5]");
  return rows;
}

std::string refusalText(const ChronologyFiles* chronology) {
  if (!chronology) return "Please enter a [1] [2] or [3]";
  return chronology->dataBank ? "Please enter a [1] [2] [3] [4] or [5]" : "Please enter a [1] [2] [3] or [4]";
}

}  // namespace

void writeChronologyColumns(const Chronology& c, std::ostream& out) {
  const long long first = c.firstYear;
  const long long last = first + static_cast<long long>(c.values.size()) - 1;
  const int width = c.values.empty() ? 4
                                     : std::max({4, static_cast<int>(fmtYear(first, 4).size()),
                                                 static_cast<int>(fmtYear(last, 4).size())});
  out << " " << std::string(static_cast<std::size_t>(width - 4), ' ') << "YEAR      CHRON         N\n";
  for (std::size_t j = 0; j < c.values.size(); ++j) {
    const double value = c.values[j];
    out << " " << fmtI(first + static_cast<long long>(j), width)
        << (std::isnan(value) ? std::string(11, ' ') : fmtF(value, 11, 4)) << fmtI(c.depth[j], 10) << "\n";
  }
}

std::optional<CrnProblem> crnProblem(const Chronology& c) {
  // A decade's line carries its first year: a chronology from -999 to -991
  // starts on the line of -1000.
  if (!c.values.empty() && floorDecade(c.firstYear) < -999) {
    return CrnProblem{CrnProblem::What::Decade, c.firstYear, 0.0, 0, static_cast<int>(floorDecade(c.firstYear))};
  }
  for (std::size_t j = 0; j < c.values.size(); ++j) {
    const long long year = c.firstYear + static_cast<long long>(j);
    if (year < -999 || year > 9999) return CrnProblem{CrnProblem::What::Year, static_cast<int>(year)};
    const double value = c.values[j];
    if (std::isnan(value) || c.depth[j] == 0) continue;
    // 9990 marks a missing year: an index of 9.990 or more cannot be told
    // from it.
    const double units = std::round(value * 1000.0);
    if (!(units >= -999.0 && units < 9990.0)) {
      return CrnProblem{CrnProblem::What::Index, static_cast<int>(year), value};
    }
    if (c.depth[j] > 999) return CrnProblem{CrnProblem::What::Depth, static_cast<int>(year), value, c.depth[j]};
  }
  return std::nullopt;
}

std::string crnProblemText(const CrnProblem& p) {
  const std::string start = "The chronology cannot be written in the data bank's layout: ";
  switch (p.what) {
    case CrnProblem::What::Year:
      return start + "the year " + std::to_string(p.year) + " needs more than 4 columns; nothing is saved.";
    case CrnProblem::What::Decade:
      return start + "its first decade, from " + std::to_string(p.decade) + " (the year " + std::to_string(p.year) +
             " is in it), needs more than 4 columns; nothing is saved.";
    case CrnProblem::What::Index:
      return start + "its index in " + std::to_string(p.year) + ", " + withoutLeadingBlanks(fmtF(p.value, 12, 4)) +
             ", needs more than 4 columns times 1000; nothing is saved.";
    case CrnProblem::What::Depth:
      return start + "its sample depth in " + std::to_string(p.year) + ", " + std::to_string(p.depth) +
             ", needs more than 3 columns; nothing is saved.";
  }
  return start + "nothing is saved.";
}

std::string crnSiteId(std::string_view inputFileName) {
  std::string_view name = trimRight(inputFileName);
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string id;
  for (char ch : name) {
    if (ch == '.' || ch == ' ' || id.size() == 6) break;
    id += ch;
  }
  if (id.empty()) id = "TAMBER";
  return padColumns(id, 6);
}

std::string crnTitle(std::string_view title, std::string_view inputFileName) {
  auto withoutLeadingBlanks = [](std::string_view text) {
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    return text;
  };
  std::string_view text = trimRight(title);
  std::size_t columns = 52;
  if (const std::string line(text); !dataBankHeaderSite(line, 1).empty()) {
    // A data-bank header line: its text after the record number, from column
    // 10 where it stands there, so that its species code stays in 62-65.
    const std::size_t numberStart = line.find_first_not_of(' ', line.find(' '));
    const std::size_t numberEnd = std::min(line.find(' ', numberStart), line.size());
    text = text.substr(std::max<std::size_t>(numberEnd, byteOfColumn(text, 10)));
    columns = 71;
  }
  text = withoutLeadingBlanks(text);
  const std::string chosen =
      text.empty() ? "Tamber chronology of " + std::string(withoutLeadingBlanks(trimRight(inputFileName)))
                   : std::string(text);
  return std::string(trimRight(padColumns(chosen, columns)));
}

void writeCrn(const Chronology& c, const std::string& siteId, const std::string& title, std::ostream& out) {
  const std::string id = padColumns(siteId, 6);
  // The data bank's three header records: the site id, the record number in
  // column 8, the text from column 10; the second gives the first and last
  // year in columns 68-76.
  const long long first = c.firstYear;
  const long long last = first + static_cast<long long>(c.values.size()) - 1;
  out << padColumns(id + " 1 " + title, 80) << "\n";
  const std::string years = c.values.empty() ? std::string() : fmtI(first, 4) + " " + fmtI(last, 4);
  out << padColumns(padColumns(id + " 2", 67) + years, 80) << "\n";
  out << padColumns(id + " 3", 80) << "\n";
  if (c.values.empty()) return;
  for (long long decade = floorDecade(first); decade <= last; decade += 10) {
    out << id << fmtI(decade, 4);
    for (long long year = decade; year < decade + 10; ++year) {
      const double value = c.valueIn(year);
      const int depth = c.depthIn(year);
      if (std::isnan(value) || depth == 0) {
        out << "9990" << fmtI(0, 3);
      } else {
        out << fmtI(static_cast<long long>(std::round(value * 1000.0)), 4) << fmtI(depth, 3);
      }
    }
    out << "\n";
  }
}

void saveseries(Console& console, const ProtectedFiles& protectedFiles, const RingWidthDataset& dataset,
                SeriesAlignment alignment, const std::filesystem::path& directory,
                const ChronologyFiles* chronology) {
  const int lastChoice = !chronology ? 3 : chronology->dataBank ? 5 : 4;
  for (;;) {
    console.blank();
    console.menuLine("******** SAVE Data Options *************");
    console.menuLine("AGE Aligned or X-Dated Series - Decade [1]");
    console.menuLine("AGE Aligned or X-Dated Series");
    console.menuLine("        w/Sample Depth        - Column [2]");
    for (const std::string& row : chronologyRows(chronology)) console.menuLine(row);
    console.menuLine("RETURN to Plot Menue                   [3]");
    console.menuLine("*****************************************");
    console.blank();
    console.menuPrompt("Enter Selection : ");
    std::optional<int> answer = console.fixedInt(1);
    if (!answer || *answer < 1 || *answer > lastChoice) {
      console.blank();
      console.menuLine(refusalText(chronology));
      console.returnPause(kPauseText);
      continue;
    }
    if (*answer == 3) return;

    auto pathOf = [&](const char* name) {
      return (directory.empty() ? std::filesystem::path(name) : directory / name).string();
    };
    if (*answer >= 4) {
      std::optional<Chronology> own;
      if (!chronology->drawn) own = buildChronology(dataset, chronology->mean, chronology->unrounded);
      const Chronology& built = chronology->drawn ? *chronology->drawn : *own;
      const bool crn = *answer == 5;
      const char* name = crn ? kChronologyCrnFile : kChronologyColumnFile;
      console.blank();
      if (const std::optional<CrnProblem> problem = crn ? crnProblem(built) : std::nullopt) {
        console.menuLine(crnProblemText(*problem));
      } else {
        const OutputOutcome outcome = writeWholeFile(protectedFiles, pathOf(name), [&](std::ostream& file) {
          if (crn) {
            writeCrn(built, crnSiteId(chronology->inputFileName), crnTitle(chronology->title, chronology->inputFileName),
                     file);
          } else {
            writeChronologyColumns(built, file);
          }
        });
        console.menuLine(outcome.written() ? "Chronology saved to file " + std::string(name) + "."
                                           : outputProblemText(name, outcome, "nothing is saved."));
      }
      console.blank();
      console.returnPause(kPauseText);
      continue;
    }

    const SeriesLayout layout = *answer == 1 ? SeriesLayout::Decade : SeriesLayout::Column;
    const char* name = seriesFileName(layout, alignment);
    const std::string path = pathOf(name);
    const OutputOutcome outcome = writeWholeFile(
        protectedFiles, path, [&](std::ostream& file) { writeSeriesFile(dataset, layout, alignment, file); });
    console.blank();
    console.menuLine(seriesSavedText(name, outcome));
    console.blank();
    console.returnPause(kPauseText);
  }
}

}  // namespace tamber
