// The cloud plot: plot ranges and ticks after a build, and the PLplot calls of
// one drawing (clouds and splines, legends, the 3-D view, normalised thinning).
#include "clouds/cloud_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
                                                           {AnalysisVariable::RcsIndex, "(Spline mm.)"}};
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
      s.label = padRight(fmtI(k, 4) + " fixed years cutoff and some more text to cut", 256);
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

  Calls draw(const CloudView& view, PlotDestination destination = PlotDestination::Screen,
             const std::string& answers = "") {
    testing::DrawingDialogue dialogue(answers);
    dialogue.device().setPixelGrid(pixels);
    std::ostringstream report;
    drawClouds(Session{dialogue.console(), dialogue.device(), ProtectedFiles{}, report,
                       "gp.rwl                                  "},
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

// Where the legend starts: its viewport, the band at the bottom of the page.
Calls::const_iterator legendStart(const Calls& calls) {
  auto at = std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) { return c.starts_with("plvpor(0.1, 0.9, 0.03, "); });
  EXPECT_NE(at, calls.end());
  return at;
}

// The calls of the legend, from its viewport on, without the final plend.
Calls legend(const Calls& calls) {
  EXPECT_EQ(calls.back(), "plend()");
  return Calls(legendStart(calls), calls.end() - 1);
}

// The calls before the legend: the opening, the frame and the upper panel.
Calls upperPanel(const Calls& calls) { return Calls(calls.begin(), legendStart(calls)); }

// One legend entry of a class with the default symbol (18) and line style
// (1): a line sample from x to x + 8 two units wide, the symbol in its
// middle, then the text from x + 10, all in the class's colour.
Calls legendEntry(int colour, int x, const std::string& y, const std::string& text) {
  const std::string c = "plcol0(" + std::to_string(colour) + ")";
  auto at = [x](int offset) { return std::to_string(x + offset); };
  return {c,
          "pllsty(1)",
          "plwidth(2)",
          "plline(2, {" + at(0) + ", " + at(8) + "}, {" + y + ", " + y + "})",
          "plwidth(1)",
          "pllsty(1)",
          c,
          "plpoin(1, {" + at(4) + "}, {" + y + "}, 18)",
          c,
          "plptex(" + at(10) + ", " + y + ", 1, 0, 0, \"" + text + "\")"};
}

// The whole sequence for two classes: the page with a two-row legend band,
// the frame, the dots of both classes (smaller than PLplot's default), then
// both splines twice as wide over them, and the one-column legend with class
// 1 (blue after a reset) in the top row and class 2 (red) under it.
TEST(DrawClouds, TwoClassesWithLegend) {
  Picture p(2);
  Calls expected = testing::bandOpeningThen("win3", "0.196", {
                   "plwind(1900, 1990, 0, 3.5)",
                   "plcol0(15)",
                   "plbox(\"abcintsn\", 10, 10, \"abcints\", 1, 10)",
                   "plcol0(15)",
                   "pllab(\"re-dated cambial growth years\", \"(RRW mm.)\", \"gp.rwl\")",
                   "plssym(0, 0.7)",
                   "plcol0(9)",
                   "plpoin(2, {1901, 1902}, {0.5, 0.25}, 18)",
                   "plcol0(1)",
                   "plpoin(2, {1902, 1903}, {1, 0.25}, 18)",
                   "plwidth(2)",
                   "pllsty(1)",
                   "plcol0(9)",
                   "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})",
                   "pllsty(1)",
                   "plcol0(1)",
                   "plline(3, {1900, 1901, 1902}, {1, 1.5, 2})",
                   "plwidth(1)",
                   "pllsty(1)",
                   "plvpor(0.1, 0.9, 0.03, 0.096)",
                   "plwind(0, 100, 0, 2)",
                   "plfont(1)",
                   "plssym(0, 0.7)"});
  for (const Calls& entry :
       {legendEntry(9, 1, "1.5", "age class:   1-  10   Spline>    1 fixed years cutoff and so"),
        legendEntry(1, 1, "0.5", "age class:  11-  20   Spline>    2 fixed years cutoff and so")}) {
    expected.insert(expected.end(), entry.begin(), entry.end());
  }
  expected.push_back("plend()");
  EXPECT_EQ(p.draw(CloudView{}), expected);
}

// The dots of the upper panel: from the dot size to the splines' width.
Calls dotCalls(const Calls& calls) {
  auto start = std::find(calls.begin(), calls.end(), "plssym(0, 0.7)");
  auto end = std::find(start, calls.end(), "plwidth(2)");
  EXPECT_NE(end, calls.end());
  return Calls(start + 1, end);
}

// Catches a cloud drawn more than once per pixel, classes merged into one
// another, and dots out of order, on a device with pixels (here one year by
// 0.1 mm): each class draws the last of its dots on a pixel, in order; a dot
// of class 1 that class 2 draws over exactly, with the same symbol, gives
// way to class 1's other dot on that pixel. In black and white the classes
// have symbols of their own and hide nothing of each other. A cloud left out
// by the normalisation draws nothing.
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
  EXPECT_EQ(dotCalls(p.draw(normalised)), (Calls{"plcol0(9)", "plpoin(2, {1901, 1905}, {0.5, 0.5}, 18)",
                                                 "plcol0(1)", "plpoin(2, {1901.3, 1930}, {0.52, 1}, 18)"}));
  EXPECT_EQ(dotCalls(p.draw(normalised, PlotDestination::BlackAndWhiteFile, "clouds.ps\n")),
            (Calls{"plcol0(9)", "plpoin(2, {1901.3, 1905}, {0.52, 0.5}, 17)", "plcol0(1)",
                   "plpoin(2, {1901.3, 1930}, {0.52, 1}, 4)"}));
}

// The legend forms, class 1 in the top row and the band as high as its rows:
// 15 classes one column with labels; 16 four columns of "age:" entries in four
// rows; 17 a fifth row with class 17 alone; 18 one with 17 and 18. Catches
// rows or columns out of order, a band that does not grow with the rows, and
// an entry without its line sample or symbol.
TEST(DrawClouds, LegendForms) {
  const Calls fifteenAll = Picture(15).draw(CloudView{});
  const Calls fifteen = legend(fifteenAll);
  ASSERT_EQ(fifteen.size(), 4u + 10u * 15u);
  EXPECT_EQ(Calls(fifteen.begin(), fifteen.begin() + 4),
            (Calls{"plvpor(0.1, 0.9, 0.03, 0.525)", "plwind(0, 100, 0, 15)", "plfont(1)", "plssym(0, 0.7)"}));
  EXPECT_EQ(countCalls(fifteenAll, "plvpor(0.1, 0.9, 0.625, 0.93)"), 1);  // the upper panel above the band
  EXPECT_EQ(Calls(fifteen.begin() + 4, fifteen.begin() + 14),
            legendEntry(9, 1, "14.5",
                        "age class:   1-  10   Spline>    1 fixed years cutoff and so"));
  EXPECT_EQ(Calls(fifteen.end() - 10, fifteen.end()),
            legendEntry(15, 1, "0.5",
                        "age class: 141- 150   Spline>   15 fixed years cutoff and so"));

  const Calls sixteenAll = Picture(16).draw(CloudView{});
  const Calls sixteen = legend(sixteenAll);
  EXPECT_EQ(sixteen[0], "plvpor(0.1, 0.9, 0.03, 0.162)");
  EXPECT_EQ(sixteen[1], "plwind(0, 100, 0, 4)");
  EXPECT_EQ(countCalls(sixteenAll, "plvpor(0.1, 0.9, 0.262, 0.93)"), 1);
  const Calls texts = matching(sixteen, "plptex(");
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[0], "plptex(11, 3.5, 1, 0, 0, \"age:   1-  10\")");
  EXPECT_EQ(texts[1], "plptex(36, 3.5, 1, 0, 0, \"age:  11-  20\")");
  EXPECT_EQ(texts[2], "plptex(61, 3.5, 1, 0, 0, \"age:  21-  30\")");
  EXPECT_EQ(texts[3], "plptex(86, 3.5, 1, 0, 0, \"age:  31-  40\")");
  EXPECT_EQ(texts[4], "plptex(11, 2.5, 1, 0, 0, \"age:  41-  50\")");
  EXPECT_EQ(texts[15], "plptex(86, 0.5, 1, 0, 0, \"age: 151- 160\")");
  EXPECT_EQ(matching(sixteen, "plline(").size(), 16u);
  EXPECT_EQ(matching(sixteen, "plpoin(").size(), 16u);

  const Calls seventeen = legend(Picture(17).draw(CloudView{}));
  EXPECT_EQ(seventeen[1], "plwind(0, 100, 0, 5)");
  const Calls seventeenTexts = matching(seventeen, "plptex(");
  ASSERT_EQ(seventeenTexts.size(), 17u);
  EXPECT_EQ(seventeenTexts[16], "plptex(11, 0.5, 1, 0, 0, \"age: 161- 170\")");

  // Classes 17 and 18 take the colours of classes 2 and 3 (red, cyan): the
  // fifteen colours start again.
  const Calls eighteen = legend(Picture(18).draw(CloudView{}));
  Calls lastRow = legendEntry(1, 1, "0.5", "age: 161- 170");
  const Calls second = legendEntry(11, 26, "0.5", "age: 171- 180");
  lastRow.insert(lastRow.end(), second.begin(), second.end());
  EXPECT_EQ(Calls(eighteen.end() - 20, eighteen.end()), lastRow);
}

// The 3-D view: the age-class axis from 0 to classCount + 2 (room at the
// front corner for the labels there), the box raised in its window, the
// angles, and class k's spline in the plane y = k, twice as wide; no dots.
// PLplot-safe z ticks.
TEST(DrawClouds, ThreeDimensionalView) {
  Picture p(3);
  p.settings.zMajorTick = 0.5f;
  p.settings.zMinorTicks = 2;
  const Calls all = p.draw(CloudView{1, 30.0f, 45.5f});
  // The page keeps its two subpages.
  EXPECT_EQ(Calls(all.begin(), all.begin() + 18), testing::plotOpening("win3"));
  Calls lower = lowerPanel(all);
  EXPECT_EQ(lower, (Calls{"plvpor(0.1, 0.9, 0.1, 1)",
                          "plwind(-0.9, 0.9, -0.85, 1.05)",
                          "plw3d(0.8, 0.9, 1.9, 1900, 1990, 0, 5, 0.25, 3.25, 30, 45.5)",
                          "plcol0(15)",
                          "plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, \"bcdmnstuv\", \"MM(z)\", "
                          "0.5, 2)",
                          "plcol0(15)",
                          "plwidth(2)",
                          "pllsty(1)",
                          "plcol0(9)",
                          "plline3(3, {1900, 1901, 1902}, {1, 1, 1}, {1, 1.5, 1})",
                          "pllsty(1)",
                          "plcol0(1)",
                          "plline3(3, {1900, 1901, 1902}, {2, 2, 2}, {1, 1.5, 2})",
                          "pllsty(1)",
                          "plcol0(11)",
                          "plline3(3, {1900, 1901, 1902}, {3, 3, 3}, {1, 1.5, 3})",
                          "plwidth(1)",
                          "pllsty(1)"}));

  // A z interval that would give PLplot millions of ticks is left to PLplot.
  p.settings.zMajorTick = 1e-7f;
  Calls tiny = lowerPanel(p.draw(CloudView{1, 80.0f, 125.0f}));
  EXPECT_EQ(tiny[4], "plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, \"bcdmnstuv\", \"MM(z)\", 0, 2)");

  // No z interval set: one of 1, 2, 2.5 and 5 times a power of ten that
  // keeps the labels of the z range (3) apart on an axis shortened by the
  // altitude, without minor ticks; nearly overhead, one interval for all.
  struct AutoCase {
    float altitude;
    const char* tick;
  };
  p.settings.zMajorTick = 0.0f;
  for (const AutoCase& c : {AutoCase{10.0f, "0.25"}, AutoCase{80.0f, "2"}, AutoCase{89.0f, "3"}}) {
    Calls automatic = lowerPanel(p.draw(CloudView{1, c.altitude, 125.0f}));
    EXPECT_EQ(automatic[4], std::string("plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, "
                                        "\"bcdmnstuv\", \"MM(z)\", ") + c.tick + ", 0)")
        << c.altitude;
  }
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
  EXPECT_EQ(count(thinnedUpper, "plline("), 2);
  EXPECT_EQ(count(thinnedUpper, "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})"), 0);
  EXPECT_EQ(count(legend(thinned), "plptex("), 3);

  Calls thinned3d = p.draw(CloudView{1, 80.0f, 125.0f, true, marks});
  EXPECT_EQ(count(thinned3d, "plline3("), 2);
  EXPECT_EQ(count(thinned3d, "plline3(3, {1900, 1901, 1902}, {1, 1, 1}"), 0);

  Calls all = upperPanel(p.draw(CloudView{0, 80.0f, 125.0f, false, marks}));
  EXPECT_EQ(count(all, "plpoin("), 3);
  EXPECT_EQ(count(all, "plline("), 3);
}

// The black-and-white PostScript device ([77]) tells the classes apart by
// symbol and line style alone: classes with the default styles take a cycle
// of ten pairs (class 11 starts it again), in the clouds and the legend
// alike; a class given its own symbol keeps its styles. Colour PostScript
// keeps the styles as set. Catches the cycle on a colour device, a class's
// own style overridden, and a legend that differs from the drawing.
TEST(DrawClouds, BlackAndWhiteClassStyles) {
  testing::ScratchDir dir;
  Picture p(11);
  p.settings.symbolStyle[2] = 5;
  // The last number of a call: a plpoin's symbol, a pllsty's style.
  auto lastNumbers = [](const Calls& calls) {
    std::vector<int> out;
    for (const std::string& c : calls) {
      const std::size_t open = c.find_last_of("(, ");
      out.push_back(std::stoi(c.substr(open + 1)));
    }
    return out;
  };
  struct Case {
    PlotDestination destination;
    const char* deviceName;  // the library device
    std::vector<int> symbols, lines;
  };
  const Case cases[] = {
      {PlotDestination::BlackAndWhiteFile, "ps", {17, 5, 7, 6, 5, 2, 3, 9, 8, 12, 17}, {1, 1, 3, 4, 5, 6, 7, 8, 2, 3, 1}},
      {PlotDestination::ColourFile, "psc", {18, 5, 18, 18, 18, 18, 18, 18, 18, 18, 18}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const Calls calls = p.draw(CloudView{}, c.destination, (dir.path() / "classes.ps").string() + "\n");
    const Calls upper = upperPanel(calls);
    EXPECT_EQ(lastNumbers(matching(upper, "plpoin(")), c.symbols) << c.deviceName;
    std::vector<int> lines = lastNumbers(matching(upper, "pllsty("));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), 1) << c.deviceName;  // back to continuous after the splines
    lines.pop_back();
    EXPECT_EQ(lines, c.lines) << c.deviceName;
    // Each legend entry sets its line style, then continuous again.
    const Calls key = legend(calls);
    std::vector<int> keyLines;
    for (auto at = key.begin(); at != key.end(); ++at) {
      if (at->starts_with("plline(")) keyLines.push_back(lastNumbers({*(at - 2)}).front());
    }
    EXPECT_EQ(lastNumbers(matching(key, "plpoin(")), c.symbols) << c.deviceName;
    EXPECT_EQ(keyLines, c.lines) << c.deviceName;
  }
}

// A PostScript device draws once to the file named at the prompt and gives the
// device name back to the screen; no classes and empty clouds draw nothing
// of their own but keep the frame.
TEST(DrawClouds, PostScriptAndEmptyPictures) {
  Picture p(2);
  Calls ps = p.draw(CloudView{}, PlotDestination::BlackAndWhiteFile, "out.ps\n");
  EXPECT_EQ(ps[0], "plsdev(\"ps\")");
  EXPECT_EQ(ps[1], "plsfnam(\"out.ps\")");
  std::filesystem::remove("out.ps");

  Picture none(0);
  Calls empty = none.draw(CloudView{});
  EXPECT_EQ(countCalls(empty, "plbox(\"abcintsn\", 10, 10, \"abcints\", 1, 10)"), 1);
  for (const char* drawing : {"plpoin(", "plline(", "plptex("}) EXPECT_EQ(matching(empty, drawing).size(), 0u);

  Picture hollow(2);
  hollow.set.clouds[0] = DotCloud{};
  hollow.set.splines[1].splineYear.clear();
  hollow.set.splines[1].splineValue.clear();
  Calls calls = hollow.draw(CloudView{1, 80.0f, 125.0f});
  for (const std::string& c : calls) {
    EXPECT_FALSE(c.starts_with("plpoin(0") || c.starts_with("plline(0") || c.starts_with("plline3(0")) << c;
  }
  EXPECT_EQ(matching(calls, "plline").size(), 2u);
}

}  // namespace
}  // namespace tamber
