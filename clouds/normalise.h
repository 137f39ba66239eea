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
//
// The file is in three parts, as clouds/cloud_build.h is:
//   - the engine (findCommonPeriod, the user-period checks, toAnomalies,
//     normaliseClass): plain values in, a record out, no console, no report;
//   - the formatter (the *Lines functions): a record in, the exact lines of
//     the screen and the report out;
//   - the dialogue, tamberplot3, which asks, calls the engine class by class
//     and writes what the formatter gives, in the order of the questions.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "ground/program_exit.h"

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

// ---------------------------------------------------------------- engine

// The full span and the computed common period of the splines of classes
// 1..classCount: the earliest and the latest year of any of them, and the
// latest first year and the earliest last year (method 1, not user defined).
// A spline without values takes no part. nullopt when no class has spline
// values (classCount 0 among them). splines must hold classCount entries.
std::optional<CommonPeriod> findCommonPeriod(int classCount, const std::vector<CloudSpline>& splines);

// Whether the computed common period holds at least one year (its last year
// is not before its first, within the tolerance of a tenth of a year that
// every year comparison of the normalisation uses). One that does not is a
// gap between classes.
bool acceptablePeriod(const CommonPeriod& period);

// A year the user typed, rounded to the nearest whole year (halves away from
// zero), so that the period positions of every class come out as whole,
// ordered indices.
float wholeYear(double typed);

// Why a year of a user-defined period is refused; None when it is taken.
enum class PeriodRefusal {
  None,
  FirstAfterCommonLast,   // the first year is after the computed period's last year
  LastBeforeCommonFirst,  // the last year is before the computed period's first year
  FirstBeforeSpan,        // the first year is before the full span
  FirstAfterLast,         // the first year is after the last year
  LastAfterSpan,          // the last year is after the full span
};
// The user's first year alone (asked until taken).
PeriodRefusal checkUserFirstYear(const CommonPeriod& computed, float first);
// The user's last year alone (asked until taken).
PeriodRefusal checkUserLastYear(const CommonPeriod& computed, float last);
// Both years once each has been taken alone: the first refusal in the order
// FirstBeforeSpan, FirstAfterLast, LastAfterSpan.
PeriodRefusal checkUserPeriod(const CommonPeriod& computed, float first, float last);
// The computed period with the user's years in place of its own (userDefined
// set; the span and the method unchanged).
CommonPeriod withUserPeriod(const CommonPeriod& computed, float first, float last);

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

// The anomalies of one half of a class, its spline or its cloud.
struct Anomalies {
  enum class Scaling {
    NotAsked,      // method 1: the mean removed, nothing scaled
    Scaled,        // method 2: the mean removed and every value divided by stdDev
    TooFewValues,  // method 2 with fewer than 2 period values: the mean removed, no stdDev
    ZeroStdDev,    // method 2 with every period value equal: the mean removed, stdDev 0
  };
  int periodCount = 0;  // the period values the statistics were taken over
  float mean = 0.0f;    // their mean (amstd), removed from every value
  float stdDev = 0.0f;  // their standard deviation about that mean, when hasStdDev()
  Scaling scaling = Scaling::NotAsked;

  bool hasStdDev() const { return scaling == Scaling::Scaled || scaling == Scaling::ZeroStdDev; }
  // The half is normalised as the method asks (its values may still be drawn).
  bool complete() const { return scaling == Scaling::NotAsked || scaling == Scaling::Scaled; }
};

// Turns `values` into anomalies over the period values `period`: removes
// their mean from every value and, for method 2, divides every value by
// their standard deviation about that mean (both from amstd, in its
// precision). method 2 without a standard deviation to divide by (fewer
// than 2 period values, or all of them equal) leaves the values with the
// mean removed and says so in `scaling`.
//
// Preconditions: 1 <= period.size() <= mxn; `period` does not overlap
// `values` (it is read, never changed).
Anomalies toAnomalies(int method, std::span<float> period, std::span<float> values, int mxn = kMaxCloudDots);

// What normaliseClass did with one class, and all the formatter needs.
struct ClassNormalisation {
  enum class End {
    Normalised,         // spline and cloud normalised
    SplineOutside,      // the spline has no value in the period, or none at all: nothing changed
    PositionsReversed,  // the period positions j1..j2 came out reversed: nothing changed
    SplineNotScaled,    // method 2 could not scale the spline: its mean is removed, the cloud unchanged
    NoCloudDots,        // no dot strictly inside the period: the spline normalised, the cloud unchanged
    CloudNotScaled,     // method 2 could not scale the cloud: the spline normalised, the cloud's mean removed
  };
  End end = End::Normalised;
  bool startsAfter = false;  // SplineOutside: the spline starts after the period (else it ends before it)
  int j1 = 0, j2 = 0;        // the period's positions (from 1) in the spline's per-year values
  Anomalies spline;          // from j1, j2 on, unless PositionsReversed
  int cloudPeriodDots = 0;   // the dots strictly inside the period (the end years excluded)
  Anomalies cloud;           // NoCloudDots on: the cloud's (Normalised and CloudNotScaled only)

  // The session's record of the class: ClassLeftOut up to SplineNotScaled
  // (PositionsReversed ends the session), CloudLeftOut for the two ends
  // after it.
  NormStatus status() const;
};

// Normalises one class over `period` by period.method, in place: the spline
// over its values at the period's positions j1..j2, the cloud over its dots
// strictly inside the period (a dot at either end year takes no part in the
// statistics, though it becomes an anomaly too). Years are compared with a
// tolerance of a tenth of a year. `work` is scratch space for the period
// values, kept between calls so that its room is reused.
//
// Preconditions: the spline's years run year by year without gaps (else the
// positions may come out reversed: End::PositionsReversed, nothing changed);
// the spline and the cloud hold at most mxn values.
ClassNormalisation normaliseClass(const CommonPeriod& period, DotCloud& cloud, CloudSpline& spline,
                                  std::vector<float>& work, int mxn = kMaxCloudDots);

// ------------------------------------------------------------- formatter
//
// Lines are whole, their indentation included; an empty string is an empty
// line. The screen lines are written with Console::line, the report lines
// each followed by a line feed.

// The report's first line of every normalisation.
std::string normalisationHeadingLine();

// The spans shown (and recorded in the report) each time the period question
// is asked: an empty line, the full span, an empty line, the common period.
std::vector<std::string> periodSpanLines(const CommonPeriod& period);

// The refusal of a year of the user-defined period (not for None).
std::string periodRefusalLine(PeriodRefusal refusal, const CommonPeriod& computed);

// The report lines of the period and method chosen: the user-defined period's
// mark (with its empty line), the period, the method.
std::vector<std::string> periodReportLines(const CommonPeriod& period);

// The lines of class k's normalisation, screen and report, in the order they
// are written. A class whose spline lies outside the period is followed on
// the screen by the RETURN pause `pausePrompt` (empty: no pause).
struct ClassNormalisationLines {
  std::vector<std::string> screen;
  std::vector<std::string> report;
  std::string pausePrompt;
};
// Not for End::PositionsReversed, which stops the program instead.
ClassNormalisationLines classNormalisationLines(int k, const ClassNormalisation& result);

// The stop of a class whose period positions came out reversed.
FatalStop reversedPositionsStop(int k, const ClassNormalisation& result);

// ---------------------------------------------------------------- dialogue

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
//
// In order: the heading line in the report, the capacity checks,
// findCommonPeriod, the period question (its spans on the screen and in the
// report, asked until answered y or n), the user's period if asked for, the
// method question, periodReportLines, then class by class normaliseClass and
// its classNormalisationLines (with its pause), so that the lines of a class
// come before the next class is normalised.
NormOutcome tamberplot3(Console& console, std::ostream& report, int classCount, std::vector<DotCloud>& clouds,
                        std::vector<CloudSpline>& splines, std::vector<NormStatus>& normStatus,
                        const NormCapacities& capacities = {});

}  // namespace tamber
