#pragma once
// Catching the fatal stop a routine throws, for comparing its lines.
#include <gtest/gtest.h>

#include "ground/program_exit.h"

namespace tamber::testing {

// The FatalStop that `call` throws; a test failure when it returns normally,
// and then a stop whose one line says so (so that lines[0] can be compared).
FatalStop stopOf(auto&& call) {
  try {
    call();
  } catch (const FatalStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "no fatal stop";
  return FatalStop{{"no fatal stop"}};
}

}  // namespace tamber::testing
