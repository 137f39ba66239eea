#include "plotting/colour_table.h"

#include <cmath>
#include <span>

namespace tamber {

namespace {

constexpr ColourTable::Entry kDefaultEntries[ColourTable::kSize] = {
    {"Black or White", 0, 0, 0},  // the background; filled in by colourTable()
    {"Red", 255, 0, 0},
    {"Yellow", 255, 255, 0},
    {"Green", 0, 255, 0},
    {"Aquamarine", 127, 255, 212},
    {"Pink", 255, 192, 203},
    {"Wheat", 245, 222, 179},
    {"Grey", 190, 190, 190},
    {"Browm", 165, 42, 42},
    {"Blue", 0, 0, 255},
    {"BlueViolet", 138, 43, 226},
    {"Cyan", 0, 255, 255},
    {"Turquoise", 64, 224, 208},
    {"Magenta", 255, 0, 255},
    {"Salmon", 250, 128, 114},
    {"White or Black", 0, 0, 0},  // the contrast; filled in by colourTable()
};

// A colour drawn in another shade than PLplot's own.
struct Shade {
  int index;
  int red, green, blue;
};

// On a light page: where PLplot's colour is too pale to read on white (under
// the usual 3:1 contrast), a darker shade of the same hue; and the eight
// colours the age classes take first (blue, red, turquoise, magenta, cyan,
// brown, grey and black) in shades chosen to stay apart also for readers
// with red-green colour blindness: every two of them differ by a CIEDE2000
// colour difference of 15 or more in normal vision and under simulated
// deuteranopia and protanopia (the palette of Okabe and Ito, 2002, adapted
// to the colours' names and to 3:1 on white). Names and indices stay; the
// colours not listed are drawn as they are.
constexpr Shade kLightPageShades[] = {
    {1, 225, 90, 45},  {2, 150, 110, 0},  {3, 0, 128, 0},    {4, 0, 130, 100},   {5, 200, 40, 110},
    {6, 140, 100, 40}, {7, 90, 90, 90},   {8, 135, 60, 5},   {9, 0, 60, 255},    {11, 20, 145, 235},
    {12, 40, 155, 130}, {13, 175, 0, 140}, {14, 205, 95, 90},
};

// On a dark page: lighter shades of the colours too dark to read on black.
constexpr Shade kDarkPageShades[] = {
    {8, 215, 110, 90},
    {9, 90, 130, 255},
    {10, 170, 110, 255},
};

// Relative luminance of an sRGB colour (WCAG 2).
double luminance(int red, int green, int blue) {
  auto linear = [](int c) {
    const double v = static_cast<double>(c) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// A page is light when black reads better on it than white.
bool lightPage(int red, int green, int blue) {
  const double l = luminance(red, green, blue);
  return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05);
}

void printTable(Console& console, std::string_view firstRow, std::string_view lastRow) {
  console.blank();
  console.menuLine("COLOR TABLE ______________________________________________");
  console.menuLine(firstRow);
  console.menuLine("Wheat(6)  Grey(7)  Browm(8)  Blue(9)  BlueViolet(10)");
  console.menuLine(lastRow);
  console.menuLine("___________________________________________________________");
  console.blank();
}

}  // namespace

double contrastRatio(const ColourTable::Entry& a, const ColourTable::Entry& b) {
  const double la = luminance(a.red, a.green, a.blue) + 0.05;
  const double lb = luminance(b.red, b.green, b.blue) + 0.05;
  return la > lb ? la / lb : lb / la;
}

ColourTable colourTable(int blackBackground, int backgroundRed, int backgroundGreen, int backgroundBlue) {
  ColourTable table;
  const bool light = lightPage(backgroundRed, backgroundGreen, backgroundBlue);
  for (int i = 0; i < ColourTable::kSize; ++i) table.entries[i] = kDefaultEntries[i];
  const std::span<const Shade> shades = light ? std::span<const Shade>(kLightPageShades)
                                              : std::span<const Shade>(kDarkPageShades);
  for (const Shade& shade : shades) {
    ColourTable::Entry& entry = table.entries[shade.index];
    entry.red = shade.red;
    entry.green = shade.green;
    entry.blue = shade.blue;
  }
  table.entries[0].red = backgroundRed;
  table.entries[0].green = backgroundGreen;
  table.entries[0].blue = backgroundBlue;
  int contrast = blackBackground == 1 ? 255 : 0;
  table.entries[15].red = table.entries[15].green = table.entries[15].blue = contrast;
  return table;
}

void setColourMap(PlotDevice& device, int blackBackground, int backgroundRed, int backgroundGreen,
                  int backgroundBlue) {
  device.plscmap0n(kColourMapEntries);
  if (blackBackground == 1) {
    device.plscol0(15, 255, 255, 255);
    device.plscol0(0, 0, 0, 0);
  } else {
    device.plscol0(0, 255, 255, 255);
    device.plscol0(15, 0, 0, 0);
  }
  // The colours 1 to 14 in the shades that read on this page (only those
  // that differ from PLplot's own are set).
  const ColourTable table = colourTable(blackBackground, backgroundRed, backgroundGreen, backgroundBlue);
  for (int i = 1; i <= 14; ++i) {
    const ColourTable::Entry& entry = table.entries[i];
    const ColourTable::Entry& plplot = kDefaultEntries[i];
    if (entry.red != plplot.red || entry.green != plplot.green || entry.blue != plplot.blue) {
      device.plscol0(i, entry.red, entry.green, entry.blue);
    }
  }
  device.plscolbg(backgroundRed, backgroundGreen, backgroundBlue);
  // The colours of the program's own: light dots, the reference line.
  device.plscol0(kLightDotColour, 170, 170, 170);
  device.plscol0(kReferenceColour, 120, 120, 120);
}

void setBlackOnWhite(PlotDevice& device) {
  for (int index = 1; index < ColourTable::kSize; ++index) device.plscol0(index, 0, 0, 0);
  device.plscolbg(255, 255, 255);
}

void setTranslucent(PlotDevice& device, int index, const ColourTable::Entry& colour, double alpha) {
  device.plscol0a(index, colour.red, colour.green, colour.blue, alpha);
}

void printColourTableWhiteFirst(Console& console) {
  printTable(console, "White(0) Red(1)  Yellow(2)  Green(3)  Aquamarine(4) Pink(5) ",
             "Cyan(11)  Turquoise(12)  Magenta(13)  Salmon(14)  Black(15)");
}

void printColourTableForPage(Console& console, int blackBackground) {
  if (blackBackground == 1) {
    printColourTableBlackFirst(console);
  } else {
    printColourTableWhiteFirst(console);
  }
}

void printColourTableBlackFirst(Console& console) {
  printTable(console, "Black(0) Red(1)  Yellow(2)  Green(3)  Aquamarine(4) Pink(5) ",
             "Cyan(11)  Turquoise(12)  Magenta(13)  Salmon(14)  White(15)");
}

}  // namespace tamber
