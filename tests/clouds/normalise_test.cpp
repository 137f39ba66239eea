// Common-period normalisation of the age-class clouds (tamberplot3) and its
// statistics routine (amstd).
#include "clouds/normalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ground/program_exit.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using ::tamber::testing::fixturePath;

// Classes built from closed year ranges: the spline has one value per year,
// the cloud one dot per year.
struct Classes {
  std::vector<DotCloud> clouds;
  std::vector<CloudSpline> splines;
  int count() const { return static_cast<int>(splines.size()); }

  void add(int first, int last, const std::function<float(int)>& splineValue,
           const std::function<float(int)>& dotValue) {
    CloudSpline s;
    DotCloud c;
    for (int y = first; y <= last; ++y) {
      s.splineYear.push_back(static_cast<float>(y));
      s.splineValue.push_back(splineValue(y));
      s.splineStdErr.push_back(0.0f);
      c.dotYear.push_back(static_cast<float>(y));
      c.dotValue.push_back(dotValue(y));
    }
    splines.push_back(s);
    clouds.push_back(c);
  }
};

struct NormRun {
  std::string screen;
  std::string report;
  NormOutcome outcome;
  std::vector<NormStatus> status;
};

NormRun normalise(Classes& c, const std::string& answers, const NormCapacities& cap = {}) {
  std::istringstream in(answers);
  std::ostringstream out, report;
  Console console(in, out);
  NormRun run;
  run.outcome = tamberplot3(console, report, c.count(), c.clouds, c.splines, run.status, cap);
  run.screen = out.str();
  run.report = report.str();
  return run;
}

void expectFixtures(const NormRun& run, const std::string& name) {
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/norm/" + name + ".screen"));
  EXPECT_MATCHES_FIXTURE(run.report, fixturePath("clouds/norm/" + name + ".report"));
}

// Two classes, 1900-1980 and 1950-2000: full span 1900-2000, common period
// 1950-1980. The spline of class 1 is year - 1900 (mean 65 over the period,
// positions 51..81); its cloud is 1 everywhere but 100 at 1950 and 1980, so a
// cloud mean that counted the end years would not be 1. Class 2's spline is
// 2 (year - 1950) (mean 30), its cloud year - 1950 (1..29 inside: mean 15).
Classes twoClasses() {
  Classes c;
  c.add(1900, 1980, [](int y) { return static_cast<float>(y - 1900); },
        [](int y) { return (y == 1950 || y == 1980) ? 100.0f : 1.0f; });
  c.add(1950, 2000, [](int y) { return 2.0f * static_cast<float>(y - 1950); },
        [](int y) { return static_cast<float>(y - 1950); });
  return c;
}

// Mean removal over the computed period: positions 51..81 of class 1, and the
// cloud's end years left out of its mean.
TEST(Tamberplot3, TwoClassesMeanRemoval) {
  Classes c = twoClasses();
  NormRun run = normalise(c, "n\n1\n");
  EXPECT_FALSE(run.outcome.noCommonPeriod);
  EXPECT_EQ(run.outcome.period.cpFirst, 1950.0f);
  EXPECT_EQ(run.outcome.period.cpLast, 1980.0f);
  EXPECT_EQ(run.outcome.period.spanFirst, 1900.0f);
  EXPECT_EQ(run.outcome.period.spanLast, 2000.0f);
  EXPECT_NE(run.report.find(" j1&2:    51   81\n"), std::string::npos);
  EXPECT_NE(run.report.find(" j1&2:     1   31\n"), std::string::npos);
  EXPECT_EQ(run.status, (std::vector<NormStatus>{NormStatus::Normalised, NormStatus::Normalised}));

  // Spline 1: year - 1900 - 65 everywhere, also outside the period.
  EXPECT_EQ(c.splines[0].splineValue.front(), -65.0f);
  EXPECT_EQ(c.splines[0].splineValue.back(), 15.0f);
  // Cloud 1: the mean over 1951..1979 is 1; the end-year dots keep 99.
  EXPECT_EQ(c.clouds[0].dotValue[50], 99.0f);  // 1950
  EXPECT_EQ(c.clouds[0].dotValue[51], 0.0f);   // 1951
  EXPECT_EQ(c.clouds[0].dotValue[80], 99.0f);  // 1980
  EXPECT_EQ(c.clouds[0].dotValue[0], 0.0f);    // 1900, outside the period
  EXPECT_EQ(c.splines[1].splineValue.front(), -30.0f);
  EXPECT_EQ(c.clouds[1].dotValue.back(), 50.0f - 15.0f);
  expectFixtures(run, "two_classes_mean");
}

// Method 2 against an independent computation of the standardised values
// (two-pass mean and standard deviation in double precision).
TEST(Tamberplot3, TwoClassesScaledByStandardDeviation) {
  // Cloud 1 varies inside the period here (i mod 7), so that it has a spread.
  auto build = [] {
    Classes c = twoClasses();
    for (std::size_t i = 0; i < c.clouds[0].dotValue.size(); ++i) {
      if (i != 50 && i != 80) c.clouds[0].dotValue[i] = static_cast<float>(i % 7);
    }
    return c;
  };
  Classes c = build();
  const Classes original = build();
  NormRun run = normalise(c, "n\n2\n");
  EXPECT_EQ(run.status, (std::vector<NormStatus>{NormStatus::Normalised, NormStatus::Normalised}));

  auto check = [](const std::vector<float>& before, const std::vector<float>& after, std::size_t from,
                  std::size_t to, const char* what) {
    double sum = 0.0;
    for (std::size_t i = from; i <= to; ++i) sum += before[i];
    double mean = sum / static_cast<double>(to - from + 1);
    double squares = 0.0;
    for (std::size_t i = from; i <= to; ++i) squares += (before[i] - mean) * (before[i] - mean);
    double sd = std::sqrt(squares / static_cast<double>(to - from));
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(after[i], (before[i] - mean) / sd, 1e-5) << what << " at " << i;
    }
  };
  check(original.splines[0].splineValue, c.splines[0].splineValue, 50, 80, "spline 1");
  check(original.splines[1].splineValue, c.splines[1].splineValue, 0, 30, "spline 2");
  check(original.clouds[0].dotValue, c.clouds[0].dotValue, 51, 79, "cloud 1");
  check(original.clouds[1].dotValue, c.clouds[1].dotValue, 1, 29, "cloud 2");
  expectFixtures(run, "two_classes_std");
}

// The gap case: 1900-1940 and 1950-2000 have no common period. Answer n gives
// the flag and changes nothing.
TEST(Tamberplot3, GapAnsweredNoLeavesEverything) {
  Classes c;
  c.add(1900, 1940, [](int y) { return static_cast<float>(y); }, [](int y) { return static_cast<float>(y); });
  c.add(1950, 2000, [](int y) { return static_cast<float>(y); }, [](int y) { return static_cast<float>(y); });
  std::vector<NormStatus> before = {NormStatus::CloudLeftOut};
  NormRun run;
  {
    std::istringstream in("n\n");
    std::ostringstream out, report;
    Console console(in, out);
    run.status = before;
    run.outcome = tamberplot3(console, report, c.count(), c.clouds, c.splines, run.status);
    run.screen = out.str();
    run.report = report.str();
  }
  EXPECT_TRUE(run.outcome.noCommonPeriod);
  EXPECT_EQ(run.status, before);
  EXPECT_EQ(c.splines[0].splineValue.front(), 1900.0f);
  EXPECT_EQ(c.clouds[1].dotValue.back(), 2000.0f);
  expectFixtures(run, "gap_no");
}

// The gap spanned by a user period 1930-1960: both classes are normalised.
TEST(Tamberplot3, GapSpannedByUserPeriod) {
  Classes c;
  c.add(1900, 1940, [](int y) { return static_cast<float>(y - 1900); },
        [](int y) { return static_cast<float>(y - 1900); });
  c.add(1950, 2000, [](int y) { return static_cast<float>(y - 1950); },
        [](int y) { return static_cast<float>(y - 1950); });
  NormRun run = normalise(c, "y\n1930\n1960\n1\n");
  EXPECT_FALSE(run.outcome.noCommonPeriod);
  EXPECT_TRUE(run.outcome.period.userDefined);
  EXPECT_EQ(run.status, (std::vector<NormStatus>{NormStatus::Normalised, NormStatus::Normalised}));
  // Class 1: positions 31..41 (1930..1940), spline mean 35; dots 1931..1940, mean 35.5.
  EXPECT_NE(run.report.find(" j1&2:    31   41\n"), std::string::npos);
  EXPECT_EQ(c.splines[0].splineValue.front(), -35.0f);
  EXPECT_EQ(c.clouds[0].dotValue.front(), -35.5f);
  // Class 2: positions 1..11 (1950..1960), spline mean 5; dots 1950..1959, mean 4.5.
  EXPECT_NE(run.report.find(" j1&2:     1   11\n"), std::string::npos);
  EXPECT_EQ(c.splines[1].splineValue.front(), -5.0f);
  EXPECT_EQ(c.clouds[1].dotValue.front(), -4.5f);
  expectFixtures(run, "gap_user_period");
}

// A single-year period (1950): the splines are normalised by their value of
// 1950; no cloud has a dot strictly inside, so every cloud is left out.
// With method 2 the one position is too few for a standard deviation: the
// spline keeps its mean removal, the cloud its old values, and the class is
// left out.
TEST(Tamberplot3, SingleYearPeriod) {
  auto build = [] {
    Classes c;
    c.add(1900, 1950, [](int y) { return static_cast<float>(y - 1900); }, [](int) { return 3.0f; });
    c.add(1950, 2000, [](int y) { return static_cast<float>(y - 1940); }, [](int) { return 4.0f; });
    return c;
  };
  Classes c = build();
  NormRun mean = normalise(c, "n\n1\n");
  EXPECT_EQ(mean.status, (std::vector<NormStatus>{NormStatus::CloudLeftOut, NormStatus::CloudLeftOut}));
  EXPECT_EQ(c.splines[0].splineValue.back(), 0.0f);
  EXPECT_EQ(c.splines[1].splineValue.front(), 0.0f);
  EXPECT_EQ(c.clouds[0].dotValue.front(), 3.0f);
  expectFixtures(mean, "single_year_mean");

  c = build();
  NormRun scaled = normalise(c, "n\n2\n");
  EXPECT_EQ(scaled.status, (std::vector<NormStatus>{NormStatus::ClassLeftOut, NormStatus::ClassLeftOut}));
  EXPECT_EQ(c.splines[0].splineValue.front(), -50.0f);
  EXPECT_EQ(c.clouds[1].dotValue.front(), 4.0f);
  expectFixtures(scaled, "single_year_std");
}

// Only lower-case y and n count; an unreadable method answer repeats the
// question, 3 is refused with its notice.
TEST(Tamberplot3, RefusedAnswers) {
  Classes c = twoClasses();
  NormRun run = normalise(c, "Y\n\nN\n\n  n\nx\n3\n\n1\n");
  EXPECT_FALSE(run.outcome.noCommonPeriod);
  EXPECT_EQ(run.outcome.period.method, 1);
  expectFixtures(run, "refused_answers");
}

// Every refusal of the user-defined period, then fractional years rounded to
// whole ones (1960.4 and 1969.6 give 1960-1970).
TEST(Tamberplot3, UserPeriodRefusals) {
  Classes c = twoClasses();
  NormRun run = normalise(c,
                          "y\n"
                          "1990\n\n1890\n"    // first > cpLast, then accepted for now
                          "1940\n\n1960\n"    // last < cpFirst, then 1960
                          "\n"                // first < spanFirst: pause, back to the first year
                          "1970\n1960\n\n"    // first > last
                          "1960\n2010\n\n"    // last > spanLast
                          "1960.4\n1969.6\n"  // accepted, rounded
                          "1\n");
  EXPECT_TRUE(run.outcome.period.userDefined);
  EXPECT_EQ(run.outcome.period.cpFirst, 1960.0f);
  EXPECT_EQ(run.outcome.period.cpLast, 1970.0f);
  expectFixtures(run, "user_period_refusals");
}

// A period inside one year once rounded (1950.3 to 1950.4) gives a
// single-position period, not the reversed positions of unrounded years.
TEST(Tamberplot3, FractionalPeriodWithinOneYear) {
  Classes c = twoClasses();
  NormRun run = normalise(c, "y\n1950.3\n1950.4\n1\n");
  EXPECT_EQ(run.outcome.period.cpFirst, 1950.0f);
  EXPECT_EQ(run.outcome.period.cpLast, 1950.0f);
  EXPECT_NE(run.report.find(" j1&2:    51   51\n"), std::string::npos);
}

// A zero standard deviation in method 2 leaves the class (or its cloud) out
// instead of dividing by zero.
TEST(Tamberplot3, ZeroStandardDeviationLeavesOut) {
  Classes c;
  c.add(1900, 1950, [](int) { return 2.0f; }, [](int y) { return static_cast<float>(y); });
  c.add(1900, 1950, [](int y) { return static_cast<float>(y); }, [](int) { return 5.0f; });
  NormRun run = normalise(c, "n\n2\n");
  EXPECT_EQ(run.status, (std::vector<NormStatus>{NormStatus::ClassLeftOut, NormStatus::CloudLeftOut}));
  for (float v : c.splines[0].splineValue) EXPECT_EQ(v, 0.0f);
  for (float v : c.clouds[1].dotValue) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c.clouds[0].dotValue.front(), 1900.0f);  // class left out: its cloud untouched
  expectFixtures(run, "zero_std");
}

// A class without spline values takes no part in the spans and is reported
// as having no points in the period (with its pause, indented like the
// lines above it); the others go on.
TEST(Tamberplot3, ClassWithoutSplineValuesIsLeftOut) {
  Classes c = twoClasses();
  c.splines.emplace_back();
  c.clouds.emplace_back();
  NormRun run = normalise(c, "n\n1\n\n");
  EXPECT_EQ(run.outcome.period.spanFirst, 1900.0f);
  EXPECT_EQ(run.status, (std::vector<NormStatus>{NormStatus::Normalised, NormStatus::Normalised,
                                                 NormStatus::ClassLeftOut}));
  const std::string lines3 =
      "\n"
      "             spline    3 has no points in the common period.\n"
      "             and so the cloud cannot.\n"
      "             this age class will not be plotted.\n";
  EXPECT_TRUE(run.screen.ends_with(lines3 + "\n               Hit RETURN to continue : ")) << run.screen;
  EXPECT_TRUE(run.report.ends_with(lines3)) << run.report;
}

// No class at all (all dropped by the build): no period, no dialogue.
TEST(Tamberplot3, NoClassesHaveNoCommonPeriod) {
  Classes c;
  NormRun run = normalise(c, "");
  EXPECT_TRUE(run.outcome.noCommonPeriod);
  EXPECT_EQ(run.screen, "");
  EXPECT_EQ(run.report, " (Normalization ***************\n");
}

// Answers that are not numbers end the run; the end of input does not hang.
TEST(Tamberplot3, UnreadableYearAndEndOfInput) {
  Classes c = twoClasses();
  EXPECT_THROW(normalise(c, "y\nabc\n"), InputConversionError);
  EXPECT_THROW(normalise(c, "Y\n\n"), EndOfInput);
  EXPECT_THROW(normalise(c, "n\n3\n\n"), EndOfInput);
}

// The entry checks and their exact lines.
TEST(Tamberplot3, CapacityStops) {
  const std::string callProgrammer = " This should not happen. Call the nearest programmer.";
  struct Case {
    const char* name;
    int classCount;
    NormCapacities cap;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"mxnc", 2, {49, 1500000}, {"", " In tamberplot3 mxnc \xAD mxclass", ""}},
      {"num", 2, {50, 60}, {"", " in tamberplot3 num[   1] is > mxn:   81  60", callProgrammer, ""}},
  };
  for (const Case& row : cases) {
    Classes c = twoClasses();
    try {
      normalise(c, "", row.cap);
      ADD_FAILURE() << row.name << ": no stop";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.lines, row.lines) << row.name;
      EXPECT_EQ(stop.wait, FatalStop::Wait::ReturnPause) << row.name;
      EXPECT_EQ(stop.waitText, " Hit RETURN to Terminate program : ") << row.name;
    }
  }
  // classnum beyond the class capacity, and a spline longer than its cloud.
  Classes many;
  for (int k = 0; k < 51; ++k) many.add(1900, 1901, [](int) { return 1.0f; }, [](int) { return 1.0f; });
  try {
    normalise(many, "");
    ADD_FAILURE() << "classnum: no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"", " In tamberplot3 classnum is > mxnc:   51  50",
                                                    callProgrammer, ""}));
  }
  Classes longSplines = twoClasses();
  for (DotCloud& cloud : longSplines.clouds) {
    cloud.dotYear.resize(10);
    cloud.dotValue.resize(10);
  }
  try {
    normalise(longSplines, "", {50, 40});
    ADD_FAILURE() << "nps: no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines,
              (std::vector<std::string>{"", " in tamberplot3 nps[   1] is > mxn:   81  40", callProgrammer, ""}));
  }
}

// Spline years that are not consecutive give reversed period positions; the
// run stops with its message instead of reading outside the spline.
TEST(Tamberplot3, ReversedPositionsStop) {
  Classes c;
  c.add(1950, 1960, [](int) { return 1.0f; }, [](int) { return 1.0f; });
  CloudSpline gappy;
  gappy.splineYear = {1900.0f, 1990.0f};
  gappy.splineValue = {1.0f, 2.0f};
  gappy.splineStdErr = {0.0f, 0.0f};
  c.splines.insert(c.splines.begin(), gappy);
  c.clouds.insert(c.clouds.begin(), DotCloud{});
  try {
    normalise(c, "n\n1\n");
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"  Major error1 in tamberplot3, bye",
                                                    "             icl,j1,j2:    1  51 -28", ""}));
    EXPECT_EQ(stop.waitText, " Hit RETURN to terminate ");
  }
}

// amstd against a two-pass computation written here, for every iop.
TEST(Amstd, AllOperations) {
  const std::vector<float> data = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f};
  const double mean = 4.0;
  const double sd = std::sqrt(50.0 / 4.0);  // squares 9 + 4 + 1 + 0 + 36 over l - 1
  const float givenMean = 3.0f, givenSd = 2.0f;
  const double sdAboutGiven = std::sqrt((4.0 + 1.0 + 0.0 + 1.0 + 49.0) / 4.0);
  struct Expect {
    int iop;
    double mean, sd;  // returned
    double useMean, useSd;  // used for standardising; NAN: x unchanged
  };
  const std::vector<Expect> rows = {
      {1, mean, givenSd, NAN, NAN},
      {2, givenMean, sdAboutGiven, NAN, NAN},
      {3, mean, sd, NAN, NAN},
      {4, givenMean, givenSd, givenMean, givenSd},
      {5, mean, givenSd, mean, givenSd},
      {6, givenMean, sdAboutGiven, givenMean, sdAboutGiven},
      {7, mean, sd, mean, sd},
  };
  for (const Expect& row : rows) {
    std::vector<float> x = data;
    float m = givenMean, s = givenSd;
    amstd(10, 5, x, m, s, row.iop);
    EXPECT_FLOAT_EQ(m, static_cast<float>(row.mean)) << "iop " << row.iop;
    EXPECT_FLOAT_EQ(s, static_cast<float>(row.sd)) << "iop " << row.iop;
    for (std::size_t i = 0; i < x.size(); ++i) {
      double expected = std::isnan(row.useMean) ? data[i] : (data[i] - row.useMean) / row.useSd;
      EXPECT_FLOAT_EQ(x[i], static_cast<float>(expected)) << "iop " << row.iop << " i " << i;
    }
  }
}

// The sum is accumulated in double precision: in single precision the four
// ones would vanish against 2^24.
TEST(Amstd, AccumulatesInDouble) {
  std::vector<float> x = {16777216.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float m = 0.0f, s = 0.0f;
  amstd(5, 5, x, m, s, 1);
  EXPECT_EQ(m, 3355444.0f);
}

TEST(Amstd, FatalChecks) {
  struct Case {
    int lmax, l, iop;
    std::string message;
  };
  const std::vector<Case> cases = {
      {3, 4, 1, "             In amstd l > lmax:    4    3"},
      {3, 0, 1, "             In amstd l \xD3 0:    0"},
      {3, -2, 1, "             In amstd l \xD3 0:   -2"},
      {3, 2, 0, "             In amstds iop is not in [1,7]:     0"},
      {3, 2, 8, "             In amstds iop is not in [1,7]:     8"},
      {3, 1, 2, "             In amstds l = 1 and you want an std??"},
      {3, 1, 7, "             In amstds l = 1 and you want an std??"},
  };
  for (const Case& row : cases) {
    std::vector<float> x(4, 1.0f);
    float m = 0.0f, s = 1.0f;
    try {
      amstd(row.lmax, row.l, x, m, s, row.iop);
      ADD_FAILURE() << "no stop for l " << row.l << " iop " << row.iop;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.lines, (std::vector<std::string>{"", row.message, ""}));
      EXPECT_EQ(stop.waitText, " Hit RETURN to terminate ");
    }
  }
  // One value is fine for the mean and for standardising with given values.
  std::vector<float> one = {5.0f};
  float m = 0.0f, s = 2.0f;
  amstd(1, 1, one, m, s, 5);
  EXPECT_EQ(m, 5.0f);
  EXPECT_EQ(one[0], 0.0f);
}

}  // namespace
}  // namespace tamber
