#pragma once
// The ring-width dataset: every series of the input file, its values in one
// integer store, sample depth by calendar year and by cambial age, and the
// dataset statistics.
//
// Value k (1-based) of series i has cambial age pithOffset + k and calendar
// year firstYear + k - 1; its stored integer divided by the series' scale is
// millimetres (the dimensionless index for RCS values).
#include <array>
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

  // The stored integer of value k (1-based) of series i (0-based).
  std::int32_t value(int i, int k) const { return values[series[i].firstValue + k - 2]; }
  std::int32_t& value(int i, int k) { return values[series[i].firstValue + k - 2]; }
};

}  // namespace tamber
