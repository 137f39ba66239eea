// The series spline cgcv1: against a dense formulation of the same problem,
// the GCV search, the special series, and the fatal stops.
#include "splines/cgcv1.h"

#include <gtest/gtest.h>

#include "support/spline_failure.h"

#include <climits>
#include <optional>
#include <thread>
#include <cmath>
#include <string>
#include <vector>

#include "dense_spline.h"
#include "ground/fortran_format.h"
#include "splines/bandwidth.h"

namespace tamber {
namespace {

// A ring-width-like series: a slow trend, a cycle and deterministic noise.
std::vector<float> testSeries(int n) {
  std::vector<float> y(n);
  unsigned state = 12345u;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    const double noise = static_cast<double>((state >> 8) % 1000) / 1000.0 - 0.5;
    y[i] = static_cast<float>(2.0 * std::exp(-i / 40.0) + 0.3 * std::sin(i / 3.0) + 0.4 * noise + 0.5);
  }
  return y;
}

struct Cgcv1Result {
  std::vector<float> ys, se;
  int jdt;
  float var;
};

Cgcv1Result runCgcv1(const std::vector<float>& y, int jdt, float var = -1.0f, int nmax = kSeriesCapacity) {
  Cgcv1Result r{std::vector<float>(y.size()), std::vector<float>(y.size()), jdt, var};
  cgcv1(nmax, y, r.ys, r.jdt, r.var, r.se);
  return r;
}

// The dense fit of unit-spaced, unit-weighted data for roughness weight rho:
// the kernel minimises sum (f - g)^2 + (rho/2) int g''^2, with T = 2R built
// from the single-precision thirds.
dense::Fit denseFit(const std::vector<float>& y, double rho) {
  std::vector<double> x(y.size()), f(y.size()), w(y.size(), 1.0);
  for (std::size_t i = 0; i < y.size(); ++i) {
    x[i] = static_cast<double>(i + 1);
    f[i] = static_cast<double>(y[i]);
  }
  const double diagonal = kFourThirdsSingle / 2.0;
  const double offDiagonal = kThirdSingle / 2.0;
  return dense::fit(x, f, w, rho / 2.0, &diagonal, &offDiagonal);
}

std::vector<double> widen(const std::vector<float>& y) { return {y.begin(), y.end()}; }

// Fixed bandwidths, from the smallest series upwards: fitted values, error
// variance and standard errors agree with the dense solution to float rounding.
TEST(Cgcv1, FixedBandwidthMatchesDenseSolution) {
  struct Row {
    int n, jdt;
  };
  for (const Row row : {Row{3, 2}, Row{3, 50}, Row{4, 7}, Row{12, 5}, Row{25, 2}, Row{25, 30}, Row{40, 400}}) {
    const std::vector<float> y = testSeries(row.n);
    const Cgcv1Result r = runCgcv1(y, row.jdt);
    EXPECT_EQ(r.jdt, row.jdt) << "a positive jdt is left alone";
    const double rho = 1.0 / sb1bw2p(static_cast<float>(row.jdt));
    const dense::Fit d = denseFit(y, rho);
    const double df = row.n - d.traceA;
    const double ev = dense::wrss(widen(y), std::vector<double>(row.n, 1.0), d) / df;
    EXPECT_NEAR(r.var, ev, 1e-6 * ev) << "n " << row.n << " jdt " << row.jdt;
    for (int i = 0; i < row.n; ++i) {
      EXPECT_NEAR(r.ys[i], d.g[i], 3e-7 * std::fabs(d.g[i])) << "n " << row.n << " jdt " << row.jdt << " i " << i;
      const double se = std::sqrt(ev * d.influence[i][i]);
      EXPECT_NEAR(r.se[i], se, 1e-6 * se) << "n " << row.n << " jdt " << row.jdt << " i " << i;
    }
  }
}

// One solve's statistics against the dense trace and GCV, and the search's
// choice against the dense GCV curve around it.
TEST(Cgcv1, SearchFindsTheDenseGcvMinimum) {
  const std::vector<float> y = testSeries(30);
  const std::vector<double> f = widen(y);
  const std::vector<double> ones(f.size(), 1.0);
  SeriesSplineWork w(y);
  spint1(kSeriesCapacity, w);
  for (double rho : {0.01, 1.0, 37.0, 5000.0}) {
    const SolveResult s = spsolve1(w, rho, -1.0);
    const dense::Fit d = denseFit(y, rho);
    EXPECT_NEAR(s.df, 30.0 - d.traceA, 1e-10 * 30.0) << rho;
    EXPECT_NEAR(s.gcv, dense::gcv(f, ones, d), 1e-9 * s.gcv) << rho;
    EXPECT_EQ(s.criterion, s.gcv);
  }
  const std::optional<double> found =
      searchMinimumCriterion([&](double rho) { return spsolve1(w, rho, -1.0); });
  ASSERT_TRUE(found.has_value());
  const double best = dense::gcv(f, ones, denseFit(y, *found));
  for (double factor : {0.9, 0.99, 1.01, 1.1}) {
    EXPECT_LE(best, dense::gcv(f, ones, denseFit(y, *found * factor)) + 1e-12) << factor;
  }
  // cgcv1 with the search ends with a fit at that rho, and reports its bandwidth.
  const Cgcv1Result r = runCgcv1(y, -1);
  const dense::Fit d = denseFit(y, *found);
  for (int i = 0; i < 30; ++i) EXPECT_NEAR(r.ys[i], d.g[i], 3e-7 * std::fabs(d.g[i])) << i;
  const SolveResult atBest = spsolve1(w, *found, -1.0);
  EXPECT_EQ(r.jdt, nint(sb1p2bw((1.0 - atBest.p) / atBest.p)));
  EXPECT_GE(r.jdt, 2);
  EXPECT_EQ(r.var, static_cast<float>(atBest.ev));
}

// With jdt = 0 the search runs, but jdt is not replaced.
TEST(Cgcv1, JdtZeroSearchesAndStaysZero) {
  const std::vector<float> y = testSeries(30);
  const Cgcv1Result zero = runCgcv1(y, 0);
  const Cgcv1Result minusOne = runCgcv1(y, -1);
  EXPECT_EQ(zero.jdt, 0);
  EXPECT_EQ(zero.ys, minusOne.ys);
  EXPECT_EQ(zero.var, minusOne.var);
}

// Zero second differences: the criterion is 0 at every rho, the search halves
// rho until p underflows to 0, the fit is the data, var and se are 0, and a
// negative jdt comes back as 2.
TEST(Cgcv1, ConstantSeriesAndStraightLineAreReproduced) {
  std::vector<float> constant(15, 1.25f);
  std::vector<float> line(15);
  for (int i = 0; i < 15; ++i) line[i] = static_cast<float>(i + 1);
  for (const std::vector<float>& y : {constant, line}) {
    SeriesSplineWork w(y);
    spint1(kSeriesCapacity, w);
    for (double rho : {0.0, 1.0e-20, 0.5, 1.0, 1.0e6, 1.0e30}) {
      EXPECT_EQ(spsolve1(w, rho, -1.0).criterion, 0.0) << rho;
    }
    const Cgcv1Result r = runCgcv1(y, -1);
    EXPECT_EQ(r.ys, y);
    EXPECT_EQ(r.var, 0.0f);
    EXPECT_EQ(r.se, std::vector<float>(15, 0.0f));
    EXPECT_EQ(r.jdt, 2);
  }
}

// A bandwidth far longer than the series gives nearly the least-squares line;
// a bandwidth of 2 follows the data closely.
TEST(Cgcv1, BandwidthSpansDataToStraightLine) {
  const std::vector<float> y = testSeries(100);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 100; ++i) {
    sx += i;
    sy += y[i];
    sxx += double(i) * i;
    sxy += double(i) * y[i];
  }
  const double slope = (100 * sxy - sx * sy) / (100 * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / 100;
  double fromLine = 0, fromData = 0, lineFromData = 0, lineRss = 0;
  const Cgcv1Result stiff = runCgcv1(y, 100000);
  const Cgcv1Result loose = runCgcv1(y, 2);
  for (int i = 0; i < 100; ++i) {
    const double line = intercept + slope * i;
    fromLine = std::max(fromLine, std::fabs(stiff.ys[i] - line));
    lineFromData = std::max(lineFromData, std::fabs(y[i] - line));
    fromData += (loose.ys[i] - double(y[i])) * (loose.ys[i] - double(y[i]));
    lineRss += (y[i] - line) * (y[i] - line);
  }
  EXPECT_LT(fromLine, 1e-3 * lineFromData);
  EXPECT_LT(fromData, 0.05 * lineRss) << "residual sums of squares";
  // A bandwidth so long that its smoothing parameter underflows is the line itself.
  const Cgcv1Result line = runCgcv1(y, INT_MAX);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(line.ys[i], intercept + slope * i, 1e-5) << i;
}

// A known error variance makes the search minimise the mse estimate instead.
TEST(Cgcv1, KnownVarianceUsesMseCriterion) {
  const std::vector<float> y = testSeries(40);
  SeriesSplineWork w(y);
  spint1(kSeriesCapacity, w);
  const SolveResult s = spsolve1(w, 3.0, 0.02);
  EXPECT_EQ(s.criterion, s.mse);
  EXPECT_DOUBLE_EQ(s.mse, std::max(s.msr - 2.0 * 0.02 * s.df / 40.0 + 0.02, 0.0));
  const Cgcv1Result r = runCgcv1(y, -1, 0.02f);
  EXPECT_GE(r.jdt, 2);
  EXPECT_GT(r.var, 0.0f) << "var comes back as the estimate";
}

using testing::expectFailure;
using testing::failureOf;

// cgcv1's checks in their order (n < 3 before the capacity, the capacity
// given before the capacity required), with the numbers they looked at.
TEST(Cgcv1, RefusalsInOrder) {
  using Kind = SplineFailureKind;
  struct Row {
    int n, nmax;
    SplineFailure expected;
  };
  const Row rows[] = {
      {2, kSeriesCapacity, {.kind = Kind::SeriesTooFewValues, .count = 2}},
      {2, 2000, {.kind = Kind::SeriesTooFewValues, .count = 2}},
      {0, kSeriesCapacity, {.kind = Kind::SeriesTooFewValues, .count = 0}},
      {kSeriesCapacity + 1, kSeriesCapacity,
       {.kind = Kind::SeriesOverCapacity, .count = kSeriesCapacity + 1, .capacity = kSeriesCapacity}},
      {2101, 2000, {.kind = Kind::SeriesOverCapacity, .count = 2101, .capacity = 2000}},
      {10, 2000, {.kind = Kind::SeriesWrongCapacity, .capacity = 2000}},
      {2100, 2200, {.kind = Kind::SeriesWrongCapacity, .capacity = 2200}},
      {2100, 2100, {.kind = Kind::SeriesWrongCapacity, .capacity = 2100}},  // the capacity of old
  };
  for (const Row& row : rows) {
    const std::vector<float> y(static_cast<std::size_t>(row.n), 1.0f);
    expectFailure(failureOf([&] { runCgcv1(y, -1, -1.0f, row.nmax); }), row.expected,
                  std::to_string(row.n) + " " + std::to_string(row.nmax));
  }
  // A bandwidth of 1 is refused by the conversion.
  expectFailure(failureOf([&] { runCgcv1(testSeries(10), 1); }), {.kind = Kind::BandwidthBelowTwo, .value = 1.0});
}

// The set-up's own checks, which cgcv1's checks make unreachable from it.
TEST(Cgcv1, SetUpRefusesOnItsOwn) {
  SeriesSplineWork small(std::vector<float>(2, 1.0f));
  expectFailure(failureOf([&] { spint1(kSeriesCapacity, small); }),
                {.kind = SplineFailureKind::SetUpTooFewValues, .count = 2});
  SeriesSplineWork large(std::vector<float>(11, 1.0f));
  expectFailure(failureOf([&] { spint1(10, large); }),
                {.kind = SplineFailureKind::SetUpOverCapacity, .count = 11, .capacity = 10});
}

// The search on a synthetic criterion: a smooth minimum is found to 1e-6, a
// flat criterion runs the downward bracket to its end, and ties in the golden
// section keep the lower part (a flat-bottomed criterion ends at its lower edge).
TEST(Cgcv1, SearchOnSyntheticCriteria) {
  auto withCriterion = [](auto criterion) {
    return [criterion](double rho) {
      SolveResult s;
      rationalWeights(rho, s.p, s.q);
      s.criterion = criterion(rho);
      return s;
    };
  };
  std::optional<double> rho = searchMinimumCriterion(withCriterion([](double r) {
    return std::pow(std::log(r / 37.0), 2.0);
  }));
  ASSERT_TRUE(rho.has_value());
  EXPECT_NEAR(*rho, 37.0, 37.0 * 2e-6);

  EXPECT_FALSE(searchMinimumCriterion(withCriterion([](double) { return 0.0; })).has_value());
  EXPECT_FALSE(searchMinimumCriterion(withCriterion([](double r) { return -r; })).has_value())
      << "a criterion falling for ever runs the upward bracket to q = 0";

  rho = searchMinimumCriterion(withCriterion([](double r) { return std::max(0.0, std::fabs(r - 10.0) - 3.0); }));
  ASSERT_TRUE(rho.has_value());
  EXPECT_NEAR(*rho, 7.0, 7.0 * 1e-5);
}

// Two fits of different series interleaved on two threads give the results of
// the same fits run alone: no state is shared between calls.
TEST(Cgcv1, RepeatedAndInterleavedCallsAgree) {
  const std::vector<float> a = testSeries(200);
  std::vector<float> b = testSeries(150);
  for (float& v : b) v = 3.0f - v;
  const Cgcv1Result aloneA = runCgcv1(a, -1);
  const Cgcv1Result aloneB = runCgcv1(b, 15);
  Cgcv1Result threadA, threadB;
  std::thread first([&] { for (int k = 0; k < 20; ++k) threadA = runCgcv1(a, -1); });
  std::thread second([&] { for (int k = 0; k < 20; ++k) threadB = runCgcv1(b, 15); });
  first.join();
  second.join();
  EXPECT_EQ(threadA.ys, aloneA.ys);
  EXPECT_EQ(threadA.jdt, aloneA.jdt);
  EXPECT_EQ(threadB.se, aloneB.se);
}

}  // namespace
}  // namespace tamber
namespace tamber {
namespace {
// Noise without a trend: the criterion falls all the way to the straight
// line, the upward bracket runs until q = 0, and jdt comes back as the
// smallest int (no finite bandwidth); the fit is the least-squares line.
TEST(Cgcv1, TrendlessNoiseGivesStraightLine) {
  const std::vector<float> y = {0.765f, 0.457f, 0.303f, 0.814f, 0.625f, 0.725f, 0.072f, 0.895f, 0.022f, 0.67f};
  const Cgcv1Result r = runCgcv1(y, -1);
  EXPECT_EQ(r.jdt, INT_MIN);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 10; ++i) {
    sx += i;
    sy += y[i];
    sxx += double(i) * i;
    sxy += double(i) * y[i];
  }
  const double slope = (10 * sxy - sx * sy) / (10 * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / 10;
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(r.ys[i], intercept + slope * i, 1e-6) << i;
}
}  // namespace
}  // namespace tamber
