#pragma once
// Spearman's rho as the tests compute it for themselves: average ranks found
// by counting (1 + the values below + half the other equal ones) and the
// Pearson correlation of two vectors, each written from its definition.
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace tamber::testing {

inline std::vector<double> countedRanks(const std::vector<double>& v) {
  std::vector<double> r;
  for (double a : v) {
    double below = 0.0, equal = 0.0;
    for (double b : v) {
      below += b < a;
      equal += b == a;
    }
    r.push_back(1.0 + below + (equal - 1.0) / 2.0);
  }
  return r;
}

inline double pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n, my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

inline double countedSpearman(const std::vector<double>& x, const std::vector<double>& y) {
  return pearson(countedRanks(x), countedRanks(y));
}

}  // namespace tamber::testing
