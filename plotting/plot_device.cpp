#include "plotting/plot_device.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <utility>

// plplot.h renames the documented calls (plsdev ...) to c_plsdev ... with
// macros, which would also rename the methods of PlotDevice. Defining the
// stub guard keeps the macros out; the c_ names are called directly below.
#define __PLSTUBS_H__
#include <plplot.h>

#include "ground/program_exit.h"
#include "ground/temporary_files.h"

namespace tamber {

namespace {

std::string quotedText(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

std::string call(const char* name, std::initializer_list<std::string> arguments) {
  return std::string(name) + "(" + joined(arguments) + ")";
}

std::string num(double value) { return logNumber(value); }
std::string num(int value) { return std::to_string(value); }
std::string text(const char* value) { return quotedText(value); }

// The names of a PLplot device list (plgDevs or plgFileDevs).
std::vector<std::string> deviceList(bool filesOnly) {
  // PLplot fills caller-owned arrays and needs one entry more than it lists.
  constexpr int kRoom = 200;
  std::vector<const char*> menus(kRoom, nullptr);
  std::vector<const char*> names(kRoom, nullptr);
  const char** menuArray = menus.data();
  const char** nameArray = names.data();
  int count = kRoom;
  if (filesOnly) {
    plgFileDevs(&menuArray, &nameArray, &count);
  } else {
    plgDevs(&menuArray, &nameArray, &count);
  }
  std::vector<std::string> out;
  for (int i = 0; i < count && i < kRoom; ++i) {
    if (names[i] != nullptr) out.emplace_back(names[i]);
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::string logNumber(double value) {
  if (value == 0.0) return "0";  // also -0
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.7g", value);
  return buffer;
}

std::string logArray(int n, const double* values) {
  if (n <= 0 || values == nullptr) return "{}";
  std::string out = "{";
  if (n <= 4) {
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += logNumber(values[i]);
    }
    return out + "}";
  }
  double sum = 0.0;
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(values[i])) continue;
    sum += values[i];
    low = std::min(low, values[i]);
    high = std::max(high, values[i]);
  }
  return out + logNumber(values[0]) + ", " + logNumber(values[1]) + " .. " + logNumber(values[n - 1]) + "; sum " +
         logNumber(sum) + "; min " + logNumber(low) + "; max " + logNumber(high) + "}";
}

// ---------------------------------------------------------------- dots

PixelGrid pixelGridOf(long pageWidth, long pageHeight, const double (&viewport)[4], const double (&window)[4]) {
  PixelGrid grid;
  // One axis: the scale and shift from world to page pixels, and the pixels
  // the viewport covers (those its edges fall on included), within the page.
  auto axis = [](long pixels, double low, double high, double worldLow, double worldHigh, double& scale,
                 double& shift, long& first, long& count) {
    const double span = worldHigh - worldLow;
    if (pixels <= 0 || !(high > low) || !(span != 0.0) || !std::isfinite(span)) return;
    scale = (high - low) * static_cast<double>(pixels) / span;
    shift = low * static_cast<double>(pixels) - worldLow * scale;
    first = std::clamp(static_cast<long>(std::floor(low * static_cast<double>(pixels))), 0L, pixels);
    const long end = std::clamp(static_cast<long>(std::ceil(high * static_cast<double>(pixels))), 0L, pixels);
    count = std::max(0L, end - first);
  };
  axis(pageWidth, viewport[0], viewport[1], window[0], window[1], grid.xScale, grid.xShift, grid.firstColumn,
       grid.columns);
  axis(pageHeight, viewport[2], viewport[3], window[2], window[3], grid.yScale, grid.yShift, grid.firstRow,
       grid.rows);
  if (grid.columns == 0 || grid.rows == 0) grid.columns = grid.rows = 0;
  return grid;
}

namespace {

// The most pixels a viewport may have for its dots to be merged: a bit each
// (16 MB per symbol); a larger one draws every dot.
constexpr long kMaxMergedPixels = 1L << 27;

// Dots of one symbol, in float (clouds) or double (the single-class view).
template <typename T>
struct Dots {
  int symbol;
  std::span<const T> x, y;
};

// One bit per item, set for the items kept.
using Bits = std::vector<std::uint64_t>;
bool isSet(const Bits& bits, std::size_t i) { return ((bits[i >> 6] >> (i & 63)) & 1) != 0; }
// Sets bit i; false when it was set already.
bool setOnce(Bits& bits, std::size_t i) {
  std::uint64_t& word = bits[i >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (i & 63);
  if ((word & bit) != 0) return false;
  word |= bit;
  return true;
}

// The exact places of dots drawn: the bits of their coordinates in single
// precision (the precision of the clouds), in an open-addressing table.
class PlaceSet {
 public:
  static std::uint64_t key(float x, float y) {
    std::uint32_t bx = 0, by = 0;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return (std::uint64_t{bx} << 32) | by;
  }
  bool contains(std::uint64_t key) const {
    if (slots_.empty()) return false;
    for (std::size_t at = slot(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == key) return true;
      if (slots_[at] == kEmpty) return false;
    }
  }
  void insert(std::uint64_t key) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    std::size_t at = slot(key);
    while (slots_[at] != kEmpty && slots_[at] != key) at = (at + 1) & (slots_.size() - 1);
    if (slots_[at] == kEmpty) ++count_;
    slots_[at] = key;
  }

 private:
  // Both halves NaN: no dot within a grid has it.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_));
  }
  void grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    bits_ = old.empty() ? 10 : bits_ + 1;
    slots_.assign(std::size_t{1} << bits_, kEmpty);
    count_ = 0;
    for (std::uint64_t k : old) {
      if (k != kEmpty) insert(k);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
  int bits_ = 0;
};

// For every set of dots, which of them are drawn (all of them without a
// grid). A set draws one dot per pixel of `deviceGrid`: the last, since the
// others lie under it less than a pixel away. A dot that a later set draws
// over exactly (the same symbol at the same place) is not drawn either, and
// the set's next dot on that pixel takes its place. The sets are walked from
// the last dot of the last set back to the first.
template <typename T>
std::vector<Bits> visibleDots(const std::optional<PixelGrid>& deviceGrid, std::span<const Dots<T>> sets) {
  PixelGrid grid;
  if (deviceGrid && deviceGrid->columns > 0 && deviceGrid->rows > 0 &&
      deviceGrid->columns <= kMaxMergedPixels / deviceGrid->rows) {
    grid = *deviceGrid;
  }
  const std::size_t rows = static_cast<std::size_t>(grid.rows);
  // One bit per pixel of the viewport, column by column: taken by the set.
  Bits pixelTaken((static_cast<std::size_t>(grid.columns) * rows + 63) / 64);
  // Per symbol, the places of the dots of later sets drawn within the grid.
  std::vector<std::pair<int, PlaceSet>> drawnPlaces;
  const double xScale = grid.xScale;
  const double yScale = grid.yScale;
  const double columnShift = grid.xShift - static_cast<double>(grid.firstColumn);
  const double rowShift = grid.yShift - static_cast<double>(grid.firstRow);
  const double columns = static_cast<double>(grid.columns);
  const double rowCount = static_cast<double>(grid.rows);
  std::vector<Bits> drawn(sets.size());
  std::vector<std::uint64_t> placed;
  for (std::size_t s = sets.size(); s-- > 0;) {
    const Dots<T>& set = sets[s];
    auto found =
        std::find_if(drawnPlaces.begin(), drawnPlaces.end(), [&](const auto& p) { return p.first == set.symbol; });
    if (found == drawnPlaces.end()) found = drawnPlaces.emplace(drawnPlaces.end(), set.symbol, PlaceSet{});
    PlaceSet& later = found->second;
    std::fill(pixelTaken.begin(), pixelTaken.end(), 0);
    placed.clear();
    const std::size_t n = std::min(set.x.size(), set.y.size());
    Bits& keep = drawn[s];
    keep.assign((n + 63) / 64, 0);
    const T* xs = set.x.data();
    const T* ys = set.y.data();
    for (std::size_t i = n; i-- > 0;) {
      // The pixel's column and row within the viewport; the comparisons fail
      // for NaN, and for every dot without a grid.
      const double column = static_cast<double>(xs[i]) * xScale + columnShift;
      const double row = static_cast<double>(ys[i]) * yScale + rowShift;
      if (column >= 0.0 && column < columns && row >= 0.0 && row < rowCount) {
        // Both are below 2^27 here, so the conversions truncate as floor.
        const std::size_t pixel = static_cast<std::size_t>(static_cast<long>(column)) * rows +
                                  static_cast<std::size_t>(static_cast<long>(row));
        if (isSet(pixelTaken, pixel)) continue;
        const std::uint64_t place = PlaceSet::key(static_cast<float>(xs[i]), static_cast<float>(ys[i]));
        if (later.contains(place)) continue;
        setOnce(pixelTaken, pixel);
        placed.push_back(place);
      }
      setOnce(keep, i);
    }
    for (std::uint64_t place : placed) later.insert(place);
  }
  return drawn;
}

// plpoin with the dots of `set` marked in `keep`.
template <typename T>
void drawKept(PlotDevice& device, const Dots<T>& set, const Bits& keep) {
  std::vector<double> x, y;
  for (std::size_t w = 0; w < keep.size(); ++w) {
    for (std::uint64_t word = keep[w]; word != 0; word &= word - 1) {
      const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
      x.push_back(set.x[i]);
      y.push_back(set.y[i]);
    }
  }
  device.plpoin(static_cast<int>(x.size()), x.data(), y.data(), set.symbol);
}

}  // namespace

void plotDotLayers(PlotDevice& device, std::span<const DotLayer> layers) {
  std::vector<Dots<float>> sets;
  sets.reserve(layers.size());
  for (const DotLayer& layer : layers) sets.push_back({layer.symbol, layer.x, layer.y});
  const std::vector<Bits> keep = visibleDots<float>(device.pixelGrid(), sets);
  for (std::size_t l = 0; l < layers.size(); ++l) {
    if (std::none_of(keep[l].begin(), keep[l].end(), [](std::uint64_t word) { return word != 0; })) continue;
    device.plcol0(layers[l].colour);
    if (layers[l].symbolHeight > 0.0) device.plssym(layers[l].symbolHeight, 1.0);
    drawKept(device, sets[l], keep[l]);
  }
}

void plotDots(PlotDevice& device, std::span<const double> x, std::span<const double> y, int code) {
  const Dots<double> set{code, x, y};
  drawKept(device, set, visibleDots<double>(device.pixelGrid(), std::span<const Dots<double>>(&set, 1)).front());
}

// ---------------------------------------------------------------- PLplot

namespace {

// The plot file being saved, for PLplot's exit handler: the temporary file
// PLplot writes and the name the user gave.
std::string plotTemporaryName;
std::string plotUserName;

// PLplot ends the process when it cannot go on (plexit), after calling this
// handler. Its message would name the hidden temporary file; Tamber says it in
// its own words, removes the temporary files of saves in progress, and ends
// the run itself (status 1) before PLplot prints "Program aborted".
extern "C" int onPlplotExit(const char* message) {
  std::string reason = message != nullptr ? message : "";
  if (!plotTemporaryName.empty()) {
    for (std::size_t at = reason.find(plotTemporaryName); at != std::string::npos;
         at = reason.find(plotTemporaryName, at + plotUserName.size())) {
      reason.replace(at, plotTemporaryName.size(), plotUserName);
    }
  }
  removeTemporaryFiles();
  std::cout << "\n";
  if (!plotUserName.empty()) std::cout << " The plot file " << plotUserName << " is not saved.\n";
  std::cout << " PLplot cannot go on: " << reason << "\n Program Terminating...\n";
  std::cout.flush();
  std::cerr << "tamber: PLplot stopped the plot: " << reason << "\n";
  std::cerr.flush();
  std::_Exit(kExitFatalStop);
}

// True while PLplot starts a plot (plinit): an operation it aborts there
// (its driver table, its fonts, its colour map, for want of a file
// descriptor, say) leaves it without a device, and the next call would crash.
bool startingPlot = false;

// PLplot's handler of an aborted operation (plabort): during plinit the run
// cannot go on and ends as at PLplot's own exit; elsewhere PLplot goes on and
// says itself what it left out.
extern "C" void onPlplotAbort(const char* message) {
  if (startingPlot) onPlplotExit(message);
}

// Whether `count` more files can be opened now (the descriptors are closed
// again at once).
constexpr int kDescriptorsToStart = 4;
bool descriptorsLeft(int count) {
  std::vector<int> opened;
  for (int i = 0; i < count; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    opened.push_back(fd);
  }
  const bool enough = static_cast<int>(opened.size()) == count;
  for (int fd : opened) ::close(fd);
  return enough;
}

}  // namespace

void setSavedPlotNames(const std::string& temporaryName, const std::string& userName) {
  plotTemporaryName = temporaryName;
  plotUserName = userName;
}

void PlplotDevice::plsdev(const char* devname) {
  ::plsexit(onPlplotExit);
  ::plsabort(onPlplotAbort);
  const std::string name = devname;
  const bool postScript = name == "ps" || name == "psc";
  // The PostScript driver's default character height is 2.37 mm on a page
  // of 192 mm, the cairo drivers' 3.14 mm on 190 mm.
  textScale_ = postScript ? 4.0 / 3.0 : 1.0;
  // The PostScript driver draws widths in its own units, a fifth of a point
  // (3600 of them across the 720 points of its page); the cairo drivers in
  // the units of their page, points or pixels.
  finestLine_ = postScript ? 0.2 : 1.0;
  figureWidth_ = 0.0;
  subpageColumns_ = 1;
  deviceScale_ = 1.0;
  char_ = symbol_ = major_ = minor_ = Size{};
  width_ = 1.0;
  marks_.clear();
  spaces_.clear();
  builtInStyle_ = 1;
  c_plsdev(devname);
}
void PlplotDevice::setFigureSize(double width, double) { figureWidth_ = width; }
void PlplotDevice::plsetopt(const char* opt, const char* optarg) { c_plsetopt(opt, optarg); }
void PlplotDevice::applySizes() {
  auto scaled = [this](const Size& size, double text, void (*set)(PLFLT, PLFLT)) {
    set(size.def * deviceScale_ * text, size.def > 0.0 ? size.scale : size.scale * text);
  };
  scaled(char_, textScale_, c_plschr);
  scaled(symbol_, textScale_, c_plssym);
  if (major_.def > 0.0) c_plsmaj(major_.def * deviceScale_, major_.scale);
  if (minor_.def > 0.0) c_plsmin(minor_.def * deviceScale_, minor_.scale);
  c_plwidth(width_ * deviceScale_);
  applyLineStyle();
}
void PlplotDevice::applyLineStyle() {
  if (marks_.empty()) {
    c_pllsty(builtInStyle_);
    return;
  }
  // The pattern in micrometres of the device's page.
  std::vector<PLINT> mark(marks_.size()), space(spaces_.size());
  for (std::size_t i = 0; i < marks_.size(); ++i) {
    mark[i] = static_cast<PLINT>(std::max(1L, std::lround(marks_[i] * deviceScale_)));
    space[i] = static_cast<PLINT>(std::max(1L, std::lround(spaces_[i] * deviceScale_)));
  }
  c_plstyl(static_cast<PLINT>(mark.size()), mark.data(), space.data());
}
void PlplotDevice::plsfnam(const char* fnam) { c_plsfnam(fnam); }
void PlplotDevice::plsfile(std::FILE* file) { ::plsfile(file); }
void PlplotDevice::plscmap0n(int ncol0) { c_plscmap0n(ncol0); }
void PlplotDevice::plscol0(int icol0, int r, int g, int b) { c_plscol0(icol0, r, g, b); }
void PlplotDevice::plscol0a(int icol0, int r, int g, int b, double alpha) { c_plscol0a(icol0, r, g, b, alpha); }
void PlplotDevice::plscolbg(int r, int g, int b) { c_plscolbg(r, g, b); }
void PlplotDevice::plinit() {
  // PLplot's cairo drivers need a few file descriptors to load themselves
  // and their fonts; with none left the library crashes instead of stopping.
  if (!descriptorsLeft(kDescriptorsToStart)) {
    onPlplotExit("too few file descriptors are left to load the plot driver and its fonts");
  }
  startingPlot = true;
  c_plinit();
  startingPlot = false;
  applySizes();
}
void PlplotDevice::plssub(int nx, int ny) {
  // A new subpage layout sets PLplot's character, symbol and tick sizes
  // back to its own; the figure's are put back.
  c_plssub(nx, ny);
  subpageColumns_ = std::max(nx, 1);
  applySizes();
}
void PlplotDevice::pladv(int page) {
  c_pladv(page);
  if (figureWidth_ <= 0.0) return;
  // The subpage in PLplot's millimetres of this device's page against the
  // figure's width: the factor every size of the figure is drawn at.
  PLFLT xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  c_plgspa(&xmin, &xmax, &ymin, &ymax);
  const double pageWidth = (xmax - xmin) * subpageColumns_;
  if (!(pageWidth > 0.0) || !std::isfinite(pageWidth)) return;
  deviceScale_ = pageWidth / figureWidth_;
  applySizes();
}
void PlplotDevice::plvpor(double xmin, double xmax, double ymin, double ymax) { c_plvpor(xmin, xmax, ymin, ymax); }
void PlplotDevice::plwind(double xmin, double xmax, double ymin, double ymax) { c_plwind(xmin, xmax, ymin, ymax); }
void PlplotDevice::plcol0(int icol0) { c_plcol0(icol0); }
void PlplotDevice::plbox(const char* xopt, double xtick, int nxsub, const char* yopt, double ytick, int nysub) {
  c_plbox(xopt, xtick, nxsub, yopt, ytick, nysub);
}
void PlplotDevice::plbox3(const char* xopt, const char* xlabel, double xtick, int nxsub, const char* yopt,
                          const char* ylabel, double ytick, int nysub, const char* zopt, const char* zlabel,
                          double ztick, int nzsub) {
  c_plbox3(xopt, xlabel, xtick, nxsub, yopt, ylabel, ytick, nysub, zopt, zlabel, ztick, nzsub);
}
void PlplotDevice::plw3d(double basex, double basey, double height, double xmin, double xmax, double ymin,
                         double ymax, double zmin, double zmax, double alt, double az) {
  c_plw3d(basex, basey, height, xmin, xmax, ymin, ymax, zmin, zmax, alt, az);
}
void PlplotDevice::pllab(const char* xlabel, const char* ylabel, const char* tlabel) {
  c_pllab(xlabel, ylabel, tlabel);
}
void PlplotDevice::plmtex(const char* side, double disp, double pos, double just, const char* text) {
  c_plmtex(side, disp, pos, just, text);
}
void PlplotDevice::plptex(double x, double y, double dx, double dy, double just, const char* text) {
  c_plptex(x, y, dx, dy, just, text);
}
void PlplotDevice::pllsty(int lin) {
  // PLplot's eight line styles, as marks and spaces in micrometres of the
  // figure, drawn through plstyl so that they are scaled with the page like
  // every other size; any other style number goes to PLplot as it is.
  struct Pattern {
    int count;
    int mark[3];
    int space[3];
  };
  static constexpr Pattern kPatterns[8] = {{0, {}, {}},
                                           {1, {1000}, {1000}},
                                           {1, {2000}, {2000}},
                                           {1, {2000}, {1000}},
                                           {2, {2500, 1000}, {1000, 1000}},
                                           {2, {2000, 1000}, {2000, 1000}},
                                           {3, {1000, 1500, 2000}, {1000, 1500, 2000}},
                                           {3, {1000, 1500, 2000}, {1000, 1000, 1000}}};
  marks_.clear();
  spaces_.clear();
  builtInStyle_ = 1;
  if (lin < 1 || lin > 8) {
    builtInStyle_ = lin;
  } else {
    const Pattern& p = kPatterns[lin - 1];
    marks_.assign(p.mark, p.mark + p.count);
    spaces_.assign(p.space, p.space + p.count);
  }
  applyLineStyle();
}
void PlplotDevice::plstyl(int nms, const int* mark, const int* space) {
  marks_.clear();
  spaces_.clear();
  builtInStyle_ = 1;
  for (int i = 0; i < nms; ++i) {
    marks_.push_back(mark[i]);
    spaces_.push_back(space[i]);
  }
  applyLineStyle();
}
void PlplotDevice::plwidth(double width) {
  width_ = width;
  c_plwidth(width * deviceScale_);
}
void PlplotDevice::plline(int n, const double* x, const double* y) { c_plline(n, x, y); }
void PlplotDevice::plline3(int n, const double* x, const double* y, const double* z) { c_plline3(n, x, y, z); }
void PlplotDevice::plpoin(int n, const double* x, const double* y, int code) { c_plpoin(n, x, y, code); }
std::optional<PixelGrid> PlplotDevice::pixelGrid() {
  PLFLT xp = 0.0, yp = 0.0;
  PLINT width = 0, height = 0, xoff = 0, yoff = 0;
  c_plgpage(&xp, &yp, &width, &height, &xoff, &yoff);
  // A page turned by a quarter (PostScript upright on its portrait sheet)
  // has the plot's x along its height.
  PLFLT rotation = 0.0;
  c_plgdiori(&rotation);
  if (std::lround(rotation) % 2 != 0) std::swap(width, height);
  if (width <= 0 || height <= 0) return std::nullopt;
  // Where the device's finest line is narrower than a unit of its page (a
  // pen unit of the PostScript driver), the grid is that much finer.
  const double finest = finestLine_;
  double viewport[4], window[4];
  c_plgvpd(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);
  c_plgvpw(&window[0], &window[1], &window[2], &window[3]);
  return pixelGridOf(std::lround(width / finest), std::lround(height / finest), viewport, window);
}
void PlplotDevice::plssym(double def, double scale) {
  symbol_ = {def, scale};
  applySizes();
}
void PlplotDevice::plschr(double def, double scale) {
  char_ = {def, scale};
  applySizes();
}
void PlplotDevice::plsmaj(double def, double scale) {
  major_ = {def, scale};
  applySizes();
}
void PlplotDevice::plsmin(double def, double scale) {
  minor_ = {def, scale};
  applySizes();
}
void PlplotDevice::plsori(int ori) { c_plsori(ori); }
void PlplotDevice::plspage(double xp, double yp, int xleng, int yleng, int xoff, int yoff) {
  c_plspage(xp, yp, xleng, yleng, xoff, yoff);
}
void PlplotDevice::plfont(int ifont) { c_plfont(ifont); }
void PlplotDevice::plend() { c_plend(); }

ScreenDevice PlplotDevice::screenDevice() {
  if (!screenKnown_) {
    ScreenEnvironment environment;
    if (const char* requested = std::getenv("TAMBER_SCREEN_DEVICE")) environment.requested = requested;
    environment.devices = deviceList(false);
    environment.fileDevices = deviceList(true);
    // PLplot reads its drivers' folder and the files in it with up to three
    // file descriptors open at once.
    int probes[3] = {-1, -1, -1};
    for (int& fd : probes) {
      fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        environment.fileDescriptorsShort = errno == EMFILE || errno == ENFILE;
        break;
      }
    }
    for (int fd : probes) {
      if (fd >= 0) ::close(fd);
    }
#ifdef _WIN32
    environment.windows = true;
#endif
    environment.probeDisplay = probeXDisplay;
    screen_ = chooseScreenDevice(environment);
    screenKnown_ = true;
  }
  return screen_;
}

// ---------------------------------------------------------------- recording

RecordingDevice::RecordingDevice(const std::string& path) : path_(path) {
  // A pipe in the log's place must not hold the run before its first prompt
  // (an open for writing waits for a reader); it is refused.
  fd_ = openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT).fd;
  if (fd_ < 0) return;
  // Runs may share a log (a shared lock each), but a report is locked by its
  // run alone: a log that is another run's report is refused (the driver
  // ends the run), and no run takes this log for its report meanwhile.
  heldElsewhere_ = ::flock(fd_, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  // Unbuffered: every line reaches the file as it is made, and a write that
  // fails ends the run with a message naming the log.
  buffer_ = std::make_unique<FileWriteBuffer>(fd_, 0);
  buffer_->onError = [this](int errorNumber) {
    throw FatalStop{{"", " The plot log " + path_ + " (TAMBER_PLOT_LOG) cannot be written.", " Program Terminating..."},
                    FatalStop::Wait::None,
                    "",
                    "the plot log " + path_ + " cannot be written: " + std::strerror(errorNumber)};
  };
  file_ = std::make_unique<std::ostream>(buffer_.get());
  file_->exceptions(std::ios::badbit);
  sink_ = file_.get();
}

RecordingDevice::~RecordingDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordingDevice::record(std::string line) {
  if (sink_ != nullptr) {
    *sink_ << line << '\n';
    sink_->flush();
  }
  calls_.push_back(std::move(line));
}

void RecordingDevice::plsdev(const char* devname) { record(call("plsdev", {text(devname)})); }
void RecordingDevice::setFigureSize(double width, double height) {
  record(call("setFigureSize", {num(width), num(height)}));
}
void RecordingDevice::plsetopt(const char* opt, const char* optarg) {
  record(call("plsetopt", {text(opt), text(optarg)}));
}
void RecordingDevice::plsfnam(const char* fnam) { record(call("plsfnam", {text(fnam)})); }
void RecordingDevice::plsfile(std::FILE*) { record("plsfile(stream)"); }
void RecordingDevice::plscol0(int icol0, int r, int g, int b) {
  record(call("plscol0", {num(icol0), num(r), num(g), num(b)}));
}
void RecordingDevice::plscmap0n(int ncol0) { record(call("plscmap0n", {num(ncol0)})); }
void RecordingDevice::plscol0a(int icol0, int r, int g, int b, double alpha) {
  record(call("plscol0a", {num(icol0), num(r), num(g), num(b), num(alpha)}));
}
void RecordingDevice::plscolbg(int r, int g, int b) { record(call("plscolbg", {num(r), num(g), num(b)})); }
void RecordingDevice::plinit() { record("plinit()"); }
void RecordingDevice::plssub(int nx, int ny) { record(call("plssub", {num(nx), num(ny)})); }
void RecordingDevice::pladv(int page) { record(call("pladv", {num(page)})); }
void RecordingDevice::plvpor(double xmin, double xmax, double ymin, double ymax) {
  record(call("plvpor", {num(xmin), num(xmax), num(ymin), num(ymax)}));
}
void RecordingDevice::plwind(double xmin, double xmax, double ymin, double ymax) {
  record(call("plwind", {num(xmin), num(xmax), num(ymin), num(ymax)}));
}
void RecordingDevice::plcol0(int icol0) { record(call("plcol0", {num(icol0)})); }
void RecordingDevice::plbox(const char* xopt, double xtick, int nxsub, const char* yopt, double ytick, int nysub) {
  record(call("plbox", {text(xopt), num(xtick), num(nxsub), text(yopt), num(ytick), num(nysub)}));
}
void RecordingDevice::plbox3(const char* xopt, const char* xlabel, double xtick, int nxsub, const char* yopt,
                             const char* ylabel, double ytick, int nysub, const char* zopt, const char* zlabel,
                             double ztick, int nzsub) {
  record(call("plbox3", {text(xopt), text(xlabel), num(xtick), num(nxsub), text(yopt), text(ylabel), num(ytick),
                         num(nysub), text(zopt), text(zlabel), num(ztick), num(nzsub)}));
}
void RecordingDevice::plw3d(double basex, double basey, double height, double xmin, double xmax, double ymin,
                            double ymax, double zmin, double zmax, double alt, double az) {
  record(call("plw3d", {num(basex), num(basey), num(height), num(xmin), num(xmax), num(ymin), num(ymax), num(zmin),
                        num(zmax), num(alt), num(az)}));
}
void RecordingDevice::pllab(const char* xlabel, const char* ylabel, const char* tlabel) {
  record(call("pllab", {text(xlabel), text(ylabel), text(tlabel)}));
}
void RecordingDevice::plmtex(const char* side, double disp, double pos, double just, const char* textValue) {
  record(call("plmtex", {text(side), num(disp), num(pos), num(just), text(textValue)}));
}
void RecordingDevice::plptex(double x, double y, double dx, double dy, double just, const char* textValue) {
  record(call("plptex", {num(x), num(y), num(dx), num(dy), num(just), text(textValue)}));
}
void RecordingDevice::pllsty(int lin) { record(call("pllsty", {num(lin)})); }
void RecordingDevice::plstyl(int nms, const int* mark, const int* space) {
  std::vector<double> marks, spaces;
  for (int i = 0; i < nms; ++i) {
    marks.push_back(mark[i]);
    spaces.push_back(space[i]);
  }
  record(call("plstyl", {num(nms), logArray(nms, marks.data()), logArray(nms, spaces.data())}));
}
void RecordingDevice::plwidth(double width) { record(call("plwidth", {num(width)})); }
void RecordingDevice::plline(int n, const double* x, const double* y) {
  record(call("plline", {num(n), logArray(n, x), logArray(n, y)}));
}
void RecordingDevice::plline3(int n, const double* x, const double* y, const double* z) {
  record(call("plline3", {num(n), logArray(n, x), logArray(n, y), logArray(n, z)}));
}
void RecordingDevice::plssym(double def, double scale) { record(call("plssym", {num(def), num(scale)})); }
void RecordingDevice::plschr(double def, double scale) { record(call("plschr", {num(def), num(scale)})); }
void RecordingDevice::plsmaj(double def, double scale) { record(call("plsmaj", {num(def), num(scale)})); }
void RecordingDevice::plsmin(double def, double scale) { record(call("plsmin", {num(def), num(scale)})); }
void RecordingDevice::plsori(int ori) { record(call("plsori", {num(ori)})); }
void RecordingDevice::plspage(double xp, double yp, int xleng, int yleng, int xoff, int yoff) {
  record(call("plspage", {num(xp), num(yp), num(xleng), num(yleng), num(xoff), num(yoff)}));
}
void RecordingDevice::plpoin(int n, const double* x, const double* y, int code) {
  record(call("plpoin", {num(n), logArray(n, x), logArray(n, y), num(code)}));
}
void RecordingDevice::plfont(int ifont) { record(call("plfont", {num(ifont)})); }
void RecordingDevice::plend() { record("plend()"); }

// ---------------------------------------------------------------- choice of device

std::unique_ptr<PlotDevice> makePlotDevice() {
  const char* logPath = std::getenv("TAMBER_PLOT_LOG");
  if (logPath != nullptr && *logPath != '\0') {
    auto recorder = std::make_unique<RecordingDevice>(std::string(logPath));
    if (recorder->isOpen()) return recorder;
    std::cerr << "tamber: cannot open the plot log file " << logPath
              << " named by TAMBER_PLOT_LOG (it must be a regular file that can be written); plotting with PLplot.\n";
  }
  return std::make_unique<PlplotDevice>();
}

ScreenDevice chooseScreenDevice(const ScreenEnvironment& environment) {
  if (environment.fileDescriptorsShort) {
    return {"", false,
            "no file descriptor is left for PLplot to find its devices: the limit of open files, ulimit -n, is "
            "reached"};
  }
  auto display = [&]() -> std::string {
    return environment.probeDisplay ? environment.probeDisplay() : std::string("no way to check for an X display");
  };
  if (!environment.requested.empty()) {
    const std::string& name = environment.requested;
    // These need a host program to hand them memory or a drawing context;
    // without one PLplot ends the process.
    static const char* const kHosted[] = {"mem", "memcairo", "memqt", "extcairo", "extqt"};
    bool hosted = std::find(std::begin(kHosted), std::end(kHosted), name) != std::end(kHosted);
    if (hosted || !contains(environment.devices, name)) {
      return {"", false, "TAMBER_SCREEN_DEVICE names " + name + ", which is not a usable PLplot device"};
    }
    // PLplot's driver list marks its svg and pdf drivers interactive although
    // they write files; given no file name, PLplot would ask for one on
    // standard input, taking the program's answers, and end the process when
    // the input ends.
    static const char* const kFileDriversListedInteractive[] = {"svg", "pdf"};
    bool writesFile = contains(environment.fileDevices, name) ||
                      std::find(std::begin(kFileDriversListedInteractive), std::end(kFileDriversListedInteractive),
                                name) != std::end(kFileDriversListedInteractive);
    if (writesFile) return {name, true, ""};
    if (name == "null") return {name, false, ""};
    if (environment.windows) return {name, false, ""};
    std::string why = display();
    if (!why.empty()) return {"", false, why};
    return {name, false, ""};
  }
  if (environment.windows) return {"win3", false, ""};
  std::string why = display();
  if (!why.empty()) return {"", false, why};
  if (contains(environment.devices, "xcairo")) return {"xcairo", false, ""};
  if (contains(environment.devices, "xwin")) return {"xwin", false, ""};
  return {"", false, "PLplot has neither the xcairo nor the xwin device"};
}

std::string screenCloseHint(const ScreenDevice& screen) {
  const std::string& name = screen.driver;
  if (name.empty() || screen.writesFile || name == "null" || name == "win3") return "";
  // Both X devices wait for the main Return key (the keypad's Enter is
  // another key to them) or the right mouse button; tried under Xvfb with
  // PLplot 5.15.
  if (name == "xcairo") {
    return "Close the plot window with Return (not keypad Enter) or a right click in it to return to the menu.";
  }
  if (name == "xwin") {
    return "Close the plot window with Return (not keypad Enter) or a right click in it to return to the menu; "
           "Q ends tamber.";
  }
  return "Close the " + name + " plot window to return to the menu.";
}

std::string probeXDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "DISPLAY is not set";
  // Xlib is loaded only for this check, so tamber needs no X libraries at
  // link time; PLplot's X devices load it anyway.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return "the X library libX11.so.6 cannot be loaded";
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  // dlsym returns untyped addresses; these two Xlib entry points have the
  // signatures above (Display* is an opaque pointer here).
  auto open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
  std::string why;
  if (open == nullptr || close == nullptr) {
    why = "the X library libX11.so.6 lacks XOpenDisplay";
  } else if (void* connection = open(name)) {
    close(connection);
  } else {
    why = std::string("the X display ") + name + " cannot be opened";
  }
  // The library stays loaded: PLplot's X devices use it next, and Xlib is not
  // written to be unloaded.
  return why;
}

}  // namespace tamber
