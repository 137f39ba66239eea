/*
 * Starts the tamber binary as a child process over three pipes, feeds its standard input while
 * draining both outputs, and gathers the text and exit status. The run functions all pair
 * startTamber, which forks and prepares the child, with exchangeWithTamber, which owns the pipe
 * ends from then on, closes them and reaps the process; a started process must therefore go
 * through exactly one exchange. Scratch folders and data-file helpers supply the working folder of
 * a run.
 */
#include "support/run_tamber.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace tamber::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::random_device rd;
  // create_directory returns false for a name already taken, so another random name is tried and a
  // folder in use is never adopted.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("tamber-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
  if (std::getenv("TAMBER_KEEP_TMP") == nullptr) {
    std::error_code ec;
    // A test may have taken away the owner's rights to the folder, which would stop the removal.
    // Both calls report through ec, so the destructor does not throw on a file system error.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
}

fs::path ScratchDir::write(const std::string& name, const std::string& contents) const {
  fs::path p = path_ / name;
  std::ofstream f(p, std::ios::binary);
  f << contents;
  return p;
}

std::string ScratchDir::read(const std::string& name) const { return readFile(path_ / name); }

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::string readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

fs::path fixturePath(const std::string& relative) { return fs::path(TAMBER_FIXTURES) / relative; }
fs::path examplePath(const std::string& relative) { return fs::path(TAMBER_EXAMPLES) / relative; }
fs::path sourcePath(const std::string& relative) { return fs::path(TAMBER_SOURCE_DIR) / relative; }

void copyExampleData(const ScratchDir& dir) {
  for (const char* name : {"oak.rwl", "oak.pith"}) fs::copy_file(examplePath(name), dir.path() / name);
}

fs::path sharedDataPath(const std::string& name) {
  const char* roots[] = {std::getenv("TAMBER_SHARED_DATA"), TAMBER_SHARED_DATA};
  // The folder named by the environment comes first, but the choice is made for each file: one
  // missing there is still looked for in the second folder.
  for (const char* root : roots) {
    if (root == nullptr) continue;
    fs::path p = fs::path(root) / name;
    if (fs::exists(p)) return p;
  }
  return {};
}

bool copyGp(const ScratchDir& dir) {
  for (const char* name : {"gp.rwl", "gp.pith"}) {
    const fs::path source = sharedDataPath(name);
    // A false return can leave gp.rwl already copied, when only gp.pith is missing.
    if (source.empty()) return false;
    fs::copy_file(source, dir.path() / name, fs::copy_options::overwrite_existing);
  }
  return true;
}

TamberProcess startTamber(const fs::path& workDir, const std::map<std::string, std::string>& env,
                          const std::vector<std::string>& arguments, bool asOrdinaryUser) {
  ProcessSetup setup;
  setup.env = env;
  setup.asOrdinaryUser = asOrdinaryUser;
  return startTamber(workDir, setup, arguments);
}

TamberProcess startTamber(const fs::path& workDir, const ProcessSetup& setup, const std::vector<std::string>& arguments) {
  const std::map<std::string, std::string>& env = setup.env;
  const bool asOrdinaryUser = setup.asOrdinaryUser;
  // Close-on-exec, so that a program started at the same time from another
  // thread (runTamberJobs) does not inherit these ends and keep this
  // program's standard input open.
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }

  // The environment and arguments are built before fork: in a process with several threads the
  // child should not allocate memory before execve.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string key = entry.substr(0, entry.find('='));
    // Variables given in env are dropped here and added below, so each of them appears once, with
    // the test's value.
    if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "TAMBER_SCREEN_DEVICE" || key == "TAMBER_PLOT_LOG" ||
        key == "TAMBER_FIGURE_WIDTH" || env.count(key) != 0) {
      continue;
    }
    envStrings.push_back(entry);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  // These pointers lead into envStrings, which must not grow or change from here on; argv depends
  // on argStrings in the same way.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const char* binary = TAMBER_BINARY;
  std::vector<std::string> argStrings{binary};
  argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // dup2 gives the standard descriptors without close-on-exec.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd > 2) close(fd);
    }
    // When a pipe end already had the right number, dup2 did nothing and left close-on-exec set,
    // so the flag is cleared here.
    for (int fd : {0, 1, 2}) fcntl(fd, F_SETFD, 0);
    // This has to precede close_range, which closes the test's own descriptor.
    if (setup.stdinFd >= 0 && dup2(setup.stdinFd, 0) < 0) _exit(124);
    // Only the three standard descriptors go to the program: what the test
    // runner holds open must not count against a limit of open files.
    close_range(3, ~0U, 0);
    // Opened without O_CREAT, so the file must exist, and before the change of user and folder, so
    // a relative path counts from the test's folder.
    if (!setup.stdoutPath.empty()) {
      int fd = open(setup.stdoutPath.c_str(), O_WRONLY);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(124);
      if (fd > 2) close(fd);
    }
    for (const auto& [resource, value] : setup.limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(124);
    }
    if (setup.umask >= 0) umask(static_cast<mode_t>(setup.umask));
    // Ignored signals stay ignored across execve, so the SIGPIPE setting made below in the test
    // process would otherwise reach the program.
    if (setup.defaultSignals) {
      for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
    }
    // The user and group "nobody" (65534 on Debian): the group first, while
    // the process may still change it.
    if (asOrdinaryUser && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(125);
    }
    // access judges by the real user, which setuid has changed by now, so the answer holds for the
    // ordinary user.
    if (asOrdinaryUser && access(binary, X_OK) != 0) _exit(kOrdinaryUserCannotRun);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    execve(binary, argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
  }
  // While the test held a write end of the output pipes, reading them would never reach their end.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // Writing to a program that has ended then fails with EPIPE instead of killing the test. The
  // setting holds for the whole test process.
  signal(SIGPIPE, SIG_IGN);
  return {pid, inPipe[1], outPipe[0], errPipe[0]};
}

namespace {

// Waits for the process to end: its exit status, or 128 + the signal number.
int finishTamber(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A run killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

RunResult exchangeWithTamber(const TamberProcess& child, std::string input, const AnswerFeed& feed,
                             int timeoutSeconds) {
  // A blocking write of a long input could stall while the program itself waits for its full
  // output pipe to be read.
  fcntl(child.in, F_SETFL, O_NONBLOCK);
  RunResult result;
  std::size_t written = 0;
  bool more = static_cast<bool>(feed);  // the feed may still add input
  bool inOpen = true, outOpen = true, errOpen = true;
  // Asks the feed for more, and closes standard input once all is sent.
  auto update = [&] {
    // The feed is called even after it has returned false, but more never becomes true again.
    if (feed) more = feed(result, input) && more;
    if (inOpen && !more && written >= input.size()) {
      close(child.in);
      inOpen = false;
    }
  };
  // Asked before the first poll, so that empty input without a feed closes standard input at once.
  update();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[65536];
  while (outOpen || errOpen) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(child.pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({child.out, POLLIN, 0});
    if (errOpen) fds.push_back({child.err, POLLIN, 0});
    // Polled only while something is unsent: a writable pipe would otherwise make poll return at
    // once, over and over.
    if (inOpen && written < input.size()) fds.push_back({child.in, POLLOUT, 0});
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    // An interrupted poll is tried again, with the deadline checked anew.
    if (poll(fds.data(), fds.size(), ms) < 0) continue;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == child.in) {
        ssize_t n = ::write(child.in, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // EAGAIN means only that the pipe is full; the rest is sent in a later round.
        if (n < 0 && errno != EAGAIN) {
          close(child.in);  // the program has gone: nothing more can be sent
          inOpen = false;
        }
      } else {
        ssize_t n = read(p.fd, buffer, sizeof buffer);
        if (n <= 0) {
          if (p.fd == child.out) outOpen = false;
          else errOpen = false;
        } else {
          (p.fd == child.out ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    update();
  }
  // Still open after a timeout, or when the program closed both outputs before taking all its
  // input.
  if (inOpen) close(child.in);
  close(child.out);
  close(child.err);
  result.status = finishTamber(child.pid);
  return result;
}

RunResult runTamber(const fs::path& workDir, const std::string& answers,
                    const std::map<std::string, std::string>& env, int timeoutSeconds) {
  return exchangeWithTamber(startTamber(workDir, env), answers, {}, timeoutSeconds);
}

RunResult runTamberAsOrdinaryUser(const fs::path& workDir, const std::string& answers, int timeoutSeconds) {
  // Replaces the folder's permissions; the child enters it only after becoming the other user.
  fs::permissions(workDir, fs::perms::all);
  return exchangeWithTamber(startTamber(workDir, {}, {}, true), answers, {}, timeoutSeconds);
}

std::vector<RunResult> runTamberJobs(const std::vector<TamberJob>& jobs, unsigned concurrent) {
  std::vector<RunResult> results(jobs.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter hands each index to one thread, so every result has its own slot and
    // needs no lock.
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      const TamberJob& job = jobs[i];
      results[i] = exchangeWithTamber(startTamber(job.workDir, job.env), job.answers, {}, job.timeoutSeconds);
    }
  };
  std::vector<std::thread> workers;
  // The calling thread works too: concurrent = 4 starts three threads, and 0 or 1 starts none.
  for (unsigned w = 1; w < std::max(1u, concurrent); ++w) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  return results;
}

RunResult runTamberWithArguments(const fs::path& workDir, const std::vector<std::string>& arguments,
                                 const std::string& answers, int timeoutSeconds) {
  // ProcessSetup is named because a bare {} would fit both overloads of startTamber.
  return exchangeWithTamber(startTamber(workDir, ProcessSetup{}, arguments), answers, {}, timeoutSeconds);
}

}  // namespace tamber::testing
