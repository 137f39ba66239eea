/*
 * Solves the banded spline system for one rho and derives the fit statistics, all on the columns
 * of one SplineBands. The columns r1..r3 change meaning in place: formNormalBands reads Q from
 * them, factorAndSolve overwrites them with the factors, and invertBands turns those into the
 * inverse bands that traceOfInverse needs. The calls must therefore keep that order. C, T and the
 * right-hand side survive a solve, so another rho can start at factorAndSolve.
 */
#include "splines/spline_bands.h"

#include <algorithm>
#include <cmath>

namespace tamber {

SplineBands::SplineBands(int points) : n(points) {
  // Eleven columns of rows 0..n+1 (the widest range used), zero-filled.
  const long rows = points >= 0 ? static_cast<long>(points) + 2 : 2;
  block.assign(static_cast<std::size_t>(11 * rows), 0.0);
  long next = 0;
  // Slots are equally long whatever the range, and index `lower` sits at the slot's start: with 5
  // points, rows is 7 and c1[2] is block[21].
  auto column = [&](long lower, long upper) {
    BandColumn c(block.data() + next, lower, upper);
    next += rows;
    return c;
  };
  r1 = column(0, points + 1);
  r2 = column(0, points + 1);
  r3 = column(0, points + 1);
  c1 = column(2, points - 1);
  c2 = column(2, points - 1);
  c3 = column(2, points - 1);
  t1 = column(2, points - 1);
  t2 = column(2, points - 1);
  a = column(2, points - 1);
  u = column(0, points + 1);
  v = column(1, points);
}

void rationalWeights(double rho, double& p, double& q) {
  if (std::isinf(rho)) {
    p = 1.0;
    q = 0.0;
    return;
  }
  p = rho / (1.0 + rho);
  q = 1.0 / (1.0 + rho);
  // searchMinimumCriterion ends on an exact zero; without these two lines p and q would merely
  // become tiny.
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
    // Uses h of the previous row, so f must be updated before h is.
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
  // These zeros also cancel the entries of r2 and r3 near row n-1 that the factor loop never
  // wrote.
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
    // Copies of the factors, since r2(i) and r3(i) are overwritten before r1(i) needs both old and
    // new values.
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
  // p squared cancels out of this ratio, so the score stays usable at p = 0. With n = 10, e = 2,
  // tr = 4 it is 1.25.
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
