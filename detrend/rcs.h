#pragma once
// Regional curve standardisation (RCS): every ring divided by the mean growth
// curve of all series by cambial age, smoothed by a spline.
//
// The mean ring width is taken at every cambial age from the dataset's
// smallest to its largest age (0 at an age without rings), a smoothing spline
// of the series kind is fitted to it (the regional growth curve), the user may
// refit it with other parameters while looking at it, may save mean and curve,
// and finally every stored ring width is replaced by its ratio to the curve at
// the ring's age.
//
// The engine (meanByAge, fitCurveToMean, indicesAgainst, storeIndices,
// standardise) computes without a console; the formatters
// (rcsBandwidthRaisedNotice, writeRcsOutput, standardisationNotice) give its
// lines; fitRegionalCurve, chooseRegionalCurve (shared with the signal-free
// variant, detrend/signal_free.h) and regionalCurveStandardisation are the
// dialogue that joins them.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "ground/console.h"
#include "dataset/dataset.h"
#include "ground/output_files.h"
#include "plotting/plot_device.h"
#include "plotting/plotseries.h"

namespace tamber {

struct RegionalCurve {
  int minAge = 0;
  int maxAge = 0;
  int nAges = 0;              // maxAge - minAge + 1
  std::vector<float> mean;    // mean ring width (mm) at ages minAge..maxAge; 0 where no rings
  std::vector<float> curve;   // the spline fitted to mean
};

// The mean ring width by cambial age of the raw values in the store.
RegionalCurve meanByAge(const RingWidthDataset& dataset);

// The regional curve fitted to the mean ring widths.
struct CurveFit {
  std::vector<float> curve;  // one value per entry of the mean
  int bandwidth = 0;         // the bandwidth used; for minimum GCV the one found
};

// The series spline (cgcv1, unknown error variance) through `mean` with
// `bandwidth` (-1: minimum GCV; splineBandwidth of detrend/spline_detrend.h
// gives it from jdt). A spline routine's refusal, for fewer than 3 ages say,
// propagates as its SplineFailure.
CurveFit fitCurveToMean(std::span<const float> mean, int bandwidth);

// The notice of a regional-curve bandwidth raised to 2: an empty line and
// two menu lines.
std::vector<std::string> rcsBandwidthRaisedNotice();

// Fits `curve` to `mean` with the series spline, its bandwidth from `jdt` for
// nAges points (raised to 2 with a notice on `console` when below, shown
// before the fit); a minimum-GCV fit returns the bandwidth it found in
// `bandwidth`.
void fitRegionalCurve(Console& console, RegionalCurve& curve, int jdt, int& bandwidth);

// Writes the RCS output file layout (title, heading, one line per age).
void writeRcsOutput(std::ostream& out, const std::string& inputFileName, const RegionalCurve& curve);

// The same layout under another title word: " Tamber <what> output.  Input
// File : ..." (writeRcsOutput's is "RCS").
void writeCurveFile(std::ostream& out, const std::string& what, const std::string& inputFileName,
                    const RegionalCurve& curve);

// Writes the curve file `fileName` (writeCurveFile under the title word
// `what`) through writeWholeFile, and says on the console that "The <what>
// mean and curve are saved to file NAME." or why they are not; true when
// written.
bool saveCurveFile(Console& console, const ProtectedFiles& protectedFiles, const char* fileName,
                   const std::string& what, const RegionalCurve& curve, const std::string& inputFileName);

// What standardisation did with rings at ages where the curve is not positive.
struct StandardisationReport {
  int ringsWithoutCurve = 0;  // rings stored with index 0 because the curve was <= 0 at their age
  int firstAge = 0, lastAge = 0;
  int ageCount = 0;
};

// The index of every ring against a regional curve, in double precision and
// unrounded: one entry per position of the value store (position p at entry
// p - 1). A missing ring, and a ring at an age where the curve is zero or
// below (counted in `report`), has no index: NaN.
struct RingIndices {
  std::vector<double> index;
  StandardisationReport report;
};

// Counts a ring at `age` (entry `at` of the curve) where the curve is zero or
// below in `report`, its age once (`ageCounted`, one flag per entry).
void countRingWithoutCurve(StandardisationReport& report, std::vector<bool>& ageCounted, int age, int at);

// Calls each(p, i, k, index) for every measured value k of every series i, in
// the order of the store (p its place in the store, counted from 0), with its
// index against the curve: (value / scale) / curve(age), formed from the
// stored integer in double precision; NaN where the curve is zero or below at
// the ring's age, which the report counts. A missing ring has no index and is
// skipped. The stored integer is read before `each` is called, which may
// replace it.
template <class Each>
StandardisationReport forEachIndex(const RingWidthDataset& d, const RegionalCurve& rc, Each&& each) {
  StandardisationReport report;
  std::vector<bool> ageCounted(static_cast<std::size_t>(rc.nAges), false);
  for (int i = 0; i < d.seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    if (s.length <= 0) continue;
    const std::size_t first = static_cast<std::size_t>(s.firstValue - 1);
    const std::int32_t* stored = d.values.data() + first;
    const float* curve = rc.curve.data() + (s.firstAge - rc.minAge);  // at the age of value 1
    const double scale = static_cast<double>(s.scale);
    const int length = s.length;
    for (int j = 0; j < length; ++j) {  // value k = j + 1
      const std::int32_t value = stored[j];
      if (isMissingRing(value)) continue;  // a missing ring has no index: it stays missing
      const double curveValue = curve[j];
      if (!(curveValue > 0.0)) {
        countRingWithoutCurve(report, ageCounted, s.firstAge + j, s.firstAge + j - rc.minAge);
        each(first + j, i, j + 1, std::numeric_limits<double>::quiet_NaN());
        continue;
      }
      each(first + j, i, j + 1, (static_cast<double>(value) / scale) / curveValue);
    }
  }
  return report;
}

// (value / scale) / curve(age) of every measured ring, the value read from
// the store (the raw widths).
RingIndices indicesAgainst(const RingWidthDataset& dataset, const RegionalCurve& curve);

// Stores the indices: every measured value becomes its index times the
// series' scale, truncated toward zero, yMin and yMax the range of the
// indices; a measured ring without an index is stored as 0 and left out of
// yMin and yMax, and a missing ring stays missing.
void storeIndices(RingWidthDataset& dataset, const RingIndices& indices);

// Replaces every stored value by (value / scale) / curve(age) times scale,
// truncated toward zero, and resets yMin and yMax to the range of the ratios
// (the conversion of storeIndices, in one pass with the division). A ring at an age where the curve is
// zero or negative cannot be divided: it is stored as 0 and left out of yMin
// and yMax. With `unrounded`, the ratios themselves are kept there, as
// RingIndices holds them (NaN where there is none).
StandardisationReport standardise(RingWidthDataset& dataset, const RegionalCurve& curve,
                                  std::vector<double>* unrounded = nullptr);

// What the console is told of the rings standardisation stored as index 0:
// an empty line and three menu lines; nothing when there are none.
std::vector<std::string> standardisationNotice(const StandardisationReport& report);

// What regional curve standardisation keeps for the run: the last curve, the
// spline parameter it was fitted with and the bandwidth that gave.
struct RcsState {
  RegionalCurve curve;  // the RCS mean and curve, first value at the dataset's minAge
  int jdt = 0;
  int bandwidth = 0;    // years; for minimum GCV the one found
  // The indices of variables 3 and 4 before the store truncated them, one
  // per store position (RingIndices): the values of their chronology.
  std::vector<double> indices;
};

// How the regional curve was smoothed, for a figure's caption:
// "bandwidth 57 yr (min. GCV)", "(10% of ages)" for a percentage, nothing
// more for a bandwidth given in years; and the console's line saying it
// after every fit.
std::string curveBandwidthText(int jdt, int bandwidth);
std::string regionalCurveLine(int jdt, int bandwidth);

// The series plot of RCS index values (variable 3): their label (an index
// has no unit), an axis from just below the smallest index with a line at 1,
// and the note "RCS Standardization, " with the curve's bandwidth; the
// state's indices are those its chronology is built from.
SeriesPlotExtras rcsIndexPlot(const RcsState& state);

// The series plot of the raw ring widths with the regional curve `curve`
// over them (its first value at the dataset's minAge), the note with the
// bandwidth of the state's last fit, choice 5 of the menu for the curve's
// colour, and the menu's way back to the RCS dialogue.
SeriesPlotExtras regionalCurvePlot(std::span<const float> curve, const RcsState& state);

// The first part of regional curve standardisation, shared by variables 3 and
// 4: the mean by age of the raw values, the refit dialogue with its plot
// (asking the spline parameter each time), and the question whether to save
// the mean and the last curve to "TamberRCS_out" (saved when the answer is
// true). The curve is left in `state`.
struct RegionalCurveChoice {
  int bandwidth = 0;       // the bandwidth of the last fit (for minimum GCV the one found)
  bool saveAsked = false;  // the user asked for the curve file ...
  bool saved = false;      // ... and it was written
};
RegionalCurveChoice chooseRegionalCurve(const Session& session, SeriesPlotState& plots,
                                        const RingWidthDataset& dataset, RcsState& state);

// Each line as it is, followed by a line end.
void showLines(Console& console, const std::vector<std::string>& lines);

// The whole procedure of variable 3, run right after loading the raw values
// and writing their summary: mean, the refit dialogue with its plot (asking
// the spline parameter each time), the optional "TamberRCS_out" file,
// standardisation and the closing plot of the index series. The series plots
// keep their appearance in `plots`.
void regionalCurveStandardisation(const Session& session, SeriesPlotState& plots, RingWidthDataset& dataset,
                                  RcsState& state);

}  // namespace tamber
