#include "clouds/cloud_export.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "ground/fortran_format.h"

namespace tamber {

namespace {

// Index records scale their values so that the largest is at most this
// (the single-precision constant 9.98949, i.e. 9.989489555358887): times
// 1000 it still fits the 4-column value field.
constexpr float kIndexLimit = 9.98949f;
constexpr int kIndexFiller = 9990;  // value of an empty slot, and the end mark of a series
constexpr int kSlotsPerLine = 10;
// Classes per row line of the spline-with-errors file; further classes
// continue on the next line.
constexpr int kClassesPerRowLine = 25;

// A whole number (a year, a rounded statistic) in w columns; asterisks when
// it does not fit or is not a number.
std::string whole(float value, int w) {
  if (!std::isfinite(value)) return std::string(w, '*');
  return fmtI(nint(value), w);
}

// The columns of the years of a column layout: 4, or as many more as its
// widest year needs (-1000 and below take 5), so that no year is written as
// asterisks. `year(k, i)` for i = 1..count(k) of every class.
int yearColumns(int classCount, const std::function<int(int)>& count, const std::function<float(int, int)>& year) {
  float low = 0.0f, high = 0.0f;
  for (int k = 1; k <= classCount; ++k) {
    for (int i = 1; i <= count(k); ++i) {
      const float y = year(k, i);
      if (!std::isfinite(y)) continue;
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  return std::max({4, static_cast<int>(fmtYear(nint(low), 4).size()), static_cast<int>(fmtYear(nint(high), 4).size())});
}

// The class line of the column layouts: per class `word`, the start and stop
// ages, `middle`, and a final `word` after the last group. `word` is widened
// with blanks before it to head a year of `yearWidth` columns.
void writeClassLine(std::ostream& file, const AgeClassSet& classes, const std::string& plainWord, const char* middle,
                    int yearWidth = 4) {
  const std::string word = std::string(static_cast<std::size_t>(yearWidth - 4), ' ') + plainWord;
  file << ' ';
  for (int k = 1; k <= classes.classCount; ++k) {
    file << word << fmtI(classes.at(k).startAge, 4) << '-' << fmtI(classes.at(k).stopAge, 4) << middle;
  }
  file << word << '\n';
}

// Rows 1..rows of year/value column pairs, one pair of 15 columns per class
// (4-column year, blank, 7-column value, and 3 blanks but after the last
// class; the year wider when yearWidth says so). `count(k)` is the class's
// number of entries; rows beyond it are blank.
void writeColumnRows(std::ostream& file, int classCount, int rows, const std::function<int(int)>& count,
                     const std::function<float(int, int)>& year, const std::function<float(int, int)>& value,
                     int yearWidth) {
  std::string line;
  for (int i = 1; i <= rows; ++i) {
    line.assign(1, ' ');
    for (int k = 1; k <= classCount; ++k) {
      if (i <= count(k)) {
        line += whole(year(k, i), yearWidth);
        line += ' ';
        line += fmtF(value(k, i), 7, 3);
      } else {
        line.append(static_cast<std::size_t>(8 + yearWidth), ' ');
      }
      if (k < classCount) line += "   ";
    }
    line += '\n';
    file << line;
  }
}

// The slot (1..10) of a year within its line of index records: decades run
// from a multiple of ten to the next (..., -10..-1, 0..9, 10..19, ...).
int indexSlot(long long year) {
  if (year >= 0) return static_cast<int>(year % 10) + 1;
  int slot = 11 - static_cast<int>(std::llabs(year % 10));
  return slot == 11 ? 1 : slot;
}

std::string fillerSlot() { return fmtI(kIndexFiller, 4) + fmtI(0, 3); }

// The first 10 columns of an index record: the id (6 columns) and the year
// (4), or, for a year that needs 5 columns (-1000 and below), the id in 5
// without its last blank ("CLD  1" becomes "CLD 1", "CLD 12" "CLD12"), as the
// data bank shortens the id of a year BC.
std::string recordStart(const std::string& id6, long long year) {
  if (year >= -999 && year <= 9999) return id6 + fmtI(year, 4);
  std::string id5 = id6;
  const std::size_t blank = id5.rfind(' ');
  id5.erase(blank == std::string::npos ? id5.size() - 1 : blank, 1);
  return id5 + fmtI(year, 5);
}

// The id of class k's spline in the index file: "CLD  1", or "NOR  1" when
// normalised.
std::string splineIndexId(int k, bool normalised) { return (normalised ? "NOR" : "CLD") + fmtI(k, 3); }

// The values of a spline that its index records hold: its ns() values, as
// many of them as there are.
std::span<const float> splineIndexValues(const CloudSpline& s) {
  return std::span<const float>(s.splineValue).first(
      std::min(static_cast<std::size_t>(s.ns()), s.splineValue.size()));
}

// What became of an export.
enum class ExportOutcome {
  Cancelled,  // no name given: the console has said so
  Failed,     // refused or not written: the console has said why
  Written,
};

struct ExportResult {
  ExportOutcome outcome = ExportOutcome::Cancelled;
  std::string name;  // the file's name, as given
};

// Each line indented as the menu; an empty one as an empty line.
void showMenuLines(Console& console, const std::vector<std::string>& lines) {
  for (const std::string& text : lines) {
    if (text.empty()) {
      console.blank();
    } else {
      console.menuLine(text);
    }
  }
}

// Asks for the name and writes the file whole (writeWholeFile).
ExportResult writeExportFile(Console& console, const ProtectedFiles& protectedFiles,
                             const std::function<void(std::ostream&)>& write) {
  std::optional<std::string> name = askExportFileName(console);
  if (!name) return {};
  OutputOutcome outcome = writeWholeFile(protectedFiles, *name, write);
  if (!outcome.written()) {
    showMenuLines(console, exportFailedLines(*name, outcome));
    return {ExportOutcome::Failed, *name};
  }
  return {ExportOutcome::Written, *name};
}

void showMenu(Console& console, int normalisedFlag) {
  console.blank();
  console.menuLine(std::string(44, '_'));
  console.blank();
  console.menuLine("************* SAVE Data Options ************");
  console.menuLine("Age Class Clouds                 - Column [1]");
  console.menuLine("Compressed Splines               - Column [2]");
  console.menuLine("Compressed Splines               - Index  [3]");
  console.menuLine("Compressed Splines Statistics    - Table  [4]");
  if (normalisedFlag != 0) {
    console.menuLine("Normalized Splines               - Column [5]");
    console.menuLine("Normalized Splines               - Index  [6]");
  }
  console.menuLine("RETURN to main menue                      [7]");
  console.menuLine(std::string(45, '*'));
  console.blank();
  console.menuPrompt("Enter Selection : ");
}

// The pause after a choice, indented like the menu.
void continuePause(Console& console) {
  console.blank();
  console.returnPause("             Hit RETURN to continue : ");
}

}  // namespace

std::optional<std::string> askExportFileName(Console& console) {
  console.blank();
  console.menuPrompt("Enter the name of the file to write : ");
  std::string answer = console.readLine();
  std::size_t first = answer.find_first_not_of(" \t");
  if (first == std::string::npos) {
    console.blank();
    console.menuLine("No file name given; nothing is saved.");
    return std::nullopt;
  }
  // A name cut short, or holding a NUL byte, would name another file.
  const std::string why = outputNameProblem(answer, console.lastAnswerCut(), Console::kMaxAnswerColumns);
  if (!why.empty()) {
    console.blank();
    console.menuLine("The name given " + why + "; nothing is saved.");
    return std::nullopt;
  }
  std::size_t last = answer.find_last_not_of(" \t");
  return answer.substr(first, last - first + 1);
}

void writeCloudColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<DotCloud>& clouds,
                       int maxDotCount) {
  assert(clouds.size() >= static_cast<std::size_t>(classes.classCount));
  file << " Raw Age Class Clouds  ------\n";
  const auto count = [&](int k) { return clouds[k - 1].dotCount(); };
  const auto year = [&](int k, int i) { return clouds[k - 1].year(i); };
  const int yearWidth = yearColumns(classes.classCount, count, year);
  writeClassLine(file, classes, "YEAR", "  ", yearWidth);
  writeColumnRows(
      file, classes.classCount, maxDotCount, count, year, [&](int k, int i) { return clouds[k - 1].value(i); },
      yearWidth);
}

void writeSplineColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                        int maxNs, bool normalisedTitle) {
  assert(splines.size() >= static_cast<std::size_t>(classes.classCount));
  if (normalisedTitle) file << " Normailzed Age Class Splines ------\n";
  const auto count = [&](int k) { return splines[k - 1].ns(); };
  const auto year = [&](int k, int i) { return splines[k - 1].year(i); };
  const int yearWidth = yearColumns(classes.classCount, count, year);
  writeClassLine(file, classes, "YEAR", "  ", yearWidth);
  writeColumnRows(
      file, classes.classCount, maxNs, count, year, [&](int k, int i) { return splines[k - 1].value(i); }, yearWidth);
}

void writeSplineIndexRecords(std::ostream& file, const std::vector<CloudSpline>& splines, int classCount,
                             bool normalised) {
  assert(splines.size() >= static_cast<std::size_t>(classCount));
  file << (normalised ? " Normailzed Age Class Splines ------\n" : " Compressed Age Class Splines ------\n");
  const int noDepths[] = {0};  // a first depth below 1: every value has depth 1
  for (int k = 1; k <= classCount; ++k) {
    const CloudSpline& s = splines[k - 1];
    if (s.ns() == 0) continue;
    const std::span<const float> values = splineIndexValues(s);
    if (values.empty()) continue;
    writeIndexRecords(file, splineIndexId(k, normalised), nint(s.firstYear()), values, noDepths,
                      indexScale(values).factor);
  }
}

std::vector<std::string> splineIndexConsoleLines(const std::vector<CloudSpline>& splines, int classCount,
                                                 bool normalised) {
  assert(splines.size() >= static_cast<std::size_t>(classCount));
  std::vector<std::string> lines;
  for (int k = 1; k <= classCount; ++k) {
    const CloudSpline& s = splines[k - 1];
    if (s.ns() == 0) continue;
    const std::string id = splineIndexId(k, normalised);
    if (!normalised) {
      lines.push_back(" " + id + "  " + fmtYear(nint(s.firstYear()), 4) + "  " + fmtI(s.ns(), 4) +
                      fmtF(s.value(1), 6, 3) + " " + fmtI(18, 3));
    }
    const std::span<const float> values = splineIndexValues(s);
    if (values.empty()) continue;
    std::string notice = indexScaleNotice(id, indexScale(values));
    if (!notice.empty()) lines.push_back(std::move(notice));
  }
  return lines;
}

void writeSplineIndex(Console& console, std::ostream& file, const std::vector<CloudSpline>& splines, int classCount,
                      bool normalised) {
  for (const std::string& text : splineIndexConsoleLines(splines, classCount, normalised)) console.line(text);
  writeSplineIndexRecords(file, splines, classCount, normalised);
}

void writeStatisticsTable(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines) {
  assert(splines.size() >= static_cast<std::size_t>(classes.classCount));
  for (int k = 1; k <= classes.classCount; ++k) {
    const std::array<float, 8>& st = splines[k - 1].stats;
    file << "\n Age class " << fmtI(k, 4) << " Start= " << fmtI(classes.at(k).startAge, 4)
         << "Stop= " << fmtI(classes.at(k).stopAge, 4) << '\n';
    file << "    bw      df      gcv     msr     MSE     EV      msw     nps\n";
    file << ' ' << whole(st[kStatBw], 8) << whole(st[kStatDf], 8) << fmtF(st[kStatGcv], 8, 3)
         << fmtF(st[kStatMsr], 8, 3) << fmtF(st[kStatMse], 8, 3) << fmtF(st[kStatEv], 8, 3)
         << fmtF(st[kStatMsw], 8, 3) << whole(st[kStatNps], 8) << '\n';
  }
}

void writeSplinesWithErrors(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                            int maxNs) {
  assert(splines.size() >= static_cast<std::size_t>(classes.classCount));
  file << " Raw Age Class Clouds and Splines ------\n";
  const int yearWidth = yearColumns(
      classes.classCount, [&](int k) { return splines[k - 1].ns(); }, [&](int k, int i) { return splines[k - 1].year(i); });
  writeClassLine(file, classes, "YR", " STD.ER  ", yearWidth);
  std::string line;
  for (int i = 1; i <= maxNs; ++i) {
    line.assign(1, ' ');
    for (int k = 1; k <= classes.classCount; ++k) {
      const CloudSpline& s = splines[k - 1];
      if (i <= s.ns()) {
        line += whole(s.year(i), yearWidth);
        line += ' ';
        line += fmtF(s.value(i), 6, 3);
        line += ' ';
        line += fmtF(s.stdErr(i), 6, 3);
      } else {
        line.append(static_cast<std::size_t>(14 + yearWidth), ' ');
      }
      line += "  ";
      // A row line holds 25 classes; the next class starts a continuation
      // line, without the leading blank.
      if (k % kClassesPerRowLine == 0 && k < classes.classCount) line += '\n';
    }
    line += '\n';
    file << line;
  }
}

IndexScale indexScale(std::span<const float> values) {
  assert(!values.empty());
  // The largest value (not magnitude) decides the power of ten. Single
  // precision throughout, as the records have always been scaled.
  IndexScale scale;
  scale.largest = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (values[i] > scale.largest) scale.largest = values[i];
  }
  // Ends for every largest value: an infinite one makes the product NaN once
  // the factor underflows to zero.
  while (scale.largest * scale.factor > kIndexLimit) scale.factor = scale.factor * 0.1f;
  return scale;
}

std::string indexScaleNotice(std::string_view id, const IndexScale& scale) {
  if (scale.factor == 1.0f) return {};
  return ">> sbr trrw: series " + padLeft(padRight(id, 6), 8) + " max value" + fmtF(scale.largest, 12, 3) +
         " multiplied by" + fmtF(scale.factor, 10, 6);
}

void writeIndexRecords(std::ostream& file, std::string_view id, int firstYear, std::span<const float> values,
                       std::span<const int> depths, float factor) {
  assert(!values.empty());
  const std::string id6 = padRight(id, 6);
  const int n = static_cast<int>(values.size());
  const bool ownDepths = !depths.empty() && depths[0] >= 1;
  std::string line = recordStart(id6, firstYear);
  int slot = indexSlot(firstYear);
  for (int s = 1; s < slot; ++s) line += fillerSlot();
  for (int i = 0; i < n; ++i) {
    long long year = static_cast<long long>(firstYear) + i;
    slot = indexSlot(year);
    if (slot == 1 && i > 0) {
      file << line << '\n';
      line = recordStart(id6, year);
    }
    float scaled = values[i] * 1000.0f * factor;
    int depth = ownDepths && static_cast<std::size_t>(i) < depths.size() ? depths[i] : 1;
    line += fmtI(nint(scaled), 4);
    line += fmtI(depth, 3);
  }
  for (int s = slot + 1; s <= kSlotsPerLine; ++s) line += fillerSlot();
  file << line << '\n';
  if (slot == kSlotsPerLine) {
    // Every series ends with at least one 9990: a line of fillers for the
    // next decade.
    line = recordStart(id6, static_cast<long long>(firstYear) + n);
    for (int s = 1; s <= kSlotsPerLine; ++s) line += fillerSlot();
    file << line << '\n';
  }
}

void trrw(Console& console, std::string_view id, int firstYear, int n, std::span<const float> values,
          std::span<const int> depths, std::ostream& file) {
  if (n > static_cast<int>(values.size())) n = static_cast<int>(values.size());
  if (n <= 0) return;
  values = values.first(static_cast<std::size_t>(n));
  const IndexScale scale = indexScale(values);
  const std::string notice = indexScaleNotice(id, scale);
  if (!notice.empty()) console.line(notice);
  writeIndexRecords(file, id, firstYear, values, depths, scale.factor);
}

void writeCloudFile(std::ostream& file, CloudFile which, const CloudRecords& records) {
  switch (which) {
    case CloudFile::RawClouds:
      writeCloudColumns(file, records.classes, records.clouds, records.summary.maxDotCount);
      return;
    case CloudFile::SplineColumns:
    case CloudFile::NormalisedColumns:
      writeSplineColumns(file, records.classes, records.splines, records.summary.maxNs,
                         which == CloudFile::NormalisedColumns);
      return;
    case CloudFile::SplineIndex:
    case CloudFile::NormalisedIndex:
      writeSplineIndexRecords(file, records.splines, records.classes.classCount, which == CloudFile::NormalisedIndex);
      return;
    case CloudFile::Statistics:
      writeStatisticsTable(file, records.classes, records.splines);
      return;
  }
}

std::vector<std::string> cloudFileConsoleLines(CloudFile which, const CloudRecords& records) {
  if (which != CloudFile::SplineIndex && which != CloudFile::NormalisedIndex) return {};
  return splineIndexConsoleLines(records.splines, records.classes.classCount, which == CloudFile::NormalisedIndex);
}

std::vector<std::string> cloudFileSavedLines(CloudFile which, std::string_view name) {
  const char* confirmation = "";
  switch (which) {
    case CloudFile::RawClouds: confirmation = "Raw Age Class Clouds saved to file."; break;
    case CloudFile::SplineColumns: confirmation = "Compressed Age Class Splines <COL. FORMAT> saved to file."; break;
    case CloudFile::SplineIndex: confirmation = "Compressed Age Class Splines <INDX FORMAT> saved to file."; break;
    case CloudFile::Statistics: confirmation = "Spline Statistics saved to file."; break;
    case CloudFile::NormalisedColumns: confirmation = "Normailzed Age Class Splines <COL.FORMAT> saved to file."; break;
    case CloudFile::NormalisedIndex: confirmation = "Normailzed Age Class Splines <INDEX FORMAT> saved to file."; break;
  }
  std::vector<std::string> lines;
  // The normalised columns' confirmation follows the file name's line
  // without an empty line between, as it always has.
  if (which != CloudFile::NormalisedColumns) lines.emplace_back();
  lines.emplace_back(confirmation);
  lines.push_back("The file is " + std::string(name) + ".");
  return lines;
}

std::vector<std::string> splinesSavedLines(std::string_view name) {
  return {"", "Splines with standard errors saved to file " + std::string(name) + "."};
}

std::vector<std::string> exportFailedLines(std::string_view name, const OutputOutcome& outcome) {
  return {"", outputProblemText(name, outcome, "nothing is saved.")};
}

bool savespline(Console& console, const ProtectedFiles& protectedFiles, const AgeClassSet& classes,
                const std::vector<CloudSpline>& splines, int maxNs) {
  const ExportResult result = writeExportFile(
      console, protectedFiles, [&](std::ostream& file) { writeSplinesWithErrors(file, classes, splines, maxNs); });
  if (result.outcome != ExportOutcome::Written) return false;
  showMenuLines(console, splinesSavedLines(result.name));
  return true;
}

void savecloud(Console& console, const ProtectedFiles& protectedFiles, const AgeClassSet& classes,
               const std::vector<DotCloud>& clouds, const std::vector<CloudSpline>& splines,
               const BuildSummary& summary, int normalisedFlag) {
  const CloudRecords records{classes, clouds, splines, summary};
  for (;;) {
    showMenu(console, normalisedFlag);
    const int choice = console.fixedIntOrStop(1);

    if (choice == 7) return;
    if ((choice == 5 || choice == 6) && normalisedFlag != 1) {
      console.blank();
      console.menuLine("Before you may select this option you must first");
      console.menuLine("Normalize your cloud spline fits.  ");
      console.blank();
      console.menuLine("Enter [R] to RETURN to the main menue.");
      console.menuLine("Hit any other key to save data.");
      char answer = console.freeLetter();
      if (answer == 'R' || answer == 'r') return;
      continue;
    }
    if (choice < 1 || choice > 6) {
      console.blank();
      console.menuLine(normalisedFlag == 0 ? "You must enter a [1]-[4] or [7 to RETURN to Main Menu] "
                                           : "You must enter a [1]-[6] or [7 to RETURN to Main Menu] ");
      continuePause(console);
      continue;
    }

    const CloudFile which = static_cast<CloudFile>(choice);  // 1..6, as the enumeration counts them
    const ExportResult result = writeExportFile(console, protectedFiles, [&](std::ostream& file) {
      // The spline index shows its classes on the console as it is written.
      for (const std::string& text : cloudFileConsoleLines(which, records)) console.line(text);
      writeCloudFile(file, which, records);
    });
    if (result.outcome == ExportOutcome::Written) showMenuLines(console, cloudFileSavedLines(which, result.name));
    // A refused, cancelled or failed export (the console has said why)
    // pauses like a written one, so that a replayed session stays in step
    // with its answers.
    continuePause(console);
  }
}

}  // namespace tamber
