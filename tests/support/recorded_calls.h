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

// The calls that open every plot sequence on a white background (as after
// an appearance reset): the device, colour map 0's entries 0 and 15 and the
// background, plinit, two subpages one above the other, and the upper one
// advanced to with its viewport. A saved plot has its plsfnam after plsdev.
inline Calls plotOpening(const std::string& device) {
  return {"plsdev(\"" + device + "\")", "plscol0(0, 255, 255, 255)", "plscol0(15, 0, 0, 0)",
          "plscolbg(255, 255, 255)",     "plinit()",                  "plssub(1, 2)",
          "pladv(0)",                    "plvpor(0.1, 0.9, 0.2, 0.9)"};
}

// The opening calls of `device` followed by `rest`: a whole expected sequence.
inline Calls openingThen(const std::string& device, const Calls& rest) {
  Calls out = plotOpening(device);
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
