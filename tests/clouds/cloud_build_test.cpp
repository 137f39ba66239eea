// Building the age-class clouds: the spline-parameter dialogue, the class
// listing, gathering the rings of every class as dots, the checks after each
// class, the bandwidths and labels, the fits and the build summary.
#include "clouds/cloud_build.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "splines/seq4pg.h"
#include "support/dataset_builder.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::fixturePath;
using testing::lines;
using testing::SeriesInput;

AgeClassSet makeClasses(const std::vector<AgeClass>& list, int definitionMode = 1) {
  AgeClassSet set;
  set.classCount = static_cast<int>(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) set.classes[i] = list[i];
  set.definitionMode = definitionMode;
  return set;
}

struct Build {
  BuildOutcome outcome{};
  std::string screen;
  std::string report;
  AgeClassSet classes;
  CloudSet set;
};

Build build(const RingWidthDataset& d, const AgeClassSet& classes, const std::string& answers = "") {
  std::istringstream in(answers);
  std::ostringstream out, report;
  Console console(in, out);
  Build run;
  run.classes = classes;
  run.outcome = buildClouds(console, report, run.classes, d, run.set);
  run.screen = out.str();
  run.report = report.str();
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "answers left unread";
  return run;
}

// Values that wiggle, so that a minimum-GCV fit is not a straight line.
std::vector<int> wiggle(int length, int base = 100) {
  std::vector<int> out;
  for (int k = 0; k < length; ++k) out.push_back(base + (k * 37) % 23 + (k % 7) * 5);
  return out;
}

// The pith-offset example: a series with offset 5 whose first ring is of 1900
// (firstAge 6) gives a class 6-10 five dots at 1900..1904 with its first five
// values, and a class 1-5 none. The empty class asks what to do; answer 1
// keeps the classes before it.
TEST(BuildClouds, PithOffsetPlacesDotsAtTheirCalendarYears) {
  RingWidthDataset d = buildDataset({{"A", 1900, 5, 100, {101, 102, 103, 104, 105, 106, 107}}});
  Build run = build(d, makeClasses({{6, 10, 5, 30}, {1, 5, 5, 30}}), "1\n");
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_EQ(run.classes.classCount, 1);
  ASSERT_EQ(run.set.clouds.size(), 1u);
  EXPECT_EQ(run.set.clouds[0].dotYear, (std::vector<float>{1900, 1901, 1902, 1903, 1904}));
  EXPECT_EQ(run.set.clouds[0].dotValue, (std::vector<float>{101 / 100.0f, 102 / 100.0f, 103 / 100.0f,
                                                            104 / 100.0f, 105 / 100.0f}));
  EXPECT_NE(run.screen.find("                 2         1       5         0\n"), std::string::npos) << run.screen;
  EXPECT_EQ(run.set.splines[0].ns(), 5);
}

// A missing ring makes no dot; the rings after it keep their ages and years
// (catches a -999 mark dotted at -9.99 mm, and dots shifted into the gap).
TEST(GatherClouds, MissingRingsMakeNoDots) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 100, {101, kMissingRing, 103, 104, kMissingRing, 106}}});
  std::vector<DotCloud> clouds;
  BuildSummary summary;
  const GatherStop stop = gatherClouds(makeClasses({{1, 6, 0, 0}}), d, clouds, summary);
  EXPECT_EQ(stop.reason, GatherStop::Reason::None);
  EXPECT_EQ(clouds[0].dotYear, (std::vector<float>{1900, 1902, 1903, 1905}));
  EXPECT_EQ(clouds[0].dotValue, (std::vector<float>{1.01f, 1.03f, 1.04f, 1.06f}));
  EXPECT_EQ(summary.yLow, 1.01f);
}

// Years BC lie beyond the start values of the build's extremes (3000 and
// -3000): the first dot replaces them, so that the largest year of dots all
// before -3000 is theirs and the class's year span (which a percentage
// bandwidth is taken of) is right.
TEST(GatherClouds, YearsBeforeChristSetTheExtremes) {
  RingWidthDataset d = buildDataset({{"BC", -3694, 0, 100, wiggle(20)}});
  std::vector<DotCloud> clouds;
  BuildSummary summary;
  ASSERT_EQ(gatherClouds(makeClasses({{1, 20, 0, 0}}), d, clouds, summary).reason, GatherStop::Reason::None);
  EXPECT_EQ(summary.xLow, -3694.0f);
  EXPECT_EQ(summary.xHigh, -3675.0f);
  EXPECT_EQ(clouds[0].yearSpan, 20.0f);
}

// Classes that share a boundary age (as random classes do) both hold the
// rings of that age; dots keep the gathering order: series, then age.
TEST(BuildClouds, SharedBoundaryAgeBelongsToBothClasses) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 1000, wiggle(15, 1000)}, {"B", 1903, 2, 100, wiggle(12)}});
  Build run = build(d, makeClasses({{1, 8, 0, 20}, {8, 15, 0, 20}}));
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  const DotCloud& first = run.set.clouds[0];
  const DotCloud& second = run.set.clouds[1];
  // A: ages 1..8 (1900..1907); B (firstAge 3): ages 3..8 (1903..1908).
  EXPECT_EQ(first.dotCount(), 8 + 6);
  EXPECT_EQ(first.dotYear[7], 1907.0f);
  EXPECT_EQ(first.dotYear[8], 1903.0f);
  EXPECT_EQ(first.dotYear.back(), 1908.0f);
  // A: ages 8..15 (1907..1914); B: ages 8..14 (1908..1914).
  EXPECT_EQ(second.dotCount(), 8 + 7);
  EXPECT_EQ(second.dotYear[0], 1907.0f);
  EXPECT_EQ(second.dotValue[0], first.dotValue[7]);
  EXPECT_EQ(second.dotYear[8], 1908.0f);
  EXPECT_EQ(second.dotValue[8], first.dotValue.back());
  EXPECT_EQ(first.dotValue[8], static_cast<float>(d.value(1, 1)) / 100.0f);
}

// A class with 2 dots between classes with many: answer 5 and an unreadable
// answer repeat the whole warning, answer 1 keeps only the class before it,
// whatever the later classes hold.
TEST(BuildClouds, SmallClassWarningKeepsTheClassesBeforeIt) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 100, wiggle(40)}, {"B", 1920, 0, 100, wiggle(2)}});
  AgeClassSet classes = makeClasses({{1, 10, 10, 20}, {39, 40, 10, 20}, {1, 20, 10, 20}});
  Build run = build(d, classes, lines({"5", "1x", "1"}));
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_EQ(run.classes.classCount, 1);
  EXPECT_EQ(run.set.clouds.size(), 1u);
  EXPECT_EQ(run.set.splines.size(), 1u);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/build/small_class_warning.txt"));

  Build redefine = build(d, classes, "2\n");
  EXPECT_EQ(redefine.outcome, BuildOutcome::StartAgain);
  EXPECT_EQ(redefine.report, "");
}

// The first class short of dots and answer 1: no class at all, and the
// summary shows the start values of the extremes (too wide: asterisks).
TEST(BuildClouds, FirstClassDroppedLeavesNoClass) {
  RingWidthDataset d = buildDataset({{"A", 1900, 5, 100, wiggle(20)}});
  Build run = build(d, makeClasses({{1, 5, 5, 0}, {6, 20, 5, 0}}), "1\n");
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_EQ(run.classes.classCount, 0);
  EXPECT_TRUE(run.set.clouds.empty());
  EXPECT_EQ(run.set.summary.maxDotCount, -3000);
  EXPECT_EQ(run.set.summary.maxNs, 0);
  EXPECT_EQ(run.report, lines({"", " Xhigh  Xlow   Yhigh  Ylow   Zhigh  Zlow",
                               " *****  3000.  ****************************",
                               " Max Number of age clase cloud values =        -3000",
                               " Max Number of age clase compressed cloud values =            0"}));
}

// Dots in fewer than 3 different years cannot be fitted (the spline would end
// the program); the class is reported like a class short of dots, with the
// number of years under Size.
TEST(BuildClouds, ClassWithTwoYearsIsReportedAsSmall) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 100, {100, 110, 120}},
                                     {"B", 1900, 0, 100, {130, 140, 150}},
                                     {"C", 1900, 0, 100, {160, 170, 180}}});
  Build run = build(d, makeClasses({{1, 2, 2, 0}}), "2\n");
  EXPECT_EQ(run.outcome, BuildOutcome::StartAgain);
  EXPECT_NE(run.screen.find("                 1         1       2         2\n"), std::string::npos) << run.screen;
}

// jdt -50 with a build span of 201 years: bandwidth 100.5, label 101. The span
// is that of every class gathered so far, so a later class of ten years gets
// the same bandwidth. jdt 1: the notice, bandwidth 2 and a label that still
// shows 1. jdt 0: the bandwidth found by minimum GCV.
TEST(BuildClouds, BandwidthsAndLabels) {
  RingWidthDataset d = buildDataset({{"A", 1800, 0, 100, wiggle(201)}});
  AgeClassSet classes = makeClasses({{1, 50, 0, -50},    // 1800..1849: span 50, bandwidth 25
                                     {1, 201, 0, -50},   // 1800..2000: span 201
                                     {1, 10, 0, -50},    // 1800..1809, span still 201
                                     {11, 60, 0, 1},     // fixed 1: raised to 2
                                     {20, 120, 0, 35},   // fixed 35
                                     {1, 201, 0, 0}});   // minimum GCV
  Build run = build(d, classes, "x\n");
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  const std::vector<CloudSpline>& s = run.set.splines;
  const std::vector<DotCloud>& c = run.set.clouds;
  EXPECT_EQ(c[0].yearSpan, 50.0f);
  EXPECT_EQ(c[1].yearSpan, 201.0f);
  EXPECT_EQ(c[2].yearSpan, 201.0f);

  struct Row {
    float bandwidth;
    std::string label;
  };
  const std::vector<Row> expected = {{25.0f, "  25 %n years cutoff"},      {100.5f, " 101 %n years cutoff"},
                                     {100.5f, " 101 %n years cutoff"},     {2.0f, "   1 fixed years cutoff"},
                                     {35.0f, "  35 fixed years cutoff"}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("class " + std::to_string(k + 1));
    EXPECT_EQ(s[k].bandwidth, expected[k].bandwidth);
    EXPECT_EQ(s[k].stats[kStatBw], expected[k].bandwidth);
    EXPECT_EQ(s[k].label.size(), 256u);
    EXPECT_EQ(s[k].label.substr(0, expected[k].label.size()), expected[k].label);
    EXPECT_EQ(s[k].label.find_first_not_of(' ', expected[k].label.size()), std::string::npos);
  }
  // Minimum GCV: the label shows the bandwidth found, rounded.
  EXPECT_GE(s[5].bandwidth, 2.0f);
  EXPECT_LT(s[5].bandwidth, 1000.0f);
  EXPECT_EQ(s[5].label.substr(0, 29), fmtI(nint(s[5].bandwidth), 4) + " minimum-gcv years cutoff");
  // One notice, for class 4, its answer read and not used.
  EXPECT_EQ(run.screen, lines({"", "             The bandwidth must be > 2,", "             It will be set = 2.", "",
                               "             Hit return to CONTINUE", ""}));
}

// The smallest integer as jdt is negated without overflow (a huge
// percentage bandwidth).
TEST(BuildClouds, SmallestIntegerSplineParameter) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 100, wiggle(30)}});
  Build run = build(d, makeClasses({{1, 30, 0, INT_MIN}}));
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_EQ(run.set.splines[0].label.substr(0, 20), "**** %n years cutoff");
}

// The class listing and the build summary in the report, byte for byte: the
// automatic and the manual heading, negative and wide values.
TEST(BuildClouds, ReportListingAndSummary) {
  RingWidthDataset d = buildDataset({{"A", 1903, 0, 100, wiggle(85, 12)}, {"B", 1950, 40, 1000, wiggle(30, 3470)}});
  AgeClassSet classes = makeClasses({{1, 40, 10, -25}, {20, 60, 10, 40}, {41, 70, 10, 0}});
  std::ostringstream report;
  writeClassListing(report, classes);
  classes.definitionMode = 0;
  writeClassListing(report, classes);
  Build run = build(d, classes);
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_MATCHES_FIXTURE(report.str() + run.report, fixturePath("clouds/build/report.txt"));
  EXPECT_EQ(run.set.summary.xLow, 1903.0f);
  EXPECT_EQ(run.set.summary.xHigh, 1979.0f);  // B's age 70
  EXPECT_EQ(run.set.summary.maxDotCount, 41 + 20);  // class 2: ages 20..60 of A, 41..60 of B
}

// The fits run on several threads; each class must come out exactly as a fit
// of its own dots, in class order.
TEST(BuildClouds, ParallelFitsEqualFitsOneAfterAnother) {
  std::vector<SeriesInput> series;
  for (int i = 0; i < 40; ++i) series.push_back({"S", 1850 + (i * 7) % 60, i % 13, 100, wiggle(90 + i % 11, 80 + i)});
  RingWidthDataset d = buildDataset(series);
  std::vector<AgeClass> list;
  for (int k = 0; k < 12; ++k) list.push_back({1 + 8 * k, 20 + 8 * k, 8, k % 3 == 0 ? 0 : (k % 3 == 1 ? 25 : -30)});
  Build run = build(d, makeClasses(list));
  ASSERT_EQ(run.outcome, BuildOutcome::Built);
  ASSERT_EQ(run.classes.classCount, 12);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE("class " + std::to_string(k + 1));
    const DotCloud& cloud = run.set.clouds[static_cast<std::size_t>(k)];
    const int jdt = list[static_cast<std::size_t>(k)].jdt;
    float bw = jdt == 0 ? 0.0f : (jdt > 0 ? static_cast<float>(jdt) : (30.0f / 100.0f) * cloud.yearSpan);
    CloudFit alone = seq4pg(kCloudCapacity, cloud.dotYear, cloud.dotValue, 0.5f, bw);
    const CloudSpline& s = run.set.splines[static_cast<std::size_t>(k)];
    EXPECT_EQ(s.splineYear, alone.year);
    EXPECT_EQ(s.splineValue, alone.value);
    EXPECT_EQ(s.splineStdErr, alone.stdErr);
    EXPECT_EQ(s.stats, alone.stats);
    EXPECT_EQ(s.bandwidth, alone.bw);
  }
}

// Gathering alone (no console): it stops at the first class that fails a
// check, with the class and the count shown to the user, and the extremes of
// the summary include the dots of that class. Catches a check made against
// the wrong class, a later class gathered after the stop, and extremes taken
// from the kept classes only.
TEST(GatherClouds, StopsAtTheFirstClassThatFailsACheck) {
  RingWidthDataset d = buildDataset(
      {{"A", 1900, 0, 100, wiggle(30)}, {"B", 1890, 0, 100, {700, 800}}, {"C", 1900, 0, 100, {500, 600, 700}}});
  struct Case {
    std::vector<AgeClass> classes;
    GatherStop::Reason reason;
    int classNumber, shownCount;
    float xHigh;  // the largest dot year gathered
  };
  const Case cases[] = {
      {{{1, 10, 0, 0}, {11, 30, 0, 0}}, GatherStop::Reason::None, 0, 0, 1929.0f},
      {{{1, 10, 0, 0}, {31, 40, 0, 0}, {1, 30, 0, 0}}, GatherStop::Reason::TooFewDots, 2, 0, 1909.0f},  // no ring
      {{{1, 3, 0, 0}, {25, 25, 0, 0}, {1, 30, 0, 0}}, GatherStop::Reason::TooFewDots, 2, 1, 1924.0f},   // one dot
      {{{1, 3, 0, 0}, {1, 1, 0, 0}, {1, 30, 0, 0}}, GatherStop::Reason::TooFewDots, 2, 2, 1902.0f},     // two years
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("second class " + std::to_string(c.classes[1].startAge) + "-" + std::to_string(c.classes[1].stopAge));
    std::vector<DotCloud> clouds;
    BuildSummary summary;
    GatherStop stop = gatherClouds(makeClasses(c.classes), d, clouds, summary);
    EXPECT_EQ(stop.reason, c.reason);
    EXPECT_EQ(stop.classNumber, c.classNumber);
    EXPECT_EQ(stop.shownCount, c.shownCount);
    EXPECT_EQ(summary.xHigh, c.xHigh);
    ASSERT_EQ(clouds.size(), c.classes.size());
    const int gathered = stop.reason == GatherStop::Reason::None ? static_cast<int>(c.classes.size()) : c.classNumber;
    for (int k = gathered + 1; k <= static_cast<int>(c.classes.size()); ++k) EXPECT_EQ(clouds[k - 1].dotCount(), 0);
  }
}

// The largest cloud seq4pg can fit has 1499999 dots: that class is built, one
// of 1500000 dots is refused with the cloud-size MAJOR ERROR before any dot is
// fitted.
TEST(BuildClouds, CloudSizeLimit) {
  std::vector<SeriesInput> series(7500, SeriesInput{"S", 1801, 0, 100, std::vector<int>(200, 150)});
  for (int i = 0; i < 7500; ++i) series[static_cast<std::size_t>(i)].values[static_cast<std::size_t>(i % 200)] += i % 50;
  RingWidthDataset full = buildDataset(series);
  Build refused = build(full, makeClasses({{1, 200, 0, 30}}), "\n");
  EXPECT_EQ(refused.outcome, BuildOutcome::StartAgain);
  EXPECT_EQ(refused.report, "");
  EXPECT_EQ(refused.screen, lines({"", "", "             ******* MAJOR ERROR *******",
                                   "             You have defined an age class that exceeds",
                                   "             the maximum allowed cloud size. The solution",
                                   "             to this is to perform your analysis with a ",
                                   "             smaller age class definition. ", ""}) +
                                "               Hit RETURN to continue : ");

  series.back().values.pop_back();
  Build largest = build(buildDataset(series), makeClasses({{1, 200, 0, 30}}));
  ASSERT_EQ(largest.outcome, BuildOutcome::Built);
  EXPECT_EQ(largest.set.clouds[0].dotCount(), 1499999);
  EXPECT_EQ(largest.set.splines[0].ns(), 200);
  EXPECT_EQ(largest.set.summary.maxDotCount, 1499999);
}

// Dots spread over more than 1500000 years: the year-span MAJOR ERROR.
TEST(BuildClouds, YearSpanLimit) {
  RingWidthDataset d = buildDataset({{"A", 1, 0, 100, wiggle(3)}, {"B", 1, 0, 100, wiggle(3)}});
  d.series[1].firstYear = 1500000;  // beyond the loader's calendar, set after the depth arrays were filled
  d.series[1].lastYear = 1500002;
  Build run = build(d, makeClasses({{1, 3, 0, 30}}), "\n");
  EXPECT_EQ(run.outcome, BuildOutcome::StartAgain);
  EXPECT_EQ(run.screen, lines({"", "             ******* MAJOR ERROR *******",
                               "             You have defined an age class that spans too",
                               "             many years: 1500002 . The solution",
                               "             to this is to perform your analysis with a ",
                               "             smaller age class definition so as not to",
                               "             include so many dots", ""}) +
                            "               Hit RETURN to continue : ");
}

// No series, or a class beyond every series: nothing to gather, nothing
// breaks.
TEST(BuildClouds, EmptyDatasetAsksAboutTheEmptyClass) {
  RingWidthDataset d;
  Build run = build(d, makeClasses({{1, 10, 0, 0}}), "1\n");
  EXPECT_EQ(run.outcome, BuildOutcome::Built);
  EXPECT_EQ(run.classes.classCount, 0);
}

struct Dialogue {
  SplineParameterOutcome outcome{};
  std::string screen;
  AgeClassSet classes;
};

Dialogue parameters(const std::string& answers, AgeClassSet classes) {
  std::istringstream in(answers);
  std::ostringstream out;
  Console console(in, out);
  Dialogue run;
  run.classes = classes;
  run.outcome = splineParameterDialogue(console, run.classes);
  run.screen = out.str();
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "answers left unread";
  return run;
}

// The spline-parameter dialogue: a refused mode letter, manual parameters
// read from 3 columns, a false confirmation with "change spline options",
// automatic parameters, a false confirmation with an unlisted digit (the
// selections are accepted as shown).
TEST(SplineParameterDialogue, ModesConfirmationAndChanges) {
  AgeClassSet classes = makeClasses({{1, 20, 10, 0}, {11, 30, 10, 0}});
  Dialogue run = parameters(lines({"x", "", "M", "-5", "1234", "f", "2", "a", "-40", "f", "3"}), classes);
  EXPECT_EQ(run.outcome, SplineParameterOutcome::Accepted);
  EXPECT_EQ(run.classes.at(1).jdt, -40);
  EXPECT_EQ(run.classes.at(2).jdt, -40);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/build/spline_parameters.txt"));

  Dialogue manual = parameters(lines({"m", "-5", "1234", "T"}), classes);
  EXPECT_EQ(manual.outcome, SplineParameterOutcome::Accepted);
  EXPECT_EQ(manual.classes.at(1).jdt, -5);
  EXPECT_EQ(manual.classes.at(2).jdt, 123);

  Dialogue redefine = parameters(lines({"a", "0", "f", "1"}), classes);
  EXPECT_EQ(redefine.outcome, SplineParameterOutcome::RedefineClasses);
}

// The parameters and the change choice have no recovery.
TEST(SplineParameterDialogue, UnreadableAnswersEndTheRun) {
  AgeClassSet classes = makeClasses({{1, 20, 10, 0}});
  for (const std::string& answers : {lines({"a", "x"}), lines({"m", "1x"}), lines({"a", "0", "f", "x"})}) {
    std::istringstream in(answers);
    std::ostringstream out;
    Console console(in, out);
    EXPECT_THROW(splineParameterDialogue(console, classes), InputConversionError) << answers;
  }
}

}  // namespace
}  // namespace tamber
