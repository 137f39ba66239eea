/*
 * Runs the crossdating check as a dialogue and draws its result as a plot of segments. A file with
 * too few series or years is turned away first; the segment length is then asked for, the check is
 * run once, and its findings go to the console, the report and two table files. After the first
 * drawing a menu loop changes, redraws or saves the plot, all from that one check. The plot
 * settings live in the dialogue and pass to every drawing. Their y range and the drawn rows both
 * come from rowOrder, so the two must keep agreeing.
 */
#include "plotting/crossdating_plot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "ground/fortran_format.h"
#include "ground/output_files.h"
#include "plotting/plotseries.h"

namespace tamber {

namespace {

constexpr const char* kPauseText = "             Hit RETURN to continue : ";

// The colours and line styles of the plot: the bar of the measured years in
// the text's contrast colour, segments that correlate in blue, flagged ones
// in red; in black and white the flagged ones dashed.
constexpr int kFitColour = 9, kFlagColour = 1;
constexpr int kFlagStyleMono = 3;
constexpr double kSegmentOffset = 0.2;  // rows above (even segments of the grid) or below the bar
// The legend's sample lines and the band's side margins (mm).
constexpr double kSample = 8.0;
constexpr double kBandSide = 2.0;

// Both end years count: 1900 to 1999 is 100 years. An empty file or a reversed range gives 0, and
// the widening comes before the subtraction so that far-apart years cannot overflow an int.
long long spanOf(const RingWidthDataset& raw) {
  if (raw.seriesCount <= 0 || raw.maxYear < raw.minYear) return 0;
  return static_cast<long long>(raw.maxYear) - raw.minYear + 1;
}

// The rows of the plot: the series with a measured ring, by first year.
std::vector<int> rowOrder(const CrossdatingCheck& check) {
  // The numbers kept here index check.series and raw.ids alike, so both must hold the series in
  // the same order.
  std::vector<int> rows;
  for (int i = 0; i < static_cast<int>(check.series.size()); ++i) {
    if (check.series[static_cast<std::size_t>(i)].measured) rows.push_back(i);
  }
  // Stable, so that series starting in the same year keep their order in the file.
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    return check.series[static_cast<std::size_t>(a)].firstYear < check.series[static_cast<std::size_t>(b)].firstYear;
  });
  return rows;
}

void line2(PlotDevice& device, double x0, double x1, double y) {
  const double x[2] = {x0, x1}, ys[2] = {y, y};
  device.plline(2, x, ys);
}

// The answer to the segment length: an empty line is the default; at a
// terminal an answer that is not a whole number is asked again, elsewhere it
// ends the run as every unreadable number does.
int readSegmentLength(Console& console) {
  for (;;) {
    const std::string answer = console.readLine();
    const std::size_t first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) return kDefaultSegmentLength;
    // Only the first item counts: it ends at a blank, tab or comma, so "50, 25" is read as 50.
    const std::size_t end = answer.find_first_of(" \t,", first);
    const std::optional<int> value =
        parseFreeInt(std::string_view(answer).substr(first, end == std::string::npos ? std::string::npos : end - first));
    if (value) return *value;
    console.refuseOrStop("the segment length", "a whole number", answer);
  }
}

// `longest` must not be below kMinSegmentLength, or no answer could be accepted; the dialogue
// calls crossdatingRefusal before it gets here.
int askSegmentLength(Console& console, int longest) {
  console.blank();
  console.menuLine("________ CROSSDATING CHECK ________");
  console.menuLine("Every series against the mean of all the others, segment by segment.");
  const Question question{.blanksBefore = 0,
                          .lines = {},
                          .prompt = "Segment length in years [" + std::to_string(kDefaultSegmentLength) + "] : "};
  return askUntilValid(console, question, readSegmentLength, [longest](int value) -> std::optional<Notice> {
    if (value >= kMinSegmentLength && value <= longest && value % 2 == 0) return std::nullopt;
    return Notice{.lines = {"The segment length is an even number of years from " + std::to_string(kMinSegmentLength) +
                            " to " + std::to_string(longest) + "."},
                  .then = Notice::Then::BlankLine,
                  .indent = "   "};
  });
}

// Writes one table and says so.
void saveTable(const Session& session, const char* name, const char* what,
               const std::function<void(std::ostream&)>& write) {
  // A failed write is only reported on the console: nothing is returned, so the dialogue goes on
  // to the next table and the plot.
  const OutputOutcome outcome = writeWholeFile(session.protectedFiles, name, write);
  session.console.menuLine(outcome.written() ? std::string(what) + " saved to file " + name + "."
                                             : outputProblemText(name, outcome, "nothing is saved."));
}

// The option numbers are plain text here. A new one also needs a place in segmentPlotChoices or a
// branch in crossdatingDialogue, or it is answered as unknown.
void printMenu(Console& console) {
  console.blank(2);
  console.menuLine("************ SEGMENT PLOT Options **********");
  console.menuLine(" REPLOT             [0]   Major Ticks X  [8] ");
  console.menuLine(" Background color   [1]   Minor Ticks X  [9]");
  console.menuLine(" Frame color        [2]   Max. X         [14]");
  console.menuLine(" Text color         [4]   Min. X         [15]");
  console.menuLine(" SAVE plot(b/w)    [77]   RESET options  [99]");
  console.menuLine(" SAVE plot(color)  [88]");
  console.menuLine("           RETURN to MAIN MENU [-1]");
  console.menuLine("_____________________________________________");
  console.blank();
  console.menuPrompt(" Enter option number > ");
}

// The appearance choices of the plot: the page's colours and the x axis.
std::vector<AppearanceChoice> segmentPlotChoices() {
  std::vector<AppearanceChoice> choices;
  for (const AppearanceChoice& c : commonAppearanceChoices()) {
    // A number missing from the common choices is left out without a word, since this only filters
    // that list.
    if (c.choice == 1 || c.choice == 2 || c.choice == 4 || c.choice == 8 || c.choice == 9 || c.choice == 14 ||
        c.choice == 15) {
      choices.push_back(c);
    }
  }
  return choices;
}

}  // namespace

// Empty when the check can go ahead, otherwise the sentence to show. Two series are the least
// because each is compared with the mean of the others.
std::optional<std::string> crossdatingRefusal(const RingWidthDataset& raw) {
  if (raw.seriesCount < 2) {
    return "The crossdating check needs at least two series; the file holds " + std::to_string(raw.seriesCount) + ".";
  }
  const long long span = spanOf(raw);
  if (span < 2 * kMinSegmentLength) {
    return "The file spans " + std::to_string(span) + " years: the crossdating check needs at least " +
           std::to_string(2 * kMinSegmentLength) + ", twice the shortest segment.";
  }
  return std::nullopt;
}

// Half the span, rounded down to an even number and capped: 1900 to 1998 spans 99 years, half is
// 49, and 48 is returned if the cap allows it.
int longestSegment(const RingWidthDataset& raw) {
  const long long half = spanOf(raw) / 2;
  return static_cast<int>(std::min<long long>(kMaxSegmentLength, half - half % 2));
}

// Built from nothing each time, so it serves both the first drawing and the reset.
PlotSettings segmentPlotSettings(const RingWidthDataset& raw, const CrossdatingCheck& check) {
  PlotSettings s;
  resetPage(s);
  calendarYearAxis(s, raw.minYear, raw.maxYear);
  s.yLow = 0.0f;
  // Rows sit at 1 up to their count, with one unit free at either end: three series give a range
  // of 0 to 4.
  s.yHigh = static_cast<float>(rowOrder(check).size() + 1);
  return s;
}

void drawSegmentPlot(const Session& session, const PlotSettings& s, const CrossdatingCheck& check,
                     const RingWidthDataset& raw, PlotDestination destination) {
  PlotDevice& device = session.device;
  const std::string title = std::string(trimRight(session.inputFileName)) + ": segments of " +
                            std::to_string(check.segmentLength) + " years lagged " + std::to_string(check.lag());
  const std::vector<int> rows = rowOrder(check);
  const int rowCount = static_cast<int>(rows.size());
  // The ids at the left, as wide as the widest needs.
  const FigurePage sizes = filePage(session.figureWidth);
  double widestId = 0.0;
  // Measured on the same trimmed, made-visible text that is drawn later, so that the margin fits
  // what appears there.
  for (int r : rows) widestId = std::max(widestId, textWidth(sizes, visibleBytes(trimRight(raw.ids[static_cast<std::size_t>(r)]))));
  // The legend: a sample of each kind of line and its meaning.
  const std::vector<std::string> keyTexts = {"measured years", "segment, p < 0.05", "flagged, p >= 0.05"};
  const std::vector<KeyPlace> key = keyPlaces(sizes, sizes.width - 2.0 * kBandSide, kSample, keyTexts);
  PlotFrame frame{"BCINTSN", "BC", "X-Dated Calendar Years", "", title};
  frame.figureWidth = session.figureWidth;
  // A legend line is drawn 0.8 rows below the top of its row, so 1.8 asks for one more row height
  // beneath the last.
  frame.lowerBand = (key.back().row + 1.8) * sizes.rowHeight;
  // The margin is counted in widths of "0", rounded up: an id 7.5 mm wide with digits of 2 mm
  // needs 4.
  frame.yLabelCharacters = static_cast<int>(std::ceil(widestId / textWidth(sizes, "0")));
  std::optional<PlotInProgress> plot = openPlot(session.console, device, session.protectedFiles, destination, s, frame);
  // With no plot opened there is nothing to draw or to close.
  if (!plot) return;
  const FigurePage& page = plot->page;
  const bool mono = destination == PlotDestination::BlackAndWhiteFile;

  // Each series' segments, from the check's list (by series, then start).
  std::vector<std::size_t> firstSegment(check.series.size() + 1, check.segments.size());
  // Walking backwards leaves each series with the lowest index of its segments, as the last value
  // written wins.
  for (std::size_t k = check.segments.size(); k-- > 0;) firstSegment[static_cast<std::size_t>(check.segments[k].series)] = k;
  // A series without segments takes the start of the next one, so its loop below ends at once.
  // With segments 0 to 2 in series 0, none in series 1 and 3 to 4 in series 2, the starts become
  // 0, 3, 3 and the end mark 5.
  for (std::size_t i = check.series.size(); i-- > 0;) firstSegment[i] = std::min(firstSegment[i], firstSegment[i + 1]);

  // The ids, right-aligned at the left edge, at the size of all text: when
  // the rows are closer than a line of text, every second (third, ...) row
  // is named.
  device.plcol0(s.textColour);
  const double yRange = static_cast<double>(s.yHigh) - s.yLow;
  const double rowSpacing = yRange > 0.0 ? plot->upperBox.height() / yRange : 0.0;
  // Text 4 mm high on rows 1.5 mm apart gives 2.67, rounded up: every third row is named.
  const int every = rowSpacing > 0.0 ? std::max(1, static_cast<int>(std::ceil(page.rowHeight / rowSpacing))) : 1;
  for (int r = 0; r < rowCount; r += every) {
    // Counted down from the top, so the series that starts earliest is the highest row.
    const double y = rowCount - r;
    // plmtex writes outside the viewport and is not clipped to it, so ids beyond the y range are
    // skipped here; the first test also keeps the division below from a zero range.
    if (!(yRange > 0.0) || y < s.yLow || y > s.yHigh) continue;
    const std::string id = visibleBytes(trimRight(raw.ids[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)])]));
    device.plmtex("lv", 0.5, (y - s.yLow) / yRange, 1.0, plotText(id).c_str());
  }

  // The bars, thin, then the segments over them.
  device.pllsty(1);
  device.plcol0(s.frameColour);
  device.plwidth(page.dataWidth);
  for (int r = 0; r < rowCount; ++r) {
    const CrossdatingSeries& series = check.series[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)])];
    line2(device, series.firstYear, series.lastYear, rowCount - r);
  }
  // The segments that correlate, then the flagged ones over them, no wider
  // than a third of the rows' spacing (at least as wide as the bars).
  const double segmentWidth =
      std::clamp(rowSpacing / kMillimetresPerPoint / 3.0, page.dataWidth, page.curveWidth);
  // The clamp needs dataWidth to be no larger than curveWidth. The legend samples use the same
  // width.
  device.plwidth(segmentWidth);
  for (const bool flagged : {false, true}) {
    device.plcol0(flagged ? kFlagColour : kFitColour);
    // In a black-and-white file colour cannot set the flagged segments apart, so the line style
    // does.
    device.pllsty(flagged && mono ? kFlagStyleMono : 1);
    for (int r = 0; r < rowCount; ++r) {
      const std::size_t i = static_cast<std::size_t>(rows[static_cast<std::size_t>(r)]);
      // Relies on the segments of one series standing together in the list: the loop stops at the
      // first one of another series.
      for (std::size_t k = firstSegment[i];
           k < check.segments.size() && check.segments[k].series == static_cast<int>(i); ++k) {
        const CrossdatingSegment& seg = check.segments[k];
        if (seg.flagged != flagged) continue;
        // The place in the common grid decides the side, so equal years lie on the same side in
        // every row and neighbouring segments do not cover each other. With starts 1900, 1925 and
        // 1950, a segment from 1925 has place 1 and is drawn 0.2 below its bar. The starts must be
        // sorted for this search.
        const std::size_t gridPlace = static_cast<std::size_t>(
            std::lower_bound(check.starts.begin(), check.starts.end(), seg.firstYear) - check.starts.begin());
        const double y = rowCount - r + (gridPlace % 2 == 0 ? kSegmentOffset : -kSegmentOffset);
        line2(device, seg.firstYear, seg.lastYear, y);
      }
    }
  }
  device.plwidth(page.frameWidth);
  device.pllsty(1);

  // The legend band, in mm.
  const PageArea band{kBandSide, page.width - kBandSide, 0.0, plot->lower.top};
  const Viewport v = viewportOf(plot->subpage, band);
  // From here on coordinates are millimetres within the band; anything placed by year and row has
  // to be drawn before this.
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  device.plwind(0.0, band.width(), 0.0, band.height());
  struct Look {
    int colour;
    int style;
    double width;
  };
  // Paired by index with keyTexts: a text added there needs its entry here, in the same order.
  const Look looks[] = {{s.frameColour, 1, page.dataWidth},
                        {kFitColour, 1, segmentWidth},
                        {kFlagColour, mono ? kFlagStyleMono : 1, segmentWidth}};
  for (std::size_t i = 0; i < keyTexts.size(); ++i) {
    const double y = band.height() - (key[i].row + 0.8) * page.rowHeight;
    device.plcol0(looks[i].colour);
    device.pllsty(looks[i].style);
    device.plwidth(looks[i].width);
    line2(device, key[i].x, key[i].x + kSample, y);
    // Set back before the text, which would otherwise take on the sample's width, style and
    // colour.
    device.plwidth(page.frameWidth);
    device.pllsty(1);
    device.plcol0(s.textColour);
    device.plptex(key[i].x + keyTextOffset(page, kSample), y, 1.0, 0.0, 0.0, keyTexts[i].c_str());
  }
  closePlot(session.console, device, *plot);
}

void crossdatingDialogue(const Session& session, const RingWidthDataset& raw) {
  Console& console = session.console;
  if (std::optional<std::string> refusal = crossdatingRefusal(raw)) {
    console.blank();
    console.menuLine(*refusal);
    return;
  }
  const int length = askSegmentLength(console, longestSegment(raw));
  const CrossdatingCheck check = checkCrossdating(raw, length);

  console.blank();
  for (const std::string& text : crossdatingConsoleLines(check, raw, kFlaggedLinesShown)) console.menuLine(text);
  std::ostream& report = session.report;
  report << "\n";
  for (const std::string& text : crossdatingReportLines(check, raw, session.inputFileName)) {
    report << (text.empty() ? "" : " ") << text << "\n";
  }
  console.blank();
  // Both tables are written before the first drawing, so they are already on disk if PLplot ends
  // the process from inside a plot.
  saveTable(session, kSegmentTableFile, "Segment table",
            [&](std::ostream& out) { writeSegmentTable(check, raw, out); });
  saveTable(session, kSeriesTableFile, "Series table", [&](std::ostream& out) { writeSeriesTable(check, raw, out); });
  console.menuLine("The series table and every flagged segment are in the report file.");

  PlotSettings settings = segmentPlotSettings(raw, check);
  const std::vector<AppearanceChoice> choices = segmentPlotChoices();
  drawSegmentPlot(session, settings, check, raw);
  for (;;) {
    printMenu(console);
    const std::optional<int> answer = console.fixedInt(2);
    if (answer && *answer < 0) return;
    // An answer without a value becomes -1000, which no branch accepts, so it reaches the
    // unknown-option notice instead of counting as 0 and replotting.
    const int n = answer.value_or(-1000);
    if (n == 0) {
      drawSegmentPlot(session, settings, check, raw);
    } else if (n == 77 || n == 88) {
      drawSegmentPlot(session, settings, check, raw,
                      n == 77 ? PlotDestination::BlackAndWhiteFile : PlotDestination::ColourFile);
    } else if (n == kAppearanceReset) {
      settings = segmentPlotSettings(raw, check);
      drawSegmentPlot(session, settings, check, raw);
    } else if (std::any_of(choices.begin(), choices.end(), [n](const AppearanceChoice& c) { return c.choice == n; })) {
      // Changes the settings only; the new look appears at the next replot or save.
      plotappear(console, settings, n, choices);
    } else {
      showNotice(console, Notice{.lines = {"Unknown option re-enter a valid number"},
                                 .then = Notice::Then::ReturnPause,
                                 .waitText = kPauseText});
    }
  }
}

}  // namespace tamber
