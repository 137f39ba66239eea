#pragma once
// Writing the plotted series to text files, aligned the way they are plotted:
// by cambial age or by calendar year, in the decadal ring-width layout
// (without its title line) or as a column table with the sample depth.
//
// The values written are those of the current analysis variable, although
// every file name carries "raw":
//
//   layout   by cambial age        by calendar year
//   decade   AgeAligned.raw.DEC    Xdated.raw.DEC
//   column   AgeAligned.raw.INC    Xdated.raw.INC
//
// The writers of the layouts fill an open stream and know no console; the
// menu (saveseries) names the file, writes it whole (writeWholeFile) and says
// what became of it (seriesSavedText).
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "ground/console.h"
#include "dataset/dataset.h"
#include "ground/output_files.h"

namespace tamber {

enum class SeriesAlignment { CambialAge, CalendarYear };

// The two layouts: the decadal one and the column table.
enum class SeriesLayout { Decade, Column };

// Most series columns on one line of the column table; further series
// continue on the following line in the same 9-column fields.
inline constexpr int kColumnsPerLine = 21000;

// The SAVE Data Options menu: 1 writes the decade file, 2 the column file of
// `alignment` into `directory` (the current directory when empty), 3
// returns. Each choice writes a complete file and closes it; an existing file
// is replaced by a complete new one only (writeWholeFile), never when it is one
// of `protectedFiles`. A file refused or not written is named in a message;
// the pause and the menu follow as after a written file.
void saveseries(Console& console, const ProtectedFiles& protectedFiles, const RingWidthDataset& dataset,
                SeriesAlignment alignment, const std::filesystem::path& directory = {});

// One series in the decadal layout: `values` in millimetres, the first at age
// or year `start`; `marker` 999 (hundredths) or -9999 (thousandths) is
// written after the last value. Each value becomes the nearest whole number of
// units; a unit value that equals an end marker (999, or -9999) is written one
// step towards zero (998, -9998) so a reader does not end the series there.
void writedec(std::span<const float> values, int start, int marker, const SeriesId& id, std::ostream& out);

// The two layouts of a whole dataset, as saveseries writes them.
void writeDecadeFile(const RingWidthDataset& dataset, SeriesAlignment alignment, std::ostream& out);
void writeColumnFile(const RingWidthDataset& dataset, SeriesAlignment alignment, std::ostream& out);
// The file of `layout`: writeDecadeFile or writeColumnFile.
void writeSeriesFile(const RingWidthDataset& dataset, SeriesLayout layout, SeriesAlignment alignment,
                     std::ostream& out);

// The file name of a layout and alignment.
const char* seriesFileName(SeriesLayout layout, SeriesAlignment alignment);

// The message after a choice of the menu, for the file `name` (without its
// folder): "Series saved to file NAME." when it was written, else why not,
// ending "nothing is saved.".
std::string seriesSavedText(std::string_view name, const OutputOutcome& outcome);

}  // namespace tamber
