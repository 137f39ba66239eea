// Whole runs of the real program: the start-up dialogue, the menus and the
// report file, and every way a run ends. (The first session's transcript and
// report are the case tests/transcripts/first_session.)
#include <gtest/gtest.h>

#include "dataset/dataset_builder.h"
#include "program/driver.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::copyExampleData;
using testing::runTamber;
using testing::ScratchDir;

TEST(Session, ReportFileNames) {
  EXPECT_EQ(reportFileName("data.rwl"), "data_Tamber");
  EXPECT_EQ(reportFileName("my data.txt"), "my_Tamber");
  EXPECT_EQ(reportFileName(".\\x.rwl"), "_Tamber");
  EXPECT_EQ(reportFileName("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst_Tamber");
  EXPECT_EQ(reportFileName("sub/oak.rwl                             "), "sub/oak_Tamber");
}

// The main menu reads its answer from the first two columns: 5 in column 1 or
// 2 exits, anything unreadable there ends the run with a conversion error.
// Catches the oldest series' last age written as asterisks in the report: a
// series of 10000 rings reaches the age 10000, one column more than the
// summary's four, which widens as the years do.
TEST(Session, SummaryOfTheOldestTrees) {
  RingWidthDataset d;
  std::vector<std::int32_t> rings(10000, 50);
  addSeries(d, "OLD", -1, 0, 100, rings);
  addSeries(d, "OLD2", -1, 0, 100, rings);
  addSeries(d, "OLD3", -1, 0, 100, rings);
  finishDataset(d);
  std::ostringstream report;
  writeSummary(report, "old.rwl", d);
  EXPECT_NE(report.str().find(" Spanning the calander period   -1 -9998\n Spanning bological ages    1-10000\n"
                              " Maximum age for which there are 3 or more\n growth increments is : 10000\n"),
            std::string::npos)
      << report.str();
}

TEST(Session, MainMenuAnswers) {
  ScratchDir dir;
  copyExampleData(dir);
  for (const char* exitAnswer : {"5", " 5", "5 and more"}) {
    auto run = runTamber(dir.path(), testing::lines({"oak.rwl", "f", "1", exitAnswer}));
    EXPECT_EQ(run.status, 0) << exitAnswer;
    EXPECT_TRUE(run.out.ends_with("Enter option [1-6] :              Normal termination of program\n")) << exitAnswer;
  }
  auto bad = runTamber(dir.path(), testing::lines({"oak.rwl", "f", "1", "x5"}));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("input conversion error"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("\"x5\""), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("Enter option [1-6] :"), std::string::npos) << bad.err;
}

// End of standard input at every kind of prompt ends the run at once with a
// message on standard error and a non-zero status; the report file written so
// far stays intact.
TEST(Session, EndOfInputAtEveryKindOfPrompt) {
  ScratchDir dir;
  copyExampleData(dir);
  const std::vector<std::string> full = {"missing", "oak.rwl", "t", "nothere", "oak.pith", "7", "", "2", "(i4)",
                                         "9", "1", "9", "", "4"};
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    std::string answers;
    for (std::size_t i = 0; i < cut; ++i) answers += full[i] + "\n";
    auto run = runTamber(dir.path(), answers, {}, 20);
    SCOPED_TRACE("answers given: " + std::to_string(cut));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("end of input"), std::string::npos) << run.err;
  }
  // A last answer without its line end is still an answer.
  auto run = runTamber(dir.path(), "oak.rwl\nf\n1\n5");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(dir.read("oak_Tamber").find("Contains:       14 series"), std::string::npos);
}

// A dimension violation ends without a pause; a reader's fatal stop waits
// for RETURN first. Neither touches the report of an earlier run: the report
// is emptied only once the ring-width file has been read whole.
TEST(Session, FatalEnds) {
  ScratchDir dir;
  dir.write("long_Tamber", "an earlier run's report\n");
  dir.write("bad_Tamber", "an earlier run's report\n");
  std::string longSeries = "title\nLONG    -990";  // 10001 rings, one more than a series may hold
  for (int k = 0; k < 10001; ++k) {
    if (k > 0 && k % 10 == 0) {
      char year[8];
      std::snprintf(year, sizeof year, "%4d", k - 990);
      longSeries += std::string("\nLONG    ") + year;
    }
    longSeries += "    50";
  }
  dir.write("long.rwl", longSeries + "   999\n");
  auto run = runTamber(dir.path(), testing::lines({"long.rwl", "f", "1"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(testing::lines(
      {" Processing file long.rwl                                ",
       "             The length of radius       1 := [   10001 ] exceeds",
       "             the maximum allowed.   10000 Program Terminating...",
       "             This is a fatal error and indicates a dimension violation.",
       "             Contact your computer programmer for assisatance"})))
      << run.out;
  // Standard error names the series and its line.
  EXPECT_NE(run.err.find("the series LONG from line 2 of the ring-width file long.rwl holds 10001 rings"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(dir.read("long_Tamber"), "an earlier run's report\n");

  dir.write("bad.rwl", "title\nBAD     1900    12    1x   999\n");
  run = runTamber(dir.path(), testing::lines({"bad.rwl", "f", "1", "zz", ""}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(testing::lines({"  error reading data",
                                                "             This should not happen. Check file format and LF"}) +
                                "             Hit RETURN to Terminate program :              Hit RETURN to "
                                "Terminate program : "))
      << run.out;
  EXPECT_NE(run.err.find("line 2 of the ring-width file bad.rwl, columns 19-24"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("bad_Tamber"), "an earlier run's report\n");
}

}  // namespace
}  // namespace tamber
