// The series plots: the exact PLplot calls of a drawing, the automatic axis
// and tick rules, and the PLOT Options Menu with its answers.
#include "plotting/plotseries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "detrend/rcs.h"
#include "support/dataset_builder.h"
#include "support/drawing_dialogue.h"
#include "support/recorded_calls.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::Calls;
using testing::countCalls;
using testing::countCallsStartingWith;
using testing::drawings;

// Two series: A at ages 1-3 (1901-1903, hundredths), B at ages 3-4
// (1903-1904, thousandths). Sample depth by age 1, 1, 2, 1; by year the same.
RingWidthDataset twoSeries() {
  return buildDataset({{"A", 1901, 0, 100, {100, 150, 200}}, {"B", 1903, 2, 1000, {500, 1500}}});
}

const std::vector<float> kCurve = {1.0f, 1.25f, 1.0f, 0.75f};
// A regional curve of bandwidth 3 chosen by minimum GCV.
const RcsState kRcs{.jdt = 0, .bandwidth = 3};

struct PlotRun {
  std::string transcript;
  Calls calls;
};

// The series plots the program makes: one per variable, and the regional
// curve over the ring widths (inside RCS).
enum class PlotOf { Raw, SplineTrend, RcsIndex, RcsCurve };

// Each plot as its owner makes it: the spline trend's label, the RCS index
// plot, the regional curve over the ring widths.
SeriesPlotExtras extrasOf(PlotOf code, std::span<const float> curve = {}) {
  switch (code) {
    case PlotOf::SplineTrend: {
      SeriesPlotExtras extras;
      extras.yLabel = "Spline Values(mm.)";
      return extras;
    }
    case PlotOf::RcsIndex:
      return rcsIndexPlot(kRcs);
    case PlotOf::RcsCurve:
      return regionalCurvePlot(curve, kRcs);
    default:
      return {};
  }
}

PlotRun runPlot(const RingWidthDataset& d, PlotOf code, int option, const std::string& answers,
            std::span<const float> curve = {}) {
  testing::DrawingDialogue dialogue(answers);
  SeriesPlotState state;
  std::ostringstream report;
  plotseries(Session{dialogue.console(), dialogue.device(), ProtectedFiles{}, report, "oak.rwl"}, state, d,
             extrasOf(code, curve), option);
  dialogue.expectAllAnswersRead();
  return {dialogue.screen(), dialogue.calls()};
}

// The whole sequence of the regional-curve plot: device, the figure's size,
// colour map, two panels, the series thin in a translucent shade of blue
// (two series: opaque), the curve over them in lineColour[3] (red), wide
// and continuous on a band of the page's colour, the sample depth with its
// labels across the axis as in the upper panel, the RCS note with the
// curve's bandwidth in the text colour, plend.
TEST(SeriesPlot, RegionalCurveSequence) {
  PlotRun run = runPlot(twoSeries(), PlotOf::RcsCurve, kSeriesByAgeOption, "-1\n", kCurve);
  Calls rest = {"plwind(0, 10, 0, 3)",
                "plcol0(15)",
                "plbox(\"ABCINTSN\", 20, 10, \"ABCINTSV\", 1, 10)",
                "plcol0(15)",
                "pllab(\"\", \"\", \"oak.rwl\")", "plmtex(\"b\", 3.5, 0.5, 0.5, \"Cambial Growth Years\")",
                "plmtex(\"l\", 3.024, 0.5, 0.5, \"Ring Widths(mm.)\")",
                "plscol0a(16, 0, 60, 255, 1)",
                "pllsty(1)",
                "plcol0(16)",
                "plwidth(0.6)",
                "plline(3, {1, 2, 3}, {1, 1.5, 2})",
                "plline(2, {3, 4}, {0.5, 1.5})",
                "pllsty(1)",
                "plcol0(0)",
                "plwidth(4)",
                "plline(4, {1, 2, 3, 4}, {1, 1.25, 1, 0.75})",
                "plcol0(1)",
                "plwidth(1.6)",
                "plline(4, {1, 2, 3, 4}, {1, 1.25, 1, 0.75})",
                "pladv(0)"};
  const Calls sizes = testing::figureSizes();
  rest.insert(rest.end(), sizes.begin(), sizes.end());
  rest.insert(rest.end(), {"plvpor(*)",
                           "plwind(0, 10, 0, 3)",
                           "pllsty(1)",
                           "plcol0(15)",
                           "plbox(\"ABCINTSN\", 20, 10, \"ABCINTSV\", 2, 2)",
                           "plcol0(15)",
                           "pllab(\"\", \"\", \"Sample Depth\")", "plmtex(\"b\", 3.5, 0.5, 0.5, \"Cambial Growth Years\")",
                           "plmtex(\"l\", 3.024, 0.5, 0.5, \"Number of Observations\")",
                           "plcol0(9)",
                           "plwidth(0.6)",
                           "plline(4, {1, 2, 3, 4}, {1, 1, 2, 1})",
                           "plwidth(0.7)",
                           "plcol0(15)",
                           "plmtex(\"b\", 5.4, 0.5, 0.5, \"RCS Standardization, bandwidth 3 yr (min. GCV)\")",
                           "plend()"});
  EXPECT_EQ(testing::maskViewports(run.calls), testing::openingThen("win3", rest));
}

// By calendar year, with changed colours (the line magenta, not its default
// blue), line style and a black background. Catches x values taken from the
// ages, the wrong depth array, the colour map not following the background,
// and settings not reaching both panels.
TEST(SeriesPlot, ByYearWithChangedAppearance) {
  PlotRun run = runPlot(twoSeries(), PlotOf::Raw, kSeriesByYearOption,
                    "1\n0\n2\n4\n3\n13\n4\n11\n6\n3\n0\n-1\n");
  std::vector<Calls> draws = drawings(testing::maskViewports(run.calls));
  ASSERT_EQ(draws.size(), 2u);
  Calls expected = {"plsdev(\"win3\")", "setFigureSize(170, 127.5)", "plscmap0n(19)", "plscol0(15, 255, 255, 255)",
                    "plscol0(0, 0, 0, 0)"};
  const Calls shades = testing::darkPageShades();
  expected.insert(expected.end(), shades.begin(), shades.end());
  expected.insert(expected.end(), {"plscolbg(0, 0, 0)", "plscol0(17, 170, 170, 170)", "plscol0(18, 120, 120, 120)",
                                   "plinit()", "plssub(1, 2)", "pladv(0)"});
  const Calls sizes = testing::figureSizes();
  expected.insert(expected.end(), sizes.begin(), sizes.end());
  expected.insert(expected.end(), {
                                      "plvpor(*)",
                                      "plwind(1892, 1910, 0, 3)",
                                      "plcol0(4)",
                                      "plbox(\"ABCINTSN\", 20, 10, \"ABCINTSV\", 1, 10)",
                                      "plcol0(11)",
                                      "pllab(\"\", \"\", \"oak.rwl\")", "plmtex(\"b\", 3.5, 0.5, 0.5, \"X-Dated Calendar Years\")",
                                      "plmtex(\"l\", 3.024, 0.5, 0.5, \"Ring Widths(mm.)\")",
                                      // Magenta as it is drawn on a dark page.
                                      "plscol0a(16, 255, 0, 255, 1)",
                                      "pllsty(3)",
                                      "plcol0(16)",
                                      "plwidth(0.6)",
                                      "plline(3, {1901, 1902, 1903}, {1, 1.5, 2})",
                                      "plline(2, {1903, 1904}, {0.5, 1.5})",
                                      "pladv(0)",
                                  });
  expected.insert(expected.end(), sizes.begin(), sizes.end());
  expected.insert(expected.end(), {
                                      "plvpor(*)",
                                      "plwind(1892, 1910, 0, 3)",
                                      "pllsty(3)",
                                      "plcol0(4)",
                                      "plbox(\"ABCINTSN\", 20, 10, \"ABCINTSV\", 2, 2)",
                                      "plcol0(11)",
                                      "pllab(\"\", \"\", \"Sample Depth\")", "plmtex(\"b\", 3.5, 0.5, 0.5, \"X-Dated Calendar Years\")",
                                      "plmtex(\"l\", 3.024, 0.5, 0.5, \"Number of Observations\")",
                                      "plcol0(13)",
                                      "plwidth(0.6)",
                                      "plline(4, {1901, 1902, 1903, 1904}, {1, 1, 2, 1})",
                                      "plwidth(0.7)",
                                      "plend()",
                                  });
  EXPECT_EQ(draws[1], expected);
}

// The two panels' boxes start alike on the page, whatever their tick
// labels: their viewports have the same left edge (the y label of the
// depth panel, with its deeper labels, sets it for both).
TEST(SeriesPlot, PanelsAligned) {
  std::vector<testing::SeriesInput> many;
  for (int i = 0; i < 120; ++i) many.push_back({"S" + std::to_string(i), 1901, 0, 100, {100, 150, 200}});
  PlotRun run = runPlot(buildDataset(many), PlotOf::Raw, kSeriesByYearOption, "-1\n");
  const Calls viewports = testing::matching(run.calls, "plvpor(");
  ASSERT_EQ(viewports.size(), 2u);
  auto left = [](const std::string& call) { return call.substr(0, call.find(',')); };
  EXPECT_EQ(left(viewports[0]), left(viewports[1]));
  // Three-digit depth labels: both y labels stand further out than for one
  // digit, one above the other.
  EXPECT_EQ(testing::matching(run.calls, "plmtex(\"l\"").front(),
            "plmtex(\"l\", " + logNumber(yLabelDisplacement(3)) + ", 0.5, 0.5, \"Ring Widths(mm.)\")");
  EXPECT_EQ(testing::matching(run.calls, "plmtex(\"l\"").back(),
            "plmtex(\"l\", " + logNumber(yLabelDisplacement(3)) + ", 0.5, 0.5, \"Number of Observations\")");
  // 120 series, thin and faint: where they overlap the colour deepens.
  EXPECT_EQ(testing::matching(run.calls, "plscol0a(").front(),
            "plscol0a(16, 0, 60, 255, " + logNumber(2.5 / std::sqrt(120.0)) + ")");
}

// The automatic set-up. Catches the x limits not reaching the next multiple
// of 10 strictly above, the calendar low limit rule (1801 gives 1792), and
// the tick boundaries.
TEST(SeriesAxes, LimitsAndTicks) {
  struct Case {
    int option;
    PlotOf code;
    int minYear, maxYear, maxAge;
    float yMin, yMax;
    float xLow, xHigh, yLow, yHigh, xMajor;
    int xMinor;
    float yMajor;
    int yMinor;
  };
  const PlotOf raw = PlotOf::Raw;
  const Case cases[] = {
      {1, raw, 1801, 1990, 347, 0.1f, 5.2f, 0, 350, 0, 6, 50, 5, 1, 5},   // R = 350; NINT(5.7) = 6
      {1, raw, 1801, 1990, 350, 0.1f, 9.0f, 0, 360, 0, 10, 50, 5, 1, 5},  // NINT(9.5) = 10
      {1, raw, 1801, 1990, 190, 0.1f, 10.2f, 0, 200, 0, 11, 20, 10, 4, 4},
      {1, raw, 1801, 1990, 499, 0.1f, 0.4f, 0, 500, 0, 1, 50, 5, 0.5f, 5},
      {1, raw, 1801, 1990, 500, 0.1f, 4.4f, 0, 510, 0, 5, 100, 10, 1, 10},
      {1, raw, 1801, 1990, 1001, 0.1f, 0.6f, 0, 1010, 0, 1, 250, 5, 0.5f, 5},
      {2, raw, 1801, 1990, 10, 0.1f, 3.0f, 1792, 2000, 0, 4, 50, 5, 1, 10},   // R = 209
      {2, raw, 1811, 1999, 10, 0.1f, 3.0f, 1802, 2000, 0, 4, 20, 10, 1, 10},  // R = 199
      {2, raw, 1805, 1990, 10, 0.1f, 3.0f, 1800, 2000, 0, 4, 50, 5, 1, 10},   // R = 201
      {2, raw, 1800, 1989, 10, 0.1f, 3.0f, 1790, 1990, 0, 4, 50, 5, 1, 10},   // R = 201
      {2, raw, 1100, 1999, 10, 0.1f, 3.0f, 1090, 2000, 0, 4, 100, 10, 1, 10}, // R = 911
      {2, raw, 1001, 1999, 10, 0.1f, 3.0f, 992, 2000, 0, 4, 250, 5, 1, 10},   // R = 1009
      // Years BC: the low limit and the next ten above as for years AD
      // (-1689 gives -1698 as 1801 gives 1792; -1488 gives -1480).
      {2, raw, -1689, -1488, 10, 0.1f, 3.0f, -1698, -1480, 0, 4, 50, 5, 1, 10},  // R = 219
      {1, PlotOf::RcsIndex, 1801, 1990, 347, 0.25f, 2.7f, 0, 350, 0.25f - 0.1f, 3, 50, 5, 1, 10},
  };
  for (const Case& c : cases) {
    RingWidthDataset d;
    d.minYear = c.minYear, d.maxYear = c.maxYear, d.minAge = 1, d.maxAge = c.maxAge;
    d.yMin = c.yMin, d.yMax = c.yMax;
    SeriesPlotState state;
    seriesAxes(state, d, extrasOf(c.code), c.option);
    const PlotSettings& s = state.settings;
    std::string where = "option " + std::to_string(c.option) + " years " + std::to_string(c.minYear) + "-" +
                        std::to_string(c.maxYear) + " maxAge " + std::to_string(c.maxAge);
    EXPECT_EQ(s.xLow, c.xLow) << where;
    EXPECT_EQ(s.xHigh, c.xHigh) << where;
    EXPECT_EQ(s.yLow, c.yLow) << where;
    EXPECT_EQ(s.yHigh, c.yHigh) << where;
    EXPECT_EQ(s.xMajorTick, c.xMajor) << where;
    EXPECT_EQ(s.xMinorTicks, c.xMinor) << where;
    EXPECT_EQ(s.yMajorTick, c.yMajor) << where;
    EXPECT_EQ(s.yMinorTicks, c.yMinor) << where;
  }
}

TEST(SeriesAxes, DepthTicks) {
  struct Case {
    int maxDepth;  // D is this + 1
    float tick;
    int minor;
  };
  const Case cases[] = {{19, 2, 2},        {20, 20, 10},      {99, 20, 10},     {100, 100, 4},
                        {499, 100, 4},     {500, 200, 4},     {999, 200, 4},     {1000, 1000, 4},   {4999, 1000, 4},  {5000, 2000, 2},
                        {9999, 2000, 2},   {10000, 5000, 4},  {14999, 5000, 4}, {15000, 5000, 2},
                        {21999, 5000, 2}};
  for (const Case& c : cases) {
    for (int option : {kSeriesByAgeOption, kSeriesByYearOption}) {
      RingWidthDataset d;
      d.maxAgeDepth = option == kSeriesByAgeOption ? c.maxDepth : 7;
      d.maxYearDepth = option == kSeriesByYearOption ? c.maxDepth : 7;
      SeriesPlotState state;
      seriesAxes(state, d, SeriesPlotExtras{}, option);
      EXPECT_EQ(state.depthMax, static_cast<float>(c.maxDepth + 1)) << c.maxDepth;
      EXPECT_EQ(state.depthTick, c.tick) << c.maxDepth;
      EXPECT_EQ(state.depthMinorTicks, c.minor) << c.maxDepth;
    }
  }
}

// The menu with every kind of refused answer and a few accepted ones.
// Catches changed texts, the "not available" number not right-justified in
// two columns, and a missing RETURN pause.
TEST(SeriesMenu, RefusedAnswersTranscript) {
  PlotRun run = runPlot(twoSeries(), PlotOf::Raw, kSeriesByAgeOption,
                    "7\n\n5\n\n18\n\n50\nab\n\nx\n\n\n8\n30\n66\n3\n-1\n");
  EXPECT_MATCHES_FIXTURE(run.transcript, testing::fixturePath("plotting/series_menu.txt"));
  // The entry drawing and the one of the empty answer (read as 0).
  EXPECT_EQ(drawings(run.calls).size(), 2u);
}

// The RCS fit colour dialogue: the colour table named as drawn on the white
// page (White(0) ... Black(15)), 16 refused, 3 accepted and used for the
// curve at the next drawing.
TEST(SeriesMenu, RcsFitColourTranscript) {
  PlotRun run = runPlot(twoSeries(), PlotOf::RcsCurve, kSeriesByAgeOption, "5\n16\n-1\n3\n0\n-1\n", kCurve);
  EXPECT_MATCHES_FIXTURE(run.transcript, testing::fixturePath("plotting/series_menu_rcs.txt"));
  std::vector<Calls> draws = drawings(run.calls);
  ASSERT_EQ(draws.size(), 2u);
  // The curve is drawn twice: on its band of the background colour, then
  // in its own colour.
  auto last = std::find(draws[1].rbegin(), draws[1].rend(), "plline(4, {1, 2, 3, 4}, {1, 1.25, 1, 0.75})");
  ASSERT_NE(last, draws[1].rend());
  auto curve = last.base() - 1;
  auto colour = std::find_if(std::make_reverse_iterator(curve), draws[1].rend(),
                             [](const std::string& call) { return call.starts_with("plcol0("); });
  ASSERT_NE(colour, draws[1].rend());
  EXPECT_EQ(*colour, "plcol0(3)");
}

// Max. X then REPLOT: both panels use the new limit and the user's ticks
// stay; RESET brings back the automatic limits. Catches REPLOT running the
// automatic set-up, and [99] not running it.
TEST(SeriesMenu, ReplotKeepsUserLimitsResetRestores) {
  PlotRun run = runPlot(twoSeries(), PlotOf::Raw, kSeriesByAgeOption, "14\n400\n8\n100\n0\n99\n-1\n");
  std::vector<Calls> draws = drawings(run.calls);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(countCalls(draws[1], "plwind(0, 400, 0, 3)"), 2);  // upper (y 0-3) and lower (depth 0-3)
  EXPECT_EQ(countCalls(draws[1], "plbox(\"ABCINTSN\", 100, 10, \"ABCINTSV\", 1, 10)"), 1);
  EXPECT_EQ(countCalls(draws[1], "plbox(\"ABCINTSN\", 100, 10, \"ABCINTSV\", 2, 2)"), 1);
  EXPECT_EQ(countCalls(draws[2], "plwind(0, 10, 0, 3)"), 2);
  EXPECT_EQ(countCalls(draws[2], "plbox(\"ABCINTSN\", 20, 10, \"ABCINTSV\", 2, 2)"), 1);
}

// [77] and [88]: the file is asked for, the plot goes to PostScript once
// with automatic limits, and the next drawing is on the screen again.
TEST(SeriesMenu, SavePlotThenScreen) {
  testing::ScratchDir dir;
  const std::string file = (dir.path() / "series.ps").string();
  PlotRun run = runPlot(twoSeries(), PlotOf::SplineTrend, kSeriesByAgeOption,
                    "14\n400\n77\n" + file + "\n0\n88\n\n-1\n");
  std::vector<Calls> draws = drawings(run.calls);
  ASSERT_EQ(draws.size(), 3u);  // entry, [77], [0]; the [88] was cancelled
  EXPECT_EQ(draws[1][0], "plsdev(\"pscairo\")");
  EXPECT_EQ(draws[1][1], "plsfnam(\"" + file + "\")");
  EXPECT_EQ(testing::matching(draws[1], "plwind(").front(), "plwind(0, 10, 0, 3)");
  EXPECT_EQ(testing::matching(draws[1], "plmtex(\"l\"").front(),
            "plmtex(\"l\", 3.024, 0.5, 0.5, \"Spline Values(mm.)\")");
  EXPECT_EQ(draws[1].back(), "plend()");
  EXPECT_EQ(draws[2][0], "plsdev(\"win3\")");
  EXPECT_NE(run.transcript.find(" Enter option number > Enter graphics output file name: "), std::string::npos);
  EXPECT_NE(run.transcript.find("Enter graphics output file name:              No file name given: the plot is not saved.\n"),
            std::string::npos);
}

// RCS index values: the y axis starts at yMin - 0.1, the label has no unit,
// a grey line at 1 runs across the window over the series, and the note
// with the curve's bandwidth is written under the lower panel in the text
// colour (not the depth line's blue); raw values have none of these.
TEST(SeriesPlot, RcsIndexAxisAndNote) {
  RingWidthDataset d = twoSeries();
  PlotRun index = runPlot(d, PlotOf::RcsIndex, kSeriesByAgeOption, "-1\n");
  EXPECT_EQ(testing::matching(index.calls, "plwind(").front(), "plwind(0, 10, " + logNumber(0.5f - 0.1f) + ", 3)");
  EXPECT_EQ(testing::matching(index.calls, "plmtex(\"l\"").front(),
            "plmtex(\"l\", 3.024, 0.5, 0.5, \"RCS Index Values\")");  // labels 1 to 3
  const auto reference = std::find(index.calls.begin(), index.calls.end(), "plline(2, {0, 10}, {1, 1})");
  ASSERT_NE(reference, index.calls.end());
  EXPECT_EQ(*(reference - 1), "plwidth(0.7)");
  EXPECT_EQ(*(reference - 2), "plcol0(18)");
  EXPECT_LT(std::find(index.calls.begin(), index.calls.end(), "plline(2, {3, 4}, {0.5, 1.5})"), reference);
  ASSERT_GE(index.calls.size(), 3u);
  EXPECT_EQ(index.calls[index.calls.size() - 3], "plcol0(15)");
  EXPECT_EQ(index.calls[index.calls.size() - 2],
            "plmtex(\"b\", 5.4, 0.5, 0.5, \"RCS Standardization, bandwidth 3 yr (min. GCV)\")");
  PlotRun raw = runPlot(d, PlotOf::Raw, kSeriesByAgeOption, "-1\n");
  EXPECT_EQ(countCallsStartingWith(raw.calls, "plmtex(\"b\", 5.4"), 0);
  EXPECT_EQ(countCalls(raw.calls, "plcol0(18)"), 0);
}

// Missing rings break a series' line: each run of measured rings is a line
// of its own at its true years (a ring alone between two gaps is a line of
// one point); the sample depth leaves them out. Catches a missing-ring mark
// drawn as -9.99 mm and a line closed across the gap.
TEST(SeriesPlot, LineBreaksAtMissingRings) {
  RingWidthDataset d = buildDataset(
      {{"GAP", 1901, 0, 100, {100, kMissingRing, 150, 200, kMissingRing, 250, kMissingRing, kMissingRing}},
       {"FULL", 1901, 0, 100, {50, 50}}});
  PlotRun run = runPlot(d, PlotOf::Raw, kSeriesByYearOption, "-1\n");
  Calls lines;
  for (const std::string& call : run.calls) {
    if (call.starts_with("plline(")) lines.push_back(call);
  }
  EXPECT_EQ(lines, (Calls{"plline(1, {1901}, {1})", "plline(2, {1903, 1904}, {1.5, 2})", "plline(1, {1906}, {2.5})",
                          "plline(2, {1901, 1902}, {0.5, 0.5})",
                          "plline(8, {1901, 1902 .. 1908; sum 15236; min 1901; max 1908}, "
                          "{2, 1 .. 0; sum 6; min 0; max 2})"}));
}

// A series without rings draws nothing, and an empty dataset still gives a
// complete plot sequence and the menu.
TEST(SeriesPlot, EmptySeriesAndEmptyDataset) {
  RingWidthDataset d = buildDataset({{"A", 1901, 0, 100, {100, 150}}, {"E", 1950, 0, 100, {}}});
  PlotRun run = runPlot(d, PlotOf::Raw, kSeriesByAgeOption, "-1\n");
  EXPECT_EQ(countCallsStartingWith(run.calls, "plline("), 2);  // series A and the depth curve
  PlotRun empty = runPlot(RingWidthDataset{}, PlotOf::Raw, kSeriesByYearOption, "-1\n");
  EXPECT_EQ(empty.calls.back(), "plend()");
}

}  // namespace
}  // namespace tamber
