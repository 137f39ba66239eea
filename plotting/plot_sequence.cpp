#include "plotting/plot_sequence.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ground/fortran_format.h"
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

// The bytes every complete file of a PLplot file device ends with (trailing
// line ends aside): PostScript and PDF close with "%%EOF", SVG with its root
// element's end tag, PNG with its IEND chunk. A file cut short (a full disk,
// which PLplot does not report) lacks them. A device not listed is taken as
// complete when its file is not empty.
std::string_view closingTrailer(std::string_view driver) {
  static constexpr std::string_view kPngEnd("IEND\xAE\x42\x60\x82", 8);
  if (driver == "ps" || driver == "psc" || driver == "psttf" || driver == "psttfc" || driver == "pscairo" ||
      driver == "epscairo" || driver == "pdfcairo" || driver == "pdf") {
    return "%%EOF";
  }
  if (driver == "svg" || driver == "svgcairo") return "</svg>";
  if (driver == "pngcairo" || driver == "png") return kPngEnd;
  return {};
}

bool plotFileComplete(const std::filesystem::path& path, std::string_view driver) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size <= 0) return false;
  const std::string_view trailer = closingTrailer(driver);
  const std::streamoff tail = std::min<std::streamoff>(size, 64);
  std::string end(static_cast<std::size_t>(tail), '\0');
  file.seekg(size - tail);
  if (!file.read(end.data(), tail)) return false;
  if (driver != "pngcairo" && driver != "png") {
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r')) end.pop_back();
  }
  return end.ends_with(trailer);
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
    // An infinite interval gives no ticks to count, but PLplot's labels
    // take its logarithm.
    if (!(majors <= kMaxMajorTicks) || !std::isfinite(majorTick)) {
      ticks.majorTick = 0.0;
      majors = 10.0;
    }
  }
  // PLplot draws as many minor ticks as the count's magnitude (pldtik takes
  // the absolute value), so -2147483647 is as bad as 2147483647; the count is
  // widened first because the magnitude of INT_MIN is not an int.
  const double minors = std::fabs(static_cast<double>(minorTicks));
  if ((majors + 1.0) * minors > kMaxMinorTicks) ticks.minorTicks = 0;
  return ticks;
}

std::string savedPlotDriver(std::string_view deviceName, std::string_view fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".pdf") return "pdfcairo";
  if (extension == ".png") return "pngcairo";
  if (extension == ".svg") return "svg";
  return std::string(deviceName);
}

std::optional<PlotInProgress> openPlot(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles,
                                       std::string& deviceName, const PlotSettings& settings, const PlotFrame& frame) {
  PlotInProgress plot;
  bool writesFile = false;
  if (deviceName == kMonoPostScriptName || deviceName == kColourPostScriptName) {
    plot.driver = deviceName;
    writesFile = true;
  } else {
    ScreenDevice screen = device.screenDevice();
    if (screen.driver.empty()) {
      console.blank();
      console.menuLine("No screen for plots (" + screen.reason +
                       "): plot not shown; the save-plot options write PostScript files.");
      deviceName = kScreenDeviceName;
      return std::nullopt;
    }
    plot.driver = screen.driver;
    writesFile = screen.writesFile;
    std::string closeHint = screenCloseHint(screen);
    if (!closeHint.empty()) console.menuLine(closeHint);
  }

  if (writesFile) {
    console.write(kPlotFilePrompt);
    plot.fileName = trimmed(console.readLine());
    if (plot.fileName.empty()) {
      console.menuLine(kPlotFileCancelled);
      deviceName = kScreenDeviceName;
      return std::nullopt;
    }
    // A name cut short, or holding a NUL byte, would name another file.
    const std::string why = outputNameProblem(plot.fileName, console.lastAnswerCut(), Console::kMaxAnswerColumns);
    if (!why.empty()) {
      console.menuLine("The name given " + why + "; " + kPlotNotSaved);
      deviceName = kScreenDeviceName;
      return std::nullopt;
    }
    // PLplot ends the whole process when it cannot open its file, and does
    // not report a failed write: the file is checked and created here, and
    // PLplot writes into a temporary file through a stream Tamber checks;
    // it replaces the named one only when it is complete (closePlot).
    if (deviceName == kMonoPostScriptName || deviceName == kColourPostScriptName) {
      plot.driver = savedPlotDriver(deviceName, plot.fileName);
      plot.blackOnWhite = deviceName == kMonoPostScriptName && plot.driver != kMonoPostScriptName;
    }
    OutputTarget target = resolveOutput(protectedFiles, plot.fileName);
    OutputOutcome check = target.check;
    std::FILE* stream = nullptr;
    if (check.written()) {
      plot.file = ReplacementFile::create(target.path);
      if (!plot.file) check.problem = OutputProblem::CannotCreate;
    }
    if (check.written() && device.writesFiles()) {
      // PLplot writes through a stream that keeps its first failed write;
      // a stream it was not given back (closed) is left to the process, so
      // that stdio's flush at the exit never reaches freed memory.
      plot.stream = std::shared_ptr<CheckedStreamState>(new CheckedStreamState{}, [](CheckedStreamState* state) {
        if (state->closed) {
          delete state;
        } else {
          state->error = ECANCELED;
          state->fd = -1;
        }
      });
      plot.stream->fd = plot.file->fd();
      stream = openCheckedStream(*plot.stream);
      if (stream == nullptr) check.problem = OutputProblem::CannotCreate;
    }
    // A device that only records its calls writes nothing to replace.
    if (!device.writesFiles()) plot.file.reset();
    if (!check.written()) {
      plot.file.reset();
      console.menuLine(outputProblemText(plot.fileName, check, kPlotNotSaved));
      deviceName = kScreenDeviceName;
      return std::nullopt;
    }
    if (stream != nullptr) {
      setSavedPlotNames(plot.file->temporaryPath().filename().string(), plot.fileName);
      device.plsdev(plot.driver.c_str());
      device.plsfile(stream);
    } else {
      device.plsdev(plot.driver.c_str());
      device.plsfnam(plot.fileName.c_str());
    }
  } else {
    device.plsdev(plot.driver.c_str());
  }
  setColourMap(device, settings.blackBackground, settings.backgroundRed, settings.backgroundGreen,
               settings.backgroundBlue);
  if (plot.blackOnWhite) setBlackOnWhite(device);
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
  return plot;
}

void closePlot(Console& console, PlotDevice& device, std::string& deviceName, PlotInProgress& plot) {
  device.plend();
  deviceName = kScreenDeviceName;
  setSavedPlotNames("", "");
  // Returns pressed in the terminal while a window was open would answer
  // the menu that follows (and replot): they are dropped.
  if (plot.fileName.empty()) console.dropTypedAhead();
  if (!plot.file) return;
  // PLplot has closed its stream; the file replaces the named one only when
  // every byte reached it, it ends as its format ends, and it reached the
  // disk.
  const bool streamed = plot.stream && plot.stream->closed && plot.stream->error == 0;
  OutputProblem problem = OutputProblem::CannotWrite;
  bool complete = streamed && plotFileComplete(plot.file->temporaryPath(), plot.driver);
  if (complete && !plot.file->commit()) {
    complete = false;
    problem = plot.file->problem();
  }
  if (!complete) {
    plot.file->discard();
    console.menuLine(outputProblemText(plot.fileName, {problem, {}}, kPlotNotSaved));
    return;
  }
  console.menuLine("Plot saved to file " + plot.fileName + ".");
}

}  // namespace tamber
