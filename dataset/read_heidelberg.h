#pragma once
// The Heidelberg ring-width format (.fh), written by the measuring programs
// used across Europe: per series a block
//
//   HEADER:
//   KeyCode=ABC01            (Key=Value lines, keys in any case)
//   DateEnd=1950             (DateBegin and/or DateEnd anchor the values)
//   Length=97                (the number of rings)
//   Unit=1/100 mm            (1/10, 1/100 or 1/1000 mm; 1/100 when absent)
//   MissingRingsBefore=12    (rings between the pith and the first: its pith offset)
//   DATA:Tree
//      125   130    99 ...   (values in 6-column fields, ten to a line, or one to a line;
//                             a ; ends the values of a line: what follows is a comment)
//
// and the next HEADER: begins the next series. DATA:Tree and DATA:Single
// hold one value per ring; DATA:Double holds pairs, earlywood and latewood,
// whose sum is the ring width. Chronology blocks (DATA:HalfChrono,
// DATA:Chrono, DATA:Quad, and DATA:Double of a header whose DataFormat is a
// chronology or whose SeriesType is a mean curve: its pairs are values and
// sample depths) are refused naming the kind. A negative value is a missing
// ring; zeros after the last ring of a block (the Length reached, or the end
// of its last line) are padding.
#include <memory>
#include <string>

#include "dataset/series_source.h"

namespace tamber {

std::unique_ptr<SeriesReader> heidelbergSeriesReader(TextLines& file, LoadReport& report);

}  // namespace tamber
