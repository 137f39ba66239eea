#include "dataset/readdec.h"

#include <algorithm>
#include <array>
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

// Empty, or blanks only (a field).
bool isBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// Empty, or blanks and tabs only (a line).
bool isEmptyLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

bool isComment(std::string_view line) { return !line.empty() && line[0] == '#'; }

bool isEndMarker(int value) { return value == 999 || value == -9999; }

// One value field: an integer, NaN (a missing ring, as some programs write
// it), or blank.
struct ValueField {
  int value = 0;
  bool nan = false;
  bool blank = false;

  bool marker() const { return !nan && !blank && isEndMarker(value); }
  // What may follow the end marker `marker` on its line without being a
  // value: a blank field, NaN, a negative filler, the same marker again.
  bool pads(int marker) const { return blank || nan || value == marker || (value < 0 && value != -9999); }
};

// NaN, in any case, with blanks around it.
bool isNan(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::string_view word = text.substr(first, text.find_last_not_of(' ') - first + 1);
  return word.size() == 3 && (word[0] | 0x20) == 'n' && (word[1] | 0x20) == 'a' && (word[2] | 0x20) == 'n';
}

// A field of at most 6 columns holding a whole number right-justified, as
// nearly every field of a file does: blanks, a sign, digits to its end.
// False for anything else (readIntField then reads it as it reads any field).
bool readRightJustified(std::string_view text, int& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p == ' ') ++p;
  if (p == end) return false;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p == end) return false;
  int magnitude = 0;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) return false;
    magnitude = magnitude * 10 + static_cast<int>(digit);
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// A value field of at most 6 columns into `out`; false when it is none.
// Read as readIntField reads an integer field (blanks ignored anywhere, one
// sign before the digits), in one pass, since every value of a file passes
// here; six columns hold no number an int cannot.
bool readValueField(std::string_view text, ValueField& out) {
  text = text.substr(0, kFieldWidth);
  if (readRightJustified(text, out.value)) {
    out.nan = out.blank = false;
    return true;
  }
  bool negative = false, sign = false, digit = false;
  int magnitude = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c >= '0' && c <= '9') {
      digit = true;
      magnitude = magnitude * 10 + (c - '0');
    } else if ((c == '+' || c == '-') && !sign && !digit) {
      sign = true;
      negative = c == '-';
    } else {
      out = ValueField{.nan = true};
      return isNan(text);
    }
  }
  out = ValueField{.value = negative ? -magnitude : magnitude, .blank = !sign && !digit};
  return true;
}

// The remainder of year / 10 taken in 0..9 (floor division), so that the
// decade of a year BC runs from a multiple of ten upwards as well: -138 lies
// in the decade -140..-131.
int yearInDecade(long long year) { return static_cast<int>(((year % 10) + 10) % 10); }

// The values that the first line of a series starting in `year` has room for.
int roomInDecade(long long year) { return kFieldsPerLine - yearInDecade(year); }

// Field f (0-based) of the value columns, which start at column 13.
std::string_view valueField(std::string_view fields, int f) {
  const std::size_t first = static_cast<std::size_t>(f) * kFieldWidth;
  return first < fields.size() ? fields.substr(first, kFieldWidth) : std::string_view();
}

// The first `count` columns of `text` as an id, blank-padded: byte for byte
// when they are ASCII (every line but a few).
std::string idColumns(std::string_view text, std::size_t count, bool ascii) {
  if (!ascii) return padColumns(text, count);
  std::string id(text.substr(0, count));
  id.resize(count, ' ');
  return id;
}

// The year in columns 9-12, or in columns 8-12 when column 8 holds the minus
// sign of a year from -1000 down (then the id is columns 1-7); nullopt when
// there is no year there (a blank or unreadable field).
std::optional<LineStart> readLineStart(std::string_view line) {
  // Every line is asked for its id and year, so the columns of a line whose
  // first 12 bytes are ASCII are counted without decoding it.
  unsigned char any = 0;
  for (std::size_t i = 0; i < kFirstValueColumn - 1 && i < line.size(); ++i) any |= static_cast<unsigned char>(line[i]);
  const bool ascii = any < 0x80;
  const std::size_t column8 = ascii ? std::min<std::size_t>(7, line.size()) : byteOfColumn(line, 8);
  const std::size_t column9 = ascii ? std::min<std::size_t>(8, line.size()) : byteOfColumn(line, 9);
  const std::size_t column13 =
      ascii ? std::min(kFirstValueColumn - 1, line.size()) : byteOfColumn(line, kFirstValueColumn);
  const std::string_view yearField = line.substr(column9, column13 - column9);
  LineStart start;
  start.valuesAt = column13;
  const bool fourDigits = yearField.size() == 4 && yearField[0] >= '1' && yearField[0] <= '9' &&
                          std::all_of(yearField.begin(), yearField.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (column8 < line.size() && line[column8] == '-' && column9 == column8 + 1 && fourDigits) {
    start.id = idColumns(line.substr(0, column8), 8, ascii);
    start.year = -std::stoi(std::string(yearField));
    start.fiveColumnYear = true;
    return start;
  }
  if (isBlankLine(yearField)) return std::nullopt;
  int digits = 0;  // four columns: no more than four digits
  const std::optional<int> year =
      readRightJustified(yearField, digits) ? std::optional<int>(digits) : readIntField(yearField, 1, yearField.size());
  if (!year) return std::nullopt;
  start.id = idColumns(line.substr(0, column9), 8, ascii);
  start.year = *year;
  return start;
}

// What the value fields of a series' first line hold.
struct FirstLineFields {
  bool readable = false;    // every field of its decade is blank, an integer or NaN
  bool firstValue = false;  // the first field is not blank
  bool anyValue = false;    // at least one of them is not blank
  bool marker = false;      // one of them is an end marker
};

FirstLineFields firstLineFields(std::string_view line, const LineStart& start) {
  const std::string_view fields = start.valuesAt < line.size() ? line.substr(start.valuesAt) : std::string_view();
  FirstLineFields out;
  const int room = roomInDecade(start.year);
  for (int f = 0; f < room; ++f) {
    ValueField value;
    if (!readValueField(valueField(fields, f), value)) return out;
    if (f == 0 && !value.blank) out.firstValue = true;
    if (!value.blank) out.anyValue = true;
    if (value.marker()) {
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

// True when two lines carry the id of one series. A line with a year from
// -1000 down holds only 7 columns of the id (the data bank's form), so
// beside such a line the first 7 columns of the ids decide.
bool sameId(const LineStart& a, const LineStart& b) {
  if (a.id == b.id) return true;
  return (a.fiveColumnYear || b.fiveColumnYear) && padColumns(a.id, 7) == padColumns(b.id, 7);
}

// The id and year of `line` as a line of the series that starts as
// `series`: of the two readings of a minus sign in column 8, the year AD
// when the series' id is the 8 columns ending in that sign. nullopt without
// a year.
std::optional<LineStart> lineStartIn(const LineStart& series, std::string_view line) {
  const std::optional<LineStart> start = readLineStart(line);
  if (start && start->fiveColumnYear) {
    const LineStart ad = readingAD(*start, line);
    if (ad.id == series.id) return ad;
  }
  return start;
}

// True when `next` continues the series whose first line starts as `start`:
// the same id and the year of the next decade (in either reading of a minus
// sign in column 8).
bool continues(const LineStart& start, std::string_view next) {
  const std::optional<LineStart> nextStart = readLineStart(next);
  if (!nextStart) return false;
  const int nextDecade = start.year + roomInDecade(start.year);
  const auto matches = [&](const LineStart& s) { return sameId(s, start) && s.year == nextDecade; };
  return matches(*nextStart) || (nextStart->fiveColumnYear && matches(readingAD(*nextStart, next)));
}

// One line of a series: its id and year, and its value fields.
struct SeriesLine {
  long number = 0;
  LineStart start;
  int room = 0;  // the fields of its decade: 10 - (year mod 10)
  // Fields 0..count-1: up to the last one that is not blank; past its decade
  // only while the fields are numbers, and without the negative fillers that
  // end it there.
  std::array<ValueField, kFieldsPerLine> fields;
  int count = 0;
  int unreadable = -1;          // the first field of its decade that is no number (the fields end before
  std::string unreadableText;   // it); -1 when there is none
  int fillers = 0;              // negative fields past its decade after its last value, dropped

  int size() const { return count; }
  // The fields read: up to the unreadable one, if any.
  int readable() const { return unreadable >= 0 ? std::min(size(), unreadable) : size(); }
  // Holding values past the end of its decade.
  bool runsPastDecade() const { return size() > room; }
  // The line ends its series whatever the next line holds: it holds an
  // unreadable field (after its end marker), or its last field is an end
  // marker short of the end of its decade. (A series that ends there and
  // another of the same id that starts in the next year, as the decadal files
  // written by Tamber lay them out, stay two series.)
  bool endsItsSeries() const {
    const int n = readable();
    return unreadable >= 0 || (n > 0 && fields[static_cast<std::size_t>(n - 1)].marker() && n != room);
  }
};

// Reads `text` into `line` (whose storage is kept from line to line).
void readSeriesLine(std::string_view text, long number, const LineStart& start, SeriesLine& line) {
  line.number = number;
  line.start = start;
  line.room = roomInDecade(start.year);
  line.count = 0;
  line.unreadable = -1;
  line.unreadableText.clear();
  line.fillers = 0;
  const std::string_view fields = start.valuesAt < text.size() ? text.substr(start.valuesAt) : std::string_view();
  int last = 0;  // the fields up to the last one that is not blank
  for (int f = 0; f < kFieldsPerLine; ++f) {
    const std::string_view field = valueField(fields, f);
    if (field.empty()) break;  // the line ends
    ValueField& value = line.fields[static_cast<std::size_t>(f)];
    if (!readValueField(field, value)) {
      // Past the decade, what follows a short line (tabs, say, or a note)
      // is not taken for values, as it never was; inside it, the field may
      // follow the end marker, or else it ends the run.
      if (f < line.room) {
        line.unreadable = f;
        line.unreadableText = std::string(field);
      }
      break;
    }
    if (!value.blank) last = f + 1;
  }
  line.count = last;
  while (line.runsPastDecade()) {
    const ValueField& end = line.fields[static_cast<std::size_t>(line.count) - 1];
    if (end.nan || end.value >= 0 || end.marker()) break;
    --line.count;
    ++line.fillers;
  }
}

// A first line read with a year from -1000 down in columns 8-12 is read
// instead as an 8-column id ending in a minus sign and a year AD when only
// that reading is continued by the next line (the years of the next decade
// tell them apart: -1850 is followed by -1840, 1850 by 1860). A reading in
// which the line ends its series is continued by no line.
LineStart resolveFiveColumnYear(const LineStart& start, std::string_view line, std::string_view next) {
  if (!start.fiveColumnYear) return start;
  const LineStart ad = readingAD(start, line);
  const auto continuedAs = [&](const LineStart& reading) {
    SeriesLine fields;
    readSeriesLine(line, 0, reading, fields);
    return !fields.endsItsSeries() && continues(reading, next);
  };
  return continuedAs(ad) && !continuedAs(start) ? ad : start;
}

// True when `line` can be the first line of a series.
bool canStartSeries(std::string_view line) {
  const std::optional<LineStart> start = readLineStart(line);
  return start && firstLineFields(line, *start).readable;
}

// The next line that is neither empty nor a comment; both are counted.
// Once the series have begun, a line holding # that cannot be a series' line
// is a comment too (before, it is a header line). False at the end of the
// file.
bool nextContentLine(TextLines& file, std::string& line, ReadNotes& notes, bool seriesBegun) {
  for (;;) {
    if (!file.next(line)) return false;
    if (isEmptyLine(line)) {
      notes.blankLines.add(file.lineNumber());
      continue;
    }
    const bool hashInside = !isComment(line) && seriesBegun && line.find('#') != std::string::npos &&
                            !canStartSeries(line);
    if (!isComment(line) && !hashInside) return true;
    if (notes.commentCount == 0) notes.firstCommentLine = file.lineNumber();
    ++notes.commentCount;
    if (hashInside) ++notes.commentsNotStartingWithHash;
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
  if (!nextContentLine(file, next, reading.notes, false)) return true;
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
    if (!nextContentLine(file, line, notes, !firstSeries)) return false;
    number = file.lineNumber();
    std::optional<LineStart> lineStart = readLineStart(line);
    if (lineStart && lineStart->fiveColumnYear) {
      std::string next;
      if (nextContentLine(file, next, notes, !firstSeries)) {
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
      if (nextContentLine(file, next, notes, false)) {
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

// The run ends when a line where a series goes on has no year in columns
// 9-12: where its values belong cannot be told.
[[noreturn]] void unreadableLineYear(const TextLines& file, long lineNumber, std::string_view line,
                                     const DecadalSeries& series) {
  const std::size_t column9 = byteOfColumn(line, 9);
  const std::string_view field = line.substr(column9, byteOfColumn(line, kFirstValueColumn) - column9);
  throw InputConversionError{"cannot read the year of line " + std::to_string(lineNumber) +
                             " of the ring-width file " + std::string(trimRight(file.path())) + " (the series " +
                             visibleBytes(trimRight(series.id)) + " of line " + std::to_string(series.firstLine) +
                             " has no end marker before it), " + columns(9, 4) + ": found " + quotedText(field) +
                             " where a year belongs (id in columns 1-8, year in 9-12)"};
}

// A line whose year goes back over years its series has already given, or
// repeats them: which values belong to those years cannot be told.
[[noreturn]] void yearGoesBack(const TextLines& file, long lineNumber, int year, const DecadalSeries& series,
                               long long expected) {
  const std::string path(trimRight(file.path()));
  const std::string id = visibleBytes(trimRight(series.id));
  FatalStop stop{{"", " Line " + std::to_string(lineNumber) + " of the ring-width file " + path + " gives the year " +
                          std::to_string(year) + " where the series " + id + " of line " +
                          std::to_string(series.firstLine) + " goes on in " + std::to_string(expected) + ":",
                  " it goes back over years already read. Correct the file. Program Terminating..."}};
  stop.diagnostic = "line " + std::to_string(lineNumber) + " of the ring-width file " + path + " gives the year " +
                    std::to_string(year) + " where the series " + id + " goes on in " + std::to_string(expected);
  throw stop;
}

// A line that runs past its decade, where the next line's year does not
// follow its values: which years its values belong to cannot be told.
[[noreturn]] void unconfirmedLongLine(const TextLines& file, const SeriesLine& line, long nextLine,
                                      std::optional<int> nextYear) {
  const std::string path(trimRight(file.path()));
  const long long follows = static_cast<long long>(line.start.year) + line.size();
  const std::string found = nextYear ? "the year " + std::to_string(*nextYear) : "no year";
  throw FatalStop{{"", " Line " + std::to_string(line.number) + " of the ring-width file " + path + " holds " +
                           std::to_string(line.size()) + " values from " + std::to_string(line.start.year) +
                           ", past the end of its decade (room for " + std::to_string(line.room) + "),",
                   " and line " + std::to_string(nextLine) + " gives " + found + " where " + std::to_string(follows) +
                       " would follow them: the years of the values cannot be told.",
                   " Correct the file. Program Terminating..."}};
}

// Appends the fields first..last-1 of `line` to the series, value after
// value: the integers as read (NaN and negative values as kMissingRing; end
// markers as read, settled by the series' units at its end), all counted, at
// most mx kept.
void appendFields(DecadalSeries& series, const SeriesLine& line, int first, int last, int mx) {
  for (int f = first; f < last; ++f) {
    const ValueField& field = line.fields[static_cast<std::size_t>(f)];
    // Counted for the length message, kept only up to mx. (The years of a
    // series go forward within the years a file can write, so the count
    // stays far below the largest int; it would stop there all the same.)
    if (series.count < std::numeric_limits<int>::max()) ++series.count;
    const int k = static_cast<int>(series.units.size());
    if (k >= mx) continue;
    if (field.marker()) {
      series.innerMarkers.push_back({k, field.value, line.number});
      series.units.push_back(field.value);
      continue;
    }
    const bool missing = field.nan || field.value < 0;
    if (missing) {
      ++(field.nan ? series.nanMarks : series.negativeMarks);
      if (series.firstMark < 0) series.firstMark = k;
    }
    series.units.push_back(missing ? kMissingRing : field.value);
  }
}

// The `years` years from `first` on, for which the file gives no value, as
// missing rings.
void appendGap(DecadalSeries& series, const SeriesLine& before, long lineAfter, long long first, long long years,
               int mx) {
  series.gaps.push_back({series.id, series.firstLine, before.number, lineAfter, static_cast<int>(first),
                         static_cast<int>(years)});
  series.count = static_cast<int>(std::min<long long>(series.count + years, std::numeric_limits<int>::max()));
  const long long keep = std::clamp<long long>(mx - static_cast<long long>(series.units.size()), 0, years);
  series.units.insert(series.units.end(), static_cast<std::size_t>(keep), kMissingRing);
}

void noteInner(InnerMarkers& note, const DecadalSeries& series, const InnerMarker& inner) {
  if (note.count == 0) note = {0, series.id, inner.line, series.year + inner.k};
  ++note.count;
}

// The series is complete, ended by `marker` on line `endLine`: the end
// markers inside it become what its units make them (999 a ring of 0.999 mm
// in thousandths, a missing ring in hundredths; -9999 a missing ring), its
// values are converted to millimetres, and what was read is noted.
void finishSeries(DecadalSeries& series, int marker, long endLine, DecadalReading& reading) {
  ReadNotes& notes = reading.notes;
  series.marker = marker;
  for (const InnerMarker& inner : series.innerMarkers) {
    if (inner.marker == 999 && marker == -9999) {
      noteInner(notes.ringsOf999, series, inner);  // 0.999 mm: the integer as read
      continue;
    }
    noteInner(inner.marker == 999 ? notes.gapsOf999 : notes.stopsInside, series, inner);
    series.units[static_cast<std::size_t>(inner.k)] = kMissingRing;
  }
  notes.yearGaps.insert(notes.yearGaps.end(), series.gaps.begin(), series.gaps.end());
  const float divisor = marker == 999 ? 100.0f : 1000.0f;
  series.values.resize(series.units.size());
  for (std::size_t k = 0; k < series.units.size(); ++k) {
    series.values[k] = isMissingRing(series.units[k]) ? std::numeric_limits<float>::quiet_NaN()
                                                      : static_cast<float>(series.units[k]) / divisor;
  }
  reading.endLines[series.id] = endLine;
}

// The field of the end marker on a series' last line, among its first
// `count` fields: the first end marker after which the line holds nothing but
// padding (negative fillers, NaN, the same marker again); when none is
// followed so, the last end marker (the values after it are not read). -1
// when the line holds no end marker.
int endMarkerField(const SeriesLine& line, int count) {
  const auto field = [&](int f) -> const ValueField& { return line.fields[static_cast<std::size_t>(f)]; };
  int last = -1;
  for (int f = 0; f < count; ++f) {
    if (!field(f).marker()) continue;
    last = f;
    bool padded = true;
    for (int g = f + 1; g < count && padded; ++g) padded = field(g).pads(field(f).value);
    if (padded) return f;
  }
  return last;
}

// How the reading of a series' values ended.
enum class SeriesEnd { Marker, EndOfFile, NoMarker };

// The values of the series from its first line on, line after line, each
// line's values placed by its year: the integers as read (at most mx kept,
// all counted; kMissingRing for a missing ring) and, once the end marker has
// given the units, the same in millimetres.
SeriesEnd readValues(TextLines& file, DecadalSeries& series, int mx, const std::string& firstText, long number,
                     const LineStart& start, DecadalReading& reading) {
  series.count = 0;
  series.units.clear();
  series.values.clear();
  series.innerMarkers.clear();
  series.gaps.clear();
  series.negativeMarks = series.nanMarks = 0;
  series.firstMark = -1;
  ReadNotes& notes = reading.notes;
  SeriesLine line;
  readSeriesLine(firstText, number, start, line);
  std::string text;
  for (;;) {
    notes.padding.add(line.number, line.fillers);
    const int n = line.readable();
    const long long after = static_cast<long long>(line.start.year) + n;  // the year after the line's last field
    const bool haveNext = nextContentLine(file, text, notes, true);
    const std::optional<LineStart> next = haveNext ? lineStartIn(start, text) : std::nullopt;
    const bool sameSeries = next && sameId(start, *next);
    // The next line continues the series: the end markers of this line are
    // no end.
    const bool continued = sameSeries && next->year == after && !line.endsItsSeries();

    if (const int m = continued ? -1 : endMarkerField(line, n); m >= 0) {
      if (haveNext) file.stepBack();
      appendFields(series, line, 0, m, mx);
      const int marker = line.fields[static_cast<std::size_t>(m)].value;
      long padding = 0, ignored = 0;
      for (int f = m + 1; f < n; ++f) {
        const ValueField& field = line.fields[static_cast<std::size_t>(f)];
        if (!field.blank) ++(field.pads(marker) ? padding : ignored);
      }
      notes.padding.add(line.number, padding);
      notes.afterEndMarker.add(line.number, ignored);
      if (m >= line.room) notes.longFirstLines.push_back({line.number, m, line.room});
      finishSeries(series, marker, line.number, reading);
      return SeriesEnd::Marker;
    }
    if (line.unreadable >= 0) unreadableValue(file, line.number, line.unreadableText, line.unreadable);
    appendFields(series, line, 0, n, mx);
    if (!haveNext) return SeriesEnd::EndOfFile;
    const long nextNumber = file.lineNumber();
    if (!next) {
      if (line.runsPastDecade()) unconfirmedLongLine(file, line, nextNumber, std::nullopt);
      unreadableLineYear(file, nextNumber, text, series);
    }
    if (!sameSeries) {
      // Another series begins: this one has no end marker.
      file.stepBack();
      notes.unfinished.push_back({series.id, series.firstLine, nextNumber, next->id});
      return SeriesEnd::NoMarker;
    }
    if (line.runsPastDecade()) {
      if (next->year != after) unconfirmedLongLine(file, line, nextNumber, next->year);
      notes.longFirstLines.push_back({line.number, n, line.room});
    } else if (next->year < after) {
      yearGoesBack(file, nextNumber, next->year, series, after);
    } else if (next->year > after) {
      appendGap(series, line, nextNumber, after, next->year - after, mx);
    }
    readSeriesLine(text, nextNumber, *next, line);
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
  series.unfinished = false;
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
  switch (readValues(file, series, mx, line, number, start, reading)) {
    case SeriesEnd::Marker:
      break;
    case SeriesEnd::EndOfFile:  // incomplete series: not used
      reading.notes.unfinished.push_back({series.id, series.firstLine, 0, {}});
      series.atEnd = true;
      break;
    case SeriesEnd::NoMarker:  // not used; the next series follows
      series.unfinished = true;
      break;
  }
}

namespace {

std::string counted(long count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// A file from which no series loads ends the run: reading it as a dataset
// without series would pass for success. The file is named, and why: a file
// in which no line after the title starts a series, although some are there
// (a table, a chronology, a file of a format not read), fits none of the
// formats read; an empty file, a title with nothing but comment or blank
// lines, and series that end before their end marker hold no series either.
[[noreturn]] void noDecadalSeries(const std::string& path, const ReadNotes& notes, long linesRead) {
  const std::string file = " The ring-width file " + path;
  std::vector<std::string> why;
  std::string diagnostic = "the ring-width file " + path + " holds no series: ";
  if (!notes.headerLines.empty()) {
    const std::size_t lines = notes.headerLines.size();
    why = {file + " holds no series in the decadal layout:",
           " none of its " + counted(static_cast<long>(lines), "line") +
               " after the title starts one (an id in columns 1-8, a year in 9-12,",
           " values of 6 columns from column 13), and it is no Heidelberg, compact, CSV",
           " or NOAA template file either. Program Terminating..."};
    diagnostic += "none of its lines after the title starts one (the first of them is line " +
                  std::to_string(notes.headerLines.front()) +
                  "), and it is in none of the Heidelberg, compact, CSV and NOAA template formats";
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

class DecadalSeriesReader : public SeriesReader {
 public:
  DecadalSeriesReader(TextLines& file, LoadReport& report, std::string& title)
      : file_(file), report_(report), title_(title) {}
  ~DecadalSeriesReader() override = default;

  bool next(SourceSeries& out) override {
    if (ended_) return false;
    series_.atEnd = false;
    readdec(kMaxYears, series_, file_, title_, ++number_, reading_);
    // The notes so far: the last ones too when the reading ends in a refusal.
    if (!series_.delivered) {
      finish();
      return false;
    }
    // A series that the file ends in, or that has no end marker before
    // another, is counted for the capacities but not loaded.
    if (series_.atEnd) finish();
    out.id = series_.id;
    out.firstYear = series_.year;
    out.count = series_.count;
    out.units.swap(series_.units);
    out.scale = series_.marker == 999 ? 100 : 1000;
    out.complete = !series_.atEnd && !series_.unfinished;
    out.line = series_.firstLine;
    out.negativeMarks = series_.negativeMarks;
    out.nanMarks = series_.nanMarks;
    out.firstMark = series_.firstMark;
    out.pithOffset.reset();
    return true;
  }

  [[noreturn]] void noSeries(long linesRead) override {
    noDecadalSeries(std::string(file_.path()), reading_.notes, linesRead);
  }

 private:
  void finish() {
    ended_ = true;
    report_.notes = reading_.notes;
  }

  TextLines& file_;
  LoadReport& report_;
  std::string& title_;
  DecadalReading reading_;
  DecadalSeries series_;
  int number_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<SeriesReader> decadalSeriesReader(TextLines& file, LoadReport& report, std::string& title) {
  return std::make_unique<DecadalSeriesReader>(file, report, title);
}

bool looksDecadal(const std::vector<std::string>& lines) {
  // The file's first series, where the reader would start it: the first line
  // (the title aside) that reads as a series' first line must be continued by
  // the next content line, or hold its series' end marker (a series of one
  // line, after which the next series decides). Lines that read as no
  // series' line (header lines) are skipped, and so are comments and blank
  // lines, as the reader skips them. Values of fixed-width columns in other
  // layouts can pass for a pair of decadal lines by chance, deep in a file;
  // they cannot be the first series.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isEmptyLine(line) || isComment(line)) continue;
    const std::optional<LineStart> start = readLineStart(line);
    if (!start) continue;
    const FirstLineFields fields = firstLineFields(line, *start);
    if (!fields.readable) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && (isEmptyLine(lines[j]) || isComment(lines[j]))) ++j;
    if (j < lines.size() && continues(*start, lines[j])) return true;
    if (fields.marker || i == 0) continue;  // a series of one line; the title
    return false;
  }
  return false;
}

std::string dataBankHeaderSite(const std::string& line, int number) { return dataBankSite(line, number); }

}  // namespace tamber
