#include "clouds/tamberplt4.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clouds/cloud_appearance.h"
#include "clouds/cloud_export.h"
#include "clouds/cloud_plot.h"
#include "ground/fortran_format.h"
#include "plotting/plot_sequence.h"

namespace tamber {

namespace {

constexpr const char* kPauseText = "               Hit RETURN to continue : ";
constexpr const char* kStatisticsHeader = "       bw      df      gcv     msr     mse     EV      msw     nps";

// Menu answers with a meaning of their own.
constexpr int kReplot = 0;
constexpr int kViewAnotherClass = 55;
constexpr int kSaveSplines = 66;
constexpr int kSaveMono = 77;
constexpr int kSaveColour = 88;

// A notice of this view: its lines, then the RETURN pause.
Notice withPause(std::vector<std::string> lines) {
  return Notice{.lines = std::move(lines), .then = Notice::Then::ReturnPause, .waitText = kPauseText};
}

void unknownOption(Console& console) { showNotice(console, withPause({"Unknown option re-enter a valid number"})); }

// Number of per-year values of a class that have a year, a value and a
// standard error; 0 for a class the build did not fill.
int perYearCount(const CloudSet& set, int k) {
  if (k < 1 || static_cast<std::size_t>(k) > set.splines.size()) return 0;
  const CloudSpline& s = set.spline(k);
  return static_cast<int>(std::min({s.splineYear.size(), s.splineValue.size(), s.splineStdErr.size()}));
}

int dotCount(const CloudSet& set, int k) {
  if (k < 1 || static_cast<std::size_t>(k) > set.clouds.size()) return 0;
  const DotCloud& c = set.cloud(k);
  return static_cast<int>(std::min(c.dotYear.size(), c.dotValue.size()));
}

bool hasSomethingToShow(const CloudSet& set, int k) { return dotCount(set, k) > 0 && perYearCount(set, k) > 0; }

// Runs plotappear on the session's settings with this view's choice and plot
// kind in place of the session's, which are put back afterwards. The
// background colour is the session's, and so is the black-background flag
// that goes with it: the reset at entry and a background choice made here set
// the session's flag, and this view's own flag follows it. Left alone, the
// session's flag would leave the cloud plot in colour 15 white on the white
// background after a reset, or black on a black background chosen here.
void appearance(Console& console, SingleClassViewState& state, PlotSettings& session, int choice) {
  state.choice = choice;
  if (choice == kAppearanceReset) {
    resetPage(session);
  } else {
    plotappear(console, session, choice, singleClassAppearanceChoices());
  }
  state.blackBackground = session.blackBackground;
}

void printClassTable(Console& console, const AgeClassSet& classes, const CloudSet& set) {
  console.blank();
  console.menuLine("************** Select Age Class ****************");
  console.menuLine("  #    start    stop   inc/length spline-bandwidth");
  for (int k = 1; k <= builtClassCount(classes, set); ++k) {
    const AgeClass& c = classes.at(k);
    console.menuLine(fmtI(k, 4) + "   " + fmtI(c.startAge, 4) + "  to " + fmtI(c.stopAge, 4) + "     " +
                     fmtI(c.stopAge - c.startAge + 1, 4) + "        " + fmtI(nint(set.spline(k).bandwidth), 4));
  }
  console.menuLine("*************************************************");
  console.menuPrompt("enter selection : ");
}

// The Select Age Class menu: asks until a class with something to show is
// picked. There is no way out of it other than picking a class.
int selectClass(Console& console, const AgeClassSet& classes, const CloudSet& set) {
  const int count = builtClassCount(classes, set);
  return *askUntilValid(
      console, [&](Console& c) { printClassTable(c, classes, set); },
      [](Console& c) { return c.fixedInt(2); },
      [&](const std::optional<int>& answer) -> std::optional<Notice> {
        if (!answer) return withPause({"Invalid entry. Please make a new selection"});
        const int k = *answer;
        if (k < 1 || k > count) {
          return withPause({"ERROR you have entered an invalid number.",
                            "Please enter a value between 1 - " + fmtI(count, 3)});
        }
        // Its limits would stay at their starting values (an inverted window).
        if (!hasSomethingToShow(set, k)) return withPause({"Age class " + std::to_string(k) + " has no dots to show."});
        return std::nullopt;
      });
}

// Heading and statistics line of class k, and their record in the report.
void describeClass(std::ostream& report, SingleClassViewState& state, const AgeClassSet& classes,
                   const CloudSet& set, int k) {
  const AgeClass& c = classes.at(k);
  const std::array<float, 8>& st = set.spline(k).stats;
  state.heading = padRight(" Age Class " + fmtI(c.startAge, 4) + "  to " + fmtI(c.stopAge, 4) + " INC= " +
                               fmtI(c.stopAge - c.startAge + 1, 4) + " bw= " + fmtI(nint(st[kStatBw]), 3),
                           kViewTextLength);
  state.statisticsLine =
      padRight(" " + fmtI(nint(st[kStatBw]), 8) + fmtI(nint(st[kStatDf]), 8) + fmtF(st[kStatGcv], 8, 3) +
                   fmtF(st[kStatMsr], 8, 3) + " " + fmtF(st[kStatMse], 8, 3) + fmtF(st[kStatEv], 8, 3) +
                   fmtF(st[kStatMsw], 8, 3) + fmtI(nint(st[kStatNps]), 8),
               kViewTextLength);
  report << ' ' << state.heading << '\n' << state.statisticsHeader << '\n' << state.statisticsLine << "\n\n";
}

// The work arrays of class k: its dots, and per year the spline with the
// spline minus and plus one standard error (computed in single precision).
void fillWorkArrays(SingleClassViewState& state, const CloudSet& set, int k) {
  const CloudSpline& s = set.spline(k);
  const int ns = perYearCount(set, k);
  state.years.clear();
  state.spline.clear();
  state.lower.clear();
  state.upper.clear();
  for (int i = 1; i <= ns; ++i) {
    state.years.push_back(s.year(i));
    state.spline.push_back(s.value(i));
    state.lower.push_back(s.value(i) - s.stdErr(i));  // single precision, then widened
    state.upper.push_back(s.value(i) + s.stdErr(i));
  }
  const DotCloud& c = set.cloud(k);
  const int n = dotCount(set, k);
  state.dotYears.clear();
  state.dotValues.clear();
  for (int i = 1; i <= n; ++i) {
    state.dotYears.push_back(c.year(i));
    state.dotValues.push_back(c.value(i));
  }
}

// What the band under the view's panel holds: a key to the dots, the spline
// and the bounds (a sample and a text each, left to right, on as many rows
// as the page's width needs), then the statistics, each of the eight names
// of the header over its value, right-aligned in columns (the texts' blanks
// do not line up in a proportional font), in one block of eight columns or,
// on a page too narrow for them, two blocks of four.
struct StatisticsLayout {
  std::vector<std::string> keyTexts = {"dots", "spline", "\u00B1 one standard error"};
  std::vector<KeyPlace> key;
  int keyRows = 1;
  std::vector<std::string> names, values;
  std::vector<double> right;  // the right edge of each column, mm from the band's left
  int perRow = 8;
  double height = 0.0;        // of the band
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The band's side margins and a key's sample line (mm).
constexpr double kBandSide = 2.0;
constexpr double kKeySample = 5.0;

StatisticsLayout statisticsLayout(const FigurePage& page, const SingleClassViewState& state) {
  StatisticsLayout layout;
  const double available = page.width - 2.0 * kBandSide;
  layout.key = keyPlaces(page, available, kKeySample, layout.keyTexts);
  layout.keyRows = layout.key.back().row + 1;
  layout.names = words(state.statisticsHeader);
  layout.values = words(state.statisticsLine);
  layout.values.resize(layout.names.size());
  std::vector<double> widths;
  double total = 0.0;
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    widths.push_back(std::max(textWidth(page, layout.names[i]), textWidth(page, layout.values[i])) +
                     1.5 * page.charHeight);
    total += widths.back();
  }
  layout.perRow = total <= available ? static_cast<int>(widths.size()) : (static_cast<int>(widths.size()) + 1) / 2;
  double x = 0.0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (layout.perRow > 0 && i % static_cast<std::size_t>(layout.perRow) == 0) x = 0.0;
    x += widths[i];
    layout.right.push_back(x);
  }
  const int blocks = layout.perRow > 0 ? (static_cast<int>(widths.size()) + layout.perRow - 1) / layout.perRow : 0;
  layout.height = (layout.keyRows + 2 * blocks + 0.6) * page.rowHeight;
  return layout;
}

void drawView(const Session& session, SingleClassViewState& state, const PlotSettings& sessionSettings,
              AnalysisVariable variable, PlotDestination destination) {
  Console& console = session.console;
  PlotDevice& device = session.device;
  const ProtectedFiles& protectedFiles = session.protectedFiles;
  // The session's appearance with this view's own background flag.
  PlotSettings s = sessionSettings;
  s.blackBackground = state.blackBackground;
  const StatisticsLayout statistics = statisticsLayout(filePage(session.figureWidth), state);
  PlotFrame frame{"abcintsn", "abcintsv", kCloudXLabel, cloudYLabel(variable), state.heading};
  frame.figureWidth = session.figureWidth;
  frame.lowerBand = statistics.height;
  std::optional<PlotInProgress> plot = openPlot(console, device, protectedFiles, destination, s, frame);
  if (!plot) return;
  const FigurePage& page = plot->page;
  const bool mono = destination == PlotDestination::BlackAndWhiteFile;
  // In black and white the dots are light grey under the black lines.
  const int dotColour = mono ? kLightDotColour : s.symbolColour[1];

  device.plcol0(dotColour);
  device.plssym(symbolHeightFor(s.symbolStyle[1], page.symbolSize), 1.0);
  plotDots(device, state.dotYears, state.dotValues, s.symbolStyle[1]);
  const int ns = static_cast<int>(state.years.size());
  // The error bounds in another line style than the spline's (dashes beside
  // a continuous spline by default), so that they differ in black and white.
  const int boundsStyle = s.lineStyle[2] != s.lineStyle[1] ? s.lineStyle[2] : (s.lineStyle[1] % 8) + 1;
  device.pllsty(boundsStyle);
  device.plwidth(page.dataWidth);
  device.plcol0(s.lineColour[2]);
  device.plline(ns, state.years.data(), state.upper.data());
  device.plcol0(s.lineColour[2]);
  device.plline(ns, state.years.data(), state.lower.data());
  // The spline on a band of the page's colour, over the dots.
  device.pllsty(1);
  device.plcol0(0);
  device.plwidth(page.haloWidth);
  device.plline(ns, state.years.data(), state.spline.data());
  device.pllsty(s.lineStyle[1]);
  device.plcol0(s.lineColour[1]);
  device.plwidth(page.curveWidth);
  device.plline(ns, state.years.data(), state.spline.data());
  device.plwidth(page.frameWidth);

  // Under the panel, no box: a key to the dots and lines, then the
  // statistics, in mm of the band.
  const PageArea band{kBandSide, page.width - kBandSide, 0.0, statistics.height};
  const Viewport v = viewportOf(plot->subpage, band);
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  device.plwind(0.0, band.width(), 0.0, band.height());
  const double keyY = band.height() - 0.6 * page.rowHeight;
  struct KeyLook {
    int style;
    int colour;
    double width;
  };
  const KeyLook looks[3] = {{0, dotColour, 0.0},
                            {s.lineStyle[1], s.lineColour[1], page.curveWidth},
                            {boundsStyle, s.lineColour[2], page.dataWidth}};
  for (std::size_t i = 0; i < 3; ++i) {
    const KeyPlace& item = statistics.key[i];
    const double y = keyY - item.row * page.rowHeight;
    if (i == 0) {
      const double dotX = item.x + 0.5 * kKeySample;
      device.plcol0(dotColour);
      device.plpoin(1, &dotX, &y, s.symbolStyle[1]);
    } else {
      const double lineX[2] = {item.x, item.x + kKeySample};
      const double lineY[2] = {y, y};
      device.pllsty(looks[i].style);
      device.plcol0(looks[i].colour);
      device.plwidth(looks[i].width);
      device.plline(2, lineX, lineY);
      device.pllsty(1);
      device.plwidth(page.frameWidth);
    }
    device.plcol0(s.textColour);
    device.plptex(item.x + keyTextOffset(page, kKeySample), y, 1.0, 0.0, 0.0, statistics.keyTexts[i].c_str());
  }
  const double statisticsTop = keyY - (statistics.keyRows - 1) * page.rowHeight;
  device.plcol0(s.textColour);
  for (std::size_t i = 0; i < statistics.names.size(); ++i) {
    const int block = static_cast<int>(i) / std::max(statistics.perRow, 1);
    const double nameY = statisticsTop - (1 + 2 * block) * page.rowHeight;
    device.plptex(statistics.right[i], nameY, 1.0, 0.0, 1.0, plotText(statistics.names[i]).c_str());
    device.plptex(statistics.right[i], nameY - page.rowHeight, 1.0, 0.0, 1.0,
                  plotText(statistics.values[i]).c_str());
  }

  closePlot(console, device, *plot);
}

void printPlotMenu(Console& console) {
  printAppearanceMenu(console, AppearanceMenuForm::SingleClass);
  console.menuLine("             -PLOT OPTIONS MENU- ");
  console.menuLine("                           save PLOT(b/w) [77]");
  console.menuLine(" VIEW CURVE FIT      [55]  save PLOT(rgb) [88] ");
  console.menuLine(" SAVE data           [66]  RESET options  [99]");
  console.menuLine(" RETURN to Dot Cloud menu [-1]  ");
  console.menuLine("____________________________________________");
  console.blank();
  console.menuPrompt(" enter option number : ");
}

}  // namespace

void singleClassLimits(const SingleClassViewState& state, AxisWindow& s) {
  s.xLow = 9999.0f;
  s.xHigh = -9999.0f;
  s.yLow = 9999.0f;
  s.yHigh = -9999.0f;
  for (std::size_t j = 0; j < state.years.size(); ++j) {
    const float year = static_cast<float>(state.years[j]);  // held from single precision
    const float lower = static_cast<float>(state.lower[j]);
    const float upper = static_cast<float>(state.upper[j]);
    s.xLow = std::min(s.xLow, year);
    s.xHigh = std::max(s.xHigh, year);
    s.yLow = std::min({s.yLow, lower, upper});
    s.yHigh = std::max({s.yHigh, lower, upper});
  }
  for (std::size_t j = 0; j < state.dotYears.size(); ++j) {
    const float year = static_cast<float>(state.dotYears[j]);  // held from single precision
    const float value = static_cast<float>(state.dotValues[j]);
    s.xLow = std::min(s.xLow, year);
    s.xHigh = std::max(s.xHigh, year);
    s.yLow = std::min(s.yLow, value);
    s.yHigh = std::max(s.yHigh, value);
  }
  // Whole decades on x (1803 gives 1800; 1990 and 1994 give 2000); on y the
  // whole number at or below the lowest value and the nearest whole number
  // to the highest raised by a half. The ticks follow the rounded spans.
  roundCloudLimits(s);
}

namespace {

// Everything one call of the view works on.
struct View {
  const Session& session;
  SingleClassViewState& state;
  const AgeClassSet& classes;
  const CloudSet& set;
  PlotSettings& sessionSettings;
  AnalysisVariable variable;
};

// Where the view goes after an answer of its plot menu.
enum class Next {
  Menu,         // the plot menu again
  SelectClass,  // the Select Age Class menu
  Return,       // back to the dot-cloud session
};

void draw(const View& v, PlotDestination destination = PlotDestination::Screen) {
  drawView(v.session, v.state, v.sessionSettings, v.variable, destination);
}

// The reset at entry, the report's entry line and the statistics header.
void enter(const View& v) {
  appearance(v.session.console, v.state, v.sessionSettings, kAppearanceReset);
  v.session.report << "\n from Tamberplt4 *****\n";
  v.state.statisticsHeader = padRight(kStatisticsHeader, kViewTextLength);
}

bool anyClassToShow(const View& v) {
  for (int k = 1; k <= builtClassCount(v.classes, v.set); ++k) {
    if (hasSomethingToShow(v.set, k)) return true;
  }
  return false;
}

// Class k becomes the current class: its texts and report record, its work
// arrays, its limits and ticks in the session's settings, and a drawing.
void showClass(const View& v, int k) {
  v.state.selectedClass = k;
  describeClass(v.session.report, v.state, v.classes, v.set, k);
  fillWorkArrays(v.state, v.set, k);
  singleClassLimits(v.state, v.sessionSettings);
  draw(v);
}

// One pass of the plot menu: shows it, reads the answer and carries it out.
Next plotMenu(const View& v) {
  printPlotMenu(v.session.console);
  std::optional<int> answer = v.session.console.fixedInt(2);
  if (!answer) {
    unknownOption(v.session.console);
    return Next::Menu;
  }
  const int n = *answer;
  v.state.choice = n;
  if (n < 0) return Next::Return;
  if (n >= 1 && n <= 19) {
    appearance(v.session.console, v.state, v.sessionSettings, n);
    return Next::Menu;
  }
  switch (n) {
    case kReplot:
      draw(v);
      return Next::Menu;
    case kViewAnotherClass:
      return Next::SelectClass;
    case kSaveSplines:
      savespline(v.session.console, v.session.protectedFiles, v.classes, v.set.splines, v.set.summary.maxNs);
      return Next::Menu;
    case kSaveMono:
    case kSaveColour:
      draw(v, n == kSaveMono ? PlotDestination::BlackAndWhiteFile : PlotDestination::ColourFile);
      return Next::Menu;
    case kAppearanceReset:
      appearance(v.session.console, v.state, v.sessionSettings, kAppearanceReset);
      draw(v);
      return Next::Menu;
    default:
      unknownOption(v.session.console);
      return Next::Menu;
  }
}

// The view itself: class selection, drawing and plot menu, until the user
// answers the plot menu with a negative number.
void viewClasses(const View& v) {
  enter(v);
  // Without a class to show the selection menu could never be left.
  if (!anyClassToShow(v)) {
    showNotice(v.session.console, withPause({"There is no age class to show."}));
    return;
  }
  for (;;) {
    showClass(v, selectClass(v.session.console, v.classes, v.set));
    Next next = Next::Menu;
    while (next == Next::Menu) next = plotMenu(v);
    if (next == Next::Return) return;
  }
}

}  // namespace

void Tamberplt4(const Session& session, SingleClassViewState& state, const AgeClassSet& classes, const CloudSet& set,
                PlotSettings& sessionSettings, AnalysisVariable variable) {
  // The view works on the session's settings and computes an axis window of
  // its own for each class it shows; the cloud plot gets its own back when
  // the view returns, so that its next drawing does not clip every dot and
  // spline outside the last class's years.
  const AxisWindow cloudWindow = sessionSettings;
  viewClasses(View{session, state, classes, set, sessionSettings, variable});
  static_cast<AxisWindow&>(sessionSettings) = cloudWindow;
}

}  // namespace tamber
