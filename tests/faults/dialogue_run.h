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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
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

struct DialogueResult {
  std::string out;
  std::string err;
  int status = -1;         // exit status; 128 + signal number when killed by a signal
  bool timedOut = false;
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
inline DialogueResult runDialogue(const std::filesystem::path& workDir, const std::vector<DialogueStep>& steps,
                                  int timeoutSeconds = 120) {
  TamberProcess child = startTamber(workDir, {{"TAMBER_SCREEN_DEVICE", "null"}});
  pid_t pid = child.pid;

  DialogueResult result;
  std::size_t next = 0;  // the step to send next
  bool inOpen = true, outOpen = true, errOpen = true;
  auto sendReady = [&] {
    while (inOpen && next < steps.size()) {
      const DialogueStep& step = steps[next];
      if (!step.waitFor.empty()) {
        if (countOf(result.out, step.waitFor) < step.occurrence) return;
        if (step.beforeAnswer) step.beforeAnswer();
      }
      std::string line = step.answer + "\n";
      // Answers are short; a blocking write of one line into the pipe
      // succeeds at once or fails when the program has gone.
      if (::write(child.in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        close(child.in);
        inOpen = false;
        return;
      }
      ++next;
    }
    if (inOpen && next == steps.size()) {
      close(child.in);
      inOpen = false;
    }
  };

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[65536];
  sendReady();
  while (outOpen || errOpen) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({child.out, POLLIN, 0});
    if (errOpen) fds.push_back({child.err, POLLIN, 0});
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    if (poll(fds.data(), fds.size(), ms) < 0) continue;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (p.fd == child.out) outOpen = false;
        else errOpen = false;
      } else {
        (p.fd == child.out ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        result.peakRssKb = std::max(result.peakRssKb, peakResidentKb(pid));
      }
    }
    sendReady();
  }
  result.waitedInVain = next < steps.size();
  if (inOpen) close(child.in);
  close(child.out);
  close(child.err);
  result.status = finishTamber(pid);
  return result;
}

// Steps that answer without waiting, one per line.
inline std::vector<DialogueStep> answers(std::initializer_list<std::string> lines) {
  std::vector<DialogueStep> steps;
  for (const std::string& line : lines) steps.push_back(say(line));
  return steps;
}

}  // namespace tamber::testing
