#pragma once
// The spline parameter jdt the user types for every smoothing spline (the
// series trends, the regional curve and the age-class clouds): what it means,
// how it is asked for, and the bandwidth it gives.
//   jdt < 0: the bandwidth is -jdt percent of the series length (or of the
//            cloud's span of years);
//   jdt = 0: the bandwidth with the minimum GCV score, found by the spline;
//   jdt > 0: jdt years.
// A bandwidth below 2 years is raised to 2 (and the dialogue says so).
#include <array>
#include <string>
#include <string_view>

#include "ground/console.h"

namespace tamber {

// What jdt means, in the words of every dialogue that asks for one; each
// shows these lines indented 13 blanks (showJdtExplanation).
inline constexpr std::array<std::string_view, 5> kJdtExplanation = {
    "Enter an integer [jdt] for the bandwidth.",
    "if jdt is < 0, bandwidth = (-jdt/100)*n.",
    "if jdt is > 1, bandwidth = jdt.",
    "if jdt is = 0, minimum-gcv bandwidth",
    "               is computed by program.",
};

void showJdtExplanation(Console& console);

// The box around the explanation, as each dialogue draws it: `blanksBefore`
// empty lines, the title, an empty line, the explanation and a closing rule
// of `ruleWidth` underscores (all menu lines).
struct SplineParameterBox {
  int blanksBefore = 1;
  std::string title;
  int ruleWidth = 42;
};
void showSplineParameterBox(Console& console, const SplineParameterBox& box);

// The box, an empty line and `prompt`; returns the whole number typed (the
// input-conversion stop of the console for anything else).
int askSplineParameter(Console& console, const SplineParameterBox& box, const std::string& prompt);

// The bandwidth of a spline through n values in whole years: -1 (minimum GCV)
// for jdt = 0; round(n * (-jdt / 100)) for jdt < 0 (the product rounded to
// single precision first, then to the nearest integer, halves away from
// zero); jdt itself for jdt > 0. Not yet raised to 2.
int bandwidthFromJdt(int jdt, int n);

// The bandwidth a series spline or the regional curve is fitted with:
// bandwidthFromJdt, raised to 2 where it is below 2 and jdt is not 0 (jdt = 0
// keeps -1, the minimum-GCV search).
struct SplineBandwidth {
  int bandwidth = 0;
  bool raisedToTwo = false;  // bandwidthFromJdt gave less than 2
};
SplineBandwidth splineBandwidth(int jdt, int n);

// The bandwidth of an age-class cloud's spline in years as a real, from the
// cloud's span of years: 0 for jdt = 0 (minimum GCV); (-jdt / 100) * span in
// single precision for jdt < 0 (negated as a real: -jdt overflows for the
// smallest integer); jdt for jdt > 0; raised to 2 where it is below 2.
struct CloudBandwidth {
  float bandwidth = 0.0f;
  float asked = 0.0f;        // before the raise to 2
  bool raisedToTwo = false;
};
CloudBandwidth cloudBandwidth(int jdt, float yearSpan);

}  // namespace tamber
