#pragma once
// Building the ring-width dataset from the decadal file, and its statistics.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/dataset_builder.h"
#include "dataset/load_report.h"
#include "dataset/pith_offsets.h"
#include "ground/text_lines.h"

namespace tamber {

// What variable 2 needs from the series spline: `check` runs for every series
// in file order as it is read, with its number of values and how many of them
// are measured (it may show notices and may end the run, for a series too
// short to spline); `fit` turns the values of one series (millimetres, NaN at
// a missing ring) into its trend values (any value at a missing ring: it is
// not stored) and must be safe to run on several threads at once.
struct SeriesSpliner {
  std::function<void(int seriesNumber, int valueCount, int measuredCount)> check;
  std::function<void(std::span<const float> values, std::span<float> trend)> fit;
};

// Fills `dataset` from the ring-width file at `path`, in the format its
// content has (series_source.h): every series its reader delivers, its
// record, its values in the store (variable 2: the spline times the scale,
// truncated toward zero; otherwise the integers as read; a missing ring as
// kMissingRing), and the sample depths by year and by cambial age.
// `pithOffsets` gives the offset of each series position (missing
// positions: 0). Then datastats. Returns the format read and what the reader
// noticed, for loadReportLines.
//
// The capacities (22000 series, kMaxYears values per series, 4620000 values
// in all) and the age range 1..kMaxYears end the run as a dimension
// violation. A file from which no series loads (empty, a title and comments,
// lines that start no series, series without their end marker) ends it with
// a message naming the file and why; so does a file that a reader cannot
// read right (LoadFailure, turned into the run's end here). `spliner` is
// used for variable 2 only.
LoadReport loadDataset(const std::string& path, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                       const SeriesSpliner* spliner, RingWidthDataset& dataset);
// The same from a ring-width file already open for reading (at its start).
LoadReport loadDataset(TextLines& file, const std::vector<int>& pithOffsets, AnalysisVariable variable,
                       const SeriesSpliner* spliner, RingWidthDataset& dataset);

// The pith offsets a ring-width file gives itself (the Heidelberg format's
// MissingRingsBefore); none when it gives none, is in another format, or
// cannot be read (its load says why).
FilePithOffsets pithOffsetsInFile(const std::string& path);

// Truncates toward zero into the value store's range (a NaN stores 0), the
// conversion of every computed value that goes into the store.
std::int32_t truncateToInt(double value);

}  // namespace tamber
