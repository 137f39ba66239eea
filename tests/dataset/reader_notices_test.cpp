// What the ring-width reader accepts beyond the plain decadal layout, and what
// it tells the user after the load, through the real program: the header
// lines of data-bank files, and negative ring values (missing-ring marks).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::firstDifference;
using testing::runTamber;
using testing::ScratchDir;

const char* const kProcessingCa533 = " Processing file ca533.rwl                               \n";

struct SeriesRun {
  testing::RunResult run;
  std::string report;
  std::string export_;  // Xdated.raw.DEC
};

// Loads `contents` as ca533.rwl in a fresh folder, raw widths, and saves the
// series by calendar year in the decadal layout.
SeriesRun loadAndExport(const std::string& contents) {
  ScratchDir dir;
  dir.write("ca533.rwl", contents);
  SeriesRun out{runTamber(dir.path(), testing::lines({"ca533.rwl", "f", "1", "2", "66", "1", "", "3", "-1", "5"})),
                dir.read("ca533_Tamber"), dir.read("Xdated.raw.DEC")};
  return out;
}

// Catches the three header lines of a data-bank file being read as series
// (the second has letters where a year belongs, which ended the run), or
// being skipped at a cost: the data-bank form of ca533 must load exactly like
// the file with one title line, with the same report summary (counts, spans,
// value range) and the same series written back, and only the notice added.
TEST(DataBankFile, LoadsLikeTheFileWithOneTitleLine) {
  const auto path = testing::sharedDataPath("ca533.rwl");
  if (path.empty()) GTEST_SKIP() << "the shared data folder is not present";
  const std::string original = testing::readFile(path);
  ASSERT_FALSE(original.empty());
  // The data bank's layout: site code in columns 1-6, the line's number,
  // then from column 10 the site, species and investigators.
  const std::string header = testing::lines(
      {"CAM    1 Campito Mountain                                    PILO",
       "CAM    2 California        Bristlecone Pine    3400M  3732-11819          0626 1983",
       "CAM    3 Graybill, D.A. and LaMarche, Jr., V.C."});
  const std::string dataBank = header + original.substr(original.find('\n') + 1);

  const SeriesRun plain = loadAndExport(original);
  const SeriesRun bank = loadAndExport(dataBank);
  ASSERT_EQ(plain.run.status, 0) << plain.run.err;
  ASSERT_EQ(bank.run.status, 0) << bank.run.err;
  EXPECT_EQ(bank.run.err, "");

  std::string expected = plain.run.out;
  const std::size_t at = expected.find(kProcessingCa533);
  ASSERT_NE(at, std::string::npos) << expected;
  expected.insert(at + std::string(kProcessingCa533).size(),
                  " Lines 2 and 3 are skipped: data-bank header lines of site CAM\n");
  EXPECT_EQ(firstDifference(expected, bank.run.out), "");

  EXPECT_EQ(bank.report, plain.report);
  EXPECT_NE(bank.report.find(" Contains:       34 series\n"
                             " Spanning the calander period  626 -1983\n"),
            std::string::npos)
      << bank.report;
  EXPECT_NE(bank.report.find(" For a total of      23276 measurements\n"), std::string::npos) << bank.report;
  EXPECT_FALSE(bank.export_.empty());
  EXPECT_EQ(firstDifference(plain.export_, bank.export_), "");
}

// Catches a missing-ring mark (-999, or any other negative value) being used
// as a ring of -9.99 mm: the console names the count, the series and year of
// the first, once per load (here two loads: the change of variable loads
// again); the report counts only the measured rings and its value range has
// no negative width. Negative values of the last, incomplete series are not
// counted: it is not loaded, and the console says so.
TEST(MissingRingNotice, NamesCountSeriesAndYearAndCountsNothing) {
  ScratchDir dir;
  dir.write("gaps.rwl", testing::lines({"gaps: a missing ring in 1802 and two rings below zero in 1801-1802",
                                        "OK      1800    10    20   999",
                                        "PMkr12b 1798    12    13",
                                        "PMkr12b 1800    14    15  -999    16   999",
                                        "NEG     1801    -5    -1 -9999",
                                        "CUT     1800  -999"}));
  auto run = runTamber(dir.path(), testing::lines({"gaps.rwl", "f", "1", "4", "1", "5"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string notice =
      testing::lines({" Processing file gaps.rwl                                ",
                      " The file ends inside the series CUT of line 6, before its end marker; it is not loaded.",
                      " Note: 3 missing rings (negative values), the first in series 2 [PMkr12b] in 1802.",
                      " Missing rings keep their years but count for nothing: no statistic, mean, spline or dot.",
                      "", "", ""}) +
      "             _____________ Main Program Menu";
  const std::size_t first = run.out.find(notice);
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(notice, first + notice.size()), std::string::npos) << run.out;

  const std::string report = dir.read("gaps_Tamber");
  EXPECT_NE(report.find(" For a total of          7 measurements\n"
                        " Ranging from Min. y =    0.100 to Max. y =    0.200\n"),
            std::string::npos)
      << report;

  // One missing ring is named as such; a file without any says nothing.
  dir.write("one.rwl", "t\nONE     1900    12   -30   999\n");
  run = runTamber(dir.path(), testing::lines({"one.rwl", "f", "1", "5"}));
  EXPECT_NE(run.out.find("\n Note: 1 missing ring (a negative value), in series 1 [ONE] in 1901.\n"), std::string::npos)
      << run.out;
  dir.write("none.rwl", "t\nNONE    1900    12     0   999\n");
  run = runTamber(dir.path(), testing::lines({"none.rwl", "f", "1", "5"}));
  EXPECT_EQ(run.out.find(" Note:"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tamber
