#pragma once
// Conversion between a spline bandwidth in years and the smoothing parameter p.
//
// For unit-spaced data the cubic smoothing spline with roughness weight 1/p has
// the amplitude response
//     H(w) = 1 / (1 + 6 (1 - cos w)^2 / (p (cos w + 2)))
// at angular frequency w (Reinsch 1967; see also Cook & Peters 1981 for the
// "50 % response" bandwidth of dendrochronology). The bandwidth bw is the
// wavelength at which H is one half: w = 2 pi / bw. These two routines are the
// only place where the two are related.
//
// Both use 2 pi rounded to single precision (6.2831854820251465), the constant
// every stored and printed bandwidth of Tamber was computed with.
namespace tamber {

// 2 pi in single precision, widened.
inline constexpr double kTwoPiSingle = static_cast<double>(6.2831853071795864f);  // 6.2831854820251465

// The smoothing parameter p (0 < p < 24) of a bandwidth bw >= 2 years.
// bw = 2 gives 23.99999999999982; p falls towards 0 as bw grows.
// A bandwidth below 2 (or not a number) is refused: SplineFailure
// BandwidthBelowTwo (splines/spline_failure.h), which ends the run.
double sb1bw2p(float bw);

// The bandwidth in years of a smoothing parameter p in (0, 24], rounded to
// single precision; p = 24 gives 2. A p outside (0, 24] (or not a number) is
// refused: SplineFailure SmoothingParameterOutside with p, which ends the run
// after a RETURN pause (unlike the other spline failures, which wait for a
// notice to be answered).
float sb1p2bw(double p);

}  // namespace tamber
