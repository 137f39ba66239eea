// The appearance of the dot-cloud plot and of the single age-class view:
// the per-class dialogues, the view's two entries, the cloud plot's reset
// and the PLOT APPEARANCE MENU block.
#include "clouds/cloud_appearance.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/appearance_steps.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using Step = testing::AppearanceStep;

std::string runSteps(PlotSettings& settings, std::span<const AppearanceChoice> choices,
                     const std::vector<Step>& steps) {
  return testing::runAppearanceSteps(settings, choices, resetCloudAppearance, steps);
}

// The colours a reset gives the cloud classes 1 to 8 (class 9 starts again
// with class 1's): blue, red, turquoise, magenta, cyan, brown, grey, black.
constexpr int kClassColours[8] = {9, 1, 12, 13, 11, 8, 7, 15};

int resetClassColour(int k) { return kClassColours[(k - 1) % 8]; }

AgeClassSet fiveClasses() {
  AgeClassSet set;
  set.classCount = 5;
  for (int k = 1; k <= 5; ++k) set.at(k) = AgeClass{20 * k - 19, 20 * k, 20, 0};
  return set;
}

// The per-class dialogues of the dot clouds with 5 classes: class list of
// three lines, 0 for all classes, refused class numbers, -1 to leave.
// Catches writes outside the classes offered and a loop that does not list
// the classes again after each change.
TEST(CloudAppearance, CloudClassDialogues) {
  PlotSettings s;
  const AgeClassSet classes = fiveClasses();
  const auto choices = cloudAppearanceChoices(std::span<const AgeClass>(classes.classes.data(), 5));
  std::string transcript = runSteps(s, choices,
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
}

// The single age-class view: [1] spline fit, [2] error bounds. Catches an
// answer other than 1 or 2 changing an entry.
TEST(CloudAppearance, SingleClassDialogues) {
  PlotSettings s;
  std::string transcript = runSteps(s, singleClassAppearanceChoices(),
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
}

// The cloud plot's reset. Catches the class colours out of their order
// (kClassColours holds no 0, the background), class 9 not starting the
// order again, and a reset touching ticks or limits.
TEST(CloudAppearance, Reset) {
  PlotSettings s;
  s.backgroundRed = 1, s.backgroundGreen = 2, s.backgroundBlue = 3, s.blackBackground = 1;
  s.textColour = s.frameColour = 4;
  for (int k = 1; k <= kMaxClasses; ++k) s.lineStyle[k] = s.lineColour[k] = s.symbolStyle[k] = s.symbolColour[k] = 7;
  s.xMajorTick = 3.0f, s.xLow = -1.0f, s.zHigh = 9.0f;
  resetCloudAppearance(s);
  EXPECT_EQ(s.backgroundRed + s.backgroundGreen + s.backgroundBlue, 3 * 255);
  EXPECT_EQ(s.blackBackground, 0);
  EXPECT_EQ(s.textColour, 15);
  EXPECT_EQ(s.frameColour, 15);
  EXPECT_FLOAT_EQ(s.xMajorTick, 3.0f);
  EXPECT_FLOAT_EQ(s.xLow, -1.0f);
  EXPECT_FLOAT_EQ(s.zHigh, 9.0f);
  for (int k = 1; k <= kMaxClasses; ++k) {
    EXPECT_EQ(s.lineColour[k], resetClassColour(k)) << k;
    EXPECT_EQ(s.symbolColour[k], resetClassColour(k)) << k;
    EXPECT_EQ(s.lineStyle[k], kDefaultLineStyle) << k;
    EXPECT_EQ(s.symbolStyle[k], kDefaultSymbolStyle) << k;
  }
  EXPECT_EQ(s.lineColour[1], 9);
  EXPECT_EQ(s.lineColour[8], 15);
  EXPECT_EQ(s.lineColour[9], 9);
}

TEST(CloudAppearance, AppearanceMenuForms) {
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
