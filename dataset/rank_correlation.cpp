#include "dataset/rank_correlation.h"

#include <math.h>  // lgamma_r: std::lgamma writes the global signgam, and the check runs on several threads

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numeric>

namespace tamber {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ln B(a, b) = ln G(a) + ln G(b) - ln G(a + b), for a, b > 0.
double logBeta(double a, double b) {
  int sign = 0;
  return ::lgamma_r(a, &sign) + ::lgamma_r(b, &sign) - ::lgamma_r(a + b, &sign);
}

// The continued fraction of the incomplete beta function (DLMF 8.17.22),
//   I_x(a, b) = x^a (1 - x)^b / (a B(a, b)) * 1 / (1 + d1 / (1 + d2 / (1 + ...))),
//   d(2m+1) = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)),
//   d(2m)   = m (b - m) x / ((a + 2m - 1)(a + 2m)),
// evaluated by the modified Lentz method (Thompson & Barnett 1986). It
// converges fast for x < (a + 1)/(a + b + 2).
double betaContinuedFraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  constexpr double kEpsilon = 1e-16;
  constexpr int kMaxTerms = 10000;
  auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double f = 1.0;  // the value of 1 + d1/(1 + ...) so far
  double c = 1.0;
  double d = 0.0;
  for (int j = 1; j <= kMaxTerms; ++j) {
    const int m = j / 2;
    const double dj = j % 2 == 1 ? -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0))
                                 : m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m));
    d = 1.0 / guard(1.0 + dj * d);
    c = guard(1.0 + dj / c);
    const double delta = c * d;
    f *= delta;
    if (std::fabs(delta - 1.0) < kEpsilon) break;
  }
  return 1.0 / f;
}

// I_x(a, b), with y = 1 - x given apart so that neither loses digits.
double regularisedBeta(double a, double b, double x, double y) {
  if (x <= 0.0) return 0.0;
  if (y <= 0.0) return 1.0;
  const double front = std::exp(a * std::log(x) + b * std::log(y) - logBeta(a, b));
  if (x < (a + 1.0) / (a + b + 2.0)) return front * betaContinuedFraction(a, b, x) / a;
  return 1.0 - front * betaContinuedFraction(b, a, y) / b;
}

// The distribution of S = sum (i - pi(i))^2 over the n! permutations pi of
// 1..n: entry s counts the permutations with S = s (0 <= s <= (n^3 - n)/3).
// Made once per n <= 9 by running through the permutations.
constexpr int kExactRankLimit = 9;

const std::vector<long>& rankStatisticCounts(int n) {
  static const std::array<std::vector<long>, kExactRankLimit + 1> counts = [] {
    std::array<std::vector<long>, kExactRankLimit + 1> all;
    for (int size = 1; size <= kExactRankLimit; ++size) {
      std::vector<int> perm(static_cast<std::size_t>(size));
      std::iota(perm.begin(), perm.end(), 0);
      std::vector<long>& c = all[static_cast<std::size_t>(size)];
      c.assign(static_cast<std::size_t>((size * size * size - size) / 3 + 1), 0);
      do {
        int s = 0;
        for (int i = 0; i < size; ++i) s += (i - perm[static_cast<std::size_t>(i)]) * (i - perm[static_cast<std::size_t>(i)]);
        ++c[static_cast<std::size_t>(s)];
      } while (std::next_permutation(perm.begin(), perm.end()));
    }
    return all;
  }();
  return counts[static_cast<std::size_t>(n)];
}

}  // namespace

double normalLower(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double studentTUpper(double t, double df) {
  if (std::isnan(t) || !(df > 0.0)) return kNaN;
  if (std::isinf(t)) return t > 0.0 ? 0.0 : 1.0;
  // Pr[|T| > |t|] = I_{df/(df + t^2)}(df/2, 1/2).
  const double t2 = t * t;
  const double twoTailed = regularisedBeta(df / 2.0, 0.5, df / (df + t2), t2 / (df + t2));
  return t > 0.0 ? twoTailed / 2.0 : 1.0 - twoTailed / 2.0;
}

double spearmanLowerProbability(int n, double s) {
  if (n <= 1 || s <= 0.0) return 0.0;
  const double nd = static_cast<double>(n);
  const double largest = nd * (nd * nd - 1.0) / 3.0;
  if (s > largest) return 1.0;
  if (n <= kExactRankLimit) {
    const std::vector<long>& counts = rankStatisticCounts(n);
    long below = 0, all = 0;
    for (std::size_t v = 0; v < counts.size(); ++v) {
      all += counts[v];
      if (static_cast<double>(v) < s) below += counts[v];
    }
    return static_cast<double>(below) / static_cast<double>(all);
  }
  // The Edgeworth series of AS 89 (Best & Roberts 1975) for the standardised
  // rho: x = (6 (s - 1) / (n^3 - n) - 1) sqrt(n - 1), with the published
  // coefficients of the correction term.
  static constexpr double c1 = 0.2274, c2 = 0.2531, c3 = 0.1745, c4 = 0.0758, c5 = 0.1033, c6 = 0.3932,
                          c7 = 0.0879, c8 = 0.0151, c9 = 0.0072, c10 = 0.0831, c11 = 0.0131, c12 = 4.6e-4;
  const double b = 1.0 / nd;
  const double x = (6.0 * (s - 1.0) * b / (nd * nd - 1.0) - 1.0) * std::sqrt(nd - 1.0);
  const double y = x * x;
  const double u =
      x * b *
      (c1 + b * (c2 + c3 * b) +
       y * (-c4 + b * (c5 + c6 * b) - y * b * (c7 + c8 * b - y * (c9 - c10 * b + y * b * (c11 - c12 * y)))));
  const double p = normalLower(x) - u / std::exp(y / 2.0);
  return std::clamp(p, 0.0, 1.0);
}

double rankCorrelation(std::span<const double> rx, std::span<const double> ry) {
  const double mean = (static_cast<double>(rx.size()) + 1.0) / 2.0;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t k = 0; k < rx.size(); ++k) {
    const double dx = rx[k] - mean, dy = ry[k] - mean;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (!(sxx > 0.0) || !(syy > 0.0)) return kNaN;
  return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

bool averageRanks(std::span<const double> values, std::span<double> ranks,
                  std::vector<std::pair<double, int>>& sorted) {
  const std::size_t n = values.size();
  sorted.resize(n);
  for (std::size_t k = 0; k < n; ++k) sorted[k] = {values[k], static_cast<int>(k)};
  std::sort(sorted.begin(), sorted.end());
  bool ties = false;
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first;
    while (last + 1 < n && sorted[last + 1].first == sorted[first].first) ++last;
    if (last > first) ties = true;
    // Ranks first + 1 .. last + 1 share their mean.
    const double rank = (static_cast<double>(first) + static_cast<double>(last)) / 2.0 + 1.0;
    for (std::size_t k = first; k <= last; ++k) ranks[static_cast<std::size_t>(sorted[k].second)] = rank;
    first = last + 1;
  }
  return ties;
}

void slidingRankCorrelations(std::span<const double> xRanks, std::span<const double> sequence, std::span<double> rho,
                             RankScratch& scratch) {
  const std::size_t n = xRanks.size();
  assert(sequence.size() + 1 == rho.size() + n);
  std::vector<int>& missingBefore = scratch.missingBefore;
  missingBefore.assign(sequence.size() + 1, 0);
  for (std::size_t k = 0; k < sequence.size(); ++k) missingBefore[k + 1] = missingBefore[k] + std::isnan(sequence[k]);
  // r[k]: the rank of sequence[k] within the current window.
  std::vector<double>& r = scratch.windowRanks;
  r.assign(sequence.size(), 0.0);
  bool previous = false;  // the window before this one was complete: slide from it
  for (std::size_t w = 0; w < rho.size(); ++w) {
    if (missingBefore[w + n] != missingBefore[w] || n < 2) {
      rho[w] = kNaN;
      previous = false;
      continue;
    }
    if (!previous) {
      averageRanks(sequence.subspan(w, n), std::span<double>(r).subspan(w, n), scratch.sorted);
    } else {
      const double leaving = sequence[w - 1], entering = sequence[w + n - 1];
      double less = 0.0, equal = 0.0;
      for (std::size_t k = w; k + 1 < w + n; ++k) {
        const double v = sequence[k];
        r[k] += (v > entering ? 1.0 : v == entering ? 0.5 : 0.0) - (v > leaving ? 1.0 : v == leaving ? 0.5 : 0.0);
        less += v < entering;
        equal += v == entering;
      }
      r[w + n - 1] = less + equal / 2.0 + 1.0;
    }
    previous = true;
    rho[w] = rankCorrelation(xRanks, std::span<const double>(r).subspan(w, n));
  }
}

RankCorrelation spearmanGreater(std::span<const double> x, std::span<const double> y, RankScratch& scratch) {
  assert(x.size() == y.size());
  if (x.size() < 2) return RankCorrelation{.n = static_cast<int>(x.size())};
  scratch.xRanks.resize(x.size());
  scratch.yRanks.resize(y.size());
  bool ties = averageRanks(x, scratch.xRanks, scratch.sorted);
  ties = averageRanks(y, scratch.yRanks, scratch.sorted) || ties;
  return spearmanGreaterOfRanks(scratch.xRanks, scratch.yRanks, ties);
}

RankCorrelation spearmanGreaterOfRanks(std::span<const double> xRanks, std::span<const double> yRanks, bool ties) {
  assert(xRanks.size() == yRanks.size());
  RankCorrelation r;
  r.n = static_cast<int>(xRanks.size());
  r.ties = ties;
  if (r.n < 2) return r;
  r.rho = rankCorrelation(xRanks, yRanks);
  if (std::isnan(r.rho)) return r;
  const double n = static_cast<double>(r.n);
  const double s = (n * n * n - n) * (1.0 - r.rho) / 6.0;
  if (r.n <= kSpearmanExactLimit && !r.ties) {
    // S is even without ties; AS 89 gives Pr[S' < s], so Pr[S' <= S] is
    // asked at S + 2 (S rounded to the whole number it is, up to rounding).
    r.p = spearmanLowerProbability(r.n, std::nearbyint(s) + 2.0);
  } else {
    const double rho = 1.0 - s / (n * (n * n - 1.0) / 6.0);
    const double t = rho / std::sqrt(std::max(0.0, 1.0 - rho * rho) / (n - 2.0));
    r.p = studentTUpper(t, n - 2.0);
  }
  return r;
}

}  // namespace tamber
