// No text on text: every plot kind is drawn through the real binary into the
// plot log, and the texts each drawing asks for (labels, tick labels, legend
// and statistics lines) are laid out on the page the way PLplot places them.
// No two of them may overlap, and none may leave the page.
//
// The layout model, measured on PLplot's cairo devices (pngcairo at 3000 x
// 2250 pixels):
// - the character height h is 0.0233 of the page height on a page of one
//   subpage and 0.0165 on one of two subpages above each other, times the
//   scale of plschr;
// - a text is h high, centred on its middle line, and at most 0.82 h wide
//   per character (digits; letters are narrower);
// - plmtex puts the middle line disp * h outside the viewport's edge, at
//   `pos` along it, `just` of the text before that point; on the "lv" side
//   the text is horizontal and ends disp * h left of the edge;
// - plbox writes its numeric labels at the major ticks (multiples of the
//   interval within the window) as plmtex("b", 1.5, ...) and, left of the
//   box, plmtex("l", 1.5, ...) along the axis or, with "v", across it as
//   plmtex("lv", 0.6, ..., 1.0, ...);
// - pllab writes the x label as plmtex("b", 3.2), the y label as
//   plmtex("l", 5.0) and the title as plmtex("t", 2.0), each centred;
// - plptex centres its text vertically on the world point, horizontal text
//   only.
// plbox3's labels (the 3-D view) are not modelled; that view's height ticks
// are checked on their own below.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/recorded_calls.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::runTamber;
using testing::ScratchDir;

// One logged call: its name and arguments (texts unquoted).
struct Call {
  std::string name;
  std::vector<std::string> args;
  double number(std::size_t i) const { return std::stod(args.at(i)); }
};

Call parseCall(const std::string& line) {
  Call call;
  const std::size_t open = line.find('(');
  call.name = line.substr(0, open);
  std::string current;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 2 < line.size()) {
        current += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '"') {
      quoted = wasQuoted = true;
    } else if (c == '{') {
      // An array: kept whole as one argument.
      const std::size_t close = line.find('}', i);
      current = line.substr(i, close - i + 1);
      i = close;
    } else if (c == ',' && line[i + 1] == ' ') {
      call.args.push_back(current);
      current.clear();
      wasQuoted = false;
      ++i;
    } else {
      current += c;
    }
  }
  if (open + 1 < line.size() - 1 || wasQuoted) call.args.push_back(current);
  return call;
}

// A text's box on the page, in units of the page height (x from 0 to 4/3).
struct Box {
  double left, right, bottom, top;
  std::string text;
};

constexpr double kPageWidth = 4.0 / 3.0;
constexpr double kCharWidth = 0.82;  // of the character height

// The page as the drawing calls leave it.
struct Page {
  int rows = 1;     // subpages above each other
  int subpage = 0;  // 1 = the top one
  double charScale = 1.0;
  double vx0 = 0, vx1 = 1, vy0 = 0, vy1 = 1;  // viewport, page units
  double wx0 = 0, wx1 = 1, wy0 = 0, wy1 = 1;  // window

  double charHeight() const { return (rows == 1 ? 0.02333 : 0.0165) * charScale; }
  double subpageBottom() const { return 1.0 - static_cast<double>(subpage) / rows; }
  double subpageHeight() const { return 1.0 / rows; }
  double pageX(double x) const { return vx0 + (x - wx0) / (wx1 - wx0) * (vx1 - vx0); }
  double pageY(double y) const { return vy0 + (y - wy0) / (wy1 - wy0) * (vy1 - vy0); }
};

// The box of plmtex(side, disp, pos, just, text) on `page`.
Box mtexBox(const Page& page, const std::string& side, double disp, double pos, double just,
            const std::string& text) {
  const double h = page.charHeight();
  const double length = static_cast<double>(text.size()) * kCharWidth * h;
  const bool across = side.find('v') != std::string::npos;
  Box box{0, 0, 0, 0, text};
  switch (side[0]) {
    case 'b':
    case 't': {
      const double middle = side[0] == 'b' ? page.vy0 - disp * h : page.vy1 + disp * h;
      const double at = page.vx0 + pos * (page.vx1 - page.vx0);
      box = {at - just * length, at + (1 - just) * length, middle - h / 2, middle + h / 2, text};
      break;
    }
    case 'l':
    case 'r': {
      const double at = page.vy0 + pos * (page.vy1 - page.vy0);
      if (across) {
        const double end = side[0] == 'l' ? page.vx0 - disp * h : page.vx1 + disp * h;
        box = {end - just * length, end + (1 - just) * length, at - h / 2, at + h / 2, text};
      } else {
        const double middle = side[0] == 'l' ? page.vx0 - disp * h : page.vx1 + disp * h;
        box = {middle - h / 2, middle + h / 2, at - just * length, at + (1 - just) * length, text};
      }
      break;
    }
  }
  return box;
}

// PLplot's labels of an axis: the multiples of `tick` in the window, with
// as many decimals as the interval has.
std::vector<std::pair<double, std::string>> tickLabels(double low, double high, double tick) {
  std::vector<std::pair<double, std::string>> out;
  if (!(tick > 0.0)) return out;
  if (low > high) std::swap(low, high);
  int decimals = 0;
  while (decimals < 6 && std::fabs(tick * std::pow(10.0, decimals) - std::round(tick * std::pow(10.0, decimals))) > 1e-6) {
    ++decimals;
  }
  const double tolerance = 1e-6 * (high - low);
  for (double k = std::ceil((low - tolerance) / tick); k * tick <= high + tolerance; k += 1.0) {
    char buffer[64];
    const double value = k * tick;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value) < tolerance ? 0.0 : value);
    out.push_back({(value - low) / (high - low), buffer});
  }
  return out;
}

// The text boxes of one drawing (the calls from its plsdev to its plend).
std::vector<Box> textBoxes(const std::vector<std::string>& drawing) {
  std::vector<Box> boxes;
  Page page;
  for (const std::string& line : drawing) {
    const Call c = parseCall(line);
    if (c.name == "plssub") {
      page.rows = static_cast<int>(c.number(1));
      page.subpage = 0;
      page.charScale = 1.0;
    } else if (c.name == "pladv") {
      ++page.subpage;
    } else if (c.name == "plschr") {
      page.charScale = c.number(1);
    } else if (c.name == "plvpor") {
      const double b = page.subpageBottom(), sh = page.subpageHeight();
      page.vx0 = c.number(0) * kPageWidth;
      page.vx1 = c.number(1) * kPageWidth;
      page.vy0 = b + c.number(2) * sh;
      page.vy1 = b + c.number(3) * sh;
    } else if (c.name == "plwind") {
      page.wx0 = c.number(0);
      page.wx1 = c.number(1);
      page.wy0 = c.number(2);
      page.wy1 = c.number(3);
    } else if (c.name == "plbox") {
      const std::string xopt = c.args[0], yopt = c.args[3];
      auto has = [](const std::string& options, char letter) {
        return options.find(letter) != std::string::npos ||
               options.find(static_cast<char>(std::toupper(letter))) != std::string::npos;
      };
      if (has(xopt, 'n')) {
        for (const auto& [pos, label] : tickLabels(page.wx0, page.wx1, c.number(1))) {
          boxes.push_back(mtexBox(page, "b", 1.5, pos, 0.5, label));
        }
      }
      if (has(yopt, 'n')) {
        const bool across = has(yopt, 'v');
        for (const auto& [pos, label] : tickLabels(page.wy0, page.wy1, c.number(4))) {
          boxes.push_back(across ? mtexBox(page, "lv", 0.6, pos, 1.0, label) : mtexBox(page, "l", 1.5, pos, 0.5, label));
        }
      }
    } else if (c.name == "pllab") {
      if (!c.args[0].empty()) boxes.push_back(mtexBox(page, "b", 3.2, 0.5, 0.5, c.args[0]));
      if (!c.args[1].empty()) boxes.push_back(mtexBox(page, "l", 5.0, 0.5, 0.5, c.args[1]));
      if (!c.args[2].empty()) boxes.push_back(mtexBox(page, "t", 2.0, 0.5, 0.5, c.args[2]));
    } else if (c.name == "plmtex") {
      boxes.push_back(mtexBox(page, c.args[0], c.number(1), c.number(2), c.number(3), c.args[4]));
    } else if (c.name == "plptex") {
      const double h = page.charHeight();
      const double length = static_cast<double>(c.args[5].size()) * kCharWidth * h;
      const double x = page.pageX(c.number(0)), y = page.pageY(c.number(1)), just = c.number(4);
      boxes.push_back({x - just * length, x + (1 - just) * length, y - h / 2, y + h / 2, c.args[5]});
    }
  }
  return boxes;
}

std::string describe(const Box& b) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "\"%s\" [%.3f..%.3f] x [%.3f..%.3f]", b.text.c_str(), b.left, b.right,
                b.bottom, b.top);
  return buffer;
}

// Checks one drawing: texts on the page, and apart from each other by at
// least half a character height (a blank), so that two labels never read as
// one ("10 12 14" with no room between them).
void expectTextsApart(const std::vector<std::string>& drawing, const std::string& what) {
  const std::vector<Box> boxes = textBoxes(drawing);
  const double margin = 0.25 * 0.0165;
  ASSERT_FALSE(boxes.empty()) << what;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Box& a = boxes[i];
    EXPECT_TRUE(a.left >= 0 && a.right <= kPageWidth && a.bottom >= 0 && a.top <= 1) << what << ": off the page "
                                                                                       << describe(a);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& b = boxes[j];
      const bool apart = a.right + margin <= b.left - margin || b.right + margin <= a.left - margin ||
                         a.top + margin <= b.bottom - margin || b.top + margin <= a.bottom - margin;
      EXPECT_TRUE(apart) << what << ": " << describe(a) << " overlaps " << describe(b);
    }
  }
}

// The drawings of a run with the plot log.
std::vector<std::vector<std::string>> drawingsOf(const ScratchDir& dir, const std::string& answers) {
  testing::RunResult run = runTamber(dir.path(), answers, {{"TAMBER_PLOT_LOG", "plots.log"}});
  EXPECT_EQ(run.status, 0) << run.err;
  return testing::drawings(testing::textLines(dir.read("plots.log")));
}

// The example data: series by age and by year, the regional curve over the
// series and the index series, clouds of nine classes with their legend,
// the same with the 3-D view, four classes normalised, and the single-class
// view.
TEST(TextLayout, EveryPlotKindOfTheExample) {
  struct Session {
    const char* what;
    std::string answers;
    std::vector<const char*> drawings;  // what each drawing of the log is
  };
  const std::string start = "oak.rwl\nt\noak.pith\n1\n1\n";
  const Session sessions[] = {
      {"series", start + "1\n-1\n2\n-1\n5\n", {"series by age", "series by year"}},
      {"rcs", start + "4\n3\n0\n-1\nf\nf\n-1\n5\n", {"regional curve", "rcs index"}},
      {"clouds", start + "3\na\n1\n20\n20\n180\nt\na\n50\nt\n\n33\n\n-1\n5\n", {"clouds 2-D", "clouds 3-D"}},
      {"class view", start + "3\na\n1\n40\n20\n100\nt\na\n50\nt\n\n44\nn\n2\n\n99\n\n55\n1\n-1\n-1\n5\n",
       {"clouds", "normalised clouds", "clouds after reset", "class view"}},
  };
  for (const Session& session : sessions) {
    ScratchDir dir;
    testing::copyExampleData(dir);
    const auto drawings = drawingsOf(dir, session.answers);
    ASSERT_EQ(drawings.size(), session.drawings.size()) << session.what;
    for (std::size_t i = 0; i < drawings.size(); ++i) expectTextsApart(drawings[i], session.drawings[i]);
  }
}

// gp: longer spans and deeper samples (years from 1500, sample depth up to
// 40), ten classes with their legend, normalised by standard deviation, and
// twenty classes in the four-column legend.
TEST(TextLayout, EveryPlotKindOfGp) {
  ScratchDir dir;
  if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
  const std::string start = "gp.rwl\nt\ngp.pith\n1\n1\n";
  const auto drawings = drawingsOf(
      dir, start + "1\n-1\n2\n-1\n3\na\n1\n20\n20\n200\nt\na\n50\nt\n\n44\nn\n2\n\n-1\n5\n");
  ASSERT_EQ(drawings.size(), 4u);
  const char* what[] = {"series by age", "series by year", "clouds", "normalised clouds"};
  for (std::size_t i = 0; i < drawings.size(); ++i) expectTextsApart(drawings[i], what[i]);

  ScratchDir twenty;
  ASSERT_TRUE(testing::copyGp(twenty));
  const auto four = drawingsOf(twenty, start + "3\na\n1\n20\n20\n400\nt\na\n50\nt\n\n-1\n5\n");
  ASSERT_EQ(four.size(), 1u);
  expectTextsApart(four[0], "twenty classes");
}

// The 3-D view's height axis: PLplot writes a label at every major tick of
// the z axis, which the view from high above shortens to the cosine of the
// altitude. Its labels keep at least one and a half character heights apart
// at the altitudes 80 (the default), 60 and 30.
TEST(TextLayout, ThreeDimensionalHeightLabelsKeepApart) {
  for (const char* altitude : {"80", "60", "30"}) {
    ScratchDir dir;
    testing::copyExampleData(dir);
    const auto drawings = drawingsOf(dir, std::string("oak.rwl\nt\noak.pith\n1\n1\n3\na\n1\n20\n20\n180\nt\na\n50\nt\n") +
                                              "\n20\n" + altitude + "\n\n33\n\n-1\n5\n");
    ASSERT_FALSE(drawings.empty());
    const std::vector<std::string>& view = drawings.back();
    std::optional<Call> w3d, box3;
    for (const std::string& line : view) {
      const Call c = parseCall(line);
      if (c.name == "plw3d") w3d = c;
      if (c.name == "plbox3") box3 = c;
    }
    ASSERT_TRUE(w3d && box3) << altitude;
    const double zRange = w3d->number(8) - w3d->number(7);
    const double tick = box3->number(10);
    ASSERT_GT(tick, 0.0) << altitude;
    // The box of height 1.9 in a window 1.9 high, in a viewport 0.9 of the
    // lower half of the page.
    const double axis = 0.45 * std::cos(w3d->number(9) * 3.14159265358979 / 180.0);
    EXPECT_GE(axis * tick / zRange, 1.5 * 0.0165) << altitude;
  }
}

}  // namespace
}  // namespace tamber
