#pragma once
// cgcv1: the cubic smoothing spline of one ring-width series (n yearly values,
// unit spacing, equal weights), with a bandwidth in years or the bandwidth of
// minimum generalised cross-validation (Craven & Wahba 1979).
//
// The method is that of splines/spline_bands.h specialised to unit knot
// spacing and unit weights: Q has columns (1, -2, 1), T has 4/3 on its
// diagonal and 1/3 beside it, in their single-precision values. Data come in
// as float, everything is computed in double, and the results are narrowed to
// float once, on exit.
//
// The routine family: spint1 (set-up), spsolve1 (one solve), spcoef1 (fitted
// values), spstderr1 (standard errors) and the driver cgcv1. All state lives in
// a SeriesSplineWork owned by the caller, so cgcv1 is re-entrant.
#include <span>

#include "ground/one_based.h"
#include "splines/spline_bands.h"

namespace tamber {

// The series capacity (ic): the maximum series length of Tamber, in years.
// The work storage of a fit is sized by its n, not by this capacity.
inline constexpr int kSeriesCapacity = 10000;

// The thirds of T as single-precision values, widened.
inline constexpr double kFourThirdsSingle = static_cast<double>(4.0f / 3.0f);  // 1.3333333730697632
inline constexpr double kThirdSingle = static_cast<double>(1.0f / 3.0f);       // 0.3333333432674408

// Work storage of one series fit of n values.
struct SeriesSplineWork {
  explicit SeriesSplineWork(std::span<const float> values);

  int n = 0;
  BasedArray<double> y;  // 1..n: the data, widened
  SplineBands bands;
};

// Set-up: second differences of y into bands.a, T, the columns of Q and C.
// Refuses n < 3 (SplineFailure SetUpTooFewValues) and n > nmax
// (SetUpOverCapacity), whose stops have a notice of their own; cgcv1 checks
// both before.
void spint1(int nmax, SeriesSplineWork& w);

// Solves for one roughness weight rho >= 0 with known variance var (negative
// when unknown). Leaves the inverse bands and the residuals in w.bands.
SolveResult spsolve1(SeriesSplineWork& w, double rho, double var);

// Fitted values ys(1..n) = y - p v of the last solve.
void spcoef1(const SeriesSplineWork& w, double p, BasedArray<double>& ys);

// Standard errors se(1..n) = sqrt(max(var a_ii, 0)), a_ii the diagonal of the
// influence matrix of the last solve (with its p). Clears R(1, 1..3).
void spstderr1(SeriesSplineWork& w, double p, double var, BasedArray<double>& se);

// Fits the n = y.size() values of y.
//   nmax: the caller's capacity, must be kSeriesCapacity.
//   ys, se: at least n entries; the fitted values and their standard errors.
//   jdt:  >= 1 a bandwidth in years; <= 0 search the minimum of the criterion.
//         A negative jdt comes back as the bandwidth found (2 when the fit
//         follows the data, the smallest int when it is a straight line);
//         0 stays 0.
//   var:  in: the known error variance, negative when unknown (GCV is then
//         minimised); out: the estimated error variance of the fit.
// Refused, in this order (SplineFailure, splines/spline_failure.h): n < 3
// (SeriesTooFewValues), n > nmax (SeriesOverCapacity), nmax != kSeriesCapacity
// (SeriesWrongCapacity); a jdt of 1 is refused by sb1bw2p.
void cgcv1(int nmax, std::span<const float> y, std::span<float> ys, int& jdt, float& var,
           std::span<float> se);

}  // namespace tamber
