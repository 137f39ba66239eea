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
// the largest fits; a scale other than 1 is announced on the console.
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

// The layouts, one writer per file, for callers that already hold an open
// stream. The column writers give the cells of a class beyond its own dotCount
// or ns as blanks of the cell's width.
void writeCloudColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<DotCloud>& clouds,
                       int maxDotCount);
void writeSplineColumns(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                        int maxNs, bool normalisedTitle);
void writeSplineIndex(Console& console, std::ostream& file, const std::vector<CloudSpline>& splines, int classCount,
                      bool normalised);
void writeStatisticsTable(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines);
void writeSplinesWithErrors(std::ostream& file, const AgeClassSet& classes, const std::vector<CloudSpline>& splines,
                            int maxNs);

}  // namespace tamber
