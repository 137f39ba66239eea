#pragma once
// The drawing calls Tamber makes, behind one small interface.
//
// PlotDevice has one method per PLplot call the program uses, with PLplot's
// name and argument list (PLINT is int, PLFLT is double). PlplotDevice passes
// every call straight to PLplot's C API; RecordingDevice writes each call as
// one line of text instead, so tests (and users hunting a plotting problem)
// can see exactly what a plot sequence asked for.
//
// Besides the drawing calls, a device answers one question the plot sequence
// must settle before it calls plsdev: which library device shows a plot on the
// screen, and whether there is a screen at all. PLplot ends the whole process
// when its screen device cannot reach an X display, so the answer is found
// without touching the library's screen devices.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "ground/output_files.h"

namespace tamber {

// The library device a "show on screen" plot goes to.
struct ScreenDevice {
  std::string driver;       // PLplot device name; empty when no screen is available
  bool writesFile = false;  // the device writes a file: its name is asked as for PostScript
  std::string reason;       // when driver is empty: why there is no screen, for the notice
};

// The pixels of a device under the current viewport. A point at world
// coordinates (x, y) lies on pixel column floor(x * xScale + xShift) and row
// floor(y * yScale + yShift) of the page; the viewport covers the columns
// firstColumn .. firstColumn + columns - 1 and the rows firstRow .. firstRow +
// rows - 1. A pixel is the device's own: one of the screen window or of a PNG
// picture; in PDF, SVG, PostScript and EPS, which have none, the width of
// the finest line the device draws (a point of the page; a fifth of a point
// on PLplot's own PostScript device, which a screen may name).
struct PixelGrid {
  double xScale = 0.0;
  double xShift = 0.0;
  double yScale = 0.0;
  double yShift = 0.0;
  long firstColumn = 0;
  long columns = 0;
  long firstRow = 0;
  long rows = 0;
};

// The grid of a page `pageWidth` x `pageHeight` pixels whose viewport spans
// [viewport[0], viewport[1]] x [viewport[2], viewport[3]] of the page (0 to 1
// from the left and from the bottom) and shows the world window [window[0],
// window[1]] x [window[2], window[3]].
PixelGrid pixelGridOf(long pageWidth, long pageHeight, const double (&viewport)[4], const double (&window)[4]);

class PlotDevice {
 public:
  virtual ~PlotDevice() = default;

  virtual void plsdev(const char* devname) = 0;
  // The page the drawing is laid out on: a figure `width` x `height` mm.
  // From then on the sizes the program gives (plschr, plssym, plsmaj and
  // plsmin in mm, plwidth in points, dash patterns in micrometres) are sizes
  // on that figure; a device whose page is another size (the screen window,
  // a PNG picture) scales them with its page.
  virtual void setFigureSize(double width, double height) = 0;
  virtual void plsetopt(const char* opt, const char* optarg) = 0;
  virtual void plsfnam(const char* fnam) = 0;
  // The plot file goes to `file`, a stream open for writing, instead of a
  // file the library opens by name; plend closes it.
  virtual void plsfile(std::FILE* file) = 0;
  // The number of entries of colour map 0 (16 by default), before plscol0.
  virtual void plscmap0n(int ncol0) = 0;
  virtual void plscol0(int icol0, int r, int g, int b) = 0;
  // An entry with its opacity, 0 (transparent) to 1.
  virtual void plscol0a(int icol0, int r, int g, int b, double alpha) = 0;
  virtual void plscolbg(int r, int g, int b) = 0;
  virtual void plinit() = 0;
  virtual void plssub(int nx, int ny) = 0;
  virtual void pladv(int page) = 0;
  virtual void plvpor(double xmin, double xmax, double ymin, double ymax) = 0;
  virtual void plwind(double xmin, double xmax, double ymin, double ymax) = 0;
  virtual void plcol0(int icol0) = 0;
  virtual void plbox(const char* xopt, double xtick, int nxsub, const char* yopt, double ytick, int nysub) = 0;
  virtual void plbox3(const char* xopt, const char* xlabel, double xtick, int nxsub, const char* yopt,
                      const char* ylabel, double ytick, int nysub, const char* zopt, const char* zlabel,
                      double ztick, int nzsub) = 0;
  virtual void plw3d(double basex, double basey, double height, double xmin, double xmax, double ymin,
                     double ymax, double zmin, double zmax, double alt, double az) = 0;
  virtual void pllab(const char* xlabel, const char* ylabel, const char* tlabel) = 0;
  virtual void plmtex(const char* side, double disp, double pos, double just, const char* text) = 0;
  // Text at world coordinates (x, y), written along (dx, dy), `just` 0 left-aligned.
  virtual void plptex(double x, double y, double dx, double dy, double just, const char* text) = 0;
  virtual void pllsty(int lin) = 0;
  // A dash pattern of `nms` marks and spaces, in micrometres (0: continuous).
  virtual void plstyl(int nms, const int* mark, const int* space) = 0;
  // Line width, in points.
  virtual void plwidth(double width) = 0;
  virtual void plline(int n, const double* x, const double* y) = 0;
  virtual void plline3(int n, const double* x, const double* y, const double* z) = 0;
  virtual void plpoin(int n, const double* x, const double* y, int code) = 0;
  // Symbol height: `def` mm (0 keeps the default) times `scale`.
  virtual void plssym(double def, double scale) = 0;
  // Character height: `def` mm (0 keeps the default) times `scale`.
  virtual void plschr(double def, double scale) = 0;
  // Lengths of the major and minor ticks: `def` mm times `scale`.
  virtual void plsmaj(double def, double scale) = 0;
  virtual void plsmin(double def, double scale) = 0;
  // Orientation of the plot on its page: 1 turns a landscape plot upright on
  // PLplot's portrait PostScript page.
  virtual void plsori(int ori) = 0;
  // Page: resolution (dots per inch) and size in pixels, before plinit.
  virtual void plspage(double xp, double yp, int xleng, int yleng, int xoff, int yoff) = 0;
  virtual void plfont(int ifont) = 0;
  virtual void plend() = 0;

  // The pixels of the current viewport (after plinit, plvpor and plwind);
  // nullopt for a device without pixels.
  virtual std::optional<PixelGrid> pixelGrid() = 0;

  // The device that shows plots on the screen (see chooseScreenDevice).
  virtual ScreenDevice screenDevice() = 0;
  // Whether the library really writes the file given to plsfnam (a device
  // that only records the calls does not).
  virtual bool writesFiles() const = 0;
  // The file the device writes whatever is plotted (the plot log), which no
  // input or report may be; nullopt for a device without one.
  virtual std::optional<FileIdentity> logFile() const { return std::nullopt; }
  // Whether another run of tamber holds the log file (as its report).
  virtual bool logHeldByAnotherRun() const { return false; }
};

// Straight pass-through to PLplot.
class PlplotDevice final : public PlotDevice {
 public:
  void plsdev(const char* devname) override;
  void setFigureSize(double width, double height) override;
  void plsetopt(const char* opt, const char* optarg) override;
  void plsfnam(const char* fnam) override;
  void plsfile(std::FILE* file) override;
  void plscmap0n(int ncol0) override;
  void plscol0(int icol0, int r, int g, int b) override;
  void plscol0a(int icol0, int r, int g, int b, double alpha) override;
  void plscolbg(int r, int g, int b) override;
  void plinit() override;
  void plssub(int nx, int ny) override;
  void pladv(int page) override;
  void plvpor(double xmin, double xmax, double ymin, double ymax) override;
  void plwind(double xmin, double xmax, double ymin, double ymax) override;
  void plcol0(int icol0) override;
  void plbox(const char* xopt, double xtick, int nxsub, const char* yopt, double ytick, int nysub) override;
  void plbox3(const char* xopt, const char* xlabel, double xtick, int nxsub, const char* yopt, const char* ylabel,
              double ytick, int nysub, const char* zopt, const char* zlabel, double ztick, int nzsub) override;
  void plw3d(double basex, double basey, double height, double xmin, double xmax, double ymin, double ymax,
             double zmin, double zmax, double alt, double az) override;
  void pllab(const char* xlabel, const char* ylabel, const char* tlabel) override;
  void plmtex(const char* side, double disp, double pos, double just, const char* text) override;
  void plptex(double x, double y, double dx, double dy, double just, const char* text) override;
  void pllsty(int lin) override;
  void plstyl(int nms, const int* mark, const int* space) override;
  void plwidth(double width) override;
  void plline(int n, const double* x, const double* y) override;
  void plline3(int n, const double* x, const double* y, const double* z) override;
  void plpoin(int n, const double* x, const double* y, int code) override;
  void plssym(double def, double scale) override;
  void plschr(double def, double scale) override;
  void plsmaj(double def, double scale) override;
  void plsmin(double def, double scale) override;
  void plsori(int ori) override;
  void plspage(double xp, double yp, int xleng, int yleng, int xoff, int yoff) override;
  void plfont(int ifont) override;
  void plend() override;

  // From the page PLplot reports (plgpage: pixels of the screen window or
  // the PNG picture, points of PDF, SVG, PostScript and EPS; turned with the
  // plot when PLplot turns it, plgdiori), divided further where the device
  // draws finer lines than that (PLplot's PostScript: a fifth of a point), the viewport
  // (plgvpd) and the window (plgvpw). A device that reports no page (the
  // null device, unless given one with plspage) has no pixels.
  std::optional<PixelGrid> pixelGrid() override;

  // Decided at the first call from TAMBER_SCREEN_DEVICE, the X display and the
  // drivers PLplot has, then kept for the life of the device.
  ScreenDevice screenDevice() override;
  bool writesFiles() const override { return true; }

 private:
  // Puts the sizes the program asked for in force on the device's page.
  void applySizes();
  void applyLineStyle();

  bool screenKnown_ = false;
  ScreenDevice screen_;
  // The figure the program lays its drawing out on (0: none given), and the
  // device's page against it: PLplot millimetres of the page per millimetre
  // of the figure, found from the subpage PLplot reports at pladv (1 for
  // PDF, SVG and PostScript pages of the figure's size, 300/72 for a PNG
  // picture at 300 dots per inch, whose pixels pngcairo counts as points,
  // the window's width over the figure's on the screen).
  double figureWidth_ = 0.0;
  int subpageColumns_ = 1;
  double deviceScale_ = 1.0;
  // PLplot's PostScript driver (a screen device the user may name) draws
  // characters and symbols at 3/4 of the other devices' size and draws its
  // finest line a fifth of a point wide; the cairo devices write a pen
  // unit as a point of their page (a pixel of a PNG picture).
  double textScale_ = 1.0;
  double finestLine_ = 1.0;  // in units of the page (plgpage)
  // The sizes the program asked for, on the figure.
  struct Size {
    double def = 0.0;  // mm; 0: PLplot's own
    double scale = 1.0;
  };
  Size char_, symbol_, major_, minor_;
  double width_ = 1.0;
  std::vector<int> marks_, spaces_;  // the dash pattern; none: continuous
  int builtInStyle_ = 1;             // a style outside PLplot's eight, passed on as it is
};

// Logs every drawing call as one line, e.g. `plwind(0, 350, 0, 6)`.
//
// Numbers are written with up to 7 significant digits (printf %.7g), texts in
// double quotes. An array argument is written as `{a, b, c}` when it has at
// most 4 values, otherwise as `{first, second .. last; sum S; min A; max B}`,
// so that a plot of thousands of rings stays one short line per call, any
// changed value still changes the line (through the sum), and the range
// drawn can be checked against the window (NaN is left out of sum, min and
// max).
class RecordingDevice final : public PlotDevice {
 public:
  // Keeps the lines in memory (see calls()).
  RecordingDevice() = default;
  // Also appends every line to `sink` as it is made (flushed per line).
  explicit RecordingDevice(std::ostream& sink) : sink_(&sink) {}
  // Appends every line to the file at `path`, a regular file (created when
  // missing; a pipe or device is refused without waiting on it); isOpen()
  // tells whether it could be opened. Every line is written at once, checked:
  // a failed write ends the run (FatalStop naming the file).
  explicit RecordingDevice(const std::string& path);
  ~RecordingDevice() override;

  bool isOpen() const { return sink_ != nullptr; }
  const std::vector<std::string>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // The screen this device pretends to have: by default the driver "win3",
  // the program's own name for the screen device, so logs do not depend on
  // the machine they were made on.
  void setScreenDevice(ScreenDevice screen) { screen_ = std::move(screen); }
  // The pixels this device pretends to have: none by default, so that a log
  // holds every dot the program asked for.
  void setPixelGrid(std::optional<PixelGrid> grid) { grid_ = grid; }

  void plsdev(const char* devname) override;
  void setFigureSize(double width, double height) override;
  void plsetopt(const char* opt, const char* optarg) override;
  void plsfnam(const char* fnam) override;
  void plsfile(std::FILE* file) override;
  void plscmap0n(int ncol0) override;
  void plscol0(int icol0, int r, int g, int b) override;
  void plscol0a(int icol0, int r, int g, int b, double alpha) override;
  void plscolbg(int r, int g, int b) override;
  void plinit() override;
  void plssub(int nx, int ny) override;
  void pladv(int page) override;
  void plvpor(double xmin, double xmax, double ymin, double ymax) override;
  void plwind(double xmin, double xmax, double ymin, double ymax) override;
  void plcol0(int icol0) override;
  void plbox(const char* xopt, double xtick, int nxsub, const char* yopt, double ytick, int nysub) override;
  void plbox3(const char* xopt, const char* xlabel, double xtick, int nxsub, const char* yopt, const char* ylabel,
              double ytick, int nysub, const char* zopt, const char* zlabel, double ztick, int nzsub) override;
  void plw3d(double basex, double basey, double height, double xmin, double xmax, double ymin, double ymax,
             double zmin, double zmax, double alt, double az) override;
  void pllab(const char* xlabel, const char* ylabel, const char* tlabel) override;
  void plmtex(const char* side, double disp, double pos, double just, const char* text) override;
  void plptex(double x, double y, double dx, double dy, double just, const char* text) override;
  void pllsty(int lin) override;
  void plstyl(int nms, const int* mark, const int* space) override;
  void plwidth(double width) override;
  void plline(int n, const double* x, const double* y) override;
  void plline3(int n, const double* x, const double* y, const double* z) override;
  void plpoin(int n, const double* x, const double* y, int code) override;
  void plssym(double def, double scale) override;
  void plschr(double def, double scale) override;
  void plsmaj(double def, double scale) override;
  void plsmin(double def, double scale) override;
  void plsori(int ori) override;
  void plspage(double xp, double yp, int xleng, int yleng, int xoff, int yoff) override;
  void plfont(int ifont) override;
  void plend() override;

  std::optional<PixelGrid> pixelGrid() override { return grid_; }
  ScreenDevice screenDevice() override { return screen_; }
  bool writesFiles() const override { return false; }
  std::optional<FileIdentity> logFile() const override { return fileIdentity(fd_); }
  bool logHeldByAnotherRun() const override { return heldElsewhere_; }

 private:
  void record(std::string line);

  std::vector<std::string> calls_;
  std::ostream* sink_ = nullptr;
  int fd_ = -1;  // the log file, when the device writes one
  bool heldElsewhere_ = false;  // another run holds it locked: its report
  std::string path_;
  std::unique_ptr<FileWriteBuffer> buffer_;
  std::unique_ptr<std::ostream> file_;
  ScreenDevice screen_{"win3", false, ""};
  std::optional<PixelGrid> grid_;
};

// Dots in one colour and symbol: one class of a cloud plot.
struct DotLayer {
  int colour = 0;               // colour map 0 index, set with plcol0
  int symbol = 0;               // plpoin's code
  std::span<const float> x, y;  // world coordinates, of the same length
  double symbolHeight = 0.0;    // mm, set with plssym before the layer's dots; 0: the current height
};

// Draws the layers in their order, each in its colour with one plpoin,
// leaving out the dots the picture cannot show:
// - of the dots of a layer that fall on one pixel of the device's current
//   viewport only the last is drawn: the others would draw the same symbol,
//   in the same colour and size, less than a pixel away, under it;
// - a dot that a later layer draws over exactly (the same symbol at the same
//   place) is not drawn, and the next dot of its layer on that pixel, if
//   any, is drawn instead.
// The dots drawn keep their order. Dots outside the viewport's pixels (or not
// finite), and every dot on a device without pixels, are drawn as given; a
// layer left without dots is not drawn (no plcol0 either). A layer is drawn
// at its symbol height (the device's current one when 0) and the device's
// current pen width; dots of one symbol are drawn at one height.
//
// PLplot draws a symbol stroke by stroke, each stroke a call into its device
// with its own bookkeeping; a cloud of a million dots covers far fewer pixels
// than that.
void plotDotLayers(PlotDevice& device, std::span<const DotLayer> layers);

// One set of dots in the current colour, merged on the pixels as one layer
// of plotDotLayers: one plpoin, also for no dots.
void plotDots(PlotDevice& device, std::span<const double> x, std::span<const double> y, int code);

// The plot file being saved (its temporary file and the user's name for it;
// empty names when none is), for the message should PLplot end the run.
void setSavedPlotNames(const std::string& temporaryName, const std::string& userName);

// The formats RecordingDevice uses, exposed for tests that build expected lines.
std::string logNumber(double value);
std::string logArray(int n, const double* values);

// The device the program draws on. When the environment variable
// TAMBER_PLOT_LOG names a file, a RecordingDevice that appends its log to that
// file (a debugging aid: end-to-end tests run the real program and read the
// log); otherwise PLplot. A log file that cannot be opened is reported on
// standard error and PLplot is used.
std::unique_ptr<PlotDevice> makePlotDevice();

// What the screen choice depends on, gathered by PlplotDevice and given
// directly by tests.
struct ScreenEnvironment {
  std::string requested;                 // TAMBER_SCREEN_DEVICE, empty when not set
  std::vector<std::string> devices;      // every device PLplot offers (plgDevs)
  std::vector<std::string> fileDevices;  // the devices PLplot lists as writing files (plgFileDevs)
  bool windows = false;                  // the Windows build, whose screen device is "win3"
  // Tries to reach an X display; returns "" when one can be opened, else the reason.
  std::function<std::string()> probeDisplay;
  // Fewer file descriptors left than PLplot needs to read its list of
  // devices (the limit of open files): the lists above are then incomplete.
  bool fileDescriptorsShort = false;
};

// The screen rule:
// - TAMBER_SCREEN_DEVICE, when set, names the device: "null" draws nothing, a
//   file device (svg, pdf, pngcairo, ps...) writes a file named at a prompt, an
//   interactive device needs an X display like the default. Names PLplot does
//   not offer, and the memory and external-context devices (which need a host
//   program), are refused.
// - Otherwise on Windows "win3"; elsewhere xcairo when an X display can be
//   opened, else xwin; without a display (or without either driver) there is no
//   screen, and the reason says why.
// - Without the file descriptors to read PLplot's devices there is no screen
//   either, and the reason names the limit of open files.
ScreenDevice chooseScreenDevice(const ScreenEnvironment& environment);

// The console line said before a plot goes to a window: how to close the
// window and get back to the menu. The rule is the device's own end-of-page
// handling, which waits for one particular key or button and ignores the
// rest:
// - xcairo closes on Return or the right mouse button; Enter on the keypad,
//   Escape, q, space, other keys and the left and middle buttons do nothing;
// - xwin closes on the same and on Page Down, and a capital Q there ends the
//   whole program (PLplot aborts it);
// - another interactive device named by TAMBER_SCREEN_DEVICE gets a general
//   line naming it.
// Empty when no window opens (no screen, the null device, a device writing a
// file) and for "win3": the Windows window was never tried, and "win3" is
// also the screen a RecordingDevice reports, whose logged runs draw nothing.
std::string screenCloseHint(const ScreenDevice& screen);

// "" when an X display named by DISPLAY can be opened (checked with Xlib,
// loaded at run time), otherwise why not.
std::string probeXDisplay();

}  // namespace tamber
