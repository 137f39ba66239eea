#pragma once
// The series plots: every series of the dataset at once, aligned by cambial
// age (main-menu option 1) or placed on the calendar (option 2), with the
// sample depth in the lower panel, followed by the PLOT Options Menu.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ground/console.h"
#include "dataset/chronology.h"
#include "dataset/dataset.h"
#include "ground/output_files.h"
#include "plotting/plot_device.h"
#include "plotting/plot_sequence.h"
#include "plotting/plotappear.h"
#include "plotting/session.h"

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
  // The chronology drawn over the calendar-year plot since [44] (none at
  // entry), and the mean it was built with, which the chronology files use.
  std::optional<Chronology> chronology;
  ChronologyMean chronologyMean = ChronologyMean::Arithmetic;
};

// The answer of the PLOT Options Menu that draws the chronology (calendar
// years only).
inline constexpr int kChronologyOption = 44;

// What the owner of a series plot makes of it beyond the ring widths: the
// values' label and axis, a curve drawn over the series by cambial age, a
// note under the lower panel, and appearance choices of its own with their
// menu rows (choice 5, the symbol colour that series do not have, may become
// the curve's colour).
struct SeriesPlotExtras {
  std::string yLabel = "Ring Widths(mm.)";
  bool axisBelowSmallest = false;  // the y axis starts 0.1 below the smallest value, not at 0
  std::span<const float> curve;    // its first value at dataset.minAge; drawn in lineColour[3]
  std::string note;                // under the lower panel
  std::string choiceFiveRow = " Symbol color     [n/a]   Min. X         [15]";
  std::vector<AppearanceChoice> choices;  // offered besides seriesAppearanceChoices(); 5 and 7 refused unless here
  std::string returnRow = "           RETURN to MAIN MENU [-1]";
  bool indexValues = false;        // dimensionless indices: the chronology may go to the data bank's layout
  // The RCS indices as computed, before the store truncated them to 0.01:
  // one per store position (RingIndices). The chronology and its signal
  // strength are built from them; empty: from the stored values.
  std::span<const double> unroundedIndices;
};

// Draws the series and runs the PLOT Options Menu until a negative answer.
// `extras` are the owner's (see SeriesPlotExtras); the session's input name
// is the title. `mainMenuOption` is 1 (by cambial age) or 2 (by calendar
// year). By calendar year the menu offers the chronology [44]: the mean of
// the values by year, arithmetic or robust, drawn over the series, with its
// signal strength in the report. Saved plots and series files never replace
// one of the session's protected files.
void plotseries(const Session& session, SeriesPlotState& state, const RingWidthDataset& dataset,
                const SeriesPlotExtras& extras, int mainMenuOption);

// The series plots' appearance choices: the common ones, and the colour (3)
// and style (6) of the series' lines. Symbol colour and type (5, 7) do not
// exist in the series plots.
std::vector<AppearanceChoice> seriesAppearanceChoices();

// The series plots' reset: the page, and the style table's entries 1 (the
// series), 2 (their sample depth) and 3 (a curve an owner draws over them).
void resetSeriesAppearance(PlotSettings& settings);

// The automatic axis set-up: x and y limits and ticks into state.settings,
// the sample-depth range and ticks into state. Run at entry and by [77],
// [88] and [99].
void seriesAxes(SeriesPlotState& state, const RingWidthDataset& dataset, const SeriesPlotExtras& extras,
                int mainMenuOption);

// The x axis of a plot by calendar year over minYear..maxYear: from
// minYear - (10 - (minYear mod 10)) to the next multiple of 10 above
// maxYear, ticks by the range (every 20, 50, 100 or 250 years).
void calendarYearAxis(AxisWindow& axes, int minYear, int maxYear);

// One drawing of the series plot, on the screen or into a file the user
// names.
void drawSeries(const Session& session, SeriesPlotState& state, const RingWidthDataset& dataset,
                const SeriesPlotExtras& extras, int mainMenuOption,
                PlotDestination destination = PlotDestination::Screen);

}  // namespace tamber
