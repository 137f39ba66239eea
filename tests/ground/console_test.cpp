// The answer kinds of the console dialogue.
#include "ground/console.h"

#include <gtest/gtest.h>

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
