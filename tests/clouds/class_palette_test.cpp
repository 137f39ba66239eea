// The class colours of the cloud plots, judged as a reader sees them: the
// first eight stay apart for readers with normal colour vision and for those
// with the common red-green colour blindness, and each reads against the
// white page.
//
// The colour science, written out here so that the test does not lean on
// the code it checks:
// - sRGB to CIE XYZ (D65) and CIELAB: IEC 61966-2-1 (the sRGB transfer
//   function and primaries) and CIE 15:2004 (L*a*b* from XYZ, D65 white).
// - CIEDE2000 colour difference: Sharma, Wu and Dalal (2005), "The
//   CIEDE2000 color-difference formula: implementation notes, supplementary
//   test data, and mathematical observations", Color Research and
//   Application 30:21-30; checked below against pairs of their table 1.
// - Dichromat simulation: Machado, Oliveira and Fernandes (2009), "A
//   physiologically-based model for simulation of color vision deficiency",
//   IEEE Transactions on Visualization and Computer Graphics 15:1291-1298;
//   their matrices for protanopia and deuteranopia (severity 1.0), applied to
//   linear RGB.
// - Contrast ratio: WCAG 2 (relative luminance of linear RGB).
// A CIEDE2000 difference of 10 is about the distance at which two colours
// read as different at a glance in a small patch (a symbol, a thin line).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "clouds/cloud_appearance.h"
#include "plotting/colour_table.h"
#include "plotting/plotappear.h"

namespace tamber {
namespace {

using Lab = std::array<double, 3>;
using Rgb = std::array<double, 3>;  // linear, 0 to 1
using Matrix = std::array<std::array<double, 3>, 3>;

constexpr double kPi = 3.14159265358979323846;

double linear(int channel) {
  const double v = channel / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Rgb linearRgb(const ColourTable::Entry& c) { return {linear(c.red), linear(c.green), linear(c.blue)}; }

Rgb times(const Matrix& m, const Rgb& v) {
  Rgb out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i] += m[i][j] * v[j];
    out[i] = std::clamp(out[i], 0.0, 1.0);
  }
  return out;
}

Lab labOf(const Rgb& rgb) {
  const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
  const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
  const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
  auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  const double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double degrees(double radians) {
  const double d = radians * 180.0 / kPi;
  return d < 0 ? d + 360.0 : d;
}

double ciede2000(const Lab& one, const Lab& two) {
  const auto [l1, a1, b1] = one;
  const auto [l2, a2, b2] = two;
  const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2);
  const double cMean7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
  const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
  const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
  const double h1 = c1p == 0 ? 0 : degrees(std::atan2(b1, a1p));
  const double h2 = c2p == 0 ? 0 : degrees(std::atan2(b2, a2p));
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dL = l2 - l1, dC = c2p - c1p;
  const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(dh * kPi / 360);
  const double lMean = (l1 + l2) / 2, cpMean = (c1p + c2p) / 2;
  double hMean = h1 + h2;
  if (c1p * c2p != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  auto cosd = [](double d) { return std::cos(d * kPi / 180); };
  const double t = 1 - 0.17 * cosd(hMean - 30) + 0.24 * cosd(2 * hMean) + 0.32 * cosd(3 * hMean + 6) -
                   0.20 * cosd(4 * hMean - 63);
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(2 * dTheta * kPi / 180) * rc;
  return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

constexpr Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                 {0.114503, 0.786281, 0.099216},
                                 {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                   {0.280085, 0.672501, 0.047413},
                                   {-0.011820, 0.042940, 0.968881}}};

// The implementation of CIEDE2000 against Sharma, Wu and Dalal's worked
// pairs, which catch the hue-angle cases (a hue difference across 0 degrees,
// a zero chroma, the mean hue rule) where implementations usually go wrong.
TEST(ClassPalette, Ciede2000AgainstSharmaWuDalal) {
  struct Pair {
    Lab one, two;
    double difference;
  };
  const Pair pairs[] = {
      {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
      {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
      {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
      {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
      {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(ciede2000(p.one, p.two), p.difference, 1e-4);
    EXPECT_NEAR(ciede2000(p.two, p.one), p.difference, 1e-4);
  }
}

// The dichromat simulations keep what a dichromat tells apart (black and
// white, blue and yellow) and merge what they cannot (a red and a green of
// one lightness): catches a transposed or mistyped matrix.
TEST(ClassPalette, SimulationsMergeRedAndGreen) {
  auto difference = [](const Matrix& vision, const ColourTable::Entry& a, const ColourTable::Entry& b) {
    return ciede2000(labOf(times(vision, linearRgb(a))), labOf(times(vision, linearRgb(b))));
  };
  const ColourTable::Entry red{"", 180, 100, 50}, green{"", 110, 130, 40}, blue{"", 0, 0, 255}, yellow{"", 255, 255, 0};
  EXPECT_GT(difference(kIdentity, red, green), 25);
  for (const Matrix* vision : {&kProtanopia, &kDeuteranopia}) {
    EXPECT_LT(difference(*vision, red, green), 8);
    EXPECT_GT(difference(*vision, blue, yellow), 40);
    EXPECT_NEAR(difference(*vision, {"", 0, 0, 0}, {"", 255, 255, 255}), 100, 1);
  }
}

// The eight colours the classes take first, as drawn on the white page:
// every two differ by 10 at least in normal vision and under simulated
// protanopia and deuteranopia, and each has 3:1 contrast against the page.
// Catches a palette chosen for normal vision only (the red, green and
// ochre of PLplot's table merge for a red-green colour-blind reader) and a
// shade too pale for a thin line.
TEST(ClassPalette, FirstEightStayApart) {
  PlotSettings settings;
  resetCloudAppearance(settings);
  const ColourTable table = colourTable(0, 255, 255, 255);
  std::array<ColourTable::Entry, 8> colours;
  for (int k = 1; k <= 8; ++k) {
    ASSERT_EQ(settings.lineColour[k], settings.symbolColour[k]);
    colours[static_cast<std::size_t>(k - 1)] = table.entries[static_cast<std::size_t>(settings.lineColour[k])];
  }
  const std::pair<const char*, const Matrix*> visions[] = {
      {"normal", &kIdentity}, {"protanopia", &kProtanopia}, {"deuteranopia", &kDeuteranopia}};
  double smallest = 1e9;
  for (const auto& [name, vision] : visions) {
    for (std::size_t a = 0; a < colours.size(); ++a) {
      for (std::size_t b = a + 1; b < colours.size(); ++b) {
        const double d =
            ciede2000(labOf(times(*vision, linearRgb(colours[a]))), labOf(times(*vision, linearRgb(colours[b]))));
        smallest = std::min(smallest, d);
        EXPECT_GE(d, 10.0) << name << ": classes " << a + 1 << " and " << b + 1;
      }
    }
  }
  for (std::size_t a = 0; a < colours.size(); ++a) {
    EXPECT_GE(contrastRatio(colours[a], table.entries[0]), 3.0) << "class " << a + 1;
  }
  // The classes after the eighth take the same colours again (and other
  // symbols and lines, see the cloud plot's tests).
  EXPECT_EQ(settings.lineColour[9], settings.lineColour[1]);
  EXPECT_GE(smallest, 15.0);  // the margin the palette was chosen with
}

}  // namespace
}  // namespace tamber
