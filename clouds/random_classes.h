#pragma once
// Random age classes: the uniform generator urand, the integer sort Ranki,
// the random partition Partita of an age range, and the dialogue randclass
// that asks for the range, the class count and the seed.
//
// Consecutive random classes share their boundary age: class i runs from
// P(i) to P(i + 1).
//
// As in clouds/cloud_build.h, the arithmetic is apart from the dialogue: the
// engine (urand, Ranki, drawPartition, the answer checks, applyPartition)
// takes plain values and gives a record, without a console; the formatter
// (partitionCapNotice, partitionLines, randomAnswerNotice) turns a record
// into the exact lines; the dialogue (Partita, randclass) asks, calls the
// engine and writes.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "ground/one_based.h"

namespace tamber {

// Classes the random partition may hold: the session passes mxcl = 51, one
// more than the classes of a session.
inline constexpr int kPartitionCapacity = 51;

// Passes Partita makes before it gives up. A range that only just holds the
// inner boundaries (hi - lo close to n - 1) is partitioned with a vanishing
// probability per pass; the limit keeps such a request from running for ever
// and still fits the pass count's five columns.
inline constexpr int kMaxPartitionPasses = 99999;

// ---------------------------------------------------------------- engine

// State of urand that outlives a call: the last output iy and the shuffle
// table iv (iv(1..32) at iv[0..31]). Both zero at program start; the session
// owns it.
struct RandomState {
  int iy = 0;
  std::array<int, 32> iv{};
};

// urand: a uniform deviate in (0, 0.99999988] from the minimal-standard
// multiplicative congruential generator of Park and Miller (1988, CACM 31,
// 1192-1201: multiplier 16807, modulus 2^31 - 1, computed without overflow by
// Schrage's decomposition) whose output passes through a Bays-Durham shuffle
// table of 32 entries (Bays & Durham 1976, ACM TOMS 2, 59-64).
//
// idum is the generator's value, in and out. A call with idum <= 0, or with a
// state whose iy is still 0, first reinitialises the table from max(-idum, 1)
// (from 1 when that is 2^31 - 1, which the congruence would keep at 0).
// The result is iy scaled by 1/2147483647 in single precision and capped at
// the single-precision 0.9999999, so it never reaches 1.
float urand(RandomState& state, int& idum);

// Ranki: sorts a(1..n), held in a[0..n-1], ascending in place by selection
// sort (the first position of a strictly smaller value wins). n = 1 does
// nothing. n > mxcl and n < 1 are fatal stops (FatalStop with a RETURN pause).
// a must hold at least n values when 1 <= n <= mxcl.
void Ranki(int mxcl, int n, std::span<int> a);

// A random partition of the ages lo..hi into classes.
struct Partition {
  BasedArray<int> boundaries;  // P(1..n+1): P(1) = lo, P(n+1) = hi, inner ones strictly rising below hi
  int passes = 0;              // passes drawn, the last one accepted when found
  bool found = false;          // false: no partition within kMaxPartitionPasses passes
  int requested = 0;           // the number of classes asked for
  int count = 0;               // the number drawn: requested, or mxcl when more were asked for
};

// The drawing of Partita, without dialogue: draws count - 1 inner boundaries
// P(2..count) as NINT(urand * (hi - lo)) + lo (product in single precision,
// halves rounded away from zero), sorts them with Ranki and draws a whole new
// set, the generator running on, until they are distinct and all below hi,
// for at most kMaxPartitionPasses passes. The generator starts from
// idum = -|seed|, so seeds 0, 1 and -1 give the same partition; `state` keeps
// where it ended.
//
// n > mxcl draws mxcl classes (count) instead. count < 2 stops the program
// in Ranki (no inner boundary to sort). A range with hi - lo < count - 1
// cannot hold the inner boundaries: the routine stops the program
// (numericalStop) rather than draw for ever. boundaries holds P(1..count+1)
// when found; when not, its inner entries are those of the last pass.
Partition drawPartition(RandomState& state, int mxcl, int n, int lo, int hi, int seed);

// What randclass asks, as far as it has been answered: the number of classes
// n, the minimum start age lo and the maximum stop age hi, for the ages
// minAge..maxAge and at most mxnc classes.
struct RandomClassRequest {
  int mxnc = kMaxClasses;
  int minAge = 0;
  int maxAge = 0;
  int n = 0;
  int lo = 0;
  int hi = 0;
};

// Why an answer of randclass is refused; None when it is taken. n classes
// need n - 1 inner boundaries at distinct ages from lo up to below hi.
enum class RandomAnswerProblem {
  None,
  CountAboveMaximum,      // n > mxnc
  CountBelowTwo,          // n < 2
  CountAboveAges,         // n > the ages minAge..maxAge
  StartOutsideAges,       // lo outside minAge..maxAge
  StartLeavesTooFewAges,  // maxAge - lo < n - 1
  StopOutsideRange,       // hi <= lo or hi > maxAge
  StopLeavesTooFewAges,   // hi - lo < n - 1
};

// The number of ages minAge..maxAge (a long long: the ends may be any ints).
long long randomAgesAvailable(int minAge, int maxAge);
// Whether the ages minAge..maxAge can hold two random classes (at least two
// ages); randclass refuses to start otherwise.
bool randomClassesPossible(int minAge, int maxAge);
// The checks of the three answers, each given the answers before it.
RandomAnswerProblem checkRandomClassCount(const RandomClassRequest& request);  // request.n
RandomAnswerProblem checkRandomStartAge(const RandomClassRequest& request);    // request.lo, given n
RandomAnswerProblem checkRandomStopAge(const RandomClassRequest& request);     // request.hi, given n and lo

// Sets class i to P(i)..P(i + 1), i = 1..partition.count, and classCount to
// partition.count; the sizes, spline parameters and definitionMode stay as
// they were. The partition must have been found, with count <= kMaxClasses.
void applyPartition(const Partition& partition, AgeClassSet& classes);

// ------------------------------------------------------------- formatter

// The notice of a request for more classes than mxcl (n > mxcl), with its
// RETURN pause.
Notice partitionCapNotice(int n, int mxcl);

// The lines shown after the drawing, whole (an empty string is an empty
// line): the pass count of a partition found, or the notice of none found.
std::vector<std::string> partitionLines(const Partition& partition);

// The refusal notice of an answer (not for None).
Notice randomAnswerNotice(RandomAnswerProblem problem, const RandomClassRequest& request);

// The notice of ages too few for random classes, with its RETURN pause.
Notice randomAgesTooFewNotice(int minAge, int maxAge);

// ---------------------------------------------------------------- dialogue

// Partita: the random partition with its screen lines. n > mxcl shows
// partitionCapNotice (with its RETURN pause) before anything is drawn; then
// drawPartition, and partitionLines (the pass count, or the notice of no
// partition found within kMaxPartitionPasses passes; found is then false).
// The stops of drawPartition come after the notice.
Partition Partita(Console& console, RandomState& state, int mxcl, int n, int lo, int hi, int seed);

// randclass: the random mode of the age-class definition. Asks for the number
// of classes n (2 .. mxnc, and no more than the ages minAge..maxAge can hold),
// the minimum start age lo, the maximum stop age hi (lo + n - 1 <= hi <=
// maxAge) and a seed, then sets class i to P(i)..P(i + 1), i = 1..n, and
// classCount = n; size and definitionMode stay as they were. A partition not
// found within the pass limit asks for the number of classes again.
//
// Returns false, with the classes unchanged, when the ages minAge..maxAge are
// too few for two classes; the session then starts again from its opening
// lines. mxnc must not exceed kMaxClasses.
bool randclass(Console& console, RandomState& state, int mxnc, int minAge, int maxAge, AgeClassSet& classes);

}  // namespace tamber
