// The dot-cloud session: its order of steps, the options menu with every
// answer, the flags that tie NORMALIZE, VIEW and RESET together, and the
// drawings it asks for.
#include "clouds/dotcloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/recorded_calls.h"
#include "ground/program_exit.h"
#include "support/dataset_builder.h"
#include "support/drawing_dialogue.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::Calls;
using testing::fixturePath;
using testing::lines;
using testing::matching;
using testing::SeriesInput;

const std::string kTitle = "woods.rwl                               ";

// Six series over cambial ages 1..70 and the years 1900..1974.
RingWidthDataset woods() {
  std::vector<SeriesInput> series;
  for (int i = 0; i < 6; ++i) {
    std::vector<int> values;
    for (int k = 0; k < 60; ++k) values.push_back(120 + 40 * i - k + (k * 37 + i * 11) % 23);
    series.push_back({"W" + std::to_string(i), 1900 + 3 * i, 2 * i, 100, values});
  }
  return buildDataset(series);
}

// Manual classes 1-20 and 21-40 (or 1-20 alone), 30-year splines.
const std::vector<std::string> kTwoClasses = {"m", "2", "1", "20", "21", "40", "t", "a", "30", "t"};
const std::vector<std::string> kOneClass = {"m", "1", "1", "20", "t", "a", "30", "t"};

struct SessionRun {
  std::string screen;
  std::string report;
  Calls calls;
};

std::string join(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  std::string out;
  for (const std::string& a : first) out += a + "\n";
  return out;
}

SessionRun visit(DotCloudSession& session, const RingWidthDataset& d, const std::string& answers,
                 AnalysisVariable variable = AnalysisVariable::Raw) {
  testing::DrawingDialogue dialogue(answers);
  std::ostringstream report;
  dotcloud(Session{dialogue.console(), dialogue.device(), ProtectedFiles{}, report, kTitle}, session, d, variable);
  dialogue.expectAllAnswersRead();
  return {dialogue.screen(), report.str(), dialogue.calls()};
}

// The screen from the first "Dot Cloud Plotting Control" line on.
std::string fromPlottingControl(const std::string& screen) {
  std::size_t at = screen.find(" Dot Cloud Plotting Control");
  EXPECT_NE(at, std::string::npos);
  return at == std::string::npos ? screen : screen.substr(at);
}

// The options menu answers: 7x and 22 are unknown; 33 turns the 3-D view on
// and the menu line into "turn 3D OFF"; altitude 30 is 0.30 degrees and 30.0
// is 30; azimuth 45. is 45; an appearance choice (5) changes the next drawing
// only after 0; 77 and 88 draw once to PostScript, the next drawing goes to
// the screen (black and white and colour PostScript alike through cairo); a
// negative answer returns.
TEST(Dotcloud, OptionsMenuAnswers) {
  DotCloudSession session;
  std::filesystem::remove("session_b.ps");
  std::filesystem::remove("session_c.ps");
  SessionRun run = visit(session, woods(),
                         join(kTwoClasses, {"",                         // first drawing
                                            "7x", "", "22", "",         // unknown, with their pauses
                                            "33", "",                   // 3-D on
                                            "20", "30", "", "20", "30.0", "", "21", " 45.", "",
                                            "5", "0", "4", "-1",        // symbol colours, no drawing
                                            "0", "",                    // REPLOT
                                            "77", "", "session_b.ps",   // monochrome PostScript
                                            "0", "",                    // screen again
                                            "88", "", "session_c.ps",   // colour PostScript
                                            "-5"}));
  EXPECT_MATCHES_FIXTURE(fromPlottingControl(run.screen), fixturePath("clouds/session/options_menu.txt"));
  EXPECT_EQ(matching(run.calls, "plsdev("),
            (Calls{"plsdev(\"win3\")", "plsdev(\"win3\")", "plsdev(\"win3\")", "plsdev(\"win3\")", "plsdev(\"win3\")",
                   "plsdev(\"win3\")", "plsdev(\"pscairo\")", "plsdev(\"win3\")", "plsdev(\"pscairo\")"}));
  Calls angles = matching(run.calls, "plw3d(");
  ASSERT_EQ(angles.size(), 8u);
  EXPECT_TRUE(angles[0].ends_with(", 80, 125)")) << angles[0];
  EXPECT_TRUE(angles[1].ends_with(", 0.3, 125)")) << angles[1];
  EXPECT_TRUE(angles[2].ends_with(", 30, 125)")) << angles[2];
  EXPECT_TRUE(angles[3].ends_with(", 30, 45)")) << angles[3];
  // Both clouds in each of the nine drawings, the symbols of the first
  // drawing's legend (the others are in 3-D), and in the black-and-white
  // file each class's symbol along its spline.
  EXPECT_EQ(matching(run.calls, "plpoin(").size(), 9u * 2u + 2u + 2u);
  // The symbol colour reaches the drawings after the change, not before
  // (the black-and-white file draws its dots light grey).
  const Calls dots = matching(run.calls, "plcol0(4)");
  EXPECT_EQ(dots.size(), 3u * 2u);  // REPLOT, screen, colour PostScript
  EXPECT_FLOAT_EQ(session.altitude, 30.0f);
  EXPECT_FLOAT_EQ(session.azimuth, 45.0f);
  EXPECT_EQ(session.view3d, 1);
  std::filesystem::remove("session_b.ps");
  std::filesystem::remove("session_c.ps");
}

// NORMALIZE then VIEW: refused; RESET, then VIEW: shown; then NORMALIZE:
// refused, also after leaving the session and coming back; RESET, then
// NORMALIZE: normalised, the y label "(Normalized Values)" and ranges that
// hold the normalised values. The report keeps the records of every step.
TEST(Dotcloud, NormalizeViewAndReset) {
  DotCloudSession session;
  RingWidthDataset d = woods();
  SessionRun first = visit(session, d,
                           join(kTwoClasses, {"",            // first drawing
                                              "44", "n", "1", "",  // normalised, drawn
                                              "55", "",      // refused, pause
                                              "99", "",      // RESET, drawn
                                              "55", "1", "-1",  // the single age-class view of class 1
                                              "44", "",      // refused, pause
                                              "-1"}));
  EXPECT_MATCHES_FIXTURE(fromPlottingControl(first.screen), fixturePath("clouds/session/normalize_view_reset.txt"));
  EXPECT_EQ(session.fitViewedFlag, 1);
  EXPECT_EQ(session.normalisedFlag, 0);
  Calls labels = matching(first.calls, "plmtex(\"l\"");
  ASSERT_EQ(labels.size(), 4u);  // three cloud plots and the single age-class view
  EXPECT_TRUE(labels[1].ends_with(", 0.5, 0.5, \"(Normalized Values)\")")) << labels[1];
  EXPECT_TRUE(labels[2].ends_with(", 0.5, 0.5, \"(RRW mm.)\")")) << labels[2];
  Calls windows = matching(first.calls, "plwind(1900");
  ASSERT_EQ(windows.size(), 4u);
  EXPECT_EQ(windows[0], windows[2]);  // RESET rebuilds the same picture

  // Back from the main menu: the fit was viewed, so NORMALIZE is refused until RESET.
  SessionRun again = visit(session, d, join(kTwoClasses, {"", "44", "", "99", "", "44", "n", "2", "", "-1"}));
  const std::string refusal = lines({"", "             To see the Normalized Splines and Clouds",
                                     "             AFTER viewing the spline fits you must select",
                                     "             RESET OPTIONS to rebuild the original age clouds.", ""});
  EXPECT_NE(again.screen.find(refusal), std::string::npos);
  EXPECT_EQ(session.normalisedFlag, 1);
  EXPECT_EQ(session.fitViewedFlag, 0);
  EXPECT_EQ(session.labels.y, "(Normalized Values)");
  // The window holds every normalised dot and spline value; z the splines'.
  float low = 1e9f, high = -1e9f, zLow = 1e9f, zHigh = -1e9f;
  for (std::size_t k = 0; k < session.clouds.splines.size(); ++k) {
    for (float v : session.clouds.clouds[k].dotValue) low = std::min(low, v), high = std::max(high, v);
    for (float v : session.clouds.splines[k].splineValue) {
      low = std::min(low, v), high = std::max(high, v);
      zLow = std::min(zLow, v), zHigh = std::max(zHigh, v);
    }
  }
  EXPECT_EQ(session.settings.yLow, std::floor(low));
  EXPECT_EQ(session.settings.yHigh, std::round(high) + 0.5f);
  EXPECT_EQ(session.settings.zLow, zLow);
  EXPECT_EQ(session.settings.zHigh, zHigh);
  EXPECT_NE(again.report.find("Normalization by MEAN removal AND scaled STD"), std::string::npos);
  EXPECT_MATCHES_FIXTURE(first.report + again.report, fixturePath("clouds/session/normalize_view_reset.report"));
}

// One class: the options menu has no 3-D line; 33 still switches the view,
// and the drawing then leaves the lower panel empty. NORMALIZE with one class
// works on it alone.
TEST(Dotcloud, OneClass) {
  DotCloudSession session;
  SessionRun run = visit(session, woods(), join(kOneClass, {"", "33", "", "-1"}));
  EXPECT_EQ(run.screen.find("[33]"), std::string::npos);
  EXPECT_NE(run.screen.find("              NORMALIZE           [44]  save PLOT(rgb) [88] \n"), std::string::npos);
  EXPECT_EQ(session.view3d, 1);
  const Calls& calls = run.calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[calls.size() - 2], "pladv(0)");
  EXPECT_EQ(calls.back(), "plend()");
  EXPECT_TRUE(matching(calls, "plw3d(").empty());
}

// Splines over 1900-1919 and 1950-1969 have no common period: answering n
// gives the notice, no drawing, nothing normalised, and the window of the
// values as they are.
TEST(Dotcloud, NoCommonPeriod) {
  RingWidthDataset d = buildDataset({{"A", 1900, 0, 100, std::vector<int>{100, 120, 90, 130, 80, 110, 105, 95, 115, 100,
                                                                           100, 120, 90, 130, 80, 110, 105, 95, 115, 100}},
                                     {"B", 1950, 20, 100, std::vector<int>{200, 220, 190, 230, 180, 210, 205, 195, 215,
                                                                           200, 200, 220, 190, 230, 180, 210, 205, 195,
                                                                           215, 200}}});
  DotCloudSession session;
  SessionRun run = visit(session, d, join(kTwoClasses, {"", "44", "n", "-1"}));
  // The notice, then the menu again without a pause.
  EXPECT_NE(run.screen.find(lines({"", "             There is no common period amongst the age-classes", "",
                                   "             that can be used to normalize the clouds.", "", "",
                                   "             ********** PLOT APPEARANCE MENU ***********"})),
            std::string::npos);
  EXPECT_EQ(session.normalisedFlag, 0);
  EXPECT_EQ(session.settings.yLow, 0.0f);
  EXPECT_EQ(session.settings.yHigh, 2.5f);
  EXPECT_EQ(matching(run.calls, "plsdev(").size(), 1u);
  EXPECT_EQ(session.clouds.clouds[0].dotValue[0], 1.0f);
}

// No class left after the first one was dropped: drawing, 3-D, NORMALIZE,
// VIEW, SAVE and RESET all keep working; without series the session says so
// and returns.
TEST(Dotcloud, NoClassesAndNoSeries) {
  RingWidthDataset d = buildDataset({{"A", 1900, 30, 100, testing::ramp(40, 100)}, {"B", 1950, 0, 100, {100, 110}}});
  DotCloudSession session;
  SessionRun run = visit(session, d,
                         join({"m", "2", "3", "20", "31", "70", "t", "a", "0", "t"},
                              {"1", "",           // class 1 has no dot: keep the classes before it (none)
                               "33", "",          // 3-D with no class
                               "44",              // no common period
                               "55",              // nothing to view
                               "66", "7",         // the save menu, left at once
                               "99", "",          // RESET rebuilds the classes left: none
                               "-1"}));
  EXPECT_EQ(session.classes.classCount, 0);
  EXPECT_NE(run.screen.find("             There is no age class to view.\n"), std::string::npos);
  EXPECT_NE(run.screen.find("             There is no common period amongst the age-classes\n"), std::string::npos);
  EXPECT_EQ(run.screen.find("[33]"), std::string::npos);
  EXPECT_EQ(session.fitViewedFlag, 0);
  EXPECT_EQ(matching(run.calls, "plend(").size(), 3u);

  DotCloudSession empty;
  SessionRun none = visit(empty, RingWidthDataset{}, "");
  EXPECT_EQ(none.screen, lines({"", "             There are no series in this data set to build age classes from."}));
  EXPECT_EQ(none.report, "");
}

// An invalid mode letter and the answer "change age class determinations"
// both go back to the opening lines, written to the report each time.
// Entering the session resets the view settings (3-D off, altitude 80).
TEST(Dotcloud, StartingAgain) {
  DotCloudSession session;
  session.view3d = 1;
  session.altitude = 12.0f;
  SessionRun run = visit(session, woods(),
                         join({"x", "", "m", "1", "1", "20", "t", "a", "0", "f", "1"}, {}) +
                             join(kOneClass, {"", "-1"}));
  std::size_t openings = 0;
  for (std::size_t at = run.screen.find("The age class distributions for this data set range\n             from  1 to   70. \n");
       at != std::string::npos; at = run.screen.find("The age class distributions", at + 1)) {
    ++openings;
  }
  EXPECT_EQ(openings, 3u);
  std::size_t headers = 0;
  for (std::size_t at = run.report.find("\n\n Dot-Cloud Construction *********************\n"); at != std::string::npos;
       at = run.report.find("\n\n Dot-Cloud Construction *********************\n", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 3u);
  EXPECT_EQ(session.view3d, 0);
  EXPECT_EQ(session.altitude, kDefaultAltitude);
  EXPECT_EQ(kDefaultAltitude, 80.0f);
  EXPECT_TRUE(matching(run.calls, "plw3d(").empty());
}

// The altitude and azimuth answers have no recovery; the message shows the
// answer's control bytes as \xNN, as every other unreadable answer does.
TEST(Dotcloud, UnreadableAngleEndsTheRun) {
  DotCloudSession session;
  std::istringstream in(join(kTwoClasses, {"", "20", "ab\x1b"}));
  std::ostringstream out, report;
  Console console(in, out);
  RecordingDevice device;
  try {
    dotcloud(Session{console, device, ProtectedFiles{}, report, kTitle}, session, woods(), AnalysisVariable::Raw);
    FAIL() << "no input-conversion error";
  } catch (const InputConversionError& error) {
    EXPECT_NE(error.message.find("\"ab\\x1B\""), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("change altitude from  80.00 to :"), std::string::npos) << error.message;
  }
}

}  // namespace
}  // namespace tamber
