#pragma once
// The files Tamber writes, kept safe from the user's slips and the machine's
// faults.
//
// - No output lands on one of the run's inputs (the ring-width file, the
//   pith-offset file) or on the open report. Files are compared by identity,
//   device and inode with links followed, so another spelling of a name, a
//   symbolic link or a hard link counts as the same file.
// - Only regular files are written. A device, a pipe or a socket in an
//   output's place is refused before anything is opened (opening a pipe for
//   writing blocks until someone reads it). Nor is a file the user may not
//   write: a read-only file is kept, as writing it in place would keep it.
// - An existing file is replaced only by a complete new one: the output goes
//   to a temporary file beside it, every write, the flush to the disk and the
//   close are checked, and only then is it renamed over the old name, as
//   git's lockfile.c and SQLite's journal do. A failure removes the temporary
//   file and leaves an older file of that name as it was.
// - A name that is a symbolic link is followed to the file it points to: the
//   temporary file goes beside that file, and the link stays a link.
//
// The report is the exception to the third rule: it grows through the run, so
// it is written in place (see ReportFile), every write checked.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace tamber {

// Where a file lives: device and inode.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` names, links followed; nullopt when nothing
// can be found there.
std::optional<FileIdentity> fileIdentity(const std::string& path);
// The identity of an open file.
std::optional<FileIdentity> fileIdentity(int fd);

// Opens `path` with `flags` (and `mode` for a new file) without waiting on a
// pipe (O_NONBLOCK, cleared once open), and only when it is a regular file: a
// pipe, a device or a socket found there is closed again. fd -1 when the open
// failed (errno says why) or the file is not regular (notRegular).
struct RegularFile {
  int fd = -1;
  bool notRegular = false;
};
RegularFile openRegularFile(const std::string& path, int flags, unsigned mode = 0666);

// What an input file is, as seen before it is opened.
enum class InputKind {
  Missing,     // nothing there, or a folder (asked again as "not found")
  NotRegular,  // a device, a pipe or a socket: refused
  LinkLoop,    // a symbolic link that leads round in a loop, or through more than 40 links: refused
  Regular,
};
InputKind inputKind(const std::string& path);

// The files no output may replace, named by their role in the messages.
enum class FileRole { RingWidth, PithOffsets, Report };

struct ProtectedFile {
  FileRole role;
  std::string name;  // as the user typed it (or the report's name)
  FileIdentity identity;
};

struct ProtectedFiles {
  std::vector<ProtectedFile> files;

  // Adds a file, replacing an earlier one of the same role.
  void protect(FileRole role, const std::string& name, FileIdentity identity);
  // The protected file that `identity` is, if any. Besides the identity
  // recorded, every file's name is looked up again, so that a file replaced
  // under its name since (an editor saving a new copy) is protected too.
  const ProtectedFile* find(FileIdentity identity) const;
};

// "the ring-width file gp.rwl", "the pith-offset file gp.pith", "the report
// file gp_Tamber".
std::string describe(const ProtectedFile& file);

// Why an output was not written.
enum class OutputProblem {
  None,
  Protected,     // it is an input or the report
  NotRegular,    // a device, a pipe or a socket
  IsFolder,      // a folder stands in its place
  LinkLoop,      // a symbolic link that leads round in a loop, or through more than 40 links
  AppendOnly,    // the file is append-only or immutable: it may not be replaced
  MountPoint,    // something is mounted on it: it may not be replaced
  Locked,        // the report only: another run holds it
  CannotCreate,  // no temporary file can be made in its folder (missing folder, no permission), or the file is
                 // there and may not be written (read-only)
  CannotWrite,   // a write, the flush, the close or the rename failed (a full disk, say)
  NameTooLong,   // a part of the name between slashes is longer than the file system takes
  NoFileDescriptor,  // the run has no file descriptor left to open it (the limit of open files)
  // The report only, which is written in place: why it may not be.
  ReadOnly,      // the run may not write it
  Immutable,     // chattr +i (AppendOnly for the report: chattr +a alone)
};

struct OutputOutcome {
  OutputProblem problem = OutputProblem::None;
  std::optional<ProtectedFile> clash;  // OutputProblem::Protected: the file it would have replaced
  bool written() const { return problem == OutputProblem::None; }
};

// Why an output's problem is what it is, as the messages say it after the
// name: "is a folder", "cannot be created", ...; empty for None.
std::string describeProblem(const OutputOutcome& outcome);

// Why a file could not be opened or created for writing, from the errno of
// the failure: NoFileDescriptor, NameTooLong, IsFolder, or, for an existing
// file, Immutable, AppendOnly (chattr +a) or ReadOnly; CannotCreate
// otherwise.
OutputProblem openProblem(const std::string& path, int errorNumber);
// Why no temporary file could be made beside an output: NoFileDescriptor for
// the limit of open files, CannotCreate otherwise.
OutputProblem creationProblem(int errorNumber);

// The message for an output that was not written, e.g. "The file gp.rwl is
// the ring-width file gp.rwl; nothing is saved." with `consequence` "nothing is
// saved."; empty when it was written.
std::string outputProblemText(std::string_view name, const OutputOutcome& outcome, std::string_view consequence);

// Why a name typed for an output cannot be used as it is: "is longer than
// 1024 characters" when the answer line was cut (`cut`: the rest of the name
// is lost, and the cut name may be another file), "holds a NUL byte" (the
// system would see only the part before it); empty when it can.
std::string outputNameProblem(std::string_view name, bool cut, std::size_t maxColumns);

// Where an output named `name` goes (symbolic links followed to the file they
// point to, which need not exist yet) and whether it may be written there.
struct OutputTarget {
  std::filesystem::path path;
  OutputOutcome check;
};
OutputTarget resolveOutput(const ProtectedFiles& protectedFiles, const std::string& name);

// A temporary file beside `target`, created empty and open to its owner only
// (mode 0600, whatever the umask), so that PLplot, which may reopen it, can
// write it. commit() gives it the permissions an ordinary new file gets
// (those of the file it replaces when there is one) just before renaming it
// over the target; a ReplacementFile that is not committed removes its
// temporary file when it goes away, and a fatal signal removes it too
// (registerTemporaryFile).
class ReplacementFile {
 public:
  // nullopt when no temporary file can be created beside the target.
  static std::optional<ReplacementFile> create(const std::filesystem::path& target);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ~ReplacementFile();

  const std::filesystem::path& temporaryPath() const { return temporary_; }
  const std::filesystem::path& target() const { return target_; }
  // The open temporary file, for writing; -1 once closed.
  int fd() const { return fd_; }
  // Closes the temporary file without committing (when another program, such
  // as PLplot, writes it by name).
  bool closeFile();
  // Flushes the temporary file to the disk, gives it its final permissions,
  // closes it and renames it over the target. False when any step fails; the
  // temporary file is then removed, and problem() says why.
  bool commit();
  // Removes the temporary file.
  void discard();
  // Why the last commit failed: CannotWrite, or AppendOnly or MountPoint
  // when the rename was refused for those.
  OutputProblem problem() const { return problem_; }

 private:
  ReplacementFile(std::filesystem::path temporary, std::filesystem::path target, int fd, unsigned mode);

  std::filesystem::path temporary_;
  std::filesystem::path target_;
  int fd_ = -1;
  unsigned mode_ = 0;  // the permissions given at commit()
  bool done_ = false;  // committed or discarded
  OutputProblem problem_ = OutputProblem::None;
};

// A C stream (FILE*) writing to `fd` (an open file, not closed by the
// stream) that keeps the first failed write, so that a library writing
// through stdio (PLplot) cannot lose part of a file without it being known.
// Seeks are passed on (PLplot's PostScript driver goes back to write the
// bounding box). Close the stream with fclose (PLplot does); the state
// outlives it.
struct CheckedStreamState {
  int fd = -1;
  int error = 0;        // errno of the first failed write or seek; 0 when none failed
  bool closed = false;  // the stream was closed, its buffer written out
};
std::FILE* openCheckedStream(CheckedStreamState& state);

// Checks `name` (resolveOutput), lets `write` fill a temporary file beside it
// and replaces the file when everything was written.
OutputOutcome writeWholeFile(const ProtectedFiles& protectedFiles, const std::string& name,
                             const std::function<void(std::ostream&)>& write);

// A stream buffer over a file descriptor, writing with write(2) (short writes
// and interruptions retried). With a buffer size of 0 every insertion goes to
// the file at once. The first failed write is kept (error()); `onError`, when
// set, is called with its errno and may throw: an ostream whose exceptions()
// include badbit passes that exception on to the writer.
class FileWriteBuffer : public std::streambuf {
 public:
  explicit FileWriteBuffer(int fd = -1, std::size_t bufferSize = 1 << 16);
  void attach(int fd) { fd_ = fd; }
  int error() const { return error_; }
  std::function<void(int errorNumber)> onError;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool writeAll(const char* data, std::size_t size);
  bool drain();

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// The report file: emptied or created once, then written in place through the
// run, every write checked. A write that fails ends the run (FatalStop naming
// the file, on the console and on standard error), so no record is ever lost
// without a word.
//
// It is taken in two steps, so that a run that cannot start leaves an older
// report as it was: claim() checks the name and holds an existing file for
// the run (the lock of one run per report) without touching its contents;
// start() creates the file, or empties it, once the run has read its input.
class ReportFile : public std::ostream {
 public:
  ReportFile();
  ~ReportFile() override;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Claims `name` for the run. Refused, with nothing created or emptied,
  // when it is a protected file, not a regular file, a file the run may not
  // write in place (ReadOnly, AppendOnly, Immutable), or held by another run
  // (Locked). An existing file is opened and locked; a new one is made by
  // start().
  OutputOutcome claim(const ProtectedFiles& protectedFiles, const std::string& name);
  // Creates the claimed file or empties it, to be written from its start.
  OutputOutcome start();
  bool isOpen() const { return fd_ >= 0 && started_; }
  const std::string& name() const { return name_; }
  // The identity of the claimed file, once it exists.
  std::optional<FileIdentity> identity() const { return fileIdentity(fd_); }
  // Closes the file; a close that fails ends the run like a failed write.
  void close();

 private:
  [[noreturn]] void fail(int errorNumber);

  FileWriteBuffer buffer_;
  int fd_ = -1;
  bool started_ = false;
  std::string name_;
};

}  // namespace tamber
