// The random age classes: urand, Ranki, the drawing and its dialogue Partita,
// the checks of randclass's answers and the classes of a partition.
#include "clouds/random_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <utility>
#include <vector>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {
namespace {

struct Dialogue {
  explicit Dialogue(const std::string& answers = "") : in(answers), console(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  Console console;
};

std::vector<int> boundariesOf(const Partition& p) {
  return std::vector<int>(p.boundaries.storage().begin(), p.boundaries.storage().end());
}

// Seeds -1, 0 and 1 all start the generator from 1; the first four deviates
// are the published ones to seven digits. -2^31 (whose negation wraps) and
// -(2^31 - 1) (0 modulo the modulus, which would give zeros for ever) start
// from 1 as well.
TEST(Urand, FirstDeviatesFromSeedsMinusOneZeroAndOne) {
  for (int seed : {-1, 0, 1, INT_MIN, -2147483647}) {
    RandomState state;
    int idum = seed;
    std::vector<std::string> got;
    for (int call = 0; call < 4; ++call) got.push_back(fmtF(urand(state, idum), 9, 7));
    EXPECT_EQ(got, (std::vector<std::string>{"0.4159994", "0.0919649", "0.7564105", "0.5297002"})) << seed;
  }
}

// Schrage's decomposition must give exactly 16807 x mod (2^31 - 1); checked
// against 64-bit arithmetic with its own shuffle table, over long runs and
// from seeds at the ends of the integer range (-2^31 wraps to 1).
TEST(Urand, MatchesSixtyFourBitCongruenceWithShuffle) {
  for (int seed : {-1, -12345, -2147483647, INT_MIN, 7}) {
    RandomState state;
    int idum = seed;
    std::int64_t x = seed == INT_MIN ? 1 : std::max<std::int64_t>(-static_cast<std::int64_t>(seed), 1);
    if (x == 2147483647) x = 1;
    auto next = [&x] { x = (x * 16807) % 2147483647; };
    std::int64_t table[32];
    for (int j = 40; j >= 1; --j) {
      next();
      if (j <= 32) table[j - 1] = x;
    }
    std::int64_t y = table[0];
    for (int call = 0; call < 20000; ++call) {
      float u = urand(state, idum);
      next();
      int j = static_cast<int>(y / 67108864);
      y = table[j];
      table[j] = x;
      ASSERT_EQ(idum, x) << "seed " << seed << " call " << call;
      ASSERT_EQ(u, std::min(static_cast<float>(y) * (1.0f / 2147483648.0f), 0.99999988f));
      ASSERT_GT(u, 0.0f);
      ASSERT_LE(u, 0.99999988f);
    }
  }
}

// A positive idum continues the sequence instead of restarting it, unless the
// state was never initialised.
TEST(Urand, PositiveArgumentContinuesTheSequence) {
  RandomState state;
  int idum = -1;
  urand(state, idum);
  float second = urand(state, idum);
  RandomState again;
  int restart = -1;
  urand(again, restart);
  restart = 1;  // positive: no new initialisation
  EXPECT_EQ(urand(again, restart), second);
}

TEST(Ranki, SortsAscendingInPlace) {
  std::vector<int> a{5, 3, 5, 1};
  Ranki(51, 4, a);
  EXPECT_EQ(a, (std::vector<int>{1, 3, 5, 5}));
  std::vector<int> one{9};
  Ranki(51, 1, one);
  EXPECT_EQ(one, std::vector<int>{9});
  // Only a(1..n) is sorted.
  std::vector<int> part{4, 2, 1};
  Ranki(51, 2, part);
  EXPECT_EQ(part, (std::vector<int>{2, 4, 1}));
}

TEST(Ranki, CountOutsideOneToMxclStopsTheProgram) {
  std::vector<int> a(60, 0);
  try {
    Ranki(51, 60, a);
    FAIL() << "n > mxcl accepted";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"", " In Ranki n > mxcl.:    60   51", ""}));
    EXPECT_EQ(stop.wait, FatalStop::Wait::ReturnPause);
    EXPECT_EQ(stop.waitText, "             Hit RETURN to Terminate Program ");
  }
  try {
    Ranki(51, 0, a);
    FAIL() << "n < 1 accepted";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"", " In Ranki n < 1.:     0", ""}));
    EXPECT_EQ(stop.wait, FatalStop::Wait::ReturnPause);
    EXPECT_EQ(stop.waitText, "             Hit RETURN to Terminate Program ");
  }
}

struct PartitaCase {
  int seed, n, lo, hi;
  std::vector<int> boundaries;
  int passes;
};

// The worked partitions, each with its pass count; seeds 0 and -1 give the
// same as 1, and the pass count line is written after a blank line.
TEST(Partita, WorkedPartitionsAndPassCounts) {
  const PartitaCase cases[] = {
      {1, 2, 10, 20, {10, 14, 20}, 1},
      {0, 2, 10, 20, {10, 14, 20}, 1},
      {-1, 2, 10, 20, {10, 14, 20}, 1},
      {7, 5, 1, 100, {1, 13, 43, 47, 65, 100}, 1},
      {-7, 5, 1, 100, {1, 13, 43, 47, 65, 100}, 1},
      {3, 4, 10, 14, {10, 11, 12, 13, 14}, 10},
  };
  for (const PartitaCase& c : cases) {
    Dialogue d;
    RandomState state;
    Partition p = Partita(d.console, state, 51, c.n, c.lo, c.hi, c.seed);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.boundaries.lower(), 1);
    EXPECT_EQ(boundariesOf(p), c.boundaries) << "seed " << c.seed << " n " << c.n;
    EXPECT_EQ(p.passes, c.passes) << "seed " << c.seed << " n " << c.n;
    EXPECT_EQ(d.out.str(), "\n             This partition required " + fmtI(c.passes, 5) + " passes.\n");
  }
}

// Any seed, any state left by earlier calls: the boundaries are distinct,
// rising, and the inner ones lie in lo..hi-1; the same seed repeats them.
TEST(Partita, BoundariesRiseStrictlyAndRepeatForASeed) {
  RandomState state;
  for (int seed : {2, 99, -31337, INT_MAX, INT_MIN}) {
    for (int n : {2, 3, 10, 50}) {
      Dialogue d;
      Partition p = Partita(d.console, state, 51, n, 5, 200, seed);
      ASSERT_TRUE(p.found);
      ASSERT_EQ(p.boundaries.upper(), n + 1);
      EXPECT_EQ(p.boundaries[1], 5);
      EXPECT_EQ(p.boundaries[n + 1], 200);
      // P(2) may equal lo (a first class of one year); from there on they rise.
      EXPECT_LE(p.boundaries[1], p.boundaries[2]);
      for (int j = 2; j <= n; ++j) EXPECT_LT(p.boundaries[j], p.boundaries[j + 1]) << seed << " " << n;
      Dialogue again;
      EXPECT_EQ(boundariesOf(Partita(again.console, state, 51, n, 5, 200, seed)), boundariesOf(p));
    }
  }
}

// A range that just holds the inner boundaries (hi - lo = n - 1, one draw in
// 10^16 succeeds) gives up after the pass limit instead of drawing for ever.
TEST(Partita, GivesUpAfterThePassLimit) {
  Dialogue d;
  RandomState state;
  Partition p = Partita(d.console, state, 51, 40, 1, 40, 5);
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.passes, kMaxPartitionPasses);
  EXPECT_EQ(d.out.str(),
            "\n             No partition found in 99999 passes.\n"
            "             Choose fewer classes or a wider age range.\n");
}

// A range narrower than the inner boundaries, and fewer than two classes,
// stop the program instead of looping.
TEST(Partita, ImpossibleRequestsStop) {
  Dialogue d;
  RandomState state;
  try {
    Partita(d.console, state, 51, 5, 10, 12, 1);
    FAIL() << "hi - lo < n - 1 accepted";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"", " In Partita hi - lo < n - 1.:     5   10   12"}));
    EXPECT_EQ(stop.wait, FatalStop::Wait::Notice);
  }
  try {
    Partita(d.console, state, 51, 1, 10, 20, 1);
    FAIL() << "n = 1 accepted";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.lines, (std::vector<std::string>{"", " In Ranki n < 1.:     0", ""}));
  }
  EXPECT_EQ(d.out.str(), "");
}

// More classes than mxcl: the notice, a RETURN pause, and mxcl classes.
TEST(Partita, CountAboveMxclIsCapped) {
  Dialogue d("\n");
  RandomState state;
  Partition p = Partita(d.console, state, 4, 6, 1, 100, 1);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.boundaries.upper(), 5);
  EXPECT_EQ(d.out.str(),
            "\n"
            "             In Partita n > mxcl. See?     6    4\n"
            "             n = mxcl will be used.\n"
            "\n"
            "             Hit RETURN to continue "
            "\n             This partition required " +
                fmtI(p.passes, 5) + " passes.\n");
}

// ------------------------------------------------------------------------
// The engine and the formatter, without a console.

// The worked partitions of Partita, drawn by the engine alone.
TEST(DrawPartition, WorkedPartitionsWithoutConsole) {
  const PartitaCase cases[] = {
      {1, 2, 10, 20, {10, 14, 20}, 1},
      {-1, 2, 10, 20, {10, 14, 20}, 1},
      {7, 5, 1, 100, {1, 13, 43, 47, 65, 100}, 1},
      {3, 4, 10, 14, {10, 11, 12, 13, 14}, 10},
  };
  for (const PartitaCase& c : cases) {
    RandomState state;
    const Partition p = drawPartition(state, 51, c.n, c.lo, c.hi, c.seed);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.requested, c.n);
    EXPECT_EQ(p.count, c.n);
    EXPECT_EQ(boundariesOf(p), c.boundaries) << "seed " << c.seed << " n " << c.n;
    EXPECT_EQ(p.passes, c.passes);
    EXPECT_EQ(partitionLines(p),
              (std::vector<std::string>{"", "             This partition required " + fmtI(c.passes, 5) + " passes."}));
  }
}

// An independent formulation of the drawing: each pass takes count - 1
// deviates from urand, scales them to lo..hi (NINT of the single-precision
// product), sorts them with the standard library and is accepted when they
// are distinct and below hi.
Partition partitionByHand(int n, int lo, int hi, int seed) {
  RandomState state;
  int idum = -std::abs(seed);
  Partition p;
  p.count = n;
  for (;;) {
    ++p.passes;
    std::vector<int> inner;
    for (int j = 2; j <= n; ++j) {
      const float product = urand(state, idum) * static_cast<float>(hi - lo);
      inner.push_back(static_cast<int>(std::lround(product)) + lo);
    }
    std::sort(inner.begin(), inner.end());
    if (std::adjacent_find(inner.begin(), inner.end()) == inner.end() && inner.back() < hi) {
      std::vector<int> all = {lo};
      all.insert(all.end(), inner.begin(), inner.end());
      all.push_back(hi);
      p.boundaries.assign(1, n + 1);
      for (int i = 1; i <= n + 1; ++i) p.boundaries[i] = all[i - 1];
      p.found = true;
      return p;
    }
  }
}

TEST(DrawPartition, AgreesWithIndependentFormulation) {
  for (int seed : {1, 5, 42, 1234, 987654}) {
    for (int n : {2, 4, 9, 20}) {
      for (auto [lo, hi] : {std::pair{1, 100}, std::pair{10, 40}, std::pair{5, 5 + 3 * n}}) {
        RandomState state;
        const Partition engine = drawPartition(state, 51, n, lo, hi, seed);
        const Partition byHand = partitionByHand(n, lo, hi, seed);
        ASSERT_TRUE(engine.found);
        EXPECT_EQ(boundariesOf(engine), boundariesOf(byHand)) << seed << " " << n << " " << lo << ".." << hi;
        EXPECT_EQ(engine.passes, byHand.passes) << seed << " " << n << " " << lo << ".." << hi;
      }
    }
  }
}

// More classes than mxcl: mxcl drawn, as Partita draws them after its notice.
TEST(DrawPartition, CountAboveMxclIsCapped) {
  RandomState state;
  const Partition p = drawPartition(state, 4, 6, 1, 100, 1);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.requested, 6);
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(p.boundaries.upper(), 5);
  Dialogue d("\n");
  RandomState again;
  EXPECT_EQ(boundariesOf(Partita(d.console, again, 4, 6, 1, 100, 1)), boundariesOf(p));
  const Notice notice = partitionCapNotice(6, 4);
  EXPECT_EQ(notice.lines, (std::vector<std::string>{"In Partita n > mxcl. See?     6    4", "n = mxcl will be used."}));
  EXPECT_EQ(notice.then, Notice::Then::ReturnPause);
}

TEST(DrawPartition, GivesUpAfterThePassLimit) {
  RandomState state;
  const Partition p = drawPartition(state, 51, 40, 1, 40, 5);
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.passes, kMaxPartitionPasses);
  EXPECT_EQ(partitionLines(p), (std::vector<std::string>{"", "             No partition found in 99999 passes.",
                                                         "             Choose fewer classes or a wider age range."}));
}

// The checks of randclass's answers for the ages 1..30, each refusal and the
// first answer taken on either side of it.
TEST(RandomAnswers, ChecksOfTheClassArithmetic) {
  using P = RandomAnswerProblem;
  RandomClassRequest r{.mxnc = 50, .minAge = 1, .maxAge = 30};
  auto count = [&](int n) {
    r.n = n;
    return checkRandomClassCount(r);
  };
  EXPECT_EQ(count(51), P::CountAboveMaximum);
  EXPECT_EQ(count(50), P::CountAboveAges);  // 30 ages
  EXPECT_EQ(count(31), P::CountAboveAges);
  EXPECT_EQ(count(30), P::None);
  EXPECT_EQ(count(2), P::None);
  EXPECT_EQ(count(1), P::CountBelowTwo);
  EXPECT_EQ(count(-4), P::CountBelowTwo);

  // Four classes need three inner boundaries below the stop age: a start age
  // of at most 30 - 3 = 27, and a stop age of at least lo + 3.
  r.n = 4;
  auto start = [&](int lo) {
    r.lo = lo;
    return checkRandomStartAge(r);
  };
  EXPECT_EQ(start(0), P::StartOutsideAges);
  EXPECT_EQ(start(31), P::StartOutsideAges);
  EXPECT_EQ(start(28), P::StartLeavesTooFewAges);
  EXPECT_EQ(start(27), P::None);
  EXPECT_EQ(start(1), P::None);
  r.lo = 10;
  auto stop = [&](int hi) {
    r.hi = hi;
    return checkRandomStopAge(r);
  };
  EXPECT_EQ(stop(10), P::StopOutsideRange);
  EXPECT_EQ(stop(31), P::StopOutsideRange);
  EXPECT_EQ(stop(12), P::StopLeavesTooFewAges);
  EXPECT_EQ(stop(13), P::None);
  EXPECT_EQ(stop(30), P::None);

  EXPECT_EQ(randomAgesAvailable(1, 30), 30);
  EXPECT_EQ(randomAgesAvailable(INT_MIN, INT_MAX), 4294967296LL);
  EXPECT_TRUE(randomClassesPossible(4, 5));
  EXPECT_FALSE(randomClassesPossible(5, 5));

  // The notices name the limits the checks use.
  r.n = 4;
  r.lo = 10;
  EXPECT_EQ(randomAnswerNotice(P::CountAboveAges, r).lines,
            (std::vector<std::string>{"WARNING. Number of age classes requested exceeds",
                                      "the number of ages in the data [30]"}));
  EXPECT_EQ(randomAnswerNotice(P::StartLeavesTooFewAges, r).lines,
            (std::vector<std::string>{"WARNING. Minimum start age leaves too few ages for",
                                      "the classes; it must not be greater than [  27]"}));
  EXPECT_EQ(randomAnswerNotice(P::StopLeavesTooFewAges, r).lines,
            (std::vector<std::string>{"WARNING. Maximum stop age leaves too few ages for",
                                      "the classes; it must not be less than [  13]"}));
}

// Consecutive classes share their boundary: class i is P(i)..P(i + 1). The
// sizes, spline parameters and definition mode stay.
TEST(ApplyPartition, ClassesFromBoundaries) {
  RandomState state;
  const Partition p = drawPartition(state, 51, 5, 1, 100, 7);  // 1, 13, 43, 47, 65, 100
  AgeClassSet classes;
  classes.definitionMode = 1;
  classes.at(2).size = 9;
  classes.at(3).jdt = -67;
  applyPartition(p, classes);
  EXPECT_EQ(classes.classCount, 5);
  const std::pair<int, int> expected[] = {{1, 13}, {13, 43}, {43, 47}, {47, 65}, {65, 100}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(classes.at(i).startAge, expected[i - 1].first) << i;
    EXPECT_EQ(classes.at(i).stopAge, expected[i - 1].second) << i;
  }
  EXPECT_EQ(classes.at(2).size, 9);
  EXPECT_EQ(classes.at(3).jdt, -67);
  EXPECT_EQ(classes.definitionMode, 1);
}

}  // namespace
}  // namespace tamber
