#pragma once
// Reading the log of a RecordingDevice (plotting/plot_device.h) in tests: one
// line per PLplot call, such as `plwind(0, 350, 0, 6)`.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::testing {

using Calls = std::vector<std::string>;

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
