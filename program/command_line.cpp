/*
 * Decides, before any dialogue begins, whether a run starts at all and with which figure width.
 * The arguments and the environment's width text are first reduced to a CommandLine record,
 * without printing anything; answerCommandLine then acts on that record, writing to one of two
 * consoles and returning an exit status, or handing the width back with no status so that the
 * caller goes on. Nothing is kept between calls, and the usage text is one constant table shared
 * by the help and refusal answers.
 */
#include "program/command_line.h"

#include "program/driver.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"

namespace tamber {

namespace {

// One element is one console line. Widths, file names and exit statuses are typed out here rather
// than taken from the constants used elsewhere, so a change to one of those needs the same change
// in this text.
constexpr const char* kUsage[] = {
    "Usage: tamber [--figure-width MM]",
    "       tamber [--figure-width MM] < answers.txt",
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
    "Options:",
    "  --figure-width MM     the width of every saved figure in millimetres, 80 to",
    "                        250 (default 170, a journal's double column; 85 is its",
    "                        single column). Text, lines and symbols keep their",
    "                        printed size (text 8 to 10 pt) at every width.",
    "",
    "Environment:",
    "  TAMBER_SCREEN_DEVICE  PLplot device for plots shown on screen: \"null\" draws",
    "                        nothing; a file device (svg, pngcairo, ps ...) writes",
    "                        each plot to a file named at a prompt. Unset: xcairo",
    "                        or xwin when an X display can be opened.",
    "  TAMBER_PLOT_LOG       draw nothing; append a line per plotting call, with its",
    "                        arguments, to the file named.",
    "  TAMBER_FIGURE_WIDTH   the figure width in millimetres, as --figure-width",
    "                        (which takes precedence).",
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
    "  files you name        plots (PDF, PNG, SVG, EPS or PostScript by the name's",
    "                        ending: .pdf, .png, .svg, .eps, .ps or none), clouds,",
    "                        splines and statistics",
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

// Help and version are matched first and return at once, so an unusable width in the environment
// does not stop them from answering. After that, arguments either supply a width or end in a
// refusal; the width text, from whichever source, is checked in one place at the end.
CommandLine readCommandLine(std::span<const std::string> arguments, const char* environmentWidth) {
  CommandLine line;
  constexpr std::string_view kWidthOption = "--figure-width";
  // Stays empty until a source supplies text, which keeps "no width given" apart from "a width
  // given as empty text".
  std::optional<std::string> widthText;
  if (arguments.size() == 1 && arguments[0] == kHelp) {
    line.request = CommandLineRequest::Help;
    return line;
  }
  if (arguments.size() == 1 && arguments[0] == kVersionOption) {
    line.request = CommandLineRequest::Version;
    return line;
  }
  if (!arguments.empty()) {
    const std::string& first = arguments[0];
    const std::string withValue = std::string(kWidthOption) + "=";
    // Fills the shared record and returns a copy of it, so each refusal below is a single return
    // statement. The width in a refused record is still the default.
    auto refuse = [&line](std::string why) {
      line.request = CommandLineRequest::Refused;
      line.refusal = "tamber: " + std::move(why);
      return line;
    };
    if (first == kWidthOption) {
      if (arguments.size() == 1) return refuse("--figure-width needs a width in millimetres");
      if (arguments.size() > 2) return refuse("too many arguments after --figure-width " + arguments[1]);
      widthText = arguments[1];
    } else if (first.starts_with(withValue)) {
      if (arguments.size() > 1) return refuse("too many arguments after " + first);
      // For "--figure-width=85" this drops the 15 characters up to and including the equals sign
      // and leaves "85". With nothing after the sign the text is empty but still counts as given,
      // so the environment is not consulted and figureWidthFrom judges the empty text.
      widthText = first.substr(withValue.size());
    } else if (arguments.size() == 1) {
      return refuse("unknown argument \"" + first + "\"");
    } else {
      // Also reached by "--help" or "--version" with a second argument, since the tests above
      // accept them only alone.
      return refuse("too many arguments; --help and --version are given alone");
    }
  }
  // The option wins: an environment value is not even looked at when the option gave one. A
  // variable set to an empty string counts as unset and leaves the default width.
  if (!widthText && environmentWidth != nullptr && *environmentWidth != '\0') widthText = environmentWidth;
  if (widthText) {
    const std::optional<double> width = figureWidthFrom(*widthText);
    if (!width) {
      line.request = CommandLineRequest::Refused;
      line.refusal = "tamber: " + figureWidthProblem(*widthText) +
                     (arguments.empty() ? " (TAMBER_FIGURE_WIDTH)" : "");
      return line;
    }
    line.figureWidth = *width;
  }
  return line;
}

void writeUsage(Console& console) {
  for (const char* line : kUsage) console.line(line);
}

// The caller's width is assigned in the dialogue case only; with a returned status it keeps its
// earlier value.
std::optional<int> answerCommandLine(std::span<const std::string> arguments, const char* environmentWidth,
                                     Console& out, Console& err, double& figureWidth) {
  const CommandLine line = readCommandLine(arguments, environmentWidth);
  switch (line.request) {
    case CommandLineRequest::Dialogue:
      figureWidth = line.figureWidth;
      return std::nullopt;
    case CommandLineRequest::Help:
      // Trailing blanks of the version text are cut so that the colon follows it directly.
      out.line("Tamber " + std::string(trimRight(kVersion)) + ": age-related trends in tree-ring widths");
      out.line();
      writeUsage(out);
      return kExitNormal;
    case CommandLineRequest::Version:
      out.line("Tamber " + std::string(trimRight(kVersion)));
      return kExitNormal;
    // Leaves the switch for the shared ending below, which writes the reason first, then a blank
    // line and the usage, all to the error console.
    case CommandLineRequest::Refused:
      break;
  }
  err.line(line.refusal);
  err.line();
  writeUsage(err);
  return kExitUsage;
}

}  // namespace tamber
