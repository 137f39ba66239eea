#pragma once
// Runs appearance dialogues step by step for the tests of each plot's
// choices.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "plotting/plotappear.h"

namespace tamber::testing {

struct AppearanceStep {
  int choice;
  std::string answers;  // answer lines, each ended by "\n"
};

// Runs the choices one after another on one console, among `choices`, and
// `reset` for the choice 99; between them the transcript gets a line
// "---- choice N" (test annotation only, on a line of its own) so the
// fixtures can be read step by step. Fails when an answer is left unread.
inline std::string runAppearanceSteps(PlotSettings& settings, std::span<const AppearanceChoice> choices,
                                      const std::function<void(PlotSettings&)>& reset,
                                      const std::vector<AppearanceStep>& steps) {
  std::string input;
  for (const AppearanceStep& step : steps) input += step.answers;
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out);
  for (const AppearanceStep& step : steps) {
    if (!out.str().empty() && out.str().back() != '\n') out << "\n";
    out << "---- choice " << step.choice << "\n";
    if (step.choice == kAppearanceReset) {
      reset(settings);
    } else {
      plotappear(console, settings, step.choice, choices);
    }
  }
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "answers left unread";
  return out.str();
}

}  // namespace tamber::testing
