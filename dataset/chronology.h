#pragma once
// The chronology of a dataset: the mean of its series by calendar year, with
// the sample depth, and its signal strength (rbar and EPS) in running windows
// and over the whole period. Both are computed from the current variable of
// the store (ring widths, spline values or indices); the formatters at the end
// turn the signal strength into report lines and a console line.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dataset/dataset.h"

namespace tamber {

enum class ChronologyMean { Arithmetic = 1, Robust = 2 };

// The chronology of the values in the store by calendar year over
// dataset.minYear..maxYear. Each value is the stored integer divided by its
// scale in single precision (RingWidthDataset::millimetres), then widened to
// double; the means are double. Only measured rings count: a missing ring
// counts nowhere, and a year without rings has the value NaN and depth 0.
// A dataset without series gives an empty chronology.
struct Chronology {
  ChronologyMean mean = ChronologyMean::Arithmetic;
  int firstYear = 0;           // the year of values[0] and depth[0]
  std::vector<double> values;  // one per year
  std::vector<int> depth;      // rings that count, per year

  int lastYear() const { return firstYear + static_cast<int>(values.size()) - 1; }
  double valueIn(long long year) const;  // NaN outside
  int depthIn(long long year) const;     // 0 outside
};

// Arithmetic: the mean of the year's rings. Robust: their one-step Tukey
// biweight mean (biweightMean). O(rings + years) either way.
Chronology buildChronology(const RingWidthDataset& dataset, ChronologyMean mean);

// One-step Tukey biweight mean (Mosteller & Tukey 1977), as dplR's tbrm:
//   M = median of x (the mean of the two middle values for an even count);
//   S = median |x - M| (the raw median absolute deviation, NOT scaled by
//       1.4826 to estimate a standard deviation);
//   d = c*S + 1e-6, u = (x - M)/d;
//   weight w = (1 - u^2)^2 for |u| <= 1, else 0;
//   result = sum(w x) / sum(w).
// NaN for an empty x. The medians are found with std::nth_element, so the
// cost is O(n); `x` is reordered.
double biweightMean(std::span<double> x, double c = 9.0);

// The EPS a chronology should reach to be trusted (Wigley, Briffa & Jones
// 1984).
inline constexpr double kEpsThreshold = 0.85;

// rbar and EPS over one window of years, as dplR's
// rwi.stats.running(method = "pearson") with every series its own tree.
//
// Within the window, every pair of series that share at least minOverlap
// years is correlated (Pearson) over the years both have. A missing ring and
// a ring of 0 (stored value 0) count as absent there. A pair in which either
// series is constant over the shared years gives no correlation.
//   series        n: the series that take part in at least one correlation;
//   correlations  the pairs correlated;
//   rbar          the mean of their correlations (NaN when there is none);
//   eps           the expressed population signal n*rbar / (1 + (n - 1)*rbar)
//                 (Wigley, Briffa & Jones 1984; NaN without rbar).
struct SignalWindow {
  int firstYear = 0, middleYear = 0, lastYear = 0;  // middle = first + (length - 1) / 2, rounded down
  int series = 0;
  long long correlations = 0;
  double rbar = std::numeric_limits<double>::quiet_NaN();
  double eps = std::numeric_limits<double>::quiet_NaN();
};

struct SignalStrength {
  std::vector<SignalWindow> windows;  // running windows, in year order
  SignalWindow whole;                 // one window over minYear..maxYear
  std::optional<int> epsReachedYear;  // firstYear of the earliest window with eps >= kEpsThreshold

  // The parameters and the span the windows were placed in.
  int windowLength = 50, windowOverlap = 25, minOverlap = 30;
  int minYear = 0, maxYear = -1;  // an empty span when the dataset has no series
};

// The running windows over minYear..maxYear, their years only (rbar and EPS
// NaN). Windows of windowLength years advance by windowLength - windowOverlap
// years, each lying wholly inside the span, and are centred in it: of the
// years left over, (span - length) mod advance, the smaller half lies before
// the first window and the larger after the last. A span shorter than the
// window gives one window over the whole span; an empty span (maxYear <
// minYear) none. Needs 1 <= windowLength and 0 <= windowOverlap < windowLength.
std::vector<SignalWindow> runningWindows(int minYear, int maxYear, int windowLength = 50, int windowOverlap = 25);

// The years left over before the first running window and after the last.
struct WindowMargins {
  int before = 0, after = 0;
};
WindowMargins runningWindowMargins(int minYear, int maxYear, int windowLength = 50, int windowOverlap = 25);

// rbar and EPS of the store's values in the running windows and over the
// whole span. The sum of a window's correlations is exact but is not found
// pair by pair: the series are grouped by the years they have in the window,
// and the correlations between two groups are summed at once from the sums of
// their centred, unit-length vectors over the years the groups share. The
// cost grows with the number of distinct groups, which is small when most
// series run through a window unbroken.
SignalStrength signalStrength(const RingWidthDataset& dataset, int windowLength = 50, int windowOverlap = 25,
                              int minOverlap = 30);

// The report block: a heading line (the window length, lag and placement,
// the overlap a pair needs), a column heading, one row per running window
// (start, middle and end year, n, correlations, rbar and EPS with 3
// decimals), then a row for the whole period.
std::vector<std::string> signalStrengthReportLines(const SignalStrength& s);

// The console line naming the first year where EPS reaches kEpsThreshold, or
// saying that it never does.
std::string epsConsoleLine(const SignalStrength& s);

}  // namespace tamber
