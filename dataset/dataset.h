#pragma once
// The ring-width dataset: every series of the input file, its values in one
// integer store, sample depth by calendar year and by cambial age, and the
// dataset statistics.
//
// Value k (1-based) of series i has cambial age pithOffset + k and calendar
// year firstYear + k - 1; its stored integer divided by the series' scale is
// millimetres (the dimensionless index for RCS values). Years are
// astronomical, as the data bank writes them: the year 0 is 1 BC, and years
// BC are negative.
//
// A missing ring (a negative value in the file, -999 in most) keeps its place
// in its series, so that the later rings keep their years and ages, but holds
// kMissingRing in the store and counts for nothing: no sample depth, no
// statistic, no mean, spline point or dot.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tamber {

// Capacities announced in the banner, with their messages in the loader.
inline constexpr int kMaxSeries = 22000;
inline constexpr int kMaxYears = 10000;       // rings of a series, and cambial ages 1..10000
inline constexpr int kMaxValues = 4620000;    // total number of ring values

// The stored integer of a missing ring. No computed value is stored as it:
// truncateToInt stops one above.
inline constexpr std::int32_t kMissingRing = std::numeric_limits<std::int32_t>::min();
inline bool isMissingRing(std::int32_t stored) { return stored == kMissingRing; }

// What the value store holds.
enum class AnalysisVariable : int {
  Raw = 1,                 // raw ring widths
  SplineTrend = 2,         // each series replaced by its smoothing spline
  RcsIndex = 3,            // ring width divided by the regional curve
  SignalFreeRcsIndex = 4,  // ring width divided by the signal-free regional curve
};

// 8 characters, blank-padded, as in columns 1-8 of the series' first line.
using SeriesId = std::string;

struct SeriesRecord {
  int firstValue = 0;  // 1-based position of the first value in the store
  int lastValue = 0;   // firstValue + length - 1
  int length = 0;      // number of values, 0..kMaxYears
  int firstYear = 0;   // calendar year of the first value
  int pithOffset = 0;  // rings missing between the pith and the first ring
  int scale = 100;     // 100 (marker 999) or 1000 (marker -9999)
  int lastYear = 0;    // firstYear + length - 1
  int firstAge = 0;    // pithOffset + 1
  int lastAge = 0;     // pithOffset + length

  // The number k of the value at cambial age `age` or in calendar year
  // `year`; 1..length when the series has a ring there. (64 bits: an age or
  // year far from the series cannot wrap round into its range.)
  long long valueNumberAtAge(long long age) const { return age - firstAge + 1; }
  long long valueNumberInYear(long long year) const { return year - firstYear + 1; }
};

// Sample depth by calendar year over the years the file spans, whatever they
// are: entry t - firstYear counts the rings of year t.
struct YearDepth {
  int firstYear = 0;
  std::vector<int> counts;

  // The depth of `year`; 0 outside the span.
  int operator[](long long year) const {
    const long long i = year - firstYear;
    return i >= 0 && i < static_cast<long long>(counts.size()) ? counts[static_cast<std::size_t>(i)] : 0;
  }
  // Covers the years first..last (first <= last) with zero counts.
  void cover(int first, int last) {
    firstYear = first;
    counts.assign(static_cast<std::size_t>(static_cast<long long>(last) - first + 1), 0);
  }
  // Counts one ring in `year`, widening the span when the year lies outside.
  void add(int year) {
    if (counts.empty()) firstYear = year;
    if (year < firstYear) {
      counts.insert(counts.begin(), static_cast<std::size_t>(firstYear - year), 0);
      firstYear = year;
    }
    const std::size_t i = static_cast<std::size_t>(year - firstYear);
    if (i >= counts.size()) counts.resize(i + 1, 0);
    ++counts[i];
  }
};

// Sample depth by cambial age, indexed directly by the age 1..maxAge (entry
// 0 unused): as long as the oldest series of the file reaches, not as long as
// the largest age a series may have.
struct AgeDepth {
  std::vector<int> counts;  // counts[age]; empty when no series has a ring

  // The depth at `age`; 0 outside 1..maxAge.
  int operator[](long long age) const {
    return age >= 1 && age < static_cast<long long>(counts.size()) ? counts[static_cast<std::size_t>(age)] : 0;
  }
  // Covers the ages 1..lastAge with zero counts.
  void cover(int lastAge) { counts.assign(static_cast<std::size_t>(std::max(lastAge, 0)) + 1, 0); }
  // Counts one ring at `age` (1 or more), widening the span when it lies beyond.
  void add(int age) {
    if (static_cast<std::size_t>(age) >= counts.size()) counts.resize(static_cast<std::size_t>(age) + 1, 0);
    ++counts[static_cast<std::size_t>(age)];
  }
};

struct RingWidthDataset {
  int seriesCount = 0;
  std::string title;                 // first line of the file, 80 characters
  std::vector<SeriesId> ids;         // one per series
  std::vector<SeriesRecord> series;  // one per series, in file order
  std::vector<std::int32_t> values;  // the value store; position p (1-based) is values[p - 1]
  YearDepth yearDepth;
  AgeDepth ageDepth;
  int measurementCount = 0;  // rings measured (missing rings aside)

  // Statistics set by datastats.
  int minYear = 3000, maxYear = -9999;
  int minAge = 3000, maxAge = -9999;
  int minLength = 3000, maxLength = -9999;
  float yMin = 1000.0f, yMax = -9999.0f;
  int maxAgeDepth = 0, maxYearDepth = 0, maxAge3 = 0;

  // Reading the store. Series i counts from 0 (its place in `series`),
  // value k of a series from 1. Value k sits at position firstValue + k - 1;
  // the position of a value by cambial age or calendar year is counted from
  // the record's firstAge or firstYear. Each accessor asserts (in debug
  // builds) that the series exists and the position lies inside the store;
  // storedLength says how many values of a series do, for the consumers that
  // must stay safe with a record pointing outside the store.

  // The stored integer of value k: units of 1/scale millimetres, or
  // kMissingRing.
  std::int32_t value(int i, int k) const { return values[position(i, k)]; }
  std::int32_t& value(int i, int k) { return values[position(i, k)]; }
  // False for a missing ring.
  bool measured(int i, int k) const { return !isMissingRing(value(i, k)); }
  bool measuredAtAge(int i, int age) const {
    return !isMissingRing(values[position(i, series[i].valueNumberAtAge(age))]);
  }

  // Value k in millimetres (the dimensionless index for RCS values): the
  // stored integer divided by the series' scale, both single precision; NaN
  // for a missing ring.
  float millimetres(int i, int k) const { return millimetresAt(i, position(i, k)); }
  // The same at cambial age `age` (value age - firstAge + 1) and in calendar
  // year `year` (value year - firstYear + 1).
  float millimetresAtAge(int i, int age) const { return millimetresAt(i, position(i, series[i].valueNumberAtAge(age))); }
  float millimetresInYear(int i, int year) const {
    return millimetresAt(i, position(i, series[i].valueNumberInYear(year)));
  }

  // How many of the first values of series i lie inside the store: its
  // length in a consistent dataset, fewer (or 0) when its record points past
  // the end of the store or before its start.
  int storedLength(int i) const {
    const SeriesRecord& s = series[i];
    if (s.firstValue < 1 || s.length <= 0) return 0;
    const long long room = static_cast<long long>(values.size()) - (s.firstValue - 1);
    return static_cast<int>(std::clamp<long long>(room, 0, s.length));  // 0..length
  }

 private:
  // The 0-based place in `values` of value k of series i.
  std::size_t position(int i, long long k) const {
    assert(i >= 0 && static_cast<std::size_t>(i) < series.size());
    const long long p = series[i].firstValue + k - 1;  // 1-based store position
    assert(p >= 1 && p <= static_cast<long long>(values.size()));
    return static_cast<std::size_t>(p - 1);  // in the store, so not negative
  }
  // The one conversion of a stored integer to millimetres, in single
  // precision: float(stored) / float(scale).
  float millimetresAt(int i, std::size_t p) const {
    if (isMissingRing(values[p])) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(values[p]) / static_cast<float>(series[i].scale);
  }
};

}  // namespace tamber
