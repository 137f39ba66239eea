#include "splines/spline_bands.h"

#include <algorithm>
#include <cmath>

namespace tamber {

SplineBands::SplineBands(int points)
    : n(points),
      r1(0, points + 1, 0.0),
      r2(0, points + 1, 0.0),
      r3(0, points + 1, 0.0),
      c1(2, points - 1, 0.0),
      c2(2, points - 1, 0.0),
      c3(2, points - 1, 0.0),
      t1(2, points - 1, 0.0),
      t2(2, points - 1, 0.0),
      a(2, points - 1, 0.0),
      u(0, points + 1, 0.0),
      v(1, points, 0.0) {}

void rationalWeights(double rho, double& p, double& q) {
  if (std::isinf(rho)) {
    p = 1.0;
    q = 0.0;
    return;
  }
  p = rho / (1.0 + rho);
  q = 1.0 / (1.0 + rho);
  if (1.0 + rho == 1.0) p = 0.0;
  if (1.0 + rho == rho) q = 0.0;
}

void formNormalBands(SplineBands& b) {
  const int n = b.n;
  b.r2[n] = 0.0;
  b.r3[n] = 0.0;
  b.r3[n + 1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    b.c1[i] = b.r1[i] * b.r1[i] + b.r2[i] * b.r2[i] + b.r3[i] * b.r3[i];
    b.c2[i] = b.r1[i] * b.r2[i + 1] + b.r2[i] * b.r3[i + 1];
    b.c3[i] = b.r1[i] * b.r3[i + 2];
  }
}

void factorAndSolve(SplineBands& b, double p, double q) {
  const int n = b.n;
  // Rational Cholesky decomposition p C + q T = L D L' with unit L: r1 holds
  // 1/D, r2 and r3 the two subdiagonals of L (stored by column).
  double f = 0.0;
  double g = 0.0;
  double h = 0.0;
  b.r1[0] = 0.0;
  b.r1[1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    b.r3[i - 2] = g * b.r1[i - 2];
    b.r2[i - 1] = f * b.r1[i - 1];
    b.r1[i] = 1.0 / (p * b.c1[i] + q * b.t1[i] - f * b.r2[i - 1] - g * b.r3[i - 2]);
    f = p * b.c2[i] + q * b.t2[i] - h * b.r2[i - 1];
    g = h;
    h = p * b.c3[i];
  }
  // Forward substitution.
  b.u[0] = 0.0;
  b.u[1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    b.u[i] = b.a[i] - b.r2[i - 1] * b.u[i - 1] - b.r3[i - 2] * b.u[i - 2];
  }
  // Back substitution.
  b.u[n] = 0.0;
  b.u[n + 1] = 0.0;
  for (int i = n - 1; i >= 2; --i) {
    b.u[i] = b.r1[i] * b.u[i] - b.r2[i] * b.u[i + 1] - b.r3[i] * b.u[i + 2];
  }
}

void invertBands(SplineBands& b) {
  const int n = b.n;
  b.r1[n] = 0.0;
  b.r2[n] = 0.0;
  b.r1[n + 1] = 0.0;
  for (int i = n - 1; i >= 2; --i) {
    const double g = b.r2[i];
    const double h = b.r3[i];
    b.r2[i] = -g * b.r1[i + 1] - h * b.r2[i + 1];
    b.r3[i] = -g * b.r2[i + 1] - h * b.r1[i + 2];
    b.r1[i] = b.r1[i] - g * b.r2[i] - h * b.r3[i];
  }
}

double traceOfInverse(const SplineBands& b) {
  // Three sums, added in this grouping: diagonal + 2 (first + second band).
  double diagonal = 0.0;
  double first = 0.0;
  double second = 0.0;
  for (int i = 2; i <= b.n - 1; ++i) diagonal = diagonal + b.r1[i] * b.c1[i];
  for (int i = 2; i <= b.n - 1; ++i) first = first + b.r2[i] * b.c2[i];
  for (int i = 2; i <= b.n - 1; ++i) second = second + b.r3[i] * b.c3[i];
  return diagonal + 2.0 * (first + second);
}

void fillStatistics(SolveResult& s, int n, double e, double tr, double var) {
  const double points = static_cast<double>(n);  // exact for any n Tamber handles
  s.df = tr * s.p;
  s.gcv = points * e / (tr * tr);
  s.msr = e * s.p * s.p / points;
  s.ev = e * s.p / tr;
  if (var >= 0.0) {
    s.mse = std::max(s.msr - 2.0 * var * s.df / points + var, 0.0);
    s.criterion = s.mse;
  } else {
    s.mse = s.ev - s.msr;
    s.criterion = s.gcv;
  }
}

}  // namespace tamber
