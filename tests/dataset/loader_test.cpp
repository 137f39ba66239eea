// The decadal reader and the loader: layout rules, markers, limits and the
// statistics of the loaded dataset.
#include "dataset/loader.h"

#include <gtest/gtest.h>

#include <limits>

#include "dataset/readdec.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "ground/text_lines.h"
#include "support/fatal_stop.h"
#include "support/load_text.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::ScratchDir;

// One decadal line: id, year, then 6-column fields.
std::string decLine(const std::string& id, int year, std::initializer_list<int> fields) {
  char head[16];
  std::snprintf(head, sizeof head, "%-8s%4d", id.c_str(), year);
  std::string line = head;
  for (int f : fields) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%6d", f);
    line += cell;
  }
  return line + "\n";
}

testing::LoadedText load(const std::string& contents, const std::vector<int>& offsets = {},
                         AnalysisVariable variable = AnalysisVariable::Raw) {
  return testing::loadWithReport(contents, offsets, variable);
}

std::vector<int> stored(const RingWidthDataset& d, int i) { return testing::storedValues(d, i); }

constexpr int M = kMissingRing;

// First-line value counts follow the decade of the first year; continuation
// lines carry the series' id and the year of their first value.
TEST(Loader, FirstLineHoldsTheRestOfTheDecade) {
  std::string file = "title\n" + decLine("A1923", 1923, {1, 2, 3, 4, 5, 6, 7}) +
                     decLine("A1923", 1930, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) + decLine("A1923", 1940, {999}) +
                     decLine("B1920", 1920, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + decLine("B1920", 1930, {999}) +
                     decLine("C1929", 1929, {42}) + decLine("C1929", 1930, {43, 999});
  testing::LoadedText d = load(file);
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.title, std::string("title") + std::string(75, ' '));
  EXPECT_EQ(d.ids[0], "A1923   ");
  EXPECT_EQ(d.series[0].length, 17);
  EXPECT_EQ(d.series[0].lastYear, 1939);
  EXPECT_EQ(stored(d, 0).back(), 17);
  EXPECT_EQ(d.series[1].length, 10);
  EXPECT_EQ(stored(d, 2), (std::vector<int>{42, 43}));
  EXPECT_EQ(d.series[2].firstValue, 28);
  EXPECT_EQ(d.series[2].lastValue, 29);
}

// Markers and units; a short line inside a series keeps its values' years
// (the next line's year places the rest, the years between are missing
// rings).
TEST(Loader, MarkersScalesAndShortLines) {
  std::string file = "t\n" + decLine("EMPTY", 1900, {999, -8, -8}) +  // marker first: length 0; padding after it
                     decLine("THOU", 1901, {1500, 250, -9999, 7, 7}) +  // the last line: values after the marker not read
                     "SHORT   1905   100\n" +                            // 1906-1909 missing
                     decLine("SHORT", 1910, {999}) + decLine("LAST", 1950, {1, 2, 3});  // no marker: dropped
  testing::LoadedText d = load(file);
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.series[0].length, 0);
  EXPECT_EQ(d.series[0].scale, 100);
  EXPECT_EQ(d.series[1].scale, 1000);
  EXPECT_EQ(stored(d, 1), (std::vector<int>{1500, 250}));
  EXPECT_EQ(stored(d, 2), (std::vector<int>{100, M, M, M, M}));
  EXPECT_EQ(d.measurementCount, 3);
  EXPECT_FLOAT_EQ(d.yMax, 1.5f);  // 1500 thousandths
  EXPECT_FLOAT_EQ(d.yMin, 0.25f);
  EXPECT_EQ(d.notes.padding.count, 2);
  EXPECT_EQ(d.notes.padding.firstLine, 2);
  EXPECT_EQ(d.notes.afterEndMarker.count, 2);
  EXPECT_EQ(d.notes.afterEndMarker.firstLine, 3);
  ASSERT_EQ(d.notes.yearGaps.size(), 1u);
  EXPECT_EQ(d.notes.yearGaps[0].firstYear, 1906);
  EXPECT_EQ(d.notes.yearGaps[0].years, 4);
  ASSERT_EQ(d.notes.unfinished.size(), 1u);
  EXPECT_EQ(d.notes.unfinished[0].line, 6);
  EXPECT_EQ(d.notes.unfinished[0].nextLine, 0);
}

TEST(Loader, DepthsAgesAndStatistics) {
  // Offsets 5 and 0: series 1's first ring has age 6, series 2's age 1.
  std::string file = "t\n" + decLine("S1", 1900, {10, 20, 30, 999}) + decLine("S2", 1898, {1, 1}) +
                     decLine("S2", 1900, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) + decLine("S2", 1910, {999}) +
                     decLine("S3", 1901, {5, 5, 5, 5, 5, 5, 5, 5, 5}) + decLine("S3", 1910, {999});
  testing::LoadedText d = load(file, {5, 0});
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.series[0].firstAge, 6);
  EXPECT_EQ(d.series[0].lastAge, 8);
  EXPECT_EQ(d.series[1].firstAge, 1);
  EXPECT_EQ(d.ageDepth[6], 3);  // series 1, 2 and 3 all have a ring of age 6
  EXPECT_EQ(d.ageDepth[9], 2);
  EXPECT_EQ(d.ageDepth[10], 1);
  EXPECT_EQ(d.yearDepth[1900], 2);
  EXPECT_EQ(d.yearDepth[1901], 3);
  EXPECT_EQ(d.minYear, 1898);
  EXPECT_EQ(d.maxYear, 1909);
  EXPECT_EQ(d.minAge, 1);
  EXPECT_EQ(d.maxAge, 12);
  EXPECT_EQ(d.maxAge3, 8);  // ages 9..12 have fewer than three rings
  EXPECT_EQ(d.maxAgeDepth, 3);
  EXPECT_EQ(d.maxYearDepth, 3);
  EXPECT_EQ(d.minLength, 3);
  EXPECT_EQ(d.maxLength, 12);
}

// Offsets belong to series positions: extra offsets are not used.
TEST(Loader, MoreOffsetsThanSeries) {
  testing::LoadedText d = load("t\n" + decLine("ONLY", 1900, {5, 6, 999}), {3, 7, 9});
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(d.series[0].firstAge, 4);
  EXPECT_EQ(d.maxAge, 5);
}

TEST(Loader, NoSeriesGivesTheStartingStatistics) {
  RingWidthDataset d;
  finishDataset(d);
  EXPECT_EQ(d.seriesCount, 0);
  EXPECT_EQ(d.minYear, 3000);
  EXPECT_EQ(d.maxYear, -9999);
  EXPECT_EQ(d.maxAge3, 0);
  EXPECT_FLOAT_EQ(d.yMin, 1000.0f);
}

// Catches a file from which no series loads passing for a dataset (status 0,
// a report of no series, "Call the nearest programmer" later): the run ends,
// naming the file and why.
TEST(Loader, FilesFromWhichNoSeriesLoadsAreRefused) {
  struct Row {
    const char* what;
    std::string contents;
    std::vector<std::string> lines;  // after the empty first line; NAME stands for the file's path
  };
  const std::vector<Row> rows = {
      {"empty", "", {" The ring-width file NAME is empty. Program Terminating..."}},
      {"a Ctrl-Z alone", "\x1A", {" The ring-width file NAME is empty. Program Terminating..."}},
      {"a title", "just a title\n", {" The ring-width file NAME holds no series: only a title line.", " Program Terminating..."}},
      {"a title, comments and blank lines", "t\n# one\n\n# two\n  \n",
       {" The ring-width file NAME holds no series: only a title line, 2 comment lines, 2 blank lines.",
        " Program Terminating..."}},
      {"one series cut short", "t\n" + decLine("CUT", 1900, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) + decLine("CUT", 1910, {11}),
       {" The ring-width file NAME holds no complete series: its series CUT of line 2",
        " ends before its end marker (999 or -9999). Program Terminating..."}},
      {"two series without markers", "t\n" + decLine("A", 1900, {1}) + decLine("B", 1900, {2}),
       {" The ring-width file NAME holds no complete series: none of its 2 series ends",
        " with an end marker (999 or -9999). Program Terminating..."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string path = dir.write("data.rwl", row.contents).string();
    RingWidthDataset d;
    const FatalStop stop = testing::stopOf([&] { loadDataset(path, {}, AnalysisVariable::Raw, nullptr, d); });
    std::vector<std::string> expected = {""};
    for (std::string line : row.lines) {
      if (const std::size_t at = line.find("NAME"); at != std::string::npos) line.replace(at, 4, path);
      expected.push_back(line);
    }
    EXPECT_EQ(stop.lines, expected);
    EXPECT_EQ(stop.wait, FatalStop::Wait::None);
    EXPECT_NE(stop.diagnostic.find("the ring-width file " + path + " holds no series"), std::string::npos)
        << stop.diagnostic;
  }
}

// Lines may end with CR LF; values identical to LF files.
TEST(Loader, CarriageReturnLineFeed) {
  testing::LoadedText d = load("t\r\nX       1900    12    13   999\r\n");
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{12, 13}));
}

// Catches an all-blank line being read as a radius of year 0 (which ended the
// run) or, inside a series, as ten rings of 0 that move every later decade.
// Empty and blank lines are skipped wherever they stand and counted; the
// title stays line 1 even when line 2 is blank.
TEST(Loader, BlankLinesAreSkippedWhereverTheyStand) {
  const std::string a = decLine("A", 1905, {100, 101, 102, 103, 104}) + "\n" + decLine("A", 1910, {110, 999});
  const std::string b = decLine("B", 1900, {7, 8, 999});
  for (const std::string gap : {"\n", "      \n", "\t \r\n"}) {
    SCOPED_TRACE(visibleBytes(gap));
    testing::LoadedText d = load("t\n" + gap + a + gap + gap + b + gap);
    ASSERT_EQ(d.seriesCount, 2);
    EXPECT_EQ(d.title, "t" + std::string(79, ' '));
    EXPECT_EQ(stored(d, 0), (std::vector<int>{100, 101, 102, 103, 104, 110}));
    EXPECT_EQ(d.series[0].lastYear, 1910);
    EXPECT_EQ(stored(d, 1), (std::vector<int>{7, 8}));
    EXPECT_EQ(d.notes.blankLines.count, 5);
    EXPECT_EQ(d.notes.blankLines.firstLine, 2);
  }
}

std::vector<std::string> stopLines(const std::string& contents, const std::vector<int>& offsets = {}) {
  return testing::stopOf([&] { load(contents, offsets); }).lines;
}

const std::string kIndent(13, ' ');
const std::string kViolation1 = kIndent + "This is a fatal error and indicates a dimension violation.";
const std::string kViolation2 = kIndent + "Contact your computer programmer for assisatance";

// An unreadable value field stops the run with the reader's message; the
// standard-error diagnostic names line and columns.
TEST(Loader, UnreadableValueField) {
  const FatalStop stop = testing::stopOf([] { load("t\nX       1900    12   1x3   999\n"); });
  EXPECT_EQ(stop.lines, (std::vector<std::string>{"  error reading data",
                                                  kIndent + "This should not happen. Check file format and LF"}));
  EXPECT_EQ(stop.wait, FatalStop::Wait::ReturnPause);
  EXPECT_EQ(stop.waitText, kIndent + "Hit RETURN to Terminate program : ");
  EXPECT_NE(stop.diagnostic.find("line 2"), std::string::npos) << stop.diagnostic;
  EXPECT_NE(stop.diagnostic.find("columns 19-24"), std::string::npos) << stop.diagnostic;
  // A tab inside a field is unreadable too.
  EXPECT_EQ(stopLines("t\nX       1900    12\t  13   999\n")[0], "  error reading data");
}

// After the first series, a line where a series' first line is expected and
// that has letters where its year belongs ends the run with an
// input-conversion error naming the line, the columns and the text.
TEST(Loader, UnreadableYearIsAnInputConversionError) {
  try {
    load("t\n" + decLine("X", 1900, {12, 999}) + "Y       19x0    12   999\n");
    FAIL();
  } catch (const InputConversionError& e) {
    EXPECT_NE(e.message.find("line 3"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("columns 9-12"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("\"19x0\""), std::string::npos) << e.message;
  }
}

// Catches data-bank header lines 2 and 3 being read as series, whatever the
// column of their line number; the title stays line 1 and the site code is
// kept for the notice.
TEST(Loader, DataBankHeaderLinesAreSkipped) {
  struct Row {
    std::string line1, line2, line3, site;
  };
  const std::vector<Row> rows = {
      {"CAM    1 Campito Mountain", "CAM    2 California        Bristlecone Pine", "CAM    3 Graybill, D.A.", "CAM"},
      {"CA533 1 Campito", "CA533 2 California", "CA533 3 Graybill", "CA533"},
      {"SITE01  1 x", "SITE01  2 Country", "SITE01  3 Investigator", "SITE01"},  // the number in column 9
      {"a title of my own", "cana615 02 Canada", "cana615 03 Someone", "cana615"},
      {"CAM    1 Campito", "CAM    2", "CAM    3", "CAM"},  // nothing after the numbers
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line2);
    testing::LoadedText d =
        load(row.line1 + "\n" + row.line2 + "\n" + row.line3 + "\n" + decLine("S1", 1900, {10, 20, 999}));
    ASSERT_EQ(d.seriesCount, 1);
    EXPECT_EQ(stored(d, 0), (std::vector<int>{10, 20}));
    EXPECT_EQ(d.title, row.line1 + std::string(80 - row.line1.size(), ' '));
    EXPECT_EQ(d.notes.headerSite, row.site);
  }
  EXPECT_EQ(load("t\n" + decLine("S1", 1900, {10, 999})).notes.headerSite, "");
}

// Catches lines that only resemble data-bank header lines being named as
// such, and series lines being taken for header lines. Series lines whose id
// holds a word and a number stay series; lines 2 and 3 that are not a pair of
// data-bank header lines (another number, another site, no line 3) are
// skipped as plain header lines, by their numbers; a file with nothing but
// such lines after its title holds no series and is refused.
TEST(Loader, OnlyTrueHeaderLinesAreSkipped) {
  testing::LoadedText d = load("t\n" + decLine("HDR 2", 1900, {5, 999}) + decLine("HDR 3", 1900, {6, 999}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.ids[0], "HDR 2   ");
  EXPECT_EQ(d.notes.headerSite, "");
  EXPECT_TRUE(d.notes.headerLines.empty());
  const std::string series = decLine("S1", 1900, {10, 999});
  for (const std::string& lines2and3 :
       {std::string("CAM    2 California\nCAM    4 Graybill\n"), std::string("CAM    2 California\nCAX    3 Graybill\n"),
        std::string("CAM    2a California\nCAM    3 Graybill\n"), std::string("  CAM  2 California\n  CAM  3 Graybill\n")}) {
    SCOPED_TRACE(lines2and3);
    d = load("CAM    1 Campito\n" + lines2and3 + series);
    ASSERT_EQ(d.seriesCount, 1);
    EXPECT_EQ(stored(d, 0), (std::vector<int>{10}));
    EXPECT_EQ(d.notes.headerSite, "");
    EXPECT_EQ(d.notes.headerLines, (std::vector<long>{2, 3}));
  }
  // Nor is it in one of the other formats: the message says so.
  const FatalStop stop = testing::stopOf([] { load("CAM    1 Campito\nCAM    2 California\n"); });
  ASSERT_EQ(stop.lines.size(), 5u);
  EXPECT_TRUE(stop.lines[1].starts_with(" The ring-width file ")) << stop.lines[1];
  EXPECT_TRUE(stop.lines[1].ends_with("data.rwl holds no series in the decadal layout:")) << stop.lines[1];
  EXPECT_EQ(stop.lines[2], " none of its 1 line after the title starts one (an id in columns 1-8, a year in 9-12,");
  EXPECT_EQ(stop.lines[3], " values of 6 columns from column 13), and it is no Heidelberg, compact, CSV");
  EXPECT_EQ(stop.lines[4], " or NOAA template file either. Program Terminating...");
}

// The oldest trees: a series may hold kMaxYears rings (here from the year
// -999 on, written in four columns).
TEST(Loader, SeriesLengthLimit) {
  auto series = [](int n) {
    std::string out = "t\n";
    int year = -999;
    int pos = 0;
    int count = 9;  // -999 leaves nine values in its decade (-999..-991)
    while (pos <= n) {
      std::string line = decLine("LONG", year, {});
      line.pop_back();
      for (int f = 0; f < count && pos <= n; ++f, ++pos) {
        char cell[16];
        std::snprintf(cell, sizeof cell, "%6d", pos == n ? 999 : 50);
        line += cell;
      }
      out += line + "\n";
      year += count;
      count = 10;
    }
    return out;
  };
  testing::LoadedText d = load(series(kMaxYears));
  EXPECT_EQ(d.series[0].length, kMaxYears);
  EXPECT_EQ(d.maxYear, kMaxYears - 1000);
  EXPECT_EQ(d.maxAge, kMaxYears);
  EXPECT_EQ(d.ageDepth[kMaxYears], 1);
  EXPECT_EQ(stopLines(series(kMaxYears + 1)),
            (std::vector<std::string>{kIndent + "The length of radius       1 := [   10001 ] exceeds",
                                      kIndent + "the maximum allowed.   10000 Program Terminating...", kViolation1,
                                      kViolation2}));
}

// Catches blank lines inside a series becoming rings: 214,748,364 of them
// (ten zeros each once made more values than an int counts) are skipped and
// counted in a long, and the series' years come from its lines: 1900 (a line
// without values) and 2000 leave 1900-1999 as missing rings. The lines come
// from a line source instead of a 215 MB file.
TEST(HugeFile, BlankLinesInsideASeries) {
  constexpr long long kBlankLines = 214748364;
  const std::vector<std::string> head = {"title", "MANY    1900"};
  const std::vector<std::string> tail = {"MANY    2000    12   999", "NEXT    1900   100   999"};
  long long given = 0;  // lines delivered so far
  TextLines file("many.rwl", [&](std::string& line) {
    const long long n = given++;
    if (n < 2) {
      line = head[static_cast<std::size_t>(n)];
    } else if (n < 2 + kBlankLines) {
      line.clear();
    } else if (n < 4 + kBlankLines) {
      line = tail[static_cast<std::size_t>(n - 2 - kBlankLines)];
    } else {
      return false;
    }
    return true;
  });
  RingWidthDataset d;
  const ReadNotes notes = loadDataset(file, {}, AnalysisVariable::Raw, nullptr, d).notes;
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.series[0].length, 101);
  EXPECT_EQ(d.value(0, 101), 12);
  EXPECT_EQ(d.measurementCount, 2);
  EXPECT_EQ(notes.blankLines.count, kBlankLines);
  EXPECT_EQ(notes.blankLines.firstLine, 3);
  ASSERT_EQ(notes.yearGaps.size(), 1u);
  EXPECT_EQ(notes.yearGaps[0].lineAfter, 3 + kBlankLines);
  EXPECT_EQ(notes.yearGaps[0].years, 100);
}

TEST(Loader, SeriesCountLimit) {
  std::string many = "t\n";
  for (int i = 0; i < kMaxSeries; ++i) many += "S       1990     1   999\n";
  testing::LoadedText d = load(many);
  EXPECT_EQ(d.seriesCount, kMaxSeries);
  // Blank lines after the last series are no 22001st series.
  EXPECT_EQ(load(many + "\n   \n").seriesCount, kMaxSeries);
  // An incomplete 22001st series is delivered too and counts.
  EXPECT_EQ(stopLines(many + "S       1990     1\n"),
            (std::vector<std::string>{kIndent + "The number of radii   22001 exceeds",
                                      kIndent + "the maximum allowed.   22000 Program Terminating...", kViolation1,
                                      kViolation2}));
}

TEST(Loader, TotalValueLimit) {
  // 2200 series of 2100 values are exactly 4620000 values; one value more stops.
  std::string block;
  {
    std::string line;
    for (int year = 1; year <= 2100;) {
      int count = year == 1 ? 9 : 10;
      line = decLine("T", year == 1 ? 1 : year, {});
      line.pop_back();
      for (int f = 0; f < count && year <= 2100; ++f, ++year) line += "    80";
      if (year > 2100) line += "   999";
      block += line + "\n";
    }
  }
  std::string file = "t\n";
  file.reserve(block.size() * 2201);
  for (int i = 0; i < 2200; ++i) file += block;
  testing::LoadedText d = load(file);
  EXPECT_EQ(d.measurementCount, kMaxValues);
  EXPECT_EQ(stopLines(file + "X       2000     1   999\n"),
            (std::vector<std::string>{kIndent + "The total number of measurements    4620001 exceeds",
                                      kIndent + "the maximum allowed.    4620000 Program Terminating...", kViolation1,
                                      kViolation2}));
}

// Cambial ages index the age-depth array: series reaching outside ages
// 1..kMaxYears are refused by number and id instead of being written outside
// the array. Calendar years have no such bound: the year depth covers the span.
TEST(Loader, SeriesOutsideTheAgeRangeAreRefused) {
  testing::LoadedText d = load("t\nLATE    2099     1\nLATE    2100     2     3   999\nZERO       0     4   999\n");
  EXPECT_EQ(d.minYear, 0);
  EXPECT_EQ(d.maxYear, 2101);
  EXPECT_EQ(d.yearDepth[2101], 1);
  EXPECT_EQ(d.yearDepth[0], 1);
  EXPECT_EQ(d.yearDepth[2102], 0);
  EXPECT_EQ(stopLines("t\nOLD     1900     1     2   999\n", {kMaxYears - 1}),
            (std::vector<std::string>{kIndent + "The radius       1 [OLD     ] reaches the cambial age  10001,",
                                      kIndent + "beyond the maximum age of 10000. Program Terminating...",
                                      kViolation1, kViolation2}));
  EXPECT_EQ(stopLines("t\nNEG     1900     1   999\n", {-3})[0],
            kIndent + "The radius       1 [NEG     ] has the negative pith offset     -3.");
  // An id holding control bytes (a binary file) is shown with them written out.
  EXPECT_EQ(stopLines("t\n\x1b[2J\a   1900     1   999\n", {-3})[0],
            kIndent + "The radius       1 [\\x1B[2J\\x07   ] has the negative pith offset     -3.");
  EXPECT_EQ(load("t\nOK      1900     1   999\n", {kMaxYears - 1}).maxAge, kMaxYears);
  // An offset near the largest int (a wide field of the user's format) must
  // not wrap the last age round to a negative number that passes the check
  // and then counts rings outside the age depths.
  EXPECT_EQ(stopLines("t\nHUGE    1900     1     2   999\n", {std::numeric_limits<int>::max()})[0],
            kIndent + "The radius       1 [HUGE    ] reaches the cambial age*******,");
}

}  // namespace
}  // namespace tamber
