#pragma once
// Independent formulations the tests compare Tamber's statistics with,
// written straight from their definitions (no selection, no running sums),
// so that a fault in a fast method cannot hide in its oracle.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

namespace tamber::testing {

// The median by sorting a copy; the mean of the two middle values for an
// even count.
inline double sortedMedian(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const std::size_t n = x.size();
  return n % 2 == 1 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2.0;
}

// Tukey's biweight mean, one step from the median: weights (1 - u^2)^2 for
// u = (x - median) / (c * MAD + 1e-6) with |u| <= 1, the sums in the order
// of x (Mosteller and Tukey 1977; the chronology's C is 9).
inline double plainBiweight(const std::vector<double>& x, double c = 9.0) {
  const double m = sortedMedian(x);
  std::vector<double> deviations;
  for (double v : x) deviations.push_back(std::fabs(v - m));
  const double d = c * sortedMedian(deviations) + 1e-6;
  double sw = 0.0, swx = 0.0;
  for (double v : x) {
    const double u = (v - m) / d;
    if (std::fabs(u) <= 1.0) {
      sw += (1 - u * u) * (1 - u * u);
      swx += (1 - u * u) * (1 - u * u) * v;
    }
  }
  return swx / sw;
}

// Pearson's product-moment correlation of two samples of one length, from
// their deviations about the means (two passes).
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

}  // namespace tamber::testing
