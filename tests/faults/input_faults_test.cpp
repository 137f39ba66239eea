// Hostile input files, through the real program: binary files, a huge file
// with one endless line, folders and other non-files given as names, and
// files that vanish or change between being named and being read. Each run
// ends with a clear message or a clean refusal (the name asked again), never
// with a crash or a hang, and memory stays bounded however long a line is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dialogue_run.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

namespace fs = std::filesystem;
using testing::answers;
using testing::at;
using testing::copyExampleData;
using testing::examplePath;
using testing::ProcessSetup;
using testing::runDialogue;
using testing::say;
using testing::ScratchDir;

// Bytes of a fixed pseudo-random sequence (the same in every run and build).
std::string randomBytes(std::size_t count) {
  std::mt19937 generator(20140401u);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Writes `head`, then `fillCount` copies of `fill` (no line end unless `fill` is one).
void writeHeadAndFill(const fs::path& path, const std::string& head, char fill, std::size_t fillCount) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string chunk(1 << 20, fill);
  for (std::size_t done = 0; done < fillCount; done += chunk.size()) {
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), fillCount - done)));
  }
}

bool containsControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

// --- binary files ---

// Catches a binary file given as ring-width file crashing the reader or
// hanging it, or passing for a file of no series: it ends with the reader's
// own message naming the file (a file without a line end is a title and no
// series, and is refused as such).
TEST(BinaryInput, RingWidthFiles) {
  struct Row {
    const char* name;
    std::string contents;
    std::vector<int> statuses;  // acceptable exit statuses
  };
  const std::vector<Row> rows = {
      {"program.rwl", testing::readFile(TAMBER_BINARY), {1, 2}},  // the program itself, an ELF file
      {"random.rwl", randomBytes(65536), {1, 2}},
      {"zeros.rwl", std::string(1 << 20, '\0'), {1}},  // one "line" of NULs: a title, no series
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    dir.write(row.name, row.contents);
    auto run = runDialogue(dir.path(), answers({row.name, "f", "1", "5"}));
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(std::find(row.statuses.begin(), row.statuses.end(), run.status), row.statuses.end())
        << run.status << "\n" << run.err;
    // The standard-error message names the file (and, for a line that
    // fails inside the data, the line and columns); no report of a dataset
    // is written.
    EXPECT_NE(run.err.find("ring-width file " + std::string(row.name)), std::string::npos) << run.err;
    EXPECT_EQ(dir.read(fs::path(row.name).stem().string() + "_Tamber").find("Contains:"), std::string::npos);
  }
}

// Catches a binary offset file crashing the reader, and its title line
// sending control characters (escape sequences among them) to the terminal.
TEST(BinaryInput, OffsetFiles) {
  struct Row {
    const char* name;
    std::string contents;
    int status;
  };
  const std::vector<Row> rows = {
      {"program.pith", testing::readFile(TAMBER_BINARY), 2},
      {"random.pith", "\x1b]0;title\x07\x1b[2J" + randomBytes(65536), 2},
      {"zeros.pith", std::string(1 << 20, '\0'), 0},  // a title only: every offset 0
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    copyExampleData(dir);
    dir.write(row.name, row.contents);
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "t", row.name, "1", "1", "5"}));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_FALSE(containsControlCharacter(run.out));
    if (row.status == 2) {
      EXPECT_NE(run.err.find("cannot read a pith offset from line 2 of the pith-offset file " + std::string(row.name)),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_NE(dir.read("oak_Tamber").find("Spanning bological ages    1- 219"), std::string::npos);
    }
  }
}

// --- a huge file with one endless line ---

// The reader keeps the first 1024 columns of a line; a line of 200 MB must
// not be held in memory. Peak memory of the whole program stays far below
// the size of the line (the bound leaves room for the sanitizer build). The
// last answer waits for the main menu, so that the peak is read after the
// files have been read.
constexpr std::size_t kEndlessLineBytes = 200u << 20;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in quarantine and adds its shadow: the
// run is given a small quarantine and a bound that is still well below the
// line (the format detection keeps up to 16 MB of each of a file's first lines).
constexpr long kMemoryBoundKb = 128 * 1024;
const std::map<std::string, std::string> kEndlessLineEnv = {
    {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1:quarantine_size_mb=8"}};
#else
constexpr long kMemoryBoundKb = 64 * 1024;
const std::map<std::string, std::string> kEndlessLineEnv = {};
#endif
const char* const kMainPrompt = "Enter option [1-6] : ";

// Catches the reader collecting an endless line: the series line that ends
// in 200 MB of digits after its marker, read with bounded memory.
TEST(EndlessLine, RingWidthFile) {
  ScratchDir dir;
  writeHeadAndFill(dir.path() / "huge.rwl", "title\nHUGE    1900   100   200   999", '9', kEndlessLineBytes);
  ProcessSetup setup;
  setup.env = kEndlessLineEnv;
  auto run = runDialogue(dir.path(), {say("huge.rwl"), say("f"), say("1"), at(kMainPrompt, 1, {}, "5")}, 120, setup);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string report = dir.read("huge_Tamber");
  EXPECT_NE(report.find("Contains:        1 series"), std::string::npos) << report;
  EXPECT_NE(report.find("For a total of          2 measurements"), std::string::npos) << report;
  EXPECT_GT(run.peakRssKb, 0);
  EXPECT_LT(run.peakRssKb, kMemoryBoundKb);
}

// The same for an offset file whose first offset line never ends, and for a
// title line that never ends (no offsets at all).
TEST(EndlessLine, OffsetFile) {
  struct Row {
    std::string head;
    char fill;
    const char* ages;  // the span of cambial ages in the report
  };
  const std::vector<Row> rows = {
      {"offsets\n  50", ' ', "Spanning bological ages   51-  52"},
      {"", 'x', "Spanning bological ages    1-   2"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    dir.write("two.rwl", "title\nTWO     1900   100   200   999\n");
    writeHeadAndFill(dir.path() / "huge.pith", row.head, row.fill, kEndlessLineBytes);
    auto run = runDialogue(dir.path(), {say("two.rwl"), say("t"), say("huge.pith"), say("1"), say("1"),
                                        at(kMainPrompt, 1, {}, "5")});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(dir.read("two_Tamber").find(row.ages), std::string::npos) << dir.read("two_Tamber");
    EXPECT_GT(run.peakRssKb, 0);
    EXPECT_LT(run.peakRssKb, kMemoryBoundKb);
  }
}

// An answer line that never ends (tamber < /dev/zero, a binary file on
// standard input) was read for ever at full speed, a character at a time.
// No answer is longer than 64 KiB: a longer line ends the run as an
// unreadable answer (status 2) with a message, once that much of it has been
// read. Standard input here is a file the test shares, whose offset tells
// how much the program read (stdio's buffer of a few KiB beyond the line
// aside).
TEST(EndlessLine, AnswerLine) {
  struct Row {
    std::string path;  // a file, or a device, as standard input
    int answer;        // the answer line that is too long
  };
  ScratchDir dir;
  copyExampleData(dir);
  writeHeadAndFill(dir.path() / "answers", "oak.rwl\nf\n", 'x', 8u << 20);
  const std::vector<Row> rows = {{"/dev/zero", 1}, {(dir.path() / "answers").string(), 3}};
  for (const Row& row : rows) {
    const int fd = open(row.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << row.path;
    ProcessSetup setup;
    setup.stdinFd = fd;
    auto run = runDialogue(dir.path(), {}, 30, setup);
    const off_t consumed = lseek(fd, 0, SEEK_CUR);
    close(fd);
    EXPECT_FALSE(run.timedOut) << row.path;
    EXPECT_EQ(run.status, 2) << row.path << run.err;
    EXPECT_NE(run.err.find("input conversion error: answer line " + std::to_string(row.answer) +
                           " is longer than 65536 characters"),
              std::string::npos)
        << run.err;
    if (row.path != "/dev/zero") {
      EXPECT_LT(consumed, 65536 + 16 * 1024) << row.path;
    }
  }
}

// The length message through the program, from a real file: a series of
// 10001 values (one more than a series may hold) ends the run with it after
// the file was named and read.
TEST(HugeFile, LengthMessageThroughTheProgram) {
  ScratchDir dir;
  std::string file = "title\n";
  int values = 0;
  for (int year = -990; values < 10001; year += 10) {
    char head[32];
    std::snprintf(head, sizeof head, "LONG    %4d", year);
    file += head;
    for (int f = 0; f < 10 && values < 10001; ++f, ++values) file += "    50";
    if (values == 10001) file += "   999";
    file += "\n";
  }
  dir.write("long.rwl", file);
  auto run = runDialogue(dir.path(), answers({"long.rwl", "f", "1", "5"}));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with(testing::lines({"             The length of radius       1 := [   10001 ] exceeds",
                                                "             the maximum allowed.   10000 Program Terminating...",
                                                "             This is a fatal error and indicates a dimension violation.",
                                                "             Contact your computer programmer for assisatance"})))
      << run.out.substr(run.out.size() > 600 ? run.out.size() - 600 : 0);
}

// --- names that are not files ---

// Catches a folder (or a path through a file, ENOTDIR) given as ring-width or
// offset file being opened and read: it is refused as not found and the name
// is asked again.
TEST(NotAFile, FoldersAreAskedAgain) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::create_directory(dir.path() / "folder");
  auto run = runDialogue(dir.path(),
                         answers({"folder", "oak.rwl/x", "oak.rwl", "t", "folder", "oak.pith/", "oak.pith", "1", "1",
                                  "5"}));
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"folder   ", "oak.rwl/x", "oak.pith/"}) {
    EXPECT_NE(run.out.find(std::string(" File > ") + name), std::string::npos) << name;
  }
  EXPECT_NE(run.out.find(" File > folder                                   < not found\n"
                         " Please enter a new file name or terminate the program\n"),
            std::string::npos);
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));
}

// Catches a file that exists but cannot be read (no read permission) being
// taken for an empty one. Run as an ordinary user: root reads every file.
TEST(NotAFile, UnreadableRingWidthFile) {
  ScratchDir dir;
  copyExampleData(dir);
  fs::permissions(dir.path() / "oak.rwl", fs::perms::none);
  auto run = testing::runTamberAsOrdinaryUser(dir.path(), "oak.rwl\nf\n1\n5\n");
  if (run.status == testing::kOrdinaryUserCannotRun) GTEST_SKIP() << "an ordinary user cannot run tamber here";
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with(" The ring-width file oak.rwl cannot be opened for reading.\n"
                                " Program Terminating...\n"))
      << run.out;
}

// --- files whose reading fails ---

// True when reading /proc/self/mem from its start fails with an input/output
// error (address 0 is never mapped), as on every Linux system with /proc.
bool procMemGivesReadErrors() {
  int fd = open("/proc/self/mem", O_RDONLY);
  if (fd < 0) return false;
  char byte;
  bool eio = read(fd, &byte, 1) < 0 && errno == EIO;
  close(fd);
  return eio;
}

// Catches a read error (EIO) taken for a full buffer and retried for ever: the
// program hung at the first line. A link to /proc/self/mem gives the program a
// file that exists, opens, and fails every read.
TEST(ReadError, EndsTheRunWithAMessage) {
  if (!procMemGivesReadErrors()) GTEST_SKIP() << "/proc/self/mem does not give read errors here";
  {
    ScratchDir dir;
    fs::create_symlink("/proc/self/mem", dir.path() / "mem.rwl");
    auto run = runDialogue(dir.path(), answers({"mem.rwl", "f", "1", "5"}), 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(testing::lines(
        {"", " The ring-width file mem.rwl cannot be read to its end (a read error in line 1).",
         " Program Terminating..."})))
        << run.out;
  }
  {
    ScratchDir dir;
    copyExampleData(dir);
    fs::create_symlink("/proc/self/mem", dir.path() / "mem.pith");
    auto run = runDialogue(dir.path(), answers({"oak.rwl", "t", "mem.pith", "1", "1", "5"}), 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with(testing::lines(
        {"", " The pith offset file mem.pith cannot be read to its end (a read error in line 1).",
         " Program Terminating..."})))
        << run.out;
  }
}

// --- files that vanish or change between naming and reading ---

const char* const kVariablePrompt = "Enter a value between   [1-4]  : ";

// Catches the ring-width file disappearing after it was named: at the pith
// question or at the variable menu, the run ends with the message naming the
// file. The report is created only once the ring-width file has opened, so an
// older report of that name is left as it was.
TEST(VanishingInput, RingWidthFileDeletedBeforeReading) {
  for (const char* prompt : {"[t]rue-[f]alse", kVariablePrompt}) {
    SCOPED_TRACE(prompt);
    ScratchDir dir;
    copyExampleData(dir);
    dir.write("oak_Tamber", "an older report\n");
    auto remove = [&] { fs::remove(dir.path() / "oak.rwl"); };
    const bool atPith = std::string(prompt) != kVariablePrompt;
    auto run = runDialogue(dir.path(), atPith ? std::vector{say("oak.rwl"), at(prompt, 1, remove, "f"), say("1")}
                                              : std::vector{say("oak.rwl"), say("f"), at(prompt, 1, remove, "1")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n The ring-width file oak.rwl cannot be opened for reading.\n"
                                  " Program Terminating...\n"))
        << run.out;
    EXPECT_EQ(dir.read("oak_Tamber"), "an older report\n");
  }
}

// Catches a change of variable (main-menu option 4) reading a ring-width file
// that was deleted or replaced by a folder after the first load: the run ends
// with a message and the report keeps the first summary.
TEST(VanishingInput, RingWidthFileGoneBeforeReloading) {
  const auto undisturbed = [] {
    ScratchDir dir;
    copyExampleData(dir);
    runDialogue(dir.path(), answers({"oak.rwl", "f", "1", "5"}));
    return dir.read("oak_Tamber");
  }();
  for (bool byFolder : {false, true}) {
    SCOPED_TRACE(byFolder);
    ScratchDir dir;
    copyExampleData(dir);
    auto replace = [&] {
      fs::remove(dir.path() / "oak.rwl");
      if (byFolder) fs::create_directory(dir.path() / "oak.rwl");
    };
    auto run =
        runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("1"), at(kMainPrompt, 1, replace, "4"), say("1")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n The ring-width file oak.rwl cannot be opened for reading.\n"
                                  " Program Terminating...\n"))
        << run.out;
    EXPECT_EQ(dir.read("oak_Tamber"), undisturbed);
  }
}

// Catches the crossdating check under another variable, which reads the raw
// widths from the file again, ending the run (or checking nothing without a
// word) when the file is gone: it says so and the main menu follows.
TEST(VanishingInput, RingWidthFileGoneBeforeTheCrossdatingCheck) {
  ScratchDir dir;
  copyExampleData(dir);
  auto remove = [&] { fs::remove(dir.path() / "oak.rwl"); };
  auto run = runDialogue(dir.path(), {say("oak.rwl"), say("f"), say("2"), say("50"), at(kMainPrompt, 1, remove, "6"),
                                      say("5")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\n             The ring-width file oak.rwl cannot be read again for its raw widths; "
                         "nothing is checked.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n")) << run.out;
}

// Catches a ring-width file cut short between two loads (its last series
// without end marker now) upsetting the second load: the cut series is
// dropped, the report gets the second summary after the first.
TEST(VanishingInput, RingWidthFileCutBeforeReloading) {
  ScratchDir dir;
  const std::string full = "title\nA       1900   100   200   999\nB       1900   300   400   500   600   999\n";
  dir.write("cut.rwl", full);
  auto cut = [&] { dir.write("cut.rwl", full.substr(0, full.size() - 10)); };
  auto run = runDialogue(dir.path(), {say("cut.rwl"), say("f"), say("1"), at(kMainPrompt, 1, cut, "4"), say("1"),
                                      say("5")});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string report = dir.read("cut_Tamber");
  const std::size_t first = report.find("Contains:        2 series");
  ASSERT_NE(first, std::string::npos) << report;
  EXPECT_NE(report.find("Contains:        1 series", first), std::string::npos) << report;
}

// Catches the offset file disappearing between its name and its reading (the
// method is asked in between): the run ends with the message naming it.
TEST(VanishingInput, OffsetFileDeletedBeforeReading) {
  ScratchDir dir;
  copyExampleData(dir);
  auto remove = [&] { fs::remove(dir.path() / "oak.pith"); };
  auto run = runDialogue(dir.path(), {say("oak.rwl"), say("t"), say("oak.pith"),
                                      at("Enter option number", 1, remove, "1")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.out.ends_with("\n The pith offset file oak.pith cannot be opened for reading.\n"
                                " Program Terminating...\n"))
      << run.out;
}

// Catches special files given as input files: a named pipe blocked the
// program for ever in open(), and /dev/zero was read as an endless title
// line. Each is refused at its prompt as not a regular file and asked again;
// a pipe put in the file's place after it was named is not opened either.
TEST(SpecialFiles, RefusedAtThePrompts) {
  ScratchDir dir;
  copyExampleData(dir);
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  auto run = runDialogue(dir.path(), answers({"pipe", "/dev/zero", "oak.rwl", "t", "pipe", "/dev/zero", "oak.pith",
                                              "1", "1", "5"}),
                         30);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"pipe                                    ", "/dev/zero                               "}) {
    EXPECT_EQ(testing::countOf(run.out, std::string("\n\n File > ") + name +
                                            " < is not a regular file\n"
                                            " Please enter a new file name or terminate the program\n"),
              2)
        << name << run.out;
  }
  EXPECT_TRUE(run.out.ends_with("Normal termination of program\n"));

  // Swapped for a pipe at the variable menu, after it was named.
  ScratchDir swapped;
  copyExampleData(swapped);
  auto swap = [&] {
    fs::remove(swapped.path() / "oak.rwl");
    mkfifo((swapped.path() / "oak.rwl").c_str(), 0600);
  };
  auto second = runDialogue(swapped.path(), {say("oak.rwl"), say("f"), at(kVariablePrompt, 1, swap, "1")}, 30);
  EXPECT_FALSE(second.timedOut);
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_TRUE(second.out.ends_with("\n The ring-width file oak.rwl cannot be opened for reading.\n"
                                   " Program Terminating...\n"))
      << second.out;
}

}  // namespace
}  // namespace tamber
