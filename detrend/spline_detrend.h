#pragma once
// Series spline detrending: every series replaced, while it is loaded, by a
// cubic smoothing spline (its low-frequency trend in millimetres).
//
// The engine (splineBandwidth, checkSeries, fitSeriesTrend) computes without
// a console; the formatters give the lines of its notice and stop; the
// loader's SeriesSpliner of seriesSpliner joins both to the console.
#include <span>
#include <string>
#include <vector>

#include "dataset/loader.h"
#include "ground/console.h"
#include "ground/program_exit.h"
#include "splines/spline_parameter.h"

namespace tamber {

// The spline detrending menu; returns the spline parameter jdt typed by the
// user (< 0: percent of the series length; 0: minimum GCV; > 0: years).
int splineDetrendingMenu(Console& console);

// What the check before the fit of one series of n values, `measured` of
// them measured, found.
struct SeriesCheck {
  bool tooShort = false;         // fewer than 3 measured values: the run ends
  bool bandwidthRaised = false;  // the bandwidth is raised to 2 (a notice)
};
SeriesCheck checkSeries(int jdt, int n, int measured);

// The trend of one series: the spline of splineBandwidth(jdt, n)
// (splines/spline_parameter.h) through
// its n values (cgcv1, unknown error variance); a series with missing rings
// (NaN) is fitted to its measured rings at their own places (cubgcv or
// cugcv) and has NaN as the trend of a missing ring. `trend` has n entries.
// A spline routine's refusal propagates as its SplineFailure.
void fitSeriesTrend(int jdt, std::span<const float> values, std::span<float> trend);

// The notice of a raised bandwidth, once per series: an empty line and two
// menu lines (the not-less sign is the Mac OS Roman byte 0xB3).
std::vector<std::string> bandwidthRaisedNotice();

// The stop of series `seriesNumber`, too short to spline with `measured`
// measured values: four menu lines, no pause.
FatalStop tooShortToSplineStop(int seriesNumber, int measured);

// The SeriesSpliner of the loader for variable 2: the per-series check
// (checkSeries, showing bandwidthRaisedNotice or throwing
// tooShortToSplineStop) and the fit (fitSeriesTrend).
SeriesSpliner seriesSpliner(Console& console, int jdt);

}  // namespace tamber
