// The crossdating check (main-menu option 6) through the real program: the
// data bank's ca533 and co021 as an independent implementation of the method
// checks them, the raw widths whatever the variable, the refusals, and a
// table whose name is the ring-width file's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::ScratchDir;

std::vector<std::vector<std::string>> tableRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    rows.push_back(fields);
  }
  return rows;
}

struct CheckRun {
  testing::RunResult result;
  std::string segments, series;
};

// Raw widths, option 6 with segments of 50 years, back and exit.
CheckRun checkOf(const std::string& dataSet) {
  ScratchDir dir;
  CheckRun run;
  const std::filesystem::path source = testing::sharedDataPath(dataSet);
  if (source.empty()) return run;
  std::filesystem::copy_file(source, dir.path() / dataSet);
  run.result = testing::runTamber(dir.path(), testing::lines({dataSet, "f", "1", "6", "", "-1", "5"}));
  run.segments = dir.read("Xdate.seg.txt");
  run.series = dir.read("Xdate.series.txt");
  return run;
}

// Catches any departure from the method on real data: the flagged segments
// of ca533 and CAM011's overall rho as an independent implementation gives
// them, and none on co021.
TEST(CrossdatingCheck, DataBankSets) {
  const CheckRun ca533 = checkOf("ca533.rwl");
  if (ca533.result.status == -1) GTEST_SKIP() << "the public data sets are not present";
  EXPECT_EQ(ca533.result.status, 0) << ca533.result.err;
  std::set<std::string> flagged;
  for (const auto& row : tableRows(ca533.segments)) {
    if (row.at(5) == "*") flagged.insert(row[0] + " " + row[1] + "-" + row[2]);
  }
  EXPECT_EQ(flagged, (std::set<std::string>{"CAM011 1900-1949", "CAM011 1925-1974", "CAM051 1375-1424",
                                            "CAM131 1800-1849", "CAM181 1775-1824", "CAM181 1800-1849",
                                            "CAM201 1350-1399"}));
  bool cam011 = false;
  for (const auto& row : tableRows(ca533.series)) {
    if (row.at(0) != "CAM011") continue;
    cam011 = true;
    EXPECT_NEAR(std::stod(row.at(3)), 0.5258, 5e-5);
  }
  EXPECT_TRUE(cam011);
  EXPECT_NE(ca533.result.out.find("CAM011 1900-1949  rho 0.182  p 0.102  best shift +6: rho 0.243"), std::string::npos);

  const CheckRun co021 = checkOf("co021.rwl");
  EXPECT_EQ(co021.result.status, 0) << co021.result.err;
  EXPECT_NE(co021.result.out.find("35 series, 696 segments of 50 years lagged 25, 0 flagged (p >= 0.05)."),
            std::string::npos)
      << co021.result.out;
  for (const auto& row : tableRows(co021.segments)) EXPECT_EQ(row.at(5), "") << row[0] << " " << row[1];
}

// Catches the check working on the values of the current variable: after
// spline trend values (variable 2) it gives the tables of the raw widths.
TEST(CrossdatingCheck, RawWidthsWhateverTheVariable) {
  std::string tables[2];
  int k = 0;
  for (const std::string variable : {"1", "2\n50"}) {
    ScratchDir dir;
    testing::copyExampleData(dir);
    const auto run = testing::runTamber(dir.path(), "oak.rwl\nf\n" + variable + "\n6\n40\n-1\n5\n");
    EXPECT_EQ(run.status, 0) << run.err;
    tables[k++] = dir.read("Xdate.seg.txt") + dir.read("Xdate.series.txt");
  }
  EXPECT_FALSE(tables[0].empty());
  EXPECT_EQ(tables[0], tables[1]);
}

// Too few series, or too short a span: a message, nothing written, and the
// main menu again.
TEST(CrossdatingCheck, Refusals) {
  struct Case {
    std::string file, message;
  };
  const Case cases[] = {
      {"one\nA       1900   100   200   300   400   999\n",
       "The crossdating check needs at least two series; the file holds 1."},
      {"short\nA       1900   100   200   300   400   500   600   700   800   900   100\n"
       "A       1910   110   120   130   140   150   160   170   180   190   999\n"
       "B       1900   100   200   300   400   500   600   700   800   900   999\n",
       "The file spans 19 years: the crossdating check needs at least 20, twice the shortest segment."},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("x.rwl", c.file);
    const auto run = testing::runTamber(dir.path(), testing::lines({"x.rwl", "f", "1", "6", "5"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n             " + c.message + "\n\n\n\n             _____________ Main Program Menu"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(dir.exists("Xdate.seg.txt"));
  }
}

// Catches a table written over the input: a ring-width file named
// Xdate.seg.txt stays as it was, the other table is written.
TEST(CrossdatingCheck, TableNamedAsTheRingWidthFile) {
  ScratchDir dir;
  testing::copyExampleData(dir);
  std::filesystem::rename(dir.path() / "oak.rwl", dir.path() / "Xdate.seg.txt");
  const std::string before = dir.read("Xdate.seg.txt");
  const auto run = testing::runTamber(dir.path(), testing::lines({"Xdate.seg.txt", "f", "1", "6", "", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The file Xdate.seg.txt is the ring-width file Xdate.seg.txt; nothing is saved."),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("Xdate.seg.txt"), before);
  EXPECT_TRUE(dir.read("Xdate.series.txt").starts_with("series\tfirst\tlast\trho\tp\tsegments\tflagged\n"));
}

}  // namespace
}  // namespace tamber
