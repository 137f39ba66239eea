#pragma once
// The chronology of a dataset: the mean of its series by calendar year, with
// the sample depth, and its signal strength (rbar and EPS) in running windows
// and over the whole period. Both are computed from the current variable of
// the store (ring widths, spline values or indices); the formatters at the end
// turn the signal strength into report lines and a console line.
#include <cstdint>
#include <functional>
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
//
// The RCS indices are stored truncated to 0.01; their chronology is built
// from the unrounded indices instead, given as `unrounded`: one value per
// position of the value store (position p at entry p - 1, as RingIndices
// holds them), used in place of the stored value of every measured ring. A
// NaN entry of a measured ring (a ring the regional curve could not divide)
// counts as the 0 the store holds for it. An empty `unrounded` means the
// store's own values.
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
Chronology buildChronology(const RingWidthDataset& dataset, ChronologyMean mean,
                           std::span<const double> unrounded = {});

// One-step Tukey biweight mean (Mosteller & Tukey 1977), as dplR's tbrm:
//   M = median of x (the mean of the two middle values for an even count);
//   S = median |x - M| (the raw median absolute deviation, NOT scaled by
//       1.4826 to estimate a standard deviation);
//   d = c*S + 1e-6, u = (x - M)/d;
//   weight w = (1 - u^2)^2 for |u| <= 1, else 0;
//   result = sum(w x) / sum(w), both sums taken in the order of x.
// NaN for an empty x. The medians are found by selection, so the cost is
// O(n); `x` is left as it is.
double biweightMean(std::span<const double> x, double c = 9.0);

// The EPS a chronology should reach to be trusted (Wigley, Briffa & Jones
// 1984).
inline constexpr double kEpsThreshold = 0.85;

// rbar and EPS over one window of years, as dplR's
// rwi.stats.running(method = "pearson") with every series its own tree.
//
// Within the window, every pair of series that share at least minOverlap
// years is correlated (Pearson) over the years both have. A missing ring and
// a ring of 0 (value 0) count as absent there. A pair in which either
// series is constant over the shared years gives no correlation.
//   series        n: the series that take part in at least one correlation;
//   correlations  the pairs correlated;
//   rbar          the mean of their correlations (NaN when there is none),
//                 in -1..1;
//   eps           the expressed population signal n*rbar / (1 + (n - 1)*rbar)
//                 (Wigley, Briffa & Jones 1984); NaN without rbar, and NaN
//                 with epsUndefined set where 1 + (n - 1)*rbar is zero or
//                 below (rbar at or below -1/(n - 1), possible when the pairs
//                 share different years): there the formula means nothing.
struct SignalWindow {
  int firstYear = 0, middleYear = 0, lastYear = 0;  // middle = first + (length - 1) / 2, rounded down
  int series = 0;
  long long correlations = 0;
  double rbar = std::numeric_limits<double>::quiet_NaN();
  double eps = std::numeric_limits<double>::quiet_NaN();
  bool epsUndefined = false;
};

// EPS of n series with the mean correlation rbar, as SignalWindow defines
// it: NaN (and `undefined` set) where 1 + (n - 1)*rbar is zero or below,
// allowing for the rounding of rbar.
double expressedPopulationSignal(int n, double rbar, bool& undefined);

struct SignalStrength {
  std::vector<SignalWindow> windows;  // running windows, in year order
  SignalWindow whole;                 // one window over minYear..maxYear
  std::optional<int> epsReachedYear;  // firstYear of the earliest window with eps >= kEpsThreshold

  // The parameters, the span of the dataset, and the span the running
  // windows were centred in: the years in which at least two series have a
  // value that counts (measured, not 0), from the first such year to the
  // last; minYear..maxYear when no year has two.
  int windowLength = 50, windowOverlap = 25, minOverlap = 30;
  int minYear = 0, maxYear = -1;  // an empty span when the dataset has no series
  int placedFirst = 0, placedLast = -1;
  bool placedOnReplicatedYears = false;  // placedFirst..placedLast are the years with two series or more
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

// What signalStrength is asked to do besides the dataset: the windows, the
// overlap a pair needs, the values (`unrounded`, as buildChronology takes
// them), and `progress`, called now and then on the calling thread with the
// share of the work done (0 to 1), for a long run's progress line.
struct SignalOptions {
  int windowLength = 50, windowOverlap = 25, minOverlap = 30;
  std::span<const double> unrounded;
  std::function<void(double done)> progress;
};

// rbar and EPS of the values in the running windows, centred in the years
// that have two series or more, and over the whole span.
//
// Every correlation is exact (Pearson's r of the pair over the years it
// shares), but a window's sum of them is not always found pair by pair: the
// series are grouped by the years they have in the window, and the
// correlations between two groups of several series are summed at once from
// the sums of their centred, unit-length vectors over the years the groups
// share; between single series each r is formed from running sums along the
// series (checked against cancellation, and formed directly where they
// could lose digits). The memory is linear in the series and their rings
// (nothing is kept per pair of groups), whatever the number of distinct
// spans; the time grows with the pairs of groups times the years they share,
// which is small when most series run through a window unbroken, and is
// shared among the cores for large windows.
SignalStrength signalStrength(const RingWidthDataset& dataset, const SignalOptions& options);
SignalStrength signalStrength(const RingWidthDataset& dataset, int windowLength = 50, int windowOverlap = 25,
                              int minOverlap = 30);

// The report block: a heading line (the window length, lag and placement,
// the overlap a pair needs), a column heading, one row per running window
// (start, middle and end year, n, correlations, rbar and EPS with 3
// decimals; "undefined" for an EPS that is, with a line saying why after
// the table), then a row for the whole period.
std::vector<std::string> signalStrengthReportLines(const SignalStrength& s);

// The console line naming the first year where EPS reaches kEpsThreshold, or
// saying that it never does.
std::string epsConsoleLine(const SignalStrength& s);

}  // namespace tamber
