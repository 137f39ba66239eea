// The autoregressive fit and the prewhitening: the Yule-Walker equations of
// every order solved here by elimination, known processes recovered, and the
// residuals of the chosen model.
#include "dataset/prewhiten.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tamber {
namespace {

// x_t = phi_1 x_{t-1} + ... + e_t + 10, e standard normal, after a burn-in.
std::vector<double> simulate(const std::vector<double>& phi, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> z(static_cast<std::size_t>(n + 200), 0.0);
  for (std::size_t t = phi.size(); t < z.size(); ++t) {
    z[t] = normal(rng);
    for (std::size_t j = 0; j < phi.size(); ++j) z[t] += phi[j] * z[t - 1 - j];
  }
  std::vector<double> x(z.end() - n, z.end());
  for (double& v : x) v += 10.0;
  return x;
}

// The model of every order from the Toeplitz system R phi = r solved by
// Gaussian elimination, its variance c_0 - sum phi_j c_j, and the order with
// the least n log(v) + 2k + 2.
struct DirectFit {
  int order = 0;
  std::vector<double> phi;
  std::vector<double> aic;
};

DirectFit directYuleWalker(const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  double mean = 0;
  for (double v : x) mean += v;
  mean /= n;
  const int maxOrder = std::min(n - 1, static_cast<int>(std::floor(10 * std::log10(n))));
  std::vector<double> c(static_cast<std::size_t>(maxOrder) + 1);
  for (int lag = 0; lag <= maxOrder; ++lag) {
    for (int t = 0; t + lag < n; ++t) c[lag] += (x[t] - mean) * (x[t + lag] - mean);
    c[lag] /= n;
  }
  DirectFit best;
  double bestAic = INFINITY;
  for (int k = 0; k <= maxOrder; ++k) {
    std::vector<std::vector<double>> a(k, std::vector<double>(k + 1));
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < k; ++j) a[i][j] = c[std::abs(i - j)];
      a[i][k] = c[i + 1];
    }
    for (int col = 0; col < k; ++col) {
      int pivot = col;
      for (int r = col + 1; r < k; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
      }
      std::swap(a[col], a[pivot]);
      for (int r = 0; r < k; ++r) {
        if (r == col) continue;
        const double f = a[r][col] / a[col][col];
        for (int j = col; j <= k; ++j) a[r][j] -= f * a[col][j];
      }
    }
    std::vector<double> phi(k);
    double v = c[0];
    for (int i = 0; i < k; ++i) {
      phi[i] = a[i][k] / a[i][i];
      v -= phi[i] * c[i + 1];
    }
    const double aic = n * std::log(v) + 2.0 * k + 2.0;
    best.aic.push_back(aic);
    if (aic < bestAic) {
      bestAic = aic;
      best.order = k;
      best.phi = phi;
    }
  }
  return best;
}

TEST(Prewhiten, LargestOrderTried) {
  const std::pair<int, int> rows[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {10, 9}, {11, 10}, {50, 16},
                                      {100, 20}, {1000, 30}, {2100, 33}};
  for (const auto& [n, order] : rows) EXPECT_EQ(maxArOrder(n), order) << "n " << n;
}

// The Levinson-Durbin recursion gives the model, the variances and the AIC
// of the equations solved directly, order by order.
TEST(Prewhiten, YuleWalkerAsTheEquationsSolvedDirectly) {
  for (const auto& phi : {std::vector<double>{0.6}, std::vector<double>{0.5, -0.3}, std::vector<double>{},
                          std::vector<double>{0.2, 0.1, 0.35}}) {
    for (int n : {12, 80, 400}) {
      const std::vector<double> x = simulate(phi, n, 7u + static_cast<unsigned>(n));
      const ArModel model = fitAutoregression(x);
      const DirectFit direct = directYuleWalker(x);
      ASSERT_EQ(model.order, direct.order) << "n " << n;
      ASSERT_EQ(model.aic.size(), direct.aic.size());
      for (std::size_t k = 0; k < direct.aic.size(); ++k) EXPECT_NEAR(model.aic[k], direct.aic[k], 1e-9);
      for (int j = 0; j < model.order; ++j) EXPECT_NEAR(model.coefficients[j], direct.phi[j], 1e-10);
    }
  }
}

// Long realisations of known processes give back their order and
// coefficients, and their prewhitened values lose the persistence.
TEST(Prewhiten, KnownProcessesRecovered) {
  struct Process {
    std::vector<double> phi;
  };
  for (const Process& p : {Process{{0.6}}, Process{{0.5, -0.3}}, Process{{}}}) {
    const std::vector<double> x = simulate(p.phi, 2000, 11);
    const ArModel model = fitAutoregression(x);
    ASSERT_EQ(model.order, static_cast<int>(p.phi.size()));
    for (std::size_t j = 0; j < p.phi.size(); ++j) EXPECT_NEAR(model.coefficients[j], p.phi[j], 0.05);
    EXPECT_NEAR(model.mean, 10.0, 0.15);

    std::vector<double> white(x.size());
    prewhiten(x, model, white);
    for (int t = 0; t < model.order; ++t) EXPECT_TRUE(std::isnan(white[t]));
    double mean = 0, c0 = 0, c1 = 0;
    const int first = model.order, n = static_cast<int>(x.size()) - first;
    for (int t = first; t < first + n; ++t) mean += white[t] / n;
    for (int t = first; t < first + n; ++t) c0 += (white[t] - mean) * (white[t] - mean);
    for (int t = first + 1; t < first + n; ++t) c1 += (white[t] - mean) * (white[t - 1] - mean);
    EXPECT_NEAR(c1 / c0, 0.0, 0.05);        // no lag-1 autocorrelation left
    EXPECT_NEAR(mean, model.mean, 0.05);    // on the series' level
  }
}

// The residual of the chosen model put back on the series' level.
TEST(Prewhiten, ResidualsOfTheModelPlusTheMean) {
  const std::vector<double> x{1.0, 1.4, 0.7, 1.2, 0.9};
  ArModel model;
  model.order = 2;
  model.mean = 1.04;
  model.coefficients = {0.5, -0.25};
  std::vector<double> out(x.size());
  prewhiten(x, model, out);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  EXPECT_DOUBLE_EQ(out[2], (0.7 - 1.04) - 0.5 * (1.4 - 1.04) + 0.25 * (1.0 - 1.04) + 1.04);
  EXPECT_DOUBLE_EQ(out[4], (0.9 - 1.04) - 0.5 * (1.2 - 1.04) + 0.25 * (0.7 - 1.04) + 1.04);

  // A constant series has no model: its values stay as they are.
  const std::vector<double> flat(6, 2.5);
  const ArModel none = fitAutoregression(flat);
  EXPECT_EQ(none.order, 0);
  out.assign(flat.size(), 0.0);
  prewhiten(flat, none, out);
  EXPECT_EQ(out, flat);
  EXPECT_EQ(fitAutoregression(std::vector<double>{3.0}).order, 0);
}

}  // namespace
}  // namespace tamber
