/*
 * Supplies the choices, the reset and the menu text with which the user changes how the dot-cloud
 * plot and the single age-class view look. Both choice lists start from commonAppearanceChoices
 * and add choices 3, 5, 6 and 7 as lambdas that edit the PlotSettings they are given. The plot's
 * lambdas run perClass, which edits one entry per age class; the view's run singleClass, which
 * edits entries 1 and 2. resetCloudAppearance writes the starting styles and colours into the same
 * tables.
 */
#include "clouds/cloud_appearance.h"

#include <algorithm>
#include <array>
#include <string>

#include "ground/fortran_format.h"
#include "plotting/colour_table.h"

namespace tamber {

namespace {

// The colours of the classes of a cloud plot, class 1 first: blue, red,
// turquoise, magenta, cyan, brown, grey, black, the eight of the colour
// table whose shades stay apart also for colour-blind readers (see
// plotting/colour_table); from class 9 on they repeat, and the cloud plot
// gives the repeated classes other symbols and line styles.
constexpr std::array<int, 8> kClassColourOrder = {9, 1, 12, 13, 11, 8, 7, 15};

// The texts of one per-class dialogue of the dot-cloud plot.
struct ClassDialogue {
  // The texts are string literals, so the record can be returned and copied without owning them.
  const char* heading1;
  const char* heading2;
  const char* heading3;
  const char* classPrompt;
  const char* valuePrompt;
  BasedArray<int> PlotSettings::*entry;
};

// Pairs the texts of a choice with a pointer to the PlotSettings table that takes the answer, so
// perClass needs just one loop for the four choices. Choice 7 is the default branch, so an
// unexpected number would edit the symbol styles.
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

// The fixed widths keep the two columns in perClass aligned: class 3 with ages 11 to 20 gives "[
// 3]   11-  20".
std::string classField(int k, const AgeClass& ageClass) {
  return "[" + fmtI(k, 3) + "] " + fmtI(ageClass.startAge, 4) + "-" + fmtI(ageClass.stopAge, 4);
}

// Loops until the class number -1: list the classes, take a class number
// (0 for all) and a value for its entry.
void perClass(Console& console, PlotSettings& s, int choice, std::span<const AgeClass> classes) {
  const ClassDialogue dialogue = classDialogue(choice);
  // However long the span is, the count stops at kMaxClasses, which keeps the index into entry
  // within the range that resetCloudAppearance fills.
  const int count = static_cast<int>(std::min<std::size_t>(classes.size(), kMaxClasses));
  // A reference into the caller's settings: each value takes effect at once, and leaving with -1
  // undoes nothing.
  BasedArray<int>& entry = s.*dialogue.entry;
  for (;;) {
    console.blank();
    console.menuLine(dialogue.heading1);
    console.menuLine(dialogue.heading2);
    console.menuLine(dialogue.heading3);
    console.blank();
    // Class numbers start at 1 and the span at 0, so classes[k] is class k + 1. With 5 classes the
    // rows are 1 and 2, 3 and 4, then 5 alone, where the test on k + 1 prevents a read past the
    // end.
    for (int k = 1; k <= count; k += 2) {
      std::string row = classField(k, classes[k - 1]);
      if (k + 1 <= count) row += "   " + classField(k + 1, classes[k]);
      console.menuLine(row);
    }
    console.blank();
    console.menuPrompt(dialogue.classPrompt);
    int classNumber = console.freeIntOrStop();
    if (classNumber == -1) return;
    // Checked before the value is asked for, so a refused number changes nothing and the list is
    // shown again. With no classes, 0 still passes but writes nothing.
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
void singleClass(Console& console, PlotSettings& s, int choice) {
  switch (choice) {
    case 3: {
      console.blank();
      console.menuLine("Change Spline Fit color   [1]");
      console.menuPrompt("Change Error Bounds color [2] :");
      int which = console.fixedIntOrStop(4);
      console.blank();
      console.menuPrompt("Select new LINE color [0-15] : ");
      int colour = console.fixedIntOrStop(4);
      // The target is checked only after both questions are answered; anything but 1 or 2 drops
      // the new colour and leaves the table as it was.
      if (which == 1 || which == 2) s.lineColour[which] = colour;
      break;
    }
    case 5:
      console.blank();
      console.menuPrompt("Select new SYMBOL color [0-15]  : ");
      // The dots belong to entry 1 alone, so no target is asked for here.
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

}  // namespace

std::vector<AppearanceChoice> cloudAppearanceChoices(std::span<const AgeClass> classes) {
  std::vector<AppearanceChoice> choices = commonAppearanceChoices();
  for (int choice : {3, 5, 6, 7}) {
    // Each lambda copies choice, whose loop variable ends with its pass, and the span, which is
    // only a pointer and a length. The ages are therefore read when the choice runs, while the
    // number of classes is fixed here.
    choices.push_back({choice, [choice, classes](Console& console, PlotSettings& s) {
                         if (choice == 3 || choice == 5) printColourTableWhiteFirst(console);
                         perClass(console, s, choice, classes);
                       }});
  }
  return choices;
}

void resetCloudAppearance(PlotSettings& s) {
  resetPage(s);
  // Fills every entry, not just those of classes in use. Class 1 takes index 0, colour 9; class 8
  // index 7, colour 15; class 9 index 0 again.
  for (int k = 1; k <= kMaxClasses; ++k) {
    s.lineStyle[k] = kDefaultLineStyle;
    s.symbolStyle[k] = kDefaultSymbolStyle;
    // Classes take the eight colours in turn, never the background 0.
    s.lineColour[k] = s.symbolColour[k] =
        kClassColourOrder[static_cast<std::size_t>((k - 1) % kClassColourOrder.size())];
  }
}

std::vector<AppearanceChoice> singleClassAppearanceChoices() {
  std::vector<AppearanceChoice> choices = commonAppearanceChoices();
  for (int choice : {3, 5, 6, 7}) {
    choices.push_back({choice, [choice](Console& console, PlotSettings& s) {
                         if (choice == 3 || choice == 5) printColourTableWhiteFirst(console);
                         singleClass(console, s, choice);
                       }});
  }
  return choices;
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
  // The two forms differ only in these last rows. They are plain text, so a new choice needs an
  // entry in a choice list as well.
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
