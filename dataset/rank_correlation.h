#pragma once
// Spearman's rank correlation and its one-sided test for a positive
// correlation, with the probabilities it needs: the exact and Edgeworth
// distribution of the rank statistic (Best & Roberts 1975, algorithm AS 89),
// Student's t and the normal distribution.
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace tamber {

// Spearman's rho of x against y and the p-value of the one-sided test whose
// alternative is a positive correlation, as R's
// cor.test(x, y, method = "spearman", alternative = "greater") gives them:
//
//   rho  the Pearson correlation of the ranks (tied values take the mean of
//        their ranks); NaN when x or y is constant or there are fewer than 2
//        pairs;
//   S    (n^3 - n)(1 - rho)/6, the sum of the squared rank differences when
//        there are no ties;
//   p    Pr[S' <= S] under independence: by AS 89 (exact for n <= 9, an
//        Edgeworth series above) when n <= kSpearmanExactLimit and neither
//        x nor y has ties, otherwise from Student's t with n - 2 degrees of
//        freedom, t = rho sqrt((n - 2)/(1 - rho^2)). NaN with rho.
//
// x and y hold the pairs (x[k], y[k]); no value may be NaN.
struct RankCorrelation {
  double rho = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
  int n = 0;          // pairs
  bool ties = false;  // x or y holds a value twice: p from the t distribution
};

// The largest n for which the p-value without ties is found by AS 89.
inline constexpr int kSpearmanExactLimit = 1290;

// Buffers the ranking reuses from call to call.
struct RankScratch {
  std::vector<std::pair<double, int>> sorted;
  std::vector<double> xRanks, yRanks, windowRanks;
  std::vector<int> missingBefore;
};

RankCorrelation spearmanGreater(std::span<const double> x, std::span<const double> y, RankScratch& scratch);
// The same from the average ranks of the pairs; `ties` says whether a rank
// is shared in either.
RankCorrelation spearmanGreaterOfRanks(std::span<const double> xRanks, std::span<const double> yRanks, bool ties);

// The ranks 1..n of `values` into `ranks` (the mean rank for tied values);
// true when some value occurs more than once. `sorted` is work space.
bool averageRanks(std::span<const double> values, std::span<double> ranks,
                  std::vector<std::pair<double, int>>& sorted);

// The Pearson correlation of two rank vectors of the same length n >= 2
// (their mean is (n + 1)/2 whatever the ties): Spearman's rho of the values
// they rank. NaN when either is constant; clamped to [-1, 1].
double rankCorrelation(std::span<const double> xRanks, std::span<const double> yRanks);

// Spearman's rho of n values, given by their average ranks, against every
// window of n consecutive values of `sequence`: rho[w] for the window
// sequence[w .. w + n - 1], NaN where the window holds a missing value (NaN)
// or is constant. rho has sequence.size() - n + 1 places. Each window's ranks
// follow from the last one's in O(n): the value that leaves and the value
// that enters move every other rank by 0, 1/2 or 1.
void slidingRankCorrelations(std::span<const double> xRanks, std::span<const double> sequence, std::span<double> rho,
                             RankScratch& scratch);

// AS 89: Pr[S < s] for the rank statistic S of n pairs under independence
// (every permutation equally likely). Exact for n <= 9 (from the
// distribution of S over all n! permutations), an Edgeworth series
// otherwise; 0 for n <= 1 or s <= 0, 1 beyond the largest S, (n^3 - n)/3.
double spearmanLowerProbability(int n, double s);

// Pr[T > t] for Student's t with df > 0 degrees of freedom; 0 for t = +inf,
// 1 for t = -inf.
double studentTUpper(double t, double df);

// Pr[Z <= z] for the standard normal distribution.
double normalLower(double z);

}  // namespace tamber
