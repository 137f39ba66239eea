// Every line's year places its values, and an end marker ends a series only
// as its last value: the reader against the cases real data-bank files hold
// (../shared/realdata: brit042, fl022e, germ11, wa048, az030, ca535), each a
// few lines in their form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/loader.h"
#include "ground/program_exit.h"
#include "support/fatal_stop.h"
#include "support/load_text.h"
#include "support/transcript.h"

namespace tamber {
namespace {

constexpr int M = kMissingRing;

testing::LoadedText load(const std::string& contents) { return testing::loadWithReport(contents); }

std::vector<int> stored(const RingWidthDataset& d, int i) { return testing::storedValues(d, i); }

// One line: id (8 columns), year (4), then 6-column fields.
std::string line(const std::string& id, int year, const std::vector<std::string>& fields) {
  char head[16];
  std::snprintf(head, sizeof head, "%-8s%4d", id.c_str(), year);
  std::string out = head;
  for (const std::string& f : fields) out += std::string(6 - std::min<std::size_t>(f.size(), 6), ' ') + f;
  return out;
}

// The lines of a file, each ended by a line feed.
std::string file(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::vector<std::string> tenFrom(int first) {
  std::vector<std::string> out;
  for (int v = first; v < first + 10; ++v) out.push_back(std::to_string(v));
  return out;
}

// Catches the values of a line placed by counting instead of by the line's
// year: a decade line left out, a short line inside a series, a line that
// goes on in the middle of a decade. The years without a value are missing
// rings, in place; the line numbers of each gap are noted.
TEST(LineYears, PlaceTheValues) {
  struct Row {
    const char* what;
    std::vector<std::string> lines;  // after the title
    std::vector<int> values;         // the first series
    int lastYear;
    std::vector<int> gapYears;  // first year and count of each gap
  };
  const std::vector<Row> rows = {
      {"a decade line left out",
       {line("A", 1800, tenFrom(10)), line("A", 1820, {"30", "999"})},
       {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, M, M, M, M, M, M, M, M, M, M, 30},
       1820,
       {1810, 10}},
      {"a short line inside",
       {line("A", 1800, {"1", "2", "3"}), line("A", 1810, {"4", "999"})},
       {1, 2, 3, M, M, M, M, M, M, M, 4},
       1810,
       {1803, 7}},
      {"a line going on inside its decade",
       {line("A", 1800, {"1", "2", "3"}), line("A", 1803, {"4", "5", "6", "7", "8", "9", "10"}),
        line("A", 1810, {"11", "999"})},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       1810,
       {}},
      {"a first line short of its decade", {line("A", 1805, {"1"}), line("A", 1810, {"2", "999"})}, {1, M, M, M, M, 2}, 1810, {1806, 4}},
      {"NaN in a value field", {line("A", 1800, {"1", "NaN", "nan", "4", "999"})}, {1, M, M, 4}, 1803, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> all = {"t"};
    all.insert(all.end(), row.lines.begin(), row.lines.end());
    testing::LoadedText d = load(file(all));
    ASSERT_EQ(d.seriesCount, 1);
    EXPECT_EQ(stored(d, 0), row.values);
    EXPECT_EQ(d.series[0].lastYear, row.lastYear);
    std::vector<int> gaps;
    for (const YearGap& g : d.notes.yearGaps) gaps.insert(gaps.end(), {g.firstYear, g.years});
    EXPECT_EQ(gaps, row.gapYears);
  }
  const testing::LoadedText d = load(testing::lines({"t", line("A", 1800, tenFrom(10)), line("A", 1820, {"30", "999"})}));
  ASSERT_EQ(d.notes.yearGaps.size(), 1u);
  EXPECT_EQ(d.notes.yearGaps[0].id, "A       ");
  EXPECT_EQ(d.notes.yearGaps[0].lineBefore, 2);
  EXPECT_EQ(d.notes.yearGaps[0].lineAfter, 3);
  EXPECT_EQ(d.measurementCount, 11);  // the gap counts for nothing
  const testing::LoadedText nan = load(testing::lines({"t", line("A", 1800, {"1", "NaN", "-999", "999"})}));
  EXPECT_EQ(nan.notes.missingCount, 2);
  EXPECT_EQ(nan.notes.nanCount, 1);
  EXPECT_EQ(nan.notes.firstMissingYear, 1801);
}

// Catches a line that repeats or goes back over years already read being
// read on (its values laid over later years): the run ends naming the line,
// its year and the year the series goes on in; nothing is loaded.
TEST(LineYears, GoingBackIsRefused) {
  const std::string first = line("Q", 1690, tenFrom(10));
  for (const std::string& back : {line("Q", 1690, tenFrom(20)), line("Q", 1680, tenFrom(20)),
                                  line("Q", 1695, {"1", "999"})}) {
    SCOPED_TRACE(back);
    const FatalStop stop = testing::stopOf([&] { load(testing::lines({"t", first, back, line("Q", 1700, {"999"})})); });
    ASSERT_EQ(stop.lines.size(), 3u);
    EXPECT_TRUE(stop.lines[1].starts_with(" Line 3 of the ring-width file ")) << stop.lines[1];
    EXPECT_TRUE(stop.lines[1].ends_with(" gives the year " + back.substr(8, 4) +
                                        " where the series Q of line 2 goes on in 1700:"))
        << stop.lines[1];
    EXPECT_EQ(stop.lines[2], " it goes back over years already read. Correct the file. Program Terminating...");
    EXPECT_EQ(stop.wait, FatalStop::Wait::None);
  }
}

// Catches 999 taken for the end marker wherever it stands: in a series
// measured in thousandths it is a ring of 0.999 mm (fl022e), followed by more
// values in a series in hundredths it is a gap (germ11), and only the last
// value of a series, with nothing but padding after it on its line, ends it
// (az030's -8, ca535's repeated 999). Each kind is noted once with its count
// and first place.
TEST(EndMarkers, OnlyTheLastValueEndsASeries) {
  struct Row {
    const char* what;
    std::vector<std::string> lines;
    std::vector<int> values;  // the first series
    int scale;
    int seriesCount;
  };
  const std::vector<Row> rows = {
      {"999 inside thousandths",
       {line("GSF215a", 1920, {"491", "999", "867"}), line("GSF215a", 1923, {"603", "-9999"})},
       {491, 999, 867, 603},
       1000,
       1},
      {"999 ending a line that the next continues, thousandths",
       {line("GSMYS2b", 1640, {"1089", "499", "208", "348", "130", "272", "646", "680", "677", "999"}),
        line("GSMYS2b", 1650, {"712", "-9999"})},
       {1089, 499, 208, 348, 130, 272, 646, 680, 677, 999, 712},
       1000,
       1},
      {"999 followed by values, hundredths",
       {line("894121", 1810, {"168", "165", "999", "94", "97"}), line("894121", 1815, {"81", "999"})},
       {168, 165, M, 94, 97, 81},
       100,
       1},
      {"-9999 followed by values", {line("X", 1810, {"5", "-9999", "6", "999"})}, {5, M, 6}, 100, 1},
      {"a negative filler after the marker",
       {line("134201", 1940, {"56", "188", "999", "-8"}), line("134203", 1693, {"117", "999"})},
       {56, 188},
       100,
       2},
      {"repeated markers",
       {line("MWK521", 1830, {"17", "999", "999", "999", "999"}), line("MWK522", 1830, {"30", "999"})},
       {17},
       100,
       2},
      {"a marker at the end of a line the next does not continue",
       {line("kok2b", 1700, {"1", "-9999"}), line("kok2b", 1706, {"100", "999"})},
       {1},
       1000,
       2},
      {"a marker ending a line short of its decade, the id going on in the next year",
       {line("X", 1900, {"1", "2", "999"}), line("X", 1903, {"5", "999"})},
       {1, 2},
       100,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> all = {"t"};
    all.insert(all.end(), row.lines.begin(), row.lines.end());
    testing::LoadedText d = load(file(all));
    ASSERT_EQ(d.seriesCount, row.seriesCount);
    EXPECT_EQ(stored(d, 0), row.values);
    EXPECT_EQ(d.series[0].scale, row.scale);
  }

  const testing::LoadedText d = load(testing::lines(
      {"t", line("T1", 1920, {"491", "999", "867"}), line("T1", 1923, {"999", "-9999"}), line("H1", 1810, {"1", "999", "2", "999"}),
       line("H2", 1810, {"999", "3", "999", "-8", "999", "-999"})}));
  EXPECT_EQ(d.notes.ringsOf999.count, 2);
  EXPECT_EQ(d.notes.ringsOf999.firstId, "T1      ");
  EXPECT_EQ(d.notes.ringsOf999.firstLine, 2);
  EXPECT_EQ(d.notes.ringsOf999.firstYear, 1921);
  EXPECT_EQ(d.notes.gapsOf999.count, 2);
  EXPECT_EQ(d.notes.gapsOf999.firstLine, 4);
  EXPECT_EQ(d.notes.gapsOf999.firstYear, 1811);
  EXPECT_EQ(stored(d, 2), (std::vector<int>{M, 3}));
  EXPECT_EQ(d.notes.padding.count, 3);  // -8 999 -999 after H2's end marker
  EXPECT_EQ(d.notes.padding.firstLine, 5);
}

// Negative fillers past the end of a first line's decade are padding
// (az030), not values running past it; a line ended by them is continued by
// the next decade. A field past the decade that is no number (a tab, a
// note) ends the line, as it always did.
TEST(EndMarkers, NegativeFillersPastTheDecadeArePadding) {
  testing::LoadedText d = load(testing::lines({"t", line("134203", 1693, {"117", "145", "149", "80", "141", "152", "183", "-8", "-8", "-8"}),
                                            line("134203", 1700, {"46", "999"})}));
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{117, 145, 149, 80, 141, 152, 183, 46}));
  EXPECT_EQ(d.notes.padding.count, 3);
  EXPECT_EQ(d.notes.padding.firstLine, 2);
  EXPECT_TRUE(d.notes.longFirstLines.empty());
  EXPECT_EQ(d.notes.missingCount, 0);
}

// Catches a comment line that does not start with # ending the run with an
// input-conversion error: a line holding # that cannot start or continue a
// series is a comment, between series and inside one. Another unreadable
// line still ends the run.
TEST(Comments, LinesHoldingHash) {
  testing::LoadedText d = load(testing::lines({"t", line("A05LD718", 1900, {"10", "999"}),
                                            "A05LD718#### deTrend=none  ",
                                            line("B", 1900, tenFrom(20)), "  # measured again", line("B", 1910, {"30", "999"})}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(stored(d, 1).size(), 11u);
  EXPECT_EQ(d.notes.commentCount, 2);
  EXPECT_EQ(d.notes.commentsNotStartingWithHash, 2);
  EXPECT_EQ(d.notes.firstCommentLine, 3);
  EXPECT_THROW(load(testing::lines({"t", line("A", 1900, {"10", "999"}), "A05LD718==== deTrend=none"})),
               InputConversionError);
}

// Catches a series without its end marker taking the next series' lines as
// its own: a line with another id starts the next series, and the series
// before it, which has no end marker, is named and not loaded.
TEST(EndMarkers, ASeriesWithoutItsMarkerIsNotLoaded) {
  testing::LoadedText d = load(testing::lines({"t", line("A", 1900, tenFrom(1)), line("B", 1910, {"7", "999"}),
                                            line("C", 1900, {"8", "999"})}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.ids[0], "B       ");
  EXPECT_EQ(d.series[0].firstYear, 1910);
  ASSERT_EQ(d.notes.unfinished.size(), 1u);
  EXPECT_EQ(d.notes.unfinished[0].id, "A       ");
  EXPECT_EQ(d.notes.unfinished[0].line, 2);
  EXPECT_EQ(d.notes.unfinished[0].nextLine, 3);
  EXPECT_EQ(d.notes.unfinished[0].nextId, "B       ");
}

// An 8-column id is cut to 7 columns on the lines with a year from -1000
// down (the data bank's form): the lines are still one series.
TEST(LineYears, SevenColumnIdsOfYearsBeforeMinusNineHundredNinetyNine) {
  testing::LoadedText d = load(testing::lines({"t", "ABCDEFG-1002     1     2",
                                            "ABCDEFG-1000     3     4     5     6     7     8     9    10    11    12",
                                            "ABCDEFGH-990    13   999"}));
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(d.series[0].firstYear, -1002);
}

// A DOS end-of-file mark after the last line (wa048) ends the file.
TEST(LineYears, EndOfFileMark) {
  for (const std::string& tail : {std::string("\x1A\n"), std::string("\n\x1A"), std::string("\x1A")}) {
    testing::LoadedText d = load("t\n" + line("002232", 1980, {"999"}) + "\n" + tail);
    EXPECT_EQ(d.seriesCount, 1);
  }
}

}  // namespace
}  // namespace tamber
