// Output files that cannot be created or written, through the real program:
// the report file, the series files of SAVE data [66] and "TamberRCS_out".
// Each run ends with a clear message or goes on after one, never with a
// crash, and no file written earlier in the run is damaged.
//
// The tricks work for root too (the tests run as root in CI): a folder in the
// file's place (EISDIR), a symbolic link into a folder that does not exist
// (ENOENT), and a symbolic link to /dev/full, which accepts the open and
// fails every write with ENOSPC, as a full disk does.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clouds/cloud_export.h"
#include "dialogue_run.h"
#include "driver/console.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

namespace fs = std::filesystem;
using testing::answers;
using testing::at;
using testing::copyExampleData;
using testing::DialogueStep;
using testing::examplePath;
using testing::runDialogue;
using testing::say;
using testing::ScratchDir;

// The report a run with `steps` writes when nothing gets in its way.
std::string undisturbedReport(const std::vector<DialogueStep>& steps) {
  ScratchDir dir;
  copyExampleData(dir);
  auto run = runDialogue(dir.path(), steps);
  EXPECT_EQ(run.status, 0) << run.err;
  return dir.read("oak_Tamber");
}

enum class Blocker { Folder, LinkIntoMissingFolder, FullDisk };

// Puts something in the place of `name` that cannot be created or written.
void block(const ScratchDir& dir, const std::string& name, Blocker how) {
  switch (how) {
    case Blocker::Folder:
      fs::create_directory(dir.path() / name);
      break;
    case Blocker::LinkIntoMissingFolder:
      fs::create_symlink(dir.path() / "missing" / name, dir.path() / name);
      break;
    case Blocker::FullDisk:
      fs::create_symlink("/dev/full", dir.path() / name);
      break;
  }
}

// Catches a report file that cannot be opened crashing the program or letting
// the run go on without its report.
TEST(UnwritableReport, UncreatableEndsTheRunBeforeLoading) {
  for (Blocker how : {Blocker::Folder, Blocker::LinkIntoMissingFolder}) {
    SCOPED_TRACE(static_cast<int>(how));
    ScratchDir dir;
    copyExampleData(dir);
    block(dir, "oak_Tamber", how);
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(testing::lines(
        {" Processing file oak.rwl                                 ", "",
         " The report file oak_Tamber cannot be created.",
         " Check that the folder exists and may be written to. Program Terminating..."})))
        << run.out;
  }
}

// Catches a full disk under the report going unnoticed: the summary was lost
// and the run went on to "Normal termination" as if it had been written.
TEST(UnwritableReport, FullDiskEndsTheRunWithAMessage) {
  ScratchDir dir;
  copyExampleData(dir);
  block(dir, "oak_Tamber", Blocker::FullDisk);
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with(testing::lines({" Processing file oak.rwl                                 ", "",
                                                " The report file oak_Tamber cannot be written (is the disk full?).",
                                                " Program Terminating..."})))
      << run.out;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "oak_Tamber"));
}

// Catches the report emptying the ring-width file before it is read: a base
// name of 20 characters followed by "_Tamber" is its own report name, and a
// link can make the report name lead to the data too.
TEST(UnwritableReport, NeverReplacesTheRingWidthFile) {
  const std::string data = testing::readFile(examplePath("oak.rwl"));
  {
    ScratchDir dir;
    const std::string name = "abcdefghijklmnopqrst_Tamber";  // report name of itself
    dir.write(name, data);
    auto run = runDialogue(dir.path(), answers({name, "f", "1", "5"}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(testing::lines(
        {"", " The report file abcdefghijklmnopqrst_Tamber is the ring-width file itself;",
         " it would be overwritten before it is read. Rename the ring-width file.", " Program Terminating..."})))
        << run.out;
    EXPECT_EQ(dir.read(name), data);
  }
  {
    ScratchDir dir;
    copyExampleData(dir);
    fs::create_symlink("oak.rwl", dir.path() / "oak_Tamber");
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(" The report file oak_Tamber is the ring-width file itself;"), std::string::npos);
    EXPECT_EQ(dir.read("oak.rwl"), data);
  }
}

// Catches a series file that cannot be created or written ending the run or
// passing unnoticed, and the failure touching the report. Once the folder in
// the decade file's place is gone, the same menu writes the file.
TEST(UnwritableExports, SeriesFilesThatCannotBeCreatedOrWritten) {
  const std::vector<DialogueStep> clean = answers({"oak.rwl", "f", "1", "1", "66", "3", "-1", "5"});
  const std::string report = undisturbedReport(clean);

  ScratchDir dir;
  copyExampleData(dir);
  block(dir, "AgeAligned.raw.DEC", Blocker::Folder);
  block(dir, "AgeAligned.raw.INC", Blocker::FullDisk);
  auto removeFolder = [&] { fs::remove(dir.path() / "AgeAligned.raw.DEC"); };
  auto run = runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("1"), say("1"), say("66"), say("1"), say(""),
                                      say("2"), say(""), at("Enter Selection : ", 3, removeFolder, "1"), say(""),
                                      say("3"), say("-1"), say("5")});
  EXPECT_FALSE(run.waitedInVain);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n             Cannot create the file AgeAligned.raw.DEC; nothing was saved.\n"
                         "\n             Hit RETURN to continue : "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n             Cannot write the file AgeAligned.raw.INC; it is incomplete.\n"
                         "\n             Hit RETURN to continue : "),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
  EXPECT_EQ(dir.read("oak_Tamber"), report);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "AgeAligned.raw.DEC"));
  EXPECT_EQ(dir.read("AgeAligned.raw.DEC").substr(0, 12), "OAK01A     1");
}

// Catches "TamberRCS_out" that cannot be created or written ending the run:
// the message comes, standardisation and the main menu follow, the report is
// unharmed.
TEST(UnwritableRcsOutput, FolderLinkOrFullDisk) {
  const std::vector<DialogueStep> steps = answers({"oak.rwl", "f", "3", "0", "-1", "f", "t", "-1", "5"});
  const std::string report = undisturbedReport(steps);
  for (Blocker how : {Blocker::Folder, Blocker::LinkIntoMissingFolder, Blocker::FullDisk}) {
    SCOPED_TRACE(static_cast<int>(how));
    ScratchDir dir;
    copyExampleData(dir);
    block(dir, "TamberRCS_out", how);
    auto run = runDialogue(dir.path(), steps);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("             Enter [T]rue or [F]alse > \n"
                           "             The file TamberRCS_out cannot be written; the RCS mean and curve are not "
                           "saved.\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
    EXPECT_EQ(dir.read("oak_Tamber"), report);
  }
}

// Catches a cloud export file that cannot be created or written passing
// unnoticed: the spline export of the single age-class view, given a folder
// and the full device as file names, says so and reports nothing written.
TEST(UnwritableCloudExport, FolderOrFullDisk) {
  AgeClassSet classes;
  classes.classCount = 1;
  classes.at(1) = AgeClass{1, 20, 20, 0};
  CloudSpline spline;
  spline.splineYear = {1900.0f, 1901.0f};
  spline.splineValue = {1.5f, 1.6f};
  spline.splineStdErr = {0.1f, 0.1f};
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  struct Row {
    std::string name;
    std::string message;
  };
  for (const Row& row : {Row{(dir.path() / "folder").string(), " cannot be created; nothing is saved."},
                         Row{"/dev/full", " could not be written completely."}}) {
    std::istringstream in(row.name + "\n");
    std::ostringstream out;
    Console console(in, out);
    EXPECT_FALSE(savespline(console, classes, {spline}, 2)) << row.name;
    EXPECT_TRUE(out.str().ends_with("\n             The file " + row.name + row.message + "\n")) << out.str();
  }
}

}  // namespace
}  // namespace tamber

namespace tamber {
namespace {

// Catches a saved plot lost without a word: PLplot does not report a failed
// write, so a plot file on a full disk must be refused before drawing.
TEST(UnwritablePlot, PostScriptOnAFullDisk) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_symlink("/dev/full", dir.path() / "plot.ps");
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "77", "plot.ps", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Cannot create the plot file plot.ps: the plot is not saved."), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tamber
