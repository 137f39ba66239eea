#include "splines/bandwidth.h"

#include <cmath>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {

double sb1bw2p(float bw) {
  // The negated test also refuses a bandwidth that is not a number.
  if (!(bw >= 2.0f)) throw numericalStop("In sb1bw2p bw < 2.");
  // a = cos w - 1 lies in [-2, 0); p = 6 a^2 / (a + 3) makes H(w) = 1/2.
  const double a = std::cos(kTwoPiSingle / static_cast<double>(bw)) - 1.0;
  return 6.0 * (a * a) / (a + 3.0);
}

float sb1p2bw(double p) {
  // The negated test also refuses a p that is not a number.
  if (!(p > 0.0 && p <= 24.0)) {
    throw FatalStop{{"", " In sb1p2bw p is not in (0,24]. " + fmtD(p, 17, 10),
                     std::string(13, ' ') + "This should not happen. Call the nearest programmer", ""},
                    FatalStop::Wait::ReturnPause,
                    " Hit RETURN to Terminate program : "};
  }
  // cos w is the root of 6 a^2 - p a - 3 p = 0 in [-2, 0], plus one.
  const double q = p / 12.0;
  const double c = q - std::sqrt((q + 6.0) * q) + 1.0;
  // Narrowed once, on exit; a p so small that c rounds to 1 gives an infinite bandwidth.
  return static_cast<float>(kTwoPiSingle / std::acos(c));
}

}  // namespace tamber
