// Series spline detrending: the bandwidth rule, the per-series check and fit
// without a console, the notices, the too-short stop, and the stored trend
// values.
#include "detrend/spline_detrend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "dataset/loader.h"
#include "ground/program_exit.h"
#include "splines/bandwidth.h"
#include "splines/cgcv1.h"
#include "splines/dense_spline.h"
#include "support/fatal_stop.h"
#include "support/spline_failure.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

TEST(SplineDetrend, BandwidthFromTheSplineParameter) {
  struct Row {
    int jdt, n, expected;
  } rows[] = {
      {-67, 150, 101},  // 100.5 rounds up
      {-67, 100, 67}, {1, 100, 1}, {2, 100, 2}, {-1, 100, 1}, {-1, 250, 3},  // 2.5 rounds up
      {0, 100, -1},   {-10, 300, 30}, {40, 3, 40},
  };
  for (const Row& r : rows) EXPECT_EQ(bandwidthFromJdt(r.jdt, r.n), r.expected) << r.jdt << " " << r.n;
}

// The bandwidth a spline is fitted with, and whether it was raised: below 2
// from jdt != 0 becomes 2 (at the edges 1.5 and 2.5 of the percent rule the
// rounding decides); jdt = 0 keeps the minimum-GCV search.
TEST(SplineDetrend, BandwidthRaisedToTwo) {
  struct Row {
    int jdt, n, bandwidth;
    bool raised;
  } rows[] = {
      {0, 2, -1, false},   {0, 100, -1, false}, {1, 100, 2, true},     {2, 100, 2, false},   {-1, 100, 2, true},
      {-1, 149, 2, true},  {-1, 150, 2, false}, {-1, 250, 3, false},   {-67, 150, 101, false}, {30, 3, 30, false},
  };
  for (const Row& r : rows) {
    const SplineBandwidth got = splineBandwidth(r.jdt, r.n);
    EXPECT_EQ(got.bandwidth, r.bandwidth) << r.jdt << " " << r.n;
    EXPECT_EQ(got.raisedToTwo, r.raised) << r.jdt << " " << r.n;
  }
}

// The check before each fit: fewer than 3 measured values is too short (and
// then no notice is due, the run ends), whatever the series' length; the
// notice follows the bandwidth of the whole length.
TEST(SplineDetrend, CheckOfOneSeries) {
  struct Row {
    int jdt, n, measured;
    bool tooShort, raised;
  } rows[] = {
      {1, 100, 100, false, true}, {1, 100, 2, true, false}, {0, 3, 3, false, false}, {0, 10, 2, true, false},
      {-1, 100, 3, false, true},  {-1, 300, 3, false, false}, {5, 2, 2, true, false},
  };
  for (const Row& r : rows) {
    const SeriesCheck got = checkSeries(r.jdt, r.n, r.measured);
    EXPECT_EQ(got.tooShort, r.tooShort) << r.jdt << " " << r.n << " " << r.measured;
    EXPECT_EQ(got.bandwidthRaised, r.raised) << r.jdt << " " << r.n << " " << r.measured;
  }
}

// The trend of a complete series is cgcv1's fit at the raised bandwidth (or
// the minimum-GCV search); a series of 2 values is refused by the spline
// with its typed failure, no console involved.
TEST(SplineDetrend, TrendOfOneSeriesWithoutAConsole) {
  std::vector<float> values;
  for (int k = 0; k < 40; ++k) values.push_back(1.5f + 0.4f * std::sin(0.7f * static_cast<float>(k)) - 0.01f * k);
  struct Row {
    int jdt, bandwidth;
  } rows[] = {{1, 2}, {0, -1}, {-50, 20}, {15, 15}};
  for (const Row& r : rows) {
    std::vector<float> trend(values.size()), expected(values.size()), se(values.size());
    fitSeriesTrend(r.jdt, values, trend);
    int bw = r.bandwidth;
    float var = -1.0f;
    cgcv1(kSeriesCapacity, values, expected, bw, var, se);
    EXPECT_EQ(trend, expected) << "jdt " << r.jdt;
  }
  std::vector<float> two = {1.0f, 2.0f}, trend(2);
  testing::expectFailure(testing::failureOf([&] { fitSeriesTrend(0, two, trend); }),
                         {.kind = SplineFailureKind::SeriesTooFewValues, .count = 2});
}

// The notice for a bandwidth below 2 comes once per series it applies to, and
// never for jdt = 0; a series shorter than 3 values ends the run.
TEST(SplineDetrend, NoticesAndTheTooShortStop) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  const std::string notice = std::string("\n") + std::string(13, ' ') + "The spline bandwidth must be \xB3 2 years.\n" +
                             std::string(13, ' ') + "It will be set to 2.\n";
  SeriesSpliner one = seriesSpliner(console, 1);
  one.check(1, 100, 100);
  one.check(2, 5, 5);
  EXPECT_EQ(out.str(), notice + notice);
  out.str("");
  SeriesSpliner two = seriesSpliner(console, 2), gcv = seriesSpliner(console, 0);
  two.check(1, 100, 100);
  gcv.check(1, 3, 3);
  EXPECT_EQ(out.str(), "");
  const FatalStop stop = testing::stopOf([&] { gcv.check(7, 2, 2); });
  ASSERT_EQ(stop.lines.size(), 4u);
  EXPECT_EQ(stop.lines[0], "             The length of radius       7 := [       2 ] is less");
  EXPECT_EQ(stop.lines[1], "             than 3. This is too short to spline. Program Terminating...");
  EXPECT_EQ(stop.wait, FatalStop::Wait::None);
}

// Loading with variable 2 stores every series' spline times its scale,
// truncated toward zero, exactly as one cgcv1 call per series gives it (the
// fits run on several threads).
TEST(SplineDetrend, StoredTrendsEqualOneFitPerSeries) {
  auto path = testing::sharedDataPath("co021.rwl");
  if (path.empty()) GTEST_SKIP() << "public data sets not available";
  for (int jdt : {0, -67, 30}) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    RingWidthDataset raw, trend;
    loadDataset(path.string(), {}, AnalysisVariable::Raw, nullptr, raw);
    SeriesSpliner spliner = seriesSpliner(console, jdt);
    loadDataset(path.string(), {}, AnalysisVariable::SplineTrend, &spliner, trend);
    ASSERT_EQ(trend.seriesCount, raw.seriesCount);
    for (int i = 0; i < raw.seriesCount; ++i) {
      const SeriesRecord& s = raw.series[i];
      std::vector<float> y, ys(s.length), se(s.length);
      for (int k = 1; k <= s.length; ++k) y.push_back(static_cast<float>(raw.value(i, k)) / static_cast<float>(s.scale));
      int bw = bandwidthFromJdt(jdt, s.length);
      if (jdt != 0 && bw < 2) bw = 2;
      float var = -1.0f;
      cgcv1(kSeriesCapacity, y, ys, bw, var, se);
      for (int k = 1; k <= s.length; ++k) {
        ASSERT_EQ(trend.value(i, k), static_cast<int>(std::trunc(ys[k - 1] * static_cast<float>(s.scale))))
            << "jdt " << jdt << " series " << i + 1 << " value " << k;
      }
    }
  }
}

// A series with missing rings is fitted to its measured rings at their own
// places: the trend equals the penalised least-squares spline through them
// (the dense formulation, at the bandwidth's smoothing parameter), the
// missing rings get no trend value, and the rings after a gap keep their
// places. Catches a fit to -9.99 mm, and a fit that closes the gap up.
TEST(SplineDetrend, MissingRingsAreLeftOutOfTheFit) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values = {2.1f, 1.9f, nan, 1.6f, 1.7f, nan, nan, 1.2f, 1.25f, 1.1f, 0.9f, 1.0f};
  std::vector<float> trend(values.size(), 0.0f);
  seriesSpliner(console, 10).fit(values, trend);
  std::vector<double> x, f;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    x.push_back(static_cast<double>(k + 1));
    f.push_back(values[k]);
  }
  const dense::Fit reference = dense::fit(x, f, std::vector<double>(x.size(), 1.0), 1.0 / sb1bw2p(10.0f) / 2.0);
  std::size_t point = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    EXPECT_NEAR(trend[k], reference.g[point++], 1e-5) << "ring " << k + 1;
  }

  // Through the loader: the missing rings are stored as missing, the others
  // as the trend; fewer than three measured rings cannot be fitted.
  testing::ScratchDir dir;
  RingWidthDataset d;
  SeriesSpliner spliner = seriesSpliner(console, 0);
  loadDataset(dir.write("gaps.rwl", "t\nGAPS    1900   210   190  -999   160   170  -999  -999   120   125   110\n"
                                     "GAPS    1910    90   100   999\n")
                  .string(),
              {}, AnalysisVariable::SplineTrend, &spliner, d);
  ASSERT_EQ(d.seriesCount, 1);
  EXPECT_EQ(d.series[0].length, 12);
  EXPECT_EQ(d.value(0, 3), kMissingRing);
  EXPECT_EQ(d.value(0, 6), kMissingRing);
  EXPECT_TRUE(d.measured(0, 12));
  EXPECT_EQ(d.measurementCount, 9);
  const FatalStop stop = testing::stopOf([&] { spliner.check(4, 10, 2); });
  EXPECT_EQ(stop.lines[0], "             The length of radius       4 := [       2 ] is less");
}

// Variable 2 through the program: one notice per short series, the summary
// of the trend values; then a 2-value series ends the run. (The menu and the
// notices on the example data are the case tests/transcripts/variable_two.)
TEST(SplineDetrend, VariableTwoThroughTheProgram) {
  testing::ScratchDir dir;
  // On gp (lengths 92 to 418), jdt -1 gives a bandwidth below 2 exactly for
  // the series shorter than 150 values: one notice each.
  if (auto gp = testing::sharedDataPath("gp.rwl"); !gp.empty()) {
    std::filesystem::copy_file(gp, dir.path() / "gp.rwl");
    auto run = testing::runTamber(dir.path(), testing::lines({"gp.rwl", "f", "2", "-1", "5"}));
    EXPECT_EQ(run.status, 0) << run.err;
    RingWidthDataset raw;
    loadDataset(gp.string(), {}, AnalysisVariable::Raw, nullptr, raw);
    std::size_t shortSeries = 0;
    for (const SeriesRecord& r : raw.series) shortSeries += r.length < 150 ? 1 : 0;
    std::size_t notices = 0;
    for (std::size_t at = run.out.find("It will be set to 2."); at != std::string::npos;
         at = run.out.find("It will be set to 2.", at + 1)) {
      ++notices;
    }
    EXPECT_GT(shortSeries, 0u);
    EXPECT_EQ(notices, shortSeries);
    EXPECT_NE(dir.read("gp_Tamber").find(" Contains:       58 series\n Spanning the calander period 1570 -1990\n"),
              std::string::npos);
  }

  dir.write("short.rwl", "t\nA       1900     1     2     3   999\nB       1900     1     2   999\n");
  auto run = testing::runTamber(dir.path(), testing::lines({"short.rwl", "f", "2", "0", "5"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with(testing::lines(
      {"             The length of radius       2 := [       2 ] is less",
       "             than 3. This is too short to spline. Program Terminating...",
       "             This is a fatal error and indicates a dimension violation.",
       "             Contact your computer programmer for assisatance"})))
      << run.out;
}

}  // namespace
}  // namespace tamber
