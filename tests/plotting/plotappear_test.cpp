// The appearance dialogue: the choices every plot has (background, frame
// and text colours, ticks and limits) and the series plots' own, and the
// series plots' reset.
#include "plotting/plotappear.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ground/program_exit.h"
#include "plotting/plotseries.h"
#include "support/appearance_steps.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using Step = testing::AppearanceStep;

std::string runSteps(PlotSettings& settings, std::span<const AppearanceChoice> choices,
                     const std::vector<Step>& steps) {
  return testing::runAppearanceSteps(settings, choices, resetSeriesAppearance, steps);
}

// Every dialogue of the series plots (the same for both alignments).
// Catches changed prompts, blank lines, answer kinds (free-form versus
// columns 1-4) and values stored in the wrong field.
TEST(Plotappear, SeriesDialogues) {
  PlotSettings s;
  s.xMajorTick = 50.0f;
  s.xMinorTicks = 5;
  s.xHigh = 350.0f;
  std::string transcript = runSteps(s, seriesAppearanceChoices(),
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
    s.backgroundRed = 1, s.backgroundGreen = 2, s.backgroundBlue = 3, s.blackBackground = 1;
    runSteps(s, commonAppearanceChoices(), {{1, c.answers}});
    EXPECT_EQ(s.backgroundRed, c.red) << c.answers;
    EXPECT_EQ(s.backgroundGreen, c.green) << c.answers;
    EXPECT_EQ(s.backgroundBlue, c.blue) << c.answers;
    EXPECT_EQ(s.blackBackground, c.black) << c.answers;
  }
}

// The series plots' reset. Catches the curve over the series not set apart
// from them, and a reset touching ticks, limits or entries beyond the three
// the series plots draw with.
TEST(Plotappear, SeriesReset) {
  PlotSettings s;
  s.backgroundRed = 1, s.backgroundGreen = 2, s.backgroundBlue = 3, s.blackBackground = 1;
  s.textColour = s.frameColour = 4;
  for (int k = 1; k <= kMaxClasses; ++k) s.lineStyle[k] = s.lineColour[k] = s.symbolStyle[k] = s.symbolColour[k] = 7;
  s.xMajorTick = 3.0f, s.xMinorTicks = 4, s.xLow = -1.0f, s.zHigh = 9.0f;
  resetSeriesAppearance(s);
  EXPECT_EQ(s.backgroundRed + s.backgroundGreen + s.backgroundBlue, 3 * 255);
  EXPECT_EQ(s.blackBackground, 0);
  EXPECT_EQ(s.textColour, 15);
  EXPECT_EQ(s.frameColour, 15);
  EXPECT_FLOAT_EQ(s.xMajorTick, 3.0f);
  EXPECT_EQ(s.xMinorTicks, 4);
  EXPECT_FLOAT_EQ(s.xLow, -1.0f);
  EXPECT_FLOAT_EQ(s.zHigh, 9.0f);
  EXPECT_EQ(s.lineStyle[1], 1);
  EXPECT_EQ(s.lineStyle[2], 1);
  EXPECT_EQ(s.lineStyle[3], 7);
  EXPECT_EQ(s.lineColour[1], 9);   // the series, blue
  EXPECT_EQ(s.lineColour[2], 9);   // their sample depth, blue
  EXPECT_EQ(s.lineColour[3], 1);   // a curve over them, red
  EXPECT_EQ(s.lineColour[4], 7);
  EXPECT_EQ(s.symbolColour[1], 15);
  EXPECT_EQ(s.symbolStyle[1], 18);
}

TEST(Plotappear, CurrentValuesShown) {
  PlotSettings s;
  s.xMajorTick = 50.0f;
  s.xMinorTicks = 10;
  s.yHigh = 3.5f;
  std::string transcript = runSteps(s, commonAppearanceChoices(), {{8, "1\n"}, {9, "1\n"}, {16, "1\n"}});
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
    std::istringstream in(step.answers);
    std::ostringstream out;
    Console console(in, out);
    EXPECT_THROW(plotappear(console, s, step.choice, seriesAppearanceChoices()), InputConversionError) << step.choice;
  }
}

}  // namespace
}  // namespace tamber
