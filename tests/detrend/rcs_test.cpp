// Regional curve standardisation: the mean by cambial age, the curve fit
// without a console, the stored index values, rings where the curve cannot
// divide, the notices, and the whole dialogue.
#include "detrend/rcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "dataset/loader.h"
#include "dataset/pith_offsets.h"
#include "splines/cgcv1.h"
#include "support/run_tamber.h"
#include "support/spline_failure.h"
#include "support/transcript.h"

namespace tamber {
namespace {

// Two series by hand: ages 1..50 (offset 0) and 100..150 (offset 99).
RingWidthDataset twoSeries() {
  RingWidthDataset d;
  auto add = [&](int offset, int length, int units) {
    SeriesRecord r;
    r.firstValue = static_cast<int>(d.values.size()) + 1;
    r.length = length;
    r.lastValue = r.firstValue + length - 1;
    r.firstYear = 1900;
    r.pithOffset = offset;
    r.scale = 100;
    for (int k = 1; k <= length; ++k) {
      d.values.push_back(units + k);
      d.ageDepth.add(offset + k);
      d.yearDepth.add(1900 + k - 1);
    }
    d.series.push_back(r);
    d.ids.push_back("S       ");
    ++d.seriesCount;
    d.measurementCount += length;
  };
  add(0, 50, 100);
  add(99, 51, 200);
  datastats(d);
  return d;
}

TEST(Rcs, MeanByAgeHoldsZeroWhereNoRingsAre) {
  RingWidthDataset d = twoSeries();
  RegionalCurve rc = meanByAge(d);
  EXPECT_EQ(rc.minAge, 1);
  EXPECT_EQ(rc.maxAge, 150);
  ASSERT_EQ(rc.nAges, 150);
  EXPECT_FLOAT_EQ(rc.mean[0], 1.01f);    // age 1: 101 hundredths
  EXPECT_FLOAT_EQ(rc.mean[49], 1.50f);   // age 50
  for (int age = 51; age <= 99; ++age) EXPECT_EQ(rc.mean[static_cast<std::size_t>(age - 1)], 0.0f) << age;
  EXPECT_FLOAT_EQ(rc.mean[99], 2.01f);   // age 100
}

// A missing ring counts for nothing in the mean by age (catches a -999 mark
// averaged in as -9.99 mm) and stays missing after the standardisation; the
// rings after it keep their ages.
TEST(Rcs, MissingRingsStayOutOfTheMeanAndTheIndex) {
  RingWidthDataset d = twoSeries();
  d.value(0, 2) = kMissingRing;  // series 1, age 2
  countDepths(d);
  datastats(d);
  RegionalCurve rc = meanByAge(d);
  EXPECT_EQ(rc.mean[1], 0.0f);           // age 2: no measured ring
  EXPECT_FLOAT_EQ(rc.mean[2], 1.03f);    // age 3 as before
  rc.curve.assign(rc.mean.size(), 1.0f);
  const StandardisationReport report = standardise(d, rc);
  EXPECT_EQ(report.ringsWithoutCurve, 0);
  EXPECT_EQ(d.value(0, 2), kMissingRing);
  EXPECT_EQ(d.value(0, 3), 103);  // 1.03 / 1.0, in hundredths
  EXPECT_FLOAT_EQ(d.yMin, 1.01f);
}

// A ring on the curve is stored as its scale, half the curve as half of it;
// a curve of zero or below stores 0 and keeps the ring out of yMin/yMax.
TEST(Rcs, StandardisedValuesAndRingsWithoutCurve) {
  RingWidthDataset d = twoSeries();
  RegionalCurve rc = meanByAge(d);
  rc.curve = rc.mean;
  rc.curve[0] = 2.02f;    // age 1 holds 1.01: half the curve
  rc.curve[99] = 0.0f;    // age 100
  rc.curve[100] = -1.0f;  // age 101
  StandardisationReport report = standardise(d, rc);
  EXPECT_EQ(d.value(0, 1), 50);
  EXPECT_EQ(d.value(0, 2), 100);  // on the curve
  EXPECT_EQ(d.value(1, 1), 0);
  EXPECT_EQ(d.value(1, 2), 0);
  EXPECT_EQ(d.value(1, 3), 100);
  EXPECT_EQ(report.ringsWithoutCurve, 2);
  EXPECT_EQ(report.ageCount, 2);
  EXPECT_EQ(report.firstAge, 100);
  EXPECT_EQ(report.lastAge, 101);
  EXPECT_FLOAT_EQ(d.yMin, 0.5f);
  EXPECT_FLOAT_EQ(d.yMax, 1.0f);
}

// Indices whose stored integer would leave the integer range stop at its
// ends (never at the missing-ring mark); those just inside it are truncated
// toward zero.
TEST(Rcs, StoredIndicesAtTheEndsOfTheIntegerRange) {
  RingWidthDataset d = twoSeries();
  RegionalCurve rc = meanByAge(d);
  rc.curve.assign(rc.mean.size(), 1.0f);
  rc.curve[0] = 1e-30f;                   // age 1 (1.01 mm): index 1.01e30
  rc.curve[1] = 1.02f / 21474830.0f;      // age 2 (1.02 mm): index x 100 just below 2^31 - 1
  rc.curve[99] = -1.0f;                   // age 100: no index, stored 0
  standardise(d, rc);
  EXPECT_EQ(d.value(0, 1), 2147483647);
  const double justInside = (102.0 / 100.0) / static_cast<double>(rc.curve[1]) * 100.0;
  ASSERT_LT(justInside, 2147483647.0);
  EXPECT_EQ(d.value(0, 2), static_cast<std::int32_t>(std::trunc(justInside)));
  EXPECT_EQ(d.value(1, 1), 0);
  EXPECT_FLOAT_EQ(d.yMax, static_cast<float>(1.01 / 1e-30f));
}

// The curve is cgcv1's fit of the mean at the bandwidth given, or at the one
// the minimum-GCV search found (returned); fewer than 3 ages are refused by
// the spline with its typed failure.
TEST(Rcs, CurveFitWithoutAConsole) {
  const RegionalCurve rc = meanByAge(twoSeries());
  for (int bandwidth : {-1, 2, 30}) {
    const CurveFit fit = fitCurveToMean(rc.mean, bandwidth);
    std::vector<float> expected(rc.mean.size()), se(rc.mean.size());
    int bw = bandwidth;
    float var = -1.0f;
    cgcv1(kSeriesCapacity, rc.mean, expected, bw, var, se);
    EXPECT_EQ(fit.curve, expected) << bandwidth;
    EXPECT_EQ(fit.bandwidth, bw) << bandwidth;
    if (bandwidth < 0) {
      EXPECT_GE(fit.bandwidth, 2) << "the bandwidth found";
    } else {
      EXPECT_EQ(fit.bandwidth, bandwidth);
    }
  }
  const std::vector<float> twoAges = {1.0f, 2.0f};
  testing::expectFailure(testing::failureOf([&] { fitCurveToMean(twoAges, -1); }),
                         {.kind = SplineFailureKind::SeriesTooFewValues, .count = 2});
}

// The dialogue's fit: the notice of a raised bandwidth (">=" in plain
// characters here) comes before the fit, so that it is shown even when the
// fit then ends the run; no notice for jdt = 0.
TEST(Rcs, BandwidthNoticeComesBeforeTheFit) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  RegionalCurve rc = meanByAge(twoSeries());
  int bandwidth = 0;
  fitRegionalCurve(console, rc, 1, bandwidth);
  const std::string notice = testing::lines({"", "             The spline bandwidth must be >= 2 years.",
                                             "             It will be set to 2."});
  EXPECT_EQ(out.str(), notice);
  EXPECT_EQ(bandwidth, 2);
  EXPECT_EQ(rc.curve, fitCurveToMean(rc.mean, 2).curve);
  out.str("");
  fitRegionalCurve(console, rc, 0, bandwidth);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(bandwidth, fitCurveToMean(rc.mean, -1).bandwidth);

  out.str("");
  RegionalCurve twoAges;
  twoAges.nAges = 2;
  twoAges.mean = {1.0f, 2.0f};
  testing::failureOf([&] { fitRegionalCurve(console, twoAges, 1, bandwidth); });
  EXPECT_EQ(out.str(), notice);
}

// What the console is told of rings stored as index 0; nothing when there
// are none.
TEST(Rcs, StandardisationNotice) {
  EXPECT_TRUE(standardisationNotice(StandardisationReport{}).empty());
  const StandardisationReport report{.ringsWithoutCurve = 17, .firstAge = 100, .lastAge = 104, .ageCount = 3};
  EXPECT_EQ(standardisationNotice(report),
            (std::vector<std::string>{
                "", "             The regional curve is zero or below at 3 ages that have rings (ages 100 to 104).",
                "             Their 17 rings cannot be divided by it and are stored as index 0.",
                "             A stiffer regional curve (a larger bandwidth) avoids this."}));
}

TEST(Rcs, OutputFileLayout) {
  RegionalCurve rc;
  rc.minAge = 9;
  rc.maxAge = 10;
  rc.nAges = 2;
  rc.mean = {1.25f, 0.0f};
  rc.curve = {1.3456f, -0.5f};
  std::ostringstream out;
  writeRcsOutput(out, "oak.rwl", rc);
  EXPECT_EQ(out.str(), testing::lines({" Tamber RCS output.  Input File : oak.rwl                                 ",
                                       "  AGE     MEAN    RG-curve", "    9     1.250     1.346",
                                       "   10     0.000    -0.500"}));
}

// Variable 3 through the program on gp with its pith offsets is the case
// tests/transcripts/variable_three: minimum GCV, then a refit with jdt -10
// (63.9 -> 64 years), the curve saved to TamberRCS_out and the index values by
// cambial age to AgeAligned.raw.DEC; that case checks that the program writes
// exactly its saved files. Here those files are checked against a fit of our
// own: the mean by age, the curve of jdt -10, and the stored index values
// (ratio x scale truncated toward zero).
TEST(Rcs, VariableThreeFilesAgreeWithAFitOfOurOwn) {
  auto rwl = testing::sharedDataPath("gp.rwl");
  if (rwl.empty()) GTEST_SKIP() << "public data sets not available";
  const std::filesystem::path saved = testing::sourcePath("tests/transcripts/variable_three/files");

  // The saved file holds the mean and the last curve: compare with a fit of
  // our own of the mean read back from it.
  std::istringstream rcsOut(testing::readFile(saved / "TamberRCS_out"));
  std::string line;
  std::getline(rcsOut, line);
  std::getline(rcsOut, line);
  std::vector<float> mean, curve;
  while (std::getline(rcsOut, line)) {
    mean.push_back(std::stof(line.substr(7, 8)));
    curve.push_back(std::stof(line.substr(17, 8)));
  }
  ASSERT_EQ(mean.size(), 639u);

  // The index values stored: load the raw data again, compute the curve of
  // jdt -10 directly and divide.
  RingWidthDataset raw;
  TextLines pith(testing::sharedDataPath("gp.pith").string());
  std::string title;
  pith.next(title);
  loadDataset(rwl.string(), readOffsets(pith, singleColumnOffsetFormat()), AnalysisVariable::Raw, nullptr, raw);
  RegionalCurve rc = meanByAge(raw);
  for (std::size_t a = 0; a < mean.size(); ++a) EXPECT_NEAR(rc.mean[a], mean[a], 0.00051) << a;
  std::vector<float> fitted(rc.mean.size()), se(rc.mean.size());
  int bw = 64;
  float var = -1.0f;
  cgcv1(kSeriesCapacity, rc.mean, fitted, bw, var, se);
  for (std::size_t a = 0; a < curve.size(); ++a) EXPECT_NEAR(fitted[a], curve[a], 0.00051) << a;
  // SAVE data [66] wrote the stored index integers of every series in the
  // decade layout: they are ratio x scale truncated toward zero.
  std::istringstream dec(testing::readFile(saved / "AgeAligned.raw.DEC"));
  const SeriesRecord& first = raw.series[0];
  std::vector<int> written;
  while (std::getline(dec, line) && line.substr(0, 8) == raw.ids[0]) {
    for (std::size_t col = 12; col + 6 <= line.size(); col += 6) written.push_back(std::stoi(line.substr(col, 6)));
  }
  ASSERT_EQ(written.size(), static_cast<std::size_t>(first.length) + 1);
  EXPECT_EQ(written.back(), 999);
  for (int k = 1; k <= first.length; ++k) {
    double ratio = (static_cast<double>(raw.value(0, k)) / 100.0) /
                   static_cast<double>(fitted[static_cast<std::size_t>(first.firstAge + k - 2)]);
    int expected = static_cast<int>(std::trunc(ratio * 100.0));
    EXPECT_EQ(written[static_cast<std::size_t>(k - 1)], expected == 999 ? 998 : expected) << k;
  }
}

}  // namespace
}  // namespace tamber
