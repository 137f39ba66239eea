#include "ground/text_lines.h"

#include "ground/fortran_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ios>
#include <limits>
#include <utility>

namespace tamber {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

}  // namespace

TextLines::TextLines(const std::string& path) : path_(path) {
  // A pipe put in the file's place after it was named must not block the
  // open; it is refused.
  fd_ = openRegularFile(path, O_RDONLY).fd;
  if (fd_ >= 0) buffer_.resize(kReadChunk);
}

TextLines::TextLines(const std::string& path, LineSource source) : path_(path), source_(std::move(source)) {}

TextLines::~TextLines() {
  if (fd_ >= 0) ::close(fd_);
}

bool readBoundedLine(std::istream& in, std::string& line, std::size_t keep, bool& readError, bool* cut,
                     std::size_t limit, bool* tooLong) {
  line.clear();
  if (cut != nullptr) *cut = false;
  if (tooLong != nullptr) *tooLong = false;
  bool any = false;
  std::size_t read = 0;  // characters of the line read so far
  char buffer[4096];
  for (;;) {
    // One more than the limit allows is read: a line of exactly `limit`
    // characters has room for its line end.
    std::streamsize chunk = sizeof buffer;
    if (limit > 0) {
      if (read > limit) {
        if (tooLong != nullptr) *tooLong = true;
        break;
      }
      chunk = static_cast<std::streamsize>(std::min<std::size_t>(sizeof buffer, limit - read + 2));
    }
    in.getline(buffer, chunk);
    std::streamsize got = in.gcount();
    read += static_cast<std::size_t>(got);
    // Stopped at a line feed (consumed and counted by gcount), at the end of
    // the input, or with the buffer full (failbit without eofbit).
    bool endOfLine = !in.fail() && !in.eof();
    std::size_t length = static_cast<std::size_t>(got) - (endOfLine ? 1 : 0);
    if (got > 0) any = true;
    const std::size_t room = keep - std::min(line.size(), keep);
    if (length > room && cut != nullptr) *cut = true;
    line.append(buffer, std::min(length, room));
    if (endOfLine) break;
    if (in.eof()) break;
    if (in.bad()) {
      // A read error: trying again would fail the same way for ever.
      readError = true;
      break;
    }
    if (in.fail()) {
      // The buffer filled before the line ended: go on with the same line.
      in.clear();
      continue;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool TextLines::fill(std::size_t count) {
  if (end_ - pos_ >= count) return true;
  if (fileEnded_) return false;
  // Keep the unused bytes, moved to the front, and read behind them.
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), buffer_.begin() + static_cast<std::ptrdiff_t>(end_),
            buffer_.begin());
  end_ -= pos_;
  pos_ = 0;
  while (end_ - pos_ < count) {
    ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A read error ends the reading like the end of the file, and is
      // remembered: trying again would fail the same way for ever.
      if (got < 0) readFailed_ = true;
      fileEnded_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

bool TextLines::readFileLine() {
  current_.clear();
  cut_ = false;
  if (!fill(1)) return false;
  for (;;) {
    // The line's bytes up to its end (or the end of what is buffered).
    const char* first = buffer_.data() + pos_;
    const char* last = buffer_.data() + end_;
    // The first LF, then the first CR before it (memchr is the fast scan).
    const char* stop = static_cast<const char*>(std::memchr(first, '\n', static_cast<std::size_t>(last - first)));
    if (stop == nullptr) stop = last;
    if (const void* cr = std::memchr(first, '\r', static_cast<std::size_t>(stop - first))) {
      stop = static_cast<const char*>(cr);
    }
    const std::size_t length = static_cast<std::size_t>(stop - first);
    const std::size_t room = keep_ - std::min(current_.size(), keep_);
    current_.append(first, std::min(length, room));
    if (length > room) cut_ = true;
    pos_ += length;
    if (stop == last) {
      if (!fill(1)) return true;  // the last line, without a line end
      continue;
    }
    // The line end: LF, or a run of CRs with or without an LF after it.
    if (buffer_[pos_] == '\n') {
      ++pos_;
      return true;
    }
    while (fill(1) && buffer_[pos_] == '\r') ++pos_;
    if (fill(1) && buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

bool TextLines::atEndOfFileMark() {
  if (current_.empty() || current_.find_first_not_of(kEndOfFileMark) != std::string::npos) return false;
  if (source_ != nullptr) {
    std::string after;
    if (!source_(after)) return true;
    pending_ = std::move(after);
    return false;
  }
  return !fill(1);
}

bool TextLines::next(std::string& line) {
  if (replay_) {
    replay_ = false;
    ++lineNumber_;
    line = current_;
    return true;
  }
  if (replaying_ && replayed_ < recorded_.size()) {
    // A line read ahead, delivered again (each once: it is given away).
    auto& [kept, wasCut] = recorded_[replayed_++];
    current_ = std::move(kept);
    cut_ = wasCut || current_.size() > keep_;
    if (current_.size() > keep_) current_.resize(keep_);
    if (replayed_ == recorded_.size()) {
      recorded_.clear();
      replayed_ = 0;
      replaying_ = false;
    }
    ++lineNumber_;
    line = current_;
    return true;
  }
  if (source_ != nullptr) {
    if (pending_) {
      current_ = std::move(*pending_);
      pending_.reset();
    } else if (!source_(current_)) {
      return false;
    }
    cut_ = current_.size() > keep_;
    if (cut_) current_.resize(keep_);
    while (!current_.empty() && current_.back() == '\r') current_.pop_back();
  } else if (fd_ < 0 || !readFileLine()) {
    return false;
  }
  if (atEndOfFileMark()) return false;
  // A byte-order mark that an editor put in front of the file (UTF-8's
  // EF BB BF) is no part of its first line: left there, it would shift every
  // column of a first line that is already data.
  if (lineNumber_ == 0 && current_.starts_with("\xEF\xBB\xBF")) current_.erase(0, 3);
  ++lineNumber_;
  if (recording_) recorded_.emplace_back(current_, cut_);
  line = current_;
  return true;
}

void TextLines::stepBack() {
  replay_ = true;
  --lineNumber_;
}

void TextLines::setKeptColumns(std::size_t keep) { keep_ = std::max<std::size_t>(keep, 1); }

void TextLines::record() {
  recording_ = true;
  replaying_ = false;
  recorded_.clear();
  replayed_ = 0;
}

void TextLines::rewind() {
  recording_ = false;
  replaying_ = !recorded_.empty();
  replay_ = false;
  replayed_ = 0;
  lineNumber_ = 0;
}

std::optional<Notice> inputFileRefusal(const std::string& name) {
  std::string why;
  if (name.find('\0') != std::string::npos) {
    why = " < holds a NUL byte, which no file name can";
  } else if (trimRight(name).size() > kMaxInputNameColumns) {
    why = " < is too long: names are at most " + std::to_string(kMaxInputNameColumns) + " characters";
  } else {
    switch (inputKind(std::string(trimRight(name)))) {
      case InputKind::Regular:
        return std::nullopt;
      case InputKind::NotRegular:
        why = " < is not a regular file";
        break;
      case InputKind::LinkLoop:
        why = " < is a symbolic link that leads round in a loop or through more than 40 links";
        break;
      case InputKind::Missing:
        why = " < not found";
        break;
    }
  }
  // The name as typed; a NUL byte is shown written out, not sent to the terminal.
  const std::string shown = name.find('\0') != std::string::npos ? visibleBytes(name) : name;
  return Notice{.lines = {"File > " + padRight(shown, std::max(kMaxInputNameColumns, shown.size())) + why,
                          "Please enter a new file name or terminate the program"},
                .blanksBefore = 2,
                .indent = " "};
}

bool inputFileExists(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return false;
  return !std::filesystem::is_directory(status);
}

}  // namespace tamber
