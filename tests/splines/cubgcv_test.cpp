// The general GCV spline: against a dense formulation with irregular spacing
// and weights, the weight scaling, interpolation, error codes and refusals.
#include "splines/cubgcv.h"

#include <gtest/gtest.h>

#include "support/spline_failure.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dense_spline.h"
#include "splines/bandwidth.h"

namespace tamber {
namespace {

// Irregular abscissae, a curved signal with deterministic noise, and
// relative standard deviations like those of merged dot counts.
struct Data {
  std::vector<double> x, f, df;
};

Data testData(int n) {
  Data d;
  unsigned state = 777u;
  double x = 1850.0;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    const double noise = static_cast<double>((state >> 8) % 1000) / 1000.0 - 0.5;
    x += 1.0 + static_cast<double>(i % 3);  // gaps of 1, 2 and 3 years
    d.x.push_back(x);
    d.f.push_back(1.0 + 0.5 * std::sin((x - 1850.0) / 9.0) + 0.3 * noise);
    d.df.push_back(1.0 / static_cast<double>(1 + (state >> 4) % 7));
  }
  return d;
}

// The kernel's problem in dense form: scaled deviations dfs = df / avdf,
// weights 1/dfs^2, and lambda = rho / 2.
struct DenseProblem {
  double avdf = 0.0;
  std::vector<double> scaledWeight, weight;
};

DenseProblem denseProblem(const Data& d) {
  DenseProblem p;
  double sum = 0.0;
  for (double v : d.df) sum += v * v;
  p.avdf = std::sqrt(sum / d.df.size());
  for (double v : d.df) {
    p.weight.push_back(1.0 / (v * v));
    p.scaledWeight.push_back(p.avdf * p.avdf / (v * v));
  }
  return p;
}

void expectMatchesDense(const Data& d, const SplineFit& fit, double rho, const char* what) {
  SCOPED_TRACE(what);
  const std::size_t n = d.x.size();
  const DenseProblem problem = denseProblem(d);
  const dense::Fit dense = dense::fit(d.x, d.f, problem.scaledWeight, rho / 2.0);
  const double df = static_cast<double>(n) - dense.traceA;
  const double wrss = dense::wrss(d.f, problem.weight, dense);
  const double nd = static_cast<double>(n);
  constexpr double kTol = 1e-9;  // dense elimination against band recursion, condition of these small systems
  EXPECT_NEAR(fit.wk[kWkDf], df, kTol * nd);
  EXPECT_NEAR(fit.wk[kWkGcv], nd * wrss / (df * df), kTol * fit.wk[kWkGcv]);
  EXPECT_NEAR(fit.wk[kWkMsr], wrss / nd, kTol * fit.wk[kWkMsr]);
  EXPECT_NEAR(fit.wk[kWkEv], wrss / df, kTol * fit.wk[kWkEv]);
  EXPECT_NEAR(fit.wk[kWkMse], wrss / df - wrss / nd, kTol * fit.wk[kWkEv]);
  EXPECT_NEAR(fit.wk[kWkMsw], problem.avdf * problem.avdf, 1e-15);
  EXPECT_NEAR(fit.var, wrss / df, kTol * fit.var);
  ASSERT_EQ(fit.y.size(), n);
  ASSERT_EQ(fit.c.size(), n - 1);
  ASSERT_EQ(fit.se.size(), n);
  // Standard errors: sqrt(EV a_ii) dfs(i), EV in scaled units.
  const double scaledEv = wrss / df * problem.avdf * problem.avdf;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(fit.y[i], dense.g[i], kTol) << i;
    const double se = std::sqrt(scaledEv * dense.influence[i][i]) * d.df[i] / problem.avdf;
    EXPECT_NEAR(fit.se[i], se, kTol * se) << i;
  }
  // The interval cubics: the natural spline through the fitted values, checked
  // at the middle and near the ends of every interval.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double h = d.x[i + 1] - d.x[i];
    for (double fraction : {0.1, 0.5, 0.9, 1.0}) {
      const double t = fraction * h;
      const auto& c = fit.c[i];
      const double s = fit.y[i] + t * (c[0] + t * (c[1] + t * c[2]));
      EXPECT_NEAR(s, dense::evaluate(d.x, dense, i, d.x[i] + t), kTol) << i << " " << fraction;
    }
    EXPECT_NEAR(2.0 * fit.c[i][1], dense.gamma[i], 1e-8) << "second derivative at knot " << i;
  }
}

// A fixed smoothing parameter, from three points upwards.
TEST(Cubgcv, CugcvMatchesDenseSolution) {
  for (int n : {3, 4, 9, 30}) {
    for (float bw : {2.0f, 8.0f, 60.0f}) {
      const Data d = testData(n);
      const double pb = sb1bw2p(bw);
      const SplineFit fit = cugcv(pb, d.x, d.f, d.df, 1500000);
      EXPECT_NEAR(fit.wk[kWkP], (1.0 / pb) / (1.0 + 1.0 / pb), 1e-15);
      expectMatchesDense(d, fit, 1.0 / pb, ("n " + std::to_string(n) + " bw " + std::to_string(bw)).c_str());
    }
  }
}

// The minimum-GCV fit is the dense fit at its rho, and that rho minimises the
// dense GCV score.
TEST(Cubgcv, CubgcvFindsTheDenseGcvMinimum) {
  const Data d = testData(40);
  const std::vector<double> callerDf = d.df;
  const SplineFit fit = cubgcv(d.x, d.f, d.df, 39, -1.0, 1);
  EXPECT_EQ(d.df, callerDf) << "the caller's deviations are untouched";
  const double p = fit.wk[kWkP];
  ASSERT_GT(p, 0.0);
  ASSERT_LT(p, 1.0);
  const double rho = p / (1.0 - p);
  expectMatchesDense(d, fit, rho, "minimum GCV");
  const DenseProblem problem = denseProblem(d);
  const double best = dense::gcv(d.f, problem.weight, dense::fit(d.x, d.f, problem.scaledWeight, rho / 2.0));
  for (double factor : {0.9, 0.99, 1.01, 1.1}) {
    const double other =
        dense::gcv(d.f, problem.weight, dense::fit(d.x, d.f, problem.scaledWeight, rho * factor / 2.0));
    EXPECT_LE(best, other * (1.0 + 1e-12)) << factor;
  }
}

// var = 0: the interpolating spline, without a search; var stays 0.
TEST(Cubgcv, ZeroVarianceInterpolates) {
  const Data d = testData(12);
  const SplineFit fit = cubgcv(d.x, d.f, d.df, 1500000, 0.0, 1);
  EXPECT_EQ(fit.y, d.f);
  EXPECT_EQ(fit.wk[kWkP], 0.0);
  EXPECT_EQ(fit.var, 0.0);
  EXPECT_EQ(fit.se, std::vector<double>(12, 0.0));
  const DenseProblem problem = denseProblem(d);
  const dense::Fit dense = dense::fit(d.x, d.f, problem.scaledWeight, 0.0);
  for (std::size_t i = 0; i + 1 < 12; ++i) {
    const double mid = d.x[i] + (d.x[i + 1] - d.x[i]) / 2;
    const double h = mid - d.x[i];
    const auto& c = fit.c[i];
    EXPECT_NEAR(fit.y[i] + h * (c[0] + h * (c[1] + h * c[2])), dense::evaluate(d.x, dense, i, mid), 1e-12);
  }
}

// A known variance: minimum of the mse estimate; var is returned unchanged.
TEST(Cubgcv, KnownVarianceKeepsVar) {
  const Data d = testData(25);
  const SplineFit fit = cubgcv(d.x, d.f, d.df, 1500000, 0.01, 1);
  EXPECT_EQ(fit.var, 0.01);
  const double n = 25.0;
  EXPECT_NEAR(fit.wk[kWkMse], std::max(fit.wk[kWkMsr] - 2.0 * 0.01 * fit.wk[kWkDf] / n + 0.01, 0.0), 1e-12);
}

// Equal deviations k give the fit of deviations 1 (the weights only scale the
// statistics): same values, coefficients and standard errors, gcv, msr, mse
// and EV divided by k^2, msw = k^2. k = 3 keeps avdf exact.
TEST(Cubgcv, ConstantDeviationsOnlyScaleTheStatistics) {
  Data ones = testData(20);
  ones.df.assign(20, 1.0);
  Data threes = ones;
  threes.df.assign(20, 3.0);
  for (bool search : {true, false}) {
    const SplineFit a = search ? cubgcv(ones.x, ones.f, ones.df, 1500000, -1.0, 1)
                               : cugcv(0.05, ones.x, ones.f, ones.df, 1500000);
    const SplineFit b = search ? cubgcv(threes.x, threes.f, threes.df, 1500000, -1.0, 1)
                               : cugcv(0.05, threes.x, threes.f, threes.df, 1500000);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.se, b.se);
    EXPECT_EQ(a.wk[kWkP], b.wk[kWkP]);
    EXPECT_EQ(a.wk[kWkDf], b.wk[kWkDf]);
    for (int k : {kWkGcv, kWkMsr, kWkMse, kWkEv}) EXPECT_DOUBLE_EQ(b.wk[k], a.wk[k] / 9.0) << k;
    EXPECT_EQ(a.wk[kWkMsw], 1.0);
    EXPECT_EQ(b.wk[kWkMsw], 9.0);
    EXPECT_DOUBLE_EQ(b.var, a.var / 9.0);
  }
}

// job = 0: no standard errors.
TEST(Cubgcv, JobZeroLeavesStandardErrorsOut) {
  const Data d = testData(10);
  const SplineFit with = cubgcv(d.x, d.f, d.df, 1500000, -1.0, 1);
  const SplineFit without = cubgcv(d.x, d.f, d.df, 1500000, -1.0, 0);
  EXPECT_TRUE(without.se.empty());
  EXPECT_EQ(with.y, without.y);
  EXPECT_EQ(with.wk, without.wk);
}

// A large pb (bandwidth 2) follows the data closely; a tiny one approaches
// the weighted least-squares line with df near n - 2; pb = 0 is that line.
TEST(Cubgcv, SmoothingParameterSpansDataToWeightedLine) {
  const Data d = testData(30);
  double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 30; ++i) {
    const double w = 1.0 / (d.df[i] * d.df[i]);
    const double x = d.x[i] - d.x[0];
    sw += w;
    sx += w * x;
    sy += w * d.f[i];
    sxx += w * x * x;
    sxy += w * x * d.f[i];
  }
  const double slope = (sw * sxy - sx * sy) / (sw * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / sw;
  for (double pb : {1.0e-9, 0.0}) {
    const SplineFit stiff = cugcv(pb, d.x, d.f, d.df, 1500000);
    EXPECT_NEAR(stiff.wk[kWkDf], 28.0, 1e-3) << pb;
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(stiff.y[i], intercept + slope * (d.x[i] - d.x[0]), 1e-4) << pb << " " << i;
  }
  const SplineFit loose = cugcv(sb1bw2p(2.0f), d.x, d.f, d.df, 1500000);
  EXPECT_LT(loose.wk[kWkDf], 5.0);
}

using testing::expectFailure;
using testing::failureOf;

// The error codes of the set-up, in their order, through both drivers'
// refusals; nothing is fitted.
TEST(Cubgcv, SetUpErrorCodes) {
  struct Row {
    Data data;
    int ic;
    int ier;
    const char* why;
  };
  const Data good = testData(6);
  Data two = good;
  two.x.resize(2), two.f.resize(2), two.df.resize(2);
  Data tie = good;
  tie.x[3] = tie.x[2];
  Data back = good;
  back.x[5] = back.x[4] - 1.0;
  Data nanYear = good;
  nanYear.x[1] = std::numeric_limits<double>::quiet_NaN();
  Data zeroSd = good;
  zeroSd.df[5] = 0.0;
  Data negativeSd = good;
  negativeSd.df[0] = -1.0;
  Data tieAndZeroSd = tie;
  tieAndZeroSd.df[0] = 0.0;
  const Row rows[] = {
      {two, 1500000, 130, "n = 2"},         {two, 0, 130, "n < 3 comes before ic"},
      {good, 4, 129, "ic < n - 1"},         {tie, 1500000, 131, "equal abscissae"},
      {back, 1500000, 131, "decreasing"},   {nanYear, 1500000, 131, "abscissa not a number"},
      {zeroSd, 1500000, 132, "zero sd"},    {negativeSd, 1500000, 132, "negative sd"},
      {tieAndZeroSd, 1500000, 131, "abscissae checked before sd"},
  };
  for (const Row& row : rows) {
    const Data& d = row.data;
    expectFailure(failureOf([&] { cubgcv(d.x, d.f, d.df, row.ic, -1.0, 1); }),
                  {.kind = SplineFailureKind::GcvSetUpRefused, .code = row.ier}, row.why);
    expectFailure(failureOf([&] { cugcv(0.1, d.x, d.f, d.df, row.ic); }),
                  {.kind = SplineFailureKind::FixedSetUpRefused, .code = row.ier}, row.why);
  }
  GcvSplineWork work(good.x, good.f, good.df);
  EXPECT_EQ(spint(5, work), kSpintOk) << "ic = n - 1 is enough";
}

// job other than 0 or 1 is refused before anything else.
TEST(Cubgcv, JobMustBeZeroOrOne) {
  const Data d = testData(2);
  for (int job : {2, -1}) {
    expectFailure(failureOf([&] { cubgcv(d.x, d.f, d.df, 1500000, -1.0, job); }),
                  {.kind = SplineFailureKind::GcvWrongJob, .code = job}, std::to_string(job));
  }
}

}  // namespace
}  // namespace tamber

namespace tamber {
namespace {

// Hutchinson's published test of the algorithm (ACM TOMS Algorithm 642, 1986):
// 50 points of sin(3 pi x / 2) plus uniform noise in [-0.3, 0.3] at unequally
// spaced abscissae, unit deviations, unknown variance. Its printed results (4
// decimals) were computed with the spacing scaled by its mean, which changes
// the unit of rho but not the minimum-GCV spline; they agree to half a unit in
// the last printed digit.
TEST(Cubgcv, PublishedTestDriverResults) {
  // The IMSL-style generator of the published driver: s = 7^5 s mod (2^31 - 1).
  double seed = 1.2345e4;
  auto ggrand = [&seed] {
    seed = std::fmod(16807.0 * seed, 2147483647.0);
    return seed / 2147483648.0;
  };
  const int n = 50;
  std::vector<double> x(n), f(n), df(n, 1.0);
  for (int i = 1; i <= n; ++i) {
    // (i - 0.5)/n, 4.71238 and 0.3 are single-precision in the driver.
    x[i - 1] = static_cast<double>((static_cast<float>(i) - 0.5f) / static_cast<float>(n)) +
               (2.0 * ggrand() - 1.0) / (3.0 * n);
    f[i - 1] = std::sin(static_cast<double>(4.71238f) * x[i - 1]) + (2.0 * ggrand() - 1.0) * static_cast<double>(0.3f);
  }
  ASSERT_NEAR(x[0], 0.0046, 5e-5);
  ASSERT_NEAR(f[0], 0.2222, 5e-5);
  const SplineFit fit = cubgcv(x, f, df, n - 1, -1.0, 1);
  EXPECT_NEAR(fit.var, 0.0279, 5e-5);
  EXPECT_NEAR(fit.wk[kWkGcv], 0.0318, 5e-5);
  EXPECT_NEAR(fit.wk[kWkMsr], 0.0246, 5e-5);
  EXPECT_NEAR(fit.wk[kWkDf], 43.97, 5e-3);
  struct Row {
    int i;
    double y, se, c1, c2, c3;
  };
  const Row rows[] = {
      {1, 0.0342, 0.1004, 0.3630e+01, 0.0000e+00, 0.2542e+02},
      {13, 0.8630, 0.0537, 0.2139e+01, -0.1180e+02, -0.9784e+01},
      {30, 0.3390, 0.0531, -0.4964e+01, -0.5878e+01, 0.5563e+02},
      {49, -1.0843, 0.0766, -0.2989e+01, -0.1168e+01, 0.1401e+02},
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(fit.y[r.i - 1], r.y, 5e-5) << r.i;
    EXPECT_NEAR(fit.se[r.i - 1], r.se, 5e-5) << r.i;
    const auto& c = fit.c[r.i - 1];
    EXPECT_NEAR(c[0], r.c1, 5e-4 * std::fabs(r.c1)) << r.i;
    EXPECT_NEAR(c[1], r.c2, 5e-4 * std::fabs(r.c2) + 1e-12) << r.i;
    EXPECT_NEAR(c[2], r.c3, 5e-4 * std::fabs(r.c3)) << r.i;
  }
  EXPECT_NEAR(fit.y[49], -1.1679, 5e-5);
  EXPECT_NEAR(fit.se[49], 0.0998, 5e-5);
}

}  // namespace
}  // namespace tamber
