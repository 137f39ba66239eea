#pragma once
// The frame every Tamber plot is drawn in: choose the output device, prepare
// colour map 0 and the background, initialise PLplot, divide the page into an
// upper and a lower panel (or an upper panel and a band under it), set up
// and label the upper panel; after the owner's drawing, end the session.
//
// Every plot calls openPlot, draws its upper panel, advances to the lower
// panel and draws it, and calls closePlot.
//
//   if (std::optional<PlotInProgress> plot = openPlot(console, device, files, destination, settings, frame)) {
//     ... upper panel ...; device.pladv(0); ... lower panel ...
//     closePlot(console, device, *plot);
//   }
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/console.h"
#include "ground/output_files.h"
#include "plotting/colour_table.h"
#include "plotting/figure.h"
#include "plotting/plot_device.h"
#include "plotting/plotappear.h"

namespace tamber {

// Where one drawing goes: the screen, or a file the user names when the
// drawing starts, in black and white (save-plot [77]) or in colour ([88]).
// Every drawing is given its own; the next one goes to the screen unless it
// is given another.
enum class PlotDestination { Screen, BlackAndWhiteFile, ColourFile };

// The library device of a saved plot, chosen by the file name's ending,
// letter case aside: ".pdf" pdfcairo, ".png" pngcairo, ".svg" svgcairo,
// ".eps" epscairo, ".ps" and a name without an ending pscairo (PostScript),
// so that every format is drawn by the same cairo library, in the same font
// and sizes. Empty for any other ending (".jpg", ".tif"): no format of
// Tamber's. A black-and-white plot ([77]) is drawn black on white
// (setBlackOnWhite).
std::string savedPlotDriver(std::string_view fileName);

// The prompt for the file a saved plot goes to, the notice when the answer
// is empty, and the lines that refuse a name with an ending of no format
// (the prompt follows again).
inline constexpr const char* kPlotFilePrompt = "Enter graphics output file name: ";
inline constexpr const char* kPlotFileCancelled = "No file name given: the plot is not saved.";
std::vector<std::string> unknownEndingLines(std::string_view fileName);
// The end of the notice when a plot file is refused or cannot be written.
inline constexpr const char* kPlotNotSaved = "the plot is not saved.";

// What the upper panel shows besides the settings: the plbox option strings
// ("ABCINTSN"/"ABCINTSV" in the series plots, "abcintsn"/"abcintsv"
// elsewhere: y labels written across the axis in every panel) and the three
// labels; and the figure's width (the run's).
//
// lowerBand 0 divides the page into two subpages of equal height, the upper
// and the lower panel (pladv(0) reaches the lower). A lower band of height
// h mm keeps the page whole instead: the upper panel takes what the band
// leaves, and the owner draws the band (PlotInProgress::band) without pladv.
struct PlotFrame {
  std::string xOptions;
  std::string yOptions;
  std::string xLabel;
  std::string yLabel;
  std::string title;
  double lowerBand = 0.0;
  double figureWidth = kDefaultFigureWidth;
  // The widest y tick label to leave room for (characters), besides the
  // upper panel's own: a lower panel's, so that both boxes start alike.
  int yLabelCharacters = 0;
};

// A plot sequence in progress: the library device it draws on and, for a
// saved plot, the name typed and the temporary file PLplot writes instead.
struct PlotInProgress {
  PlotDestination destination = PlotDestination::Screen;
  std::string driver;
  bool blackOnWhite = false;            // a [77] plot on a device that draws in colour
  std::string fileName;                 // empty on the screen
  std::optional<ReplacementFile> file;  // renamed over fileName's file by closePlot when complete
  // The stream PLplot writes the file through, which keeps its first failed
  // write (PLplot's drivers do not check theirs).
  std::shared_ptr<CheckedStreamState> stream;
  // The page the drawing is laid out on, the subpage of the upper panel, its
  // box, and the band under it (with a lower band) or the lower subpage.
  FigurePage page;
  PageArea subpage;
  PageArea upperBox;
  PageArea lower;
  PanelMargins margins;  // of the upper panel, character heights
};

// Opens a plot sequence on `device` and draws the upper panel's frame:
// plsdev, the figure's size (frame.figureWidth; a saved figure on a page of
// filePage, the screen on screenPage), the colour map (from
// settings.blackBackground and the background colour), the page of a saved
// figure (setPage), plinit, plssub(1, 2), pladv(0) (with a lower band:
// plssub(1, 1), pladv(0)), the figure's text, symbol, tick and line sizes
// (setFigureSizes), the upper panel's box (margins from its text), plwind
// with the settings' x and y limits, the frame colour, plbox with the
// settings' x and y ticks (spread out where their labels would touch:
// ticksThatFit), the text colour, pllab with the x label and the title, and
// the y label (plmtex, placed beside the widest y tick label).
//
// A file destination writes one file whose name is asked at the console
// first (kPlotFilePrompt; PLplot never reads standard input), in the format
// the name asks for (savedPlotDriver); a name with another ending is refused
// (unknownEndingLines) and the name asked again. The screen is the device
// PlotDevice::screenDevice names; a screen device that writes files asks for
// its file the same way. The name must not
// lead to one of `protectedFiles` or to anything but a regular file; on a
// device that draws files PLplot writes a temporary file beside it. A plot
// going to a window is preceded by one line saying how to close the window
// (screenCloseHint).
//
// Returns nullopt, with nothing called on the device, when there is nothing
// to draw on: no screen (one notice line saying
// so and that the save-plot options write PostScript), an empty file name
// (kPlotFileCancelled), or a file that is refused or cannot be created (a
// notice naming it). The caller then goes on with its menu.
std::optional<PlotInProgress> openPlot(Console& console, PlotDevice& device, const ProtectedFiles& protectedFiles,
                                       PlotDestination destination, const PlotSettings& settings,
                                       const PlotFrame& frame);

// Ends the plot sequence (plend; on the screen PLplot keeps the window until
// the user releases it). A saved plot
// replaces the file of its name once PLplot has closed it whole (ending with
// its format's closing bytes); otherwise a notice says it is not saved, the
// temporary file is removed and an older file of that name is kept.
void closePlot(Console& console, PlotDevice& device, PlotInProgress& plot);

// Text for PLplot: trailing blanks removed and PLplot's escape character '#'
// doubled, so a file name such as "oak#2.rwl" is shown as typed.
std::string plotText(std::string_view text);

// Tick settings safe to hand to plbox/plbox3 for an axis from `low` to `high`.
// PLplot ends the whole process when an explicit interval is tiny against the
// axis range ("pldtik: magnitude of specified tick spacing is much too
// small"), and steps through every minor tick however many there are. An
// interval giving more than 1000 major ticks is therefore replaced by 0
// (PLplot chooses), a minor count giving more than 100000 minor ticks by 0,
// and both by 0 when the limits are equal (plwind refuses them and PLplot
// draws over a window of its own); ordinary settings pass unchanged. PLplot
// uses the magnitude of a negative interval or count, and so does this check:
// a minor count of -2147483647 is replaced like 2147483647, while -5 passes
// (PLplot draws 5). Every plbox and plbox3 with user-settable ticks goes
// through this.
struct AxisTicks {
  double majorTick = 0.0;
  int minorTicks = 0;
};
AxisTicks drawableTicks(double low, double high, double majorTick, int minorTicks);

// The figure's sizes in force on `device` (after plssub and pladv, which
// set PLplot's own): character height, symbol height for `page`'s symbol
// size of the default symbol, tick lengths and the frame's line width.
void setFigureSizes(PlotDevice& device, const FigurePage& page);

// The ticks of a box from (low, high) on an axis `length` mm long: drawable
// (drawableTicks) and with labels that keep apart (ticksThatFit), for
// labels along the axis (x) or across it (y).
AxisTicks boxTicks(const FigurePage& page, double length, double low, double high, double majorTick, int minorTicks,
                   bool across);

// The colour entry `index` of the plot's colour map as drawn: black on white
// in a black-and-white figure, else the table for the page.
ColourTable::Entry drawnColour(const PlotInProgress& plot, const PageAppearance& page, int index);


}  // namespace tamber
