#pragma once
// The picture of the dot-cloud session: the plot ranges derived after each
// build, and one drawing of the clouds.
//
// The upper panel shows every dot of every class at its calendar year in the
// class's symbol and colour, with the class's per-year spline through it. The
// lower panel holds a legend naming each class (one column for up to 15
// classes, four columns beyond), or, on request, a 3-D view in which the
// spline of class k runs along line k of an age-class axis.
#include <span>
#include <string>

#include "clouds/cloud_build.h"
#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "ground/output_files.h"
#include "dataset/dataset.h"
#include "plotting/plot_device.h"
#include "plotting/plot_sequence.h"
#include "plotting/plotappear.h"
#include "plotting/session.h"

namespace tamber {

// The axis labels of the cloud plot (the title is the input file name).
struct CloudLabels {
  std::string x;
  std::string y;
};

inline constexpr const char* kCloudXLabel = "re-dated cambial growth years";
inline constexpr const char* kNormalisedYLabel = "(Normalized Values)";

// The y label of both cloud pictures: "(RRW mm.)" for raw ring widths,
// "(Spline mm.)" for the spline trend values, "(RCS index)" for the RCS and
// signal-free RCS indices, which have no unit.
const char* cloudYLabel(AnalysisVariable variable);

// Rounds the raw extremes in settings.xLow..yHigh to the plot ranges of the
// cloud plot and the single age-class view, and chooses their x and y ticks
// from the rounded spans:
//   xLow  = xLow - r(xLow),  xHigh = xHigh + 10 - r(xHigh),
//   r(x) the distance of x above the multiple of 10 at or below it
//   (1903..1987 gives 1900..1990, 1900..1990 gives 1900..2000; a year
//   before the common era also goes down, -1903 to -1910, so that the
//   window still holds the first year),
//   yHigh = NINT(yHigh) + 0.5 (halves away from zero), yLow the whole
//   number at or below yLow, so that every dot stays in the window.
void roundCloudLimits(AxisWindow& window);

// The range step, run once after every build: copies the build's raw
// extremes into the limits of `settings`, rounds them and chooses the x and y
// ticks (roundCloudLimits), leaves the z ticks to PLplot (0, 0), sets both
// labels from `variable`, and finally widens the y range to hold the splines
// (zLow, zHigh) after the ticks were chosen.
void cloudRanges(AxisWindow& window, CloudLabels& labels, const BuildSummary& summary,
                 AnalysisVariable variable);

// The y range (and ticks) and the z range of normalised clouds, from the
// values drawn: the dots of the classes normalised and the splines of all
// but the classes left out (`status`, per class from class 1). The lowest
// value's whole number at or below it to the nearest whole number to the
// highest raised by a half, as roundCloudLimits rounds; z the splines'
// extremes. Left as it is when nothing is drawn.
void normalisedRanges(AxisWindow& window, const CloudSet& set, std::span<const NormStatus> status, int count);

// What a drawing shows besides the settings and the clouds.
struct CloudView {
  int view3d = 0;            // 1: the lower panel shows the 3-D view (needs 2 classes or more)
  float altitude = 80.0f;    // of the 3-D view, degrees
  float azimuth = 125.0f;
  bool normalised = false;   // the clouds are normalised: normStatus thins the picture
  std::span<const NormStatus> normStatus;  // per class, index k - 1; classes beyond it are drawn
};

// One drawing, on the screen or into a file the user names, through
// openPlot/closePlot; a black-and-white file gives each class with the
// default symbol and line style a pair of its own. Classes 1..classCount are drawn, as far as `set`
// holds them. While normalised, a class marked ClassLeftOut is not drawn at
// all (neither in the 3-D view) and one marked CloudLeftOut keeps its spline
// but loses its dots. Changes no data.
void drawClouds(const Session& session, PlotDestination destination, const PlotSettings& settings,
                const AgeClassSet& classes, const CloudSet& set, const CloudLabels& labels, const CloudView& view);

// The height (mm) of the legend under the clouds of `set` on a figure
// `figureWidth` mm wide.
double legendHeight(double figureWidth, const AgeClassSet& classes, const CloudSet& set);

}  // namespace tamber
