#pragma once
// Random age classes: the uniform generator urand, the integer sort Ranki,
// the random partition Partita of an age range, and the dialogue randclass
// that asks for the range, the class count and the seed.
//
// Consecutive random classes share their boundary age: class i runs from
// P(i) to P(i + 1).
#include <array>
#include <span>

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
};

// Partita: draws n - 1 inner boundaries P(2..n) as NINT(urand * (hi - lo)) + lo
// (product in single precision, halves rounded away from zero), sorts them
// with Ranki and draws a whole new set, the generator running on, until they
// are distinct and all below hi. The generator starts from idum = -|seed|, so
// seeds 0, 1 and -1 give the same partition.
//
// n > mxcl shows a notice with a RETURN pause and uses n = mxcl. n < 2 stops
// the program in Ranki (no inner boundary to sort). A range with
// hi - lo < n - 1 cannot hold the inner boundaries: the routine stops the
// program rather than draw for ever. On success it shows the pass count
// ("This partition required ... passes."); after kMaxPartitionPasses passes
// without success it shows a notice and returns found = false.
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
