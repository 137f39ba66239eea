#include "program/driver.h"

#include <optional>
#include <memory>
#include <vector>

#include "clouds/dotcloud.h"
#include "detrend/rcs.h"
#include "detrend/signal_free.h"
#include "detrend/spline_detrend.h"
#include "ground/fortran_format.h"
#include "dataset/loader.h"
#include "ground/output_files.h"
#include "dataset/pith_offsets.h"
#include "ground/program_exit.h"
#include "ground/text_lines.h"
#include "plotting/crossdating_plot.h"
#include "plotting/plot_device.h"
#include "plotting/plotseries.h"

namespace tamber {

namespace {

// The series plot of the analysis variable: the ring widths, the spline
// trend values, or the (signal-free) RCS index values with their own axis
// and note, and the unrounded indices of their chronology.
SeriesPlotExtras seriesPlotOf(AnalysisVariable variable, const RcsState& rcs) {
  if (variable == AnalysisVariable::RcsIndex) return rcsIndexPlot(rcs);
  if (variable == AnalysisVariable::SignalFreeRcsIndex) return signalFreeIndexPlot(rcs);
  SeriesPlotExtras extras;
  if (variable == AnalysisVariable::SplineTrend) extras.yLabel = "Spline Values(mm.)";
  return extras;
}

const std::string kUnderscores70(70, '_');

FatalStop cannotOpenRingWidthFile(const std::string& path) {
  return FatalStop{{"", " The ring-width file " + path + " cannot be opened for reading.", " Program Terminating..."}};
}

// Everything the driver keeps for the whole run.
struct ProgramState {
  std::string inputFileName;  // as typed, blank-padded to 40 characters
  std::vector<int> pithOffsets;
  ProtectedFiles protectedFiles;  // the input files and the report: no output may replace them
  ReportFile report;
  AnalysisVariable variable = AnalysisVariable::Raw;
  RingWidthDataset dataset;
  std::unique_ptr<PlotDevice> device = makePlotDevice();
  // One state record per subsystem.
  SeriesPlotState seriesPlots;
  RcsState rcs;
  DotCloudSession dotClouds;

  std::string inputPath() const { return std::string(trimRight(inputFileName)); }
};

void showBanner(Console& c) {
  c.line(" ");
  c.line(" " + kUnderscores70);
  c.line(" ********* Program Tamber *********************************************");
  c.line(" " + kUnderscores70);
  c.blank();
  c.line(" This program reads in a raw ring width increment file in decadal format");
  c.line(" and builds cambially aligned chronologies from user specified parameters.");
  c.line(" From these intiial conditions the program will analyze the chronologies");
  c.line(" for the purpose of detecting age-related low and high frequesncy trends ");
  c.line(" in the data.");
  c.blank();
  c.line(std::string(" Version : ") + kVersion);
  c.line(" Creation date : April 1, 2014");
  c.blank();
  c.line(" Max Series = " + fmtI(kMaxSeries, 6));
  c.line(" Max Years  = " + fmtI(kMaxYears, 6));
  c.line(" " + kUnderscores70);
}

// The name as typed, at most 40 characters (longer ones are refused), padded
// to 40.
std::string askInputFile(Console& c) {
  return padRight(askUntilValid(
      c,
      [](Console& console) {
        console.blank();
        console.write(" Enter raw ring width file  name : ");
      },
      [](Console& console) { return console.readLine(); }, inputFileRefusal), kMaxInputNameColumns);
}

AnalysisVariable askVariable(Console& c) {
  const Question menu{.blanksBefore = 1,
                      .lines = {"____ Data Transformation Menu ____", "Work with raw ring-widths       [1] ",
                                "Work with spline trend values   [2]", "Work with RCS detrended values  [3]",
                                "Work with signal-free RCS index values [4]", std::string(35, '_')},
                      .prompt = "Enter a value between   [1-4]  : "};
  const int answer = askUntilValid(c, menu, &Console::freeIntOrStop, [](int value) -> std::optional<Notice> {
    if (value >= 1 && value <= 4) return std::nullopt;
    return Notice{.lines = {"You must enter a value between 1 and 4"},
                  .then = Notice::Then::BlankLine,
                  .indent = "   "};
  });
  return static_cast<AnalysisVariable>(answer);
}

// Why the report cannot be taken for the run, in the run's last lines.
FatalStop reportRefused(const std::string& name, const OutputOutcome& outcome) {
  const std::string file = " The report file " + name + " ";
  auto stop = [&](const std::string& what, const std::string& then) {
    return FatalStop{{"", file + what, " " + then + " Program Terminating..."}};
  };
  switch (outcome.problem) {
    case OutputProblem::Protected:
      if (outcome.clash->role == FileRole::RingWidth) {
        return FatalStop{{"", file + "is the ring-width file itself;",
                          " it would be overwritten before it is read. Rename the ring-width file.",
                          " Program Terminating..."}};
      }
      return FatalStop{{"", file + "is " + describe(*outcome.clash) + ";",
                        " it would be overwritten. Rename the pith-offset file.", " Program Terminating..."}};
    case OutputProblem::NotRegular:
    case OutputProblem::IsFolder:
    case OutputProblem::LinkLoop:
    case OutputProblem::NameTooLong:
      return stop(describeProblem(outcome) + ".", "Remove it or rename the ring-width file.");
    case OutputProblem::Locked:
      return stop("is held by another run of tamber in this folder.",
                  "Wait for that run to end, or start this one in another folder.");
    case OutputProblem::ReadOnly:
      return stop("is read-only: this run may not write it.",
                  "Make it writable, move it away, or start the run in another folder.");
    case OutputProblem::AppendOnly:
      return stop("is append-only: it cannot be emptied for this run.",
                  "Clear the flag (chattr -a), or start the run in another folder.");
    case OutputProblem::Immutable:
      return stop("is immutable: it cannot be written.", "Clear the flag (chattr -i), or start the run in another folder.");
    case OutputProblem::NoFileDescriptor:
      return stop("cannot be opened: no file descriptor is left", "(the limit of open files, ulimit -n, is reached).");
    case OutputProblem::None:
    case OutputProblem::MountPoint:
    case OutputProblem::CannotCreate:
    case OutputProblem::CannotWrite:
      break;
  }
  return stop("cannot be created.", "Check that the folder exists and may be written to.");
}

// The report is taken in two steps. Its name is claimed before the
// ring-width file is read: never an input (a 20-character base name followed
// by "_Tamber" is its own report name, and a link can lead the report's name
// to the data), never a file another run holds or the run may not write.
// It is created or emptied only once the ring-width file has been read
// whole, so a run that cannot start leaves an older report as it was.
void claimReport(ProgramState& s) {
  if (s.report.isOpen()) return;  // stays open for the run; later summaries follow the earlier ones
  const std::string name = reportFileName(s.inputFileName);
  const OutputOutcome claimed = s.report.claim(s.protectedFiles, name);
  if (!claimed.written()) throw reportRefused(name, claimed);
  if (std::optional<FileIdentity> identity = s.report.identity()) {
    s.protectedFiles.protect(FileRole::Report, name, *identity);
  }
}

void startReport(ProgramState& s) {
  if (s.report.isOpen()) return;
  const OutputOutcome started = s.report.start();
  if (!started.written()) throw reportRefused(s.report.name(), started);
  if (std::optional<FileIdentity> identity = s.report.identity()) {
    s.protectedFiles.protect(FileRole::Report, s.report.name(), *identity);
  }
}

// The plot log (TAMBER_PLOT_LOG) follows the rules of every output: it is
// never an input, this run's report, or another run's (which holds its lock).
// It is checked once the inputs are known, before the report is claimed
// (which would take the log for a report another run holds) and before
// anything is plotted.
void checkPlotLog(const ProgramState& s) {
  const std::optional<FileIdentity> log = s.device->logFile();
  if (!log) return;
  auto refuse = [](const std::string& what) {
    return FatalStop{{"", " The plot log named by TAMBER_PLOT_LOG is " + what + ";",
                      " nothing is written to it. Program Terminating..."}};
  };
  if (const ProtectedFile* clash = s.protectedFiles.find(*log)) throw refuse(describe(*clash));
  const std::string report = reportFileName(s.inputFileName);
  if (fileIdentity(report) == log) throw refuse(describe(ProtectedFile{FileRole::Report, report, *log}));
  if (s.device->logHeldByAnotherRun()) throw refuse("held by another run of tamber in this folder (as its report)");
}

// Choice of variable, loading and summary: entered at start and from main-menu
// option 4.
void chooseVariableAndLoad(const Session& session, ProgramState& s) {
  Console& c = session.console;
  if (!inputFileExists(s.inputPath())) throw cannotOpenRingWidthFile(s.inputPath());
  s.variable = askVariable(c);
  const int jdt = s.variable == AnalysisVariable::SplineTrend ? splineDetrendingMenu(c) : 0;
  c.blank();
  c.line(" Processing file " + s.inputFileName);
  TextLines file(s.inputPath());
  if (!file.isOpen()) throw cannotOpenRingWidthFile(s.inputPath());
  if (std::optional<FileIdentity> identity = file.identity()) {
    s.protectedFiles.protect(FileRole::RingWidth, s.inputPath(), *identity);
  }
  checkPlotLog(s);
  claimReport(s);
  s.rcs.indices = {};  // of the dataset about to be replaced
  SeriesSpliner spliner = seriesSpliner(c, jdt);
  LoadReport report;
  whileDoing("loading the ring-width file " + s.inputPath(),
             [&] { report = loadDataset(file, s.pithOffsets, s.variable, &spliner, s.dataset); });
  // The ring-width file is read whole: the report may be written now.
  startReport(s);
  for (const std::string& line : loadReportLines(report, s.dataset.ids.empty() ? SeriesId() : s.dataset.ids[0])) {
    c.line(line);
  }
  // Every write of the report is checked as it is made (ReportFile).
  writeSummary(s.report, s.inputFileName, s.dataset);
  if (s.variable == AnalysisVariable::RcsIndex) {
    whileDoing("standardising the series by the regional curve", [&] {
      regionalCurveStandardisation(session, s.seriesPlots, s.dataset, s.rcs);
    });
  } else if (s.variable == AnalysisVariable::SignalFreeRcsIndex) {
    whileDoing("standardising the series by the signal-free regional curve", [&] {
      signalFreeRcsStandardisation(session, s.seriesPlots, s.dataset, s.rcs);
    });
  }
}

// Main-menu option 6 on the raw ring widths as the file gives them: the
// dataset itself for variable 1, else the file read again as raw widths (a
// file that can no longer be read is named, and the menu follows).
void checkCrossdatingOfRawWidths(const Session& session, const ProgramState& s) {
  if (s.variable == AnalysisVariable::Raw) {
    crossdatingDialogue(session, s.dataset);
    return;
  }
  TextLines file(s.inputPath());
  if (!file.isOpen()) {
    session.console.blank();
    session.console.menuLine("The ring-width file " + s.inputPath() +
                             " cannot be read again for its raw widths; nothing is checked.");
    return;
  }
  RingWidthDataset raw;
  loadDataset(file, s.pithOffsets, AnalysisVariable::Raw, nullptr, raw);
  crossdatingDialogue(session, raw);
}

int mainMenu(Console& c) {
  c.blank(3);
  c.menuLine("_____________ Main Program Menu _________________");
  c.menuLine("Display all cambially aligned series            >[1]");
  c.menuLine("Display all x-dated series                      >[2]");
  c.menuLine("Display age class dotting distributions         >[3]");
  c.menuLine("Change variable for analysis                    >[4]");
  c.menuLine("Check crossdating of all series                 >[6]");
  c.blank();
  c.menuLine("EXIT program                                    >[5]");
  c.menuLine(std::string(52, '_'));
  c.blank();
  c.menuPrompt("Enter option [1-6] : ");
  return c.fixedIntOrStop(2);
}

}  // namespace

std::string reportFileName(std::string_view inputFileName) {
  std::string base;
  for (std::size_t i = 0; i < inputFileName.size() && i < 20; ++i) {
    char ch = inputFileName[i];
    if (ch == '.' || ch == ' ') break;
    base += ch;
  }
  return base + "_Tamber";
}

void writeSummary(std::ostream& r, const std::string& inputFileName, const RingWidthDataset& d) {
  r << "\n";
  r << " Input file =: " << padRight(inputFileName, 40) << "\n";
  r << " Contains: " << fmtI(d.seriesCount, 8) << " series\n";
  r << " Spanning the calander period " << fmtYear(d.minYear, 4) << " -" << fmtYear(d.maxYear, 4) << "\n";
  // Ages widen as years do: the oldest series reach the age 10000.
  r << " Spanning bological ages " << fmtYear(d.minAge, 4) << "-" << fmtYear(d.maxAge, 4) << "\n";
  r << " Maximum age for which there are 3 or more\n";
  r << " growth increments is : " << fmtYear(d.maxAge3, 4) << "\n";
  r << " For a total of " << fmtI(d.measurementCount, 10) << " measurements\n";
  r << " Ranging from Min. y = " << fmtF(d.yMin, 8, 3) << " to Max. y = " << fmtF(d.yMax, 8, 3) << "\n";
}

void runProgram(Console& c, const RunOptions& options) {
  ProgramState s;
  showBanner(c);
  s.inputFileName = askInputFile(c);
  const Session session{c, *s.device, s.protectedFiles, s.report, s.inputFileName, options.figureWidth};
  PithOffsetFile pith = pithOffsetDialogue(c, s.inputFileName, pithOffsetsInFile(s.inputPath()));
  s.pithOffsets = std::move(pith.offsets);
  if (pith.identity) s.protectedFiles.protect(FileRole::PithOffsets, pith.name, *pith.identity);
  chooseVariableAndLoad(session, s);

  for (;;) {
    int option = mainMenu(c);
    switch (option) {
      case 1:
      case 2:
        whileDoing("showing the series", [&] {
          plotseries(session, s.seriesPlots, s.dataset, seriesPlotOf(s.variable, s.rcs), option);
        });
        break;
      case 3:
        whileDoing("working with the age-class clouds", [&] {
          dotcloud(session, s.dotClouds, s.dataset, s.variable);
        });
        break;
      case 4:
        chooseVariableAndLoad(session, s);
        break;
      case kCrossdatingOption:
        whileDoing("checking the crossdating", [&] { checkCrossdatingOfRawWidths(session, s); });
        break;
      case 5:
        s.report.close();  // a close that fails ends the run with the report's message
        c.menuLine("Normal termination of program");
        return;
      default:
        c.blank();
        c.menuLine("You must enter a value between 1 and 6");
        c.blank();
        c.returnPause("             Hit RETURN to continue : ");
        break;
    }
  }
}

}  // namespace tamber
