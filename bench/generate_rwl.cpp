// Writes the synthetic ring-width and pith-offset files the benchmarks use, so
// that every figure can be reproduced with the program itself:
//
//   generate_rwl STEM SERIES LENGTH [OFFSET_SPREAD [SEED]]
//   generate_rwl STEM SERIES spans
//   generate_rwl --crossdated STEM SERIES SPAN [SEED]
//
// writes STEM.rwl (decadal layout, SERIES series of LENGTH values) and
// STEM.pith (one offset per line in columns 1-4, offsets 0..OFFSET_SPREAD).
// The largest data sets the limits allow: 22000 210 40, and 2200 2100 0; the
// longest series: 20 10000 0 (and up to 462 of them).
// With "spans" in place of the length, every series spans its own years
// (writeDistinctSpanSet), the hard shape for the chronology's rbar and EPS.
// --crossdated writes STEM.rwl only: SERIES series of random lengths and
// places in SPAN years, sharing a common signal (a file shaped like a large
// data-bank collection, for the crossdating check).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/synthetic_rwl.h"
#include "dataset/dataset.h"

namespace {

bool readNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

// generate_rwl --crossdated STEM SERIES SPAN [SEED]: STEM.rwl of
// writeCrossdatedSet.
int crossdated(int argc, char** argv) {
  long series = 0, span = 0, seed = 17;
  bool ok = argc >= 5 && argc <= 6 && readNumber(argv[3], 1, tamber::kMaxSeries, series) &&
            readNumber(argv[4], 100, 100000, span);
  if (ok && argc == 6) ok = readNumber(argv[5], 0, 4294967295L, seed);
  if (!ok) {
    std::fprintf(stderr, "usage: generate_rwl --crossdated STEM SERIES SPAN [SEED]\n"
                         "  SERIES 1..%d, SPAN 100..100000 years, SEED (default 17)\n", tamber::kMaxSeries);
    return 2;
  }
  tamber::bench::SyntheticSet set = tamber::bench::writeCrossdatedSet(argv[2], static_cast<int>(series),
                                                                      static_cast<int>(span),
                                                                      static_cast<unsigned>(seed));
  if (!set.written) {
    std::fprintf(stderr, "generate_rwl: %s cannot be written\n", set.rwlPath.c_str());
    return 1;
  }
  std::printf("%s: %ld series over %ld years\n", set.rwlPath.c_str(), series, span);
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--crossdated") return crossdated(argc, argv);
  long series = 0, length = 0, spread = 0, seed = 17;
  if (argc == 4 && std::string(argv[3]) == "spans" && readNumber(argv[2], 1, tamber::kMaxSeries, series)) {
    const tamber::bench::SyntheticSet set = tamber::bench::writeDistinctSpanSet(argv[1], static_cast<int>(series));
    if (!set.written) {
      std::fprintf(stderr, "generate_rwl: %s or %s cannot be written\n", set.rwlPath.c_str(), set.pithPath.c_str());
      return 1;
    }
    std::printf("%s: %ld series, each its own span\n", set.rwlPath.c_str(), series);
    return 0;
  }
  bool ok = argc >= 4 && argc <= 6 && readNumber(argv[2], 1, tamber::kMaxSeries, series) &&
            readNumber(argv[3], 3, tamber::kMaxYears, length);
  if (ok && argc >= 5) ok = readNumber(argv[4], 0, tamber::kMaxYears - length, spread);
  if (ok && argc == 6) ok = readNumber(argv[5], 0, 4294967295L, seed);
  if (ok && series * length > tamber::kMaxValues) {
    std::fprintf(stderr, "generate_rwl: %ld series of %ld values exceed the %d values a file may hold\n", series,
                 length, tamber::kMaxValues);
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr,
                 "usage: generate_rwl STEM SERIES LENGTH [OFFSET_SPREAD [SEED]]\n"
                 "       generate_rwl STEM SERIES spans\n"
                 "  SERIES 1..%d, LENGTH 3..%d, OFFSET_SPREAD 0..%d-LENGTH (default 0), SEED (default 17)\n",
                 tamber::kMaxSeries, tamber::kMaxYears, tamber::kMaxYears);
    return 2;
  }
  // The values were checked against their ranges above, so they fit an int.
  tamber::bench::SyntheticSet set = tamber::bench::writeSyntheticSet(
      argv[1], static_cast<int>(series), static_cast<int>(length), static_cast<int>(spread),
      static_cast<unsigned>(seed));
  if (!set.written) {
    std::fprintf(stderr, "generate_rwl: %s or %s cannot be written\n", set.rwlPath.c_str(), set.pithPath.c_str());
    return 1;
  }
  std::printf("%s: %ld series of %ld values\n%s: their pith offsets\n", set.rwlPath.c_str(), series, length,
              set.pithPath.c_str());
  return 0;
}
