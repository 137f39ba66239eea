#pragma once
// Small ring-width datasets built by hand for the plotting and cloud tests
// (and the series-file benchmark), through the dataset builder the loader
// uses: ids padded to 8 columns, values given as plain ints.
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/dataset_builder.h"

namespace tamber::testing {

struct SeriesInput {
  std::string id;
  int firstYear = 0;
  int pithOffset = 0;
  int scale = 100;
  std::vector<int> values;  // stored integers (kMissingRing for a missing ring)
};

inline RingWidthDataset buildDataset(const std::vector<SeriesInput>& inputs) {
  RingWidthDataset d;
  for (const SeriesInput& input : inputs) {
    const std::vector<std::int32_t> units(input.values.begin(), input.values.end());
    addSeries(d, (input.id + "        ").substr(0, 8), input.firstYear, input.pithOffset, input.scale, units);
  }
  finishDataset(d);
  return d;
}

// A series of `length` values v0, v0 + step, ...
inline std::vector<int> ramp(int length, int v0, int step = 1) {
  std::vector<int> out;
  for (int k = 0; k < length; ++k) out.push_back(v0 + k * step);
  return out;
}

}  // namespace tamber::testing
