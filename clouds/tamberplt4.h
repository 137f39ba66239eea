#pragma once
// The single age-class view of the dot-cloud session (its VIEW curve fit
// option): one class at a time, its dots, its spline and the spline plus and
// minus one standard error, with the fit statistics printed under the plot.
//
// The user picks a class from a table of all classes, sees its plot, may
// change the plot's appearance, save the plot or the splines of all classes
// with their standard errors, pick another class, and finally returns to the
// dot-cloud session. Every class picked is recorded in the report file with
// its statistics.
#include <ostream>
#include <string>
#include <vector>

#include "clouds/cloud_build.h"
#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "ground/output_files.h"
#include "dataset/dataset.h"
#include "plotting/plot_device.h"
#include "plotting/plotappear.h"
#include "plotting/session.h"

namespace tamber {

// Length of the heading, statistics header and statistics texts.
inline constexpr std::size_t kViewTextLength = 256;

// The view's own state, kept between calls; owned by the dot-cloud session.
// Appearance, limits and ticks live in the session's PlotSettings; only the
// menu choice and the black-background flag are the view's.
struct SingleClassViewState {
  int choice = 99;                     // the last plot-menu answer
  int blackBackground = 0;             // this view's own background flag
  int selectedClass = 0;               // class number 1..classCount, 0 before the first selection
  std::string heading, statisticsHeader, statisticsLine;  // 256-character texts

  // The current class: its dots, and per year its spline and the spline minus
  // and plus one standard error (widened to double for the plotting calls).
  std::vector<double> dotYears, dotValues;
  std::vector<double> years, spline, lower, upper;
};

// Runs the view until the user answers its plot menu with a negative number.
//
// At entry the appearance is reset (plotappear, kind 4) on the session's
// settings: white background, text and frame colour 15; the per-class colours,
// styles and symbols stay (entries [1] and [2] are shared with the cloud plot:
// [1] spline and dots, [2] error bounds). The session's own blackBackground
// follows this view's flag (cleared by the reset, set by a background choice
// made here), so the cloud plot stays readable on the background left behind.
// The session's choice and plotKind are not changed.
//
// Selecting a class writes its heading and statistics to `report` and sets
// the x and y limits and ticks of the session's settings from the class's
// dots and error bounds; REPLOT, save plot and RESET keep what the user then
// set through the tick and limit choices. When the view returns, all the
// limits and ticks (x, y and z) are put back as they were at entry: they are
// the cloud plot's window, which the view only borrows. A class without dots
// or per-year values is refused with a notice.
// `classes`, `set.clouds` and `set.splines` are read only; the 66 answer
// writes the splines of all classes with their standard errors (savespline,
// rows up to set.summary.maxNs).
void Tamberplt4(const Session& session, SingleClassViewState& state, const AgeClassSet& classes, const CloudSet& set,
                PlotSettings& sessionSettings, AnalysisVariable variable);

// Limits and ticks of one class (the settings' xLow..yHigh and the x and y
// major intervals and minor counts), from its per-year years, lower and upper
// bounds and its dots. Exposed for tests.
void singleClassLimits(const SingleClassViewState& state, AxisWindow& window);

}  // namespace tamber
