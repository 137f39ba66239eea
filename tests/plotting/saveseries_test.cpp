// The series files: the decadal layout line by line, the column table with
// its sample depth and wrapping, a decadal file read back, and the SAVE Data
// Options menu.
#include "plotting/saveseries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>

#include "ground/fortran_format.h"
#include "support/dataset_builder.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::lines;
using testing::ramp;
using testing::ScratchDir;
using testing::SeriesInput;

// Values 0.01, 0.02, ... mm: the units 1, 2, ... in hundredths.
std::vector<float> hundredths(int count) {
  std::vector<float> out;
  for (int k = 1; k <= count; ++k) out.push_back(static_cast<float>(k) / 100.0f);
  return out;
}

std::string decadal(std::span<const float> values, int start, int marker = 999) {
  std::ostringstream out;
  writedec(values, start, marker, "T1", out);
  return out.str();
}

// Catches a wrong number of fields on the first line, a missing or doubled
// marker line, and continuation lines that do not start at their decade.
TEST(Writedec, DecadeLinesAndMarker) {
  struct Case {
    int start;
    int count;
    std::string expected;
  };
  const Case cases[] = {
      {1923, 15,
       lines({"T1      1923     1     2     3     4     5     6     7",
              "T1      1930     8     9    10    11    12    13    14    15   999"})},
      {1997, 5, lines({"T1      1997     1     2     3", "T1      2000     4     5   999"})},
      {1990, 9, lines({"T1      1990     1     2     3     4     5     6     7     8     9   999"})},
      {1991, 9,
       lines({"T1      1991     1     2     3     4     5     6     7     8     9", "T1      2000   999"})},
      {1950, 0, lines({"T1      1950   999"})},
      {1993, 15,
       lines({"T1      1993     1     2     3     4     5     6     7",
              "T1      2000     8     9    10    11    12    13    14    15   999"})},
      // Age alignment with pith offset 0: ages 1 to 9, then the line of age 10.
      {1, 12,
       lines({"T1         1     1     2     3     4     5     6     7     8     9",
              "T1        10    10    11    12   999"})},
      {1929, 1, lines({"T1      1929     1", "T1      1930   999"})},
  };
  for (const Case& c : cases) {
    std::vector<float> values = hundredths(c.count);
    EXPECT_EQ(decadal(values, c.start), c.expected) << "start " << c.start << ", " << c.count << " values";
  }
}

// Catches a stored value written as an end marker (the reader would end the
// series there) and values that do not come back as the stored integers.
TEST(Writedec, UnitsAreTheStoredIntegers) {
  RingWidthDataset d = buildDataset({{"A", 1901, 0, 100, {29, 999, 1, 0, 12345}},
                                     {"B", 1901, 0, 1000, {999, 1000, 4567, -9999, 999999}}});
  std::ostringstream out;
  writeDecadeFile(d, SeriesAlignment::CalendarYear, out);
  EXPECT_EQ(out.str(), lines({"A       1901    29   998     1     0 12345   999",
                              "B       1901   998  1000  4567 -9998999999 -9999"}));
}

// Years from -1000 down take columns 8-12 with the id cut to 7 columns, as
// the data bank writes them (the first line of -1003 and the line of -1000),
// years above in columns 9-12 with the whole id; a missing ring is -999
// whatever the marker. Catches "****" in place of a year BC.
TEST(Writedec, YearsBeforeChristAndMissingRings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values = {0.95f, nan, 0.79f};
  for (int k = 0; k < 10; ++k) values.push_back(0.5f);
  values.push_back(nan);
  std::ostringstream out;
  writedec(values, -1003, 999, "C3N2_02X", out);
  EXPECT_EQ(out.str(), lines({"C3N2_02-1003    95  -999    79",
                              "C3N2_02-1000    50    50    50    50    50    50    50    50    50    50",
                              "C3N2_02X-990  -999   999"}));
  out.str("");
  writedec(values, -1003, -9999, "C3N2_02X", out);
  EXPECT_NE(out.str().find("C3N2_02-1003   950  -999   790\n"), std::string::npos) << out.str();
}

// A reader of the decadal layout written for this test: title line first,
// then series ended by 999 or -9999.
struct ReadSeries {
  std::string id;
  int start = 0;
  int marker = 0;
  std::vector<int> values;
};

std::vector<ReadSeries> readDecadal(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // title
  std::vector<ReadSeries> out;
  while (std::getline(in, line)) {
    ReadSeries s;
    s.id = line.substr(0, 8);
    s.start = std::atoi(line.substr(8, 4).c_str());
    int onLine = 10 - s.start % 10;
    for (;;) {
      bool ended = false;
      for (int j = 0; j < onLine; ++j) {
        std::string field = 12 + 6 * j < static_cast<int>(line.size()) ? line.substr(12 + 6 * j, 6) : "";
        int v = std::atoi(field.c_str());
        if (v == 999 || v == -9999) {
          s.marker = v;
          ended = true;
          break;
        }
        s.values.push_back(v);
      }
      if (ended || !std::getline(in, line)) break;
      onLine = 10;
    }
    out.push_back(s);
  }
  return out;
}

// Catches any value, start or id that does not survive a write and a read,
// with a title line put in front as the reader expects.
TEST(Writedec, ReadsBackWithTitleLine) {
  const std::vector<SeriesInput> inputs = {
      {"OAK01", 1923, 3, 100, {29, 31, 999, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
      {"OAK02", 1990, 0, 1000, ramp(9, 500, 37)},
      {"OAK03", 1991, 12, 100, ramp(9, 10)},
      {"PINE  7", 1700, 0, 1000, ramp(243, 1200, -3)},
      {"EMPTY", 1850, 0, 100, {}},
  };
  RingWidthDataset d = buildDataset(inputs);
  for (SeriesAlignment alignment : {SeriesAlignment::CalendarYear, SeriesAlignment::CambialAge}) {
    std::ostringstream out;
    out << "A title line\n";
    writeDecadeFile(d, alignment, out);
    std::vector<ReadSeries> back = readDecadal(out.str());
    ASSERT_EQ(back.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const SeriesRecord& r = d.series[i];
      EXPECT_EQ(back[i].id, d.ids[i]);
      EXPECT_EQ(back[i].start, alignment == SeriesAlignment::CalendarYear ? r.firstYear : r.firstAge);
      EXPECT_EQ(back[i].marker, r.scale == 100 ? 999 : -9999);
      std::vector<int> expected = inputs[i].values;
      for (int& v : expected) v = v == 999 ? 998 : v;
      EXPECT_EQ(back[i].values, expected) << "series " << i;
    }
  }
}

std::string fieldsOf(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) out += " " + fmtF(v, 8, 3);
  return out;
}

// Catches a wrong row range, depth, column order, a value taken from the
// wrong position, and rings outside a series not written as 0.000.
TEST(ColumnFile, ThreeSeriesByAge) {
  RingWidthDataset d = buildDataset({{"A", 1800, 0, 100, ramp(250, 100)},
                                     {"B", 1850, 39, 1000, ramp(81, 2000)},
                                     {"C", 1900, 0, 100, ramp(100, 5)}});
  std::ostringstream out;
  writeColumnFile(d, SeriesAlignment::CambialAge, out);
  std::vector<std::string> rows;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 251u);
  EXPECT_EQ(rows[0], " AGE         N    A        B        C       ");
  EXPECT_EQ(rows[1], "    1         2" + fieldsOf({1.0, 0.0, 0.05}));
  EXPECT_EQ(rows[39], "   39         2" + fieldsOf({1.38, 0.0, 0.43}));
  EXPECT_EQ(rows[40], "   40         3" + fieldsOf({1.39, 2.0, 0.44}));
  EXPECT_EQ(rows[120], "  120         2" + fieldsOf({2.19, 2.08, 0.0}));
  EXPECT_EQ(rows[121], "  121         1" + fieldsOf({2.2, 0.0, 0.0}));
  EXPECT_EQ(rows[250], "  250         1" + fieldsOf({3.49, 0.0, 0.0}));
}

TEST(ColumnFile, ByYearUsesYearDepth) {
  RingWidthDataset d = buildDataset({{"A", 1801, 5, 100, {10, 20}}, {"B", 1802, 0, 100, {30, 40}}});
  std::ostringstream out;
  writeColumnFile(d, SeriesAlignment::CalendarYear, out);
  EXPECT_EQ(out.str(), lines({" YEAR        N    A        B       ",
                              " 1801         1" + fieldsOf({0.1, 0.0}),
                              " 1802         2" + fieldsOf({0.2, 0.3}),
                              " 1803         1" + fieldsOf({0.0, 0.4})}));
}

// Years BC widen the year field of every row (and the header with it) when
// one needs five columns; a missing ring is a blank field, which R's
// read.fwf and pandas' read_fwf read as missing; a year without a ring
// stays 0.000.
TEST(ColumnFile, YearsBeforeChristAndMissingRings) {
  RingWidthDataset d = buildDataset({{"A", -1001, 0, 100, {10, kMissingRing, 30}}, {"B", -1000, 0, 100, {40}}});
  std::ostringstream out;
  writeColumnFile(d, SeriesAlignment::CalendarYear, out);
  EXPECT_EQ(out.str(), lines({"  YEAR        N    A        B       ",
                              " -1001         1" + fieldsOf({0.1, 0.0}),
                              " -1000         1         " + fieldsOf({0.4}),
                              "  -999         1" + fieldsOf({0.3, 0.0})}));
  // Years that fit four columns keep the layout.
  d = buildDataset({{"A", -999, 0, 100, {10}}});
  out.str("");
  writeColumnFile(d, SeriesAlignment::CalendarYear, out);
  EXPECT_EQ(out.str(), lines({" YEAR        N    A       ", " -999         1" + fieldsOf({0.1})}));
}

// Catches columns beyond 21000 lost, or continued with a prefix.
TEST(ColumnFile, WrapsAfter21000Series) {
  std::vector<SeriesInput> inputs(kColumnsPerLine + 2, SeriesInput{"S", 1900, 0, 100, {150}});
  inputs.back().id = "LAST";
  inputs.back().values = {250};
  RingWidthDataset d = buildDataset(inputs);
  std::ostringstream out;
  writeColumnFile(d, SeriesAlignment::CalendarYear, out);
  std::vector<std::string> rows;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].size(), 17u + 9u * kColumnsPerLine);
  EXPECT_EQ(rows[1], " S        LAST    ");
  EXPECT_EQ(rows[2].size(), 15u + 9u * kColumnsPerLine);
  EXPECT_EQ(rows[2].substr(0, 24), " 1900     21002    1.500");
  EXPECT_EQ(rows[3], "    1.500    2.500");
}

TEST(ColumnFile, EmptyDatasetHasHeaderOnly) {
  RingWidthDataset d;
  std::ostringstream out;
  writeColumnFile(d, SeriesAlignment::CambialAge, out);
  EXPECT_EQ(out.str(), " AGE         N   \n");
}

// The whole menu: refused answers, both layouts, return. Catches changed
// texts and pauses, and a second choice of 2 appending instead of rewriting.
TEST(SaveMenu, TranscriptAndFiles) {
  ScratchDir dir;
  RingWidthDataset d = buildDataset({{"A", 1923, 0, 100, ramp(15, 100)}, {"B", 1997, 2, 1000, ramp(5, 7)}});
  std::istringstream in("x\n\n4\n\n1\n\n2\n\n2\n\n3\n");
  std::ostringstream out;
  Console console(in, out);
  saveseries(console, ProtectedFiles{}, d, SeriesAlignment::CambialAge, dir.path());
  EXPECT_MATCHES_FIXTURE(out.str(), testing::fixturePath("plotting/save_menu.txt"));

  std::ostringstream decade, column;
  writeDecadeFile(d, SeriesAlignment::CambialAge, decade);
  writeColumnFile(d, SeriesAlignment::CambialAge, column);
  EXPECT_EQ(dir.read("AgeAligned.raw.DEC"), decade.str());
  EXPECT_EQ(dir.read("AgeAligned.raw.INC"), column.str());
  EXPECT_FALSE(dir.exists("Xdated.raw.DEC"));
  EXPECT_EQ(decade.str(), lines({"A          1   100   101   102   103   104   105   106   107   108",
                                 "A         10   109   110   111   112   113   114   999",
                                 "B          3     7     8     9    10    11 -9999"}));
}

TEST(SaveMenu, ByYearFileNames) {
  ScratchDir dir;
  RingWidthDataset d = buildDataset({{"A", 1923, 0, 100, ramp(3, 100)}});
  std::istringstream in("1\n\n2\n\n3\n");
  std::ostringstream out;
  Console console(in, out);
  saveseries(console, ProtectedFiles{}, d, SeriesAlignment::CalendarYear, dir.path());
  EXPECT_EQ(dir.read("Xdated.raw.DEC"), "A       1923   100   101   102   999\n");
  EXPECT_TRUE(dir.exists("Xdated.raw.INC"));
  EXPECT_FALSE(dir.exists("AgeAligned.raw.DEC"));
}

// Catches a file that cannot be created ending the program or the menu.
TEST(SaveMenu, UncreatableFileIsReportedAndMenuGoesOn) {
  ScratchDir dir;
  RingWidthDataset d = buildDataset({{"A", 1923, 0, 100, ramp(3, 100)}});
  std::istringstream in("1\n\n3\n");
  std::ostringstream out;
  Console console(in, out);
  saveseries(console, ProtectedFiles{}, d, SeriesAlignment::CambialAge, dir.path() / "no-such-folder");
  EXPECT_NE(out.str().find("\n             The file AgeAligned.raw.DEC cannot be created; nothing is saved.\n"
                           "\n             Hit RETURN to continue : \n"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().rfind("Enter Selection : "), out.str().size() - 18);
}


// Each layout by each alignment from one dataset, whole: a missing ring
// (-999 in the decadal layout, a blank field in the column table) and years
// from -1000 down (the decadal id cut to 7 columns, the column table's year
// field widened). Catches a layout or alignment written in place of another.
TEST(SeriesFile, EveryLayoutAndAlignment) {
  const RingWidthDataset d =
      buildDataset({{"A", -1001, 0, 100, {10, kMissingRing, 30}}, {"B", -1000, 2, 1000, {400}}});
  struct Case {
    SeriesLayout layout;
    SeriesAlignment alignment;
    std::string expected;
  };
  const Case cases[] = {
      {SeriesLayout::Decade, SeriesAlignment::CalendarYear,
       lines({"A      -1001    10", "A      -1000  -999    30   999", "B      -1000   400 -9999"})},
      {SeriesLayout::Decade, SeriesAlignment::CambialAge,
       lines({"A          1    10  -999    30   999", "B          3   400 -9999"})},
      {SeriesLayout::Column, SeriesAlignment::CalendarYear,
       lines({"  YEAR        N    A        B       ", " -1001         1" + fieldsOf({0.1, 0.0}),
              " -1000         1         " + fieldsOf({0.4}), "  -999         1" + fieldsOf({0.3, 0.0})})},
      {SeriesLayout::Column, SeriesAlignment::CambialAge,
       lines({" AGE         N    A        B       ", "    1         1" + fieldsOf({0.1, 0.0}),
              "    2         0         " + fieldsOf({0.0}), "    3         2" + fieldsOf({0.3, 0.4})})},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    writeSeriesFile(d, c.layout, c.alignment, out);
    EXPECT_EQ(out.str(), c.expected) << seriesFileName(c.layout, c.alignment);
  }
}

// The names of the four files, and the message after a choice: written, or
// why not with the file's name alone.
TEST(SeriesFile, NamesAndMessages) {
  EXPECT_STREQ(seriesFileName(SeriesLayout::Decade, SeriesAlignment::CambialAge), "AgeAligned.raw.DEC");
  EXPECT_STREQ(seriesFileName(SeriesLayout::Decade, SeriesAlignment::CalendarYear), "Xdated.raw.DEC");
  EXPECT_STREQ(seriesFileName(SeriesLayout::Column, SeriesAlignment::CambialAge), "AgeAligned.raw.INC");
  EXPECT_STREQ(seriesFileName(SeriesLayout::Column, SeriesAlignment::CalendarYear), "Xdated.raw.INC");

  EXPECT_EQ(seriesSavedText("Xdated.raw.INC", {}), "Series saved to file Xdated.raw.INC.");
  EXPECT_EQ(seriesSavedText("Xdated.raw.DEC", {OutputProblem::CannotWrite, {}}),
            "The file Xdated.raw.DEC could not be written completely; nothing is saved.");
  const ProtectedFile input{FileRole::RingWidth, "gp.rwl", {}};
  EXPECT_EQ(seriesSavedText("AgeAligned.raw.DEC", {OutputProblem::Protected, input}),
            "The file AgeAligned.raw.DEC is the ring-width file gp.rwl; nothing is saved.");
}

}  // namespace
}  // namespace tamber

namespace tamber {
namespace {

constexpr double kNoRings = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

Chronology chronologyOf(int firstYear, std::vector<double> values, std::vector<int> depth) {
  Chronology c;
  c.firstYear = firstYear;
  c.values = std::move(values);
  c.depth = std::move(depth);
  return c;
}

// The column file: widened years, a blank value in a year without rings.
TEST(ChronologyFiles, ColumnTable) {
  std::ostringstream out;
  writeChronologyColumns(chronologyOf(1998, {0.98765, kNoRings, 1.5}, {3, 0, 1}), out);
  EXPECT_EQ(out.str(),
            " YEAR      CHRON         N\n"
            " 1998     0.9877         3\n"
            " 1999                    0\n"
            " 2000     1.5000         1\n");
  std::ostringstream bc;
  writeChronologyColumns(chronologyOf(-1001, {1.0}, {2}), bc);
  EXPECT_EQ(bc.str(),
            "  YEAR      CHRON         N\n"
            " -1001     1.0000         2\n");
}

// The data bank's layout: header lines of 80 columns, decades padded before
// the first and after the last year, 9990 for a year without rings, years BC.
TEST(ChronologyFiles, DataBankLayout) {
  std::ostringstream out;
  writeCrn(chronologyOf(1998, {0.98765, kNoRings, 1.5, 1.0004}, {3, 0, 12, 1}), "gp", "Gus Pearson pines", out);
  const std::vector<std::string> got = splitLines(out.str());
  ASSERT_EQ(got.size(), 5u);
  // The record numbers in column 8, the title from column 10, the years in
  // columns 68-76.
  EXPECT_EQ(got[0], "gp     1 Gus Pearson pines" + std::string(80 - 26, ' '));
  EXPECT_EQ(got[1], "gp     2" + std::string(67 - 8, ' ') + "1998 2001" + std::string(4, ' '));
  EXPECT_EQ(got[2], "gp     3" + std::string(72, ' '));
  auto missing = [](int years) {
    std::string fields;
    for (int i = 0; i < years; ++i) fields += "9990  0";
    return fields;
  };
  EXPECT_EQ(got[3], "gp    1990" + missing(8) + " 988  3" + missing(1));
  EXPECT_EQ(got[4], "gp    2000" + std::string("1500 12") + "1000  1" + missing(8));

  std::ostringstream bc;
  writeCrn(chronologyOf(-11, {1.0, 2.0}, {1, 1}), "X", "", bc);
  const std::vector<std::string> bcLines = splitLines(bc.str());
  ASSERT_EQ(bcLines.size(), 5u);
  EXPECT_EQ(bcLines[3], "X      -20" + missing(9) + "1000  1");
  EXPECT_EQ(bcLines[4], "X      -10" + std::string("2000  1") + missing(9));
}

// What the layout cannot hold is refused, naming the year.
TEST(ChronologyFiles, DataBankRefusals) {
  struct Case {
    Chronology chronology;
    std::optional<std::string> text;
  };
  const std::string start = "The chronology cannot be written in the data bank's layout: ";
  const std::vector<Case> cases = {
      {chronologyOf(1900, {9.9894, 0.5}, {1, 999}), std::nullopt},
      {chronologyOf(1900, {0.5, 9.9895}, {1, 1}),
       start + "its index in 1901, 9.9895, needs more than 4 columns times 1000; nothing is saved."},
      {chronologyOf(1900, {0.5, 0.5}, {1, 1000}),
       start + "its sample depth in 1901, 1000, needs more than 3 columns; nothing is saved."},
      {chronologyOf(-1000, {0.5}, {1}), start + "its first decade, from -1000 (the year -1000 is in it), needs more "
                                                "than 4 columns; nothing is saved."},
      // The first line of a chronology from -999 to -991 is the decade of
      // -1000, which was written as "****".
      {chronologyOf(-999, {0.5}, {1}), start + "its first decade, from -1000 (the year -999 is in it), needs more "
                                               "than 4 columns; nothing is saved."},
      {chronologyOf(-991, {0.5, 0.6}, {1, 1}), start + "its first decade, from -1000 (the year -991 is in it), needs "
                                                       "more than 4 columns; nothing is saved."},
      {chronologyOf(-990, {0.5}, {1}), std::nullopt},
      {chronologyOf(9999, {0.5, 0.6}, {1, 1}), start + "the year 10000 needs more than 4 columns; nothing is saved."},
      {chronologyOf(1900, {kNoRings, 0.5}, {0, 1}), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<CrnProblem> problem = crnProblem(c.chronology);
    ASSERT_EQ(problem.has_value(), c.text.has_value()) << c.chronology.firstYear;
    if (problem) {
      EXPECT_EQ(crnProblemText(*problem), *c.text);
    }
  }
}

// dplR's read.crn takes the first line for a header only when its columns
// 7-10 do not read as a number (R's as.numeric: blanks around a number are
// allowed); a title line copied from a data-bank file put its site code (a
// number, for many sites) there, and the file was read as data.
bool readsAsNumberInR(std::string text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

TEST(ChronologyFiles, HeaderReadAsHeaderByDplr) {
  struct Case {
    std::string title, text;
  };
  const std::vector<Case> cases = {
      {"gp: Gus Pearson Natural Area ponderosa pine, from dplR example data",
       "gp: Gus Pearson Natural Area ponderosa pine, from dp"},
      // Data-bank header lines: the text after the record number, the
      // species code kept in columns 62-65.
      {"822    1 Wakuach Lake (feucht) WIDTH_RING PCGL -", "Wakuach Lake (feucht) WIDTH_RING PCGL -"},
      {"A98    1 Manitoba Historical Timbers                         QUMA               ",
       "Manitoba Historical Timbers                         QUMA"},
      {"KHOVLS 1 Khovd Golgi", "Khovd Golgi"},
      {"   1985 collection", "1985 collection"},
      {"", "Tamber chronology of 822.rwl"},
      {"822    1", "Tamber chronology of 822.rwl"},
  };
  for (const Case& c : cases) {
    const std::string title = crnTitle(c.title, "822.rwl                                 ");
    EXPECT_EQ(title, c.text) << c.title;
    std::ostringstream out;
    writeCrn(chronologyOf(1901, {1.0, 0.9}, {2, 2}), "822", title, out);
    const std::vector<std::string> lines = splitLines(out.str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_FALSE(readsAsNumberInR(lines[0].substr(6, 4))) << lines[0];
    EXPECT_TRUE(readsAsNumberInR(lines[3].substr(6, 4))) << lines[3];
    for (int h = 0; h < 3; ++h) {
      EXPECT_EQ(lines[h].substr(0, 9), "822    " + std::to_string(h + 1) + " ") << lines[h];
      EXPECT_EQ(lines[h].size(), 80u);
    }
    EXPECT_EQ(std::string(trimRight(lines[0].substr(9))), c.text);
  }
  EXPECT_EQ(crnTitle("A98    1 Manitoba Historical Timbers                         QUMA", "a98.rwl").substr(52, 4),
            "QUMA");
}

TEST(ChronologyFiles, SiteId) {
  EXPECT_EQ(crnSiteId("gp.rwl                                  "), "gp    ");
  EXPECT_EQ(crnSiteId("data/longsitename.rwl"), "longsi");
  EXPECT_EQ(crnSiteId(".rwl"), "TAMBER");
}

}  // namespace
}  // namespace tamber
