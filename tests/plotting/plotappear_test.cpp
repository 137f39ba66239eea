// The appearance dialogues of the four plot kinds, their resets, the refused
// class numbers, and the PLOT APPEARANCE MENU block.
#include "plotting/plotappear.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ground/program_exit.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

struct Step {
  int choice;
  std::string answers;  // answer lines, each ended by "\n"
};

// Runs the choices one after another on one console; between them the
// transcript gets a line "---- choice N" (test annotation only, on a line of
// its own) so the fixtures can be read step by step. Fails when an answer is
// left unread.
std::string runSteps(PlotSettings& settings, const AgeClassSet& classes, const std::vector<Step>& steps) {
  std::string input;
  for (const Step& step : steps) input += step.answers;
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out);
  for (const Step& step : steps) {
    if (!out.str().empty() && out.str().back() != '\n') out << "\n";
    out << "---- choice " << step.choice << "\n";
    settings.choice = step.choice;
    plotappear(console, settings, classes);
  }
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "answers left unread";
  return out.str();
}

// The colours a reset gives the cloud classes 1 to 15 (class 16 starts
// again with class 1's): blue, red, cyan, yellow, magenta, green,
// blue-violet, brown, grey, salmon, turquoise, pink, aquamarine, wheat,
// black.
constexpr int kClassColours[15] = {9, 1, 11, 2, 13, 3, 10, 8, 7, 14, 12, 5, 4, 6, 15};

int resetClassColour(int k) { return kClassColours[(k - 1) % 15]; }

AgeClassSet fiveClasses() {
  AgeClassSet set;
  set.classCount = 5;
  for (int k = 1; k <= 5; ++k) set.at(k) = AgeClass{20 * k - 19, 20 * k, 20, 0};
  return set;
}

// Every dialogue of the series plots (the same for both alignments).
// Catches changed prompts, blank lines, answer kinds (free-form versus
// columns 1-4) and values stored in the wrong field.
class SeriesKinds : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Plotappear, SeriesKinds, ::testing::Values(kPlotSeriesByAge, kPlotSeriesByYear));

TEST_P(SeriesKinds, Dialogues) {
  PlotSettings s;
  s.plotKind = GetParam();
  s.xMajorTick = 50.0f;
  s.xMinorTicks = 5;
  s.xHigh = 350.0f;
  std::string transcript = runSteps(s, AgeClassSet{},
                                    {{1, "2\n30\n60\n90\n"},
                                     {1, "5\n"},
                                     {2, "4\n"},
                                     {3, "  9\n"},
                                     {4, "1\n"},
                                     {5, ""},
                                     {6, "2\n"},
                                     {7, ""},
                                     {8, "25.5\n"},
                                     {9, "3\n"},
                                     {10, "2\n"},
                                     {11, "12  x\n"},
                                     {12, "7\n"},
                                     {13, "  -3\n"},
                                     {14, "400\n"},
                                     {15, "-1.25\n"},
                                     {16, "8\n"},
                                     {17, "0.5\n"},
                                     {18, "9e1\n"},
                                     {19, "-9\n"},
                                     {20, ""},
                                     {0, ""}});
  EXPECT_MATCHES_FIXTURE(transcript, testing::fixturePath("plotting/appear_series.txt"));
  EXPECT_EQ(s.backgroundRed, 30);
  EXPECT_EQ(s.backgroundGreen, 60);
  EXPECT_EQ(s.backgroundBlue, 90);
  EXPECT_EQ(s.blackBackground, 0);  // a user-defined background keeps colour 15 black
  EXPECT_EQ(s.frameColour, 4);
  EXPECT_EQ(s.lineColour[1], 9);
  EXPECT_EQ(s.textColour, 1);
  EXPECT_EQ(s.lineStyle[1], 2);
  EXPECT_FLOAT_EQ(s.xMajorTick, 25.5f);
  EXPECT_EQ(s.xMinorTicks, 3);
  EXPECT_FLOAT_EQ(s.yMajorTick, 2.0f);
  EXPECT_EQ(s.yMinorTicks, 12);
  EXPECT_FLOAT_EQ(s.zMajorTick, 7.0f);
  EXPECT_EQ(s.zMinorTicks, -3);
  EXPECT_FLOAT_EQ(s.xHigh, 400.0f);
  EXPECT_FLOAT_EQ(s.xLow, -1.25f);
  EXPECT_FLOAT_EQ(s.yHigh, 8.0f);
  EXPECT_FLOAT_EQ(s.yLow, 0.5f);
  EXPECT_FLOAT_EQ(s.zHigh, 90.0f);
  EXPECT_FLOAT_EQ(s.zLow, -9.0f);
}

TEST(Plotappear, BackgroundChoices) {
  struct Case {
    std::string answers;
    int red, green, blue, black;
  };
  const Case cases[] = {
      {"0\n", 0, 0, 0, 1},
      {"1\n", 255, 255, 255, 0},
      {"2\n30\n60\n90\n", 30, 60, 90, 0},
      {"5\n", 1, 2, 3, 1},  // any other answer changes nothing
  };
  for (const Case& c : cases) {
    PlotSettings s;
    s.plotKind = kPlotDotClouds;
    s.backgroundRed = 1, s.backgroundGreen = 2, s.backgroundBlue = 3, s.blackBackground = 1;
    runSteps(s, AgeClassSet{}, {{1, c.answers}});
    EXPECT_EQ(s.backgroundRed, c.red) << c.answers;
    EXPECT_EQ(s.backgroundGreen, c.green) << c.answers;
    EXPECT_EQ(s.backgroundBlue, c.blue) << c.answers;
    EXPECT_EQ(s.blackBackground, c.black) << c.answers;
  }
}

// The per-class dialogues of the dot clouds with 5 classes: class list of
// three lines, 0 for all classes, refused class numbers, -1 to leave.
// Catches writes outside the classes offered and a loop that does not list
// the classes again after each change.
TEST(Plotappear, CloudClassDialogues) {
  PlotSettings s;
  s.plotKind = kPlotDotClouds;
  std::string transcript = runSteps(s, fiveClasses(),
                                    {{kAppearanceReset, ""},
                                     {3, "0\n4\n7\n2\n9\n-1\n"},
                                     {5, "3\n11\n-1\n"},
                                     {6, "-5\n0\n2\n-1\n"},
                                     {7, "5\n32\n51\n-1\n"}});
  EXPECT_MATCHES_FIXTURE(transcript, testing::fixturePath("plotting/appear_clouds.txt"));
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(s.lineColour[k], k == 2 ? 9 : 4) << k;
    EXPECT_EQ(s.symbolColour[k], k == 3 ? 11 : resetClassColour(k)) << k;
    EXPECT_EQ(s.lineStyle[k], 2) << k;
    EXPECT_EQ(s.symbolStyle[k], k == 5 ? 32 : kDefaultSymbolStyle) << k;
  }
  // Classes beyond those offered keep their reset values.
  EXPECT_EQ(s.lineColour[6], resetClassColour(6));
  EXPECT_EQ(s.lineStyle[6], 1);
  EXPECT_EQ(s.classCount, 5);
}

// The single age-class view: [1] spline fit, [2] error bounds. Catches an
// answer other than 1 or 2 changing an entry.
TEST(Plotappear, SingleClassDialogues) {
  PlotSettings s;
  s.plotKind = kPlotSingleClass;
  s.classCount = 7;  // the dot-cloud session's count, which this view must keep
  std::string transcript = runSteps(s, AgeClassSet{},
                                    {{3, "1\n5\n"},
                                     {3, "3\n6\n"},
                                     {5, "7\n"},
                                     {6, "2\n3\n"},
                                     {6, "0\n4\n"},
                                     {7, "32\n"}});
  EXPECT_MATCHES_FIXTURE(transcript, testing::fixturePath("plotting/appear_single.txt"));
  EXPECT_EQ(s.lineColour[1], 5);
  EXPECT_EQ(s.lineColour[2], 15);
  EXPECT_EQ(s.lineColour[3], 15);
  EXPECT_EQ(s.symbolColour[1], 7);
  EXPECT_EQ(s.lineStyle[1], 1);
  EXPECT_EQ(s.lineStyle[2], 3);
  EXPECT_EQ(s.symbolStyle[1], 32);
  EXPECT_EQ(s.classCount, 7);
}

// Reset by kind. Catches the class colours out of their order (kClassColours
// holds no 0, the background), class 16 not starting the order again, the
// series' regional curve not set apart from the series, and a reset touching
// ticks, limits, the choice or (kind 4) the per-class entries that belong to
// the cloud plot.
TEST(Plotappear, ResetByKind) {
  auto changed = [] {
    PlotSettings s;
    s.backgroundRed = 1, s.backgroundGreen = 2, s.backgroundBlue = 3, s.blackBackground = 1;
    s.textColour = s.frameColour = 4;
    for (int k = 1; k <= kMaxClasses; ++k) s.lineStyle[k] = s.lineColour[k] = s.symbolStyle[k] = s.symbolColour[k] = 7;
    s.xMajorTick = 3.0f, s.xMinorTicks = 4, s.xLow = -1.0f, s.zHigh = 9.0f;
    s.choice = kAppearanceReset;
    return s;
  };
  auto commonReset = [](const PlotSettings& s) {
    EXPECT_EQ(s.backgroundRed + s.backgroundGreen + s.backgroundBlue, 3 * 255);
    EXPECT_EQ(s.blackBackground, 0);
    EXPECT_EQ(s.textColour, 15);
    EXPECT_EQ(s.frameColour, 15);
    EXPECT_FLOAT_EQ(s.xMajorTick, 3.0f);
    EXPECT_EQ(s.xMinorTicks, 4);
    EXPECT_FLOAT_EQ(s.xLow, -1.0f);
    EXPECT_FLOAT_EQ(s.zHigh, 9.0f);
    EXPECT_EQ(s.choice, kAppearanceReset);
  };
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);

  PlotSettings clouds = changed();
  clouds.plotKind = kPlotDotClouds;
  plotappear(console, clouds);
  commonReset(clouds);
  for (int k = 1; k <= kMaxClasses; ++k) {
    EXPECT_EQ(clouds.lineColour[k], resetClassColour(k)) << k;
    EXPECT_EQ(clouds.symbolColour[k], resetClassColour(k)) << k;
    EXPECT_EQ(clouds.lineStyle[k], kDefaultLineStyle) << k;
    EXPECT_EQ(clouds.symbolStyle[k], kDefaultSymbolStyle) << k;
  }
  EXPECT_EQ(clouds.lineColour[1], 9);
  EXPECT_EQ(clouds.lineColour[15], 15);
  EXPECT_EQ(clouds.lineColour[16], 9);

  PlotSettings series = changed();
  series.plotKind = kPlotSeriesByYear;
  plotappear(console, series);
  commonReset(series);
  EXPECT_EQ(series.lineStyle[1], 1);
  EXPECT_EQ(series.lineStyle[2], 1);
  EXPECT_EQ(series.lineStyle[3], 7);
  EXPECT_EQ(series.lineColour[1], 9);   // the series, blue
  EXPECT_EQ(series.lineColour[2], 9);   // their sample depth, blue
  EXPECT_EQ(series.lineColour[3], 1);   // the regional curve, red
  EXPECT_EQ(series.lineColour[4], 7);
  EXPECT_EQ(series.symbolColour[1], 15);
  EXPECT_EQ(series.symbolStyle[1], 18);

  PlotSettings single = changed();
  single.plotKind = kPlotSingleClass;
  plotappear(console, single);
  commonReset(single);
  EXPECT_EQ(single.lineColour[1], 7);
  EXPECT_EQ(single.lineStyle[2], 7);
  EXPECT_EQ(single.symbolStyle[1], 7);

  EXPECT_EQ(out.str(), "");  // a reset prints nothing
}

TEST(Plotappear, CurrentValuesShown) {
  PlotSettings s;
  s.plotKind = kPlotDotClouds;
  s.xMajorTick = 50.0f;
  s.xMinorTicks = 10;
  s.yHigh = 3.5f;
  std::string transcript = runSteps(s, AgeClassSet{}, {{8, "1\n"}, {9, "1\n"}, {16, "1\n"}});
  EXPECT_NE(transcript.find("             Change X axis major tics from:    50.\n             to > "),
            std::string::npos);
  EXPECT_NE(transcript.find("             Change X axis minor tics from:   10\n"), std::string::npos);
  EXPECT_NE(transcript.find("             Change Y axis MAX value from:    3.500\n"), std::string::npos);
}

// Answers that cannot be read as numbers end the run, as dialogues without
// a recovery do.
TEST(Plotappear, UnreadableAnswerEndsTheRun) {
  const std::vector<Step> cases = {{2, "red\n"}, {11, "1x\n"}, {14, "high\n"}};
  for (const Step& step : cases) {
    PlotSettings s;
    s.plotKind = kPlotSeriesByAge;
    std::istringstream in(step.answers);
    std::ostringstream out;
    Console console(in, out);
    s.choice = step.choice;
    EXPECT_THROW(plotappear(console, s), InputConversionError) << step.choice;
  }
}

TEST(Plotappear, AppearanceMenuForms) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  out << "---- dot-cloud form\n";
  printAppearanceMenu(console, AppearanceMenuForm::DotCloud);
  out << "---- single age-class form\n";
  printAppearanceMenu(console, AppearanceMenuForm::SingleClass);
  EXPECT_MATCHES_FIXTURE(out.str(), testing::fixturePath("plotting/appearance_menu.txt"));
}

}  // namespace
}  // namespace tamber
