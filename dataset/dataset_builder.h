#pragma once
// Building a ring-width dataset series by series, and the one way to finish
// it: its sample depths and statistics. The loader builds every dataset read
// from a file this way; tests and benchmarks build theirs the same way, so a
// dataset is consistent by construction wherever it comes from.
#include <cstdint>
#include <span>

#include "dataset/dataset.h"

namespace tamber {

// Appends one series: its id, its record (store positions, years and ages
// from `firstYear`, `pithOffset` and the number of values) and its stored
// integers (units of 1/scale millimetres, kMissingRing for a missing ring).
// The depths and statistics are left to finishDataset.
void addSeries(RingWidthDataset& dataset, const SeriesId& id, int firstYear, int pithOffset, int scale,
               std::span<const std::int32_t> units);

// Completes a dataset whose series are all added: the sample depths
// (countDepths) and the statistics (datastats).
void finishDataset(RingWidthDataset& dataset);

// Counts the measured rings (missing rings aside) into the sample depth by
// cambial age and by calendar year (covering the years of the series) and
// into measurementCount, from the records and the store.
void countDepths(RingWidthDataset& dataset);

// Derives lastYear, firstAge and lastAge of every series and the statistics
// (missing rings are no values).
void datastats(RingWidthDataset& dataset);

}  // namespace tamber
