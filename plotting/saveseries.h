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
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "ground/console.h"
#include "dataset/chronology.h"
#include "dataset/dataset.h"
#include "ground/output_files.h"

namespace tamber {

enum class SeriesAlignment { CambialAge, CalendarYear };

// The two layouts: the decadal one and the column table.
enum class SeriesLayout { Decade, Column };

// Most series columns on one line of the column table; further series
// continue on the following line in the same 9-column fields.
inline constexpr int kColumnsPerLine = 21000;

// What the calendar-year plot offers of its chronology in the SAVE Data
// Options menu.
struct ChronologyFiles {
  ChronologyMean mean = ChronologyMean::Arithmetic;  // the mean the plot last drew
  const Chronology* drawn = nullptr;  // the chronology it drew with that mean, if any (else it is built)
  bool dataBank = false;     // index values: the data bank's chronology layout is offered too
  std::span<const double> unrounded;  // the unrounded indices a chronology is built from (buildChronology)
  std::string title;         // the ring-width file's title line: the title of the .crn header
  std::string inputFileName; // its name as typed: the site id of the .crn
};

// The chronology files, by calendar year.
inline constexpr const char* kChronologyColumnFile = "Xdated.chron.INC";
inline constexpr const char* kChronologyCrnFile = "Xdated.chron.crn";

// The SAVE Data Options menu: 1 writes the decade file, 2 the column file of
// `alignment` into `directory` (the current directory when empty), 3
// returns. With `chronology` (the calendar-year plot) the menu offers the
// chronology as a column file [4] and, for index values, in the data bank's
// chronology layout [5]. Each choice writes a complete file and closes it; an existing file
// is replaced by a complete new one only (writeWholeFile), never when it is one
// of `protectedFiles`. A file refused or not written is named in a message;
// the pause and the menu follow as after a written file.
void saveseries(Console& console, const ProtectedFiles& protectedFiles, const RingWidthDataset& dataset,
                SeriesAlignment alignment, const std::filesystem::path& directory = {},
                const ChronologyFiles* chronology = nullptr);

// The chronology as a column table: a heading, then one row per year of the
// chronology: the year (4 columns, wider from -1000 down, as in the series
// column file), the value in 11 columns with 4 decimals (blank in a year
// without rings) and the sample depth in 10 columns.
void writeChronologyColumns(const Chronology& chronology, std::ostream& out);

// Why a chronology cannot be written in the data bank's layout: the first
// year whose year, index or depth does not fit its columns, or a first decade
// whose first year does not (a chronology from -999 to -991 starts on the
// line of -1000).
struct CrnProblem {
  enum class What { Year, Decade, Index, Depth } what = What::Index;
  int year = 0;
  double value = 0.0;  // the index (What::Index)
  int depth = 0;       // the depth (What::Depth)
  int decade = 0;      // the first decade's first year (What::Decade)
};
std::optional<CrnProblem> crnProblem(const Chronology& chronology);
// The console line for it, ending "nothing is saved.".
std::string crnProblemText(const CrnProblem& problem);

// The site id of the .crn: the ring-width file's name up to its first "." or
// blank (its folder aside), its first 6 characters, blank-padded; "TAMBER"
// when that leaves nothing.
std::string crnSiteId(std::string_view inputFileName);

// The text of the .crn's first header line from column 10 (crnTitle): for a
// ring-width file with the data bank's header, its first header line's text
// after the record number (site name and species code, from column 10 as
// there); else the title line without leading blanks, at most 52 columns;
// for a blank title "Tamber chronology of NAME". Never blank in its first
// column: a reader such as dplR's read.crn takes columns 7-10 of the first
// line for a year when they read as a number (" 1  "), and the header for
// data.
std::string crnTitle(std::string_view title, std::string_view inputFileName);

// The chronology in the data bank's chronology layout: three header lines
// of 80 columns, each the site id in columns 1-6 and the record number (1, 2,
// 3) in column 8; the first holds `title` from column 10, the second the
// first and last year in columns 68-76; then one line per decade: the site
// id in columns 1-6, the decade's first year in 7-10, then ten pairs of the
// index times 1000 (4 columns) and the sample depth (3 columns). Years before
// the first and after the last, and years without rings, are 9990 with depth
// 0. Check crnProblem first: a value that does not fit is not written right.
void writeCrn(const Chronology& chronology, const std::string& siteId, const std::string& title,
              std::ostream& out);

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
