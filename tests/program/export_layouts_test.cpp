// Every file of the example session read back by the column widths that the
// user's guide gives for R's read.fwf and pandas' read_fwf (docs/guide.md,
// "Reading Tamber's files in R and Python"), with the cells checked against
// values known without the writers: the ring widths and pith offsets of
// examples/oak.rwl and oak.pith, and the report's own records.
//
// The width tables below are the guide's, written the way the guide writes
// them for read.fwf (a negative width skips columns). Keep the two in step: a
// change of a layout changes both.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::copyExampleData;
using testing::examplePath;
using testing::readFile;
using testing::runTamber;
using testing::ScratchDir;

// ---------------------------------------------------------------- the widths of the guide

using Widths = std::vector<int>;

// `prefix`, then `group` `count` times: read.fwf's c(prefix, rep(group, count)).
Widths repeated(Widths prefix, const Widths& group, int count) {
  for (int i = 0; i < count; ++i) prefix.insert(prefix.end(), group.begin(), group.end());
  return prefix;
}

// Series files, decadal layout: id, first age or year of the line, ten values.
const Widths kDecadeWidths = repeated({8, 4}, {6}, 10);
// Series files, column layout: the header's ids stand two columns to the
// right of the rows' values.
constexpr int kColumnHeaderPrefix = 17;
Widths columnHeaderWidths(int series) { return repeated({-kColumnHeaderPrefix}, {9}, series); }
Widths columnRowWidths(int series) { return repeated({5, 10}, {9}, series); }
// TamberRCS_out, after its two heading lines.
const Widths kRcsWidths = {5, 10, 10};
// Clouds and splines in columns (choices 1, 2 and 5): the class line gives
// start and stop age of each class, each row a year and a value per class.
Widths cloudClassLineWidths(int classes) { return repeated({-1}, {-4, 4, -1, 4, -2}, classes); }
Widths cloudRowWidths(int classes) { return repeated({-1}, {4, -1, 7, -3}, classes); }
int classesOfCloudClassLine(const std::string& line) { return (static_cast<int>(line.size()) - 5) / 15; }
// Index records (choices 3 and 6): id, year, ten slots of value and depth.
const Widths kIndexWidths = repeated({6, 4}, {4, 3}, 10);
// Statistics table (choice 4): the class line and the numbers of each block.
const Widths kStatisticsClassWidths = {-11, 4, -8, 4, -6, 4};
const Widths kStatisticsWidths = repeated({-1}, {8}, 8);
// Splines with standard errors (66 of the single age-class view).
Widths errorsClassLineWidths(int classes) { return repeated({-1}, {-2, 4, -1, 4, -9}, classes); }
Widths errorsRowWidths(int classes) { return repeated({-1}, {4, -1, 6, -1, 6, -2}, classes); }
int classesOfErrorsClassLine(const std::string& line) { return (static_cast<int>(line.size()) - 3) / 20; }
// The report: the summary of a load, line by line, and the dot-cloud records.
const Widths kInputFileWidths = {-15, 40};
const Widths kSeriesCountWidths = {-11, 8};
const Widths kYearSpanWidths = {-30, 4, -2, 4};
const Widths kAgeSpanWidths = {-25, 4, -1, 4};
const Widths kMaxAge3Widths = {-24, 4};
const Widths kMeasurementWidths = {-16, 10};
const Widths kValueRangeWidths = {-23, 8, -13, 8};
const Widths kClassListingWidths = {-1, 4, -3, 4, -5, 4, -5, 4, -4, 4};
const Widths kBuildSummaryWidths = {-1, 5, -2, 5, -2, 7, 7, 7, 7};
const Widths kMaxDotCountWidths = {-40, 12};
const Widths kMaxNsWidths = {-51, 12};
const Widths kCommonPeriodWidths = {-6, 5, 5};
const Widths kPeriodPositionWidths = {-7, 5, 5};
const Widths kPeriodStatisticWidths = {-8, 4, -1, 4, -2, 8};
const Widths kViewHeadingWidths = {-12, 4, -5, 4, -6, 4, -5, 3};
const Widths kViewStatisticsWidths = {-1, 8, 8, 8, 8, -1, 8, 8, 8, 8};

// ---------------------------------------------------------------- reading by widths

// One line cut by widths: the fields, and every column that no field
// covers (the skipped columns and whatever stands past the last field).
struct Cut {
  std::vector<std::string> fields;
  std::string uncovered;
};

Cut cut(const std::string& line, const Widths& widths) {
  Cut result;
  std::size_t at = 0;
  for (int w : widths) {
    const std::size_t width = static_cast<std::size_t>(std::abs(w));
    std::string part = at < line.size() ? line.substr(at, width) : std::string();
    if (w > 0) {
      result.fields.push_back(part);
    } else {
      result.uncovered += part;
    }
    at += width;
  }
  if (at < line.size()) result.uncovered += line.substr(at);
  return result;
}

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// A numeric cell as R and pandas see it: blank (missing), asterisks (a
// number too wide for its columns, read as missing by the guide's calls), or
// a number that fills the cell but for blanks around it.
struct Cell {
  enum Kind { Blank, Stars, Number, Unreadable } kind = Unreadable;
  double value = 0.0;
};

Cell cell(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {Cell::Blank, 0.0};
  const std::string core = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (core.find_first_not_of('*') == std::string::npos) return {Cell::Stars, 0.0};
  if (core.find_first_not_of("+-.0123456789") != std::string::npos) return {Cell::Unreadable, 0.0};
  double value = 0.0;
  auto [end, error] = std::from_chars(core.data(), core.data() + core.size(), value);
  if (error != std::errc() || end != core.data() + core.size()) return {Cell::Unreadable, 0.0};
  return {Cell::Number, value};
}

// The non-blank characters of a text.
std::string words(const std::string& text) {
  std::string result;
  for (char ch : text) {
    if (ch != ' ') result += ch;
  }
  return result;
}

// A line ends where one of its fields ends, or where the widths end (or
// later, in blanks: the view's records are padded to 256 columns). A line
// shifted by a column ends elsewhere, even when its right-justified numbers
// still read the same.
bool endsWithAField(const std::string& line, const Widths& widths) {
  std::size_t at = 0;
  for (int w : widths) {
    at += static_cast<std::size_t>(std::abs(w));
    if (w > 0 && line.size() == at) return true;
  }
  return line.size() >= at;
}

// The numbers of one data line; a failure names the line and the cell.
// Outside the fields stand blanks, or the words `between` (blanks left out),
// so that a wrong width shows up as a digit in a skipped column.
std::vector<Cell> numbers(const std::string& line, const Widths& widths, bool blanksAllowed, bool starsAllowed,
                          const std::string& between = "") {
  Cut c = cut(line, widths);
  EXPECT_EQ(words(c.uncovered), between) << "outside the fields of [" << line << "]";
  EXPECT_TRUE(endsWithAField(line, widths)) << "a line of " << line.size() << " columns: [" << line << "]";
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    Cell one = cell(c.fields[i]);
    EXPECT_NE(one.kind, Cell::Unreadable) << "field " << i + 1 << " [" << c.fields[i] << "] of [" << line << "]";
    if (!blanksAllowed) {
      EXPECT_NE(one.kind, Cell::Blank) << "field " << i + 1 << " of [" << line << "]";
    }
    if (!starsAllowed) {
      EXPECT_NE(one.kind, Cell::Stars) << "field " << i + 1 << " of [" << line << "]";
    }
    cells.push_back(one);
  }
  return cells;
}

// The single number of a report line read by its widths.
double reportNumber(const std::string& line, const Widths& widths, std::size_t field = 0) {
  Cut c = cut(line, widths);
  EXPECT_LT(field, c.fields.size());
  if (field >= c.fields.size()) return 0.0;
  Cell one = cell(c.fields[field]);
  EXPECT_EQ(one.kind, Cell::Number) << "[" << c.fields[field] << "] of [" << line << "]";
  return one.value;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A value written with three decimals, in thousandths.
long long thousandths(double value) { return std::llround(value * 1000.0); }

// The fields of one series of a decadal file (its values and the end
// marker), read from line `next` on while the id is `id`; each line must
// start at `start` (the first) or at its decade (the others).
std::vector<int> decadeSeries(const std::vector<std::string>& lines, std::size_t& next, const std::string& id,
                              int start) {
  const Widths afterId(kDecadeWidths.begin() + 1, kDecadeWidths.end());
  std::vector<int> fields;
  for (int lineStart = start; next < lines.size() && cut(lines[next], kDecadeWidths).fields[0] == id; ++next) {
    std::vector<Cell> cells = numbers(lines[next].substr(8), afterId, true, false);
    EXPECT_EQ(cells[0].value, lineStart) << lines[next];
    for (std::size_t j = 1; j < cells.size() && cells[j].kind == Cell::Number; ++j) {
      fields.push_back(static_cast<int>(cells[j].value));
    }
    lineStart = (lineStart / 10 + 1) * 10;
  }
  return fields;
}

// ---------------------------------------------------------------- the data set, read on its own

struct Series {
  std::string id;
  int firstYear = 0;
  int scale = 100;  // 100 for the end marker 999, 1000 for -9999
  int pithOffset = 0;
  std::vector<int> units;  // the values as written in the file
  int firstAge() const { return pithOffset + 1; }
  int lastAge() const { return pithOffset + static_cast<int>(units.size()); }
  int lastYear() const { return firstYear + static_cast<int>(units.size()) - 1; }
  double millimetres(std::size_t k) const { return static_cast<double>(units[k]) / scale; }
};

// examples/oak.rwl (decadal: a title line, then the same widths as the
// series export) and oak.pith (a title line, one offset per line in columns
// 1-4).
std::vector<Series> exampleSeries() {
  std::vector<Series> series;
  std::vector<std::string> rwl = linesOf(readFile(examplePath("oak.rwl")));
  bool open = false;
  for (std::size_t i = 1; i < rwl.size(); ++i) {
    Cut c = cut(rwl[i], kDecadeWidths);
    if (!open) {
      series.push_back({});
      series.back().id = c.fields[0];
      series.back().firstYear = std::atoi(c.fields[1].c_str());
      open = true;
    }
    for (std::size_t j = 2; j < c.fields.size() && open; ++j) {
      if (blank(c.fields[j])) break;
      const int units = std::atoi(c.fields[j].c_str());
      if (units == 999 || units == -9999) {
        series.back().scale = units == 999 ? 100 : 1000;
        open = false;
      } else {
        series.back().units.push_back(units);
      }
    }
  }
  std::vector<std::string> pith = linesOf(readFile(examplePath("oak.pith")));
  for (std::size_t i = 0; i < series.size() && i + 1 < pith.size(); ++i) {
    series[i].pithOffset = std::atoi(pith[i + 1].substr(0, 4).c_str());
  }
  return series;
}

// The classes of the session: automatic, 40 years long, every 20 years, up to
// age 100.
struct AgeRange {
  int start;
  int stop;
};
const std::vector<AgeRange> kClasses = {{1, 40}, {21, 60}, {41, 80}, {61, 100}};

struct Dot {
  int year;
  double millimetres;
};

// The dots of a class in the order they are gathered: series by series, and
// within a series by increasing cambial age.
std::vector<Dot> dotsOf(const std::vector<Series>& data, const AgeRange& ages) {
  std::vector<Dot> dots;
  for (const Series& s : data) {
    for (int a = ages.start; a <= ages.stop; ++a) {
      if (a < s.firstAge() || a > s.lastAge()) continue;
      const std::size_t k = static_cast<std::size_t>(a - s.firstAge());
      dots.push_back({s.firstYear + static_cast<int>(k), s.millimetres(k)});
    }
  }
  return dots;
}

// ---------------------------------------------------------------- the session

// examples/full-session.txt, which writes the series files of the raw ring
// widths by cambial age (decadal and column) at its first series plot, the
// cloud files, the splines with standard errors, TamberRCS_out and
// Xdated.raw.INC, extended so that its last series plot also writes the
// decadal file of the RCS index values by calendar year next to their column
// file. Empty, with `problem` set, when the session no longer has that shape
// (a failure while setting up the suite would only skip its tests).
std::string extendedSession(std::string& problem) {
  std::vector<std::string> answers = linesOf(readFile(examplePath("full-session.txt")));
  const std::vector<std::string> firstPlot = {"1", "66", "1", "", "2", "", "3", "-1"};
  if (answers.size() < 13 || !std::equal(firstPlot.begin(), firstPlot.end(), answers.begin() + 5)) {
    problem = "examples/full-session.txt no longer saves both series files at its first series plot (by cambial age)";
    return {};
  }
  // The last series plot saves its column file: 66, 2, RETURN, 3.
  auto last = std::find(answers.rbegin(), answers.rend(), "66");
  if (last == answers.rend() || last == answers.rbegin() || *(last - 1) != "2") {
    problem = "examples/full-session.txt no longer ends with the column file of the series";
    return {};
  }
  answers.insert(last.base(), {"1", ""});
  std::string text;
  for (const std::string& answer : answers) text += answer + "\n";
  return text;
}

class ExportLayouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>();
    copyExampleData(*dir_);
    const std::string session = extendedSession(errors_);
    if (session.empty()) return;
    testing::RunResult run = runTamber(dir_->path(), session);
    status_ = run.status;
    errors_ = run.err;
    data_ = exampleSeries();
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    ASSERT_EQ(status_, 0) << errors_;
    ASSERT_EQ(data_.size(), 14u);
  }

  static std::vector<std::string> file(const std::string& name) {
    std::vector<std::string> lines = linesOf(dir_->read(name));
    EXPECT_FALSE(lines.empty()) << name << " was not written";
    return lines;
  }

  // The first report line that starts with `text` (of the first load).
  static std::string reportLine(const std::string& text, int occurrence = 1) {
    for (const std::string& line : file("oak_Tamber")) {
      if (line.rfind(text, 0) == 0 && --occurrence == 0) return line;
    }
    ADD_FAILURE() << "no report line starting with [" << text << "]";
    return {};
  }
  // The report line that follows the first line starting with `text`.
  static std::string reportLineAfter(const std::string& text, int occurrence = 1) {
    std::vector<std::string> report = file("oak_Tamber");
    for (std::size_t i = 0; i + 1 < report.size(); ++i) {
      if (report[i].rfind(text, 0) == 0 && --occurrence == 0) return report[i + 1];
    }
    ADD_FAILURE() << "no report line after [" << text << "]";
    return {};
  }
  // A class's statistic of the normalisation record ("ysmu", "ycmu").
  static double periodStatistic(int classNumber, const std::string& name) {
    for (const std::string& line : file("oak_Tamber")) {
      if (line.rfind(" index=", 0) != 0) continue;
      Cut c = cut(line, kPeriodStatisticWidths);
      if (std::atoi(c.fields[0].c_str()) == classNumber && trimmed(c.fields[1]) == name) {
        return reportNumber(line, kPeriodStatisticWidths, 2);
      }
    }
    ADD_FAILURE() << "no " << name << " of class " << classNumber << " in the report";
    return 0.0;
  }

  static std::unique_ptr<ScratchDir> dir_;
  static int status_;
  static std::string errors_;
  static std::vector<Series> data_;
};

std::unique_ptr<ScratchDir> ExportLayouts::dir_;
int ExportLayouts::status_ = -1;
std::string ExportLayouts::errors_;
std::vector<Series> ExportLayouts::data_;

// The per-year spline columns of a column file (choices 2 and 5, or the
// cloud file of choice 1): per class the (year, value) pairs of its rows.
std::vector<std::vector<std::pair<int, double>>> columnPairs(const std::vector<std::string>& lines,
                                                             std::size_t firstRow, int classes) {
  std::vector<std::vector<std::pair<int, double>>> pairs(static_cast<std::size_t>(classes));
  for (std::size_t i = firstRow; i < lines.size(); ++i) {
    std::vector<Cell> cells = numbers(lines[i], cloudRowWidths(classes), true, false);
    for (int k = 0; k < classes && cells.size() == static_cast<std::size_t>(2 * classes); ++k) {
      const Cell& year = cells[static_cast<std::size_t>(2 * k)];
      const Cell& value = cells[static_cast<std::size_t>(2 * k + 1)];
      EXPECT_EQ(year.kind == Cell::Blank, value.kind == Cell::Blank) << "half a pair in [" << lines[i] << "]";
      if (year.kind != Cell::Number) continue;
      // A class's column ends with its last entry: no entry after a blank.
      EXPECT_EQ(pairs[static_cast<std::size_t>(k)].size(), i - firstRow) << "gap in class " << k + 1;
      pairs[static_cast<std::size_t>(k)].push_back({static_cast<int>(year.value), value.value});
    }
  }
  return pairs;
}

// The class line of a column file: the words between the fields, and the
// start and stop ages of every class.
void expectCloudClassLine(const std::string& line) {
  const int classes = classesOfCloudClassLine(line);
  ASSERT_EQ(classes, static_cast<int>(kClasses.size())) << line;
  Cut c = cut(line, cloudClassLineWidths(classes));
  std::string words = " ";
  for (int k = 0; k < classes; ++k) words += "YEAR-  ";
  EXPECT_EQ(c.uncovered, words + "YEAR");
  for (int k = 0; k < classes; ++k) {
    EXPECT_EQ(std::atoi(c.fields[static_cast<std::size_t>(2 * k)].c_str()), kClasses[static_cast<std::size_t>(k)].start);
    EXPECT_EQ(std::atoi(c.fields[static_cast<std::size_t>(2 * k + 1)].c_str()),
              kClasses[static_cast<std::size_t>(k)].stop);
  }
}

// ---------------------------------------------------------------- the tests

// The summary of the report read by its widths equals what the data set
// itself says; catches a summary field moved or widened.
TEST_F(ExportLayouts, ReportSummaryAgreesWithTheDataSet) {
  int minYear = 9999, maxYear = 0, minAge = 9999, maxAge = 0, measurements = 0;
  long long smallest = 1LL << 40, largest = -(1LL << 40);
  std::map<int, int> ringsAtAge;
  for (const Series& s : data_) {
    minYear = std::min(minYear, s.firstYear);
    maxYear = std::max(maxYear, s.lastYear());
    minAge = std::min(minAge, s.firstAge());
    maxAge = std::max(maxAge, s.lastAge());
    measurements += static_cast<int>(s.units.size());
    for (std::size_t k = 0; k < s.units.size(); ++k) {
      smallest = std::min(smallest, thousandths(s.millimetres(k)));
      largest = std::max(largest, thousandths(s.millimetres(k)));
      ++ringsAtAge[s.firstAge() + static_cast<int>(k)];
    }
  }
  int maxAge3 = 0;
  for (auto [age, rings] : ringsAtAge) {
    if (rings >= 3) maxAge3 = std::max(maxAge3, age);
  }
  EXPECT_EQ(trimmed(cut(reportLine(" Input file =: "), kInputFileWidths).fields[0]), "oak.rwl");
  EXPECT_EQ(reportNumber(reportLine(" Contains:"), kSeriesCountWidths), 14);
  EXPECT_EQ(reportNumber(reportLine(" Spanning the calander"), kYearSpanWidths, 0), minYear);
  EXPECT_EQ(reportNumber(reportLine(" Spanning the calander"), kYearSpanWidths, 1), maxYear);
  EXPECT_EQ(reportNumber(reportLine(" Spanning bological"), kAgeSpanWidths, 0), minAge);
  EXPECT_EQ(reportNumber(reportLine(" Spanning bological"), kAgeSpanWidths, 1), maxAge);
  EXPECT_EQ(reportNumber(reportLine(" growth increments"), kMaxAge3Widths), maxAge3);
  EXPECT_EQ(reportNumber(reportLine(" For a total of"), kMeasurementWidths), measurements);
  EXPECT_EQ(thousandths(reportNumber(reportLine(" Ranging from"), kValueRangeWidths, 0)), smallest);
  EXPECT_EQ(thousandths(reportNumber(reportLine(" Ranging from"), kValueRangeWidths, 1)), largest);
}

// The dot-cloud records of the report: the class listing, the build summary
// (extremes of the dots and of the splines, the largest counts) and the
// statistics of the single age-class view, against the classes, the dots of
// the data set and the statistics table.
TEST_F(ExportLayouts, ReportCloudRecordsAgreeWithTheClassesAndDots) {
  std::vector<std::string> listing;
  std::vector<std::string> report = file("oak_Tamber");
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i].rfind("   #    start    stop   inc/length spline", 0) != 0) continue;
    for (std::size_t k = 0; k < kClasses.size(); ++k) listing.push_back(report[i + 1 + k]);
    break;
  }
  ASSERT_EQ(listing.size(), kClasses.size());
  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    std::vector<Cell> cells = numbers(listing[k], kClassListingWidths, false, false, "to");
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].value, static_cast<double>(k + 1));
    EXPECT_EQ(cells[1].value, kClasses[k].start);
    EXPECT_EQ(cells[2].value, kClasses[k].stop);
    EXPECT_EQ(cells[3].value, kClasses[k].stop - kClasses[k].start + 1);
    EXPECT_EQ(cells[4].value, 0.0);  // the spline parameter: minimum GCV
  }

  int xLow = 9999, xHigh = 0;
  long long yLow = 1LL << 40, yHigh = -(1LL << 40);
  std::size_t maxDots = 0;
  for (const AgeRange& ages : kClasses) {
    std::vector<Dot> dots = dotsOf(data_, ages);
    maxDots = std::max(maxDots, dots.size());
    for (const Dot& d : dots) {
      xLow = std::min(xLow, d.year);
      xHigh = std::max(xHigh, d.year);
      yLow = std::min(yLow, thousandths(d.millimetres));
      yHigh = std::max(yHigh, thousandths(d.millimetres));
    }
  }
  std::vector<Cell> build = numbers(reportLineAfter(" Xhigh  Xlow"), kBuildSummaryWidths, false, false);
  ASSERT_EQ(build.size(), 6u);
  EXPECT_EQ(build[0].value, xHigh);
  EXPECT_EQ(build[1].value, xLow);
  EXPECT_EQ(thousandths(build[2].value), yHigh);
  EXPECT_EQ(thousandths(build[3].value), yLow);
  // The spline extremes: those of the splines with standard errors (the same
  // build after RESET), both written with three decimals.
  std::vector<std::string> errors = file("splines-se.dat");
  double zLow = 1e9, zHigh = -1e9;
  for (std::size_t i = 2; i < errors.size(); ++i) {
    std::vector<Cell> cells = numbers(errors[i], errorsRowWidths(4), true, false);
    for (std::size_t k = 0; k + 2 < cells.size(); k += 3) {
      if (cells[k + 1].kind != Cell::Number) continue;
      zLow = std::min(zLow, cells[k + 1].value);
      zHigh = std::max(zHigh, cells[k + 1].value);
    }
  }
  EXPECT_EQ(thousandths(build[4].value), thousandths(zHigh));
  EXPECT_EQ(thousandths(build[5].value), thousandths(zLow));
  EXPECT_EQ(reportNumber(reportLine(" Max Number of age clase cloud"), kMaxDotCountWidths),
            static_cast<double>(maxDots));
  EXPECT_EQ(reportNumber(reportLine(" Max Number of age clase compressed"), kMaxNsWidths),
            static_cast<double>(errors.size() - 2));

  // NORMALIZE with the computed common period: from the latest first dot
  // year to the earliest last dot year of the classes, and each class's
  // positions of its ends.
  int cpFirst = 0, cpLast = 9999;
  for (const AgeRange& ages : kClasses) {
    std::vector<Dot> dots = dotsOf(data_, ages);
    auto [low, high] = std::minmax_element(dots.begin(), dots.end(),
                                           [](const Dot& a, const Dot& b) { return a.year < b.year; });
    cpFirst = std::max(cpFirst, low->year);
    cpLast = std::min(cpLast, high->year);
  }
  std::vector<Cell> period = numbers(reportLine("  cp:"), kCommonPeriodWidths, false, false, "cp:");
  ASSERT_EQ(period.size(), 2u);
  EXPECT_EQ(period[0].value, cpFirst);
  EXPECT_EQ(period[1].value, cpLast);
  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    std::vector<Dot> dots = dotsOf(data_, kClasses[k]);
    const int firstYear = std::min_element(dots.begin(), dots.end(), [](const Dot& a, const Dot& b) {
                            return a.year < b.year;
                          })->year;
    std::vector<Cell> positions =
        numbers(reportLine(" j1&2:", static_cast<int>(k + 1)), kPeriodPositionWidths, false, false, "j1&2:");
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].value, cpFirst - firstYear + 1) << "class " << k + 1;
    EXPECT_EQ(positions[1].value, cpLast - firstYear + 1) << "class " << k + 1;
  }

  // The view recorded classes 1 and 2: its heading names the class, and its
  // statistics are those of the statistics table, written by another
  // routine with one more blank.
  std::vector<std::string> table = file("stats.dat");
  for (int k = 1; k <= 2; ++k) {
    std::vector<Cell> view = numbers(reportLineAfter("       bw      df", k), kViewStatisticsWidths, false, false);
    std::vector<Cell> stats = numbers(table[static_cast<std::size_t>(4 * k - 1)], kStatisticsWidths, false, false);
    ASSERT_EQ(view.size(), 8u);
    ASSERT_EQ(stats.size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) EXPECT_EQ(view[j].value, stats[j].value) << "class " << k << " field " << j;
    std::vector<Cell> heading =
        numbers(reportLine("  Age Class", k), kViewHeadingWidths, false, false, "AgeClasstoINC=bw=");
    ASSERT_EQ(heading.size(), 4u);
    const AgeRange& ages = kClasses[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(heading[0].value, ages.start);
    EXPECT_EQ(heading[1].value, ages.stop);
    EXPECT_EQ(heading[2].value, ages.stop - ages.start + 1);
    EXPECT_EQ(heading[3].value, stats[0].value);
  }
}

// The series files of the raw ring widths by cambial age hold exactly the
// values of oak.rwl, at the ages its pith offsets give; catches a value
// field shifted by a column or a line that starts at the wrong age.
TEST_F(ExportLayouts, AgeAlignedSeriesFilesHoldTheRingWidths) {
  // Decadal file: the values in file units, then the end marker of the scale.
  std::vector<std::string> dec = file("AgeAligned.raw.DEC");
  std::size_t next = 0;
  for (const Series& s : data_) {
    std::vector<int> fields = decadeSeries(dec, next, s.id, s.firstAge());
    ASSERT_FALSE(fields.empty()) << s.id;
    EXPECT_EQ(fields.back(), s.scale == 100 ? 999 : -9999) << s.id;
    fields.pop_back();
    EXPECT_EQ(fields, s.units) << s.id;
  }
  EXPECT_EQ(next, dec.size());

  // Column file: the ids over their columns, then one row per age.
  std::vector<std::string> inc = file("AgeAligned.raw.INC");
  const int series = (static_cast<int>(inc[0].size()) - kColumnHeaderPrefix) / 9;
  ASSERT_EQ(series, 14);
  Cut header = cut(inc[0], columnHeaderWidths(series));
  EXPECT_EQ(header.uncovered, " AGE         N   ");
  const int minAge = static_cast<int>(reportNumber(reportLine(" Spanning bological"), kAgeSpanWidths, 0));
  const int maxAge = static_cast<int>(reportNumber(reportLine(" Spanning bological"), kAgeSpanWidths, 1));
  ASSERT_EQ(inc.size(), static_cast<std::size_t>(maxAge - minAge + 2));
  int depthSum = 0;
  for (int i = 0; i < series; ++i) EXPECT_EQ(trimmed(header.fields[static_cast<std::size_t>(i)]), trimmed(data_[static_cast<std::size_t>(i)].id));
  for (int age = minAge; age <= maxAge; ++age) {
    const std::string& row = inc[static_cast<std::size_t>(age - minAge + 1)];
    std::vector<Cell> cells = numbers(row, columnRowWidths(series), false, false);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(series + 2));
    EXPECT_EQ(cells[0].value, age);
    int depth = 0;
    for (int i = 0; i < series; ++i) {
      const Series& s = data_[static_cast<std::size_t>(i)];
      long long expected = 0;
      if (age >= s.firstAge() && age <= s.lastAge()) {
        ++depth;
        expected = thousandths(s.millimetres(static_cast<std::size_t>(age - s.firstAge())));
      }
      EXPECT_EQ(thousandths(cells[static_cast<std::size_t>(i + 2)].value), expected) << s.id << " age " << age;
    }
    EXPECT_EQ(cells[1].value, depth) << "age " << age;
    depthSum += depth;
  }
  EXPECT_EQ(depthSum, reportNumber(reportLine(" For a total of"), kMeasurementWidths));
}

// TamberRCS_out and the series files of the RCS index by calendar year: the
// mean by age is that of the ring widths; the decadal and column files hold
// the same index values at the years of the data set, and each index is the
// ring width divided by the curve at its age (to the three decimals the file
// gives the curve with, and the truncation of the stored index).
TEST_F(ExportLayouts, RcsFileAndIndexSeriesFilesAgreeWithTheRingWidths) {
  std::map<int, std::pair<double, int>> sums;  // age: sum in mm, rings
  for (const Series& s : data_) {
    for (std::size_t k = 0; k < s.units.size(); ++k) {
      auto& [sum, rings] = sums[s.firstAge() + static_cast<int>(k)];
      sum += s.millimetres(k);
      ++rings;
    }
  }
  const int minAge = sums.begin()->first;
  const int maxAge = sums.rbegin()->first;
  std::vector<std::string> rcs = file("TamberRCS_out");
  ASSERT_EQ(rcs.size(), static_cast<std::size_t>(maxAge - minAge + 3));
  EXPECT_EQ(rcs[1], "  AGE     MEAN    RG-curve");
  std::map<int, double> curve;
  for (int age = minAge; age <= maxAge; ++age) {
    std::vector<Cell> cells = numbers(rcs[static_cast<std::size_t>(age - minAge + 2)], kRcsWidths, false, false);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].value, age);
    auto found = sums.find(age);
    const double mean = found == sums.end() ? 0.0 : found->second.first / found->second.second;
    EXPECT_NEAR(cells[1].value, mean, 0.0005 + 1e-6) << "age " << age;
    curve[age] = cells[2].value;
  }

  std::vector<std::string> dec = file("Xdated.raw.DEC");
  std::vector<std::string> inc = file("Xdated.raw.INC");
  const int series = (static_cast<int>(inc[0].size()) - kColumnHeaderPrefix) / 9;
  ASSERT_EQ(series, 14);
  EXPECT_EQ(cut(inc[0], columnHeaderWidths(series)).uncovered, " YEAR        N   ");
  const int minYear = static_cast<int>(reportNumber(reportLine(" Spanning the calander"), kYearSpanWidths, 0));
  const int maxYear = static_cast<int>(reportNumber(reportLine(" Spanning the calander"), kYearSpanWidths, 1));
  ASSERT_EQ(inc.size(), static_cast<std::size_t>(maxYear - minYear + 2));
  std::vector<std::vector<Cell>> rows;
  for (std::size_t i = 1; i < inc.size(); ++i) rows.push_back(numbers(inc[i], columnRowWidths(series), false, false));

  std::size_t next = 0;
  for (int i = 0; i < series; ++i) {
    const Series& s = data_[static_cast<std::size_t>(i)];
    std::vector<int> fields = decadeSeries(dec, next, s.id, s.firstYear);
    ASSERT_EQ(fields.size(), s.units.size() + 1) << s.id;
    EXPECT_EQ(fields.back(), s.scale == 100 ? 999 : -9999) << s.id;
    for (std::size_t k = 0; k < s.units.size(); ++k) {
      const int year = s.firstYear + static_cast<int>(k);
      const double index = static_cast<double>(fields[k]) / s.scale;
      const std::vector<Cell>& row = rows[static_cast<std::size_t>(year - minYear)];
      EXPECT_EQ(row[0].value, year);
      EXPECT_EQ(thousandths(row[static_cast<std::size_t>(i + 2)].value), thousandths(index)) << s.id << " " << year;
      // ratio = width / curve, with the curve known to +-0.0005; the stored
      // index is the ratio truncated to 1/scale.
      const double c = curve[s.firstAge() + static_cast<int>(k)];
      ASSERT_GT(c, 0.01);
      const double width = s.millimetres(k);
      const double slack = width * 0.0005 / (c * (c - 0.0005)) + 1e-6;
      EXPECT_LE(index, width / c + slack) << s.id << " " << year;
      EXPECT_GE(index, width / c - slack - 1.0 / s.scale) << s.id << " " << year;
    }
  }
  EXPECT_EQ(next, dec.size());
}

// Choice 1, written after NORMALIZE: every dot of every class in gathering
// order, at its calendar year, as the ring width less the class's cloud
// mean over the common period (ycmu of the report).
TEST_F(ExportLayouts, CloudColumnsHoldEveryDotLessItsPeriodMean) {
  std::vector<std::string> lines = file("clouds.dat");
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], " Raw Age Class Clouds  ------");
  expectCloudClassLine(lines[1]);
  auto pairs = columnPairs(lines, 2, 4);
  std::size_t maxDots = 0;
  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    std::vector<Dot> dots = dotsOf(data_, kClasses[k]);
    maxDots = std::max(maxDots, dots.size());
    ASSERT_EQ(pairs[k].size(), dots.size()) << "class " << k + 1;
    const double mean = periodStatistic(static_cast<int>(k + 1), "ycmu");
    for (std::size_t i = 0; i < dots.size(); ++i) {
      EXPECT_EQ(pairs[k][i].first, dots[i].year) << "class " << k + 1 << " dot " << i + 1;
      // Three decimals in the file, five for the mean in the report.
      EXPECT_NEAR(pairs[k][i].second, dots[i].millimetres - mean, 0.0005 + 0.000005 + 1e-6)
          << "class " << k + 1 << " dot " << i + 1;
    }
  }
  EXPECT_EQ(lines.size() - 2, maxDots);
}

// Choices 2, 3, 5 and 6 (after NORMALIZE) and the splines with standard
// errors (after RESET): one spline value per year from the class's first to
// its last dot year; the normalised values are the spline less its period
// mean (ysmu); the index records hold the same values in thousandths in the
// slot of their year, four asterisks where a value is below -0.9995, and
// 9990 with depth 0 in every empty slot; the standard error is 0 at every
// year without dots.
TEST_F(ExportLayouts, SplineColumnsIndexRecordsAndErrorsAgree) {
  std::vector<std::string> splines = file("splines.dat");
  std::vector<std::string> normalised = file("norm.dat");
  ASSERT_GT(normalised.size(), 1u);
  EXPECT_EQ(normalised[0], " Normailzed Age Class Splines ------");
  EXPECT_EQ(std::vector<std::string>(normalised.begin() + 1, normalised.end()), splines);
  expectCloudClassLine(splines[0]);
  auto columns = columnPairs(splines, 1, 4);

  std::vector<std::string> errors = file("splines-se.dat");
  ASSERT_GT(errors.size(), 2u);
  EXPECT_EQ(errors[0], " Raw Age Class Clouds and Splines ------");
  const int classes = classesOfErrorsClassLine(errors[1]);
  ASSERT_EQ(classes, 4);
  Cut classLine = cut(errors[1], errorsClassLineWidths(classes));
  std::string words = " ";
  for (int k = 0; k < classes; ++k) words += "YR- STD.ER  ";
  EXPECT_EQ(classLine.uncovered, words + "YR");
  EXPECT_EQ(splines.size() - 1, errors.size() - 2);  // both have maxNs rows
  EXPECT_EQ(static_cast<double>(splines.size() - 1),
            reportNumber(reportLine(" Max Number of age clase compressed"), kMaxNsWidths));

  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    EXPECT_EQ(std::atoi(classLine.fields[2 * k].c_str()), kClasses[k].start);
    EXPECT_EQ(std::atoi(classLine.fields[2 * k + 1].c_str()), kClasses[k].stop);
    std::set<int> dotYears;
    for (const Dot& d : dotsOf(data_, kClasses[k])) dotYears.insert(d.year);
    const auto& column = columns[k];
    ASSERT_EQ(column.size(), static_cast<std::size_t>(*dotYears.rbegin() - *dotYears.begin() + 1)) << k + 1;
    const double mean = periodStatistic(static_cast<int>(k + 1), "ysmu");
    for (std::size_t i = 0; i < column.size(); ++i) {
      const int year = *dotYears.begin() + static_cast<int>(i);
      EXPECT_EQ(column[i].first, year);
      std::vector<Cell> row = numbers(errors[i + 2], errorsRowWidths(classes), true, false);
      const Cell& y = row[3 * k];
      const Cell& value = row[3 * k + 1];
      const Cell& error = row[3 * k + 2];
      ASSERT_EQ(y.kind, Cell::Number);
      EXPECT_EQ(y.value, year);
      EXPECT_NEAR(column[i].second, value.value - mean, 0.0005 + 0.0005 + 0.000005 + 1e-6) << k + 1 << " " << year;
      EXPECT_GE(error.value, 0.0);
      if (dotYears.count(year) == 0) {
        EXPECT_EQ(error.value, 0.0) << k + 1 << " " << year;
      }
    }
  }

  // Index records: the records of each class in order, years by slot.
  for (const char* name : {"index.dat", "normidx.dat"}) {
    SCOPED_TRACE(name);
    const std::string idWord = std::string(name) == "index.dat" ? "CLD" : "NOR";
    std::vector<std::string> records = file(name);
    EXPECT_EQ(records[0], idWord == "CLD" ? " Compressed Age Class Splines ------" : " Normailzed Age Class Splines ------");
    std::map<int, std::vector<std::pair<int, Cell>>> values;  // class: (year, value) of filled slots
    for (std::size_t i = 1; i < records.size(); ++i) {
      EXPECT_EQ(records[i].size(), 80u) << records[i];
      Cut c = cut(records[i], kIndexWidths);
      ASSERT_EQ(c.fields[0].substr(0, 3), idWord) << records[i];
      const int classNumber = std::atoi(c.fields[0].substr(3).c_str());
      std::vector<Cell> cells = numbers(records[i].substr(6), Widths(kIndexWidths.begin() + 1, kIndexWidths.end()),
                                        false, true);
      ASSERT_EQ(cells.size(), 21u);
      const int lineYear = static_cast<int>(cells[0].value);
      for (int slot = 0; slot < 10; ++slot) {
        const Cell& v = cells[static_cast<std::size_t>(1 + 2 * slot)];
        const Cell& depth = cells[static_cast<std::size_t>(2 + 2 * slot)];
        if (v.kind == Cell::Number && v.value == 9990) {
          EXPECT_EQ(depth.value, 0) << records[i];
          continue;
        }
        EXPECT_EQ(depth.value, 1) << records[i];
        values[classNumber].push_back({lineYear - lineYear % 10 + slot, v});
      }
    }
    ASSERT_EQ(values.size(), kClasses.size());
    for (std::size_t k = 0; k < kClasses.size(); ++k) {
      const auto& slots = values[static_cast<int>(k + 1)];
      ASSERT_EQ(slots.size(), columns[k].size()) << "class " << k + 1;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].first, columns[k][i].first);
        const double spline = columns[k][i].second;
        if (slots[i].second.kind == Cell::Stars) {
          EXPECT_LE(spline, -0.999) << "class " << k + 1 << " " << slots[i].first;
        } else {
          EXPECT_GE(spline, -1.0) << "class " << k + 1 << " " << slots[i].first;
          EXPECT_NEAR(slots[i].second.value, spline * 1000.0, 1.0 + 1e-6) << "class " << k + 1 << " " << slots[i].first;
        }
      }
    }
  }
}

// Choice 4: the class line of each block names the class and its ages, the
// numbers line holds eight fields; nps is the number of years with dots and
// msw the mean of 1/count^2 over those years (each year's mean carries the
// relative standard deviation 1/count).
TEST_F(ExportLayouts, StatisticsTableAgreesWithTheDots) {
  std::vector<std::string> table = file("stats.dat");
  ASSERT_EQ(table.size(), 4 * kClasses.size());
  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    EXPECT_EQ(table[4 * k], "");
    Cut classLine = cut(table[4 * k + 1], kStatisticsClassWidths);
    EXPECT_EQ(classLine.uncovered, " Age class  Start= Stop= ");
    EXPECT_EQ(std::atoi(classLine.fields[0].c_str()), static_cast<int>(k + 1));
    EXPECT_EQ(std::atoi(classLine.fields[1].c_str()), kClasses[k].start);
    EXPECT_EQ(std::atoi(classLine.fields[2].c_str()), kClasses[k].stop);
    EXPECT_EQ(table[4 * k + 2], "    bw      df      gcv     msr     MSE     EV      msw     nps");
    std::vector<Cell> stats = numbers(table[4 * k + 3], kStatisticsWidths, false, false);
    ASSERT_EQ(stats.size(), 8u);

    std::map<int, int> perYear;
    for (const Dot& d : dotsOf(data_, kClasses[k])) ++perYear[d.year];
    double msw = 0.0;
    for (auto [year, count] : perYear) msw += 1.0 / (static_cast<double>(count) * count);
    msw /= static_cast<double>(perYear.size());
    EXPECT_EQ(stats[7].value, static_cast<double>(perYear.size())) << "nps of class " << k + 1;
    EXPECT_NEAR(stats[6].value, msw, 0.0005 + 1e-6) << "msw of class " << k + 1;
    EXPECT_GE(stats[0].value, 2.0);
    EXPECT_GE(stats[1].value, 0.0);
    EXPECT_LE(stats[1].value, stats[7].value);
  }
}

}  // namespace
}  // namespace tamber
