#pragma once
// How a plot looks, and the dialogue that changes it.
//
// PlotSettings is what a plot looks like, in three parts: the page
// (background, frame and text colours), the axis window (limits and ticks)
// and the style table (line style and colour, symbol and its colour, per
// entry, as the owner uses them). Each plot owns one, or works on its
// owner's; a routine that needs one part takes that part alone.
//
// The dialogue is driven by the choices the owner offers
// (AppearanceChoice): those every plot has alike (commonAppearanceChoices)
// and the owner's own, such as the colours and styles of its entries. plotappear
// runs the one the user picked in the owner's menu, stores the answer and
// returns; it draws nothing, so a change shows at the next drawing.
#include <functional>
#include <span>
#include <vector>

#include "dataset/age_class.h"
#include "ground/console.h"
#include "ground/one_based.h"

namespace tamber {

// The choice number that resets the appearance (each owner resets its own).
inline constexpr int kAppearanceReset = 99;

// The default symbol (a small star) and line style (continuous) of every
// class and series.
inline constexpr int kDefaultSymbolStyle = 18;
inline constexpr int kDefaultLineStyle = 1;

// Entries of the style table: as many as the dataset has classes at most.
inline constexpr int kStyleEntries = kMaxClasses;

// The page: background, frame and text.
struct PageAppearance {
  int backgroundRed = 255, backgroundGreen = 255, backgroundBlue = 255;
  int blackBackground = 0;  // 1 after the black background was chosen
  int textColour = 15;      // labels and titles
  int frameColour = 15;     // box, ticks, numeric labels
};

// The axis window: limits and tick settings of x, y and z.
struct AxisWindow {
  float xLow = 0.0f, xHigh = 0.0f, yLow = 0.0f, yHigh = 0.0f, zLow = 0.0f, zHigh = 0.0f;
  float xMajorTick = 0.0f, yMajorTick = 0.0f, zMajorTick = 0.0f;  // major tick intervals
  int xMinorTicks = 0, yMinorTicks = 0, zMinorTicks = 0;           // minor intervals per major one
};

// The style table, entries 1..kStyleEntries: what each owner draws with
// entry k (see the owners).
struct StyleTable {
  BasedArray<int> lineStyle{1, kStyleEntries, 1};
  BasedArray<int> lineColour{1, kStyleEntries, 15};
  BasedArray<int> symbolStyle{1, kStyleEntries, 18};  // 18 star, 32 no symbol
  BasedArray<int> symbolColour{1, kStyleEntries, 15};
};

struct PlotSettings : PageAppearance, AxisWindow, StyleTable {};

// One choice of an appearance dialogue, as the owner of a plot offers it:
// its number in the owner's menu and the questions it asks.
struct AppearanceChoice {
  int choice;
  std::function<void(Console&, PlotSettings&)> ask;
};

// The choices every plot offers alike: 1 the background (black, white or a
// colour of the user's), 2 the frame colour and 4 the text colour (after the
// colour table), and 8 to 19 the tick settings and axis limits, each shown
// with its current value.
std::vector<AppearanceChoice> commonAppearanceChoices();

// Runs the dialogue of `choice` among `choices`; a choice not offered
// returns at once without output. Answers are stored as typed, without range
// checks (PLplot refuses unusable colours, styles and symbols when it
// draws); an answer that cannot be read as a number ends the run
// (InputConversionError).
void plotappear(Console& console, PlotSettings& settings, int choice, std::span<const AppearanceChoice> choices);

// The page as a reset leaves it: a white background, text and frame in
// colour 15. Ticks, limits and the style table are the owner's to reset.
void resetPage(PageAppearance& page);

}  // namespace tamber
