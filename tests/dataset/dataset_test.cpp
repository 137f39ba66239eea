// Reading the value store: a series' value by position, cambial age and
// calendar year, and how many of its values the store holds.
#include "dataset/dataset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "dataset/loader.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::ScratchDir;

// A: marker 999 (hundredths), first year 1901, pith offset 5 (ages 6..8).
// B: marker -9999 (thousandths), first year 1899, no offset (ages 1..2).
RingWidthDataset loaded() {
  ScratchDir dir;
  const std::string file = "title\n"
                           "A       1901   150   275  1234   999\n"
                           "B       1899     7\n"
                           "B       1900  -999 -9999\n";
  RingWidthDataset d;
  loadDataset(dir.write("data.rwl", file).string(), {5}, AnalysisVariable::Raw, nullptr, d);
  return d;
}

// The three ways to one value agree with the value worked out by hand:
// catches a position, age or year off by one (or counted from the pith
// offset instead of the first age), the wrong series' scale, and a quotient
// formed in double precision and narrowed (12.34f is the single-precision
// quotient of 1234 and 100).
TEST(DatasetValues, ByPositionAgeAndYear) {
  RingWidthDataset d = loaded();
  ASSERT_EQ(d.seriesCount, 2);
  struct Row {
    int series, k, age, year;
    std::int32_t stored;
    float millimetres;
  };
  const Row rows[] = {
      {0, 1, 6, 1901, 150, 1.5f},    {0, 2, 7, 1902, 275, 2.75f},  {0, 3, 8, 1903, 1234, 12.34f},
      {1, 1, 1, 1899, 7, 0.007f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("series " + std::to_string(r.series) + " value " + std::to_string(r.k));
    EXPECT_TRUE(d.measured(r.series, r.k));
    EXPECT_EQ(d.value(r.series, r.k), r.stored);
    EXPECT_EQ(d.millimetres(r.series, r.k), r.millimetres);
    EXPECT_EQ(d.millimetresAtAge(r.series, r.age), r.millimetres);
    EXPECT_EQ(d.millimetresInYear(r.series, r.year), r.millimetres);
  }
  // The -999 of B in 1900 is a missing ring: it keeps its place (value 2,
  // age 2) but holds no width.
  EXPECT_FALSE(d.measured(1, 2));
  EXPECT_FALSE(d.measuredAtAge(1, 2));
  EXPECT_EQ(d.value(1, 2), kMissingRing);
  EXPECT_TRUE(std::isnan(d.millimetresInYear(1, 1900)));
}

// A record reaching past the end of the store, or starting before it, has
// only the values the store holds (the plots and series files read no more).
TEST(DatasetValues, StoredLengthStaysInsideTheStore) {
  RingWidthDataset d = loaded();
  EXPECT_EQ(d.storedLength(0), 3);
  EXPECT_EQ(d.storedLength(1), 2);
  d.series[1].length = 40;
  EXPECT_EQ(d.storedLength(1), 2);
  d.series[1].firstValue = 6;  // one past the last position
  EXPECT_EQ(d.storedLength(1), 0);
  d.series[1].firstValue = 0;
  EXPECT_EQ(d.storedLength(1), 0);
  d.series[0].length = 0;
  EXPECT_EQ(d.storedLength(0), 0);
}

}  // namespace
}  // namespace tamber
