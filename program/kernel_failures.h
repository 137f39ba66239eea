#pragma once
// The end of a run whose spline routine refused its input: each kind of
// SplineFailure as the lines the console shows and the pause it waits in.
#include "ground/program_exit.h"
#include "splines/spline_failure.h"

namespace tamber {

// The fatal stop of `failure`: an empty line, then the routine's message
// (its numbers in Fortran I10 fields, sb1p2bw's p in a D17.10 field), then
// the notice to press RETURN; sb1p2bw's stop ends with a RETURN pause instead.
FatalStop fatalStopOf(const SplineFailure& failure);

}  // namespace tamber
