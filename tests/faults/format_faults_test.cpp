// Well-formed input files that used to be refused or misread, through the
// real program: a comma beside a slash in the user's offset format, and blank
// lines between the series of a ring-width file. Each run is compared, console
// and report byte for byte, with the run of the same data written the way
// that always worked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_run.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::answers;
using testing::firstDifference;
using testing::runDialogue;
using testing::ScratchDir;

struct Outcome {
  testing::DialogueResult run;
  std::string report;
};

// Runs the program on `rwl` (and `pith` when not empty) in a fresh folder,
// both under fixed names, so that runs on different files can be compared.
Outcome runOn(const std::string& rwl, const std::string& pith, std::initializer_list<std::string> lines) {
  ScratchDir dir;
  dir.write("ab.rwl", rwl);
  if (!pith.empty()) dir.write("ab.pith", pith);
  Outcome outcome{runDialogue(dir.path(), answers(lines)), {}};
  outcome.report = dir.read("ab_Tamber");
  return outcome;
}

// Catches (/,i4) and (1x,/,i3) ending the run with "an empty item before a
// comma": a comma beside a slash is standard Fortran. The run equals the run
// with the same format written without that comma, and the offsets are read
// (series A, offset 5, covers ages 6-7; series B, offset 0, ages 1-4).
TEST(OffsetFormat, CommaBesideASlash) {
  const std::string rwl = "title\nA       1900   100   200   999\nB       1900   300   400   500   600   999\n";
  struct Row {
    std::string format;
    std::string plain;  // the same format without the comma after the slash
    std::string pith;
  };
  const std::vector<Row> rows = {
      {"(/,i4)", "(/i4)", "offsets\nskip\n   5\nskip\n   0\n"},
      {"(1x,/,i3)", "(1x/i3)", "offsets\n99999\n  5\n99999\n  0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    const Outcome comma = runOn(rwl, row.pith, {"ab.rwl", "t", "ab.pith", "2", row.format, "1", "5"});
    const Outcome plain = runOn(rwl, row.pith, {"ab.rwl", "t", "ab.pith", "2", row.plain, "1", "5"});
    EXPECT_EQ(comma.run.status, 0) << comma.run.err;
    EXPECT_EQ(comma.run.err, "");
    EXPECT_EQ(firstDifference(plain.run.out, comma.run.out), "");
    EXPECT_EQ(comma.report, plain.report);
    EXPECT_NE(comma.report.find(" Spanning bological ages    1-   7\n"), std::string::npos) << comma.report;
  }
}

// Catches an all-blank line where a series starts (before the first series,
// between two, after the last; empty, blanks only, or CR LF) being read as a
// radius of year 0, which ended the run with a dimension violation, and a
// blank line inside series A being read as ten rings of 0 that move its
// later decade. The run reads as without them, and says how many it skipped.
TEST(RingWidthLayout, BlankLinesBetweenSeries) {
  const std::string a = "A       1905   100   101   102   103   104\n\nA       1910   110   999\n";
  const std::string b = "B       1900   300   400   999\n";
  const Outcome spaced = runOn("title\n\n" + a + "      \n\n" + b + "\r\n", "", {"ab.rwl", "f", "1", "5"});
  const Outcome plain = runOn("title\n" + a.substr(0, a.find("\n\n") + 1) + a.substr(a.find("\n\n") + 2) + b, "",
                              {"ab.rwl", "f", "1", "5"});
  EXPECT_EQ(spaced.run.status, 0) << spaced.run.err;
  EXPECT_EQ(spaced.run.err, "");
  std::string expected = plain.run.out;
  const std::string processing = " Processing file ab.rwl" + std::string(40 - 6, ' ') + "\n";
  const std::size_t at = expected.find(processing);
  ASSERT_NE(at, std::string::npos) << expected;
  expected.insert(at + processing.size(), " Skipped: 5 blank lines, the first in line 2.\n");
  EXPECT_EQ(firstDifference(expected, spaced.run.out), "");
  EXPECT_EQ(spaced.report, plain.report);
  EXPECT_NE(spaced.report.find(" Contains:        2 series\n"), std::string::npos) << spaced.report;
  EXPECT_NE(spaced.report.find(" For a total of          8 measurements\n"), std::string::npos) << spaced.report;
}

// Catches a blank line after exactly 22000 series counting as a 22001st
// series, which ended the run with "The number of radii   22001 exceeds".
TEST(RingWidthLayout, BlankLineAfterTheLastOfTheMostSeries) {
  std::string many = "title\n";
  for (int i = 0; i < 22000; ++i) many += "S       1990     1   999\n";
  const Outcome outcome = runOn(many + "\n", "", {"ab.rwl", "f", "1", "5"});
  EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
  EXPECT_NE(outcome.report.find(" Contains:    22000 series\n"), std::string::npos) << outcome.report;
  EXPECT_TRUE(outcome.run.out.ends_with("Normal termination of program\n"));
}

}  // namespace
}  // namespace tamber
