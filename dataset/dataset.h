#pragma once
// The ring-width dataset: every series of the input file, its values in one
// integer store, sample depth by calendar year and by cambial age, and the
// dataset statistics.
//
// Value k (1-based) of series i has cambial age pithOffset + k and calendar
// year firstYear + k - 1; its stored integer divided by the series' scale is
// millimetres (the dimensionless index for RCS values).
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamber {

// Capacities announced in the banner, with their messages in the loader.
inline constexpr int kMaxSeries = 22000;
inline constexpr int kMaxYears = 2100;        // length of every year- or age-indexed array
inline constexpr int kMaxValues = 4620000;    // total number of ring values

// What the value store holds.
enum class AnalysisVariable : int {
  Raw = 1,          // raw ring widths
  SplineTrend = 2,  // each series replaced by its smoothing spline
  RcsIndex = 3,     // ring width divided by the regional curve
  RcsCurve = 4,     // raw widths shown with the regional curve (inside RCS only)
};

// 8 characters, blank-padded, as in columns 1-8 of the series' first line.
using SeriesId = std::string;

struct SeriesRecord {
  int firstValue = 0;  // 1-based position of the first value in the store
  int lastValue = 0;   // firstValue + length - 1
  int length = 0;      // number of values, 0..2100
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

// What the loader noticed in the file beyond the series themselves, for the
// notices shown after loading.
struct ReadNotes {
  std::string headerSite;       // site code of the data-bank header lines skipped; empty when none
  int negativeCount = 0;        // ring values below zero, as read (-999 marks a missing ring in many files)
  int firstNegativeSeries = 0;  // the first of them: its series number (1-based) ...
  int firstNegativeYear = 0;    // ... and calendar year
};

// Depth arrays indexed directly by year or age 1..2100 (entry 0 unused).
using DepthArray = std::array<int, kMaxYears + 1>;

struct RingWidthDataset {
  int seriesCount = 0;
  std::string title;                 // first line of the file, 80 characters
  std::vector<SeriesId> ids;         // one per series
  std::vector<SeriesRecord> series;  // one per series, in file order
  std::vector<std::int32_t> values;  // the value store; position p (1-based) is values[p - 1]
  DepthArray yearDepth{};
  DepthArray ageDepth{};
  int measurementCount = 0;
  ReadNotes notes;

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

  // The stored integer of value k: units of 1/scale millimetres.
  std::int32_t value(int i, int k) const { return values[position(i, k)]; }
  std::int32_t& value(int i, int k) { return values[position(i, k)]; }

  // Value k in millimetres (the dimensionless index for RCS values): the
  // stored integer divided by the series' scale, both single precision.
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
    return static_cast<float>(values[p]) / static_cast<float>(series[i].scale);
  }
};

}  // namespace tamber
