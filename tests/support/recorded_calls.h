#pragma once
// Reading the log of a RecordingDevice (plotting/plot_device.h) in tests: one
// line per PLplot call, such as `plwind(0, 350, 0, 6)`.
#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::testing {

using Calls = std::vector<std::string>;

// The shades of colour map 0 set on a light page: the colours whose own are
// too pale to read on white (colour_table.cpp).
inline Calls lightPageShades() {
  return {"plscol0(2, 150, 110, 0)",  "plscol0(3, 0, 128, 0)",   "plscol0(4, 0, 130, 100)",
          "plscol0(5, 200, 40, 110)", "plscol0(6, 140, 100, 40)", "plscol0(7, 105, 105, 105)",
          "plscol0(11, 0, 120, 160)", "plscol0(12, 0, 135, 110)", "plscol0(13, 190, 0, 190)",
          "plscol0(14, 200, 70, 50)"};
}

// The shades of colour map 0 set on a dark page: the colours whose own are
// too dark to read on black (colour_table.cpp).
inline Calls darkPageShades() {
  return {"plscol0(8, 215, 110, 90)", "plscol0(9, 90, 130, 255)", "plscol0(10, 170, 110, 255)"};
}

// The calls that open every plot sequence on a white background (as after
// an appearance reset): the device, colour map 0's entries 0 and 15, the
// shades of the light page and the background, plinit, two subpages one
// above the other, and the upper one advanced to with its viewport. A saved
// plot has its plsfnam after plsdev.
inline Calls plotOpening(const std::string& device) {
  Calls out = {"plsdev(\"" + device + "\")", "plscol0(0, 255, 255, 255)", "plscol0(15, 0, 0, 0)"};
  const Calls shades = lightPageShades();
  out.insert(out.end(), shades.begin(), shades.end());
  out.insert(out.end(), {"plscolbg(255, 255, 255)", "plinit()", "plssub(1, 2)", "pladv(0)",
                         "plvpor(0.1, 0.9, 0.2, 0.9)"});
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
// stays one subpage, text keeps its half-page size, and the upper panel's
// viewport runs from `panelBottom` (the band's top plus 0.1, as logged) to
// 0.93; followed by `rest`.
inline Calls bandOpeningThen(const std::string& device, const std::string& panelBottom, const Calls& rest) {
  Calls out = plotOpening(device);
  out.resize(out.size() - 3);  // plssub, pladv, plvpor of the two subpages
  out.insert(out.end(), {"plssub(1, 1)", "pladv(0)", "plschr(0, 0.7071)",
                         "plvpor(0.1, 0.9, " + panelBottom + ", 0.93)"});
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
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
