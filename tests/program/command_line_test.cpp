// The command line: --help and --version answer without starting the
// dialogue, anything else is refused with the usage on standard error.
#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <string>
#include <vector>

#include "program/command_line.h"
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
  for (const char* part : {"tamber < answers.txt", "--figure-width MM", "TAMBER_FIGURE_WIDTH", "TAMBER_SCREEN_DEVICE",
                           "TAMBER_PLOT_LOG", "PLPLOT_LIB",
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

// The figure width: from the command line (either form), else from
// TAMBER_FIGURE_WIDTH, else 170 mm; a width that is not a number of
// millimetres from 80 to 250, a missing one, or more arguments are refused
// (status 2, nothing run). Catches a width read from the front of a text,
// the environment overriding the command line, and a refusal that still
// starts the dialogue.
TEST(CommandLine, FigureWidth) {
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    double width;         // the run's width when accepted
    std::string refusal;  // else the notice
  };
  const Case cases[] = {
      {{}, nullptr, 170, ""},
      {{"--figure-width", "85"}, nullptr, 85, ""},
      {{"--figure-width=85.5"}, nullptr, 85.5, ""},
      {{}, "120", 120, ""},
      {{"--figure-width", "85"}, "250", 85, ""},
      {{"--figure-width", "79"}, nullptr, 0,
       "tamber: the figure width must be a number of millimetres from 80 to 250, not \"79\""},
      {{"--figure-width=85mm"}, nullptr, 0,
       "tamber: the figure width must be a number of millimetres from 80 to 250, not \"85mm\""},
      {{}, "wide", 0,
       "tamber: the figure width must be a number of millimetres from 80 to 250, not \"wide\" (TAMBER_FIGURE_WIDTH)"},
      {{"--figure-width"}, nullptr, 0, "tamber: --figure-width needs a width in millimetres"},
      {{"--figure-width", "85", "oak.rwl"}, nullptr, 0, "tamber: too many arguments after --figure-width 85"},
      {{"--figure-width=85", "--help"}, nullptr, 0, "tamber: too many arguments after --figure-width=85"},
  };
  for (const Case& c : cases) {
    const CommandLine line = readCommandLine(c.arguments, c.environment);
    if (c.refusal.empty()) {
      EXPECT_EQ(line.request, CommandLineRequest::Dialogue) << line.refusal;
      EXPECT_EQ(line.figureWidth, c.width);
    } else {
      EXPECT_EQ(line.request, CommandLineRequest::Refused) << c.refusal;
      EXPECT_EQ(line.refusal, c.refusal);
    }
  }

  // Through the binary: a refusal before the dialogue, and the width given
  // reaching the figures (the plot log's page).
  ScratchDir dir;
  copyExampleData(dir);
  auto refused = runTamberWithArguments(dir.path(), {"--figure-width", "300"}, kSessionAnswers);
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("tamber: the figure width must be")) << refused.err;
  EXPECT_TRUE(writtenFiles(dir).empty());
  testing::ProcessSetup setup;
  setup.env = {{"TAMBER_PLOT_LOG", "plots.log"}};
  const testing::TamberProcess child = testing::startTamber(dir.path(), setup, {"--figure-width=85"});
  const testing::RunResult run = testing::exchangeWithTamber(child, "oak.rwl\nf\n1\n1\n-1\n5\n", {}, 60);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(dir.read("plots.log").find("setFigureSize(85, 63.75)"), std::string::npos);
}

}  // namespace
}  // namespace tamber
