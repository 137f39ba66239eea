#include "plotting/figure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tamber {

namespace {

// Text from 8 pt at the narrowest figure to 10 pt at the widest: at least
// the 7 pt journals ask for, with a point to spare.
constexpr double kSmallestFont = 8.0, kLargestFont = 10.0;
// PLplot's cairo devices draw text at 4/3 of the character height (pango's
// 96 dots per inch on a page of 72), so the character height is 3/4 of the
// font size.
constexpr double kFontPerCharHeight = 4.0 / 3.0;
// Half the height of a text's box (ascent and descent of the font, 1.164
// em), in character heights: a text stands this far above and below its
// middle line.
constexpr double kHalfTextBox = 0.5 * 1.164 * kFontPerCharHeight;
// A digit is 0.636 em wide.
constexpr double kDigitWidth = 0.636 * kFontPerCharHeight;  // character heights
// plbox writes y labels across the axis ending about a character height
// left of it (beyond the outward ticks); the room kept between two texts.
constexpr double kAcrossLabelGap = 1.05;
constexpr double kTextGap = 0.35;

// How far a width lies between the narrowest and the widest figure (0 to 1).
double widthShare(double width) {
  return std::clamp((width - kMinFigureWidth) / (kMaxFigureWidth - kMinFigureWidth), 0.0, 1.0);
}

FigurePage pageOf(double width, double height) {
  FigurePage page;
  page.width = width;
  page.height = height;
  const double share = widthShare(width);
  page.fontPoints = kSmallestFont + (kLargestFont - kSmallestFont) * share;
  page.charHeight = page.fontPoints / kFontPerCharHeight * kMillimetresPerPoint;
  page.rowHeight = 1.25 * page.fontPoints * kMillimetresPerPoint;
  page.symbolSize = 1.8 + 0.4 * share;
  page.majorTick = 0.6 * page.charHeight;
  page.minorTick = 0.3 * page.charHeight;
  page.frameWidth = 0.7;
  page.dataWidth = 0.6;
  page.curveWidth = 1.6;
  page.haloWidth = 4.0;
  return page;
}

}  // namespace

std::optional<double> figureWidthFrom(std::string_view text) {
  // A plain decimal number: digits with at most one point, nothing else.
  if (text.empty() || text.size() > 12) return std::nullopt;
  int points = 0;
  for (char c : text) {
    if (c == '.') {
      ++points;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  if (points > 1 || text == ".") return std::nullopt;
  const std::string copy(text);
  const double width = std::strtod(copy.c_str(), nullptr);
  if (!(width >= kMinFigureWidth && width <= kMaxFigureWidth)) return std::nullopt;
  return width;
}

std::string figureWidthProblem(std::string_view text) {
  char range[64];
  std::snprintf(range, sizeof range, "a number of millimetres from %.0f to %.0f", kMinFigureWidth, kMaxFigureWidth);
  return "the figure width must be " + std::string(range) + ", not \"" + std::string(text) + "\"";
}

FigurePage filePage(double width) { return pageOf(width, 0.45 * width + 60.0); }

FigurePage screenPage(double width) { return pageOf(width, 0.75 * width); }

double yLabelDisplacement(int labelCharacters) {
  return kAcrossLabelGap + kDigitWidth * std::max(labelCharacters, 1) + kTextGap + kHalfTextBox;
}

PanelMargins standardMargins(int yLabelCharacters) {
  PanelMargins m;
  m.left = yLabelDisplacement(yLabelCharacters) + kHalfTextBox + kTextGap;
  // The last x tick label reaches half its width past the box.
  m.right = 2.0;
  // The title's middle line 2 character heights above the box.
  m.top = 2.0 + kHalfTextBox + kTextGap;
  // The x label below the tick labels.
  m.bottom = kXLabelDisplacement + kHalfTextBox + kTextGap;
  return m;
}

PageArea panelBox(const FigurePage& page, const PageArea& area, const PanelMargins& margins) {
  const double c = page.charHeight;
  PageArea box{area.left + margins.left * c, area.right - margins.right * c, area.bottom + margins.bottom * c,
               area.top - margins.top * c};
  // A panel keeps at least a fifth of its area, whatever the margins ask.
  if (box.width() < 0.2 * area.width()) {
    box.left = area.left + 0.4 * area.width();
    box.right = area.right - 0.4 * area.width();
  }
  if (box.height() < 0.2 * area.height()) {
    box.bottom = area.bottom + 0.4 * area.height();
    box.top = area.top - 0.4 * area.height();
  }
  return box;
}

Viewport viewportOf(const PageArea& subpage, const PageArea& box) {
  Viewport v;
  if (!(subpage.width() > 0.0) || !(subpage.height() > 0.0)) return v;
  v.xmin = (box.left - subpage.left) / subpage.width();
  v.xmax = (box.right - subpage.left) / subpage.width();
  v.ymin = (box.bottom - subpage.bottom) / subpage.height();
  v.ymax = (box.top - subpage.bottom) / subpage.height();
  return v;
}

namespace {

// The interval PLplot chooses for an axis when given none: about six
// intervals of 1, 2 or 5 times a power of ten.
double automaticTick(double range) {
  if (!(range > 0.0) || !std::isfinite(range)) return 0.0;
  const double rough = range / 6.0;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= rough) return step * power;
  }
  return 10.0 * power;
}

// The smallest of 1, 2 and 5 times a power of ten that is `tick` or above
// (not 2.5: a count such as the sample depth has whole-number labels).
double niceAtOrAbove(double tick) {
  const double power = std::pow(10.0, std::floor(std::log10(tick)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= tick * (1.0 - 1e-9)) return step * power;
  }
  return 10.0 * power;
}

}  // namespace

TickChoice ticksThatFit(const FigurePage& page, double length, double low, double high, double tick, int minor,
                        double labelLength) {
  TickChoice choice{tick, minor};
  const double range = std::fabs(high - low);
  if (!(tick > 0.0) || !std::isfinite(tick) || !(range > 0.0) || !(length > 0.0)) return choice;
  // Neighbouring labels' centres must be a label and a character height apart.
  const double spacing = labelLength + page.charHeight;
  const double wanted = spacing * range / length;
  if (tick >= wanted) return choice;
  choice.major = niceAtOrAbove(std::max(wanted, tick));
  const double minorSpacing = minor > 0 ? tick / minor : 0.0;
  const double parts = minorSpacing > 0.0 ? choice.major / minorSpacing : 0.0;
  choice.minor = parts > 0.0 && parts <= 10.0 + 1e-9 && std::fabs(parts - std::round(parts)) < 1e-6
                     ? static_cast<int>(std::lround(parts))
                     : 0;
  return choice;
}

double xLabelLength(const FigurePage& page, double low, double high, double tick) {
  return textWidth(page, std::string(static_cast<std::size_t>(tickLabelCharacters(low, high, tick)), '0'));
}

double acrossLabelLength(const FigurePage& page) { return 2.0 * kHalfTextBox * page.charHeight; }

int tickLabelCharacters(double low, double high, double tick) {
  if (!std::isfinite(low) || !std::isfinite(high)) return 1;
  if (low > high) std::swap(low, high);
  // Decimals: as many as the interval has (PLplot writes 0.5 as "0.5").
  if (!(tick > 0.0) || !std::isfinite(tick)) tick = automaticTick(high - low);
  int decimals = 0;
  if (tick > 0.0 && std::isfinite(tick)) {
    while (decimals < 6 &&
           std::fabs(tick * std::pow(10.0, decimals) - std::round(tick * std::pow(10.0, decimals))) > 1e-6) {
      ++decimals;
    }
  }
  int widest = 1;
  for (double value : {low, high}) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    widest = std::max(widest, static_cast<int>(std::string_view(buffer).size()));
  }
  return widest;
}

double symbolHeightFor(int code, double size) {
  // Measured on PLplot 5.15's cairo devices: the extent of each marker
  // (its larger side, strokes included) against the symbol height.
  static constexpr std::array<double, 32> kExtent = {
      1.041, 0.176, 0.847, 0.847, 1.041, 0.758, 1.041, 1.023, 0.882, 0.882, 0.917,
      0.970, 1.041, 1.041, 0.635, 1.005, 1.023, 0.388, 0.476, 1.041, 0.229, 0.423,
      0.529, 0.741, 1.129, 1.746, 1.764, 1.323, 1.764, 0.988, 0.988, 0.988};
  // A character (codes from 32) is about three quarters of its height.
  const double extent = code >= 0 && code < static_cast<int>(kExtent.size()) ? kExtent[static_cast<std::size_t>(code)]
                                                                              : 0.75;
  // PLplot's cairo devices draw a marker as a character of the font, as
  // high as the symbol height: at least the height of 7 pt text's box, so
  // that no mark on a figure is smaller than its smallest text.
  constexpr double kSmallestSymbolHeight = 1.7;
  return std::max(size / extent, kSmallestSymbolHeight);
}

double textWidth(const FigurePage& page, std::string_view text) {
  double em = 0.0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      em += 0.636;
    } else if (c >= 'a' && c <= 'z') {
      em += c == 'm' || c == 'w' ? 0.98 : 0.62;
    } else if (c >= 'A' && c <= 'Z') {
      em += c == 'M' || c == 'W' ? 1.0 : 0.76;
    } else if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';') {
      em += 0.318;
    } else if (c == '-' || c == '(' || c == ')' || c == '/') {
      em += 0.39;
    } else {
      em += 0.84;
    }
  }
  return em * kFontPerCharHeight * page.charHeight;
}

double keyTextOffset(const FigurePage& page, double sample) { return sample + 0.5 * page.charHeight; }

std::vector<KeyPlace> keyPlaces(const FigurePage& page, double width, double sample,
                                const std::vector<std::string>& texts) {
  std::vector<KeyPlace> places;
  double x = 0.0;
  int row = 0;
  for (const std::string& text : texts) {
    const double entry = keyTextOffset(page, sample) + textWidth(page, text);
    if (x > 0.0 && x + entry > width) {
      ++row;
      x = 0.0;
    }
    places.push_back({x, row});
    x += entry + 1.5 * page.charHeight;
  }
  return places;
}

}  // namespace tamber
