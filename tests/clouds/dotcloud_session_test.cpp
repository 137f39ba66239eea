// Whole dot-cloud sessions through the real program on a public data set:
// the Gus Pearson ponderosa pines (gp.rwl) with their pith offsets. (The
// session with minimum-GCV classes, its transcript, report, spline file and
// plot log, is the case tests/transcripts/gp_dot_clouds.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recorded_calls.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::matching;
using testing::readFile;
using testing::runTamber;
using testing::ScratchDir;
using testing::sharedDataPath;
using testing::textLines;


// Start-up with the pith offsets, raw ring widths, main-menu option 3.
const std::vector<std::string> kStart = {"gp.rwl", "t", "gp.pith", "1", "1", "3"};

std::string script(const std::vector<std::string>& session) {
  std::vector<std::string> all = kStart;
  all.insert(all.end(), session.begin(), session.end());
  std::string out;
  for (const std::string& a : all) out += a + "\n";
  return out;
}

// The same data with PLplot itself and no display: the screen drawing is
// refused with a notice, the two save-plot options write PostScript files of
// the 2-D picture with its legend and of the 3-D view, and the run ends
// normally.
TEST(DotcloudSession, GpPostScriptWithoutDisplay) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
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

// The window of a drawing: its plwind, plbox, plw3d and plbox3 calls.
std::vector<std::string> windowCalls(const std::vector<std::string>& drawing) {
  std::vector<std::string> out;
  for (const std::string& call : drawing) {
    if (call.starts_with("plwind(") || call.starts_with("plbox") || call.starts_with("plw3d(")) out.push_back(call);
  }
  return out;
}

// The single age-class view borrows the cloud plot's limits and ticks for the
// class it shows (class 2: years 1580-1930) and for the ticks typed there;
// the cloud plot drawn after it must have its own window back, not clip every
// dot and spline outside class 2's years until RESET.
TEST(DotcloudSession, GpViewLeavesTheCloudWindow) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  const std::string log = (dir.path() / "plots.log").string();
  auto run = runTamber(dir.path(),
                       script({"a", "1", "20", "20", "200", "t", "a", "50", "t",
                               "",                                // the 2-D picture
                               "33", "",                          // the 3-D view
                               "55", "2", "8", "25", "0", "-1",   // class 2, its x ticks every 25 years
                               "0", "",                           // the clouds again
                               "-1", "5"}),
                       {{"TAMBER_PLOT_LOG", log}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> d = testing::drawings(textLines(readFile(log)));
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(matching(d[2], "plwind(1580, 1930, ").size(), 1u);  // the view drew in its own window
  EXPECT_EQ(matching(d[3], "plbox(\"abcintsn\", 25, ").size(), 1u);
  const std::vector<std::string> before = windowCalls(d[1]), after = windowCalls(d[4]);
  EXPECT_EQ(matching(before, "plw3d(").size(), 1u);
  EXPECT_EQ(matching(before, "plwind(1570, 2000, ").size(), 1u);
  EXPECT_EQ(after, before);
}

// Fixed-width fields of a line; blanks when the line is shorter.
std::string field(const std::string& line, std::size_t first, std::size_t width) {
  if (first >= line.size()) return std::string(width, ' ');
  std::string f = line.substr(first, width);
  return f + std::string(width - f.size(), ' ');
}

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Nine overlapping classes of 40 years with 30-year splines; NORMALIZE by
// mean removal and every SAVE choice; RESET; NORMALIZE with scaling; RESET;
// the single-class view of class 3 with the splines and their standard
// errors saved. The files read back as their layouts say.
TEST(DotcloudSession, GpEveryExportReadsBack) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  auto run = runTamber(dir.path(), script({"a", "1", "40", "20", "200", "t", "a", "30", "t", "",
                                           "44", "n", "1", "",
                                           "66", "1", "clouds.dat", "", "2", "splines.dat", "", "3", "index.dat", "",
                                           "4", "stats.dat", "", "5", "norm.dat", "", "6", "normidx.dat", "", "7",
                                           "99", "", "44", "n", "2", "", "99", "",
                                           "55", "3", "66", "errors.dat", "-1", "-1", "5"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const int classes = 9;

  // Clouds: a title, the class line, then per row 15 columns per class.
  std::vector<std::string> clouds = textLines(dir.read("clouds.dat"));
  ASSERT_GT(clouds.size(), 3u);
  EXPECT_EQ(clouds[0], " Raw Age Class Clouds  ------");
  EXPECT_EQ(clouds[1].substr(0, 31), " YEAR   1-  40  YEAR  21-  60  ");
  EXPECT_TRUE(clouds[1].ends_with("YEAR"));
  std::vector<int> dots(classes, 0);
  for (std::size_t row = 2; row < clouds.size(); ++row) {
    for (int k = 0; k < classes; ++k) {
      std::string cell = field(clouds[row], 1 + 15 * static_cast<std::size_t>(k), 12);
      if (blank(cell)) continue;
      ++dots[static_cast<std::size_t>(k)];
      int year = std::stoi(cell.substr(0, 4));
      EXPECT_TRUE(year >= 1570 && year <= 1990) << cell;
      EXPECT_EQ(cell[4], ' ');
      (void)std::stof(cell.substr(5, 7));
    }
  }
  std::string report = dir.read("gp_Tamber");
  int maxDots = *std::max_element(dots.begin(), dots.end());
  EXPECT_NE(report.find("Max Number of age clase cloud values = " + std::string(12 - std::to_string(maxDots).size(), ' ') +
                        std::to_string(maxDots)),
            std::string::npos);

  // Splines in columns after the normalisation hold the normalised values,
  // the same as the normalised-spline file under its own title.
  std::vector<std::string> splines = textLines(dir.read("splines.dat"));
  std::vector<std::string> normalised = textLines(dir.read("norm.dat"));
  ASSERT_EQ(normalised.size(), splines.size() + 1);
  EXPECT_EQ(normalised[0], " Normailzed Age Class Splines ------");
  for (std::size_t i = 0; i < splines.size(); ++i) EXPECT_EQ(splines[i], normalised[i + 1]);

  // Index records: 80 columns, id, year, ten 7-column slots; each class ends
  // with a 9990 slot.
  std::vector<std::string> index = textLines(dir.read("index.dat"));
  EXPECT_EQ(index[0], " Compressed Age Class Splines ------");
  std::vector<bool> ended(classes, false);
  for (std::size_t i = 1; i < index.size(); ++i) {
    ASSERT_EQ(index[i].size(), 80u) << index[i];
    int k = std::stoi(index[i].substr(3, 3));
    ASSERT_TRUE(k >= 1 && k <= classes) << index[i];
    EXPECT_EQ(index[i].substr(0, 3), "CLD");
    for (int slot = 0; slot < 10; ++slot) {
      std::string value = index[i].substr(10 + 7 * static_cast<std::size_t>(slot), 4);
      if (value == "9990") ended[static_cast<std::size_t>(k - 1)] = true;
    }
  }
  for (int k = 0; k < classes; ++k) EXPECT_TRUE(ended[static_cast<std::size_t>(k)]) << "class " << k + 1;
  EXPECT_EQ(textLines(dir.read("normidx.dat"))[0], " Normailzed Age Class Splines ------");

  // Statistics: an empty line and three lines per class, bandwidth 30.
  std::vector<std::string> stats = textLines(dir.read("stats.dat"));
  ASSERT_EQ(stats.size(), 4u * classes);
  for (int k = 0; k < classes; ++k) {
    EXPECT_EQ(stats[4 * static_cast<std::size_t>(k)], "");
    EXPECT_EQ(stats[4 * static_cast<std::size_t>(k) + 2], " " + std::string("   bw      df      gcv     msr     MSE     EV      msw     nps"));
    EXPECT_EQ(field(stats[4 * static_cast<std::size_t>(k) + 3], 1, 8), "      30");
  }

  // Splines with standard errors after RESET: 20 columns per class, the
  // spline values those of the raw splines; standard errors never negative.
  std::vector<std::string> errors = textLines(dir.read("errors.dat"));
  EXPECT_EQ(errors[0], " Raw Age Class Clouds and Splines ------");
  EXPECT_TRUE(errors[1].ends_with("YR"));
  for (std::size_t row = 2; row < errors.size(); ++row) {
    for (int k = 0; k < classes; ++k) {
      std::string cell = field(errors[row], 1 + 20 * static_cast<std::size_t>(k), 18);
      if (blank(cell)) continue;
      EXPECT_GE(std::stof(cell.substr(12, 6)), 0.0f) << cell;
    }
  }
  EXPECT_NE(report.find("Normalization by MEAN removal AND scaled STD"), std::string::npos);
  EXPECT_NE(report.find("from Tamberplt4 *****"), std::string::npos);
}

}  // namespace
}  // namespace tamber
