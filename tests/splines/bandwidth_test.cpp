// Bandwidth <-> smoothing parameter: worked values, round trips, fatal stops.
#include "splines/bandwidth.h"

#include <gtest/gtest.h>

#include "support/fatal_stop.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "ground/program_exit.h"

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

using testing::stopOf;

// Bandwidths below 2, NaN included, end the run with the numerical stop.
TEST(Bandwidth, BandwidthBelowTwoStops) {
  for (float bw : {1.999f, 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const FatalStop stop = stopOf([&] { sb1bw2p(bw); });
    ASSERT_EQ(stop.lines.size(), 2u) << bw;
    EXPECT_EQ(stop.lines[0], "");
    EXPECT_EQ(stop.lines[1], " In sb1bw2p bw < 2.");
    EXPECT_EQ(stop.wait, FatalStop::Wait::Notice);
    EXPECT_EQ(stop.waitText, "This should not happen. Press RETURN to stop. Call the nearest programmer.");
  }
}

// p outside (0, 24] ends the run with its lines and the RETURN pause.
TEST(Bandwidth, SmoothingParameterOutsideRangeStops) {
  struct Row {
    double p;
    const char* field;
  };
  const Row rows[] = {{0.0, " 0.0000000000D+00"},
                      {24.0000001, " 0.2400000010D+02"},
                      {-3.0, "-0.3000000000D+01"},
                      {std::numeric_limits<double>::quiet_NaN(), "*****************"}};
  for (const Row& r : rows) {
    const FatalStop stop = stopOf([&] { sb1p2bw(r.p); });
    ASSERT_EQ(stop.lines.size(), 4u) << r.p;
    EXPECT_EQ(stop.lines[0], "");
    EXPECT_EQ(stop.lines[1], std::string(" In sb1p2bw p is not in (0,24]. ") + r.field);
    EXPECT_EQ(stop.lines[2], "             This should not happen. Call the nearest programmer");
    EXPECT_EQ(stop.lines[3], "");
    EXPECT_EQ(stop.wait, FatalStop::Wait::ReturnPause);
    EXPECT_EQ(stop.waitText, " Hit RETURN to Terminate program : ");
  }
}

}  // namespace
}  // namespace tamber
