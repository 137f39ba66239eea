// The shared plot frame: device selection, the colour map rule, the upper
// panel's frame, the file prompt of saved plots, and the guards that keep
// PLplot from ending or stalling the program.
#include "plotting/plot_sequence.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plotting/colour_table.h"
#include "support/recorded_calls.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::Calls;

PlotSettings frameSettings() {
  PlotSettings s;
  s.xLow = 1792.0f, s.xHigh = 2000.0f, s.yLow = 0.0f, s.yHigh = 6.0f;
  s.xMajorTick = 50.0f, s.xMinorTicks = 5, s.yMajorTick = 1.0f, s.yMinorTicks = 5;
  s.frameColour = 3;
  s.textColour = 4;
  return s;
}

const PlotFrame kFrame{"abcintsn", "abcints", "re-dated cambial growth years", "(RRW mm.)", "oak.rwl   "};

// The frame of the upper panel: the y label beside the one-digit y tick
// labels, 1.05 + 0.848 (a digit) + 0.35 + 0.776 (half a text) character
// heights left of the box.
Calls frameCalls(const std::string& device, const Calls& page = {}) {
  Calls out = testing::plotOpening(device, page);
  out.insert(out.end(), {"plwind(1792, 2000, 0, 6)", "plcol0(3)", "plbox(\"abcintsn\", 50, 5, \"abcints\", 1, 5)",
                         "plcol0(4)", "pllab(\"\", \"\", \"oak.rwl\")", "plmtex(\"b\", 3.5, 0.5, 0.5, \"re-dated cambial growth years\")",
                         "plmtex(\"l\", 3.024, 0.5, 0.5, \"(RRW mm.)\")"});
  return out;
}

// The page of a saved figure of the default width, 170 x 136.5 mm: in
// points, turned upright for the cairo PostScript devices.
const Calls kPostScriptPage = {"plsetopt(\"freeaspect\", \"1\")", "plsori(1)", "plspage(72, 72, 387, 482, 0, 0)"};

// Catches the colours 0 and 15 set in the wrong order or not by the
// background choice (plscolbg must come last: it owns entry 0), and the
// shades of colours 1 to 14 chosen by the background choice instead of by
// how light the page really is.
TEST(ColourMap, BackgroundRule) {
  struct Case {
    int black, red, green, blue;
    Calls contrast;  // entries 0 and 15
    Calls shades;
  };
  const Case cases[] = {
      {1, 0, 0, 0, {"plscol0(15, 255, 255, 255)", "plscol0(0, 0, 0, 0)"}, testing::darkPageShades()},
      {0, 255, 255, 255, {"plscol0(0, 255, 255, 255)", "plscol0(15, 0, 0, 0)"}, testing::lightPageShades()},
      // A dark user-defined background keeps colour 15 black; its shades
      // are those of a dark page.
      {0, 30, 60, 90, {"plscol0(0, 255, 255, 255)", "plscol0(15, 0, 0, 0)"}, testing::darkPageShades()},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    setColourMap(device, c.black, c.red, c.green, c.blue);
    Calls expected = {"plscmap0n(19)"};
    expected.insert(expected.end(), c.contrast.begin(), c.contrast.end());
    expected.insert(expected.end(), c.shades.begin(), c.shades.end());
    expected.push_back("plscolbg(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
                       std::to_string(c.blue) + ")");
    expected.insert(expected.end(), {"plscol0(17, 170, 170, 170)", "plscol0(18, 120, 120, 120)"});
    EXPECT_EQ(device.calls(), expected) << c.black << " " << c.red;
    ColourTable table = colourTable(c.black, c.red, c.green, c.blue);
    EXPECT_EQ(table.entries[0].red, c.red);
    EXPECT_EQ(table.entries[0].blue, c.blue);
    EXPECT_EQ(table.entries[15].green, c.black == 1 ? 255 : 0);
  }
  // The table holds the colours drawn, under their own names.
  ColourTable table = colourTable(0, 255, 255, 255);
  EXPECT_EQ(table.entries[8].name, "Browm");
  EXPECT_EQ(table.entries[10].red, 138);
  EXPECT_EQ(table.entries[11].name, "Cyan");
  EXPECT_EQ(table.entries[11].green, 145);
  EXPECT_EQ(colourTable(1, 0, 0, 0).entries[9].red, 90);
}

TEST(OpenPlot, ScreenFrameThenEnd) {
  RecordingDevice device;
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  std::optional<PlotInProgress> plot =
      openPlot(console, device, ProtectedFiles{}, PlotDestination::Screen, frameSettings(), kFrame);
  ASSERT_TRUE(plot);
  closePlot(console, device, *plot);
  Calls expected = frameCalls("win3");
  expected.push_back("plend()");
  EXPECT_EQ(testing::maskViewports(device.calls()), expected);
  EXPECT_EQ(out.str(), "");
}

// A saved plot: the program asks for the file (PLplot must never read
// standard input) and hands it to plsfnam; black and white and colour
// PostScript alike through cairo, the black-and-white one with its colours
// black on white.
TEST(OpenPlot, PostScriptAsksForFileThenReturnsToScreen) {
  testing::ScratchDir dir;
  const std::string file = (dir.path() / "plot 1.ps").string();
  for (PlotDestination destination : {PlotDestination::BlackAndWhiteFile, PlotDestination::ColourFile}) {
    RecordingDevice device;
    std::istringstream in("  " + file + "  \n");
    std::ostringstream out;
    Console console(in, out);
    std::optional<PlotInProgress> plot = openPlot(console, device, ProtectedFiles{}, destination, frameSettings(), kFrame);
    ASSERT_TRUE(plot);
    closePlot(console, device, *plot);
    Calls expected = frameCalls("pscairo", kPostScriptPage);
    expected.insert(expected.begin() + 1, "plsfnam(\"" + file + "\")");
    if (destination == PlotDestination::BlackAndWhiteFile) {
      RecordingDevice blackOnWhite;
      setBlackOnWhite(blackOnWhite);
      const auto at = std::find(expected.begin(), expected.end(), kPostScriptPage.front());
      expected.insert(at, blackOnWhite.calls().begin(), blackOnWhite.calls().end());
    }
    expected.push_back("plend()");
    EXPECT_EQ(testing::maskViewports(device.calls()), expected);
    EXPECT_EQ(out.str(), kPlotFilePrompt);
    EXPECT_FALSE(dir.exists("plot 1.ps"));  // the check for the file leaves nothing behind
  }
}

// The page of a saved figure, set between the colour map and plinit: the
// figure's size at every width. Catches a PostScript page left sideways (or
// portrait), a PNG at screen resolution, a page of a constant size, and a
// page call reaching a device it is not meant for.
TEST(OpenPlot, PageOfSavedFigures) {
  testing::ScratchDir dir;
  struct Case {
    double width;
    const char* file;
    const char* driver;
    Calls page;
  };
  const Case cases[] = {
      {170, "f.ps", "pscairo", kPostScriptPage},
      {170, "f.eps", "epscairo", kPostScriptPage},
      {85, "f.eps", "epscairo", {"plsetopt(\"freeaspect\", \"1\")", "plsori(1)", "plspage(72, 72, 279, 241, 0, 0)"}},
      {170, "f.png", "pngcairo", {"plspage(300, 300, 2008, 1612, 0, 0)"}},
      {250, "f.png", "pngcairo", {"plspage(300, 300, 2953, 2037, 0, 0)"}},
      {85, "f.pdf", "pdfcairo", {"plspage(72, 72, 241, 279, 0, 0)"}},
      {170, "f.svg", "svgcairo", {"plspage(72, 72, 482, 387, 0, 0)"}},
  };
  for (const Case& c : cases) {
    for (PlotDestination destination : {PlotDestination::BlackAndWhiteFile, PlotDestination::ColourFile}) {
      RecordingDevice device;
      std::istringstream in((dir.path() / c.file).string() + "\n");
      std::ostringstream out;
      Console console(in, out);
      PlotFrame frame = kFrame;
      frame.figureWidth = c.width;
      std::optional<PlotInProgress> plot = openPlot(console, device, ProtectedFiles{}, destination, frameSettings(), frame);
      ASSERT_TRUE(plot) << c.file;
      closePlot(console, device, *plot);
      const Calls& calls = device.calls();
      EXPECT_EQ(calls.front(), std::string("plsdev(\"") + c.driver + "\")") << c.file;
      // From the last colour to plinit.
      auto init = std::find(calls.begin(), calls.end(), "plinit()");
      auto colours = std::find_if(std::make_reverse_iterator(init), calls.rend(), [](const std::string& call) {
                       return call.starts_with("plscolbg(") || call.starts_with("plscol0(");
                     }).base();
      ASSERT_TRUE(colours != calls.begin() && init != calls.end()) << c.file;
      EXPECT_EQ(Calls(colours, init), c.page) << c.file << " " << c.width;
    }
  }
}

// Nothing to draw on: no call reaches the device, and one notice is shown.
TEST(OpenPlot, RefusedOutputs) {
  testing::ScratchDir dir;
  struct Case {
    PlotDestination destination;
    ScreenDevice screen;
    std::string answers;
    std::string expectedOutput;
  };
  const Case cases[] = {
      {PlotDestination::Screen, {"", false, "DISPLAY is not set"}, "",
       "\n             No screen for plots (DISPLAY is not set): plot not shown; the save-plot options write "
       "PostScript files.\n"},
      {PlotDestination::BlackAndWhiteFile, {"win3", false, ""}, "   \n",
       std::string(kPlotFilePrompt) + "             No file name given: the plot is not saved.\n"},
      {PlotDestination::ColourFile, {"win3", false, ""}, (dir.path() / "missing" / "x.ps").string() + "\n",
       std::string(kPlotFilePrompt) + "             The file " + (dir.path() / "missing" / "x.ps").string() +
           " cannot be created; the plot is not saved.\n"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    device.setScreenDevice(c.screen);
    std::istringstream in(c.answers);
    std::ostringstream out;
    Console console(in, out);
    EXPECT_FALSE(openPlot(console, device, ProtectedFiles{}, c.destination, frameSettings(), kFrame)) << c.answers;
    EXPECT_TRUE(device.calls().empty()) << c.answers;
    EXPECT_EQ(out.str(), c.expectedOutput);
  }
}

// A screen device that writes files (TAMBER_SCREEN_DEVICE=svg) is named at
// the same prompt as PostScript.
TEST(OpenPlot, FileWritingScreenDevice) {
  testing::ScratchDir dir;
  const std::string file = (dir.path() / "plot.svg").string();
  RecordingDevice device;
  device.setScreenDevice({"svg", true, ""});
  std::istringstream in(file + "\n");
  std::ostringstream out;
  Console console(in, out);
  ASSERT_TRUE(openPlot(console, device, ProtectedFiles{}, PlotDestination::Screen, frameSettings(), kFrame));
  EXPECT_EQ(device.calls()[0], "plsdev(\"svg\")");
  EXPECT_EQ(device.calls()[1], "plsfnam(\"" + file + "\")");
}

// Catches the hint on closing the plot window missing before a window plot,
// said twice, said again when the plot ends, or said where no window opens
// (the null device, a file device, the recording screen "win3", no screen):
// two plots in a row must give exactly two hint lines, or none.
TEST(OpenPlot, WindowCloseHintOncePerWindowPlot) {
  testing::ScratchDir dir;
  const std::string xHint =
      "             Close the plot window with Return (not keypad Enter) or a right click in it to return to the menu";
  struct Case {
    ScreenDevice screen;
    std::string hint;  // the line before each plot, "" for none
  };
  const Case cases[] = {
      {{"xcairo", false, ""}, xHint + ".\n"},
      {{"xwin", false, ""}, xHint + "; Q ends tamber.\n"},
      {{"qtwidget", false, ""}, "             Close the qtwidget plot window to return to the menu.\n"},
      {{"null", false, ""}, ""},
      {{"win3", false, ""}, ""},
      {{"svg", true, ""}, std::string(kPlotFilePrompt)},
      {{"", false, "DISPLAY is not set"},
       "\n             No screen for plots (DISPLAY is not set): plot not shown; the save-plot options write "
       "PostScript files.\n"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    device.setScreenDevice(c.screen);
    const std::string file = (dir.path() / "plot.svg").string();
    std::istringstream in(file + "\n" + file + "\n");
    std::ostringstream out;
    Console console(in, out);
    for (int plot = 0; plot < 2; ++plot) {
      if (auto opened = openPlot(console, device, ProtectedFiles{}, PlotDestination::Screen, frameSettings(), kFrame)) {
        closePlot(console, device, *opened);
      }
    }
    EXPECT_EQ(out.str(), c.hint + c.hint) << c.screen.driver;
    if (!c.screen.driver.empty()) {
      EXPECT_EQ(device.calls().front(), "plsdev(\"" + c.screen.driver + "\")") << c.screen.driver;
    }
  }
  EXPECT_EQ(screenCloseHint({"pngcairo", true, ""}), "");  // a file device whatever its name
}

// Catches tick settings that would make PLplot end the program or step
// through millions of ticks, and ordinary settings changed by the guard.
TEST(DrawableTicks, Table) {
  constexpr int kIntMin = std::numeric_limits<int>::min();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    double low, high, major;
    int minor;
    double expectedMajor;
    int expectedMinor;
  };
  const Case cases[] = {
      {0, 350, 50, 5, 50, 5},          // ordinary
      {1792, 2000, 20, 10, 20, 10},    // ordinary
      {0, 350, 0, 0, 0, 0},            // PLplot chooses
      {0, 350, 0.5, 10, 0.5, 10},      // 700 majors: still drawn as asked
      {0, 350, 0.3, 10, 0, 10},        // 1167 majors: PLplot chooses
      {0, 350, 1e-30, 0, 0, 0},        // would never advance
      {0, 350, -50, 5, -50, 5},        // PLplot copes with a negative interval
      {0, 350, 50, 1000000, 50, 0},    // 7 majors with a million minor ticks each
      {0, 350, 50, 10000, 50, 10000},  // 80000 minor ticks: still drawn
      {0, 350, 0, 200000, 0, 0},
      {0, 350, 50, -2147483647, 50, 0},  // PLplot draws |count| minor ticks: it would hang
      {0, 350, 0, -100000, 0, 0},        // the same with PLplot's own interval
      {0, 350, 50, kIntMin, 50, 0},      // |INT_MIN| is no int
      {0, 350, 50, -5, 50, -5},          // PLplot draws 5
      {0, 350, kInfinity, 5, 0, 5},      // PLplot's labels would take its logarithm
      {5, 5, 1e-6, 4, 0, 0},             // equal limits: PLplot's own window, PLplot chooses
  };
  for (const Case& c : cases) {
    AxisTicks t = drawableTicks(c.low, c.high, c.major, c.minor);
    EXPECT_EQ(t.majorTick, c.expectedMajor) << c.major << " / " << c.minor;
    EXPECT_EQ(t.minorTicks, c.expectedMinor) << c.major << " / " << c.minor;
  }
}

// Lowers the largest file this process and the programs it starts may write,
// for the lifetime of the object: a PostScript plot that runs away ends with
// SIGXFSZ instead of filling the disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(bytes, saved_.rlim_max);
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// A minor tick count of -2147483647 typed at choice 9 reached PLplot, which
// draws as many minor ticks as the count's magnitude: the program drew for
// minutes and its PostScript file grew by gigabytes. With PLplot's ps device
// as the screen, the series plot (REPLOT), the cloud plot and the single
// age-class view are each drawn with such a count into a file; the run ends
// normally with three small, complete files. (The hang is caught by the run's
// time limit, the runaway file by the file-size limit.)
TEST(DrawableTicks, NegativeMinorCountsInSavedPlots) {
  testing::ScratchDir dir;
  testing::copyExampleData(dir);
  const std::string huge = "-2147483647";
  const std::vector<std::string> answers = {
      "oak.rwl", "t", "oak.pith", "1", "1",
      "1", "",                                             // series plots: the first drawing not saved
      "9", huge, "0", "series.ps", "-1",                   // REPLOT with the count
      "3", "a", "1", "40", "20", "100", "t", "a", "0", "t",
      "", "",                                              // the first cloud plot not saved
      "9", huge, "0", "", "clouds.ps",                     // REPLOT with the count
      "55", "1", "",                                       // class 1, not saved
      "9", huge, "0", "view.ps", "-1",                     // REPLOT with the count
      "-1", "5"};
  std::string script;
  for (const std::string& a : answers) script += a + "\n";
  testing::RunResult run;
  {
    ScopedFileSizeLimit limit(64L << 20);
    run = testing::runTamber(dir.path(), script, {{"TAMBER_SCREEN_DEVICE", "ps"}}, 300);
  }
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
  for (const char* name : {"series.ps", "clouds.ps", "view.ps"}) {
    const std::string ps = dir.read(name);
    EXPECT_TRUE(ps.starts_with("%!PS")) << name;
    EXPECT_NE(ps.find("%%EOF"), std::string::npos) << name;
    EXPECT_LT(ps.size(), 2u << 20) << name;
  }
}

TEST(PlotText, TrimsAndEscapes) {
  EXPECT_EQ(plotText("oak.rwl                                 "), "oak.rwl");
  EXPECT_EQ(plotText("oak#2.rwl  "), "oak##2.rwl");
  EXPECT_EQ(plotText(""), "");
}

}  // namespace
}  // namespace tamber
