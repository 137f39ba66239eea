#pragma once
// The definition of the age classes at the start of a dot-cloud session: the
// choice of mode and the random, automatic and manual modes.
//
// Each class is a closed range of cambial ages. Automatic classes share one
// size and are shifted by a fixed increment up to a terminal age; manual
// classes are typed in one by one; random classes partition an age range at
// randomly drawn boundaries (clouds/random_classes.h).
//
// The class arithmetic is apart from the dialogue (as in clouds/cloud_build.h):
// the engine (automaticClasses, applyAutomaticClasses, manualClassSize, the
// answer checks) takes plain values and gives a record, without a console;
// the formatter (the *Lines and *Notice functions) turns a record into the
// exact lines; the dialogue, defineAgeClasses, asks, calls both and writes.
#include <ostream>
#include <string>
#include <vector>

#include "clouds/cloud_types.h"
#include "clouds/random_classes.h"
#include "ground/console.h"

namespace tamber {

// How a definition ended.
enum class ClassDefinitionOutcome {
  Confirmed,          // automatic or manual classes, confirmed by the user
  RandomUnconfirmed,  // random classes; the next step of the session shows them for confirmation
  StartAgain,         // invalid mode letter, a false confirmation, or random classes impossible for
                      // these ages: the session shows its opening lines and asks again
};

// ---------------------------------------------------------------- engine

// Automatic classes: one size e - s + 1, starting at s, s + d, s + 2d, ...
// while their stop age does not pass the terminal age T.
struct AutomaticClasses {
  enum class Problem {
    None,           // classes 1..count are defined
    CountNegative,  // the count came out below zero
    CountZero,      // the count came out zero
    CountTooLarge,  // the count is above kMaxClasses
  };
  int startAge = 0;   // s: the first class's start age
  int stopAge = 0;    // e: the first class's stop age
  int increment = 0;  // d
  int count = 0;      // (T - (e - s + 1) + 1 - s) / d + 1, truncating toward zero
  Problem problem = Problem::None;

  // Class i (1..count): start s + (i - 1) d, stop e + (i - 1) d.
  int startOf(int i) const { return startAge + (i - 1) * increment; }
  int stopOf(int i) const { return stopAge + (i - 1) * increment; }
};

// The automatic classes of start age s, stop age e (e >= s), increment d
// (d >= 1) and terminal age t. The division truncates toward zero, so a
// terminal age less than one increment below e still gives the first class
// (the count is 1 for e - d < t < e, 0 at t = e - d, negative below).
AutomaticClasses automaticClasses(int s, int e, int d, int t);

// Sets classes 1..count to the automatic classes (start and stop ages, size =
// the increment), classCount and definitionMode 1; the spline parameters stay.
// Only for Problem::None.
void applyAutomaticClasses(const AutomaticClasses& automatic, AgeClassSet& classes);

// The checks of the automatic answers: the increment 1..maxAge3, the terminal
// age at most maxAge3 (no lower limit is enforced).
bool incrementAccepted(int d, int maxAge3);
bool terminalAgeAccepted(int t, int maxAge3);

// The size of a manual class startAge..stopAge: stopAge - startAge + 1.
int manualClassSize(int startAge, int stopAge);

// ------------------------------------------------------------- formatter
//
// Lines are whole, their indentation included; an empty string is an empty
// line.

// The notice of an automatic definition refused for its count (not for None),
// with its RETURN pause.
Notice automaticProblemNotice(AutomaticClasses::Problem problem);

// The refusal of a terminal age: it names s + e - 1 as the lower end, which
// is not enforced.
Notice terminalAgeNotice(int s, int e, int maxAge3);

// The confirmation of automatic classes, up to the question (which the
// dialogue asks): the count, initial start age, final end age and increment.
std::vector<std::string> automaticConfirmationLines(const AutomaticClasses& automatic);

// The confirmation table of classes 1..classCount of a manual definition, up
// to the question.
std::vector<std::string> manualConfirmationLines(const AgeClassSet& classes);

// The report's heading line of a manual definition (after its empty line).
std::vector<std::string> manualReportLines();

// ---------------------------------------------------------------- dialogue

// The definition dialogue, run after the session's opening lines. minAge and
// maxAge are the smallest and largest cambial age of the dataset, maxAge3 the
// largest cambial age with at least three rings.
//
// Automatic and manual definitions replace the classes and set
// definitionMode (1 automatic, 0 manual); a random definition replaces the
// start and stop ages and classCount only. The manual mode writes its heading
// line to `report`. End of input propagates as EndOfInput; an unreadable
// number where the dialogue has no recovery as InputConversionError.
ClassDefinitionOutcome defineAgeClasses(Console& console, std::ostream& report, AgeClassSet& classes,
                                        RandomState& random, int minAge, int maxAge, int maxAge3);

}  // namespace tamber
