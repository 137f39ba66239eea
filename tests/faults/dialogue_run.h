#pragma once
// Runs the real tamber binary with answers on standard input, holding an
// answer back until a given prompt has been shown for the n-th time, so that
// a test can change the file system while the program waits there: delete the
// file just named, put a folder in its place, and so on. The program flushes
// its output before every read, so once the prompt has appeared it is waiting
// for that answer and nothing it does after the answer can have happened yet.
// Answers before a held one are sent at once; counting the prompt's
// appearances (not looking for the next one) keeps this deterministic however
// far the program has read ahead.
//
// Also reports the peak resident memory of the program (VmHWM of its process,
// read whenever it has written something), for the tests that feed it huge
// files. (The peak of wait4 would include the test process's memory, which
// the child holds between fork and exec.)
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/run_tamber.h"

namespace tamber::testing {

struct DialogueStep {
  std::string answer;                 // sent with a line end
  std::string waitFor;                // when not empty: send only after this text has appeared
  int occurrence = 1;                 // ... this many times
  std::function<void()> beforeAnswer; // run after that, before the answer is sent
};

struct DialogueResult : RunResult {
  bool waitedInVain = false;  // the program ended or stalled before a waitFor text appeared
  long peakRssKb = 0;         // peak resident set size of the program, as last seen
};

// The peak resident set size of process `pid` so far (VmHWM), 0 when unknown.
inline long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// A step that answers without waiting.
inline DialogueStep say(std::string answer) { return {std::move(answer), {}, 1, {}}; }
// A step that waits until `prompt` has been shown `occurrence` times, runs
// `action`, then answers.
inline DialogueStep at(std::string prompt, int occurrence, std::function<void()> action, std::string answer) {
  return {std::move(answer), std::move(prompt), occurrence, std::move(action)};
}

inline int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Runs tamber in `workDir` (DISPLAY removed, the screen device off) with the
// steps' answers on standard input; standard input is closed after the last
// one. The run is killed after `timeoutSeconds`.
// `setup` adds to that (limits, an ordinary user, ...); `pid`, when given,
// receives the program's process id as soon as it has started, for the
// actions of the steps (to send it a signal, say).
inline DialogueResult runDialogue(const std::filesystem::path& workDir, const std::vector<DialogueStep>& steps,
                                  int timeoutSeconds = 120, ProcessSetup setup = {}, pid_t* pid = nullptr) {
  setup.env.emplace("TAMBER_SCREEN_DEVICE", "null");
  TamberProcess child = startTamber(workDir, setup);
  if (pid != nullptr) *pid = child.pid;
  DialogueResult result;
  std::size_t next = 0;  // the step to send next
  auto feed = [&](const RunResult& soFar, std::string& input) {
    // Once the program has written something it runs the program's own
    // image, whose peak is the one wanted.
    if (!soFar.out.empty() || !soFar.err.empty()) {
      result.peakRssKb = std::max(result.peakRssKb, peakResidentKb(child.pid));
    }
    for (; next < steps.size(); ++next) {
      const DialogueStep& step = steps[next];
      if (!step.waitFor.empty()) {
        if (countOf(soFar.out, step.waitFor) < step.occurrence) return true;
        if (step.beforeAnswer) step.beforeAnswer();
      }
      input += step.answer + "\n";
    }
    return false;
  };
  static_cast<RunResult&>(result) = exchangeWithTamber(child, {}, feed, timeoutSeconds);
  result.waitedInVain = next < steps.size();
  return result;
}

// Steps that answer without waiting, one per line.
inline std::vector<DialogueStep> answers(std::initializer_list<std::string> lines) {
  std::vector<DialogueStep> steps;
  for (const std::string& line : lines) steps.push_back(say(line));
  return steps;
}

}  // namespace tamber::testing
