/*
 * Splits an age range into a chosen number of adjoining classes at random boundaries, and asks the
 * user for the count, the ages and the seed. randclass checks each answer against those already
 * taken. Partita then has drawPartition draw the inner boundaries with urand, sort them with
 * Ranki, and draw again until they are distinct and below the stop age or the passes run out. Only
 * a found partition goes through applyPartition into the class set; otherwise the questions start
 * again from the count. The generator's state lies partly in RandomState and partly in idum, so
 * both must be carried unaltered between urand calls.
 */
#include "clouds/random_classes.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

// Park-Miller minimal standard: x' = 16807 x mod (2^31 - 1), with Schrage's
// decomposition 2^31 - 1 = 16807 * 127773 + 2836 keeping every product in 32
// bits.
constexpr int kMultiplier = 16807;
constexpr int kModulus = 2147483647;
constexpr int kQuotient = 127773;
constexpr int kRemainder = 2836;
constexpr int kTableSize = 32;
constexpr int kDivisor = 1 + (kModulus - 1) / kTableSize;  // 67108864: maps iy to a table slot
// 1/2147483647 as a single-precision real: 2147483647 rounds to 2^31 in single
// precision, so the scale is 2^-31 = 4.656613e-10.
constexpr float kScale = 1.0f / static_cast<float>(kModulus);
// The largest result: 0.9999999 rounds to 0.99999988 in single precision.
constexpr float kUpperLimit = 0.9999999f;

// One step of the congruence. For 0 <= idum <= 2^31 - 1 no intermediate
// value leaves 32 bits.
void congruenceStep(int& idum) {
  // The difference of the two products below is congruent to 16807 x idum and stays within one
  // modulus of zero, so a single addition repairs a negative result. For idum 2147483646, k is
  // 16807 and the rest 2835: 47647845 - 47664652 = -16807, which becomes 2147466840.
  int k = idum / kQuotient;
  idum = kMultiplier * (idum - k * kQuotient) - kRemainder * k;
  if (idum < 0) idum += kModulus;
}

FatalStop rankiStop(const std::string& message) {
  return FatalStop{{"", " " + message, ""}, FatalStop::Wait::ReturnPause,
                   std::string(kMenuIndent) + "Hit RETURN to Terminate Program "};
}

}  // namespace

// Returns a value above 0 and below 1 from a shuffled congruence. A zero or negative idum refills
// the table from its magnitude and is left positive, so that later calls continue the sequence
// instead of restarting it.
float urand(RandomState& state, int& idum) {
  // The congruence never takes a nonzero value to 0, so an iy of 0 marks a table not yet filled. A
  // positive idum met in that state is not used as a seed: the next line turns it into 1.
  if (idum <= 0 || state.iy == 0) {
    // max(-idum, 1) in 32-bit arithmetic: -(-2^31) wraps to -2^31, giving 1.
    idum = idum == INT_MIN ? 1 : std::max(-idum, 1);
    // The modulus itself is 0 modulo the modulus, a fixed point of the
    // congruence that would give 0 for ever; it starts from 1 instead.
    if (idum == kModulus) idum = 1;
    // Of the 40 steps the first 8 (j from 40 to 33) only warm the generator up; the other 32 fill
    // the slots from the last to the first.
    for (int j = kTableSize + 8; j >= 1; --j) {
      congruenceStep(idum);
      if (j <= kTableSize) state.iv[j - 1] = idum;
    }
    state.iy = state.iv[0];
  }
  congruenceStep(idum);
  // The previous output picks the slot, not the new idum, which breaks up the correlation between
  // successive values. An iy of 200000000 gives 200000000 / 67108864 = 2, hence slot 3, whose
  // value goes out while the new idum takes its place.
  int j = 1 + state.iy / kDivisor;  // 1..32 since 0 <= iy < 2^31 - 1
  state.iy = state.iv[j - 1];
  state.iv[j - 1] = idum;
  float scaled = kScale * static_cast<float>(state.iy);  // single precision, as the generator is specified
  // The largest iy, 2147483646, rounds to 2^31 in single precision and would scale to exactly 1.0;
  // the limit keeps the result below 1.
  return std::min(scaled, kUpperLimit);
}

// Sorts a(1..n) in place into ascending order by selection: each pass swaps the smallest remaining
// value into position i. Entries beyond n are untouched, and a count outside 1..mxcl ends the
// program.
void Ranki(int mxcl, int n, std::span<int> a) {
  if (n > mxcl) throw rankiStop("In Ranki n > mxcl.: " + fmtI(n, 5) + fmtI(mxcl, 5));
  if (n < 1) throw rankiStop("In Ranki n < 1.: " + fmtI(n, 5));
  assert(a.size() >= static_cast<std::size_t>(n));
  auto at = [&a](int i) -> int& { return a[static_cast<std::size_t>(i - 1)]; };  // a(i), i = 1..n
  for (int i = 1; i <= n - 1; ++i) {
    int smallestAt = i;
    for (int j = i + 1; j <= n; ++j) {
      if (at(j) < at(smallestAt)) smallestAt = j;
    }
    std::swap(at(i), at(smallestAt));
  }
}

// The seed is made zero or negative before the first draw, so urand refills its table and nothing
// from earlier partitions carries over: the same seed, count and ages give the same boundaries.
Partition drawPartition(RandomState& state, int mxcl, int n, int lo, int hi, int seed) {
  Partition result;
  result.requested = n;
  // The reduced n goes into count, which applyPartition follows; requested keeps the number asked
  // for.
  if (n > mxcl) n = mxcl;
  result.count = n;
  const int m = n - 1;  // inner boundaries P(2..n)
  if (m < 1) Ranki(mxcl, m, {});  // nothing to draw: Ranki's stop for a count below 1
  const long long width = static_cast<long long>(hi) - lo;
  if (width < m) {
    // m distinct inner boundaries below hi need at least m ages from lo on;
    // with fewer the passes could never end.
    throw numericalStop("In Partita hi - lo < n - 1.: " + fmtI(n, 5) + fmtI(lo, 5) + fmtI(hi, 5));
  }

  BasedArray<int>& p = result.boundaries;
  p.assign(1, n + 1);
  // idum = -|seed| in 32-bit arithmetic (|-2^31| wraps to -2^31).
  int idum = seed == INT_MIN ? INT_MIN : -std::abs(seed);
  const float range = static_cast<float>(width);  // hi - lo as a single-precision real
  for (;;) {
    // Giving up leaves found unset and the last rejected draw in the inner boundaries, so callers
    // must test found before using them.
    if (result.passes == kMaxPartitionPasses) return result;
    ++result.passes;
    for (int j = 2; j <= n; ++j) {
      float draw = urand(state, idum) * range;  // product in single precision
      // Rounding to the nearest age can reach hi itself: with lo 20 and hi 30, a draw of 0.96
      // gives 9.6, then 10, then age 30. Such a pass is rejected below.
      p[j] = nint(draw) + lo;
    }
    // Sorts P(2..n) only. Both tests that follow rely on the order: the largest boundary is then
    // p[n], and equal ones are neighbours.
    Ranki(mxcl, m, std::span<int>(p.data() + 1, static_cast<std::size_t>(m)));
    bool drawAgain = p[n] == hi;
    for (int j = 2; j <= m && !drawAgain; ++j) drawAgain = p[j] == p[j + 1];
    if (!drawAgain) break;
  }
  p[1] = lo;
  p[n + 1] = hi;
  result.found = true;
  return result;
}

// Both end ages count, so 20 to 29 gives 10. The subtraction is done in 64 bits because extreme
// ages could overflow an int.
long long randomAgesAvailable(int minAge, int maxAge) { return static_cast<long long>(maxAge) - minAge + 1; }

// Two classes need one inner boundary at an age below the stop age.
bool randomClassesPossible(int minAge, int maxAge) { return randomAgesAvailable(minAge, maxAge) >= 2; }

RandomAnswerProblem checkRandomClassCount(const RandomClassRequest& r) {
  if (r.n > r.mxnc) return RandomAnswerProblem::CountAboveMaximum;
  if (r.n < 2) return RandomAnswerProblem::CountBelowTwo;
  if (r.n > randomAgesAvailable(r.minAge, r.maxAge)) return RandomAnswerProblem::CountAboveAges;
  return RandomAnswerProblem::None;
}

// Needs r.n already accepted. With maxAge 30 and 5 classes the latest start is 26; any start taken
// here leaves at least one stop age that checkRandomStopAge will accept.
RandomAnswerProblem checkRandomStartAge(const RandomClassRequest& r) {
  if (r.lo < r.minAge || r.lo > r.maxAge) return RandomAnswerProblem::StartOutsideAges;
  if (static_cast<long long>(r.maxAge) - r.lo < r.n - 1) return RandomAnswerProblem::StartLeavesTooFewAges;
  return RandomAnswerProblem::None;
}

// Needs r.n and r.lo already accepted. Its second test guarantees hi - lo >= n - 1, the width
// drawPartition demands before it draws.
RandomAnswerProblem checkRandomStopAge(const RandomClassRequest& r) {
  if (r.hi <= r.lo || r.hi > r.maxAge) return RandomAnswerProblem::StopOutsideRange;
  if (static_cast<long long>(r.hi) - r.lo < r.n - 1) return RandomAnswerProblem::StopLeavesTooFewAges;
  return RandomAnswerProblem::None;
}

// Neighbouring classes share a boundary: 20, 31, 45, 60 become 20-31, 31-45 and 45-60. Entries of
// the set above the new count keep their old ages.
void applyPartition(const Partition& partition, AgeClassSet& classes) {
  assert(partition.found && partition.count <= kMaxClasses);
  for (int i = 1; i <= partition.count; ++i) {
    classes.at(i).startAge = partition.boundaries[i];
    classes.at(i).stopAge = partition.boundaries[i + 1];
  }
  classes.classCount = partition.count;
}

// ------------------------------------------------------------- formatter

Notice partitionCapNotice(int n, int mxcl) {
  return Notice{.lines = {"In Partita n > mxcl. See? " + fmtI(n, 5) + fmtI(mxcl, 5), "n = mxcl will be used."},
                .then = Notice::Then::ReturnPause,
                .waitText = std::string(kMenuIndent) + "Hit RETURN to continue "};
}

std::vector<std::string> partitionLines(const Partition& partition) {
  if (!partition.found) {
    return {"", kMenuIndent + ("No partition found in " + fmtI(kMaxPartitionPasses, 5) + " passes."),
            kMenuIndent + std::string("Choose fewer classes or a wider age range.")};
  }
  return {"", kMenuIndent + ("This partition required " + fmtI(partition.passes, 5) + " passes.")};
}

// The limits shown are worked out from r, so it must be the same request that the check refused,
// with the earlier answers in it.
Notice randomAnswerNotice(RandomAnswerProblem problem, const RandomClassRequest& r) {
  switch (problem) {
    case RandomAnswerProblem::CountAboveMaximum:
      return Notice{{"WARNING. Number of age classes requested exceeds", "maximum allowed [" + fmtI(r.mxnc, 2) + "]"}};
    case RandomAnswerProblem::CountBelowTwo:
      return Notice{{"WARNING. Number of age classes requested is less than", "minimum allowed [ 2]"}};
    case RandomAnswerProblem::CountAboveAges:
      return Notice{{"WARNING. Number of age classes requested exceeds",
                     "the number of ages in the data [" + fmtI(randomAgesAvailable(r.minAge, r.maxAge), 2) + "]"}};
    case RandomAnswerProblem::StartOutsideAges:
      return Notice{{"WARNING. Minimum start age must be greater than [" + fmtI(r.minAge, 2) + "]",
                     "and less than [" + fmtI(r.maxAge, 2) + "]"}};
    case RandomAnswerProblem::StartLeavesTooFewAges:
      return Notice{{"WARNING. Minimum start age leaves too few ages for",
                     "the classes; it must not be greater than [" + fmtI(r.maxAge - (r.n - 1), 4) + "]"}};
    case RandomAnswerProblem::StopOutsideRange:
      return Notice{{"WARNING. Maximum age must be less than [" + fmtI(r.maxAge, 2) + "]",
                     "and greater than [" + fmtI(static_cast<long long>(r.lo) + 1, 2) + "]"}};
    case RandomAnswerProblem::StopLeavesTooFewAges:
      return Notice{{"WARNING. Maximum stop age leaves too few ages for",
                     "the classes; it must not be less than [" + fmtI(r.lo + (r.n - 1), 4) + "]"}};
    case RandomAnswerProblem::None:
      break;
  }
  assert(false && "no notice for an answer taken");
  return {};
}

Notice randomAgesTooFewNotice(int minAge, int maxAge) {
  return Notice{.lines = {"WARNING. The ages from " + fmtI(minAge, 4) + " to " + fmtI(maxAge, 4) + " are too few",
                          "for random age classes."},
                .then = Notice::Then::ReturnPause,
                .waitText = std::string(kMenuIndent) + "Hit RETURN to continue : ",
                .blanksBefore = 2};
}

// ---------------------------------------------------------------- dialogue

namespace {

void writeLines(Console& console, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) console.line(line);
}

// The check of an answer as a refusal for askUntilValid: nullopt when taken.
std::optional<Notice> refusal(RandomAnswerProblem problem, const RandomClassRequest& request) {
  if (problem == RandomAnswerProblem::None) return std::nullopt;
  return randomAnswerNotice(problem, request);
}

}  // namespace

Partition Partita(Console& console, RandomState& state, int mxcl, int n, int lo, int hi, int seed) {
  if (n > mxcl) showNotice(console, partitionCapNotice(n, mxcl));
  Partition result = drawPartition(state, mxcl, n, lo, hi, seed);
  writeLines(console, partitionLines(result));
  return result;
}

// Returns false, with classes unchanged, only when the data hold fewer than two ages; otherwise it
// repeats the dialogue until a partition is found and stored.
bool randclass(Console& console, RandomState& state, int mxnc, int minAge, int maxAge, AgeClassSet& classes) {
  assert(mxnc <= kMaxClasses);
  if (!randomClassesPossible(minAge, maxAge)) {
    showNotice(console, randomAgesTooFewNotice(minAge, maxAge));
    return false;
  }

  for (;;) {
    RandomClassRequest request{.mxnc = mxnc, .minAge = minAge, .maxAge = maxAge};
    request.n = askUntilValid(
        console,
        Question{2, {"Enter number of random age classes to create."},
                 "Value cannot exceed [" + fmtI(mxnc, 2) + "]   : "},
        &Console::freeIntOrStop, [&](int v) {
          // The answer is tried in a copy, since request.n is assigned only once askUntilValid
          // returns an accepted value. The two questions below work the same way.
          RandomClassRequest asked = request;
          asked.n = v;
          return refusal(checkRandomClassCount(asked), asked);
        });
    request.lo = askUntilValid(
        console,
        Question{1, {"Enter minimum start age. Must be in the range of"},
                 "[" + fmtI(minAge, 4) + "," + fmtI(maxAge, 4) + "] : "},
        &Console::freeIntOrStop, [&](int v) {
          RandomClassRequest asked = request;
          asked.lo = v;
          return refusal(checkRandomStartAge(asked), asked);
        });
    request.hi = askUntilValid(
        console,
        Question{1, {"Enter maximum stop age.  Must be in the range of"},
                 "[" + fmtI(static_cast<long long>(request.lo) + 1, 4) + "," + fmtI(maxAge, 4) + "] : "},
        &Console::freeIntOrStop, [&](int v) {
          RandomClassRequest asked = request;
          asked.hi = v;
          return refusal(checkRandomStopAge(asked), asked);
        });
    console.blank();
    console.menuPrompt("Enter seed for random number generator [any integer] : ");
    const int seed = console.freeIntOrStop();

    const Partition partition = Partita(console, state, kPartitionCapacity, request.n, request.lo, request.hi, seed);
    if (!partition.found) continue;  // the number of classes is asked again
    applyPartition(partition, classes);
    return true;
  }
}

}  // namespace tamber
