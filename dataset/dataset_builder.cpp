#include "dataset/dataset_builder.h"

#include <algorithm>
#include <limits>

namespace tamber {

void addSeries(RingWidthDataset& d, const SeriesId& id, int firstYear, int pithOffset, int scale,
               std::span<const std::int32_t> units) {
  SeriesRecord record;
  record.firstValue = static_cast<int>(d.values.size()) + 1;
  record.length = static_cast<int>(units.size());
  record.lastValue = record.firstValue + record.length - 1;
  record.firstYear = firstYear;
  record.pithOffset = pithOffset;
  record.scale = scale;
  record.lastYear = record.firstYear + record.length - 1;
  record.firstAge = record.pithOffset + 1;
  record.lastAge = record.pithOffset + record.length;
  d.ids.push_back(id);
  d.series.push_back(record);
  d.values.insert(d.values.end(), units.begin(), units.end());
  d.seriesCount = static_cast<int>(d.series.size());
}

void finishDataset(RingWidthDataset& d) {
  countDepths(d);
  datastats(d);
}

void countDepths(RingWidthDataset& d) {
  d.ageDepth = AgeDepth{};
  d.yearDepth = YearDepth{};
  d.measurementCount = 0;
  const int seriesCount = std::min(d.seriesCount, static_cast<int>(d.series.size()));
  bool any = false;
  int first = 0, last = 0;
  long long lastAge = 0;
  for (int i = 0; i < seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    if (s.length <= 0) continue;
    first = any ? std::min(first, s.firstYear) : s.firstYear;
    last = any ? std::max(last, s.firstYear + s.length - 1) : s.firstYear + s.length - 1;
    lastAge = std::max(lastAge, static_cast<long long>(s.pithOffset) + s.length);
    any = true;
  }
  if (any) d.yearDepth.cover(first, last);
  d.ageDepth.cover(static_cast<int>(std::min<long long>(lastAge, kMaxYears)));
  for (int i = 0; i < seriesCount; ++i) {
    const SeriesRecord& s = d.series[i];
    // Value k has the age pithOffset + k; only the values whose ages lie in
    // 1..kMaxYears are counted by age (all of them in a loaded dataset).
    const int length = d.storedLength(i);
    if (length == 0) continue;
    const std::int32_t* value = d.values.data() + (s.firstValue - 1);  // inside the store: storedLength > 0
    int* byYear = d.yearDepth.counts.data() + (s.firstYear - first);
    int measured = 0;
    for (int k = 0; k < length; ++k) {
      const int counts = isMissingRing(value[k]) ? 0 : 1;
      byYear[k] += counts;
      measured += counts;
    }
    d.measurementCount += measured;
    const long long firstK = std::max<long long>(1, 1LL - s.pithOffset);
    const long long lastK = std::min<long long>(length, static_cast<long long>(kMaxYears) - s.pithOffset);
    std::vector<int>& byAge = d.ageDepth.counts;  // covers the ages 1..lastAge of every series
    for (long long k = firstK; k <= lastK; ++k) {
      byAge[static_cast<std::size_t>(s.pithOffset + k)] += isMissingRing(value[k - 1]) ? 0 : 1;
    }
  }
}

void datastats(RingWidthDataset& d) {
  d.minYear = 3000;
  d.minAge = 3000;
  d.minLength = 3000;
  d.maxYear = -9999;
  d.maxAge = -9999;
  d.maxLength = -9999;
  d.yMin = 1000.0f;
  d.yMax = -9999.0f;
  d.maxAgeDepth = 0;
  d.maxYearDepth = 0;
  d.maxAge3 = 0;
  for (int i = 0; i < d.seriesCount; ++i) {
    SeriesRecord& s = d.series[i];
    s.lastYear = s.firstYear + s.length - 1;
    s.firstAge = s.pithOffset + 1;
    s.lastAge = s.pithOffset + s.length;
    // The first series replaces the start values of the years (3000 and
    // -9999), which years from 3000 on would not pass.
    if (i == 0 || s.firstYear < d.minYear) d.minYear = s.firstYear;
    if (i == 0 || s.lastYear > d.maxYear) d.maxYear = s.lastYear;
    if (s.firstAge < d.minAge) d.minAge = s.firstAge;
    if (s.lastAge > d.maxAge) d.maxAge = s.lastAge;
    if (s.length < d.minLength) d.minLength = s.length;
    if (s.length > d.maxLength) d.maxLength = s.length;
    // The smallest and largest stored integer, missing rings aside, give
    // the series' smallest and largest millimetres: the conversion (to
    // float, then divided by the scale) never reverses an order.
    // (kMissingRing is the smallest int: it never wins the largest, and is
    // kept out of the smallest.)
    const std::int32_t* value = s.length > 0 ? &d.value(i, 1) : nullptr;
    std::int32_t low = std::numeric_limits<std::int32_t>::max(), high = kMissingRing;
    for (int k = 0; k < s.length; ++k) {
      const std::int32_t stored = value[k];
      low = std::min(low, isMissingRing(stored) ? std::numeric_limits<std::int32_t>::max() : stored);
      high = std::max(high, stored);
    }
    if (!isMissingRing(high)) {  // a measured ring: not all of them missing
      const float scale = static_cast<float>(s.scale);
      const float yLow = static_cast<float>(low) / scale, yHigh = static_cast<float>(high) / scale;
      if (yLow < d.yMin) d.yMin = yLow;
      if (yHigh > d.yMax) d.yMax = yHigh;
    }
  }
  for (int age = 1; age <= std::min<long long>(d.maxAge, static_cast<long long>(d.ageDepth.counts.size()) - 1); ++age) {
    if (d.ageDepth[age] > d.maxAgeDepth) d.maxAgeDepth = d.ageDepth[age];
    if (d.ageDepth[age] >= 3) d.maxAge3 = age;
  }
  for (int depth : d.yearDepth.counts) {
    if (depth > d.maxYearDepth) d.maxYearDepth = depth;
  }
}

}  // namespace tamber
