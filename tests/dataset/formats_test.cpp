// The ring-width formats other than the decadal layout: how each is told
// apart by its content, what each reader makes of its file (years, units,
// missing rings, ids, notes), what it refuses, and the notices the load
// report shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/load_report.h"
#include "dataset/loader.h"
#include "dataset/read_compact.h"
#include "dataset/read_table.h"
#include "dataset/series_source.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "support/fatal_stop.h"
#include "support/load_text.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::lines;
using testing::LoadedText;

constexpr int M = kMissingRing;

LoadedText load(const std::string& contents, const std::vector<int>& offsets = {}) {
  return testing::loadWithReport(contents, offsets);
}

std::vector<int> stored(const RingWidthDataset& d, int i) { return testing::storedValues(d, i); }

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The stop a file ends the run with: its message lines joined.
std::string refusal(const std::string& contents) {
  const FatalStop stop = testing::stopOf([&] { load(contents); });
  std::string text;
  for (std::size_t i = 1; i < stop.lines.size(); ++i) text += stop.lines[i] + "\n";
  return text;
}

const std::string kHeidelberg = lines({"HEADER:", "KeyCode=OAK1", "DateEnd=1909", "Length=10", "DATA:Tree",
                                       "   125   130    99   120   115   145   151   130   135   151"});

// Each format is told by its content, whatever the file is called; a
// decadal file whose title holds commas or semicolons (dplR once took one
// for a CSV table) stays decadal, and so does one whose title line merely
// starts like another format's; a file that fits two formats is refused
// naming both.
TEST(FormatDetection, ByContent) {
  struct Row {
    const char* what;
    std::string contents;
    RingFormat format;
  };
  const std::string decadalSeries = lines({"ABC01   1900    12    13", "ABC01   1910    14   999"});
  const std::vector<Row> rows = {
      {"decadal, commas in its title", "Site, Country; species, 1900-1911\n" + decadalSeries, RingFormat::Decadal},
      {"decadal, tabs in its title", "Site\tCountry\n" + decadalSeries, RingFormat::Decadal},
      {"decadal without a title", decadalSeries, RingFormat::Decadal},
      {"Heidelberg", "\n" + kHeidelberg, RingFormat::Heidelberg},
      {"Heidelberg starting at DATA:", lines({"DATA:Tree", "  125"}), RingFormat::Heidelberg},
      {"compact", lines({"2=N 1900=I ABC01 -2(10F6.0)~", "    12    13"}), RingFormat::Compact},
      {"compact, I first", lines({" 1900=i 2=n ABC01   -3(5F8.0)~", "     120     130"}), RingFormat::Compact},
      {"CSV", lines({"year,A,B", "1900,1.2,NA", "1901,1.3,0.5"}), RingFormat::Csv},
      {"CSV of R's write.csv", lines({"\"\",\"A\"", "\"1900\",1.2"}), RingFormat::Csv},
      {"CSV, semicolons", lines({"year;A", "1900;1,2"}), RingFormat::Csv},
      {"CSV, tabs", lines({"year\tA", "1900\t1.2"}), RingFormat::Csv},
      {"NOAA template", lines({"# Study", "age_CE\tA_raw", "1900\t1.2"}), RingFormat::NoaaTemplate},
      {"a table without a heading is none", lines({"1900,1.2", "1901,1.3"}), RingFormat::Decadal},
      {"a heading of numbers, no name for the year column", lines({"641114\t641132", "1270\t1.48\tNA"}),
       RingFormat::Csv},
      // Fields of 4 columns pass for a decadal id and year: two such lines
      // deep in a compact file (co021) looked like a decadal series.
      {"compact, values like decadal lines",
       lines({"60=N 1270=I 641114 -2(20F4.0)~", " 148 233 132  67  82 122  52  57  40  65  33  76  73  40  64  43",
              "  23  16  16   9  22  17  25  40  65  33  76  73  40  64  43  80  71  80 137  12",
              "  23  16  20  23  22   2  19  40  65  33  76  73  40  64  43  80  71  80 137  12"}),
       RingFormat::Compact},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> sample = split(row.contents);
    const std::vector<RingFormat> fits = fittingFormats(sample);
    if (row.format == RingFormat::Decadal && fits.empty()) continue;  // read as decadal: fits none other
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0], row.format);
  }
  // A decadal file whose title line is HEADER: also fits the Heidelberg
  // format: which one it is cannot be told.
  const std::string both = refusal("HEADER:\n" + decadalSeries);
  EXPECT_NE(both.find("fits two formats, decadal and Heidelberg:"), std::string::npos) << both;
}

// Heidelberg: blocks of one series each, DateEnd or DateBegin anchoring
// them, the Unit giving the precision, ten values to a line or one, ; ending
// a line's values, zeros after the Length padding, DATA:Double summed, the
// pith offset a block gives kept for the pith question.
TEST(HeidelbergReader, BlocksUnitsAnchorsAndPairs) {
  const LoadedText d = load(kHeidelberg + "     0     0     0\n" +
                            lines({"HEADER:", "Keycode=SINGLE", "DateBegin=-3", "Unit=1/1000 mm",
                                   "MissingRingsBefore=12", "Location=Oak Ridge", "DATA:Single", "1250;comment",
                                   "-1;;", "", "990", "HEADER:", "KeyCode=TENTHS", "DateEnd=1850", "Unit=1/10 mm",
                                   "DATA:Tree", "    12    13", "HEADER:", "KeyCode=EL", "DateBegin=1000",
                                   "DataType=EarlyLateWood", "DATA:Double", "   393     2   356    10"}));
  EXPECT_EQ(d.format, RingFormat::Heidelberg);
  ASSERT_EQ(d.seriesCount, 4);
  EXPECT_EQ(d.ids[0], "OAK1    ");
  EXPECT_EQ(d.series[0].firstYear, 1900);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{125, 130, 99, 120, 115, 145, 151, 130, 135, 151}));
  EXPECT_EQ(d.series[1].firstYear, -3);
  EXPECT_EQ(d.series[1].scale, 1000);
  EXPECT_EQ(stored(d, 1), (std::vector<int>{1250, M, 990}));
  EXPECT_EQ(d.series[2].firstYear, 1849);
  EXPECT_EQ(stored(d, 2), (std::vector<int>{120, 130}));
  EXPECT_EQ(stored(d, 3), (std::vector<int>{395, 366}));
  EXPECT_EQ(d.formats.zerosAfterLength.count, 3);  // after OAK1's Length of 10
  EXPECT_EQ(d.formats.zerosAfterLength.firstLine, 7);
  ASSERT_EQ(d.formats.summedPairs.size(), 1u);
  EXPECT_EQ(d.formats.summedPairs[0].id, "EL      ");
  EXPECT_EQ(d.pithOffsetsInFile, 1);
  EXPECT_EQ(d.notes.missingCount, 1);
}

// A block without Length holds the values it has, zeros ending its last
// line aside; a block with Length and both dates must agree with them.
TEST(HeidelbergReader, LengthFromTheValues) {
  const LoadedText d = load(lines({"HEADER:", "KeyCode=A", "DateEnd=1919", "DATA:Tree",
                                   "   125   130    99   120   115   145   151   130   135   151",
                                   "   200     0   190     0     0     0     0     0     0     0"}));
  EXPECT_EQ(d.series[0].length, 13);
  EXPECT_EQ(d.series[0].firstYear, 1907);
  EXPECT_EQ(stored(d, 0).back(), 190);
  EXPECT_EQ(d.formats.zerosAfterLength.count, 7);
}

// What a Heidelberg file cannot be read as: each refusal names the series
// (or the line) and why.
TEST(HeidelbergReader, Refusals) {
  struct Row {
    const char* what;
    std::vector<std::string> header;  // after HEADER:, up to DATA:
    std::string kind;
    std::string values;
    std::string message;  // a part of the message
  };
  const std::vector<Row> rows = {
      {"a chronology", {"KeyCode=C", "DateEnd=1900"}, "Chrono", "   120     3     1     2", "is a chronology (DATA:Chrono)"},
      {"a half chronology in pairs",
       {"KeyCode=H", "DateEnd=1900", "DataFormat=HalfChrono", "SeriesType=Mean curve"},
       "Double",
       "   125     1   264     2",
       "is a chronology (DATA:Double of DataFormat=HalfChrono)"},
      {"a mean curve in pairs", {"KeyCode=H", "DateEnd=1900", "SeriesType=Mean curve"}, "Double", "   125     1",
       "(DATA:Double of SeriesType=Mean curve)"},
      {"an unknown kind", {"KeyCode=K", "DateEnd=1900"}, "Triple", "   1", "holds DATA:Triple,"},
      {"an unknown unit", {"KeyCode=U", "DateEnd=1900", "Unit=1/7 mm"}, "Tree", "   1", "has Unit=1/7 mm:"},
      {"undated", {"KeyCode=N", "Length=1"}, "Tree", "   1", "has neither DateBegin nor DateEnd:"},
      {"fewer values than its Length", {"KeyCode=L", "DateEnd=1900", "Length=3"}, "Tree", "   1     2",
       "holds 2 values where its header counts 3:"},
      {"values after its Length", {"KeyCode=L", "DateEnd=1900", "Length=1"}, "Tree", "   1     2",
       "holds 2 values where its header counts 1:"},
      {"dates against its Length", {"KeyCode=D", "DateBegin=1900", "DateEnd=1905", "Length=2"}, "Tree", "   1     2",
       "has Length=2 but DateBegin=1900 and DateEnd=1905:"},
      {"a date of letters", {"KeyCode=D", "DateEnd=19x0"}, "Tree", "   1", "holds \"19x0\":"},
      {"an unreadable value", {"KeyCode=V", "DateEnd=1900"}, "Tree", "   1   1x2", "holds \"1x2\" where a value of the series V belongs (field 2)"},
      {"a year beyond 9999", {"KeyCode=Y", "DateBegin=9999"}, "Tree", "     1     2", "reaches the year 10000:"},
      {"a value too wide for 6 columns", {"KeyCode=W", "DateEnd=1900", "Unit=1/10 mm"}, "Tree", "123456",
       "holds the value \"123456\" of the series W:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string file = "HEADER:\n";
    for (const std::string& h : row.header) file += h + "\n";
    file += "DATA:" + row.kind + "\n" + row.values + "\n";
    const std::string message = refusal(file);
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
  EXPECT_NE(refusal("HEADER:\nKeyCode=A\nDateEnd=1900\n").find("is not followed by a DATA: block."),
            std::string::npos);
  EXPECT_NE(refusal(kHeidelberg + "DATA:Tree\n   1\n").find("The DATA: block of line 7"), std::string::npos);
}

// Compact: count and first year in either order, the exponent giving the
// units, values right-justified in their columns, a negative value a
// missing ring; a series of no values.
TEST(CompactReader, HeadersUnitsAndValues) {
  const LoadedText d = load(lines({"3=N 1850=I ABC01                           -2(2F6.0)~", "   120   130", "    -1",
                                   "1901=I 2=N B2  -3(10F8.0)~", "    1250     999", "0=N 1700=I EMPTY -2(10F6.0)~",
                                   "2=N -5=I T -1(10F4.0)~", "  12  13."}));
  EXPECT_EQ(d.format, RingFormat::Compact);
  ASSERT_EQ(d.seriesCount, 4);
  EXPECT_EQ(d.ids[0], "ABC01   ");
  EXPECT_EQ(d.series[0].firstYear, 1850);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{120, 130, M}));
  EXPECT_EQ(d.series[1].scale, 1000);
  EXPECT_EQ(stored(d, 1), (std::vector<int>{1250, 999}));
  EXPECT_EQ(d.series[2].length, 0);
  EXPECT_EQ(d.series[3].firstYear, -5);
  EXPECT_EQ(stored(d, 3), (std::vector<int>{120, 130}));  // tenths of a millimetre in hundredths
  ASSERT_TRUE(compactHeader(" 210=N 1850=I ABC01   -2(10F8.0)~"));
  EXPECT_EQ(compactHeader(" 210=N 1850=I ABC01   -2(10F8.0)~")->perLine, 10);
  EXPECT_FALSE(compactHeader("210=N 1850=N ABC01 -2(10F8.0)~"));
  EXPECT_FALSE(compactHeader("210=N 1850=I -2(10F8.0)~"));
}

TEST(CompactReader, Refusals) {
  struct Row {
    const char* what;
    std::string contents;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"implied decimals", lines({"1=N 1850=I A -2(10F8.2)~", "     120"}), "(F8.2) are not read"},
      {"an exponent of 10^-5 mm", lines({"1=N 1850=I A -5(10F8.0)~", "     120"}), "(exponents 0, -1, -2 and -3)"},
      {"cut short by the next header", lines({"3=N 1850=I A -2(1F8.0)~", "     120", "1=N 1850=I B -2(10F8.0)~"}),
       "holds 1 value where its header counts 3:"},
      {"cut short by the end of the file", lines({"3=N 1850=I A -2(2F8.0)~", "     120     130"}),
       "holds 2 values where its header counts 3:"},
      {"an unreadable value", lines({"2=N 1850=I A -2(10F8.0)~", "     120    13x0"}), "holds \"13x0\" where"},
      {"a line that is no header", lines({"1=N 1850=I A -2(10F8.0)~", "     120", "something else"}),
       "where the header line of a series belongs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string message = refusal(row.contents);
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
}

// Table values in millimetres: the decimal mark, exponents, signs, and the
// rounding of values finer than a thousandth (halves away from zero).
TEST(TableValues, ReadToTheThousandth) {
  struct Row {
    const char* text;
    bool comma;
    long long thousandths;
    bool rounded, negative, thousandthsGiven;
  };
  const std::vector<Row> rows = {
      {"1.25", false, 1250, false, false, false}, {"0,85", true, 850, false, false, false},
      {"1.040", false, 1040, false, false, true}, {"0.1234", false, 123, true, false, true},
      {"0.0005", false, 1, true, false, true},    {"-0.0005", false, 1, true, true, true},
      {"1e-04", false, 0, true, false, true},     {"2.5E1", false, 25000, false, false, false},
      {"-999", false, 999000, false, true, false}, {"3", false, 3000, false, false, false},
      {".5", false, 500, false, false, false},    {"0.30000000000000004", false, 300, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<TableValue> v = tableValue(row.text, row.comma);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->thousandths, row.thousandths);
    EXPECT_EQ(v->rounded, row.rounded);
    EXPECT_EQ(v->negative, row.negative);
    EXPECT_EQ(v->thousandthsGiven, row.thousandthsGiven);
  }
  for (const char* bad : {"", "-", ".", "1,2", "1.2.3", "1e", "Inf", "1 2", "0x10"}) {
    EXPECT_FALSE(tableValue(bad, false)) << bad;
  }
}

// CSV: the heading's names are the ids (any UTF-8), NA and empty fields no
// value (missing rings inside a series, nothing outside), each series in the
// precision its values are written to, a year without a row a missing ring,
// and the notices for what the reader changed.
TEST(CsvReader, ColumnsBecomeSeries) {
  const LoadedText d = load(lines({"\"\",\"A\",\"KØ01a\",\"B\",\"\",\"A\",\"Scheibe_fr1_1\",\"#5\"",
                                   "\"1899\",NA,,,,,,", "\"1900\",1.2,NA,0.5,,1,2,1",
                                   "\"1901\",NA,0.85,0.1234,,1,2,1", "\"1903\",1.25,0.9,-0.3,,1,2,1", ""}));
  EXPECT_EQ(d.format, RingFormat::Csv);
  ASSERT_EQ(d.seriesCount, 7);
  EXPECT_EQ(d.ids[1], "KØ01a   ");
  EXPECT_EQ(d.series[0].firstYear, 1900);
  EXPECT_EQ(stored(d, 0), (std::vector<int>{120, M, M, 125}));  // 1901 NA, 1902 no row
  EXPECT_EQ(d.series[1].firstYear, 1901);
  EXPECT_EQ(d.series[2].scale, 1000);  // 0.1234 given beyond hundredths
  EXPECT_EQ(stored(d, 2), (std::vector<int>{500, 123, M, M}));
  EXPECT_EQ(d.series[3].length, 0);    // a column without a value
  EXPECT_EQ(d.series[3].firstYear, 1899);
  EXPECT_EQ(d.ids[3], "col5    ");
  EXPECT_EQ(d.ids[6], "?5      ");
  EXPECT_EQ(d.ids[5], "Scheibe_fr1_1");
  EXPECT_EQ(d.formats.layout, "comma-separated");
  EXPECT_EQ(d.formats.rounded.count, 1);
  EXPECT_EQ(d.formats.rounded.firstText, "0.1234");
  ASSERT_EQ(d.formats.repeatedIds.size(), 1u);
  EXPECT_EQ(d.formats.repeatedIds[0].firstSeries, 1);
  EXPECT_EQ(d.formats.repeatedIds[0].series, 5);
  EXPECT_EQ(d.formats.longIds.size(), 1u);
  EXPECT_EQ(d.formats.emptyColumns.size(), 1u);
  EXPECT_EQ(d.formats.renamedIds.size(), 2u);
  EXPECT_EQ(d.notes.missingCount, 1);  // -0.3
  EXPECT_EQ(d.notes.yearGaps.size(), 6u);  // 1902 without a row, in every series that has values

  // write.csv2: semicolons and a decimal comma; a heading without a name for
  // the year column; tabs.
  const LoadedText semicolon = load(lines({"year;X", "-1;0,85", "0;1,2"}));
  EXPECT_EQ(semicolon.formats.layout, "semicolon-separated, decimal comma");
  EXPECT_EQ(semicolon.series[0].firstYear, -1);
  EXPECT_EQ(stored(semicolon, 0), (std::vector<int>{85, 120}));
  const LoadedText tab = load(lines({"X\tY", "1900\t0.5\t0.6"}));
  ASSERT_EQ(tab.seriesCount, 2);
  EXPECT_EQ(tab.ids[1], "Y       ");
}

TEST(CsvReader, Refusals) {
  struct Row {
    const char* what;
    std::string contents;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"a year that goes back", lines({"year,A", "1900,1", "1901,1", "1901,2"}),
       "Line 4 of the ring-width file"},
      {"an unreadable value", lines({"year,A", "1900,1", "1901,1.x"}), "holds \"1.x\" where a value of the series A"},
      {"an unreadable value in the first row", lines({"year,A", "1900,1.2x"}),
       "Line 2 of the ring-width file"},
      {"an unreadable year", lines({"year,A", "1900,1", "19o1,1"}), "holds \"19o1\" where the year of its row belongs"},
      {"more fields than names", lines({"year,A", "1900,1", "1901,1,2"}), "holds 3 fields where its heading has 2:"},
      {"a value too large", lines({"year,A", "1900,1", "1901,10000"}), "holds the value \"10000\" of the series A"},
      {"a year beyond 9999", lines({"year,A", "9999,1", "10000,1"}), "reaches the year 10000:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string message = refusal(row.contents);
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
}

// The NOAA template: # metadata (lines of it continued without #), the
// columns named NAME_raw read as NAME, year 0 and years BC, NaN and NA no
// value, the template's own word for no value; a column of another variable
// than widths in millimetres is refused naming it.
TEST(NoaaTemplateReader, ColumnsOfTheTemplate) {
  const LoadedText d = load(lines({"# Schweingruber - Plockton", "# Citation: G.C. Jacoby, 2010.",
                                   "Asian Monsoon Failure.", "## age_CE\tage,,,year Common Era,,tree ring,,,N,",
                                   "## A1_raw\ttotal ring width,,,millimeter,,tree ring,,,N,",
                                   "# Missing_Values: -99", "age_CE\tA1_raw\tB 2_raw\tC3", "-1\tNaN\t1.5\t-99",
                                   "0\t0.85\tNA\t0.5", "1 \t0.9\t1.25\t-99\t"}));
  EXPECT_EQ(d.format, RingFormat::NoaaTemplate);
  ASSERT_EQ(d.seriesCount, 3);
  EXPECT_EQ(d.ids[0], "A1      ");
  EXPECT_EQ(d.ids[1], "B 2     ");
  EXPECT_EQ(d.ids[2], "C3      ");
  EXPECT_EQ(d.title.substr(0, 24), "Schweingruber - Plockton");
  EXPECT_EQ(d.series[0].firstYear, 0);
  EXPECT_EQ(stored(d, 1), (std::vector<int>{150, M, 125}));
  EXPECT_EQ(d.series[2].firstYear, 0);
  EXPECT_EQ(stored(d, 2), (std::vector<int>{50}));

  const std::string density = refusal(lines({"# Plockton", "## X_raw\tearlywood density ,,,gram per decimeter,,,,N,",
                                             "age_CE\tX_raw", "1879\t0.5"}));
  EXPECT_NE(density.find("The column X_raw of the ring-width file"), std::string::npos) << density;
  EXPECT_NE(density.find("holds earlywood density in gram per decimeter,"), std::string::npos) << density;
}

// The value of ring k (1-based) of series i in thousandths of a millimetre,
// whatever the series' scale.
long long thousandthsOf(const RingWidthDataset& d, int i, int k) {
  const int v = d.value(i, k);
  return isMissingRing(v) ? v : static_cast<long long>(v) * 1000 / d.series[static_cast<std::size_t>(i)].scale;
}

// The data sets written by tests/dataset/write_formats.py (an independent
// reading of the decadal file) as compact files in 0.01 and 0.001 mm, R's
// write.csv and write.csv2 tables and a tab-separated table in thousandths,
// then read back: the same series, ids, years and values as the decadal
// file gives, each file told apart by its content alone.
TEST(WrittenFormats, ReadBackValueForValue) {
  if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not at hand";
  struct Written {
    const char* suffix;
    RingFormat format;
    int scale;
  };
  const std::vector<Written> written = {{".cmp", RingFormat::Compact, 100},
                                        {"-milli.cmp", RingFormat::Compact, 1000},
                                        {"-comma.csv", RingFormat::Csv, 100},
                                        {"-semicolon.csv", RingFormat::Csv, 100},
                                        {"-tab.txt", RingFormat::Csv, 1000}};
  // co021's ids are numbers (a heading of them must not pass for a row);
  // gp4gap holds series of different spans (NA before and after them).
  int sets = 0;
  for (const char* set : {"ca533", "co021", "gp4gap", "zof"}) {
    const std::filesystem::path source = testing::sharedDataPath(std::string(set) + ".rwl");
    if (source.empty()) continue;
    ++sets;
    SCOPED_TRACE(set);
    testing::ScratchDir dir;
    const std::string stem = (dir.path() / set).string();
    const std::string command = "python3 '" + testing::sourcePath("tests/dataset/write_formats.py").string() + "' '" +
                                source.string() + "' '" + stem + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    RingWidthDataset decadal;
    loadDataset(source.string(), {}, AnalysisVariable::Raw, nullptr, decadal);
    for (const Written& w : written) {
      SCOPED_TRACE(w.suffix);
      RingWidthDataset d;
      LoadReport report;
      try {
        report = loadDataset(stem + w.suffix, {}, AnalysisVariable::Raw, nullptr, d);
      } catch (const FatalStop& stop) {
        FAIL() << ::testing::PrintToString(stop.lines);
      }
      EXPECT_EQ(report.format, w.format);
      ASSERT_EQ(d.seriesCount, decadal.seriesCount);
      for (int i = 0; i < d.seriesCount; ++i) {
        const SeriesRecord& a = decadal.series[static_cast<std::size_t>(i)];
        const SeriesRecord& b = d.series[static_cast<std::size_t>(i)];
        ASSERT_EQ(trimRight(d.ids[static_cast<std::size_t>(i)]), trimRight(decadal.ids[static_cast<std::size_t>(i)]));
        ASSERT_EQ(b.firstYear, a.firstYear) << d.ids[static_cast<std::size_t>(i)];
        ASSERT_EQ(b.length, a.length) << d.ids[static_cast<std::size_t>(i)];
        EXPECT_EQ(b.scale, w.scale);
        for (int k = 1; k <= a.length; ++k) {
          ASSERT_EQ(thousandthsOf(d, i, k), thousandthsOf(decadal, i, k)) << d.ids[static_cast<std::size_t>(i)] << " " << k;
        }
      }
    }
  }
  if (sets == 0) GTEST_SKIP() << "the data sets (../shared/data) are not at hand";
}

// The Heidelberg files of earlywood and latewood pairs (DATA:Double) of the
// format collection, which come without a reference reading: the ring widths
// are the sums of the pairs, dated from DateBegin, with the notice; a mean
// curve in pairs (the values and their sample depths) is refused as a
// chronology, not summed.
TEST(HeidelbergReader, DoubleFilesOfTheCollection) {
  const std::filesystem::path folder = testing::sourcePath("../shared/formats/files");
  if (!std::filesystem::exists(folder / "earlylatewood.fh")) GTEST_SKIP() << "../shared/formats is not at hand";
  const std::string text = testing::readFile(folder / "earlylatewood.fh");
  // The pairs summed here from the file's fields, independently of the reader.
  std::vector<int> sums;
  std::size_t at = text.find("DATA:Double\n");
  ASSERT_NE(at, std::string::npos);
  at += 12;
  std::vector<int> fields;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    for (std::size_t c = 0; c + 6 <= line.size(); c += 6) fields.push_back(std::stoi(line.substr(c, 6)));
    at = end + 1;
  }
  for (std::size_t j = 0; j + 1 < fields.size(); j += 2) sums.push_back(fields[j] + fields[j + 1]);
  ASSERT_EQ(sums.size(), 80u);

  const LoadedText d = load(text);
  EXPECT_EQ(d.format, RingFormat::Heidelberg);
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(d.ids[0], "UAKK0550");
  EXPECT_EQ(d.series[0].firstYear, 999);
  EXPECT_EQ(d.series[0].lastYear, 1078);
  EXPECT_EQ(d.series[0].scale, 100);
  EXPECT_EQ(stored(d, 0), sums);
  ASSERT_EQ(d.formats.summedPairs.size(), 1u);

  const std::string chronology = refusal(testing::readFile(folder / "UAKK0530.fh"));
  EXPECT_NE(chronology.find("The series UAKK0530 (line 1)"), std::string::npos) << chronology;
  EXPECT_NE(chronology.find("is a chronology (DATA:Double of DataFormat=HalfChrono)"), std::string::npos) << chronology;
}

// Every format keeps to the capacities of the decadal reader, with its
// messages: a table of more than 22000 columns is refused from its heading,
// before its rows fill the memory; a series of more than 10000 rings; more
// than 4620000 values in all, found while the rows are read.
TEST(FormatCapacities, TheDecadalLimitsHoldForEveryFormat) {
  std::string heading = "year";
  for (int c = 0; c <= kMaxSeries; ++c) heading += ",S" + std::to_string(c);
  FatalStop stop = testing::stopOf([&] { load(heading + "\n1900" + std::string(kMaxSeries + 1, ',') + "1\n"); });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_EQ(stop.lines[0], "             The number of radii   22001 exceeds");

  stop = testing::stopOf([] {
    load(lines({"HEADER:", "KeyCode=LONG", "DateBegin=-5000", "Length=10001", "DATA:Single"}) +
         [] {
           std::string values;
           for (int k = 0; k < 10001; ++k) values += "1\n";
           return values;
         }());
  });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_EQ(stop.lines[0], "             The length of radius       1 := [   10001 ] exceeds");

  // 1000 columns of 4621 years.
  std::string names, ones;
  for (int c = 0; c < 1000; ++c) {
    names += ",S" + std::to_string(c);
    ones += ",1";
  }
  TextLines table("big.csv", [&, row = -1](std::string& line) mutable {
    if (row > 4621) return false;
    line = row < 0 ? "year" + names : std::to_string(1000 + row) + ones;
    ++row;
    return true;
  });
  RingWidthDataset d;
  stop = testing::stopOf([&] { loadDataset(table, {}, AnalysisVariable::Raw, nullptr, d); });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_EQ(stop.lines[0], "             The total number of measurements    4620001 exceeds");
}

// The notices of the other formats, word for word, after the line naming
// the format read; the decadal layout is not named (its runs' transcripts
// stay as they were).
TEST(LoadReport, NoticesOfTheOtherFormats) {
  LoadReport report;
  EXPECT_TRUE(loadReportLines(report, "A").empty());
  report.format = RingFormat::Csv;
  report.formats.layout = "semicolon-separated, decimal comma";
  report.formats.summedPairs = {{"EL      ", 18}};
  report.formats.zerosAfterLength.add(32, 7);
  report.formats.repeatedIds = {{"A       ", 1, 5}};
  report.formats.renamedIds = {{"col3    ", "", 1, 3}, {"4       ", "", 40, 0}, {"?A      ", "#A", 1, 4}};
  report.formats.longIds = {{"Scheibe_fr1_1", 3}, {"Scheibe_fr1_2", 18}};
  report.formats.emptyColumns = {{"E       ", 1}};
  report.formats.rounded = {2, "B       ", 4, "0.1234"};
  report.formats.unusedPithOffsets = {{"P       ", 9}};
  report.notes.yearGaps = {{"A       ", 2, 3, 5, 1901, 1}};
  const std::vector<std::string> expected = {
      " Read as a CSV table (semicolon-separated, decimal comma).",
      " The series A has no values for 1901 between lines 3 and 5: missing rings.",
      " DATA:Double: the earlywood and latewood widths are summed into ring widths: series EL of line 18.",
      " Skipped: 7 fields of 0 after the last ring of their series, the first in line 32; they are not rings.",
      " The id A is the id of series 1 and 5; they are separate series.",
      " Column 3 of line 1 has no name: its series is called col3.",
      " The series of line 40 has no KeyCode: it is called 4.",
      " The id \"#A\" of line 1 is read as ?A: a decadal file holds no control character, nor # first, in an id.",
      " 2 ids are longer than the 8 columns of a decadal file; the series files keep the first 8 of each, the first "
      "Scheibe_fr1_1 of line 3.",
      " A column holds no value: the series of no rings E of line 1.",
      " Rounded to 0.001 mm: 2 values given more finely, the first 0.1234 of series B in line 4.",
      " MissingRingsBefore is no whole number of 0 or more and is not used as a pith offset: series P of line 9.",
      " Missing rings keep their years but count for nothing: no statistic, mean, spline or dot.",
  };
  EXPECT_EQ(loadReportLines(report, "A"), expected);
  for (const RingFormat format : {RingFormat::Heidelberg, RingFormat::Compact, RingFormat::NoaaTemplate}) {
    report = LoadReport{};
    report.format = format;
    ASSERT_EQ(loadReportLines(report, "A").size(), 1u);
    EXPECT_TRUE(loadReportLines(report, "A")[0].starts_with(" Read as a ")) << formatName(format);
  }
}

}  // namespace
}  // namespace tamber
