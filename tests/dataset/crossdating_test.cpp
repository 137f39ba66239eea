// The crossdating check against a formulation of the test's own: the
// biweight of the other series computed afresh for every series and year,
// Spearman's rho from ranks found by counting, every shift tried; a set with
// one segment displaced on purpose; and the lines and tables it is written
// as.
#include "dataset/crossdating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "dataset/chronology.h"
#include "dataset/prewhiten.h"
#include "dataset/rank_correlation.h"
#include "support/counted_ranks.h"
#include "support/dataset_builder.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::SeriesInput;

// The one-step biweight of all values but values[k], by the chronology's own
// biweightMean, for every k.
std::vector<double> directLeaveOneOut(const std::vector<double>& values) {
  std::vector<double> out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    std::vector<double> others;
    for (std::size_t j = 0; j < values.size(); ++j) {
      if (j != k) others.push_back(values[j]);
    }
    out.push_back(biweightMean(others, kMasterBiweightC));
  }
  return out;
}

TEST(LeaveOneOutBiweight, AsTheBiweightOfTheOthersComputedAfresh) {
  std::mt19937 rng(9);
  std::normal_distribution<double> normal(1.0, 0.3);
  std::vector<double> random(301);
  for (double& v : random) v = normal(rng);
  std::vector<double> withOutliers = random;
  withOutliers.resize(40);
  withOutliers[3] = 25.0;
  withOutliers[17] = -9.0;
  const std::vector<std::vector<double>> sets = {
      {1.5, 0.5},
      {1.0, 2.0, 4.0},
      {3.0, 1.0, 2.0, 10.0},
      {0.9, 1.1, 1.0, 1.3, 0.2},
      {1.0, 1.0, 1.0, 1.0, 2.0, 1.0},           // a MAD of 0 once the 2 is left out
      {2.0, 2.0, 1.0, 1.0, 3.0, 3.0, 2.0, 1.0},  // ties everywhere
      withOutliers,
      random,
  };
  LeaveOneOutScratch scratch;
  for (const std::vector<double>& values : sets) {
    std::vector<double> out(values.size());
    leaveOneOutBiweights(values, out, kMasterBiweightC, scratch);
    const std::vector<double> expected = directLeaveOneOut(values);
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_NEAR(out[k], expected[k], 1e-12 * std::fabs(expected[k])) << values.size() << " values, k " << k;
    }
  }
  std::vector<double> one{4.0}, out(1);
  leaveOneOutBiweights(one, out, kMasterBiweightC, scratch);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Crossdating, SegmentGrid) {
  struct Row {
    int minYear, maxYear, length;
    std::vector<int> starts;
  };
  const Row rows[] = {
      {1950, 2049, 50, {2000}},                     // the first multiple of 100 at or after the first year
      {1900, 1999, 50, {1900, 1925, 1950}},         // the last starts at 1999 - 50 + 1
      {1901, 2000, 50, {}},                         // 2000 starts too late
      {-1650, -1501, 40, {-1600, -1580, -1560, -1540}},  // years BC
      {626, 1983, 50, {}},                          // filled in below: 700, 725, ..., 1925
      {1800, 1829, 10, {1800, 1805, 1810, 1815, 1820}},
  };
  for (const Row& r : rows) {
    std::vector<int> expected = r.starts;
    if (r.minYear == 626) {
      for (int s = 700; s <= 1925; s += 25) expected.push_back(s);
    }
    EXPECT_EQ(segmentStarts(r.minYear, r.maxYear, r.length), expected) << r.minYear << ".." << r.maxYear;
  }
}

// A stand: a common signal of the years and noise of each tree's own, over
// spans of their own; values in hundredths of a millimetre.
struct Stand {
  int firstYear = 1800;
  std::vector<double> signal;  // by year from firstYear
  std::mt19937 rng{21};

  explicit Stand(int years) {
    std::normal_distribution<double> normal;
    for (int y = 0; y < years; ++y) signal.push_back(normal(rng));
  }
  // A tree from `from` to `to`; its ring dated y carries the signal of the
  // year y + misdating(y).
  SeriesInput tree(const std::string& id, int from, int to, double noise = 0.5,
                   const std::function<int(int)>& misdating = [](int) { return 0; }) {
    std::normal_distribution<double> normal;
    SeriesInput s{id, from, 0, 100, {}};
    for (int y = from; y <= to; ++y) {
      const int carried = y + misdating(y) - firstYear;
      const double width = 1.2 * std::exp(0.3 * signal.at(static_cast<std::size_t>(carried)) + noise * 0.3 * normal(rng));
      s.values.push_back(static_cast<int>(std::lround(width * 100.0)));
    }
    return s;
  }
};

// The check as the test sees it: prewhitening by the tested model, the
// masters as biweights of the other series computed afresh, rho from ranks
// by counting, every shift tried.
struct DirectCheck {
  std::vector<CrossdatingSeries> series;
  std::vector<CrossdatingSegment> segments;
};

using testing::countedSpearman;

DirectCheck directCheck(const RingWidthDataset& d, int length) {
  const int n = d.seriesCount;
  // Prewhitened values by series and year (NaN where none).
  std::vector<std::vector<double>> white(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(d.maxYear - d.minYear + 1), NAN));
  std::vector<bool> takesPart(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::vector<double> x;
    std::vector<int> years;
    for (int k = 1; k <= d.series[i].length; ++k) {
      if (!d.measured(i, k)) continue;
      x.push_back(d.value(i, k));
      years.push_back(d.series[i].firstYear + k - 1);
    }
    double sum = 0;
    for (double v : x) sum += v;
    for (double& v : x) v /= sum / static_cast<double>(x.size());
    std::vector<double> w(x.size());
    prewhiten(x, fitAutoregression(x), w);
    for (std::size_t t = 0; t < x.size(); ++t) white[i][static_cast<std::size_t>(years[t] - d.minYear)] = w[t];
    takesPart[i] = x.size() >= 4;
  }
  auto master = [&](int i, int year) {
    if (year < d.minYear || year > d.maxYear) return static_cast<double>(NAN);
    std::vector<double> others;
    for (int j = 0; j < n; ++j) {
      const double v = white[j][static_cast<std::size_t>(year - d.minYear)];
      if (j != i && takesPart[j] && !std::isnan(v)) others.push_back(v);
    }
    return others.empty() ? static_cast<double>(NAN) : biweightMean(others, kMasterBiweightC);
  };
  DirectCheck out;
  int first = d.minYear;
  while (first % 100 != 0) ++first;
  for (int i = 0; i < n; ++i) {
    CrossdatingSeries s;
    std::vector<double> x, y;
    for (int year = d.minYear; year <= d.maxYear; ++year) {
      const double v = white[i][static_cast<std::size_t>(year - d.minYear)], m = master(i, year);
      if (std::isnan(v) || std::isnan(m)) continue;
      x.push_back(v);
      y.push_back(m);
    }
    if (x.size() >= 2) s.rho = countedSpearman(x, y);
    for (int start = first; start <= d.maxYear - length + 1; start += length / 2) {
      x.clear();
      y.clear();
      for (int year = start; year < start + length; ++year) {
        const double v = white[i][static_cast<std::size_t>(year - d.minYear)], m = master(i, year);
        if (std::isnan(v) || std::isnan(m)) break;
        x.push_back(v);
        y.push_back(m);
      }
      if (static_cast<int>(x.size()) < length) continue;
      CrossdatingSegment seg;
      seg.series = i;
      seg.firstYear = start;
      seg.lastYear = start + length - 1;
      seg.rho = countedSpearman(x, y);
      RankScratch scratch;
      seg.p = spearmanGreater(x, y, scratch).p;
      seg.flagged = seg.p >= 0.05;
      if (seg.flagged) {
        seg.shiftRho = -2;
        for (int shift : {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8, 8, -9, 9, -10, 10}) {
          std::vector<double> shifted;
          for (int year = start; year < start + length; ++year) shifted.push_back(master(i, year + shift));
          if (std::any_of(shifted.begin(), shifted.end(), [](double v) { return std::isnan(v); })) continue;
          const double rho = countedSpearman(x, shifted);
          if (rho > seg.shiftRho) {
            seg.shiftRho = rho;
            seg.shift = shift;
          }
        }
        ++s.flagged;
      }
      ++s.segments;
      out.segments.push_back(seg);
    }
    out.series.push_back(s);
  }
  return out;
}

// Eight trees of their own spans, one with a missing ring, one misdated over
// 1900-1939, one of three rings (no part in any master): every number of
// the check as the direct formulation finds it.
TEST(Crossdating, AsTheDirectFormulation) {
  Stand stand(260);
  std::vector<SeriesInput> trees = {
      stand.tree("A1", 1800, 2059), stand.tree("A2", 1830, 2040), stand.tree("B1", 1805, 1990, 0.8),
      stand.tree("B2", 1850, 2059), stand.tree("C1", 1880, 2000), stand.tree("C2", 1810, 2030, 1.5),
      stand.tree("D1", 1840, 2050, 0.5, [](int y) { return y >= 1900 && y < 1940 ? 4 : 0; }),
      stand.tree("E1", 1950, 1952),
  };
  trees[2].values[60] = tamber::kMissingRing;
  const RingWidthDataset d = buildDataset(trees);
  const CrossdatingCheck check = checkCrossdating(d, 20);
  const DirectCheck direct = directCheck(d, 20);

  ASSERT_EQ(check.series.size(), direct.series.size());
  for (std::size_t i = 0; i < direct.series.size(); ++i) {
    EXPECT_NEAR(check.series[i].rho, direct.series[i].rho, 1e-12) << d.ids[i];
    EXPECT_EQ(check.series[i].segments, direct.series[i].segments) << d.ids[i];
    EXPECT_EQ(check.series[i].flagged, direct.series[i].flagged) << d.ids[i];
  }
  EXPECT_FALSE(check.series[7].inMasters);
  EXPECT_EQ(check.series[7].segments, 0);
  ASSERT_EQ(check.segments.size(), direct.segments.size());
  int flagged = 0;
  for (std::size_t k = 0; k < direct.segments.size(); ++k) {
    const CrossdatingSegment &a = check.segments[k], &b = direct.segments[k];
    SCOPED_TRACE(d.ids[static_cast<std::size_t>(b.series)] + " " + std::to_string(b.firstYear));
    EXPECT_EQ(a.series, b.series);
    EXPECT_EQ(a.firstYear, b.firstYear);
    EXPECT_NEAR(a.rho, b.rho, 1e-12);
    EXPECT_NEAR(a.p, b.p, 1e-12);
    EXPECT_EQ(a.flagged, b.flagged);
    if (b.flagged) {
      ++flagged;
      EXPECT_EQ(a.shift, b.shift);
      EXPECT_NEAR(a.shiftRho, b.shiftRho, 1e-12);
    }
  }
  EXPECT_EQ(check.flaggedCount, flagged);
  EXPECT_GT(flagged, 0);  // the misdated tree is flagged
}

// One segment of a well-dated tree displaced on purpose: its rings of
// 1900-1949 carry the signal of 3 years later (they would fit dated 3 years
// later: +3), or of 3 years earlier (-3). That segment is flagged with that
// shift; the tree's segments away from it are not.
TEST(Crossdating, DisplacedSegmentReportsItsShift) {
  for (const int displacement : {3, -3}) {
    Stand stand(300);
    std::vector<SeriesInput> trees;
    for (int t = 0; t < 12; ++t) trees.push_back(stand.tree("T" + std::to_string(t), 1805 + 3 * t, 2090 - 2 * t, 0.6));
    trees.push_back(stand.tree("ODD", 1810, 2080, 0.6,
                               [&](int y) { return y >= 1900 && y <= 1949 ? displacement : 0; }));
    const RingWidthDataset d = buildDataset(trees);
    const CrossdatingCheck check = checkCrossdating(d, 50);
    const int odd = 12;
    bool seen = false;
    for (const CrossdatingSegment& seg : check.segments) {
      if (seg.series != odd) {
        EXPECT_FALSE(seg.flagged) << d.ids[static_cast<std::size_t>(seg.series)] << " " << seg.firstYear;
        continue;
      }
      if (seg.firstYear == 1900) {
        seen = true;
        EXPECT_TRUE(seg.flagged);
        EXPECT_EQ(seg.shift, displacement);
        EXPECT_GT(seg.shiftRho, 0.8);
      }
      if (seg.lastYear < 1875 || seg.firstYear > 1975) {
        EXPECT_FALSE(seg.flagged) << seg.firstYear;
      }
    }
    EXPECT_TRUE(seen);
  }
}

// A check made by hand, for the lines and tables.
CrossdatingCheck handMadeCheck() {
  CrossdatingCheck c;
  c.segmentLength = 50;
  c.starts = {1900, 1925};
  CrossdatingSeries a{.measured = true, .firstYear = 1890, .lastYear = 1999, .arOrder = 2, .inMasters = true,
                      .rho = 0.4567891, .p = 0.0000004, .years = 108, .segments = 2, .flagged = 1};
  CrossdatingSeries b{.measured = true, .firstYear = 1901, .lastYear = 1903, .arOrder = 0, .inMasters = false};
  CrossdatingSeries none;
  c.series = {a, b, none};
  c.segments = {{.series = 0, .firstYear = 1900, .lastYear = 1949, .rho = 0.0891234, .p = 0.2694, .flagged = true,
                 .shift = 6, .shiftRho = 0.2756},
                {.series = 0, .firstYear = 1925, .lastYear = 1974, .rho = -0.5, .p = 0.0000123, .flagged = false}};
  c.flaggedCount = 1;
  c.meanRho = 0.4567891;
  c.seriesWithRho = 1;
  return c;
}

RingWidthDataset threeIds() {
  return buildDataset({{"CAM011", 1890, 0, 100, std::vector<int>(110, 100)},
                       {"X\t2", 1901, 0, 100, {100, 120, 90}},
                       {"EMPTY", 1950, 0, 100, {kMissingRing}}});
}

TEST(CrossdatingLines, ConsoleReportAndTables) {
  const CrossdatingCheck c = handMadeCheck();
  const RingWidthDataset d = threeIds();
  EXPECT_EQ(crossdatingConsoleLines(c, d, 50),
            (std::vector<std::string>{"3 series, 2 segments of 50 years lagged 25, 1 flagged (p >= 0.05).",
                                      "Mean correlation of the series with their masters: rho 0.457.",
                                      "Flagged segments, with the shift of the dates that fits best:",
                                      "CAM011 1900-1949  rho 0.089  p 0.269  best shift +6: rho 0.276"}));
  EXPECT_EQ(crossdatingConsoleLines(c, d, 0).back(),
            "... and 1 more: every one is in the report and in Xdate.seg.txt.");

  std::ostringstream segments, series;
  writeSegmentTable(c, d, segments);
  writeSeriesTable(c, d, series);
  EXPECT_EQ(segments.str(),
            "series\tstart\tend\trho\tp\tflag\tshift\trho_shift\n"
            "CAM011\t1900\t1949\t0.089123\t0.269400\t*\t+6\t0.275600\n"
            "CAM011\t1925\t1974\t-0.500000\t0.000012\t\t\t\n");
  // A tab in an id becomes a blank; a series without a value has empty fields.
  EXPECT_EQ(series.str(),
            "series\tfirst\tlast\trho\tp\tsegments\tflagged\n"
            "CAM011\t1890\t1999\t0.456789\t0.000000\t2\t1\n"
            "X 2\t1901\t1903\t\t\t0\t0\n"
            "EMPTY\t\t\t\t\t0\t0\n");

  EXPECT_EQ(crossdatingReportLines(c, d, "ca533.rwl                "),
            (std::vector<std::string>{
                "Crossdating check of ca533.rwl, raw ring widths: segments of 50 years lagged 25",
                "Each series against the biweight mean (C = 9) of all other series, both prewhitened",
                "(autoregressive model, order by AIC); Spearman's rho, one-sided p; flagged at p >= 0.05.",
                "",
                "series  first   last    rho         p  AR  segments  flagged",
                "CAM011   1890   1999  0.457  0.000000   2         2        1",
                "X\\x092   1901   1903                    0         0        0",
                "EMPTY                                   0         0        0",
                "",
                "Mean rho of the series: 0.4568; flagged segments: 1 of 2",
                "series  segment          rho         p  best shift    rho",
                "CAM011  1900-1949      0.089  0.269400          +6  0.276",
            }));
  EXPECT_EQ(signedShift(-1), "-1");
  EXPECT_EQ(signedShift(0), "0");
}

}  // namespace
}  // namespace tamber
