// Figures a journal accepts, through the real binary on the Gus Pearson
// pines (gp.rwl, gp.pith): automatic classes 1-20, 21-40, ... 181-200 and
// splines of 50 years, the cloud plot saved in black and white and in
// colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/recorded_calls.h"
#include "support/run_tamber.h"
#include "support/svg_colours.h"

namespace tamber {
namespace {

using testing::runTamber;
using testing::ScratchDir;
using testing::sharedDataPath;

// The start of the session: gp with its offsets, raw ring widths, the ten
// classes, splines of 50 years, the first drawing.
const char* const kCloudSession = "gp.rwl\nt\ngp.pith\n1\n1\n3\na\n1\n20\n20\n200\nt\na\n50\nt\n\n";

std::string numberAfter(const std::string& call, std::size_t commasBefore) {
  std::size_t at = call.find('(') + 1;
  for (std::size_t i = 0; i < commasBefore; ++i) at = call.find(", ", at) + 2;
  return call.substr(at, call.find_first_of(",)", at) - at);
}

// [77] in the plot log, ten classes: every class's spline can be told from
// the others in black and white. The dots of all classes are drawn first, in
// light grey (colour 17), each class in its own symbol; then each spline
// (black: the black-and-white colour map) over a band of the page's colour
// (the same line in colour 0 just before it), with a dash pattern of its
// own, and its class's symbol repeated along it.
TEST(GpFigures, BlackAndWhiteSplinesDistinguishable) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  const std::string answers = std::string(kCloudSession) + "77\n\nclouds.ps\n-1\n5\n";
  testing::RunResult run = runTamber(dir.path(), answers, {{"TAMBER_PLOT_LOG", "plots.log"}});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> calls = testing::textLines(dir.read("plots.log"));
  // The [77] drawing's upper panel: from its plsdev to the legend's band.
  auto start = std::find(calls.begin(), calls.end(), "plsdev(\"pscairo\")");
  ASSERT_NE(start, calls.end());
  auto end = std::find(start, calls.end(), "plend()");
  auto legend = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(start),
                             [](const std::string& c) { return c.starts_with("plvpor("); }).base() - 1;
  std::vector<int> dotSymbols, markerSymbols;
  std::vector<std::string> patterns;
  std::string colour, pattern = "pllsty(1)", previousLine;
  bool splinesStarted = false;
  for (auto it = start; it != legend; ++it) {
    const std::string& call = *it;
    if (call.starts_with("plcol0(")) colour = call;
    if (call.starts_with("pllsty(") || call.starts_with("plstyl(")) pattern = call;
    if (call.starts_with("plpoin(") && colour == "plcol0(17)") {
      EXPECT_FALSE(splinesStarted) << "dots after a spline";
      dotSymbols.push_back(std::stoi(call.substr(call.rfind(", ") + 2)));
    }
    if (call.starts_with("plline(") && std::stoi(numberAfter(call, 0)) > 2) {
      splinesStarted = true;
      if (colour == "plcol0(0)") {
        previousLine = call.substr(call.find(','));
      } else {
        EXPECT_EQ(call.substr(call.find(',')), previousLine) << "a spline without its band";
        EXPECT_NE(colour, "plcol0(17)");  // the class's colour, black in a black-and-white map
        patterns.push_back(pattern);
      }
    }
    if (call.starts_with("plpoin(") && colour != "plcol0(17)") {
      markerSymbols.push_back(std::stoi(call.substr(call.rfind(", ") + 2)));
    }
  }
  ASSERT_EQ(dotSymbols.size(), 10u);
  ASSERT_EQ(patterns.size(), 10u);
  EXPECT_EQ(std::set<int>(dotSymbols.begin(), dotSymbols.end()).size(), 10u);
  EXPECT_EQ(std::set<std::string>(patterns.begin(), patterns.end()).size(), 10u);
  // Each spline carries its class's symbol (a spline too short for one has
  // none).
  EXPECT_GE(markerSymbols.size(), 8u);
  for (int symbol : markerSymbols) {
    EXPECT_NE(std::find(dotSymbols.begin(), dotSymbols.end(), symbol), dotSymbols.end()) << symbol;
  }
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

double luminance(const std::string& hex) {
  auto linear = [&](std::size_t at) {
    const double v = std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(0) + 0.7152 * linear(2) + 0.0722 * linear(4);
}

// PLplot itself, each format once: the colour SVG draws every colour at 3:1
// against its white page and its dots as shapes, the PNG is a print-size
// picture with its resolution recorded, the PostScript page lies in
// landscape (the figure's page, 170 by 136.5 mm), and the console names
// every file.
TEST(GpFigures, SavedFormatsReadyForPrint) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  const std::string answers = std::string(kCloudSession) +
                              "88\n\nclouds.svg\n88\n\nclouds.png\n77\n\nclouds.ps\n88\n\nclouds.pdf\n-1\n5\n";
  testing::RunResult run = runTamber(dir.path(), answers, {{"TAMBER_SCREEN_DEVICE", "null"}}, 300);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"clouds.svg", "clouds.png", "clouds.ps", "clouds.pdf"}) {
    EXPECT_NE(run.out.find(std::string("Plot saved to file ") + name + "."), std::string::npos) << name;
  }

  const std::string svg = dir.read("clouds.svg");
  const std::set<std::string> colours = testing::svgColours(svg);
  ASSERT_TRUE(colours.contains("FFFFFF"));
  EXPECT_GE(colours.size(), 9u);  // the eight class colours (black among them) and the page
  for (const std::string& colour : colours) {
    if (colour == "FFFFFF") continue;
    const double ratio = (luminance("FFFFFF") + 0.05) / (luminance(colour) + 0.05);
    EXPECT_GE(ratio, 3.0) << colour;
  }
  std::size_t textElements = 0;
  for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++textElements;
  EXPECT_LT(textElements, 100u);  // the clouds hold thousands of dots

  const std::string png = dir.read("clouds.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_GE(bigEndian(png, 16), 2000u);  // IHDR width
  const std::size_t phys = png.find("pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(bigEndian(png, phys + 4), 11811u);  // 300 dots per inch, per metre

  const std::string ps = dir.read("clouds.ps");
  std::smatch box;
  ASSERT_TRUE(std::regex_search(ps, box, std::regex("%%BoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)")));
  EXPECT_EQ(std::stoi(box[3]) - std::stoi(box[1]), 482);
  EXPECT_EQ(std::stoi(box[4]) - std::stoi(box[2]), 387);
}

}  // namespace
}  // namespace tamber
