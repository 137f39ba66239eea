/*
 * Turns what the ring-width readers recorded into text for the user, along two separate paths.
 * After a load that succeeded, loadReportLines passes one list of lines through the note
 * functions, each of which appends only what its own counts and lists call for, so the order of
 * the calls is the order of the lines. After a load that failed, loadFailureStop picks the wording
 * by the kind of the failure and returns it as a FatalStop; loadFailure starts the record it
 * reads. The functions keep no state between calls, and ids pass through visibleText before they
 * enter a line.
 */
#include "dataset/load_report.h"

#include <cstddef>

#include "ground/console.h"
#include "ground/fortran_format.h"

namespace tamber {

namespace {

// Notices about ids that come back, about years without values, and about
// ids renamed, one line each up to this many.
constexpr std::size_t kReturningIdsShown = 10;
constexpr std::size_t kYearGapsShown = 10;
constexpr std::size_t kRenamedIdsShown = 10;

// Puts the count itself in front and takes the singular for exactly 1, so 0 gets the plural:
// plural(0, "value", "values") gives "0 values".
std::string plural(long count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Ids in any language are shown as they are; control characters and broken
// bytes written out, so that a binary file's bytes cannot act on the terminal.
std::string shownId(const SeriesId& id) { return visibleText(trimRight(id)); }

// `years` is a count that includes the first year, hence the - 1: yearSpan(1850, 3) gives
// "1850-1852" and yearSpan(1850, 1) gives "1850". It must be 1 or more; 0 would print a span that
// runs backwards.
std::string yearSpan(int first, int years) {
  return years == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + years - 1);
}

// Line numbers as ranges: "2-3, 5, 9-120".
std::string lineRanges(const std::vector<long>& lines) {
  // The numbers must come in ascending order, since only neighbours in the list are joined. For 2,
  // 3, 5 the first pass starts at i = 0, moves j to 1 and writes "2-3"; the second starts at i =
  // 2, finds no successor and writes ", 5". A number that occurs twice begins a new range, and an
  // empty list gives an empty string.
  std::string out;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(lines[i]);
    if (j > i) out += "-" + std::to_string(lines[j]);
    // j is at least i, so each pass moves on by one entry or more and the loop ends.
    i = j + 1;
  }
  return out;
}

// One kind of end marker met inside a series: how many, and the first.
void innerMarkers(std::vector<std::string>& out, const InnerMarkers& m, const std::string& one, const std::string& many) {
  // Without a marker there is no first one to name, so the id, line and year are read only for a
  // count other than 0.
  if (m.count == 0) return;
  out.push_back(" " + plural(m.count, one, many) + (m.count == 1 ? ": series " : ", the first in series ") +
                shownId(m.firstId) + ", line " + std::to_string(m.firstLine) + " (" + std::to_string(m.firstYear) +
                ").");
}

// A note naming series: the one, or how many and the first.
void seriesNote(std::vector<std::string>& out, const std::vector<SeriesAt>& series, const std::string& one,
                const std::string& many) {
  // front() on an empty vector is undefined, so this return has to come before it. The callers
  // rely on it too: they pass their lists without checking them.
  if (series.empty()) return;
  const SeriesAt& first = series.front();
  const std::string named = shownId(first.id) + " of line " + std::to_string(first.line);
  if (series.size() == 1) {
    // `one` is followed directly by the id, so it has to end with its own blank.
    out.push_back(" " + one + named + ".");
  } else {
    out.push_back(" " + std::to_string(series.size()) + many + named + ".");
  }
}

// What the decadal reader noticed beyond the plain layout.
void decadalNotes(std::vector<std::string>& out, const ReadNotes& n, const SeriesId& firstId) {
  if (!n.headerSite.empty()) {
    out.push_back(" Lines 2 and 3 are skipped: data-bank header lines of site " + visibleBytes(n.headerSite));
  }
  if (n.noTitle) {
    out.push_back(" Line 1 is already data (series [" + shownId(firstId) +
                  "] goes on in line 2): the file has no title line.");
  }
  if (!n.headerLines.empty()) {
    const std::size_t count = n.headerLines.size();
    out.push_back(" Skipped before the first series: " + std::to_string(count) + " header " +
                  (count == 1 ? "line, line " : "lines, lines ") + lineRanges(n.headerLines) + ".");
  }
  // A single comment that does not start with # changes the wording for the whole group, because
  // "holding #" is true of both sorts. Five comments with one such among them read "5 comment
  // lines holding #".
  if (n.commentCount > 0) {
    out.push_back(" Skipped: " + std::to_string(n.commentCount) + " comment " +
                  (n.commentCount == 1 ? "line" : "lines") +
                  (n.commentsNotStartingWithHash > 0 ? " holding #" : " starting with #") + ", the first in line " +
                  std::to_string(n.firstCommentLine) + ".");
  }
  if (n.blankLines.count > 0) {
    out.push_back(" Skipped: " + plural(n.blankLines.count, "blank line", "blank lines") + ", the first in line " +
                  std::to_string(n.blankLines.firstLine) + ".");
  }
  for (const LongFirstLine& l : n.longFirstLines) {
    // Two different things make a first line too long. With 6 values where the decade has room for
    // 4, the surplus values are rings and are reported as such; when the values fit, only the end
    // marker lies beyond the decade. These lines have no limit on their number, unlike the
    // returning ids below.
    if (l.values > l.room) {
      out.push_back(" Line " + std::to_string(l.line) + " holds " + std::to_string(l.values) +
                    " values where its decade has room for " + std::to_string(l.room) +
                    "; they are read as consecutive years.");
    } else {
      out.push_back(" Line " + std::to_string(l.line) +
                    " holds its end marker past the end of its decade; the series ends there.");
    }
  }
  for (std::size_t i = 0; i < n.returningIds.size() && i < kReturningIdsShown; ++i) {
    const ReturningId& r = n.returningIds[i];
    out.push_back(" The id " + shownId(r.id) + " comes back in line " + std::to_string(r.backLine) +
                  " after its series ended in line " + std::to_string(r.endLine) + "; the two are separate series.");
  }
  // The comparison is strict, so exactly 10 ids print 10 lines and no remainder, while 13 print 10
  // lines and "... and 3 more". It also guards the subtraction, which is unsigned and would wrap
  // to a huge number for a shorter list.
  if (n.returningIds.size() > kReturningIdsShown) {
    out.push_back(" ... and " + std::to_string(n.returningIds.size() - kReturningIdsShown) +
                  " more ids come back after their series ended.");
  }
  // One sentence spread over two entries of the list: the second entry finishes the bracket opened
  // in the first, so both have to be appended together and in this order.
  if (n.padding.count > 0) {
    out.push_back(" Skipped: " + plural(n.padding.count, "field", "fields") +
                  " of padding (negative fillers past the end of a decade or after an end marker,");
    out.push_back(" or end markers repeated), the first in line " + std::to_string(n.padding.firstLine) +
                  "; they are not rings.");
  }
  if (n.afterEndMarker.count > 0) {
    out.push_back(" Not read: " + plural(n.afterEndMarker.count, "value", "values") +
                  " after the end marker of their series, the first in line " +
                  std::to_string(n.afterEndMarker.firstLine) + ".");
  }
  for (const UnfinishedSeries& u : n.unfinished) {
    const std::string series = shownId(u.id) + " of line " + std::to_string(u.line);
    // A nextLine of 0 stands for the end of the file: no other series begins after this one, so
    // nextId is not read. Each unfinished series gets its line, without a limit, because its rings
    // are absent from the loaded data.
    if (u.nextLine == 0) {
      out.push_back(" The file ends inside the series " + series + ", before its end marker; it is not loaded.");
    } else {
      out.push_back(" The series " + series + " has no end marker before line " + std::to_string(u.nextLine) +
                    ", where the series " + shownId(u.nextId) + " begins; it is not loaded.");
    }
  }
  // g.years is the length of the run, not its last year; yearSpan works out the last year from it.
  for (std::size_t i = 0; i < n.yearGaps.size() && i < kYearGapsShown; ++i) {
    const YearGap& g = n.yearGaps[i];
    out.push_back(" The series " + shownId(g.id) + " has no values for " + yearSpan(g.firstYear, g.years) +
                  " between lines " + std::to_string(g.lineBefore) + " and " + std::to_string(g.lineAfter) +
                  ": missing rings.");
  }
  if (n.yearGaps.size() > kYearGapsShown) {
    out.push_back(" ... and " + std::to_string(n.yearGaps.size() - kYearGapsShown) +
                  " more runs of years without values.");
  }
  // The same stored number is told apart by unit: 999 is a measured width in 0.001 mm but a gap in
  // 0.01 mm. That is why the two have separate counters, and why missingRings looks at gapsOf999
  // and stopsInside but not at ringsOf999.
  innerMarkers(out, n.ringsOf999, "value of 999 inside a series in 0.001 mm is a ring of 0.999 mm",
               "values of 999 inside series in 0.001 mm are rings of 0.999 mm");
  innerMarkers(out, n.gapsOf999, "value of 999 inside a series in 0.01 mm is a gap (a missing ring)",
               "values of 999 inside series in 0.01 mm are gaps (missing rings)");
  innerMarkers(out, n.stopsInside, "value of -9999 inside a series is a missing ring",
               "values of -9999 inside series are missing rings");
}

// What the readers of the other formats noticed.
void formatNotes(std::vector<std::string>& out, const FormatNotes& n) {
  seriesNote(out, n.summedPairs, "DATA:Double: the earlywood and latewood widths are summed into ring widths: series ",
             " series of DATA:Double have their earlywood and latewood widths summed into ring widths, the first ");
  if (n.zerosAfterLength.count > 0) {
    out.push_back(" Skipped: " + plural(n.zerosAfterLength.count, "field", "fields") +
                  " of 0 after the last ring of their series, the first in line " +
                  std::to_string(n.zerosAfterLength.firstLine) + "; they are not rings.");
  }
  // Repeated ids share the limit of the returning ids, so a change of kReturningIdsShown affects
  // both lists. Here the two series are named by their numbers, not by lines.
  for (std::size_t i = 0; i < n.repeatedIds.size() && i < kReturningIdsShown; ++i) {
    const RepeatedId& r = n.repeatedIds[i];
    out.push_back(" The id " + shownId(r.id) + " is the id of series " + std::to_string(r.firstSeries) + " and " +
                  std::to_string(r.series) + "; they are separate series.");
  }
  if (n.repeatedIds.size() > kReturningIdsShown) {
    out.push_back(" ... and " + std::to_string(n.repeatedIds.size() - kReturningIdsShown) +
                  " more ids of more than one series.");
  }
  for (std::size_t i = 0; i < n.renamedIds.size() && i < kRenamedIdsShown; ++i) {
    const RenamedId& r = n.renamedIds[i];
    // An empty old id means that the file gave none, and the column tells which message fits:
    // above 0 it is a table column without a name, otherwise a series without a KeyCode. This test
    // must stay ahead of the next one, which would take the columns as well.
    if (r.was.empty() && r.column > 0) {
      out.push_back(" Column " + std::to_string(r.column) + " of line " + std::to_string(r.line) +
                    " has no name: its series is called " + shownId(r.id) + ".");
    } else if (r.was.empty()) {
      out.push_back(" The series of line " + std::to_string(r.line) + " has no KeyCode: it is called " +
                    shownId(r.id) + ".");
    } else {
      // The old id is quoted and not trimmed, unlike the ids shown through shownId, so that blanks
      // at its end can be seen.
      out.push_back(" The id \"" + visibleText(r.was) + "\" of line " + std::to_string(r.line) + " is read as " +
                    shownId(r.id) + ": a decadal file holds no control character, nor # first, in an id.");
    }
  }
  if (n.renamedIds.size() > kRenamedIdsShown) {
    out.push_back(" ... and " + std::to_string(n.renamedIds.size() - kRenamedIdsShown) + " more ids renamed.");
  }
  seriesNote(out, n.longIds,
             "The id is longer than the 8 columns of a decadal file; its series files keep the first 8: ",
             " ids are longer than the 8 columns of a decadal file; the series files keep the first 8 of each,"
             " the first ");
  seriesNote(out, n.emptyColumns, "A column holds no value: the series of no rings ",
             " columns hold no value: series of no rings, the first ");
  // Only the first value is quoted, in the text the file gave, since the rounded number would no
  // longer show what was lost.
  if (n.rounded.count > 0) {
    out.push_back(" Rounded to 0.001 mm: " + plural(n.rounded.count, "value", "values") +
                  " given more finely, the first " + visibleBytes(n.rounded.firstText) + " of series " +
                  shownId(n.rounded.firstId) + " in line " + std::to_string(n.rounded.firstLine) + ".");
  }
  seriesNote(out, n.unusedPithOffsets,
             "MissingRingsBefore is no whole number of 0 or more and is not used as a pith offset: series ",
             " series have a MissingRingsBefore that is no whole number of 0 or more (not used), the first ");
}

// Missing rings the file marks, and what they count for.
void missingRings(std::vector<std::string>& out, const ReadNotes& n) {
  if (n.missingCount > 0) {
    const std::string series =
        "series " + std::to_string(n.firstMissingSeries) + " [" + shownId(n.firstMissingId) + "]";
    // Names the cause from two counts: no NaN at all, nothing but NaN, or a mixture. With 3
    // missing rings of which 1 is NaN the text is "negative values or NaN". A single ring is one
    // or the other, so the mixed wording needs no singular.
    const std::string what = n.nanCount == 0 ? (n.missingCount == 1 ? "a negative value" : "negative values")
                             : n.nanCount == n.missingCount ? "NaN"
                                                            : "negative values or NaN";
    if (n.missingCount == 1) {
      out.push_back(" Note: 1 missing ring (" + what + "), in " + series + " in " + std::to_string(n.firstMissingYear) +
                    ".");
    } else {
      out.push_back(" Note: " + std::to_string(n.missingCount) + " missing rings (" + what + "), the first in " +
                    series + " in " + std::to_string(n.firstMissingYear) + ".");
    }
  }
  // Stated once, however many kinds of missing ring were reported. Year gaps and markers inside a
  // series are tested here as well, because they can call for this line when missingCount is 0.
  if (n.missingCount > 0 || !n.yearGaps.empty() || n.gapsOf999.count > 0 || n.stopsInside.count > 0) {
    out.push_back(" Missing rings keep their years but count for nothing: no statistic, mean, spline or dot.");
  }
}

// A decadal file yields an empty string, which loadReportLines avoids by not asking for it;
// appending the result unchecked would put an empty line in the report.
std::string formatLine(const LoadReport& report) {
  switch (report.format) {
    case RingFormat::Decadal:
      break;
    case RingFormat::Heidelberg:
      return " Read as a Heidelberg file (HEADER: and DATA: blocks).";
    case RingFormat::Compact:
      return " Read as a compact file (a header line N= I= per series).";
    case RingFormat::Csv:
      return " Read as a CSV table (" + report.formats.layout + ").";
    case RingFormat::NoaaTemplate:
      return " Read as a NOAA template (# metadata, tab-separated columns).";
  }
  return {};
}

}  // namespace

// The names are string literals, so the pointer stays valid for the whole run and the caller has
// nothing to free.
const char* formatName(RingFormat format) {
  switch (format) {
    case RingFormat::Decadal:
      return "decadal";
    case RingFormat::Heidelberg:
      return "Heidelberg";
    case RingFormat::Compact:
      return "compact";
    case RingFormat::Csv:
      return "CSV";
    case RingFormat::NoaaTemplate:
      return "NOAA template";
  }
  // Reached only by a value outside the enumerators above; it keeps every path returning a usable
  // string.
  return "decadal";
}

// Both sets of notes are gone through whatever the format is, since empty ones add nothing. A
// decadal file without peculiarities therefore gives an empty list.
std::vector<std::string> loadReportLines(const LoadReport& report, const SeriesId& firstId) {
  std::vector<std::string> out;
  if (report.format != RingFormat::Decadal) out.push_back(formatLine(report));
  decadalNotes(out, report.notes, firstId);
  formatNotes(out, report.formats);
  missingRings(out, report.notes);
  return out;
}

namespace {

// The capacities exceeded: the dimension-violation lines, indented as the
// menus are.
FatalStop dimensionViolation(const std::string& first, const std::string& second, const std::string& diagnostic = {}) {
  FatalStop stop{{std::string(kMenuIndent) + first, std::string(kMenuIndent) + second,
                  std::string(kMenuIndent) + "This is a fatal error and indicates a dimension violation.",
                  std::string(kMenuIndent) + "Contact your computer programmer for assisatance"}};
  // Among the callers below only TooManyRings passes a diagnostic; for the others this sets it to
  // an empty string.
  stop.diagnostic = diagnostic;
  return stop;
}

}  // namespace

// Fills only what the failures have in common. The caller must then set the further fields that
// loadFailureStop reads for the kind, such as number and previous for YearGoesBack or found for
// UnknownUnit; otherwise the message is built from whatever LoadFailure starts them with.
LoadFailure loadFailure(LoadFailure::Kind kind, RingFormat format, long line, const SeriesId& id) {
  LoadFailure f;
  f.kind = kind;
  f.format = format;
  f.line = line;
  f.id = id;
  return f;
}

FatalStop loadFailureStop(const LoadFailure& f, const std::string& path) {
  using Kind = LoadFailure::Kind;
  // The id is shown with control bytes written out, so that a binary file's
  // bytes cannot act on the terminal.
  const std::string radius = "The radius " + fmtI(f.number, 7) + " [" + visibleText(f.id) + "]";
  // The capacity failures and the two about ages are answered here, with the indented four-line
  // message, and return at once. In them f.number identifies the radius or gives the total, while
  // f.previous changes its meaning: the ring count for TooManyRings, the offset for
  // NegativePithOffset, the age for AgeBeyondMaximum.
  switch (f.kind) {
    case Kind::TooManySeries:
      return dimensionViolation("The number of radii " + fmtI(f.number, 7) + " exceeds",
                                "the maximum allowed. " + fmtI(kMaxSeries, 7) + " Program Terminating...");
    case Kind::TooManyRings:
      return dimensionViolation("The length of radius " + fmtI(f.number, 7) + " := [ " + fmtI(f.previous, 7) +
                                    " ] exceeds",
                                "the maximum allowed. " + fmtI(kMaxYears, 7) + " Program Terminating...",
                                "the series " + shownId(f.id) + " from line " + std::to_string(f.line) +
                                    " of the ring-width file " + path + " holds " + std::to_string(f.previous) +
                                    " rings, more than the " + std::to_string(kMaxYears) + " a series may hold");
    case Kind::TooManyValues:
      return dimensionViolation("The total number of measurements " + fmtI(f.number, 10) + " exceeds",
                                "the maximum allowed. " + fmtI(kMaxValues, 10) + " Program Terminating...");
    case Kind::NegativePithOffset:
      return dimensionViolation(radius + " has the negative pith offset" + fmtI(f.previous, 7) + ".",
                                "Pith offsets must be 0 or more. Program Terminating...");
    case Kind::AgeBeyondMaximum:
      return dimensionViolation(radius + " reaches the cambial age" + fmtI(f.previous, 7) + ",",
                                "beyond the maximum age of " + std::to_string(kMaxYears) + ". Program Terminating...");
    default:
      break;
  }
  const std::string file = "the ring-width file " + path;
  // These pieces are built for each remaining kind before it is known which of them its message
  // needs. `line` leads with the place and `series` with the id; both end in the file, so a case
  // only adds what went wrong.
  const std::string line = "Line " + std::to_string(f.line) + " of " + file;
  const std::string series = "The series " + shownId(f.id) + " (line " + std::to_string(f.line) + ") of " + file;
  const std::string found = "\"" + visibleBytes(f.found) + "\"";
  // The pair is read by kind: the year and the one before it for YearGoesBack, the values held and
  // the header's count for LengthDisagrees, the fields of the line and of its heading for
  // TooManyFields. LineTooLong uses number alone, as the limit.
  const std::string number = std::to_string(f.number), previous = std::to_string(f.previous);
  std::string first, second;  // the two lines of the message, before " Program Terminating..."
  // Each case has to set both lines, and `second` has to close with a full stop, because " Program
  // Terminating..." follows it. A kind handled in neither switch would leave both empty and stop
  // with no reason given.
  switch (f.kind) {
    case Kind::TwoLayouts:
      first = "The ring-width file " + path + " fits two formats, " + formatName(f.format) + " and " +
              formatName(f.other) + ":";
      second = "which one it is written in cannot be told.";
      break;
    case Kind::UnreadableValue:
      // A field number above 0 is added in brackets, as in "(field 3)"; 0 means that no field is
      // named.
      first = line + " holds " + found + " where a value of the series " + shownId(f.id) + " belongs" +
              (f.field > 0 ? " (field " + std::to_string(f.field) + ")" : "") + ":";
      second = "it is no number.";
      break;
    case Kind::UnreadableYear:
      first = line + " holds " + found + " where the year of its row belongs:";
      second = "it is no whole number.";
      break;
    case Kind::UnreadableDate:
      first = line + " holds " + found + ":";
      second = "a date must be a whole number.";
      break;
    case Kind::YearGoesBack:
      first = line + " gives the year " + number + " after the row of " + previous + ":";
      second = "the years of the rows must increase. Correct the file.";
      break;
    case Kind::YearOutOfRange:
      first = series + " reaches the year " + number + ":";
      second = "years must lie in -9999 to 9999, as in a decadal file.";
      break;
    case Kind::ValueTooLarge:
      first = line + " holds the value " + found + " of the series " + shownId(f.id) + ":";
      second = "more than the 6 columns of a decadal file hold in its units.";
      break;
    case Kind::LengthDisagrees:
      first = series + " holds " + plural(f.number, "value", "values") + " where its header counts " + previous + ":";
      second = "its years cannot be told.";
      break;
    case Kind::DatesDisagree:
      first = series + " has Length=" + number + " but " + visibleBytes(f.found) + ":";
      second = "its years cannot be told.";
      break;
    case Kind::Undated:
      first = series + " has neither DateBegin nor DateEnd:";
      second = "its years cannot be told.";
      break;
    case Kind::Chronology:
      first = series + " is a chronology (" + visibleBytes(f.found) + "),";
      second = "not a series of ring widths.";
      break;
    case Kind::UnknownDataKind:
      first = series + " holds DATA:" + visibleBytes(f.found) + ",";
      second = "a kind of data Tamber cannot read (it reads DATA:Tree, DATA:Single and DATA:Double).";
      break;
    case Kind::UnknownUnit:
      first = series + " has Unit=" + visibleBytes(f.found) + ":";
      second = "Tamber reads 1/10, 1/100 and 1/1000 mm.";
      break;
    case Kind::HeaderWithoutData:
      first = "The HEADER: block of line " + std::to_string(f.line) + " of " + file;
      second = "is not followed by a DATA: block.";
      break;
    case Kind::DataWithoutHeader:
      first = "The DATA: block of line " + std::to_string(f.line) + " of " + file;
      second = "has no HEADER: block before it.";
      break;
    case Kind::CompactFormat:
      first = series + " has the format " + found + ":";
      // The full stop is added here, so f.detail has to come without one.
      second = f.detail + ".";
      break;
    case Kind::CompactHeader:
      first = line + " holds " + found + " where the header line of a series belongs";
      second = "(its count =N, first year =I, id and format, such as 210=N 1850=I ABC01 -2(10F8.0)~).";
      break;
    case Kind::NotWidths:
      first = "The column " + shownId(f.id) + " of " + file + " holds " + visibleBytes(f.found) + ",";
      second = "not ring widths in millimetres.";
      break;
    case Kind::TooManyFields:
      first = line + " holds " + number + " fields where its heading has " + previous + ":";
      second = "which series they belong to cannot be told.";
      break;
    case Kind::LineTooLong:
      first = line + " is longer than " + number + " characters:";
      second = "it is not read.";
      break;
    case Kind::NoColumns:
      first = "The ring-width file " + path + " is a table whose heading (line " + std::to_string(f.line) + ")";
      second = "names no series.";
      break;
    case Kind::NoRows:
      first = "The ring-width file " + path + " is a table without a row of values";
      second = "(its heading is line " + std::to_string(f.line) + ").";
      break;
    case Kind::TooManySeries:
    case Kind::TooManyRings:
    case Kind::TooManyValues:
    case Kind::NegativePithOffset:
    case Kind::AgeBeyondMaximum:
      break;  // above
  }
  // The message's first letter in lower case, for standard error.
  std::string diagnostic = first + " " + second;
  if (!diagnostic.empty() && diagnostic[0] >= 'A' && diagnostic[0] <= 'Z') diagnostic[0] = static_cast<char>(diagnostic[0] - 'A' + 'a');
  // An empty line sets the message apart, and each text line gets one leading blank instead of the
  // menu indent of dimensionViolation. The diagnostic is the same text joined into one line,
  // without the blanks in front and without the closing words.
  FatalStop stop{{"", " " + first, " " + second + " Program Terminating..."}};
  stop.diagnostic = diagnostic;
  return stop;
}

}  // namespace tamber
