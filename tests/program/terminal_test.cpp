// A person at a terminal, through the real program on a pseudo-terminal: a
// typo where a number belongs is asked again instead of ending the session,
// and Returns typed while a plot was open do not replay it. The same answers
// from a file keep their strict reading.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::ScratchDir;

struct TerminalRun {
  std::string screen;  // what the terminal showed: the program's output and the echo of the answers
  int status = -1;
};

// Runs tamber in `dir` on a pseudo-terminal. `first` is typed at once; then,
// once the screen shows `waitFor` (when not empty), `then` is typed.
TerminalRun runAtTerminal(const ScratchDir& dir, const std::string& first, const std::string& waitFor = {},
                          const std::string& then = {}) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("TAMBER_PLOT_LOG");
    setenv("TAMBER_SCREEN_DEVICE", "null", 1);
    execl(TAMBER_BINARY, TAMBER_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  TerminalRun run;
  auto type = [&](const std::string& text) { (void)!write(master, text.data(), text.size()); };
  type(first);
  bool sentThen = waitFor.empty();
  if (sentThen && !then.empty()) type(then);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[4096];
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    run.screen.append(buffer, static_cast<std::size_t>(n));
    if (!sentThen && run.screen.find(waitFor) != std::string::npos) {
      sentThen = true;
      type(then);
    }
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

// Catches a typo ending a person's session: a letter at the main menu, at the
// variable menu, at the spline parameter and at the segment length of the
// crossdating check is answered with a notice and the question's prompt
// again, and the run goes on to its normal end. The same answers from a file
// still end with the input-conversion stop (2).
TEST(Terminal, TypoIsAskedAgain) {
  ScratchDir dir;
  testing::copyExampleData(dir);
  const std::string answers = "oak.rwl\nf\nx\n2\nq\n0\nw\n6\nabc\n40\n";
  // The answers after the segment plot, typed once it is drawn (what is
  // typed during a plot is dropped).
  const TerminalRun run = runAtTerminal(dir, answers, "Enter option number > ", "-1\n5\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("segments of 40 years lagged 20"), std::string::npos) << run.screen;
  for (const char* typo : {"\"x\"", "\"q\"", "\"w\"", "\"abc\""}) {
    EXPECT_NE(run.screen.find(std::string(" ") + typo + " is not a whole number. Please type it again."),
              std::string::npos)
        << typo << "\n" << run.screen;
  }
  EXPECT_NE(run.screen.find("Normal termination of program"), std::string::npos) << run.screen;

  const testing::RunResult fromFile = testing::runTamber(dir.path(), answers);
  EXPECT_EQ(fromFile.status, 2);
  EXPECT_NE(fromFile.err.find("input conversion error"), std::string::npos) << fromFile.err;
}

// Catches Returns typed while a plot window was open replaying the plot: each
// was read as 0 (REPLOT) at the PLOT Options Menu. Typed ahead of the plot
// (the program reads them only after the drawing), they are dropped.
TEST(Terminal, ReturnsTypedDuringAPlotAreDropped) {
  ScratchDir dir;
  testing::copyExampleData(dir);
  const TerminalRun run = runAtTerminal(dir, "oak.rwl\nf\n1\n1\n\n\n\n", "Enter option number > ", "-1\n5\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  std::size_t menus = 0;
  for (std::size_t at = run.screen.find("PLOT Options Menu"); at != std::string::npos;
       at = run.screen.find("PLOT Options Menu", at + 1)) {
    ++menus;
  }
  EXPECT_EQ(menus, 1u) << run.screen;
}

}  // namespace
}  // namespace tamber
