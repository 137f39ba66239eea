/*
 * Asks the questions that change a plot's page colours, ticks and axis limits, and stores the
 * answers in the settings the caller passes in. An owner takes the common list of choices, may
 * append its own, and hands the list back with the number picked; the matching entry's function
 * then runs its dialogue on the console. Nothing is drawn here, so the owner must redraw to show a
 * change. The page reset is separate and asks nothing.
 */
#include "plotting/plotappear.h"

#include <algorithm>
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
  // The clamp has to come before the cast, because converting a double outside float's range is
  // undefined. An answer of 1e300 is stored as FLT_MAX, about 3.4e38.
  return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

void background(Console& console, PageAppearance& s) {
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
    // The flag stays 0 for a typed colour, even 0, 0, 0, so it records that choice 0 was taken and
    // not that the page is dark.
    case 2:
      console.menuPrompt("Enter RED value [0-255] > ");
      s.backgroundRed = console.freeIntOrStop();
      console.menuPrompt("Enter GREEN value [0-255] > ");
      s.backgroundGreen = console.freeIntOrStop();
      console.menuPrompt("Enter BLUE value [0-255] > ");
      s.backgroundBlue = console.freeIntOrStop();
      s.blackBackground = 0;
      break;
    // Another number leaves the page as it was, and the question is not repeated.
    default:
      break;
  }
}

// Choices 8 to 19: the question with the current value, then "to > ".
void tickOrLimit(Console& console, AxisWindow& s, int choice) {
  enum class Answer { RealFree, IntFree, IntColumns };
  struct Row {
    const char* question;
    float AxisWindow::*real;
    int AxisWindow::*count;
    Answer answer;
  };
  // Row order is the menu numbering: choice 8 is row 0 and choice 19 row 11. Each row sets exactly
  // one of the two member pointers, and its answer kind must agree with it, since the read below
  // dereferences that pointer unchecked.
  static constexpr Row kRows[] = {
      {"Change X axis major tics from: ", &AxisWindow::xMajorTick, nullptr, Answer::RealFree},
      {"Change X axis minor tics from: ", nullptr, &AxisWindow::xMinorTicks, Answer::IntFree},
      {"Change Y axis major tics from: ", &AxisWindow::yMajorTick, nullptr, Answer::RealFree},
      {"Change Y axis minor tics from: ", nullptr, &AxisWindow::yMinorTicks, Answer::IntColumns},
      {"Change Z axis major tics from: ", &AxisWindow::zMajorTick, nullptr, Answer::RealFree},
      {"Change Z axis minor tics from: ", nullptr, &AxisWindow::zMinorTicks, Answer::IntColumns},
      {"Change X axis MAX value from: ", &AxisWindow::xHigh, nullptr, Answer::RealFree},
      {"Change X axis MIN value from: ", &AxisWindow::xLow, nullptr, Answer::RealFree},
      {"Change Y axis MAX value from: ", &AxisWindow::yHigh, nullptr, Answer::RealFree},
      {"Change Y axis MIN value from: ", &AxisWindow::yLow, nullptr, Answer::RealFree},
      {"Change Z axis MAX value from: ", &AxisWindow::zHigh, nullptr, Answer::RealFree},
      {"Change Z axis MIN value from: ", &AxisWindow::zLow, nullptr, Answer::RealFree},
  };
  // Needs a choice from 8 to 19; nothing here checks the index.
  const Row& row = kRows[choice - 8];
  // Major tick intervals are shown without decimals (F6.0), limits with
  // three (F8.3), minor tick counts as integers (I4).
  std::string current;
  if (row.count != nullptr) {
    current = fmtI(s.*row.count, 4);
  } else if (choice <= 12) {
    // Of the real-valued rows, only the major ticks (8, 10, 12) are numbered up to 12. The format
    // hides a fraction such as that of 0.5, but the stored value keeps it.
    current = fmtF(s.*row.real, 6, 0);
  } else if (choice == 14 || choice == 15) {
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

std::vector<AppearanceChoice> commonAppearanceChoices() {
  std::vector<AppearanceChoice> choices = {
      {1, [](Console& console, PlotSettings& s) { background(console, s); }},
      {2,
       [](Console& console, PlotSettings& s) {
         printColourTableWhiteFirst(console);
         console.menuPrompt("Select new FRAME color [0-15] : ");
         s.frameColour = console.freeIntOrStop();
       }},
      {4,
       [](Console& console, PlotSettings& s) {
         printColourTableWhiteFirst(console);
         console.blank();
         console.menuPrompt("Select new TEXT color: [0-15] : ");
         s.textColour = console.freeIntOrStop();
       }},
  };
  for (int choice = 8; choice <= 19; ++choice) {
    // The number is captured by value because the function runs after the loop has ended.
    choices.push_back({choice, [choice](Console& console, PlotSettings& s) { tickOrLimit(console, s, choice); }});
  }
  return choices;
}

// The first entry with the number wins, so an owner's entry appended after a common one of the
// same number would not run.
void plotappear(Console& console, PlotSettings& settings, int choice, std::span<const AppearanceChoice> choices) {
  for (const AppearanceChoice& offered : choices) {
    if (offered.choice == choice) {
      offered.ask(console, settings);
      return;
    }
  }
}

// These values repeat the member defaults of PageAppearance; change both together, or a reset page
// will differ from a new one.
void resetPage(PageAppearance& s) {
  s.backgroundRed = s.backgroundGreen = s.backgroundBlue = 255;
  s.blackBackground = 0;
  s.textColour = 15;
  s.frameColour = 15;
}

}  // namespace tamber
