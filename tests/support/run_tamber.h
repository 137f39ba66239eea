#pragma once
// Runs the real tamber binary with a scripted answer file on standard input,
// in a fresh working folder, and collects what it wrote.
#include <filesystem>
#include <map>
#include <string>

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

// Runs tamber in `workDir` with `answers` on standard input. DISPLAY is removed
// from the environment; `env` adds or replaces variables. The run is killed
// after `timeoutSeconds`.
RunResult runTamber(const std::filesystem::path& workDir, const std::string& answers,
                    const std::map<std::string, std::string>& env = {}, int timeoutSeconds = 60);

// Reads a whole file (binary); empty when it does not exist.
std::string readFile(const std::filesystem::path& path);

// Paths of the test data.
std::filesystem::path fixturePath(const std::string& relative);
std::filesystem::path examplePath(const std::string& relative);
// The public data sets; empty when the folder is not present.
std::filesystem::path sharedDataPath(const std::string& name);

}  // namespace tamber::testing
