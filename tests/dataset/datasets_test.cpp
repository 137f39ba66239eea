// The public data sets load with the series counts, spans and value ranges
// their documentation gives.
#include <gtest/gtest.h>

#include "dataset/loader.h"
#include "dataset/pith_offsets.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

// What one file must load as: values is checked against measurementCount, the lengths count rings,
// and yMin and yMax bound the raw widths.
struct DataSetRow {
  const char* file;
  int series, values, minYear, maxYear, minLength, maxLength;
  float yMin, yMax;
};

TEST(PublicDataSets, LoadWithTheirDocumentedShape) {
  const DataSetRow rows[] = {
      {"gp.rwl", 58, 16408, 1570, 1990, 92, 418, 0.0f, 5.50f},
      {"ca533.rwl", 34, 23276, 626, 1983, 229, 1343, 0.0f, 3.03f},
      {"co021.rwl", 35, 19772, 1176, 1963, 194, 760, 0.0f, 3.94f},
      {"nm046.rwl", 8, 1169, 1681, 1969, 84, 289, 0.0f, 9.98f},
      {"wa082.rwl", 23, 4537, 1698, 1983, 95, 286, 0.0f, 4.62f},
      {"zof.rwl", 61, 5527, 1857, 2012, 11, 154, 0.04f, 8.43f},
      {"gp4gap.rwl", 4, 881, 1600, 1990, 110, 391, 0.0f, 5.00f},
  };
  for (const DataSetRow& r : rows) {
    auto path = testing::sharedDataPath(r.file);
    // The skip returns from the whole test, so the first file not found also leaves the rows after
    // it unchecked.
    if (path.empty()) GTEST_SKIP() << "public data sets not available";
    RingWidthDataset d;
    // The empty offset list makes cambial age count from 1 in each series, which the minAge check
    // below relies on.
    loadDataset(path.string(), {}, AnalysisVariable::Raw, nullptr, d);
    SCOPED_TRACE(r.file);
    EXPECT_EQ(d.seriesCount, r.series);
    EXPECT_EQ(d.measurementCount, r.values);
    EXPECT_EQ(d.minYear, r.minYear);
    EXPECT_EQ(d.maxYear, r.maxYear);
    EXPECT_EQ(d.minLength, r.minLength);
    EXPECT_EQ(d.maxLength, r.maxLength);
    EXPECT_FLOAT_EQ(d.yMin, r.yMin);
    EXPECT_FLOAT_EQ(d.yMax, r.yMax);
    EXPECT_EQ(d.minAge, 1);  // no offsets
  }
}

// The title line has to be consumed first, because readOffsets goes on from where the file stands.
std::vector<int> offsetsFrom(const std::string& name) {
  TextLines file(testing::sharedDataPath(name).string());
  std::string title;
  file.next(title);
  return readOffsets(file, singleColumnOffsetFormat());
}

TEST(PublicDataSets, PithOffsetsGiveTheCambialAges) {
  auto gp = testing::sharedDataPath("gp.rwl");
  if (gp.empty()) GTEST_SKIP() << "public data sets not available";
  RingWidthDataset d;
  loadDataset(gp.string(), offsetsFrom("gp.pith"), AnalysisVariable::Raw, nullptr, d);
  EXPECT_EQ(d.minAge, 1);
  EXPECT_EQ(d.maxAge, 639);
  // ageDepth is indexed by the age itself; no age from 1 to 639 may be without a ring.
  for (int age = 1; age <= 639; ++age) EXPECT_GT(d.ageDepth[age], 0) << age;

  RingWidthDataset gap;
  loadDataset(testing::sharedDataPath("gp4gap.rwl").string(), offsetsFrom("gp4gap.pith"), AnalysisVariable::Raw,
              nullptr, gap);
  EXPECT_EQ(gap.maxAge, 639);
  // The four series leave a hole in the ages, 135 to 202, and both its edges are pinned: ages
  // shifted one up would fill 135, one down would fill 202.
  EXPECT_GT(gap.ageDepth[134], 0);
  EXPECT_EQ(gap.ageDepth[135], 0);
  EXPECT_EQ(gap.ageDepth[202], 0);
  EXPECT_GT(gap.ageDepth[203], 0);
}

}  // namespace
}  // namespace tamber
