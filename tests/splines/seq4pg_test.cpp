// Cloud spline fitting: sorting and merging, the fit, the statistics record,
// the per-year expansion, capacities and fatal stops.
#include "splines/seq4pg.h"

#include <gtest/gtest.h>

#include "support/spline_failure.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "dense_spline.h"
#include "splines/bandwidth.h"

namespace tamber {
namespace {

constexpr float kTolerance = 0.5f;

using testing::expectFailure;
using testing::failureOf;

// A cloud of `perYear(k)` dots in year first + k, values around a slow curve.
struct Cloud {
  std::vector<float> year, value;
};

Cloud makeCloud(int first, int years, auto perYear) {
  Cloud c;
  unsigned state = 99u;
  for (int k = 0; k < years; ++k) {
    for (int j = 0; j < perYear(k); ++j) {
      state = state * 1103515245u + 12345u;
      const double noise = static_cast<double>((state >> 8) % 1000) / 1000.0 - 0.5;
      c.year.push_back(static_cast<float>(first + k));
      c.value.push_back(static_cast<float>(1.0 + 0.4 * std::sin(k / 15.0) + noise));
    }
  }
  return c;
}

// The small example: 1900, 1900, 1901, 1905 merge into three points with
// counts 2, 1, 1; the per-year series runs 1900..1905 with standard error 0
// in 1902-1904, and the values there are the natural spline of the weighted
// fit (checked against the dense formulation at the same bandwidth).
TEST(Seq4pg, SmallCloudMergesFitsAndExpands) {
  const std::vector<float> year = {1905.0f, 1900.0f, 1901.0f, 1900.0f};
  const std::vector<float> value = {3.0f, 1.0f, 1.25f, 2.0f};
  for (float bw : {37.5f, 0.0f}) {
    const CloudFit fit = seq4pg(kCloudCapacity, year, value, kTolerance, bw);
    EXPECT_EQ(fit.m, 3);
    EXPECT_EQ(fit.cnt, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(fit.year, (std::vector<float>{1900, 1901, 1902, 1903, 1904, 1905}));
    ASSERT_EQ(fit.stdErr.size(), 6u);
    EXPECT_EQ(fit.stdErr[2], 0.0f);
    EXPECT_EQ(fit.stdErr[3], 0.0f);
    EXPECT_EQ(fit.stdErr[4], 0.0f);
    EXPECT_EQ(fit.stats[7], 3.0f);
    EXPECT_EQ(fit.stats[1], std::round(fit.stats[1]));
    EXPECT_FLOAT_EQ(fit.stats[6], (0.25f + 1.0f + 1.0f) / 3.0f) << "msw, the mean of 1/cnt^2";
    if (bw == 0.0f) {
      EXPECT_GE(fit.bw, 2.0f);
      EXPECT_EQ(fit.stats[0], std::max(std::round(fit.bw), 2.0f));
    }
  }
  // The fixed bandwidth against the dense fit: x = 1900, 1901, 1905, f the
  // means, deviations 1/2, 1, 1 scaled by their root mean square.
  const CloudFit fit = seq4pg(kCloudCapacity, year, value, kTolerance, 37.5f);
  EXPECT_EQ(fit.bw, 37.5f);
  EXPECT_EQ(fit.stats[0], 37.5f);
  const std::vector<double> x = {1900, 1901, 1905}, f = {1.5, 1.25, 3.0};
  const double avdf2 = (0.25 + 1.0 + 1.0) / 3.0;
  const std::vector<double> w = {avdf2 / 0.25, avdf2, avdf2};
  const dense::Fit d = dense::fit(x, f, w, 1.0 / sb1bw2p(37.5f) / 2.0);
  const double expected[] = {d.g[0],
                             d.g[1],
                             dense::evaluate(x, d, 1, 1902),
                             dense::evaluate(x, d, 1, 1903),
                             dense::evaluate(x, d, 1, 1904),
                             d.g[2]};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(fit.value[k], expected[k], 1e-6) << 1900 + k;
  EXPECT_GT(fit.stdErr[0], 0.0f);
}

// Minimum GCV: the bandwidth found comes back, statistic 1 is it rounded.
TEST(Seq4pg, MinimumGcvReportsTheBandwidthFound) {
  const Cloud cloud = makeCloud(1800, 120, [](int k) { return 1 + k % 4; });
  const CloudFit fit = seq4pg(kCloudCapacity, cloud.year, cloud.value, kTolerance, 0.0f);
  EXPECT_EQ(fit.m, 120);
  EXPECT_GT(fit.bw, 2.0f);
  EXPECT_LT(fit.bw, 1.0e4f);
  EXPECT_EQ(fit.stats[0], std::round(fit.bw));
  EXPECT_EQ(fit.stats[1], std::round(fit.stats[1]));
  EXPECT_GT(fit.stats[1], 0.0f);
  double msw = 0;
  for (int c : fit.cnt) msw += 1.0 / (double(c) * c);
  EXPECT_FLOAT_EQ(fit.stats[6], static_cast<float>(msw / fit.m));
  EXPECT_EQ(fit.stats[7], 120.0f);
  EXPECT_EQ(fit.year.size(), 120u);

}

// A cloud without a trend: the criterion falls all the way to the weighted
// least-squares line, reported as the bandwidth 1e10.
TEST(Seq4pg, TrendlessCloudIsAStraightLine) {
  const std::vector<float> value = {0.765f, 0.457f, 0.303f, 0.814f, 0.625f, 0.725f, 0.072f, 0.895f, 0.022f, 0.67f};
  std::vector<float> year(10);
  std::iota(year.begin(), year.end(), 1950.0f);
  const CloudFit fit = seq4pg(kCloudCapacity, year, value, kTolerance, 0.0f);
  EXPECT_EQ(fit.bw, 1.0e10f);
  EXPECT_EQ(fit.stats[0], 1.0e10f);
  EXPECT_EQ(fit.stats[1], 8.0f) << "n - 2 degrees of freedom";
}

// Sorting: shuffled dots give the sorted cloud's fit, and whole years shifted
// by a quarter (sorted by the comparison path instead of by counting) give the
// same fit on shifted years.
TEST(Seq4pg, SortPathsAgree) {
  Cloud sorted = makeCloud(1700, 60, [](int k) { return 1 + (k * 7) % 5; });
  for (float& v : sorted.value) v = std::round(v * 4.0f) / 4.0f;  // sums exact in any order
  Cloud shuffled = sorted;
  for (std::size_t i = 0; i < shuffled.year.size(); ++i) {
    const std::size_t j = (i * 7919u) % shuffled.year.size();
    std::swap(shuffled.year[i], shuffled.year[j]);
    std::swap(shuffled.value[i], shuffled.value[j]);
  }
  Cloud shifted = shuffled;
  for (float& y : shifted.year) y += 0.25f;
  for (float bw : {0.0f, 20.0f}) {
    const CloudFit a = seq4pg(kCloudCapacity, sorted.year, sorted.value, kTolerance, bw);
    const CloudFit b = seq4pg(kCloudCapacity, shuffled.year, shuffled.value, kTolerance, bw);
    const CloudFit c = seq4pg(kCloudCapacity, shifted.year, shifted.value, kTolerance, bw);
    EXPECT_EQ(a.cnt, b.cnt);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_EQ(a.cnt, c.cnt);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(a.stdErr, c.stdErr);
    ASSERT_EQ(c.year.size(), a.year.size());
    for (std::size_t k = 0; k < a.year.size(); ++k) EXPECT_EQ(c.year[k], a.year[k] + 0.25f);
  }
}

// Both sort paths: ascending years, values moved with them, dots of one year in
// their given order, and a year that is not a number last.
TEST(Seq4pg, RankrrSortsStably) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    std::vector<float> year, value, sortedYear, sortedValue;
  };
  const Row rows[] = {
      {{1903, 1901, 1903, 1902, 1901}, {1, 2, 3, 4, 5}, {1901, 1901, 1902, 1903, 1903}, {2, 5, 4, 1, 3}},
      {{3.5f, nan, 1.5f, 3.5f, -2.0f}, {1, 2, 3, 4, 5}, {-2.0f, 1.5f, 3.5f, 3.5f, nan}, {5, 3, 1, 4, 2}},
      {{2.0e7f, 0.0f, 2.0e7f}, {1, 2, 3}, {0.0f, 2.0e7f, 2.0e7f}, {2, 1, 3}},
  };
  for (const Row& row : rows) {
    std::vector<float> year, value;
    rankrr(kCloudCapacity, row.year, row.value, year, value);
    ASSERT_EQ(year.size(), row.sortedYear.size());
    for (std::size_t i = 0; i < year.size(); ++i) {
      if (std::isnan(row.sortedYear[i])) {
        EXPECT_TRUE(std::isnan(year[i])) << i;
      } else {
        EXPECT_EQ(year[i], row.sortedYear[i]) << i;
      }
    }
    EXPECT_EQ(value, row.sortedValue);
  }
}

// Merging: neighbours closer than the tolerance form one point (a chain may
// be longer than the tolerance); means in single precision.
TEST(Seq4pg, AmrepMergesChains) {
  const std::vector<float> year = {1.0f, 1.3f, 1.6f, 1.9f, 3.0f, 5.0f, 5.0f};
  const std::vector<float> value = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
  const MergedPoints merged = amrep(kCloudCapacity, year, value, kTolerance);
  EXPECT_EQ(merged.cnt, (std::vector<int>{4, 1, 2}));
  EXPECT_EQ(merged.year[0], (((1.0f + 1.3f) + 1.6f) + 1.9f) / 4.0f);
  EXPECT_EQ(merged.value, (std::vector<float>{2.5f, 5.0f, 6.5f}));
  EXPECT_EQ(merged.year[2], 5.0f);
}

// A year of many dots stays that year: its dots' years are summed exactly.
// In single precision the sum of 9,000 dots of 1999 drifts to a mean of
// 1999.0675 and of 22,000 dots to 1999.62, and the spline is fitted at the
// wrong places. The values keep their single-precision sum.
TEST(Seq4pg, AmrepKeepsWholeYearsAtAnySize) {
  for (int dots : {9000, 22000, 1499998}) {
    SCOPED_TRACE(dots);
    std::vector<float> year(static_cast<std::size_t>(dots), 1999.0f), value(static_cast<std::size_t>(dots), 0.1f);
    year.push_back(2000.0f);
    value.push_back(0.3f);
    const MergedPoints merged = amrep(kCloudCapacity, year, value, kTolerance);
    ASSERT_EQ(merged.cnt, (std::vector<int>{dots, 1}));
    EXPECT_EQ(merged.year, (std::vector<float>{1999.0f, 2000.0f}));
    float sum = 0.0f;
    for (int i = 0; i < dots; ++i) sum += 0.1f;
    EXPECT_EQ(merged.value[0], sum / static_cast<float>(dots));
  }
}

// Fewer than 3 distinct years pass seq4pg's own checks and are refused by
// the spline set-up with code 130, through either driver.
TEST(Seq4pg, FewerThanThreeYearsRefusedByTheSpline) {
  const std::vector<float> year = {1900.0f, 1900.0f, 1901.0f, 1901.0f};
  const std::vector<float> value = {1.0f, 2.0f, 3.0f, 4.0f};
  expectFailure(failureOf([&] { seq4pg(kCloudCapacity, year, value, kTolerance, 0.0f); }),
                {.kind = SplineFailureKind::GcvSetUpRefused, .code = 130});
  expectFailure(failureOf([&] { seq4pg(kCloudCapacity, year, value, kTolerance, 10.0f); }),
                {.kind = SplineFailureKind::FixedSetUpRefused, .code = 130});
}

// The checks of seq4pg (in their order: the capacity given before the dots),
// rankrr and amrep, with the numbers they looked at.
TEST(Seq4pg, CapacityAndSizeChecks) {
  using Kind = SplineFailureKind;
  const std::vector<float> one = {1.0f}, two = {1.0f, 2.0f}, three = {1.0f, 2.0f, 3.0f}, none;
  const std::vector<float> tooMany(kCloudCapacity + 1, 1900.0f);
  std::vector<float> sortedYear, sortedValue;
  struct Row {
    const char* call;
    std::function<void()> run;
    SplineFailure expected;
  };
  const Row rows[] = {
      {"seq4pg mmax", [&] { seq4pg(1499999, two, two, kTolerance, 0.0f); },
       {.kind = Kind::CloudWrongCapacity, .capacity = 1499999}},
      {"seq4pg mmax before the dots", [&] { seq4pg(1500001, none, none, kTolerance, 0.0f); },
       {.kind = Kind::CloudWrongCapacity, .capacity = 1500001}},
      {"seq4pg too many", [&] { seq4pg(kCloudCapacity, tooMany, tooMany, kTolerance, 0.0f); },
       {.kind = Kind::CloudTooManyDots, .count = 1500001, .capacity = kCloudCapacity}},
      {"seq4pg two", [&] { seq4pg(kCloudCapacity, two, two, kTolerance, 0.0f); },
       {.kind = Kind::CloudTooFewDots, .count = 2}},
      {"amrep one", [&] { amrep(kCloudCapacity, one, one, kTolerance); }, {.kind = Kind::MergeTooFewDots, .count = 1}},
      {"amrep full", [&] { amrep(3, three, three, kTolerance); },
       {.kind = Kind::MergeOverCapacity, .count = 3, .capacity = 3}},
      {"rankrr none", [&] { rankrr(kCloudCapacity, none, none, sortedYear, sortedValue); },
       {.kind = Kind::SortNoDots, .count = 0}},
      {"rankrr three", [&] { rankrr(2, three, three, sortedYear, sortedValue); },
       {.kind = Kind::SortOverCapacity, .count = 3, .capacity = 2}},
  };
  for (const Row& row : rows) expectFailure(failureOf(row.run), row.expected, row.call);
}

// The largest cloud that fits has 1499999 dots; one more stops in the merge,
// which keeps room for one entry behind the last dot.
TEST(Seq4pg, LargestCloud) {
  const Cloud cloud = makeCloud(1500, 500, [](int k) { return k == 0 ? 2999 : 3000; });
  ASSERT_EQ(cloud.year.size(), 1499999u);
  const CloudFit fit = seq4pg(kCloudCapacity, cloud.year, cloud.value, kTolerance, 0.0f);
  EXPECT_EQ(fit.m, 500);
  EXPECT_EQ(std::accumulate(fit.cnt.begin(), fit.cnt.end(), 0), 1499999);
  ASSERT_EQ(fit.year.size(), 500u);
  EXPECT_EQ(fit.year.front(), 1500.0f);
  EXPECT_EQ(fit.year.back(), 1999.0f);

  Cloud full = cloud;
  full.year.push_back(1999.0f);
  full.value.push_back(1.0f);
  expectFailure(failureOf([&] { seq4pg(kCloudCapacity, full.year, full.value, kTolerance, 0.0f); }),
                {.kind = SplineFailureKind::MergeOverCapacity, .count = 1500000, .capacity = kCloudCapacity});
}

// More per-year values than the capacity: years two million apart.
TEST(Seq4pg, TooManyYearsRefused) {
  const std::vector<float> year = {0.0f, 1.0f, 2.0e6f};
  const std::vector<float> value = {1.0f, 2.0f, 3.0f};
  expectFailure(failureOf([&] { seq4pg(kCloudCapacity, year, value, kTolerance, 10.0f); }),
                {.kind = SplineFailureKind::CloudTooManyYears, .count = 1500001, .capacity = kCloudCapacity});
}

// Years that are not numbers or infinite end in a refusal, never a hang or a
// crash.
TEST(Seq4pg, UnusableYearsRefused) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const std::vector<float> year = {1900.0f, bad, 1901.0f, 1903.0f};
    const std::vector<float> value = {1.0f, 2.0f, 3.0f, 4.0f};
    for (float bw : {0.0f, 10.0f}) {
      failureOf([&] { seq4pg(kCloudCapacity, year, value, kTolerance, bw); });
    }
  }
}

}  // namespace
}  // namespace tamber
