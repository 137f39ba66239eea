#pragma once
// A dialogue that draws, run inside a test: a console reading scripted
// answers and writing into a string, and a recording device (see
// recorded_calls.h for reading its calls).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ground/console.h"
#include "plotting/plot_device.h"
#include "support/recorded_calls.h"

namespace tamber::testing {

class DrawingDialogue {
 public:
  explicit DrawingDialogue(const std::string& answers = "") : in_(answers), console_(in_, out_) {}
  DrawingDialogue(const DrawingDialogue&) = delete;
  DrawingDialogue& operator=(const DrawingDialogue&) = delete;

  Console& console() { return console_; }
  RecordingDevice& device() { return device_; }
  // What the dialogue wrote to the console, and the calls it drew with.
  std::string screen() const { return out_.str(); }
  const Calls& calls() const { return device_.calls(); }
  // A test failure when answers were left unread: the script and the
  // dialogue no longer agree on the questions.
  void expectAllAnswersRead() {
    EXPECT_EQ(in_.peek(), std::char_traits<char>::eof()) << "answers left unread";
  }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  Console console_;
  RecordingDevice device_;
};

}  // namespace tamber::testing
