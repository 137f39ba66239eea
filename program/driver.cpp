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

// Line numbers as ranges: "2-3, 5, 9-120".
std::string lineRanges(const std::vector<long>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(lines[i]);
    if (j > i) out += "-" + std::to_string(lines[j]);
    i = j + 1;
  }
  return out;
}

// Notices about ids that come back, and about years without values, one line
// each up to this many.
constexpr std::size_t kReturningIdsShown = 10;
constexpr std::size_t kYearGapsShown = 10;

std::string plural(long count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string yearSpan(int first, int years) {
  return years == 1 ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(first + years - 1);
}

// One kind of end marker met inside a series: how many, and the first.
void showInnerMarkers(Console& c, const InnerMarkers& m, const std::string& one, const std::string& many) {
  if (m.count == 0) return;
  c.line(" " + plural(m.count, one, many) + (m.count == 1 ? ": series " : ", the first in series ") +
         visibleBytes(trimRight(m.firstId)) + ", line " + std::to_string(m.firstLine) + " (" +
         std::to_string(m.firstYear) + ").");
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

// What the loader noticed beyond the decadal layout, shown right after the
// load: lines that are not series (skipped header, comment and blank lines,
// a file without a title line), lines running past their decade and padding,
// ids that come back after their series ended, series without their end
// marker, years without values, end markers inside a series, and missing
// rings.
void showReadNotes(Console& c, const RingWidthDataset& d) {
  const ReadNotes& n = d.notes;
  if (!n.headerSite.empty()) {
    c.line(" Lines 2 and 3 are skipped: data-bank header lines of site " + visibleBytes(n.headerSite));
  }
  if (n.noTitle) {
    c.line(" Line 1 is already data (series [" + visibleBytes(trimRight(d.ids.empty() ? SeriesId() : d.ids[0])) +
           "] goes on in line 2): the file has no title line.");
  }
  if (!n.headerLines.empty()) {
    const std::size_t count = n.headerLines.size();
    c.line(" Skipped before the first series: " + std::to_string(count) + " header " +
           (count == 1 ? "line, line " : "lines, lines ") + lineRanges(n.headerLines) + ".");
  }
  if (n.commentCount > 0) {
    c.line(" Skipped: " + std::to_string(n.commentCount) + " comment " + (n.commentCount == 1 ? "line" : "lines") +
           (n.commentsNotStartingWithHash > 0 ? " holding #" : " starting with #") + ", the first in line " +
           std::to_string(n.firstCommentLine) + ".");
  }
  if (n.blankLines.count > 0) {
    c.line(" Skipped: " + plural(n.blankLines.count, "blank line", "blank lines") + ", the first in line " +
           std::to_string(n.blankLines.firstLine) + ".");
  }
  for (const LongFirstLine& l : n.longFirstLines) {
    if (l.values > l.room) {
      c.line(" Line " + std::to_string(l.line) + " holds " + std::to_string(l.values) +
             " values where its decade has room for " + std::to_string(l.room) +
             "; they are read as consecutive years.");
    } else {
      c.line(" Line " + std::to_string(l.line) + " holds its end marker past the end of its decade; the series ends there.");
    }
  }
  for (std::size_t i = 0; i < n.returningIds.size() && i < kReturningIdsShown; ++i) {
    const ReturningId& r = n.returningIds[i];
    c.line(" The id " + visibleBytes(trimRight(r.id)) + " comes back in line " + std::to_string(r.backLine) +
           " after its series ended in line " + std::to_string(r.endLine) + "; the two are separate series.");
  }
  if (n.returningIds.size() > kReturningIdsShown) {
    c.line(" ... and " + std::to_string(n.returningIds.size() - kReturningIdsShown) +
           " more ids come back after their series ended.");
  }
  if (n.padding.count > 0) {
    c.line(" Skipped: " + plural(n.padding.count, "field", "fields") +
           " of padding (negative fillers past the end of a decade or after an end marker,");
    c.line(" or end markers repeated), the first in line " + std::to_string(n.padding.firstLine) +
           "; they are not rings.");
  }
  if (n.afterEndMarker.count > 0) {
    c.line(" Not read: " + plural(n.afterEndMarker.count, "value", "values") +
           " after the end marker of their series, the first in line " +
           std::to_string(n.afterEndMarker.firstLine) + ".");
  }
  for (const UnfinishedSeries& u : n.unfinished) {
    const std::string series = visibleBytes(trimRight(u.id)) + " of line " + std::to_string(u.line);
    if (u.nextLine == 0) {
      c.line(" The file ends inside the series " + series + ", before its end marker; it is not loaded.");
    } else {
      c.line(" The series " + series + " has no end marker before line " + std::to_string(u.nextLine) +
             ", where the series " + visibleBytes(trimRight(u.nextId)) + " begins; it is not loaded.");
    }
  }
  for (std::size_t i = 0; i < n.yearGaps.size() && i < kYearGapsShown; ++i) {
    const YearGap& g = n.yearGaps[i];
    c.line(" The series " + visibleBytes(trimRight(g.id)) + " has no values for " + yearSpan(g.firstYear, g.years) +
           " between lines " + std::to_string(g.lineBefore) + " and " + std::to_string(g.lineAfter) +
           ": missing rings.");
  }
  if (n.yearGaps.size() > kYearGapsShown) {
    c.line(" ... and " + std::to_string(n.yearGaps.size() - kYearGapsShown) + " more runs of years without values.");
  }
  showInnerMarkers(c, n.ringsOf999, "value of 999 inside a series in 0.001 mm is a ring of 0.999 mm",
                   "values of 999 inside series in 0.001 mm are rings of 0.999 mm");
  showInnerMarkers(c, n.gapsOf999, "value of 999 inside a series in 0.01 mm is a gap (a missing ring)",
                   "values of 999 inside series in 0.01 mm are gaps (missing rings)");
  showInnerMarkers(c, n.stopsInside, "value of -9999 inside a series is a missing ring",
                   "values of -9999 inside series are missing rings");
  if (n.missingCount > 0) {
    const std::string series = "series " + std::to_string(n.firstMissingSeries) + " [" +
                               visibleBytes(trimRight(n.firstMissingId)) + "]";
    const std::string what = n.nanCount == 0                 ? (n.missingCount == 1 ? "a negative value" : "negative values")
                             : n.nanCount == n.missingCount ? "NaN"
                                                            : "negative values or NaN";
    if (n.missingCount == 1) {
      c.line(" Note: 1 missing ring (" + what + "), in " + series + " in " + std::to_string(n.firstMissingYear) + ".");
    } else {
      c.line(" Note: " + std::to_string(n.missingCount) + " missing rings (" + what + "), the first in " + series +
             " in " + std::to_string(n.firstMissingYear) + ".");
    }
  }
  if (n.missingCount > 0 || !n.yearGaps.empty() || n.gapsOf999.count > 0 || n.stopsInside.count > 0) {
    c.line(" Missing rings keep their years but count for nothing: no statistic, mean, spline or dot.");
  }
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
  whileDoing("loading the ring-width file " + s.inputPath(),
             [&] { loadDataset(file, s.pithOffsets, s.variable, &spliner, s.dataset); });
  // The ring-width file is read whole: the report may be written now.
  startReport(s);
  showReadNotes(c, s.dataset);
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
  PithOffsetFile pith = pithOffsetDialogue(c, s.inputFileName);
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
