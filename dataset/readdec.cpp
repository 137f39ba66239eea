#include "dataset/readdec.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "ground/console.h"
#include "ground/fortran_format.h"
#include "ground/mac_roman.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

constexpr std::size_t kFirstValueColumn = 13;
constexpr std::size_t kFieldWidth = 6;
constexpr int kFieldsPerLine = 10;

std::string quotedText(std::string_view field) { return "\"" + visibleBytes(field) + "\""; }

std::string columns(std::size_t first, std::size_t width) {
  return "columns " + std::to_string(first) + "-" + std::to_string(first + width - 1);
}

// Empty, or blanks only.
bool isBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

bool isComment(std::string_view line) { return !line.empty() && line[0] == '#'; }

// The remainder of year / 10 taken in 0..9 (floor division), so that the
// decade of a year BC runs from a multiple of ten upwards as well: -138 lies
// in the decade -140..-131.
int yearInDecade(long long year) { return static_cast<int>(((year % 10) + 10) % 10); }

// The values that the first line of a series starting in `year` has room for.
int roomInDecade(long long year) { return kFieldsPerLine - yearInDecade(year); }

// The byte of column 13, where the values begin: byte 12 unless a UTF-8
// letter stands in the first 12 columns.
std::size_t valuesColumn(std::string_view line) {
  if (line.size() >= kFirstValueColumn - 1) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < kFirstValueColumn - 1; ++i) any |= static_cast<unsigned char>(line[i]);
    if (any < 0x80) return kFirstValueColumn - 1;
  }
  return byteOfColumn(line, kFirstValueColumn);
}

// Field f (0-based) of the value columns, which start at column 13.
std::string_view valueField(std::string_view fields, int f) {
  const std::size_t first = static_cast<std::size_t>(f) * kFieldWidth;
  return first < fields.size() ? fields.substr(first, kFieldWidth) : std::string_view();
}

// The year in columns 9-12, or in columns 8-12 when column 8 holds the minus
// sign of a year from -1000 down (then the id is columns 1-7); nullopt when
// there is no year there (a blank or unreadable field).
std::optional<LineStart> readLineStart(std::string_view line) {
  const std::size_t column8 = byteOfColumn(line, 8);
  const std::size_t column9 = byteOfColumn(line, 9);
  const std::size_t column13 = byteOfColumn(line, kFirstValueColumn);
  const std::string_view yearField = line.substr(column9, column13 - column9);
  LineStart start;
  start.valuesAt = column13;
  const bool fourDigits = yearField.size() == 4 && yearField[0] >= '1' && yearField[0] <= '9' &&
                          std::all_of(yearField.begin(), yearField.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (column8 < line.size() && line[column8] == '-' && column9 == column8 + 1 && fourDigits) {
    start.id = padColumns(line.substr(0, column8), 8);
    start.year = -std::stoi(std::string(yearField));
    start.fiveColumnYear = true;
    return start;
  }
  if (isBlankLine(yearField)) return std::nullopt;
  const std::optional<int> year = readIntField(yearField, 1, yearField.size());
  if (!year) return std::nullopt;
  start.id = padColumns(line.substr(0, column9), 8);
  start.year = *year;
  return start;
}

// What the value fields of a series' first line hold.
struct FirstLineFields {
  bool readable = false;    // every field of its decade is blank or an integer
  bool firstValue = false;  // the first field is an integer, not blank
  bool anyValue = false;    // at least one of them is not blank
  bool marker = false;      // one of them is an end marker
};

FirstLineFields firstLineFields(std::string_view line, const LineStart& start) {
  const std::string_view fields = start.valuesAt < line.size() ? line.substr(start.valuesAt) : std::string_view();
  FirstLineFields out;
  const int room = roomInDecade(start.year);
  for (int f = 0; f < room; ++f) {
    const std::string_view text = valueField(fields, f);
    const std::optional<int> value = readIntField(text, 1, kFieldWidth);
    if (!value) return out;
    if (f == 0 && !isBlankLine(text)) out.firstValue = true;
    if (!isBlankLine(text)) out.anyValue = true;
    if (*value == 999 || *value == -9999) {
      out.marker = true;
      break;
    }
  }
  out.readable = true;
  return out;
}

// The other reading of a line read with a year from -1000 down in columns
// 8-12: an 8-column id ending in the minus sign, and the year AD.
LineStart readingAD(const LineStart& start, std::string_view line) {
  LineStart ad = start;
  ad.fiveColumnYear = false;
  ad.id = padColumns(line.substr(0, byteOfColumn(line, 9)), 8);
  ad.year = -start.year;
  return ad;
}

// True when `next` continues the series whose first line starts as `start`:
// the same id and the year of the next decade (in either reading of a minus
// sign in column 8).
bool continues(const LineStart& start, std::string_view next) {
  const std::optional<LineStart> nextStart = readLineStart(next);
  if (!nextStart) return false;
  const int nextDecade = start.year + roomInDecade(start.year);
  const auto matches = [&](const LineStart& s) { return s.id == start.id && s.year == nextDecade; };
  return matches(*nextStart) || (nextStart->fiveColumnYear && matches(readingAD(*nextStart, next)));
}

// A first line read with a year from -1000 down in columns 8-12 is read
// instead as an 8-column id ending in a minus sign and a year AD when only
// that reading is continued by the next line (the years of the next decade
// tell them apart: -1850 is followed by -1840, 1850 by 1860).
LineStart resolveFiveColumnYear(const LineStart& start, std::string_view line, std::string_view next) {
  if (!start.fiveColumnYear) return start;
  const LineStart ad = readingAD(start, line);
  return continues(ad, next) && !continues(start, next) ? ad : start;
}

// True when `line` can be the first line of a series.
bool canStartSeries(std::string_view line) {
  const std::optional<LineStart> start = readLineStart(line);
  return start && firstLineFields(line, *start).readable;
}

// The next line that is not a comment; comments are counted. False at the
// end of the file.
bool nextContentLine(TextLines& file, std::string& line, ReadNotes& notes) {
  for (;;) {
    if (!file.next(line)) return false;
    if (!isComment(line)) return true;
    if (notes.commentCount == 0) notes.firstCommentLine = file.lineNumber();
    ++notes.commentCount;
  }
}

// The run ends when a series' first line has no year in columns 9-12.
[[noreturn]] void unreadableYear(const TextLines& file, long lineNumber, std::string_view line) {
  const std::size_t column9 = byteOfColumn(line, 9);
  const std::string_view field = line.substr(column9, byteOfColumn(line, kFirstValueColumn) - column9);
  throw InputConversionError{"cannot read the first year of a series from line " + std::to_string(lineNumber) +
                             " of the ring-width file " + std::string(trimRight(file.path())) + ", " +
                             columns(9, 4) + ": found " + quotedText(field) +
                             " where a year belongs (id in columns 1-8, year in 9-12)"};
}

// An unreadable value field ends the run: the reader's fatal stop, with the
// line and columns for standard error.
[[noreturn]] void unreadableValue(const TextLines& file, long lineNumber, std::string_view field, int f) {
  FatalStop stop{{"  error reading data",
                  std::string(kMenuIndent) + "This should not happen. Check file format and LF"},
                 FatalStop::Wait::ReturnPause,
                 std::string(kMenuIndent) + "Hit RETURN to Terminate program : "};
  const std::size_t first = kFirstValueColumn + static_cast<std::size_t>(f) * kFieldWidth;
  stop.diagnostic = "unreadable value in line " + std::to_string(lineNumber) + " of the ring-width file " +
                    std::string(trimRight(file.path())) + ", " + columns(first, kFieldWidth) + ": " + quotedText(field);
  throw stop;
}

// A first line that runs past its decade, where the next line's year does not
// follow its values: which years its values belong to cannot be told.
[[noreturn]] void unconfirmedLongLine(const TextLines& file, const LongFirstLine& longLine, int firstYear,
                                      long nextLine, std::optional<int> nextYear) {
  const std::string path(trimRight(file.path()));
  const int follows = firstYear + longLine.values;
  const std::string found = nextYear ? "the year " + std::to_string(*nextYear) : "no year";
  throw FatalStop{{"", " Line " + std::to_string(longLine.line) + " of the ring-width file " + path + " holds " +
                           std::to_string(longLine.values) + " values from " + std::to_string(firstYear) +
                           ", past the end of its decade (room for " + std::to_string(longLine.room) + "),",
                   " and line " + std::to_string(nextLine) + " gives " + found + " where " + std::to_string(follows) +
                       " would follow them: the years of the values cannot be told.",
                   " Correct the file. Program Terminating..."}};
}

// How far a series' first line runs past its decade: the fields after the
// first `room` that hold numbers, up to the last of them, as a count of
// fields from the first (0 when none do). The fields past the decade are
// read only while they are blank or numbers: what follows a short line
// (tabs, say, or a note) is not taken for values, as it never was.
int fieldsPastDecade(std::string_view fields, int room) {
  int last = 0;
  for (int f = room; f < kFieldsPerLine; ++f) {
    const std::string_view text = valueField(fields, f);
    if (!readIntField(text, 1, kFieldWidth)) break;
    if (!isBlankLine(text)) last = f + 1;
  }
  return last;
}

// Line 1, the title (80 characters), unless it is already the first line of
// a series: it reads as one and the next line continues it, or it holds a
// whole series and the next line can start another. Then the title is
// blank and line 1 waits in `reading` for the first series. False when the
// file is empty.
bool readTitle(TextLines& file, DecadalReading& reading, std::string& title) {
  std::string line;
  if (!file.next(line)) return false;
  title = padRight(line, 80);
  // A line starting with # is never data: the title, or a comment.
  if (isComment(line)) return true;
  std::optional<LineStart> start = readLineStart(line);
  if (!start) return true;
  const FirstLineFields fields = firstLineFields(line, *start);
  if (!fields.readable || !fields.anyValue) return true;
  std::string next;
  if (!nextContentLine(file, next, reading.notes)) return true;
  file.stepBack();
  start = resolveFiveColumnYear(*start, line, next);
  if (continues(*start, next) || (fields.marker && canStartSeries(next))) {
    reading.notes.noTitle = true;
    reading.lineOneIsData = true;
    reading.firstLineStart = *start;
    reading.firstLine = std::move(line);
    title = padRight("", 80);
  }
  return true;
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
// and the number as a word of its own; "" otherwise. Only lines that cannot
// start a series are asked.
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
  return line.substr(0, codeEnd);
}

// At the first series: the header lines 2 and 3 of a data-bank file are
// named by their site; the others stay header lines.
void nameDataBankHeader(DecadalReading& reading) {
  ReadNotes& notes = reading.notes;
  if (notes.headerLines.size() < 2 || notes.headerLines[0] != 2 || notes.headerLines[1] != 3) return;
  const std::string site = dataBankSite(reading.headerText[0], 2);
  if (site.empty() || dataBankSite(reading.headerText[1], 3) != site) return;
  notes.headerSite = site;
  notes.headerLines.erase(notes.headerLines.begin(), notes.headerLines.begin() + 2);
}

// The first line of the next series into `line` (its number into `number`,
// its id and year into `start`). Blank lines and comments before it are
// skipped. Before the first series, a line that cannot start one is a header
// line: skipped and noted, unless the next line continues it (then it is the
// first line of a series, whose unreadable value ends the run when it is
// read). After the first, a line without a year ends the run. False at the
// end of the file.
bool readFirstLine(TextLines& file, DecadalReading& reading, bool firstSeries, std::string& line, long& number,
                   LineStart& start) {
  if (reading.lineOneIsData) {
    reading.lineOneIsData = false;
    line = std::move(reading.firstLine);
    number = 1;
    start = reading.firstLineStart;
    return true;
  }
  ReadNotes& notes = reading.notes;
  for (;;) {
    if (!nextContentLine(file, line, notes)) return false;
    if (isBlankLine(line)) continue;
    number = file.lineNumber();
    std::optional<LineStart> lineStart = readLineStart(line);
    if (lineStart && lineStart->fiveColumnYear) {
      std::string next;
      if (nextContentLine(file, next, notes)) {
        file.stepBack();
        lineStart = resolveFiveColumnYear(*lineStart, line, next);
      }
    }
    if (!firstSeries) {
      if (!lineStart) unreadableYear(file, number, line);
      start = *lineStart;
      return true;
    }
    // A series' first line: an id, a year and values; one whose first value
    // reads, or that the next line continues, is one even when a later field
    // does not read (the field then ends the run when it is read).
    bool isFirstLine = false;
    if (lineStart) {
      const FirstLineFields fields = firstLineFields(line, *lineStart);
      isFirstLine = fields.readable || fields.firstValue;
    }
    if (lineStart && !isFirstLine) {
      std::string next;
      if (nextContentLine(file, next, notes)) {
        file.stepBack();
        isFirstLine = continues(*lineStart, next);
      }
    }
    if (isFirstLine) {
      start = *lineStart;
      nameDataBankHeader(reading);
      return true;
    }
    notes.headerLines.push_back(number);
    if (reading.headerText.size() < 2) reading.headerText.push_back(line);
  }
}

// The values of the series up to its end marker, from its first line on: the
// integers as read (at most mx kept, all counted; kMissingRing for a negative
// value) and, once the marker has given the units, the same in millimetres.
// False when the file ends first.
bool readValues(TextLines& file, DecadalSeries& series, int mx, std::string line, long number,
                const LineStart& start, DecadalReading& reading) {
  series.count = 0;
  series.units.clear();
  series.values.clear();
  int expected = roomInDecade(series.year);
  bool firstLine = true;
  bool anyMissing = false;
  bool confirm = false;  // after a long first line: the next line's year must be confirmYear
  int confirmYear = 0;
  LongFirstLine longLine;
  for (;;) {
    if (!firstLine) {
      if (!nextContentLine(file, line, reading.notes)) return false;
      number = file.lineNumber();
      if (confirm) {
        const std::optional<LineStart> next = readLineStart(line);
        if (!next || next->year != confirmYear) {
          unconfirmedLongLine(file, longLine, series.year, number,
                              next ? std::optional<int>(next->year) : std::nullopt);
        }
        confirm = false;
      }
    }
    const std::size_t at = firstLine ? start.valuesAt : valuesColumn(line);
    const std::string_view fields = at < line.size() ? std::string_view(line).substr(at) : std::string_view();
    int onLine = expected;
    if (firstLine) {
      // A first line running past its decade is read as far as it goes.
      onLine = std::max(expected, fieldsPastDecade(fields, expected));
    }
    // The fields that begin beyond the end of a short line all read as 0,
    // and 0 is no end marker: they are taken together after the others.
    const int present =
        static_cast<int>(std::min<std::size_t>((fields.size() + kFieldWidth - 1) / kFieldWidth, onLine));
    for (int f = 0; f < present; ++f) {
      const std::optional<int> field = readIntField(fields, 1 + static_cast<std::size_t>(f) * kFieldWidth, kFieldWidth);
      if (!field) unreadableValue(file, number, valueField(fields, f), f);
      if (*field == 999 || *field == -9999) {
        if (firstLine && f >= expected) {
          reading.notes.longFirstLines.push_back({number, series.count, expected});
        }
        series.marker = *field;
        const float divisor = *field == 999 ? 100.0f : 1000.0f;
        series.values.resize(series.units.size());
        for (std::size_t k = 0; k < series.units.size(); ++k) {
          series.values[k] = static_cast<float>(series.units[k]) / divisor;
        }
        if (anyMissing) {
          for (std::size_t k = 0; k < series.units.size(); ++k) {
            if (isMissingRing(series.units[k])) series.values[k] = std::numeric_limits<float>::quiet_NaN();
          }
        }
        reading.endLines[series.id] = number;
        return true;
      }
      // Counted for the length message, kept only up to mx. A file of some
      // 215 million lines holds more values than an int counts: the count
      // stops at the largest int (shown as asterisks in its 7 columns anyway)
      // instead of turning negative and passing the length check.
      if (series.count < std::numeric_limits<int>::max()) ++series.count;
      if (static_cast<int>(series.units.size()) < mx) {
        if (*field < 0) anyMissing = true;
        series.units.push_back(*field < 0 ? kMissingRing : *field);
      }
    }
    const int zeros = onLine - present;
    series.count = static_cast<int>(
        std::min<long long>(static_cast<long long>(series.count) + zeros, std::numeric_limits<int>::max()));
    const int keep = std::clamp(mx - static_cast<int>(series.units.size()), 0, zeros);
    series.units.insert(series.units.end(), static_cast<std::size_t>(keep), 0);
    if (firstLine && onLine > expected) {
      longLine = {number, onLine, expected};
      reading.notes.longFirstLines.push_back(longLine);
      confirm = true;
      confirmYear = series.year + onLine;
    }
    expected = kFieldsPerLine;
    firstLine = false;
  }
}

}  // namespace

void readdec(int mx, DecadalSeries& series, TextLines& file, std::string& title, int seriesNumber,
             DecadalReading& reading) {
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
  if (seriesNumber == 1 && !readTitle(file, reading, title)) {
    series.atEnd = true;
    return;
  }
  std::string line;
  long number = 0;
  LineStart start;
  if (!readFirstLine(file, reading, seriesNumber == 1, line, number, start)) {
    series.atEnd = true;  // the normal end of the file
    return;
  }
  series.delivered = true;
  series.id = start.id;
  series.year = start.year;
  series.firstLine = number;
  if (auto ended = reading.endLines.find(series.id); ended != reading.endLines.end()) {
    reading.notes.returningIds.push_back({series.id, ended->second, number});
  }
  if (!readValues(file, series, mx, std::move(line), number, start, reading)) {
    series.atEnd = true;  // incomplete series: not used
  }
}

std::string dataBankHeaderSite(const std::string& line, int number) { return dataBankSite(line, number); }

}  // namespace tamber
