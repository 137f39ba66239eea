// The age-class definition dialogue: mode block, automatic, manual and random
// modes, as whole transcripts and as the classes they leave; and the class
// arithmetic and its lines through the engine and the formatter alone.
#include "clouds/age_classes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "ground/program_exit.h"
#include "support/run_tamber.h"
#include "support/transcript.h"

namespace tamber {
namespace {

using testing::fixturePath;
using testing::lines;

struct Ages {
  int minAge = 1;
  int maxAge = 300;
  int maxAge3 = 250;
};

struct Definition {
  ClassDefinitionOutcome outcome{};
  std::string screen;
  std::string report;
  AgeClassSet classes;
};

Definition define(const std::string& answers, Ages ages = {}, AgeClassSet start = {}) {
  std::istringstream in(answers);
  std::ostringstream out, report;
  Console console(in, out);
  RandomState random;
  Definition run;
  run.classes = start;
  run.outcome = defineAgeClasses(console, report, run.classes, random, ages.minAge, ages.maxAge, ages.maxAge3);
  run.screen = out.str();
  run.report = report.str();
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "answers left unread";
  return run;
}

std::vector<std::pair<int, int>> rangesOf(const AgeClassSet& set) {
  std::vector<std::pair<int, int>> out;
  for (int k = 1; k <= set.classCount; ++k) out.emplace_back(set.at(k).startAge, set.at(k).stopAge);
  return out;
}

// s = 10, e = 19, d = 10, T = 100: nine classes 10-19 ... 90-99, confirmed
// as 9, 10, 99, 10.
TEST(DefineAgeClasses, AutomaticNineClasses) {
  Definition run = define(lines({"a", "10", "19", "10", "100", "t"}));
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::Confirmed);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/automatic_nine_classes.txt"));
  EXPECT_EQ(run.classes.classCount, 9);
  EXPECT_EQ(run.classes.definitionMode, 1);
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(run.classes.at(k).startAge, 10 * k);
    EXPECT_EQ(run.classes.at(k).stopAge, 10 * k + 9);
    EXPECT_EQ(run.classes.at(k).size, 10);
  }
  EXPECT_EQ(run.report, "");
}

// The count is (T - e) / d + 1 with the division truncating toward zero.
TEST(DefineAgeClasses, AutomaticClassRanges) {
  struct Case {
    const char *s, *e, *d, *t;
    std::vector<std::pair<int, int>> ranges;
  };
  const Case cases[] = {
      {"1", "20", "10", "60", {{1, 20}, {11, 30}, {21, 40}, {31, 50}, {41, 60}}},  // overlapping classes
      {"1", "20", "10", "69", {{1, 20}, {11, 30}, {21, 40}, {31, 50}, {41, 60}}},  // T short of the next stop
      {"10", "14", "5", "13", {{10, 14}}},  // T = e - 1: the first class only
      {"7", "7", "1", "10", {{7, 7}, {8, 8}, {9, 9}, {10, 10}}},  // classes of one year
      {"1", "5", "5", "250", {}},  // 50 classes, the most allowed
  };
  for (const Case& c : cases) {
    Definition run = define(lines({"A", c.s, c.e, c.d, c.t, ".true."}));
    EXPECT_EQ(run.outcome, ClassDefinitionOutcome::Confirmed);
    if (c.ranges.empty()) {
      EXPECT_EQ(run.classes.classCount, 50);
      EXPECT_EQ(run.classes.at(50).stopAge, 250);
    } else {
      EXPECT_EQ(rangesOf(run.classes), c.ranges) << c.s << " " << c.e << " " << c.d << " " << c.t;
    }
  }
}

// Every refusal of the automatic mode in one run: stop below start; increment
// 0, above maxAge3 and unreadable; terminal age above maxAge3 and unreadable;
// T = e - 5 with d = 5 (no class), T = e - 10 (negative count) and 56 classes,
// each returning to the start age; finally T = maxAge3, accepted, and a false
// confirmation.
TEST(DefineAgeClasses, AutomaticRefusals) {
  Definition run = define(lines({"a",
                          "50", "40", "",                             // e < s
                          "10", "14", "0", "", "251", "", "x", "", "5",  // increments
                          "251", "", "2x", "", "9", "",                // terminal ages; T = e - 5
                          "10", "14", "5", "4", "",                    // T = e - 10
                          "1", "5", "1", "60", "",                     // 56 classes
                          "10", "14", "5", "250", "f"}));
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::StartAgain);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/automatic_refusals.txt"));
  EXPECT_EQ(run.classes.classCount, 48);
}

// Manual mode: counts 51 and 0 refused; a start below minAge, a stop below
// the start and above maxAge refused; a one-year class accepted; a start above
// maxAge (no stop age can follow it) asks for the start again after the stop
// is refused. The report gets its heading line.
TEST(DefineAgeClasses, ManualClasses) {
  Definition run = define(lines({"m", "51", "0", "3",
                          "2", "", "5", "4", "", "121", "", "5",  // class 1: 5-5
                          "150", "200", "", "10", "40",           // class 2: 10-40
                          "100", "120",                           // class 3
                          "t"}),
                   Ages{3, 120, 100});
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::Confirmed);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/manual_classes.txt"));
  EXPECT_EQ(run.report, "\n *** manual mode age class selectioin ***\n");
  EXPECT_EQ(rangesOf(run.classes), (std::vector<std::pair<int, int>>{{5, 5}, {10, 40}, {100, 120}}));
  EXPECT_EQ(run.classes.at(1).size, 1);
  EXPECT_EQ(run.classes.at(2).size, 31);
  EXPECT_EQ(run.classes.at(3).size, 21);
  EXPECT_EQ(run.classes.definitionMode, 0);
}

// A false confirmation of manual classes starts again; the classes typed are
// kept in the set all the same.
TEST(DefineAgeClasses, ManualFalseConfirmationStartsAgain) {
  AgeClassSet before;
  before.definitionMode = 1;
  Definition run = define(lines({"M", "1", "20", "30", "no"}), {}, before);
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::StartAgain);
  EXPECT_EQ(run.classes.definitionMode, 0);
  EXPECT_EQ(rangesOf(run.classes), (std::vector<std::pair<int, int>>{{20, 30}}));
}

TEST(DefineAgeClasses, InvalidModeLetterStartsAgain) {
  Definition run = define(lines({" a", "ab", ""}));  // the letter is column 1: a blank
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::StartAgain);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/invalid_mode_letter.txt"));
}

// n = 2 between 10 and 20 with seed 1: boundaries 10, 14, 20. No confirmation;
// sizes and definitionMode stay as an earlier definition left them.
TEST(DefineAgeClasses, RandomTwoClasses) {
  AgeClassSet before;
  before.definitionMode = 1;
  before.at(1).size = 7;
  Definition run = define(lines({"r", "2", "10", "20", "1"}), {}, before);
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::RandomUnconfirmed);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/random_two_classes.txt"));
  EXPECT_EQ(rangesOf(run.classes), (std::vector<std::pair<int, int>>{{10, 14}, {14, 20}}));
  EXPECT_EQ(run.classes.definitionMode, 1);
  EXPECT_EQ(run.classes.at(1).size, 7);
  EXPECT_EQ(run.report, "");
}

// Every refusal of the random mode, ages 1..30: counts above 50, below 2 and
// above the 30 ages; start ages outside 1..30 and one leaving too few ages for
// four classes; stop ages equal to the start, above 30 and too close to the
// start; then 4 classes over 10..14 with seed 3 (ten passes).
TEST(DefineAgeClasses, RandomRefusals) {
  Definition run = define(lines({"R", "51", "1", "31", "4",  //
                          "0", "31", "28", "10",      //
                          "10", "31", "12", "14",     //
                          "3"}),
                   Ages{1, 30, 25});
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::RandomUnconfirmed);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/random_refusals.txt"));
  EXPECT_EQ(rangesOf(run.classes), (std::vector<std::pair<int, int>>{{10, 11}, {11, 12}, {12, 13}, {13, 14}}));
}

// 40 classes over 40 ages are allowed but practically never drawn: after the
// pass limit the number of classes is asked again.
TEST(DefineAgeClasses, RandomPassLimitAsksAgain) {
  Definition run = define(lines({"r", "40", "1", "40", "5", "2", "10", "20", "-1"}), Ages{1, 40, 40});
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::RandomUnconfirmed);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/random_pass_limit.txt"));
  EXPECT_EQ(rangesOf(run.classes), (std::vector<std::pair<int, int>>{{10, 14}, {14, 20}}));
}

// Data with a single cambial age cannot hold two random classes: a notice and
// the session's opening lines again.
TEST(DefineAgeClasses, RandomImpossibleForSingleAge) {
  AgeClassSet before;
  before.classCount = 3;
  Definition run = define(lines({"r", ""}), Ages{5, 5, 5}, before);
  EXPECT_EQ(run.outcome, ClassDefinitionOutcome::StartAgain);
  EXPECT_MATCHES_FIXTURE(run.screen, fixturePath("clouds/classes/random_single_age.txt"));
  EXPECT_EQ(run.classes.classCount, 3);
}

// Numbers without recovery end the run; end of input anywhere propagates.
TEST(DefineAgeClasses, UnreadableNumbersAndEndOfInput) {
  const char* unreadable[] = {
      "a\n1x\n",              // automatic start age
      "a\n10\n?\n",           // automatic stop age
      "m\nthree\n",           // manual count
      "m\n1\n-x\n",           // manual start age
      "m\n1\n5\n5.\n",        // manual stop age
      "r\n2.5\n",             // random count
      "r\n2\n1\n20\nseed\n",  // random seed
  };
  for (const char* answers : unreadable) {
    std::istringstream in(answers);
    std::ostringstream out, report;
    Console console(in, out);
    AgeClassSet classes;
    RandomState random;
    EXPECT_THROW(defineAgeClasses(console, report, classes, random, 1, 300, 250), InputConversionError)
        << answers;
  }
  const char* cutShort[] = {"", "a\n10\n19\n", "a\n10\n19\n0\n", "m\n2\n5\n9\n", "r\n2\n10\n", "x\n",
                            "a\n10\n19\n10\n100\n"};
  for (const char* answers : cutShort) {
    std::istringstream in(answers);
    std::ostringstream out, report;
    Console console(in, out);
    AgeClassSet classes;
    RandomState random;
    EXPECT_THROW(defineAgeClasses(console, report, classes, random, 1, 300, 250), EndOfInput) << answers;
  }
}

// ------------------------------------------------------------------------
// The engine and the formatter, without a console.

// s = 10, e = 19, d = 10, T = 100: nine classes 10-19 ... 90-99.
TEST(AutomaticClasses, NineClassesWorked) {
  const AutomaticClasses a = automaticClasses(10, 19, 10, 100);
  EXPECT_EQ(a.problem, AutomaticClasses::Problem::None);
  EXPECT_EQ(a.count, 9);
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(a.startOf(i), 10 * i);
    EXPECT_EQ(a.stopOf(i), 10 * i + 9);
  }
  EXPECT_EQ(automaticConfirmationLines(a),
            (std::vector<std::string>{"", "             Confirm Age Class Definitions :", "", "",
                                      "             Number of age classes =    9", "",
                                      "             Initial start age     =   10",
                                      "             Final end age         =   99",
                                      "             Increment             =   10", ""}));
}

// The count against an independent formulation: for T >= e, the classes
// whose stop age e + (i - 1) d does not pass T, counted one by one; below e,
// the division truncates toward zero, so the count is 1 - floor((e - T) / d)
// (1 while T is less than one increment below e, 0 at e - d, negative
// below).
TEST(AutomaticClasses, CountAgainstIndependentFormulation) {
  using Problem = AutomaticClasses::Problem;
  for (int s : {1, 7, 30}) {
    for (int size : {1, 5, 20}) {
      const int e = s + size - 1;
      for (int d : {1, 3, 10, 25}) {
        for (int t = e - 3 * d - 2; t <= e + 60 * d; ++t) {
          int expected = 0;
          if (t >= e) {
            while (e + expected * d <= t) ++expected;
          } else {
            expected = 1 - (e - t) / d;  // e - t > 0: the division floors
          }
          const AutomaticClasses a = automaticClasses(s, e, d, t);
          ASSERT_EQ(a.count, expected) << s << " " << e << " " << d << " " << t;
          const Problem problem = expected < 0    ? Problem::CountNegative
                                  : expected == 0 ? Problem::CountZero
                                  : expected > kMaxClasses ? Problem::CountTooLarge
                                                           : Problem::None;
          ASSERT_EQ(a.problem, problem) << s << " " << e << " " << d << " " << t;
        }
      }
    }
  }
  // The worked edges: T = e - 1 with d = 5 still gives the first class, 50
  // classes are the most allowed.
  EXPECT_EQ(automaticClasses(10, 14, 5, 13).count, 1);
  EXPECT_EQ(automaticClasses(10, 14, 5, 9).problem, Problem::CountZero);
  EXPECT_EQ(automaticClasses(10, 14, 5, 4).problem, Problem::CountNegative);
  EXPECT_EQ(automaticClasses(1, 5, 5, 250).count, 50);
  EXPECT_EQ(automaticClasses(1, 5, 5, 250).problem, Problem::None);
  EXPECT_EQ(automaticClasses(1, 5, 1, 60).count, 56);
  EXPECT_EQ(automaticClasses(1, 5, 1, 60).problem, Problem::CountTooLarge);
}

// The classes set: start, stop and size (the increment), the count and the
// mode; the spline parameters stay.
TEST(AutomaticClasses, AppliedToTheClassSet) {
  AgeClassSet classes;
  classes.at(2).jdt = 15;
  applyAutomaticClasses(automaticClasses(1, 20, 10, 60), classes);
  EXPECT_EQ(rangesOf(classes), (std::vector<std::pair<int, int>>{{1, 20}, {11, 30}, {21, 40}, {31, 50}, {41, 60}}));
  EXPECT_EQ(classes.definitionMode, 1);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(classes.at(k).size, 10);
  EXPECT_EQ(classes.at(2).jdt, 15);
}

TEST(AutomaticClasses, AnswerChecksAndNotices) {
  EXPECT_FALSE(incrementAccepted(0, 250));
  EXPECT_TRUE(incrementAccepted(1, 250));
  EXPECT_TRUE(incrementAccepted(250, 250));
  EXPECT_FALSE(incrementAccepted(251, 250));
  EXPECT_TRUE(terminalAgeAccepted(-5, 250));  // no lower limit
  EXPECT_TRUE(terminalAgeAccepted(250, 250));
  EXPECT_FALSE(terminalAgeAccepted(251, 250));
  EXPECT_EQ(terminalAgeNotice(10, 14, 250).lines,
            (std::vector<std::string>{"You must enter a value between   23 and  250"}));
  EXPECT_EQ(automaticProblemNotice(AutomaticClasses::Problem::CountNegative).lines,
            (std::vector<std::string>{"* WARNING *", "Classnum is negative."}));
  EXPECT_EQ(automaticProblemNotice(AutomaticClasses::Problem::CountZero).lines,
            (std::vector<std::string>{"* WARNING *", "Classnum is zero."}));
  const Notice tooMany = automaticProblemNotice(AutomaticClasses::Problem::CountTooLarge);
  EXPECT_EQ(tooMany.lines, (std::vector<std::string>{"* WARNING *", "Classnum is greater than   50"}));
  EXPECT_EQ(tooMany.then, Notice::Then::ReturnPause);
  EXPECT_EQ(tooMany.waitText, "             Hit RETURN to continue : ");
}

// A manual class's size counts both its end ages; the confirmation table.
TEST(ManualClasses, SizesAndConfirmationTable) {
  EXPECT_EQ(manualClassSize(30, 40), 11);
  EXPECT_EQ(manualClassSize(5, 5), 1);
  EXPECT_EQ(manualClassSize(100, 120), 21);
  AgeClassSet classes;
  classes.classCount = 2;
  classes.at(1) = AgeClass{5, 5, manualClassSize(5, 5), 0};
  classes.at(2) = AgeClass{10, 40, manualClassSize(10, 40), 0};
  EXPECT_EQ(manualConfirmationLines(classes),
            (std::vector<std::string>{"", "             Confirm Age Class Definitions :", "",
                                      "               #    start   stop   size",
                                      "                1      5 to    5      1",
                                      "                2     10 to   40     31", ""}));
  EXPECT_EQ(manualReportLines(), (std::vector<std::string>{"", " *** manual mode age class selectioin ***"}));
}

}  // namespace
}  // namespace tamber
