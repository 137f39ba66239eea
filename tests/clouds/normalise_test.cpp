// Common-period normalisation of the age-class clouds (tamberplot3) and its
// statistics routine (amstd).
#include "clouds/normalise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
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

// ------------------------------------------------------------------------
// The engine and the formatter, without a console.

// An independent formulation of the anomalies: the mean (and, for method 2,
// the standard deviation dividing by n - 1) of `period` in double precision,
// two passes, applied to every value.
std::vector<double> expectedAnomalies(const std::vector<float>& period, const std::vector<float>& values, int method) {
  double sum = 0.0;
  for (float v : period) sum += v;
  const double mean = sum / static_cast<double>(period.size());
  double sd = 1.0;
  if (method == 2) {
    double squares = 0.0;
    for (float v : period) squares += (v - mean) * (v - mean);
    sd = std::sqrt(squares / static_cast<double>(period.size() - 1));
  }
  std::vector<double> out;
  for (float v : values) out.push_back((v - mean) / sd);
  return out;
}

// Mean removal: period 1, 2, 3, 4, 10 has mean 4; every value loses 4, also
// one outside the period (20), and the period values are left as they were.
TEST(ToAnomalies, MeanRemovalWorked) {
  std::vector<float> period = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f};
  std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 20.0f};
  const Anomalies a = toAnomalies(1, period, values);
  EXPECT_EQ(a.periodCount, 5);
  EXPECT_EQ(a.mean, 4.0f);
  EXPECT_EQ(a.scaling, Anomalies::Scaling::NotAsked);
  EXPECT_FALSE(a.hasStdDev());
  EXPECT_TRUE(a.complete());
  EXPECT_EQ(values, (std::vector<float>{-3.0f, -2.0f, -1.0f, 0.0f, 6.0f, 16.0f}));
  EXPECT_EQ(period, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 10.0f}));
}

// Mean removal and scaling: the squares about 4 are 9 + 4 + 1 + 0 + 36 = 50,
// so the standard deviation is sqrt(50 / 4) = 3.5355339; 10 becomes
// 6 / 3.5355339 = 1.6970563.
TEST(ToAnomalies, ScaledByStandardDeviationWorked) {
  std::vector<float> period = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f};
  std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 20.0f};
  const Anomalies a = toAnomalies(2, period, values);
  EXPECT_EQ(a.mean, 4.0f);
  EXPECT_EQ(a.scaling, Anomalies::Scaling::Scaled);
  EXPECT_TRUE(a.hasStdDev());
  EXPECT_FLOAT_EQ(a.stdDev, 3.5355339f);
  EXPECT_FLOAT_EQ(values[4], 1.6970563f);
  EXPECT_FLOAT_EQ(values[5], 4.5254834f);  // 16 / 3.5355339
  EXPECT_EQ(values[3], 0.0f);
}

// Both methods against the independent formulation, over irregular values.
TEST(ToAnomalies, AgreesWithIndependentFormulation) {
  std::vector<float> base;
  for (int i = 0; i < 200; ++i) base.push_back(0.37f * static_cast<float>((i * 37) % 101) + 0.01f * i);
  const std::vector<float> period(base.begin() + 40, base.begin() + 121);  // 81 values
  for (int method : {1, 2}) {
    std::vector<float> values = base;
    std::vector<float> work = period;
    const Anomalies a = toAnomalies(method, work, values);
    const std::vector<double> expected = expectedAnomalies(period, base, method);
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_NEAR(values[i], expected[i], 2e-5) << "method " << method << " at " << i;
    }
    EXPECT_EQ(a.periodCount, 81);
  }
}

// Method 2 without a spread to scale by: the mean is removed all the same.
TEST(ToAnomalies, CannotScale) {
  std::vector<float> one = {7.0f};
  std::vector<float> values = {7.0f, 9.0f};
  Anomalies a = toAnomalies(2, one, values);
  EXPECT_EQ(a.scaling, Anomalies::Scaling::TooFewValues);
  EXPECT_FALSE(a.hasStdDev());
  EXPECT_FALSE(a.complete());
  EXPECT_EQ(values, (std::vector<float>{0.0f, 2.0f}));

  std::vector<float> flat = {5.0f, 5.0f, 5.0f};
  values = {5.0f, 6.0f};
  a = toAnomalies(2, flat, values);
  EXPECT_EQ(a.scaling, Anomalies::Scaling::ZeroStdDev);
  EXPECT_TRUE(a.hasStdDev());
  EXPECT_EQ(a.stdDev, 0.0f);
  EXPECT_FALSE(a.complete());
  EXPECT_EQ(values, (std::vector<float>{0.0f, 1.0f}));

  // Method 1 never asks for a spread.
  values = {7.0f, 9.0f};
  EXPECT_TRUE(toAnomalies(1, one, values).complete());
}

// The spans and the computed period; a class without spline values takes no
// part; no class, or none with values, has none.
TEST(FindCommonPeriod, SpansAndPeriod) {
  Classes c = twoClasses();
  c.splines.insert(c.splines.begin() + 1, CloudSpline{});
  std::optional<CommonPeriod> p = findCommonPeriod(3, c.splines);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->spanFirst, 1900.0f);
  EXPECT_EQ(p->spanLast, 2000.0f);
  EXPECT_EQ(p->cpFirst, 1950.0f);
  EXPECT_EQ(p->cpLast, 1980.0f);
  EXPECT_FALSE(p->userDefined);
  EXPECT_EQ(p->method, 1);
  EXPECT_TRUE(acceptablePeriod(*p));
  // Only the classes counted take part.
  p = findCommonPeriod(1, c.splines);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->cpFirst, 1900.0f);
  EXPECT_EQ(p->cpLast, 1980.0f);

  EXPECT_FALSE(findCommonPeriod(0, c.splines));
  EXPECT_FALSE(findCommonPeriod(1, std::vector<CloudSpline>(1)));
}

// 1900-1940 and 1950-2000: the "period" 1950-1940 is a gap; a single common
// year is a period.
TEST(FindCommonPeriod, GapIsNotAcceptable) {
  Classes c;
  c.add(1900, 1940, [](int) { return 0.0f; }, [](int) { return 0.0f; });
  c.add(1950, 2000, [](int) { return 0.0f; }, [](int) { return 0.0f; });
  const std::optional<CommonPeriod> gap = findCommonPeriod(2, c.splines);
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->cpFirst, 1950.0f);
  EXPECT_EQ(gap->cpLast, 1940.0f);
  EXPECT_FALSE(acceptablePeriod(*gap));
  CommonPeriod single = *gap;
  single.cpLast = single.cpFirst;
  EXPECT_TRUE(acceptablePeriod(single));
}

// The user's period: each refusal, the rounding of typed years, and the
// period that results.
TEST(UserPeriod, ChecksAndRounding) {
  const CommonPeriod p = *findCommonPeriod(2, twoClasses().splines);  // span 1900-2000, cp 1950-1980
  EXPECT_EQ(checkUserFirstYear(p, 1990.0f), PeriodRefusal::FirstAfterCommonLast);
  EXPECT_EQ(checkUserFirstYear(p, 1980.0f), PeriodRefusal::None);
  EXPECT_EQ(checkUserLastYear(p, 1940.0f), PeriodRefusal::LastBeforeCommonFirst);
  EXPECT_EQ(checkUserLastYear(p, 1950.0f), PeriodRefusal::None);
  EXPECT_EQ(checkUserPeriod(p, 1890.0f, 1960.0f), PeriodRefusal::FirstBeforeSpan);
  EXPECT_EQ(checkUserPeriod(p, 1970.0f, 1960.0f), PeriodRefusal::FirstAfterLast);
  EXPECT_EQ(checkUserPeriod(p, 1960.0f, 2010.0f), PeriodRefusal::LastAfterSpan);
  EXPECT_EQ(checkUserPeriod(p, 1900.0f, 2000.0f), PeriodRefusal::None);

  EXPECT_EQ(wholeYear(1960.4), 1960.0f);
  EXPECT_EQ(wholeYear(1969.6), 1970.0f);
  EXPECT_EQ(wholeYear(1950.5), 1951.0f);
  EXPECT_EQ(wholeYear(-0.5), -1.0f);

  const CommonPeriod user = withUserPeriod(p, 1930.0f, 1960.0f);
  EXPECT_TRUE(user.userDefined);
  EXPECT_EQ(user.cpFirst, 1930.0f);
  EXPECT_EQ(user.cpLast, 1960.0f);
  EXPECT_EQ(user.spanFirst, 1900.0f);
  EXPECT_EQ(user.spanLast, 2000.0f);

  EXPECT_EQ(periodRefusalLine(PeriodRefusal::FirstAfterCommonLast, p),
            "             The first year must be \xB2 1980.");
  EXPECT_EQ(periodRefusalLine(PeriodRefusal::LastBeforeCommonFirst, p),
            "             The last year must be \xB3 1950.");
  EXPECT_EQ(periodRefusalLine(PeriodRefusal::FirstBeforeSpan, p), "             The first year must be \xB3 1900.");
  EXPECT_EQ(periodRefusalLine(PeriodRefusal::FirstAfterLast, p),
            "             The first year must be \xB2 the last year.");
  EXPECT_EQ(periodRefusalLine(PeriodRefusal::LastAfterSpan, p), "             The last year must be \xB2 2000.");
}

// Both classes of twoClasses over 1950-1980 against the independent
// formulation: the spline over its years 1950..1980 (positions j1..j2), the
// cloud over its dots 1951..1979.
TEST(NormaliseClass, OverTheCommonPeriodAgainstIndependentFormulation) {
  auto build = [] {
    Classes c = twoClasses();
    for (std::size_t i = 0; i < c.clouds[0].dotValue.size(); ++i) {
      if (i != 50 && i != 80) c.clouds[0].dotValue[i] = static_cast<float>(i % 7);
    }
    return c;
  };
  const Classes original = build();
  // The period values by year, taken apart from the engine.
  auto within = [](const std::vector<float>& years, const std::vector<float>& values, float first, float last,
                   bool endsIncluded) {
    std::vector<float> out;
    for (std::size_t i = 0; i < years.size(); ++i) {
      const bool inside = endsIncluded ? years[i] >= first && years[i] <= last : years[i] > first && years[i] < last;
      if (inside) out.push_back(values[i]);
    }
    return out;
  };
  const int expectedJ[2][2] = {{51, 81}, {1, 31}};
  for (int method : {1, 2}) {
    Classes c = build();
    CommonPeriod period = *findCommonPeriod(2, c.splines);
    period.method = method;
    std::vector<float> work;
    for (int k = 1; k <= 2; ++k) {
      const CloudSpline& s0 = original.splines[k - 1];
      const DotCloud& c0 = original.clouds[k - 1];
      const ClassNormalisation r = normaliseClass(period, c.clouds[k - 1], c.splines[k - 1], work);
      EXPECT_EQ(r.end, ClassNormalisation::End::Normalised);
      EXPECT_EQ(r.status(), NormStatus::Normalised);
      EXPECT_EQ(r.j1, expectedJ[k - 1][0]);
      EXPECT_EQ(r.j2, expectedJ[k - 1][1]);
      EXPECT_EQ(r.spline.periodCount, 31);
      EXPECT_EQ(r.cloudPeriodDots, 29);
      EXPECT_EQ(r.cloud.periodCount, 29);

      const std::vector<float> splinePeriod = within(s0.splineYear, s0.splineValue, 1950.0f, 1980.0f, true);
      const std::vector<float> cloudPeriod = within(c0.dotYear, c0.dotValue, 1950.0f, 1980.0f, false);
      const std::vector<double> spline = expectedAnomalies(splinePeriod, s0.splineValue, method);
      const std::vector<double> cloud = expectedAnomalies(cloudPeriod, c0.dotValue, method);
      for (std::size_t i = 0; i < spline.size(); ++i) {
        EXPECT_NEAR(c.splines[k - 1].splineValue[i], spline[i], 1e-5) << "method " << method << " spline " << k;
      }
      for (std::size_t i = 0; i < cloud.size(); ++i) {
        EXPECT_NEAR(c.clouds[k - 1].dotValue[i], cloud[i], 1e-5) << "method " << method << " cloud " << k;
      }
    }
  }
  // The worked means of mean removal: spline 1 is year - 1900 over 1950..1980
  // (mean 65), spline 2 is 2 (year - 1950) (mean 30), cloud 2 is year - 1950
  // over 1951..1979 (mean 15).
  Classes c = twoClasses();
  const CommonPeriod period = *findCommonPeriod(2, c.splines);
  std::vector<float> work;
  EXPECT_EQ(normaliseClass(period, c.clouds[0], c.splines[0], work).spline.mean, 65.0f);
  const ClassNormalisation second = normaliseClass(period, c.clouds[1], c.splines[1], work);
  EXPECT_EQ(second.spline.mean, 30.0f);
  EXPECT_EQ(second.cloud.mean, 15.0f);
}

// A user period spanning a gap: each class over its own years in the period.
TEST(NormaliseClass, UserPeriodAcrossAGap) {
  Classes c;
  c.add(1900, 1940, [](int y) { return static_cast<float>(y - 1900); },
        [](int y) { return static_cast<float>(y - 1900); });
  c.add(1950, 2000, [](int y) { return static_cast<float>(y - 1950); },
        [](int y) { return static_cast<float>(y - 1950); });
  const CommonPeriod period = withUserPeriod(*findCommonPeriod(2, c.splines), 1930.0f, 1960.0f);
  std::vector<float> work;
  const ClassNormalisation first = normaliseClass(period, c.clouds[0], c.splines[0], work);
  EXPECT_EQ(first.j1, 31);
  EXPECT_EQ(first.j2, 41);
  EXPECT_EQ(first.spline.mean, 35.0f);   // 30..40
  EXPECT_EQ(first.cloud.mean, 35.5f);    // 31..40
  EXPECT_EQ(c.clouds[0].dotValue.front(), -35.5f);
  const ClassNormalisation second = normaliseClass(period, c.clouds[1], c.splines[1], work);
  EXPECT_EQ(second.j1, 1);
  EXPECT_EQ(second.j2, 11);
  EXPECT_EQ(second.spline.mean, 5.0f);  // 0..10
  EXPECT_EQ(second.cloud.mean, 4.5f);   // 0..9
}

// The ends short of a full normalisation, and what each leaves of the class.
TEST(NormaliseClass, EndsShortOfNormalised) {
  using End = ClassNormalisation::End;
  CommonPeriod period;
  period.spanFirst = 1900.0f;
  period.spanLast = 2000.0f;
  period.cpFirst = 1950.0f;
  period.cpLast = 1960.0f;
  std::vector<float> work;

  // After and before the period, and without values: nothing changed.
  Classes c;
  c.add(1970, 1980, [](int) { return 1.0f; }, [](int) { return 1.0f; });
  c.add(1900, 1940, [](int) { return 1.0f; }, [](int) { return 1.0f; });
  ClassNormalisation r = normaliseClass(period, c.clouds[0], c.splines[0], work);
  EXPECT_EQ(r.end, End::SplineOutside);
  EXPECT_TRUE(r.startsAfter);
  EXPECT_EQ(r.status(), NormStatus::ClassLeftOut);
  EXPECT_EQ(c.splines[0].splineValue.front(), 1.0f);
  r = normaliseClass(period, c.clouds[1], c.splines[1], work);
  EXPECT_EQ(r.end, End::SplineOutside);
  EXPECT_FALSE(r.startsAfter);
  DotCloud noDots;
  CloudSpline noValues;
  EXPECT_EQ(normaliseClass(period, noDots, noValues, work).end, End::SplineOutside);

  // Method 2 on a flat spline: its mean removed, the cloud untouched.
  period.method = 2;
  Classes flat;
  flat.add(1940, 1970, [](int) { return 2.0f; }, [](int y) { return static_cast<float>(y); });
  r = normaliseClass(period, flat.clouds[0], flat.splines[0], work);
  EXPECT_EQ(r.end, End::SplineNotScaled);
  EXPECT_EQ(r.spline.scaling, Anomalies::Scaling::ZeroStdDev);
  EXPECT_EQ(r.status(), NormStatus::ClassLeftOut);
  EXPECT_EQ(flat.splines[0].splineValue.front(), 0.0f);
  EXPECT_EQ(flat.clouds[0].dotValue.front(), 1940.0f);

  // No dot strictly inside the period: the spline normalised, the cloud not.
  period.method = 1;
  Classes sparse;
  sparse.add(1940, 1970, [](int y) { return static_cast<float>(y - 1950); }, [](int) { return 3.0f; });
  sparse.clouds[0].dotYear = {1950.0f, 1960.0f};
  sparse.clouds[0].dotValue = {3.0f, 3.0f};
  r = normaliseClass(period, sparse.clouds[0], sparse.splines[0], work);
  EXPECT_EQ(r.end, End::NoCloudDots);
  EXPECT_EQ(r.status(), NormStatus::CloudLeftOut);
  EXPECT_EQ(r.spline.mean, 5.0f);
  EXPECT_EQ(sparse.clouds[0].dotValue, (std::vector<float>{3.0f, 3.0f}));

  // Method 2 on a flat cloud: the spline normalised, the cloud's mean removed.
  period.method = 2;
  Classes flatCloud;
  flatCloud.add(1940, 1970, [](int y) { return static_cast<float>(y); }, [](int) { return 4.0f; });
  r = normaliseClass(period, flatCloud.clouds[0], flatCloud.splines[0], work);
  EXPECT_EQ(r.end, End::CloudNotScaled);
  EXPECT_EQ(r.cloud.scaling, Anomalies::Scaling::ZeroStdDev);
  EXPECT_EQ(r.status(), NormStatus::CloudLeftOut);
  EXPECT_EQ(flatCloud.clouds[0].dotValue.front(), 0.0f);

  // Spline years with a gap: positions reversed, nothing changed.
  CloudSpline gappy;
  gappy.splineYear = {1900.0f, 1990.0f};
  gappy.splineValue = {1.0f, 2.0f};
  gappy.splineStdErr = {0.0f, 0.0f};
  DotCloud none;
  r = normaliseClass(period, none, gappy, work);
  EXPECT_EQ(r.end, End::PositionsReversed);
  EXPECT_EQ(r.j1, 51);
  EXPECT_EQ(r.j2, -28);
  EXPECT_EQ(gappy.splineValue, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(reversedPositionsStop(4, r).lines,
            (std::vector<std::string>{"  Major error1 in tamberplot3, bye", "             icl,j1,j2:    4  51 -28",
                                      ""}));
}

// The formatter's lines for each end, exactly.
TEST(NormalisationLines, ExactLines) {
  using End = ClassNormalisation::End;
  ClassNormalisation r;
  r.j1 = 51;
  r.j2 = 81;
  r.spline.mean = 65.0f;
  r.cloud.mean = 1.0f;
  ClassNormalisationLines lines = classNormalisationLines(1, r);
  EXPECT_EQ(lines.screen, std::vector<std::string>{});
  EXPECT_EQ(lines.report, (std::vector<std::string>{" j1&2:    51   81", " index=    1 ysmu= 65.00000",
                                                    " index=    1 ycmu=  1.00000"}));
  EXPECT_TRUE(lines.pausePrompt.empty());

  // Method 2, the cloud without a spread.
  r.end = End::CloudNotScaled;
  r.spline.scaling = Anomalies::Scaling::Scaled;
  r.spline.stdDev = 2.5f;
  r.cloud.scaling = Anomalies::Scaling::ZeroStdDev;
  r.cloud.stdDev = 0.0f;
  lines = classNormalisationLines(12, r);
  const std::vector<std::string> notice = {"", "             cloud   12 has a standard deviation of zero",
                                           "             in the common period.",
                                           "             this cloud will not be plotted."};
  EXPECT_EQ(lines.screen, notice);
  std::vector<std::string> report = {" j1&2:    51   81", " index=   12 ysmu= 65.00000", " index=   12 yssd=  2.50000",
                                     " index=   12 ycmu=  1.00000", " index=   12 ycsd=  0.00000"};
  report.insert(report.end(), notice.begin(), notice.end());
  EXPECT_EQ(lines.report, report);

  // Method 2, the spline with one period value.
  r.end = End::SplineNotScaled;
  r.spline.scaling = Anomalies::Scaling::TooFewValues;
  lines = classNormalisationLines(2, r);
  const std::vector<std::string> tooFew = {"", "             spline    2 has too few points in the common period",
                                           "             for a standard deviation to be computed.",
                                           "             this age class will not be plotted."};
  EXPECT_EQ(lines.screen, tooFew);
  report = {" j1&2:    51   81", " index=    2 ysmu= 65.00000"};
  report.insert(report.end(), tooFew.begin(), tooFew.end());
  EXPECT_EQ(lines.report, report);

  // No cloud dots in the period.
  r.end = End::NoCloudDots;
  r.spline.scaling = Anomalies::Scaling::NotAsked;
  lines = classNormalisationLines(3, r);
  const std::vector<std::string> noDots = {"", "             cloud    3 has no points in the common period.",
                                           "             this cloud will not be plotted."};
  EXPECT_EQ(lines.screen, noDots);
  report = {" j1&2:    51   81", " index=    3 ysmu= 65.00000"};
  report.insert(report.end(), noDots.begin(), noDots.end());
  EXPECT_EQ(lines.report, report);

  // A spline after the period (no full stop) and one before it; the screen
  // adds an empty line and the pause.
  r.end = End::SplineOutside;
  r.startsAfter = true;
  lines = classNormalisationLines(5, r);
  const std::vector<std::string> after = {"", "             spline    5 has no points in the common period",
                                          "             and so the cloud cannot.",
                                          "             this age class will not be plotted."};
  EXPECT_EQ(lines.report, after);
  std::vector<std::string> screen = after;
  screen.push_back("");
  EXPECT_EQ(lines.screen, screen);
  EXPECT_EQ(lines.pausePrompt, "               Hit RETURN to continue : ");
  r.startsAfter = false;
  EXPECT_EQ(classNormalisationLines(5, r).report[1], "             spline    5 has no points in the common period.");
}

TEST(NormalisationLines, PeriodLines) {
  CommonPeriod p;
  p.spanFirst = 1900.0f;
  p.spanLast = 2000.0f;
  p.cpFirst = 1950.0f;
  p.cpLast = 1980.0f;
  EXPECT_EQ(periodSpanLines(p), (std::vector<std::string>{"", "             The full time span of the age classes is",
                                                          "             from 1900 to 2000.", "",
                                                          "             The common period for the age classes is",
                                                          "             from 1950 to 1980."}));
  EXPECT_EQ(periodReportLines(p), (std::vector<std::string>{"  cp:  1950 1980", " Normalization by MEAN removal"}));
  p = withUserPeriod(p, 1930.0f, 1960.0f);
  p.method = 2;
  EXPECT_EQ(periodReportLines(p), (std::vector<std::string>{"", " User Define common period ", "  cp:  1930 1960",
                                                            " Normalization by MEAN removal AND scaled STD "}));
  EXPECT_EQ(normalisationHeadingLine(), " (Normalization ***************");
}

// The dialogue is the engine and the formatter joined: its report is the
// heading, the spans, the period lines and each class's lines, and it leaves
// the values the engine leaves.
TEST(Tamberplot3, ReportIsEngineAndFormatterJoined) {
  auto build = [] {
    Classes c = twoClasses();
    for (std::size_t i = 0; i < c.clouds[0].dotValue.size(); ++i) {
      if (i != 50 && i != 80) c.clouds[0].dotValue[i] = static_cast<float>(i % 7);
    }
    // A third class with dots only at the period's end years, and a fourth
    // without spline values.
    c.add(1940, 1990, [](int y) { return static_cast<float>(y % 5); }, [](int) { return 1.0f; });
    c.clouds[2].dotYear = {1950.0f, 1980.0f};
    c.clouds[2].dotValue = {1.0f, 2.0f};
    c.splines.emplace_back();
    c.clouds.emplace_back();
    return c;
  };
  for (int method : {1, 2}) {
    Classes dialogue = build();
    NormRun run = normalise(dialogue, "n\n" + std::to_string(method) + "\n\n");

    Classes engine = build();
    CommonPeriod period = *findCommonPeriod(4, engine.splines);
    period.method = method;
    std::vector<std::string> report = {normalisationHeadingLine()};
    for (const std::string& line : periodSpanLines(period)) report.push_back(line);
    for (const std::string& line : periodReportLines(period)) report.push_back(line);
    std::vector<float> work;
    std::vector<NormStatus> status;
    for (int k = 1; k <= 4; ++k) {
      const ClassNormalisation r = normaliseClass(period, engine.clouds[k - 1], engine.splines[k - 1], work);
      for (const std::string& line : classNormalisationLines(k, r).report) report.push_back(line);
      status.push_back(r.status());
    }
    std::string expected;
    for (const std::string& line : report) expected += line + "\n";
    EXPECT_EQ(run.report, expected) << "method " << method;
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(status, (std::vector<NormStatus>{NormStatus::Normalised, NormStatus::Normalised,
                                               NormStatus::CloudLeftOut, NormStatus::ClassLeftOut}));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(dialogue.splines[k].splineValue, engine.splines[k].splineValue) << k;
      EXPECT_EQ(dialogue.clouds[k].dotValue, engine.clouds[k].dotValue) << k;
    }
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
