#pragma once
// Reading the log of a RecordingDevice (plotting/plot_device.h) in tests: one
// line per PLplot call, such as `plwind(0, 350, 0, 6)`.
#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plotting/figure.h"
#include "plotting/plot_device.h"
#include "plotting/plot_sequence.h"

namespace tamber::testing {

using Calls = std::vector<std::string>;

// The shades of colour map 0 set on a light page: the colours whose own are
// too pale to read on white, and the eight class colours in their shades
// (colour_table.cpp).
inline Calls lightPageShades() {
  return {"plscol0(1, 225, 90, 45)",   "plscol0(2, 150, 110, 0)",  "plscol0(3, 0, 128, 0)",
          "plscol0(4, 0, 130, 100)",   "plscol0(5, 200, 40, 110)", "plscol0(6, 140, 100, 40)",
          "plscol0(7, 90, 90, 90)",    "plscol0(8, 135, 60, 5)",   "plscol0(9, 0, 60, 255)",
          "plscol0(11, 20, 145, 235)", "plscol0(12, 40, 155, 130)", "plscol0(13, 175, 0, 140)",
          "plscol0(14, 205, 95, 90)"};
}

// The shades of colour map 0 set on a dark page: the colours whose own are
// too dark to read on black (colour_table.cpp).
inline Calls darkPageShades() {
  return {"plscol0(8, 215, 110, 90)", "plscol0(9, 90, 130, 255)", "plscol0(10, 170, 110, 255)"};
}

// The colour map of a plot on a white background, from its size to the
// program's own entries (light dots, the reference line).
inline Calls whitePageColourMap() {
  Calls out = {"plscmap0n(19)", "plscol0(0, 255, 255, 255)", "plscol0(15, 0, 0, 0)"};
  const Calls shades = lightPageShades();
  out.insert(out.end(), shades.begin(), shades.end());
  out.insert(out.end(), {"plscolbg(255, 255, 255)", "plscol0(17, 170, 170, 170)", "plscol0(18, 120, 120, 120)"});
  return out;
}

// The figure's sizes as every plot sets them after its subpages (text,
// symbol, ticks, frame width), for a figure `width` mm wide.
inline Calls figureSizes(double width = kDefaultFigureWidth) {
  RecordingDevice device;
  setFigureSizes(device, filePage(width));
  return device.calls();
}

// The devices whose page is the figure (saved figures), the others showing
// it on a page of the screen's shape.
inline bool figureSized(const std::string& device) {
  return device == "pdfcairo" || device == "svgcairo" || device == "pngcairo" || device == "pscairo" ||
         device == "epscairo";
}

// The calls that open every plot sequence on a white background (as after
// an appearance reset), a figure of the default width: the device, the
// figure's size, colour map 0, the device's `page` (saved figures), plinit,
// two subpages one above the other (or, with `band`, one page whose lower
// part holds a band), the upper one advanced to, the figure's sizes and the
// upper panel's viewport, whose place depends on the text around it and is
// checked on its own (every plvpor is logged here as "plvpor(*)", see
// maskViewports). A saved plot has its plsfnam after plsdev.
inline Calls plotOpening(const std::string& device, const Calls& page = {}, bool band = false) {
  const FigurePage figure = figureSized(device) ? filePage(kDefaultFigureWidth) : screenPage(kDefaultFigureWidth);
  RecordingDevice size;
  size.setFigureSize(figure.width, figure.height);
  Calls out = {"plsdev(\"" + device + "\")", size.calls().front()};
  const Calls colours = whitePageColourMap();
  out.insert(out.end(), colours.begin(), colours.end());
  out.insert(out.end(), page.begin(), page.end());
  out.insert(out.end(), {"plinit()", band ? "plssub(1, 1)" : "plssub(1, 2)", "pladv(0)"});
  const Calls sizes = figureSizes();
  out.insert(out.end(), sizes.begin(), sizes.end());
  out.push_back("plvpor(*)");
  return out;
}

// The opening calls of `device` followed by `rest`: a whole expected sequence.
inline Calls openingThen(const std::string& device, const Calls& rest) {
  Calls out = plotOpening(device);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The opening of a plot with a band under its upper panel (the cloud plot's
// legend, the single-class view's statistics): as plotOpening, but the page
// stays one subpage; followed by `rest`.
inline Calls bandOpeningThen(const std::string& device, const Calls& rest) {
  Calls out = plotOpening(device, {}, true);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// `calls` with every plvpor written "plvpor(*)": sequences compared without
// the places of their viewports.
inline Calls maskViewports(Calls calls) {
  for (std::string& call : calls) {
    if (call.starts_with("plvpor(")) call = "plvpor(*)";
  }
  return calls;
}

// The plot sequences of a log, each from its plsdev up to (not including) the
// next plsdev, so normally ending with its plend. Calls before the first
// plsdev belong to no sequence and are left out.
inline std::vector<Calls> drawings(const Calls& calls) {
  std::vector<Calls> out;
  for (const std::string& call : calls) {
    if (call.starts_with("plsdev(")) out.emplace_back();
    if (!out.empty()) out.back().push_back(call);
  }
  return out;
}

// The lines of a text, without their line ends (a plot log, a report).
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The calls that start with `prefix`, in their order.
inline Calls matching(const Calls& calls, std::string_view prefix) {
  Calls out;
  for (const std::string& c : calls) {
    if (c.starts_with(prefix)) out.push_back(c);
  }
  return out;
}

// How many calls are exactly `call`.
inline long countCalls(const Calls& calls, std::string_view call) {
  return static_cast<long>(std::count(calls.begin(), calls.end(), call));
}

// How many calls start with `prefix`: "plline(" counts every line drawn.
inline long countCallsStartingWith(const Calls& calls, std::string_view prefix) {
  return static_cast<long>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.starts_with(prefix); }));
}

}  // namespace tamber::testing
