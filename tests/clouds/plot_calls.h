#pragma once
// Picking out the PLplot calls that a RecordingDevice (or the program's plot
// log) recorded, one line per call, for the tests of the cloud pictures.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::testing {

using Calls = std::vector<std::string>;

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

// The drawings: the calls from each plsdev up to and including the next
// plend.
inline std::vector<Calls> drawings(const Calls& calls) {
  std::vector<Calls> out;
  for (const std::string& c : calls) {
    if (c.starts_with("plsdev(")) out.emplace_back();
    if (!out.empty()) out.back().push_back(c);
  }
  return out;
}

}  // namespace tamber::testing
