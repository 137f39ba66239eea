#pragma once
// Writing the age-class clouds and their per-year splines to text files.
//
// savecloud is the SAVE Data Options menu of the dot-cloud session: the raw
// clouds and the per-year ("compressed") splines in a column layout, the
// splines as index records, the table of spline statistics and, after a
// normalisation, the normalised splines. trrw writes one series as index
// records; savespline writes the splines with their standard errors for the
// single age-class view. Every file is named by the user when it is opened,
// written, and closed within one choice.
//
// Each export is in three parts: the writers of the file contents, which fill
// an open stream and know no console; the formatters of the console lines,
// which return text; and the dialogues (savecloud, savespline), which ask for
// the name, write the file whole (writeWholeFile) and show the lines.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clouds/cloud_types.h"
#include "ground/console.h"
#include "ground/output_files.h"

namespace tamber {

// The SAVE Data Options menu. Classes 1..classes.classCount are read from
// classes, clouds[k - 1] and splines[k - 1]; the rows of the column layouts
// run to summary.maxDotCount and summary.maxNs. normalisedFlag is the
// session's flag (1 after a normalisation): the normalised-spline choices are
// offered when it is not 0 and accepted when it is 1. Returns when the user
// leaves the menu; changes nothing in the records.
// A file refused or not written (never one of `protectedFiles`; see
// writeWholeFile) is named in a message, and the pause and the menu follow as
// after a written file.
void savecloud(Console& console, const ProtectedFiles& protectedFiles, const AgeClassSet& classes,
               const std::vector<DotCloud>& clouds, const std::vector<CloudSpline>& splines,
               const BuildSummary& summary, int normalisedFlag);

// Writes one series as index records to `file`: the 6-character id, the first
// year, the n values and their sample depths (depths.empty() or depths[0] < 1
// means every value has depth 1). Values are scaled by a power of ten so that
// the largest fits; a scale other than 1 is announced on the console
// (indexScaleNotice) before the records are written (writeIndexRecords).
// Nothing is written for n <= 0.
void trrw(Console& console, std::string_view id, int firstYear, int n, std::span<const float> values,
          std::span<const int> depths, std::ostream& file);

// The splines with their standard errors, for the single age-class view:
// asks for the file name, writes classes 1..classes.classCount with rows up to
// maxNs, and closes the file. Returns true when the file was written (false
// when the user cancelled or the file could not be created; the console then
// has said so).
bool savespline(Console& console, const ProtectedFiles& protectedFiles, const AgeClassSet& classes,
                const std::vector<CloudSpline>& splines, int maxNs);

// The file-name request of every export: after an empty line, the prompt
// "Enter the name of the file to write : " indented 13 blanks. The answer is
// taken whole, without its leading and trailing blanks; an empty answer is a
// cancel (nullopt, after the notice "No file name given; nothing is saved.").
std::optional<std::string> askExportFileName(Console& console);

// ---- The file contents, without a console: each writer fills an open stream.

// The power of ten the values of one series of index records are multiplied
// by: `largest` is the largest value (not magnitude) of the series, `factor`
// 1, 0.1, 0.01, ... the first that brings it to at most 9.98949, so that a
// value times 1000 fits its 4 columns.
struct IndexScale {
  float largest = 0.0f;
  float factor = 1.0f;
};
// The scale of `values` (the whole series, at least one value).
IndexScale indexScale(std::span<const float> values);

// The index records of one series: `values` (at least one) from `firstYear`,
// each times 1000 * factor, with their depths as in trrw; ten slots a line,
// empty slots and the end of the series marked 9990.
void writeIndexRecords(std::ostream& file, std::string_view id, int firstYear, std::span<const float> values,
                       std::span<const int> depths, float factor);

// The column writers give the cells of a class beyond its own dotCount or ns
// as blanks of the cell's width.
void writeCloudColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<DotCloud>& clouds,
                       int maxDotCount);
void writeSplineColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                        int maxNs, bool normalisedTitle);
// The splines of classes 1..classCount that have any as index records, ids
// CLD  1, CLD  2, ... (NOR  1, ... when normalised) under the file's title.
void writeSplineIndexRecords(std::ostream& file, const std::vector<CloudSpline>& splines, int classCount,
                             bool normalised);
void writeStatisticsTable(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines);
void writeSplinesWithErrors(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                            int maxNs);

// The files of the SAVE Data Options menu, by their choice (1 to 6).
enum class CloudFile {
  RawClouds = 1,      // writeCloudColumns
  SplineColumns,      // writeSplineColumns
  SplineIndex,        // writeSplineIndexRecords
  Statistics,         // writeStatisticsTable
  NormalisedColumns,  // writeSplineColumns with the normalised title
  NormalisedIndex,    // writeSplineIndexRecords, normalised
};

// What the menu's files are made of.
struct CloudRecords {
  const AgeClassSet& classes;
  const std::vector<DotCloud>& clouds;
  const std::vector<CloudSpline>& splines;
  const BuildSummary& summary;
};

// The content of one of the menu's files.
void writeCloudFile(std::ostream& file, CloudFile which, const CloudRecords& records);

// ---- The console lines, without a console.

// The notice of a scale other than 1 (">> sbr trrw: series   CLD  3 max
// value      12.000 multiplied by  0.100000"); empty when the factor is 1.
std::string indexScaleNotice(std::string_view id, const IndexScale& scale);

// The lines the spline index shows on the console while it is written (each
// a line of its own, not indented): per class with a spline, its summary line
// (" CLD  1  1853     9 0.500  18", before a normalisation only) and its
// scale notice, when any.
std::vector<std::string> splineIndexConsoleLines(const std::vector<CloudSpline>& splines, int classCount,
                                                 bool normalised);
// The console lines shown while a menu file is written (the spline index's
// only; none for the other files).
std::vector<std::string> cloudFileConsoleLines(CloudFile which, const CloudRecords& records);

// The lines that follow a written file, indented as the menu; an empty string
// is an empty line. For the menu's files the confirmation and "The file is
// NAME."; for the splines with their standard errors "Splines with standard
// errors saved to file NAME.".
std::vector<std::string> cloudFileSavedLines(CloudFile which, std::string_view name);
std::vector<std::string> splinesSavedLines(std::string_view name);
// The lines that follow a file refused or not written: "The file NAME ...;
// nothing is saved." after an empty line.
std::vector<std::string> exportFailedLines(std::string_view name, const OutputOutcome& outcome);

// Both of the spline index at once, for callers that already hold an open
// stream: the console lines, then the records.
void writeSplineIndex(Console& console, std::ostream& file, const std::vector<CloudSpline>& splines, int classCount,
                      bool normalised);

}  // namespace tamber
