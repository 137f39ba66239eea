#include "clouds/dotcloud.h"

#include <algorithm>
#include <span>

#include "clouds/cloud_appearance.h"
#include "clouds/cloud_export.h"
#include "clouds/normalise.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "plotting/plot_sequence.h"

namespace tamber {

namespace {

constexpr const char* kDisplayNotice = "     >>> Hit Return to Display Plot <<<";
constexpr int kAngleColumns = 6;   // the altitude and azimuth answers: F6.2
constexpr int kAngleDecimals = 2;

// Everything one visit works on.
struct Visit {
  const Session& run;
  DotCloudSession& session;
  const RingWidthDataset& dataset;
  AnalysisVariable variable;
};

// Where the session goes after an answer of the options menu.
enum class Next {
  Plot,        // the plot loop: notice, drawing, then the menu
  SaveMono,    // the same with the drawing saved in black and white ([77])
  SaveColour,  // and in colour ([88])
  Menu,        // the menu again without a drawing
  StartAgain,  // the opening lines and a new definition
  Return,      // back to the main menu
};

void pause(Console& c) {
  c.blank();
  c.returnPause(std::string(kMenuIndent) + "  Hit RETURN to continue : ");
}

void openingLines(const Visit& v) {
  v.run.report << "\n\n Dot-Cloud Construction *********************\n";
  v.run.console.blank();
  v.run.console.menuLine("The age class distributions for this data set range");
  v.run.console.menuLine("from " + fmtI(v.dataset.minAge, 2) + " to " + fmtI(v.dataset.maxAge, 4) + ". ");
}

void appearance(const Visit& v, int choice) {
  PlotSettings& s = v.session.settings;
  if (choice == kAppearanceReset) {
    resetCloudAppearance(s);
    return;
  }
  const AgeClassSet& classes = v.session.classes;
  const int count = std::clamp(classes.classCount, 0, kMaxClasses);
  plotappear(v.run.console, s, choice,
             cloudAppearanceChoices(std::span<const AgeClass>(classes.classes.data(), static_cast<std::size_t>(count))));
}

// The build (gathering, bandwidths, fits, summary), the range step and the
// plotting-control heading. False when the session must start again.
bool buildAndPrepare(const Visit& v) {
  DotCloudSession& s = v.session;
  s.normStatus.clear();
  if (buildClouds(v.run.console, v.run.report, s.classes, v.dataset, s.clouds) == BuildOutcome::StartAgain) return false;
  cloudRanges(s.settings, s.labels, s.clouds.summary, v.variable);
  v.run.console.blank();
  v.run.console.line(" Dot Cloud Plotting Control _______________");
  v.run.console.blank();
  return true;
}

void draw(const Visit& v, PlotDestination destination) {
  DotCloudSession& s = v.session;
  CloudView view{s.view3d, s.altitude, s.azimuth, s.normalisedFlag == 1, s.normStatus};
  drawClouds(v.run, destination, s.settings, s.classes, s.clouds, s.labels, view);
}

void printOptionsMenu(Console& c, int classCount, int view3d) {
  printAppearanceMenu(c, AppearanceMenuForm::DotCloud);
  c.menuLine("             -PLOT OPTIONS MENU- ");
  if (classCount >= 2) {
    c.menuLine(view3d == 0 ? " VIEW 3D plot        [33]  save PLOT(b/w) [77]"
                           : " turn 3D OFF         [33]  save PLOT(b/w) [77]");
  }
  c.menuLine(" NORMALIZE           [44]  save PLOT(rgb) [88] ");
  c.menuLine(" VIEW curve fit      [55]  RESET options  [99]");
  c.menuLine(" SAVE data           [66]  RETURN TO MAIN");
  c.menuLine("                                     MENU [-1]  ");
  c.menuLine("____________________________________________");
  c.blank();
  c.menuPrompt(" enter option number : ");
}

// A new viewing angle, read with two implied decimals; no range check and no
// recovery.
float askAngle(Console& c, const char* name, float current) {
  c.blank();
  c.menuPrompt(std::string(" change ") + name + " from " + fmtF(current, 6, 2) + " to : ");
  return c.fixedRealOrStop(kAngleColumns, kAngleDecimals);
}

Next normalise(const Visit& v) {
  DotCloudSession& s = v.session;
  Console& c = v.run.console;
  if (s.fitViewedFlag == 1) {
    c.blank();
    c.menuLine("To see the Normalized Splines and Clouds");
    c.menuLine("AFTER viewing the spline fits you must select");
    c.menuLine("RESET OPTIONS to rebuild the original age clouds.");
    pause(c);
    return Next::Menu;
  }
  NormOutcome outcome =
      tamberplot3(c, v.run.report, builtClassCount(s.classes, s.clouds), s.clouds.clouds, s.clouds.splines, s.normStatus);
  if (outcome.noCommonPeriod) {
    c.blank();
    c.menuLine("There is no common period amongst the age-classes");
    c.blank();
    c.menuLine("that can be used to normalize the clouds.");
    return Next::Menu;
  }
  s.normalisedFlag = 1;
  s.labels.y = kNormalisedYLabel;
  // The window holds the normalised values drawn, whatever their range
  // before.
  normalisedRanges(s.settings, s.clouds, s.normStatus, builtClassCount(s.classes, s.clouds));
  return Next::Plot;
}

void viewCurveFit(const Visit& v) {
  DotCloudSession& s = v.session;
  Console& c = v.run.console;
  if (s.normalisedFlag != 0) {
    c.blank();
    c.menuLine("To see the spline fits for the age clouds");
    c.menuLine("AFTER normalizing you must select RESET OPTIONS");
    c.menuLine("to rebuild the original age clouds.");
    pause(c);
    return;
  }
  // The view's class menu has no way back without a class to pick.
  if (builtClassCount(s.classes, s.clouds) < 1) {
    c.blank();
    c.menuLine("There is no age class to view.");
    return;
  }
  s.fitViewedFlag = 1;
  Tamberplt4(v.run, s.view, s.classes, s.clouds, s.settings, v.variable);
}

Next reset(const Visit& v) {
  DotCloudSession& s = v.session;
  s.altitude = kDefaultAltitude;
  s.azimuth = kDefaultAzimuth;
  s.normalisedFlag = 0;
  s.fitViewedFlag = 0;
  appearance(v, kAppearanceReset);
  return buildAndPrepare(v) ? Next::Plot : Next::StartAgain;
}

// One pass of the options menu: shows it, reads the answer and carries it out.
Next optionsMenu(const Visit& v) {
  DotCloudSession& s = v.session;
  Console& c = v.run.console;
  printOptionsMenu(c, builtClassCount(s.classes, s.clouds), s.view3d);
  std::optional<int> answer = c.fixedInt(2);
  const int n = answer ? *answer : 0;
  if (answer && n < 0) return Next::Return;
  if (answer && n >= 1 && n <= 19) {
    appearance(v, n);
    return Next::Menu;
  }
  switch (answer ? n : -1) {
    case 0:
      return Next::Plot;
    case 20:
      s.altitude = askAngle(c, "altitude", s.altitude);
      return Next::Plot;
    case 21:
      s.azimuth = askAngle(c, "azimuth", s.azimuth);
      return Next::Plot;
    case 33:
      s.view3d = 1 - s.view3d;
      return Next::Plot;
    case 44:
      return normalise(v);
    case 55:
      viewCurveFit(v);
      return Next::Menu;
    case 66:
      savecloud(c, v.run.protectedFiles, s.classes, s.clouds.clouds, s.clouds.splines, s.clouds.summary, s.normalisedFlag);
      return Next::Menu;
    case 77:
      return Next::SaveMono;
    case 88:
      return Next::SaveColour;
    case 99:
      return reset(v);
    default:
      c.blank();
      c.menuLine("Unknown option re-enter a valid number");
      pause(c);
      return Next::Menu;
  }
}

// The plot loop and the options menu, until the user leaves or a rebuild
// sends the session back to its opening lines.
Next plotLoop(const Visit& v) {
  Next next = Next::Plot;
  for (;;) {
    if (next == Next::Plot || next == Next::SaveMono || next == Next::SaveColour) {
      v.run.console.noticeWait(kDisplayNotice);
      draw(v, next == Next::SaveMono     ? PlotDestination::BlackAndWhiteFile
              : next == Next::SaveColour ? PlotDestination::ColourFile
                                         : PlotDestination::Screen);
    }
    next = optionsMenu(v);
    if (next == Next::StartAgain || next == Next::Return) return next;
  }
}

}  // namespace

void dotcloud(const Session& run, DotCloudSession& session, const RingWidthDataset& dataset,
              AnalysisVariable variable) {
  Console& console = run.console;
  std::ostream& report = run.report;
  const Visit v{run, session, dataset, variable};
  if (dataset.seriesCount < 1 || dataset.series.empty()) {
    console.blank();
    console.menuLine("There are no series in this data set to build age classes from.");
    return;
  }

  session.altitude = kDefaultAltitude;
  session.azimuth = kDefaultAzimuth;
  session.view3d = 0;

  for (;;) {
    openingLines(v);
    if (defineAgeClasses(console, report, session.classes, session.random, dataset.minAge, dataset.maxAge,
                         dataset.maxAge3) == ClassDefinitionOutcome::StartAgain) {
      continue;
    }
    session.normalisedFlag = 0;
    if (splineParameterDialogue(console, session.classes) == SplineParameterOutcome::RedefineClasses) continue;
    writeClassListing(report, session.classes);
    appearance(v, kAppearanceReset);
    if (!buildAndPrepare(v)) continue;
    if (plotLoop(v) == Next::Return) return;
  }
}

}  // namespace tamber
