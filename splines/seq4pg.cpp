#include "splines/seq4pg.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

#include "splines/bandwidth.h"
#include "splines/cubgcv.h"
#include "splines/spline_bands.h"
#include "splines/spline_failure.h"

namespace tamber {

namespace {

// The bandwidth reported for a straight-line fit (no finite bandwidth).
constexpr float kStraightLineBandwidth = 1.0e10f;

// Counting sort by year when every year is a whole number and the years span
// at most a few times as many years as there are dots (always so for calendar
// years). Stable. Returns false, writing nothing, when that does not hold.
bool countingSortByYear(std::span<const float> xdot, std::span<const float> ydot,
                        std::vector<float>& sortedYear, std::vector<float>& sortedValue) {
  const std::size_t m = xdot.size();
  float low = xdot[0];
  float high = xdot[0];
  for (float year : xdot) {
    if (!std::isfinite(year) || year != std::trunc(year)) return false;
    low = std::min(low, year);
    high = std::max(high, year);
  }
  // Whole-number floats: their difference is exact in double.
  const double span = static_cast<double>(high) - static_cast<double>(low);
  const double bucketLimit = 4.0 * static_cast<double>(m) + 65536.0;
  if (span > bucketLimit) return false;
  const std::size_t buckets = static_cast<std::size_t>(span) + 1;  // span is a whole number
  auto bucketOf = [low](float year) {
    // A whole number in 0..span, hence exact.
    return static_cast<std::size_t>(static_cast<double>(year) - static_cast<double>(low));
  };
  std::vector<std::size_t> start(buckets + 1, 0);
  for (float year : xdot) ++start[bucketOf(year) + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  sortedYear.resize(m);
  sortedValue.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t to = start[bucketOf(xdot[i])]++;
    sortedYear[to] = xdot[i];
    sortedValue[to] = ydot[i];
  }
  return true;
}

// Any other years: a stable comparison sort, years that are not numbers last.
void comparisonSortByYear(std::span<const float> xdot, std::span<const float> ydot,
                          std::vector<float>& sortedYear, std::vector<float>& sortedValue) {
  std::vector<std::pair<float, float>> dots(xdot.size());
  for (std::size_t i = 0; i < xdot.size(); ++i) dots[i] = {xdot[i], ydot[i]};
  std::stable_sort(dots.begin(), dots.end(), [](const auto& a, const auto& b) {
    if (std::isnan(a.first)) return false;
    if (std::isnan(b.first)) return true;
    return a.first < b.first;
  });
  sortedYear.resize(dots.size());
  sortedValue.resize(dots.size());
  for (std::size_t i = 0; i < dots.size(); ++i) {
    sortedYear[i] = dots[i].first;
    sortedValue[i] = dots[i].second;
  }
}

}  // namespace

void rankrr(int mmax, std::span<const float> xdot, std::span<const float> ydot,
            std::vector<float>& sortedYear, std::vector<float>& sortedValue) {
  assert(xdot.size() == ydot.size());
  const int m = pointCount(xdot.size());
  if (m < 1) throw SplineFailure{.kind = SplineFailureKind::SortNoDots, .count = m};
  if (m > mmax) throw SplineFailure{.kind = SplineFailureKind::SortOverCapacity, .count = m, .capacity = mmax};
  if (!countingSortByYear(xdot, ydot, sortedYear, sortedValue)) {
    comparisonSortByYear(xdot, ydot, sortedYear, sortedValue);
  }
}

MergedPoints amrep(int nmax, std::span<const float> year, std::span<const float> value,
                   float tolerance) {
  assert(year.size() == value.size());
  const int ni = pointCount(year.size());
  if (ni >= nmax) throw SplineFailure{.kind = SplineFailureKind::MergeOverCapacity, .count = ni, .capacity = nmax};
  if (ni < 2) throw SplineFailure{.kind = SplineFailureKind::MergeTooFewDots, .count = ni};

  MergedPoints merged;
  // Values: sums and means in single precision, in sorted order. Years: the
  // sum is kept in double precision, which holds the sum of any number of
  // whole years exactly (a cloud's at most 1.5 million dots of years below
  // 10^4 sum to less than 2^53), so that a year of many dots stays that
  // year; a single-precision sum would drift once it passed 2^24 (some 8,400
  // dots in 1999). The mean is rounded to single precision once.
  int k = 1;
  double sx = year[0];
  float sy = value[0];
  auto closePoint = [&]() {
    merged.cnt.push_back(k);
    merged.year.push_back(static_cast<float>(sx / static_cast<double>(k)));
    merged.value.push_back(sy / static_cast<float>(k));  // k < 2^24: exact as a float
  };
  for (int j = 1; j < ni; ++j) {
    if (year[j] - year[j - 1] >= tolerance) {
      closePoint();
      k = 1;
      sx = year[j];
      sy = value[j];
    } else {
      k = k + 1;
      sx = sx + static_cast<double>(year[j]);
      sy = sy + value[j];
    }
  }
  // The last point is closed here rather than by a sentinel year behind the
  // last dot, which a tolerance below 0 or years too large for the sentinel's
  // offset to register would leave open.
  closePoint();
  return merged;
}

namespace {

// The merged points as the spline takes them, widened once to double: year x,
// value f, and the relative standard deviation df = 1/cnt of a point of cnt
// dots (the reciprocal of the count, not of its square root).
struct WeightedPoints {
  std::vector<double> x, f, df;
};

WeightedPoints weightedPoints(const MergedPoints& merged) {
  const std::size_t m = merged.cnt.size();
  WeightedPoints points{std::vector<double>(m), std::vector<double>(m), std::vector<double>(m)};
  for (std::size_t i = 0; i < m; ++i) {
    points.x[i] = static_cast<double>(merged.year[i]);
    points.f[i] = static_cast<double>(merged.value[i]);
    points.df[i] = 1.0 / static_cast<double>(merged.cnt[i]);
  }
  return points;
}

// The bandwidth of a minimum-GCV fit from its wk(1) = p = rho/(1 + rho) with
// rho = 1/pb: the smoothing parameter pb = (1 - p)/p in double precision,
// converted by sb1p2bw where it lies in (0, 24]. pb <= 0 (p = 1) is the
// weighted least-squares line, reported as kStraightLineBandwidth; pb > 24
// gives 2, the fit following the points more closely than any bandwidth.
float bandwidthOfFit(double p) {
  const double pb = p > 0.0 ? (1.0 - p) / p : std::numeric_limits<double>::infinity();
  if (pb <= 0.0) return kStraightLineBandwidth;
  if (pb <= 24.0) return sb1p2bw(pb);
  return 2.0f;
}

// The fit through the points: minimum GCV for bw < 2 (cubgcv, bw replaced by
// the bandwidth found), otherwise the fixed bandwidth bw (cugcv with
// sb1bw2p(bw), bw unchanged).
SplineFit fitPoints(const WeightedPoints& points, float& bw) {
  if (bw < 2.0f) {
    SplineFit spline = cubgcv(points.x, points.f, points.df, kCloudCapacity, -1.0, 1);
    bw = bandwidthOfFit(spline.wk[kWkP]);
    return spline;
  }
  return cugcv(sb1bw2p(bw), points.x, points.f, points.df, kCloudCapacity);
}

// The statistics record of a fit through m points, narrowed once: wk(1..7),
// then the first replaced by the bandwidth (minimum GCV: bw rounded, at least
// 2; fixed: bw as given), df rounded to a whole number (both halves away
// from zero), and nps = m.
std::array<float, 8> fitStatistics(const SplineFit& spline, bool minimumGcv, float bw, std::size_t m) {
  std::array<float, 8> stats{};
  for (int k = 0; k < 7; ++k) stats[k] = static_cast<float>(spline.wk[k]);
  stats[0] = minimumGcv ? std::max(std::round(bw), 2.0f) : bw;
  stats[1] = std::round(stats[1]);
  stats[7] = static_cast<float>(m);  // exact: m < 2^24
  return stats;
}

// One value per calendar year from x(1) on, into fit.year, fit.value and
// fit.stdErr: the fit and its standard error at the points, the spline of the
// interval in between (Horner's rule in double, then narrowed) with standard
// error 0. A year counts as reached at x(i) - 0.1 (single-precision 0.1).
void expandPerYear(const std::vector<double>& x, const SplineFit& spline, CloudFit& fit) {
  const std::size_t m = x.size();
  const double span = x[m - 1] - x[0];
  if (span >= 0.0 && span < static_cast<double>(kCloudCapacity)) {
    const std::size_t expected = static_cast<std::size_t>(span) + 2;  // a hint only
    fit.year.reserve(expected);
    fit.value.reserve(expected);
    fit.stdErr.reserve(expected);
  }
  auto store = [&fit](double t, double v, double e) {
    fit.year.push_back(static_cast<float>(t));
    fit.value.push_back(static_cast<float>(v));
    fit.stdErr.push_back(static_cast<float>(e));
  };
  store(x[0], spline.y[0], spline.se[0]);
  int ns = 1;
  for (std::size_t i = 1; i < m; ++i) {
    for (;;) {
      ns = ns + 1;
      if (ns > kCloudCapacity) {
        throw SplineFailure{.kind = SplineFailureKind::CloudTooManyYears, .count = ns, .capacity = kCloudCapacity};
      }
      const double t = x[0] + static_cast<double>(ns - 1);
      if (t >= x[i] - kTenthSingle) break;
      const std::array<double, 3>& c = spline.c[i - 1];
      const double d = t - x[i - 1];
      store(t, spline.y[i - 1] + d * (c[0] + d * (c[1] + d * c[2])), 0.0);
    }
    store(x[i], spline.y[i], spline.se[i]);
  }
}

}  // namespace

CloudFit seq4pg(int mmax, std::span<const float> xdot, std::span<const float> ydot, float tolerance,
                float bw) {
  if (mmax != kCloudCapacity) throw SplineFailure{.kind = SplineFailureKind::CloudWrongCapacity, .capacity = mmax};
  assert(xdot.size() == ydot.size());
  const int ni = pointCount(xdot.size());
  if (ni > kCloudCapacity) {
    throw SplineFailure{.kind = SplineFailureKind::CloudTooManyDots, .count = ni, .capacity = kCloudCapacity};
  }
  if (ni < 3) throw SplineFailure{.kind = SplineFailureKind::CloudTooFewDots, .count = ni};

  MergedPoints merged;
  {
    std::vector<float> year, value;
    rankrr(mmax, xdot, ydot, year, value);
    merged = amrep(kCloudCapacity, year, value, tolerance);
  }

  CloudFit fit;
  fit.m = pointCount(merged.cnt.size());
  const WeightedPoints points = weightedPoints(merged);
  fit.cnt = std::move(merged.cnt);

  const bool minimumGcv = bw < 2.0f;
  const SplineFit spline = fitPoints(points, bw);
  fit.bw = bw;
  fit.stats = fitStatistics(spline, minimumGcv, bw, points.x.size());
  expandPerYear(points.x, spline, fit);
  return fit;
}

}  // namespace tamber
