#pragma once
// Line-by-line reading of the program's text input files.
//
// A line ends with a line feed (Unix), a carriage return and line feed
// (DOS), a carriage return alone (classic Mac OS), or a run of carriage
// returns followed by a line feed or not (a DOS file passed once or more
// through a line-end conversion: CR CR LF, CR CR CR LF); they may be mixed
// in one file, and each is one line end. A DOS end-of-file mark (Ctrl-Z,
// byte 0x1A) alone on the last line ends the file. A UTF-8 byte-order mark
// at the start of the file is dropped. Only the first
// kMaxKeptColumns characters of a line are kept (setKeptColumns changes
// that: a table of 22000 series needs longer lines): no field of the
// decadal layouts lies beyond them, and a file with an endless line (a
// binary file, say) must not fill the memory.
#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "ground/console.h"
#include "ground/output_files.h"

namespace tamber {

// Reads one line from `in` into `line`: its first `keep` characters, the rest
// of the line read and dropped (`cut`, when given, tells whether anything
// was), the line end (LF, or CR LF) removed. Returns false when nothing was
// left to read. Sets `readError` when reading stopped at an error of the file
// or device (EIO, say) instead of a line end or the end of the input; such a
// stream is not read again. With `limit` (not 0), no more than `limit`
// characters of a line are read: a longer line stops there, unfinished, and
// sets `tooLong` (the rest stays unread).
bool readBoundedLine(std::istream& in, std::string& line, std::size_t keep, bool& readError, bool* cut = nullptr,
                     std::size_t limit = 0, bool* tooLong = nullptr);

// Where lines come from when they are not read from a file: each call puts
// the next line, without its line end, into `line` and returns true, or
// returns false at the end.
using LineSource = std::function<bool(std::string& line)>;

class TextLines {
 public:
  static constexpr std::size_t kMaxKeptColumns = 1024;
  static constexpr char kEndOfFileMark = '\x1A';  // Ctrl-Z

  // Opens `path` for reading; check isOpen(). Only a regular file is opened
  // (links followed): a pipe would block the open or the reading, and a
  // device such as /dev/zero never ends.
  explicit TextLines(const std::string& path);
  // The lines `source` gives, read as those of a file called `path` (the
  // name messages show): each is cut to kMaxKeptColumns and loses its final
  // carriage returns, as a file's line does. Nothing is opened; isOpen() is
  // true and identity() empty. Lets tests feed the readers more lines than
  // are worth writing to a disk.
  TextLines(const std::string& path, LineSource source);
  ~TextLines();
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  bool isOpen() const { return fd_ >= 0 || source_ != nullptr; }
  // The identity of the open file.
  std::optional<FileIdentity> identity() const { return fileIdentity(fd_); }
  // The next line into `line`; false at the end of the file (or on a read
  // error). After stepBack() the same line is delivered once more.
  bool next(std::string& line);
  void stepBack();
  // How many characters of every line read from now on are kept (at least
  // 1); kMaxKeptColumns until changed. A line kept earlier and delivered
  // again after rewind() is cut to the new count.
  void setKeptColumns(std::size_t keep);
  // True when the line last delivered was longer than the characters kept.
  bool lastLineCut() const { return cut_; }
  // Reading ahead: record() at the start of the file keeps every line read
  // from then on; rewind() delivers the kept lines once more from line 1
  // (numbered again from 1), then the rest of the file. Lets the format of a
  // file be told from its first lines before a reader reads it from the
  // start, without opening it again (the file stays the one the user named)
  // and for lines that come from a source.
  void record();
  void rewind();
  // True once reading has stopped at an error of the file system or device
  // (an input/output error) rather than at the end of the file; next() then
  // returns false, like at the end.
  bool readFailed() const { return readFailed_; }
  // 1-based number of the line last delivered.
  long lineNumber() const { return lineNumber_; }
  const std::string& path() const { return path_; }

 private:
  // Makes at least `count` bytes available from pos_ on, unless the file
  // ends (or fails) first; false then.
  bool fill(std::size_t count);
  // The next line of the file into current_; false at its end.
  bool readFileLine();
  // True when current_ holds nothing but end-of-file marks and no line
  // follows it.
  bool atEndOfFileMark();

  std::string path_;
  int fd_ = -1;
  LineSource source_;
  std::optional<std::string> pending_;  // a line the source gave ahead of its turn
  std::vector<char> buffer_;  // bytes read from the file, pos_..end_ not yet used
  std::size_t pos_ = 0, end_ = 0;
  bool fileEnded_ = false;
  std::string current_;
  bool cut_ = false;  // current_ was cut to keep_ characters
  std::size_t keep_ = kMaxKeptColumns;
  bool recording_ = false;
  std::vector<std::pair<std::string, bool>> recorded_;  // lines (and whether they were cut) kept by record()
  std::size_t replayed_ = 0;                             // of recorded_, those delivered again after rewind()
  bool replaying_ = false;
  bool replay_ = false;
  bool readFailed_ = false;
  long lineNumber_ = 0;
};

// Input file names are kept to 40 characters (the report and the messages
// show them in that field).
inline constexpr std::size_t kMaxInputNameColumns = 40;

// The refusal of an input file name typed at a prompt (the ring-width or the
// pith-offset file), the answer as typed: nullopt for a regular file;
// otherwise, after two empty lines, "File > " with the name (40 characters,
// or more when longer) and " < not found" (nothing there, or a folder),
// " < is not a regular file" (a device, a pipe, a socket), " < is a symbolic
// link that leads round in a loop ..." (too many links), " < is too long:
// names are at most 40 characters" (never cut and used) or " < holds a NUL
// byte ...", and "Please enter a new file name or terminate the program".
std::optional<Notice> inputFileRefusal(const std::string& name);

// True when `path` names something that can be opened as a file for reading:
// not a folder (a device or a pipe is refused later, see inputKind).
bool inputFileExists(const std::string& path);

}  // namespace tamber
