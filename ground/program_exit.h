#pragma once
// How a run of Tamber ends early.
//
// Routines never call exit(): they throw one of the types below, the stack
// unwinds (closing every open file through its destructor), and the entry
// point in program/main.cpp shows what is left to show, waits where the
// program waits, and returns the exit status.
#include <new>
#include <string>
#include <vector>

namespace tamber {

// Exit statuses of the program.
inline constexpr int kExitNormal = 0;          // "Normal termination of program"
inline constexpr int kExitFatalStop = 1;       // a fatal stop or dimension violation
inline constexpr int kExitInputConversion = 2; // an answer or file field that cannot be read
inline constexpr int kExitUsage = 2;           // a command-line argument tamber does not take
inline constexpr int kExitEndOfInput = 3;      // standard input ended at a prompt

// A condition that "should not happen", or a capacity overflow: the program
// shows `lines` (each written as given, followed by a line end; "" is an empty
// line), then waits as `wait` says, then ends with kExitFatalStop.
struct FatalStop {
  enum class Wait {
    None,         // dimension violations: end at once
    Notice,       // notice-and-wait: `waitText` on a line, then one answer line
    ReturnPause,  // RETURN pause: `waitText` as a prompt, read as a 2-column integer until readable
  };
  std::vector<std::string> lines;
  Wait wait = Wait::None;
  std::string waitText;
  // Where the fault lies, for standard error (a file name, line and columns);
  // empty when the lines say all.
  std::string diagnostic;
};

// The notice shown by the numerical routines before they stop.
inline constexpr const char* kNumericalStopNotice =
    "This should not happen. Press RETURN to stop. Call the nearest programmer.";

// Convenience constructor for the numerical routines' stop: an empty line,
// the message indented one blank, then the notice-and-wait text.
inline FatalStop numericalStop(const std::string& message,
                               const std::string& notice = kNumericalStopNotice) {
  return FatalStop{{"", " " + message}, FatalStop::Wait::Notice, notice};
}

// An answer or a field of an input file that cannot be read as the number the
// program needs, where the dialogue has no recovery. `message` says what could
// not be read and where; it goes to standard error.
struct InputConversionError {
  std::string message;
};

// Standard input ended while the program waited for an answer.
struct EndOfInput {
  std::string prompt;  // the prompt that was waiting, for the message
};

// The memory ran out (std::bad_alloc) while the run was doing `activity`
// ("loading the ring-width file gp.rwl"): the run ends with a message saying
// so (kExitFatalStop). The report keeps what was written to it before.
struct OutOfMemory {
  std::string activity;
};

// Runs `work`, turning a std::bad_alloc into OutOfMemory{activity}.
template <class Work>
void whileDoing(const std::string& activity, Work&& work) {
  try {
    work();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory{activity};
  }
}

}  // namespace tamber
