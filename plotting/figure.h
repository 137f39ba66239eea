#pragma once
// The size of a figure and of everything on it.
//
// A saved figure is drawn at the width it will be printed at (the run's
// figure width, 170 mm unless --figure-width or TAMBER_FIGURE_WIDTH say
// otherwise), and every size on it is a size on paper: text in points,
// lines in points, symbols and ticks in millimetres, margins in character
// heights. The same sizes hold at every width from 80 to 250 mm, so that a
// figure printed at its width needs no scaling; a narrower figure is a
// tighter layout of the same text, not a smaller picture.
//
// The screen shows the figure of the run's width enlarged to its window,
// laid out on a page of the window's shape (4:3).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamber {

inline constexpr double kDefaultFigureWidth = 170.0;  // mm: a journal's double column
inline constexpr double kMinFigureWidth = 80.0;
inline constexpr double kMaxFigureWidth = 250.0;

// The width in millimetres a text asks for ("85", "85.5"), or nullopt when
// it is not a plain decimal number from kMinFigureWidth to kMaxFigureWidth.
std::optional<double> figureWidthFrom(std::string_view text);

// What a figure width was refused for, for the messages of the command line
// and the environment variable.
std::string figureWidthProblem(std::string_view text);

// The page one drawing is laid out on, and the sizes drawn on it. All
// lengths in millimetres of the printed figure unless named otherwise.
struct FigurePage {
  double width = kDefaultFigureWidth;
  double height = 0.0;
  double fontPoints = 0.0;   // size of every text (the font's em), at least 8 pt
  double charHeight = 0.0;   // PLplot's character height, the unit of text displacements
  double rowHeight = 0.0;    // distance between two rows of text (legends, keys)
  double symbolSize = 0.0;   // drawn extent of a symbol, at least 1.8 mm
  double majorTick = 0.0;    // tick lengths
  double minorTick = 0.0;
  // Line widths, in points.
  double frameWidth = 0.0;   // axes, ticks, keys
  double dataWidth = 0.0;    // series, depth, error bounds (thin: many of them)
  double curveWidth = 0.0;   // splines, the regional curve, the chronology
  double haloWidth = 0.0;    // the band of page colour under a curve that stands out
};

// The page of a saved figure `width` mm wide: 0.45 width + 60 mm high (a
// little taller than 4:3 at the default width; a single-column figure of 85
// mm is 98 mm high, since text, legends and margins take the same room on
// a narrow page as on a wide one).
FigurePage filePage(double width);
// The page the screen shows the figure on: the width's figure on a page of
// the window's 4:3 shape.
FigurePage screenPage(double width);

inline constexpr double kMillimetresPerPoint = 25.4 / 72.0;

// A rectangle on the page, in mm from its left and bottom edges.
struct PageArea {
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
  double width() const { return right - left; }
  double height() const { return top - bottom; }
};

// Margins around a panel's box, in character heights: room for the tick
// labels, the axis labels and the title.
struct PanelMargins {
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
};

// Where the x label stands (plmtex "b" displacement, in character heights):
// below the tick labels, which PLplot writes beyond the outward ticks.
inline constexpr double kXLabelDisplacement = 3.5;

// Where the y label stands (plmtex "l" displacement, in character heights)
// for y tick labels of at most `labelCharacters` characters written across
// the axis, and the margins of a panel with such labels, an x label and a
// title.
double yLabelDisplacement(int labelCharacters);
PanelMargins standardMargins(int yLabelCharacters);

// The box of a panel drawn in `area` with `margins` (character heights of
// `page`).
PageArea panelBox(const FigurePage& page, const PageArea& area, const PanelMargins& margins);

// A box as plvpor takes it: fractions of `subpage`'s width and height.
struct Viewport {
  double xmin = 0.0, xmax = 1.0, ymin = 0.0, ymax = 1.0;
};
Viewport viewportOf(const PageArea& subpage, const PageArea& box);

// The widest label PLplot writes at the major ticks of an axis from `low` to
// `high` every `tick` (0: the interval PLplot would choose), in characters.
int tickLabelCharacters(double low, double high, double tick);

// Tick settings whose labels keep apart on an axis `length` mm long: the
// major interval `tick` itself when its labels (texts of `labelLength` mm
// along the axis) keep at least a character height apart, otherwise the
// smallest of 1, 2 and 5 times a power of ten above it that does; the
// minor ticks keep their spacing when it divides the new interval into ten
// or fewer, else PLplot chooses them (0). An interval of 0 (PLplot's choice)
// and an empty axis pass unchanged.
struct TickChoice {
  double major = 0.0;
  int minor = 0;
};
TickChoice ticksThatFit(const FigurePage& page, double length, double low, double high, double tick, int minor,
                        double labelLength);
// The length along the axis of the widest x tick label, and of a y tick
// label written across its axis (its height).
double xLabelLength(const FigurePage& page, double low, double high, double tick);
double acrossLabelLength(const FigurePage& page);

// plpoin draws symbol `code` (PLplot's Hershey markers 0 to 31, characters
// beyond) this many times the symbol height set with plssym across: a star
// (18) is half as wide as a circle (4). The symbol height that draws `code`
// `size` mm across, and at least 1.7 mm (the cairo devices draw a marker as
// a character that high, whose box should be no smaller than 7 pt text's).
double symbolHeightFor(int code, double size);

// The width of `text` on `page`, in mm, for a layout: the widths of the
// font's characters (DejaVu Sans, the cairo devices' sans-serif: a digit
// 0.64 em, a blank 0.32 em), small letters and capitals at about their
// widest, so that a text takes no more room than planned.
double textWidth(const FigurePage& page, std::string_view text);

// A key of samples and texts laid out left to right, on as many rows as an
// area `width` mm wide needs: each entry a sample `sample` mm long, half a
// character height, its text, and a character height and a half before the
// next entry.
struct KeyPlace {
  double x = 0.0;  // of the sample, mm from the area's left
  int row = 0;     // from the top
};
std::vector<KeyPlace> keyPlaces(const FigurePage& page, double width, double sample,
                                const std::vector<std::string>& texts);
// The text of an entry starts this far after its sample's start.
double keyTextOffset(const FigurePage& page, double sample);

}  // namespace tamber
