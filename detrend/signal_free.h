#pragma once
// Signal-free regional curve standardisation (variable 4), after Melvin &
// Briffa (2008, Dendrochronologia 26:71-86).
//
// One RCS pass builds its curve from ring widths that still hold the common
// signal of their calendar years: when old trees grew in a good period the
// curve is too high at old ages, and the signal is partly divided away
// ("trend in signal"). The iteration removes the signal from the widths
// before the curve is made again:
//
//   1. the RCS indices: the arithmetic mean of the ring widths by cambial
//      age, the spline, every ring divided by the curve at its age;
//   2. the arithmetic-mean chronology of the indices by calendar year,
//      scaled to a mean of one; every measured ring divided by the
//      chronology value of its year gives its signal-free width (in a year
//      with one ring, the width itself);
//   3. the regional curve again from the signal-free widths (mean by age,
//      the same spline with the same bandwidth), and the indices of the
//      original rings against it;
//   4. 2 and 3 again until no index changes by the tolerance or more, or up
//      to the largest number of iterations.
//
// signalFreeRcs computes without a console; signalFreeLines formats its
// record; signalFreeRcsStandardisation is the dialogue of variable 4.
#include <ostream>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "detrend/rcs.h"
#include "plotting/plotseries.h"
#include "plotting/session.h"

namespace tamber {

inline constexpr int kSignalFreeMaxIterations = 25;
inline constexpr double kSignalFreeTolerance = 0.002;

struct SignalFreeResult {
  // The largest absolute change of an index from the iteration before, for
  // iterations 2, 3, ... (entry 0 is iteration 2's).
  std::vector<double> largestChange;
  int iterations = 1;      // iterations made, the first (plain RCS) included
  bool converged = false;  // the last change was below the tolerance
  // The last indices (one per store position, NaN for a missing ring or a
  // ring without curve) with what the last curve could not divide.
  RingIndices indices;
  // The last curve; its mean is that of the signal-free widths (of the ring
  // widths after one iteration).
  RegionalCurve curve;
};

// The mean by cambial age of the measured ring widths divided by the
// chronology value of their year, `chronology[year - firstYear]`: the
// signal-free widths; a year with a depth (`depth`, same indexing) of one or
// less, or a chronology value of zero or below, leaves the width as it is.
// Its ages are those of `like`.
RegionalCurve signalFreeMeanByAge(const RingWidthDataset& raw, const std::vector<double>& chronology,
                                  const std::vector<int>& depth, int firstYear, const RegionalCurve& like);

// The arithmetic mean by calendar year of the rings' indices (a ring without
// index counts nowhere), from the dataset's first to its last year, and how
// many indices went into each year: the chronology an iteration divides by.
struct IndexChronology {
  int firstYear = 0;
  std::vector<double> value;  // 0 in a year without an index
  std::vector<int> depth;
};

// Divides the chronology by its mean over the years with an index. The
// iteration leaves the overall level free (a chronology c times higher gives
// a curve c times lower and the same indices up to c), so that without this
// the level creeps a little every iteration and the indices never settle;
// scaled to a mean of one, the signal-free widths keep the level of the ring
// widths and the indices a mean near one.
void scaleToMeanOne(IndexChronology& chronology);

// The signal-free iteration on the raw widths of `raw`, starting from the
// RCS curve `first` (fitted with `bandwidth`, which every later curve uses).
// A ring at an age where a curve is zero or below has no index in that
// iteration (stored as 0, like standardise does, and counted); such a ring
// counts as index 0 when changes are compared. A spline refusal propagates
// as its SplineFailure.
SignalFreeResult signalFreeRcs(const RingWidthDataset& raw, const RegionalCurve& first, int bandwidth,
                               int maxIterations = kSignalFreeMaxIterations,
                               double tolerance = kSignalFreeTolerance);

// The console and report lines of the iteration: one per iteration with its
// largest index change, then whether it converged.
std::vector<std::string> signalFreeLines(const SignalFreeResult& result, int maxIterations = kSignalFreeMaxIterations);

// The series plot of signal-free RCS index values (variable 4): the axis and
// label of the RCS indices, the note "Signal-free RCS, " with the curve's
// bandwidth; the state's indices are those its chronology is built from.
SeriesPlotExtras signalFreeIndexPlot(const RcsState& state);

// The whole procedure of variable 4, run right after loading the raw values
// and writing their summary: the RCS dialogue of variable 3 up to its curve
// file, the iteration (its lines on the console and in the report), the
// final curve saved to "TamberSFRCS_out" when the first was saved, the
// store standardised with the last indices, and the index plot.
void signalFreeRcsStandardisation(const Session& session, SeriesPlotState& plots, RingWidthDataset& dataset,
                                  RcsState& state);

}  // namespace tamber
