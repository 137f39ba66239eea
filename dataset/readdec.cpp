#include "dataset/readdec.h"

#include <algorithm>
#include <limits>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

constexpr int kFirstValueColumn = 13;
constexpr int kFieldWidth = 6;

std::string showText(const std::string& line, std::size_t first, std::size_t width) {
  std::string field = first - 1 < line.size() ? line.substr(first - 1, width) : std::string();
  return "\"" + visibleBytes(field) + "\"";
}

std::string columns(std::size_t first, std::size_t width) {
  return "columns " + std::to_string(first) + "-" + std::to_string(first + width - 1);
}

// Empty, or blanks only.
bool isBlankLine(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The run ends when a series' first line has no year in columns 9-12.
[[noreturn]] void unreadableYear(const TextLines& file, long lineNumber, const std::string& line) {
  throw InputConversionError{"cannot read the first year of a series from line " + std::to_string(lineNumber) +
                             " of the ring-width file " + std::string(trimRight(file.path())) + ", " +
                             columns(9, 4) + ": found " + showText(line, 9, 4) +
                             " where a year belongs (id in columns 1-8, year in 9-12)"};
}

// Ring-width files of the International Tree-Ring Data Bank open with three
// header lines, each starting with the site code and the line's number:
//
//   CAM    1 Campito Mountain                                    PILO
//   CAM    2 California        Bristlecone Pine    3400M  3732-11819    ...
//   CAM    3 Graybill, D.A. and LaMarche, Jr., V.C.
//
// (the data bank's layout puts the site code in columns 1-6 and the text from
// column 10; files differ in the column of the number). Returns the site code
// when `line` is header line `number`: a word starting in column 1, blanks,
// the number as a word of its own, and no year of 1 or more in columns 9-12,
// so that no line that could start a series is ever taken for a header (a
// blank year field reads as 0, which no series can start in: a header line
// with nothing after its number is still a header). Returns "" otherwise.
std::string dataBankSite(const std::string& line, int number) {
  const std::size_t codeEnd = line.find(' ');
  if (line.empty() || codeEnd == 0 || codeEnd == std::string::npos) return {};
  const std::size_t numberStart = line.find_first_not_of(' ', codeEnd);
  if (numberStart == std::string::npos) return {};
  std::size_t numberEnd = line.find(' ', numberStart);
  if (numberEnd == std::string::npos) numberEnd = line.size();
  const std::string word = line.substr(numberStart, numberEnd - numberStart);
  if (word.size() > 3 || word.find_first_not_of("0123456789") != std::string::npos) return {};
  if (std::stoi(word) != number) return {};
  if (std::optional<int> year = readIntField(line, 9, 4); year && *year >= 1) return {};
  return line.substr(0, codeEnd);
}

// An unreadable value field ends the run: the reader's fatal stop, with the
// line and columns for standard error.
[[noreturn]] void unreadableValue(const TextLines& file, const std::string& line, std::size_t first) {
  FatalStop stop{{"  error reading data",
                  std::string(kMenuIndent) + "This should not happen. Check file format and LF"},
                 FatalStop::Wait::ReturnPause,
                 std::string(kMenuIndent) + "Hit RETURN to Terminate program : "};
  stop.diagnostic = "unreadable value in line " + std::to_string(file.lineNumber()) + " of the ring-width file " +
                    std::string(trimRight(file.path())) + ", " + columns(first, kFieldWidth) + ": " +
                    showText(line, first, kFieldWidth);
  throw stop;
}

// Line 1, the title (80 characters), and the data-bank header lines 2 and 3
// when the file has them. False when the file is empty.
bool readTitle(TextLines& file, DecadalSeries& series, std::string& title) {
  std::string line;
  if (!file.next(line)) return false;
  title = padRight(line, 80);
  series.headerSite.clear();
  // Data-bank header lines 2 and 3 are skipped when both are there, with
  // the same site code. Otherwise line 2, having no year, ends the run as
  // every such first line does.
  if (file.next(line)) {
    const std::string site = dataBankSite(line, 2);
    if (site.empty()) {
      file.stepBack();
    } else {
      std::string third;
      const bool haveThird = file.next(third);
      if (!haveThird || dataBankSite(third, 3) != site) unreadableYear(file, 2, line);
      series.headerSite = site;
    }
  }
  return true;
}

// The id and year from the first line of the next series, which is then
// stepped back over to be read again as a value line. False at the end of the
// file.
bool readFirstLine(TextLines& file, DecadalSeries& series) {
  // A series starts on the next line that is not all blanks: a blank line
  // between two series or after the last one separates, it is no series (a
  // blank line read as a first line would be a radius of year 0). Blank lines
  // inside a series are value lines like any other and read as zeros.
  std::string line;
  do {
    if (!file.next(line)) return false;
  } while (isBlankLine(line));
  series.delivered = true;
  series.id = padRight(line.substr(0, 8), 8);
  std::optional<int> year = readIntField(line, 9, 4);
  if (!year) unreadableYear(file, file.lineNumber(), line);
  series.year = *year;
  file.stepBack();
  return true;
}

// The values of the series up to its end marker: the integers as read (at
// most mx kept, all counted) and, once the marker has given the units, the
// same in millimetres. False when the file ends first.
bool readValues(TextLines& file, DecadalSeries& series, int mx) {
  series.count = 0;
  series.units.clear();
  series.values.clear();
  // Values remaining in the first value's decade (a floor remainder, so that
  // the count stays within 1..10 for any year).
  int expected = 10 - (((series.year % 10) + 10) % 10);
  std::string line;
  for (;;) {
    if (!file.next(line)) return false;
    // The fields that begin beyond the end of a short line all read as 0,
    // and 0 is no end marker: they are taken together after the others.
    const long long columnsPastId = static_cast<long long>(line.size()) - (kFirstValueColumn - 1);
    const int present =
        static_cast<int>(std::clamp<long long>((columnsPastId + kFieldWidth - 1) / kFieldWidth, 0, expected));
    for (int f = 0; f < present; ++f) {
      std::size_t first = static_cast<std::size_t>(kFirstValueColumn + f * kFieldWidth);
      std::optional<int> field = readIntField(line, first, kFieldWidth);
      if (!field) unreadableValue(file, line, first);
      if (*field == 999 || *field == -9999) {
        series.marker = *field;
        float divisor = *field == 999 ? 100.0f : 1000.0f;
        series.values.resize(series.units.size());
        for (std::size_t k = 0; k < series.units.size(); ++k) {
          series.values[k] = static_cast<float>(series.units[k]) / divisor;
        }
        return true;
      }
      // Counted for the length message, kept only up to mx. A file of some
      // 215 million lines holds more values than an int counts: the count
      // stops at the largest int (shown as asterisks in its 7 columns anyway)
      // instead of turning negative and passing the length check.
      if (series.count < std::numeric_limits<int>::max()) ++series.count;
      if (static_cast<int>(series.units.size()) < mx) series.units.push_back(*field);
    }
    const int zeros = expected - present;
    series.count = static_cast<int>(
        std::min<long long>(static_cast<long long>(series.count) + zeros, std::numeric_limits<int>::max()));
    const int keep = std::clamp(mx - static_cast<int>(series.units.size()), 0, zeros);
    series.units.insert(series.units.end(), static_cast<std::size_t>(keep), 0);
    expected = 10;
  }
}

}  // namespace

void readdec(int mx, DecadalSeries& series, TextLines& file, std::string& title, int seriesNumber) {
  if (mx != kMaxYears) {
    throw FatalStop{{"", std::string(kMenuIndent) + "In readdec maxval " + macroman::kNotEqual + " mx: " +
                             fmtI(kMaxYears, 10) + fmtI(mx, 10),
                     std::string(kMenuIndent) + "This should not happen. Call the nearest programmer"},
                    FatalStop::Wait::ReturnPause,
                    std::string(kMenuIndent) + "Hit RETURN to Terminate program : "};
  }
  series.delivered = false;
  // atEnd is set where the file ends before a complete series, and left alone
  // otherwise.
  if (seriesNumber == 1 && !readTitle(file, series, title)) {
    series.atEnd = true;
    return;
  }
  if (!readFirstLine(file, series)) {
    series.atEnd = true;  // the normal end of the file
    return;
  }
  if (!readValues(file, series, mx)) series.atEnd = true;  // incomplete series: not used
}

}  // namespace tamber
