/*
 * Draws the dialogue that asks for jdt and, separately, turns such a number into a bandwidth
 * without console work or kept state.
 */
#include "splines/spline_parameter.h"

#include "ground/fortran_format.h"

namespace tamber {

void showJdtExplanation(Console& c) { c.menuLines(kJdtExplanation); }

void showSplineParameterBox(Console& c, const SplineParameterBox& box) {
  c.blank(box.blanksBefore);
  c.menuLine(box.title);
  c.blank();
  showJdtExplanation(c);
  // ruleWidth must not be negative: the cast would make it a huge length.
  c.menuLine(std::string(static_cast<std::size_t>(box.ruleWidth), '_'));
}

int askSplineParameter(Console& c, const SplineParameterBox& box, const std::string& prompt) {
  showSplineParameterBox(c, box);
  c.blank();
  c.menuPrompt(prompt);
  return c.freeIntOrStop();
}

int bandwidthFromJdt(int jdt, int n) {
  if (jdt == 0) return -1;
  if (jdt > 0) return jdt;
  // Percent of the length: computed in double, rounded to single precision,
  // then to the nearest whole year.
  double product = static_cast<double>(n) * (-static_cast<double>(jdt) / 100.0);
  // For jdt = -50 and n = 25 the product 12.5 gives 13.
  return nint(static_cast<float>(product));
}

SplineBandwidth splineBandwidth(int jdt, int n) {
  const int bw = bandwidthFromJdt(jdt, n);
  // Testing jdt keeps the -1 of jdt = 0, itself below 2, from being raised.
  if (jdt != 0 && bw < 2) return {2, true};
  return {bw, false};
}

CloudBandwidth cloudBandwidth(int jdt, float yearSpan) {
  if (jdt == 0) return {};
  CloudBandwidth out;
  out.bandwidth = jdt < 0 ? (-static_cast<float>(jdt) / 100.0f) * yearSpan : static_cast<float>(jdt);
  out.asked = out.bandwidth;
  // Unlike in splineBandwidth nothing is rounded first: jdt = -5 over 30 years gives about 1.5 and
  // is flagged, where rounding would give an unflagged 2.
  if (out.bandwidth < 2.0f) {
    out.bandwidth = 2.0f;
    out.raisedToTwo = true;
  }
  return out;
}

}  // namespace tamber
