#pragma once
// Ring widths as a table: a year column and one column per series, one row
// per year, values in millimetres. Two formats:
//
//   CSV            a heading of names (the year column's may be empty or
//                  left out), then rows; fields separated by commas,
//                  semicolons or tabs, quoted with " or not; with
//                  semicolons the decimal mark may be a comma (0,85).
//   NOAA template  the data bank's form: # metadata lines (## lines name
//                  each column's variable and units), then a tab-separated
//                  heading age_CE NAME_raw ... and the rows; series whose
//                  names end in _raw are read without it.
//
// NA, NaN and an empty field (and the template's Missing_Values) are no
// value: before a series' first value and after its last, no ring; between
// them, missing rings. A negative value is a missing ring. Values keep the
// precision of the file: a series with a value written to the third
// decimal (1.040) is stored in thousandths, the others in hundredths; finer
// values are rounded to thousandths, with a notice. Years are astronomical
// (0 is 1 BC); rows must go forward in time, and a year without a row is a
// year without values.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/series_source.h"

namespace tamber {

// The longest line of a table that is read: a heading of 22000 names or a
// row of 22000 values with room to spare.
inline constexpr std::size_t kMaxTableLineBytes = 16u << 20;

struct TableLayout {
  char separator = ',';
  bool decimalComma = false;  // semicolon tables only: 0,85 is 0.85 (0.85 is read as well)
  bool noaa = false;
};

// The layout of a CSV table whose heading and first rows are among `lines`;
// nullopt when they are no such table.
std::optional<TableLayout> csvLayout(const std::vector<std::string>& lines);

// A value of a table in millimetres, as thousandths of a millimetre.
struct TableValue {
  long long thousandths = 0;  // rounded to the nearest thousandth, halves away from zero
  bool rounded = false;       // the value was given more finely
  bool negative = false;      // below zero: a missing ring
  bool thousandthsGiven = false;  // written to the third decimal or beyond (1.040, 0.0005)
};
// Reads `text` (digits with one decimal mark, an optional sign and an
// exponent such as e-04); `comma` allows a comma as the decimal mark.
// nullopt when it is no number.
std::optional<TableValue> tableValue(std::string_view text, bool comma);

std::unique_ptr<SeriesReader> tableSeriesReader(TextLines& file, LoadReport& report, std::string& title,
                                                const TableLayout& layout);

}  // namespace tamber
