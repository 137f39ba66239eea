// Bandwidth <-> smoothing parameter: worked values, round trips, refusals.
#include "splines/bandwidth.h"

#include <gtest/gtest.h>

#include "support/spline_failure.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>


namespace tamber {
namespace {

std::string hex(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", v);
  return buffer;
}

// The worked values; exact equality, since the arithmetic is deterministic and
// a 2 pi of the wrong precision moves the last digits.
TEST(Bandwidth, WorkedValues) {
  EXPECT_EQ(kTwoPiSingle, 6.2831854820251465);
  EXPECT_EQ(sb1bw2p(2.0f), 23.99999999999982) << hex(sb1bw2p(2.0f));
  EXPECT_EQ(sb1p2bw(24.0), 2.0f);
  const double c = std::cos(6.2831854820251465 / 10.0);
  EXPECT_EQ(sb1bw2p(10.0f), 6.0 * (c - 1.0) * (c - 1.0) / (c + 2.0)) << hex(sb1bw2p(10.0f));
  EXPECT_NEAR(sb1bw2p(10.0f), 0.0779087757, 1e-10);
  EXPECT_EQ(sb1p2bw(sb1bw2p(10.0f)), 10.0f);
  EXPECT_NEAR(sb1bw2p(100.0f), 7.7927279e-6, 1e-13);
  // With the exact 2 pi the value at bw = 2 would be 24 exactly (cos pi = -1).
  EXPECT_LT(sb1bw2p(2.0f), 24.0);
}

// bw -> p -> bw returns the bandwidth to within single-precision rounding.
TEST(Bandwidth, RoundTripFromTwoToSeveralThousandYears) {
  for (float bw = 2.0f; bw <= 10000.0f; bw = bw < 50.0f ? bw + 0.125f : bw * 1.01f) {
    const double p = sb1bw2p(bw);
    ASSERT_GT(p, 0.0) << bw;
    ASSERT_LE(p, 24.0) << bw;
    const float back = sb1p2bw(p);
    // Within one unit in the last place of float (in practice exact).
    EXPECT_LE(std::fabs(back - bw), std::nextafter(bw, 1.0e30f) - bw) << "bw " << bw << " p " << hex(p);
  }
}

// p falls monotonically as the bandwidth grows.
TEST(Bandwidth, SmoothingParameterFallsWithBandwidth) {
  double previous = sb1bw2p(2.0f);
  for (float bw : {2.5f, 5.0f, 30.0f, 300.0f, 3000.0f, 1.0e6f}) {
    const double p = sb1bw2p(bw);
    EXPECT_LT(p, previous) << bw;
    EXPECT_GT(p, 0.0) << bw;
    previous = p;
  }
}

using testing::expectFailure;
using testing::failureOf;

// Bandwidths below 2, NaN included, and p outside (0, 24], NaN included, are
// refused with the value at fault; the edges 2 and 24 are taken.
TEST(Bandwidth, RefusedValues) {
  const float nanF = std::numeric_limits<float>::quiet_NaN();
  const double nanD = std::numeric_limits<double>::quiet_NaN();
  for (float bw : {1.999f, 0.0f, -5.0f, nanF}) {
    expectFailure(failureOf([&] { sb1bw2p(bw); }),
                  {.kind = SplineFailureKind::BandwidthBelowTwo, .value = static_cast<double>(bw)},
                  std::to_string(bw));
  }
  for (double p : {0.0, 24.0000001, -3.0, nanD}) {
    expectFailure(failureOf([&] { sb1p2bw(p); }), {.kind = SplineFailureKind::SmoothingParameterOutside, .value = p},
                  std::to_string(p));
  }
  EXPECT_NO_THROW(sb1bw2p(2.0f));
  EXPECT_NO_THROW(sb1p2bw(24.0));
}

}  // namespace
}  // namespace tamber
