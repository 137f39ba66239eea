/*
 * Fits an autoregressive model to a series and subtracts what the model predicts from it. The fit
 * goes from the mean to autocovariances, then through orders of rising size, keeping the
 * coefficients with the lowest AIC. The residual step needs that model's mean, order and
 * coefficients, so fitting comes first.
 */
#include "dataset/prewhiten.h"

#include <cmath>
#include <limits>

namespace tamber {

int maxArOrder(int n) {
  if (n <= 1) return 0;
  // 100 values allow order 20; for 10 values the formula gives 10 and n - 1 cuts it to 9.
  const int byLength = static_cast<int>(std::floor(10.0 * std::log10(static_cast<double>(n))));
  return std::min(n - 1, byLength);
}

ArModel fitAutoregression(std::span<const double> x) {
  ArModel model;
  const int n = static_cast<int>(x.size());
  if (n == 0) return model;
  double sum = 0.0;
  for (double v : x) sum += v;
  model.mean = sum / n;
  const int maxOrder = maxArOrder(n);

  // Autocovariances c_0..c_maxOrder of the centred series.
  std::vector<double> centred(x.size());
  for (std::size_t t = 0; t < x.size(); ++t) centred[t] = x[t] - model.mean;
  std::vector<double> c(static_cast<std::size_t>(maxOrder) + 1, 0.0);
  for (int lag = 0; lag <= maxOrder; ++lag) {
    double s = 0.0;
    for (int t = 0; t + lag < n; ++t) s += centred[static_cast<std::size_t>(t)] * centred[static_cast<std::size_t>(t + lag)];
    // Dividing by n rather than n - lag keeps the implied variances from going negative, apart
    // from rounding.
    c[static_cast<std::size_t>(lag)] = s / n;
  }

  auto aicOf = [n](double variance, int order) { return n * std::log(variance) + 2.0 * order + 2.0; };
  // The negated test also catches a NaN variance; the mean is already set.
  if (!(c[0] > 0.0)) return model;  // constant: order 0, nothing to predict
  model.variances.push_back(c[0]);
  model.aic.push_back(aicOf(c[0], 0));

  // Levinson-Durbin: phi holds the coefficients of order k, after step k.
  std::vector<double> phi, previous;
  std::vector<double> best;
  double bestAic = model.aic[0];
  double variance = c[0];
  for (int k = 1; k <= maxOrder; ++k) {
    double numerator = c[static_cast<std::size_t>(k)];
    for (int j = 1; j < k; ++j) numerator -= phi[static_cast<std::size_t>(j - 1)] * c[static_cast<std::size_t>(k - j)];
    const double reflection = numerator / variance;
    // The update reads the old coefficients from both ends: at k = 3, phi_1 becomes old phi_1 -
    // reflection * old phi_2.
    previous = phi;
    phi.assign(static_cast<std::size_t>(k), 0.0);
    for (int j = 1; j < k; ++j) {
      phi[static_cast<std::size_t>(j - 1)] =
          previous[static_cast<std::size_t>(j - 1)] - reflection * previous[static_cast<std::size_t>(k - j - 1)];
    }
    phi[static_cast<std::size_t>(k - 1)] = reflection;
    variance *= 1.0 - reflection * reflection;
    // Stops before the logarithm of a zero or negative variance is taken; the best lower order
    // stands.
    if (!(variance > 0.0) || !std::isfinite(variance)) break;
    model.variances.push_back(variance);
    model.aic.push_back(aicOf(variance, k));
    if (model.aic.back() < bestAic) {
      bestAic = model.aic.back();
      best = phi;
    }
  }
  model.coefficients = best;
  model.order = static_cast<int>(best.size());
  return model;
}

void prewhiten(std::span<const double> x, const ArModel& model, std::span<double> out) {
  const std::size_t order = static_cast<std::size_t>(model.order);
  for (std::size_t t = 0; t < x.size(); ++t) {
    if (t < order) {
      out[t] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    double e = x[t] - model.mean;
    // Reads earlier values of x after out has been written there, so the two must not share
    // storage.
    for (std::size_t j = 1; j <= order; ++j) e -= model.coefficients[j - 1] * (x[t - j] - model.mean);
    out[t] = e + model.mean;
  }
}

}  // namespace tamber
