// Saved plots in the format their file name asks for: .pdf, .png and .svg go
// to PLplot's pdfcairo, pngcairo and svgcairo devices, any other name to
// PostScript as always; a black-and-white plot ([77]) stays black on white
// on the colour devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plotting/colour_table.h"
#include "plotting/plot_device.h"
#include "plotting/plot_sequence.h"
#include "support/run_tamber.h"
#include "support/svg_colours.h"

namespace tamber {
namespace {

// Catches a name's ending ignored (PostScript written under fig.pdf), read
// too eagerly (a ".pdf" inside the name, a dot file), or an unknown ending
// taken for PostScript (a .jpg file that is not a JPEG picture).
TEST(SavedPlotDriver, EndingChoosesTheDevice) {
  struct Case {
    const char* fileName;
    const char* driver;
  };
  for (const Case& c : {Case{"fig.pdf", "pdfcairo"}, Case{"fig.PDF", "pdfcairo"}, Case{"out/fig.png", "pngcairo"},
                        Case{"Fig.Png", "pngcairo"}, Case{"fig.svg", "svgcairo"}, Case{"fig.eps", "epscairo"},
                        Case{"fig.EPS", "epscairo"}, Case{"fig.ps", "pscairo"}, Case{"fig", "pscairo"},
                        Case{".pdf", "pscairo"}, Case{"fig.", "pscairo"}, Case{"fig.pdf.bak", ""},
                        Case{"fig.jpg", ""}, Case{"fig.tif", ""}, Case{"fig.jpeg", ""}}) {
    EXPECT_EQ(savedPlotDriver(c.fileName), c.driver) << c.fileName;
  }
}

// Catches [77] drawn in colour: after the ordinary colour map every drawing
// colour becomes black and the background white, in every format (all are
// cairo's, which draws in colour); [88] keeps the ordinary map.
TEST(SavedPlotDriver, BlackAndWhiteOnColourDevices) {
  testing::ScratchDir dir;
  PlotSettings settings;
  settings.xHigh = 10.0f;
  settings.yHigh = 10.0f;
  const PlotFrame frame{"abcintsn", "abcints", "x", "y", "title"};
  auto calls = [&](PlotDestination destination, const std::string& file) {
    RecordingDevice device;
    std::istringstream in((dir.path() / file).string() + "\n");
    std::ostringstream out;
    Console console(in, out);
    auto plot = openPlot(console, device, ProtectedFiles{}, destination, settings, frame);
    EXPECT_TRUE(plot) << out.str();
    return device.calls();
  };
  RecordingDevice colourMap;
  setColourMap(colourMap, settings.blackBackground, settings.backgroundRed, settings.backgroundGreen,
               settings.backgroundBlue);
  RecordingDevice blackOnWhite;
  setBlackOnWhite(blackOnWhite);
  ASSERT_EQ(blackOnWhite.calls().size(), 16u);
  EXPECT_EQ(colourMap.calls().front(), "plscmap0n(19)");
  EXPECT_EQ(blackOnWhite.calls().back(), "plscolbg(255, 255, 255)");

  // plsdev, plsfnam, the figure's size, the colour map, then the page
  // (plsetopt, plsori, plspage) or plinit.
  auto mapOf = [](const std::vector<std::string>& all) {
    auto begin = std::find(all.begin(), all.end(), "plscmap0n(19)");
    auto end = std::find_if(begin, all.end(), [](const std::string& call) {
      return call == "plinit()" || call.starts_with("plsetopt(") || call.starts_with("plspage(");
    });
    return std::vector<std::string>(begin, end);
  };
  for (const char* file : {"bw.png", "bw.pdf", "bw.svg", "bw.ps", "bw.eps"}) {
    std::vector<std::string> all = calls(PlotDestination::BlackAndWhiteFile, file);
    std::vector<std::string> expected = colourMap.calls();
    expected.insert(expected.end(), blackOnWhite.calls().begin(), blackOnWhite.calls().end());
    EXPECT_EQ(mapOf(all), expected) << file;
  }
  EXPECT_EQ(mapOf(calls(PlotDestination::ColourFile, "colour.png")), colourMap.calls());
  EXPECT_EQ(calls(PlotDestination::ColourFile, "colour.png").front(), "plsdev(\"pngcairo\")");
}

// The colours an SVG file draws with (its fill and stroke attributes).
// Real PLplot runs through the program: the cloud plot of the example data
// (one colour per class) saved by [88] and [77] under every extension. Each
// file has its format's magic bytes and closing bytes; the [77] SVG draws in
// black and white only, the [88] one in the class colours.
TEST(PlplotRun, SavedPlotsInEveryFormat) {
  testing::ScratchDir dir;
  testing::copyExampleData(dir);
  std::string answers = "oak.rwl\nt\noak.pith\n1\n1\n3\na\n1\n20\n20\n180\nt\na\n50\nt\n\n";
  for (const char* save : {"88\n\nc.pdf\n", "88\n\nc.png\n", "88\n\nc.svg\n", "88\n\nc.ps\n", "77\n\nbw.svg\n",
                           "77\n\nbw.png\n", "77\n\nbw.pdf\n"}) {
    answers += save;
  }
  answers += "-1\n5\n";
  testing::RunResult run = testing::runTamber(dir.path(), answers, {{"TAMBER_SCREEN_DEVICE", "null"}}, 300);
  ASSERT_EQ(run.status, 0) << run.err << run.out;

  struct Format {
    const char* extension;
    std::string magic;
    std::string end;
  };
  const Format formats[] = {{".pdf", "%PDF-", "%%EOF\n"},
                            {".png", std::string("\x89PNG\r\n\x1a\n", 8), std::string("IEND\xae\x42\x60\x82", 8)},
                            {".svg", "<?xml", "</svg>\n"},
                            {".ps", "%!PS", "%%EOF\n"}};
  for (const Format& f : formats) {
    for (const char* stem : {"c", "bw"}) {
      const std::string name = std::string(stem) + f.extension;
      if (name == "bw.ps") continue;
      const std::string file = dir.read(name);
      ASSERT_GT(file.size(), 1000u) << name;
      EXPECT_TRUE(file.starts_with(f.magic)) << name;
      EXPECT_TRUE(file.ends_with(f.end)) << name;
    }
  }
  // Black lines and text on white, the dots light grey under them.
  EXPECT_EQ(testing::svgColours(dir.read("bw.svg")), (std::set<std::string>{"000000", "AAAAAA", "FFFFFF"}));
  EXPECT_GT(testing::svgColours(dir.read("c.svg")).size(), 5u);
}

// Catches a plot name holding "%n" lost: PLplot reads "%n" in the name it is
// given as the place of a file-family number and drops it, so the plot went
// to another file, "could not be written completely" was shown, and a hidden
// temporary file stayed behind. The plot is saved under the name typed, and
// nothing else is left in the folder.
TEST(PlplotRun, PercentNInThePlotName) {
  testing::ScratchDir dir;
  testing::copyExampleData(dir);
  const std::set<std::string> before = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    return names;
  }();
  testing::RunResult run = testing::runTamber(dir.path(), "oak.rwl\nf\n1\n1\n88\nfig%n.ps\n-1\n5\n",
                                              {{"TAMBER_SCREEN_DEVICE", "null"}}, 120);
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(run.out.find("could not be written"), std::string::npos) << run.out;
  const std::string file = dir.read("fig%n.ps");
  EXPECT_TRUE(file.starts_with("%!PS"));
  std::set<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) after.insert(entry.path().filename());
  std::set<std::string> expected = before;
  expected.insert({"fig%n.ps", "oak_Tamber"});
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace tamber
