// The fatal stops of the spline routines' failures: each kind's lines and
// pause, and one failure through the whole program.
#include "program/kernel_failures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using Kind = SplineFailureKind;
using Wait = FatalStop::Wait;

// Every kind with its numbers, and the message line it ends the run with
// (numbers in I10 fields, p in D17.10, the not-equal sign the Mac OS Roman
// byte 0xAD). Every stop but sb1p2bw's is an empty line, the message and a
// notice to answer.
TEST(KernelFailures, EachKindGivesItsLinesAndPause) {
  struct Row {
    SplineFailure failure;
    const char* message;
    const char* notice;
  };
  const char* numerical = "This should not happen. Press RETURN to stop. Call the nearest programmer.";
  const char* setUp = "this is a nono.bye";
  const Row rows[] = {
      {{.kind = Kind::BandwidthBelowTwo, .value = 1.0}, " In sb1bw2p bw < 2.", numerical},
      {{.kind = Kind::SetUpTooFewValues, .count = 2}, " in spint1 n < 3:          2", setUp},
      {{.kind = Kind::SetUpOverCapacity, .count = 11, .capacity = 10}, " in spint1 n > nmax:         11        10",
       setUp},
      {{.kind = Kind::SeriesTooFewValues, .count = 0}, " in cgcv1 n < 3:          0", numerical},
      {{.kind = Kind::SeriesOverCapacity, .count = 2101, .capacity = 2000},
       " in cgcv1 n > nmax:       2101      2000", numerical},
      {{.kind = Kind::SeriesWrongCapacity, .capacity = 2200}, " in cgcv1 ic <> nmax:      10000      2200",
       numerical},
      {{.kind = Kind::GcvWrongJob, .code = -1}, " In cubgcv job \xAD 0 or 1:         -1", numerical},
      {{.kind = Kind::GcvSetUpRefused, .code = 130}, " In cubgcv after spint ier \xAD 0:        130", numerical},
      {{.kind = Kind::FixedSetUpRefused, .code = 131}, " In cugcv ier from spint is not 0:        131", numerical},
      {{.kind = Kind::SortNoDots, .count = 0}, " In rankrr m < 1:          0", numerical},
      {{.kind = Kind::SortOverCapacity, .count = 3, .capacity = 2}, " In rankrr m > mmax:          3         2",
       numerical},
      {{.kind = Kind::MergeOverCapacity, .count = 1500000, .capacity = 1500000},
       " in amrep ni+1 > nmax.    1500000   1500000", numerical},
      {{.kind = Kind::MergeTooFewDots, .count = 1}, " in amrep ni < 2.          1", numerical},
      {{.kind = Kind::CloudWrongCapacity, .capacity = 1499999}, " In seq4pg mmax \xAD nmax:    1499999   1500000",
       numerical},
      {{.kind = Kind::CloudTooManyDots, .count = 1500001, .capacity = 1500000},
       " in seq4pg ni > nmax:    1500001   1500000", numerical},
      {{.kind = Kind::CloudTooFewDots, .count = 2}, " in seq4pg ni < 3:          2         3", numerical},
      {{.kind = Kind::CloudTooManyYears, .count = 1500001, .capacity = 1500000},
       " In seq4pg ns > nmax:    1500001   1500000", numerical},
      // Numbers too wide for their field come out as asterisks.
      {{.kind = Kind::SeriesTooFewValues, .count = -2147483647 - 1}, " in cgcv1 n < 3: **********", numerical},
  };
  for (const Row& row : rows) {
    const FatalStop stop = fatalStopOf(row.failure);
    ASSERT_EQ(stop.lines.size(), 2u) << row.message;
    EXPECT_EQ(stop.lines[0], "");
    EXPECT_EQ(stop.lines[1], row.message);
    EXPECT_EQ(stop.wait, Wait::Notice) << row.message;
    EXPECT_EQ(stop.waitText, row.notice) << row.message;
    EXPECT_EQ(stop.diagnostic, "");
  }
}

// sb1p2bw's stop: p in a D17.10 field (asterisks for NaN), a line of its
// own, an empty line and the RETURN pause.
TEST(KernelFailures, SmoothingParameterStopEndsWithTheReturnPause) {
  struct Row {
    double p;
    const char* field;
  };
  const Row rows[] = {{0.0, " 0.0000000000D+00"},
                      {24.0000001, " 0.2400000010D+02"},
                      {-3.0, "-0.3000000000D+01"},
                      {std::numeric_limits<double>::quiet_NaN(), "*****************"}};
  for (const Row& row : rows) {
    const FatalStop stop = fatalStopOf({.kind = Kind::SmoothingParameterOutside, .value = row.p});
    ASSERT_EQ(stop.lines.size(), 4u) << row.field;
    EXPECT_EQ(stop.lines[0], "");
    EXPECT_EQ(stop.lines[1], std::string(" In sb1p2bw p is not in (0,24]. ") + row.field);
    EXPECT_EQ(stop.lines[2], "             This should not happen. Call the nearest programmer");
    EXPECT_EQ(stop.lines[3], "");
    EXPECT_EQ(stop.wait, Wait::ReturnPause);
    EXPECT_EQ(stop.waitText, " Hit RETURN to Terminate program : ");
  }
}

// A regional curve of two ages is refused by the series spline: the run
// ends with the spline's stop, its notice answered, and the fatal-stop
// status; the report file is kept.
TEST(KernelFailures, RegionalCurveOfTwoAgesEndsTheRun) {
  testing::ScratchDir dir;
  dir.write("two.rwl", "t\nA       1900     1     2   999\nB       1950     3     4   999\n");
  const testing::RunResult run = testing::runTamber(dir.path(), testing::lines({"two.rwl", "f", "3", "0", ""}));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with(testing::lines({"", " in cgcv1 n < 3:          2"}) +
                                "This should not happen. Press RETURN to stop. Call the nearest programmer.\n"))
      << run.out;
}

}  // namespace
}  // namespace tamber
