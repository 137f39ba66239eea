// Output files that cannot be created or written, through the real program:
// the report file, the series files of SAVE data [66], "TamberRCS_out", the
// cloud exports and saved plots. Each run ends with a clear message or goes on
// after one, never with a crash, and no file written earlier in the run is
// damaged: an older file of the name survives a failed write whole.
//
// The tricks work for root too (the tests run as root in CI): a folder in the
// file's place (EISDIR), a symbolic link into a folder that does not exist
// (ENOENT), a symbolic link to /dev/full (a device: refused before it is
// opened), and a real full disk, a small tmpfs filled up (SmallDisk).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clouds/cloud_export.h"
#include "dialogue_run.h"
#include "ground/console.h"
#include "support/run_tamber.h"
#include "support/small_disk.h"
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
using testing::SmallDisk;

// The report a run with `steps` writes when nothing gets in its way.
std::string undisturbedReport(const std::vector<DialogueStep>& steps) {
  ScratchDir dir;
  copyExampleData(dir);
  auto run = runDialogue(dir.path(), steps);
  EXPECT_EQ(run.status, 0) << run.err;
  return dir.read("oak_Tamber");
}

enum class Blocker { Folder, LinkIntoMissingFolder, Device };

// Puts something in the place of `name` that cannot be created or written.
void block(const ScratchDir& dir, const std::string& name, Blocker how) {
  switch (how) {
    case Blocker::Folder:
      fs::create_directory(dir.path() / name);
      break;
    case Blocker::LinkIntoMissingFolder:
      fs::create_symlink(dir.path() / "missing" / name, dir.path() / name);
      break;
    case Blocker::Device:
      fs::create_symlink("/dev/full", dir.path() / name);
      break;
  }
}

// Catches a report file that cannot be opened crashing the program or letting
// the run go on without its report.
TEST(UnwritableReport, UncreatableEndsTheRunBeforeLoading) {
  struct Row {
    Blocker how;
    std::vector<std::string> lines;  // the last two
  };
  const Row rows[] = {
      {Blocker::Folder,
       {" The report file oak_Tamber is a folder.", " Remove it or rename the ring-width file. Program Terminating..."}},
      {Blocker::LinkIntoMissingFolder,
       {" The report file oak_Tamber cannot be created.",
        " Check that the folder exists and may be written to. Program Terminating..."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.how));
    ScratchDir dir;
    copyExampleData(dir);
    block(dir, "oak_Tamber", row.how);
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(testing::lines(
        {" Processing file oak.rwl                                 ", "", row.lines[0], row.lines[1]})))
        << run.out;
  }
}

// Catches a full disk under the report going unnoticed: the summary was lost
// and the run went on to "Normal termination" as if it had been written. And
// a device in the report's place is refused before it is opened.
TEST(UnwritableReport, FullDiskOrDeviceEndsTheRunWithAMessage) {
  SmallDisk disk(4);
  SKIP_WITHOUT_SMALL_DISK(disk);
  disk.fill();
  struct Row {
    fs::path target;
    std::string message;
  };
  for (const Row& row : {Row{disk.path() / "oak_Tamber", "cannot be written (is the disk full?)."},
                         Row{"/dev/full", "is not a regular file."}}) {
    SCOPED_TRACE(row.target);
    ScratchDir dir;
    copyExampleData(dir);
    fs::create_symlink(row.target, dir.path() / "oak_Tamber");
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(" Processing file oak.rwl                                 \n\n"
                           " The report file oak_Tamber " + row.message + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Normal termination"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "oak_Tamber"));
  }
  EXPECT_EQ(testing::readFile(disk.path() / "oak_Tamber"), "");
}

// Catches report records lost without a word when the disk fills in the
// middle of a run: the report was checked only after the first summary, so
// the run ended with "Normal termination" and status 0 and a report cut
// mid-line. Now the first write that fails ends the run with a message naming
// the report, on the console and on standard error.
TEST(UnwritableReport, DiskFillingDuringTheRun) {
  SmallDisk disk(4);
  SKIP_WITHOUT_SMALL_DISK(disk);
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_symlink(disk.path() / "oak_Tamber", dir.path() / "oak_Tamber");
  std::vector<testing::DialogueStep> steps = answers({"oak.rwl", "t", "oak.pith", "1", "1", "3", "a", "1", "20",
                                                       "20", "180", "t", "a", "50", "t", "", "55", "1"});
  // The disk fills while the single age-class view shows class 1. Every class
  // picked then adds its record; the page the report already has holds a few
  // of them, then a write fails.
  steps.push_back(at(" enter option number : ", 2, [&] { disk.fill(); }, "55"));
  for (int view = 0; view < 40; ++view) {
    steps.push_back(say(view % 2 == 0 ? "2" : "1"));
    steps.push_back(say("55"));
  }
  for (const char* more : {"1", "-1", "-1", "5"}) steps.push_back(say(more));
  auto run = runDialogue(dir.path(), steps);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out.find("Normal termination"), std::string::npos);
  EXPECT_NE(run.out.find("\n The report file oak_Tamber cannot be written (is the disk full?).\n"
                         " Program Terminating...\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("tamber: the report file oak_Tamber cannot be written: No space left on device"),
            std::string::npos)
      << run.err;
  // What was written before the disk filled is all there.
  EXPECT_NE(testing::readFile(disk.path() / "oak_Tamber").find(" from Tamberplt4 *****"), std::string::npos);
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
  block(dir, "AgeAligned.raw.INC", Blocker::Device);
  auto removeFolder = [&] { fs::remove(dir.path() / "AgeAligned.raw.DEC"); };
  auto run = runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("1"), say("1"), say("66"), say("1"), say(""),
                                      say("2"), say(""), at("Enter Selection : ", 3, removeFolder, "1"), say(""),
                                      say("3"), say("-1"), say("5")});
  EXPECT_FALSE(run.waitedInVain);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n             The file AgeAligned.raw.DEC is a folder; nothing is saved.\n"
                         "\n             Hit RETURN to continue : "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n             The file AgeAligned.raw.INC is not a regular file; nothing is saved.\n"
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
TEST(UnwritableRcsOutput, FolderLinkOrDevice) {
  const std::vector<DialogueStep> steps = answers({"oak.rwl", "f", "3", "0", "-1", "f", "t", "-1", "5"});
  const std::string report = undisturbedReport(steps);
  struct Row {
    Blocker how;
    const char* problem;
  };
  for (const Row& row : {Row{Blocker::Folder, "is a folder"}, Row{Blocker::LinkIntoMissingFolder, "cannot be created"},
                         Row{Blocker::Device, "is not a regular file"}}) {
    SCOPED_TRACE(row.problem);
    ScratchDir dir;
    copyExampleData(dir);
    block(dir, "TamberRCS_out", row.how);
    auto run = runDialogue(dir.path(), steps);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("             Enter [T]rue or [F]alse > \n"
                                       "             The file TamberRCS_out ") +
                           row.problem + "; the RCS mean and curve are not saved.\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
    EXPECT_EQ(dir.read("oak_Tamber"), report);
  }
}

// Catches a cloud export file that cannot be created or written passing
// unnoticed: the spline export of the single age-class view, given a folder,
// a device and a file on a full disk, says so and reports nothing written;
// the older file on the full disk is kept whole.
TEST(UnwritableCloudExport, FolderDeviceOrFullDisk) {
  SmallDisk disk(4);
  SKIP_WITHOUT_SMALL_DISK(disk);
  const std::string older = "an older file\n";
  std::ofstream(disk.path() / "splines.dat") << older;
  disk.fill();
  AgeClassSet classes;
  classes.classCount = 1;
  classes.at(1) = AgeClass{1, 20, 20, 0};
  CloudSpline spline;
  spline.splineYear = std::vector<float>(2000, 1900.0f);
  spline.splineValue = std::vector<float>(2000, 1.5f);
  spline.splineStdErr = std::vector<float>(2000, 0.1f);
  ScratchDir dir;
  fs::create_directory(dir.path() / "folder");
  struct Row {
    std::string name;
    std::string message;
  };
  for (const Row& row : {Row{(dir.path() / "folder").string(), " is a folder; nothing is saved."},
                         Row{"/dev/full", " is not a regular file; nothing is saved."},
                         Row{(disk.path() / "splines.dat").string(), " could not be written completely; nothing is saved."}}) {
    std::istringstream in(row.name + "\n");
    std::ostringstream out;
    Console console(in, out);
    EXPECT_FALSE(savespline(console, ProtectedFiles{}, classes, {spline}, 2000)) << row.name;
    EXPECT_TRUE(out.str().ends_with("\n             The file " + row.name + row.message + "\n")) << out.str();
  }
  EXPECT_EQ(testing::readFile(disk.path() / "splines.dat"), older);
  // Nothing but the older file and the filler is left on the disk.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator{}), 2);
}

// Catches outputs on a full disk replacing an older file by a truncated one
// (or by nothing) and being reported as saved: TamberRCS_out, a series file
// and a PostScript plot (which PLplot writes without reporting a failed
// write) each say they could not be written, and the older files, reached
// through links that stay links, survive whole.
TEST(FullDisk, EveryOutputKeepsItsOlderFile) {
  SmallDisk disk(8);
  SKIP_WITHOUT_SMALL_DISK(disk);
  ScratchDir dir;
  copyExampleData(dir);
  const char* const names[] = {"TamberRCS_out", "Xdated.raw.DEC", "plot.ps"};
  for (const char* name : names) {
    std::ofstream(disk.path() / name) << "older " << name << "\n";
    fs::create_symlink(disk.path() / name, dir.path() / name);
  }
  disk.fill();
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "3", "0", "-1", "f", "t", "-1", "2", "66", "1", "",
                                              "3", "88", "plot.ps", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string message :
       {"The file TamberRCS_out could not be written completely; the RCS mean and curve are not saved.\n",
        "The file Xdated.raw.DEC could not be written completely; nothing is saved.\n"
        "\n             Hit RETURN to continue : ",
        "The file plot.ps could not be written completely; the plot is not saved.\n"}) {
    EXPECT_NE(run.out.find("             " + message), std::string::npos) << message << run.out;
  }
  for (const char* name : names) {
    EXPECT_TRUE(fs::is_symlink(dir.path() / name)) << name;
    EXPECT_EQ(testing::readFile(disk.path() / name), std::string("older ") + name + "\n");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(disk.path()), fs::directory_iterator{}), 4);
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
}

// Catches an output that replaced its file in place (a crash or a full disk
// then left it cut short) or replaced a link by a file: a file written through
// a symbolic link lands in the file the link points to, whole, with its
// permissions, and the link stays.
TEST(Replacement, ThroughALinkKeepsTheLinkAndThePermissions) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_directory(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "AgeAligned.raw.DEC") << "older\n";
  fs::permissions(dir.path() / "elsewhere" / "AgeAligned.raw.DEC", fs::perms::owner_read | fs::perms::owner_write |
                                                                       fs::perms::group_read);
  fs::create_symlink("elsewhere/AgeAligned.raw.DEC", dir.path() / "AgeAligned.raw.DEC");
  auto run = runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "1", "66", "1", "", "3", "-1", "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "AgeAligned.raw.DEC"));
  EXPECT_EQ(dir.read("elsewhere/AgeAligned.raw.DEC").substr(0, 12), "OAK01A     1");
  EXPECT_EQ(fs::status(dir.path() / "elsewhere" / "AgeAligned.raw.DEC").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "elsewhere"), fs::directory_iterator{}), 1);
}

// Catches a read-only file replaced without a word: writing a whole new file
// beside it and renaming it over the name works whatever the old file's
// permissions, so a series file the user had made read-only to keep it was
// lost. It is refused, as writing it in place was, and stays as it was.
TEST(Replacement, ReadOnlyFileIsKept) {
  ScratchDir dir;
  copyExampleData(dir);
  dir.write("AgeAligned.raw.DEC", "older\n");
  fs::permissions(dir.path() / "AgeAligned.raw.DEC", fs::perms::owner_read | fs::perms::group_read |
                                                         fs::perms::others_read);
  const testing::RunResult run =
      testing::runTamberAsOrdinaryUser(dir.path(), "oak.rwl\nf\n1\n1\n66\n1\n\n2\n\n3\n-1\n5\n");
  if (run.status == testing::kOrdinaryUserCannotRun) GTEST_SKIP() << "an ordinary user cannot run tamber here";
  const std::string& out = run.out;
  EXPECT_EQ(run.status, 0) << run.err << out;
  EXPECT_NE(out.find("\n             The file AgeAligned.raw.DEC cannot be created; nothing is saved.\n"
                     "\n             Hit RETURN to continue : "),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("Normal termination of program\n")) << out;
  EXPECT_EQ(dir.read("AgeAligned.raw.DEC"), "older\n");
  EXPECT_EQ(dir.read("AgeAligned.raw.INC").substr(0, 5), " AGE ") << "the other series file is written";
}

}  // namespace
}  // namespace tamber
