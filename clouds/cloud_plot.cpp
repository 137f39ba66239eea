#include "clouds/cloud_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ground/fortran_format.h"
#include "plotting/plot_sequence.h"

namespace tamber {

namespace {

// A class's symbol and line as drawn: PLplot's line style `line`, or dash
// pattern `pattern` of kDashPatterns when it is not -1.
struct ClassStyle {
  int symbol;
  int line;
  int pattern = -1;
};

// The symbols of a black-and-white figure, one per class in turn: a filled
// dot, a circle, a triangle, a square, a cross, a plus, an asterisk, a
// dotted and a crossed circle, a diamond.
constexpr int kClassSymbols[] = {17, 4, 7, 6, 5, 2, 3, 9, 8, 12};
constexpr int kClassSymbolCount = static_cast<int>(std::size(kClassSymbols));

// Ten dash patterns of clearly different rhythm (marks and spaces in
// micrometres of the figure), the first continuous.
struct Dashes {
  int count;
  int mark[3];
  int space[3];
};
constexpr Dashes kDashPatterns[] = {
    {0, {}, {}},                                      // continuous
    {1, {3000}, {1500}},                              // dashes
    {1, {600}, {900}},                                // dots
    {1, {7000}, {1800}},                              // long dashes
    {2, {3000, 600}, {1000, 1000}},                   // dash, dot
    {3, {3000, 600, 600}, {1000, 1000, 1000}},        // dash, two dots
    {2, {7000, 2000}, {1300, 1300}},                  // long, short
    {3, {600, 600, 4000}, {800, 800, 1200}},          // two dots, dash
    {3, {7000, 600, 600}, {1000, 1000, 1000}},        // long dash, two dots
    {3, {1500, 1500, 5000}, {900, 900, 1200}},        // two short, one long
};
static_assert(std::size(kDashPatterns) == std::size(kClassSymbols));

// Colours the classes take before their symbols and lines change too (the
// palette of resetCloudAppearance).
constexpr int kColoursBeforeStyles = 8;

// How class k is drawn. A class with the default symbol and line style gets
// its own: in black and white ([77]) a symbol and dash pattern of its own
// from a cycle of ten; in colour the classes 1 to 8 the default star and a
// continuous line, each further eight classes (which repeat the eight
// colours) the next symbol and pattern of that cycle. A class given its
// own symbol or line style keeps them.
ClassStyle classStyle(const PlotSettings& s, int k, bool mono) {
  const bool defaults = s.symbolStyle[k] == kDefaultSymbolStyle && s.lineStyle[k] == kDefaultLineStyle;
  if (!defaults) return {s.symbolStyle[k], s.lineStyle[k]};
  const int cycle = mono ? (k - 1) % kClassSymbolCount : ((k - 1) / kColoursBeforeStyles) % kClassSymbolCount;
  if (!mono && cycle == 0) return {kDefaultSymbolStyle, kDefaultLineStyle};
  return {kClassSymbols[cycle], kDefaultLineStyle, cycle};
}

void setLineStyle(PlotDevice& device, const ClassStyle& style) {
  if (style.pattern < 0) {
    device.pllsty(style.line);
    return;
  }
  const Dashes& d = kDashPatterns[static_cast<std::size_t>(style.pattern)];
  device.plstyl(d.count, d.mark, d.space);
}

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

// The status of class k while normalised; classes beyond the marks are drawn.
NormStatus statusOf(const CloudView& view, int k) {
  if (!view.normalised || k > static_cast<int>(view.normStatus.size())) return NormStatus::Normalised;
  return view.normStatus[static_cast<std::size_t>(k - 1)];
}

void widen(std::span<const float> values, std::vector<double>& out) {
  out.assign(values.begin(), values.end());
}

// ---------------------------------------------------------------- legend

// The legend under the clouds: one row describing the splines, then the
// classes in columns (down each column, then the next), each a sample of its
// line with its symbol at its drawn size and its age range. When all
// classes share one spline description it is said once in the first row;
// otherwise each class names its bandwidth after its range.
struct LegendLayout {
  std::string description;
  std::vector<std::string> entries;  // class k at k - 1
  int columns = 1;
  int rows = 0;
  double columnWidth = 0.0;  // mm
  double height = 0.0;       // of the band, mm
};

// Margins of the legend band on the page, and its sample line (mm).
constexpr double kLegendSide = 1.0;
constexpr double kSampleLength = 4.5;

// Between a sample and its text, and between columns (character heights).
constexpr double kSampleGap = 0.5;
constexpr double kColumnGap = 0.8;

std::string trimmedLabel(const std::string& label) {
  std::string text(trimRight(label));
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first);
}

LegendLayout legendLayout(const FigurePage& page, const AgeClassSet& classes, const CloudSet& set, int count) {
  LegendLayout layout;
  if (count < 1) return layout;
  bool shared = true;
  for (int k = 2; k <= count; ++k) shared = shared && set.spline(k).label == set.spline(1).label;
  layout.description = shared ? "Cambial age classes; splines: " + trimmedLabel(set.spline(1).label)
                              : "Cambial age classes (spline bandwidth in years)";
  double widest = 0.0;
  for (int k = 1; k <= count; ++k) {
    const AgeClass& a = classes.at(k);
    std::string text = std::to_string(a.startAge) + "-" + std::to_string(a.stopAge);
    if (!shared) text += " (" + std::to_string(nint(set.spline(k).bandwidth)) + ")";
    widest = std::max(widest, textWidth(page, text));
    layout.entries.push_back(std::move(text));
  }
  const double available = page.width - 2.0 * kLegendSide;
  layout.columnWidth = kSampleLength + kSampleGap * page.charHeight + widest + kColumnGap * page.charHeight;
  layout.columns = std::clamp(static_cast<int>(available / layout.columnWidth), 1, count);
  layout.rows = (count + layout.columns - 1) / layout.columns;
  // Rows as full as the columns allow, then as few columns as those rows need.
  layout.columns = (count + layout.rows - 1) / layout.rows;
  layout.columnWidth = std::max(layout.columnWidth, available / std::max(layout.columns, 4));
  layout.height = (layout.rows + 1.3) * page.rowHeight;
  return layout;
}

// A sample of a class's line with its symbol in the middle (in
// `symbolColour`; none when it is kNoSymbol), at (x, y) mm of the band's
// window, then its text.
constexpr int kNoSymbol = -1;
void legendEntry(PlotDevice& device, const FigurePage& page, const PlotSettings& s, int k, const ClassStyle& style,
                 int symbolColour, double x, double y, const std::string& text) {
  const double lineX[2] = {x, x + kSampleLength};
  const double lineY[2] = {y, y};
  const double middleX = x + 0.5 * kSampleLength;
  device.plcol0(s.lineColour[k]);
  setLineStyle(device, style);
  device.plwidth(page.curveWidth);
  device.plline(2, lineX, lineY);
  device.pllsty(1);
  device.plwidth(page.frameWidth);
  if (symbolColour != kNoSymbol) {
    device.plcol0(symbolColour);
    device.plssym(symbolHeightFor(style.symbol, page.symbolSize), 1.0);
    device.plpoin(1, &middleX, &y, style.symbol);
  }
  device.plcol0(s.textColour);
  device.plptex(x + kSampleLength + kSampleGap * page.charHeight, y, 1.0, 0.0, 0.0, plotText(text).c_str());
}

void drawLegend(PlotDevice& device, const PlotInProgress& plot, const PlotSettings& s, const LegendLayout& layout,
                int count, bool mono) {
  const FigurePage& page = plot.page;
  const PageArea band{kLegendSide, page.width - kLegendSide, 0.0, layout.height};
  const Viewport v = viewportOf(plot.subpage, band);
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  device.plwind(0.0, band.width(), 0.0, band.height());
  device.plcol0(s.textColour);
  const double top = band.height() - 0.6 * page.rowHeight;
  device.plptex(0.0, top, 1.0, 0.0, 0.0, plotText(layout.description).c_str());
  for (int k = 1; k <= count; ++k) {
    const int column = (k - 1) / layout.rows;
    const int row = (k - 1) % layout.rows;
    const ClassStyle style = classStyle(s, k, mono);
    legendEntry(device, page, s, k, style, mono ? s.lineColour[k] : s.symbolColour[k], column * layout.columnWidth,
                top - (row + 1) * page.rowHeight, layout.entries[static_cast<std::size_t>(k - 1)]);
  }
}

// ---------------------------------------------------------------- splines

// A spline standing out from the dots: on a band of the page's colour, in
// its colour and style.
void drawSpline(PlotDevice& device, const FigurePage& page, const std::vector<double>& x,
                const std::vector<double>& y, const ClassStyle& style, int colour) {
  const int n = static_cast<int>(x.size());
  device.pllsty(1);
  device.plcol0(0);
  device.plwidth(page.haloWidth);
  device.plline(n, x.data(), y.data());
  setLineStyle(device, style);
  device.plcol0(colour);
  device.plwidth(page.curveWidth);
  device.plline(n, x.data(), y.data());
  device.pllsty(1);
}

// The places of a class's symbol along its spline in a black-and-white
// figure: every kMarkerSpacing mm of the curve on the page, class k starting
// k / count of that spacing along it, so that neighbouring curves do not
// carry their symbols side by side.
constexpr double kMarkerSpacing = 14.0;

void markersAlong(const std::vector<double>& x, const std::vector<double>& y, const AxisWindow& w,
                  const PageArea& box, int k, int count, std::vector<double>& mx, std::vector<double>& my) {
  mx.clear();
  my.clear();
  const double sx = box.width() / (w.xHigh - w.xLow), sy = box.height() / (w.yHigh - w.yLow);
  if (!std::isfinite(sx) || !std::isfinite(sy) || x.size() < 2) return;
  double next = kMarkerSpacing * (0.5 + static_cast<double>(k - 1) / std::max(count, 1));
  double along = 0.0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const double dx = (x[i] - x[i - 1]) * sx, dy = (y[i] - y[i - 1]) * sy;
    const double step = std::hypot(dx, dy);
    while (step > 0.0 && next <= along + step) {
      const double t = (next - along) / step;
      mx.push_back(x[i - 1] + t * (x[i] - x[i - 1]));
      my.push_back(y[i - 1] + t * (y[i] - y[i - 1]));
      next += kMarkerSpacing;
    }
    along += step;
  }
}

// ---------------------------------------------------------------- 3-D view

// The 3-D box as PLplot projects it (plw3d): its base, kBaseX by kBaseY
// window units centred on the window's origin and turned by the azimuth,
// seen from the altitude, and its height above the base. The window is
// chosen around it so that one window unit is as long across as up on the
// page, leaving room for the axes' labels; the height so that the z axis
// is long enough on the page for three labelled ticks at least, however
// high the view (seen from high up the z axis is short: the cosine of the
// altitude).
constexpr double kBaseX = 1.2, kBaseY = 0.8;
constexpr double kPi = 3.14159265358979323846;

struct BoxProjection {
  double height = 1.9;           // plw3d's height, window units
  double window[4] = {-0.9, 0.9, -0.7, 1.2};
  double zAxis = 0.0;            // the lengths of the axes on the page, mm
  double xAxis = 0.0, yAxis = 0.0;
};

BoxProjection projectBox(const FigurePage& page, const PageArea& box, double altitude, double azimuth,
                         double labelSpacing, double zAxisWanted = 0.0) {
  BoxProjection p;
  const double alt = altitude * kPi / 180.0, az = azimuth * kPi / 180.0;
  const double halfWidth = 0.5 * (kBaseX * std::fabs(std::cos(az)) + kBaseY * std::fabs(std::sin(az)));
  const double halfDepth =
      0.5 * (kBaseX * std::fabs(std::sin(az)) + kBaseY * std::fabs(std::cos(az))) * std::fabs(std::sin(alt));
  const double zUnit = std::fabs(std::cos(alt));
  // Room for the labels: the year and class axes' below and beside the
  // base, the z axis's to the right.
  const double left = 3.0 * page.charHeight, right = 6.0 * page.charHeight;
  const double below = 4.5 * page.charHeight, above = 1.0 * page.charHeight;
  const double width = box.width() - left - right, height = box.height() - below - above;
  if (!(width > 0.0) || !(height > 0.0) || !(halfWidth > 0.0)) return p;
  // The z axis: two label spacings and a half, a third of the height, or
  // what its ticks want, up to 0.7 of the height.
  const double zAxis = std::min(std::max({2.5 * labelSpacing, height / 3.0, zAxisWanted}), 0.7 * height);
  double scale = width / (2.0 * halfWidth);  // mm per window unit
  if (halfDepth > 0.0) scale = std::min(scale, (height - zAxis) / (2.0 * halfDepth));
  if (!(scale > 0.0)) return p;
  p.height = std::clamp(zUnit > 1e-6 ? zAxis / (scale * zUnit) : 50.0, 0.2, 50.0);
  p.zAxis = p.height * zUnit * scale;
  p.xAxis = kBaseX * std::hypot(std::cos(az), std::sin(az) * std::sin(alt)) * scale;
  p.yAxis = kBaseY * std::hypot(std::sin(az), std::cos(az) * std::sin(alt)) * scale;
  // The base's centre, the window's origin, in the middle of the room left
  // and a little above the labels below.
  p.window[0] = -(left + 0.5 * width) / scale;
  p.window[1] = p.window[0] + box.width() / scale;
  p.window[2] = -(below / scale + halfDepth + 0.5 * (height - zAxis - 2.0 * halfDepth * scale) / scale);
  p.window[3] = p.window[2] + box.height() / scale;
  return p;
}

// The z axis of the 3-D box when the user has set no tick: the smallest of
// 1, 2 and 5 times a power of ten that keeps the labels apart on the
// projected axis (PLplot writes a tick's labels with the decimals of its
// power of ten: 2.5 would be labelled 3 and -2), no larger than the range;
// then the range widened, on the side nearer to the next multiple, until
// three multiples lie in it: three labelled ticks at least.
struct ZAxis {
  double low = 0.0, high = 0.0, tick = 0.0;
};

ZAxis zAxisFor(double low, double high, double axisLength, double labelSpacing) {
  ZAxis z{low, high, 0.0};
  const double range = high - low;
  if (!(range > 0.0) || !std::isfinite(range)) return z;
  const double wanted = std::max(axisLength > 0.0 ? range * labelSpacing / axisLength : range / 2.0, range / 100.0);
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  const double steps[] = {1.0, 2.0, 5.0, 10.0};
  int step = 0;
  while (step < 3 && steps[step] * power < wanted) ++step;
  z.tick = steps[step] * power;
  while (z.tick > range) {
    const double mantissa = z.tick / std::pow(10.0, std::floor(std::log10(z.tick) + 1e-9));
    z.tick *= mantissa > 4.5 ? 0.4 : 0.5;
  }
  const auto first = [&] { return std::ceil(z.low / z.tick - 1e-9); };
  const auto last = [&] { return std::floor(z.high / z.tick + 1e-9); };
  while (last() - first() + 1 < 3) {
    const double below = (first() - 1.0) * z.tick, above = (last() + 1.0) * z.tick;
    if (z.low - below <= above - z.high) {
      z.low = below;
    } else {
      z.high = above;
    }
  }
  return z;
}

// The splines in 3-D: class k's spline in the plane y = k of an age-class
// axis, in the lower subpage's left part; a key of the classes (their
// number on the age-class axis, line and age range) at its right.
void threeDView(PlotDevice& device, const PlotInProgress& plot, const PlotSettings& s, const AgeClassSet& classes,
                const CloudSet& set, const CloudView& view, int count, bool mono) {
  const FigurePage& page = plot.page;
  const PageArea& lower = plot.lower;
  setFigureSizes(device, page);
  // The key: entries "k  a-b" in columns as tall as the subpage allows.
  std::vector<std::string> keys;
  double widest = 0.0;
  for (int k = 1; k <= count; ++k) {
    const AgeClass& a = classes.at(k);
    keys.push_back(std::to_string(k) + ": " + std::to_string(a.startAge) + "-" + std::to_string(a.stopAge));
    widest = std::max(widest, textWidth(page, keys.back()));
  }
  const double keyTop = lower.top - page.charHeight;
  const int rowsFit = std::max(1, static_cast<int>((keyTop - lower.bottom - page.charHeight) / page.rowHeight));
  const int keyColumns = (count + rowsFit - 1) / rowsFit;
  const int keyRows = (count + keyColumns - 1) / keyColumns;
  const double columnWidth = kSampleLength + kSampleGap * page.charHeight + widest + kColumnGap * page.charHeight;
  const double keyWidth = keyColumns * columnWidth;
  const PageArea keyArea{lower.right - kLegendSide - keyWidth, lower.right - kLegendSide, lower.bottom, keyTop};

  // The box in what the key leaves.
  const PageArea box{lower.left, keyArea.left - page.charHeight, lower.bottom, lower.top};
  const Viewport v = viewportOf(lower, box);
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  const double labelSpacing = acrossLabelLength(page) + page.charHeight;
  BoxProjection projection = projectBox(page, box, view.altitude, view.azimuth, labelSpacing);
  AxisTicks z = drawableTicks(s.zLow, s.zHigh, s.zMajorTick, s.zMinorTicks);
  ZAxis zAxis{s.zLow, s.zHigh, z.majorTick};
  if (s.zMajorTick == 0.0f) {
    zAxis = zAxisFor(s.zLow, s.zHigh, projection.zAxis, labelSpacing);
    z = {zAxis.tick, 0};
    // A range widened for its third tick may want a longer axis to keep
    // the labels apart.
    const double wanted = zAxis.tick > 0.0 ? labelSpacing * (zAxis.high - zAxis.low) / zAxis.tick : 0.0;
    if (wanted > projection.zAxis) {
      projection = projectBox(page, box, view.altitude, view.azimuth, labelSpacing, wanted);
    }
  }
  device.plwind(projection.window[0], projection.window[1], projection.window[2], projection.window[3]);
  // The age-class axis runs on past the last class by a quarter of the
  // classes (one at least), and the year axis starts a tenth of its span
  // before the first year, so that the last class's label and the first
  // year's keep apart at the corner where the two axes meet.
  const int classAxisEnd = count + 1 + std::max(1, (count + 3) / 4);
  const double firstYear = s.xLow - 0.1 * (s.xHigh - s.xLow);
  device.plw3d(kBaseX, kBaseY, projection.height, firstYear, s.xHigh, 0.0, classAxisEnd, zAxis.low, zAxis.high,
               view.altitude, view.azimuth);
  device.plcol0(s.frameColour);
  // The year and class axes: labels a label's width and more apart along
  // the base's edges.
  const TickChoice years = ticksThatFit(page, projection.xAxis, firstYear, s.xHigh, 10.0, 0,
                                        xLabelLength(page, s.xLow, s.xHigh, 50.0));
  const TickChoice ageClasses =
      ticksThatFit(page, projection.yAxis, 0.0, classAxisEnd, 1.0, 0, textWidth(page, "00"));
  // The height's numbers and its label at the right-hand axis only, where
  // the room for them is kept.
  device.plbox3("bnstu", "YEAR", years.major, 0, "bnstu", "AGE CLASS", ageClasses.major, 0, "bcdmstv", "MM(z)",
                z.majorTick, z.minorTicks);
  device.plcol0(s.textColour);
  std::vector<double> x, y, zv;
  device.plwidth(page.curveWidth);
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const CloudSpline& spline = set.spline(k);
    setLineStyle(device, classStyle(s, k, mono));
    device.plcol0(s.lineColour[k]);
    if (spline.ns() < 1) continue;
    widen(spline.splineYear, x);
    widen(spline.splineValue, zv);
    y.assign(x.size(), static_cast<double>(k));
    device.plline3(spline.ns(), x.data(), y.data(), zv.data());
  }
  device.pllsty(1);

  // The key, in mm of its area.
  const Viewport kv = viewportOf(lower, keyArea);
  device.plvpor(kv.xmin, kv.xmax, kv.ymin, kv.ymax);
  device.plwind(0.0, keyArea.width(), 0.0, keyArea.height());
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const int column = (k - 1) / keyRows;
    const int row = (k - 1) % keyRows;
    legendEntry(device, page, s, k, classStyle(s, k, mono), kNoSymbol, column * columnWidth,
                keyArea.height() - (row + 0.5) * page.rowHeight, keys[static_cast<std::size_t>(k - 1)]);
  }
}

}  // namespace

const char* cloudYLabel(AnalysisVariable variable) {
  switch (variable) {
    case AnalysisVariable::Raw:
      return "(RRW mm.)";
    case AnalysisVariable::SplineTrend:
      return "(Spline mm.)";
    default:
      // RCS indices have no unit.
      return "(RCS index)";
  }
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

void normalisedRanges(AxisWindow& s, const CloudSet& set, std::span<const NormStatus> status, int count) {
  float low = std::numeric_limits<float>::infinity(), high = -low;
  float zLow = low, zHigh = high;
  auto take = [](float v, float& lo, float& hi) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (int k = 1; k <= count; ++k) {
    const NormStatus st = k <= static_cast<int>(status.size()) ? status[static_cast<std::size_t>(k - 1)]
                                                               : NormStatus::Normalised;
    if (st == NormStatus::ClassLeftOut) continue;
    for (float v : set.spline(k).splineValue) {
      take(v, low, high);
      take(v, zLow, zHigh);
    }
    if (st == NormStatus::Normalised) {
      for (float v : set.cloud(k).dotValue) take(v, low, high);
    }
  }
  if (!(low <= high)) return;  // nothing is drawn
  s.yLow = low;
  s.yHigh = high;
  s.yLow = std::floor(s.yLow);
  s.yHigh = static_cast<float>(nint(s.yHigh)) + 0.5f;
  const TickRow& y = ticksFor(kYTicks, s.yHigh - s.yLow);
  s.yMajorTick = y.major;
  s.yMinorTicks = y.minor;
  s.zLow = zLow;
  s.zHigh = zHigh;
}

void drawClouds(const Session& session, PlotDestination destination, const PlotSettings& s,
                const AgeClassSet& classes, const CloudSet& set, const CloudLabels& labels, const CloudView& view) {
  Console& console = session.console;
  PlotDevice& device = session.device;
  const ProtectedFiles& protectedFiles = session.protectedFiles;
  const std::string& title = session.inputFileName;
  const int count = builtClassCount(classes, set);
  // The 3-D view takes the lower half of the page (none is drawn for one
  // class); the legend only the rows it needs. Its sizes are the same on
  // every page of the figure's width.
  const bool threeD = view.view3d == 1;
  const LegendLayout legend = legendLayout(filePage(session.figureWidth), classes, set, count);
  PlotFrame frame{"abcintsn", "abcintsv", labels.x, labels.y, title};
  frame.figureWidth = session.figureWidth;
  if (!threeD) frame.lowerBand = legend.height;
  const bool mono = destination == PlotDestination::BlackAndWhiteFile;
  std::optional<PlotInProgress> plot = openPlot(console, device, protectedFiles, destination, s, frame);
  if (!plot) return;
  const FigurePage& page = plot->page;

  // Upper panel: the dots of every class (light grey in black and white),
  // then every spline over them on a band of the page's colour, so that no
  // cloud hides a spline; in black and white each spline carries its
  // class's symbol along it.
  std::vector<DotLayer> dots;
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) != NormStatus::Normalised) continue;
    const DotCloud& cloud = set.cloud(k);
    const int symbol = classStyle(s, k, mono).symbol;
    dots.push_back({mono ? kLightDotColour : s.symbolColour[k], symbol, cloud.dotYear, cloud.dotValue,
                    symbolHeightFor(symbol, page.symbolSize)});
  }
  device.plwidth(page.frameWidth);
  plotDotLayers(device, dots);
  std::vector<double> x, y, mx, my;
  for (int k = 1; k <= count; ++k) {
    if (statusOf(view, k) == NormStatus::ClassLeftOut) continue;
    const CloudSpline& spline = set.spline(k);
    if (spline.ns() < 1) continue;
    const ClassStyle style = classStyle(s, k, mono);
    widen(spline.splineYear, x);
    widen(spline.splineValue, y);
    drawSpline(device, page, x, y, style, s.lineColour[k]);
    if (mono) {
      markersAlong(x, y, s, plot->upperBox, k, count, mx, my);
      device.plwidth(page.frameWidth);
      device.plssym(symbolHeightFor(style.symbol, page.symbolSize), 1.0);
      if (!mx.empty()) device.plpoin(static_cast<int>(mx.size()), mx.data(), my.data(), style.symbol);
    }
  }
  device.plwidth(page.frameWidth);

  // Lower part: the 3-D view (nothing with one class), or the legend.
  if (threeD) {
    device.pladv(0);
    if (count >= 2) threeDView(device, *plot, s, classes, set, view, count, mono);
  } else if (count > 0) {
    drawLegend(device, *plot, s, legend, count, mono);
  }
  closePlot(console, device, *plot);
}

double legendHeight(double figureWidth, const AgeClassSet& classes, const CloudSet& set) {
  return legendLayout(filePage(figureWidth), classes, set, builtClassCount(classes, set)).height;
}

}  // namespace tamber
