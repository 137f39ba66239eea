// The random age classes: urand, Ranki, Partita.
#include "clouds/random_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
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

}  // namespace
}  // namespace tamber
