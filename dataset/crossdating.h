#pragma once
// The crossdating check: every series correlated, segment by segment, with a
// master built from all the other series; segments that do not correlate are
// flagged, and for each the shift of its dates that would fit best is found.
// The engine takes the raw ring widths and gives plain records; the
// formatters at the end turn them into console and report lines and the two
// tab-separated files.
//
// The method (as dplR's corr.rwl.seg with its defaults):
//   1. Each series is divided by the mean of its measured rings and
//      prewhitened (fitAutoregression, prewhiten) over its measured values in
//      order, a missing ring closed up; the first `order` values have none.
//      Only series with at least kMinMasterRings measured rings take part in
//      the masters.
//   2. The master of series i in a year is the one-step Tukey biweight mean
//      (biweightMean, C = 9) of the prewhitened values of all the other
//      series in that year.
//   3. Segments of L years lagged L/2 lie on one grid for all series
//      (segmentStarts). A series has a segment where it and its master have
//      a value in every year of it.
//   4. Spearman's rho of the series against its master in each segment and
//      over all years both have, with the one-sided p-value for a positive
//      correlation (spearmanGreater). A segment is flagged when p >= 0.05.
//   5. For a flagged segment, the best shift s in -10..+10: the rho of the
//      segment's values against the master s years later (the value of year
//      y against the master of year y + s), where the master has every one
//      of those years; the highest rho wins, ties to the smaller |s|, then to
//      the negative one.
#include <cstddef>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dataset/dataset.h"

namespace tamber {

inline constexpr int kDefaultSegmentLength = 50;
inline constexpr int kMinSegmentLength = 10;
inline constexpr int kMaxSegmentLength = 200;
inline constexpr int kMaxDateShift = 10;
inline constexpr double kFlagLevel = 0.05;         // a segment with p >= this is flagged
inline constexpr double kMasterBiweightC = 9.0;    // as the robust chronology
inline constexpr int kMinMasterRings = 4;          // fewer measured rings: no part in any master

// The file names of the two tables.
inline constexpr const char* kSegmentTableFile = "Xdate.seg.txt";
inline constexpr const char* kSeriesTableFile = "Xdate.series.txt";

// The starts of the segments of `length` years lagged length/2 over the span
// minYear..maxYear: the first at the first multiple of 100 at or after
// minYear, the last no later than maxYear - length + 1 (none when the first
// is later).
std::vector<int> segmentStarts(int minYear, int maxYear, int length);

// The one-step Tukey biweight mean of `values` without each one in turn:
// out[k] = biweightMean(all values but values[k], c), NaN when nothing is
// left. Exact (up to the rounding of the sums) and O(m log m) for m values,
// against O(m^2) for m separate means: in sorted order the median of the values without one of them is one
// of at most three values (which depends only on where the one left out
// lies against the middle), and so is, for each of those medians, the median
// absolute deviation of the rest (the deviations about a median are merged
// in order from the sorted values). The weights of each of the at most nine
// (median, deviation) pairs are summed over all values once; the mean
// without value k takes its own weight off those sums.
struct LeaveOneOutScratch {
  std::vector<std::pair<double, int>> byValue;
  std::vector<double> sorted, deviation;
  std::vector<int> deviationRank;
};
void leaveOneOutBiweights(std::span<const double> values, std::span<double> out, double c,
                          LeaveOneOutScratch& scratch);

// One segment a series has.
struct CrossdatingSegment {
  int series = 0;  // 0-based, in file order
  int firstYear = 0, lastYear = 0;
  double rho = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
  bool flagged = false;
  // Flagged segments only: the best shift and its rho.
  int shift = 0;
  double shiftRho = std::numeric_limits<double>::quiet_NaN();
};

struct CrossdatingSeries {
  bool measured = false;         // has a measured ring (firstYear, lastYear are its first and last)
  int firstYear = 0, lastYear = 0;
  int arOrder = 0;
  bool inMasters = false;        // at least kMinMasterRings measured rings
  // Over all years the series and its master both have (NaN when fewer
  // than 2, or either is constant there).
  double rho = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
  int years = 0;                 // those years
  int segments = 0, flagged = 0;
};

struct CrossdatingCheck {
  int segmentLength = kDefaultSegmentLength;
  std::vector<int> starts;                    // the grid of segments
  std::vector<CrossdatingSeries> series;      // one per series, file order
  std::vector<CrossdatingSegment> segments;   // by series, then by start year
  int flaggedCount = 0;
  double meanRho = std::numeric_limits<double>::quiet_NaN();  // of the series' overall rho
  int seriesWithRho = 0;

  int lag() const { return segmentLength / 2; }
};

// The check of the raw widths in `dataset` with segments of `segmentLength`
// years (even, kMinSegmentLength..kMaxSegmentLength). The work is spread
// over the cores; the result is that of one core.
CrossdatingCheck checkCrossdating(const RingWidthDataset& dataset, int segmentLength);

// --- formatters ---

// The console lines: the counts, the mean of the series' correlations, then
// one line per flagged segment (at most `listed`, then a line saying how many
// more there are), e.g.
//   CAM011 1900-1949  rho 0.089  p 0.269  best shift +6: rho 0.276
std::vector<std::string> crossdatingConsoleLines(const CrossdatingCheck& check, const RingWidthDataset& dataset,
                                                 std::size_t listed);

// The report block: a heading naming the file, the method in two lines, the
// table of the series, then every flagged segment.
std::vector<std::string> crossdatingReportLines(const CrossdatingCheck& check, const RingWidthDataset& dataset,
                                                const std::string& inputFileName);

// The segment table: a heading line, then per series and segment
//   series  start  end  rho  p  flag  shift  rho_shift
// tab-separated; rho, p and rho_shift with 6 decimals (empty when there is
// none); flag "*" or empty; shift signed ("+6", "-1", "0") and rho_shift
// on flagged rows only.
void writeSegmentTable(const CrossdatingCheck& check, const RingWidthDataset& dataset, std::ostream& out);

// The series table: a heading line, then per series
//   series  first  last  rho  p  segments  flagged
// tab-separated; first and last measured year (empty without any), the
// overall rho and p with 6 decimals (empty when there is none).
void writeSeriesTable(const CrossdatingCheck& check, const RingWidthDataset& dataset, std::ostream& out);

// A shift as written: "+6", "-1", "0".
std::string signedShift(int shift);

}  // namespace tamber
