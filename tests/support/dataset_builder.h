#pragma once
// Small ring-width datasets built by hand for the plotting and cloud tests
// (and the series-file benchmark): the series records, the value store,
// sample depth and the statistics, filled the way the loader and datastats
// fill them.
#include <algorithm>
#include <string>
#include <vector>

#include "dataset/dataset.h"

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
  int firstValue = 1;
  for (const SeriesInput& input : inputs) {
    SeriesRecord r;
    r.firstValue = firstValue;
    r.length = static_cast<int>(input.values.size());
    r.lastValue = firstValue + r.length - 1;
    r.firstYear = input.firstYear;
    r.pithOffset = input.pithOffset;
    r.scale = input.scale;
    r.lastYear = r.firstYear + r.length - 1;
    r.firstAge = r.pithOffset + 1;
    r.lastAge = r.pithOffset + r.length;
    d.series.push_back(r);
    d.ids.push_back((input.id + "        ").substr(0, 8));
    for (int k = 1; k <= r.length; ++k) {
      const int value = input.values[static_cast<std::size_t>(k - 1)];
      d.values.push_back(value);
      if (isMissingRing(value)) continue;
      d.ageDepth[static_cast<std::size_t>(r.pithOffset + k)] += 1;
      d.yearDepth.add(r.firstYear + k - 1);
      ++d.measurementCount;
    }
    firstValue += r.length;
    ++d.seriesCount;
    d.minYear = std::min(d.minYear, r.firstYear);
    d.maxYear = std::max(d.maxYear, r.lastYear);
    d.minAge = std::min(d.minAge, r.firstAge);
    d.maxAge = std::max(d.maxAge, r.lastAge);
    d.minLength = std::min(d.minLength, r.length);
    d.maxLength = std::max(d.maxLength, r.length);
    for (int v : input.values) {
      if (isMissingRing(v)) continue;
      float mm = static_cast<float>(v) / static_cast<float>(r.scale);
      if (mm < d.yMin) d.yMin = mm;
      if (mm > d.yMax) d.yMax = mm;
    }
  }
  for (int a = 1; a <= d.maxAge && a <= kMaxYears; ++a) {
    d.maxAgeDepth = std::max(d.maxAgeDepth, d.ageDepth[static_cast<std::size_t>(a)]);
    if (d.ageDepth[static_cast<std::size_t>(a)] >= 3) d.maxAge3 = a;
  }
  for (int depth : d.yearDepth.counts) d.maxYearDepth = std::max(d.maxYearDepth, depth);
  return d;
}

// A series of `length` values v0, v0 + step, ...
inline std::vector<int> ramp(int length, int v0, int step = 1) {
  std::vector<int> out;
  for (int k = 0; k < length; ++k) out.push_back(v0 + k * step);
  return out;
}

}  // namespace tamber::testing
