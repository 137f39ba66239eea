#pragma once
// The banded core shared by the series spline (cgcv1) and the general GCV
// spline (cubgcv, cugcv): the cubic smoothing spline of Reinsch (1967) in the
// rational form of Hutchinson & de Hoog (1985), "Smoothing noisy data with
// spline functions", Numer. Math. 47, 99-106, doi:10.1007/BF01389878.
//
// For a roughness weight rho >= 0 the spline's second-derivative unknowns u
// solve the banded system
//     (p C + q T) u = Q' f,      p = rho/(1+rho), q = 1/(1+rho),
// where Q is the (weighted) second-difference operator, C = Q'Q and T the
// tridiagonal matrix of the cubic pieces. The system is factored by a rational
// Cholesky decomposition (no square roots), solved, and then the three upper
// bands of its inverse are computed by the recursion of Hutchinson & de Hoog;
// they give the trace of the influence matrix in O(n). All of it is double
// precision on band storage; nothing of order n^2 is ever formed.
//
// Index ranges follow the algorithm: points 1..n, interior rows 2..n-1, the
// band columns R(0..n+1, 1..3) and the solution u(0..n+1).
#include <cassert>
#include <climits>
#include <cstddef>
#include <optional>
#include <vector>

namespace tamber {

// One column of the band storage: indices lower..upper of a block owned by
// SplineBands (bounds checked in debug builds).
class BandColumn {
 public:
  BandColumn() = default;
  BandColumn(double* first, long lower, long upper) : first_(first), lower_(lower), upper_(upper) {}
  double& operator[](long i) {
    assert(i >= lower_ && i <= upper_);
    return first_[i - lower_];
  }
  const double& operator[](long i) const {
    assert(i >= lower_ && i <= upper_);
    return first_[i - lower_];
  }

 private:
  double* first_ = nullptr;  // the element of index lower_
  long lower_ = 0;
  [[maybe_unused]] long upper_ = -1;  // checked by the debug assertions only
};

// Band storage of one spline problem of n points. All columns share one block
// of memory, allocated once per fit: as eleven separate vectors (BasedArray)
// the heap gave its pages back and faulted them in again on every fit, which
// made a fixed-bandwidth fit of a 2100-year series ten times slower.
struct SplineBands {
  explicit SplineBands(int points);
  SplineBands(const SplineBands&) = delete;  // the columns point into `block`
  SplineBands& operator=(const SplineBands&) = delete;

  int n = 0;
  std::vector<double> block;
  // R: first the band columns of Q (column i holds Q's entries in rows i+1, i
  // and i-1 as r1(i), r2(i), r3(i)), then the rational Cholesky factors, and
  // after invertBands the upper three bands of (p C + q T)^-1.
  BandColumn r1, r2, r3;  // 0..n+1
  BandColumn c1, c2, c3;  // C = Q'Q: diagonal, (i,i+1), (i,i+2); rows 2..n-1
  BandColumn t1, t2;      // T: diagonal, (i,i+1); rows 2..n-1
  BandColumn a;           // right-hand side Q'f; rows 2..n-1
  BandColumn u;           // solution; 0..n+1
  BandColumn v;           // scaled residuals; 1..n
};

// The number of points of an input as the routines' int; an input longer than
// any int counts as INT_MAX and is refused like any other input too long.
inline int pointCount(std::size_t size) {
  return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// What one solve for a given rho yields.
struct SolveResult {
  double p = 0.0;          // rho/(1+rho)
  double q = 0.0;          // 1/(1+rho)
  double df = 0.0;         // residual degrees of freedom, tr(I - A)
  double gcv = 0.0;        // generalised cross-validation score
  double msr = 0.0;        // mean square residual
  double mse = 0.0;        // estimated true mean square error
  double ev = 0.0;         // estimated error variance
  double criterion = 0.0;  // gcv when the variance is unknown, else mse
};

// p = rho/(1+rho) and q = 1/(1+rho), with p = 0 once 1+rho rounds to 1 and
// q = 0 once 1+rho rounds to rho. An infinite rho (a bandwidth so long that its
// smoothing parameter underflows to 0) gives the limit p = 1, q = 0.
void rationalWeights(double rho, double& p, double& q);

// C = Q'Q from the Q columns in r1..r3 (rows 2..n-1); first clears the entries
// of Q beyond the last column: R(n,2) = R(n,3) = R(n+1,3) = 0.
void formNormalBands(SplineBands& b);

// Rational Cholesky decomposition of p C + q T, forward and back substitution
// of a; the solution goes to u(0..n+1) with u(0) = u(1) = u(n) = u(n+1) = 0.
void factorAndSolve(SplineBands& b, double p, double q);

// Overwrites the factors in R with the upper three bands of (p C + q T)^-1
// (rows 2..n-1; R(n,1) = R(n,2) = R(n+1,1) = 0). Call after the residuals,
// which still need u only.
void invertBands(SplineBands& b);

// tr(C (p C + q T)^-1) from the inverse bands.
double traceOfInverse(const SplineBands& b);

// The statistics of one solve from the residual sum e, the trace tr and the
// known variance var (negative when unknown, then the criterion is gcv).
void fillStatistics(SolveResult& s, int n, double e, double tr, double var);

// The search for the rho that minimises the criterion: bracketing downwards by
// halving from rho = 1, upwards by doubling, then a golden-section search
// (Kiefer 1953) on the bracket until its relative width is 1e-6.
// `solveAt(rho)` solves for rho and returns its SolveResult; the bands keep the
// state of the last solve. Returns the rho of the final fit, or nullopt when the
// search ran into an end (p = 0 downwards, q = 0 upwards): then the last solve
// is the fit. The number of solves is bounded: about 53 halvings or doublings
// reach either end in double precision.
template <class SolveAt>
std::optional<double> searchMinimumCriterion(SolveAt&& solveAt) {
  constexpr double kGoldenRatio = 1.618033989;
  // Bracketing downwards.
  double r1 = 1.0;
  double r2 = 2.0;
  double f2 = solveAt(r2).criterion;
  double f1 = 0.0;
  for (;;) {
    const SolveResult s = solveAt(r1);
    f1 = s.criterion;
    if (f1 > f2) break;
    if (s.p <= 0.0) return std::nullopt;
    r2 = r1;
    f2 = f1;
    r1 = r1 / 2.0;
  }
  // Bracketing upwards.
  double r3 = 2.0 * r2;
  double f3 = 0.0;
  for (;;) {
    const SolveResult s = solveAt(r3);
    f3 = s.criterion;
    if (f3 > f2) break;
    if (s.q <= 0.0) return std::nullopt;
    r2 = r3;
    f2 = f3;
    r3 = 2.0 * r3;
  }
  // Golden section on [r1, r3]; ties keep the lower part of the bracket.
  r2 = r3;
  f2 = f3;
  double alpha = (r2 - r1) / kGoldenRatio;
  double r4 = r1 + alpha;
  r3 = r2 - alpha;
  f3 = solveAt(r3).criterion;
  double f4 = solveAt(r4).criterion;
  double err = 0.0;
  do {
    if (f3 > f4) {
      r1 = r3;
      f1 = f3;
      r3 = r4;
      f3 = f4;
      alpha = alpha / kGoldenRatio;
      r4 = r1 + alpha;
      f4 = solveAt(r4).criterion;
    } else {
      r2 = r4;
      f2 = f4;
      r4 = r3;
      f4 = f3;
      alpha = alpha / kGoldenRatio;
      r3 = r2 - alpha;
      f3 = solveAt(r3).criterion;
    }
    err = (r2 - r1) / (r1 + r2);
  } while (err * err + 1.0 > 1.0 && err > 1.0e-6);
  return (r1 + r2) / 2.0;
}

}  // namespace tamber
