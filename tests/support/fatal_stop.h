#pragma once
// Catching the fatal stop a routine throws, for comparing its lines.
#include <gtest/gtest.h>

#include "driver/program_exit.h"

namespace tamber::testing {

// The FatalStop that `call` throws; a test failure (and an empty stop) when
// it returns normally.
FatalStop stopOf(auto&& call) {
  try {
    call();
  } catch (const FatalStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "no fatal stop";
  return {};
}

}  // namespace tamber::testing
