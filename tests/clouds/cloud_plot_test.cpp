// The cloud plot: plot ranges and ticks after a build, and the PLplot calls of
// one drawing (clouds and splines, legends, the 3-D view, normalised thinning).
#include "clouds/cloud_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ground/fortran_format.h"
#include "support/drawing_dialogue.h"
#include "support/recorded_calls.h"

namespace tamber {
namespace {

using ::tamber::testing::Calls;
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
// y to NINT (+0.5 at the top), ticks from the spans, then the y range widened
// to hold the splines with the ticks kept.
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
    settings.plotKind = kPlotDotClouds;
    settings.choice = kAppearanceReset;
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    plotappear(console, settings, classes);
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

  Calls draw(const CloudView& view, std::string deviceName = "win3", const std::string& answers = "") {
    testing::DrawingDialogue dialogue(answers);
    drawClouds(dialogue.console(), dialogue.device(), ProtectedFiles{}, deviceName, settings, classes, set, labels,
               "gp.rwl                                  ", view);
    EXPECT_EQ(deviceName, "win3");
    return dialogue.calls();
  }
};

// The calls after the lower panel's pladv(0), without the final plend.
Calls lowerPanel(const Calls& calls) {
  auto second = std::find(std::find(calls.begin(), calls.end(), "pladv(0)") + 1, calls.end(), "pladv(0)");
  EXPECT_NE(second, calls.end());
  EXPECT_EQ(calls.back(), "plend()");
  return Calls(second + 1, calls.end() - 1);
}

// The whole sequence for two classes: frame, dots and spline of each class,
// and the one-column legend from the last class up.
TEST(DrawClouds, TwoClassesWithLegend) {
  Picture p(2);
  EXPECT_EQ(p.draw(CloudView{}),
            testing::openingThen("win3", {
                   "plwind(1900, 1990, 0, 3.5)",
                   "plcol0(15)",
                   "plbox(\"abcintsn\", 10, 10, \"abcints\", 1, 10)",
                   "plcol0(15)",
                   "pllab(\"re-dated cambial growth years\", \"(RRW mm.)\", \"gp.rwl\")",
                   "plcol0(1)",
                   "plpoin(2, {1901, 1902}, {0.5, 0.25}, 18)",
                   "pllsty(1)",
                   "plcol0(1)",
                   "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})",
                   "plcol0(2)",
                   "plpoin(2, {1902, 1903}, {1, 0.25}, 18)",
                   "pllsty(1)",
                   "plcol0(2)",
                   "plline(3, {1900, 1901, 1902}, {1, 1.5, 2})",
                   "pladv(0)",
                   "plvpor(0.1, 0.9, 0.1, 0.9)",
                   "plwind(1, 100, -1.5, 15)",
                   "plfont(1)",
                   "plcol0(2)",
                   "plmtex(\"lv\", -3, 0.14, 0, \"age class:  11-  20   Spline>    2 fixed years cutoff and so\")",
                   "plcol0(1)",
                   "plmtex(\"lv\", -3, 0.07, 0, \"age class:   1-  10   Spline>    1 fixed years cutoff and so\")",
                   "plend()"}));
}

// The legend forms: 15 classes one column with labels; 16 four full rows of
// "age:" entries; 17 a fifth row with class 17 alone; 18 one with 17 and 18.
TEST(DrawClouds, LegendForms) {
  Calls fifteen = lowerPanel(Picture(15).draw(CloudView{}));
  ASSERT_EQ(fifteen.size(), 3u + 2u * 15u);
  EXPECT_EQ(fifteen[3], "plcol0(15)");
  EXPECT_EQ(fifteen[4], "plmtex(\"lv\", -3, 1.05, 0, \"age class: 141- 150   Spline>   15 fixed years cutoff and so\")");
  EXPECT_EQ(fifteen.back(), "plmtex(\"lv\", -3, 0.07, 0, \"age class:   1-  10   Spline>    1 fixed years cutoff and so\")");

  auto entries = [](const Calls& calls) {
    Calls out;
    for (const std::string& c : calls) {
      if (c.rfind("plmtex", 0) == 0) out.push_back(c);
    }
    return out;
  };
  Calls sixteen = entries(lowerPanel(Picture(16).draw(CloudView{})));
  ASSERT_EQ(sixteen.size(), 16u);
  EXPECT_EQ(sixteen[0], "plmtex(\"lv\", 2, 0.07, 0, \"age:   1-  10\")");
  EXPECT_EQ(sixteen[1], "plmtex(\"lv\", -14, 0.07, 0, \"age:  11-  20\")");
  EXPECT_EQ(sixteen[2], "plmtex(\"rv\", -27, 0.07, 0, \"age:  21-  30\")");
  EXPECT_EQ(sixteen[3], "plmtex(\"rv\", -11, 0.07, 0, \"age:  31-  40\")");
  EXPECT_EQ(sixteen[15], "plmtex(\"rv\", -11, 0.28, 0, \"age: 151- 160\")");

  Calls seventeen = entries(lowerPanel(Picture(17).draw(CloudView{})));
  ASSERT_EQ(seventeen.size(), 17u);
  EXPECT_EQ(seventeen[16], "plmtex(\"lv\", 2, 0.35, 0, \"age: 161- 170\")");

  Calls eighteen = lowerPanel(Picture(18).draw(CloudView{}));
  Calls lastRow(eighteen.end() - 4, eighteen.end());
  // Class 17 takes colour 2 and class 18 colour 3 after the reset (1..15 in turn).
  EXPECT_EQ(lastRow, (Calls{"plcol0(2)", "plmtex(\"lv\", 2, 0.35, 0, \"age: 161- 170\")", "plcol0(3)",
                            "plmtex(\"lv\", -14, 0.35, 0, \"age: 171- 180\")"}));
}

// The 3-D view: the age-class axis from 0 to classCount + 1, the angles, the
// box, and class k's spline in the plane y = k; no dots. PLplot-safe z ticks.
TEST(DrawClouds, ThreeDimensionalView) {
  Picture p(3);
  p.settings.zMajorTick = 0.5f;
  p.settings.zMinorTicks = 2;
  Calls lower = lowerPanel(p.draw(CloudView{1, 30.0f, 45.5f}));
  EXPECT_EQ(lower, (Calls{"plvpor(0.1, 0.9, 0.1, 1)",
                          "plwind(-0.9, 0.9, -0.7, 1.2)",
                          "plw3d(0.8, 0.9, 1.9, 1900, 1990, 0, 4, 0.25, 3.25, 30, 45.5)",
                          "plcol0(15)",
                          "plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, \"bcdmnstuv\", \"MM(z)\", "
                          "0.5, 2)",
                          "plcol0(15)",
                          "pllsty(1)",
                          "plcol0(1)",
                          "plline3(3, {1900, 1901, 1902}, {1, 1, 1}, {1, 1.5, 1})",
                          "pllsty(1)",
                          "plcol0(2)",
                          "plline3(3, {1900, 1901, 1902}, {2, 2, 2}, {1, 1.5, 2})",
                          "pllsty(1)",
                          "plcol0(3)",
                          "plline3(3, {1900, 1901, 1902}, {3, 3, 3}, {1, 1.5, 3})"}));

  // A z interval that would give PLplot millions of ticks is left to PLplot.
  p.settings.zMajorTick = 1e-7f;
  Calls tiny = lowerPanel(p.draw(CloudView{1, 80.0f, 125.0f}));
  EXPECT_EQ(tiny[4], "plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, \"bcdmnstuv\", \"MM(z)\", 0, 2)");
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
// flag the marks are ignored.
TEST(DrawClouds, NormalisedThinning) {
  Picture p(3);
  const std::vector<NormStatus> marks = {NormStatus::ClassLeftOut, NormStatus::CloudLeftOut, NormStatus::Normalised};
  auto count = [](const Calls& calls, const std::string& prefix) { return matching(calls, prefix).size(); };
  Calls thinned = p.draw(CloudView{0, 80.0f, 125.0f, true, marks});
  EXPECT_EQ(count(thinned, "plpoin("), 1);
  EXPECT_EQ(count(thinned, "plpoin(2, {1903, 1904}"), 1);
  EXPECT_EQ(count(thinned, "plline("), 2);
  EXPECT_EQ(count(thinned, "plline(3, {1900, 1901, 1902}, {1, 1.5, 1})"), 0);
  EXPECT_EQ(count(thinned, "plmtex("), 3);  // the legend names every class

  Calls thinned3d = p.draw(CloudView{1, 80.0f, 125.0f, true, marks});
  EXPECT_EQ(count(thinned3d, "plline3("), 2);
  EXPECT_EQ(count(thinned3d, "plline3(3, {1900, 1901, 1902}, {1, 1, 1}"), 0);

  Calls all = p.draw(CloudView{0, 80.0f, 125.0f, false, marks});
  EXPECT_EQ(count(all, "plpoin("), 3);
  EXPECT_EQ(count(all, "plline("), 3);
}

// A PostScript device draws once to the file named at the prompt and gives the
// device name back to the screen; no classes and empty clouds draw nothing
// of their own but keep the frame.
TEST(DrawClouds, PostScriptAndEmptyPictures) {
  Picture p(2);
  Calls ps = p.draw(CloudView{}, "ps", "out.ps\n");
  EXPECT_EQ(ps[0], "plsdev(\"ps\")");
  EXPECT_EQ(ps[1], "plsfnam(\"out.ps\")");
  std::filesystem::remove("out.ps");

  Picture none(0);
  Calls empty = none.draw(CloudView{});
  EXPECT_EQ(lowerPanel(empty), (Calls{"plvpor(0.1, 0.9, 0.1, 0.9)", "plwind(1, 100, -1.5, 15)", "plfont(1)"}));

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
