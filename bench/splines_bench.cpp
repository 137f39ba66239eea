// Timings of the spline kernels on the largest inputs Tamber gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "splines/cgcv1.h"
#include "splines/cubgcv.h"
#include "splines/seq4pg.h"

namespace {

float noise(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<float>((state >> 8) % 1000) / 1000.0f - 0.5f;
}

std::vector<float> series(int n) {
  std::vector<float> y(n);
  unsigned state = 1u;
  for (int i = 0; i < n; ++i) y[i] = 2.0f * std::exp(-i / 300.0f) + 0.3f * std::sin(i / 20.0f) + 0.4f * noise(state) + 1.0f;
  return y;
}

// A series of 2100 values and one of the maximum length, with the
// minimum-GCV search (jdt = -1), and with a fixed bandwidth.
void BM_Cgcv1(benchmark::State& state) {
  const int jdt = static_cast<int>(state.range(0));
  const std::vector<float> y = series(static_cast<int>(state.range(1)));
  std::vector<float> ys(y.size()), se(y.size());
  for (auto _ : state) {
    int j = jdt;
    float var = -1.0f;
    tamber::cgcv1(tamber::kSeriesCapacity, y, ys, j, var, se);
    benchmark::DoNotOptimize(ys.data());
  }
}
BENCHMARK(BM_Cgcv1)
    ->Args({-1, 2100})
    ->Args({50, 2100})
    ->Args({-1, tamber::kSeriesCapacity})
    ->Args({50, tamber::kSeriesCapacity})
    ->Unit(benchmark::kMillisecond);

// The largest cloud: 1499999 dots over 500 calendar years, in gathering order
// (series after series, so the years are not sorted); bandwidth 0 = minimum GCV.
void BM_Seq4pgLargestCloud(benchmark::State& state) {
  const float bw = static_cast<float>(state.range(0));
  std::vector<float> year, value;
  year.reserve(1499999);
  value.reserve(1499999);
  unsigned s = 7u;
  for (int i = 0; year.size() < 1499999u; ++i) {
    const int first = 1500 + (i * 37) % 400;
    for (int k = 0; k < 100 && year.size() < 1499999u; ++k) {
      year.push_back(static_cast<float>(first + k));
      value.push_back(1.0f + 0.3f * std::sin((first + k) / 30.0f) + noise(s));
    }
  }
  for (auto _ : state) {
    tamber::CloudFit fit = tamber::seq4pg(tamber::kCloudCapacity, year, value, 0.5f, bw);
    benchmark::DoNotOptimize(fit.value.data());
  }
}
BENCHMARK(BM_Seq4pgLargestCloud)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

// The GCV spline alone on many distinct abscissae: linear in n.
void BM_CubgcvDistinctPoints(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(n), f(n), df(n);
  unsigned s = 3u;
  for (int i = 0; i < n; ++i) {
    x[i] = i * 0.25;
    f[i] = std::sin(i / 500.0) + noise(s);
    df[i] = 1.0 / (1 + i % 5);
  }
  for (auto _ : state) {
    tamber::SplineFit fit = tamber::cubgcv(x, f, df, tamber::kCloudCapacity, -1.0, 1);
    benchmark::DoNotOptimize(fit.y.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_CubgcvDistinctPoints)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
