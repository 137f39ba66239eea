#pragma once
// Catching the SplineFailure a spline routine throws, for comparing its kind
// and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "splines/spline_failure.h"

namespace tamber {

// The kind's number, in a failed comparison's message.
inline std::ostream& operator<<(std::ostream& out, SplineFailureKind kind) {
  return out << "SplineFailureKind " << static_cast<int>(kind);
}

namespace testing {

// The SplineFailure that `call` throws; a test failure when it returns
// normally (or throws anything else), and then a failure whose kind no check
// expects together with its count of -1.
SplineFailure failureOf(auto&& call) {
  try {
    call();
  } catch (const SplineFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no spline failure";
  return SplineFailure{.kind = SplineFailureKind::BandwidthBelowTwo, .count = -1, .capacity = -1, .code = -1,
                       .value = -1.0};
}

// Whether two failures are the same: kind, count, capacity, code, and value
// (compared bit for bit, so that NaN matches NaN).
inline void expectFailure(const SplineFailure& got, const SplineFailure& expected, const std::string& why = {}) {
  EXPECT_EQ(got.kind, expected.kind) << why;
  EXPECT_EQ(got.count, expected.count) << why;
  EXPECT_EQ(got.capacity, expected.capacity) << why;
  EXPECT_EQ(got.code, expected.code) << why;
  if (!(std::isnan(got.value) && std::isnan(expected.value))) {
    EXPECT_EQ(got.value, expected.value) << why;
  }
}

}  // namespace testing
}  // namespace tamber
