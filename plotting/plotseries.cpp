#include "plotting/plotseries.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "plotting/colour_table.h"
#include "plotting/plot_sequence.h"
#include "plotting/saveseries.h"

namespace tamber {

namespace {

constexpr const char* kPauseText = "             Hit RETURN to continue : ";

// The owner's note under the lower panel: its middle line below the x
// label, and the room it takes there (character heights).
constexpr double kNoteDisplacement = 5.4;
constexpr double kNoteRow = 2.0;

// Options other than 2 are taken as 1.
int seriesOption(int mainMenuOption) {
  return mainMenuOption == kSeriesByYearOption ? kSeriesByYearOption : kSeriesByAgeOption;
}

// v mod 10 in 0..9 (floor division), for years BC as well.
int lastDigit(int v) { return ((v % 10) + 10) % 10; }

// v + (10 - (v mod 10)): the next multiple of 10 strictly above v.
int upToNextTen(int v) { return v + (10 - lastDigit(v)); }

const char* xLabel(int option) {
  return option == kSeriesByAgeOption ? "Cambial Growth Years" : "X-Dated Calendar Years";
}

void printMenu(Console& console, const SeriesPlotExtras& extras, int option) {
  console.blank(2);
  console.menuLine("************ PLOT Options Menu *************");
  console.menuLine(" REPLOT             [0]   Major Ticks X  [8] ");
  console.menuLine(" Background color   [1]   Minor Ticks X  [9]");
  console.menuLine(" Frame color        [2]   Major Ticks Y  [10]");
  console.menuLine(" Line color         [3]   Minor Ticks Y  [11]");
  console.menuLine(" Text color         [4]   Max. X         [14]");
  console.menuLine(extras.choiceFiveRow);
  console.menuLine(" Line Style         [6]   Max. Y         [16]");
  console.menuLine(" Symbol type      [n/a]   Min. Y         [17]");
  console.menuLine(" (rescaling bottom plot Y axis is not allowed) ");
  if (option == kSeriesByYearOption) console.menuLine(" CHRONOLOGY        [44]");
  console.menuLine(" SAVE data         [66]   SAVE plot(b/w) [77]");
  console.menuLine(" SAVE plot(color)  [88]   RESET options  [99]");
  console.menuLine(extras.returnRow);
  console.menuLine("_____________________________________________");
  console.blank();
  console.menuPrompt(" Enter option number > ");
}

// A refused menu answer: its notice, then the RETURN pause.
void refuseOption(Console& console, const std::string& text) {
  showNotice(console, Notice{.lines = {text}, .then = Notice::Then::ReturnPause, .waitText = kPauseText});
}

}  // namespace

std::vector<AppearanceChoice> seriesAppearanceChoices() {
  std::vector<AppearanceChoice> choices = commonAppearanceChoices();
  choices.push_back({3, [](Console& console, PlotSettings& s) {
                       printColourTableWhiteFirst(console);
                       console.blank();
                       console.menuPrompt("Select new LINE color: [0-15] : ");
                       s.lineColour[1] = console.freeIntOrStop();
                     }});
  choices.push_back({6, [](Console& console, PlotSettings& s) {
                       console.blank();
                       console.menuPrompt("Change LINE style: Enter a value [1-8] > ");
                       s.lineStyle[1] = console.freeIntOrStop();
                     }});
  return choices;
}

void resetSeriesAppearance(PlotSettings& s) {
  resetPage(s);
  s.lineStyle[1] = s.lineStyle[2] = 1;
  s.symbolColour[1] = 15;
  s.symbolStyle[1] = 18;
  // The series and their sample depth in blue (black in a [77] plot), a
  // curve over them in red.
  s.lineColour[1] = s.lineColour[2] = 9;
  s.lineColour[3] = 1;
}

namespace {

// The x ticks of a range R (in years): R <= 200 every 20 with 10 minor,
// <= 500 every 50 with 5, <= 1000 every 100 with 10, beyond every 250 with 5.
void xTicksForRange(AxisWindow& s, float range) {
  if (range <= 200.0f) {
    s.xMajorTick = 20.0f, s.xMinorTicks = 10;
  } else if (range <= 500.0f) {
    s.xMajorTick = 50.0f, s.xMinorTicks = 5;
  } else if (range <= 1000.0f) {
    s.xMajorTick = 100.0f, s.xMinorTicks = 10;
  } else {
    s.xMajorTick = 250.0f, s.xMinorTicks = 5;
  }
}

}  // namespace

void calendarYearAxis(AxisWindow& s, int minYear, int maxYear) {
  s.xHigh = static_cast<float>(upToNextTen(maxYear));
  // Not a multiple of 10 in general: 1801 gives 1792 (and -1689 gives -1698).
  s.xLow = static_cast<float>(minYear - (10 - lastDigit(minYear)));
  xTicksForRange(s, s.xHigh - s.xLow + 1.0f);
}

void seriesAxes(SeriesPlotState& state, const RingWidthDataset& dataset, const SeriesPlotExtras& extras,
                int mainMenuOption) {
  const int option = seriesOption(mainMenuOption);
  PlotSettings& s = state.settings;

  // x limits, and the ticks chosen by the range R.
  if (option == kSeriesByAgeOption) {
    s.xLow = 0.0f;
    s.xHigh = static_cast<float>(upToNextTen(dataset.maxAge));
    xTicksForRange(s, s.xHigh);
  } else {
    calendarYearAxis(s, dataset.minYear, dataset.maxYear);
  }

  // y limits: the top is a whole number, at least half a unit above yMax.
  s.yLow = extras.axisBelowSmallest ? dataset.yMin - 0.1f : 0.0f;
  s.yHigh = static_cast<float>(nint(static_cast<double>(dataset.yMax + 0.5f)));
  // The window holds what is drawn besides the series too: a curve that
  // dips below 0 or rises above the widest ring, and the reference line at
  // 1 of an index plot.
  for (float value : extras.curve) {
    if (!std::isfinite(value)) continue;
    s.yLow = std::min(s.yLow, std::floor(value));
    s.yHigh = std::max(s.yHigh, std::ceil(value));
  }
  if (extras.indexValues) {
    s.yLow = std::min(s.yLow, 0.9f);
    s.yHigh = std::max(s.yHigh, 2.0f);
  }

  if (s.yHigh <= 1.0f) {
    s.yMajorTick = 0.5f, s.yMinorTicks = 5;
  } else if (s.yHigh <= 5.0f) {
    s.yMajorTick = 1.0f, s.yMinorTicks = 10;
  } else if (s.yHigh <= 10.0f) {
    s.yMajorTick = 1.0f, s.yMinorTicks = 5;
  } else {
    s.yMajorTick = 4.0f, s.yMinorTicks = 4;
  }

  // The sample-depth panel: from 0 to the largest depth + 1.
  const int depth = (option == kSeriesByAgeOption ? dataset.maxAgeDepth : dataset.maxYearDepth) + 1;
  state.depthMax = static_cast<float>(depth);
  struct DepthTicks {
    int upTo;
    float tick;
    int minor;
  };
  static constexpr DepthTicks kDepthTicks[] = {{20, 2.0f, 2},       {100, 20.0f, 10},   {500, 100.0f, 4},
                                               {1000, 200.0f, 4},   {5000, 1000.0f, 4}, {10000, 2000.0f, 2},
                                               {15000, 5000.0f, 4}};
  state.depthTick = 5000.0f;
  state.depthMinorTicks = 2;
  for (const DepthTicks& row : kDepthTicks) {
    if (depth <= row.upTo) {
      state.depthTick = row.tick;
      state.depthMinorTicks = row.minor;
      break;
    }
  }
}

namespace {

// The points of one line of the plot, in the device's double precision.
struct PlotLine {
  std::vector<double> x;
  std::vector<double> y;
  int count() const { return static_cast<int>(x.size()); }
};

// Series i as lines: x its cambial ages (byAge) or calendar years, y its
// values in millimetres (single precision, widened for the device), one line
// for every run of measured rings, so that the line breaks at a missing
// ring. Only the values inside the store are drawn, whatever the record says.
template <class Draw>
void drawSeriesLines(const RingWidthDataset& dataset, int i, bool byAge, PlotLine& line, Draw draw) {
  const int count = dataset.storedLength(i);
  const SeriesRecord& record = dataset.series[i];
  const long start = byAge ? record.firstAge : record.firstYear;  // in 64 bits: a record far out cannot wrap round
  line.x.clear();
  line.y.clear();
  for (int k = 1; k <= count; ++k) {
    if (!dataset.measured(i, k)) {
      if (line.count() > 0) draw(line);
      line.x.clear();
      line.y.clear();
      continue;
    }
    line.x.push_back(static_cast<double>(start + k - 1));
    line.y.push_back(dataset.millimetres(i, k));
  }
  if (line.count() > 0) draw(line);
}

// A line that stands out from the series it is drawn over: in `colour`,
// wide, on a band of the page's colour wider again, which sets it off also
// in black and white. Leaves the curve's width.
void drawStandingOut(PlotDevice& device, const FigurePage& page, const PlotLine& line, int colour) {
  device.plcol0(0);
  device.plwidth(page.haloWidth);
  device.plline(line.count(), line.x.data(), line.y.data());
  device.plcol0(colour);
  device.plwidth(page.curveWidth);
  device.plline(line.count(), line.x.data(), line.y.data());
}

// The opacity of the series lines: opaque for a few series, fainter the
// more there are, so that where many run together the colour deepens.
double seriesOpacity(int seriesCount) {
  if (seriesCount <= 4) return 1.0;
  return std::clamp(2.5 / std::sqrt(static_cast<double>(seriesCount)), 0.12, 1.0);
}

// A curve by cambial age, its first value at the dataset's minAge; no more
// points than the curve has.
PlotLine curveByAge(const RingWidthDataset& dataset, std::span<const float> curve) {
  PlotLine line;
  long count = std::min<long>(static_cast<long>(dataset.maxAge) - dataset.minAge + 1, static_cast<long>(curve.size()));
  for (long j = 0; j < count; ++j) {
    line.x.push_back(static_cast<double>(dataset.minAge + j));
    line.y.push_back(curve[static_cast<std::size_t>(j)]);  // j >= 0
  }
  return line;
}

// Sample depth at every age minAge..maxAge (byAge) or year minYear..maxYear.
PlotLine depthLine(const RingWidthDataset& dataset, bool byAge) {
  PlotLine line;
  const int first = byAge ? dataset.minAge : dataset.minYear;
  const int last = byAge ? dataset.maxAge : dataset.maxYear;
  for (int index = first; index <= last; ++index) {
    line.x.push_back(index);
    line.y.push_back(byAge ? dataset.ageDepth[index] : dataset.yearDepth[index]);
  }
  return line;
}

}  // namespace

void drawSeries(const Session& session, SeriesPlotState& state, const RingWidthDataset& dataset,
                const SeriesPlotExtras& extras, int mainMenuOption, PlotDestination destination) {
  Console& console = session.console;
  PlotDevice& device = session.device;
  const int option = seriesOption(mainMenuOption);
  const bool byAge = option == kSeriesByAgeOption;
  const PlotSettings& s = state.settings;
  PlotFrame frame{"ABCINTSN", "ABCINTSV", xLabel(option), extras.yLabel, session.inputFileName};
  frame.figureWidth = session.figureWidth;
  const int depthCharacters = tickLabelCharacters(0.0, state.depthMax, state.depthTick);
  frame.yLabelCharacters = depthCharacters;
  std::optional<PlotInProgress> plot = openPlot(console, device, session.protectedFiles, destination, s, frame);
  if (!plot) return;
  const FigurePage& page = plot->page;

  // Upper panel: one thin line per series in a translucent shade of the
  // series colour (where many run together the colour deepens), then the
  // owner's curve over them.
  const int seriesCount = std::min<int>(dataset.seriesCount, static_cast<int>(dataset.series.size()));
  setTranslucent(device, kTranslucentColour, drawnColour(*plot, s, s.lineColour[1]), seriesOpacity(seriesCount));
  device.pllsty(s.lineStyle[1]);
  device.plcol0(kTranslucentColour);
  device.plwidth(page.dataWidth);
  PlotLine line;
  for (int i = 0; i < seriesCount; ++i) {
    drawSeriesLines(dataset, i, byAge, line,
                    [&device](const PlotLine& run) { device.plline(run.count(), run.x.data(), run.y.data()); });
  }
  if (extras.indexValues) {
    // An index of 1 is a ring as wide as its curve expects.
    const double x[2] = {s.xLow, s.xHigh};
    const double y[2] = {1.0, 1.0};
    device.pllsty(1);
    device.plcol0(kReferenceColour);
    device.plwidth(page.frameWidth);
    device.plline(2, x, y);
  }
  if (!extras.curve.empty()) {
    // The curve stands out from the series it is drawn over: its own
    // colour, wide, always a continuous line, on a band of the background
    // colour.
    line = curveByAge(dataset, extras.curve);
    device.pllsty(1);
    if (line.count() > 0) drawStandingOut(device, page, line, s.lineColour[3]);
  }

  const bool chronology = !byAge && state.chronology.has_value();
  if (chronology) {
    // The chronology stands out as the curve does, its line broken at a
    // year without rings.
    device.pllsty(1);
    const Chronology& c = *state.chronology;
    line.x.clear();
    line.y.clear();
    auto drawRun = [&] {
      if (line.count() == 0) return;
      drawStandingOut(device, page, line, s.lineColour[3]);
      line.x.clear();
      line.y.clear();
    };
    for (std::size_t j = 0; j < c.values.size(); ++j) {
      if (std::isnan(c.values[j])) {
        drawRun();
        continue;
      }
      line.x.push_back(static_cast<double>(c.firstYear) + static_cast<double>(j));
      line.y.push_back(c.values[j]);
    }
    drawRun();
  }

  // Lower panel: sample depth by age or by year, its tick labels written
  // across the axis as in the upper panel, the owner's note under it.
  line = depthLine(dataset, byAge);
  device.pladv(0);
  setFigureSizes(device, page);
  PanelMargins margins = standardMargins(depthCharacters);
  margins.left = plot->margins.left;
  if (!extras.note.empty()) margins.bottom += kNoteRow;
  const PageArea box = panelBox(page, plot->lower, margins);
  const Viewport v = viewportOf(plot->lower, box);
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  device.plwind(s.xLow, s.xHigh, 0.0, state.depthMax);
  device.pllsty(s.lineStyle[1]);
  device.plcol0(s.frameColour);
  const AxisTicks xTicks = boxTicks(page, box.width(), s.xLow, s.xHigh, s.xMajorTick, s.xMinorTicks, false);
  const AxisTicks depthTicks =
      boxTicks(page, box.height(), 0.0, state.depthMax, state.depthTick, state.depthMinorTicks, true);
  device.plbox("ABCINTSN", xTicks.majorTick, xTicks.minorTicks, "ABCINTSV", depthTicks.majorTick,
               depthTicks.minorTicks);
  device.plcol0(s.textColour);
  device.pllab("", "", "Sample Depth");
  device.plmtex("b", kXLabelDisplacement, 0.5, 0.5, xLabel(option));
  device.plmtex("l", yLabelDisplacement(depthCharacters), 0.5, 0.5, "Number of Observations");
  device.plcol0(s.lineColour[1]);
  device.plwidth(page.dataWidth);
  if (line.count() > 0) device.plline(line.count(), line.x.data(), line.y.data());
  if (chronology && line.count() > 0) {
    // The chronology's sample depth (the rings that count in each year) in
    // the chronology's colour.
    device.plcol0(s.lineColour[3]);
    device.plwidth(page.curveWidth);
    device.plline(line.count(), line.x.data(), line.y.data());
  }
  device.plwidth(page.frameWidth);
  if (!extras.note.empty()) {
    device.plcol0(s.textColour);
    device.plmtex("b", kNoteDisplacement, 0.5, 0.5, plotText(extras.note).c_str());
  }
  closePlot(console, device, *plot);
}

namespace {

// Everything one call of the series plots works on.
struct SeriesPlotCall {
  const Session& session;
  SeriesPlotState& state;
  const RingWidthDataset& dataset;
  const SeriesPlotExtras& extras;
  int option;  // kSeriesByAgeOption or kSeriesByYearOption
};

void draw(const SeriesPlotCall& p, PlotDestination destination = PlotDestination::Screen) {
  drawSeries(p.session, p.state, p.dataset, p.extras,
             p.option, destination);
}

// The automatic axis set-up, then a drawing: at entry, [77], [88] and [99].
void drawWithAutomaticAxes(const SeriesPlotCall& p, PlotDestination destination = PlotDestination::Screen) {
  seriesAxes(p.state, p.dataset, p.extras, p.option);
  draw(p, destination);
}

// The choices of this series plot: every series plot's and its owner's.
std::vector<AppearanceChoice> choicesOf(const SeriesPlotCall& p) {
  std::vector<AppearanceChoice> choices = seriesAppearanceChoices();
  choices.insert(choices.end(), p.extras.choices.begin(), p.extras.choices.end());
  return choices;
}

bool offered(const SeriesPlotCall& p, int choice) {
  for (const AppearanceChoice& c : choicesOf(p)) {
    if (c.choice == choice) return true;
  }
  return false;
}

void appearance(const SeriesPlotCall& p, int choice) {
  if (choice == kAppearanceReset) {
    resetSeriesAppearance(p.state.settings);
    return;
  }
  plotappear(p.session.console, p.state.settings, choice, choicesOf(p));
}

const char* meanName(ChronologyMean mean) {
  return mean == ChronologyMean::Robust ? "robust mean (Tukey biweight)" : "arithmetic mean";
}

// [44]: asks for the mean, builds the chronology of the plotted values and
// its signal strength, writes the statistics to the report and draws.
void chronologyDialogue(const SeriesPlotCall& p) {
  Console& console = p.session.console;
  const Question question{.blanksBefore = 1,
                          .lines = {"________ CHRONOLOGY ________", "The mean of the series by calendar year:",
                                    "Arithmetic mean                      [1]",
                                    "Robust mean (Tukey biweight, C = 9)  [2]"},
                          .prompt = "Enter the mean [1-2] : "};
  const int answer = askUntilValid(console, question, &Console::freeIntOrStop, [](int value) -> std::optional<Notice> {
    if (value == 1 || value == 2) return std::nullopt;
    return Notice{.lines = {"You must enter 1 or 2"}, .then = Notice::Then::BlankLine, .indent = "   "};
  });
  const ChronologyMean mean = answer == 2 ? ChronologyMean::Robust : ChronologyMean::Arithmetic;
  p.state.chronologyMean = mean;
  whileDoing("building the chronology",
             [&] { p.state.chronology = buildChronology(p.dataset, mean, p.extras.unroundedIndices); });
  SignalStrength strength;
  whileDoing("computing rbar and EPS of the chronology", [&] {
    ProgressLine progress(console, "rbar and EPS");
    SignalOptions options;
    options.unrounded = p.extras.unroundedIndices;
    options.progress = [&](double done) { progress.update(done); };
    strength = signalStrength(p.dataset, options);
  });

  std::ostream& report = p.session.report;
  report << "\n Chronology of " << std::string(trimRight(p.session.inputFileName)) << ", " << meanName(mean)
         << " of the values by calendar year\n";
  for (const std::string& line : signalStrengthReportLines(strength)) report << " " << line << "\n";

  console.blank();
  console.menuLine(std::string("The chronology, the ") + (mean == ChronologyMean::Robust ? "robust" : "arithmetic") +
                   " mean, is drawn over the series,");
  console.menuLine("its sample depth below; rbar and EPS are in the report file.");
  console.menuLine(epsConsoleLine(strength));
  draw(p);
}

// Carries out one answer of the PLOT Options Menu (nullopt: unreadable);
// false when the answer leaves the menu.
bool menuAnswer(const SeriesPlotCall& p, std::optional<int> answer) {
  if (!answer) {
    refuseOption(p.session.console, "Unknown option re-enter a valid number");
    return true;
  }
  const int n = *answer;
  if (n < 0) return false;
  switch (n) {
    case 0:
      draw(p);
      break;
    case 1: case 2: case 3: case 4: case 6: case 8: case 9: case 10:
    case 11: case 12: case 13: case 14: case 15: case 16: case 17:
      appearance(p, n);
      break;
    case 5:
    case 7:
      if (offered(p, n)) {
        appearance(p, n);
      } else {
        refuseOption(p.session.console, "This Option [" + fmtI(n, 2) + "] not available for this plot");
      }
      break;
    case kChronologyOption:
      if (p.option == kSeriesByYearOption) {
        chronologyDialogue(p);
      } else {
        refuseOption(p.session.console, "This Option [" + fmtI(n, 2) + "] not available for this plot");
      }
      break;
    case 66:
      if (p.option == kSeriesByAgeOption) {
        saveseries(p.session.console, p.session.protectedFiles, p.dataset, SeriesAlignment::CambialAge);
      } else {
        const ChronologyFiles chronology{.mean = p.state.chronologyMean,
                                         .drawn = p.state.chronology ? &*p.state.chronology : nullptr,
                                         .dataBank = p.extras.indexValues,
                                         .unrounded = p.extras.unroundedIndices,
                                         .title = p.dataset.title, .inputFileName = p.session.inputFileName};
        saveseries(p.session.console, p.session.protectedFiles, p.dataset, SeriesAlignment::CalendarYear, {},
                   &chronology);
      }
      break;
    case 77:
    case 88:
      drawWithAutomaticAxes(p, n == 77 ? PlotDestination::BlackAndWhiteFile : PlotDestination::ColourFile);
      break;
    case 99:
      appearance(p, kAppearanceReset);
      drawWithAutomaticAxes(p);
      break;
    default:
      refuseOption(p.session.console, "Unknown option re-enter a valid number");
      break;
  }
  return true;
}

}  // namespace

void plotseries(const Session& session, SeriesPlotState& state, const RingWidthDataset& dataset,
                const SeriesPlotExtras& extras, int mainMenuOption) {
  Console& console = session.console;
  const SeriesPlotCall p{session, state, dataset, extras, seriesOption(mainMenuOption)};
  state.chronology.reset();
  state.chronologyMean = ChronologyMean::Arithmetic;
  appearance(p, kAppearanceReset);
  drawWithAutomaticAxes(p);
  for (;;) {
    printMenu(console, extras, p.option);
    if (!menuAnswer(p, console.fixedInt(2))) return;
  }
}

}  // namespace tamber
