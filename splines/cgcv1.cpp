#include "splines/cgcv1.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <limits>

#include "ground/fortran_format.h"
#include "splines/bandwidth.h"
#include "splines/spline_failure.h"

namespace tamber {

SeriesSplineWork::SeriesSplineWork(std::span<const float> values)
    : n(static_cast<int>(values.size())), y(1, static_cast<long>(values.size())), bands(n) {
  for (int i = 1; i <= n; ++i) y[i] = static_cast<double>(values[i - 1]);
}

void spint1(int nmax, SeriesSplineWork& w) {
  const int n = w.n;
  if (n < 3) throw SplineFailure{.kind = SplineFailureKind::SetUpTooFewValues, .count = n};
  if (n > nmax) throw SplineFailure{.kind = SplineFailureKind::SetUpOverCapacity, .count = n, .capacity = nmax};
  SplineBands& b = w.bands;
  for (int i = 2; i <= n - 1; ++i) {
    b.a[i] = (w.y[i + 1] - w.y[i]) - (w.y[i] - w.y[i - 1]);
  }
  for (int i = 2; i <= n - 1; ++i) {
    b.t1[i] = kFourThirdsSingle;
    b.t2[i] = kThirdSingle;
    b.r1[i] = 1.0;
    b.r2[i] = -2.0;
    b.r3[i] = 1.0;
  }
  formNormalBands(b);
}

SolveResult spsolve1(SeriesSplineWork& w, double rho, double var) {
  const int n = w.n;
  SplineBands& b = w.bands;
  SolveResult s;
  rationalWeights(rho, s.p, s.q);
  factorAndSolve(b, s.p, s.q);
  // Residuals, scaled by 1/p: v = Q u.
  double e = 0.0;
  double h = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    const double g = h;
    h = b.u[i + 1] - b.u[i];
    b.v[i] = h - g;
    e = e + b.v[i] * b.v[i];
  }
  b.v[n] = -h;
  e = e + b.v[n] * b.v[n];
  invertBands(b);
  fillStatistics(s, n, e, traceOfInverse(b), var);
  return s;
}

void spcoef1(const SeriesSplineWork& w, double p, BasedArray<double>& ys) {
  // Only the fitted values: cgcv1 passes no interval coefficients on.
  for (int i = 1; i <= w.n; ++i) ys[i] = w.y[i] - p * w.bands.v[i];
}

void spstderr1(SeriesSplineWork& w, double p, double var, BasedArray<double>& se) {
  const int n = w.n;
  SplineBands& b = w.bands;
  // a_ii = 1 - p (Q (pC + qT)^-1 Q')_ii from the inverse bands.
  se[1] = 1.0 - p * b.r1[2];
  b.r1[1] = 0.0;
  b.r2[1] = 0.0;
  b.r3[1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    const double f1 = b.r1[i - 1] - 2.0 * b.r2[i - 1] + b.r3[i - 1];
    const double g1 = b.r2[i - 1] - 2.0 * b.r1[i] + b.r2[i];
    const double h1 = b.r3[i - 1] - 2.0 * b.r2[i] + b.r1[i + 1];
    se[i] = 1.0 - p * (f1 - 2.0 * g1 + h1);
  }
  se[n] = 1.0 - p * b.r1[n - 1];
  for (int i = 1; i <= n; ++i) se[i] = std::sqrt(std::max(var * se[i], 0.0));
}

void cgcv1(int nmax, std::span<const float> y, std::span<float> ys, int& jdt, float& var,
           std::span<float> se) {
  const int n = pointCount(y.size());
  if (n < 3) throw SplineFailure{.kind = SplineFailureKind::SeriesTooFewValues, .count = n};
  if (n > nmax) throw SplineFailure{.kind = SplineFailureKind::SeriesOverCapacity, .count = n, .capacity = nmax};
  if (nmax != kSeriesCapacity) throw SplineFailure{.kind = SplineFailureKind::SeriesWrongCapacity, .capacity = nmax};
  assert(ys.size() >= y.size() && se.size() >= y.size());

  SeriesSplineWork w(y);
  spint1(kSeriesCapacity, w);
  const double knownVar = static_cast<double>(var);  // widened once
  // Every solve leaves its bands in w; `last` keeps its statistics.
  SolveResult last;
  auto solveAt = [&](double rho) {
    last = spsolve1(w, rho, knownVar);
    return last;
  };

  if (jdt >= 1) {
    // A bandwidth: rho = 1/pb with pb the smoothing parameter of jdt years;
    // pb = 0 (a bandwidth too long for double precision) gives rho = inf.
    const double pb = sb1bw2p(static_cast<float>(jdt));  // jdt as a single-precision bandwidth
    solveAt(pb == 0.0 ? std::numeric_limits<double>::infinity() : 1.0 / pb);
  } else if (const std::optional<double> rho = searchMinimumCriterion(solveAt)) {
    solveAt(*rho);
  }
  // Otherwise the search ran into an end and its last solve is the fit.

  BasedArray<double> fitted(1, n);
  BasedArray<double> stdErr(1, n);
  spcoef1(w, last.p, fitted);
  const double errorVar = last.ev;  // replaces whatever the caller passed
  spstderr1(w, last.p, errorVar, stdErr);

  if (jdt < 0) {
    // pb = (1 - P)/P is the smoothing parameter of the fit, since rho = 1/pb;
    // P = 0 (the fit interpolates) means pb = infinity.
    const double pb = last.p > 0.0 ? (1.0 - last.p) / last.p : std::numeric_limits<double>::infinity();
    if (pb <= 0.0) {
      jdt = INT_MIN;  // a straight line: no finite bandwidth
    } else if (pb > 24.0) {
      jdt = 2;
    } else {
      jdt = nint(static_cast<double>(sb1p2bw(pb)));
    }
  }

  // Narrowed once, on exit.
  for (int i = 1; i <= n; ++i) {
    ys[i - 1] = static_cast<float>(fitted[i]);
    se[i - 1] = static_cast<float>(stdErr[i]);
  }
  var = static_cast<float>(errorVar);
}

}  // namespace tamber
