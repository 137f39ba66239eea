#pragma once
// Spearman's rho as the tests compute it for themselves: average ranks found
// by counting (1 + the values below + half the other equal ones), and the
// Pearson correlation (support/oracles.h) of the ranks.
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "support/oracles.h"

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

inline double countedSpearman(const std::vector<double>& x, const std::vector<double>& y) {
  return pearson(countedRanks(x), countedRanks(y));
}

}  // namespace tamber::testing
