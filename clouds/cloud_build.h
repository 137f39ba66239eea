#pragma once
// Building the age-class dot clouds: the spline parameter of each class, the
// class listing in the report, gathering every ring of every series whose
// cambial age lies in a class as a dot at its calendar year, and fitting each
// cloud with its spline.
#include <cassert>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "dataset/dataset.h"

namespace tamber {

// The clouds, splines and summary of the last build; class k at index k - 1.
struct CloudSet {
  std::vector<DotCloud> clouds;
  std::vector<CloudSpline> splines;
  BuildSummary summary;

  // Class k's cloud and spline, k from 1 (asserted in debug builds).
  DotCloud& cloud(int k) { return clouds[classIndex(k, clouds.size())]; }
  const DotCloud& cloud(int k) const { return clouds[classIndex(k, clouds.size())]; }
  CloudSpline& spline(int k) { return splines[classIndex(k, splines.size())]; }
  const CloudSpline& spline(int k) const { return splines[classIndex(k, splines.size())]; }

 private:
  static std::size_t classIndex(int k, [[maybe_unused]] std::size_t held) {
    assert(k >= 1 && static_cast<std::size_t>(k) <= held);
    return static_cast<std::size_t>(k - 1);  // k >= 1
  }
};

// The classes 1..n that both the class set and the last build hold (after a
// build, classes.classCount), never more than kMaxClasses.
int builtClassCount(const AgeClassSet& classes, const CloudSet& set);

enum class SplineParameterOutcome {
  Accepted,         // every class has its jdt; go on with the build
  RedefineClasses,  // the user asked to define the classes anew
};

// Asks for the spline parameter jdt of the classes (one for all, or one per
// class), shows the selections and asks for confirmation.
SplineParameterOutcome splineParameterDialogue(Console& console, AgeClassSet& classes);

// The class listing written to the report file after the selections are
// accepted.
void writeClassListing(std::ostream& report, const AgeClassSet& classes);

enum class BuildOutcome {
  Built,       // clouds and splines of classes 1..classCount are ready
  StartAgain,  // a MAJOR ERROR, or the user chose to redefine: back to the session's opening lines
};

// Gathers and fits the clouds of all classes. A class with fewer than 3 dots,
// or with dots in fewer than 3 different years (the spline cannot be fitted),
// asks the user whether to drop it and every later class (classCount is then
// lowered) or to redefine. A class of more dots than seq4pg can fit
// (kMaxCloudDots - 1) and a build spanning more than kMaxCloudDots years end
// in a MAJOR ERROR notice and StartAgain. Writes the build summary to the
// report file; `set` then holds classCount clouds and splines.
//
// In order: gatherClouds, the dialogue its check asks for, the bandwidths of
// the classes (with their notices), fitClouds, writeBuildSummary.
BuildOutcome buildClouds(Console& console, std::ostream& report, AgeClassSet& classes,
                         const RingWidthDataset& dataset, CloudSet& set);

// Why gatherClouds stopped before its last class, if it did. Each check ends
// the build or, for TooFewDots, may leave the classes before the one named.
struct GatherStop {
  enum class Reason {
    None,             // every class gathered and checked
    CloudTooLarge,    // the class would hold more dots than seq4pg can fit; nothing of it was gathered
    TooFewDots,       // fewer than 3 dots, or dots in fewer than 3 different years
    YearSpanTooLong,  // the dot years of the build so far span more than kMaxCloudDots years
  };
  Reason reason = Reason::None;
  int classNumber = 0;     // the class that stopped it, from 1
  int shownCount = 0;      // TooFewDots: its dot count, or its count of different years when the dots suffice
  long long yearSpan = 0;  // YearSpanTooLong: largest - smallest dot year + 1
};

// Gathering, without dialogue: for each class in order (class, then series,
// then age, so a ring that lies in several overlapping classes is visited
// once per class) every ring whose cambial age lies in the class becomes a
// dot at its calendar year, firstYear - pithOffset + age - 1, with its value
// in millimetres (dataset.millimetresAtAge). `clouds` receives classCount
// entries, filled up to the class that stopped the gathering; `summary` is
// reset and receives the extremes of the dot years and values and
// maxDotCount, those of the stopping class included. Each class's yearSpan
// is the span of the dot years of classes 1..k.
GatherStop gatherClouds(const AgeClassSet& classes, const RingWidthDataset& dataset, std::vector<DotCloud>& clouds,
                        BuildSummary& summary);

// The bandwidth and label of a class from its spline parameter, without
// dialogue: jdt < 0 a percentage of the class's yearSpan (single precision),
// jdt > 0 jdt years, jdt 0 a minimum-GCV fit (bandwidth 0, the label written
// after the fit). A bandwidth below 2 comes back as 2 with raisedTo2 set: the
// caller shows the notice.
struct ClassBandwidth {
  float bandwidth = 0.0f;
  std::string label;         // blank-padded to 256 characters; empty for jdt 0
  bool raisedTo2 = false;    // the label keeps the number asked for
};
ClassBandwidth classBandwidth(int jdt, float yearSpan);

// Fitting, without dialogue: seq4pg on the dots of classes 1..classCount with
// each spline's bandwidth (below 2: minimum GCV), storing the bandwidth used,
// the statistics, the per-year values and the minimum-GCV label, and the
// spline extremes and maxNs of `set.summary`.
//
// The fits run on several threads (parallelFor); each class's result is that
// of a fit on its own, and a refusal (SplineFailure) is that of the lowest
// class that had one, so the outcome is that of fitting the classes one after
// another.
void fitClouds(int classCount, CloudSet& set);

// The build summary record of the report file.
void writeBuildSummary(std::ostream& report, const BuildSummary& summary);

}  // namespace tamber
