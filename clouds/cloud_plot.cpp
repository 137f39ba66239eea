#include "clouds/cloud_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ground/fortran_format.h"
#include "plotting/plot_sequence.h"

namespace tamber {

namespace {

// A class's symbol and line style as drawn.
struct ClassStyle {
  int symbol;
  int line;
};

// A black-and-white figure ([77]) tells its classes apart by symbol and line
// style alone: a cycle of ten clearly different pairs (a filled dot and a
// continuous line, a circle and short dashes, a triangle and long dashes, a
// square, a cross, a plus, an asterisk, a dotted and a crossed circle, a
// star) for every class that has the default symbol and line style; a class
// given its own keeps them.
constexpr ClassStyle kMonoStyles[] = {{17, 1}, {4, 2}, {7, 3}, {6, 4}, {5, 5},
                                      {2, 6},  {3, 7}, {9, 8}, {8, 2}, {12, 3}};
constexpr int kMonoStyleCount = static_cast<int>(std::size(kMonoStyles));

ClassStyle classStyle(const PlotSettings& s, int k, bool mono) {
  const bool defaults = s.symbolStyle[k] == kDefaultSymbolStyle && s.lineStyle[k] == kDefaultLineStyle;
  if (mono && defaults) return kMonoStyles[static_cast<std::size_t>((k - 1) % kMonoStyleCount)];
  return {s.symbolStyle[k], s.lineStyle[k]};
}

// Classes up to which the legend has one column, with the bandwidth labels.
constexpr int kOneColumnLegendClasses = 15;
// Characters of a class's bandwidth label shown in the one-column legend.
constexpr std::size_t kLegendLabelLength = 30;
// Height of one legend row, a fraction of the page (about two character
// heights), and the room the legend band keeps above its last row.
constexpr double kLegendRowHeight = 0.033;
// The dots' size against PLplot's default: thousands of dots at full size
// hide the splines drawn through them.
constexpr double kDotScale = 0.7;
// Splines are drawn twice as wide as the frame, over the dots.
constexpr double kSplineWidth = 2.0;

struct TickRow {
  float upTo;    // span up to and including this
  float major;   // major tick interval
  int minor;     // minor intervals per major one
};

// Ticks chosen by the span of an axis; the last row holds for any larger span.
constexpr TickRow kXTicks[] = {{100.0f, 10.0f, 10}, {300.0f, 20.0f, 10}, {500.0f, 50.0f, 5},
                               {1000.0f, 100.0f, 10}, {0.0f, 250.0f, 5}};
constexpr TickRow kYTicks[] = {{1.0f, 0.5f, 5}, {4.0f, 1.0f, 10}, {10.0f, 2.0f, 10}, {0.0f, 2.0f, 5}};

template <std::size_t N>
const TickRow& ticksFor(const TickRow (&rows)[N], float span) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (span <= rows[i].upTo) return rows[i];
  }
  return rows[N - 1];
}

// Distance of x above the multiple of 10 at or below it (0 to 9.x): the
// remainder of x / 10 for years of the common era, the floor's for years
// before it, so that the window still holds the first year.
float aboveDecade(float x) {
  float r = std::fmod(x, 10.0f);  // exact, with the sign of x
  if (r < 0.0f) r += 10.0f;
  return r;
}

// The number of legend rows: one per class in one column, four classes to
// a row beyond kOneColumnLegendClasses.
int legendRows(int count) { return count <= kOneColumnLegendClasses ? count : (count + 3) / 4; }

// The height of the legend band for `count` classes, a fraction of the page.
double legendBand(int count) { return kLowerBandBottom + legendRows(count) * kLegendRowHeight; }

// The status of class k while normalised; classes beyond the marks are drawn.
NormStatus statusOf(const CloudView& view, int k) {
  if (!view.normalised || k > static_cast<int>(view.normStatus.size())) return NormStatus::Normalised;
  return view.normStatus[static_cast<std::size_t>(k - 1)];
}

void widen(std::span<const float> values, std::vector<double>& out) {
  out.assign(values.begin(), values.end());
}

// One entry of the legend: a sample of the class's line with its symbol in
// the middle, from x to x + 8, then its text from x + 10, in the class's
// colours, so that a black-and-white figure tells the classes apart too.
// The band's window is 0..100 wide and one unit per row high.
void legendEntry(PlotDevice& device, const PlotSettings& s, int k, const ClassStyle& style, double x, double y,
                 const std::string& text) {
  const double lineX[2] = {x, x + 8.0};
  const double lineY[2] = {y, y};
  const double middleX = x + 4.0;
  device.plcol0(s.lineColour[k]);
  device.pllsty(style.line);
  device.plwidth(kSplineWidth);
  device.plline(2, lineX, lineY);
  device.plwidth(1.0);
  device.pllsty(1);
  device.plcol0(s.symbolColour[k]);
  device.plpoin(1, &middleX, &y, style.symbol);
  device.plcol0(s.lineColour[k]);
  device.plptex(x + 10.0, y, 1.0, 0.0, 0.0, plotText(text).c_str());
}

// The legend in the band under the clouds, class 1 in the top row: one
// column with each class's age range and the first 30 characters of its
// bandwidth label, or, beyond kOneColumnLegendClasses, four classes to a row
// with their age ranges only.
void drawLegend(PlotDevice& device, const PlotSettings& s, const AgeClassSet& classes, const CloudSet& set,
                int count, bool mono) {
  const int rows = legendRows(count);
  device.plvpor(0.1, 0.9, kLowerBandBottom, legendBand(count));
  device.plwind(0.0, 100.0, 0.0, rows);
  device.plfont(1);
  device.plssym(0.0, kDotScale);
  const bool oneColumn = count <= kOneColumnLegendClasses;
  static constexpr double kColumnX[4] = {1.0, 26.0, 51.0, 76.0};
  for (int k = 1; k <= count; ++k) {
    const AgeClass& a = classes.at(k);
    const int row = oneColumn ? k : (k + 3) / 4;
    const double x = oneColumn ? kColumnX[0] : kColumnX[(k - 1) % 4];
    const double y = rows - row + 0.5;
    std::string text;
    if (oneColumn) {
      text = "age class:" + fmtI(a.startAge, 4) + "-" + fmtI(a.stopAge, 4) + "   Spline> " +
             padRight(set.spline(k).label, kLegendLabelLength);
    } else {
      text = "age:" + fmtI(a.startAge, 4) + "-" + fmtI(a.stopAge, 4);
    }
    legendEntry(device, s, k, classStyle(s, k, mono), x, y, text);
  }
}

// The z tick interval PLplot is given when the user has not set one: seen
// from high up (the altitude of the view), the z axis is short on the page,
// and PLplot's own choice piles its labels on one another. The interval is
// the smallest of 1, 2, 2.5 and 5 times a power of ten that keeps the
// labels two character heights apart.
double automaticZTick(double range, double altitude) {
  // The 3-D box fills the lower half of the page (viewport 0.1 to 1.0 of
  // it, window 1.9 high, box height 1.9); its z axis is shortened by the
  // cosine of the altitude. A character is 0.0165 of the page high there.
  constexpr double kPi = 3.14159265358979323846;
  const double axis = 0.5 * 0.9 * std::cos(altitude * kPi / 180.0);
  constexpr double kLabelSpacing = 2.0 * 0.0165;
  if (!(range > 0.0) || !std::isfinite(range)) return 0.0;
  if (!(axis > kLabelSpacing)) return range;
  const double wanted = range * kLabelSpacing / axis;
  double power = std::pow(10.0, std::floor(std::log10(wanted)));
  for (;; power *= 10.0) {
    for (double step : {1.0, 2.0, 2.5, 5.0}) {
      if (step * power >= wanted) return step * power;
    }
  }
}

// The splines in 3-D: class k's spline in the plane y = k of an age-class
// axis running from 0 to count + 2. The axis ends two classes after the last
// one: at the corner where it meets the year axis, the label of the first
// year (1600) and that of the last class (10) would otherwise run into each
// other.
void threeDView(PlotDevice& device, const PlotSettings& s, const CloudSet& set, const CloudView& view, int count,
                bool mono) {
  // The box sits higher in its window than PLplot's usual -0.7 to 1.2, so
  // that the labels at its front corner stay on the page.
  device.plvpor(0.1, 0.9, 0.1, 1.0);
  device.plwind(-0.9, 0.9, -0.85, 1.05);
  device.plw3d(0.8, 0.9, 1.9, s.xLow, s.xHigh, 0.0, count + 2, s.zLow, s.zHigh, view.altitude, view.azimuth);
  device.plcol0(s.frameColour);
  AxisTicks z = drawableTicks(s.zLow, s.zHigh, s.zMajorTick, s.zMinorTicks);
  if (s.zMajorTick == 0.0f) z = {automaticZTick(s.zHigh - s.zLow, view.altitude), 0};
  device.plbox3("bnstu", "YEAR", 0.0, 0, "bntu", "AGE CLASS", 0.0, 0, "bcdmnstuv", "MM(z)", z.majorTick,
                z.minorTicks);
  device.plcol0(s.textColour);
  std::vector<double> x, y, zv;
  device.plwidth(kSplineWidth);
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const CloudSpline& spline = set.spline(k);
    device.pllsty(classStyle(s, k, mono).line);
    device.plcol0(s.lineColour[k]);
    if (spline.ns() < 1) continue;
    widen(spline.splineYear, x);
    widen(spline.splineValue, zv);
    y.assign(x.size(), static_cast<double>(k));
    device.plline3(spline.ns(), x.data(), y.data(), zv.data());
  }
  device.plwidth(1.0);
  device.pllsty(1);
}

}  // namespace

const char* cloudYLabel(AnalysisVariable variable) {
  return variable == AnalysisVariable::Raw ? "(RRW mm.)" : "(Spline mm.)";
}

void roundCloudLimits(AxisWindow& s) {
  s.xLow = s.xLow - aboveDecade(s.xLow);
  s.xHigh = s.xHigh + 10.0f - aboveDecade(s.xHigh);
  s.yHigh = static_cast<float>(nint(s.yHigh)) + 0.5f;
  // The whole number at or below the lowest value: rounding to the nearest
  // would put every dot between, say, 0.5 and 1 under the window.
  s.yLow = std::floor(s.yLow);

  const TickRow& x = ticksFor(kXTicks, s.xHigh - s.xLow);
  s.xMajorTick = x.major;
  s.xMinorTicks = x.minor;
  const TickRow& y = ticksFor(kYTicks, s.yHigh - s.yLow);
  s.yMajorTick = y.major;
  s.yMinorTicks = y.minor;
}

void cloudRanges(AxisWindow& s, CloudLabels& labels, const BuildSummary& b, AnalysisVariable variable) {
  s.xLow = b.xLow;
  s.xHigh = b.xHigh;
  s.yLow = b.yLow;
  s.yHigh = b.yHigh;
  s.zLow = b.zLow;
  s.zHigh = b.zHigh;
  roundCloudLimits(s);
  s.zMajorTick = 0.0f;
  s.zMinorTicks = 0;

  labels.x = kCloudXLabel;
  labels.y = cloudYLabel(variable);

  // The y range holds the splines too; the ticks stay as chosen.
  if (s.zLow < s.yLow) s.yLow = s.zLow;
  if (s.zHigh > s.yHigh) s.yHigh = s.zHigh;
}

void drawClouds(const Session& session, PlotDestination destination, const PlotSettings& s,
                const AgeClassSet& classes, const CloudSet& set, const CloudLabels& labels, const CloudView& view) {
  Console& console = session.console;
  PlotDevice& device = session.device;
  const ProtectedFiles& protectedFiles = session.protectedFiles;
  const std::string& title = session.inputFileName;
  const int count = builtClassCount(classes, set);
  // The 3-D view takes the lower half of the page (none is drawn for one
  // class); the legend only the rows it needs.
  const bool threeD = view.view3d == 1;
  PlotFrame frame{"abcintsn", "abcints", labels.x, labels.y, title};
  if (!threeD) frame.lowerBand = legendBand(count);
  const bool mono = destination == PlotDestination::BlackAndWhiteFile;
  std::optional<PlotInProgress> plot = openPlot(console, device, protectedFiles, destination, s, frame);
  if (!plot) return;

  // Upper panel: the dots of every class, then every spline over them, so
  // that no cloud hides another class's spline.
  std::vector<double> x, y;
  device.plssym(0.0, kDotScale);
  std::vector<DotLayer> dots;
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) != NormStatus::Normalised) continue;
    const DotCloud& cloud = set.cloud(k);
    dots.push_back({s.symbolColour[k], classStyle(s, k, mono).symbol, cloud.dotYear, cloud.dotValue});
  }
  plotDotLayers(device, dots);
  device.plwidth(kSplineWidth);
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const CloudSpline& spline = set.spline(k);
    device.pllsty(classStyle(s, k, mono).line);
    device.plcol0(s.lineColour[k]);
    if (spline.ns() > 0) {
      widen(spline.splineYear, x);
      widen(spline.splineValue, y);
      device.plline(spline.ns(), x.data(), y.data());
    }
  }
  device.plwidth(1.0);
  device.pllsty(1);

  // Lower part: the 3-D view (nothing with one class), or the legend.
  if (threeD) {
    device.pladv(0);
    if (count >= 2) threeDView(device, s, set, view, count, mono);
  } else if (count > 0) {
    drawLegend(device, s, classes, set, count, mono);
  }
  closePlot(console, device, *plot);
}

}  // namespace tamber
