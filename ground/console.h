#pragma once
// The console dialogue of Tamber: one prompt, one answer line.
//
// Every menu and question of the program goes through one Console. It writes
// program text to an ostream and reads answer lines from an istream, so tests
// can hand it string streams. The answer kinds are its methods; each dialogue
// names the kind it uses.
//
// End of input at any read throws EndOfInput; an answer that cannot be read
// where the dialogue has no recovery throws InputConversionError (see
// ground/program_exit.h). Both name the prompt that was waiting.
#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tamber {

// The indentation of menus and questions: 13 blanks.
inline constexpr char kMenuIndent[] = "             ";
static_assert(sizeof(kMenuIndent) == 13 + 1);  // 13 blanks and the closing NUL

class Console {
 public:
  Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // --- output ---
  // Text without a line end (a prompt whose answer follows on the same line,
  // or the first part of a line).
  void write(std::string_view text);
  // Text followed by a line end.
  void line(std::string_view text = {});
  // `count` empty lines.
  void blank(int count = 1);
  // Text indented by 13 blanks, the indentation of menus and questions.
  void menuLine(std::string_view text);
  // A prompt indented by 13 blanks, the answer on the same line.
  void menuPrompt(std::string_view text);
  // Each text as a menu line.
  void menuLines(std::span<const std::string_view> texts);

  // --- answer kinds ---
  // Only the first kMaxAnswerColumns characters of an answer line are kept
  // (no answer uses more than 80); an endless line, a binary file on standard
  // input say, must not fill the memory.
  static constexpr std::size_t kMaxAnswerColumns = 1024;
  // No answer line is read beyond this many characters: a longer one (an
  // endless line without a line end, /dev/zero on standard input) ends the
  // run as an unreadable answer (InputConversionError) once that much has
  // been read.
  static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
  // The answer line as typed (line end removed, also a carriage return), cut
  // to kMaxAnswerColumns characters.
  std::string readLine();
  // Whether the last answer line was longer than kMaxAnswerColumns and cut:
  // a file name must then be refused, never used cut.
  bool lastAnswerCut() const { return lastAnswerCut_; }
  // text: the line cut or blank-padded to `length` characters.
  std::string text(std::size_t length);
  // letter: the first character of the line, a blank for an empty line.
  char letter();
  // free-form letter: the first character of the first word; a blank when the
  // line holds no word.
  char freeLetter();
  // fixed-column integer in the first `width` columns (1 to 4); nullopt when
  // unreadable. An empty line is 0.
  std::optional<int> fixedInt(int width);
  // The same, ending the run with an input-conversion error when unreadable.
  int fixedIntOrStop(int width);
  // free-form integer: the first value on the line; empty lines are skipped
  // (the program keeps waiting, as a list-directed read does). nullopt when
  // the first value is not an integer.
  std::optional<int> freeInt();
  int freeIntOrStop();
  // free-form real: as freeInt, for a real (integers, decimals and E or D
  // exponents are accepted).
  std::optional<double> freeReal();
  double freeRealOrStop();
  // fixed-column real in the first `width` columns with `decimals` implied
  // decimals (see readRealField), ending the run with an input-conversion
  // error when unreadable.
  float fixedRealOrStop(int width, int decimals);
  // true/false: after leading blanks and an optional period, T or t is true;
  // everything else (an empty line included) is false.
  bool trueFalse();

  // --- pauses ---
  // RETURN pause: shows `promptText` (no line end) and reads the answer as a
  // 2-column integer; an unreadable answer shows the prompt again.
  void returnPause(std::string_view promptText);
  // Notice-and-wait: shows `text` on a line of its own and waits for one line.
  void noticeWait(std::string_view text);

  // --- a person at a terminal ---
  // Set when standard input is a terminal (main). Then an answer that cannot
  // be read where the dialogue has no recovery gets a notice and its prompt
  // again, instead of ending the run: a typo must not throw away a session.
  // From a file or a pipe such an answer still ends the run, as replayed
  // sessions rely on.
  void setTerminal(bool terminal) { terminal_ = terminal; }
  bool terminal() const { return terminal_; }
  // At a terminal, drops the answers typed ahead: Returns pressed while a
  // plot window was open would otherwise answer the menus that follow (and
  // replot). Nothing happens for input from a file or a pipe.
  void dropTypedAhead();
  // At a terminal: shows the notice that `answer` is not `askWhat` ("a whole
  // number") and the prompt again, and returns (the caller reads again).
  // Elsewhere: ends the run with the input-conversion error "cannot read
  // <stopWhat> from answer line ...".
  void refuseOrStop(std::string_view stopWhat, std::string_view askWhat, const std::string& answer);

  // Set when standard output is a terminal (main): only there does long work
  // show its progress (ProgressLine), which a transcript must not hold.
  void setOutputTerminal(bool terminal) { outputTerminal_ = terminal; }
  bool outputTerminal() const { return outputTerminal_; }

  // Number of answer lines read so far (for messages naming an answer).
  long answerCount() const { return answers_; }
  // The text written since the last line end: the prompt now waiting.
  const std::string& pendingPrompt() const { return lastPrompt_; }

  std::ostream& out() { return out_; }

 private:
  [[noreturn]] void conversionError(std::string_view what, const std::string& answer);
  std::optional<std::string> nextWord(std::string& lineOut);

  std::istream& in_;
  std::ostream& out_;
  long answers_ = 0;
  bool lastAnswerCut_ = false;
  bool terminal_ = false;
  bool outputTerminal_ = false;
  std::string lastPrompt_;   // text after the last line end written
  std::string promptShown_;  // the prompt the last answer was read at
};

// The progress of work that may take long, for a person at a terminal: once
// the work has run for two seconds, "<what>: NN %" on a line of its own,
// updated in place (a carriage return, no line end), and blanked out again
// when the work is done (when the ProgressLine goes away). Nothing at all
// when standard output is not a terminal, so a replayed transcript holds no
// trace of it.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  ProgressLine(Console& console, std::string what, Clock clock = &std::chrono::steady_clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // The share of the work done, 0 to 1.
  void update(double done);

  static constexpr std::chrono::milliseconds kQuietTime{2000};

 private:
  Console& console_;
  std::string what_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  int shown_ = -1;           // the percentage on the line; -1 when nothing is shown
  std::size_t columns_ = 0;  // the length of the text shown
};

// --- asking until an answer is taken ---
//
// Most questions of the dialogue have one shape: the question is shown, one
// answer is read, and an answer that is not taken is refused with a notice
// (maybe followed by a pause) before the question is shown again. No dialogue
// counts its refusals.

// A question: `blanksBefore` empty lines, its lines and then its prompt, all
// indented 13 blanks; the answer follows on the prompt's line.
struct Question {
  int blanksBefore = 1;
  std::vector<std::string> lines;
  std::string prompt;
};
void showQuestion(Console& console, const Question& question);

// A notice, the answer to a refused answer among others: `blanksBefore` empty
// lines, then each line after `indent`, then what `then` says.
struct Notice {
  enum class Then {
    Nothing,      // the question follows at once
    BlankLine,    // an empty line
    ReturnPause,  // an empty line, then the RETURN pause with the prompt `waitText`
    NoticeWait,   // the notice-and-wait with the text `waitText` (no empty line before it)
  };
  std::vector<std::string> lines;
  Then then = Then::Nothing;
  std::string waitText;  // as shown, its indentation included
  int blanksBefore = 1;
  std::string indent = kMenuIndent;
};
void showNotice(Console& console, const Notice& notice);

// One round of a question: shows `question` (a Question, or a callable taking
// the Console for a question that is more than lines and a prompt), reads the
// answer with `read` (a callable or a member function of Console such as
// &Console::freeIntOrStop, called with the Console), and gives it to `check`,
// which returns the refusal notice for an answer that is not taken and nullopt
// for one that is. Returns the answer taken, or shows the refusal and returns
// nullopt.
template <class Ask, class Read, class Check>
auto askOnce(Console& console, const Ask& question, Read&& read, Check&& check)
    -> std::optional<std::decay_t<std::invoke_result_t<Read&, Console&>>> {
  if constexpr (std::is_invocable_v<const Ask&, Console&>) {
    question(console);
  } else {
    showQuestion(console, question);
  }
  auto answer = std::invoke(read, console);
  std::optional<Notice> refusal = check(std::as_const(answer));
  if (!refusal) return answer;
  showNotice(console, *refusal);
  return std::nullopt;
}

// Asks (as askOnce) until an answer is taken, and returns it. A reader that
// gives nullopt for an unreadable answer gives an optional back, which holds a
// value whenever its check refuses nullopt.
template <class Ask, class Read, class Check>
auto askUntilValid(Console& console, const Ask& question, Read&& read, Check&& check)
    -> std::decay_t<std::invoke_result_t<Read&, Console&>> {
  for (;;) {
    if (auto taken = askOnce(console, question, read, check)) return std::move(*taken);
  }
}

// Parses a list-directed value: the first value on the line ends at a blank or
// a comma. Exposed for tests and for the fuzz targets.
std::optional<int> parseFreeInt(std::string_view word);
std::optional<double> parseFreeReal(std::string_view word);
// True/false rule on a whole answer line.
bool parseTrueFalse(std::string_view line);

}  // namespace tamber
