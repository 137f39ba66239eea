#pragma once
// What loading a ring-width file tells the user besides the series: the
// format the file was read in, what each reader noticed (lines skipped,
// missing rings, ids, units), and why a file is refused. Readers fill the
// records with counts, line numbers and ids; the words are the formatters'
// below (loadReportLines for the notices after "Processing file",
// loadFailureStop for a refusal), so that the console text of every format
// is built in one place.
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "ground/program_exit.h"

namespace tamber {

// The ring-width formats Tamber reads, each told apart by its content.
enum class RingFormat {
  Decadal,       // the data bank's decadal ("Tucson") layout
  Heidelberg,    // HEADER: blocks of Key=Value lines and DATA: blocks
  Compact,       // a header line N= I= id format~ per series, then fixed-width values
  Csv,           // a table: a year column and one column per series, a heading of names
  NoaaTemplate,  // the data bank's NOAA template: # metadata, then a tab-separated table
};

// The format's name as the console names it: "decadal", "Heidelberg",
// "compact", "CSV", "NOAA template".
const char* formatName(RingFormat format);

// A series id met again after its series had ended (a stop marker in the
// middle of a series, or the same id twice): the pieces stay separate series.
struct ReturningId {
  SeriesId id;
  long endLine = 0;   // the line that ended the earlier series
  long backLine = 0;  // the first line of the later one
};

// A line holding more values than its decade has room for, read as
// consecutive years because the next line's year follows them; or a line
// whose end marker stands past the end of its decade (values <= room).
struct LongFirstLine {
  long line = 0;
  int values = 0;  // values on the line
  int room = 0;    // 10 - (year mod 10)
};

// How many lines or fields of one kind the reader met, and the line of the
// first.
struct LineCount {
  long count = 0;
  long firstLine = 0;  // 0 when count is 0

  void add(long line, long howMany = 1) {
    if (howMany <= 0) return;
    if (count == 0) firstLine = line;
    count += howMany;
  }
};

// Years of a series for which its file gives no value: a decade line left
// out, or a line holding fewer values than its decade, followed by a line
// whose year lies further on. They are missing rings.
struct YearGap {
  SeriesId id;
  long seriesLine = 0;  // the series' first line
  long lineBefore = 0;  // the line whose values end before the gap
  long lineAfter = 0;   // the line whose year the series goes on from
  int firstYear = 0;    // the first year without a value
  int years = 0;        // how many
};

// End markers met inside a series, not as its last value, of one kind: how
// many, and the series and line of the first.
struct InnerMarkers {
  long count = 0;
  SeriesId firstId;
  long firstLine = 0;
  int firstYear = 0;
};

// A series that ends without its end marker: the file ends in it, or the
// next line starts another series. It is not loaded.
struct UnfinishedSeries {
  SeriesId id;
  long line = 0;      // its first line
  long nextLine = 0;  // the first line of the series after it; 0 at the end of the file
  SeriesId nextId;
};

// What the reader noticed in the file beyond the series themselves, for the
// notices shown after loading. Counts and line numbers only: the words are
// the formatter's (loadReportLines). The decadal reader's, most of them; the
// unfinished series, repeated ids, years without values and missing rings
// are noted by every reader.
struct ReadNotes {
  std::string headerSite;        // site code of the data-bank header lines 2 and 3 skipped; empty when none
  bool noTitle = false;          // line 1 is already the first line of a series
  std::vector<long> headerLines; // other lines skipped before the first series (not series lines)
  long commentCount = 0;         // comment lines: starting with # (line 1, the title, aside), or holding
  long firstCommentLine = 0;     // # where no series line can stand
  long commentsNotStartingWithHash = 0;  // of those, the lines holding # elsewhere than in column 1
  LineCount blankLines;          // empty lines and lines of blanks after line 1
  std::vector<LongFirstLine> longFirstLines;
  std::vector<ReturningId> returningIds;
  std::vector<YearGap> yearGaps;
  InnerMarkers ringsOf999;       // 999 inside a series measured in 0.001 mm: a ring of 0.999 mm
  InnerMarkers gapsOf999;        // 999 inside a series measured in 0.01 mm: a missing ring
  InnerMarkers stopsInside;      // -9999 inside a series: a missing ring
  LineCount padding;             // negative fields past a line's decade, and fields of padding after an
                                 // end marker (negative values or more end markers): not rings
  LineCount afterEndMarker;      // values after a series' end marker on its line: not read
  std::vector<UnfinishedSeries> unfinished;
  int missingCount = 0;          // missing rings marked in the file (negative values, NaN) of the series loaded
  int nanCount = 0;              // of them, NaN fields
  int firstMissingSeries = 0;    // the first of them: its series number (1-based, in the file) ...
  SeriesId firstMissingId;       // ... its id ...
  int firstMissingYear = 0;      // ... and calendar year
};


// A series the notices name: its id and the line where it begins.
struct SeriesAt {
  SeriesId id;
  long line = 0;
};

// An id the reader had to change so that it can be shown and written back in
// the decadal layout: a column without a name, a series without a KeyCode,
// control characters, or a # at its start (which a decadal file reads as a
// comment).
struct RenamedId {
  SeriesId id;      // as read
  std::string was;  // what the file gave (empty: nothing)
  long line = 0;    // the line of the name (a table's heading, a header's KeyCode)
  int column = 0;   // a table's column (1-based), 0 elsewhere
};

// An id that more than one series of the file has (the decadal reader notes
// its own as ReturningId): the series stay separate.
struct RepeatedId {
  SeriesId id;
  int firstSeries = 0;  // the number (1-based, in the file) of the first series of that id
  int series = 0;       // the number of this one
};

// Values given more finely than a thousandth of a millimetre, rounded to the
// nearest thousandth (halves away from zero).
struct RoundedValues {
  long count = 0;
  SeriesId firstId;
  long firstLine = 0;
  std::string firstText;  // the first value as written
};

// What the readers of the other formats noticed, beside the notes they share
// with the decadal reader (missing rings, years without values, unfinished
// series, repeated ids).
struct FormatNotes {
  std::string layout;                   // CSV: "separator ;, decimal comma" and the like; empty elsewhere
  std::vector<SeriesAt> summedPairs;    // Heidelberg DATA:Double: earlywood and latewood widths summed
  LineCount zerosAfterLength;           // Heidelberg: fields of 0 after the values its Length counts
  std::vector<RenamedId> renamedIds;
  std::vector<SeriesAt> longIds;        // ids longer than the 8 columns of the decadal layout
  std::vector<SeriesAt> emptyColumns;   // table columns holding no value: series of no rings
  RoundedValues rounded;
  std::vector<RepeatedId> repeatedIds;
  std::vector<SeriesAt> unusedPithOffsets;  // Heidelberg MissingRingsBefore that is no whole number of 0 or more
  long noaaMetadataLines = 0;           // NOAA template: lines of metadata before the table
};

// Everything a load tells the user: the format read and the notes.
struct LoadReport {
  RingFormat format = RingFormat::Decadal;
  ReadNotes notes;        // the decadal reader's notes, and those every reader shares
  FormatNotes formats;    // the other readers' own
  int pithOffsetsInFile = 0;  // series whose offset the file gives (Heidelberg MissingRingsBefore)
};

// The lines shown after "Processing file", in this order: the format read
// (only when it is not the decadal layout), the lines that are not series
// (skipped header, comment and blank lines, a file without a title line),
// lines running past their decade and padding, ids that come back after
// their series ended, series without their end marker, years without
// values, end markers inside a series, the other formats' notices, and
// missing rings. `firstId` is the id of the first series loaded (named when
// line 1 is data). Each line starts with a blank, as the console shows it.
std::vector<std::string> loadReportLines(const LoadReport& report, const SeriesId& firstId);

// Why a file of one of the formats is refused: the reader's typed failure.
// loadFailureStop turns it into the lines the run ends with (and the
// diagnostic for standard error); it is the one place where their words are.
struct LoadFailure {
  enum class Kind {
    TwoLayouts,        // the file fits two formats: `format` and `other`
    UnreadableValue,   // `found` where a value of the series `id` belongs, in line `line`, field or column `field`
    UnreadableYear,    // `found` where the year of a table's row belongs
    UnreadableDate,    // Heidelberg: `found` (a DateBegin or DateEnd line) holds no whole number
    YearGoesBack,      // a table's row of year `number` after the row of `previous`
    YearOutOfRange,    // the series `id` reaches the year `number`, outside -9999..9999
    ValueTooLarge,     // `found`: more units than the 6 columns of the decadal layout can hold
    LengthDisagrees,   // Heidelberg: `number` values where the header's Length says `previous`
    DatesDisagree,     // Heidelberg: Length `number` against DateBegin and DateEnd (`found`)
    Undated,           // Heidelberg: no DateBegin or DateEnd
    Chronology,        // Heidelberg: a chronology (`found` names the kind)
    UnknownDataKind,   // Heidelberg: DATA:`found`
    UnknownUnit,       // Heidelberg: Unit=`found`
    HeaderWithoutData, // Heidelberg: a HEADER: block not followed by its DATA: block
    DataWithoutHeader, // Heidelberg: a DATA: block without a HEADER: before it
    CompactFormat,     // compact: a format `found` that cannot be read (why in `detail`)
    CompactHeader,     // compact: `found` where a series' header line belongs
    NotWidths,         // NOAA template: the column `id` holds `found` (what and units), not widths in mm
    TooManyFields,     // a table's row of `number` fields where the heading has `previous`
    LineTooLong,       // a table's line longer than the characters kept
    NoColumns,         // a table whose heading names no series
    NoRows,            // a table without a row of values
    // The capacities, for every format (the dimension violations):
    TooManySeries,     // series number `number` beyond kMaxSeries
    TooManyRings,      // series number `number` holds `previous` rings (from line `line`, id `id`)
    TooManyValues,     // `number` values in all, beyond kMaxValues
    NegativePithOffset,  // series number `number` (`id`) has the pith offset `previous`
    AgeBeyondMaximum,  // series number `number` (`id`) reaches the cambial age `previous`
  };
  Kind kind = Kind::UnreadableValue;
  RingFormat format = RingFormat::Decadal;
  RingFormat other = RingFormat::Decadal;
  long line = 0;
  long field = 0;
  SeriesId id;
  std::string found;
  std::string detail;
  long long number = 0;
  long long previous = 0;
};

// A failure of `kind` in the reader of `format`, at `line` (and series `id`).
LoadFailure loadFailure(LoadFailure::Kind kind, RingFormat format, long line, const SeriesId& id = {});

// The run's end for `failure` in the ring-width file `path`.
FatalStop loadFailureStop(const LoadFailure& failure, const std::string& path);

}  // namespace tamber
