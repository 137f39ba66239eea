// The device layer: the recording log's format, the log file named by
// TAMBER_PLOT_LOG, the choice of the screen device, the pixels dots are
// merged on, and real PLplot runs that write PostScript, survive the absence
// of a display and draw merged dots as all of them.
#include "plotting/plot_device.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "plotting/plot_sequence.h"
#include "plotting/plotseries.h"
#include "support/dataset_builder.h"
#include "support/png_pixels.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using Calls = std::vector<std::string>;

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
                           "plline(6, {1923, 1924 .. 1928; sum 11553; min 1923; max 1928}, "
                           "{0.29, 0.31 .. 3; sum 7.17; min 0.07; max 3})",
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

// The colours a cairo PostScript file fills and strokes with ("r g b rg",
// "r g b RG"), as integers 0 to 255.
std::set<std::array<int, 3>> postScriptColours(const std::string& ps) {
  std::set<std::array<int, 3>> colours;
  static const std::regex kColour(R"re(([0-9.]+) ([0-9.]+) ([0-9.]+) (rg|RG)\b)re");
  for (auto it = std::sregex_iterator(ps.begin(), ps.end(), kColour); it != std::sregex_iterator(); ++it) {
    colours.insert({static_cast<int>(std::lround(std::stod((*it)[1]) * 255)),
                    static_cast<int>(std::lround(std::stod((*it)[2]) * 255)),
                    static_cast<int>(std::lround(std::stod((*it)[3]) * 255))});
  }
  return colours;
}

// A real PLplot run without a display: the plot at entry goes to the screen
// and is skipped with a notice (PLplot would end the process trying to open
// the display); [77] and [88] write black-and-white and colour PostScript of
// the series plot, through cairo: the figure's page as bounding box, the
// font embedded, the colours of the page (only greys in black and white).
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

  // 170 mm by 136.5 mm in points.
  for (const std::string& name : {std::string("mono.ps"), std::string("colour.ps")}) {
    std::string ps = dir.read(name);
    ASSERT_GT(ps.size(), 2000u) << name;
    EXPECT_EQ(ps.substr(0, 4), "%!PS") << name;
    EXPECT_NE(ps.find("%%BoundingBox: 0 0 482 387\n"), std::string::npos) << name;
    EXPECT_NE(ps.find("/FontName /DejaVuSans def"), std::string::npos) << name;
    EXPECT_TRUE(ps.ends_with("%%EOF\n")) << name;
  }
  // The sample depth in the series' blue; the black-and-white file in greys.
  EXPECT_TRUE(postScriptColours(dir.read("colour.ps")).contains({0, 60, 255}));
  for (const std::array<int, 3>& c : postScriptColours(dir.read("mono.ps"))) {
    EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << c[0] << " " << c[1] << " " << c[2];
  }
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

// Catches a grid off by the viewport's place on the page, by a pixel at
// its edges, or turned: world points just inside and just beyond pixel
// boundaries, viewport edges that fall inside pixels, a reversed window, and
// a window without extent (no pixels).
TEST(PixelGrid, PageViewportAndWindow) {
  const double viewport[4] = {0.1, 0.9, 0.2, 0.9};
  const double window[4] = {1900, 1990, 0, 3.5};
  PixelGrid g = pixelGridOf(720, 540, viewport, window);
  auto column = [&](double x) { return std::floor(x * g.xScale + g.xShift); };
  auto row = [&](double y) { return std::floor(y * g.yScale + g.yShift); };
  // 576 columns from 72 (6.4 to a year), 378 rows from 108 (108 to a unit).
  EXPECT_EQ(g.firstColumn, 72);
  EXPECT_EQ(g.columns, 576);
  EXPECT_EQ(g.firstRow, 108);
  EXPECT_EQ(g.rows, 378);
  EXPECT_EQ(column(1900 + 0.01 / 6.4), 72);
  EXPECT_EQ(column(1900 + 0.99 / 6.4), 72);
  EXPECT_EQ(column(1900 + 1.01 / 6.4), 73);
  EXPECT_EQ(column(1990 - 0.01 / 6.4), 647);
  EXPECT_EQ(row(0.01 / 108), 108);
  EXPECT_EQ(row(3.5 - 0.01 / 108), 485);

  // On a page of 725 the viewport runs from 72.5 to 652.5: columns 72..652.
  g = pixelGridOf(725, 540, viewport, window);
  EXPECT_EQ(g.firstColumn, 72);
  EXPECT_EQ(g.columns, 581);

  const double reversed[4] = {1990, 1900, 3.5, 0};
  g = pixelGridOf(720, 540, viewport, reversed);
  EXPECT_EQ(column(1990 - 0.01 / 6.4), 72);
  EXPECT_EQ(column(1900 + 0.01 / 6.4), 647);
  EXPECT_EQ(row(3.5 - 0.01 / 108), 108);

  const double flat[4] = {1900, 1900, 0, 3.5};
  g = pixelGridOf(720, 540, viewport, flat);
  EXPECT_EQ(g.columns, 0);
  EXPECT_EQ(g.rows, 0);
}

// A grid of unit pixels: the world point (x, y) lies on pixel (floor x,
// floor y), for 0 <= x, y < 4.
PixelGrid unitGrid() {
  PixelGrid g;
  g.xScale = g.yScale = 1.0;
  g.columns = g.rows = 4;
  return g;
}

struct LayerCase {
  std::string name;
  std::vector<std::vector<float>> x, y;  // per layer
  std::vector<int> colours, symbols;
  std::vector<std::string> calls;
};

std::vector<DotLayer> layersOf(const LayerCase& c) {
  std::vector<DotLayer> layers;
  for (std::size_t l = 0; l < c.x.size(); ++l) layers.push_back({c.colours[l], c.symbols[l], c.x[l], c.y[l]});
  return layers;
}

// Catches a dot left out that shows (on a pixel of its own, beyond the
// viewport, under a dot of another symbol), a dot drawn twice on a pixel, a
// dot kept that a later one hides, and dots drawn out of order.
TEST(PlotDotLayers, OnePerPixelTheLastOnTop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<LayerCase> cases = {
      // (0.2, 0.2) and (0.8, 0.7) share pixel (0, 0): the later is drawn.
      // Beyond the viewport and NaN: drawn as given.
      {"one layer",
       {{0.2f, 1.5f, 0.8f, 9.0f, nan}},
       {{0.2f, 0.5f, 0.7f, 9.0f, 1.0f}},
       {9},
       {18},
       {"plcol0(9)", "plpoin(4, {1.5, 0.8, 9, nan}, {0.5, 0.7, 9, 1}, 18)"}},
      // Layer 3 draws over (0.8, 0.7) of layer 1 exactly, which then draws
      // its other dot of that pixel; layer 2 has another symbol there and
      // hides nothing. Layers 4 and 5 draw over both dots of layer 3, which
      // is left out whole.
      {"later layers",
       {{0.2f, 0.8f}, {0.8f}, {0.8f, 2.5f}, {2.5f}, {0.8f}},
       {{0.2f, 0.7f}, {0.7f}, {0.7f, 2.5f}, {2.5f}, {0.7f}},
       {9, 1, 3, 5, 7},
       {18, 4, 18, 18, 18},
       {"plcol0(9)", "plpoin(1, {0.2}, {0.2}, 18)", "plcol0(1)", "plpoin(1, {0.8}, {0.7}, 4)", "plcol0(5)",
        "plpoin(1, {2.5}, {2.5}, 18)", "plcol0(7)", "plpoin(1, {0.8}, {0.7}, 18)"}},
      // A layer without dots is not drawn.
      {"empty layer", {{}, {3.5f}}, {{}, {0.5f}}, {9, 1}, {18, 18}, {"plcol0(1)", "plpoin(1, {3.5}, {0.5}, 18)"}},
  };
  for (const LayerCase& c : cases) {
    RecordingDevice device;
    device.setPixelGrid(unitGrid());
    plotDotLayers(device, layersOf(c));
    EXPECT_EQ(device.calls(), c.calls) << c.name;
  }

  // Without pixels every dot is drawn as given: the plot log.
  RecordingDevice log;
  plotDotLayers(log, layersOf(cases[1]));
  EXPECT_EQ(log.calls(), (Calls{"plcol0(9)", "plpoin(2, {0.2, 0.8}, {0.2, 0.7}, 18)", "plcol0(1)",
                                "plpoin(1, {0.8}, {0.7}, 4)", "plcol0(3)", "plpoin(2, {0.8, 2.5}, {0.7, 2.5}, 18)",
                                "plcol0(5)", "plpoin(1, {2.5}, {2.5}, 18)", "plcol0(7)", "plpoin(1, {0.8}, {0.7}, 18)"}));

  // One set in the current colour: the same merging, and a plpoin also for
  // no dots.
  RecordingDevice single;
  single.setPixelGrid(unitGrid());
  const std::vector<double> xs = {0.2, 1.5, 0.8}, ys = {0.2, 0.5, 0.7}, none;
  plotDots(single, xs, ys, 17);
  plotDots(single, none, none, 17);
  EXPECT_EQ(single.calls(), (Calls{"plpoin(2, {1.5, 0.8}, {0.5, 0.7}, 17)", "plpoin(0, {}, {}, 17)"}));
}

// The dots drawn by their definition, independently of the bitmaps and the
// table of places: of the dots of a layer on one pixel of `grid`, the last
// that no drawn dot of a later layer with the same symbol covers exactly;
// every dot off the grid.
std::vector<std::vector<std::size_t>> drawnByDefinition(const PixelGrid& grid, const std::vector<DotLayer>& layers) {
  std::vector<std::vector<std::size_t>> drawn(layers.size());
  auto pixel = [&](float x, float y) -> std::optional<std::pair<long, long>> {
    const double c = std::floor(x * grid.xScale + grid.xShift) - static_cast<double>(grid.firstColumn);
    const double r = std::floor(y * grid.yScale + grid.yShift) - static_cast<double>(grid.firstRow);
    if (!(c >= 0 && c < static_cast<double>(grid.columns) && r >= 0 && r < static_cast<double>(grid.rows))) {
      return std::nullopt;
    }
    return std::pair<long, long>{static_cast<long>(c), static_cast<long>(r)};
  };
  for (std::size_t l = layers.size(); l-- > 0;) {
    const DotLayer& layer = layers[l];
    auto covered = [&](std::size_t i) {
      for (std::size_t m = l + 1; m < layers.size(); ++m) {
        if (layers[m].symbol != layer.symbol) continue;
        for (std::size_t j : drawn[m]) {
          if (layers[m].x[j] == layer.x[i] && layers[m].y[j] == layer.y[i]) return true;
        }
      }
      return false;
    };
    for (std::size_t i = 0; i < layer.x.size(); ++i) {
      const auto at = pixel(layer.x[i], layer.y[i]);
      if (!at) {
        drawn[l].push_back(i);
        continue;
      }
      if (covered(i)) continue;
      bool lastOnPixel = true;
      for (std::size_t k = i + 1; k < layer.x.size() && lastOnPixel; ++k) {
        lastOnPixel = !(pixel(layer.x[k], layer.y[k]) == at && !covered(k));
      }
      if (lastOnPixel) drawn[l].push_back(i);
    }
  }
  return drawn;
}

// Catches any disagreement with the definition on random layers crowded
// onto few pixels, with places repeated within and across layers and
// symbols, some dots beyond the viewport.
TEST(PlotDotLayers, AgreesWithTheDefinition) {
  std::mt19937 random(28);
  const float places[] = {0.25f, 0.5f, 0.75f, 1.25f, 1.5f, 2.75f, 4.5f};
  PixelGrid grid = unitGrid();
  grid.columns = grid.rows = 3;
  for (int trial = 0; trial < 300; ++trial) {
    const int layerCount = 1 + static_cast<int>(random() % 4);
    std::vector<std::vector<float>> xs(layerCount), ys(layerCount);
    std::vector<DotLayer> layers;
    for (int l = 0; l < layerCount; ++l) {
      const int n = static_cast<int>(random() % 9);
      for (int i = 0; i < n; ++i) {
        xs[l].push_back(places[random() % 7]);
        ys[l].push_back(places[random() % 7]);
      }
    }
    for (int l = 0; l < layerCount; ++l) layers.push_back({l + 1, random() % 3 == 0 ? 4 : 18, xs[l], ys[l]});
    Calls expected;
    const auto drawn = drawnByDefinition(grid, layers);
    for (int l = 0; l < layerCount; ++l) {
      if (drawn[l].empty()) continue;
      std::vector<double> x, y;
      for (std::size_t i : drawn[l]) {
        x.push_back(xs[l][i]);
        y.push_back(ys[l][i]);
      }
      expected.push_back("plcol0(" + std::to_string(l + 1) + ")");
      expected.push_back("plpoin(" + std::to_string(x.size()) + ", " + logArray(static_cast<int>(x.size()), x.data()) +
                         ", " + logArray(static_cast<int>(y.size()), y.data()) + ", " +
                         std::to_string(layers[l].symbol) + ")");
    }
    RecordingDevice device;
    device.setPixelGrid(grid);
    plotDotLayers(device, layers);
    ASSERT_EQ(device.calls(), expected) << "trial " << trial;
  }
}

// A plot of the cloud window (1900..1990 by 0..3.5) on `driver`'s page,
// the upper of two subpages, through openPlot; the file goes to `path`
// when the driver writes one.
struct CloudWindowPlot {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  PlotSettings settings;
  std::optional<PlotInProgress> plot;

  CloudWindowPlot(PlotDevice& device, PlotDestination destination, const std::string& path,
                  double width = kDefaultFigureWidth)
      : in(path + "\n") {
    settings.xLow = 1900;
    settings.xHigh = 1990;
    settings.yHigh = 3.5f;
    PlotFrame frame{"bc", "bc", "", "", ""};
    frame.figureWidth = width;
    plot = openPlot(console, device, ProtectedFiles{}, destination, settings, frame);
  }
};

// Catches pixels taken from a constant instead of the page the device
// draws: the viewport's pixels on every device, from PLplot's own page at
// the figure's width (a PNG's pixels at 300 dots per inch, points of PDF,
// SVG, PostScript and EPS, the null screen's window of 720 pixels showing
// the figure's layout), at two widths.
TEST(PlplotRun, PixelsOfEveryDevice) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv screen("TAMBER_SCREEN_DEVICE", "null");
  testing::ScratchDir dir;
  struct Case {
    PlotDestination destination;
    const char* file;
    double pixelsPerMillimetre;  // 0: the screen, 720 pixels across the figure
  };
  const Case cases[] = {{PlotDestination::ColourFile, "c.png", 300 / 25.4},
                        {PlotDestination::ColourFile, "c.pdf", 72 / 25.4},
                        {PlotDestination::ColourFile, "c.svg", 72 / 25.4},
                        {PlotDestination::ColourFile, "c.ps", 72 / 25.4},
                        {PlotDestination::ColourFile, "c.eps", 72 / 25.4},
                        {PlotDestination::Screen, "", 0.0}};
  for (double width : {85.0, 170.0}) {
    for (const Case& c : cases) {
      PlplotDevice device;
      CloudWindowPlot plot(device, c.destination, c.file[0] != '\0' ? (dir.path() / c.file).string() : "", width);
      ASSERT_TRUE(plot.plot) << c.file << plot.out.str();
      const std::optional<PixelGrid> grid = device.pixelGrid();
      closePlot(plot.console, device, *plot.plot);
      ASSERT_TRUE(grid) << c.file;
      const double perMillimetre = c.pixelsPerMillimetre > 0.0 ? c.pixelsPerMillimetre : 720.0 / width;
      EXPECT_NEAR(grid->columns, plot.plot->upperBox.width() * perMillimetre, 2) << c.file << " " << width;
      EXPECT_NEAR(grid->rows, plot.plot->upperBox.height() * perMillimetre, 2) << c.file << " " << width;
    }
  }
}

// Catches merged dots that do not look like all of them: a crowded cloud
// (ring widths to a thousandth of a millimetre, years and places repeated
// in a second class over it) saved as PNG at 300 dots per inch, once merged
// and once with every dot. The pictures may differ only at the edges of the
// dots, in what antialiasing blends: no pixel is page in one picture and a
// class's full colour in the other. A lone dot lies on the pixel the grid
// names, in PNG rows from the top.
TEST(PlplotRun, MergedDotsLookLikeAllDots) {
  testing::ScratchDir dir;
  std::mt19937 random(7);
  std::vector<float> x1, y1, x2, y2;
  for (int i = 0; i < 3000; ++i) {
    x1.push_back(1900.0f + static_cast<float>(random() % 60));
    y1.push_back(0.5f + static_cast<float>(random() % 1000) / 1000.0f);
    if (i % 3 == 0) {
      x2.push_back(x1.back());
      y2.push_back(y1.back());
    } else {
      x2.push_back(1930.0f + static_cast<float>(random() % 40));
      y2.push_back(1.0f + static_cast<float>(random() % 1000) / 1000.0f);
    }
  }
  const float loneX = 1945.0f, loneY = 3.0f;
  x2.push_back(loneX);
  y2.push_back(loneY);
  const std::vector<DotLayer> layers = {{9, 18, x1, y1}, {1, 18, x2, y2}};

  std::optional<PixelGrid> grid;
  for (const bool merged : {false, true}) {
    PlplotDevice device;
    CloudWindowPlot plot(device, PlotDestination::ColourFile, (dir.path() / (merged ? "merged.png" : "all.png")).string());
    ASSERT_TRUE(plot.plot) << plot.out.str();
    device.plssym(0.0, 0.7);
    if (merged) {
      grid = device.pixelGrid();
      plotDotLayers(device, layers);
    } else {
      for (const DotLayer& layer : layers) {
        const std::vector<double> x(layer.x.begin(), layer.x.end()), y(layer.y.begin(), layer.y.end());
        device.plcol0(layer.colour);
        device.plpoin(static_cast<int>(x.size()), x.data(), y.data(), layer.symbol);
      }
    }
    closePlot(plot.console, device, *plot.plot);
  }
  ASSERT_TRUE(grid);
  // Merging left out dots here.
  RecordingDevice counted;
  counted.setPixelGrid(grid);
  plotDotLayers(counted, layers);
  long drawn = 0;
  for (const std::string& call : counted.calls()) {
    if (call.starts_with("plpoin(")) drawn += std::stol(call.substr(7));
  }
  EXPECT_LT(drawn, 5000);

  const testing::PngPixels all = testing::decodePng(dir.read("all.png"));
  const testing::PngPixels merged = testing::decodePng(dir.read("merged.png"));
  ASSERT_EQ(all.width, std::lround(kDefaultFigureWidth / 25.4 * 300));
  ASSERT_EQ(merged.width, all.width);
  ASSERT_EQ(merged.height, all.height);
  using Rgb = std::array<std::uint8_t, 3>;
  // Colours 9 and 1 in their shades on a white page.
  const Rgb page{255, 255, 255}, blue{0, 60, 255}, red{225, 90, 45};
  auto full = [&](const Rgb& c) { return c == blue || c == red; };
  long differing = 0, flipped = 0;
  for (std::size_t i = 0; i < all.rgb.size(); ++i) {
    const Rgb& a = all.rgb[i];
    const Rgb& m = merged.rgb[i];
    if (a == m) continue;
    ++differing;
    if ((a == page && full(m)) || (full(a) && m == page) || (full(a) && full(m))) ++flipped;
  }
  EXPECT_EQ(flipped, 0) << differing << " pixels differ";

  // The lone dot: its star's ink around the pixel the grid names.
  const long column = static_cast<long>(std::floor(loneX * grid->xScale + grid->xShift));
  const long row = all.height - 1 - static_cast<long>(std::floor(loneY * grid->yScale + grid->yShift));
  long left = 3000, right = -1, top = 3000, bottom = -1;
  for (long y = row - 30; y <= row + 30; ++y) {
    for (long x = column - 30; x <= column + 30; ++x) {
      if (merged.at(static_cast<int>(x), static_cast<int>(y)) == page) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right) / 2.0, column, 2.0);
  EXPECT_NEAR((top + bottom) / 2.0, row, 2.0);
}

}  // namespace
}  // namespace tamber
