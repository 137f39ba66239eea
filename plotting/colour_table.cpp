#include "plotting/colour_table.h"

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

ColourTable colourTable(int blackBackground, int backgroundRed, int backgroundGreen, int backgroundBlue) {
  ColourTable table;
  for (int i = 0; i < ColourTable::kSize; ++i) table.entries[i] = kDefaultEntries[i];
  table.entries[0].red = backgroundRed;
  table.entries[0].green = backgroundGreen;
  table.entries[0].blue = backgroundBlue;
  int contrast = blackBackground == 1 ? 255 : 0;
  table.entries[15].red = table.entries[15].green = table.entries[15].blue = contrast;
  return table;
}

void setColourMap(PlotDevice& device, int blackBackground, int backgroundRed, int backgroundGreen,
                  int backgroundBlue) {
  if (blackBackground == 1) {
    device.plscol0(15, 255, 255, 255);
    device.plscol0(0, 0, 0, 0);
  } else {
    device.plscol0(0, 255, 255, 255);
    device.plscol0(15, 0, 0, 0);
  }
  device.plscolbg(backgroundRed, backgroundGreen, backgroundBlue);
}

void setBlackOnWhite(PlotDevice& device) {
  for (int index = 1; index < ColourTable::kSize; ++index) device.plscol0(index, 0, 0, 0);
  device.plscolbg(255, 255, 255);
}

void printColourTableWhiteFirst(Console& console) {
  printTable(console, "White(0) Red(1)  Yellow(2)  Green(3)  Aquamarine(4) Pink(5) ",
             "Cyan(11)  Turquoise(12)  Magenta(13)  Salmon(14)  Black(15)");
}

void printColourTableBlackFirst(Console& console) {
  printTable(console, "Black(0) Red(1)  Yellow(2)  Green(3)  Aquamarine(4) Pink(5) ",
             "Cyan(11)  Turquoise(12)  Magenta(13)  Salmon(14)  White(15)");
}

}  // namespace tamber
