// The single age-class view: the class table and its refusals, the heading,
// statistics and report records, the limits and ticks of a class, the exact
// drawing calls, and the plot menu with its effect on the session's settings.
#include "clouds/tamberplt4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <tuple>

#include "ground/fortran_format.h"
#include "support/drawing_dialogue.h"
#include "support/recorded_calls.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using ::tamber::testing::Calls;
using ::tamber::testing::drawings;
using ::tamber::testing::fixturePath;
using ::tamber::testing::ScratchDir;

// One class: its ages, bandwidth and statistics, and per year from `first` to
// `last` a spline value and standard error and one dot.
struct ClassData {
  int startAge, stopAge;
  float bandwidth;
  std::array<float, 8> stats;
  int first, last;
  float (*splineValue)(int year);
  float (*stdErr)(int year);
  float (*dotValue)(int year);
};

struct ViewSession {
  AgeClassSet classes;
  CloudSet set;
  PlotSettings settings;
  SingleClassViewState state;
};

ViewSession makeSession(const std::vector<ClassData>& data) {
  ViewSession s;
  s.classes.classCount = static_cast<int>(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const ClassData& d = data[i];
    s.classes.classes[i].startAge = d.startAge;
    s.classes.classes[i].stopAge = d.stopAge;
    DotCloud cloud;
    CloudSpline spline;
    spline.bandwidth = d.bandwidth;
    spline.stats = d.stats;
    for (int y = d.first; y <= d.last; ++y) {
      const float year = static_cast<float>(y);
      spline.splineYear.push_back(year);
      spline.splineValue.push_back(d.splineValue(y));
      spline.splineStdErr.push_back(d.stdErr(y));
      cloud.dotYear.push_back(year);
      cloud.dotValue.push_back(d.dotValue(y));
    }
    s.set.summary.maxNs = std::max(s.set.summary.maxNs, spline.ns());
    s.set.clouds.push_back(std::move(cloud));
    s.set.splines.push_back(std::move(spline));
  }
  return s;
}

// Class 1: ages 1-20. Class 2: ages 21-40 with bandwidth 31.6, dots
// 1803-1994 and error bounds 0.4 to 3.2. Class 3: ages 41-60, a straight-line
// fit (bandwidth 1e10) whose bounds run from 2.5 to 8.5.
ViewSession threeClasses() {
  return makeSession({
      {1, 20, 12.4f, {12.4f, 5.2f, 0.05f, 0.04f, 0.03f, 0.02f, 0.01f, 30.0f}, 1850, 1990,
       [](int) { return 1.0f; }, [](int) { return 0.1f; }, [](int y) { return 0.8f + 0.1f * (y % 4); }},
      {21, 40, 31.6f, {31.6f, 7.3f, 0.123f, 0.456f, 0.789f, 1.234f, 2.345f, 12.0f}, 1803, 1994,
       [](int) { return 1.8f; }, [](int) { return 1.4f; }, [](int y) { return 1.0f + 0.4f * (y % 5); }},
      {41, 60, 1.0e10f, {1.0e10f, 2.0f, 0.5f, 0.25f, 0.3f, 0.1f, 0.2f, 40.0f}, 1900, 1950,
       [](int y) { return 3.0f + 0.1f * static_cast<float>(y - 1900); }, [](int) { return 0.5f; },
       [](int y) { return 3.0f + 0.1f * static_cast<float>(y - 1900); }},
  });
}

struct ViewRun {
  std::string screen;
  std::string report;
  Calls calls;
};

ViewRun runView(ViewSession& s, const std::string& answers, AnalysisVariable variable = AnalysisVariable::Raw) {
  testing::DrawingDialogue dialogue(answers);
  std::ostringstream report;
  Tamberplt4(Session{dialogue.console(), dialogue.device(), ProtectedFiles{}, report, "gp.rwl"}, s.state, s.classes,
             s.set, s.settings, variable);
  dialogue.expectAllAnswersRead();
  return {dialogue.screen(), report.str(), dialogue.calls()};
}

// The selection refusals (0, an empty answer, classCount + 1, -1, an
// unreadable answer), class 2 with an unknown and an unreadable plot-menu
// answer and the spline file, then 55 and class 3, then back to the session.
// The report gets the entry line and one block per class viewed, the texts at
// their full 256 characters.
TEST(Tamberplt4, SelectionRefusalsAndTwoClassesViewed) {
  ViewSession s = threeClasses();
  ScratchDir dir;
  const std::string splineFile = (dir.path() / "splines.dat").string();
  ViewRun run = runView(s, "0\n\n\n\n4\n\n-1\n\nx\n\n2\n22\n\n7x\n\n66\n" + splineFile + "\n55\n3\n-1\n");
  // The scratch folder's name differs from run to run.
  std::string screen = run.screen;
  const std::string folder = dir.path().string();
  for (std::size_t at = screen.find(folder); at != std::string::npos; at = screen.find(folder, at)) {
    screen.replace(at, folder.size(), "<dir>");
  }
  EXPECT_MATCHES_FIXTURE(screen, fixturePath("clouds/view/two_classes.screen"));
  EXPECT_MATCHES_FIXTURE(run.report, fixturePath("clouds/view/two_classes.report"));

  // Class 2's table line: 21, 40, length 20, bandwidth 32.
  EXPECT_NE(run.screen.find("\n                2     21  to   40       20          32\n"), std::string::npos);
  const std::vector<std::string> report = ::tamber::testing::textLines(run.report);
  ASSERT_EQ(report.size(), 10u);
  EXPECT_EQ(report[0], "");
  EXPECT_EQ(report[1], " from Tamberplt4 *****");
  EXPECT_EQ(report[2], padRight("  Age Class   21  to   40 INC=   20 bw=  32", 257));
  EXPECT_EQ(report[3], padRight("       bw      df      gcv     msr     mse     EV      msw     nps", 256));
  EXPECT_EQ(report[4], padRight(" " + std::string("      32       7   0.123   0.456    0.789   1.234   2.345      12"),
                                256));
  EXPECT_EQ(report[5], "");
  // Class 3's straight-line bandwidth is too wide for its columns.
  EXPECT_EQ(trimRight(report[6]), "  Age Class   41  to   60 INC=   20 bw= ***");
  EXPECT_EQ(trimRight(report[8]), " ********       2   0.500   0.250    0.300   0.100   0.200      40");

  EXPECT_EQ(s.state.selectedClass, 3);
  EXPECT_EQ(s.state.choice, -1);
  EXPECT_EQ(drawings(run.calls).size(), 2u);
  const std::string file = ::tamber::testing::readFile(splineFile);
  EXPECT_EQ(file.substr(0, file.find('\n')), " Raw Age Class Clouds and Splines ------");
}

// Limits and ticks from the years and values of a class. Each row names the
// rule it checks; the dots and error bounds both widen the limits.
TEST(Tamberplt4, LimitsAndTicks) {
  struct Row {
    const char* what;
    std::vector<double> years, lower, upper, dotYears, dotValues;
    float xLow, xHigh, yLow, yHigh, xMajor;
    int xMinor;
    float yMajor;
    int yMinor;
  };
  const std::vector<Row> rows = {
      {"R 200, S 3.5", {1803, 1994}, {0.4f, 1.0f}, {3.2f, 2.0f}, {1803, 1994}, {1, 2},
       1800, 2000, 0, 3.5f, 20, 10, 1, 10},
      {"a last year on a decade still adds one; a lowest value of 0.6 gives 0", {1950, 1990}, {0.6f, 0.6f},
       {0.9f, 0.9f}, {1950}, {0.7f}, 1950, 2000, 0, 1.5f, 10, 10, 1, 10},
      {"dots beyond the spline years and bounds", {1600, 1700}, {2, 2}, {3, 3}, {1512, 1899}, {0.4f, 7.2f},
       1510, 1900, 0, 7.5f, 50, 5, 2, 10},
      {"R 900, a half rounded away from zero at the top and down at the bottom", {1000, 1899}, {2.5f, 2.5f},
       {8.5f, 8.5f}, {1000}, {3}, 1000, 1900, 2, 9.5f, 100, 10, 2, 10},
      {"R above 1000, S above 10", {500, 1994}, {2, 2}, {14.6f, 3}, {700}, {3}, 500, 2000, 2, 15.5f, 250, 5, 2, 5},
      {"years before the common era keep the first year inside; -0.4 gives -1", {-1803, -1700}, {-0.4f, 0},
       {0.2f, 0}, {-1750}, {0}, -1810, -1690, -1, 0.5f, 20, 10, 1, 10},
  };
  for (const Row& row : rows) {
    SingleClassViewState state;
    state.years = row.years;
    state.lower = row.lower;
    state.upper = row.upper;
    state.dotYears = row.dotYears;
    state.dotValues = row.dotValues;
    PlotSettings s;
    singleClassLimits(state, s);
    EXPECT_EQ(s.xLow, row.xLow) << row.what;
    EXPECT_EQ(s.xHigh, row.xHigh) << row.what;
    EXPECT_EQ(s.yLow, row.yLow) << row.what;
    EXPECT_EQ(s.yHigh, row.yHigh) << row.what;
    EXPECT_EQ(s.xMajorTick, row.xMajor) << row.what;
    EXPECT_EQ(s.xMinorTicks, row.xMinor) << row.what;
    EXPECT_EQ(s.yMajorTick, row.yMajor) << row.what;
    EXPECT_EQ(s.yMinorTicks, row.yMinor) << row.what;
  }
}

// The drawing of class 2: the upper panel with dots (symbol [1]), both error
// bounds ([2]) and the spline ([1]), over a band of three rows without a box:
// a key to the dots and the two lines in their own symbol, colours and
// styles, then the two statistics texts. A tick the user set (choice 8) is
// drawn and kept by RESET; after the two PostScript files the device is the
// screen again. On return
// the cloud plot's own window (limits and ticks) is back in the session's
// settings: leaving class 2's window there clipped the next cloud plot.
TEST(Tamberplt4, DrawingSequenceAndDevices) {
  ViewSession s = threeClasses();
  PlotSettings& w = s.settings;
  w.xLow = 1570.0f, w.xHigh = 2000.0f, w.yLow = -0.25f, w.yHigh = 6.5f, w.zLow = 0.5f, w.zHigh = 4.5f;
  w.xMajorTick = 50.0f, w.yMajorTick = 2.0f, w.zMajorTick = 0.0f;
  w.xMinorTicks = 5, w.yMinorTicks = 10, w.zMinorTicks = 0;
  const PlotSettings cloudWindow = w;
  s.settings.lineColour[1] = 1;
  s.settings.lineColour[2] = 9;
  s.settings.symbolColour[1] = 3;
  s.settings.lineStyle[2] = 2;
  s.settings.symbolStyle[1] = 5;
  ScratchDir dir;
  const std::string ps = (dir.path() / "view.ps").string();
  const std::string psc = (dir.path() / "view.eps").string();
  ViewRun run = runView(s, "2\n8\n50\n0\n77\n" + ps + "\n88\n" + psc + "\n99\n-1\n", AnalysisVariable::SplineTrend);

  const std::vector<Calls> d = drawings(run.calls);
  ASSERT_EQ(d.size(), 5u);
  const std::string heading = "Age Class   21  to   40 INC=   20 bw=  32";
  std::vector<double> years, dots, spline(192, 1.8f), lower(192, 1.8f - 1.4f), upper(192, 1.8f + 1.4f);
  for (int y = 1803; y <= 1994; ++y) {
    years.push_back(y);
    dots.push_back(1.0f + 0.4f * (y % 5));
  }
  const std::string yearsLog = logArray(192, years.data());
  const FigurePage page = filePage(kDefaultFigureWidth);
  // The drawing up to the band's viewport.
  Calls panel = testing::maskViewports(d[0]);
  panel.erase(std::find(std::find(panel.begin(), panel.end(), "plvpor(*)") + 1, panel.end(), "plvpor(*)"),
              panel.end());
  EXPECT_EQ(panel, testing::bandOpeningThen("win3", {
                       "plwind(1800, 2000, 0, 3.5)",
                       "plcol0(15)",
                       "plbox(\"abcintsn\", 20, 10, \"abcintsv\", 1, 10)",
                       "plcol0(15)",
                       "pllab(\"\", \"\", \" " + heading + "\")",
                       "plmtex(\"b\", 3.5, 0.5, 0.5, \"re-dated cambial growth years\")",
                       "plmtex(\"l\", 3.024, 0.5, 0.5, \"(Spline mm.)\")",
                       "plcol0(3)",
                       "plssym(" + logNumber(symbolHeightFor(5, page.symbolSize)) + ", 1)",
                       "plpoin(192, " + yearsLog + ", " + logArray(192, dots.data()) + ", 5)",
                       "pllsty(2)",
                       "plwidth(0.6)",
                       "plcol0(9)",
                       "plline(192, " + yearsLog + ", " + logArray(192, upper.data()) + ")",
                       "plcol0(9)",
                       "plline(192, " + yearsLog + ", " + logArray(192, lower.data()) + ")",
                       "pllsty(1)",
                       "plcol0(0)",
                       "plwidth(4)",
                       "plline(192, " + yearsLog + ", " + logArray(192, spline.data()) + ")",
                       "pllsty(1)",
                       "plcol0(1)",
                       "plwidth(1.6)",
                       "plline(192, " + yearsLog + ", " + logArray(192, spline.data()) + ")",
                       "plwidth(0.7)",
                   }));
  // Under the panel: the key, then each statistic's name over its value.
  std::vector<std::string> texts;
  for (const std::string& c : testing::matching(d[0], "plptex(")) {
    const std::size_t open = c.find('"');
    texts.push_back(c.substr(open + 1, c.size() - open - 3));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"dots", "spline", "\u00B1 one standard error", "bw", "32", "df", "7",
                                             "gcv", "0.123", "msr", "0.456", "mse", "0.789", "EV", "1.234", "msw",
                                             "2.345", "nps", "12"}));
  EXPECT_EQ(d[0].back(), "plend()");
  EXPECT_EQ(testing::matching(d[1], "plbox(").front(), "plbox(\"abcintsn\", 50, 10, \"abcintsv\", 1, 10)");
  EXPECT_EQ(d[2][0], "plsdev(\"pscairo\")");
  EXPECT_EQ(d[2][1], "plsfnam(\"" + ps + "\")");
  // In black and white the dots are light grey under the black lines.
  EXPECT_EQ(testing::matching(d[2], "plcol0(17)").size(), 2u);
  EXPECT_EQ(d[3][0], "plsdev(\"epscairo\")");
  EXPECT_EQ(d[3][1], "plsfnam(\"" + psc + "\")");
  EXPECT_EQ(testing::matching(d[3], "plcol0(17)").size(), 0u);
  EXPECT_EQ(d[4][0], "plsdev(\"win3\")");
  EXPECT_EQ(testing::matching(d[4], "plbox(").front(), "plbox(\"abcintsn\", 50, 10, \"abcintsv\", 1, 10)");
  // The class's window was drawn from the session's settings and is gone.
  const auto window = [](const PlotSettings& p) {
    return std::make_tuple(p.xLow, p.xHigh, p.yLow, p.yHigh, p.zLow, p.zHigh, p.xMajorTick, p.yMajorTick,
                           p.zMajorTick, p.xMinorTicks, p.yMinorTicks, p.zMinorTicks);
  };
  EXPECT_EQ(window(s.settings), window(cloudWindow));
}

// The spline colour chosen here (choice 3, answer 1) is the cloud plot's
// colour of class 1, in the panel and in the key; the error-bound colour [2]
// stays.
TEST(Tamberplt4, SplineColourIsTheSessionsClassOneColour) {
  ViewSession s = threeClasses();
  s.settings.lineColour[2] = 2;
  ViewRun run = runView(s, "2\n3\n1\n4\n0\n-1\n");
  EXPECT_EQ(s.settings.lineColour[1], 4);
  EXPECT_EQ(s.settings.lineColour[2], 2);
  const std::vector<Calls> d = drawings(run.calls);
  ASSERT_EQ(d.size(), 2u);
  // The colour in force for each line drawn: the two bounds, the spline on
  // its halo (192 years), then the key's spline and bounds samples.
  auto lineColours = [](const Calls& calls) {
    Calls out;
    std::string colour;
    for (const std::string& call : calls) {
      if (call.starts_with("plcol0(")) colour = call;
      if (call.starts_with("plline(")) out.push_back(colour);
    }
    return out;
  };
  EXPECT_EQ(lineColours(d[0]),
            (Calls{"plcol0(2)", "plcol0(2)", "plcol0(0)", "plcol0(15)", "plcol0(15)", "plcol0(2)"}));
  EXPECT_EQ(lineColours(d[1]), (Calls{"plcol0(2)", "plcol0(2)", "plcol0(0)", "plcol0(4)", "plcol0(4)", "plcol0(2)"}));
  EXPECT_EQ(testing::matching(d[1], "plline(192, ").size(), 4u);
}

// The error bounds keep a line style of their own, or, when it is the
// spline's, take the next one, so that they differ from the spline in black
// and white too; the key shows the styles drawn. Catches bounds drawn in the
// spline's style.
TEST(Tamberplt4, BoundsStyleDiffersFromTheSpline) {
  struct Case {
    int splineStyle, boundsStyle, drawn;
  };
  for (const Case& c : {Case{1, 1, 2}, Case{1, 3, 3}, Case{8, 8, 1}}) {
    ViewSession s = threeClasses();
    s.settings.lineStyle[1] = c.splineStyle;
    s.settings.lineStyle[2] = c.boundsStyle;
    ViewRun run = runView(s, "2\n-1\n");
    // The style in force for each line drawn: the two bounds, the spline's
    // halo and the spline, then the key's spline and bounds samples.
    std::vector<std::string> styles;
    std::string style;
    for (const std::string& call : run.calls) {
      if (call.starts_with("pllsty(")) style = call;
      if (call.starts_with("plline(")) styles.push_back(style);
    }
    const std::string bounds = "pllsty(" + std::to_string(c.drawn) + ")";
    const std::string spline = "pllsty(" + std::to_string(c.splineStyle) + ")";
    EXPECT_EQ(styles, (std::vector<std::string>{bounds, bounds, "pllsty(1)", spline, spline, bounds})) << c.boundsStyle;
  }
}

// Entry resets the background, text and frame of the session's settings and
// clears the session's black-background flag too, so the cloud plot drawn next
// is black on white; the session's per-class entries stay. A black
// background chosen here is the session's as well.
TEST(Tamberplt4, BackgroundOfTheSession) {
  ViewSession s = threeClasses();
  s.settings.blackBackground = 1;
  s.settings.backgroundRed = s.settings.backgroundGreen = s.settings.backgroundBlue = 0;
  s.settings.textColour = 4;
  s.settings.frameColour = 5;
  s.settings.symbolColour[1] = 7;
  s.state.blackBackground = 1;
  runView(s, "1\n-1\n");
  EXPECT_EQ(s.settings.blackBackground, 0);
  EXPECT_EQ(s.state.blackBackground, 0);
  EXPECT_EQ(s.settings.backgroundRed, 255);
  EXPECT_EQ(s.settings.backgroundBlue, 255);
  EXPECT_EQ(s.settings.textColour, 15);
  EXPECT_EQ(s.settings.frameColour, 15);
  EXPECT_EQ(s.settings.symbolColour[1], 7);

  ViewRun run = runView(s, "1\n1\n0\n0\n-1\n");
  const std::vector<Calls> d = drawings(run.calls);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1][3], "plscol0(15, 255, 255, 255)");
  EXPECT_EQ(testing::matching(d[1], "plscolbg("), Calls{"plscolbg(0, 0, 0)"});
  EXPECT_EQ(s.state.blackBackground, 1);
  EXPECT_EQ(s.settings.blackBackground, 1);
}

// A class without dots is refused at the selection instead of being drawn in
// an inverted window; without any class to show the view says so and returns
// (its selection menu could never be left otherwise).
TEST(Tamberplt4, ClassesWithoutDots) {
  ViewSession s = threeClasses();
  s.set.clouds[1] = DotCloud{};
  s.set.splines[2].splineYear.clear();
  ViewRun run = runView(s, "2\n\n3\n\n1\n-1\n");
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/view/class_without_dots.screen"));
  EXPECT_EQ(s.state.selectedClass, 1);
  EXPECT_EQ(drawings(run.calls).size(), 1u);

  ViewSession none = makeSession({});
  ViewRun empty = runView(none, "\n");
  EXPECT_EQ(empty.screen, "\n             There is no age class to show.\n\n               Hit RETURN to continue : ");
  EXPECT_EQ(empty.report, "\n from Tamberplt4 *****\n");
  EXPECT_TRUE(empty.calls.empty());
}

}  // namespace
}  // namespace tamber
