#pragma once
// How the spline routines refuse their input: a SplineFailure, thrown, that
// names the check that failed and carries the numbers it looked at. The
// routines say nothing on the console; the program turns each failure into
// the lines and the pause that end the run.

namespace tamber {

// Which check failed, by routine. The numbers each kind carries are named
// after the SplineFailure fields that hold them.
enum class SplineFailureKind {
  BandwidthBelowTwo,          // sb1bw2p: bw below 2 or not a number (value = bw)
  SmoothingParameterOutside,  // sb1p2bw: p outside (0, 24] or not a number (value = p)
  SetUpTooFewValues,          // spint1: n < 3 (count = n)
  SetUpOverCapacity,          // spint1: n > nmax (count = n, capacity = nmax)
  SeriesTooFewValues,         // cgcv1: n < 3 (count = n)
  SeriesOverCapacity,         // cgcv1: n > nmax (count = n, capacity = nmax)
  SeriesWrongCapacity,        // cgcv1: nmax is not the series capacity kSeriesCapacity (capacity = nmax)
  GcvWrongJob,                // cubgcv: job neither 0 nor 1 (code = job)
  GcvSetUpRefused,            // cubgcv: spint returned an error (code = ier)
  FixedSetUpRefused,          // cugcv: spint returned an error (code = ier)
  SortNoDots,                 // rankrr: m < 1 (count = m)
  SortOverCapacity,           // rankrr: m > mmax (count = m, capacity = mmax)
  MergeOverCapacity,          // amrep: ni + 1 > nmax (count = ni, capacity = nmax)
  MergeTooFewDots,            // amrep: ni < 2 (count = ni)
  CloudWrongCapacity,         // seq4pg: mmax is not the cloud capacity 1500000 (capacity = mmax)
  CloudTooManyDots,           // seq4pg: more dots than 1500000 (count = ni, capacity = 1500000)
  CloudTooFewDots,            // seq4pg: fewer dots than 3 (count = ni)
  CloudTooManyYears,          // seq4pg: more per-year values than 1500000 (count = ns, capacity = 1500000)
};

// One refused input. Fields a kind does not use stay 0.
struct SplineFailure {
  SplineFailureKind kind = SplineFailureKind::BandwidthBelowTwo;
  int count = 0;       // the number at fault: values, points, dots or per-year values
  int capacity = 0;    // the capacity that count was held against, or the capacity given when it is itself wrong
  int code = 0;        // spint's error code, or cubgcv's job
  double value = 0.0;  // the bandwidth or smoothing parameter refused
};

}  // namespace tamber
