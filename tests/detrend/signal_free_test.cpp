// Signal-free regional curve standardisation: its first iteration is plain
// RCS, the chronology and the signal-free widths of one iteration by hand
// (years with one ring, missing rings, rings without curve), the iteration on
// the original rings, the stopping rule, its lines, convergence on a real
// data set, and the iteration's purpose: a common signal that one RCS pass
// partly divides away comes back.
#include "detrend/signal_free.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dataset/dataset_builder.h"
#include "dataset/loader.h"
#include "dataset/pith_offsets.h"
#include "support/oracles.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

struct Series {
  int firstYear;
  int pithOffset;
  std::vector<std::int32_t> units;  // hundredths of a millimetre
};

RingWidthDataset datasetOf(const std::vector<Series>& all) {
  RingWidthDataset d;
  for (const Series& s : all) addSeries(d, "S       ", s.firstYear, s.pithOffset, 100, s.units);
  finishDataset(d);
  return d;
}

RegionalCurve flatCurve(const RingWidthDataset& d, float value) {
  RegionalCurve rc = meanByAge(d);
  rc.curve.assign(rc.mean.size(), value);
  return rc;
}

// A: 2000-2002, ages 1-3, widths 2, 1, 1; B: 2001-2003, ages 1-3, widths 4,
// missing, 2. Against a flat curve of 1 the indices are the widths.
RingWidthDataset handSet() {
  return datasetOf({{2000, 0, {200, 100, 100}}, {2001, 0, {400, kMissingRing, 200}}});
}

// The chronology of an index array (one per store position, NaN for a ring
// without index), written here plainly: the mean of the indices by year.
IndexChronology meanByYear(const RingWidthDataset& d, const std::vector<double>& index) {
  IndexChronology chron;
  chron.firstYear = d.minYear;
  chron.value.assign(static_cast<std::size_t>(d.maxYear - d.minYear + 1), 0.0);
  chron.depth.assign(chron.value.size(), 0);
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    for (int k = 1; k <= s.length; ++k) {
      const double x = index[static_cast<std::size_t>(s.firstValue - 1 + k - 1)];
      if (std::isnan(x)) continue;
      const std::size_t t = static_cast<std::size_t>(s.firstYear + k - 1 - chron.firstYear);
      chron.value[t] += x;
      ++chron.depth[t];
    }
  }
  for (std::size_t t = 0; t < chron.value.size(); ++t) {
    if (chron.depth[t] > 0) chron.value[t] /= chron.depth[t];
  }
  return chron;
}

// The chronology counts measured rings only; a ring in a year of depth one
// (2000 and 2003, and 2002, where B's ring is missing) keeps its width, the
// others are divided by their year's chronology value, and the mean by age
// leaves the missing ring out.
TEST(SignalFreeRcs, OneIterationByHand) {
  const RingWidthDataset d = handSet();
  const RegionalCurve first = flatCurve(d, 1.0f);
  const RingIndices indices = indicesAgainst(d, first);
  const IndexChronology chron = meanByYear(d, indices.index);
  EXPECT_EQ(chron.firstYear, 2000);
  EXPECT_EQ(chron.value, (std::vector<double>{2.0, 2.5, 1.0, 2.0}));
  EXPECT_EQ(chron.depth, (std::vector<int>{1, 2, 1, 1}));

  const RegionalCurve sf = signalFreeMeanByAge(d, chron.value, chron.depth, chron.firstYear, first);
  EXPECT_EQ(sf.minAge, 1);
  ASSERT_EQ(sf.mean.size(), 3u);
  EXPECT_FLOAT_EQ(sf.mean[0], 1.8f);  // (2 + 4 / 2.5) / 2
  EXPECT_FLOAT_EQ(sf.mean[1], 0.4f);  // 1 / 2.5; B's missing ring counts nowhere
  EXPECT_FLOAT_EQ(sf.mean[2], 1.5f);  // (1 + 2) / 2, both alone in their years
}

// A ring where the curve is zero or below has no index: it stays out of the
// chronology (2002 and 2003 have no index here), keeps its width, and is
// stored as 0 and reported, as standardise does.
TEST(SignalFreeRcs, RingsWithoutCurveCountNowhere) {
  RingWidthDataset d = handSet();
  RegionalCurve first = flatCurve(d, 1.0f);
  first.curve[2] = 0.0f;  // age 3
  const RingIndices indices = indicesAgainst(d, first);
  EXPECT_EQ(indices.report.ringsWithoutCurve, 2);
  const IndexChronology chron = meanByYear(d, indices.index);
  EXPECT_EQ(chron.depth, (std::vector<int>{1, 2, 0, 0}));
  const RegionalCurve sf = signalFreeMeanByAge(d, chron.value, chron.depth, chron.firstYear, first);
  EXPECT_FLOAT_EQ(sf.mean[2], 1.5f);
  // Scaled to a mean of one over the years with an index only.
  IndexChronology scaled = chron;
  scaleToMeanOne(scaled);
  EXPECT_DOUBLE_EQ(scaled.value[0], 2.0 / 2.25);
  EXPECT_DOUBLE_EQ(scaled.value[1], 2.5 / 2.25);

  storeIndices(d, indices);
  EXPECT_EQ(d.value(0, 3), 0);
  EXPECT_EQ(d.value(1, 3), 0);
  EXPECT_EQ(d.value(1, 2), kMissingRing);
  EXPECT_EQ(d.value(0, 1), 200);
  EXPECT_FLOAT_EQ(d.yMin, 1.0f);
  EXPECT_FLOAT_EQ(d.yMax, 4.0f);
}

// The common signal s(t) of the synthetic set: two low-frequency cycles (200
// and 90 years) over its 300 years (1701-2000), multiplying every ring.
double commonSignal(int year) {
  const double t = year - 1701;
  return std::exp(0.3 * std::sin(2.0 * std::numbers::pi * t / 200.0) +
                  0.2 * std::sin(2.0 * std::numbers::pi * t / 90.0 + 1.0));
}

// Uniform in (0, 1) and standard normal numbers from the 32-bit Mersenne
// twister, whose sequence the standard fixes (its distributions it does not).
struct Random {
  std::mt19937 engine{20080301u};
  double uniform() { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; }
  double normal() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * std::numbers::pi * uniform()); }
};

// 200 living trees sampled in 1991-2000, their first rings staggered over
// 1701-1900, pith offsets 0-9: width = age trend (negative exponential) x
// s(year) x tree vigour x ring noise (both lognormal), in hundredths of a
// millimetre. The old ages are all in the last century and the young ones
// mostly in the first two, so one RCS pass builds part of s into its curve
// (Melvin & Briffa's trend in signal).
RingWidthDataset syntheticSet() {
  Random random;
  std::vector<Series> all;
  for (int i = 0; i < 200; ++i) {
    const int firstYear = 1701 + static_cast<int>(random.uniform() * 200.0);
    const int length = 2000 - firstYear + 1 - static_cast<int>(random.uniform() * 10.0);
    const int offset = static_cast<int>(random.uniform() * 10.0);
    const double vigour = std::exp(0.15 * random.normal());
    Series s{firstYear, offset, {}};
    for (int k = 1; k <= length; ++k) {
      const int age = offset + k;
      const double width = (0.4 + 3.0 * std::exp(-age / 35.0)) * commonSignal(firstYear + k - 1) * vigour *
                           std::exp(0.25 * random.normal());
      s.units.push_back(std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width * 100.0))));
    }
    all.push_back(std::move(s));
  }
  return datasetOf(all);
}

// A centred running mean over `window` years (shorter at the ends).
std::vector<double> smoothed(const std::vector<double>& x, int window) {
  std::vector<double> out(x.size());
  const int half = window / 2;
  for (int t = 0; t < static_cast<int>(x.size()); ++t) {
    double sum = 0.0;
    int n = 0;
    for (int u = std::max(0, t - half); u <= std::min(static_cast<int>(x.size()) - 1, t + half); ++u, ++n) sum += x[u];
    out[t] = sum / n;
  }
  return out;
}

// How well the chronology of `indices` (each year scaled by its mean) follows
// the true signal after a 31-year running mean of both, over the years with
// at least 10 rings: correlation and RMS error.
struct Recovery {
  double r = 0.0;
  double rmsError = 0.0;
};
Recovery recovery(const RingWidthDataset& d, const std::vector<double>& indices) {
  const IndexChronology chron = meanByYear(d, indices);
  std::vector<double> chronology, truth;
  for (std::size_t t = 0; t < chron.value.size(); ++t) {
    if (chron.depth[t] < 10) continue;
    chronology.push_back(chron.value[t]);
    truth.push_back(commonSignal(chron.firstYear + static_cast<int>(t)));
  }
  const std::vector<double> a = smoothed(chronology, 31), b = smoothed(truth, 31);
  double ma = 0, mb = 0;
  for (std::size_t t = 0; t < a.size(); ++t) ma += a[t] / a.size(), mb += b[t] / b.size();
  double sum = 0;
  for (std::size_t t = 0; t < a.size(); ++t) sum += std::pow(a[t] / ma - b[t] / mb, 2);
  return {testing::pearson(a, b), std::sqrt(sum / a.size())};
}

RegionalCurve firstCurve(const RingWidthDataset& d, int bandwidth) {
  RegionalCurve rc = meanByAge(d);
  rc.curve = fitCurveToMean(rc.mean, bandwidth).curve;
  return rc;
}

// One iteration is RCS: the same stored values and range as standardise.
// Each further iteration divides the ORIGINAL rings by the curve of the
// signal-free widths of the iteration before (not the signal-free widths,
// and not the indices).
TEST(SignalFreeRcs, IterationsOnTheOriginalRings) {
  const RingWidthDataset raw = syntheticSet();
  const RegionalCurve first = firstCurve(raw, 30);

  const SignalFreeResult one = signalFreeRcs(raw, first, 30, 1);
  EXPECT_EQ(one.iterations, 1);
  EXPECT_TRUE(one.largestChange.empty());
  EXPECT_FALSE(one.converged);
  RingWidthDataset viaRcs = raw, viaSignalFree = raw;
  standardise(viaRcs, first);
  storeIndices(viaSignalFree, one.indices);
  EXPECT_EQ(viaSignalFree.values, viaRcs.values);
  EXPECT_EQ(viaSignalFree.yMin, viaRcs.yMin);
  EXPECT_EQ(viaSignalFree.yMax, viaRcs.yMax);

  const SignalFreeResult two = signalFreeRcs(raw, first, 30, 2, 0.0);
  IndexChronology chron = meanByYear(raw, one.indices.index);
  scaleToMeanOne(chron);
  RegionalCurve expected = signalFreeMeanByAge(raw, chron.value, chron.depth, chron.firstYear, first);
  expected.curve = fitCurveToMean(expected.mean, 30).curve;
  EXPECT_EQ(two.curve.mean, expected.mean);
  EXPECT_EQ(two.curve.curve, expected.curve);
  const RingIndices indices = indicesAgainst(raw, expected);
  ASSERT_EQ(two.indices.index.size(), indices.index.size());
  double largest = 0.0;
  for (std::size_t p = 0; p < indices.index.size(); ++p) {
    EXPECT_EQ(two.indices.index[p], indices.index[p]) << p;
    largest = std::max(largest, std::abs(indices.index[p] - one.indices.index[p]));
  }
  ASSERT_EQ(two.largestChange.size(), 1u);
  EXPECT_EQ(two.largestChange[0], largest);
  EXPECT_FALSE(two.converged);  // tolerance 0: no change is below it
}

// The iteration's purpose: on the synthetic set, the chronology of the
// signal-free indices follows the known common signal's low frequencies
// clearly better than that of one RCS pass.
TEST(SignalFreeRcs, RecoversTheCommonSignalBetterThanOneRcsPass) {
  const RingWidthDataset raw = syntheticSet();
  const RegionalCurve first = firstCurve(raw, 30);
  const SignalFreeResult result = signalFreeRcs(raw, first, 30);
  EXPECT_TRUE(result.converged);
  const Recovery rcs = recovery(raw, indicesAgainst(raw, first).index);
  const Recovery signalFree = recovery(raw, result.indices.index);
  // About r 0.966 and RMS error 0.052 for one pass, 0.996 and 0.017 after
  // ten iterations.
  EXPECT_GT(signalFree.r, rcs.r + 0.02);
  EXPECT_LT(signalFree.rmsError, 0.5 * rcs.rmsError);
}

// The Gus Pearson pines with their pith offsets, the curve of variable 3's
// case (64 years): the iteration stops when the largest change falls below
// 0.002, well within 25 iterations; every change before was 0.002 or more.
TEST(SignalFreeRcs, ConvergesOnGp) {
  const auto rwl = testing::sharedDataPath("gp.rwl");
  if (rwl.empty()) GTEST_SKIP() << "public data sets not available";
  TextLines pith(testing::sharedDataPath("gp.pith").string());
  std::string title;
  pith.next(title);
  RingWidthDataset raw;
  loadDataset(rwl.string(), readOffsets(pith, singleColumnOffsetFormat()), AnalysisVariable::Raw, nullptr, raw);
  const SignalFreeResult result = signalFreeRcs(raw, firstCurve(raw, 64), 64);
  ASSERT_TRUE(result.converged);
  EXPECT_LT(result.iterations, kSignalFreeMaxIterations);
  ASSERT_EQ(result.largestChange.size(), static_cast<std::size_t>(result.iterations - 1));
  EXPECT_LT(result.largestChange.back(), kSignalFreeTolerance);
  for (std::size_t n = 0; n + 1 < result.largestChange.size(); ++n) {
    EXPECT_GE(result.largestChange[n], kSignalFreeTolerance) << "iteration " << n + 2;
  }
}

// The last curve is written only when the first was asked for, and the
// console says which file holds which curve only when both were written; a
// last curve that cannot be written is named and the run goes on.
TEST(SignalFreeRcs, LastCurveFileBesideTheFirst) {
  struct Case {
    const char* save;
    bool folderInTheWay;  // TamberSFRCS_out is a folder
    bool rcsFile, sfFile, bothNamed;
  };
  for (const Case& c : {Case{"f", false, false, false, false}, Case{"t", false, true, true, true},
                        Case{"t", true, true, false, false}}) {
    SCOPED_TRACE(std::string(c.save) + (c.folderInTheWay ? ", folder in the way" : ""));
    testing::ScratchDir dir;
    if (!testing::copyGp(dir)) GTEST_SKIP() << "public data sets not available";
    if (c.folderInTheWay) std::filesystem::create_directory(dir.path() / "TamberSFRCS_out");
    const testing::RunResult run =
        testing::runTamber(dir.path(), std::string("gp.rwl\nt\ngp.pith\n1\n4\n0\n-1\nf\n") + c.save + "\n-1\n5\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Signal-free RCS converged after"), std::string::npos);
    EXPECT_NE(run.out.find("Normal termination of program"), std::string::npos);
    EXPECT_EQ(dir.exists("TamberRCS_out"), c.rcsFile);
    EXPECT_EQ(std::filesystem::is_regular_file(dir.path() / "TamberSFRCS_out"), c.sfFile);
    EXPECT_EQ(run.out.find("TamberSFRCS_out holds the last") != std::string::npos, c.bothNamed);
    if (c.folderInTheWay) {
      EXPECT_NE(run.out.find("the signal-free RCS mean and curve are not saved."), std::string::npos) << run.out;
    }
  }
}

TEST(SignalFreeRcs, Lines) {
  SignalFreeResult converged;
  converged.largestChange = {0.0312345, 0.0015};
  converged.iterations = 3;
  converged.converged = true;
  EXPECT_EQ(signalFreeLines(converged),
            (std::vector<std::string>{"Signal-free RCS iteration  1: the RCS indices of the ring widths",
                                      "Signal-free RCS iteration  2: largest index change 0.03123",
                                      "Signal-free RCS iteration  3: largest index change 0.00150",
                                      "Signal-free RCS converged after 3 iterations."}));
  SignalFreeResult not_converged;
  not_converged.largestChange.assign(24, 0.01);
  not_converged.largestChange.back() = 0.0041;
  not_converged.iterations = 25;
  const std::vector<std::string> lines = signalFreeLines(not_converged);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[24], "Signal-free RCS iteration 25: largest index change 0.00410");
  EXPECT_EQ(lines[25],
            "Signal-free RCS did not converge in 25 iterations (largest change 0.00410); the last indices are kept.");
}

}  // namespace
}  // namespace tamber
