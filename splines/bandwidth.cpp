#include "splines/bandwidth.h"

#include <cmath>

#include "splines/spline_failure.h"

namespace tamber {

double sb1bw2p(float bw) {
  // The negated test also refuses a bandwidth that is not a number.
  if (!(bw >= 2.0f)) throw SplineFailure{.kind = SplineFailureKind::BandwidthBelowTwo, .value = bw};
  // a = cos w - 1 lies in [-2, 0); p = 6 a^2 / (a + 3) makes H(w) = 1/2.
  const double a = std::cos(kTwoPiSingle / static_cast<double>(bw)) - 1.0;
  return 6.0 * (a * a) / (a + 3.0);
}

float sb1p2bw(double p) {
  // The negated test also refuses a p that is not a number.
  if (!(p > 0.0 && p <= 24.0)) {
    throw SplineFailure{.kind = SplineFailureKind::SmoothingParameterOutside, .value = p};
  }
  // cos w is the root of 6 a^2 - p a - 3 p = 0 in [-2, 0], plus one.
  const double q = p / 12.0;
  const double c = q - std::sqrt((q + 6.0) * q) + 1.0;
  // Narrowed once, on exit; a p so small that c rounds to 1 gives an infinite bandwidth.
  return static_cast<float>(kTwoPiSingle / std::acos(c));
}

}  // namespace tamber
