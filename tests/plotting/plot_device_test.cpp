// The device layer: the recording log's format, the log file named by
// TAMBER_PLOT_LOG, the choice of the screen device, and real PLplot runs
// that write PostScript and survive the absence of a display.
#include "plotting/plot_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "plotting/plotseries.h"
#include "support/dataset_builder.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Catches unstable number formats and arrays that grow the log with their
// size or hide a changed value.
TEST(RecordingDevice, LineFormats) {
  RecordingDevice d;
  const double xs[] = {1923, 1924, 1925, 1926, 1927, 1928};
  const double ys[] = {0.29, 0.31, 1.5, 0.07, 2, 3};
  d.plwind(0, 350, 0, 6);
  d.plvpor(0.1, 0.9, 0.2, 0.9);
  d.plmtex("lv", -3.0, 0.07 * 3, 0.0, "age class:   1-  20");
  d.plbox("ABCINTSN", 20, 10, "ABCINTS", 0.5, 5);
  d.plline(3, xs, ys);
  d.plline(6, xs, ys);
  d.plpoin(0, xs, ys, 18);
  d.plline3(2, xs, ys, ys);
  d.plw3d(0.8, 0.9, 1.9, 1900, 2000, 0, 4, -1.5, 2.5, 80, 125);
  d.plbox3("bnstu", "YEAR", 0, 0, "bntu", "AGE CLASS", 0, 0, "bcdmnstuv", "MM(z)", 0.5, 2);
  d.pllab("x", "say \"hi\"", "");
  d.plsfnam("a.ps");
  d.plwind(-0.0, 1e-7, 123456789, -2.5e38);
  EXPECT_EQ(d.calls(), (std::vector<std::string>{
                           "plwind(0, 350, 0, 6)",
                           "plvpor(0.1, 0.9, 0.2, 0.9)",
                           "plmtex(\"lv\", -3, 0.21, 0, \"age class:   1-  20\")",
                           "plbox(\"ABCINTSN\", 20, 10, \"ABCINTS\", 0.5, 5)",
                           "plline(3, {1923, 1924, 1925}, {0.29, 0.31, 1.5})",
                           "plline(6, {1923, 1924 .. 1928; sum 11553}, {0.29, 0.31 .. 3; sum 7.17})",
                           "plpoin(0, {}, {}, 18)",
                           "plline3(2, {1923, 1924}, {0.29, 0.31}, {0.29, 0.31})",
                           "plw3d(0.8, 0.9, 1.9, 1900, 2000, 0, 4, -1.5, 2.5, 80, 125)",
                           "plbox3(\"bnstu\", \"YEAR\", 0, 0, \"bntu\", \"AGE CLASS\", 0, 0, \"bcdmnstuv\", "
                           "\"MM(z)\", 0.5, 2)",
                           "pllab(\"x\", \"say \\\"hi\\\"\", \"\")",
                           "plsfnam(\"a.ps\")",
                           "plwind(0, 1e-07, 1.234568e+08, -2.5e+38)",
                       }));
}

// The debugging aid: TAMBER_PLOT_LOG makes the program record its plots,
// appending to the file.
TEST(MakePlotDevice, LogFileFromEnvironment) {
  testing::ScratchDir dir;
  const std::string log = (dir.path() / "plots.log").string();
  dir.write("plots.log", "earlier line\n");
  {
    ScopedEnv env("TAMBER_PLOT_LOG", log.c_str());
    std::unique_ptr<PlotDevice> device = makePlotDevice();
    ASSERT_NE(dynamic_cast<RecordingDevice*>(device.get()), nullptr);
    device->plinit();
    device->plend();
  }
  EXPECT_EQ(dir.read("plots.log"), "earlier line\nplinit()\nplend()\n");
  {
    ScopedEnv env("TAMBER_PLOT_LOG", nullptr);
    EXPECT_NE(dynamic_cast<PlplotDevice*>(makePlotDevice().get()), nullptr);
  }
  {
    ScopedEnv env("TAMBER_PLOT_LOG", (dir.path() / "no-folder" / "x.log").string().c_str());
    EXPECT_NE(dynamic_cast<PlplotDevice*>(makePlotDevice().get()), nullptr);
  }
}

// Catches a screen device chosen that PLplot would end the process on
// (no display, an unknown name it would ask about on standard input, a
// device that needs a host program), and a file device handed over without
// a file name (PLplot lists svg and pdf among its interactive devices; it
// would then read the name from standard input).
TEST(ScreenChoice, Rules) {
  const std::vector<std::string> all = {"xwin", "xcairo", "ps", "psc", "svg", "pdf", "pngcairo", "null", "mem", "qt"};
  const std::vector<std::string> files = {"ps", "psc", "pngcairo"};  // as PLplot's plgFileDevs lists them
  struct Case {
    std::string requested;
    std::vector<std::string> devices;
    bool windows;
    std::string display;  // what the probe reports
    std::string driver;
    bool writesFile;
    std::string reasonStart;
  };
  const Case cases[] = {
      {"", all, false, "", "xcairo", false, ""},
      {"", {"xwin", "ps"}, false, "", "xwin", false, ""},
      {"", {"ps", "psc"}, false, "", "", false, "PLplot has neither"},
      {"", all, false, "DISPLAY is not set", "", false, "DISPLAY is not set"},
      {"", all, false, "the X display :9 cannot be opened", "", false, "the X display :9"},
      {"", all, true, "DISPLAY is not set", "win3", false, ""},
      {"null", all, false, "DISPLAY is not set", "null", false, ""},
      {"svg", all, false, "DISPLAY is not set", "svg", true, ""},
      {"svg", all, false, "", "svg", true, ""},
      {"pdf", all, false, "", "pdf", true, ""},
      {"pngcairo", all, false, "", "pngcairo", true, ""},
      {"qt", all, false, "DISPLAY is not set", "", false, "DISPLAY is not set"},
      {"qt", all, false, "", "qt", false, ""},
      {"mem", all, false, "", "", false, "TAMBER_SCREEN_DEVICE names mem"},
      {"nosuch", all, false, "", "", false, "TAMBER_SCREEN_DEVICE names nosuch"},
  };
  for (const Case& c : cases) {
    ScreenEnvironment environment{c.requested, c.devices, files, c.windows, [&] { return c.display; }};
    ScreenDevice screen = chooseScreenDevice(environment);
    EXPECT_EQ(screen.driver, c.driver) << c.requested << " / " << c.display;
    EXPECT_EQ(screen.writesFile, c.writesFile) << c.requested;
    EXPECT_EQ(screen.reason.rfind(c.reasonStart, 0), 0u) << screen.reason;
  }
}

TEST(ScreenChoice, ProbeWithoutDisplay) {
  {
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EQ(probeXDisplay(), "DISPLAY is not set");
  }
  {
    ScopedEnv display("DISPLAY", ":97");  // no X server listens there
    EXPECT_EQ(probeXDisplay(), "the X display :97 cannot be opened");
  }
}

RingWidthDataset smallDataset() {
  return testing::buildDataset({{"OAK01", 1801, 0, 100, testing::ramp(120, 150, 2)},
                                {"OAK02", 1850, 20, 100, testing::ramp(141, 300, -1)},
                                {"OAK03", 1900, 5, 1000, testing::ramp(90, 800, 10)}});
}

// The series plots of smallDataset() drawn by PLplot itself, with `answers`
// on the console; returns the transcript.
std::string plotWithPlplot(const std::string& answers, AnalysisVariable code, int option) {
  std::istringstream in(answers);
  std::ostringstream out;
  Console console(in, out);
  PlplotDevice device;
  SeriesPlotState state;
  RingWidthDataset d = smallDataset();
  SeriesPlotExtras extras;
  if (code == AnalysisVariable::SplineTrend) extras.yLabel = "Spline Values(mm.)";
  std::ostringstream report;
  plotseries(Session{console, device, ProtectedFiles{}, report, "oak.rwl"}, state, d, extras, option);
  return out.str();
}

// A real PLplot run without a display: the plot at entry goes to the screen
// and is skipped with a notice (PLplot would end the process trying to open
// the display); [77] and [88] write monochrome and colour PostScript of the
// series plot.
TEST(PlplotRun, PostScriptWithoutDisplay) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv screen("TAMBER_SCREEN_DEVICE", nullptr);
  testing::ScratchDir dir;
  const std::string mono = (dir.path() / "mono.ps").string();
  const std::string colour = (dir.path() / "colour.ps").string();
  const std::string transcript =
      plotWithPlplot("77\n" + mono + "\n88\n" + colour + "\n0\n-1\n", AnalysisVariable::Raw, kSeriesByAgeOption);

  const std::string notice = "No screen for plots (DISPLAY is not set)";
  std::size_t first = transcript.find(notice);
  ASSERT_NE(first, std::string::npos) << transcript;
  EXPECT_NE(transcript.find(notice, first + 1), std::string::npos) << "the REPLOT after [88] goes to the screen";

  for (const std::string& name : {std::string("mono.ps"), std::string("colour.ps")}) {
    std::string ps = dir.read(name);
    ASSERT_GT(ps.size(), 2000u) << name;
    EXPECT_EQ(ps.substr(0, 4), "%!PS") << name;
    EXPECT_NE(ps.find("%%Page: 1 1"), std::string::npos) << name;
    // The title, the labels and the three series' strokes are in the file.
    EXPECT_NE(ps.find("oak.rwl"), std::string::npos) << name;
    EXPECT_NE(ps.find("Sample Depth"), std::string::npos) << name;
    EXPECT_NE(ps.find("%%Trailer"), std::string::npos) << name;
  }
  // Colour PostScript strokes in RGB colours ("r g b C"), the monochrome file
  // in grey levels ("g G").
  auto strokesInRgb = [](const std::string& ps) {
    return ps.find(" C S\n") != std::string::npos || ps.find(" C Z\n") != std::string::npos;
  };
  EXPECT_TRUE(strokesInRgb(dir.read("colour.ps")));
  EXPECT_FALSE(strokesInRgb(dir.read("mono.ps")));
  EXPECT_NE(dir.read("mono.ps").find(" G S\n"), std::string::npos);
}

// The same when DISPLAY names a display that cannot be opened: PLplot would
// stop with "Can't open display"; the program shows the notice and goes on.
TEST(PlplotRun, UnreachableDisplayDoesNotEndTheProgram) {
  ScopedEnv display("DISPLAY", ":97");
  ScopedEnv screen("TAMBER_SCREEN_DEVICE", nullptr);
  const std::string transcript = plotWithPlplot("0\n-1\n", AnalysisVariable::Raw, kSeriesByYearOption);
  EXPECT_NE(transcript.find("No screen for plots (the X display :97 cannot be opened)"), std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("Enter option number > "), std::string::npos);
}

// TAMBER_SCREEN_DEVICE=null draws through PLplot's null device without a
// display or a file. A tick interval PLplot would end the process on, and
// unusable colours, styles and limits, leave the program running.
TEST(PlplotRun, NullScreenDevice) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv screen("TAMBER_SCREEN_DEVICE", "null");
  const std::string transcript = plotWithPlplot("8\n1e-9\n0\n2\n99\n6\n9\n16\n-3\n15\n-3\n10\n1e-30\n0\n-1\n",
                                                AnalysisVariable::RcsIndex, kSeriesByAgeOption);
  EXPECT_EQ(transcript.find("No screen"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace tamber
