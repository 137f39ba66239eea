/*
 * Builds the table of age classes for the dot clouds from a console dialogue in one of three
 * modes. Pure functions compute the classes, check answers and format the text; the dialogue
 * functions read the answers, pass them through those checks and fill the caller's AgeClassSet in
 * place. The automatic mode derives equally wide classes from four numbers, the manual mode reads
 * each class in turn, and the random mode is handed on to randclass. The table is filled before
 * the user confirms it, so its contents count only when the returned outcome accepts them.
 */
#include "clouds/age_classes.h"

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ground/fortran_format.h"

namespace tamber {

// ---------------------------------------------------------------- engine

AutomaticClasses automaticClasses(int s, int e, int d, int t) {
  // The caller has to ensure both conditions, since the assert disappears under NDEBUG: d is the
  // divisor below, and e < s would give a size of zero or less. automaticMode refuses e < s itself
  // and gets d from askIncrement, which accepts nothing below 1.
  assert(e >= s && d >= 1);
  AutomaticClasses a;
  a.startAge = s;
  a.stopAge = e;
  a.increment = d;
  // The size cancels out of the count, which is (t - e) / d + 1. With s = 1, e = 30, d = 4 and t =
  // 225 that is 195 / 4 + 1 = 49 classes, the last one ending at 222.
  const int size = e - s + 1;
  // Integer division truncating toward zero: a terminal age less than one
  // increment below e still gives the first class.
  a.count = (t - size + 1 - s) / d + 1;
  // A terminal age too far below e ends here. With e = 30 and d = 4, t = 27 still gives one class,
  // t = 23 to 26 give a count of zero, and t = 22 or less a negative one. The count is kept beside
  // the problem, but it may be used only when the problem is None.
  if (a.count < 0) {
    a.problem = AutomaticClasses::Problem::CountNegative;
  } else if (a.count == 0) {
    a.problem = AutomaticClasses::Problem::CountZero;
  } else if (a.count > kMaxClasses) {
    a.problem = AutomaticClasses::Problem::CountTooLarge;
  }
  return a;
}

// Classes are numbered from 1, and a.count must already be known to fit the table, which is what a
// problem of None guarantees. Entries above a.count keep whatever they held before, so readers
// must stop at classCount.
void applyAutomaticClasses(const AutomaticClasses& a, AgeClassSet& classes) {
  assert(a.problem == AutomaticClasses::Problem::None);
  for (int i = 1; i <= a.count; ++i) {
    AgeClass& c = classes.at(i);
    c.startAge = a.startOf(i);
    c.stopAge = a.stopOf(i);
    // The size stored here is the step between start ages, not the number of ages covered: classes
    // 1-30, 5-34 and so on get size 4. Manual classes store their full width instead, so the
    // meaning of size depends on how the table was defined.
    c.size = a.increment;
  }
  classes.classCount = a.count;
  classes.definitionMode = 1;
}

// The lower bound keeps zero and negative steps away from the division in automaticClasses.
bool incrementAccepted(int d, int maxAge3) { return d >= 1 && d <= maxAge3; }

// Only the upper limit is checked here. A terminal age that is too low passes and is caught later,
// as a zero or negative count from automaticClasses.
bool terminalAgeAccepted(int t, int maxAge3) { return t <= maxAge3; }

// Both ends are included, so ages 42 to 109 give 68 and equal ages give 1. The stop age must not
// be below the start age, which askManualClass ensures.
int manualClassSize(int startAge, int stopAge) { return stopAge - startAge + 1; }

// ------------------------------------------------------------- formatter

namespace {

// A warning answered by the RETURN pause `prompt` (13 blanks before it).
Notice withPause(std::vector<std::string> lines, const char* prompt = "Hit RETURN to continue : ",
                 int blanksBefore = 1) {
  return Notice{.lines = std::move(lines),
                .then = Notice::Then::ReturnPause,
                .waitText = std::string(kMenuIndent) + prompt,
                .blanksBefore = blanksBefore};
}

std::string menuLine(const std::string& text) { return kMenuIndent + text; }

}  // namespace

Notice automaticProblemNotice(AutomaticClasses::Problem problem) {
  switch (problem) {
    case AutomaticClasses::Problem::CountNegative:
      return withPause({"* WARNING *", "Classnum is negative."});
    case AutomaticClasses::Problem::CountZero:
      return withPause({"* WARNING *", "Classnum is zero."});
    case AutomaticClasses::Problem::CountTooLarge:
      return withPause({"* WARNING *", "Classnum is greater than " + fmtI(kMaxClasses, 4)});
    case AutomaticClasses::Problem::None:
      break;
  }
  // Reached with None, which automaticMode filters out before asking for a notice. Under NDEBUG
  // the caller would get an empty notice.
  assert(false && "no notice for classes taken");
  return {};
}

Notice terminalAgeNotice(int s, int e, int maxAge3) {
  return withPause({"You must enter a value between " + fmtI(s + e - 1, 4) + " and " + fmtI(maxAge3, 4)});
}

// Needs a count of at least 1, because the final end age is taken from the last class. That age
// can lie below the terminal age typed in: 222 for classes 1-30 stepped by 4 with a limit of 225.
std::vector<std::string> automaticConfirmationLines(const AutomaticClasses& a) {
  return {"",
          menuLine("Confirm Age Class Definitions :"),
          "",
          "",
          menuLine("Number of age classes = " + fmtI(a.count, 4)),
          "",
          menuLine("Initial start age     = " + fmtI(a.startOf(1), 4)),
          menuLine("Final end age         = " + fmtI(a.stopOf(a.count), 4)),
          menuLine("Increment             = " + fmtI(a.increment, 4)),
          ""};
}

std::vector<std::string> manualConfirmationLines(const AgeClassSet& classes) {
  std::vector<std::string> lines = {"", menuLine("Confirm Age Class Definitions :"), "",
                                    menuLine("  #    start   stop   size")};
  for (int i = 1; i <= classes.classCount; ++i) {
    const AgeClass& c = classes.at(i);
    lines.push_back(menuLine(fmtI(i, 4) + "   " + fmtI(c.startAge, 4) + " to " + fmtI(c.stopAge, 4) + "   " +
                             fmtI(c.size, 4)));
  }
  lines.push_back("");
  return lines;
}

std::vector<std::string> manualReportLines() { return {"", " *** manual mode age class selectioin ***"}; }

// ---------------------------------------------------------------- dialogue

namespace {

void writeLines(Console& console, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) console.line(line);
}

// The ages and the increment are 4-column integers: nullopt when unreadable
// where the question refuses such an answer, the end of the run where it has
// no recovery.
std::optional<int> fourColumns(Console& console) { return console.fixedInt(4); }
int fourColumnsOrStop(Console& console) { return console.fixedIntOrStop(4); }

// Ends with an open prompt and reads nothing; the answer is the letter defineAgeClasses reads
// straight afterwards, so no other output or input belongs between the two.
void showModeBlock(Console& console) {
  console.blank();
  console.menuLine("To define the number of age classes and their sizes for  ");
  console.menuLine("dotting you may choose one of three modes,");
  console.blank();
  console.menuLine("[r]andom");
  console.menuLine("[a]utomatic");
  console.menuLine("[m]anual.");
  console.blank();
  console.menuLine("Using the RANDOM mode you need to enter: ");
  console.blank();
  console.menuLine("[1] the start age of the youngest age class,");
  console.menuLine("[2] the stop age of the oldest age class,");
  console.menuLine("[3] the number of random age classes to create.");
  console.menuLine("[4] a random number seed.");
  console.blank();
  console.menuLine("Using the AUTOMATIC mode you need to enter: ");
  console.blank();
  console.menuLine("[1] the start age of the youngest age class,");
  console.menuLine("[2] the stop age of the youngest age class,");
  console.menuLine("  {all the classes will have this same size.}");
  console.menuLine("[3] the increment between all classes starting age.");
  console.menuLine("[4] the age to stop defining age classes.");
  console.menuLine("    (this will depend on the data sample.");
  console.menuLine("     depth all dot clouds must have more  ");
  console.menuLine("     than 3 data point to fit a spline)");
  console.blank();
  console.menuLine("Using the MANUAL mode you will need to enter:");
  console.blank();
  console.menuLine("[1] the number of age classes you wish to plot.");
  console.menuLine("[2] the start age and the stop age of each age class.");
  console.blank();
  console.menuLine("Select the mode to define your age classes.");
  console.blank();
  console.menuPrompt("Enter either [r]andom [a]utomatic or [m]anual  :  ");
}

// Asks until the increment d is readable and 1 <= d <= maxAge3.
int askIncrement(Console& console, int maxAge3) {
  // The check returns nullopt to accept an answer and a notice to refuse it. An unreadable answer
  // counts as refused, so the optional that comes back holds a value and can be dereferenced.
  return *askUntilValid(console, Question{1, {}, "Enter the age increment                     : "}, fourColumns,
                        [maxAge3](const std::optional<int>& d) -> std::optional<Notice> {
                          if (d && incrementAccepted(*d, maxAge3)) return std::nullopt;
                          return withPause({"You must enter a value between 1 and " + fmtI(maxAge3, 4)});
                        });
}

// Asks until the terminal age T is readable and T <= maxAge3; no lower limit
// is enforced, although the notice names s + e - 1.
int askTerminalAge(Console& console, int s, int e, int maxAge3) {
  return *askUntilValid(
      console, Question{1, {}, "Enter the terminal age limit. (must be < " + fmtI(maxAge3, 4) + ") : "}, fourColumns,
      [&](const std::optional<int>& t) -> std::optional<Notice> {
        if (t && terminalAgeAccepted(*t, maxAge3)) return std::nullopt;
        return terminalAgeNotice(s, e, maxAge3);
      });
}

// Classes of one size e - s + 1 starting at s, s + d, s + 2d, ... while their
// stop age does not pass T (the first class is always made once T >= e - d + 1).
ClassDefinitionOutcome automaticMode(Console& console, AgeClassSet& classes, int minAge, int maxAge,
                                     int maxAge3) {
  // Each refusal that reaches this loop starts again from the start age, because the count depends
  // on all four answers together. The table is not touched until a set of answers gives a usable
  // count.
  for (;;) {
    console.blank();
    console.menuPrompt("Enter the start age in the range [" + fmtI(minAge, 4) + "," + fmtI(maxAge, 4) + "]: ");
    const int s = console.fixedIntOrStop(4);
    console.menuPrompt("Enter the stop age in the range  [" + fmtI(s, 4) + "," + fmtI(maxAge, 4) + "]: ");
    const int e = console.fixedIntOrStop(4);
    if (e < s) {
      showNotice(console, withPause({"* WARNING * ", "STOP age may not be less then the START age."},
                                    "Hit RETURN to re-enter stop and start ages : "));
      continue;
    }
    const int d = askIncrement(console, maxAge3);
    const int t = askTerminalAge(console, s, e, maxAge3);

    const AutomaticClasses automatic = automaticClasses(s, e, d, t);
    if (automatic.problem != AutomaticClasses::Problem::None) {
      showNotice(console, automaticProblemNotice(automatic.problem));
      continue;
    }
    // Written before the question below, so after StartAgain the table already holds the rejected
    // classes and has to be defined anew.
    applyAutomaticClasses(automatic, classes);
    writeLines(console, automaticConfirmationLines(automatic));
    console.menuPrompt("Is this ok? [t]rue or [f]alse : ");
    return console.trueFalse() ? ClassDefinitionOutcome::Confirmed : ClassDefinitionOutcome::StartAgain;
  }
}

void showManualIntroduction(Console& console) {
  console.blank();
  console.menuLine("In manual mode you may select up to " + fmtI(kMaxClasses, 3) + " age ");
  console.menuLine("classes to plot. to use this method:");
  console.blank();
  console.menuLine("[1] enter the number of age classes to plot. ");
  console.menuLine("[2] enter the starting age for each age class");
  console.menuLine("[3] enter the stopping age of each class.");
  console.blank();
  console.menuLine("  EXAMPLE: a starting age of 30 and an ending");
  console.menuLine("age of 40 would define an age class size of 11 from");
  console.menuLine("30 to 40.");
  console.menuLine("To analyze just one age class of one years cambial");
  console.menuLine("growth, enter the same starting and ending age.");
}

// The number of manual classes: the class table holds kMaxClasses entries,
// other counts are refused.
int askManualClassCount(Console& console) {
  return askUntilValid(console, Question{1, {}, "Enter the number of age classes to plot  :  "},
                       &Console::freeIntOrStop, [](int n) -> std::optional<Notice> {
                         // This range also keeps the index in manualMode's loop within the table.
                         if (n >= 1 && n <= kMaxClasses) return std::nullopt;
                         return Notice{{"* WARNING *", "You must enter a value between 1 and " + fmtI(kMaxClasses, 4)}};
                       });
}

// The start age (at least minAge) and the stop age (from the start age to
// maxAge) of manual class i.
void askManualClass(Console& console, AgeClass& c, int i, int minAge, int maxAge) {
  const Question startQuestion{
      0, {"Enter the starting age [must be >= " + fmtI(minAge, 4) + "]"}, "for age class " + fmtI(i, 3) + " : "};
  const Question stopQuestion{
      0, {"Enter the stopping age [must be <= " + fmtI(maxAge, 4) + "]"}, "for age class " + fmtI(i, 3) + " : "};
  auto startCheck = [minAge](int start) -> std::optional<Notice> {
    if (start >= minAge) return std::nullopt;
    return withPause({"* WARNING *", "The starting age must be >= " + fmtI(minAge, 4)});
  };
  // Captures c by reference because the start age is stored only later, in the loop below; a copy
  // taken here would compare the stop age with an outdated start age.
  auto stopCheck = [&c, maxAge](int stop) -> std::optional<Notice> {
    if (stop >= c.startAge && stop <= maxAge) return std::nullopt;
    return withPause({"* WARNING *", "The stop age must be >= the starting age ", "and <=" + fmtI(maxAge, 4) + "."});
  };
  for (;;) {
    c.startAge = askUntilValid(console, startQuestion, fourColumnsOrStop, startCheck);
    if (c.startAge > maxAge) {
      // No stop age can follow a start age above maxAge: the one answered is
      // refused, and the start age is asked again instead of the stop age for
      // ever.
      askOnce(console, stopQuestion, fourColumnsOrStop, stopCheck);
      continue;
    }
    // The start age now lies between minAge and maxAge, so at least one answer can pass: the start
    // age itself, which makes a class of a single year.
    c.stopAge = askUntilValid(console, stopQuestion, fourColumnsOrStop, stopCheck);
    return;
  }
}

// Every class typed in, then the table of classes for confirmation.
ClassDefinitionOutcome manualMode(Console& console, std::ostream& report, AgeClassSet& classes, int minAge,
                                  int maxAge) {
  showManualIntroduction(console);
  const int n = askManualClassCount(console);
  console.blank();
  for (const std::string& line : manualReportLines()) report << line << '\n';

  // The entries are overwritten one by one while classCount keeps its old value until the loop is
  // done, so the table is consistent only after classCount and definitionMode are set below.
  for (int i = 1; i <= n; ++i) {
    AgeClass& c = classes.at(i);
    askManualClass(console, c, i, minAge, maxAge);
    c.size = manualClassSize(c.startAge, c.stopAge);
  }
  classes.classCount = n;
  classes.definitionMode = 0;

  writeLines(console, manualConfirmationLines(classes));
  console.menuPrompt("Is this ok? [t]rue or [f]alse : ");
  return console.trueFalse() ? ClassDefinitionOutcome::Confirmed : ClassDefinitionOutcome::StartAgain;
}

}  // namespace

// Runs the dialogue once for the chosen mode and leaves any repetition to the caller, who gets
// StartAgain after a declined confirmation, an unknown letter or a false result from randclass.
// The report stream is written only in manual mode, the random state is used only in random mode,
// and maxAge3 limits only the automatic answers.
ClassDefinitionOutcome defineAgeClasses(Console& console, std::ostream& report, AgeClassSet& classes,
                                        RandomState& random, int minAge, int maxAge, int maxAge3) {
  showModeBlock(console);
  switch (console.letter()) {
    case 'a':
    case 'A':
      return automaticMode(console, classes, minAge, maxAge, maxAge3);
    case 'm':
    case 'M':
      return manualMode(console, report, classes, minAge, maxAge);
    case 'r':
    case 'R':
      // Success has its own outcome here, so the caller can tell it from the Confirmed that the
      // other two modes return after their closing question.
      return randclass(console, random, kMaxClasses, minAge, maxAge, classes)
                 ? ClassDefinitionOutcome::RandomUnconfirmed
                 : ClassDefinitionOutcome::StartAgain;
    default:
      showNotice(console, withPause({"* WARNING *", "You must enter an r or a or m"}, "Hit RETURN to continue : ", 2));
      return ClassDefinitionOutcome::StartAgain;
  }
}

}  // namespace tamber
