/*
 * Averages ring widths by cambial age, fits a spline to the means and turns the stored widths into
 * ratios to that curve, with the console dialogue around it. The store feeds the mean, the mean
 * feeds the curve, and the curve feeds the indices that go back into the store. RcsState carries
 * the curve, spline parameter, bandwidth and unrounded indices from one step to the next and to
 * the plot captions. The order is binding: mean and refits need the raw widths, which
 * standardisation overwrites.
 */
#include "detrend/rcs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detrend/spline_detrend.h"
#include "ground/fortran_format.h"
#include "dataset/loader.h"
#include "plotting/colour_table.h"
#include "splines/cgcv1.h"

namespace tamber {

namespace {

constexpr const char* kRcsFileName = "TamberRCS_out";
// Under the lower panel of both RCS series plots.
constexpr const char* kRcsNote = "RCS Standardization";

// The colour of the regional curve (the series plot's lineColour[3]),
// checked against the 16 colours, whose table is named for the page.
void curveColour(Console& console, PlotSettings& settings) {
  printColourTableForPage(console, settings.blackBackground);
  settings.lineColour[3] = askUntilValid(
      console, Question{0, {}, "Select new RCS LINE color: [0-15] : "},
      [](Console& c) { return c.fixedIntOrStop(4); }, [](int colour) -> std::optional<Notice> {
        // nullopt accepts the colour; a Notice rejects it, so a value outside 0 to 15 does not
        // reach lineColour[3].
        if (colour >= 0 && colour <= 15) return std::nullopt;
        return Notice{.lines = {"You must enter a value between 0 and 15"}, .then = Notice::Then::BlankLine};
      });
}

// The sign of the answer carries its meaning: 0 asks for minimum GCV, a negative number is a
// percentage of the ages, a positive one a bandwidth in years.
int askRcsJdt(Console& c) {
  return askSplineParameter(
      c, {.blanksBefore = 2, .title = "________ RCS spline detrending menu ________", .ruleWidth = 46},
      "Enter spline parameter           : ");
}

// True when the file is written.
bool saveCurve(Console& c, const ProtectedFiles& protectedFiles, const RegionalCurve& rc,
               const std::string& inputFileName) {
  return saveCurveFile(c, protectedFiles, kRcsFileName, "RCS", rc, inputFileName);
}

}  // namespace

// A file that cannot be written gives a message and false, not a stop, so the dialogue can go on
// to standardise with the curve in memory.
bool saveCurveFile(Console& c, const ProtectedFiles& protectedFiles, const char* fileName, const std::string& what,
                   const RegionalCurve& rc, const std::string& inputFileName) {
  OutputOutcome outcome = writeWholeFile(
      protectedFiles, fileName, [&](std::ostream& out) { writeCurveFile(out, what, inputFileName, rc); });
  c.blank();
  if (!outcome.written()) {
    c.menuLine(outputProblemText(fileName, outcome, "the " + what + " mean and curve are not saved."));
    return false;
  }
  c.menuLine("The " + what + " mean and curve are saved to file " + std::string(fileName) + ".");
  return true;
}

void showLines(Console& c, const std::vector<std::string>& lines) {
  for (const std::string& text : lines) c.line(text);
}

CurveFit fitCurveToMean(std::span<const float> mean, int bandwidth) {
  // bandwidth goes into the spline routine as the request and is read back from the same field as
  // the one used, so it must not be taken from the parameter after the fit.
  CurveFit fit{std::vector<float>(mean.size(), 0.0f), bandwidth};
  std::vector<float> se(mean.size());
  // A negative variance tells cgcv1 that the error variance is unknown; what it leaves in var and
  // se is dropped here.
  float var = -1.0f;
  cgcv1(kMaxYears, mean, fit.curve, fit.bandwidth, var, se);
  return fit;
}

std::vector<std::string> rcsBandwidthRaisedNotice() {
  const std::string indent = kMenuIndent;
  return {"", indent + "The spline bandwidth must be >= 2 years.", indent + "It will be set to 2."};
}

void fitRegionalCurve(Console& c, RegionalCurve& rc, int jdt, int& bandwidth) {
  const SplineBandwidth chosen = splineBandwidth(jdt, rc.nAges);
  // The notice comes before the fit, which may still end the run.
  if (chosen.raisedToTwo) showLines(c, rcsBandwidthRaisedNotice());
  CurveFit fit = fitCurveToMean(rc.mean, chosen.bandwidth);
  // Only the curve is replaced. The mean stays as it was, so each refit starts from the same data,
  // and a fit that throws leaves the previous curve in place.
  rc.curve = std::move(fit.curve);
  bandwidth = fit.bandwidth;
}

RegionalCurve meanByAge(const RingWidthDataset& d) {
  RegionalCurve rc;
  rc.minAge = d.minAge;
  rc.maxAge = d.maxAge;
  // Both end ages count: 1 to 350 gives 350 entries. The lower bound of 0 keeps a reversed range
  // from becoming a huge vector size.
  rc.nAges = std::max(d.maxAge - d.minAge + 1, 0);
  std::vector<float> sum(static_cast<std::size_t>(rc.nAges), 0.0f), count(static_cast<std::size_t>(rc.nAges), 0.0f);
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    if (s.length <= 0) continue;
    // firstValue counts store positions from 1, hence the subtraction.
    const std::int32_t* stored = d.values.data() + (s.firstValue - 1);
    const float scale = static_cast<float>(s.scale);
    // With minAge 1, a series whose first ring has age 15 starts at entry 14, and its value j adds
    // to entry 14 + j. Each series must lie within minAge to maxAge, which the size of the vectors
    // rests on.
    float* sumAt = sum.data() + (s.firstAge - rc.minAge);  // at the age of value 1
    float* countAt = count.data() + (s.firstAge - rc.minAge);
    const int length = s.length;
    // A missing ring counts for nothing. A series without one takes a loop
    // without the test, which the compiler vectorises.
    if (std::find(stored, stored + length, kMissingRing) == stored + length) {
      for (int j = 0; j < length; ++j) {
        // Divided by the scale before adding, so series of different precision can be mixed: 125
        // at scale 100 and 1250 at scale 1000 both add 1.25 mm.
        sumAt[j] += static_cast<float>(stored[j]) / scale;
        countAt[j] += 1.0f;
      }
    } else {
      for (int j = 0; j < length; ++j) {
        if (isMissingRing(stored[j])) continue;
        sumAt[j] += static_cast<float>(stored[j]) / scale;
        countAt[j] += 1.0f;
      }
    }
  }
  rc.mean.assign(static_cast<std::size_t>(rc.nAges), 0.0f);
  for (std::size_t a = 0; a < rc.mean.size(); ++a) {
    // An age without rings keeps its 0. Dividing there would give NaN, which would then go into
    // the spline fit.
    if (count[a] > 0.0f) rc.mean[a] = sum[a] / count[a];
  }
  return rc;
}

void writeRcsOutput(std::ostream& out, const std::string& inputFileName, const RegionalCurve& rc) {
  writeCurveFile(out, "RCS", inputFileName, rc);
}

void writeCurveFile(std::ostream& out, const std::string& what, const std::string& inputFileName,
                    const RegionalCurve& rc) {
  out << " Tamber " << what << " output.  Input File : " << padRight(inputFileName, 40) << "\n";
  out << "  AGE     MEAN    RG-curve\n";
  for (int k = 0; k < rc.nAges; ++k) {
    out << " " << fmtI(rc.minAge + k, 4) << "  " << fmtF(rc.mean[k], 8, 3) << "  "
        << fmtF(k < static_cast<int>(rc.curve.size()) ? rc.curve[k] : 0.0f, 8, 3) << "\n";
  }
}

namespace {

// truncateToInt, without a call for the values that fit: there the
// conversion itself truncates toward zero.
std::int32_t truncated(double value) {
  // NaN fails both comparisons and so goes to truncateToInt along with the values out of range,
  // for which the plain cast is undefined.
  return value > -2147483647.0 && value < 2147483647.0 ? static_cast<std::int32_t>(value) : truncateToInt(value);
}

// The store conversion of one index, shared by standardise and storeIndices:
// the stored integer at `place` becomes index x scale truncated toward zero,
// widening the range [yMin, yMax] of the indices; no index (NaN) is stored as
// 0 and left out of the range.
inline void storeIndex(RingWidthDataset& d, std::size_t place, int scale, double ratio, float& yMin, float& yMax) {
  if (std::isnan(ratio)) {
    d.values[place] = 0;  // no curve to divide by at its age
    return;
  }
  // Two separate tests, not an else: the first index, say 0.8, has to replace both start values,
  // 1000 and -9999.
  if (ratio < yMin) yMin = static_cast<float>(ratio);
  if (ratio > yMax) yMax = static_cast<float>(ratio);
  // A width stored as 100 at scale 100 against a curve value of 1.5 gives 0.6667, stored as 66; at
  // scale 1000 the same ratio is stored as 666.
  d.values[place] = truncated(ratio * static_cast<double>(scale));
}

}  // namespace

// Three rings at age 210 and one at 212 give ringsWithoutCurve 4, ageCount 2, firstAge 210 and
// lastAge 212. The flags in ageCounted must last for the whole pass over all series, or an age
// shared by several series would count more than once.
void countRingWithoutCurve(StandardisationReport& report, std::vector<bool>& ageCounted, int age, int at) {
  ++report.ringsWithoutCurve;
  if (ageCounted[static_cast<std::size_t>(at)]) return;
  ageCounted[static_cast<std::size_t>(at)] = true;
  ++report.ageCount;
  if (report.firstAge == 0 || age < report.firstAge) report.firstAge = age;
  if (age > report.lastAge) report.lastAge = age;
}

RingIndices indicesAgainst(const RingWidthDataset& d, const RegionalCurve& rc) {
  RingIndices out;
  // Filled with NaN beforehand because forEachIndex skips missing rings: their entries are not
  // written and must still read as having no index.
  out.index.assign(d.values.size(), std::numeric_limits<double>::quiet_NaN());
  out.report = forEachIndex(d, rc, [&](std::size_t place, int, int, double index) { out.index[place] = index; });
  return out;
}

void storeIndices(RingWidthDataset& d, const RingIndices& indices) {
  // The range starts reversed so that the first index sets both ends; when no index is stored,
  // these start values are what the dataset gets.
  float yMin = 1000.0f, yMax = -9999.0f;
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    const std::size_t first = static_cast<std::size_t>(s.firstValue - 1);
    // A negative length is taken as 0 before the cast, which would otherwise turn it into a huge
    // count.
    for (std::size_t place = first; place < first + static_cast<std::size_t>(std::max(s.length, 0)); ++place) {
      // The indices must come from this same dataset, since both vectors are read at the same
      // place. The store decides which rings are missing; a NaN index alone means a measured ring
      // without a curve.
      if (!isMissingRing(d.values[place])) storeIndex(d, place, s.scale, indices.index[place], yMin, yMax);
    }
  }
  d.yMin = yMin;
  d.yMax = yMax;
}

// In one pass, each ratio stored as soon as it is formed (it is formed from
// the stored integer before that is replaced).
StandardisationReport standardise(RingWidthDataset& d, const RegionalCurve& rc, std::vector<double>* unrounded) {
  float yMin = 1000.0f, yMax = -9999.0f;
  if (unrounded) unrounded->assign(d.values.size(), std::numeric_limits<double>::quiet_NaN());
  double* kept = unrounded ? unrounded->data() : nullptr;
  // forEachIndex walks d.values through a pointer while this callback writes to the same vector,
  // so the callback may replace elements but must not resize it.
  const StandardisationReport report = forEachIndex(d, rc, [&](std::size_t place, int i, int, double index) {
    // Kept before the truncation, so that the ratio 0.6667 survives here while the store holds 66.
    if (kept) kept[place] = index;
    storeIndex(d, place, d.series[i].scale, index, yMin, yMax);
  });
  d.yMin = yMin;
  d.yMax = yMax;
  return report;
}

std::vector<std::string> standardisationNotice(const StandardisationReport& report) {
  if (report.ringsWithoutCurve == 0) return {};
  const std::string indent = kMenuIndent;
  // The two ages are only the outermost ones concerned; the curve may be positive at ages between
  // them, which is why the number of ages is given as well.
  return {"",
          indent + "The regional curve is zero or below at " + std::to_string(report.ageCount) +
              " ages that have rings (ages " + std::to_string(report.firstAge) + " to " +
              std::to_string(report.lastAge) + ").",
          indent + "Their " + std::to_string(report.ringsWithoutCurve) +
              " rings cannot be divided by it and are stored as index 0.",
          indent + "A stiffer regional curve (a larger bandwidth) avoids this."};
}

std::string curveBandwidthText(int jdt, int bandwidth) {
  std::string text = "bandwidth " + std::to_string(bandwidth) + " yr";
  if (jdt == 0) text += " (min. GCV)";
  // Widened before the sign is changed, because negating the smallest int would overflow. A jdt of
  // -10 gives "(10% of ages)".
  if (jdt < 0) text += " (" + std::to_string(-static_cast<long long>(jdt)) + "% of ages)";
  return text;
}

std::string regionalCurveLine(int jdt, int bandwidth) {
  std::string line = "The regional curve is a spline of bandwidth " + std::to_string(bandwidth) + " years";
  if (jdt == 0) line += ", chosen by minimum GCV";
  // The same three cases of jdt as in curveBandwidthText; a change to the meaning of jdt has to be
  // made in both.
  if (jdt < 0) line += ", " + std::to_string(-static_cast<long long>(jdt)) + "% of the ages";
  return line + ".";
}

SeriesPlotExtras rcsIndexPlot(const RcsState& state) {
  SeriesPlotExtras extras;
  // These are filled by standardise, so this plot belongs after it.
  extras.unroundedIndices = state.indices;
  extras.yLabel = "RCS Index Values";
  extras.axisBelowSmallest = true;
  extras.note = std::string(kRcsNote) + ", " + curveBandwidthText(state.jdt, state.bandwidth);
  extras.indexValues = true;
  return extras;
}

SeriesPlotExtras regionalCurvePlot(std::span<const float> curve, const RcsState& state) {
  SeriesPlotExtras extras;
  extras.curve = curve;
  extras.note = std::string(kRcsNote) + ", " + curveBandwidthText(state.jdt, state.bandwidth);
  extras.choiceFiveRow = " RCS fit color      [5]   Min. X         [15]";
  // The 5 here and the [5] in the menu row above belong together; changing one alone would offer a
  // choice that does something else.
  extras.choices = {{5, curveColour}};
  extras.returnRow = "           RETURN to RCS MENU [-1]";
  return extras;
}

RegionalCurveChoice chooseRegionalCurve(const Session& session, SeriesPlotState& plots, const RingWidthDataset& d,
                                        RcsState& state) {
  Console& c = session.console;
  RegionalCurve& rc = state.curve;
  RegionalCurveChoice choice;
  // Taken once, before the loop: a refit changes the spline, not the mean, and the plots inside
  // the loop leave the store as const.
  rc = meanByAge(d);
  for (;;) {
    state.jdt = askRcsJdt(c);
    fitRegionalCurve(c, rc, state.jdt, choice.bandwidth);
    // Set before the line and the plot below, whose texts read jdt and bandwidth from the state.
    state.bandwidth = choice.bandwidth;
    c.blank();
    c.menuLine(regionalCurveLine(state.jdt, state.bandwidth));
    plotseries(session, plots, d, regionalCurvePlot(rc.curve, state), kSeriesByAgeOption);
    c.blank(2);
    c.menuLine("Do you want to recalculate the mean Regional Growth Curve?");
    c.menuPrompt("Enter [T]rue or [F]alse > ");
    // True goes round again with a new spline parameter; false leaves the last fitted curve in the
    // state, which is the one saved and divided by.
    if (!c.trueFalse()) break;
  }
  c.blank(2);
  c.menuLine("Do you want to save the current RCS mean and spline fit");
  c.menuLine("data ?");
  c.menuPrompt("Enter [T]rue or [F]alse > ");
  choice.saveAsked = c.trueFalse();
  if (choice.saveAsked) choice.saved = saveCurve(c, session.protectedFiles, rc, session.inputFileName);
  return choice;
}

void regionalCurveStandardisation(const Session& session, SeriesPlotState& plots, RingWidthDataset& d,
                                  RcsState& state) {
  // The returned choice is not used: whether the curve was saved, refused or failed to save has no
  // bearing on the standardisation.
  chooseRegionalCurve(session, plots, d, state);
  // The arguments are evaluated first, so the store already holds indices when the notice appears,
  // and state.indices is ready for the closing plot.
  showLines(session.console, standardisationNotice(standardise(d, state.curve, &state.indices)));
  plotseries(session, plots, d, rcsIndexPlot(state), kSeriesByAgeOption);
}

}  // namespace tamber
