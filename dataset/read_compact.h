#pragma once
// The compact ring-width format of the Dendrochronology Program Library: per
// series a header line
//
//   210=N 1850=I ABC01                                   -2(10F8.0)~
//
// (the number of rings =N and the first year =I, in either order, the id,
// and the format: the exponent of the unit, here 10^-2 mm, then the values
// per line and the columns of each), followed by the values, right-justified
// whole numbers, as many lines as they fill. Exponents 0 to -3 are read (mm,
// 1/10, 1/100 and 1/1000 mm); a negative value is a missing ring.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dataset/series_source.h"

namespace tamber {

// The parts of a compact header line; nullopt when the line is none.
struct CompactHeader {
  long long rings = 0;
  long long firstYear = 0;
  std::string id;
  std::string format;  // as written, e.g. -2(10F8.0)~
  long long exponent = 0;
  long long perLine = 0;
  long long width = 0;
  long long decimals = 0;
};
std::optional<CompactHeader> compactHeader(std::string_view line);

std::unique_ptr<SeriesReader> compactSeriesReader(TextLines& file, LoadReport& report);

}  // namespace tamber
