// The decadal reader on the layouts real archive files use beyond one title
// line and years AD: years BC, files without a title, header and comment
// lines, first lines running past their decade, ids in UTF-8, ids that come
// back, and missing rings. Each case is a few lines in the form of the real
// file it stands for (../shared/realdata holds the files).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dataset/loader.h"
#include "ground/program_exit.h"
#include "support/fatal_stop.h"
#include "support/load_text.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {


testing::LoadedText load(const std::string& contents) { return testing::loadWithReport(contents); }

constexpr int M = kMissingRing;

std::vector<int> stored(const RingWidthDataset& d, int i) { return testing::storedValues(d, i); }

// Years BC as the data bank writes them: from -1000 down in columns 8-12
// with a 7-column id (brit036), above that in columns 9-12 (neth009, with the
// year 0 between -1 and 1). Catches the minus sign taken into the id (the
// series then dated AD) and a decade of a year BC counted the wrong way
// (-138 lies in the decade -140..-131: 8 values on its first line).
TEST(ArchiveLayouts, YearsBeforeChrist) {
  testing::LoadedText d = load(testing::lines({"THORNE MOORS",
                                            "C3N2_02-3694    95    78    79    80",
                                            "C3N2_02-3690   115   131   999",
                                            "NWH011  -138    48    93    77    66   113   101   100   256",
                                            "NWH011  -130    72    51    74    39    27    35    25    41    36    38",
                                            "NWH011  -120    33   999",
                                            "CROSS     -2    11    12",
                                            "CROSS      0    13    14   999"}));
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.ids[0], "C3N2_02 ");
  EXPECT_EQ(d.series[0].firstYear, -3694);
  EXPECT_EQ(d.series[0].lastYear, -3689);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{95, 78, 79, 80, 115, 131}));
  EXPECT_EQ(d.series[1].firstYear, -138);
  EXPECT_EQ(d.series[1].length, 19);
  EXPECT_EQ(d.millimetresInYear(1, -130), 0.72f);
  EXPECT_EQ(d.millimetresInYear(1, -120), 0.33f);
  // -2, -1, 0, 1: the year 0 is an ordinary year.
  EXPECT_EQ(d.series[2].firstYear, -2);
  EXPECT_EQ(stored(d, 2), (std::vector<int>{11, 12, 13, 14}));
  EXPECT_EQ(d.minYear, -3694);
  EXPECT_EQ(d.maxYear, 1);
  EXPECT_EQ(d.yearDepth[-3694], 1);
  EXPECT_EQ(d.yearDepth[0], 1);
  EXPECT_EQ(d.yearDepth[-2000], 0);

  // Years from 3000 on lie beyond the start value of minYear: the first
  // series replaces it.
  d = load("t\nLATE    5000    12   999\n");
  EXPECT_EQ(d.minYear, 5000);
  EXPECT_EQ(d.maxYear, 5000);
}

// "ABCDEFG-1850" is an 8-column id ending in a minus sign and the year 1850,
// or a 7-column id and the year -1850: the next line's year tells (1860 or
// -1840); a series without a next line follows the data bank's rule (BC).
TEST(ArchiveLayouts, MinusSignInColumnEight) {
  testing::LoadedText d = load(testing::lines({"t",
                                            "ABCDEFG-1850     1     2     3     4     5     6     7     8     9    10",
                                            "ABCDEFG-1860    11   999",
                                            "ABCDEFG-1850     1     2     3     4     5     6     7     8     9    10",
                                            "ABCDEFG-1840    11   999",
                                            "ABCDEFG-1850    12   999"}));
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.ids[0], "ABCDEFG-");
  EXPECT_EQ(d.series[0].firstYear, 1850);
  EXPECT_EQ(d.ids[1], "ABCDEFG ");
  EXPECT_EQ(d.series[1].firstYear, -1850);
  EXPECT_EQ(d.series[2].firstYear, -1850);

  // A line that ends its series is continued by no line: two series of years
  // BC, as Tamber writes them, stay BC although the years of the second would
  // follow the first read AD (a fuzz finding: written back and read again,
  // the first series came back as ABCDEFG- in 1850).
  d = load(testing::lines({"t", "ABCDEFG-1850     1     2    72   999", "ABCDEFG-1860    11   999"}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.ids[0], "ABCDEFG ");
  EXPECT_EQ(d.series[0].firstYear, -1850);
  EXPECT_EQ(d.series[1].firstYear, -1860);
}

// Files without a title line (wwr, nj001, Maris): line 1 is data when the
// next line continues its series, or when it holds a whole series and the
// next line starts another. Catches the first line's values lost as a title.
// A title that only resembles a first line stays the title.
TEST(ArchiveLayouts, FileWithoutTitleLine) {
  struct Row {
    const char* what;
    std::string contents;
    bool noTitle;
    std::vector<int> first;  // the first series' values
  };
  const std::vector<Row> rows = {
      {"continued", testing::lines({"WWRC501 1000  3666  2131", "WWRC501 1010  1934 -9999"}), true,
       {3666, 2131, M, M, M, M, M, M, M, M, 1934}},
      {"one-value first line", testing::lines({"HF 1E   1729   138", "HF 1E   1730    89   999"}), true, {138, 89}},
      {"id glued to the year", testing::lines({"RCUV15811311   123   141", "RCUV15811320    90   999"}), true,
       {123, 141, M, M, M, M, M, M, M, 90}},
      {"a whole series", testing::lines({"ONE     1900    12   999", "TWO     1900    13   999"}), true, {12}},
      {"another id next", testing::lines({"SITE    1990    12    13", "TREE1   1900    13   999"}), false, {13}},
      {"not the next decade", testing::lines({"SITE    1990    12    13", "SITE    1990    13   999"}), false, {13}},
      {"prose", testing::lines({"BIGELOW POND, CONNECTICUT", "BP1S    1698    74   999"}), false, {74}},
      // A # line is never data, even one that reads as a whole series (a
      // fuzz finding: written back, such a series came back as a comment).
      {"a # line", testing::lines({"# BLACKF0          1910   200   999", "B       1902    31   999"}), false, {31}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::LoadedText d = load(row.contents);
    EXPECT_EQ(d.notes.noTitle, row.noTitle);
    ASSERT_GE(d.seriesCount, 1);
    std::vector<int> first = stored(d, 0);
    first.resize(std::min(first.size(), row.first.size()));
    EXPECT_EQ(first, row.first);
    if (row.noTitle) {
      EXPECT_EQ(d.title, std::string(80, ' '));
    }
  }
}

// Comment lines (# in column 1) are skipped wherever they stand: in the
// header, between series and inside a series (cana176, ga003); line 1 is the
// title even when it starts with # (ar018). Header lines of a database export
// (BONall) and an older data-bank form (brit4) are skipped by number; the
// data bank's own three lines keep their notice by site.
TEST(ArchiveLayouts, HeaderAndCommentLines) {
  testing::LoadedText d = load(testing::lines({"# BLACKFORK MOUNTAIN, ARKANSAS  WHITE OAK RING WIDTHS (.01MM)",
                                            "# U OF ARKANSAS",
                                            "BFM04A  1775    90   168",
                                            "# a note inside a series",
                                            "BFM04A  1780    78   999",
                                            "# between series",
                                            "BFM04B  1780    12   999"}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.title.substr(0, 12), "# BLACKFORK ");
  EXPECT_EQ(stored(d, 0), (std::vector<int>{90, 168, M, M, M, 78}));
  EXPECT_EQ(d.notes.commentCount, 3);
  EXPECT_EQ(d.notes.firstCommentLine, 2);

  d = load(testing::lines({"ebe96c64   Unnamed object                                      UNKN",
                           "ebe96c64   Unknown      Plantae                                      1879 2016",
                           "ebe96c64   KH                                                             20160126",
                           "BON411a 1879  2420   999"}));
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(d.notes.headerLines, (std::vector<long>{2, 3}));
  EXPECT_EQ(d.notes.headerSite, "");

  d = load(testing::lines({"Q 3QR0AA OAKLEY                                  0479AA01",
                           "Q 3QR0AA              ENGLISH OAK       0070M 05148-00107      1847 1978",
                           "Q 3QR0AA JONATHAN R. PILCHER                                   15SEP1978",
                           "# comment", "Q3403   1860   117   999"}));
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(d.notes.headerLines, (std::vector<long>{2, 3}));
  EXPECT_EQ(d.notes.commentCount, 1);

  d = load(testing::lines({"KOK    1 Kok-Kiya", "KOK    2 Kyrgyzstan   Shrenk's spruce", "KOK    3 O. Solomina",
                           "kok1a   1672   109   999"}));
  EXPECT_EQ(d.notes.headerSite, "KOK");
  EXPECT_TRUE(d.notes.headerLines.empty());
}

// A line with an id and a year is a series' first line when its first value
// reads, or when the next line continues it: an unreadable field in it ends
// the run with the reader's message, as it does inside the data, instead of
// the line being skipped as a header and its values lost.
TEST(ArchiveLayouts, BrokenFirstLineIsNoHeader) {
  for (const std::string& first : {std::string("X       1900    12   1x3"), std::string("X       1900  1,2    13")}) {
    SCOPED_TRACE(first);
    const FatalStop stop = testing::stopOf([&] { load("t\n" + first + "\nX       1910    14   999\n"); });
    ASSERT_FALSE(stop.lines.empty());
    EXPECT_EQ(stop.lines[0], "  error reading data");
    EXPECT_NE(stop.diagnostic.find("line 2"), std::string::npos) << stop.diagnostic;
  }
  // A table's heading line (a NOAA template) is no decadal series: the file
  // is read as the template it is, its -999 as missing rings.
  const testing::LoadedText d =
      load("# Schweingruber - Plockton\nage_CE\t390011_raw\t390012_raw\n1879 \tNaN\t-999\n1880\tNaN\t-999\n");
  EXPECT_EQ(d.format, RingFormat::NoaaTemplate);
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.series[0].length, 0);
  EXPECT_EQ(stored(d, 1), (std::vector<int>{M, M}));
}

// A first line holding more values than its decade has room for is read as
// consecutive years when the next line's year follows them, ends its series
// at a marker past the decade, and is refused when the next line's year does
// not follow (which value belongs to which year cannot be told).
TEST(ArchiveLayouts, FirstLineRunningPastItsDecade) {
  testing::LoadedText d = load(testing::lines({"t", "LONG    1205     1     2     3     4     5     6",
                                            "LONG    1211     7   999"}));
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(d.series[0].lastYear, 1211);
  ASSERT_EQ(d.notes.longFirstLines.size(), 1u);
  EXPECT_EQ(d.notes.longFirstLines[0].line, 2);
  EXPECT_EQ(d.notes.longFirstLines[0].values, 6);
  EXPECT_EQ(d.notes.longFirstLines[0].room, 5);

  // The marker past the decade ends the series (it was not read at all, and
  // the next series was appended to this one).
  d = load(testing::lines({"t", "SHORT   1205     1     2     3     4     5   999", "NEXT    1900     9   999"}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(stored(d, 1), (std::vector<int>{9}));

  const FatalStop stop = testing::stopOf(
      [] { load(testing::lines({"t", "LONG    1205     1     2     3     4     5     6", "LONG    1210     7   999"})); });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_NE(stop.lines[1].find(" holds 6 values from 1205, past the end of its decade (room for 5),"),
            std::string::npos)
      << stop.lines[1];
  EXPECT_EQ(stop.lines[2],
            " and line 3 gives the year 1210 where 1211 would follow them: the years of the values cannot be told.");
  // Tabs after a short first line are not values (as they never were).
  d = load("t\nGCS-07W 1829   519\t\t\t\t  \nGCS-07W 1830   471   999\n");
  EXPECT_EQ(stored(d, 0), (std::vector<int>{519, 471}));
  EXPECT_TRUE(d.notes.longFirstLines.empty());
}

// A letter in UTF-8 is one column of the id, so the year and the values stay
// in their columns; the id keeps its bytes.
TEST(ArchiveLayouts, Utf8Ids) {
  testing::LoadedText d = load(testing::lines({"t", "Kø1a    1900    12    13", "Kø1a    1910    14   999",
                                            "Müllerß 1900    15   999"}));
  ASSERT_EQ(d.seriesCount, 2);
  EXPECT_EQ(d.ids[0], "Kø1a    ");
  EXPECT_EQ(stored(d, 0), (std::vector<int>{12, 13, M, M, M, M, M, M, M, M, 14}));
  EXPECT_EQ(d.ids[1], "Müllerß ");
  EXPECT_EQ(stored(d, 1), (std::vector<int>{15}));
}

// An id that comes back after its series ended (a stop marker in mid-series,
// kyrg014's kok2b, or the same id twice) is noted with both lines; the pieces
// stay separate series, with no ring invented between them.
TEST(ArchiveLayouts, IdsThatComeBack) {
  testing::LoadedText d = load(testing::lines({"t", "kok2b   1698     1     2", "kok2b   1700 -9999",
                                            "kok2b   1706   100    60    70   120", "kok2b   1710   999",
                                            "other   1700     5   999"}));
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.series[1].firstYear, 1706);
  ASSERT_EQ(d.notes.returningIds.size(), 1u);
  EXPECT_EQ(d.notes.returningIds[0].id, "kok2b   ");
  EXPECT_EQ(d.notes.returningIds[0].endLine, 3);
  EXPECT_EQ(d.notes.returningIds[0].backLine, 4);
}

// -999 and every other negative value but the end marker are missing rings:
// they keep their place (the later rings keep their years and ages) and count
// for nothing: no sample depth, no measurement, no value in the range.
TEST(ArchiveLayouts, MissingRingsCountForNothing) {
  testing::LoadedText d = load(testing::lines({"t", "GAP     1900    50  -999    30    -1    20   999",
                                            "FULL    1900    40    40    40    40    40   999"}));
  EXPECT_EQ(d.series[0].length, 5);
  EXPECT_EQ(d.series[0].lastYear, 1904);
  EXPECT_FALSE(d.measured(0, 2));
  EXPECT_FALSE(d.measured(0, 4));
  EXPECT_EQ(d.millimetresInYear(0, 1904), 0.2f);
  EXPECT_EQ(d.measurementCount, 8);
  EXPECT_EQ(d.yearDepth[1901], 1);
  EXPECT_EQ(d.yearDepth[1902], 2);
  EXPECT_EQ(d.ageDepth[2], 1);
  EXPECT_EQ(d.yMin, 0.2f);
  EXPECT_EQ(d.notes.missingCount, 2);
  EXPECT_EQ(d.notes.firstMissingSeries, 1);
  EXPECT_EQ(d.notes.firstMissingYear, 1901);
}

}  // namespace
}  // namespace tamber
