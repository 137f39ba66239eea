// The user's own files are never written over, through the real program: no
// export, saved plot or report may land on the ring-width file, the
// pith-offset file or the open report, whatever name leads there (another
// spelling, a symbolic link, a hard link). Each refusal names both files, and
// the dialogue goes on as after a written file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogue_run.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

namespace fs = std::filesystem;
using testing::answers;
using testing::copyExampleData;
using testing::examplePath;
using testing::runDialogue;
using testing::ScratchDir;

const std::string kPause = "\n             Hit RETURN to continue : ";

std::string refusal(const std::string& name, const std::string& what, const std::string& consequence) {
  return "             The file " + name + " is " + what + "; " + consequence + "\n";
}

// The start of a dot-cloud session on the example data: automatic classes
// 1-20 by 20 up to 180, spline parameter 50, the first drawing passed.
std::vector<std::string> cloudSession() {
  return {"oak.rwl", "t", "oak.pith", "1", "1", "3", "a", "1", "20", "20", "180", "t", "a", "50", "t", ""};
}

// Catches cloud exports replacing the user's data: SAVE data 66 named after
// the ring-width file (also spelled ./oak.rwl), the pith-offset file or the
// report wrote over them and said "saved to file". Each is refused with the
// pause of a written file, so the answers that follow stay in step.
TEST(ProtectedFiles, CloudExportsNeverReplaceAnInputOrTheReport) {
  ScratchDir dir;
  copyExampleData(dir);
  std::vector<std::string> lines = cloudSession();
  for (const char* more : {"66", "1", "oak.rwl", "", "1", "./oak.rwl", "", "2", "oak.pith", "", "4", "oak_Tamber", "",
                           "7", "-1", "5"}) {
    lines.push_back(more);
  }
  std::vector<testing::DialogueStep> steps;
  for (const std::string& line : lines) steps.push_back(testing::say(line));
  auto run = runDialogue(dir.path(), steps);
  EXPECT_FALSE(run.waitedInVain);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& expected :
       {refusal("oak.rwl", "the ring-width file oak.rwl", "nothing is saved.") + kPause,
        refusal("./oak.rwl", "the ring-width file oak.rwl", "nothing is saved.") + kPause,
        refusal("oak.pith", "the pith-offset file oak.pith", "nothing is saved.") + kPause,
        refusal("oak_Tamber", "the report file oak_Tamber", "nothing is saved.") + kPause}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
  }
  EXPECT_EQ(run.out.find("saved to file."), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
  EXPECT_EQ(dir.read("oak.rwl"), testing::readFile(examplePath("oak.rwl")));
  EXPECT_EQ(dir.read("oak.pith"), testing::readFile(examplePath("oak.pith")));
  const std::string report = dir.read("oak_Tamber");
  EXPECT_TRUE(report.starts_with("\n Input file =: oak.rwl")) << report;
  EXPECT_EQ(report.find("Age class "), std::string::npos) << report;  // no statistics table in it
}

// Catches a saved plot written over the ring-width file: [88] of a series
// plot named oak.rwl turned it into PostScript. Now that name's ending is no
// format and is asked again; a name with a plot's ending that leads to the
// data (a symbolic link fig.ps) is refused as any other. PLplot itself
// draws here.
TEST(ProtectedFiles, SavedPlotNeverReplacesAnInput) {
  ScratchDir dir;
  copyExampleData(dir);
  std::filesystem::create_symlink("oak.rwl", dir.path() / "fig.ps");
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "88", "oak.rwl", "fig.ps", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Tamber writes no .rwl file."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(refusal("fig.ps", "the ring-width file oak.rwl", "the plot is not saved.")),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("oak.rwl"), testing::readFile(examplePath("oak.rwl")));
}

// Catches fixed-name outputs written through a link onto the data: with
// TamberRCS_out a symbolic link and Xdated.raw.DEC a hard link to the
// ring-width file, saving the RCS curve and the x-dated series overwrote it.
// Both are refused, and the links stay as they were.
TEST(ProtectedFiles, FixedNamesLinkedToAnInputAreRefused) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_symlink("oak.rwl", dir.path() / "TamberRCS_out");
  fs::create_hard_link(dir.path() / "oak.rwl", dir.path() / "Xdated.raw.DEC");
  auto run = runDialogue(dir.path(),
                         answers({"oak.rwl", "f", "3", "0", "-1", "f", "t", "-1", "2", "66", "1", "", "3", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(refusal("TamberRCS_out", "the ring-width file oak.rwl",
                                 "the RCS mean and curve are not saved.")),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(refusal("Xdated.raw.DEC", "the ring-width file oak.rwl", "nothing is saved.") + kPause),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
  EXPECT_EQ(dir.read("oak.rwl"), testing::readFile(examplePath("oak.rwl")));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "TamberRCS_out"));
  EXPECT_EQ(fs::hard_link_count(dir.path() / "oak.rwl"), 2u);
}

// Catches a ring-width file that has the name of a series export: saving the
// x-dated decade file replaced the data by a file without its title line, and
// reloading it (main-menu option 4) silently lost the first series' first
// line. The save is refused and the reload reads the file as before.
TEST(ProtectedFiles, RingWidthFileNamedLikeASeriesExport) {
  ScratchDir dir;
  const std::string data = testing::readFile(examplePath("oak.rwl"));
  dir.write("Xdated.raw.DEC", data);
  auto run = runDialogue(dir.path(),
                         answers({"Xdated.raw.DEC", "f", "1", "2", "66", "1", "", "3", "-1", "4", "1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(refusal("Xdated.raw.DEC", "the ring-width file Xdated.raw.DEC", "nothing is saved.") +
                         kPause),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("Xdated.raw.DEC"), data);
  const std::string report = dir.read("Xdated_Tamber");
  const std::size_t second = report.find("\n Input file =:", 1);
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(report.substr(0, second), report.substr(second));
}

// Catches the report emptying the pith-offset file: a pith file named like
// the report (oak_Tamber) was replaced by the summary. The run ends before
// the report is created, as for a ring-width file of the report's name.
TEST(ProtectedFiles, ReportNeverReplacesThePithOffsetFile) {
  ScratchDir dir;
  copyExampleData(dir);
  const std::string offsets = testing::readFile(examplePath("oak.pith"));
  dir.write("oak_Tamber", offsets);
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "t", "oak_Tamber", "1", "1", "5"}));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with(testing::lines({"", " The report file oak_Tamber is the pith-offset file oak_Tamber;",
                                                " it would be overwritten. Rename the pith-offset file.",
                                                " Program Terminating..."})))
      << run.out;
  EXPECT_EQ(dir.read("oak_Tamber"), offsets);
}

}  // namespace
}  // namespace tamber
