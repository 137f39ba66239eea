#pragma once
// The top level of Tamber: banner, input files, choice of variable, loading,
// summary and the main menu.
#include <ostream>
#include <string>
#include <string_view>

#include "ground/console.h"
#include "dataset/dataset.h"
#include "plotting/figure.h"

namespace tamber {

inline constexpr const char* kVersion = "25v3e   ";  // 8 characters, shown in the banner

// What the command line and the environment set for the whole run.
struct RunOptions {
  double figureWidth = kDefaultFigureWidth;  // mm, of every saved figure
};

// Runs one whole session of the program on `console`. Returns normally after
// "Normal termination of program"; ends early by throwing the types of
// ground/program_exit.h.
void runProgram(Console& console, const RunOptions& options = {});

// The report file name for an input file name: the name up to (not including)
// its first "." or blank, at most 20 characters, followed by "_Tamber".
std::string reportFileName(std::string_view inputFileName);

// The dataset summary written to the report file after every load.
void writeSummary(std::ostream& report, const std::string& inputFileName, const RingWidthDataset& dataset);

}  // namespace tamber
