// Figures that go into a paper unchanged: every plot kind saved through the
// real binary at a journal's column widths, read back as a printer would.
// - The PDF page is the figure's width (85 mm: a single column) and its
//   PostScript and EPS twins have the same bounding box and font.
// - No word of text is under 7 pt (poppler's pdftotext -bbox word boxes:
//   the font's ascent and descent), none leaves the page, and no two
//   overlap.
// - The 3-D view's height axis carries three labelled ticks at least,
//   their labels apart on the page.
// - A name with an ending of no format (.jpg, .tif) is asked again and
//   nothing is written under it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "plotting/figure.h"
#include "support/pdf_words.h"
#include "support/recorded_calls.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::PdfPage;
using testing::PdfWord;
using testing::runTamberWithArguments;
using testing::ScratchDir;

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// Words that are text (a letter or digit): the symbols of the clouds are
// drawn as characters too, and lie on one another by nature.
bool isText(const PdfWord& word) {
  return std::any_of(word.text.begin(), word.text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string describe(const PdfWord& w) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "\"%s\" [%.1f..%.1f] x [%.1f..%.1f]", w.text.c_str(), w.left, w.right, w.top,
                w.bottom);
  return buffer;
}

// One saved PDF figure: the page `width` mm wide, every word (symbols
// included) at least 7 pt high, every text on the page and, unless
// `overlapsAllowed` (the 3-D view, whose turned labels pdftotext boxes
// square, each box larger than its text), apart from every other.
void expectPrintable(const PdfPage& page, double width, bool overlapsAllowed, const std::string& what) {
  ASSERT_GT(page.width, 0.0) << what << ": not read (is pdftotext installed? scripts/install-deps)";
  EXPECT_NEAR(page.width, width * kPointsPerMillimetre, 1.0 * kPointsPerMillimetre) << what;
  ASSERT_FALSE(page.words.empty()) << what;
  for (const PdfWord& w : page.words) EXPECT_GE(w.height(), 7.0) << what << ": " << describe(w);
  constexpr double kTolerance = 0.3;  // points
  std::vector<PdfWord> texts;
  std::copy_if(page.words.begin(), page.words.end(), std::back_inserter(texts), isText);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const PdfWord& a = texts[i];
    EXPECT_TRUE(a.left >= -kTolerance && a.top >= -kTolerance && a.right <= page.width + kTolerance &&
                a.bottom <= page.height + kTolerance)
        << what << ": off the page " << describe(a);
    if (overlapsAllowed) continue;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const PdfWord& b = texts[j];
      const bool apart = a.right <= b.left + kTolerance || b.right <= a.left + kTolerance ||
                         a.bottom <= b.top + kTolerance || b.bottom <= a.top + kTolerance;
      EXPECT_TRUE(apart) << what << ": " << describe(a) << " overlaps " << describe(b);
    }
  }
}

// The bounding box of a PostScript or EPS file, in points.
std::optional<std::pair<double, double>> boundingBox(const std::string& ps) {
  std::smatch m;
  static const std::regex kBox(R"re(%%BoundingBox: 0 0 ([0-9]+) ([0-9]+))re");
  if (!std::regex_search(ps, m, kBox)) return std::nullopt;
  return std::make_pair(std::stod(m[1]), std::stod(m[2]));
}

// Saves the plot on show as NAME.pdf, NAME.ps and NAME.eps in colour; the
// dot-cloud plots ask for a Return before each drawing.
std::string saveAll(const std::string& name, bool cloudPlot = false) {
  const std::string pause = cloudPlot ? "\n" : "";
  std::string out;
  for (const char* ending : {".pdf", ".ps", ".eps"}) out += "88\n" + pause + name + ending + "\n";
  return out;
}

// Every plot kind of the example data, each saved in the three formats:
// the series by age and by year, the chronology over them, the clouds of
// nine classes with their legend and in the 3-D view, four classes
// normalised, the single-class view, the crossdating check's segment plot,
// the regional curve and the RCS index series.
std::string everyPlotKind() {
  std::string a = "oak.rwl\nt\noak.pith\n1\n1\n";
  a += "1\n" + saveAll("age") + "-1\n";
  a += "2\n" + saveAll("year") + "44\n1\n" + saveAll("chronology") + "-1\n";
  a += "3\na\n1\n20\n20\n180\nt\na\n50\nt\n\n" + saveAll("clouds", true) + "33\n\n" + saveAll("clouds3d", true) +
       "-1\n";
  a += "3\na\n1\n40\n20\n100\nt\na\n50\nt\n\n44\nn\n1\n\n" + saveAll("normalised", true) + "99\n\n55\n1\n" +
       saveAll("view") + "-1\n-1\n";
  a += "6\n20\n" + saveAll("segments") + "-1\n";
  a += "4\n3\n0\n" + saveAll("curve") + "-1\nf\nf\n" + saveAll("index") + "-1\n5\n";
  return a;
}

// The figures of every plot kind at a single column's width and at the
// widest: the page, the text, and the PostScript and EPS twins.
TEST(FiguresForPrint, EveryPlotKind) {
  if (!testing::pdftotextInstalled()) GTEST_SKIP() << testing::kNoPdftotext;
  for (double width : {85.0, 250.0}) {
    ScratchDir dir;
    testing::copyExampleData(dir);
    const testing::RunResult run = runTamberWithArguments(
        dir.path(), {"--figure-width", std::to_string(static_cast<int>(width))}, everyPlotKind());
    ASSERT_EQ(run.status, 0) << run.err << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
    for (const char* kind :
         {"age", "year", "chronology", "clouds", "clouds3d", "normalised", "view", "segments", "curve", "index"}) {
      const std::string what = std::string(kind) + " at " + std::to_string(width) + " mm";
      const PdfPage page = testing::pdfWords((dir.path() / (std::string(kind) + ".pdf")).string());
      expectPrintable(page, width, std::string(kind) == "clouds3d", what);
      const std::string pdf = dir.read(std::string(kind) + ".pdf");
      EXPECT_NE(pdf.find("+DejaVuSans"), std::string::npos) << what;
      for (const char* ending : {".ps", ".eps"}) {
        const std::string ps = dir.read(kind + std::string(ending));
        const auto box = boundingBox(ps);
        ASSERT_TRUE(box) << what << ending;
        EXPECT_NEAR(box->first, page.width, 2.0) << what << ending;
        EXPECT_NEAR(box->second, page.height, 2.0) << what << ending;
        EXPECT_NE(ps.find("/FontName /DejaVuSans def"), std::string::npos) << what << ending;
      }
    }
  }
}

// gp: longer spans and deeper samples (years from 1500, sample depth up to
// 40), the segment plot of its 58 series, ten classes with their legend,
// normalised by standard deviation, and twenty classes, at both column
// widths.
TEST(FiguresForPrint, GpPlots) {
  if (!testing::pdftotextInstalled()) GTEST_SKIP() << testing::kNoPdftotext;
  for (double width : {85.0, 170.0}) {
    ScratchDir dir;
    if (!testing::copyGp(dir)) GTEST_SKIP() << "gp.rwl and gp.pith not present";
    const std::string answers = "gp.rwl\nt\ngp.pith\n1\n1\n1\n88\nage.pdf\n-1\n2\n88\nyear.pdf\n-1\n6\n\n88\nsegments.pdf\n-1\n"
                                "3\na\n1\n20\n20\n200\nt\na\n50\nt\n\n88\n\nten.pdf\n44\nn\n2\n\n88\n\nnormalised.pdf\n-1\n"
                                "3\na\n1\n20\n20\n400\nt\na\n50\nt\n\n88\n\ntwenty.pdf\n-1\n5\n";
    const testing::RunResult run =
        runTamberWithArguments(dir.path(), {"--figure-width=" + std::to_string(static_cast<int>(width))}, answers);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* kind : {"age", "year", "segments", "ten", "normalised", "twenty"}) {
      expectPrintable(testing::pdfWords((dir.path() / (std::string(kind) + ".pdf")).string()), width, false,
                      std::string(kind) + " at " + std::to_string(width) + " mm");
    }
  }
}

// A name whose ending is no format of Tamber's is refused, with the endings
// it writes, and the name asked again; nothing is written under it. Return
// cancels; a good name then saves.
TEST(FiguresForPrint, UnknownEndingAskedAgain) {
  ScratchDir dir;
  testing::copyExampleData(dir);
  const testing::RunResult run = testing::runTamber(
      dir.path(), "oak.rwl\nt\noak.pith\n1\n1\n1\n88\nfig.jpg\nfig.TIF\n\n77\nfig.jpg\nfig.png\n-1\n5\n",
      {{"TAMBER_SCREEN_DEVICE", "null"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string refusal = "Tamber writes no .jpg file. Give a name ending in .pdf, .png, .svg,\n"
                              "             .eps or .ps (PostScript, also a name without an ending), or Return to "
                              "cancel.\nEnter graphics output file name: ";
  EXPECT_NE(run.out.find("Enter graphics output file name:              " + refusal + "             Tamber writes "
                         "no .TIF file."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("No file name given: the plot is not saved."), std::string::npos);
  EXPECT_NE(run.out.find(refusal + "             Plot saved to file fig.png."), std::string::npos);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"fig.png", "oak.pith", "oak.rwl", "oak_Tamber"}));
}

// The 3-D view's height axis in the saved figure: PLplot labels every major
// tick of the z axis, which a view from high above shortens to the cosine of
// the altitude. At every altitude and width, three ticks at least are labelled, their labels
// a label's height and more apart along the axis on the page (worked out
// from the logged viewport, window and box). Also for gp's normalised
// splines (-4.2 to 5.5), whose height takes steps a label gives exactly.
TEST(FiguresForPrint, ThreeDimensionalHeightTicks) {
  for (const char* width : {"85", "170"}) {
    for (const char* altitude : {"80", "60", "30", "5", "gp"}) {
      ScratchDir dir;
      const bool gp = std::string(altitude) == "gp";
      if (gp && !testing::copyGp(dir)) continue;
      if (!gp) testing::copyExampleData(dir);
      const std::string answers =
          gp ? "gp.rwl\nt\ngp.pith\n1\n1\n3\na\n1\n20\n20\n200\nt\na\n50\nt\n\n33\n\n44\nn\n2\n\n88\n\nview.pdf\n-1\n5\n"
             : std::string("oak.rwl\nt\noak.pith\n1\n1\n3\na\n1\n20\n20\n180\nt\na\n50\nt\n") + "\n20\n" +
                   altitude + ".\n\n33\n\n88\n\nview.pdf\n-1\n5\n";
      testing::RunResult run = testing::runTamber(
          dir.path(), answers, {{"TAMBER_PLOT_LOG", "plots.log"}, {"TAMBER_FIGURE_WIDTH", width}});
      ASSERT_EQ(run.status, 0) << run.err;
      const auto drawings = testing::drawings(testing::textLines(dir.read("plots.log")));
      ASSERT_FALSE(drawings.empty());
      const testing::Calls& view = drawings.back();
      std::vector<double> figure, viewport, window, w3d, box3;
      auto numbers = [](const std::string& call) {
        std::vector<double> out;
        static const std::regex kNumber(R"re((?:^|[(, ])(-?[0-9.]+(?:e[-+]?[0-9]+)?)(?=[,)]))re");
        for (auto it = std::sregex_iterator(call.begin(), call.end(), kNumber); it != std::sregex_iterator(); ++it) {
          out.push_back(std::stod((*it)[1]));
        }
        return out;
      };
      for (const std::string& call : view) {
        if (call.starts_with("setFigureSize(")) figure = numbers(call);
        if (call.starts_with("plw3d(")) w3d = numbers(call);
        if (call.starts_with("plbox3(")) box3 = numbers(call);
        if (w3d.empty() && call.starts_with("plvpor(")) viewport = numbers(call);
        if (w3d.empty() && call.starts_with("plwind(")) window = numbers(call);
      }
      ASSERT_EQ(w3d.size(), 11u) << width << " " << altitude;
      ASSERT_EQ(box3.size(), 6u);
      const double zRange = w3d[8] - w3d[7];
      const double tick = box3[4];
      ASSERT_GT(tick, 0.0);
      EXPECT_GE(std::floor(w3d[8] / tick + 1e-9) - std::ceil(w3d[7] / tick - 1e-9) + 1, 3) << width << " " << altitude;
      // PLplot labels a tick with the decimals of its power of ten: 2.5
      // would read "3", -2.5 "-2".
      const double mantissa = tick / std::pow(10.0, std::floor(std::log10(tick) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
          << tick;
      // The lower half of the page: the viewport's height there in mm, the
      // window's in its units; the z axis is height x cos(altitude) long.
      const double viewportHeight = (viewport[3] - viewport[2]) * figure[1] / 2.0;
      const double axis = w3d[2] * std::cos(w3d[9] * 3.14159265358979 / 180.0) / (window[3] - window[2]) *
                          viewportHeight;
      const FigurePage page = filePage(std::stod(width));
      EXPECT_GE(axis * tick / zRange, 1.164 * page.fontPoints * kMillimetresPerPoint) << width << " " << altitude;
    }
  }
}

// The extremes of a logged array: "{a, b, c}" or "{a, b .. z; sum S; min A;
// max B}".
std::pair<double, double> extremes(const std::string& array) {
  const std::size_t min = array.find("; min ");
  if (min != std::string::npos) {
    const std::size_t max = array.find("; max ", min);
    return {std::stod(array.substr(min + 6)), std::stod(array.substr(max + 6))};
  }
  double low = 1e300, high = -1e300;
  std::size_t at = 1;
  while (at < array.size() && array[at] != '}') {
    std::size_t used = 0;
    const double v = std::stod(array.substr(at), &used);
    low = std::min(low, v);
    high = std::max(high, v);
    at += used;
    while (at < array.size() && (array[at] == ',' || array[at] == ' ')) ++at;
  }
  return {low, high};
}

// The arrays of a logged plline, plline3 or plpoin call, in their order.
std::vector<std::string> arrays(const std::string& call) {
  std::vector<std::string> out;
  for (std::size_t open = call.find('{'); open != std::string::npos; open = call.find('{', open + 1)) {
    out.push_back(call.substr(open, call.find('}', open) - open + 1));
  }
  return out;
}

// Every plot the program draws holds in its window every point of every
// line and symbol it draws there (the 3-D view in the box's ranges): in
// every plot kind of the example, the normalised clouds of gp (splines far
// below the dots' range) and at two widths. The log records each array's
// extremes. Catches a window taken from the values before normalisation, a
// curve cut off by a window of the series alone, a legend drawn outside its
// band.
TEST(FiguresForPrint, WindowsHoldWhatIsDrawn) {
  struct Session {
    const char* data;
    std::string answers;
  };
  const std::string example = "oak.rwl\nt\noak.pith\n1\n1\n";
  const std::string gp = "gp.rwl\nt\ngp.pith\n1\n1\n";
  const Session sessions[] = {
      {"oak", example + "1\n-1\n2\n44\n2\n-1\n3\na\n1\n20\n20\n180\nt\na\n50\nt\n\n33\n\n77\n\nbw.ps\n-1\n"
                        "3\na\n1\n40\n20\n100\nt\na\n0\nt\n\n44\nn\n2\n\n77\n\nbw.ps\n99\n\n55\n2\n-1\n-1\n"
                        "6\n20\n-1\n4\n4\n0\n-1\nf\nf\n-1\n2\n44\n1\n-1\n5\n"},
      {"gp", gp + "3\na\n1\n20\n20\n200\nt\na\n0\nt\n\n44\nn\n2\n\n33\n\n-1\n5\n"},
  };
  for (const char* width : {"85", "170"}) {
    for (const Session& session : sessions) {
      ScratchDir dir;
      if (std::string(session.data) == "gp") {
        if (!testing::copyGp(dir)) continue;
      } else {
        testing::copyExampleData(dir);
      }
      const testing::RunResult run = testing::runTamber(
          dir.path(), session.answers, {{"TAMBER_PLOT_LOG", "plots.log"}, {"TAMBER_FIGURE_WIDTH", width}});
      ASSERT_EQ(run.status, 0) << run.err;
      double window[4] = {0, 0, 0, 0}, box[6] = {0, 0, 0, 0, 0, 0};
      long checked = 0;
      for (const std::string& call : testing::textLines(dir.read("plots.log"))) {
        auto numbersOf = [&call](double* out, std::size_t count, std::size_t skip) {
          std::size_t at = call.find('(') + 1;
          for (std::size_t i = 0; i < skip + count; ++i) {
            std::size_t used = 0;
            const double v = std::stod(call.substr(at), &used);
            if (i >= skip) out[i - skip] = v;
            at += used + 2;
          }
        };
        if (call.starts_with("plwind(")) numbersOf(window, 4, 0);
        if (call.starts_with("plw3d(")) numbersOf(box, 6, 3);
        const bool three = call.starts_with("plline3(");
        if (!call.starts_with("plline(") && !call.starts_with("plpoin(") && !three) continue;
        const std::vector<std::string> a = arrays(call);
        if (a.empty() || a[0] == "{}") continue;
        const double* limits = three ? box : window;
        const std::string where = std::string(session.data) + " at " + width + " mm: " + call;
        for (std::size_t axis = 0; axis < (three ? 3u : 2u); ++axis) {
          const auto [low, high] = extremes(a[axis]);
          const double lo = std::min(limits[2 * axis], limits[2 * axis + 1]);
          const double hi = std::max(limits[2 * axis], limits[2 * axis + 1]);
          const double slack = 1e-6 * (hi - lo);
          EXPECT_GE(low, lo - slack) << where;
          EXPECT_LE(high, hi + slack) << where;
        }
        ++checked;
      }
      EXPECT_GT(checked, 50) << session.data;
    }
  }
}

}  // namespace
}  // namespace tamber
