// A long session through every part of the program (series plots, age
// classes, build, normalisation, exports, the single age-class view, RESET,
// a change to RCS values), cut short after each of its answers, and with a
// garbage answer put in place of each answer in turn. (The session run whole,
// with its transcript, report and every file it writes, is the case
// tests/transcripts/long_session.) The runs of a test are independent, each
// in its own folder, and run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::copyExampleData;
using testing::examplePath;
using testing::RunResult;
using testing::ScratchDir;
using testing::TamberJob;

// The answers of the user's guide (examples/full-session.txt): files and
// offsets; raw ring widths; series by cambial age; automatic classes 1-40,
// 21-60, 41-80, 61-100 with minimum-GCV splines; NORMALIZE by mean removal;
// every export; RESET; the single age-class view of classes 1 and 2 with the
// splines saved; RCS values with a minimum-GCV curve, saved; series by year
// saved as a column file; exit.
std::vector<std::string> guideAnswers() {
  std::vector<std::string> answers;
  std::istringstream text(testing::readFile(examplePath("full-session.txt")));
  for (std::string line; std::getline(text, line);) answers.push_back(line);
  return answers;
}

const std::vector<std::string> kAnswers = guideAnswers();

std::string join(const std::vector<std::string>& answers, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < answers.size(); ++i) text += answers[i] + "\n";
  return text;
}

bool sanitizerReport(const std::string& err) {
  return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos ||
         err.find("LeakSanitizer") != std::string::npos;
}

// Folders holding the example data, one per run.
std::vector<std::unique_ptr<ScratchDir>> exampleFolders(std::size_t count) {
  std::vector<std::unique_ptr<ScratchDir>> folders;
  for (std::size_t i = 0; i < count; ++i) {
    folders.push_back(std::make_unique<ScratchDir>());
    copyExampleData(*folders.back());
  }
  return folders;
}

// How many runs go side by side: one per core.
unsigned sideBySide() { return std::max(1u, std::thread::hardware_concurrency()); }

// Standard input ending after any answer ends the run cleanly: status 3, a
// message on standard error, the report file intact so far.
TEST(LongSession, CutShortAfterEveryAnswer) {
  ASSERT_FALSE(kAnswers.empty());
  const auto folders = exampleFolders(kAnswers.size());
  std::vector<TamberJob> jobs;
  for (std::size_t cut = 0; cut < kAnswers.size(); ++cut) jobs.push_back({folders[cut]->path(), join(kAnswers, cut)});
  const std::vector<RunResult> runs = testing::runTamberJobs(jobs, sideBySide());
  for (std::size_t cut = 0; cut < kAnswers.size(); ++cut) {
    const RunResult& run = runs[cut];
    SCOPED_TRACE("after " + std::to_string(cut) + " answers");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("end of input"), std::string::npos) << run.err;
    EXPECT_FALSE(sanitizerReport(run.err)) << run.err;
    if (cut > 5) {
      EXPECT_NE(folders[cut]->read("oak_Tamber").find(" Contains:       14 series"), std::string::npos);
    }
  }
}

// Letters, a format directive and control characters in place of any one
// answer never crash or hang the program: it refuses, asks again, or ends
// with one of its own exit statuses.
TEST(LongSession, GarbageInPlaceOfAnyAnswer) {
  ASSERT_FALSE(kAnswers.empty());
  const std::vector<std::string> garbage = {"xq", "%s%n%x(2x,i3)", std::string("\x01\x1b[2J\x7f\t", 8)};
  const auto folders = exampleFolders(kAnswers.size() * garbage.size());
  std::vector<TamberJob> jobs;
  std::vector<std::string> traces;
  for (std::size_t position = 0; position < kAnswers.size(); ++position) {
    for (const std::string& bad : garbage) {
      std::vector<std::string> answers = kAnswers;
      answers[position] = bad;
      jobs.push_back({folders[jobs.size()]->path(), join(answers, answers.size())});
      traces.push_back("answer " + std::to_string(position + 1) + " replaced by " + testing::lines({bad}));
    }
  }
  const std::vector<RunResult> runs = testing::runTamberJobs(jobs, sideBySide());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const RunResult& run = runs[i];
    SCOPED_TRACE(traces[i]);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.status >= 0 && run.status <= 3) << run.status << "\n" << run.err;
    EXPECT_FALSE(sanitizerReport(run.err)) << run.err;
  }
}

}  // namespace
}  // namespace tamber
