// Whole dot-cloud sessions through the real program on a public data set:
// the Gus Pearson ponderosa pines (gp.rwl) with their pith offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::fixturePath;
using testing::lines;
using testing::readFile;
using testing::runTamber;
using testing::ScratchDir;
using testing::sharedDataPath;

// Copies gp.rwl and gp.pith into the scratch folder; false when the data set
// is not present.
bool copyGp(const ScratchDir& dir) {
  std::filesystem::path rwl = sharedDataPath("gp.rwl"), pith = sharedDataPath("gp.pith");
  if (rwl.empty() || pith.empty() || !std::filesystem::exists(rwl) || !std::filesystem::exists(pith)) return false;
  std::filesystem::copy_file(rwl, dir.path() / "gp.rwl");
  std::filesystem::copy_file(pith, dir.path() / "gp.pith");
  return true;
}

std::vector<std::string> logLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::size_t countPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// Start-up with the pith offsets, raw ring widths, main-menu option 3.
const std::vector<std::string> kStart = {"gp.rwl", "t", "gp.pith", "1", "1", "3"};

std::string script(const std::vector<std::string>& session) {
  std::vector<std::string> all = kStart;
  all.insert(all.end(), session.begin(), session.end());
  std::string out;
  for (const std::string& a : all) out += a + "\n";
  return out;
}

// Automatic classes 1-20, 21-40, ... 381-400 with minimum-GCV splines; the
// 2-D picture, the 3-D view, NORMALIZE over the computed common period,
// the splines saved in columns, RESET, back to the main menu and out. The
// drawings go to the plot log.
TEST(DotcloudSession, GpAutomaticClassesMinimumGcv) {
  ScratchDir dir;
  if (!copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  const std::string log = (dir.path() / "plots.log").string();
  auto run = runTamber(dir.path(),
                       script({"a", "1", "20", "20", "400", "t",  // classes
                               "a", "0", "t",                     // minimum GCV for all
                               "",                                // first drawing
                               "33", "",                          // 3-D view
                               "44", "n", "1", "",                // normalised
                               "66", "2", "splines.txt", "", "7", // save the splines
                               "99", "",                          // RESET
                               "-1", "5"}),
                       {{"TAMBER_PLOT_LOG", log}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.timedOut);
  EXPECT_MATCHES_FIXTURE(run.out, fixturePath("clouds/session/gp_session.out"));
  EXPECT_MATCHES_FIXTURE(dir.read("gp_Tamber"), fixturePath("clouds/session/gp_session.report"));
  EXPECT_TRUE(dir.exists("splines.txt"));

  std::vector<std::string> calls = logLines(readFile(log));
  EXPECT_EQ(countPrefix(calls, "plsdev(\"win3\")"), 4u);
  EXPECT_EQ(countPrefix(calls, "plend()"), 4u);
  EXPECT_EQ(countPrefix(calls, "plpoin("), 20u * 3u + 20u);  // every class in every drawing
  EXPECT_EQ(countPrefix(calls, "plw3d(0.8, 0.9, 1.9, 1570, 2000, 0, 21, "), 3u);
  EXPECT_EQ(countPrefix(calls, "pllab(\"re-dated cambial growth years\", \"(Normalized Values)\", \"gp.rwl\")"), 1u);
  EXPECT_EQ(countPrefix(calls, "pllab(\"re-dated cambial growth years\", \"(RRW mm.)\", \"gp.rwl\")"), 3u);
  EXPECT_EQ(countPrefix(calls, "plmtex(\"lv\", 2, "), 5u);  // the first drawing: four columns, five rows
}

// The same data with PLplot itself and no display: the screen drawing is
// refused with a notice, the two save-plot options write PostScript files of
// the 2-D picture with its legend and of the 3-D view, and the run ends
// normally.
TEST(DotcloudSession, GpPostScriptWithoutDisplay) {
  ScratchDir dir;
  if (!copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  auto run = runTamber(dir.path(), script({"m", "3", "1", "50", "51", "100", "101", "200", "t", "a", "-20", "t",
                                           "",                        // no screen
                                           "77", "", "clouds2d.ps",   // legend
                                           "33", "",                  // no screen
                                           "88", "", "clouds3d.ps",   // 3-D view
                                           "-1", "5"}),
                       {{"TAMBER_PLOT_LOG", ""}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(run.out.find("No screen for plots (DISPLAY is not set)"), std::string::npos);
  for (const char* name : {"clouds2d.ps", "clouds3d.ps"}) {
    std::string ps = dir.read(name);
    EXPECT_TRUE(ps.starts_with("%!PS")) << name;
    EXPECT_NE(ps.find("showpage"), std::string::npos) << name;
  }
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
}

}  // namespace
}  // namespace tamber
