#include "driver/text_lines.h"

#include <filesystem>
#include <limits>

namespace tamber {

TextLines::TextLines(const std::string& path) : path_(path) {
  if (inputFileExists(path)) file_.open(path, std::ios::binary);
}

bool TextLines::next(std::string& line) {
  if (replay_) {
    replay_ = false;
    ++lineNumber_;
    line = current_;
    return true;
  }
  if (!file_.is_open()) return false;
  current_.clear();
  bool any = false;
  char buffer[4096];
  for (;;) {
    file_.getline(buffer, sizeof buffer);
    std::streamsize got = file_.gcount();
    // Stopped at a line feed (consumed and counted by gcount), at the end of
    // the file, or with the buffer full (failbit without eofbit).
    bool endOfLine = !file_.fail() && !file_.eof();
    std::size_t length = static_cast<std::size_t>(got) - (endOfLine ? 1 : 0);
    if (got > 0) any = true;
    if (current_.size() < kMaxKeptColumns) {
      current_.append(buffer, std::min(length, kMaxKeptColumns - current_.size()));
    }
    if (endOfLine) break;
    if (file_.eof()) break;
    if (file_.bad()) {
      // A read error: trying again would fail the same way for ever.
      readFailed_ = true;
      break;
    }
    if (file_.fail()) {
      // The buffer filled before the line ended: go on with the same line.
      file_.clear();
      continue;
    }
  }
  if (!any) return false;
  if (!current_.empty() && current_.back() == '\r') current_.pop_back();
  ++lineNumber_;
  line = current_;
  return true;
}

void TextLines::stepBack() {
  replay_ = true;
  --lineNumber_;
}

bool inputFileExists(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return false;
  return !std::filesystem::is_directory(status);
}

}  // namespace tamber
