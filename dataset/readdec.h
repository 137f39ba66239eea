#pragma once
// The decadal ring-width file reader: one series per call.
//
// Layout read: a title line; then per series a first line with the id in
// columns 1-8, the year of the first value in columns 9-12 and the values of
// the rest of that decade as 6-column integers from column 13; continuation
// lines with ten values from column 13 (columns 1-12 are not read); the series
// ends at the first value 999 (hundredths of a millimetre) or -9999
// (thousandths). Blank fields, and fields beyond the end of a short line, are 0.
// All-blank lines where a series' first line is expected (between series, or
// after the last one) are skipped; inside a series they are value lines.
//
// Beyond that layout, the header lines of the International Tree-Ring Data
// Bank are recognised: when lines 2 and 3 each hold the same site code
// followed by their line number, and no year in columns 9-12, they are
// skipped (line 1, the title, is the first of the three).
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/dataset.h"
#include "ground/text_lines.h"

namespace tamber {

struct DecadalSeries {
  SeriesId id;                     // columns 1-8 of the first line, blank-padded
  int year = 0;                    // calendar year of the first value
  int count = 0;                   // values read up to the marker (or the end of the file)
  std::vector<std::int32_t> units; // the integers as read; at most mx are kept
  std::vector<float> values;       // the same in millimetres (single precision)
  int marker = 0;                  // 999 or -9999
  bool atEnd = false;              // the file ended before a complete series
  bool delivered = false;          // a series' first line was read (complete or not)
  std::string headerSite;          // series 1 only: the site code of the skipped header lines 2
                                   // and 3, empty when the file has none
};

// Reads the next series. `mx` must be 2100 (the reader's capacity). For
// seriesNumber 1 the title line is read first into `title` (80 characters).
// Values beyond the first mx are counted but not kept. atEnd is set when the
// file ends before a complete series, and left alone otherwise.
//
// An unreadable value field is a fatal stop ("error reading data"); an
// unreadable year is an input-conversion error.
void readdec(int mx, DecadalSeries& series, TextLines& file, std::string& title, int seriesNumber);

}  // namespace tamber
