#pragma once
// Series spline detrending: every series replaced, while it is loaded, by a
// cubic smoothing spline (its low-frequency trend in millimetres).
#include <span>

#include "ground/console.h"
#include "dataset/loader.h"

namespace tamber {

// The spline detrending menu; returns the spline parameter jdt typed by the
// user (< 0: percent of the series length; 0: minimum GCV; > 0: years).
int splineDetrendingMenu(Console& console);

// The lines that explain the spline parameter (kJdtExplanation of
// splines/bandwidth.h), indented 13 blanks, for the menus of this layer.
void printJdtExplanation(Console& console);

// The bandwidth handed to the spline for n values: -1 (minimum GCV) for
// jdt = 0; round(n * (-jdt / 100)) for jdt < 0 (the product rounded to single
// precision first, then to the nearest integer, halves away from zero); jdt
// itself for jdt > 0. Not yet raised to 2.
int bandwidthFromJdt(int jdt, int n);

// The SeriesSpliner of the loader for variable 2: the per-series check (the
// too-short stop and the notice for bandwidths below 2) and the fit (cgcv1
// with that bandwidth and an unknown error variance).
SeriesSpliner seriesSpliner(Console& console, int jdt);

}  // namespace tamber
