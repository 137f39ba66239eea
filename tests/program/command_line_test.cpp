// The command line: --help and --version answer without starting the
// dialogue, anything else is refused with the usage on standard error.
#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <string>
#include <vector>

#include "program/driver.h"
#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "support/run_tamber.h"

namespace tamber {
namespace {

using testing::copyExampleData;
using testing::runTamberWithArguments;
using testing::ScratchDir;

// Answers that would run a whole session and write the report file, had the
// dialogue started.
const std::string kSessionAnswers = "oak.rwl\nf\n1\n5\n";

// The files in a folder besides the example data: none when nothing ran.
std::vector<std::string> writtenFiles(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    if (name != "oak.rwl" && name != "oak.pith") names.push_back(name);
  }
  return names;
}

// Catches the arguments being ignored (the dialogue starting and reading the
// answers, a report file written), the usage or version going to the wrong
// stream, and a status other than 0.
TEST(CommandLine, HelpAndVersion) {
  const std::string version(trimRight(kVersion));
  ScratchDir dir;
  copyExampleData(dir);

  auto help = runTamberWithArguments(dir.path(), {"--help"}, kSessionAnswers);
  EXPECT_EQ(help.status, kExitNormal);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Tamber " + version + ": ")) << help.out;
  for (const char* part : {"tamber < answers.txt", "TAMBER_SCREEN_DEVICE", "TAMBER_PLOT_LOG", "PLPLOT_LIB",
                           "NAME_Tamber", "TamberRCS_out", "Xdated.raw.INC", "Exit status:",
                           "  3  the answers ended"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(help.out.find("Program Tamber"), std::string::npos);  // no banner: the dialogue did not start
  // Every file of README's table of files (the names in backquotes of its
  // first column): the usage left out the chronology files and
  // TamberSFRCS_out.
  std::istringstream readme(testing::readFile(testing::sourcePath("README.md")));
  bool inTable = false;
  int named = 0;
  for (std::string line; std::getline(readme, line);) {
    if (line == "## Files") inTable = true;
    if (line.starts_with("### ")) inTable = false;
    if (!inTable || !line.starts_with("| ")) continue;
    const std::string cell = line.substr(0, line.find('|', 2));
    for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
      const std::size_t end = cell.find('`', at + 1);
      const std::string file = cell.substr(at + 1, end - at - 1);
      EXPECT_NE(help.out.find(file), std::string::npos) << file;
      ++named;
      at = end;
    }
  }
  EXPECT_GT(named, 8);

  auto shown = runTamberWithArguments(dir.path(), {"--version"}, kSessionAnswers);
  EXPECT_EQ(shown.status, kExitNormal);
  EXPECT_EQ(shown.out, "Tamber " + version + "\n");
  EXPECT_EQ(shown.err, "");

  EXPECT_TRUE(writtenFiles(dir).empty());
}

// Catches an argument taken for something it is not (a file name after the
// program's name silently ignored, a near-miss of --help accepted, a second
// argument dropped): each is refused with a notice naming it, the usage of
// --help on standard error, nothing on standard output, status 2, and no
// dialogue.
TEST(CommandLine, OtherArgumentsRefused) {
  ScratchDir dir;
  copyExampleData(dir);
  auto help = runTamberWithArguments(dir.path(), {"--help"});
  ASSERT_EQ(help.status, kExitNormal);
  const std::size_t usageStart = help.out.find("\n\n");
  ASSERT_NE(usageStart, std::string::npos);
  const std::string usage = help.out.substr(usageStart + 2);

  struct Case {
    std::vector<std::string> arguments;
    std::string notice;
  };
  const std::string tooMany = "tamber: too many arguments; --help and --version are given alone";
  const Case cases[] = {
      {{"oak.rwl"}, "tamber: unknown argument \"oak.rwl\""},
      {{"-h"}, "tamber: unknown argument \"-h\""},
      {{"--HELP"}, "tamber: unknown argument \"--HELP\""},
      {{"--version=1"}, "tamber: unknown argument \"--version=1\""},
      {{""}, "tamber: unknown argument \"\""},
      {{"--help", "--version"}, tooMany},
      {{"--version", "oak.rwl"}, tooMany},
  };
  for (const Case& c : cases) {
    auto run = runTamberWithArguments(dir.path(), c.arguments, kSessionAnswers);
    EXPECT_EQ(run.status, kExitUsage) << c.notice;
    EXPECT_EQ(run.out, "") << c.notice;
    EXPECT_EQ(run.err, c.notice + "\n\n" + usage);
  }
  EXPECT_TRUE(writtenFiles(dir).empty());
}

}  // namespace
}  // namespace tamber
