#pragma once
// Prewhitening: a series less what an autoregressive model predicts from its
// own past, so that its persistence from year to year (the biological memory
// of a tree) does not inflate its correlation with other series.
#include <span>
#include <vector>

namespace tamber {

// An autoregressive model of a series x_1..x_n,
//   x_t - mean = phi_1 (x_{t-1} - mean) + ... + phi_k (x_{t-k} - mean) + e_t,
// fitted by Yule-Walker as R's ar() does by default: the autocovariances
// c_j = (1/n) sum_t (x_t - mean)(x_{t+j} - mean) for j = 0..maxOrder, the
// equations solved for every order by the Levinson-Durbin recursion, which
// also gives each order's innovation variance v_k (v_0 = c_0). The order is
// the one with the smallest AIC(k) = n log(v_k) + 2k + 2 (the first on a
// tie) among 0..maxArOrder(n). A constant series, and the orders past one
// whose variance is no longer positive (a perfect fit), are not fitted
// further.
struct ArModel {
  int order = 0;
  double mean = 0.0;
  std::vector<double> coefficients;  // phi_1..phi_order
  std::vector<double> variances;     // v_0, v_1, ... for the orders fitted
  std::vector<double> aic;           // AIC of the same orders
};

// min(n - 1, floor(10 log10 n)), and 0 for n <= 1.
int maxArOrder(int n);

ArModel fitAutoregression(std::span<const double> x);

// The prewhitened series: out[t] = e_t + mean, the model's residual put back
// on the series' level, for t >= order; NaN for the first `order` values,
// which have no full past. `out` has the size of x.
void prewhiten(std::span<const double> x, const ArModel& model, std::span<double> out);

}  // namespace tamber
