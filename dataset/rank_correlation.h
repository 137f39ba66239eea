#pragma once
// Spearman's rank correlation and its one-sided test for a positive
// correlation, with the probabilities it needs: the exact and Edgeworth
// distribution of the rank statistic (Best & Roberts 1975, algorithm AS 89),
// Student's t and the normal distribution.
#include <limits>
#include <span>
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
  std::vector<int> order;
  std::vector<double> xRanks, yRanks;
};

RankCorrelation spearmanGreater(std::span<const double> x, std::span<const double> y, RankScratch& scratch);
// rho alone (no p-value).
double spearmanRho(std::span<const double> x, std::span<const double> y, RankScratch& scratch);

// The ranks 1..n of `values` into `ranks` (the mean rank for tied values);
// true when some value occurs more than once. `order` is work space.
bool averageRanks(std::span<const double> values, std::span<double> ranks, std::vector<int>& order);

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
