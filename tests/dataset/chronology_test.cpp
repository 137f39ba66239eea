// The chronology (arithmetic and biweight means by calendar year, with the
// sample depth) and its signal strength (rbar and EPS in running windows),
// checked against plain computations written out here: a direct per-year
// mean, a sort-based biweight, and Pearson correlations pair by pair.
#include "dataset/chronology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "support/dataset_builder.h"
#include "support/oracles.h"

namespace tamber {
namespace {

using testing::buildDataset;
using testing::plainBiweight;
using testing::ramp;
using testing::SeriesInput;

constexpr int kM = kMissingRing;

// A stored value as the store gives it: single-precision division, widened.
double mm(int stored, int scale) { return static_cast<double>(static_cast<float>(stored) / static_cast<float>(scale)); }

// ---------------------------------------------------------------------------
// Tukey's biweight

double biweightOf(std::vector<double> x, double c = 9.0) { return biweightMean(x, c); }

TEST(Biweight, WorkedValues) {
  // {1, 2, 3, 4, 100}: M = 3, deviations {2, 1, 0, 1, 97}, S = 1 (not 1.4826),
  // d = 9.000001; weights (1 - (2/d)^2)^2, (1 - (1/d)^2)^2, 1, (1 - (1/d)^2)^2
  // and 0 for 100 (u = 97/d > 1).
  EXPECT_NEAR(biweightOf({1, 2, 3, 4, 100}), 2.5311190124060694, 1e-14);
  EXPECT_NEAR(biweightOf({100, 3, 1, 4, 2}), 2.5311190124060694, 1e-14);
  EXPECT_NEAR(biweightOf({1, 2, 3, 4, 100}, 4.0), 2.6611763887391313, 1e-14);
  // An even count: M = (1 + 2)/2, S = (0.5 + 1.5)/2; every value has weight.
  EXPECT_NEAR(biweightOf({10, 0, 2, 1}), 1.05217929988316, 1e-14);
  EXPECT_DOUBLE_EQ(biweightOf({1, 2, 3, 4}), 2.5);
  // S = 0: d = 1e-6, and only the values at the median keep weight.
  EXPECT_DOUBLE_EQ(biweightOf({1, 1, 1, 50, 60}), 1.0);
  EXPECT_DOUBLE_EQ(biweightOf({5, 5, 5, 5}), 5.0);
  EXPECT_DOUBLE_EQ(biweightOf({7}), 7.0);
  EXPECT_TRUE(std::isnan(biweightOf({})));
}

// Large samples take the sampled selection (more than a few hundred values);
// its result must be the definition's to the last bit, whatever the ties,
// the spread, or where in the sample the values sit.
TEST(Biweight, LargeSamplesAreTheDefinitionToTheLastBit) {
  std::mt19937 rng(23);
  std::normal_distribution<double> normal(1.2, 0.4);
  auto sample = [&](int n, auto&& value) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = value(i);
    return x;
  };
  const std::vector<std::vector<double>> sets = {
      sample(22000, [&](int) { return normal(rng); }),
      sample(22001, [&](int) { return normal(rng); }),
      // Widths in hundredths: a few hundred distinct values, many ties at
      // the median and at the MAD.
      sample(17778, [&](int) { return std::max(0.0, std::round(normal(rng) * 100.0)) / 100.0; }),
      sample(5000, [&](int i) { return i % 3 == 0 ? 2.5 : std::round(normal(rng) * 10.0) / 10.0; }),
      sample(3000, [&](int) { return 4.0; }),  // all equal: MAD 0
      // Outliers on one side, negative values, a wide spread.
      sample(9999, [&](int i) { return i % 10 == 0 ? 1e6 : normal(rng) - 1.0; }),
      // Two kinds of value in turn, which an evenly spread sample can see
      // only one of.
      sample(4096, [&](int i) { return i % 2 == 0 ? -normal(rng) : 1e-9 * normal(rng); }),
      // Sorted and reversed.
      sample(6000, [](int i) { return i * 0.001; }),
      sample(6001, [](int i) { return -i * 0.5; }),
  };
  for (const std::vector<double>& x : sets) {
    const std::vector<double> before = x;
    const double expected = plainBiweight(x);
    EXPECT_EQ(biweightMean(x), expected) << x.size() << " values";
    EXPECT_EQ(x, before);  // left as it is
    EXPECT_EQ(biweightMean(x, 4.0), plainBiweight(x, 4.0)) << x.size() << " values";
  }
}

TEST(Biweight, AgreesWithTheDefinitionOnRandomSamples) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % 23;
    std::vector<double> x;
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (int k = 0; k < n; ++k) x.push_back(k % 7 == 3 ? 40.0 * value(rng) : std::round(value(rng) * 4) / 4);
    EXPECT_NEAR(biweightOf(x), plainBiweight(x), 1e-12) << "trial " << trial;
  }
}

// ---------------------------------------------------------------------------
// The chronology

// Random series with gaps between them, missing rings, zeros, both scales and
// years on both sides of 0.
std::vector<SeriesInput> randomSeries(std::mt19937& rng, int count, int yearLow, int yearHigh, int maxLength) {
  std::uniform_int_distribution<int> first(yearLow, yearHigh), length(0, maxLength), value(1, 600), pct(0, 99);
  std::vector<SeriesInput> out;
  for (int s = 0; s < count; ++s) {
    SeriesInput in{"R" + std::to_string(s), first(rng), 0, pct(rng) < 30 ? 1000 : 100, {}};
    const int n = length(rng);
    for (int k = 0; k < n; ++k) {
      const int p = pct(rng);
      in.values.push_back(p < 6 ? kM : p < 10 ? 0 : value(rng));
    }
    out.push_back(in);
  }
  return out;
}

TEST(Chronology, MeansAndDepthAgreeWithADirectMeanByYear) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<SeriesInput> inputs = randomSeries(rng, 1 + trial % 9, -60, 40, 45);
    // A year no series covers, between two groups of series.
    inputs.push_back({"LATE", 200, 0, 100, {5, kM, 7}});
    const RingWidthDataset d = buildDataset(inputs);
    const Chronology mean = buildChronology(d, ChronologyMean::Arithmetic);
    const Chronology robust = buildChronology(d, ChronologyMean::Robust);
    ASSERT_EQ(mean.firstYear, d.minYear);
    ASSERT_EQ(mean.values.size(), static_cast<std::size_t>(d.maxYear - d.minYear + 1));
    ASSERT_EQ(mean.depth.size(), mean.values.size());
    EXPECT_EQ(robust.mean, ChronologyMean::Robust);
    for (int year = d.minYear - 2; year <= d.maxYear + 2; ++year) {
      std::vector<double> rings;
      for (const SeriesInput& in : inputs) {
        const int k = year - in.firstYear;
        if (k >= 0 && k < static_cast<int>(in.values.size()) && in.values[k] != kM)
          rings.push_back(mm(in.values[k], in.scale));
      }
      double sum = 0.0;
      for (double v : rings) sum += v;
      EXPECT_EQ(mean.depthIn(year), static_cast<int>(rings.size())) << year;
      EXPECT_EQ(robust.depthIn(year), static_cast<int>(rings.size())) << year;
      if (rings.empty()) {
        EXPECT_TRUE(std::isnan(mean.valueIn(year))) << year;
        EXPECT_TRUE(std::isnan(robust.valueIn(year))) << year;
      } else {
        EXPECT_NEAR(mean.valueIn(year), sum / rings.size(), 1e-12) << year;
        EXPECT_EQ(robust.valueIn(year), plainBiweight(rings)) << year;
      }
    }
  }
}

// Thousands of series a year (the sampled selection) and more rings than one
// block of years holds: every year's biweight over its rings in the order of
// the series, to the last bit, from the stored values and from unrounded ones.
TEST(Chronology, RobustMeanOfManySeriesIsEachYearsBiweight) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> first(1700, 1760), length(60, 140), value(20, 400), pct(0, 99);
  std::vector<SeriesInput> inputs;
  for (int s = 0; s < 3000; ++s) {
    SeriesInput in{"M" + std::to_string(s), first(rng), 0, pct(rng) < 20 ? 1000 : 100, {}};
    const int n = length(rng);
    for (int k = 0; k < n; ++k) in.values.push_back(pct(rng) < 3 ? kM : value(rng));
    inputs.push_back(in);
  }
  const RingWidthDataset d = buildDataset(inputs);
  ASSERT_GT(d.measurementCount, 1 << 18);
  std::vector<double> unrounded(d.values.size());
  std::uniform_real_distribution<double> index(0.2, 2.5);
  for (std::size_t p = 0; p < unrounded.size(); ++p) unrounded[p] = p % 29 == 0 ? std::nan("") : index(rng);
  const Chronology stored = buildChronology(d, ChronologyMean::Robust);
  const Chronology fromUnrounded = buildChronology(d, ChronologyMean::Robust, unrounded);
  for (int year = d.minYear; year <= d.maxYear; ++year) {
    std::vector<double> rings, indices;
    for (int i = 0; i < d.seriesCount; ++i) {
      const long long k = d.series[i].valueNumberInYear(year);
      if (k < 1 || k > d.series[i].length || !d.measured(i, static_cast<int>(k))) continue;
      rings.push_back(d.millimetres(i, static_cast<int>(k)));
      const double u = unrounded[static_cast<std::size_t>(d.series[i].firstValue - 1 + k - 1)];
      indices.push_back(std::isnan(u) ? 0.0 : u);
    }
    ASSERT_EQ(stored.depthIn(year), static_cast<int>(rings.size())) << year;
    EXPECT_EQ(stored.valueIn(year), plainBiweight(rings)) << year;
    EXPECT_EQ(fromUnrounded.valueIn(year), plainBiweight(indices)) << year;
  }
}

TEST(Chronology, SmallSetByHand) {
  // Year -1 holds 0.001 (scale 1000, as float), 2.00 and 0 (a ring of 0 is a
  // measured ring); year 0 holds one ring, the missing one counts nowhere;
  // year 1 none but a missing ring.
  const RingWidthDataset d = buildDataset({
      {"A", -1, 0, 1000, {1, 2500, kM}},
      {"B", -2, 0, 100, {300, 200, kM}},
      {"C", -1, 0, 100, {0}},
  });
  const Chronology c = buildChronology(d, ChronologyMean::Arithmetic);
  EXPECT_EQ(c.firstYear, -2);
  EXPECT_EQ(c.depth, (std::vector<int>{1, 3, 1, 0}));
  EXPECT_DOUBLE_EQ(c.valueIn(-2), 3.0);
  EXPECT_EQ(c.valueIn(-1), (mm(1, 1000) + 2.0 + 0.0) / 3);  // 0.001f, not 0.001
  EXPECT_NE(c.valueIn(-1), (0.001 + 2.0) / 3);
  EXPECT_DOUBLE_EQ(c.valueIn(0), 2.5);
  EXPECT_TRUE(std::isnan(c.valueIn(1)));
  EXPECT_TRUE(std::isnan(c.valueIn(2)));
  EXPECT_EQ(c.depthIn(-3), 0);
  EXPECT_EQ(c.lastYear(), 1);

  const Chronology r = buildChronology(d, ChronologyMean::Robust);
  EXPECT_EQ(r.depth, c.depth);
  EXPECT_DOUBLE_EQ(r.valueIn(0), 2.5);
  EXPECT_TRUE(std::isnan(r.valueIn(1)));

  const Chronology none = buildChronology(RingWidthDataset{}, ChronologyMean::Robust);
  EXPECT_TRUE(none.values.empty());
  EXPECT_TRUE(std::isnan(none.valueIn(0)));
}

// ---------------------------------------------------------------------------
// Running windows

struct Placement {
  int minYear, maxYear, length, overlap;
  std::vector<std::pair<int, int>> windows;  // first and last years
  std::vector<int> middles;
  int before, after;
};

TEST(SignalWindows, PlacedWhollyInsideAndCentred) {
  const std::vector<Placement> table = {
      {1, 100, 50, 25, {{1, 50}, {26, 75}, {51, 100}}, {25, 50, 75}, 0, 0},
      // 59 years beyond the first window: 2 more windows, 9 left, 4 before and 5 after.
      {1901, 2009, 50, 25, {{1905, 1954}, {1930, 1979}, {1955, 2004}}, {1929, 1954, 1979}, 4, 5},
      {1901, 2008, 50, 25, {{1905, 1954}, {1930, 1979}, {1955, 2004}}, {1929, 1954, 1979}, 4, 4},
      {1901, 1950, 50, 25, {{1901, 1950}}, {1925}, 0, 0},
      {1901, 1974, 50, 25, {{1913, 1962}}, {1937}, 12, 12},
      // Shorter than a window: one window over the span.
      {1901, 1949, 50, 25, {{1901, 1949}}, {1925}, 0, 0},
      {1901, 1948, 50, 25, {{1901, 1948}}, {1924}, 0, 0},
      {7, 7, 50, 25, {{7, 7}}, {7}, 0, 0},
      {-10, 20, 50, 25, {{-10, 20}}, {5}, 0, 0},
      {-11, 20, 50, 25, {{-11, 20}}, {4}, 0, 0},
      // Years BC.
      {-120, -1, 50, 25, {{-110, -61}, {-85, -36}, {-60, -11}}, {-86, -61, -36}, 10, 10},
      {-30, 30, 50, 25, {{-25, 24}}, {-1}, 5, 6},
      // Other lengths and lags.
      {1, 45, 20, 10, {{3, 22}, {13, 32}, {23, 42}}, {12, 22, 32}, 2, 3},
      {0, 9, 4, 3, {{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 7}, {5, 8}, {6, 9}}, {1, 2, 3, 4, 5, 6, 7}, 0, 0},
      {0, 9, 4, 0, {{1, 4}, {5, 8}}, {2, 6}, 1, 1},
      // No span.
      {3000, -9999, 50, 25, {}, {}, 0, 0},
  };
  for (const Placement& p : table) {
    const std::vector<SignalWindow> windows = runningWindows(p.minYear, p.maxYear, p.length, p.overlap);
    const std::string label = std::to_string(p.minYear) + ".." + std::to_string(p.maxYear);
    std::vector<std::pair<int, int>> years;
    std::vector<int> middles;
    for (const SignalWindow& w : windows) {
      years.emplace_back(w.firstYear, w.lastYear);
      middles.push_back(w.middleYear);
      EXPECT_TRUE(std::isnan(w.rbar) && std::isnan(w.eps)) << label;
    }
    EXPECT_EQ(years, p.windows) << label;
    EXPECT_EQ(middles, p.middles) << label;
    if (p.maxYear >= p.minYear) {
      const WindowMargins m = runningWindowMargins(p.minYear, p.maxYear, p.length, p.overlap);
      EXPECT_EQ(m.before, p.before) << label;
      EXPECT_EQ(m.after, p.after) << label;
    }
  }
}

// ---------------------------------------------------------------------------
// rbar and EPS

// The value of series s in `year` (a measured ring): the stored integer over
// its scale, or the unrounded value given for it.
using ValueOf = std::function<double(std::size_t s, int k)>;

ValueOf storedValues(const std::vector<SeriesInput>& inputs) {
  return [&inputs](std::size_t s, int k) { return mm(inputs[s].values[k], inputs[s].scale); };
}

bool usable(const std::vector<SeriesInput>& inputs, const ValueOf& valueOf, std::size_t s, int year) {
  const SeriesInput& in = inputs[s];
  const int k = year - in.firstYear;
  return k >= 0 && k < static_cast<int>(in.values.size()) && in.values[k] != kM && valueOf(s, k) != 0.0;
}

// rbar and EPS of one window by the definition: every pair, its shared
// usable years, Pearson's r written out.
SignalWindow plainWindow(const std::vector<SeriesInput>& inputs, SignalWindow w, int minOverlap,
                         const ValueOf& valueOf) {
  double sum = 0.0;
  long long pairs = 0;
  std::set<std::size_t> takingPart;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t j = i + 1; j < inputs.size(); ++j) {
      std::vector<double> x, y;
      for (int year = w.firstYear; year <= w.lastYear; ++year) {
        if (!usable(inputs, valueOf, i, year) || !usable(inputs, valueOf, j, year)) continue;
        x.push_back(valueOf(i, year - inputs[i].firstYear));
        y.push_back(valueOf(j, year - inputs[j].firstYear));
      }
      if (static_cast<int>(x.size()) < minOverlap || x.empty()) continue;
      if (std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; })) continue;
      if (std::all_of(y.begin(), y.end(), [&](double v) { return v == y[0]; })) continue;
      double mx = 0, my = 0;
      for (std::size_t k = 0; k < x.size(); ++k) mx += x[k], my += y[k];
      mx /= x.size();
      my /= y.size();
      double sxy = 0, sxx = 0, syy = 0;
      for (std::size_t k = 0; k < x.size(); ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
      }
      sum += sxy / std::sqrt(sxx * syy);
      ++pairs;
      takingPart.insert(i);
      takingPart.insert(j);
    }
  }
  w.series = static_cast<int>(takingPart.size());
  w.correlations = pairs;
  if (pairs > 0) {
    w.rbar = sum / pairs;
    // EPS means nothing where its denominator is 0 or below.
    const double denominator = 1 + (w.series - 1) * w.rbar;
    w.epsUndefined = denominator <= 1e-9 * std::max(1.0, std::fabs(denominator - 1));
    if (!w.epsUndefined) w.eps = w.series * w.rbar / denominator;
  }
  return w;
}

// The years from the first to the last in which at least two series have a
// usable value; nullopt when no year has two.
std::optional<std::pair<int, int>> replicatedYears(const std::vector<SeriesInput>& inputs, const ValueOf& valueOf) {
  std::map<int, int> count;
  for (std::size_t s = 0; s < inputs.size(); ++s) {
    for (int k = 0; k < static_cast<int>(inputs[s].values.size()); ++k) {
      if (usable(inputs, valueOf, s, inputs[s].firstYear + k)) ++count[inputs[s].firstYear + k];
    }
  }
  std::optional<std::pair<int, int>> span;
  for (auto [year, n] : count) {
    if (n < 2) continue;
    if (!span) span = std::make_pair(year, year);
    span->second = year;
  }
  return span;
}

void expectSameWindow(const SignalWindow& got, const SignalWindow& want, const std::string& label) {
  EXPECT_EQ(got.firstYear, want.firstYear) << label;
  EXPECT_EQ(got.middleYear, want.middleYear) << label;
  EXPECT_EQ(got.lastYear, want.lastYear) << label;
  EXPECT_EQ(got.series, want.series) << label;
  EXPECT_EQ(got.correlations, want.correlations) << label;
  EXPECT_EQ(std::isnan(got.rbar), std::isnan(want.rbar)) << label;
  EXPECT_EQ(got.epsUndefined, want.epsUndefined) << label;
  EXPECT_EQ(std::isnan(got.eps), std::isnan(want.eps)) << label;
  if (!std::isnan(want.rbar)) {
    EXPECT_NEAR(got.rbar, want.rbar, 1e-9) << label;
  }
  if (!std::isnan(want.eps)) {
    EXPECT_NEAR(got.eps, want.eps, 1e-9 * std::max(1.0, std::fabs(want.eps))) << label;
  }
}

// Random sets built to give the grouping work: series sharing spans (groups
// of many members), gaps, zeros and missing rings (patterns that differ),
// series constant over some or all of their years, series too short to
// correlate, and years BC.
std::vector<SeriesInput> signalSet(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> spanPick(0, 4), value(1, 400), pct(0, 99), first(-140, 0), length(0, 150);
  std::vector<std::pair<int, int>> spans;  // a few shared first years and lengths
  for (int k = 0; k < 5; ++k) spans.emplace_back(first(rng), length(rng));
  std::vector<SeriesInput> out;
  for (int s = 0; s < count; ++s) {
    const int kind = pct(rng);
    auto [firstYear, n] = kind < 60 ? spans[spanPick(rng)] : std::make_pair(first(rng), length(rng));
    SeriesInput in{"S" + std::to_string(s), firstYear, 0, pct(rng) < 25 ? 1000 : 100, {}};
    const int constantValue = value(rng);
    const bool gappy = pct(rng) < 30;
    for (int k = 0; k < n; ++k) {
      int v = value(rng);
      if (kind >= 90) v = constantValue;                     // constant throughout
      else if (kind >= 80 && k < n / 2) v = constantValue;  // constant over its first half
      if (gappy) {
        const int p = pct(rng);
        if (p < 8) v = kM;
        else if (p < 14) v = 0;
      }
      in.values.push_back(v);
    }
    out.push_back(in);
  }
  return out;
}

// Every window's rbar, n and count of correlations against the definition,
// the windows centred in the years with two series or more. Some sets are
// read through unrounded values of their own, as the RCS indices are.
void expectPairwisePearson(const std::vector<SeriesInput>& inputs, const std::vector<double>& unrounded,
                           const std::string& label, int length, int overlap, int minOverlap) {
  const RingWidthDataset d = buildDataset(inputs);
  ValueOf valueOf = storedValues(inputs);
  if (!unrounded.empty()) {
    valueOf = [&](std::size_t s, int k) {
      const double v = unrounded[static_cast<std::size_t>(d.series[s].firstValue - 1 + k)];
      return std::isnan(v) ? 0.0 : v;
    };
  }
  SignalOptions options;
  options.windowLength = length;
  options.windowOverlap = overlap;
  options.minOverlap = minOverlap;
  options.unrounded = unrounded;
  const SignalStrength s = signalStrength(d, options);
  const std::optional<std::pair<int, int>> placed = replicatedYears(inputs, valueOf);
  EXPECT_EQ(s.placedOnReplicatedYears, placed.has_value()) << label;
  const std::vector<SignalWindow> expected =
      placed ? runningWindows(placed->first, placed->second, length, overlap)
             : runningWindows(d.minYear, d.maxYear, length, overlap);
  ASSERT_EQ(s.windows.size(), expected.size()) << label;
  std::optional<int> reached;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const SignalWindow want = plainWindow(inputs, expected[k], minOverlap, valueOf);
    expectSameWindow(s.windows[k], want, label + ", window " + std::to_string(k));
    if (!reached && want.eps >= 0.85) reached = want.firstYear;
  }
  SignalWindow whole;
  whole.firstYear = d.minYear;
  whole.lastYear = d.maxYear;
  whole.middleYear = d.minYear + (d.maxYear - d.minYear) / 2;
  expectSameWindow(s.whole, plainWindow(inputs, whole, minOverlap, valueOf), label + ", whole");
  EXPECT_EQ(s.epsReachedYear, reached) << label;
}

TEST(SignalStrength, AgreesWithPairwisePearson) {
  struct Parameters {
    int length, overlap, minOverlap;
  };
  const std::vector<Parameters> parameters = {{50, 25, 30}, {20, 5, 8}, {10, 7, 3}, {50, 25, 2}, {30, 0, 30}};
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> index(0.0, 3.0);
  for (int trial = 0; trial < 30; ++trial) {
    const std::vector<SeriesInput> inputs = signalSet(rng, 2 + trial % 30);
    // Every third set through unrounded values, some of them NaN (a ring
    // without its index counts as 0).
    std::vector<double> unrounded;
    if (trial % 3 == 2) {
      const RingWidthDataset d = buildDataset(inputs);
      for (std::size_t p = 0; p < d.values.size(); ++p) unrounded.push_back(p % 17 == 0 ? std::nan("") : index(rng));
    }
    for (const Parameters& p : parameters) {
      expectPairwisePearson(inputs, unrounded,
                            "trial " + std::to_string(trial) + ", window " + std::to_string(p.length) + "/" +
                                std::to_string(p.overlap) + "/" + std::to_string(p.minOverlap),
                            p.length, p.overlap, p.minOverlap);
    }
  }
}

// Every series its own span, enough of them for the pairs to be shared among
// the cores, and series whose level jumps by far more than they vary: the
// running sums of the whole period cannot give their deviations over a part,
// which are then summed directly.
TEST(SignalStrength, DistinctSpansAndFarLevelsAgreeWithPairwisePearson) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-40, 40);
  std::vector<SeriesInput> inputs;
  for (int s = 0; s < 130; ++s) {
    SeriesInput in{"D" + std::to_string(s), 1000 + (s * 7) % 150, 0, 1000, {}};
    const int length = 40 + (s * 13) % 160;
    for (int k = 0; k < length; ++k) in.values.push_back(500 + 3 * k + noise(rng));
    inputs.push_back(in);
  }
  for (int s = 0; s < 6; ++s) {
    SeriesInput in{"J" + std::to_string(s), 1000, 0, 1000, {}};
    for (int k = 0; k < 400; ++k) in.values.push_back(k < 300 ? 400 + noise(rng) : 9000000 + noise(rng));
    inputs.push_back(in);
  }
  expectPairwisePearson(inputs, {}, "distinct spans", 50, 25, 30);
}

// The running windows are centred in the years two series or more share:
// here 1600..1799, where a single series' years 1500..1599 and 1800..1899
// would have moved them.
TEST(SignalStrength, WindowsCentredInTheYearsWithTwoSeries) {
  const RingWidthDataset d = buildDataset({
      {"LONG", 1500, 0, 100, ramp(400, 100)},
      {"MID", 1600, 0, 100, ramp(200, 300, 2)},
  });
  const SignalStrength s = signalStrength(d);
  EXPECT_TRUE(s.placedOnReplicatedYears);
  EXPECT_EQ(s.placedFirst, 1600);
  EXPECT_EQ(s.placedLast, 1799);
  ASSERT_EQ(s.windows.size(), 7u);
  EXPECT_EQ(s.windows.front().firstYear, 1600);
  EXPECT_EQ(s.windows.back().lastYear, 1799);
  EXPECT_EQ(s.whole.firstYear, 1500);
  EXPECT_EQ(s.whole.lastYear, 1899);
  EXPECT_EQ(signalStrengthReportLines(s).front(),
            "rbar and EPS, Pearson correlations of the series pairs sharing 30 years or more, in windows of 50 years "
            "lagged 25, centred in 1600 to 1799, the years with two series or more (0 years before the first window, "
            "0 after the last):");

  // One series: no year has two, and the windows lie in its span.
  const SignalStrength alone = signalStrength(buildDataset({{"LONG", 1500, 0, 100, ramp(400, 100)}}));
  EXPECT_FALSE(alone.placedOnReplicatedYears);
  EXPECT_EQ(alone.windows.front().firstYear, 1500);
}

// EPS = n rbar / (1 + (n - 1) rbar) means nothing where the denominator is 0
// or below: two series perfectly opposed (r = -1, n = 2) made it infinite,
// and pairs over different years can take rbar below -1/(n - 1).
TEST(SignalStrength, EpsUndefinedWhereItsDenominatorIsNotPositive) {
  struct Case {
    int n;
    double rbar;
    bool undefined;
    double eps;
  };
  const std::vector<Case> table = {
      {2, 1.0, false, 1.0},        {2, 0.0, false, 0.0},      {2, -0.5, false, -2.0},
      {2, -1.0, true, 0.0},        {3, -0.5, true, 0.0},      {3, -0.6, true, 0.0},
      {3, -0.5 + 1e-15, true, 0.0}, {250, -0.0004, false, 250 * -0.0004 / (1 + 249 * -0.0004)},
  };
  for (const Case& c : table) {
    bool undefined = false;
    const double eps = expressedPopulationSignal(c.n, c.rbar, undefined);
    EXPECT_EQ(undefined, c.undefined) << c.n << " " << c.rbar;
    if (c.undefined) {
      EXPECT_TRUE(std::isnan(eps));
    } else {
      EXPECT_NEAR(eps, c.eps, 1e-12) << c.n << " " << c.rbar;
    }
  }
  bool undefined = true;
  EXPECT_TRUE(std::isnan(expressedPopulationSignal(2, std::nan(""), undefined)));
  EXPECT_FALSE(undefined);

  std::vector<int> a = ramp(60, 100, 3), b;
  a[10] = 500;
  for (int v : a) b.push_back(1000 - v);
  const SignalStrength s = signalStrength(buildDataset({{"A", 1900, 0, 100, a}, {"B", 1900, 0, 100, b}}));
  ASSERT_EQ(s.windows.size(), 1u);
  EXPECT_NEAR(s.windows[0].rbar, -1.0, 1e-12);
  EXPECT_TRUE(s.windows[0].epsUndefined);
  EXPECT_TRUE(s.whole.epsUndefined);
  const std::vector<std::string> lines = signalStrengthReportLines(s);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "   1905   1929   1954      2            1  -1.000 undefined");
  EXPECT_EQ(lines[3], "   1900   1929   1959      2            1  -1.000 undefined  whole period");
  EXPECT_EQ(lines[4], "EPS is undefined where 1 + (n - 1) * rbar is 0 or below (rbar at or below -1/(n - 1)): the");
  EXPECT_EQ(epsConsoleLine(s),
            "EPS never reaches 0.85: it is undefined in every window with correlations (rbar at or below -1/(n - 1)).");
}

TEST(SignalStrength, ZerosConstantAndShortSeriesByHand) {
  // B is 2A + 1 with a ring of 0 and a missing ring: r = 1 only when both
  // count as absent. C is constant and D shares 29 years: neither takes part.
  std::vector<int> a = ramp(40, 100, 3), b;
  for (int v : a) b.push_back(2 * v + 1);
  a[7] = 250;
  b[7] = 501;
  b[12] = 0;
  b[20] = kM;
  const RingWidthDataset d = buildDataset({
      {"A", -20, 0, 100, a},
      {"B", -20, 0, 100, b},
      {"C", -20, 0, 100, std::vector<int>(40, 120)},
      {"D", -9, 0, 100, ramp(29, 50, 7)},
  });
  const SignalStrength s = signalStrength(d);
  ASSERT_EQ(s.windows.size(), 1u);
  const SignalWindow& w = s.windows[0];
  EXPECT_EQ(w.firstYear, -20);
  EXPECT_EQ(w.middleYear, -1);
  EXPECT_EQ(w.lastYear, 19);
  EXPECT_EQ(w.series, 2);
  EXPECT_EQ(w.correlations, 1);
  EXPECT_NEAR(w.rbar, 1.0, 1e-12);
  EXPECT_NEAR(w.eps, 1.0, 1e-12);
  EXPECT_EQ(s.epsReachedYear, -20);

  // Without pairs there is no rbar and no EPS.
  const SignalStrength alone = signalStrength(buildDataset({{"A", 1, 0, 100, ramp(80, 10)}}));
  EXPECT_EQ(alone.windows.size(), 2u);
  EXPECT_EQ(alone.whole.series, 0);
  EXPECT_TRUE(std::isnan(alone.whole.rbar) && std::isnan(alone.whole.eps));
  EXPECT_FALSE(alone.epsReachedYear);

  const SignalStrength none = signalStrength(RingWidthDataset{});
  EXPECT_TRUE(none.windows.empty());
  EXPECT_FALSE(none.epsReachedYear);
}

// ---------------------------------------------------------------------------
// Formatting

SignalWindow window(int first, int middle, int last, int n, long long pairs, double rbar, double eps) {
  return {first, middle, last, n, pairs, rbar, eps};
}

std::string windowRowOf(const SignalStrength& s, std::size_t line) { return signalStrengthReportLines(s)[line]; }

TEST(SignalStrengthText, ReportLines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SignalStrength s;
  s.minYear = -97;
  s.maxYear = 11;
  s.placedFirst = -97;
  s.placedLast = 11;
  s.windows = {window(-93, -69, -44, 2, 1, nan, nan), window(-68, -44, -19, 14, 91, 0.28751, 0.84961),
               window(-43, -19, 6, 250, 31125, -0.0004, -0.11)};
  s.whole = window(-97, -43, 11, 251, 31375, 0.21049, 0.98536);
  s.epsReachedYear = -43;
  EXPECT_EQ(signalStrengthReportLines(s),
            (std::vector<std::string>{
                "rbar and EPS, Pearson correlations of the series pairs sharing 30 years or more, in windows of 50 "
                "years lagged 25, centred in -97 to 11 (4 years before the first window, 5 after the last):",
                "  Start Middle    End      n Correlations    rbar     EPS",
                "    -93    -69    -44      2            1       -       -",
                "    -68    -44    -19     14           91   0.288   0.850",
                "    -43    -19      6    250        31125  -0.000  -0.110",
                "    -97    -43     11    251        31375   0.210   0.985  whole period",
            }));

  SignalStrength shortSpan;
  shortSpan.minYear = 1901;
  shortSpan.maxYear = 1931;
  shortSpan.placedFirst = 1901;
  shortSpan.placedLast = 1931;
  shortSpan.minOverlap = 1;
  shortSpan.windows = {window(1901, 1916, 1931, 3, 3, 0.5, 0.75)};
  shortSpan.whole = shortSpan.windows[0];
  EXPECT_EQ(signalStrengthReportLines(shortSpan),
            (std::vector<std::string>{
                "rbar and EPS, Pearson correlations of the series pairs sharing 1 year or more, in one window over "
                "1901 to 1931 (shorter than 50 years):",
                "  Start Middle    End      n Correlations    rbar     EPS",
                "   1901   1916   1931      3            3   0.500   0.750",
                "   1901   1916   1931      3            3   0.500   0.750  whole period",
            }));

  // An EPS too large for its columns takes more after a blank.
  shortSpan.windows[0].eps = -123456.789;
  EXPECT_EQ(windowRowOf(shortSpan, 2), "   1901   1916   1931      3            3   0.500 -123456.789");

  EXPECT_EQ(signalStrengthReportLines(SignalStrength{}),
            (std::vector<std::string>{"rbar and EPS: no series, no correlations."}));
}

TEST(SignalStrengthText, ConsoleLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SignalStrength s;
  s.windows = {window(-93, -69, -44, 2, 1, nan, nan), window(-68, -44, -19, 14, 91, 0.2, 0.7778),
               window(-43, -19, 6, 250, 31125, 0.3, 0.85), window(-18, 6, 31, 250, 31125, 0.4, 0.99)};
  s.epsReachedYear = -43;
  EXPECT_EQ(epsConsoleLine(s), "EPS first reaches 0.85 in -43 (the window -43 to 6, EPS 0.850).");
  s.epsReachedYear.reset();
  s.windows[2].eps = 0.8449;
  s.windows[3].eps = -3.5;
  EXPECT_EQ(epsConsoleLine(s), "EPS never reaches 0.85 (the highest is 0.845, in the window -43 to 6).");
  s.windows = {window(1901, 1925, 1950, 0, 0, nan, nan)};
  EXPECT_EQ(epsConsoleLine(s), "EPS never reaches 0.85: no window has two series sharing 30 years or more.");
  EXPECT_EQ(epsConsoleLine(SignalStrength{}),
            "EPS never reaches 0.85: no window has two series sharing 30 years or more.");
}

}  // namespace
}  // namespace tamber
