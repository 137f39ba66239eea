#pragma once
// Line-by-line reading of the program's text input files.
//
// Lines end with a line feed or a carriage return and line feed. Only the
// first kMaxKeptColumns characters of a line are kept: no field of Tamber's
// input formats lies beyond them, and a file with an endless line (a binary
// file, say) must not fill the memory.
#include <cstddef>
#include <fstream>
#include <istream>
#include <string>

namespace tamber {

// Reads one line from `in` into `line`: its first `keep` characters, the rest
// of the line read and dropped, the line end (LF, or CR LF) removed. Returns
// false when nothing was left to read. Sets `readError` when reading stopped
// at an error of the file or device (EIO, say) instead of a line end or the
// end of the input; such a stream is not read again.
bool readBoundedLine(std::istream& in, std::string& line, std::size_t keep, bool& readError);

class TextLines {
 public:
  static constexpr std::size_t kMaxKeptColumns = 1024;

  // Opens `path` for reading; check isOpen().
  explicit TextLines(const std::string& path);

  bool isOpen() const { return file_.is_open(); }
  // The next line into `line`; false at the end of the file (or on a read
  // error). After stepBack() the same line is delivered once more.
  bool next(std::string& line);
  void stepBack();
  // True once reading has stopped at an error of the file system or device
  // (an input/output error) rather than at the end of the file; next() then
  // returns false, like at the end.
  bool readFailed() const { return readFailed_; }
  // 1-based number of the line last delivered.
  long lineNumber() const { return lineNumber_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ifstream file_;
  std::string current_;
  bool replay_ = false;
  bool readFailed_ = false;
  long lineNumber_ = 0;
};

// True when `path` names something that can be opened as a file for reading
// (a regular file, or a device such as a pipe), not a folder.
bool inputFileExists(const std::string& path);

}  // namespace tamber
