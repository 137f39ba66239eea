#include "dataset/chronology.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "ground/fortran_format.h"
#include "ground/parallel_for.h"

namespace tamber {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The years minYear..maxYear of the dataset, as a count; 0 when it has no
// series (or only empty ones).
long long spanYears(const RingWidthDataset& dataset) {
  if (dataset.seriesCount <= 0 || dataset.maxYear < dataset.minYear) return 0;
  return static_cast<long long>(dataset.maxYear) - dataset.minYear + 1;
}

// The values a chronology and its signal strength read: the store's (each
// stored integer over its scale in single precision, widened), or the
// unrounded ones given for the store's positions.
class RingValues {
 public:
  RingValues(const RingWidthDataset& dataset, std::span<const double> unrounded)
      : dataset_(dataset), unrounded_(unrounded) {
    assert(unrounded_.empty() || unrounded_.size() == dataset.values.size());
    if (unrounded_.size() != dataset.values.size()) unrounded_ = {};
  }

  // Value k of series i, a measured ring inside the store.
  double at(int i, int k) const {
    if (unrounded_.empty()) return static_cast<double>(dataset_.millimetres(i, k));
    const double v = unrounded_[static_cast<std::size_t>(dataset_.series[static_cast<std::size_t>(i)].firstValue - 1 + k - 1)];
    return std::isnan(v) ? 0.0 : v;  // as the store holds it
  }
  // Calls put(j, value) for every measured ring among values from + 1 ..
  // from + count of series i (all inside the store), j counted from 0 at
  // value from + 1, with its value as `at` gives it. The stored integers are
  // converted a run at a time, in a loop of their own that the compiler
  // vectorises (a division in the loop that hands the values on costs far
  // more).
  template <class Put>
  void forEachMeasured(int i, int from, int count, Put&& put) const {
    const std::size_t p = static_cast<std::size_t>(dataset_.series[static_cast<std::size_t>(i)].firstValue - 1 + from);
    const std::int32_t* stored = dataset_.values.data() + p;
    if (unrounded_.empty()) {
      const float scale = static_cast<float>(dataset_.series[static_cast<std::size_t>(i)].scale);
      constexpr int kRun = 256;
      double converted[kRun];
      for (int j0 = 0; j0 < count; j0 += kRun) {
        const int run = std::min(kRun, count - j0);
        for (int j = 0; j < run; ++j) converted[j] = static_cast<double>(static_cast<float>(stored[j0 + j]) / scale);
        for (int j = 0; j < run; ++j) {
          if (!isMissingRing(stored[j0 + j])) put(j0 + j, converted[j]);
        }
      }
    } else {
      const double* v = unrounded_.data() + p;
      for (int j = 0; j < count; ++j) {
        if (!isMissingRing(stored[j])) put(j, std::isnan(v[j]) ? 0.0 : v[j]);
      }
    }
  }
  // Whether value k of series i counts in a correlation: measured, not 0.
  bool usable(int i, int k) const { return dataset_.measured(i, k) && at(i, k) != 0.0; }

 private:
  const RingWidthDataset& dataset_;
  std::span<const double> unrounded_;
};

// Tukey's biweight of many values: two selections (the median, then the
// median absolute deviation) and one weighted pass.
//
// A selection finds the values of the two middle ranks of f(x) over x (one
// rank for an odd count) without reordering x. It narrows the candidates by
// sampling, as Floyd and Rivest's SELECT does (Comm. ACM 18, 1975): the
// wanted ranks fall in the sample at about rank * samples / candidates, so
// two sample values a few standard deviations of that estimate to either side
// bound them; one branch-free pass counts the candidates below the lower
// bound and keeps those between the bounds, and the search goes on among
// those. Where the bounds missed (rarely), the candidates are selected from
// in full. The last few hundred candidates, and any small year, go to
// std::nth_element. Each pass costs about one comparison a value, without the
// mispredicted branches of a partition: a selection among 22000 values takes
// one pass over them and a few short ones.

// The work space of the biweights, kept from year to year.
struct BiweightScratch {
  std::vector<double> band;    // the candidates of a selection
  std::vector<double> sample;  // the sample that bounds them
};

constexpr std::size_t kSelectDirectly = 256;  // candidates left to std::nth_element

struct MiddleValues {
  double lower, upper;  // the values of ranks `low` and `high`
};

// Where the search for the ranks low..high among m candidates goes next.
struct Narrowed {
  enum { Kept, Found, Missed } outcome;
  double value;  // the value of both ranks, when Found
};

// One step of the search among m candidates, candidate i being read(i): a
// sample spread evenly over them bounds the ranks low..high (its values
// 1.5 * sqrt(samples) + 1 places to either side of where they should fall:
// three standard deviations of a sample rank or more); one pass counts the
// candidates below the lower bound and keeps those between the bounds at the
// front of `band` (in place when reading from it: the kept never overtake
// the read), and the ranks become ranks among those. `m` becomes their number.
template <class Read>
Narrowed narrow(Read read, std::size_t& m, std::size_t& low, std::size_t& high, double* band, std::vector<double>& sample) {
  const std::size_t samples = static_cast<std::size_t>(2.0 * std::sqrt(static_cast<double>(m)));
  sample.resize(samples);
  for (std::size_t t = 0; t < samples; ++t) sample[t] = read((2 * t + 1) * m / (2 * samples));
  const std::size_t margin = static_cast<std::size_t>(1.5 * std::sqrt(static_cast<double>(samples))) + 1;
  const std::size_t lowPlace = low * samples / m, highPlace = high * samples / m;
  const std::size_t below = lowPlace > margin ? lowPlace - margin : 0;
  const std::size_t above = std::min(highPlace + margin, samples - 1);
  const auto sampleAt = [&](std::size_t place) { return sample.begin() + static_cast<std::ptrdiff_t>(place); };
  std::nth_element(sample.begin(), sampleAt(above), sample.end());
  const double top = sample[above];
  std::nth_element(sample.begin(), sampleAt(below), sampleAt(above));
  const double bottom = below < above ? sample[below] : top;

  // A value below `bottom` is below `top` too: `kept` counts the values up to
  // `top`, `less` those below `bottom`; the kept ones are the difference.
  // Two values a turn (one loop test for two).
  std::size_t less = 0, kept = 0, i = 0;
  const auto take = [&](double v) {
    band[kept - less] = v;
    less += static_cast<std::size_t>(v < bottom);
    kept += static_cast<std::size_t>(v <= top);
  };
  for (; i + 2 <= m; i += 2) {
    take(read(i));
    take(read(i + 1));
  }
  if (i < m) take(read(i));
  kept -= less;
  if (low < less || high >= less + kept) return {Narrowed::Missed, 0.0};
  low -= less;
  high -= less;
  m = kept;
  if (bottom == top) return {Narrowed::Found, bottom};  // every candidate left is this value
  return {Narrowed::Kept, 0.0};
}

// The values of ranks low and high (high = low or low + 1, counted from 0) of
// f(x[i]) over x, which is not empty.
template <class F>
MiddleValues middleValues(std::span<const double> x, std::size_t low, std::size_t high, F f, BiweightScratch& s) {
  s.band.resize(x.size());
  double* band = s.band.data();
  std::size_t m = x.size();
  bool inBand = false;  // the candidates are band[0, m), not f(x[0, m))
  if (m > kSelectDirectly) {
    std::size_t l = low, h = high;
    Narrowed step = narrow([&](std::size_t i) { return f(x[i]); }, m, l, h, band, s.sample);
    // Further steps while they pay: each should leave a fifth or so of the
    // candidates; ties crowding the ranks leave more.
    while (step.outcome == Narrowed::Kept && m > kSelectDirectly) {
      const std::size_t before = m;
      step = narrow([band](std::size_t i) { return band[i]; }, m, l, h, band, s.sample);
      if (m > before / 2) break;
    }
    if (step.outcome == Narrowed::Found) return {step.value, step.value};
    if (step.outcome == Narrowed::Kept) {
      inBand = true;
      low = l;
      high = h;
    } else {  // the bounds missed (rarely): select from every value
      m = x.size();
    }
  }
  if (!inBand) {
    for (std::size_t i = 0; i < m; ++i) band[i] = f(x[i]);
  }
  std::nth_element(band, band + high, band + m);
  const double upper = band[high];
  // After nth_element every candidate before `high` is <= band[high]: the
  // value of rank high - 1 is the largest of them.
  const double lower = low == high ? upper : *std::max_element(band, band + high);
  return {lower, upper};
}

// The median of f(x) over x (not empty): the middle value, or the mean of
// the two middle values for an even count.
template <class F>
double medianOf(std::span<const double> x, F f, BiweightScratch& s) {
  const std::size_t half = x.size() / 2;
  const MiddleValues middle = middleValues(x, x.size() % 2 == 1 ? half : half - 1, half, f, s);
  return x.size() % 2 == 1 ? middle.upper : (middle.lower + middle.upper) / 2.0;
}

// biweightMean with its work space.
double biweightMean(std::span<const double> x, double c, BiweightScratch& scratch) {
  if (x.empty()) return kNaN;
  const double m = medianOf(x, [](double v) { return v; }, scratch);
  const double s = medianOf(x, [m](double v) { return std::abs(v - m); }, scratch);
  const double d = c * s + 1e-6;
  // The weights without a branch: u * u >= 1 exactly where |u| >= 1, so t
  // is 1 - u * u inside and 0 outside. At least half of the values lie within
  // s of the median, where |u| < 1: the weights never all vanish. The sums
  // run in the order of x.
  double weightSum = 0.0, weightedSum = 0.0;
  for (double value : x) {
    const double u = (value - m) / d;
    const double t = 1.0 - std::min(u * u, 1.0);
    const double w = t * t;
    weightSum += w;
    weightedSum += w * value;
  }
  return weightedSum / weightSum;
}

// ---------------------------------------------------------------------------
// The correlations of one window.
//
// Each series with at least minOverlap usable values in the window (measured,
// not 0) gets its presence pattern: the years of the window where it has one.
// Series with the same pattern form a group. A pattern without gaps is a run
// of years (first, last); one with gaps is kept as bits, one per year of the
// window, in 64-bit words from its first non-zero word to its last.
//
// Every member's values over its pattern are kept in one block for the
// window, shifted by the member's mean (so that nothing of the size of the
// mean squared is summed); the members of small groups also with their
// running sums and sums of squares.
//
// Between two groups sharing the years I (|I| >= minOverlap), each member
// becomes z_i = (x_i - mean_I x_i) / |x_i - mean_I x_i| over I, so that
// r_ij = z_i . z_j, and
//   sum over i in G1, j in G2 of r_ij = (sum_i z_i) . (sum_j z_j);
// within one group (I its own pattern)
//   sum over i < j of r_ij = (|sum_i z_i|^2 - sum_i |z_i|^2) / 2.
// Each group keeps only the sum over its own pattern; a sum over the years
// it shares with another group is formed when needed and dropped, so the
// memory stays linear in the rings whatever the number of patterns. Where
// the groups are small (single series, as in a file whose series all span
// different years) the pairs are correlated one by one instead, which costs
// less: r of two runs of years from the running sums and one product sum.
// A series constant over I has no z_i and stays out of the sums and counts
// for that I.

constexpr std::uint64_t kRunKey = ~std::uint64_t{0};  // a key {kRunKey, first, last}: a pattern without gaps

using PatternKey = std::vector<std::uint64_t>;  // [first word, words...], or {kRunKey, first bit, last bit}

struct PatternHash {
  std::size_t operator()(const PatternKey& key) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t w : key) {
      h ^= w + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

int bitsOf(const PatternKey& key) {
  int n = 0;
  for (std::size_t w = 1; w < key.size(); ++w) n += std::popcount(key[w]);
  return n;
}

// Trims the words to the key form (first non-zero word to last); false when
// all are zero.
bool makeKey(const std::vector<std::uint64_t>& words, std::size_t from, std::size_t to, PatternKey& key) {
  while (from < to && words[from] == 0) ++from;
  while (to > from && words[to - 1] == 0) --to;
  if (from == to) return false;
  key.assign(1, static_cast<std::uint64_t>(from));
  key.insert(key.end(), words.begin() + static_cast<std::ptrdiff_t>(from), words.begin() + static_cast<std::ptrdiff_t>(to));
  return true;
}

// The years of a group's pattern and its members' values.
struct Group {
  PatternKey key;
  int firstBit = 0, lastBit = 0, bits = 0;
  bool run = true;             // no gaps: the years firstBit..lastBit
  std::vector<int> members;    // series numbers, in file order
  std::vector<int> bitList;    // with gaps: the pattern's bits, ascending
  std::size_t valueStart = 0;  // its first member's row in the window's value block (rows of `bits`)
  // The running sums of its members' rows, kept for small groups only (the
  // pairs of single series are correlated from them; a larger group's sums
  // over shared years take as long whether or not its members' moments come
  // from them), and where they start (rows of bits + 1).
  bool runningSums = false;
  std::size_t sumStart = 0;
  // The sum of the members' z over the group's own years (two members or more).
  std::vector<double> own;
  int ownCount = 0;
  std::vector<int> ownConstant;  // members (positions) constant there

  // Word w of the pattern (bit b of the window in word b / 64).
  std::uint64_t word(std::size_t w) const {
    if (!run) {
      return w >= key[0] && w < key[0] + key.size() - 1 ? key[1 + w - key[0]] : 0;
    }
    const long long lo = std::max<long long>(firstBit, static_cast<long long>(w) * 64);
    const long long hi = std::min<long long>(lastBit, static_cast<long long>(w) * 64 + 63);
    if (lo > hi) return 0;
    const int width = static_cast<int>(hi - lo + 1);
    const std::uint64_t ones = width == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1);
    return ones << (lo % 64);
  }
  std::size_t firstWord() const { return static_cast<std::size_t>(firstBit / 64); }
  std::size_t endWord() const { return static_cast<std::size_t>(lastBit / 64) + 1; }
};

// The years two groups share: a run, or bits.
struct Shared {
  int first = 0, last = 0, count = 0;
  bool run = true;
  PatternKey key;  // the bits when not a run
};

// Where the shared years lie in a member's row: columns from..from + count
// - 1 when `list` is empty, else the columns in `list`.
struct Columns {
  int from = 0;
  std::vector<int> list;
};

// The columns of `shared` in the rows of group g (shared lies in g's years).
void columnsOf(const Group& g, const Shared& shared, Columns& out) {
  out.list.clear();
  if (g.run) {
    out.from = shared.first - g.firstBit;
  } else {
    out.from = static_cast<int>(std::lower_bound(g.bitList.begin(), g.bitList.end(), shared.first) - g.bitList.begin());
  }
  // A run of years lies in consecutive columns of any pattern holding it.
  if (shared.run) return;
  std::size_t column = static_cast<std::size_t>(out.from);
  for (std::size_t w = 1; w < shared.key.size(); ++w) {
    for (std::uint64_t bits = shared.key[w]; bits != 0; bits &= bits - 1) {
      const int bit = static_cast<int>((shared.key[0] + w - 1) * 64) + std::countr_zero(bits);
      if (g.run) {
        out.list.push_back(bit - g.firstBit);
        continue;
      }
      while (g.bitList[column] != bit) ++column;
      out.list.push_back(static_cast<int>(column));
    }
  }
}

// Mean and inverse length of one member's deviations over the shared years:
// z = (x - mean) * scale. False for a member constant there.
struct Moments {
  double mean = 0.0, scale = 0.0, deviations = 0.0, sum = 0.0;
  bool fromRunningSums = false;  // so the product sum of two members needs no centring
};

// From the running sums of a row of `length` shifted values, over columns
// from..from + m - 1: the sum, the sum of squares and the squared deviations
// (sum of squares - sum^2/m), when the rounding of the running sums cannot
// have cost them more than a billionth, nor the centring of a product sum
// more than ten thousand roundings; false otherwise (a constant run
// included), and the deviations are then summed directly.
bool momentsFromRunningSums(const double* sums, const double* squares, int length, int from, int m, Moments& out) {
  const double sum = sums[from + m] - sums[from];
  const double sq = squares[from + m] - squares[from];
  const double deviations = sq - sum * sum / m;
  const double total = squares[length];
  // Each running sum is off by at most length * eps of the sums of
  // magnitudes (Higham 2002, 4.2); this bounds what the subtraction of two
  // of them, and the square of the difference, can lose.
  const double n = static_cast<double>(length);
  const double rounding =
      4.0 * std::numeric_limits<double>::epsilon() * n * (total + std::sqrt(n * total * std::max(sq, 0.0) / m));
  if (!(deviations > 1e9 * rounding && deviations >= 1e-4 * sq)) return false;
  out.sum = sum;
  out.mean = sum / m;
  out.deviations = deviations;
  out.scale = 1.0 / std::sqrt(deviations);
  out.fromRunningSums = true;
  return true;
}

// The mean and squared deviations of x[0..m-1] (values shifted by their
// row's mean, so near their own mean) from the sums of the values and of
// their squares, in one pass of four partial sums; where that could have
// lost more than ten thousand roundings (sum of squares - sum^2/m much below
// the sum of squares), the deviations are summed themselves. False for a
// constant x.
bool momentsDirect(const double* x, int m, Moments& out) {
  const double first = x[0];
  double sum[4] = {}, squares[4] = {};
  bool varies = false;
  int k = 0;
  for (; k + 4 <= m; k += 4) {
    for (int j = 0; j < 4; ++j) {
      sum[j] += x[k + j];
      squares[j] += x[k + j] * x[k + j];
      varies = varies || x[k + j] != first;
    }
  }
  for (; k < m; ++k) {
    sum[0] += x[k];
    squares[0] += x[k] * x[k];
    varies = varies || x[k] != first;
  }
  if (!varies) return false;
  const double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
  const double sq = (squares[0] + squares[1]) + (squares[2] + squares[3]);
  const double mean = total / m;
  double deviations = sq - total * mean;
  if (!(deviations >= 1e-4 * sq && deviations > 0.0)) {
    deviations = 0.0;
    for (int j = 0; j < m; ++j) deviations += (x[j] - mean) * (x[j] - mean);
    if (!(deviations > 0.0)) return false;
  }
  out.sum = total;
  out.mean = mean;
  out.deviations = deviations;
  out.scale = 1.0 / std::sqrt(deviations);
  out.fromRunningSums = false;
  return true;
}

// The sum of x[k] * y[k], in four partial sums so that the products do not
// wait for each other.
double productSum(const double* x, const double* y, int m) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int k = 0;
  for (; k + 4 <= m; k += 4) {
    s0 += x[k] * y[k];
    s1 += x[k + 1] * y[k + 1];
    s2 += x[k + 2] * y[k + 2];
    s3 += x[k + 3] * y[k + 3];
  }
  for (; k < m; ++k) s0 += x[k] * y[k];
  return (s0 + s1) + (s2 + s3);
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  return productSum(a.data(), b.data(), static_cast<int>(a.size()));
}

// Pearson's r of x and y (m values each) with their moments: from the
// product sum when both moments came from running sums, else from the
// centred products.
double correlation(const double* x, const Moments& mx, const double* y, const Moments& my, int m) {
  double cross = 0.0;
  if (mx.fromRunningSums && my.fromRunningSums) {
    cross = productSum(x, y, m) - mx.sum * my.sum / m;
  } else {
    for (int k = 0; k < m; ++k) cross += (x[k] - mx.mean) * (y[k] - my.mean);
  }
  return std::clamp(cross * mx.scale * my.scale, -1.0, 1.0);
}

// Room for a window's values, reused from window to window; unlike a
// vector's, it is not filled with zeros first (every entry is written before
// it is read).
class Block {
 public:
  void reserve(std::size_t size) {
    if (size <= capacity_) return;
    data_.reset();  // the old room goes before the new is taken
    data_.reset(new double[size]);
    capacity_ = size;
  }
  double* data() { return data_.get(); }
  const double* data() const { return data_.get(); }

 private:
  std::unique_ptr<double[]> data_;
  std::size_t capacity_ = 0;
};

// What a chunk of the pairs of groups adds to a window.
struct PartialSum {
  double sum = 0.0;
  long long pairs = 0;
};

class WindowCorrelator {
 public:
  WindowCorrelator(const RingWidthDataset& dataset, const RingValues& values, int minOverlap)
      : dataset_(dataset),
        values_(values),
        minOverlap_(std::max(minOverlap, 2)),
        stamp_(static_cast<std::size_t>(std::max(dataset.seriesCount, 0))) {}

  // Room for the values of `rings` rings.
  void reserve(std::size_t rings) { block_.reserve(rings); }

  // rbar and EPS of `window`; `progress` is called with the share of the
  // window done, on the calling thread.
  void correlate(SignalWindow& window, const std::function<void(double)>& progress) {
    first_ = window.firstYear;
    const int years = window.lastYear - window.firstYear + 1;
    ++windowNumber_;
    groupPatterns(years);
    fillValues();

    // Within each group, over its own years.
    PartialSum within;
    for (Group& g : groups_) {
      if (g.members.size() < 2) continue;
      ownSum(g);
      if (g.ownCount >= 2) {
        within.pairs += static_cast<long long>(g.ownCount) * (g.ownCount - 1) / 2;
        within.sum += (dot(g.own, g.own) - g.ownCount) / 2.0;  // |z_i|^2 = 1
        markMembers(g, g.ownConstant);
      }
    }

    // Between groups: in chunks of the groups in order of their first year,
    // each chunk summed on its own and the chunks added in order, so that
    // the sum does not depend on the number of threads.
    order_.resize(groups_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
      const Group& ga = groups_[static_cast<std::size_t>(a)];
      const Group& gb = groups_[static_cast<std::size_t>(b)];
      if (ga.firstBit != gb.firstBit) return ga.firstBit < gb.firstBit;
      if (ga.lastBit != gb.lastBit) return ga.lastBit < gb.lastBit;
      return ga.members.front() < gb.members.front();
    });
    const int groupCount = static_cast<int>(order_.size());
    const int chunks = std::min(groupCount, kChunks);
    std::vector<PartialSum> partial(static_cast<std::size_t>(std::max(chunks, 0)));
    std::atomic<int> chunksDone{0};
    const std::thread::id caller = std::this_thread::get_id();
    parallelFor(
        chunks,
        [&](int c) {
          const int from = static_cast<int>(static_cast<long long>(groupCount) * c / chunks);
          const int to = static_cast<int>(static_cast<long long>(groupCount) * (c + 1) / chunks);
          partial[static_cast<std::size_t>(c)] = betweenGroups(from, to);
          const int done = ++chunksDone;
          if (progress && std::this_thread::get_id() == caller) progress(static_cast<double>(done) / chunks);
        },
        groupCount >= kGroupsForThreads ? defaultThreadCount() : 1);

    double sum = within.sum;
    long long pairs = within.pairs;
    for (const PartialSum& p : partial) {
      sum += p.sum;
      pairs += p.pairs;
    }
    window.correlations = pairs;
    window.series = countParticipants();
    if (pairs > 0) {
      window.rbar = std::clamp(sum / static_cast<double>(pairs), -1.0, 1.0);
      window.eps = expressedPopulationSignal(window.series, window.rbar, window.epsUndefined);
    }
    release();
  }

 private:
  // Chunks of the pairs of groups, and the number of groups from which the
  // chunks are shared among the cores.
  static constexpr int kChunks = 256;
  static constexpr int kGroupsForThreads = 64;
  // The cost of a member's moments over shared years from its running sums,
  // in multiplications; without them, two more per shared year. And the
  // groups whose members have running sums: those of one or two series.
  static constexpr long long kMomentsCost = 24;
  static constexpr std::size_t kMembersWithRunningSums = 2;

  const double* row(const Group& g, std::size_t p) const { return block_.data() + g.valueStart + p * static_cast<std::size_t>(g.bits); }
  const double* sums(const Group& g, std::size_t p) const {
    return runningSums_.data() + g.sumStart + p * static_cast<std::size_t>(g.bits + 1);
  }
  const double* squares(const Group& g, std::size_t p) const {
    return runningSquares_.data() + g.sumStart + p * static_cast<std::size_t>(g.bits + 1);
  }

  void mark(int series) { stamp_[static_cast<std::size_t>(series)].store(windowNumber_, std::memory_order_relaxed); }

  // Marks the members of g but those at the positions in `constant` (ascending).
  void markMembers(const Group& g, const std::vector<int>& constant) {
    std::size_t c = 0;
    for (std::size_t p = 0; p < g.members.size(); ++p) {
      if (c < constant.size() && constant[c] == static_cast<int>(p)) {
        ++c;
        continue;
      }
      mark(g.members[p]);
    }
  }

  int countParticipants() const {
    int n = 0;
    for (const std::atomic<int>& stamp : stamp_) n += stamp.load(std::memory_order_relaxed) == windowNumber_;
    return n;
  }

  // Groups the series by their pattern of usable years in the window of
  // `years` years from first_.
  void groupPatterns(int years) {
    groups_.clear();
    std::unordered_map<PatternKey, std::size_t, PatternHash> groupOf;
    const std::size_t wordCount = static_cast<std::size_t>(years + 63) / 64;
    std::vector<std::uint64_t> words(wordCount);
    PatternKey key;
    const long long last = static_cast<long long>(first_) + years - 1;
    for (int i = 0; i < dataset_.seriesCount; ++i) {
      const SeriesRecord& s = dataset_.series[static_cast<std::size_t>(i)];
      const int stored = dataset_.storedLength(i);
      const long long from = std::max<long long>(first_, s.firstYear);
      const long long to = std::min<long long>(last, static_cast<long long>(s.firstYear) + stored - 1);
      if (to - from + 1 < minOverlap_) continue;
      int count = 0;
      long long lowBit = -1, highBit = -1;
      const std::size_t fromWord = static_cast<std::size_t>((from - first_) / 64);
      const std::size_t toWord = static_cast<std::size_t>((to - first_) / 64) + 1;
      std::fill(words.begin() + static_cast<std::ptrdiff_t>(fromWord), words.begin() + static_cast<std::ptrdiff_t>(toWord), 0);
      for (long long year = from; year <= to; ++year) {
        if (!values_.usable(i, static_cast<int>(year - s.firstYear + 1))) continue;
        const long long bit = year - first_;
        words[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
        if (lowBit < 0) lowBit = bit;
        highBit = bit;
        ++count;
      }
      if (count < minOverlap_) continue;
      const bool run = highBit - lowBit + 1 == count;
      if (run) {
        key = {kRunKey, static_cast<std::uint64_t>(lowBit), static_cast<std::uint64_t>(highBit)};
      } else {
        makeKey(words, fromWord, toWord, key);
      }
      auto [it, added] = groupOf.try_emplace(key, groups_.size());
      if (added) {
        Group g;
        g.key = key;
        g.firstBit = static_cast<int>(lowBit);
        g.lastBit = static_cast<int>(highBit);
        g.bits = count;
        g.run = run;
        groups_.push_back(std::move(g));
      }
      groups_[it->second].members.push_back(i);
    }
  }

  // Every member's values over its group's years, shifted by their mean,
  // with their running sums and sums of squares.
  void fillValues() {
    std::size_t values = 0, sumsSize = 0;
    for (Group& g : groups_) {
      if (!g.run) {
        for (std::size_t w = 1; w < g.key.size(); ++w) {
          for (std::uint64_t bits = g.key[w]; bits != 0; bits &= bits - 1) {
            g.bitList.push_back(static_cast<int>((g.key[0] + w - 1) * 64) + std::countr_zero(bits));
          }
        }
      }
      g.valueStart = values;
      values += g.members.size() * static_cast<std::size_t>(g.bits);
      g.runningSums = g.members.size() <= kMembersWithRunningSums;
      if (g.runningSums) {
        g.sumStart = sumsSize;
        sumsSize += g.members.size() * static_cast<std::size_t>(g.bits + 1);
      }
    }
    block_.reserve(values);
    runningSums_.reserve(sumsSize);
    runningSquares_.reserve(sumsSize);
    for (Group& g : groups_) {
      for (std::size_t p = 0; p < g.members.size(); ++p) {
        const int i = g.members[p];
        const int firstYear = dataset_.series[static_cast<std::size_t>(i)].firstYear;
        double* x = block_.data() + g.valueStart + p * static_cast<std::size_t>(g.bits);
        for (int b = 0; b < g.bits; ++b) {
          const int bit = g.run ? g.firstBit + b : g.bitList[static_cast<std::size_t>(b)];
          x[b] = values_.at(i, first_ + bit - firstYear + 1);
        }
        double mean = 0.0;
        for (int b = 0; b < g.bits; ++b) mean += x[b];
        mean /= g.bits;
        for (int b = 0; b < g.bits; ++b) x[b] -= mean;
        if (!g.runningSums) continue;
        double* sums = runningSums_.data() + g.sumStart + p * static_cast<std::size_t>(g.bits + 1);
        double* squares = runningSquares_.data() + g.sumStart + p * static_cast<std::size_t>(g.bits + 1);
        sums[0] = squares[0] = 0.0;
        for (int b = 0; b < g.bits; ++b) {
          sums[b + 1] = sums[b] + x[b];
          squares[b + 1] = squares[b] + x[b] * x[b];
        }
      }
    }
  }

  // Nothing of a window is kept for the next but the room of its blocks,
  // which the next reuses (the whole period, the largest, comes last).
  void release() { groups_.clear(); }

  // The moments of member p of g over the shared years (m of them, at
  // `columns`); `x` is set to its values there, gathered into `gathered` (room
  // for m) when they are not consecutive. False for a member constant there.
  bool moments(const Group& g, std::size_t p, const Columns& columns, int m, double* gathered, const double*& x,
               Moments& out) const {
    const double* r = row(g, p);
    if (columns.list.empty()) {
      x = r + columns.from;
      return (g.runningSums && momentsFromRunningSums(sums(g, p), squares(g, p), g.bits, columns.from, m, out)) ||
             momentsDirect(x, m, out);
    }
    for (int k = 0; k < m; ++k) gathered[k] = r[columns.list[static_cast<std::size_t>(k)]];
    x = gathered;
    return momentsDirect(x, m, out);
  }

  // A member's values over the shared years, and their moments.
  struct Prepared {
    const double* x = nullptr;
    Moments moments;
    bool usable = false;  // not constant there
  };
  void prepare(const Group& g, const Columns& columns, int m, std::vector<double>& gathered,
               std::vector<Prepared>& out) const {
    out.resize(g.members.size());
    if (!columns.list.empty()) gathered.resize(g.members.size() * static_cast<std::size_t>(m));
    for (std::size_t p = 0; p < g.members.size(); ++p) {
      double* into = columns.list.empty() ? nullptr : gathered.data() + p * static_cast<std::size_t>(m);
      out[p].usable = moments(g, p, columns, m, into, out[p].x, out[p].moments);
    }
  }

  // The sum of the z of g's members over the shared years, their count and
  // the members constant there.
  struct Scratch {
    std::vector<double> gatheredA, gatheredB;
    Columns columnsA, columnsB;
    std::vector<double> zA, zB;
    std::vector<int> constantA, constantB;
    std::vector<Prepared> preparedA, preparedB;
    std::vector<std::uint64_t> words;
  };
  int sumOver(const Group& g, const Columns& columns, int m, std::vector<double>& z, std::vector<int>& constant,
              std::vector<double>& gathered) const {
    z.assign(static_cast<std::size_t>(m), 0.0);
    constant.clear();
    int count = 0;
    if (!columns.list.empty()) gathered.resize(static_cast<std::size_t>(m));
    for (std::size_t p = 0; p < g.members.size(); ++p) {
      const double* x = nullptr;
      Moments mo;
      if (!moments(g, p, columns, m, gathered.data(), x, mo)) {
        constant.push_back(static_cast<int>(p));
        continue;
      }
      double* zk = z.data();
      for (int k = 0; k < m; ++k) zk[k] += (x[k] - mo.mean) * mo.scale;
      ++count;
    }
    return count;
  }

  void ownSum(Group& g) {
    Columns all;  // the whole row
    std::vector<double> gathered;
    g.ownCount = sumOver(g, all, g.bits, g.own, g.ownConstant, gathered);
  }

  // The years groups a and b share (a starts no later than b); false when
  // they share fewer than minOverlap_.
  bool sharedYears(const Group& a, const Group& b, Shared& shared, std::vector<std::uint64_t>& words) const {
    const int lastShared = std::min(a.lastBit, b.lastBit);
    if (lastShared - b.firstBit + 1 < minOverlap_) return false;
    if (a.run && b.run) {
      shared.run = true;
      shared.first = b.firstBit;
      shared.last = lastShared;
      shared.count = lastShared - b.firstBit + 1;
      return true;
    }
    const std::size_t from = std::max(a.firstWord(), b.firstWord());
    const std::size_t to = std::min(a.endWord(), b.endWord());
    if (words.size() < to) words.resize(to);
    for (std::size_t w = from; w < to; ++w) words[w] = a.word(w) & b.word(w);
    if (!makeKey(words, from, to, shared.key)) return false;
    shared.count = bitsOf(shared.key);
    if (shared.count < minOverlap_) return false;
    shared.first = static_cast<int>(shared.key[0] * 64) + std::countr_zero(shared.key[1]);
    shared.last = static_cast<int>((shared.key[0] + shared.key.size() - 2) * 64) + 63 - std::countl_zero(shared.key.back());
    shared.run = shared.last - shared.first + 1 == shared.count;
    return true;
  }

  // The pairs of groups whose first group is at positions from..to-1 of
  // order_, with every later group. Each later group meets the whole chunk
  // before the next is taken, so that its values are read from the memory
  // once per chunk, not once per pair.
  PartialSum betweenGroups(int from, int to) {
    PartialSum out;
    Scratch s;
    Shared shared;
    int lastOfChunk = std::numeric_limits<int>::min();
    for (int ai = from; ai < to; ++ai) {
      lastOfChunk = std::max(lastOfChunk, groups_[static_cast<std::size_t>(order_[static_cast<std::size_t>(ai)])].lastBit);
    }
    for (std::size_t bi = static_cast<std::size_t>(from) + 1; bi < order_.size(); ++bi) {
      const Group& b = groups_[static_cast<std::size_t>(order_[bi])];
      // Later groups start no earlier than b: none of them can share enough.
      if (lastOfChunk - b.firstBit + 1 < minOverlap_) break;
      const int end = std::min(to, static_cast<int>(bi));
      for (int ai = from; ai < end; ++ai) {
        const Group& a = groups_[static_cast<std::size_t>(order_[static_cast<std::size_t>(ai)])];
        if (!sharedYears(a, b, shared, s.words)) continue;
        pairOfGroups(a, b, shared, s, out);
      }
    }
    return out;
  }

  void pairOfGroups(const Group& a, const Group& b, const Shared& shared, Scratch& s, PartialSum& out) {
    const int m = shared.count;
    const long long p = static_cast<long long>(a.members.size()), q = static_cast<long long>(b.members.size());
    const bool ownA = p >= 2 && m == a.bits, ownB = q >= 2 && m == b.bits;
    const long long momentsA = kMomentsCost + (a.runningSums ? 0 : 2 * m);
    const long long momentsB = kMomentsCost + (b.runningSums ? 0 : 2 * m);
    const long long direct = p * q * (m + 8) + p * momentsA + q * momentsB;
    const long long grouped = (ownA ? 0 : p * (m + momentsA)) + (ownB ? 0 : q * (m + momentsB)) + m;
    columnsOf(a, shared, s.columnsA);
    columnsOf(b, shared, s.columnsB);
    if (p == 1 && q == 1) {  // two single series, the most frequent pair where spans differ
      if (!s.columnsA.list.empty()) s.gatheredA.resize(static_cast<std::size_t>(m));
      if (!s.columnsB.list.empty()) s.gatheredB.resize(static_cast<std::size_t>(m));
      Prepared x, y;
      if (!moments(a, 0, s.columnsA, m, s.gatheredA.data(), x.x, x.moments) ||
          !moments(b, 0, s.columnsB, m, s.gatheredB.data(), y.x, y.moments)) {
        return;
      }
      out.sum += correlation(x.x, x.moments, y.x, y.moments, m);
      ++out.pairs;
      mark(a.members[0]);
      mark(b.members[0]);
      return;
    }
    if (direct <= grouped) {
      prepare(a, s.columnsA, m, s.gatheredA, s.preparedA);
      prepare(b, s.columnsB, m, s.gatheredB, s.preparedB);
      for (std::size_t i = 0; i < s.preparedA.size(); ++i) {
        const Prepared& x = s.preparedA[i];
        if (!x.usable) continue;
        for (std::size_t j = 0; j < s.preparedB.size(); ++j) {
          const Prepared& y = s.preparedB[j];
          if (!y.usable) continue;
          out.sum += correlation(x.x, x.moments, y.x, y.moments, m);
          ++out.pairs;
          mark(a.members[i]);
          mark(b.members[j]);
        }
      }
      return;
    }
    const GroupSumView sa = ownA ? GroupSumView{&a.own, &a.ownConstant, a.ownCount}
                                 : GroupSumView{&s.zA, &s.constantA,
                                                sumOver(a, s.columnsA, m, s.zA, s.constantA, s.gatheredA)};
    const GroupSumView sb = ownB ? GroupSumView{&b.own, &b.ownConstant, b.ownCount}
                                 : GroupSumView{&s.zB, &s.constantB,
                                                sumOver(b, s.columnsB, m, s.zB, s.constantB, s.gatheredB)};
    if (sa.count == 0 || sb.count == 0) return;
    out.pairs += static_cast<long long>(sa.count) * sb.count;
    out.sum += dot(*sa.z, *sb.z);
    markMembers(a, *sa.constant);
    markMembers(b, *sb.constant);
  }

  // A group's sum over the shared years: its own, or one formed for the pair.
  struct GroupSumView {
    const std::vector<double>* z;
    const std::vector<int>* constant;
    int count;
  };

  const RingWidthDataset& dataset_;
  const RingValues& values_;
  int minOverlap_;
  int first_ = 0;
  int windowNumber_ = 0;
  std::vector<std::atomic<int>> stamp_;  // the last window each series took part in
  std::vector<Group> groups_;
  std::vector<int> order_;
  Block block_, runningSums_, runningSquares_;
};

// A value of 3 decimals in w columns, or in as many more as it needs after
// a blank; a dash where there is none.
std::string fixed3(double value, int w) {
  if (!std::isfinite(value)) return padLeft("-", static_cast<std::size_t>(w));
  const std::string wide = fmtFWidened(value, w, 3);
  return static_cast<int>(wide.size()) > w ? " " + wide : wide;
}

constexpr const char* kUndefined = " undefined";

std::string windowRow(const SignalWindow& w) {
  return fmtYear(w.firstYear, 7) + fmtYear(w.middleYear, 7) + fmtYear(w.lastYear, 7) + fmtI(w.series, 7) +
         fmtI(w.correlations, 13) + fixed3(w.rbar, 8) + (w.epsUndefined ? std::string(kUndefined) : fixed3(w.eps, 8));
}

// A value with 3 decimals and no padding (a dash where there is none).
std::string decimals3(double value) {
  const std::string text = fixed3(value, 24);
  return text.substr(text.find_first_not_of(' '));
}

std::string yearsText(int first, int last) { return std::to_string(first) + " to " + std::to_string(last); }

std::string yearsWord(int n) { return std::to_string(n) + (n == 1 ? " year" : " years"); }

}  // namespace

// ---------------------------------------------------------------------------

double Chronology::valueIn(long long year) const {
  const long long i = year - firstYear;
  return i >= 0 && i < static_cast<long long>(values.size()) ? values[static_cast<std::size_t>(i)] : kNaN;
}

int Chronology::depthIn(long long year) const {
  const long long i = year - firstYear;
  return i >= 0 && i < static_cast<long long>(depth.size()) ? depth[static_cast<std::size_t>(i)] : 0;
}

double biweightMean(std::span<const double> x, double c) {
  BiweightScratch scratch;
  return biweightMean(x, c, scratch);
}

Chronology buildChronology(const RingWidthDataset& dataset, ChronologyMean mean, std::span<const double> unrounded) {
  const RingValues values(dataset, unrounded);
  Chronology chron;
  chron.mean = mean;
  const long long years = spanYears(dataset);
  if (years == 0) return chron;
  chron.firstYear = dataset.minYear;
  const std::size_t n = static_cast<std::size_t>(years);
  chron.values.assign(n, kNaN);
  chron.depth.assign(n, 0);

  // The places of each series' stored values in the chronology: from `first`
  // on, `stored` of them.
  struct Span {
    long long first;
    int stored;
  };
  std::vector<Span> spans(static_cast<std::size_t>(std::max(dataset.seriesCount, 0)));
  for (int i = 0; i < dataset.seriesCount; ++i) {
    const long long first = static_cast<long long>(dataset.series[static_cast<std::size_t>(i)].firstYear) - chron.firstYear;
    const int stored = dataset.storedLength(i);
    assert(stored == 0 || (first >= 0 && first + stored <= years));
    spans[static_cast<std::size_t>(i)] = {first, stored};
  }

  if (mean == ChronologyMean::Arithmetic) {
    std::vector<double> sum(n, 0.0);
    for (int i = 0; i < dataset.seriesCount; ++i) {
      const Span span = spans[static_cast<std::size_t>(i)];
      if (span.stored == 0) continue;
      double* sumAt = sum.data() + span.first;
      int* depthAt = chron.depth.data() + span.first;
      values.forEachMeasured(i, 0, span.stored, [&](int j, double value) {
        sumAt[j] += value;
        ++depthAt[j];
      });
    }
    for (std::size_t t = 0; t < n; ++t) {
      if (chron.depth[t] > 0) chron.values[t] = sum[t] / chron.depth[t];
    }
    return chron;
  }

  // The biweight of each year, over its rings in the order of the series.
  // The rings are gathered year by year from series stored one after the
  // other, in blocks of consecutive years small enough to stay in the cache
  // (one year at least), rather than all at once: a block is written and
  // then read three times (the two selections and the weighted sums) while
  // it is there. A year's row has room for every series whose values span
  // it; missing rings leave some unused.
  constexpr std::size_t kBlockRings = std::size_t{1} << 18;
  std::vector<std::size_t> room(n + 1, 0);  // by differences, then the series spanning each year
  for (const Span& span : spans) {
    if (span.stored == 0) continue;
    ++room[static_cast<std::size_t>(span.first)];
    --room[static_cast<std::size_t>(span.first + span.stored)];
  }
  for (std::size_t t = 1; t < n; ++t) room[t] += room[t - 1];
  std::vector<std::size_t> blockStart{0};  // block b: years blockStart[b] .. blockStart[b + 1] - 1
  for (std::size_t t = 0, total = 0; t < n; ++t) {
    if (t > blockStart.back() && total + room[t] > kBlockRings) {
      blockStart.push_back(t);
      total = 0;
    }
    total += room[t];
  }
  blockStart.push_back(n);
  BiweightScratch scratch;
  std::vector<double> rings;
  std::vector<double*> next;  // where each year of the block takes its next ring
  for (std::size_t b = 0; b + 1 < blockStart.size(); ++b) {
    const std::size_t t0 = blockStart[b], t1 = blockStart[b + 1];
    std::size_t total = 0;
    for (std::size_t t = t0; t < t1; ++t) total += room[t];
    rings.resize(total);
    next.clear();
    for (std::size_t t = t0, row = 0; t < t1; row += room[t++]) next.push_back(rings.data() + row);
    for (int i = 0; i < dataset.seriesCount; ++i) {
      const Span span = spans[static_cast<std::size_t>(i)];
      const long long from = std::max(span.first, static_cast<long long>(t0));
      const long long to = std::min(span.first + span.stored, static_cast<long long>(t1));
      if (from >= to) continue;
      double** into = next.data() + (from - static_cast<long long>(t0));
      values.forEachMeasured(i, static_cast<int>(from - span.first), static_cast<int>(to - from),
                             [into](int j, double value) { *into[j]++ = value; });
    }
    for (std::size_t t = t0, row = 0; t < t1; row += room[t++]) {
      const std::span<const double> year(rings.data() + row, static_cast<std::size_t>(next[t - t0] - (rings.data() + row)));
      chron.depth[t] = static_cast<int>(year.size());
      if (!year.empty()) chron.values[t] = biweightMean(year, 9.0, scratch);
    }
  }
  return chron;
}

WindowMargins runningWindowMargins(int minYear, int maxYear, int windowLength, int windowOverlap) {
  assert(windowLength >= 1 && windowOverlap >= 0 && windowOverlap < windowLength);
  const long long span = static_cast<long long>(maxYear) - minYear + 1;
  if (span < windowLength) return {};
  const long long advance = windowLength - windowOverlap;
  const long long left = (span - windowLength) % advance;
  return {static_cast<int>(left / 2), static_cast<int>(left - left / 2)};
}

std::vector<SignalWindow> runningWindows(int minYear, int maxYear, int windowLength, int windowOverlap) {
  assert(windowLength >= 1 && windowOverlap >= 0 && windowOverlap < windowLength);
  std::vector<SignalWindow> windows;
  const long long span = static_cast<long long>(maxYear) - minYear + 1;
  if (span <= 0) return windows;
  auto window = [](long long first, long long length) {
    SignalWindow w;
    w.firstYear = static_cast<int>(first);
    w.middleYear = static_cast<int>(first + (length - 1) / 2);  // length >= 1: no negative division
    w.lastYear = static_cast<int>(first + length - 1);
    return w;
  };
  if (span < windowLength) {
    windows.push_back(window(minYear, span));
    return windows;
  }
  const long long advance = windowLength - windowOverlap;
  const long long count = (span - windowLength) / advance + 1;
  const long long first = static_cast<long long>(minYear) + runningWindowMargins(minYear, maxYear, windowLength, windowOverlap).before;
  for (long long k = 0; k < count; ++k) windows.push_back(window(first + k * advance, windowLength));
  return windows;
}

double expressedPopulationSignal(int n, double rbar, bool& undefined) {
  undefined = false;
  if (std::isnan(rbar) || n < 1) return kNaN;
  const double spread = (n - 1.0) * rbar;
  const double denominator = 1.0 + spread;
  // rbar carries the rounding of a sum of many correlations: a denominator
  // that is zero within it is zero.
  if (denominator <= 1e-9 * std::max(1.0, std::fabs(spread))) {
    undefined = true;
    return kNaN;
  }
  return n * rbar / denominator;
}

SignalStrength signalStrength(const RingWidthDataset& dataset, const SignalOptions& options) {
  SignalStrength result;
  result.windowLength = options.windowLength;
  result.windowOverlap = options.windowOverlap;
  result.minOverlap = options.minOverlap;
  const long long span = spanYears(dataset);
  if (span == 0) return result;
  result.minYear = dataset.minYear;
  result.maxYear = dataset.maxYear;
  const RingValues values(dataset, options.unrounded);

  // The running windows are centred in the years that have two series or
  // more: years at either end held by one series alone cannot correlate,
  // and would push the windows away from the years that can.
  std::vector<int> series(static_cast<std::size_t>(span), 0);
  for (int i = 0; i < dataset.seriesCount; ++i) {
    const SeriesRecord& s = dataset.series[static_cast<std::size_t>(i)];
    const int stored = dataset.storedLength(i);
    for (int k = 1; k <= stored; ++k) {
      if (values.usable(i, k)) ++series[static_cast<std::size_t>(static_cast<long long>(s.firstYear) + k - 1 - dataset.minYear)];
    }
  }
  const auto twoOrMore = [](int count) { return count >= 2; };
  const auto firstTwo = std::find_if(series.begin(), series.end(), twoOrMore);
  result.placedFirst = dataset.minYear;
  result.placedLast = dataset.maxYear;
  if (firstTwo != series.end()) {
    const auto lastTwo = std::find_if(series.rbegin(), series.rend(), twoOrMore);
    result.placedFirst = dataset.minYear + static_cast<int>(firstTwo - series.begin());
    result.placedLast = dataset.maxYear - static_cast<int>(lastTwo - series.rbegin());
    result.placedOnReplicatedYears = true;
  }
  series = {};
  result.windows = runningWindows(result.placedFirst, result.placedLast, options.windowLength, options.windowOverlap);
  result.whole = runningWindows(dataset.minYear, dataset.maxYear, static_cast<int>(span), 0).front();

  // The whole period weighs as much as the running windows together: it
  // holds every pair of series.
  const double steps = static_cast<double>(result.windows.size()) + std::max<double>(1.0, result.windows.size());
  double done = 0.0;
  auto progressIn = [&](double weight) {
    return [&options, &done, steps, weight](double share) {
      if (options.progress) options.progress(std::min(1.0, (done + share * weight) / steps));
    };
  };
  WindowCorrelator correlator(dataset, values, options.minOverlap);
  // Room for the largest window, the whole period, taken once for all.
  correlator.reserve(static_cast<std::size_t>(std::max(dataset.measurementCount, 0)));
  for (SignalWindow& w : result.windows) {
    correlator.correlate(w, progressIn(1.0));
    done += 1.0;
    if (!result.epsReachedYear && w.eps >= kEpsThreshold) result.epsReachedYear = w.firstYear;
  }
  correlator.correlate(result.whole, progressIn(steps - done));
  return result;
}

SignalStrength signalStrength(const RingWidthDataset& dataset, int windowLength, int windowOverlap, int minOverlap) {
  SignalOptions options;
  options.windowLength = windowLength;
  options.windowOverlap = windowOverlap;
  options.minOverlap = minOverlap;
  return signalStrength(dataset, options);
}

std::vector<std::string> signalStrengthReportLines(const SignalStrength& s) {
  std::vector<std::string> lines;
  const std::string pairs = "Pearson correlations of the series pairs sharing " + yearsWord(s.minOverlap) + " or more";
  if (s.maxYear < s.minYear) {
    lines.push_back("rbar and EPS: no series, no correlations.");
    return lines;
  }
  const long long span = static_cast<long long>(s.placedLast) - s.placedFirst + 1;
  const std::string placed =
      yearsText(s.placedFirst, s.placedLast) + (s.placedOnReplicatedYears ? ", the years with two series or more" : "");
  std::string heading = "rbar and EPS, " + pairs + ", ";
  if (span < s.windowLength) {
    heading += "in one window over " + placed + " (shorter than " + yearsWord(s.windowLength) + "):";
  } else {
    const WindowMargins m = runningWindowMargins(s.placedFirst, s.placedLast, s.windowLength, s.windowOverlap);
    heading += "in windows of " + yearsWord(s.windowLength) + " lagged " + std::to_string(s.windowLength - s.windowOverlap) +
               ", centred in " + placed + " (" + yearsWord(m.before) + " before the first window, " +
               std::to_string(m.after) + " after the last):";
  }
  lines.push_back(heading);
  lines.push_back("  Start Middle    End      n Correlations    rbar     EPS");
  bool undefined = s.whole.epsUndefined;
  for (const SignalWindow& w : s.windows) {
    lines.push_back(windowRow(w));
    undefined = undefined || w.epsUndefined;
  }
  lines.push_back(windowRow(s.whole) + "  whole period");
  if (undefined) {
    lines.push_back("EPS is undefined where 1 + (n - 1) * rbar is 0 or below (rbar at or below -1/(n - 1)): the");
    lines.push_back("series correlate too negatively for n*rbar / (1 + (n - 1)*rbar) to mean anything.");
  }
  return lines;
}

std::string epsConsoleLine(const SignalStrength& s) {
  const std::string threshold = fmtF(kEpsThreshold, 5, 2);
  const SignalWindow* best = nullptr;
  for (const SignalWindow& w : s.windows) {
    if (s.epsReachedYear && w.firstYear == *s.epsReachedYear) {
      return "EPS first reaches" + threshold + " in " + std::to_string(w.firstYear) + " (the window " +
             yearsText(w.firstYear, w.lastYear) + ", EPS " + decimals3(w.eps) + ").";
    }
    if (std::isfinite(w.eps) && (!best || w.eps > best->eps)) best = &w;
  }
  if (!best) {
    const bool undefined = std::any_of(s.windows.begin(), s.windows.end(), [](const SignalWindow& w) { return w.epsUndefined; });
    if (undefined) {
      return "EPS never reaches" + threshold + ": it is undefined in every window with correlations (rbar at or below "
             "-1/(n - 1)).";
    }
    return "EPS never reaches" + threshold + ": no window has two series sharing " + yearsWord(s.minOverlap) +
           " or more.";
  }
  return "EPS never reaches" + threshold + " (the highest is " + decimals3(best->eps) + ", in the window " +
         yearsText(best->firstYear, best->lastYear) + ").";
}

}  // namespace tamber
