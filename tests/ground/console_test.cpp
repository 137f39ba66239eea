// The answer kinds of the console dialogue.
#include "ground/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "ground/program_exit.h"

namespace tamber {
namespace {

struct Dialogue {
  explicit Dialogue(const std::string& answers) : in(answers), console(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  Console console;
};

TEST(Console, FixedColumnIntegers) {
  Dialogue d("7\n 7\n75\n7x\n\n");
  EXPECT_EQ(d.console.fixedInt(2), 7);
  EXPECT_EQ(d.console.fixedInt(2), 7);
  EXPECT_EQ(d.console.fixedInt(2), 75);
  EXPECT_EQ(d.console.fixedInt(2), std::nullopt);
  EXPECT_EQ(d.console.fixedInt(2), 0);
}

TEST(Console, TrueFalseAnswers) {
  for (const char* yes : {"t", "T", ".true.", "   true", "  .T"}) EXPECT_TRUE(parseTrueFalse(yes)) << yes;
  for (const char* no : {"f", "no", "yes", "x", "", "   "}) EXPECT_FALSE(parseTrueFalse(no)) << no;
}

TEST(Console, FreeFormNumbersSkipEmptyLinesAndEndAtBlankOrComma) {
  Dialogue d("\n   \n  -67 12\n3,4\n 45.\n1d2\n.5e1\n3.5\n12abc\n");
  EXPECT_EQ(d.console.freeInt(), -67);
  EXPECT_EQ(d.console.freeInt(), 3);
  EXPECT_EQ(d.console.freeReal(), 45.0);
  EXPECT_EQ(d.console.freeReal(), 100.0);
  EXPECT_EQ(d.console.freeReal(), 5.0);
  EXPECT_EQ(d.console.freeInt(), std::nullopt);
  EXPECT_EQ(d.console.freeInt(), std::nullopt);
}

TEST(Console, LettersAndText) {
  Dialogue d("rabbit\n  m x\n\nabcdefghij\n");
  EXPECT_EQ(d.console.letter(), 'r');
  EXPECT_EQ(d.console.freeLetter(), 'm');
  EXPECT_EQ(d.console.letter(), ' ');
  EXPECT_EQ(d.console.text(4), "abcd");
  Dialogue e("ab\n");
  EXPECT_EQ(e.console.text(4), "ab  ");
}

TEST(Console, ReturnPauseRepeatsUntilReadable) {
  Dialogue d("ab\n\n");
  d.console.returnPause("Hit RETURN : ");
  EXPECT_EQ(d.out.str(), "Hit RETURN : Hit RETURN : ");
  EXPECT_EQ(d.console.answerCount(), 2);
}

TEST(Console, EndOfInputNamesThePrompt) {
  Dialogue d("");
  d.console.menuPrompt("Enter option [1-5] : ");
  try {
    d.console.fixedInt(2);
    FAIL() << "no EndOfInput";
  } catch (const EndOfInput& end) {
    EXPECT_EQ(end.prompt, "             Enter option [1-5] :");
  }
}

// An answer line is read up to 64 KiB: one of exactly that length is an
// answer (its first 1024 characters kept); one character more ends the run
// as an unreadable answer, with nothing read beyond it.
TEST(Console, AnswerLinesEndAt64KiB) {
  const std::size_t limit = Console::kMaxAnswerBytes;
  Dialogue fits(std::string(limit, 'a') + "\n5\n");
  EXPECT_EQ(fits.console.readLine(), std::string(Console::kMaxAnswerColumns, 'a'));
  EXPECT_TRUE(fits.console.lastAnswerCut());
  EXPECT_EQ(fits.console.readLine(), "5");

  Dialogue over(std::string(limit + 1, 'a') + "rest\n5\n");
  over.console.menuPrompt("Enter option [1-5] : ");
  try {
    over.console.readLine();
    FAIL() << "no InputConversionError";
  } catch (const InputConversionError& error) {
    EXPECT_EQ(error.message, "answer line 1 is longer than 65536 characters (at the prompt \"Enter option [1-5] :\"); "
                             "no answer is that long, and the rest of the input is not read");
  }
  std::string rest;
  std::getline(over.in, rest);
  EXPECT_EQ(rest, "rest");  // the line's first 65537 characters read, no more
}

// Long work shows its progress to a person at a terminal only (a replayed
// transcript holds none of it), after two quiet seconds, on one line
// rewritten in place when the percentage changes and blanked out at the end.
TEST(ProgressLine, OnlyAtATerminalAfterTwoSeconds) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  const auto clock = [&] { return now; };
  for (bool terminal : {false, true}) {
    now = {};
    Dialogue d("");
    d.console.setOutputTerminal(terminal);
    {
      ProgressLine progress(d.console, "rbar and EPS", clock);
      progress.update(0.1);
      now += 1999ms;
      progress.update(0.2);
      EXPECT_EQ(d.out.str(), "");
      now += 2ms;
      progress.update(0.37);
      progress.update(0.371);
      progress.update(1.0);
    }
    EXPECT_EQ(d.out.str(), terminal ? "\r rbar and EPS: 37 %\r rbar and EPS: 100 %\r" + std::string(20, ' ') + "\r" : "")
        << terminal;
  }
}

TEST(Console, ConversionErrorNamesAnswerAndPrompt) {
  Dialogue d("7x\n");
  d.console.menuPrompt("Enter option [1-5] : ");
  try {
    d.console.fixedIntOrStop(2);
    FAIL() << "no InputConversionError";
  } catch (const InputConversionError& e) {
    EXPECT_EQ(e.message,
              "cannot read an integer in columns 1-2 from answer line 1 \"7x\" given at the prompt "
              "\"Enter option [1-5] :\"");
  }
}

// Every ending of a notice. Catches a missing or extra empty line around the
// notice, lines without their indentation, and a RETURN pause that does not
// ask again after an unreadable answer.
TEST(Console, NoticeLayouts) {
  struct Case {
    Notice notice;
    std::string answers;
    std::string shown;
  };
  const Case cases[] = {
      {Notice{{"WARNING.", "two lines"}}, "", "\n             WARNING.\n             two lines\n"},
      {Notice{.lines = {"Out of range"}, .then = Notice::Then::BlankLine}, "", "\n             Out of range\n\n"},
      {Notice{.lines = {"Refused"}, .then = Notice::Then::ReturnPause, .waitText = " Pause : "}, "x\n\n",
       "\n             Refused\n\n Pause :  Pause : "},
      {Notice{.lines = {"Not 1 or 2"}, .then = Notice::Then::NoticeWait, .waitText = " Wait.", .indent = " "}, "x\n",
       "\n Not 1 or 2\n Wait.\n"},
      {Notice{.lines = {"File > x < not found"}, .blanksBefore = 2, .indent = " "}, "", "\n\n File > x < not found\n"},
  };
  for (const Case& c : cases) {
    Dialogue d(c.answers);
    showNotice(d.console, c.notice);
    EXPECT_EQ(d.out.str(), c.shown) << c.notice.lines.front();
    EXPECT_EQ(d.in.peek(), std::char_traits<char>::eof()) << c.notice.lines.front();
  }
}

// Each refused answer is answered by its notice and the question again; the
// first answer taken is returned and nothing after it is read. Catches a
// question not shown again, a refusal not shown, and an answer read twice.
TEST(Console, AskUntilValidAsksAgainAfterEachRefusal) {
  Dialogue d("7\nx\n3\n9\n");
  auto check = [](const std::optional<int>& n) -> std::optional<Notice> {
    if (n && *n >= 1 && *n <= 5) return std::nullopt;
    return Notice{{n ? "Out of range" : "Unreadable"}};
  };
  const int taken = *askUntilValid(d.console, Question{1, {"Pick one."}, "[1-5] : "},
                                   [](Console& c) { return c.fixedInt(1); }, check);
  EXPECT_EQ(taken, 3);
  const std::string question = "\n             Pick one.\n             [1-5] : ";
  EXPECT_EQ(d.out.str(),
            question + "\n             Out of range\n" + question + "\n             Unreadable\n" + question);
  EXPECT_EQ(d.console.answerCount(), 3);

  // One round only: a refused answer gives nullopt after its notice.
  d.out.str("");
  EXPECT_EQ(askOnce(d.console, [](Console& c) { c.write("? "); }, &Console::freeIntOrStop,
                    [](int n) { return n == 9 ? std::optional<Notice>(Notice{{"No 9"}}) : std::nullopt; }),
            std::nullopt);
  EXPECT_EQ(d.out.str(), "? \n             No 9\n");
}

}  // namespace
}  // namespace tamber
