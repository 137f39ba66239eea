#include "plotting/plot_sequence.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <iterator>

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

// PNG pictures at print resolution: 300 dots per inch recorded in the file,
// so that a document places the picture at the figure's size.
constexpr int kPngDotsPerInch = 300;

// CRC-32 of PNG chunks (ISO 3309, the polynomial 0xEDB88320 reflected).
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Records the resolution in a PNG file (a pHYs chunk after IHDR, which
// cairo does not write), so that a figure placed in a document has its
// intended size. The file is rewritten through `fd`, open for writing; false
// when it is not a PNG or a write fails.
bool recordPngResolution(const std::filesystem::path& path, int fd, int dotsPerInch) {
  std::string data;
  {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Signature (8 bytes), then IHDR: length 13, type, data, CRC: 33 bytes.
  constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
  if (data.size() < kAfterHeader || data.compare(12, 4, "IHDR") != 0) return false;
  const std::uint32_t perMetre = static_cast<std::uint32_t>(std::lround(dotsPerInch / 0.0254));
  std::string chunk = "pHYs";
  appendBigEndian(chunk, perMetre);
  appendBigEndian(chunk, perMetre);
  chunk += '\x01';  // the unit is the metre
  std::string inserted;
  appendBigEndian(inserted, 9);
  inserted += chunk;
  appendBigEndian(inserted, crc32(chunk));
  data.insert(kAfterHeader, inserted);
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return ::ftruncate(fd, static_cast<off_t>(data.size())) == 0;
}

// The window of PLplot's cairo screen device, in pixels.
constexpr int kScreenWidth = 720, kScreenHeight = 540;

// The cairo devices that write files: their pages are set to the figure's
// size.
bool figureSizedDevice(std::string_view driver) {
  return driver == "pdfcairo" || driver == "svgcairo" || driver == "pngcairo" || driver == "pscairo" ||
         driver == "epscairo";
}

long dots(double millimetres, double perInch) { return std::lround(millimetres / 25.4 * perInch); }

// The page of a device, set before plinit: a saved figure's page is the
// figure, in points (PDF, SVG, PostScript, EPS) or in pixels at 300 dots per
// inch (PNG). The cairo PostScript devices put a page on its side unless
// turned upright (plsori, the page given portrait, its aspect free to
// follow), so that their bounding box is the figure's, landscape. The null
// device, which has no page of its own, gets the screen window's pixels,
// so that a run without windows draws what the screen is given (the dots of
// a cloud once per pixel, PlotDevice::pixelGrid).
void setPage(PlotDevice& device, std::string_view driver, const FigurePage& page) {
  if (driver == "pscairo" || driver == "epscairo") {
    device.plsetopt("freeaspect", "1");
    device.plsori(1);
    device.plspage(72, 72, static_cast<int>(dots(page.height, 72)), static_cast<int>(dots(page.width, 72)), 0, 0);
  } else if (driver == "pdfcairo" || driver == "svgcairo") {
    device.plspage(72, 72, static_cast<int>(dots(page.width, 72)), static_cast<int>(dots(page.height, 72)), 0, 0);
  } else if (driver == "pngcairo") {
    device.plspage(kPngDotsPerInch, kPngDotsPerInch, static_cast<int>(dots(page.width, kPngDotsPerInch)),
                   static_cast<int>(dots(page.height, kPngDotsPerInch)), 0, 0);
  } else if (driver == "null") {
    device.plspage(0, 0, kScreenWidth, kScreenHeight, 0, 0);
  }
}

// The formats of saved plots, by their endings.
struct SavedFormat {
  std::string_view ending;
  std::string_view driver;
};
constexpr SavedFormat kSavedFormats[] = {{".pdf", "pdfcairo"}, {".png", "pngcairo"}, {".svg", "svgcairo"},
                                         {".eps", "epscairo"}, {".ps", "pscairo"}};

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

std::string savedPlotDriver(std::string_view fileName) {
  std::string ending = std::filesystem::path(fileName).extension().string();
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A name without an ending (or ending in a bare point) is PostScript, as
  // always.
  if (ending.empty() || ending == ".") return "pscairo";
  for (const SavedFormat& format : kSavedFormats) {
    if (ending == format.ending) return std::string(format.driver);
  }
  return "";
}

std::vector<std::string> unknownEndingLines(std::string_view fileName) {
  const std::string ending = std::filesystem::path(fileName).extension().string();
  return {"Tamber writes no " + ending + " file. Give a name ending in .pdf, .png, .svg,",
          ".eps or .ps (PostScript, also a name without an ending), or Return to cancel."};
}

void setFigureSizes(PlotDevice& device, const FigurePage& page) {
  device.plschr(page.charHeight, 1.0);
  device.plssym(symbolHeightFor(kDefaultSymbolStyle, page.symbolSize), 1.0);
  device.plsmaj(page.majorTick, 1.0);
  device.plsmin(page.minorTick, 1.0);
  device.plwidth(page.frameWidth);
}

AxisTicks boxTicks(const FigurePage& page, double length, double low, double high, double majorTick, int minorTicks,
                   bool across) {
  const AxisTicks drawable = drawableTicks(low, high, majorTick, minorTicks);
  const double label = across ? acrossLabelLength(page) : xLabelLength(page, low, high, drawable.majorTick);
  const TickChoice fit = ticksThatFit(page, length, low, high, drawable.majorTick, drawable.minorTicks, label);
  return {fit.major, fit.minor};
}

ColourTable::Entry drawnColour(const PlotInProgress& plot, const PageAppearance& page, int index) {
  if (plot.blackOnWhite) return index == 0 ? ColourTable::Entry{"", 255, 255, 255} : ColourTable::Entry{"", 0, 0, 0};
  if (index < 0 || index >= ColourTable::kSize) return {"", 0, 0, 0};
  return colourTable(page.blackBackground, page.backgroundRed, page.backgroundGreen, page.backgroundBlue)
      .entries[static_cast<std::size_t>(index)];
}

std::optional<PlotInProgress> openPlot(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles,
                                       PlotDestination destination, const PlotSettings& settings,
                                       const PlotFrame& frame) {
  PlotInProgress plot;
  plot.destination = destination;
  const bool toFile = destination != PlotDestination::Screen;
  bool writesFile = toFile;
  if (!toFile) {
    ScreenDevice screen = device.screenDevice();
    if (screen.driver.empty()) {
      console.blank();
      console.menuLine("No screen for plots (" + screen.reason +
                       "): plot not shown; the save-plot options write PostScript files.");
      return std::nullopt;
    }
    plot.driver = screen.driver;
    writesFile = screen.writesFile;
    std::string closeHint = screenCloseHint(screen);
    if (!closeHint.empty()) console.menuLine(closeHint);
  }

  if (writesFile) {
    for (;;) {
      console.write(kPlotFilePrompt);
      plot.fileName = trimmed(console.readLine());
      if (plot.fileName.empty()) {
        console.menuLine(kPlotFileCancelled);
        return std::nullopt;
      }
      // A name cut short, or holding a NUL byte, would name another file.
      const std::string why = outputNameProblem(plot.fileName, console.lastAnswerCut(), Console::kMaxAnswerColumns);
      if (!why.empty()) {
        console.menuLine("The name given " + why + "; " + kPlotNotSaved);
        return std::nullopt;
      }
      if (!toFile) break;
      // The name's ending chooses the format; an ending of no format of
      // Tamber's is asked again before anything is written under it.
      plot.driver = savedPlotDriver(plot.fileName);
      if (!plot.driver.empty()) break;
      for (const std::string& line : unknownEndingLines(plot.fileName)) console.menuLine(line);
    }
    plot.blackOnWhite = destination == PlotDestination::BlackAndWhiteFile;
    // PLplot ends the whole process when it cannot open its file, and does
    // not report a failed write: the file is checked and created here, and
    // PLplot writes into a temporary file through a stream Tamber checks;
    // it replaces the named one only when it is complete (closePlot).
    OutputTarget target = resolveOutput(protectedFiles, plot.fileName);
    OutputOutcome check = target.check;
    std::FILE* stream = nullptr;
    if (check.written()) {
      plot.file = ReplacementFile::create(target.path);
      if (!plot.file) check.problem = creationProblem(errno);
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
  // A saved figure is laid out on its own page, the screen on its window's.
  plot.page = figureSizedDevice(plot.driver) ? filePage(frame.figureWidth) : screenPage(frame.figureWidth);
  const FigurePage& page = plot.page;
  device.setFigureSize(page.width, page.height);
  setColourMap(device, settings.blackBackground, settings.backgroundRed, settings.backgroundGreen,
               settings.backgroundBlue);
  if (plot.blackOnWhite) setBlackOnWhite(device);
  setPage(device, plot.driver, page);
  device.plinit();
  PageArea upperArea;
  if (frame.lowerBand > 0.0) {
    device.plssub(1, 1);
    device.pladv(0);
    plot.subpage = {0.0, page.width, 0.0, page.height};
    plot.lower = {0.0, page.width, 0.0, frame.lowerBand};
    upperArea = {0.0, page.width, frame.lowerBand, page.height};
  } else {
    device.plssub(1, 2);
    device.pladv(0);
    plot.subpage = {0.0, page.width, 0.5 * page.height, page.height};
    plot.lower = {0.0, page.width, 0.0, 0.5 * page.height};
    upperArea = plot.subpage;
  }
  setFigureSizes(device, page);
  // The box leaves room for the y tick labels (written across the axis),
  // the y label beside them, the x tick labels and label, and the title.
  const AxisTicks yDrawable = drawableTicks(settings.yLow, settings.yHigh, settings.yMajorTick, settings.yMinorTicks);
  const int yCharacters = tickLabelCharacters(settings.yLow, settings.yHigh, yDrawable.majorTick);
  plot.margins = standardMargins(std::max(yCharacters, frame.yLabelCharacters));
  plot.upperBox = panelBox(page, upperArea, plot.margins);
  const Viewport v = viewportOf(plot.subpage, plot.upperBox);
  device.plvpor(v.xmin, v.xmax, v.ymin, v.ymax);
  device.plwind(settings.xLow, settings.xHigh, settings.yLow, settings.yHigh);
  device.plcol0(settings.frameColour);
  const AxisTicks x = boxTicks(page, plot.upperBox.width(), settings.xLow, settings.xHigh, settings.xMajorTick,
                               settings.xMinorTicks, false);
  const AxisTicks y = boxTicks(page, plot.upperBox.height(), settings.yLow, settings.yHigh, settings.yMajorTick,
                               settings.yMinorTicks, true);
  device.plbox(frame.xOptions.c_str(), x.majorTick, x.minorTicks, frame.yOptions.c_str(), y.majorTick,
               y.minorTicks);
  device.plcol0(settings.textColour);
  device.pllab("", "", plotText(frame.title).c_str());
  device.plmtex("b", kXLabelDisplacement, 0.5, 0.5, plotText(frame.xLabel).c_str());
  if (!plotText(frame.yLabel).empty()) {
    device.plmtex("l", yLabelDisplacement(std::max(yCharacters, frame.yLabelCharacters)), 0.5, 0.5,
                  plotText(frame.yLabel).c_str());
  }
  return plot;
}

void closePlot(Console& console, PlotDevice& device, PlotInProgress& plot) {
  device.plend();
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
  if (complete && plot.driver == "pngcairo") {
    complete = recordPngResolution(plot.file->temporaryPath(), plot.file->fd(), kPngDotsPerInch);
  }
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
