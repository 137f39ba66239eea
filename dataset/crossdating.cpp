#include "dataset/crossdating.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "dataset/chronology.h"
#include "dataset/prewhiten.h"
#include "dataset/rank_correlation.h"
#include "ground/fortran_format.h"
#include "ground/parallel_for.h"

namespace tamber {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// floor(a / b) for b > 0, for negative years too.
long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The median of the m - 1 values left when the one at sorted place
// `removed` is taken out of sorted[0..m-1] (m >= 2), and which of at most
// three cases gave it: the same case always gives the same value, as the
// mean of the two middle values for an even count, (lower + upper)/2.
struct MedianCase {
  double value;
  int which;
};
MedianCase medianWithout(const std::vector<double>& sorted, std::size_t m, std::size_t removed) {
  const std::size_t n = m - 1;  // values left
  // Place p among those left is sorted place p below `removed`, p + 1 from it on.
  if (n % 2 == 1) {
    const std::size_t mid = n / 2;
    return removed > mid ? MedianCase{sorted[mid], 0} : MedianCase{sorted[mid + 1], 1};
  }
  const std::size_t a = n / 2 - 1, b = n / 2;
  if (removed > b) return {(sorted[a] + sorted[b]) / 2.0, 0};
  if (removed == b) return {(sorted[a] + sorted[b + 1]) / 2.0, 1};
  return {(sorted[a + 1] + sorted[b + 1]) / 2.0, 2};
}

// The biweight weight of `value` about `median` with the scale d = c * MAD +
// 1e-6, as biweightMean weighs it: (1 - u^2)^2 for u = (value - median)/d
// in [-1, 1], else 0.
inline double biweightWeight(double value, double median, double d) {
  const double u = (value - median) / d;
  if (!(u >= -1.0 && u <= 1.0)) return 0.0;
  return (1.0 - u * u) * (1.0 - u * u);
}

}  // namespace

std::vector<int> segmentStarts(int minYear, int maxYear, int length) {
  std::vector<int> starts;
  if (length <= 0 || maxYear < minYear) return starts;
  const long long first = -floorDiv(-static_cast<long long>(minYear), 100) * 100;  // ceil to a multiple of 100
  const long long last = static_cast<long long>(maxYear) - length + 1;
  const int lag = std::max(1, length / 2);
  for (long long s = first; s <= last; s += lag) starts.push_back(static_cast<int>(s));
  return starts;
}

void leaveOneOutBiweights(std::span<const double> values, std::span<double> out, double c,
                          LeaveOneOutScratch& scratch) {
  const std::size_t m = values.size();
  if (m == 0) return;
  if (m == 1) {
    out[0] = kNaN;
    return;
  }
  // The values in order, each with its place.
  std::vector<std::pair<double, int>>& byValue = scratch.byValue;
  byValue.resize(m);
  for (std::size_t k = 0; k < m; ++k) byValue[k] = {values[k], static_cast<int>(k)};
  std::sort(byValue.begin(), byValue.end());
  std::vector<double>& v = scratch.sorted;
  v.resize(m);
  for (std::size_t r = 0; r < m; ++r) v[r] = byValue[r].first;

  std::vector<double>& dev = scratch.deviation;
  std::vector<int>& devRank = scratch.deviationRank;
  dev.resize(m);
  devRank.resize(m);

  // The sorted places j of the values left out fall into at most three runs
  // by the case of their median; each run is worked through in turn.
  std::size_t j = 0;
  while (j < m) {
    const MedianCase med = medianWithout(v, m, j);
    std::size_t runEnd = j + 1;
    while (runEnd < m && medianWithout(v, m, runEnd).which == med.which) ++runEnd;
    const double M = med.value;

    // The absolute deviations about M of all m values, in order: the values
    // below M give them in descending place order, the others in ascending.
    // devRank[k] is the place of value k's deviation.
    std::size_t right = static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), M) - v.begin());
    std::ptrdiff_t left = static_cast<std::ptrdiff_t>(right) - 1;
    for (std::size_t t = 0; t < m; ++t) {
      const bool takeLeft =
          left >= 0 && (right >= m || std::abs(v[static_cast<std::size_t>(left)] - M) <= std::abs(v[right] - M));
      const std::size_t k = takeLeft ? static_cast<std::size_t>(left--) : right++;
      dev[t] = std::abs(v[k] - M);
      devRank[k] = static_cast<int>(t);
    }

    // The weight sums of each deviation case, made when first needed.
    double weightSum[3] = {0.0, 0.0, 0.0}, weightedSum[3] = {0.0, 0.0, 0.0}, scale[3] = {0.0, 0.0, 0.0};
    bool summed[3] = {false, false, false};
    for (std::size_t k = j; k < runEnd; ++k) {
      const MedianCase mad = medianWithout(dev, m, static_cast<std::size_t>(devRank[k]));
      const int h = mad.which;
      if (!summed[h]) {
        const double d = c * mad.value + 1e-6;
        // The values with weight lie in one run of sorted places.
        const auto lowest = std::partition_point(v.begin(), v.end(), [&](double x) { return !((x - M) / d >= -1.0); });
        const auto highest = std::partition_point(lowest, v.end(), [&](double x) { return (x - M) / d <= 1.0; });
        double w = 0.0, wv = 0.0;
        for (auto it = lowest; it != highest; ++it) {
          const double weight = biweightWeight(*it, M, d);
          w += weight;
          wv += weight * *it;
        }
        weightSum[h] = w;
        weightedSum[h] = wv;
        scale[h] = d;
        summed[h] = true;
      }
      const double own = biweightWeight(v[k], M, scale[h]);
      out[static_cast<std::size_t>(byValue[k].second)] = (weightedSum[h] - own * v[k]) / (weightSum[h] - own);
    }
    j = runEnd;
  }
}

namespace {

// The prewhitened values of every series, where its rings are in the store
// (NaN where it has none), and its place in the masters.
struct Prewhitened {
  std::vector<double> value;  // by store position, as dataset.values
  std::vector<CrossdatingSeries> series;
};

Prewhitened prewhitenAll(const RingWidthDataset& d, int seriesCount) {
  Prewhitened w;
  w.value.assign(d.values.size(), kNaN);
  w.series.resize(static_cast<std::size_t>(seriesCount));
  parallelFor(seriesCount, [&](int i) {
    CrossdatingSeries& out = w.series[static_cast<std::size_t>(i)];
    const SeriesRecord& s = d.series[static_cast<std::size_t>(i)];
    const int stored = d.storedLength(i);
    std::vector<double> x;
    std::vector<int> place;  // value number k of each measured ring
    for (int k = 1; k <= stored; ++k) {
      if (!d.measured(i, k)) continue;
      x.push_back(static_cast<double>(d.value(i, k)));
      place.push_back(k);
    }
    if (x.empty()) return;
    out.measured = true;
    out.firstYear = s.firstYear + place.front() - 1;
    out.lastYear = s.firstYear + place.back() - 1;
    double sum = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    if (!(mean > 0.0)) return;  // all rings of width 0: nothing to correlate
    for (double& v : x) v /= mean;
    const ArModel model = fitAutoregression(x);
    std::vector<double> white(x.size());
    prewhiten(x, model, white);
    out.arOrder = model.order;
    out.inMasters = static_cast<int>(x.size()) >= kMinMasterRings;
    const std::size_t base = static_cast<std::size_t>(s.firstValue - 1);
    for (std::size_t t = 0; t < x.size(); ++t) w.value[base + static_cast<std::size_t>(place[t] - 1)] = white[t];
  });
  return w;
}

// The masters: for each year of the span the biweight of every value that
// takes part (the master of a series without a value there), and for each
// value that takes part the biweight of the others in its year.
struct Masters {
  int firstYear = 0;
  std::vector<double> ofAll;    // by year - firstYear
  std::vector<double> ofOthers; // by store position; NaN where the position takes no part
};

Masters buildMasters(const RingWidthDataset& d, const Prewhitened& w, int firstYear, int lastYear) {
  Masters masters;
  masters.firstYear = firstYear;
  const std::size_t years = static_cast<std::size_t>(static_cast<long long>(lastYear) - firstYear + 1);
  masters.ofAll.assign(years, kNaN);
  masters.ofOthers.assign(d.values.size(), kNaN);

  // The store positions of each year's values, by a counting sort.
  std::vector<std::size_t> start(years + 1, 0);
  auto forEachTaking = [&](auto&& f) {
    for (std::size_t i = 0; i < w.series.size(); ++i) {
      if (!w.series[i].inMasters) continue;
      const SeriesRecord& s = d.series[i];
      const int stored = d.storedLength(static_cast<int>(i));
      const std::size_t base = static_cast<std::size_t>(s.firstValue - 1);
      for (int k = 1; k <= stored; ++k) {
        const std::size_t p = base + static_cast<std::size_t>(k - 1);
        if (std::isnan(w.value[p])) continue;
        f(static_cast<std::size_t>(static_cast<long long>(s.firstYear) + k - 1 - firstYear), p);
      }
    }
  };
  forEachTaking([&](std::size_t year, std::size_t) { ++start[year + 1]; });
  for (std::size_t y = 0; y < years; ++y) start[y + 1] += start[y];
  // Store positions fit 32 bits (kMaxValues), which halves this index.
  std::vector<std::uint32_t> position(start[years]);
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    forEachTaking([&](std::size_t year, std::size_t p) { position[next[year]++] = static_cast<std::uint32_t>(p); });
  }

  // Years in blocks, each block with its own work space.
  const int blocks = static_cast<int>(std::min<std::size_t>(years, 64));
  parallelFor(blocks, [&](int block) {
    LeaveOneOutScratch scratch;
    std::vector<double> values, others;
    for (std::size_t y = static_cast<std::size_t>(block); y < years; y += static_cast<std::size_t>(blocks)) {
      const std::size_t count = start[y + 1] - start[y];
      if (count == 0) continue;
      values.resize(count);
      for (std::size_t k = 0; k < count; ++k) values[k] = w.value[position[start[y] + k]];
      others.resize(count);
      leaveOneOutBiweights(values, others, kMasterBiweightC, scratch);
      for (std::size_t k = 0; k < count; ++k) masters.ofOthers[position[start[y] + k]] = others[k];
      masters.ofAll[y] = biweightMean(values, kMasterBiweightC);
    }
  });
  return masters;
}

// What one series is correlated with: its prewhitened value and its master
// by calendar year.
struct SeriesView {
  const RingWidthDataset& d;
  const Prewhitened& w;
  const Masters& masters;
  int i;

  long long valueNumber(long long year) const { return d.series[static_cast<std::size_t>(i)].valueNumberInYear(year); }
  bool inStore(long long k) const { return k >= 1 && k <= d.storedLength(i); }
  std::size_t position(long long k) const {
    return static_cast<std::size_t>(d.series[static_cast<std::size_t>(i)].firstValue - 1 + k - 1);
  }
  double value(long long year) const {
    const long long k = valueNumber(year);
    return inStore(k) ? w.value[position(k)] : kNaN;
  }
  // The biweight of every other series' value in `year`.
  double master(long long year) const {
    const long long y = year - masters.firstYear;
    if (y < 0 || y >= static_cast<long long>(masters.ofAll.size())) return kNaN;
    const long long k = valueNumber(year);
    if (inStore(k) && w.series[static_cast<std::size_t>(i)].inMasters && !std::isnan(w.value[position(k)])) {
      return masters.ofOthers[position(k)];
    }
    return masters.ofAll[static_cast<std::size_t>(y)];
  }
};

// The work space of one thread of the check, reused from series to series.
struct SeriesScratch {
  RankScratch ranks;
  std::vector<double> x, y, around, xRanks, shiftRho;
};

// The segments, the overall correlation and the shifts of one series.
void checkSeries(const SeriesView& view, const std::vector<int>& starts, int length, CrossdatingSeries& out,
                 std::vector<CrossdatingSegment>& segments, SeriesScratch& w) {
  const SeriesRecord& s = view.d.series[static_cast<std::size_t>(view.i)];
  const long long first = s.firstYear, last = static_cast<long long>(s.firstYear) + view.d.storedLength(view.i) - 1;
  std::vector<double>& x = w.x;
  std::vector<double>& y = w.y;
  x.clear();
  y.clear();
  for (long long year = first; year <= last; ++year) {
    const double v = view.value(year), m = view.master(year);
    if (std::isnan(v) || std::isnan(m)) continue;
    x.push_back(v);
    y.push_back(m);
  }
  out.years = static_cast<int>(x.size());
  const RankCorrelation overall = spearmanGreater(x, y, w.ranks);
  out.rho = overall.rho;
  out.p = overall.p;

  for (int start : starts) {
    if (start < first || static_cast<long long>(start) + length - 1 > last) continue;
    x.clear();
    y.clear();
    for (long long year = start; year < static_cast<long long>(start) + length; ++year) {
      const double v = view.value(year), m = view.master(year);
      if (std::isnan(v) || std::isnan(m)) break;
      x.push_back(v);
      y.push_back(m);
    }
    if (static_cast<int>(x.size()) < length) continue;
    CrossdatingSegment seg;
    seg.series = view.i;
    seg.firstYear = start;
    seg.lastYear = start + length - 1;
    const RankCorrelation r = spearmanGreater(x, y, w.ranks);
    seg.rho = r.rho;
    seg.p = r.p;
    seg.flagged = r.p >= kFlagLevel;
    if (seg.flagged) {
      // The master over the segment's years and kMaxDateShift years on
      // either side; each shift takes its window of it.
      const long long from = static_cast<long long>(start) - kMaxDateShift;
      w.around.resize(static_cast<std::size_t>(length + 2 * kMaxDateShift));
      for (std::size_t k = 0; k < w.around.size(); ++k) w.around[k] = view.master(from + static_cast<long long>(k));
      // The segment's own ranks are those its correlation was found from.
      w.xRanks.assign(w.ranks.xRanks.begin(), w.ranks.xRanks.end());
      w.shiftRho.resize(2 * kMaxDateShift + 1);
      slidingRankCorrelations(w.xRanks, w.around, w.shiftRho, w.ranks);
      // Shifts in the order 0, -1, +1, -2, +2, ...: a later one wins only
      // with a higher rho.
      bool found = false;
      for (int step = 0; step <= 2 * kMaxDateShift; ++step) {
        const int shift = step % 2 == 1 ? -(step + 1) / 2 : step / 2;
        const double rho = w.shiftRho[static_cast<std::size_t>(shift + kMaxDateShift)];
        if (std::isnan(rho)) continue;
        if (!found || rho > seg.shiftRho) {
          found = true;
          seg.shift = shift;
          seg.shiftRho = rho;
        }
      }
      ++out.flagged;
    }
    ++out.segments;
    segments.push_back(seg);
  }
}

}  // namespace

CrossdatingCheck checkCrossdating(const RingWidthDataset& d, int segmentLength) {
  CrossdatingCheck check;
  check.segmentLength = segmentLength;
  const int seriesCount = std::min<int>(d.seriesCount, static_cast<int>(d.series.size()));
  // The span of the rings in the store.
  long long minYear = 0, maxYear = -1;
  for (int i = 0; i < seriesCount; ++i) {
    const int stored = d.storedLength(i);
    if (stored == 0) continue;
    const long long first = d.series[static_cast<std::size_t>(i)].firstYear, last = first + stored - 1;
    if (maxYear < minYear) {
      minYear = first;
      maxYear = last;
    }
    minYear = std::min(minYear, first);
    maxYear = std::max(maxYear, last);
  }
  Prewhitened w = prewhitenAll(d, seriesCount);
  check.series = w.series;
  if (maxYear < minYear) return check;
  check.starts = segmentStarts(static_cast<int>(minYear), static_cast<int>(maxYear), segmentLength);
  const Masters masters = buildMasters(d, w, static_cast<int>(minYear), static_cast<int>(maxYear));

  std::vector<std::vector<CrossdatingSegment>> bySeries(static_cast<std::size_t>(seriesCount));
  const int blocks = std::min(seriesCount, 64);
  parallelFor(blocks, [&](int block) {
    SeriesScratch scratch;
    for (int i = block; i < seriesCount; i += blocks) {
      const SeriesView view{d, w, masters, i};
      checkSeries(view, check.starts, segmentLength, check.series[static_cast<std::size_t>(i)],
                  bySeries[static_cast<std::size_t>(i)], scratch);
    }
  });
  double rhoSum = 0.0;
  for (int i = 0; i < seriesCount; ++i) {
    const CrossdatingSeries& s = check.series[static_cast<std::size_t>(i)];
    check.flaggedCount += s.flagged;
    if (!std::isnan(s.rho)) {
      rhoSum += s.rho;
      ++check.seriesWithRho;
    }
    const std::vector<CrossdatingSegment>& segs = bySeries[static_cast<std::size_t>(i)];
    check.segments.insert(check.segments.end(), segs.begin(), segs.end());
  }
  if (check.seriesWithRho > 0) check.meanRho = rhoSum / check.seriesWithRho;
  return check;
}

// ---------------------------------------------------------------------------
// Formatters.

namespace {

// A series id as the console shows it: trailing blanks off, letters of any
// language as they are, control characters and broken bytes as \xNN.
std::string shownId(const RingWidthDataset& d, int i) {
  return visibleText(trimRight(d.ids[static_cast<std::size_t>(i)]));
}

// A series id as the tables hold it: trailing blanks off, a tab or other
// control character (which would break the columns) as a blank.
std::string tableId(const RingWidthDataset& d, int i) {
  std::string id(trimRight(d.ids[static_cast<std::size_t>(i)]));
  for (char& ch : id) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  }
  return id;
}

// Fixed point with `decimals` decimals, no padding; empty for NaN.
std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "";
  std::string text = fmtF(value, 40, decimals);
  return text.substr(text.find_first_not_of(' '));
}

std::string years(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

}  // namespace

std::string signedShift(int shift) { return shift > 0 ? "+" + std::to_string(shift) : std::to_string(shift); }

std::vector<std::string> crossdatingConsoleLines(const CrossdatingCheck& check, const RingWidthDataset& d,
                                                 std::size_t listed) {
  std::vector<std::string> lines;
  const std::size_t segments = check.segments.size();
  lines.push_back(std::to_string(check.series.size()) + " series, " + std::to_string(segments) + " segment" +
                  (segments == 1 ? "" : "s") + " of " + std::to_string(check.segmentLength) + " years lagged " +
                  std::to_string(check.lag()) + ", " + std::to_string(check.flaggedCount) + " flagged (p >= 0.05).");
  lines.push_back("Mean correlation of the series with their masters: " +
                  (std::isnan(check.meanRho) ? std::string("none") : "rho " + fixed(check.meanRho, 3)) + ".");
  if (check.flaggedCount == 0) return lines;
  std::size_t idWidth = 0;
  for (const CrossdatingSegment& seg : check.segments) {
    if (seg.flagged) idWidth = std::max(idWidth, shownId(d, seg.series).size());
  }
  lines.push_back("Flagged segments, with the shift of the dates that fits best:");
  std::size_t shown = 0;
  for (const CrossdatingSegment& seg : check.segments) {
    if (!seg.flagged) continue;
    if (shown == listed) {
      lines.push_back("... and " + std::to_string(check.flaggedCount - static_cast<int>(listed)) +
                      " more: every one is in the report and in " + kSegmentTableFile + ".");
      break;
    }
    ++shown;
    lines.push_back(padRight(shownId(d, seg.series), idWidth) + " " + years(seg.firstYear, seg.lastYear) +
                    "  rho " + fixed(seg.rho, 3) + "  p " + fixed(seg.p, 3) + "  best shift " +
                    signedShift(seg.shift) + ": rho " + fixed(seg.shiftRho, 3));
  }
  return lines;
}

std::vector<std::string> crossdatingReportLines(const CrossdatingCheck& check, const RingWidthDataset& d,
                                                const std::string& inputFileName) {
  std::vector<std::string> lines;
  lines.push_back("Crossdating check of " + std::string(trimRight(inputFileName)) + ", raw ring widths: segments of " +
                  std::to_string(check.segmentLength) + " years lagged " + std::to_string(check.lag()));
  lines.push_back("Each series against the biweight mean (C = 9) of all other series, both prewhitened");
  lines.push_back("(autoregressive model, order by AIC); Spearman's rho, one-sided p; flagged at p >= 0.05.");
  lines.push_back("");
  std::size_t idWidth = 6;
  for (int i = 0; i < static_cast<int>(check.series.size()); ++i) idWidth = std::max(idWidth, shownId(d, i).size());
  lines.push_back(padRight("series", idWidth) + "  first   last    rho         p  AR  segments  flagged");
  for (int i = 0; i < static_cast<int>(check.series.size()); ++i) {
    const CrossdatingSeries& s = check.series[static_cast<std::size_t>(i)];
    std::string row = padRight(shownId(d, i), idWidth);
    row += s.measured ? " " + fmtYear(s.firstYear, 6) + " " + fmtYear(s.lastYear, 6) : std::string(14, ' ');
    row += std::isnan(s.rho) ? std::string(7, ' ') : fmtF(s.rho, 7, 3);
    row += std::isnan(s.p) ? std::string(10, ' ') : fmtF(s.p, 10, 6);
    row += fmtI(s.arOrder, 4) + fmtI(s.segments, 10) + fmtI(s.flagged, 9);
    lines.push_back(row);
  }
  lines.push_back("");
  lines.push_back("Mean rho of the series: " + (std::isnan(check.meanRho) ? std::string("none") : fixed(check.meanRho, 4)) +
                  "; flagged segments: " + std::to_string(check.flaggedCount) + " of " +
                  std::to_string(check.segments.size()));
  if (check.flaggedCount == 0) return lines;
  lines.push_back(padRight("series", idWidth) + "  segment          rho         p  best shift    rho");
  for (const CrossdatingSegment& seg : check.segments) {
    if (!seg.flagged) continue;
    std::string row = padRight(shownId(d, seg.series), idWidth) + "  " + padRight(years(seg.firstYear, seg.lastYear), 13);
    row += std::isnan(seg.rho) ? std::string(7, ' ') : fmtF(seg.rho, 7, 3);
    row += fmtF(seg.p, 10, 6) + padLeft(signedShift(seg.shift), 12) + fmtF(seg.shiftRho, 7, 3);
    lines.push_back(row);
  }
  return lines;
}

void writeSegmentTable(const CrossdatingCheck& check, const RingWidthDataset& d, std::ostream& out) {
  out << "series\tstart\tend\trho\tp\tflag\tshift\trho_shift\n";
  for (const CrossdatingSegment& seg : check.segments) {
    out << tableId(d, seg.series) << '\t' << seg.firstYear << '\t' << seg.lastYear << '\t' << fixed(seg.rho, 6) << '\t'
        << fixed(seg.p, 6) << '\t' << (seg.flagged ? "*" : "") << '\t' << (seg.flagged ? signedShift(seg.shift) : "")
        << '\t' << (seg.flagged ? fixed(seg.shiftRho, 6) : "") << '\n';
  }
}

void writeSeriesTable(const CrossdatingCheck& check, const RingWidthDataset& d, std::ostream& out) {
  out << "series\tfirst\tlast\trho\tp\tsegments\tflagged\n";
  for (int i = 0; i < static_cast<int>(check.series.size()); ++i) {
    const CrossdatingSeries& s = check.series[static_cast<std::size_t>(i)];
    out << tableId(d, i) << '\t' << (s.measured ? std::to_string(s.firstYear) : "") << '\t'
        << (s.measured ? std::to_string(s.lastYear) : "") << '\t' << fixed(s.rho, 6) << '\t' << fixed(s.p, 6) << '\t'
        << s.segments << '\t' << s.flagged << '\n';
  }
}

}  // namespace tamber
