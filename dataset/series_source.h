#pragma once
// One source of series for the loader, whatever the format of the file: the
// format is told apart by the file's content (never by its name), and one
// reader per format delivers the series one after another.
//
// The formats and what tells each apart (each test looks at the first lines
// of the file, up to 1000 lines and 4 MiB):
//   Heidelberg     the first line that is not blank is HEADER: or DATA:...;
//   compact        the first line that is not blank is a compact header:
//                  "<n>=N <year>=I <id> <exponent>(<count>F<width>.0)~";
//   CSV            the first line that is not blank is a heading of names
//                  separated by commas, semicolons or tabs, and the lines
//                  after it start with a year followed by the same
//                  separator;
//   NOAA template  the first line starts with #, and a tab-separated
//                  heading whose first name is age_CE (age_AD, year) is
//                  followed by rows starting with a year;
//   decadal        a line holding an id, a year in columns 9-12 and values
//                  of 6 columns is continued by the next line (same id, the
//                  next decade), as the lines of a decadal series are.
// A file that fits none of them is read in the decadal layout (whose reader
// says what it found instead of series); a file that fits two is refused,
// naming both.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/load_report.h"
#include "ground/text_lines.h"

namespace tamber {

// One series as a reader delivers it.
struct SourceSeries {
  SeriesId id;                      // blank-padded to at least 8 columns
  int firstYear = 0;                // calendar year of the first ring
  long long count = 0;              // rings, missing rings included (beyond kMaxYears only counted)
  std::vector<std::int32_t> units;  // the first min(count, kMaxYears) rings in 1/scale mm; kMissingRing when missing
  int scale = 100;                  // 100 or 1000 units per millimetre
  bool complete = true;             // false: counted for the capacities, but not loaded (the decadal reader's
                                    // series without end marker)
  long line = 0;                    // the line where the series begins
  // Missing rings the file marks as such (negative values, NaN), for the
  // notice: how many of each, and the value k (0-based) of the first; -1
  // when none.
  int negativeMarks = 0;
  int nanMarks = 0;
  int firstMark = -1;
  std::optional<int> pithOffset;    // rings missing before the first, as the file gives them
};

// A reader of one format. next() delivers the series in file order; the
// reader's notes go to the LoadReport it was made with. A file that the
// reader cannot read right ends the run: a LoadFailure (the new readers) or
// the decadal reader's own fatal stops and input-conversion errors.
class SeriesReader {
 public:
  virtual ~SeriesReader() = default;
  // The next series into `series`; false at the end of the file.
  virtual bool next(SourceSeries& series) = 0;
  // Series the file announces before they are read (a table's columns), so
  // that too many end the run before they fill the memory; 0 when unknown.
  virtual long announcedSeries() const { return 0; }
  // Rings of all series together, once the first series is delivered, when
  // the reader knows them then (a table, read whole before its columns are
  // delivered); 0 when unknown. The dataset's store is sized once for them.
  virtual long long announcedValues() const { return 0; }
  // Ends the run for a file from which no series was loaded, saying why.
  [[noreturn]] virtual void noSeries(long linesRead) = 0;
};

// The format of a file's content, and a table's separator and decimal mark.
struct FormatFound {
  RingFormat format = RingFormat::Decadal;
  char separator = ',';
  bool decimalComma = false;
};

// The format of the file's content, from its first lines. Reads ahead and
// rewinds `file` (which must be at its start). Throws a LoadFailure when the
// content fits two formats.
FormatFound detectFormat(TextLines& file);

// The reader of the format found over `file` (at its start); its notes go
// to `report`, the title line (the decadal layout's, the NOAA template's
// first line; blank for the others) to `title`.
std::unique_ptr<SeriesReader> openSeriesReader(const FormatFound& found, TextLines& file, LoadReport& report,
                                               std::string& title);

// The content tests, each on the first lines of a file (see above).
bool looksHeidelberg(const std::vector<std::string>& lines);
bool looksCompact(const std::vector<std::string>& lines);
bool looksCsv(const std::vector<std::string>& lines);
bool looksNoaaTemplate(const std::vector<std::string>& lines);
bool looksDecadal(const std::vector<std::string>& lines);

// The formats whose test `lines` pass, in the order above.
std::vector<RingFormat> fittingFormats(const std::vector<std::string>& lines);

// The ids of the other formats as the dataset holds them: control
// characters and a # at the start (which a decadal file would read as a
// comment) replaced by ?, blank-padded to 8 columns. `renamed` tells
// whether anything was replaced.
SeriesId seriesIdOf(std::string_view name, bool& renamed);

// Helpers the readers share.
// The text without blanks and tabs at either end.
inline std::string_view trimBlanks(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}
// True when `a` and `b` are the same letters, capitals or not (ASCII).
bool sameLetters(std::string_view a, std::string_view b);
// A whole number: an optional sign and digits, blanks around them; nullopt
// for anything else and beyond +-10^15.
std::optional<long long> wholeNumber(std::string_view text);

// Years every format keeps to: those a decadal file can hold.
inline constexpr int kFirstYearKept = -9999;
inline constexpr int kLastYearKept = 9999;
// The largest stored value: what 6 columns hold.
inline constexpr std::int32_t kLargestUnits = 999999;

}  // namespace tamber
