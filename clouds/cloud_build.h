#pragma once
// Building the age-class dot clouds: the spline parameter of each class, the
// class listing in the report, gathering every ring of every series whose
// cambial age lies in a class as a dot at its calendar year, and fitting each
// cloud with its spline.
#include <ostream>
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
// The fits run on several threads; each class's result is that of a fit on
// its own, so the outcome is that of fitting the classes one after another.
BuildOutcome buildClouds(Console& console, std::ostream& report, AgeClassSet& classes,
                         const RingWidthDataset& dataset, CloudSet& set);

}  // namespace tamber
