#pragma once
// Synthetic data for the benchmarks, reproducible from a seed.
//
// writeSyntheticSet writes a decadal ring-width file and its pith-offset file:
// `seriesCount` series of `length` values each (hundredths of a millimetre), a
// negative exponential age trend with multiplicative noise, pith offsets drawn
// from 0..offsetSpread (and kept so that the last cambial age stays within
// kMaxYears). The series end in the years 2051..2100; a series longer than
// its end year allows starts in year 1, and one too long for that ends in
// 9998, so that every year, the end marker's too, fits its four columns.
// bench/generate_rwl.cpp writes the same files from the command line.
//
// syntheticCloudDataset builds the dataset of the cloud benchmarks in memory,
// as the loader leaves it, and fiftyClasses the 50 overlapping age classes
// they are built with. NullStream is an ostream that only counts the bytes
// written to it, the destination of the export benchmarks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "clouds/cloud_types.h"
#include "dataset/dataset.h"

namespace tamber::bench {

struct SyntheticSet {
  std::string rwlPath;
  std::string pithPath;
  std::vector<int> offsets;  // the pith offsets written, by series position
  bool written = false;      // both files were created and written in full
};

// One series in the decadal layout: `fields` are its values in hundredths of
// a millimetre followed by the end marker 999.
inline void writeDecadalSeries(std::ostream& rwl, const char* id, int firstYear, const std::vector<int>& fields) {
  char line[128];
  int year = firstYear;
  std::size_t pos = 0;
  int count = 10 - ((year % 10) + 10) % 10;
  while (pos < fields.size()) {
    std::snprintf(line, sizeof line, "%-8s%4d", id, year);
    std::string text = line;
    for (int f = 0; f < count && pos < fields.size(); ++f, ++pos) {
      std::snprintf(line, sizeof line, "%6d", fields[pos]);
      text += line;
    }
    rwl << text << '\n';
    year += count;
    count = 10;
  }
}

// `length` widths in hundredths of a millimetre with the age trend from
// cambial age offset + 1 and multiplicative noise, followed by the end
// marker 999 (a width of 999 is written 998).
inline std::vector<int> drawnWidths(std::mt19937& rng, std::normal_distribution<double>& noise, int offset,
                                    int length) {
  std::vector<int> fields;
  for (int k = 1; k <= length; ++k) {
    const double width = (2.5 * std::exp(-(offset + k) / 80.0) + 0.4) * std::exp(noise(rng));
    const int units = static_cast<int>(std::lround(width * 100.0));
    fields.push_back(units == 999 ? 998 : units);
  }
  fields.push_back(999);
  return fields;
}

// The id of series number `number`: S0000001 and on.
inline std::string syntheticId(int number) {
  char id[16];
  std::snprintf(id, sizeof id, "S%07d", number);
  return id;
}

inline SyntheticSet writeSyntheticSet(const std::string& stem, int seriesCount, int length, int offsetSpread = 0,
                                      unsigned seed = 17) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::uniform_int_distribution<int> offsetDraw(0, std::max(0, offsetSpread));
  SyntheticSet set{stem + ".rwl", stem + ".pith", {}};
  set.offsets.reserve(static_cast<std::size_t>(std::max(seriesCount, 0)));
  std::ofstream rwl(set.rwlPath), pith(set.pithPath);
  rwl << "synthetic benchmark data\n";
  pith << "synthetic pith offsets\n";
  char line[128];
  for (int s = 0; s < seriesCount; ++s) {
    int offset = offsetSpread > 0 ? std::min(offsetDraw(rng), kMaxYears - length) : 0;
    set.offsets.push_back(offset);
    std::snprintf(line, sizeof line, "%4d\n", offset);
    pith << line;
    int lastYear = 2100 - (s % 50);
    int firstYear = lastYear - length + 1;
    if (firstYear < 1) firstYear = 1;
    if (firstYear + length > 9999) firstYear = 9999 - length;  // the end marker in 9999 at the latest
    writeDecadalSeries(rwl, syntheticId(s + 1).c_str(), firstYear, drawnWidths(rng, noise, offset, length));
  }
  rwl.flush();
  pith.flush();
  set.written = rwl.good() && pith.good();
  return set;
}

// `seriesCount` series whose year spans all differ, the shape that makes the
// chronology's signal strength hardest (every series a group of its own in
// every window it starts or ends in, and over the whole period): lengths
// 60 to 360 (210 on average; 22000 series hold 4,616,301 values) and first
// years over 1500..1999, the pair (first year, length) of every series its
// own. Widths as writeSyntheticSet draws them, without pith offsets.
inline SyntheticSet writeDistinctSpanSet(const std::string& stem, int seriesCount, unsigned seed = 17) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.15);
  SyntheticSet set{stem + ".rwl", stem + ".pith", {}};
  std::ofstream rwl(set.rwlPath), pith(set.pithPath);
  rwl << "synthetic benchmark data: every series its own span\n";
  pith << "synthetic pith offsets\n";
  for (int s = 0; s < seriesCount; ++s) {
    set.offsets.push_back(0);
    pith << "   0\n";
    const int length = 60 + s % 301;
    const int firstYear = 1500 + (7 * (s / 301) + 3 * (s % 301)) % 500;
    writeDecadalSeries(rwl, syntheticId(s + 1).c_str(), firstYear, drawnWidths(rng, noise, 0, length));
  }
  rwl.flush();
  pith.flush();
  set.written = rwl.good() && pith.good();
  return set;
}

// A ring-width file shaped like a large data-bank collection, for the
// crossdating check: `seriesCount` series over the years 1001..1000 + span,
// each of a length drawn from 100..span (at most 2100) and placed at random in
// the span, holding a common signal of the years (as the trees of a site
// share their climate) and a persistent noise of their own (AR(1), phi 0.5)
// over a negative exponential age trend. Values in hundredths of a
// millimetre; no pith-offset file.
inline SyntheticSet writeCrossdatedSet(const std::string& stem, int seriesCount, int span, unsigned seed = 17) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  constexpr int kFirstYear = 1001;
  std::vector<double> signal(static_cast<std::size_t>(span));
  for (double& c : signal) c = normal(rng);
  SyntheticSet set{stem + ".rwl", "", {}};
  std::ofstream rwl(set.rwlPath);
  rwl << "synthetic crossdated data\n";
  const int longest = std::min(span, 2100), shortest = std::min(100, longest);
  std::uniform_int_distribution<int> lengthDraw(shortest, longest);
  for (int s = 0; s < seriesCount; ++s) {
    const int length = lengthDraw(rng);
    std::uniform_int_distribution<int> startDraw(0, span - length);
    const int start = startDraw(rng);
    std::vector<int> fields;
    double noise = 0.0;
    for (int k = 0; k < length; ++k) {
      noise = 0.5 * noise + normal(rng);
      const double width = (1.5 * std::exp(-k / 100.0) + 0.5) *
                           std::exp(0.15 * signal[static_cast<std::size_t>(start + k)] + 0.25 * noise);
      const int units = static_cast<int>(std::lround(width * 100.0));
      fields.push_back(units == 999 ? 998 : units);
    }
    fields.push_back(999);
    char id[16];
    std::snprintf(id, sizeof id, "X%07d", s + 1);
    writeDecadalSeries(rwl, id, kFirstYear + start, fields);
  }
  rwl.flush();
  set.written = rwl.good();
  return set;
}

// The dataset of the cloud benchmarks: `seriesCount` series of 210 rings
// (22000 of them fill the 4,620,000-value limit) with pith offsets 0..40 and
// first years spread over 1700..1890. The spread gives the classes of
// fiftyClasses a common period (about 1852 to 1919: the youngest class is
// dotted at 1700..1919, the oldest at 1852..2099), so that the clouds can be
// normalised with the computed period.
inline RingWidthDataset syntheticCloudDataset(int seriesCount) {
  constexpr int kLength = 210;
  constexpr int kOffsetSpread = 40;
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::uniform_int_distribution<int> offsetDraw(0, kOffsetSpread);
  RingWidthDataset d;
  d.values.reserve(static_cast<std::size_t>(seriesCount) * kLength);
  int firstValue = 1;
  for (int s = 0; s < seriesCount; ++s) {
    SeriesRecord r;
    r.firstValue = firstValue;
    r.length = kLength;
    r.lastValue = firstValue + kLength - 1;
    r.firstYear = 1700 + s % 191;
    r.pithOffset = offsetDraw(rng);
    r.scale = 100;
    r.lastYear = r.firstYear + kLength - 1;
    r.firstAge = r.pithOffset + 1;
    r.lastAge = r.pithOffset + kLength;
    for (int k = 1; k <= kLength; ++k) {
      double width = (2.5 * std::exp(-(r.pithOffset + k) / 80.0) + 0.4) * std::exp(noise(rng));
      d.values.push_back(static_cast<std::int32_t>(std::lround(width * 100.0)));
    }
    d.series.push_back(r);
    std::string id = "S";
    id += std::to_string(s);
    d.ids.push_back(id);
    firstValue += kLength;
  }
  d.seriesCount = seriesCount;
  return d;
}

// 50 overlapping classes: 49 classes of 30 ages shifted by 4 (1-30 ...
// 193-222) and one class of ages 42-109 that every series of
// syntheticCloudDataset fills completely (68 dots per series: 22000 series
// give 1,496,000 dots, just below the 1,499,999 a cloud may hold).
inline AgeClassSet fiftyClasses() {
  AgeClassSet classes;
  classes.classCount = kMaxClasses;
  for (int k = 1; k < kMaxClasses; ++k) classes.at(k) = {1 + 4 * (k - 1), 30 + 4 * (k - 1), 4, 0};
  classes.at(kMaxClasses) = {42, 109, 68, 0};
  return classes;
}

// A stream buffer that discards everything and counts the characters.
class CountingBuffer : public std::streambuf {
 public:
  long long count() const { return count_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) ++count_;
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char_type*, std::streamsize n) override {
    count_ += n;
    return n;
  }

 private:
  long long count_ = 0;
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}
  long long bytes() const { return buffer_.count(); }

 private:
  CountingBuffer buffer_;
};

}  // namespace tamber::bench
