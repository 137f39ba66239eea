#pragma once
// What every dialogue of a run shares: the console it talks on, the plot
// device it draws with, the files no output may replace, the run's report,
// the ring-width file's name as typed (the title of plots and files) and
// the width of its figures.
// The program makes one for the run; each subsystem keeps its own state
// record beside it (SeriesPlotState, DotCloudSession, RcsState).
#include <ostream>
#include <string>

#include "ground/console.h"
#include "ground/output_files.h"
#include "plotting/figure.h"
#include "plotting/plot_device.h"

namespace tamber {

struct Session {
  Console& console;
  PlotDevice& device;
  const ProtectedFiles& protectedFiles;
  std::ostream& report;
  std::string inputFileName;  // blank-padded to 40 characters
  double figureWidth = kDefaultFigureWidth;  // mm, of every saved figure (--figure-width)
};

}  // namespace tamber
