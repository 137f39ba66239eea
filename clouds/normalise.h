#pragma once
// Common-period normalisation of the age-class clouds and their splines, and
// the statistics routine it uses.
//
// tamberplot3 finds the full span and the common period of the class splines,
// lets the user accept or replace the period, asks for the method (mean
// removal, or mean removal and scaling to unit standard deviation) and turns
// the dotValue of every DotCloud and the splineValue of every CloudSpline into
// anomalies in place. amstd computes a mean and a standard deviation of
// single-precision values in double precision and can standardise them.
#include <ostream>
#include <span>
#include <vector>

#include "clouds/cloud_types.h"
#include "ground/console.h"

namespace tamber {

// The span and common period of one normalisation run (years as reals).
struct CommonPeriod {
  float spanFirst = 0.0f;  // earliest first year over all class splines
  float spanLast = 0.0f;   // latest last year
  float cpFirst = 0.0f;    // latest first year, or the user's first year
  float cpLast = 0.0f;     // earliest last year, or the user's last year
  bool userDefined = false;
  int method = 1;          // 1: mean removal; 2: mean removal and division by the standard deviation
};

// The capacities tamberplot3 verifies on entry. They are parameters so that
// the checks themselves can be exercised; the session passes the defaults.
struct NormCapacities {
  int mxnc = kMaxClasses;    // classes
  int mxn = kMaxCloudDots;   // dots, and per-year values, of one class
};

// What one run of tamberplot3 found and chose.
struct NormOutcome {
  bool noCommonPeriod = false;  // the user declined to normalise without an acceptable common period
  CommonPeriod period;          // as used (meaningful only when noCommonPeriod is false)
};

// Normalises classes 1..classCount (clouds[k - 1], splines[k - 1]) over their
// common period, with the dialogue on `console` and its record in `report`.
// normStatus is resized to classCount and receives the outcome of each class
// (it is left untouched when nothing is normalised). Returns the outcome; its
// noCommonPeriod is the flag the session turns into "There is no common
// period amongst the age-classes".
//
// Preconditions: clouds and splines hold at least classCount entries (up to
// the class capacity); every spline's years run year by year without gaps.
// A classCount of 0 has no common period: the flag comes back set without a
// dialogue. A class whose spline has no values counts as having no points in
// the period.
//
// Capacity violations end the program through FatalStop, as does a period
// position range that comes out reversed (which whole years cannot give).
NormOutcome tamberplot3(Console& console, std::ostream& report, int classCount, std::vector<DotCloud>& clouds,
                        std::vector<CloudSpline>& splines, std::vector<NormStatus>& normStatus,
                        const NormCapacities& capacities = {});

// Statistics of the l values x[0..l-1] (l <= lmax, l <= x.size()):
//   iop 1  mean
//   iop 2  standard deviation about the given mean
//   iop 3  mean and standard deviation
//   iop 4  standardise x with the given mean and standard deviation
//   iop 5  mean, then standardise with it and the given standard deviation
//   iop 6  standard deviation about the given mean, then standardise
//   iop 7  mean, standard deviation, standardise
// Sums are accumulated in double precision; mean and stdDev are returned in
// single precision. The standard deviation divides by l - 1 and takes its
// deviations from the double-precision mean when that was just computed, else
// from the given mean. Standardising replaces x by (x - mean) / stdDev in
// single precision. A violated argument (l > lmax, l < 1, iop outside 1..7,
// or a standard deviation asked of one value) ends the program (FatalStop).
void amstd(int lmax, int l, std::span<float> x, float& mean, float& stdDev, int iop);

}  // namespace tamber
