#pragma once
// Writes synthetic decadal ring-width files of a chosen size for the
// benchmarks: `seriesCount` series of `length` values each, a negative
// exponential age trend with noise, pith offsets spread over 0..offsetSpread.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tamber::bench {

struct SyntheticSet {
  std::string rwlPath;
  std::string pithPath;
};

inline SyntheticSet writeSyntheticSet(const std::string& stem, int seriesCount, int length, int offsetSpread = 0,
                                      unsigned seed = 17) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::uniform_int_distribution<int> offsetDraw(0, std::max(0, offsetSpread));
  SyntheticSet set{stem + ".rwl", stem + ".pith"};
  std::ofstream rwl(set.rwlPath), pith(set.pithPath);
  rwl << "synthetic benchmark data\n";
  pith << "synthetic pith offsets\n";
  char line[128];
  for (int s = 0; s < seriesCount; ++s) {
    int offset = offsetSpread > 0 ? std::min(offsetDraw(rng), 2100 - length) : 0;
    std::snprintf(line, sizeof line, "%4d\n", offset);
    pith << line;
    int lastYear = 2100 - (s % 50);
    int firstYear = lastYear - length + 1;
    if (firstYear < 1) firstYear = 1;
    std::vector<int> fields;
    for (int k = 1; k <= length; ++k) {
      double width = (2.5 * std::exp(-(offset + k) / 80.0) + 0.4) * std::exp(noise(rng));
      int units = static_cast<int>(std::lround(width * 100.0));
      fields.push_back(units == 999 ? 998 : units);
    }
    fields.push_back(999);
    char id[16];
    std::snprintf(id, sizeof id, "S%07d", s + 1);
    int year = firstYear;
    std::size_t pos = 0;
    int count = 10 - year % 10;
    while (pos < fields.size()) {
      std::string text;
      std::snprintf(line, sizeof line, "%-8s%4d", id, year);
      text = line;
      for (int f = 0; f < count && pos < fields.size(); ++f, ++pos) {
        std::snprintf(line, sizeof line, "%6d", fields[pos]);
        text += line;
      }
      rwl << text << '\n';
      year += count;
      count = 10;
    }
  }
  return set;
}

}  // namespace tamber::bench
