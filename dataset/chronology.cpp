#include "dataset/chronology.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "ground/fortran_format.h"

namespace tamber {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The years minYear..maxYear of the dataset, as a count; 0 when it has no
// series (or only empty ones).
long long spanYears(const RingWidthDataset& dataset) {
  if (dataset.seriesCount <= 0 || dataset.maxYear < dataset.minYear) return 0;
  return static_cast<long long>(dataset.maxYear) - dataset.minYear + 1;
}

// The value of a stored integer of series i, as millimetresInYear gives it,
// widened to double.
double widened(const RingWidthDataset& dataset, int i, int year) {
  return static_cast<double>(dataset.millimetresInYear(i, year));
}

// The median of x, reordering x: the middle value, or the mean of the two
// middle values for an even count. x is not empty.
double medianOf(std::span<double> x) {
  const std::size_t half = x.size() / 2;
  std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(half), x.end());
  const double upper = x[half];
  if (x.size() % 2 == 1) return upper;
  // After nth_element every value before `half` is <= x[half]: the lower
  // middle value is the largest of them.
  const double lower = *std::max_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2.0;
}

// biweightMean with the absolute deviations in `deviation`, reused from year
// to year.
double biweightMean(std::span<double> x, double c, std::vector<double>& deviation) {
  if (x.empty()) return kNaN;
  const double m = medianOf(x);
  deviation.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) deviation[i] = std::abs(x[i] - m);
  const double s = medianOf(deviation);
  const double d = c * s + 1e-6;
  // At least half of the values lie within s of the median, where |u| < 1:
  // the weights never all vanish.
  double weightSum = 0.0, weightedSum = 0.0;
  for (double value : x) {
    const double u = (value - m) / d;
    if (u >= -1.0 && u <= 1.0) {
      const double w = (1.0 - u * u) * (1.0 - u * u);
      weightSum += w;
      weightedSum += w * value;
    }
  }
  return weightedSum / weightSum;
}

// ---------------------------------------------------------------------------
// The correlations of one window.
//
// Each series with at least minOverlap usable years in the window (measured,
// not 0) gets its presence pattern: one bit per year of the window, stored as
// 64-bit words from its first non-zero word to its last (the key starts with
// the index of that first word). Series with the same pattern form a group.
//
// For a pair of groups sharing the years I (|I| >= minOverlap), each series
// i becomes z_i = (x_i - mean_I x_i) / |x_i - mean_I x_i| over I, so that
// r_ij = z_i . z_j, and
//   sum over i in G1, j in G2 of r_ij = (sum_i z_i) . (sum_j z_j);
// within one group (I its own pattern)
//   sum over i < j of r_ij = (|sum_i z_i|^2 - sum_i |z_i|^2) / 2.
// Each group keeps its summed vector per distinct I. A series constant over
// I has no z_i and stays out of the sums and counts for that I.

using PatternKey = std::vector<std::uint64_t>;  // [first word, words...]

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

// The summed unit vectors of a group's series over one set of years I.
struct GroupSum {
  std::vector<double> z;           // sum of z_i, one entry per year of I in year order
  int count = 0;                   // series not constant over I
  std::vector<int> constant;       // members (positions in the group) constant over I
  bool used = false;               // took part in a correlation
};

struct Group {
  PatternKey key;
  std::vector<int> members;  // series numbers
  int firstBit = 0, lastBit = 0, bits = 0;
  std::vector<int> bitList;    // the bits of the pattern (years from the window's first)
  std::vector<double> values;  // member by member, their values in those years
  std::optional<GroupSum> own;  // over the group's own pattern
  std::unordered_map<PatternKey, GroupSum, PatternHash> shared;
};

int firstBitOf(const PatternKey& key) {
  return static_cast<int>(key[0]) * 64 + std::countr_zero(key[1]);
}
int lastBitOf(const PatternKey& key) {
  const std::size_t words = key.size() - 1;
  return static_cast<int>(key[0] + words - 1) * 64 + 63 - std::countl_zero(key.back());
}
int bitsOf(const PatternKey& key) {
  int n = 0;
  for (std::size_t w = 1; w < key.size(); ++w) n += std::popcount(key[w]);
  return n;
}

// Trims the words to the key form (first non-zero word to last); false when
// all are zero.
bool makeKey(const std::vector<std::uint64_t>& words, std::size_t from, std::size_t to, PatternKey& key) {
  if (from >= to) return false;
  while (from < to && words[from] == 0) ++from;
  while (to > from && words[to - 1] == 0) --to;
  if (from == to) return false;
  key.assign(1, static_cast<std::uint64_t>(from));
  key.insert(key.end(), words.begin() + static_cast<std::ptrdiff_t>(from), words.begin() + static_cast<std::ptrdiff_t>(to));
  return true;
}

class WindowCorrelator {
 public:
  WindowCorrelator(const RingWidthDataset& dataset, int minOverlap)
      : dataset_(dataset), minOverlap_(std::max(minOverlap, 2)), stamp_(static_cast<std::size_t>(dataset.seriesCount), 0) {}

  void correlate(SignalWindow& window) {
    first_ = window.firstYear;
    const int years = window.lastYear - window.firstYear + 1;
    const std::size_t wordCount = static_cast<std::size_t>(years + 63) / 64;
    ++windowNumber_;
    groupPatterns(years, wordCount);

    std::vector<int> order(groups_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return groups_[a].firstBit < groups_[b].firstBit; });

    double sum = 0.0;
    long long pairs = 0;
    for (Group& g : groups_) {
      GroupSum& s = sumOver(g, g.key);
      if (s.count >= 2) {
        pairs += static_cast<long long>(s.count) * (s.count - 1) / 2;
        sum += (dot(s.z, s.z) - s.count) / 2.0;  // |z_i|^2 = 1
        s.used = true;
      }
    }
    PatternKey shared;
    std::vector<std::uint64_t> both(wordCount);
    for (std::size_t a = 0; a < order.size(); ++a) {
      Group& ga = groups_[static_cast<std::size_t>(order[a])];
      for (std::size_t b = a + 1; b < order.size(); ++b) {
        Group& gb = groups_[static_cast<std::size_t>(order[b])];
        // Later groups start no earlier than gb: none of them can share enough.
        if (ga.lastBit - gb.firstBit + 1 < minOverlap_) break;
        if (std::min(ga.lastBit, gb.lastBit) - gb.firstBit + 1 < minOverlap_) continue;
        const std::size_t from = std::max(ga.key[0], gb.key[0]);
        const std::size_t to = std::min(ga.key[0] + ga.key.size() - 1, gb.key[0] + gb.key.size() - 1);
        for (std::size_t w = from; w < to; ++w) both[w] = ga.key[1 + w - ga.key[0]] & gb.key[1 + w - gb.key[0]];
        if (!makeKey(both, from, to, shared) || bitsOf(shared) < minOverlap_) continue;
        GroupSum& sa = sumOver(ga, shared);
        GroupSum& sb = sumOver(gb, shared);
        if (sa.count == 0 || sb.count == 0) continue;
        pairs += static_cast<long long>(sa.count) * sb.count;
        sum += dot(sa.z, sb.z);
        sa.used = sb.used = true;
      }
    }

    window.correlations = pairs;
    window.series = countParticipants();
    if (pairs > 0) {
      window.rbar = sum / static_cast<double>(pairs);
      const double n = window.series;
      window.eps = n * window.rbar / (1.0 + (n - 1.0) * window.rbar);
    }
  }

 private:
  static double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
    return s;
  }

  // Groups the series by their pattern of usable years in the window of
  // `years` years from first_.
  void groupPatterns(int years, std::size_t wordCount) {
    groups_.clear();
    std::unordered_map<PatternKey, std::size_t, PatternHash> groupOf;
    std::vector<std::uint64_t> words(wordCount);
    PatternKey key;
    const long long last = static_cast<long long>(first_) + years - 1;
    for (int i = 0; i < dataset_.seriesCount; ++i) {
      const SeriesRecord& s = dataset_.series[static_cast<std::size_t>(i)];
      const int stored = dataset_.storedLength(i);
      const long long from = std::max<long long>(first_, s.firstYear);
      const long long to = std::min<long long>(last, static_cast<long long>(s.firstYear) + stored - 1);
      if (to - from + 1 < minOverlap_) continue;
      std::fill(words.begin(), words.end(), 0);
      int count = 0;
      for (long long year = from; year <= to; ++year) {
        const std::int32_t v = dataset_.value(i, static_cast<int>(year - s.firstYear + 1));
        if (isMissingRing(v) || v == 0) continue;
        const long long bit = year - first_;
        words[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
        ++count;
      }
      if (count < minOverlap_) continue;
      makeKey(words, 0, wordCount, key);
      auto [it, added] = groupOf.try_emplace(key, groups_.size());
      if (added) {
        Group g;
        g.key = key;
        g.firstBit = firstBitOf(key);
        g.lastBit = lastBitOf(key);
        g.bits = count;
        groups_.push_back(std::move(g));
      }
      groups_[it->second].members.push_back(i);
    }
    for (Group& g : groups_) {
      for (std::size_t w = 1; w < g.key.size(); ++w) {
        for (std::uint64_t bits = g.key[w]; bits != 0; bits &= bits - 1) {
          g.bitList.push_back(static_cast<int>((g.key[0] + w - 1) * 64) + std::countr_zero(bits));
        }
      }
      g.values.reserve(g.members.size() * g.bitList.size());
      for (int i : g.members) {
        for (int bit : g.bitList) g.values.push_back(widened(dataset_, i, first_ + bit));
      }
    }
  }

  // The group's summed unit vectors over the years of `key` (a subset of
  // the group's own years), computed once. Each member's mean and sum of
  // squared deviations over those years come from one pass over its values,
  // shifted by its first value there (Chan, Golub & LeVeque 1983), so that
  // nothing of size mean^2 cancels; its z is then added in a second pass.
  GroupSum& sumOver(Group& g, const PatternKey& key) {
    GroupSum* found = nullptr;
    if (key == g.key) {
      if (g.own) return *g.own;
      found = &g.own.emplace();
    } else {
      auto it = g.shared.find(key);
      if (it != g.shared.end()) return it->second;
      found = &g.shared.emplace(key, GroupSum{}).first->second;
    }
    GroupSum& s = *found;
    // The columns of the group's value rows that hold the years of `key`.
    columns_.clear();
    std::size_t column = 0;
    for (std::size_t w = 1; w < key.size(); ++w) {
      for (std::uint64_t bits = key[w]; bits != 0; bits &= bits - 1) {
        const int bit = static_cast<int>((key[0] + w - 1) * 64) + std::countr_zero(bits);
        while (g.bitList[column] != bit) ++column;
        columns_.push_back(column);
      }
    }
    const std::size_t m = columns_.size();
    const bool contiguous = columns_.back() - columns_.front() + 1 == m;
    const std::size_t rowLength = g.bitList.size();
    s.z.assign(m, 0.0);
    x_.resize(m);
    for (std::size_t p = 0; p < g.members.size(); ++p) {
      const double* row = g.values.data() + p * rowLength;
      const double* x = row + columns_.front();
      if (!contiguous) {
        for (std::size_t k = 0; k < m; ++k) x_[k] = row[columns_[k]];
        x = x_.data();
      }
      const double shift = x[0];
      double sum = 0.0, squares = 0.0, low = x[0], high = x[0];
      for (std::size_t k = 0; k < m; ++k) {
        const double d = x[k] - shift;
        sum += d;
        squares += d * d;
        low = std::min(low, x[k]);
        high = std::max(high, x[k]);
      }
      if (low == high) {
        s.constant.push_back(static_cast<int>(p));
        continue;
      }
      const double meanShifted = sum / static_cast<double>(m);
      const double deviations = squares - sum * meanShifted;
      const double mean = shift + meanShifted;
      double scale = 0.0;
      if (deviations > 0.0) {
        scale = 1.0 / std::sqrt(deviations);
      } else {  // cancelled to nothing: the two-pass sum
        double exact = 0.0;
        for (std::size_t k = 0; k < m; ++k) exact += (x[k] - mean) * (x[k] - mean);
        scale = 1.0 / std::sqrt(exact);
      }
      double* z = s.z.data();
      for (std::size_t k = 0; k < m; ++k) z[k] += (x[k] - mean) * scale;
      ++s.count;
    }
    return s;
  }

  // The series that took part in a correlation: in a group sum that was
  // used, and not constant there.
  int countParticipants() {
    int n = 0;
    auto mark = [&](const Group& g, const GroupSum& s) {
      if (!s.used) return;
      std::size_t c = 0;
      for (std::size_t p = 0; p < g.members.size(); ++p) {
        if (c < s.constant.size() && s.constant[c] == static_cast<int>(p)) {
          ++c;
          continue;
        }
        int& stamp = stamp_[static_cast<std::size_t>(g.members[p])];
        if (stamp != windowNumber_) {
          stamp = windowNumber_;
          ++n;
        }
      }
    };
    for (const Group& g : groups_) {
      if (g.own) mark(g, *g.own);
      for (const auto& [key, s] : g.shared) mark(g, s);
    }
    return n;
  }

  const RingWidthDataset& dataset_;
  int minOverlap_;
  int first_ = 0;
  int windowNumber_ = 0;
  std::vector<int> stamp_;  // the last window each series took part in
  std::vector<Group> groups_;
  std::vector<std::size_t> columns_;
  std::vector<double> x_;
};

// A value of 3 decimals in w columns, or a dash where there is none.
std::string fixed3(double value, int w) {
  return std::isfinite(value) ? fmtF(value, w, 3) : padLeft("-", static_cast<std::size_t>(w));
}

std::string windowRow(const SignalWindow& w) {
  return fmtYear(w.firstYear, 7) + fmtYear(w.middleYear, 7) + fmtYear(w.lastYear, 7) + fmtI(w.series, 7) +
         fmtI(w.correlations, 13) + fixed3(w.rbar, 8) + fixed3(w.eps, 8);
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

double biweightMean(std::span<double> x, double c) {
  std::vector<double> deviation;
  return biweightMean(x, c, deviation);
}

Chronology buildChronology(const RingWidthDataset& dataset, ChronologyMean mean) {
  Chronology chron;
  chron.mean = mean;
  const long long years = spanYears(dataset);
  if (years == 0) return chron;
  chron.firstYear = dataset.minYear;
  const std::size_t n = static_cast<std::size_t>(years);
  chron.values.assign(n, kNaN);
  chron.depth.assign(n, 0);

  // Calls f(place of the year, value) for every measured ring.
  auto forEachRing = [&](auto&& f) {
    for (int i = 0; i < dataset.seriesCount; ++i) {
      const SeriesRecord& s = dataset.series[static_cast<std::size_t>(i)];
      const int stored = dataset.storedLength(i);
      for (int k = 1; k <= stored; ++k) {
        if (!dataset.measured(i, k)) continue;
        const long long place = static_cast<long long>(s.firstYear) + k - 1 - chron.firstYear;
        assert(place >= 0 && place < years);
        f(static_cast<std::size_t>(place), static_cast<double>(dataset.millimetres(i, k)));
      }
    }
  };

  forEachRing([&](std::size_t place, double) { ++chron.depth[place]; });
  if (mean == ChronologyMean::Arithmetic) {
    std::vector<double> sum(n, 0.0);
    forEachRing([&](std::size_t place, double value) { sum[place] += value; });
    for (std::size_t t = 0; t < n; ++t) {
      if (chron.depth[t] > 0) chron.values[t] = sum[t] / chron.depth[t];
    }
    return chron;
  }
  // The rings of each year side by side (a counting sort by year), then the
  // biweight of each year.
  std::vector<std::size_t> start(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) start[t + 1] = start[t] + static_cast<std::size_t>(chron.depth[t]);
  std::vector<double> rings(start[n]);
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  forEachRing([&](std::size_t place, double value) { rings[next[place]++] = value; });
  std::vector<double> deviation;
  for (std::size_t t = 0; t < n; ++t) {
    if (chron.depth[t] == 0) continue;
    chron.values[t] = biweightMean(std::span<double>(rings.data() + start[t], start[t + 1] - start[t]), 9.0, deviation);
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

SignalStrength signalStrength(const RingWidthDataset& dataset, int windowLength, int windowOverlap, int minOverlap) {
  SignalStrength result;
  result.windowLength = windowLength;
  result.windowOverlap = windowOverlap;
  result.minOverlap = minOverlap;
  if (spanYears(dataset) == 0) return result;
  result.minYear = dataset.minYear;
  result.maxYear = dataset.maxYear;
  result.windows = runningWindows(dataset.minYear, dataset.maxYear, windowLength, windowOverlap);
  result.whole = runningWindows(dataset.minYear, dataset.maxYear, static_cast<int>(spanYears(dataset)), 0).front();

  WindowCorrelator correlator(dataset, minOverlap);
  for (SignalWindow& w : result.windows) {
    correlator.correlate(w);
    if (!result.epsReachedYear && w.eps >= kEpsThreshold) result.epsReachedYear = w.firstYear;
  }
  correlator.correlate(result.whole);
  return result;
}

std::vector<std::string> signalStrengthReportLines(const SignalStrength& s) {
  std::vector<std::string> lines;
  const std::string pairs = "Pearson correlations of the series pairs sharing " + yearsWord(s.minOverlap) + " or more";
  if (s.maxYear < s.minYear) {
    lines.push_back("rbar and EPS: no series, no correlations.");
    return lines;
  }
  const long long span = static_cast<long long>(s.maxYear) - s.minYear + 1;
  std::string heading = "rbar and EPS, " + pairs + ", ";
  if (span < s.windowLength) {
    heading += "in one window over " + yearsText(s.minYear, s.maxYear) + " (shorter than " + yearsWord(s.windowLength) +
               "):";
  } else {
    const WindowMargins m = runningWindowMargins(s.minYear, s.maxYear, s.windowLength, s.windowOverlap);
    heading += "in windows of " + yearsWord(s.windowLength) + " lagged " + std::to_string(s.windowLength - s.windowOverlap) +
               ", centred in " + yearsText(s.minYear, s.maxYear) + " (" + yearsWord(m.before) +
               " before the first window, " + std::to_string(m.after) + " after the last):";
  }
  lines.push_back(heading);
  lines.push_back("  Start Middle    End      n Correlations    rbar     EPS");
  for (const SignalWindow& w : s.windows) lines.push_back(windowRow(w));
  lines.push_back(windowRow(s.whole) + "  whole period");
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
    return "EPS never reaches" + threshold + ": no window has two series sharing " + yearsWord(s.minOverlap) +
           " or more.";
  }
  return "EPS never reaches" + threshold + " (the highest is " + decimals3(best->eps) + ", in the window " +
         yearsText(best->firstYear, best->lastYear) + ").";
}

}  // namespace tamber
