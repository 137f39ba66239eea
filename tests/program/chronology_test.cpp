// The chronology of the calendar-year plot through the real program, on the
// Gus Pearson pines with their pith offsets, against computations of the
// test's own from the series Tamber exports: as ring widths, the arithmetic
// mean and the depth by year, a robust (biweight) mean written out here from
// its definition, rbar and EPS from every pairwise Pearson correlation; as
// RCS indices, the data bank's chronology file read back by its columns, and
// the chronology of the indices as computed, not as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/oracles.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::ScratchDir;

// The calendar-year plot with [44] and the saves: the chronology as
// columns (and, for the indices, in the data bank's layout), and the series
// by year as columns and decades. Variable 1 (the ring widths, which the
// series files hold exactly) or 3 and 4 by minimum GCV (indices, which the
// store and the series files hold truncated to 0.01).
std::string answers(int variable, int mean) {
  const std::string start = "gp.rwl\nt\ngp.pith\n1\n" + std::to_string(variable) + "\n";
  const std::string chronology = "2\n44\n" + std::to_string(mean) + "\n66\n4\n\n";
  const std::string series = "2\n\n1\n\n3\n-1\n5\n";
  if (variable == 1) return start + chronology + series;
  return start + "0\n-1\nf\nf\n-1\n" + chronology + "5\n\n" + series;
}

struct ChronologyRun {
  testing::RunResult result;
  std::string chronologyColumns, crn, seriesColumns, seriesDecades, report;
};

ChronologyRun runWith(int variable, int mean) {
  ScratchDir dir;
  ChronologyRun run;
  if (!testing::copyGp(dir)) return run;
  run.result = testing::runTamber(dir.path(), answers(variable, mean));
  run.chronologyColumns = dir.read("Xdated.chron.INC");
  run.crn = dir.read("Xdated.chron.crn");
  run.seriesColumns = dir.read("Xdated.raw.INC");
  run.seriesDecades = dir.read("Xdated.raw.DEC");
  run.report = dir.read("gp_Tamber");
  return run;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The series by year, as the decadal file holds them: the stored integers
// over the scale its end marker gives, in single precision as the program
// divides them.
using SeriesByYear = std::vector<std::map<int, double>>;
SeriesByYear readDecades(const std::string& text) {
  SeriesByYear series;
  std::map<int, int> units;  // of the series being read
  std::string id;
  for (const std::string& line : splitLines(text)) {
    if (line.size() < 12) continue;
    if (line.substr(0, 8) != id || units.empty()) id = line.substr(0, 8);
    const int year = std::stoi(line.substr(8, 4));
    for (std::size_t at = 12, k = 0; at + 6 <= line.size(); at += 6, ++k) {
      const int field = std::stoi(line.substr(at, 6));
      if (field == 999 || field == -9999) {
        const float scale = field == 999 ? 100.0f : 1000.0f;
        std::map<int, double> values;
        for (auto [y, u] : units) {
          if (u != -999) values[y] = static_cast<float>(u) / scale;  // -999: a missing ring
        }
        series.push_back(values);
        units.clear();
        break;
      }
      units[year + static_cast<int>(k)] = field;
    }
  }
  return series;
}

// The chronology column file: year -> (value, depth).
std::map<int, std::pair<double, int>> readChronologyColumns(const std::string& text) {
  std::map<int, std::pair<double, int>> out;
  const std::vector<std::string> lines = splitLines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    int year = 0, depth = 0;
    double value = std::nan("");
    fields >> year;
    const std::string rest = lines[i].substr(lines[i].size() - 21);
    if (rest.find_first_not_of(' ', 0) < 11) value = std::stod(rest.substr(0, 11));
    depth = std::stoi(rest.substr(11));
    out[year] = {value, depth};
  }
  return out;
}

std::map<int, std::vector<double>> valuesByYear(const SeriesByYear& series) {
  std::map<int, std::vector<double>> byYear;
  for (const auto& s : series) {
    for (auto [year, value] : s) byYear[year].push_back(value);
  }
  return byYear;
}


TEST(Chronology, ArithmeticMeanOfTheExportedWidths) {
  const ChronologyRun run = runWith(1, 1);
  if (run.result.status == -1) GTEST_SKIP() << "the Gus Pearson data set is not present";
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const SeriesByYear series = readDecades(run.seriesDecades);
  ASSERT_GT(series.size(), 10u);
  const auto chronology = readChronologyColumns(run.chronologyColumns);
  const auto byYear = valuesByYear(series);
  ASSERT_EQ(chronology.size(), byYear.size());

  // The column file of the series gives the same means: each row's
  // non-blank values of the series that have a ring.
  std::map<int, double> columnMeans;
  const std::vector<std::string> rows = splitLines(run.seriesColumns);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const int year = std::stoi(rows[r].substr(1, 4));
    double sum = 0.0;
    int count = 0;
    for (std::size_t s = 0; s < series.size(); ++s) {
      if (!series[s].count(year)) continue;
      sum += std::stod(rows[r].substr(15 + 9 * s, 9));
      ++count;
    }
    if (count > 0) columnMeans[year] = sum / count;
  }

  for (const auto& [year, values] : byYear) {
    double sum = 0.0;
    for (double v : values) sum += v;
    const auto& [value, depth] = chronology.at(year);
    EXPECT_EQ(depth, static_cast<int>(values.size())) << year;
    EXPECT_NEAR(value, sum / values.size(), 0.00005 + 1e-9) << year;
    EXPECT_NEAR(value, columnMeans.at(year), 0.0005 + 0.00005 + 1e-9) << year;
  }
}

TEST(Chronology, RobustMeanMatchesABiweightOfItsOwn) {
  const ChronologyRun run = runWith(1, 2);
  if (run.result.status == -1) GTEST_SKIP() << "the Gus Pearson data set is not present";
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto chronology = readChronologyColumns(run.chronologyColumns);
  int differsFromTheMean = 0;
  for (const auto& [year, values] : valuesByYear(readDecades(run.seriesDecades))) {
    const double expected = testing::plainBiweight(values);
    EXPECT_NEAR(chronology.at(year).first, expected, 0.00005 + 1e-9) << year;
    double sum = 0.0;
    for (double v : values) sum += v;
    if (std::fabs(expected - sum / values.size()) > 0.001) ++differsFromTheMean;
  }
  EXPECT_GT(differsFromTheMean, 10);  // the robust mean is not the arithmetic one in disguise
}

// The data bank's chronology file, read by its columns: the site id in 1-6,
// the decade in 7-10, ten pairs of an index times 1000 (4 columns) and a
// depth (3 columns); 9990 is a year without a value.
TEST(Chronology, DataBankFileReadsBackValueForValue) {
  const ChronologyRun run = runWith(3, 1);
  if (run.result.status == -1) GTEST_SKIP() << "the Gus Pearson data set is not present";
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const auto chronology = readChronologyColumns(run.chronologyColumns);
  const std::vector<std::string> lines = splitLines(run.crn);
  ASSERT_GT(lines.size(), 3u);
  for (int h = 0; h < 3; ++h) EXPECT_EQ(lines[h].substr(0, 6), "gp    ");
  std::map<int, std::pair<int, int>> read;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 80u) << lines[i];
    EXPECT_EQ(lines[i].substr(0, 6), "gp    ");
    const int decade = std::stoi(lines[i].substr(6, 4));
    EXPECT_EQ(decade % 10, 0);
    for (int k = 0; k < 10; ++k) {
      const int index = std::stoi(lines[i].substr(10 + 7 * k, 4));
      const int depth = std::stoi(lines[i].substr(14 + 7 * k, 3));
      if (index == 9990) {
        EXPECT_EQ(depth, 0);
        continue;
      }
      read[decade + k] = {index, depth};
    }
  }
  ASSERT_EQ(read.size(), chronology.size());
  for (const auto& [year, entry] : chronology) {
    ASSERT_TRUE(read.count(year)) << year;
    // Thousandths against the column file's four decimals.
    EXPECT_NEAR(read[year].first / 1000.0, entry.first, 0.0005 + 0.00005 + 1e-9) << year;
    EXPECT_EQ(read[year].second, entry.second) << year;
  }
}


// Pearson's r of two series over the years both have in [first, last] (a
// ring of 0 counts as absent); nullopt below 30 shared years or for a
// constant series.
std::optional<double> pearson(const std::map<int, double>& a, const std::map<int, double>& b, int first, int last) {
  std::vector<double> x, y;
  for (auto [year, value] : a) {
    if (year < first || year > last || value == 0.0) continue;
    auto other = b.find(year);
    if (other == b.end() || other->second == 0.0) continue;
    x.push_back(value);
    y.push_back(other->second);
  }
  if (x.size() < 30) return std::nullopt;
  const double r = testing::pearson(x, y);
  if (!std::isfinite(r)) return std::nullopt;  // a constant series
  return r;
}

// Every row of the report's table against rbar and EPS computed pair by
// pair; the windows themselves: 50 years, 25 apart, centred in the years in
// which two series or more have a ring.
TEST(Chronology, RbarAndEpsMatchEveryPairwiseCorrelation) {
  const ChronologyRun run = runWith(1, 1);
  if (run.result.status == -1) GTEST_SKIP() << "the Gus Pearson data set is not present";
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  const SeriesByYear series = readDecades(run.seriesDecades);
  std::map<int, int> seriesInYear;
  for (const auto& s : series) {
    for (auto [year, value] : s) seriesInYear[year] += value != 0.0;
  }
  int minYear = 100000, maxYear = -100000;
  for (auto [year, count] : seriesInYear) {
    if (count < 2) continue;
    minYear = std::min(minYear, year);
    maxYear = std::max(maxYear, year);
  }
  // gp starts with years of one series: the windows moved past them.
  EXPECT_GT(minYear, seriesInYear.begin()->first);
  const std::vector<std::string> lines = splitLines(run.report);
  auto heading = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return l.find("Start Middle    End") != std::string::npos; });
  ASSERT_NE(heading, lines.end()) << run.report;
  std::vector<int> starts;
  bool whole = false;
  for (auto row = heading + 1; row != lines.end() && !whole; ++row) {
    std::istringstream fields(*row);
    int first = 0, middle = 0, last = 0, n = 0;
    long long correlations = 0;
    std::string rbarText, epsText;
    ASSERT_TRUE(fields >> first >> middle >> last >> n >> correlations >> rbarText >> epsText) << *row;
    whole = row->find("whole period") != std::string::npos;
    if (!whole) starts.push_back(first);
    EXPECT_EQ(middle, first + 24 * !whole + (whole ? (last - first) / 2 : 0)) << *row;

    std::vector<bool> takesPart(series.size(), false);
    double sum = 0.0;
    long long count = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
      for (std::size_t j = i + 1; j < series.size(); ++j) {
        if (auto r = pearson(series[i], series[j], first, last)) {
          sum += *r;
          ++count;
          takesPart[i] = takesPart[j] = true;
        }
      }
    }
    const int participants = static_cast<int>(std::count(takesPart.begin(), takesPart.end(), true));
    EXPECT_EQ(correlations, count) << *row;
    EXPECT_EQ(n, participants) << *row;
    ASSERT_GT(count, 0) << *row;
    const double rbar = sum / count;
    const double eps = participants * rbar / (1.0 + (participants - 1) * rbar);
    EXPECT_NEAR(std::stod(rbarText), rbar, 0.0005 + 1e-9) << *row;
    EXPECT_NEAR(std::stod(epsText), eps, 0.0005 + 1e-9) << *row;
  }
  ASSERT_TRUE(whole);
  // The running windows: 50 years, starting 25 apart, the years left over
  // split around them (the smaller part first).
  ASSERT_FALSE(starts.empty());
  const int span = maxYear - minYear + 1;
  const int leftOver = (span - 50) % 25;
  EXPECT_EQ(starts.front(), minYear + leftOver / 2);
  EXPECT_EQ(static_cast<int>(starts.size()), (span - 50) / 25 + 1);
  for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 25);
  // The console names the first window that reaches 0.85.
  EXPECT_NE(run.result.out.find("EPS first reaches 0.85 in "), std::string::npos) << run.result.out;
}

// The indices of variables 3 and 4 are stored truncated to 0.01, and the
// series files hold them so; the chronology is the mean of the indices as
// computed. So it lies above the mean of the stored indices by less than
// 0.01 in every year, by about half of that on average, and not at all in
// none (it was the mean of the stored ones, 0.005 too low on average).
TEST(Chronology, IndicesAreAveragedUnrounded) {
  for (int variable : {3, 4}) {
    const ChronologyRun run = runWith(variable, 1);
    if (run.result.status == -1) GTEST_SKIP() << "the Gus Pearson data set is not present";
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const auto chronology = readChronologyColumns(run.chronologyColumns);
    const auto byYear = valuesByYear(readDecades(run.seriesDecades));
    ASSERT_EQ(chronology.size(), byYear.size());
    double sumOfDifferences = 0.0;
    for (const auto& [year, values] : byYear) {
      double sum = 0.0;
      for (double v : values) sum += v;
      const double difference = chronology.at(year).first - sum / values.size();
      // The chronology file's four decimals round by up to 0.00005.
      EXPECT_GE(difference, -0.00005 - 1e-9) << "variable " << variable << ", " << year;
      EXPECT_LT(difference, 0.01 + 0.00005) << "variable " << variable << ", " << year;
      sumOfDifferences += difference;
    }
    const double meanDifference = sumOfDifferences / byYear.size();
    EXPECT_GT(meanDifference, 0.003) << "variable " << variable;
    EXPECT_LT(meanDifference, 0.007) << "variable " << variable;
  }
}

// A decadal file of `series` series of `rings` rings from `firstYear`, with
// `header` lines before them, widths varying with the ring and the series.
std::string decadalFile(const std::string& header, int series, int firstYear, int rings) {
  std::string text = header;
  char field[16];
  for (int s = 0; s < series; ++s) {
    char id[32];
    std::snprintf(id, sizeof id, "T%02d     ", s + 1);
    int year = firstYear;
    std::string line = std::string(id).substr(0, 8);
    std::snprintf(field, sizeof field, "%4d", year);
    line += field;
    for (int k = 0; k <= rings; ++k, ++year) {
      if (k > 0 && ((year % 10) + 10) % 10 == 0) {
        text += line + "\n";
        std::snprintf(field, sizeof field, "%4d", year);
        line = std::string(id).substr(0, 8) + field;
      }
      std::snprintf(field, sizeof field, "%6d", k == rings ? 999 : 300 - k + ((k * 7 + s * 13) % 23) * 5);
      line += field;
    }
    text += line + "\n";
  }
  return text;
}

// Variable 3, [44] with the arithmetic mean, and the chronology saved in the
// data bank's layout.
std::string crnAnswers(const std::string& file) {
  return file + "\nf\n3\n0\n-1\nf\nf\n-1\n2\n44\n1\n66\n5\n\n3\n-1\n5\n";
}

// A chronology starting from -999 to -991 lies on the decade of -1000, which
// four columns cannot hold: the decade was written as "****" and the file
// said saved. It is refused, and nothing is written.
TEST(Chronology, DataBankFileRefusesTheDecadeOfMinus1000) {
  ScratchDir dir;
  dir.write("bc.rwl", decadalFile("years BC\n", 6, -995, 80));
  const testing::RunResult run = testing::runTamber(dir.path(), crnAnswers("bc.rwl"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The chronology cannot be written in the data bank's layout: its first decade, from -1000 "
                         "(the year -995 is in it), needs more than 4 columns; nothing is saved."),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(dir.exists("Xdated.chron.crn"));
}

// A ring-width file from the data bank opens with its header line, "822    1
// Wakuach Lake ...": copied as the .crn's title from column 10, it put the
// digit 8 in column 10, and dplR's read.crn took the header for data (its
// test: columns 7-10 of the first line read as a number). The header now has
// the data bank's chronology form.
TEST(Chronology, DataBankFileOfADataBankSourceKeepsAHeader) {
  ScratchDir dir;
  dir.write("822.rwl", decadalFile("822    1 Wakuach Lake (feucht) WIDTH_RING PCGL\n"
                                   "822    2 Canada   White Spruce 300M 5658-6707 1850 1930\n"
                                   "822    3 Schweingruber\n",
                                   6, 1850, 80));
  const testing::RunResult run = testing::runTamber(dir.path(), crnAnswers("822.rwl"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = splitLines(dir.read("Xdated.chron.crn"));
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 51), "822    1 Wakuach Lake (feucht) WIDTH_RING PCGL     ");
  EXPECT_EQ(lines[1].substr(0, 9), "822    2 ");
  EXPECT_EQ(lines[2].substr(0, 9), "822    3 ");
  // read.crn's test of a header: columns 7-10 of line 1 are not a number
  // (blanks around one would be allowed), those of line 4 are a year.
  auto isNumber = [](const std::string& field) {
    std::istringstream in(field);
    int value = 0;
    std::string rest;
    return static_cast<bool>(in >> value) && !(in >> rest);
  };
  EXPECT_FALSE(isNumber(lines[0].substr(6, 4))) << lines[0];
  EXPECT_TRUE(isNumber(lines[3].substr(6, 4))) << lines[3];
}

// Two series perfectly opposed (r = -1, n = 2) made EPS = n rbar / (1 + (n -
// 1) rbar) infinite: "********" in the report and -391617358901780.250 on
// the console. rbar stays a number; EPS is undefined and says so.
TEST(Chronology, EpsOfOpposedSeriesIsUndefined) {
  ScratchDir dir;
  std::string file = "opposed\n";
  for (const char* id : {"UP      ", "DOWN    "}) {
    for (int decade = 1900; decade < 1960; decade += 10) {
      file += std::string(id) + std::to_string(decade);
      for (int k = 0; k < 10; ++k) {
        const int up = 100 + ((decade - 1900 + k) * 37) % 90;
        char field[8];
        std::snprintf(field, sizeof field, "%6d", id[0] == 'U' ? up : 300 - up);
        file += field;
      }
      file += "\n";
    }
    file += std::string(id) + "1960   999\n";
  }
  dir.write("opposed.rwl", file);
  const testing::RunResult run = testing::runTamber(dir.path(), "opposed.rwl\nf\n1\n2\n44\n1\n-1\n5\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = dir.read("opposed_Tamber");
  EXPECT_NE(report.find("   1905   1929   1954      2            1  -1.000 undefined\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  -1.000 undefined  whole period\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("****"), std::string::npos) << report;
  EXPECT_NE(run.out.find("EPS never reaches 0.85: it is undefined in every window with correlations"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace tamber
