#pragma once
// How a plot looks, and the one dialogue that changes it.
//
// PlotSettings is the appearance record of a plot: background, colours, line
// styles and symbols (per age class for the dot clouds), ticks and axis
// limits. The series plots and the dot-cloud session each own one; the
// single age-class view works on the dot-cloud session's. plotappear runs the
// dialogue for the choice the user picked in the owner's menu, stores the
// answer and returns; it draws nothing, so a change shows at the next drawing.
#include <span>

#include "dataset/age_class.h"
#include "ground/console.h"
#include "ground/one_based.h"

namespace tamber {

// Plot kinds, the dialogues differ by them.
inline constexpr int kPlotSeriesByAge = 1;   // series plots aligned by cambial age
inline constexpr int kPlotSeriesByYear = 2;  // series plots by calendar year
inline constexpr int kPlotDotClouds = 3;     // the dot-cloud plot, one entry per age class
inline constexpr int kPlotSingleClass = 4;   // one age class with its spline and error bounds

// The choice number that resets the appearance.
inline constexpr int kAppearanceReset = 99;

// The default symbol (a small star) and line style (continuous) of every
// class and series.
inline constexpr int kDefaultSymbolStyle = 18;
inline constexpr int kDefaultLineStyle = 1;

struct PlotSettings {
  int choice = 0;  // the number picked in the owner's menu; 99 resets
  int backgroundRed = 255, backgroundGreen = 255, backgroundBlue = 255;
  int blackBackground = 0;  // 1 after the black background was chosen
  // Per class, indexed 1..50. Kinds 1 and 2: lineColour[1] series and depth
  // line, lineColour[3] a curve over them, lineStyle[1] all lines. Kind 3: class
  // k's spline, its line style, its dots. Kind 4: [1] spline fit and dots,
  // [2] error bounds.
  BasedArray<int> lineStyle{1, kMaxClasses, 1};
  BasedArray<int> lineColour{1, kMaxClasses, 15};
  int textColour = 15;   // labels and titles
  int frameColour = 15;  // box, ticks, numeric labels
  float xMajorTick = 0.0f, yMajorTick = 0.0f, zMajorTick = 0.0f;  // major tick intervals
  int xMinorTicks = 0, yMinorTicks = 0, zMinorTicks = 0;           // minor intervals per major one
  BasedArray<int> symbolStyle{1, kMaxClasses, 18};  // 18 star, 32 no symbol
  BasedArray<int> symbolColour{1, kMaxClasses, 15};
  float xLow = 0.0f, xHigh = 0.0f, yLow = 0.0f, yHigh = 0.0f, zLow = 0.0f, zHigh = 0.0f;
  int plotKind = 0;                   // kPlotSeriesByAge ... kPlotSingleClass, set by the owner
  int classCapacity = kMaxClasses;    // entries a kind-3 reset fills (at most 50)
  int classCount = 0;                 // classes the kind-3 dialogues offer
};

// Runs the dialogue for settings.choice (1 to 19, or 99 to reset; any other
// choice returns at once without output). `classes` are the age classes the
// kind-3 dialogues list and offer; for kind 3 their number becomes
// settings.classCount (at most 50). Kinds 1, 2 and 4 need no classes and
// leave classCount alone.
//
// Answers are stored as typed, without range checks (PLplot refuses unusable
// colours, styles and symbols when it draws), except that a class number
// other than -1, 0 or 1..classCount is refused with a notice. An answer that
// cannot be read as a number ends the run (InputConversionError).
void plotappear(Console& console, PlotSettings& settings, std::span<const AgeClass> classes);
void plotappear(Console& console, PlotSettings& settings, const AgeClassSet& classes);
void plotappear(Console& console, PlotSettings& settings);

// The PLOT APPEARANCE MENU block printed by the dot-cloud session (rows for
// choices 0 to 21) and, in its short form, by the single age-class view
// (choices 0 to 9). The owner prints its options block and reads the answer.
enum class AppearanceMenuForm { DotCloud, SingleClass };
void printAppearanceMenu(Console& console, AppearanceMenuForm form);

}  // namespace tamber
