// The cloud plot: plot ranges and ticks after a build, and the PLplot calls of
// one drawing (clouds and splines, legends, the 3-D view, normalised thinning).
#include "clouds/cloud_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "clouds/cloud_appearance.h"
#include "ground/fortran_format.h"
#include "support/drawing_dialogue.h"
#include "support/recorded_calls.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using ::tamber::testing::Calls;
using ::tamber::testing::countCalls;
using ::tamber::testing::matching;

struct RangeCase {
  float xLow, xHigh, yLow, yHigh, zLow, zHigh;  // raw extremes of the build
  float limits[4];                              // xLow, xHigh, yLow, yHigh after the range step
  float xTick;
  int xMinor;
  float yTick;
  int yMinor;
};

// The range step: x to multiples of 10 (a multiple of 10 gains 10 at the top),
// y down to the whole number at or below the lowest dot and to NINT + 0.5 at
// the top, ticks from the spans, then the y range widened to hold the splines
// with the ticks kept.
TEST(CloudRanges, LimitsAndTicks) {
  const RangeCase cases[] = {
      // 1903..1987: 1900..1990, span 90.
      {1903, 1987, 0.12f, 3.47f, 0.5f, 3.0f, {1900, 1990, 0.0f, 3.5f}, 10, 10, 1.0f, 10},
      // 1900..1990: 1900..2000, span 100.
      {1900, 1990, 0.12f, 3.47f, 0.5f, 3.0f, {1900, 2000, 0.0f, 3.5f}, 10, 10, 1.0f, 10},
      // A spline value of 3.9 widens the top after the ticks were chosen.
      {1903, 1987, 0.12f, 3.47f, 0.5f, 3.9f, {1900, 1990, 0.0f, 3.9f}, 10, 10, 1.0f, 10},
      // A spline below the dots widens the bottom.
      {1903, 1987, 0.62f, 3.47f, -0.25f, 3.0f, {1900, 1990, -0.25f, 3.5f}, 10, 10, 1.0f, 10},
      // The lowest dot at 0.62 gives 0, not the nearest 1 that hid the dots
      // under it.
      {1903, 1987, 0.62f, 3.47f, 0.9f, 3.0f, {1900, 1990, 0.0f, 3.5f}, 10, 10, 1.0f, 10},
      // Spans 101..300, 301..500, 501..1000, above 1000.
      {1801, 1990, 0.4f, 0.4f, 0.4f, 0.4f, {1800, 2000, 0.0f, 0.5f}, 20, 10, 0.5f, 5},
      {1601, 1990, 0.4f, 4.4f, 0.4f, 0.4f, {1600, 2000, 0.0f, 4.5f}, 50, 5, 2.0f, 10},
      {1001, 1990, 0.4f, 9.4f, 0.4f, 0.4f, {1000, 2000, 0.0f, 9.5f}, 100, 10, 2.0f, 10},
      {626, 1983, 0.4f, 9.6f, 0.4f, 0.4f, {620, 1990, 0.0f, 10.5f}, 250, 5, 2.0f, 5},
      // Halves round away from zero; years before the common era go down to
      // the decade at or below them too, so the first dots stay inside.
      {-1903, -1887, -2.5f, 2.5f, 0.0f, 0.0f, {-1910, -1880, -3.0f, 3.5f}, 10, 10, 2.0f, 10},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.xLow) + ".." + std::to_string(c.xHigh) + " y " + std::to_string(c.yLow) + ".." +
                 std::to_string(c.yHigh) + " z " + std::to_string(c.zLow) + ".." + std::to_string(c.zHigh));
    BuildSummary b;
    b.xLow = c.xLow;
    b.xHigh = c.xHigh;
    b.yLow = c.yLow;
    b.yHigh = c.yHigh;
    b.zLow = c.zLow;
    b.zHigh = c.zHigh;
    PlotSettings s;
    s.zMajorTick = 5.0f;
    s.zMinorTicks = 3;
    CloudLabels labels;
    cloudRanges(s, labels, b, AnalysisVariable::Raw);
    EXPECT_EQ(s.xLow, c.limits[0]);
    EXPECT_EQ(s.xHigh, c.limits[1]);
    EXPECT_EQ(s.yLow, c.limits[2]);
    EXPECT_EQ(s.yHigh, c.limits[3]);
    EXPECT_EQ(s.zLow, c.zLow);
    EXPECT_EQ(s.zHigh, c.zHigh);
    EXPECT_EQ(s.xMajorTick, c.xTick);
    EXPECT_EQ(s.xMinorTicks, c.xMinor);
    EXPECT_EQ(s.yMajorTick, c.yTick);
    EXPECT_EQ(s.yMinorTicks, c.yMinor);
    EXPECT_EQ(s.zMajorTick, 0.0f);
    EXPECT_EQ(s.zMinorTicks, 0);
  }
}

TEST(CloudRanges, LabelsFollowTheVariable) {
  const std::pair<AnalysisVariable, const char*> rows[] = {{AnalysisVariable::Raw, "(RRW mm.)"},
                                                           {AnalysisVariable::SplineTrend, "(Spline mm.)"},
                                                           {AnalysisVariable::RcsIndex, "(RCS index)"},
                                                           {AnalysisVariable::SignalFreeRcsIndex, "(RCS index)"}};
  for (const auto& [variable, yLabel] : rows) {
    PlotSettings s;
    CloudLabels labels{"old", "(Normalized Values)"};
    cloudRanges(s, labels, BuildSummary{}, variable);
    EXPECT_EQ(labels.x, "re-dated cambial growth years");
    EXPECT_EQ(labels.y, yLabel);
  }
}

// Classes 1..n of ages 10k-9..10k; class k has dots at 1900 + k and
// 1901 + k, and a spline over 1900..1902. Settings as after a reset.
struct Picture {
  AgeClassSet classes;
  CloudSet set;
  PlotSettings settings;
  CloudLabels labels{"re-dated cambial growth years", "(RRW mm.)"};

  explicit Picture(int n) {
    classes.classCount = n;
    for (int k = 1; k <= n; ++k) {
      classes.at(k) = {10 * k - 9, 10 * k, 10, 0};
      DotCloud c;
      c.dotYear = {1900.0f + k, 1901.0f + k};
      c.dotValue = {0.5f * k, 0.25f};
      set.clouds.push_back(c);
      CloudSpline s;
      s.splineYear = {1900, 1901, 1902};
      s.splineValue = {1.0f, 1.5f, static_cast<float>(k)};
      s.splineStdErr = {0, 0, 0};
      s.bandwidth = 20.0f;
      s.label = padRight("  20 fixed years cutoff", 256);
      set.splines.push_back(s);
    }
    resetCloudAppearance(settings);
    settings.xLow = 1900;
    settings.xHigh = 1990;
    settings.yLow = 0;
    settings.yHigh = 3.5f;
    settings.zLow = 0.25f;
    settings.zHigh = 3.25f;
    settings.xMajorTick = 10;
    settings.xMinorTicks = 10;
    settings.yMajorTick = 1;
    settings.yMinorTicks = 10;
  }

  std::optional<PixelGrid> pixels;  // the device's, none as in the plot log
  double width = kDefaultFigureWidth;

  Calls draw(const CloudView& view, PlotDestination destination = PlotDestination::Screen,
             const std::string& answers = "") {
    testing::DrawingDialogue dialogue(answers);
    dialogue.device().setPixelGrid(pixels);
    std::ostringstream report;
    drawClouds(Session{dialogue.console(), dialogue.device(), ProtectedFiles{}, report,
                       "gp.rwl                                  ", width},
               destination, settings, classes, set, labels, view);
    return dialogue.calls();
  }
};

// The calls after the lower panel's pladv(0) (the 3-D view's subpage),
// without the final plend.
Calls lowerPanel(const Calls& calls) {
  auto second = std::find(std::find(calls.begin(), calls.end(), "pladv(0)") + 1, calls.end(), "pladv(0)");
  EXPECT_NE(second, calls.end());
  EXPECT_EQ(calls.back(), "plend()");
  return Calls(second + 1, calls.end() - 1);
}

// Where the legend starts: its viewport, the last of the drawing.
Calls::const_iterator legendStart(const Calls& calls) {
  auto at = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) { return c.starts_with("plvpor("); });
  EXPECT_NE(at, calls.rend());
  return at.base() - 1;
}

// The calls of the legend, from its viewport on, without the final plend.
Calls legend(const Calls& calls) {
  EXPECT_EQ(calls.back(), "plend()");
  return Calls(legendStart(calls), calls.end() - 1);
}

// The calls before the legend: the opening, the frame and the upper panel.
Calls upperPanel(const Calls& calls) { return Calls(calls.begin(), legendStart(calls)); }

// The texts of plptex calls, in their order.
std::vector<std::string> texts(const Calls& calls) {
  std::vector<std::string> out;
  for (const std::string& c : matching(calls, "plptex(")) {
    const std::size_t open = c.find('"');
    out.push_back(c.substr(open + 1, c.size() - open - 3));
  }
  return out;
}

// The symbol height every plot gives a symbol: its drawn size on the page.
std::string symbolHeight(int code, double width = kDefaultFigureWidth) {
  return "plssym(" + logNumber(symbolHeightFor(code, filePage(width).symbolSize)) + ", 1)";
}

// The whole upper panel for two classes: the page with a legend band, the
// frame with the y labels across their axis, the dots of both classes at
// the star's drawn size, then both splines over them, each on a band of the
// page's colour (the halo) first; then the legend: its band in mm, the
// spline description once, each class a sample of its line with its symbol
// at the drawn size and its age range, class 1 (blue after a reset) first.
TEST(DrawClouds, TwoClassesWithLegend) {
  Picture p(2);
  const FigurePage page = filePage(kDefaultFigureWidth);
  const std::string curve = "plwidth(" + logNumber(page.curveWidth) + ")";
  const std::string halo = "plwidth(" + logNumber(page.haloWidth) + ")";
  const std::string frame = "plwidth(" + logNumber(page.frameWidth) + ")";
  const Calls all = p.draw(CloudView{});
  Calls expected = testing::bandOpeningThen("win3", {
                   "plwind(1900, 1990, 0, 3.5)",
                   "plcol0(15)",
                   "plbox(\"abcintsn\", 10, 10, \"abcintsv\", 1, 10)",
                   "plcol0(15)",
                   "pllab(\"\", \"\", \"gp.rwl\")",
                   "plmtex(\"b\", 3.5, 0.5, 0.5, \"re-dated cambial growth years\")",
                   "plmtex(\"l\", 3.024, 0.5, 0.5, \"(RRW mm.)\")",
                   frame,
                   "plcol0(9)",
                   symbolHeight(18),
                   "plpoin(2, {1901, 1902}, {0.5, 0.25}, 18)",
                   "plcol0(1)",
                   symbolHeight(18),
                   "plpoin(2, {1902, 1903}, {1, 0.25}, 18)",
                   "pllsty(1)", "plcol0(0)", halo, "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})",
                   "pllsty(1)", "plcol0(9)", curve, "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})", "pllsty(1)",
                   "pllsty(1)", "plcol0(0)", halo, "plline(3, {1900, 1901, 1902}, {1, 1.5, 2})",
                   "pllsty(1)", "plcol0(1)", curve, "plline(3, {1900, 1901, 1902}, {1, 1.5, 2})", "pllsty(1)",
                   frame});
  EXPECT_EQ(testing::maskViewports(upperPanel(all)), expected);
  const Calls key = legend(all);
  EXPECT_EQ(texts(key), (std::vector<std::string>{"Cambial age classes; splines: 20 fixed years cutoff", "1-10",
                                                  "11-20"}));
  EXPECT_EQ(matching(key, "plssym("), (Calls{symbolHeight(18), symbolHeight(18)}));
  EXPECT_EQ(matching(key, "plpoin(").size(), 2u);
  EXPECT_EQ(matching(key, "plcol0("),
            (Calls{"plcol0(15)", "plcol0(9)", "plcol0(9)", "plcol0(15)", "plcol0(1)", "plcol0(1)", "plcol0(15)"}));
}

// The dots of the upper panel: from the first dot's colour (after the y
// label) to the first spline's halo.
Calls dotCalls(const Calls& calls) {
  auto label = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("plmtex(\"l\""); });
  auto start = std::find_if(label, calls.end(), [](const std::string& c) { return c.starts_with("plssym("); });
  auto end = std::find(start, calls.end(), "plcol0(0)");
  EXPECT_NE(end, calls.end());
  return Calls(start - 1, end - 1);
}

// Catches a cloud drawn more than once per pixel, classes merged into one
// another, and dots out of order, on a device with pixels (here one year by
// 0.1 mm): each class draws the last of its dots on a pixel, in order; a dot
// of class 1 that class 2 draws over exactly, with the same symbol, gives
// way to class 1's other dot on that pixel. In black and white the classes
// have symbols of their own, in light grey, and hide nothing of each other.
// A cloud left out by the normalisation draws nothing.
TEST(DrawClouds, DotsOncePerPixel) {
  Picture p(3);
  p.set.clouds[0].dotYear = {1901.0f, 1901.3f, 1905.0f};
  p.set.clouds[0].dotValue = {0.5f, 0.52f, 0.5f};
  p.set.clouds[1].dotYear = {1901.3f, 1930.0f};
  p.set.clouds[1].dotValue = {0.52f, 1.0f};
  PixelGrid grid;
  grid.xScale = 1.0;
  grid.xShift = -1900.0;
  grid.yScale = 10.0;
  grid.columns = 90;
  grid.rows = 35;
  p.pixels = grid;
  const std::vector<NormStatus> marks = {NormStatus::Normalised, NormStatus::Normalised, NormStatus::CloudLeftOut};
  const CloudView normalised{0, 80.0f, 125.0f, true, marks};
  EXPECT_EQ(dotCalls(p.draw(normalised)),
            (Calls{"plcol0(9)", symbolHeight(18), "plpoin(2, {1901, 1905}, {0.5, 0.5}, 18)", "plcol0(1)",
                   symbolHeight(18), "plpoin(2, {1901.3, 1930}, {0.52, 1}, 18)"}));
  EXPECT_EQ(dotCalls(p.draw(normalised, PlotDestination::BlackAndWhiteFile, "clouds.ps\n")),
            (Calls{"plcol0(17)", symbolHeight(17), "plpoin(2, {1901.3, 1905}, {0.52, 0.5}, 17)", "plcol0(17)",
                   symbolHeight(4), "plpoin(2, {1901.3, 1930}, {0.52, 1}, 4)"}));
}

// The legend's layout: the classes down each column, then the next, as many
// columns as the page's width holds; the band as high as its rows. Catches
// rows or columns out of order, a band that does not grow with the rows,
// and an entry without its line sample or symbol.
TEST(DrawClouds, LegendColumns) {
  for (int n : {9, 15, 16, 50}) {
    for (double width : {85.0, 170.0}) {
      Picture p(n);
      p.width = width;
      const Calls key = legend(p.draw(CloudView{}));
      const std::vector<std::string> entries = texts(key);
      ASSERT_EQ(entries.size(), static_cast<std::size_t>(n) + 1);
      EXPECT_EQ(matching(key, "plline(").size(), static_cast<std::size_t>(n));
      EXPECT_EQ(matching(key, "plpoin(").size(), static_cast<std::size_t>(n));
      // Down the columns: each next class lower in its column, or at the
      // top of the next column further right.
      std::vector<std::pair<double, double>> at;  // x, y of each class's text
      for (const std::string& c : matching(key, "plptex(")) {
        const std::size_t comma = c.find(", ");
        at.emplace_back(std::stod(c.substr(7, comma - 7)), std::stod(c.substr(comma + 2)));
      }
      at.erase(at.begin());  // the description
      for (std::size_t k = 1; k < at.size(); ++k) {
        const bool down = at[k].first == at[k - 1].first && at[k].second < at[k - 1].second;
        const bool next = at[k].first > at[k - 1].first && at[k].second >= at[k - 1].second;
        EXPECT_TRUE(down || next) << n << " classes, class " << k + 1 << " at " << width << " mm";
      }
      // As few rows as the columns allow.
      std::set<double> columns;
      for (const auto& [x, y] : at) columns.insert(x);
      const std::size_t rows = (at.size() + columns.size() - 1) / columns.size();
      EXPECT_EQ(static_cast<std::size_t>(std::count_if(at.begin(), at.end(), [&](const auto& a) {
                  return a.first == *columns.begin();
                })),
                rows)
          << n << " classes at " << width << " mm";
    }
  }
}

// At most a fifth of the saved figure's page at 15 classes, at every width
// journals print: the legend's band, as the plot log of a saved figure
// records it (its viewport on the page of setFigureSize).
TEST(DrawClouds, LegendHeightAtFifteenClasses) {
  for (double width : {80.0, 85.0, 120.0, 170.0, 250.0}) {
    testing::ScratchDir dir;
    Picture p(15);
    p.width = width;
    const Calls calls = p.draw(CloudView{}, PlotDestination::ColourFile, (dir.path() / "legend.pdf").string() + "\n");
    const std::string size = matching(calls, "setFigureSize(").front();
    const double height = std::stod(size.substr(size.find(", ") + 2));
    const std::string band = *legendStart(calls);
    // plvpor(xmin, xmax, ymin, ymax): the band's top is ymax of the page.
    const double top = std::stod(band.substr(band.rfind(", ") + 2));
    EXPECT_LE(top * height, height / 5.0) << width << " mm";
    EXPECT_NEAR(top * height, legendHeight(width, p.classes, p.set), 1e-4) << width << " mm";
  }
}

// Classes whose splines differ (minimum GCV finds each its bandwidth) name
// their bandwidth after their age range; the description says so.
TEST(DrawClouds, LegendWithBandwidthsPerClass) {
  Picture p(3);
  p.set.splines[1].label = padRight("  12 minimum-gcv years cutoff", 256);
  p.set.splines[1].bandwidth = 12.4f;
  EXPECT_EQ(texts(legend(p.draw(CloudView{}))),
            (std::vector<std::string>{"Cambial age classes (spline bandwidth in years)", "1-10 (20)", "11-20 (12)",
                                      "21-30 (20)"}));
}

// The 3-D view: the splines in the planes y = k of an age-class axis that
// runs on past the last class, the angles, no dots; PLplot-safe z ticks, the
// user's kept; and a key naming every class's number and age range in its
// line's colour and style.
TEST(DrawClouds, ThreeDimensionalView) {
  Picture p(3);
  p.settings.zMajorTick = 0.5f;
  p.settings.zMinorTicks = 2;
  const Calls all = p.draw(CloudView{1, 30.0f, 45.5f});
  // The page keeps its two subpages.
  const Calls opening = testing::plotOpening("win3");
  EXPECT_EQ(testing::maskViewports(Calls(all.begin(), all.begin() + static_cast<long>(opening.size()))), opening);
  const Calls lower = lowerPanel(all);
  const Calls w3d = matching(lower, "plw3d(");
  ASSERT_EQ(w3d.size(), 1u);
  // Years from a tenth of their span before the first (the corner's labels
  // apart), classes 0 to 3 + 1 + 1.
  EXPECT_TRUE(w3d[0].ends_with(", 1891, 1990, 0, 5, 0.25, 3.25, 30, 45.5)")) << w3d[0];
  const Calls box = matching(lower, "plbox3(");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_TRUE(box[0].ends_with("\"bcdmstv\", \"MM(z)\", 0.5, 2)")) << box[0];
  EXPECT_EQ(matching(lower, "plline3("),
            (Calls{"plline3(3, {1900, 1901, 1902}, {1, 1, 1}, {1, 1.5, 1})",
                   "plline3(3, {1900, 1901, 1902}, {2, 2, 2}, {1, 1.5, 2})",
                   "plline3(3, {1900, 1901, 1902}, {3, 3, 3}, {1, 1.5, 3})"}));
  EXPECT_TRUE(matching(lower, "plpoin(").empty());
  EXPECT_EQ(texts(lower), (std::vector<std::string>{"1: 1-10", "2: 11-20", "3: 21-30"}));
  // Each key line in its class's colour.
  const Calls keyColours = matching(Calls(std::find(lower.begin(), lower.end(), matching(lower, "plline(").front()) - 3,
                                          lower.end()),
                                    "plcol0(");
  EXPECT_EQ(keyColours.front(), "plcol0(9)");

  // A z interval that would give PLplot millions of ticks is left to PLplot.
  p.settings.zMajorTick = 1e-7f;
  EXPECT_TRUE(matching(lowerPanel(p.draw(CloudView{1, 80.0f, 125.0f})), "plbox3(").front().ends_with(
      "\"MM(z)\", 0, 2)"));
}

// The 3-D view asked for with one class: the lower subpage stays empty.
TEST(DrawClouds, ThreeDimensionalViewNeedsTwoClasses) {
  Picture p(1);
  Calls calls = p.draw(CloudView{1, 80.0f, 125.0f});
  EXPECT_TRUE(lowerPanel(calls).empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pladv(0)"), 2);
}

// While normalised: a class left out is not drawn at all (neither in 3-D), a
// class whose cloud was left out keeps its spline without dots. Without the
// flag the marks are ignored. The legend names every class either way.
TEST(DrawClouds, NormalisedThinning) {
  Picture p(3);
  const std::vector<NormStatus> marks = {NormStatus::ClassLeftOut, NormStatus::CloudLeftOut, NormStatus::Normalised};
  auto count = [](const Calls& calls, const std::string& prefix) { return matching(calls, prefix).size(); };
  Calls thinned = p.draw(CloudView{0, 80.0f, 125.0f, true, marks});
  Calls thinnedUpper = upperPanel(thinned);
  EXPECT_EQ(count(thinnedUpper, "plpoin("), 1);
  EXPECT_EQ(count(thinnedUpper, "plpoin(2, {1903, 1904}"), 1);
  EXPECT_EQ(count(thinnedUpper, "plline("), 4);  // two splines, each on its halo
  EXPECT_EQ(count(thinnedUpper, "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})"), 0);
  EXPECT_EQ(texts(legend(thinned)).size(), 4u);

  Calls thinned3d = p.draw(CloudView{1, 80.0f, 125.0f, true, marks});
  EXPECT_EQ(count(thinned3d, "plline3("), 2);
  EXPECT_EQ(count(thinned3d, "plline3(3, {1900, 1901, 1902}, {1, 1, 1}"), 0);

  Calls all = upperPanel(p.draw(CloudView{0, 80.0f, 125.0f, false, marks}));
  EXPECT_EQ(count(all, "plpoin("), 3);
  EXPECT_EQ(count(all, "plline("), 6);
}

// How each class is told apart. In black and white ([77]) every class with
// the default symbol and line style has a symbol and dash pattern of its
// own from a cycle of ten (class 11 starts it again), its dots light grey
// and its symbol repeated along its black spline; in colour the first eight
// classes have eight colours, and from class 9 on (the colours again) the
// symbol and pattern change too. A class given its own symbol keeps it. The
// legend shows each class as it is drawn.
TEST(DrawClouds, ClassStyles) {
  testing::ScratchDir dir;
  Picture p(11);
  p.settings.symbolStyle[2] = 5;
  for (int k = 1; k <= 11; ++k) p.set.splines[static_cast<std::size_t>(k - 1)].splineValue = {1.0f, 1.5f, 2.0f};
  // Per spline, the pattern (plstyl or pllsty) set before its line in the
  // line's colour; per plpoin, its symbol.
  auto patterns = [](const Calls& calls) {
    std::vector<std::string> out;
    for (std::size_t i = 2; i < calls.size(); ++i) {
      if (calls[i].starts_with("plline(") && !calls[i - 1].starts_with("plwidth(4")) {
        const auto style = std::find_if(calls.rend() - static_cast<long>(i), calls.rend(), [](const std::string& c) {
          return c.starts_with("plstyl(") || c.starts_with("pllsty(");
        });
        out.push_back(*style);
      }
    }
    return out;
  };
  auto symbols = [](const Calls& calls) {
    std::vector<int> out;
    for (const std::string& c : matching(calls, "plpoin(")) out.push_back(std::stoi(c.substr(c.rfind(", ") + 2)));
    return out;
  };
  const Calls mono = p.draw(CloudView{}, PlotDestination::BlackAndWhiteFile, (dir.path() / "bw.ps").string() + "\n");
  const Calls monoUpper = upperPanel(mono);
  const std::vector<std::string> monoPatterns = patterns(monoUpper);
  ASSERT_EQ(monoPatterns.size(), 11u);
  // Class 2 keeps its cross (5) and its continuous line; the others are ten
  // different patterns, the eleventh as the first.
  EXPECT_EQ(monoPatterns[1], "pllsty(1)");
  EXPECT_EQ(monoPatterns[10], monoPatterns[0]);
  for (std::size_t a = 0; a < 10; ++a) {
    for (std::size_t b = a + 1; b < 10; ++b) {
      if (a != 1 && b != 1) {
        EXPECT_NE(monoPatterns[a], monoPatterns[b]) << a + 1 << " " << b + 1;
      }
    }
  }
  // The dots: every class in light grey, each in its symbol, then each
  // spline's symbol along it in black.
  EXPECT_EQ(std::count(monoUpper.begin(), monoUpper.end(), "plcol0(17)"), 11);
  const std::vector<int> monoSymbols = symbols(monoUpper);
  EXPECT_EQ(std::vector<int>(monoSymbols.begin(), monoSymbols.begin() + 11),
            (std::vector<int>{17, 5, 7, 6, 5, 2, 3, 9, 8, 12, 17}));
  EXPECT_GT(monoSymbols.size(), 11u);  // the markers along the splines
  EXPECT_EQ(symbols(legend(mono)), (std::vector<int>{17, 5, 7, 6, 5, 2, 3, 9, 8, 12, 17}));
  EXPECT_EQ(patterns(legend(mono)), monoPatterns);

  const Calls colour = p.draw(CloudView{}, PlotDestination::ColourFile, (dir.path() / "c.ps").string() + "\n");
  const Calls colourUpper = upperPanel(colour);
  EXPECT_EQ(symbols(colourUpper), (std::vector<int>{18, 5, 18, 18, 18, 18, 18, 18, 4, 4, 4}));
  const std::vector<std::string> colourPatterns = patterns(colourUpper);
  EXPECT_EQ(std::vector<std::string>(colourPatterns.begin(), colourPatterns.begin() + 8),
            std::vector<std::string>(8, "pllsty(1)"));
  EXPECT_NE(colourPatterns[8], "pllsty(1)");
  EXPECT_EQ(colourPatterns[8], colourPatterns[9]);
  EXPECT_EQ(colourPatterns[8], colourPatterns[10]);
  EXPECT_EQ(matching(colourUpper, "plcol0(17)").size(), 0u);
}

// A saved plot draws once to the file named at the prompt; no classes and
// empty clouds draw nothing of their own but keep the frame.
TEST(DrawClouds, PostScriptAndEmptyPictures) {
  Picture p(2);
  Calls ps = p.draw(CloudView{}, PlotDestination::BlackAndWhiteFile, "out.ps\n");
  EXPECT_EQ(ps[0], "plsdev(\"pscairo\")");
  EXPECT_EQ(ps[1], "plsfnam(\"out.ps\")");
  std::filesystem::remove("out.ps");

  Picture none(0);
  Calls empty = none.draw(CloudView{});
  EXPECT_EQ(countCalls(empty, "plbox(\"abcintsn\", 10, 10, \"abcintsv\", 1, 10)"), 1);
  for (const char* drawing : {"plpoin(", "plline(", "plptex("}) EXPECT_EQ(matching(empty, drawing).size(), 0u);

  Picture hollow(2);
  hollow.set.clouds[0] = DotCloud{};
  hollow.set.splines[1].splineYear.clear();
  hollow.set.splines[1].splineValue.clear();
  Calls calls = hollow.draw(CloudView{1, 80.0f, 125.0f});
  for (const std::string& c : calls) {
    EXPECT_FALSE(c.starts_with("plpoin(0") || c.starts_with("plline(0") || c.starts_with("plline3(0")) << c;
  }
  EXPECT_EQ(matching(calls, "plline3").size(), 1u);
}

}  // namespace
}  // namespace tamber
