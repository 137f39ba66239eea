#include "program/command_line.h"

#include "program/driver.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

constexpr const char* kUsage[] = {
    "Usage: tamber",
    "       tamber < answers.txt",
    "       tamber --help | --version",
    "",
    "Tamber reads a decadal (\"Tucson\") ring-width file and, optionally, a file of",
    "pith offsets; aligns the series by cambial age and by calendar year; detrends",
    "them (smoothing splines, regional curve standardisation, signal-free RCS);",
    "plots them with PLplot; builds chronologies with their rbar and EPS; checks",
    "the crossdating; and builds age-class dot clouds fitted with GCV smoothing",
    "splines. Everything is asked in numbered text menus, one answer per line.",
    "",
    "Every answer is one line, so a whole session replays from a file:",
    "    tamber < answers.txt",
    "A run whose answers end while it waits for one ends at once (status 3); an",
    "answer line longer than 64 KiB ends it too (status 2).",
    "",
    "Environment:",
    "  TAMBER_SCREEN_DEVICE  PLplot device for plots shown on screen: \"null\" draws",
    "                        nothing; a file device (svg, pngcairo, ps ...) writes",
    "                        each plot to a file named at a prompt. Unset: xcairo",
    "                        or xwin when an X display can be opened.",
    "  TAMBER_PLOT_LOG       draw nothing; append a line per plotting call, with its",
    "                        arguments, to the file named.",
    "  PLPLOT_LIB            set by tamber itself to PLplot's data folder; any value",
    "                        given is replaced.",
    "",
    "Files written in the current folder:",
    "  NAME_Tamber           the report: NAME is the ring-width file name as typed,",
    "                        up to its first \".\" or blank (at most 20 characters)",
    "  TamberRCS_out         the regional curve (RCS and signal-free RCS values,",
    "                        on request)",
    "  TamberSFRCS_out       the last signal-free regional curve (signal-free RCS",
    "                        values, when TamberRCS_out is asked for)",
    "  AgeAligned.raw.DEC, Xdated.raw.DEC, AgeAligned.raw.INC, Xdated.raw.INC",
    "                        the series, saved from the series plots",
    "  Xdated.chron.INC      the chronology (year, value, sample depth), saved from",
    "                        the calendar-year plot",
    "  Xdated.chron.crn      the chronology of RCS index values in the data bank's",
    "                        chronology layout, saved from the same plot",
    "  Xdate.seg.txt, Xdate.series.txt",
    "                        the crossdating check (main-menu option 6): every",
    "                        series' segments, and every series",
    "  files you name        plots (PostScript; PDF, PNG or SVG when the name ends",
    "                        in .pdf, .png or .svg), clouds, splines and statistics",
    "",
    "Exit status:",
    "  0  normal termination (and --help, --version)",
    "  1  a fatal stop: a capacity exceeded, an unreadable value in a data file,",
    "     a ring-width file that holds no series, an input file that cannot be",
    "     read, a report that cannot be written or that another run holds,",
    "     memory run out, PLplot unable to go on; or the console output lost",
    "  2  an answer or field that must be a number cannot be read; an unknown",
    "     command-line argument",
    "  3  the answers ended while the program waited for one",
    "  A signal (Ctrl-C, kill, a CPU-time limit) ends the run with its usual",
    "  status, after removing the temporary file of a save in progress.",
};

constexpr const char* kHelp = "--help";
constexpr const char* kVersionOption = "--version";

}  // namespace

CommandLineRequest commandLineRequest(std::span<const std::string> arguments) {
  if (arguments.empty()) return CommandLineRequest::Dialogue;
  if (arguments.size() == 1 && arguments[0] == kHelp) return CommandLineRequest::Help;
  if (arguments.size() == 1 && arguments[0] == kVersionOption) return CommandLineRequest::Version;
  return CommandLineRequest::Refused;
}

void writeUsage(Console& console) {
  for (const char* line : kUsage) console.line(line);
}

std::optional<int> answerCommandLine(std::span<const std::string> arguments, Console& out, Console& err) {
  switch (commandLineRequest(arguments)) {
    case CommandLineRequest::Dialogue:
      return std::nullopt;
    case CommandLineRequest::Help:
      out.line("Tamber " + std::string(trimRight(kVersion)) + ": age-related trends in tree-ring widths");
      out.line();
      writeUsage(out);
      return kExitNormal;
    case CommandLineRequest::Version:
      out.line("Tamber " + std::string(trimRight(kVersion)));
      return kExitNormal;
    case CommandLineRequest::Refused:
      break;
  }
  if (arguments.size() == 1) {
    err.line("tamber: unknown argument \"" + arguments[0] + "\"");
  } else {
    err.line("tamber: too many arguments; --help and --version are given alone");
  }
  err.line();
  writeUsage(err);
  return kExitUsage;
}

}  // namespace tamber
