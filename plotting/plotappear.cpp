#include "plotting/plotappear.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>

#include "ground/fortran_format.h"
#include "plotting/colour_table.h"

namespace tamber {

namespace {

// A real typed for a tick or a limit, narrowed to the single precision of
// PlotSettings. Magnitudes beyond the float range are held at its largest
// value instead of overflowing the conversion.
float toSetting(double value) {
  return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// The colours of the classes of a cloud plot, class 1 first: blue, red,
// cyan, yellow, magenta, green, blue-violet, brown, grey, salmon, turquoise,
// pink, aquamarine, wheat, black. Neighbours differ in hue and lightness,
// and the nine first are nine different hues.
constexpr std::array<int, 15> kClassColourOrder = {9, 1, 11, 2, 13, 3, 10, 8, 7, 14, 12, 5, 4, 6, 15};

void reset(PlotSettings& s) {
  s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 255;
  s.blackBackground = 0;
  s.textColour = 15;
  s.frameColour = 15;
  switch (s.plotKind) {
    case kPlotDotClouds: {
      int capacity = std::clamp(s.classCapacity, 0, kMaxClasses);
      for (int k = 1; k <= capacity; ++k) {
        s.lineStyle[k] = 1;
        s.symbolStyle[k] = 18;
        // Classes take the fifteen drawing colours in turn, never the
        // background 0, in an order that keeps neighbouring classes apart
        // (no red beside green).
        s.lineColour[k] = s.symbolColour[k] = kClassColourOrder[static_cast<std::size_t>((k - 1) % 15)];
      }
      break;
    }
    case kPlotSeriesByAge:
    case kPlotSeriesByYear:
      s.lineStyle[1] = s.lineStyle[2] = 1;
      s.symbolColour[1] = 15;
      s.symbolStyle[1] = 18;
      // The series and their sample depth in blue (black in a [77] plot),
      // a curve an owner draws over them in red.
      s.lineColour[1] = s.lineColour[2] = 9;
      s.lineColour[3] = 1;
      break;
    default:  // kind 4 keeps its per-class entries (they are the cloud plot's)
      break;
  }
}

void background(Console& console, PlotSettings& s) {
  console.blank();
  console.menuLine("COLOR TABLE (Background Only) ____________________________");
  console.menuLine("Black(0) White(1)  USER DEFINED (2)");
  console.menuLine("___________________________________________________________");
  console.blank();
  console.blank();
  console.menuPrompt("Select new BACKGROUND color [0/1/2] : ");
  switch (console.freeIntOrStop()) {
    case 0:
      s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 0;
      s.blackBackground = 1;
      break;
    case 1:
      s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 255;
      s.blackBackground = 0;
      break;
    case 2:
      console.menuPrompt("Enter RED value [0-255] > ");
      s.backgroundRed = console.freeIntOrStop();
      console.menuPrompt("Enter GREEN value [0-255] > ");
      s.backgroundGreen = console.freeIntOrStop();
      console.menuPrompt("Enter BLUE value [0-255] > ");
      s.backgroundBlue = console.freeIntOrStop();
      s.blackBackground = 0;
      break;
    default:
      break;
  }
}

// The texts of one per-class dialogue of the dot-cloud plot.
struct ClassDialogue {
  const char* heading1;
  const char* heading2;
  const char* heading3;
  const char* classPrompt;
  const char* valuePrompt;
  BasedArray<int> PlotSettings::*entry;
};

ClassDialogue classDialogue(int choice) {
  switch (choice) {
    case 3:
      return {"Select age class to color:", "[enter  0  to color all classes the same]", "[enter -1  to quit]",
              "Enter the classnum to color: ", "Select new LINE color: [0-15] : ", &PlotSettings::lineColour};
    case 5:
      return {"Select age class to color:", "[enter  0  to color all classes the same]", "[enter -1  to quit]",
              "Enter the classnum to color : ", "Select new SYMBOL color: [0-15] : ", &PlotSettings::symbolColour};
    case 6:
      return {"Select age class to change:", "[enter  0  to change all classes the same]", "[enter -1  to quit]",
              "Enter the classnum to change : ", "Select new LINE style [1-8] : ", &PlotSettings::lineStyle};
    default:  // 7
      return {"Select age class to change:", "[enter  0  to change all classes the same]",
              "[enter -1  to quit]  <32 = no symbol, 18 = star>", "Enter the classnum to change : ",
              "Select new SYMBOL style [0-126] <32 = no symbol> : ", &PlotSettings::symbolStyle};
  }
}

std::string classField(int k, const AgeClass& ageClass) {
  return "[" + fmtI(k, 3) + "] " + fmtI(ageClass.startAge, 4) + "-" + fmtI(ageClass.stopAge, 4);
}

// Loops until the class number -1: list the classes, take a class number
// (0 for all) and a value for its entry.
void perClass(Console& console, PlotSettings& s, std::span<const AgeClass> classes) {
  const ClassDialogue dialogue = classDialogue(s.choice);
  const int count = s.classCount;
  BasedArray<int>& entry = s.*dialogue.entry;
  for (;;) {
    console.blank();
    console.menuLine(dialogue.heading1);
    console.menuLine(dialogue.heading2);
    console.menuLine(dialogue.heading3);
    console.blank();
    for (int k = 1; k <= count; k += 2) {
      std::string row = classField(k, classes[k - 1]);
      if (k + 1 <= count) row += "   " + classField(k + 1, classes[k]);
      console.menuLine(row);
    }
    console.blank();
    console.menuPrompt(dialogue.classPrompt);
    int classNumber = console.freeIntOrStop();
    if (classNumber == -1) return;
    if (classNumber < 0 || classNumber > count) {
      console.menuLine("Age class " + std::to_string(classNumber) + " does not exist: enter 1 to " +
                       std::to_string(count) + ", 0 for all classes or -1 to quit.");
      continue;
    }
    console.menuPrompt(dialogue.valuePrompt);
    int value = console.fixedIntOrStop(4);
    if (classNumber == 0) {
      for (int k = 1; k <= count; ++k) entry[k] = value;
    } else {
      entry[classNumber] = value;
    }
  }
}

// Choices 3, 5, 6 and 7 of the single age-class view: [1] is the spline fit
// (and the dots), [2] the error bounds.
void singleClass(Console& console, PlotSettings& s) {
  switch (s.choice) {
    case 3: {
      console.blank();
      console.menuLine("Change Spline Fit color   [1]");
      console.menuPrompt("Change Error Bounds color [2] :");
      int which = console.fixedIntOrStop(4);
      console.blank();
      console.menuPrompt("Select new LINE color [0-15] : ");
      int colour = console.fixedIntOrStop(4);
      if (which == 1 || which == 2) s.lineColour[which] = colour;
      break;
    }
    case 5:
      console.blank();
      console.menuPrompt("Select new SYMBOL color [0-15]  : ");
      s.symbolColour[1] = console.fixedIntOrStop(4);
      break;
    case 6: {
      console.blank();
      console.menuLine("Change Spline Fit   [1]");
      console.menuPrompt("Change Error Bounds [2] : ");
      int which = console.fixedIntOrStop(4);
      console.blank();
      console.menuPrompt("Select new LINE style [1-8] : ");
      int style = console.fixedIntOrStop(4);
      if (which == 1 || which == 2) s.lineStyle[which] = style;
      break;
    }
    default:  // 7
      console.blank();
      console.menuPrompt("Select new SYMBOL style [0-126] <32 = no symbol> : ");
      s.symbolStyle[1] = console.fixedIntOrStop(4);
      break;
  }
}

// Choices 8 to 19: the question with the current value, then "to > ".
void tickOrLimit(Console& console, PlotSettings& s) {
  enum class Answer { RealFree, IntFree, IntColumns };
  struct Row {
    const char* question;
    float PlotSettings::*real;
    int PlotSettings::*count;
    Answer answer;
  };
  static constexpr Row kRows[] = {
      {"Change X axis major tics from: ", &PlotSettings::xMajorTick, nullptr, Answer::RealFree},
      {"Change X axis minor tics from: ", nullptr, &PlotSettings::xMinorTicks, Answer::IntFree},
      {"Change Y axis major tics from: ", &PlotSettings::yMajorTick, nullptr, Answer::RealFree},
      {"Change Y axis minor tics from: ", nullptr, &PlotSettings::yMinorTicks, Answer::IntColumns},
      {"Change Z axis major tics from: ", &PlotSettings::zMajorTick, nullptr, Answer::RealFree},
      {"Change Z axis minor tics from: ", nullptr, &PlotSettings::zMinorTicks, Answer::IntColumns},
      {"Change X axis MAX value from: ", &PlotSettings::xHigh, nullptr, Answer::RealFree},
      {"Change X axis MIN value from: ", &PlotSettings::xLow, nullptr, Answer::RealFree},
      {"Change Y axis MAX value from: ", &PlotSettings::yHigh, nullptr, Answer::RealFree},
      {"Change Y axis MIN value from: ", &PlotSettings::yLow, nullptr, Answer::RealFree},
      {"Change Z axis MAX value from: ", &PlotSettings::zHigh, nullptr, Answer::RealFree},
      {"Change Z axis MIN value from: ", &PlotSettings::zLow, nullptr, Answer::RealFree},
  };
  const Row& row = kRows[s.choice - 8];
  // Major tick intervals are shown without decimals (F6.0), limits with
  // three (F8.3), minor tick counts as integers (I4).
  std::string current;
  if (row.count != nullptr) {
    current = fmtI(s.*row.count, 4);
  } else if (s.choice <= 12) {
    current = fmtF(s.*row.real, 6, 0);
  } else if (s.choice == 14 || s.choice == 15) {
    // The x limits are years in the calendar plots: widened rather than
    // asterisks for a year from -1000 down.
    current = fmtFWidened(s.*row.real, 8, 3);
  } else {
    current = fmtF(s.*row.real, 8, 3);
  }
  console.blank();
  console.menuLine(std::string(row.question) + current);
  console.menuPrompt("to > ");
  switch (row.answer) {
    case Answer::RealFree:
      s.*row.real = toSetting(console.freeRealOrStop());
      break;
    case Answer::IntFree:
      s.*row.count = console.freeIntOrStop();
      break;
    case Answer::IntColumns:
      s.*row.count = console.fixedIntOrStop(4);
      break;
  }
}

}  // namespace

void plotappear(Console& console, PlotSettings& settings, std::span<const AgeClass> classes) {
  const int choice = settings.choice;
  const int kind = settings.plotKind;
  // Only the dot-cloud record counts classes; the single age-class view works
  // on that same record and must not clear its count.
  if (kind == kPlotDotClouds) {
    settings.classCount = static_cast<int>(std::min<std::size_t>(classes.size(), kMaxClasses));
  }
  if (choice == kAppearanceReset) {
    reset(settings);
    return;
  }
  if (choice < 1 || choice > 19) return;
  const bool seriesKind = kind == kPlotSeriesByAge || kind == kPlotSeriesByYear;
  // Symbol colour and type do not exist in the series plots.
  if (seriesKind && (choice == 5 || choice == 7)) return;

  if (choice >= 2 && choice <= 5) printColourTableWhiteFirst(console);
  switch (choice) {
    case 1:
      background(console, settings);
      return;
    case 2:
      console.menuPrompt("Select new FRAME color [0-15] : ");
      settings.frameColour = console.freeIntOrStop();
      return;
    case 4:
      console.blank();
      console.menuPrompt("Select new TEXT color: [0-15] : ");
      settings.textColour = console.freeIntOrStop();
      return;
    case 3:
    case 5:
    case 6:
    case 7:
      if (kind == kPlotDotClouds) {
        perClass(console, settings, classes);
      } else if (kind == kPlotSingleClass) {
        singleClass(console, settings);
      } else if (seriesKind && choice == 3) {
        console.blank();
        console.menuPrompt("Select new LINE color: [0-15] : ");
        settings.lineColour[1] = console.freeIntOrStop();
      } else if (seriesKind && choice == 6) {
        console.blank();
        console.menuPrompt("Change LINE style: Enter a value [1-8] > ");
        settings.lineStyle[1] = console.freeIntOrStop();
      }
      return;
    default:
      tickOrLimit(console, settings);
      return;
  }
}

void plotappear(Console& console, PlotSettings& settings, const AgeClassSet& classes) {
  int count = std::clamp(classes.classCount, 0, kMaxClasses);
  plotappear(console, settings, std::span<const AgeClass>(classes.classes.data(), static_cast<std::size_t>(count)));
}

void plotappear(Console& console, PlotSettings& settings) {
  plotappear(console, settings, std::span<const AgeClass>());
}

void printAppearanceMenu(Console& console, AppearanceMenuForm form) {
  console.blank(2);
  console.menuLine("********** PLOT APPEARANCE MENU ***********");
  console.menuLine(" REPLOT              [0]   MAJOR ticks Y  [10] ");
  console.menuLine(" BACKGROUND color    [1]   MINOR ticks Y  [11]");
  console.menuLine(" FRAME color         [2]   MAJOR ticks Z  [12]");
  console.menuLine(" LINE color          [3]   MINOR ticks Z  [13]");
  console.menuLine(" TEXT color          [4]   Max. X         [14]");
  console.menuLine(" SYMBOL color        [5]   Min. X         [15]");
  console.menuLine(" LINE style          [6]   Max. Y         [16]");
  console.menuLine(" SYMBOL type         [7]   Min. Y         [17]");
  if (form == AppearanceMenuForm::DotCloud) {
    console.menuLine(" MAJOR ticks X       [8]   Max. Z         [18]");
    console.menuLine(" MINOR ticks X       [9]   Min. Z         [19]");
    console.menuLine(" <for 3d plot only>        ALTITUDE       [20]");
    console.menuLine(" <for 3d plot only>        AZIMUTH        [21]");
  } else {
    console.menuLine(" MAJOR ticks X       [8]   ");
    console.menuLine(" MINOR ticks X       [9]   ");
  }
}

}  // namespace tamber
