#include "splines/cubgcv.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>

#include "splines/spline_failure.h"

namespace tamber {

namespace {

// The spacing scale: fixed at 1 so that rho keeps the unit of the abscissae.
constexpr double kAvh = 1.0;

// The seven statistics of the last solve in the units of the caller's df.
std::array<double, 7> statistics(const SolveResult& s, double avdf) {
  const double avdf2 = avdf * avdf;
  return {s.p, s.df, s.gcv / avdf2, s.msr / avdf2, s.mse / avdf2, s.ev / avdf2, avdf2};
}

}  // namespace

GcvSplineWork::GcvSplineWork(std::span<const double> xs, std::span<const double> fs,
                             std::span<const double> dfs)
    : n(pointCount(xs.size())), x(1, n), f(1, n), df(1, n), bands(n) {
  assert(fs.size() == xs.size() && dfs.size() == xs.size());
  for (int i = 1; i <= n; ++i) {
    x[i] = xs[i - 1];
    f[i] = fs[i - 1];
    df[i] = dfs[i - 1];
  }
}

int spint(int ic, GcvSplineWork& w) {
  const int n = w.n;
  if (n < 3) return kSpintTooFewPoints;
  if (ic < n - 1) return kSpintCapacity;
  // The negated tests also refuse abscissae and deviations that are not numbers.
  for (int i = 1; i <= n - 1; ++i) {
    if (!(w.x[i + 1] - w.x[i] > 0.0)) return kSpintNotIncreasing;
  }
  for (int i = 1; i <= n; ++i) {
    if (!(w.df[i] > 0.0)) return kSpintNonPositiveSd;
  }

  // Scale the relative standard deviations by their root mean square.
  double e = 0.0;
  for (int i = 1; i <= n; ++i) e = e + w.df[i] * w.df[i];
  w.avdf = std::sqrt(e / static_cast<double>(n));  // n is exact in double
  for (int i = 1; i <= n; ++i) w.df[i] = w.df[i] / w.avdf;

  // Divided differences, T, and the columns of the weighted operator Q.
  SplineBands& b = w.bands;
  double h = (w.x[2] - w.x[1]) / kAvh;
  double s = (w.f[2] - w.f[1]) / h;
  for (int i = 2; i <= n - 1; ++i) {
    const double g = h;
    h = (w.x[i + 1] - w.x[i]) / kAvh;
    const double previous = s;
    s = (w.f[i + 1] - w.f[i]) / h;
    b.a[i] = s - previous;
    b.t1[i] = 2.0 * (g + h) / 3.0;
    b.t2[i] = h / 3.0;
    b.r3[i] = w.df[i - 1] / g;
    b.r1[i] = w.df[i + 1] / h;
    b.r2[i] = -w.df[i] / g - w.df[i] / h;
  }
  formNormalBands(b);
  return kSpintOk;
}

SolveResult spsolve(GcvSplineWork& w, double rho, double avar) {
  const int n = w.n;
  SplineBands& b = w.bands;
  SolveResult s;
  rationalWeights(rho, s.p, s.q);
  factorAndSolve(b, s.p, s.q);
  // Residuals, scaled by 1/p: v = D Q u with D = diag(df).
  double e = 0.0;
  double h = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    const double g = h;
    h = (b.u[i + 1] - b.u[i]) / ((w.x[i + 1] - w.x[i]) / kAvh);
    b.v[i] = w.df[i] * (h - g);
    e = e + b.v[i] * b.v[i];
  }
  b.v[n] = -w.df[n] * h;
  e = e + b.v[n] * b.v[n];
  invertBands(b);
  fillStatistics(s, n, e, traceOfInverse(b), avar);
  return s;
}

void spcoef(GcvSplineWork& w, const SolveResult& s, SplineFit& fit) {
  const int n = w.n;
  SplineBands& b = w.bands;
  fit.y.assign(static_cast<std::size_t>(n), 0.0);
  fit.c.assign(static_cast<std::size_t>(n - 1), {0.0, 0.0, 0.0});
  auto y = [&fit](int i) -> double& { return fit.y[static_cast<std::size_t>(i - 1)]; };
  // The solution u becomes the coefficient of d^2 (half the second derivative).
  for (int i = 1; i <= n; ++i) {
    y(i) = w.f[i] - s.p * w.df[i] * b.v[i];
    b.u[i] = (s.q / (kAvh * kAvh)) * b.u[i];
  }
  for (int i = 1; i <= n - 1; ++i) {
    const double h = w.x[i + 1] - w.x[i];
    std::array<double, 3>& c = fit.c[static_cast<std::size_t>(i - 1)];
    c[2] = (b.u[i + 1] - b.u[i]) / (3.0 * h);
    c[0] = (y(i + 1) - y(i)) / h - h * (c[2] * h + b.u[i]);
    c[1] = b.u[i];
  }
}

void spstderr(GcvSplineWork& w, double p, double avar, std::vector<double>& se) {
  const int n = w.n;
  SplineBands& b = w.bands;
  const BasedArray<double>& df = w.df;
  // s(i): the diagonal of the influence matrix, from the inverse bands.
  BasedArray<double> s(1, n);
  double h = kAvh / (w.x[2] - w.x[1]);
  s[1] = 1.0 - p * df[1] * df[1] * h * h * b.r1[2];
  b.r1[1] = 0.0;
  b.r2[1] = 0.0;
  b.r3[1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    const double f0 = h;
    h = kAvh / (w.x[i + 1] - w.x[i]);
    const double g = -f0 - h;
    const double f1 = f0 * b.r1[i - 1] + g * b.r2[i - 1] + h * b.r3[i - 1];
    const double g1 = f0 * b.r2[i - 1] + g * b.r1[i] + h * b.r2[i];
    const double h1 = f0 * b.r3[i - 1] + g * b.r2[i] + h * b.r1[i + 1];
    s[i] = 1.0 - p * df[i] * df[i] * (f0 * f1 + g * g1 + h * h1);
  }
  s[n] = 1.0 - p * df[n] * df[n] * h * h * b.r1[n - 1];
  se.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 1; i <= n; ++i) {
    se[static_cast<std::size_t>(i - 1)] = std::sqrt(std::max(avar * s[i], 0.0)) * df[i];
  }
}

SplineFit cubgcv(std::span<const double> x, std::span<const double> f, std::span<const double> df,
                 int ic, double var, int job) {
  if (job != 0 && job != 1) throw SplineFailure{.kind = SplineFailureKind::GcvWrongJob, .code = job};
  GcvSplineWork w(x, f, df);
  if (const int ier = spint(ic, w); ier != kSpintOk) {
    throw SplineFailure{.kind = SplineFailureKind::GcvSetUpRefused, .code = ier};
  }
  double avar = var;
  if (var > 0.0) avar = var * w.avdf * w.avdf;

  SolveResult last;
  auto solveAt = [&](double rho) {
    last = spsolve(w, rho, avar);
    return last;
  };
  if (var == 0.0) {
    solveAt(0.0);  // the interpolating spline
  } else if (const std::optional<double> rho = searchMinimumCriterion(solveAt)) {
    solveAt(*rho);
  }
  // Otherwise the search ran into an end and its last solve is the fit.

  SplineFit fit;
  spcoef(w, last, fit);
  if (var < 0.0) {
    avar = last.ev;
    var = avar / (w.avdf * w.avdf);
  }
  if (job == 1) spstderr(w, last.p, avar, fit.se);
  fit.var = var;
  fit.wk = statistics(last, w.avdf);
  return fit;
}

SplineFit cugcv(double pb, std::span<const double> x, std::span<const double> f,
                std::span<const double> df, int ic) {
  GcvSplineWork w(x, f, df);
  if (const int ier = spint(ic, w); ier != kSpintOk) {
    throw SplineFailure{.kind = SplineFailureKind::FixedSetUpRefused, .code = ier};
  }
  // Statistics as for an unknown error variance; pb = 0 gives rho = inf, the straight line.
  double avar = -1.0;
  const double rho = pb == 0.0 ? std::numeric_limits<double>::infinity() : 1.0 / pb;
  const SolveResult last = spsolve(w, rho, avar);
  SplineFit fit;
  spcoef(w, last, fit);
  avar = last.ev;
  fit.var = avar / (w.avdf * w.avdf);
  spstderr(w, last.p, avar, fit.se);
  fit.wk = statistics(last, w.avdf);
  return fit;
}

}  // namespace tamber
