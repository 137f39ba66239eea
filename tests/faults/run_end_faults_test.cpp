// The ways a run can lose data or pass a failure for success beyond a full
// disk, through the real program: names cut or holding a NUL byte, a plot
// whose bytes were lost on the way, the plot log, a second run on the same
// report, fatal signals, limits on file size, open files and memory, PLplot
// ending the process, modes and masks, link loops, a lost console, and the
// files that may not be replaced (append-only, mount points).
//
// Faults at an exact moment are injected with strace attached to the running
// program: a write that fails once (the disk full, then freed) or waits (so
// that a signal arrives during a save). Those tests are skipped where strace
// or ptrace is not available.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogue_run.h"
#include "ground/temporary_files.h"
#include "support/small_disk.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

namespace fs = std::filesystem;
using testing::answers;
using testing::at;
using testing::copyExampleData;
using testing::DialogueStep;
using testing::ProcessSetup;
using testing::runDialogue;
using testing::say;
using testing::ScratchDir;

const char* const kPlotFilePrompt = "Enter graphics output file name: ";

// The temporary file tamber `pid` writes for `name` in `folder`.
fs::path temporaryFileOf(const fs::path& folder, const std::string& name, pid_t pid) {
  return folder / ("." + name + ".tamber-" + std::to_string(pid) + "-0");
}

// Files in `folder` whose names hold ".tamber-": temporary files left over.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tamber-") != std::string::npos) out.push_back(name);
  }
  return out;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// strace attached to a running tamber, injecting `inject` ("error=ENOSPC:when=2",
// "delay_enter=2000000:when=1") into its writes to `file`.
class Strace {
 public:
  // `log` receives strace's own lines (the writes and their results);
  // /dev/null when it is not read.
  Strace(pid_t pid, const fs::path& file, const std::string& inject, const fs::path& log = "/dev/null",
         const std::string& call = "write") {
    if (access("/usr/bin/strace", X_OK) != 0) return;
    const std::vector<std::string> arguments = {"strace",  "-qq", "-p", std::to_string(pid), "-e", "trace=" + call,
                                                "-e",      "inject=" + call + ":" + inject,    "-P", file.string(),
                                                "-o",      log.string()};
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execv("/usr/bin/strace", argv.data());
      _exit(127);
    }
    // Attached once the program's TracerPid is strace's.
    attached_ = pid_ > 0 && waitFor([&] { return tracerOf(pid) == pid_; }, 5000);
  }
  ~Strace() {
    if (pid_ <= 0) return;
    int status = 0;
    if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 20000)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  Strace(const Strace&) = delete;
  Strace& operator=(const Strace&) = delete;
  bool attached() const { return attached_; }

 private:
  static pid_t tracerOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("TracerPid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(10)));
    }
    return 0;
  }
  pid_t pid_ = -1;
  bool attached_ = false;
};

// The environment of a program strace attaches to: LeakSanitizer cannot work
// under ptrace and would end a sanitizer build's run with its own error.
ProcessSetup tracedSetup() {
  ProcessSetup setup;
  setup.env = {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
  return setup;
}

// --- names ---

// Recipe 1: an answer longer than the 1024 characters kept was cut, and the
// cut name used: ".../survey-2024.dat.bak-before-edit" replaced the existing
// ".../survey-2024.dat.bak" with the statistics table. A NUL byte in a name
// wrote the part before it ("new\0.dat" became "new"). Each refusal, and an
// empty name, pauses as a written export does, so the answers after it stay
// in step (without the pause the next answer was taken for a menu choice).
TEST(Names, CutOrNulNamesAreNeverUsed) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::path folder = dir.path();
  std::string relative;
  for (int i = 0; i < 5; ++i) {
    const std::string part(200, static_cast<char>('a' + i));
    folder /= part;
    relative += part + "/";
  }
  fs::create_directories(folder);
  std::ofstream(folder / "survey-2024.dat.bak") << "kept\n";
  const std::string longName = relative + "survey-2024.dat.bak-before-edit";
  ASSERT_GT(longName.size(), 1024u);
  ASSERT_EQ(longName.substr(0, 1024), relative + "survey-2024.dat.bak");
  std::vector<DialogueStep> steps = answers({"oak.rwl", "t", "oak.pith", "1", "1", "3", "a", "1", "40", "20", "100",
                                             "t", "a", "0", "t", "", "66", "4", longName, "", "4",
                                             std::string("new\0.dat", 8), "", "4", "", "", "7", "-1", "5"});
  auto run = runDialogue(dir.path(), steps);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string pause = "\n             Hit RETURN to continue : ";
  EXPECT_NE(run.out.find("The name given is longer than 1024 characters; nothing is saved.\n" + pause), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("The name given holds a NUL byte; nothing is saved.\n" + pause), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No file name given; nothing is saved.\n" + pause), std::string::npos) << run.out;
  EXPECT_EQ(testing::readFile(folder / "survey-2024.dat.bak"), "kept\n");
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  EXPECT_TRUE(leftovers(folder).empty());
}

// An input file name over 40 characters was cut and then "not found" without
// a word of the limit; now the limit is said and the name asked again.
TEST(Names, LongInputNamesSayTheLimit) {
  ScratchDir dir;
  copyExampleData(dir);
  const std::string longName(41, 'x');
  dir.write(longName, "title\n");
  auto run = runDialogue(dir.path(), answers({longName, "oak.rwl", "f", "1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n File > " + longName + " < is too long: names are at most 40 characters\n"
                         " Please enter a new file name or terminate the program\n"),
            std::string::npos)
      << run.out;
}

// --- saved plots ---

// Recipe 2: PLplot's PostScript and SVG drivers write through stdio and do
// not see a failed write. One write of the plot that fails with ENOSPC (a
// disk full for a moment, then freed: the later writes succeed and the file
// still ends with its trailer) lost part of the plot, and the damaged file
// replaced the older one. Now the plot is not saved and the older file stays.
TEST(SavedPlots, ALostWriteIsNotCommitted) {
  for (const std::string name : {"p.ps", "p.svg"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    copyExampleData(dir);
    dir.write(name, "older plot\n");
    pid_t pid = -1;
    std::unique_ptr<Strace> strace;
    bool attached = true;
    auto attach = [&] {
      strace = std::make_unique<Strace>(pid, temporaryFileOf(dir.path(), name, pid), "error=ENOSPC:when=2");
      attached = strace->attached();
    };
    auto run = runDialogue(dir.path(),
                           {say("oak.rwl"), say("f"), say("1"), say("1"), say("77"), at(kPlotFilePrompt, 1, attach, name),
                            say("-1"), say("5")},
                           60, tracedSetup(), &pid);
    strace.reset();
    if (!attached) GTEST_SKIP() << "strace cannot attach to the program here";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("The file " + name + " could not be written completely; the plot is not saved.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(dir.read(name), "older plot\n");
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

// The disk fills up during a plot save and is freed again before the save
// ends (another program's file removed): a real full disk on a tmpfs, the
// first write of the plot failing with ENOSPC and held by strace while the
// space is given back, so that every later write succeeds and the file ends
// with its trailer. It was committed, a part missing; now the plot is not
// saved, the older file stays, and nothing is left on the disk.
TEST(SavedPlots, DiskFullThenFreedDuringTheSave) {
  for (const std::string name : {"p.ps", "p.svg"}) {
    SCOPED_TRACE(name);
    testing::SmallDisk disk(64);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    ScratchDir dir;
    copyExampleData(dir);
    const fs::path target = disk.path() / name;
    std::ofstream(target) << "older plot\n";
    disk.fill();
    pid_t pid = -1;
    std::unique_ptr<Strace> strace;
    std::thread freer;
    bool attached = true;
    const fs::path log = dir.path() / "strace.log";
    auto attach = [&] {
      const fs::path temporary = temporaryFileOf(disk.path(), name, pid);
      strace = std::make_unique<Strace>(pid, temporary, "delay_exit=3000000:when=1", log);
      attached = strace->attached();
      // Once the first write has met the full disk (strace has written its
      // result, and holds it on its way back for 3 s), the space is given
      // back: however long the drawing takes before that write.
      freer = std::thread([&disk, log] {
        if (waitFor([&] { return testing::readFile(log).find("ENOSPC") != std::string::npos; }, 30000)) {
          fs::remove(disk.path() / "filler");
        }
      });
    };
    auto run = runDialogue(dir.path(),
                           {say("oak.rwl"), say("f"), say("1"), say("1"), say("88"),
                            at(kPlotFilePrompt, 1, attach, target.string()), say("-1"), say("5")},
                           60, tracedSetup(), &pid);
    if (freer.joinable()) freer.join();
    strace.reset();
    if (!attached) GTEST_SKIP() << "strace cannot attach to the program here";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("The file " + target.string() + " could not be written completely; the plot is not saved.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(testing::readFile(target), "older plot\n");
    EXPECT_TRUE(leftovers(disk.path()).empty());
    // The case itself: only the first write met the full disk.
    const std::string traced = testing::readFile(log);
    std::size_t failures = 0;
    for (std::size_t at = traced.find("ENOSPC"); at != std::string::npos; at = traced.find("ENOSPC", at + 1)) ++failures;
    EXPECT_EQ(failures, 1u) << traced.substr(0, 2000);
  }
}

// --- the plot log ---

// Recipe 3: TAMBER_PLOT_LOG bypassed every rule: naming the ring-width file
// appended plot calls to it, and a FIFO held the run before its first prompt.
// Named as the report, the run ended saying nothing is written to it, but
// the report (an older run's) was already emptied: the clash is found before
// the report is touched.
TEST(PlotLog, FollowsTheRulesOfEveryOutput) {
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("oak_Tamber", "an older run's report\n");
  const std::vector<std::pair<std::string, std::string>> clashes = {{"oak.rwl", "the ring-width file oak.rwl"},
                                                                    {"oak_Tamber", "the report file oak_Tamber"}};
  ProcessSetup setup;
  for (const auto& [name, what] : clashes) {
    const std::string original = dir.read(name);
    setup.env = {{"TAMBER_PLOT_LOG", name}};
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "-1", "5"}), 30, setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(" The plot log named by TAMBER_PLOT_LOG is " + what +
                           ";\n nothing is written to it. Program Terminating...\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(dir.read(name), original);
  }

  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  setup.env = {{"TAMBER_PLOT_LOG", "fifo"}};
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}), 30, setup);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("cannot open the plot log file fifo named by TAMBER_PLOT_LOG"), std::string::npos) << run.err;
}

// A plot log naming another run's report (held by that run) got the plot
// calls appended to it. It is refused: the first run holds oak_Tamber while
// a second, on a copy of the data, names it as its plot log.
TEST(PlotLog, NeverAnotherRunsReport) {
  ScratchDir dir;
  copyExampleData(dir);
  std::filesystem::copy_file(dir.path() / "oak.rwl", dir.path() / "copy.rwl");
  testing::RunResult second;
  auto secondRun = [&] {
    ProcessSetup logged;
    logged.env = {{"TAMBER_PLOT_LOG", "oak_Tamber"}};
    second = runDialogue(dir.path(), answers({"copy.rwl", "f", "1", "1", "-1", "5"}), 30, logged);
  };
  auto first = runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("1"), at("Enter option [1-6] : ", 1, secondRun, "5")});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_NE(second.out.find(" The plot log named by TAMBER_PLOT_LOG is held by another run of tamber in this folder (as "
                            "its report);\n nothing is written to it."),
            std::string::npos)
      << second.out;
  const std::string report = dir.read("oak_Tamber");
  EXPECT_EQ(report.find("plinit"), std::string::npos) << report;
  EXPECT_NE(report.find(" Contains:       14 series\n"), std::string::npos) << report;
}

// --- one run per report ---

// Recipe 4: a second run in the same folder emptied the first run's report,
// which then held NUL bytes and mixed records, both runs ending normally.
TEST(ReportLock, ASecondRunIsRefused) {
  ScratchDir dir;
  copyExampleData(dir);
  testing::RunResult second;
  auto secondRun = [&] {
    second = testing::runTamber(dir.path(), "oak.rwl\nf\n1\n5\n", {{"TAMBER_SCREEN_DEVICE", "null"}});
  };
  // The first run holds the report while it waits at the main menu.
  auto first = runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("1"),
                                        at("Enter option [1-6] : ", 1, secondRun, "5")});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_TRUE(second.out.ends_with(" The report file oak_Tamber is held by another run of tamber in this folder.\n"
                                   " Wait for that run to end, or start this one in another folder. Program "
                                   "Terminating...\n"))
      << second.out;
  const std::string report = dir.read("oak_Tamber");
  EXPECT_EQ(report.find('\0'), std::string::npos);
  EXPECT_NE(report.find(" Contains:       14 series\n"), std::string::npos) << report;
  // Once the first run has ended, the report is free again.
  auto third = testing::runTamber(dir.path(), "oak.rwl\nf\n1\n5\n", {{"TAMBER_SCREEN_DEVICE", "null"}});
  EXPECT_EQ(third.status, 0) << third.err;
}

// --- signals ---

// Recipe 5: a fatal signal during a save left the hidden temporary file (up
// to 57 MB), which no later run removed; so did every signal whose default
// action ends the process but which was not handled (a CPU-time limit's
// SIGXCPU, a batch scheduler's SIGUSR1, ...), and a handled one that came
// between the file's creation and its registration for removal. Each signal
// arrives while a write of the save waits (or, in the last row, the first
// call after the creation: the fchmod that opens the file to its owner); the
// temporary file goes, the older file stays, and the run ends by the signal.
TEST(Signals, RemoveTheTemporaryFileOfASave) {
  struct Row {
    int signalNumber;
    bool plot;                      // a plot save, else a series export
    std::string waiting = "write";  // the call that waits when the signal comes
  };
  std::vector<Row> rows = {{SIGINT, true},    {SIGTERM, false},   {SIGHUP, true},    {SIGQUIT, false},
                           {SIGPIPE, true},   {SIGUSR1, false},   {SIGUSR2, true},   {SIGALRM, false},
                           {SIGXCPU, true},   {SIGVTALRM, false}, {SIGPROF, true},   {SIGTRAP, false},
                           {SIGSYS, true},    {SIGPWR, false},    {SIGSTKFLT, true}, {SIGIO, false},
                           {SIGRTMIN, true},  {SIGRTMAX, false},  {SIGTERM, false, "fchmod"}};
  // The handled signals are those whose default action ends the process.
  std::vector<int> handled = temporaryFileSignals();
  for (const Row& row : rows) EXPECT_NE(std::find(handled.begin(), handled.end(), row.signalNumber), handled.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signalNumber)) + " during " + row.waiting);
    ScratchDir dir;
    copyExampleData(dir);
    const std::string name = row.plot ? "p.ps" : "Xdated.raw.INC";
    dir.write(name, "older\n");
    pid_t pid = -1;
    std::unique_ptr<Strace> strace;
    std::thread sender;
    bool attached = true;
    auto hold = [&] {
      const fs::path temporary = temporaryFileOf(dir.path(), name, pid);
      strace = std::make_unique<Strace>(pid, temporary, "delay_enter=2000000:when=1", "/dev/null", row.waiting);
      attached = strace->attached();
      // The signal comes once the save is under way.
      sender = std::thread([temporary, pid, &row] {
        if (waitFor([&] { return fs::exists(temporary); }, 10000)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          kill(pid, row.signalNumber);
        }
      });
    };
    ProcessSetup setup = tracedSetup();
    setup.defaultSignals = true;
    setup.limits = {{RLIMIT_CORE, 0}};
    std::vector<DialogueStep> steps;
    if (row.plot) {
      steps = {say("oak.rwl"), say("f"), say("1"), say("2"), say("77"), at(kPlotFilePrompt, 1, hold, name), say("-1"),
               say("5")};
    } else {
      steps = {say("oak.rwl"), say("f"), say("1"), say("2"), say("66"), at("Enter Selection : ", 1, hold, "2"),
               say(""), say("3"), say("-1"), say("5")};
    }
    auto run = runDialogue(dir.path(), steps, 60, setup, &pid);
    if (sender.joinable()) sender.join();
    strace.reset();
    if (!attached) GTEST_SKIP() << "strace cannot attach to the program here";
    EXPECT_EQ(run.status, 128 + row.signalNumber) << run.err;
    EXPECT_EQ(dir.read(name), "older\n");
    EXPECT_TRUE(leftovers(dir.path()).empty()) << leftovers(dir.path()).front();
  }
}

// --- limits ---

// Recipe 6: under a file-size limit an export was killed by SIGXFSZ (status
// 153) without a word, leaving its temporary file; the report the same way.
// Now the write fails and says so; a report that cannot grow ends the run
// with the report's message.
TEST(Limits, FileSizeLimitIsReported) {
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("Xdated.raw.INC", "older\n");
  ProcessSetup setup;
  setup.limits = {{RLIMIT_FSIZE, 20 * 1024}};
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "2", "66", "2", "", "3", "-1", "5"}), 60, setup);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("The file Xdated.raw.INC could not be written completely; nothing is saved.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("Xdated.raw.INC"), "older\n");
  EXPECT_TRUE(leftovers(dir.path()).empty());

  setup.limits = {{RLIMIT_FSIZE, 200}};  // less than the summary of a load
  run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}), 60, setup);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find(" The report file oak_Tamber cannot be written (is the disk full?).\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
}

// Limits the address space of the running process `pid` to what it uses
// now and `marginKb` more.
void limitAddressSpace(pid_t pid, long marginKb) {
  long kb = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string text; std::getline(status, text);) {
    if (text.rfind("VmSize:", 0) == 0) kb = std::stol(text.substr(7));
  }
  const rlimit room{static_cast<rlim_t>(kb + marginKb) * 1024, static_cast<rlim_t>(kb + marginKb) * 1024};
  prlimit(pid, RLIMIT_AS, &room, nullptr);
}

// Recipe 8: out of memory, loading the largest file aborted ("terminate
// called after throwing an instance of 'std::bad_alloc'", status 134). The
// address space is limited once the program has started, to a little above
// what it uses then.
TEST(Limits, OutOfMemoryEndsWithTamberOwnMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would count";
#endif
  ScratchDir dir;
  {
    std::ofstream file(dir.path() / "big.rwl");
    file << "a file of 4.62 million values\n";
    char line[80];
    for (int series = 0; series < 22000; ++series) {
      for (int decade = 0; decade < 21; ++decade) {
        std::snprintf(line, sizeof line, "S%05d  %4d    50    51    52    53    54    55    56    57    58    59\n",
                      series, 1700 + 10 * decade);
        file << line;
      }
      std::snprintf(line, sizeof line, "S%05d  %4d   999\n", series, 1910);
      file << line;
    }
  }
  pid_t pid = -1;
  auto limit = [&] { limitAddressSpace(pid, 12 * 1024); };
  auto run = runDialogue(dir.path(), {say("big.rwl"), say("f"), at("Enter a value between   [1-4]  : ", 1, limit, "1"),
                                      say("5")},
                         120, {}, &pid);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find(" Tamber ran out of memory while loading the ring-width file big.rwl.\n"
                         " Program Terminating...\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
}

// `series` series whose year spans all differ (a legal file): the lengths
// run from 60 to 360 years and the first years over 500 years.
void writeDistinctSpans(const fs::path& path, int series) {
  std::ofstream file(path);
  file << "every series its own span\n";
  char text[32];
  for (int s = 0; s < series; ++s) {
    const int length = 60 + s % 301;
    int year = 1500 + (7 * (s / 301) + 3 * (s % 301)) % 500;
    std::snprintf(text, sizeof text, "S%07d%4d", s + 1, year);
    std::string line = text;
    for (int k = 0; k <= length; ++k, ++year) {
      if (k > 0 && year % 10 == 0) {
        file << line << '\n';
        std::snprintf(text, sizeof text, "S%07d%4d", s + 1, year);
        line = text;
      }
      std::snprintf(text, sizeof text, "%6d", k == length ? 999 : 40 + (s * 31 + k * 17) % 300);
      line += text;
    }
    file << line << '\n';
  }
}

// The chronology's rbar and EPS of 4000 series whose spans all differ peaked
// at 1.6 GB (22000 such series passed 12 GB and the kernel ended the run
// without a word): it kept a sum per pair of groups of series. The whole
// run now stays under 200 MB.
TEST(Limits, SignalStrengthOfDistinctSpansInBoundedMemory) {
  ScratchDir dir;
  writeDistinctSpans(dir.path() / "spans.rwl", 4000);
  // The last answer waits for the main menu after the plot, so that the
  // peak is read once the work is done.
  auto run = runDialogue(dir.path(),
                         {say("spans.rwl"), say("f"), say("1"), say("2"), say("44"), say("1"), say("-1"),
                          at("Enter option [1-6] : ", 2, {}, "5")},
                         300);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(dir.read("spans_Tamber").find("whole period"), std::string::npos);
  EXPECT_GT(run.peakRssKb, 0);
  EXPECT_LT(run.peakRssKb, 200 * 1024);
}

// Out of memory while the chronology's rbar and EPS were computed, the run
// said it ran out "while showing the series". The address space is limited
// at the question of the mean, to a little above what the run uses then.
TEST(Limits, OutOfMemoryNamesTheSignalStrength) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would count";
#endif
  ScratchDir dir;
  writeDistinctSpans(dir.path() / "spans.rwl", 4000);
  pid_t pid = -1;
  auto limit = [&] { limitAddressSpace(pid, 4 * 1024); };
  auto run = runDialogue(dir.path(),
                         {say("spans.rwl"), say("f"), say("1"), say("2"), say("44"),
                          at("Enter the mean [1-2] : ", 1, limit, "1"), say("-1"), say("5")},
                         120, {}, &pid);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find(" Tamber ran out of memory while computing rbar and EPS of the chronology.\n"),
            std::string::npos)
      << run.out;
}

// Recipe 9: with few open files PLplot ends the process ("Program aborted")
// naming the hidden temporary file, which stays. Now the temporary file goes
// and the message is Tamber's, naming the user's file.
TEST(Limits, PlplotEndingTheRunRemovesTheTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs file descriptors of its own";
#endif
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("p.ps", "older\n");
  pid_t pid = -1;
  auto fewFiles = [&] {
    // Standard input, output and error, the report, and the plot file: no
    // room for PLplot's font files.
    const rlimit room{5, 5};
    prlimit(pid, RLIMIT_NOFILE, &room, nullptr);
  };
  auto run = runDialogue(dir.path(),
                         {say("oak.rwl"), say("f"), say("1"), say("1"), say("77"), at(kPlotFilePrompt, 1, fewFiles, "p.ps"),
                          say("-1"), say("5")},
                         60, {}, &pid);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(" The plot file p.ps is not saved.\n PLplot cannot go on: "), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find(".tamber-"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(".tamber-"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("p.ps"), "older\n");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// --- modes ---

// Recipe 7: an ordinary user with umask 0222 could not save a plot, nor
// replace a file of mode 0200: the temporary file got the final mode before
// PLplot opened it, and PLplot ended the process. Now both are saved, the new
// file with the umask's mode, the replaced one with its own.
TEST(Modes, UmaskAndWriteOnlyFiles) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::permissions(dir.path(), fs::perms::all);
  dir.write("old.ps", "older\n");
  fs::permissions(dir.path() / "old.ps", fs::perms::owner_write);
  if (geteuid() == 0) chown((dir.path() / "old.ps").c_str(), 65534, 65534);
  ProcessSetup setup;
  setup.asOrdinaryUser = true;
  setup.umask = 0222;
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "77", "new.ps", "77", "old.ps", "-1", "5"}),
                         60, setup);
  if (run.status == testing::kOrdinaryUserCannotRun) GTEST_SKIP() << "an ordinary user cannot run tamber here";
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_EQ(run.out.find("not saved"), std::string::npos) << run.out;
  EXPECT_EQ(fs::status(dir.path() / "new.ps").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fs::status(dir.path() / "old.ps").permissions() & fs::perms::all, fs::perms::owner_write);
  fs::permissions(dir.path() / "old.ps", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(dir.read("old.ps").substr(0, 4), "%!PS");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// --- links ---

// A symbolic-link loop, or a chain of more than 40 links, was turned into a
// regular file. It is refused, and the links stay links.
TEST(Links, LoopsAndLongChainsAreRefused) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_symlink("b.DEC", dir.path() / "Xdated.raw.DEC");
  fs::create_symlink("Xdated.raw.DEC", dir.path() / "b.DEC");
  for (int i = 0; i < 41; ++i) {
    fs::create_symlink("link" + std::to_string(i + 1), dir.path() / ("link" + std::to_string(i)));
  }
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "2", "66", "1", "", "3", "77", "link0", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string why = " is a symbolic link that leads round in a loop or through more than 40 links; ";
  EXPECT_NE(run.out.find("The file Xdated.raw.DEC" + why + "nothing is saved.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("The file link0" + why + "the plot is not saved.\n"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "Xdated.raw.DEC"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "b.DEC"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link0"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link41")));
}

// --- files that may not be replaced ---

// A refused rename said "could not be written completely". An append-only
// file (chattr +a) and a mount point (a bind mount) say what they are, before
// anything is written.
TEST(Messages, AppendOnlyFilesAndMountPointsSayWhatTheyAre) {
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("Xdated.raw.DEC", "append only\n");
  const bool appendOnly = std::system(("chattr +a " + (dir.path() / "Xdated.raw.DEC").string() + " 2>/dev/null").c_str()) == 0;
  dir.write("Xdated.raw.INC", "mounted on\n");
  dir.write("source", "bound\n");
  const bool mounted =
      mount((dir.path() / "source").c_str(), (dir.path() / "Xdated.raw.INC").c_str(), nullptr, MS_BIND, nullptr) == 0;
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "2", "66", "1", "", "2", "", "3", "-1", "5"}));
  if (mounted) umount2((dir.path() / "Xdated.raw.INC").c_str(), MNT_DETACH);
  if (appendOnly) std::system(("chattr -a " + (dir.path() / "Xdated.raw.DEC").string()).c_str());
  if (!appendOnly && !mounted) GTEST_SKIP() << "neither chattr +a nor a bind mount works here";
  EXPECT_EQ(run.status, 0) << run.err;
  if (appendOnly) {
    EXPECT_NE(run.out.find("The file Xdated.raw.DEC is append-only or immutable; nothing is saved.\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(dir.read("Xdated.raw.DEC"), "append only\n");
  }
  if (mounted) {
    EXPECT_NE(run.out.find("The file Xdated.raw.INC is a mount point; nothing is saved.\n"), std::string::npos)
        << run.out;
  }
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// A read-only, append-only or immutable report said it "cannot be created.
// Check that the folder exists"; each now says what it is, and is left as it
// was. (Read-only counts for an ordinary user only; as root the report is
// written.)
TEST(Messages, TheReportSaysWhyItCannotBeWritten) {
  struct Row {
    std::string attribute;  // chattr +a or +i; empty: read-only, for an ordinary user
    std::string says;
  };
  const std::vector<Row> rows = {
      {"+a", " The report file oak_Tamber is append-only: it cannot be emptied for this run.\n"},
      {"+i", " The report file oak_Tamber is immutable: it cannot be written.\n"},
      {"", " The report file oak_Tamber is read-only: this run may not write it.\n"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    copyExampleData(dir);
    const fs::path report = dir.path() / "oak_Tamber";
    dir.write("oak_Tamber", "kept\n");
    testing::RunResult run;
    if (row.attribute.empty()) {
      fs::permissions(report, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      run = testing::runTamberAsOrdinaryUser(dir.path(), "oak.rwl\nf\n1\n5\n");
      if (run.status == testing::kOrdinaryUserCannotRun) continue;
    } else {
      if (std::system(("chattr " + row.attribute + " " + report.string() + " 2>/dev/null").c_str()) != 0) continue;
      run = testing::runTamber(dir.path(), "oak.rwl\nf\n1\n5\n", {{"TAMBER_SCREEN_DEVICE", "null"}});
      std::system(("chattr -a -i " + report.string()).c_str());
    }
    EXPECT_EQ(run.status, 1) << row.says << run.err;
    EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(row.says.substr(1, row.says.size() - 2)), std::string::npos) << run.err;
    EXPECT_EQ(testing::readFile(report), "kept\n");
  }
}

// A name with a part longer than the file system takes (255 bytes) said the
// file "could not be written completely", although nothing was written; a
// link loop given as the ring-width file was "not found".
TEST(Messages, NamesTooLongAndLinkLoopsSayWhatTheyAre) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_symlink("loop.rwl", dir.path() / "loop.rwl");
  const std::string longName(256, 'n');
  auto run = runDialogue(dir.path(), answers({"loop.rwl", "oak.rwl", "t", "oak.pith", "1", "1", "3", "a", "1", "40",
                                              "20", "100", "t", "a", "0", "t", "", "66", "4", longName, "", "7", "-1",
                                              "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" File > loop.rwl" + std::string(32, ' ') +
                         " < is a symbolic link that leads round in a loop or through more than 40 links\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("The file " + longName +
                         " has a name too long for the file system (at most 255 bytes between two slashes); nothing "
                         "is saved.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// With a limit of 5 or 6 open files PLplot cannot read its list of devices,
// and the run blamed the device TAMBER_SCREEN_DEVICE names ("null ... is not
// a usable PLplot device"); the limit of open files is named instead.
TEST(Messages, TooFewFileDescriptorsAreNamed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs file descriptors of its own";
#endif
  for (unsigned long long files : {5ull, 6ull}) {
    ScratchDir dir;
    copyExampleData(dir);
    ProcessSetup setup;
    setup.limits = {{RLIMIT_NOFILE, files}};
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "-1", "5"}), 30, setup);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("No screen for plots (no file descriptor is left for PLplot to find its devices: the limit "
                           "of open files, ulimit -n, is reached)"),
              std::string::npos)
        << files << run.out;
    EXPECT_EQ(run.out.find("not a usable PLplot device"), std::string::npos) << run.out;
  }
}

// Some fatal stops (a negative pith offset, the spline routines' stops)
// wrote nothing to standard error: a run whose console went to a file or
// away ended without a word there. Every one does now.
TEST(Messages, EveryFatalStopOnStandardError) {
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("negative.pith", "offsets\n  -5\n");
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "t", "negative.pith", "1", "1", "5", "", ""}));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.err.starts_with("tamber: ")) << run.err;
  // Two series cannot be fitted by a regional curve of minimum GCV: cgcv1's
  // stop.
  dir.write("two.rwl", "title\nA       1900   100   200   999\nB       1900   150   120   999\n");
  run = runDialogue(dir.path(), answers({"two.rwl", "f", "3", "0", "", "", ""}));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.err.starts_with("tamber: ")) << run.err;
}

// --- the console ---

// With standard output on a full device the transcript is lost, and the run
// still ended with status 0. Now the status says so, and standard error why.
TEST(Console, LostTranscriptIsNoNormalEnd) {
  ScratchDir dir;
  copyExampleData(dir);
  ProcessSetup setup;
  setup.stdoutPath = "/dev/full";
  setup.env = {{"TAMBER_SCREEN_DEVICE", "null"}};
  const testing::RunResult run =
      testing::exchangeWithTamber(testing::startTamber(dir.path(), setup), "oak.rwl\nf\n1\n5\n", {}, 60);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("tamber: the console output (standard output) could not be written"), std::string::npos)
      << run.err;
  EXPECT_NE(dir.read("oak_Tamber").find(" Contains:       14 series\n"), std::string::npos);
}

}  // namespace
}  // namespace tamber
