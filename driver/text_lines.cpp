#include "driver/text_lines.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace tamber {

TextLines::TextLines(const std::string& path) : path_(path) {
  if (inputFileExists(path)) file_.open(path, std::ios::binary);
}

bool readBoundedLine(std::istream& in, std::string& line, std::size_t keep, bool& readError) {
  line.clear();
  bool any = false;
  char buffer[4096];
  for (;;) {
    in.getline(buffer, sizeof buffer);
    std::streamsize got = in.gcount();
    // Stopped at a line feed (consumed and counted by gcount), at the end of
    // the input, or with the buffer full (failbit without eofbit).
    bool endOfLine = !in.fail() && !in.eof();
    std::size_t length = static_cast<std::size_t>(got) - (endOfLine ? 1 : 0);
    if (got > 0) any = true;
    if (line.size() < keep) line.append(buffer, std::min(length, keep - line.size()));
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

bool TextLines::next(std::string& line) {
  if (replay_) {
    replay_ = false;
    ++lineNumber_;
    line = current_;
    return true;
  }
  if (!file_.is_open()) return false;
  if (!readBoundedLine(file_, current_, kMaxKeptColumns, readFailed_)) return false;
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
