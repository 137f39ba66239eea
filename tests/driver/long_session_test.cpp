// A long session through every part of the program (series plots, age
// classes, build, normalisation, exports, the single age-class view, RESET,
// a change to RCS values), run whole, cut short after each of its answers,
// and with a garbage answer put in place of each answer in turn.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::examplePath;
using testing::fixturePath;
using testing::runTamber;
using testing::ScratchDir;

const std::vector<std::string> kAnswers = {
    "oak.rwl", "t", "oak.pith", "1",  // files, single-column offsets
    "1",                               // raw ring widths
    "1", "-1",                         // series by cambial age, back
    "3", "a", "1", "40", "20", "100", "t",  // automatic classes 1-40, 21-60, 41-80, 61-100
    "a", "0", "t",                     // minimum-GCV splines, accepted
    "",                                // display the plot
    "44", "n", "1", "",                // normalise over the computed period by mean removal
    "66", "1", "clouds.dat", "", "2", "splines.dat", "", "3", "index.dat", "", "4", "stats.dat", "", "5",
    "norm.dat", "", "6", "normidx.dat", "", "7",  // every export
    "99", "",                          // RESET and display
    "55", "1", "66", "splines-se.dat", "55", "2", "-1",  // the single age-class view
    "-1",                              // back to the main menu
    "4", "3", "0", "-1", "f", "t", "-1",  // RCS values: minimum GCV curve, saved
    "2", "66", "2", "", "3", "-1",     // series by year, column file
    "5"};

std::string join(const std::vector<std::string>& answers, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < answers.size(); ++i) text += answers[i] + "\n";
  return text;
}

void copyExample(const ScratchDir& dir) {
  for (const char* name : {"oak.rwl", "oak.pith"}) std::filesystem::copy_file(examplePath(name), dir.path() / name);
}

bool sanitizerReport(const std::string& err) {
  return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos ||
         err.find("LeakSanitizer") != std::string::npos;
}

TEST(LongSession, RunsWholeAndWritesEveryFile) {
  ScratchDir dir;
  copyExample(dir);
  auto run = runTamber(dir.path(), join(kAnswers, kAnswers.size()));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_MATCHES_FIXTURE(run.out, fixturePath("driver/long_session.out"));
  EXPECT_MATCHES_FIXTURE(dir.read("oak_Tamber"), fixturePath("driver/long_session.report"));
  for (const char* file : {"clouds.dat", "splines.dat", "index.dat", "stats.dat", "norm.dat", "normidx.dat",
                           "splines-se.dat", "TamberRCS_out", "Xdated.raw.INC"}) {
    EXPECT_FALSE(dir.read(file).empty()) << file;
  }
}

// Standard input ending after any answer ends the run cleanly: status 3, a
// message on standard error, the report file intact so far.
TEST(LongSession, CutShortAfterEveryAnswer) {
  ScratchDir dir;
  copyExample(dir);
  for (std::size_t cut = 0; cut < kAnswers.size(); ++cut) {
    auto run = runTamber(dir.path(), join(kAnswers, cut), {}, 60);
    SCOPED_TRACE("after " + std::to_string(cut) + " answers");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("end of input"), std::string::npos) << run.err;
    EXPECT_FALSE(sanitizerReport(run.err)) << run.err;
    if (cut > 5) {
      EXPECT_NE(dir.read("oak_Tamber").find(" Contains:       14 series"), std::string::npos);
    }
  }
}

// Letters, a format directive and control characters in place of any one
// answer never crash or hang the program: it refuses, asks again, or ends
// with one of its own exit statuses.
TEST(LongSession, GarbageInPlaceOfAnyAnswer) {
  const std::vector<std::string> garbage = {"xq", "%s%n%x(2x,i3)", std::string("\x01\x1b[2J\x7f\t", 8)};
  ScratchDir dir;
  copyExample(dir);
  for (std::size_t position = 0; position < kAnswers.size(); ++position) {
    for (const std::string& bad : garbage) {
      std::vector<std::string> answers = kAnswers;
      answers[position] = bad;
      auto run = runTamber(dir.path(), join(answers, answers.size()), {}, 60);
      SCOPED_TRACE("answer " + std::to_string(position + 1) + " replaced by " + testing::lines({bad}));
      EXPECT_FALSE(run.timedOut);
      EXPECT_TRUE(run.status >= 0 && run.status <= 3) << run.status << "\n" << run.err;
      EXPECT_FALSE(sanitizerReport(run.err)) << run.err;
    }
  }
}

}  // namespace
}  // namespace tamber
