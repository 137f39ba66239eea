#pragma once
// Colour map 0 as Tamber uses it: sixteen colours chosen by index in every
// colour prompt. Entries 1 to 14 are PLplot's default colours and are never
// changed; entry 0 is the background and entry 15 its contrast, both set at
// the start of every plot sequence from the background choice.
#include <array>
#include <string_view>

#include "ground/console.h"
#include "plotting/plot_device.h"

namespace tamber {

// Entries of colour map 0 the program draws with besides the sixteen the
// prompts offer: the series in a translucent colour, the dots of a
// black-and-white cloud plot in a light grey under their black curves, and
// the reference line of an index plot.
inline constexpr int kTranslucentColour = 16;
inline constexpr int kLightDotColour = 17;
inline constexpr int kReferenceColour = 18;
inline constexpr int kColourMapEntries = 19;

struct ColourTable {
  struct Entry {
    std::string_view name;  // as the colour prompts call it
    int red = 0, green = 0, blue = 0;
  };
  static constexpr int kSize = 16;
  std::array<Entry, kSize> entries{};
};

// The table in effect for a background: entry 0 is the background colour,
// entry 15 white when blackBackground is 1 and black otherwise, and entries 1
// to 14 in the shades that read on the page: on a light page PLplot's pale
// colours (yellow, green, aquamarine, pink, wheat, grey, cyan, turquoise,
// salmon) become darker shades of their hue, on a dark page its dark ones
// (brown, blue, blue-violet) lighter ones, so that every colour reaches 3:1
// contrast against the page (the WCAG ratio of relative luminances).
ColourTable colourTable(int blackBackground, int backgroundRed, int backgroundGreen, int backgroundBlue);

// The contrast ratio of two colours (1 to 21).
double contrastRatio(const ColourTable::Entry& a, const ColourTable::Entry& b);

// The colour map of a plot sequence, before plinit: kColourMapEntries
// entries, 15 and 0 by the background choice, the shades of entries 1 to 14
// for the page (those that differ from PLplot's), the background itself
// (plscolbg overrides whatever plscol0 put into entry 0), then the
// program's own entries.
void setColourMap(PlotDevice& device, int blackBackground, int backgroundRed, int backgroundGreen,
                  int backgroundBlue);

// The colour map of a black-and-white plot on a device that draws in colour
// (a [77] plot saved as PDF, PNG or SVG), after setColourMap: every drawing
// colour black on a white background, as PLplot's monochrome PostScript
// device draws whatever the colours.
void setBlackOnWhite(PlotDevice& device);

// Entry `index` as `colour` with opacity `alpha` (0 to 1): lines drawn in it
// let the ones under them show through, so that where many cross the
// colour is deeper.
void setTranslucent(PlotDevice& device, int index, const ColourTable::Entry& colour, double alpha);

// The two printed forms of the table (blank line, title, three rows, closing
// line, blank line; every line after 13 blanks). They are fixed texts that do
// not follow the current background.
void printColourTableWhiteFirst(Console& console);  // the appearance dialogues
void printColourTableBlackFirst(Console& console);
// The form whose names are the colours drawn: entry 0 is the page, 15 its
// contrast.
void printColourTableForPage(Console& console, int blackBackground);

}  // namespace tamber
