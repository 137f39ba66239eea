#pragma once
// The decadal ring-width file reader: one series per call.
//
// Layout read: a title line; then per series a first line with the id in
// columns 1-8, the year of the first value in columns 9-12 and the values of
// the rest of that decade as 6-column integers from column 13; continuation
// lines with the same id, the year of their first value and the values of
// its decade. Every line's year places its values: a continuation line must
// carry the year that follows the series' last value. The series ends with
// 999 (hundredths of a millimetre) or -9999 (thousandths) as its last value.
// Blank fields between values are 0.
//
// Beyond that layout, the reader takes real files as the data bank and other
// archives give them (notes for the user collect in DecadalReading::notes):
//  - Years are astronomical (0 is 1 BC, years BC negative): -999..9999 in
//    columns 9-12, and from -1000 down in columns 8-12, the id then being
//    columns 1-7 (the data bank's form).
//  - A negative value other than an end marker (-999 in most files), and NaN,
//    is a missing ring: kMissingRing in `units`, NaN in `values`.
//  - Empty and blank lines are skipped wherever they stand.
//  - A line whose year lies beyond the year that follows the series' last
//    value (a decade line left out, or a line shorter than its decade before
//    it) leaves the years between as missing rings. A line whose year goes
//    back or repeats years already read ends the run.
//  - 999 and -9999 end a series only as its last value: at the end of its
//    line (padding aside), when the next line does not continue the series
//    (same id, the next year). Inside a series, 999 is a ring of 0.999 mm in
//    a series measured in thousandths, and a missing ring in one measured in
//    hundredths; -9999 is a missing ring. After the end marker, negative
//    values and more end markers are padding; other values are not read.
//  - Negative values past the end of a line's decade, after its last value,
//    are padding, not rings.
//  - A series that the next line does not continue and that has no end
//    marker, or that the file ends in, is not loaded.
//  - Columns are counted as a reader sees them: a UTF-8 letter in an id is
//    one column.
//  - A line starting with # is a comment wherever it stands (line 1 aside,
//    which is the title); once the series have begun, so is a line holding #
//    that cannot be a line of a series.
//  - Line 1 is data, not the title, when it reads as the first line of a
//    series and the next line continues that series (same id, next decade),
//    or when it holds a whole series and the next line starts another.
//  - Before the first series, every line that cannot be a series' first line
//    is a header line and is skipped (the three header lines of the data
//    bank among them). A line with an id and a year that the next line
//    continues is a series' first line, and an unreadable value in it ends
//    the run as anywhere else.
//  - A line that runs past the end of its decade is read as consecutive
//    years when the next line's year follows them, and refused otherwise.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/load_report.h"
#include "dataset/series_source.h"
#include "ground/text_lines.h"

namespace tamber {

// An end marker met before the end of its series, at value k (0-based) of
// the series: what it is depends on the series' units, known at its end.
struct InnerMarker {
  int k = 0;
  int marker = 0;  // 999 or -9999
  long line = 0;
};

struct DecadalSeries {
  SeriesId id;                     // columns 1-8 of the first line (1-7 before a five-column year), blank-padded
  int year = 0;                    // calendar year of the first value
  int count = 0;                   // values read up to the marker (or the end of the file), missing rings included
  std::vector<std::int32_t> units; // the integers as read (kMissingRing for a missing ring); at most mx kept
  std::vector<float> values;       // the same in millimetres, single precision (NaN for a missing ring)
  int marker = 0;                  // 999 or -9999
  bool atEnd = false;              // the file ended before a complete series
  bool delivered = false;          // a series' first line was read (complete or not)
  bool unfinished = false;         // the series has no end marker (the next line starts another): not to be stored
  long firstLine = 0;              // the line number of its first line
  // Missing rings the file marks (negative values, NaN), among the values kept.
  int negativeMarks = 0;
  int nanMarks = 0;
  int firstMark = -1;              // value k (0-based) of the first; -1 when none
  // Read so far, for the notes once the series is complete.
  std::vector<InnerMarker> innerMarkers;
  std::vector<YearGap> gaps;
};

// The id and year of a line read as the first line of a series, and where
// its value columns begin.
struct LineStart {
  SeriesId id;               // 8 columns, blank-padded
  int year = 0;
  std::size_t valuesAt = 0;  // the byte of column 13
  // Read as a year from -1000 down in columns 8-12, although the minus sign
  // could end an 8-column id followed by a year AD ("ABCDEFG-1850").
  bool fiveColumnYear = false;
};

// What the reader keeps from one series of a file to the next.
struct DecadalReading {
  ReadNotes notes;
  std::unordered_map<SeriesId, long> endLines;  // every id read so far, with the line that ended its series
  bool lineOneIsData = false;                   // the title step found line 1 to be a series' first line
  std::string firstLine;                        // that line, until the first series takes it
  LineStart firstLineStart;                     // and its id and year
  std::vector<std::string> headerText;          // the first two header lines, for the data-bank test
};

// Reads the next series. `mx` must be kMaxYears (the reader's capacity). For
// seriesNumber 1 the title line is read first into `title` (80 characters;
// blank when line 1 is data). Values beyond the first mx are counted but not
// kept. atEnd is set when the file ends before a complete series, and left
// alone otherwise; `unfinished` when the series ends without an end marker
// before another series.
//
// An unreadable value field is a fatal stop ("error reading data"); so are
// a line whose year goes back over its series' years, and a line running
// past its decade that the next line does not confirm. An unreadable year is
// an input-conversion error.
void readdec(int mx, DecadalSeries& series, TextLines& file, std::string& title, int seriesNumber,
             DecadalReading& reading);

// readdec behind the loader's series source: every series it delivers, the
// complete ones and those without end marker (counted for the capacities,
// not loaded); its notes go to `report`, the title line to `title`. A file
// without series is refused with the reader's words for what it holds
// instead.
std::unique_ptr<SeriesReader> decadalSeriesReader(TextLines& file, LoadReport& report, std::string& title);

// The site code when `line` is header line `number` of a data-bank file (a
// word starting in column 1, blanks, and the number as a word of its own:
// "CAM    1 Campito Mountain ..."), as the reader tells them; "" otherwise.
std::string dataBankHeaderSite(const std::string& line, int number);

}  // namespace tamber
