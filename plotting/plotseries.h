#pragma once
// The series plots: every series of the dataset at once, aligned by cambial
// age (main-menu option 1) or placed on the calendar (option 2), with the
// sample depth in the lower panel, followed by the PLOT Options Menu.
#include <span>
#include <string>

#include "ground/console.h"
#include "dataset/dataset.h"
#include "ground/output_files.h"
#include "plotting/plot_device.h"
#include "plotting/plot_sequence.h"
#include "plotting/plotappear.h"

namespace tamber {

// Main-menu options that reach the series plots.
inline constexpr int kSeriesByAgeOption = 1;
inline constexpr int kSeriesByYearOption = 2;

// What the series plots keep from one call to the next; owned by the caller.
// Every call starts with a reset and the automatic axis set-up, so what the
// user changed does not survive a return to the main menu.
struct SeriesPlotState {
  PlotSettings settings;                 // plot kind = main-menu option
  float depthMax = 0.0f;                 // top of the sample-depth panel: largest depth + 1
  float depthTick = 0.0f;                // its major tick interval
  int depthMinorTicks = 0;               // and minor intervals; never user-settable
};

// Draws the series and runs the PLOT Options Menu until a negative answer.
// `code` chooses the y label and extras: RcsIndex starts the y axis at
// yMin - 0.1 and writes "RCS Standardization" under the lower panel;
// RcsCurve also draws `regionalCurve` (its first value at dataset.minAge) in
// lineColour[3] and offers the RCS fit colour. `inputFileName` is the title.
// `mainMenuOption` is 1 (by cambial age) or 2 (by calendar year).
// Saved plots and series files never replace one of `protectedFiles`.
void plotseries(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles, SeriesPlotState& state,
                const RingWidthDataset& dataset, AnalysisVariable code, std::span<const float> regionalCurve, const std::string& inputFileName,
                int mainMenuOption);

// The automatic axis set-up: x and y limits and ticks into state.settings,
// the sample-depth range and ticks into state. Run at entry and by [77],
// [88] and [99].
void seriesAxes(SeriesPlotState& state, const RingWidthDataset& dataset, AnalysisVariable code, int mainMenuOption);

// One drawing of the series plot, on the screen or into a file the user
// names.
void drawSeries(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles, SeriesPlotState& state,
                const RingWidthDataset& dataset, AnalysisVariable code, std::span<const float> regionalCurve, const std::string& inputFileName,
                int mainMenuOption, PlotDestination destination = PlotDestination::Screen);

}  // namespace tamber
