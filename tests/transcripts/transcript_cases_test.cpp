// Whole runs of the real program kept as data: every folder below
// tests/transcripts/ is one case, run by the test of its name. The case's
// answers go to standard input of tamber in a fresh folder; standard output,
// standard error, the exit status and the files the case names must come out
// byte for byte as saved. README.md in that folder describes the files of a
// case; adding a case needs no C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

namespace fs = std::filesystem;
using testing::matchesFixture;
using testing::readFile;
using testing::ScratchDir;

fs::path casesFolder() { return testing::sourcePath("tests/transcripts"); }

// The names of the case folders, sorted. A name holds letters, digits and
// '_' only (gtest refuses others; so does the build).
std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(casesFolder(), error)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// A case's setup.txt: one directive a line, '#' lines are comments (the
// first of them say what the case is for).
struct CaseSetup {
  std::vector<fs::path> repositoryInputs;       // copy <path below the repository>
  std::vector<std::string> sharedInputs;        // copy shared-data/<name>
  std::map<std::string, std::string> env;       // env NAME=VALUE
  fs::path answersFile;                         // answers <path below the repository>
  int status = 0;                               // status N
  int timeoutSeconds = 60;                      // timeout N
};

constexpr const char* kSharedPrefix = "shared-data/";

bool readSetup(const fs::path& file, CaseSetup& setup, std::string& error) {
  std::istringstream text(readFile(file));
  int lineNumber = 0;
  for (std::string line; std::getline(text, line);) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "copy" && rest.starts_with(kSharedPrefix)) {
      setup.sharedInputs.push_back(rest.substr(std::string(kSharedPrefix).size()));
    } else if (word == "copy" && !rest.empty()) {
      setup.repositoryInputs.push_back(testing::sourcePath(rest));
    } else if (word == "env" && rest.find('=') != std::string::npos) {
      setup.env[rest.substr(0, rest.find('='))] = rest.substr(rest.find('=') + 1);
    } else if (word == "answers" && !rest.empty()) {
      setup.answersFile = testing::sourcePath(rest);
    } else if (word == "status" && !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) {
      setup.status = std::stoi(rest);
    } else if (word == "timeout" && !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) {
      setup.timeoutSeconds = std::stoi(rest);
    } else {
      error = file.string() + ":" + std::to_string(lineNumber) + ": not a directive: " + line;
      return false;
    }
  }
  return true;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, Matches) {
  const fs::path folder = casesFolder() / GetParam();
  CaseSetup setup;
  std::string error;
  ASSERT_TRUE(fs::exists(folder / "setup.txt")) << folder << " has no setup.txt";
  ASSERT_TRUE(readSetup(folder / "setup.txt", setup, error)) << error;
  if (setup.answersFile.empty()) setup.answersFile = folder / "answers.txt";
  ASSERT_TRUE(fs::exists(setup.answersFile)) << setup.answersFile << " is missing";

  ScratchDir dir;
  for (const fs::path& input : setup.repositoryInputs) {
    ASSERT_TRUE(fs::exists(input)) << input << " is missing";
    fs::copy_file(input, dir.path() / input.filename());
  }
  for (const std::string& name : setup.sharedInputs) {
    const fs::path source = testing::sharedDataPath(name);
    if (source.empty()) GTEST_SKIP() << "the public data set " << name << " is not present";
    fs::copy_file(source, dir.path() / name);
  }
  if (fs::exists(folder / "input")) {
    fs::copy(folder / "input", dir.path(), fs::copy_options::recursive);
  }

  const testing::RunResult run =
      testing::runTamber(dir.path(), readFile(setup.answersFile), setup.env, setup.timeoutSeconds);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, setup.status) << run.err;
  EXPECT_TRUE(matchesFixture(run.out, folder / "stdout.txt"));
  // Standard error is empty unless the case saves what it must be.
  if (fs::exists(folder / "stderr.txt") || (std::getenv("TAMBER_UPDATE_FIXTURES") != nullptr && !run.err.empty())) {
    EXPECT_TRUE(matchesFixture(run.err, folder / "stderr.txt"));
  } else {
    EXPECT_EQ(run.err, "");
  }
  if (fs::exists(folder / "files")) {
    for (const fs::directory_entry& expected : fs::directory_iterator(folder / "files")) {
      const std::string name = expected.path().filename().string();
      SCOPED_TRACE("written file " + name);
      ASSERT_TRUE(dir.exists(name)) << name << " was not written";
      EXPECT_TRUE(matchesFixture(dir.read(name), expected.path()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Transcript, ::testing::ValuesIn(caseNames()), testName);

}  // namespace
}  // namespace tamber
