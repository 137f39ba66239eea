#pragma once
// cubgcv and cugcv: Hutchinson's cubic smoothing spline for data at strictly
// increasing abscissae x(1..n), each value f(i) with its relative standard
// deviation df(i), with standard errors and fit statistics.
//   M. F. Hutchinson (1986), "Algorithm 642: A fast procedure for calculating
//   minimum cross-validation cubic smoothing splines", ACM TOMS 12, 150-153,
//   doi:10.1145/6497.214656; Hutchinson & de Hoog (1985).
//
// The spline minimises
//     sum ((f(i) - s(x(i))) / dfs(i))^2 + (rho/2) * integral s''(t)^2 dt,
// where dfs = df / avdf are the relative standard deviations scaled by their
// root mean square avdf. The abscissae are used as they are (the spacing scale
// avh is fixed at 1), so for yearly data 1/rho is the smoothing parameter p of
// sb1bw2p. cubgcv chooses rho by minimum GCV (or minimum true mean square error
// for a known variance); cugcv takes it from a given smoothing parameter.
//
// Routine family: spint (checks and set-up), spsolve (one solve), spcoef
// (fitted values and interval coefficients), spstderr (standard errors). All
// state is in a GcvSplineWork owned by the caller of each step; the drivers are
// re-entrant, and their storage grows with n.
#include <array>
#include <span>
#include <vector>

#include "ground/one_based.h"
#include "splines/spline_bands.h"

namespace tamber {

// Error codes of spint.
inline constexpr int kSpintOk = 0;
inline constexpr int kSpintCapacity = 129;         // ic < n - 1
inline constexpr int kSpintTooFewPoints = 130;     // n < 3
inline constexpr int kSpintNotIncreasing = 131;    // abscissae not strictly increasing
inline constexpr int kSpintNonPositiveSd = 132;    // a relative standard deviation <= 0

// Indices of the fit statistics in SplineFit::wk.
enum GcvStat : int { kWkP = 0, kWkDf, kWkGcv, kWkMsr, kWkMse, kWkEv, kWkMsw };

// The result of one fit. Point i (1..n) is at index i - 1, interval i
// ([x(i), x(i+1)], i = 1..n-1) at index i - 1.
struct SplineFit {
  std::vector<double> y;                 // fitted values
  std::vector<std::array<double, 3>> c;  // s(t) = y(i) + c1 d + c2 d^2 + c3 d^3, d = t - x(i)
  std::vector<double> se;                // standard errors (empty when cubgcv ran with job = 0)
  double var = 0.0;                      // error variance (see cubgcv and cugcv)
  // p = rho/(1+rho), df = tr(I - A), gcv, msr, mse, EV, msw = avdf^2. gcv,
  // msr, mse and EV refer to a value whose relative standard deviation is 1.
  std::array<double, 7> wk{};
};

// Work storage of one fit.
struct GcvSplineWork {
  GcvSplineWork(std::span<const double> x, std::span<const double> f, std::span<const double> df);

  int n = 0;
  BasedArray<double> x, f;  // 1..n
  BasedArray<double> df;    // 1..n; divided by avdf by spint
  double avdf = 1.0;        // root mean square of the caller's df
  SplineBands bands;
};

// Checks (n < 3: 130; ic < n - 1: 129; x not strictly increasing: 131;
// df <= 0: 132), then scales df, and forms the divided differences, T, the
// weighted second-difference operator Q and C = Q'Q. Returns the error code;
// on an error nothing has been scaled.
int spint(int ic, GcvSplineWork& w);

// Solves for one rho >= 0 with the known variance avar in scaled units
// (negative when unknown). Leaves u, the residuals and the inverse bands in w.
SolveResult spsolve(GcvSplineWork& w, double rho, double avar);

// Fitted values and interval coefficients of the last solve into fit.y, fit.c.
void spcoef(GcvSplineWork& w, const SolveResult& s, SplineFit& fit);

// Standard errors of the last solve (with its p) for the scaled variance avar
// into se (n entries). Clears R(1, 1..3).
void spstderr(GcvSplineWork& w, double p, double avar, std::vector<double>& se);

// The spline of minimum criterion through (x, f) with relative standard
// deviations df (n points each; the caller's df is left untouched).
//   ic:  the declared coefficient capacity, at least n - 1 (129 otherwise).
//   var: the error variance if known (> 0), 0 for the interpolating spline,
//        negative if unknown; fit.var is the estimate EV when var < 0, else var.
//   job: 1 computes the standard errors, 0 leaves fit.se empty.
// Refused (SplineFailure, splines/spline_failure.h): a job other than 0 or 1
// (GcvWrongJob, with the job), then an error of spint (GcvSetUpRefused, with
// its code).
SplineFit cubgcv(std::span<const double> x, std::span<const double> f, std::span<const double> df,
                 int ic, double var, int job);

// The spline of smoothing parameter pb (the p of sb1bw2p; rho = 1/pb) with
// standard errors; fit.var is the estimated error variance EV.
// Refused when spint returns an error: SplineFailure FixedSetUpRefused with
// its code.
SplineFit cugcv(double pb, std::span<const double> x, std::span<const double> f,
                std::span<const double> df, int ic);

}  // namespace tamber
