#pragma once
// The crossdating check of main-menu option 6: the question of the segment
// length, the check of the raw ring widths (dataset/crossdating), its lines on
// the console and in the report, its two tables, and the segment plot with
// its options menu.
#include <optional>
#include <string>

#include "dataset/crossdating.h"
#include "dataset/dataset.h"
#include "plotting/plot_sequence.h"
#include "plotting/plotappear.h"
#include "plotting/session.h"

namespace tamber {

// The main-menu option.
inline constexpr int kCrossdatingOption = 6;

// Flagged segments listed on the console; the report and the segment table
// hold them all.
inline constexpr std::size_t kFlaggedLinesShown = 50;

// Why the check cannot run on a dataset (fewer than two series, or a span
// shorter than twice the shortest segment), as the console says it; nullopt
// when it can.
std::optional<std::string> crossdatingRefusal(const RingWidthDataset& raw);

// The longest segment the dataset allows: kMaxSegmentLength, or half its
// span rounded down to an even number of years.
int longestSegment(const RingWidthDataset& raw);

// The whole option on `raw`, the raw ring widths as loaded: the refusal and
// back, or the question, the check, its lines, the report block, the tables
// Xdate.seg.txt and Xdate.series.txt (written as every export, never over a
// protected file), then the segment plot and its menu until a negative
// answer.
void crossdatingDialogue(const Session& session, const RingWidthDataset& raw);

// The segment plot: one row per series with a measured ring, in order of its
// first year (the earliest at the top), its id at the left, a thin bar over
// its measured years and every segment it has over it, alternately a little
// above and below the bar (the segments overlap by half); segments that
// correlate in blue, flagged ones in red, and dashed in black and white.
// Calendar years on the x axis (the settings' limits); a legend under it.
void drawSegmentPlot(const Session& session, const PlotSettings& settings, const CrossdatingCheck& check,
                     const RingWidthDataset& raw, PlotDestination destination = PlotDestination::Screen);

// The segment plot's appearance at entry and after RESET [99]: the page of
// every plot, the x axis over the dataset's years and the rows.
PlotSettings segmentPlotSettings(const RingWidthDataset& raw, const CrossdatingCheck& check);

}  // namespace tamber
