#include "plotting/plot_sequence.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "driver/fortran_format.h"
#include "plotting/colour_table.h"

namespace tamber {

namespace {

constexpr double kMaxMajorTicks = 1000.0;
constexpr double kMaxMinorTicks = 100000.0;

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Whether PLplot will be able to create and write `name`. PLplot ends the
// process when it cannot open its output file, and does not report a failed
// write, so one byte is written and flushed first (a full disk, or /dev/full,
// fails here); the file is replaced by the plot right after. A file that did
// not exist before is removed again.
bool canCreate(const std::string& name) {
  std::error_code error;
  bool existed = std::filesystem::exists(name, error);
  std::FILE* probe = std::fopen(name.c_str(), "ab");
  if (probe == nullptr) return false;
  bool written = std::fputc('\n', probe) != EOF && std::fflush(probe) == 0;
  written = (std::fclose(probe) == 0) && written;
  if (!existed) std::filesystem::remove(name, error);
  return written;
}

}  // namespace

std::string plotText(std::string_view text) {
  std::string out;
  for (char c : trimRight(text)) {
    out += c;
    if (c == '#') out += '#';
  }
  return out;
}

AxisTicks drawableTicks(double low, double high, double majorTick, int minorTicks) {
  AxisTicks ticks{majorTick, minorTicks};
  double range = std::fabs(high - low);
  // plwind refuses equal limits and PLplot then draws the box over a window
  // of its own, against which no typed interval can be checked.
  if (!(range > 0.0)) return {0.0, 0};
  double majors = 10.0;  // about what PLplot chooses by itself
  if (majorTick != 0.0) {
    majors = range / std::fabs(majorTick);
    if (!(majors <= kMaxMajorTicks)) {
      ticks.majorTick = 0.0;
      majors = 10.0;
    }
  }
  if (minorTicks > 0 && (majors + 1.0) * minorTicks > kMaxMinorTicks) ticks.minorTicks = 0;
  return ticks;
}

bool openPlot(Console& console, PlotDevice& device, std::string& deviceName, const PlotSettings& settings,
              const PlotFrame& frame) {
  std::string driver;
  bool writesFile = false;
  if (deviceName == kMonoPostScriptName || deviceName == kColourPostScriptName) {
    driver = deviceName;
    writesFile = true;
  } else {
    ScreenDevice screen = device.screenDevice();
    if (screen.driver.empty()) {
      console.blank();
      console.menuLine("No screen for plots (" + screen.reason +
                       "): plot not shown; the save-plot options write PostScript files.");
      deviceName = kScreenDeviceName;
      return false;
    }
    driver = screen.driver;
    writesFile = screen.writesFile;
    std::string closeHint = screenCloseHint(screen);
    if (!closeHint.empty()) console.menuLine(closeHint);
  }

  std::string fileName;
  if (writesFile) {
    console.write(kPlotFilePrompt);
    fileName = trimmed(console.readLine());
    if (fileName.empty()) {
      console.menuLine(kPlotFileCancelled);
      deviceName = kScreenDeviceName;
      return false;
    }
    if (!canCreate(fileName)) {
      console.menuLine("Cannot create the plot file " + fileName + ": the plot is not saved.");
      deviceName = kScreenDeviceName;
      return false;
    }
  }

  device.plsdev(driver.c_str());
  if (writesFile) device.plsfnam(fileName.c_str());
  setColourMap(device, settings.blackBackground, settings.backgroundRed, settings.backgroundGreen,
               settings.backgroundBlue);
  device.plinit();
  device.plssub(1, 2);
  device.pladv(0);
  device.plvpor(0.1, 0.9, 0.2, 0.9);
  device.plwind(settings.xLow, settings.xHigh, settings.yLow, settings.yHigh);
  device.plcol0(settings.frameColour);
  AxisTicks x = drawableTicks(settings.xLow, settings.xHigh, settings.xMajorTick, settings.xMinorTicks);
  AxisTicks y = drawableTicks(settings.yLow, settings.yHigh, settings.yMajorTick, settings.yMinorTicks);
  device.plbox(frame.xOptions.c_str(), x.majorTick, x.minorTicks, frame.yOptions.c_str(), y.majorTick,
               y.minorTicks);
  device.plcol0(settings.textColour);
  device.pllab(plotText(frame.xLabel).c_str(), plotText(frame.yLabel).c_str(), plotText(frame.title).c_str());
  return true;
}

void closePlot(PlotDevice& device, std::string& deviceName) {
  device.plend();
  deviceName = kScreenDeviceName;
}

}  // namespace tamber
