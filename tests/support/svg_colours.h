#pragma once
// The colours an SVG file draws with, as six upper-case hex digits: the
// fill and stroke colours of PLplot's cairo SVG device (fill:rgb(0%,50.2%,0%))
// and of hex attributes (fill="#008000").
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace tamber::testing {

inline std::set<std::string> svgColours(const std::string& svg) {
  std::set<std::string> colours;
  for (const char* attribute : {"fill=\"#", "stroke=\"#"}) {
    const std::string key = attribute;
    for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
      std::string hex = svg.substr(at + key.size(), 6);
      for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      colours.insert(hex);
    }
  }
  for (const char* attribute : {"fill:rgb(", "stroke:rgb("}) {
    const std::string key = attribute;
    for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
      double percent[3] = {0, 0, 0};
      const char* text = svg.c_str() + at + key.size();
      if (std::sscanf(text, "%lf%%,%lf%%,%lf%%", &percent[0], &percent[1], &percent[2]) != 3) continue;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X", static_cast<int>(std::lround(percent[0] * 2.55)),
                    static_cast<int>(std::lround(percent[1] * 2.55)), static_cast<int>(std::lround(percent[2] * 2.55)));
      colours.insert(hex);
    }
  }
  return colours;
}

}  // namespace tamber::testing
