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

}  // namespace
}  // namespace tamber
