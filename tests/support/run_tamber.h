#pragma once
// Runs the real tamber binary with a scripted answer file on standard input,
// in a fresh working folder, and collects what it wrote.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tamber::testing {

struct RunResult {
  std::string out;     // standard output: the console transcript
  std::string err;     // standard error
  int status = -1;     // exit status; 128 + signal number when killed by a signal
  bool timedOut = false;
};

// A scratch folder below the system's temporary folder, removed when the
// object goes away (kept when the environment variable TAMBER_KEEP_TMP is set).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file inside the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A started tamber process and the test's ends of its three pipes.
struct TamberProcess {
  pid_t pid = -1;
  int in = -1;   // write end of its standard input
  int out = -1;  // read end of its standard output
  int err = -1;  // read end of its standard error
};

// How a started tamber is set up beyond its folder, for the fault tests.
struct ProcessSetup {
  std::map<std::string, std::string> env;  // added or replaced variables (see startTamber)
  // Resource limits (RLIMIT_FSIZE, RLIMIT_NOFILE, ...), soft and hard, set
  // before the program starts.
  std::vector<std::pair<int, unsigned long long>> limits;
  int umask = -1;              // the file-creation mask, when 0 or more
  bool asOrdinaryUser = false; // as in startTamber
  std::string stdoutPath;      // when set, standard output goes to this file (/dev/full, say), not to the test
  // When 0 or more, standard input is this open file (shared with the test,
  // which can tell from its offset how much the program read), not the test.
  int stdinFd = -1;
  // Every signal the test process ignores (SIGPIPE) back to its default
  // action, as in a shell.
  bool defaultSignals = false;
};

// Starts tamber in `workDir` as `setup` says, with `arguments` after the
// program's name.
TamberProcess startTamber(const std::filesystem::path& workDir, const ProcessSetup& setup,
                          const std::vector<std::string>& arguments = {});

// Starts tamber in `workDir`, with `arguments` after the program's name. The
// inherited environment loses DISPLAY, WAYLAND_DISPLAY, TAMBER_SCREEN_DEVICE,
// TAMBER_PLOT_LOG and TAMBER_FIGURE_WIDTH, so that runs do not depend on the developer's
// settings; `env` adds or replaces variables. With `asOrdinaryUser` a test
// running as root (as in CI) starts it as the unprivileged user "nobody", for
// whom file permissions count: `workDir` must then let that user in.
TamberProcess startTamber(const std::filesystem::path& workDir, const std::map<std::string, std::string>& env,
                          const std::vector<std::string>& arguments = {}, bool asOrdinaryUser = false);

// Called when an exchange starts and after every read from the program, with
// what it has written so far: appends to `input` what is to be sent next, and
// returns false once nothing more will follow.
using AnswerFeed = std::function<bool(const RunResult& soFar, std::string& input)>;

// Sends `input`, and whatever `feed` (when given) adds, to the standard input
// of a started tamber as fast as it takes it; closes that input once all is
// sent and nothing more will follow. Collects standard output and error until
// the program closes them, killing it after `timeoutSeconds`; then waits for
// its end.
RunResult exchangeWithTamber(const TamberProcess& child, std::string input, const AnswerFeed& feed,
                             int timeoutSeconds);

// Runs tamber in `workDir` with `answers` on standard input (environment as
// startTamber). The run is killed after `timeoutSeconds`.
RunResult runTamber(const std::filesystem::path& workDir, const std::string& answers,
                    const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 60);

// Runs tamber as runTamber does, as an ordinary user (see startTamber): the
// folder is first opened to every user, so that the run can write its report.
// The status is kOrdinaryUserCannotRun when that user may not run the binary
// (a build below a folder closed to others, such as /root): skip the test.
inline constexpr int kOrdinaryUserCannotRun = 124;
RunResult runTamberAsOrdinaryUser(const std::filesystem::path& workDir, const std::string& answers,
                                  int timeoutSeconds = 60);

// One run of a batch: its folder (not shared with another run of the batch),
// standard input and environment (as startTamber), and time limit.
struct TamberJob {
  std::filesystem::path workDir;
  std::string answers;
  std::map<std::string, std::string> env;
  int timeoutSeconds = 60;
};

// Runs the jobs, `concurrent` of them at a time, and returns their results
// in the order of the jobs. For tests made of many independent runs.
std::vector<RunResult> runTamberJobs(const std::vector<TamberJob>& jobs, unsigned concurrent);

// Runs tamber in `workDir` with command-line `arguments` and `answers` on
// standard input (environment as startTamber).
RunResult runTamberWithArguments(const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
                                 const std::string& answers = {}, int timeoutSeconds = 60);

// Reads a whole file (binary); empty when it does not exist.
std::string readFile(const std::filesystem::path& path);

// Paths of the test data, and of any file of the repository.
std::filesystem::path fixturePath(const std::string& relative);
std::filesystem::path sourcePath(const std::string& relative);
std::filesystem::path examplePath(const std::string& relative);
// Copies the example data set (examples/oak.rwl and oak.pith) into `dir`.
void copyExampleData(const ScratchDir& dir);
// The public data sets; empty when the folder is not present.
std::filesystem::path sharedDataPath(const std::string& name);
// Copies the Gus Pearson data set (gp.rwl and its pith offsets gp.pith) into
// the folder; false when the data sets are not present.
bool copyGp(const ScratchDir& dir);

}  // namespace tamber::testing
