/*
 * Carries the console dialogue in both directions: text goes out through write and the line
 * methods, and answers come in through readLine, on which the typed readers build. Output keeps
 * lastPrompt_ equal to the text since the last line end; readLine copies it to promptShown_ before
 * reading, so that errors and repeated questions can name the prompt that was waiting. The OrStop
 * readers loop around refuseOrStop, which returns only at a terminal and otherwise throws.
 * ProgressLine draws past this bookkeeping, straight on the output stream, and the free functions
 * at the end parse single words or lines without touching a console.
 */
#include "ground/console.h"

#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ground/fortran_format.h"
#include "ground/program_exit.h"
#include "ground/text_lines.h"

namespace tamber {

namespace {

// Quote an answer for a message, showing control characters visibly.
std::string quoted(const std::string& text) { return "\"" + visibleBytes(text) + "\""; }

}  // namespace

// A prompt may be built from several calls, so text without a line end is appended. With one, only
// the tail counts: writing "Menu\nChoice: " leaves "Choice: " as the waiting prompt.
void Console::write(std::string_view text) {
  out_ << text;
  std::size_t nl = text.rfind('\n');
  if (nl == std::string_view::npos) {
    lastPrompt_ += text;
  } else {
    lastPrompt_.assign(text.substr(nl + 1));
  }
}

void Console::line(std::string_view text) {
  out_ << text << '\n';
  lastPrompt_.clear();
}

void Console::blank(int count) {
  for (int i = 0; i < count; ++i) out_ << '\n';
  lastPrompt_.clear();
}

void Console::menuLine(std::string_view text) {
  out_ << kMenuIndent << text << '\n';
  lastPrompt_.clear();
}

// Both parts go through write, so the indentation belongs to the remembered prompt and comes back
// when refuseOrStop shows it again.
void Console::menuPrompt(std::string_view text) {
  write(kMenuIndent);
  write(text);
}

void Console::menuLines(std::span<const std::string_view> texts) {
  for (std::string_view text : texts) menuLine(text);
}

std::string Console::readLine() {
  // The prompt has no line end, so it may still sit in the stream's buffer; it must be out before
  // the read blocks.
  out_.flush();
  promptShown_ = lastPrompt_;
  std::string answer;
  bool readError = false;  // a failed read ends the input like its end
  bool tooLong = false;
  if (!readBoundedLine(in_, answer, kMaxAnswerColumns, readError, &lastAnswerCut_, kMaxAnswerBytes, &tooLong)) {
    throw EndOfInput{std::string(trimRight(promptShown_))};
  }
  // Counted before the length check, so the message below names the overlong line by its own
  // number. A read that meets the end of input is not counted.
  ++answers_;
  if (tooLong) {
    std::string prompt(trimRight(promptShown_));
    // find_first_not_of gives npos for a prompt without a nonblank character; the minimum turns
    // that into erasing the whole string.
    prompt.erase(0, std::min(prompt.size(), prompt.find_first_not_of(' ')));
    throw InputConversionError{"answer line " + std::to_string(answers_) + " is longer than " +
                               std::to_string(kMaxAnswerBytes) + " characters" +
                               (prompt.empty() ? std::string() : " (at the prompt \"" + prompt + "\")") +
                               "; no answer is that long, and the rest of the input is not read"};
  }
  // The answer ends the prompt's line on a terminal; what follows starts a
  // new line of the transcript.
  lastPrompt_.clear();
  return answer;
}

std::string Console::text(std::size_t length) { return padRight(readLine(), length); }

char Console::letter() {
  std::string answer = readLine();
  return answer.empty() ? ' ' : answer[0];
}

// Unlike letter, this skips leading blanks and tabs: for "  y" it gives y where letter gives a
// blank.
char Console::freeLetter() {
  std::string answer = readLine();
  std::size_t first = answer.find_first_not_of(" \t");
  return first == std::string::npos ? ' ' : answer[first];
}

std::optional<int> Console::fixedInt(int width) {
  return readIntField(readLine(), 1, static_cast<std::size_t>(width));
}

int Console::fixedIntOrStop(int width) {
  for (;;) {
    std::string answer = readLine();
    std::optional<int> value = readIntField(answer, 1, static_cast<std::size_t>(width));
    if (value) return *value;
    refuseOrStop("an integer in columns 1-" + std::to_string(width), "a whole number", answer);
  }
}

// Cuts the first word out of the next line that holds one, and leaves that whole line in lineOut
// for a refusal to quote. The word ends at a blank, tab or comma, so " 12,5" gives "12".
std::optional<std::string> Console::nextWord(std::string& lineOut) {
  // Empty and all-blank lines are skipped, as a list-directed read skips them.
  for (;;) {
    lineOut = readLine();
    std::size_t first = lineOut.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::size_t end = lineOut.find_first_of(" \t,", first);
    // The empty word is refused by both parsers, so a line such as ",5" counts as unreadable and
    // is not skipped like a blank one.
    if (end == first) return std::string();  // a leading comma: no value
    return lineOut.substr(first, end == std::string::npos ? std::string::npos : end - first);
  }
}

std::optional<int> Console::freeInt() {
  std::string answer;
  std::optional<std::string> word = nextWord(answer);
  return word ? parseFreeInt(*word) : std::nullopt;
}

int Console::freeIntOrStop() {
  for (;;) {
    std::string answer;
    std::optional<std::string> word = nextWord(answer);
    std::optional<int> value = word ? parseFreeInt(*word) : std::nullopt;
    if (value) return *value;
    refuseOrStop("an integer", "a whole number", answer);
  }
}

std::optional<double> Console::freeReal() {
  std::string answer;
  std::optional<std::string> word = nextWord(answer);
  return word ? parseFreeReal(*word) : std::nullopt;
}

double Console::freeRealOrStop() {
  for (;;) {
    std::string answer;
    std::optional<std::string> word = nextWord(answer);
    std::optional<double> value = word ? parseFreeReal(*word) : std::nullopt;
    if (value) return *value;
    refuseOrStop("a number", "a number", answer);
  }
}

float Console::fixedRealOrStop(int width, int decimals) {
  for (;;) {
    std::string answer = readLine();
    std::optional<float> value = readRealField(answer, static_cast<std::size_t>(width), decimals);
    if (value) return *value;
    refuseOrStop("a real in columns 1-" + std::to_string(width), "a number", answer);
  }
}

bool Console::trueFalse() { return parseTrueFalse(readLine()); }

void Console::returnPause(std::string_view promptText) {
  for (;;) {
    write(promptText);
    // The test is whether a value was read, not what it is, so an answer of 0 also ends the pause.
    if (readIntField(readLine(), 1, 2)) return;
  }
}

void Console::noticeWait(std::string_view text) {
  line(text);
  readLine();
}

void showQuestion(Console& console, const Question& question) {
  console.blank(question.blanksBefore);
  for (const std::string& text : question.lines) console.menuLine(text);
  console.menuPrompt(question.prompt);
}

void showNotice(Console& console, const Notice& notice) {
  console.blank(notice.blanksBefore);
  for (const std::string& text : notice.lines) console.line(notice.indent + text);
  switch (notice.then) {
    case Notice::Then::Nothing:
      break;
    case Notice::Then::BlankLine:
      console.blank();
      break;
    case Notice::Then::ReturnPause:
      console.blank();
      console.returnPause(notice.waitText);
      break;
    case Notice::Then::NoticeWait:
      console.noticeWait(notice.waitText);
      break;
  }
}

void Console::refuseOrStop(std::string_view stopWhat, std::string_view askWhat, const std::string& answer) {
  if (!terminal_) conversionError(stopWhat, answer);
  const std::string prompt = promptShown_;
  line();
  line(" " + quoted(answer) + " is not " + std::string(askWhat) + ". Please type it again.");
  // Ends without a line end and makes the prompt the waiting one again, so the caller's next
  // readLine records the same prompt for a further refusal.
  write(prompt);
}

void Console::dropTypedAhead() {
  if (!terminal_) return;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  // tcflush empties only the terminal driver's queue; input already taken into the stdio buffer
  // needs its own purge, and that buffer matters only when answers come from std::cin.
  if (&in_ == &std::cin) ::__fpurge(stdin);
}

// start_ calls the clock_ member, so clock_ must stay declared before start_ in the class.
ProgressLine::ProgressLine(Console& console, std::string what, Clock clock)
    : console_(console), what_(std::move(what)), clock_(std::move(clock)), start_(clock_()) {}

void ProgressLine::update(double done) {
  if (!console_.outputTerminal() || clock_() - start_ < kQuietTime) return;
  const int percent = static_cast<int>(std::clamp(done, 0.0, 1.0) * 100.0);
  // Work may report far more often than the percentage changes; equal values are not drawn again.
  if (percent == shown_) return;
  shown_ = percent;
  const std::string text = " " + what_ + ": " + std::to_string(percent) + " %";
  // Keeps the longest text shown so far, so that blanks cover what a shorter one would leave
  // behind, for instance when 10 % is followed by 9 %.
  columns_ = std::max(columns_, text.size());
  console_.out() << '\r' << text << std::string(columns_ - text.size(), ' ') << std::flush;
}

ProgressLine::~ProgressLine() {
  // Nothing was drawn, so no carriage return or blanks may reach the output.
  if (shown_ < 0) return;
  // Blanked out, the cursor back at the start of the line it was on.
  console_.out() << '\r' << std::string(columns_, ' ') << '\r' << std::flush;
}

void Console::conversionError(std::string_view what, const std::string& answer) {
  std::string prompt(trimRight(promptShown_));
  std::size_t first = prompt.find_first_not_of(' ');
  prompt = first == std::string::npos ? std::string() : prompt.substr(first);
  throw InputConversionError{"cannot read " + std::string(what) + " from answer line " +
                             std::to_string(answers_) + " " + quoted(answer) +
                             (prompt.empty() ? std::string() : " given at the prompt \"" + prompt + "\"")};
}

std::optional<int> parseFreeInt(std::string_view word) {
  if (word.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (word[0] == '+' || word[0] == '-') {
    negative = word[0] == '-';
    i = 1;
  }
  if (i >= word.size()) return std::nullopt;
  long long magnitude = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // Allows one more than the largest int, because -2147483648 has that magnitude; the check
    // after the sign is applied refuses +2147483648. Leaving at once also keeps a long run of
    // digits from overflowing magnitude.
    if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(value);
}

// Checks the grammar by hand and copies the accepted characters to normal, since strtod alone
// would take "inf", "nan" and hexadecimal but not a D exponent. "1.5D3" becomes "1.5e3" and gives
// 1500.
std::optional<double> parseFreeReal(std::string_view word) {
  // [sign] digits [. [digits]] | [sign] . digits, then an optional exponent
  // letter E or D (either case) with an optional sign and digits.
  std::string normal;
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) normal += word[i++];
  std::size_t mantissaDigits = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') normal += word[i++], ++mantissaDigits;
  if (i < word.size() && word[i] == '.') {
    normal += word[i++];
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') normal += word[i++], ++mantissaDigits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < word.size() && (word[i] == 'e' || word[i] == 'E' || word[i] == 'd' || word[i] == 'D')) {
    normal += 'e';
    ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) normal += word[i++];
    std::size_t expDigits = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') normal += word[i++], ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != word.size()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(normal.c_str(), &end);
  // Only overflow is refused, as for "1e999"; a value too small for a double also sets ERANGE but
  // is returned as strtod gives it.
  if (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL)) return std::nullopt;
  return value;
}

bool parseTrueFalse(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos) return false;
  if (line[i] == '.') ++i;
  // Only the first letter decides, so "T", ".true." and "tomorrow" are all true; a lone period
  // runs off the end and is false.
  return i < line.size() && (line[i] == 'T' || line[i] == 't');
}

}  // namespace tamber
