// The sizes of a figure: the width a user may ask for, the page and the
// sizes on it at every width, and the ticks spread out where their labels
// would touch.
#include "plotting/figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tamber {
namespace {

// Catches a width read from the front of a longer text ("85mm" as 85), a
// unit or sign slipping through, and the range's ends off by one.
TEST(Figure, WidthsAccepted) {
  struct Case {
    const char* text;
    double width;  // 0: refused
  };
  for (const Case& c : {Case{"85", 85}, Case{"80", 80}, Case{"250", 250}, Case{"170.5", 170.5}, Case{"085", 85},
                        Case{"79.9", 0}, Case{"250.1", 0}, Case{"85mm", 0}, Case{"-85", 0}, Case{"+85", 0},
                        Case{" 85", 0}, Case{"8.5e1", 0}, Case{"", 0}, Case{".", 0}, Case{"85.", 85},
                        Case{"1.2.3", 0}, Case{"nan", 0}, Case{"inf", 0}}) {
    const std::optional<double> width = figureWidthFrom(c.text);
    if (c.width == 0) {
      EXPECT_FALSE(width) << '"' << c.text << '"';
    } else {
      ASSERT_TRUE(width) << c.text;
      EXPECT_EQ(*width, c.width) << c.text;
    }
  }
  EXPECT_EQ(figureWidthProblem("85mm"),
            "the figure width must be a number of millimetres from 80 to 250, not \"85mm\"");
}

// At every width journals print: text of 8 pt or more (7 pt is the usual
// least; PLplot's character height is 3/4 of the font's size), lines of
// 0.5 pt and more, symbols of 1.5 mm and more, a page of the figure's
// width; the screen's page the window's 4:3.
TEST(Figure, SizesAtEveryWidth) {
  for (double width = kMinFigureWidth; width <= kMaxFigureWidth; width += 5.0) {
    const FigurePage page = filePage(width);
    EXPECT_EQ(page.width, width);
    EXPECT_GE(page.fontPoints, 8.0) << width;
    EXPECT_LE(page.fontPoints, 10.0) << width;
    EXPECT_NEAR(page.charHeight, page.fontPoints * 0.75 * kMillimetresPerPoint, 1e-12);
    EXPECT_GE(page.rowHeight, 1.2 * page.fontPoints * kMillimetresPerPoint) << width;
    EXPECT_GE(page.symbolSize, 1.5) << width;
    for (double line : {page.frameWidth, page.dataWidth, page.curveWidth}) EXPECT_GE(line, 0.5) << width;
    EXPECT_GT(page.haloWidth, page.curveWidth);
    EXPECT_GT(page.height, 0.5 * width);
    const FigurePage screen = screenPage(width);
    EXPECT_DOUBLE_EQ(screen.height, 0.75 * width);
    EXPECT_EQ(screen.fontPoints, page.fontPoints);
  }
  EXPECT_DOUBLE_EQ(filePage(85).height, 98.25);
  EXPECT_DOUBLE_EQ(filePage(170).height, 136.5);
}

// Every marker drawn at least the size asked for, and no smaller than the
// height a 7 pt character needs; a star is drawn at twice a circle's height.
TEST(Figure, SymbolHeights) {
  EXPECT_NEAR(symbolHeightFor(4, 1.8) * 1.041, 1.8, 1e-9);
  EXPECT_NEAR(symbolHeightFor(18, 1.8), 2.0 * symbolHeightFor(4, 1.8) * 1.041 / 0.952, 0.01);
  for (int code = 0; code < 127; ++code) {
    EXPECT_GE(symbolHeightFor(code, 1.8), 1.7) << code;
  }
}

// Ticks kept when their labels keep apart, spread to the next 1, 2 or 5
// times a power of ten when not, minor ticks kept at their spacing where it
// divides the new interval into ten or fewer, else left to PLplot.
TEST(Figure, TicksThatFit) {
  const FigurePage page = filePage(85);
  const double label = 8.0;  // mm, a year's label along the axis
  struct Case {
    double length, low, high, tick;
    int minor;
    double expectedTick;
    int expectedMinor;
  };
  const Case cases[] = {
      {150, 1800, 2000, 50, 5, 50, 5},   // 4 labels on 150 mm
      {60, 1780, 2010, 20, 10, 50, 0},   // 12 labels on 60 mm: every 50, minors of 2 years too many
      {60, 1780, 2010, 20, 2, 50, 5},    // minors of 10 years: five to the new interval
      {60, 1780, 2010, 10, 2, 50, 10},   // minors of 5 years: ten of them
      {150, 0, 3.5, 0.5, 5, 0.5, 5},     // few labels on a long axis
      {60, 0, 3.5, 0.5, 5, 1, 10},       // too many on a short one: every 1, minors of 0.1
      {20, 0, 22000, 2000, 2, 20000, 0},
      {60, 0, 10, 0, 0, 0, 0},           // PLplot's choice stays
      {0, 0, 10, 1, 1, 1, 1},            // no axis
  };
  for (const Case& c : cases) {
    const TickChoice t = ticksThatFit(page, c.length, c.low, c.high, c.tick, c.minor, label);
    EXPECT_EQ(t.major, c.expectedTick) << c.length << " " << c.tick;
    EXPECT_EQ(t.minor, c.expectedMinor) << c.length << " " << c.tick;
  }
  // The labels of the chosen interval keep a character height apart.
  const TickChoice years = ticksThatFit(page, 60, 1780, 2010, 20, 10, label);
  EXPECT_GE(60.0 * years.major / 230.0, label + page.charHeight);
}

// The widest tick label PLplot writes, and where the y label goes beside it.
TEST(Figure, LabelRoom) {
  EXPECT_EQ(tickLabelCharacters(0, 3, 1), 1);
  EXPECT_EQ(tickLabelCharacters(0, 3.5, 0.5), 3);        // "3.5"
  EXPECT_EQ(tickLabelCharacters(-17.3, 15.4, 5), 3);     // "-17"
  EXPECT_EQ(tickLabelCharacters(1570, 2000, 50), 4);
  EXPECT_EQ(tickLabelCharacters(0, 0.4, 0), 3);          // PLplot's own interval, 0.1
  EXPECT_LT(yLabelDisplacement(1), yLabelDisplacement(4));
  const PanelMargins m = standardMargins(4);
  EXPECT_GT(m.left, yLabelDisplacement(4));
  EXPECT_GT(m.bottom, kXLabelDisplacement);
}

}  // namespace
}  // namespace tamber
