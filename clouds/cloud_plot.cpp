#include "clouds/cloud_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ground/fortran_format.h"
#include "plotting/plot_sequence.h"

namespace tamber {

namespace {

// Classes up to which the legend has one column, with the bandwidth labels.
constexpr int kOneColumnLegendClasses = 15;
// Characters of a class's bandwidth label shown in the one-column legend.
constexpr std::size_t kLegendLabelLength = 30;
// Height step of the legend rows, a fraction of the panel's height; taken in
// single precision times the row number, then widened for PLplot.
constexpr float kLegendRowStep = 0.07f;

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

double legendHeight(int row) {
  return static_cast<double>(kLegendRowStep * static_cast<float>(row));  // single-precision product, widened
}

// The status of class k while normalised; classes beyond the marks are drawn.
NormStatus statusOf(const CloudView& view, int k) {
  if (!view.normalised || k > static_cast<int>(view.normStatus.size())) return NormStatus::Normalised;
  return view.normStatus[static_cast<std::size_t>(k - 1)];
}

void widen(std::span<const float> values, std::vector<double>& out) {
  out.assign(values.begin(), values.end());
}

// One column, classes from the last up, each with its age range and the
// first 30 characters of its bandwidth label.
void oneColumnLegend(PlotDevice& device, const PlotSettings& s, const AgeClassSet& classes, const CloudSet& set,
                     int count) {
  for (int k = count; k >= 1; --k) {
    const AgeClass& a = classes.at(k);
    const std::string& label = set.spline(k).label;
    std::string text = "age class:" + fmtI(a.startAge, 4) + "-" + fmtI(a.stopAge, 4) + "   Spline> " +
                       padRight(label, kLegendLabelLength);
    device.plcol0(s.lineColour[k]);
    device.plmtex("lv", -3.0, legendHeight(k), 0.0, plotText(text).c_str());
  }
}

// Four classes to a row, age ranges only.
void fourColumnLegend(PlotDevice& device, const PlotSettings& s, const AgeClassSet& classes, int count) {
  struct Column {
    const char* side;
    double displacement;
  };
  static constexpr Column kColumns[4] = {{"lv", 2.0}, {"lv", -14.0}, {"rv", -27.0}, {"rv", -11.0}};
  const int rows = (count + 3) / 4;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int k = 4 * r - 3 + c;
      if (k > count) break;
      const AgeClass& a = classes.at(k);
      std::string text = "age:" + fmtI(a.startAge, 4) + "-" + fmtI(a.stopAge, 4);
      device.plcol0(s.lineColour[k]);
      device.plmtex(kColumns[c].side, kColumns[c].displacement, legendHeight(r), 0.0, plotText(text).c_str());
    }
  }
}

// The splines in 3-D: class k's spline in the plane y = k of an age-class
// axis running from 0 to count + 1.
void threeDView(PlotDevice& device, const PlotSettings& s, const CloudSet& set, const CloudView& view, int count) {
  device.plvpor(0.1, 0.9, 0.1, 1.0);
  device.plwind(-0.9, 0.9, -0.7, 1.2);
  device.plw3d(0.8, 0.9, 1.9, s.xLow, s.xHigh, 0.0, count + 1, s.zLow, s.zHigh, view.altitude, view.azimuth);
  device.plcol0(s.frameColour);
  AxisTicks z = drawableTicks(s.zLow, s.zHigh, s.zMajorTick, s.zMinorTicks);
  device.plbox3("bnstu", "YEAR", 0.0, 0, "bntu", "AGE CLASS", 0.0, 0, "bcdmnstuv", "MM(z)", z.majorTick,
                z.minorTicks);
  device.plcol0(s.textColour);
  std::vector<double> x, y, zv;
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const CloudSpline& spline = set.spline(k);
    device.pllsty(s.lineStyle[k]);
    device.plcol0(s.lineColour[k]);
    if (spline.ns() < 1) continue;
    widen(spline.splineYear, x);
    widen(spline.splineValue, zv);
    y.assign(x.size(), static_cast<double>(k));
    device.plline3(spline.ns(), x.data(), y.data(), zv.data());
  }
}

}  // namespace

const char* cloudYLabel(AnalysisVariable variable) {
  return variable == AnalysisVariable::Raw ? "(RRW mm.)" : "(Spline mm.)";
}

void roundCloudLimits(PlotSettings& s) {
  s.xLow = s.xLow - aboveDecade(s.xLow);
  s.xHigh = s.xHigh + 10.0f - aboveDecade(s.xHigh);
  s.yHigh = static_cast<float>(nint(s.yHigh)) + 0.5f;
  s.yLow = static_cast<float>(nint(s.yLow));

  const TickRow& x = ticksFor(kXTicks, s.xHigh - s.xLow);
  s.xMajorTick = x.major;
  s.xMinorTicks = x.minor;
  const TickRow& y = ticksFor(kYTicks, s.yHigh - s.yLow);
  s.yMajorTick = y.major;
  s.yMinorTicks = y.minor;
}

void cloudRanges(PlotSettings& s, CloudLabels& labels, const BuildSummary& b, AnalysisVariable variable) {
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

void drawClouds(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles, std::string& deviceName,
                const PlotSettings& s,
                const AgeClassSet& classes, const CloudSet& set, const CloudLabels& labels,
                const std::string& title, const CloudView& view) {
  const PlotFrame frame{"abcintsn", "abcints", labels.x, labels.y, title};
  std::optional<PlotInProgress> plot = openPlot(console, device, protectedFiles, deviceName, s, frame);
  if (!plot) return;

  const int count = builtClassCount(classes, set);

  // Upper panel: dots and spline of every class.
  std::vector<double> x, y;
  for (int k = 1; k <= count; ++k) {
    const NormStatus status = statusOf(view, k);
    if (status == NormStatus::ClassLeftOut) continue;
    const DotCloud& cloud = set.cloud(k);
    const CloudSpline& spline = set.spline(k);
    if (status != NormStatus::CloudLeftOut) {
      device.plcol0(s.symbolColour[k]);
      if (cloud.dotCount() > 0) {
        widen(cloud.dotYear, x);
        widen(cloud.dotValue, y);
        device.plpoin(cloud.dotCount(), x.data(), y.data(), s.symbolStyle[k]);
      }
    }
    device.pllsty(s.lineStyle[k]);
    device.plcol0(s.lineColour[k]);
    if (spline.ns() > 0) {
      widen(spline.splineYear, x);
      widen(spline.splineValue, y);
      device.plline(spline.ns(), x.data(), y.data());
    }
  }

  // Lower panel: the 3-D view, a legend, or nothing (3-D asked with one class).
  device.pladv(0);
  if (view.view3d == 1) {
    if (count >= 2) threeDView(device, s, set, view, count);
  } else {
    device.plvpor(0.1, 0.9, 0.1, 0.9);
    device.plwind(1.0, 100.0, -1.5, 15.0);
    device.plfont(1);
    if (count <= kOneColumnLegendClasses) {
      oneColumnLegend(device, s, classes, set, count);
    } else {
      fourColumnLegend(device, s, classes, count);
    }
  }
  closePlot(console, device, deviceName, *plot);
}

}  // namespace tamber
