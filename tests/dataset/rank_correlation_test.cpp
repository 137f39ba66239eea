// Spearman's rho and its one-sided p-value against worked values, published
// tables and formulations of the test's own: ranks by counting, the exact
// distribution of the rank statistic by running through the permutations.
#include "dataset/rank_correlation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "support/counted_ranks.h"

namespace tamber {
namespace {

using testing::countedRanks;
using testing::pearson;

// Pr[S < s] over all n! permutations, counted (the counts of each S made
// once per n).
double enumeratedLower(int n, double s) {
  static std::vector<std::vector<long>> counts(11);
  std::vector<long>& c = counts.at(static_cast<std::size_t>(n));
  if (c.empty()) {
    c.assign(static_cast<std::size_t>((n * n * n - n) / 3 + 1), 0);
    std::vector<int> perm(static_cast<std::size_t>(n));
    std::iota(perm.begin(), perm.end(), 0);
    do {
      long sum = 0;
      for (int i = 0; i < n; ++i) sum += (i - perm[static_cast<std::size_t>(i)]) * (i - perm[static_cast<std::size_t>(i)]);
      ++c[static_cast<std::size_t>(sum)];
    } while (std::next_permutation(perm.begin(), perm.end()));
  }
  long below = 0, all = 0;
  for (std::size_t v = 0; v < c.size(); ++v) {
    all += c[v];
    if (static_cast<double>(v) < s) below += c[v];
  }
  return static_cast<double>(below) / static_cast<double>(all);
}

// R's cor.test(x, y, method = "spearman", alternative = "greater") on the
// tuna data of its own examples (Hollander & Wolfe 1973): S = 48, rho 0.6,
// p-value 0.0484 (exact, n = 9).
TEST(Spearman, TunaExampleOfRsCorTest) {
  const std::vector<double> x{44.4, 45.9, 41.9, 53.3, 44.7, 44.1, 50.7, 45.2, 60.1};
  const std::vector<double> y{2.6, 3.1, 2.5, 5.0, 3.6, 4.0, 5.2, 2.8, 3.8};
  RankScratch scratch;
  const RankCorrelation r = spearmanGreater(x, y, scratch);
  EXPECT_EQ(r.n, 9);
  EXPECT_FALSE(r.ties);
  EXPECT_NEAR(r.rho, 0.6, 1e-15);
  EXPECT_NEAR(r.p, 0.0484, 5e-5);
  EXPECT_DOUBLE_EQ(r.p, enumeratedLower(9, 50.0));  // Pr[S <= 48]
}

// rho against the Pearson correlation of ranks found by counting, with and
// without ties; constant data and too few pairs give no correlation.
TEST(Spearman, RhoIsThePearsonCorrelationOfAverageRanks) {
  struct Case {
    std::vector<double> x, y;
    bool ties;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5}, {5, 6, 7, 8, 7.5}, false},
      {{3, 1, 3, 2, 5, 3}, {1, 2, 2, 4, 0, 9}, true},
      {{0.5, -1, 2, 2, 7, 1e-9, 3}, {1, 1, 1, 2, 2, 2, 3}, true},
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
  };
  RankScratch scratch;
  for (const Case& c : cases) {
    const RankCorrelation r = spearmanGreater(c.x, c.y, scratch);
    EXPECT_EQ(r.ties, c.ties);
    EXPECT_NEAR(r.rho, pearson(countedRanks(c.x), countedRanks(c.y)), 1e-14);
  }
  EXPECT_TRUE(std::isnan(spearmanGreater(std::vector<double>{1, 1, 1}, std::vector<double>{1, 2, 3}, scratch).rho));
  EXPECT_TRUE(std::isnan(spearmanGreater(std::vector<double>{1}, std::vector<double>{2}, scratch).p));
  std::vector<double> ranks(4);
  std::vector<std::pair<double, int>> work;
  EXPECT_TRUE(averageRanks(std::vector<double>{3, 1, 3, 2}, ranks, work));
  EXPECT_EQ(ranks, (std::vector<double>{3.5, 1, 3.5, 2}));
}

// The exact distribution (n <= 9) against the permutations counted here, at
// every value of S and just past both ends.
TEST(Spearman, ExactProbabilitiesUpToNine) {
  for (int n = 2; n <= 7; ++n) {
    const int largest = (n * n * n - n) / 3;
    for (int s = -2; s <= largest + 3; ++s) {
      EXPECT_DOUBLE_EQ(spearmanLowerProbability(n, s), enumeratedLower(n, s)) << "n " << n << " s " << s;
    }
  }
  // Published one-sided values: n = 5, rho = 0.9 (S = 2) has p = 5/120; n =
  // 4, rho = 1 (S = 0) has p = 1/24.
  EXPECT_DOUBLE_EQ(spearmanLowerProbability(5, 4.0), 5.0 / 120.0);
  EXPECT_DOUBLE_EQ(spearmanLowerProbability(4, 2.0), 1.0 / 24.0);
}

// Above n = 9 the Edgeworth series: within 0.001 of the exact distribution
// of n = 10 (its largest error there is 0.00056), and at the critical values of the published tables
// (one-sided 5 %: n = 10 rho 0.564, n = 20 0.380, n = 30 0.306, n = 50 0.235;
// Zar 1972) a p-value of about 0.05.
TEST(Spearman, EdgeworthSeriesAboveNine) {
  for (int s = 0; s <= 330; s += 2) {
    EXPECT_NEAR(spearmanLowerProbability(10, s + 2.0), enumeratedLower(10, s + 2.0), 1e-3) << "S " << s;
  }
  struct Critical {
    int n;
    double rho;
  };
  for (const Critical c : {Critical{10, 0.564}, {20, 0.380}, {30, 0.306}, {50, 0.235}}) {
    const double n = c.n;
    const double s = std::round((n * n * n - n) * (1.0 - c.rho) / 6.0 / 2.0) * 2.0;  // an even S
    EXPECT_NEAR(spearmanLowerProbability(c.n, s + 2.0), 0.05, 0.003) << "n " << c.n;
  }
}

// Student's t upper tail at tabled quantiles.
TEST(StudentT, UpperTailAtTabledQuantiles) {
  struct Row {
    double t, df, upper;
  };
  const Row rows[] = {{1.812461, 10, 0.05},   {2.570582, 5, 0.025},  {2.457262, 30, 0.01},
                      {1.646379, 1000, 0.05}, {6.313752, 1, 0.05},   {2.617421, 120, 0.005},
                      {0.0, 7, 0.5},          {-1.812461, 10, 0.95}};
  for (const Row& r : rows) {
    EXPECT_NEAR(studentTUpper(r.t, r.df), r.upper, r.upper * 1e-5 + 1e-7) << "t " << r.t << " df " << r.df;
  }
  EXPECT_EQ(studentTUpper(INFINITY, 3), 0.0);
  EXPECT_EQ(studentTUpper(-INFINITY, 3), 1.0);
  EXPECT_NEAR(normalLower(1.959964), 0.975, 1e-7);
}

// With ties, or above 1290 pairs, p comes from the t distribution of rho.
TEST(Spearman, TiesAndLongSeriesUseTheTDistribution) {
  RankScratch scratch;
  const std::vector<double> x{1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<double> y{2, 1, 4, 3, 6, 5, 8, 7, 9, 12, 11, 10};
  const RankCorrelation tied = spearmanGreater(x, y, scratch);
  ASSERT_TRUE(tied.ties);
  const double n = 12;
  EXPECT_NEAR(tied.p, studentTUpper(tied.rho * std::sqrt((n - 2) / (1 - tied.rho * tied.rho)), n - 2), 1e-12);

  std::mt19937 rng(5);
  std::normal_distribution<double> normal;
  for (int size : {1290, 1291}) {
    std::vector<double> a, b;
    for (int k = 0; k < size; ++k) {
      a.push_back(normal(rng));
      b.push_back(0.05 * a.back() + normal(rng));
    }
    const RankCorrelation r = spearmanGreater(a, b, scratch);
    const double m = size;
    const double tApprox = studentTUpper(r.rho * std::sqrt((m - 2) / (1 - r.rho * r.rho)), m - 2);
    if (size <= kSpearmanExactLimit) {
      const double s = std::nearbyint((m * m * m - m) * (1 - r.rho) / 6);
      EXPECT_DOUBLE_EQ(r.p, spearmanLowerProbability(size, s + 2));
    } else {
      EXPECT_NEAR(r.p, tApprox, 1e-12);
    }
    EXPECT_NEAR(r.p, tApprox, 2e-3);  // the two agree closely there
  }
}

// Every window's rho from the sliding ranks equals a fresh Spearman of that
// window; windows holding a missing value have none.
TEST(SlidingRanks, EveryWindowAsIfRankedAlone) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> draw(0, 12);  // few distinct values: ties
  for (const int n : {2, 5, 30}) {
    std::vector<double> x(static_cast<std::size_t>(n)), sequence(static_cast<std::size_t>(n + 20));
    for (double& v : x) v = draw(rng);
    for (double& v : sequence) v = draw(rng);
    sequence[static_cast<std::size_t>(n / 2 + 7)] = NAN;
    RankScratch scratch;
    std::vector<double> xRanks(x.size());
    averageRanks(x, xRanks, scratch.sorted);
    std::vector<double> rho(21);
    slidingRankCorrelations(xRanks, sequence, rho, scratch);
    for (std::size_t w = 0; w < rho.size(); ++w) {
      const std::vector<double> window(sequence.begin() + static_cast<long>(w),
                                       sequence.begin() + static_cast<long>(w) + n);
      if (std::any_of(window.begin(), window.end(), [](double v) { return std::isnan(v); })) {
        EXPECT_TRUE(std::isnan(rho[w])) << "window " << w;
        continue;
      }
      RankScratch fresh;
      const double expected = spearmanGreater(x, window, fresh).rho;
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(rho[w]));
      } else {
        EXPECT_NEAR(rho[w], expected, 1e-13) << "n " << n << " window " << w;
      }
    }
  }
}

}  // namespace
}  // namespace tamber
