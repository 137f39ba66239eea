#pragma once
// The command line of tamber. The program is a dialogue on standard input
// and takes no arguments for its work; `tamber --help` and `tamber --version`
// answer without starting it, and anything else is refused, so that a file
// name typed after the program's name is not silently ignored.
#include <optional>
#include <span>
#include <string>

#include "ground/console.h"

namespace tamber {

// What the arguments after the program's name ask for.
enum class CommandLineRequest {
  Dialogue,  // no arguments: the dialogue starts as usual
  Help,      // exactly "--help": the usage on standard output, status 0
  Version,   // exactly "--version": the version on standard output, status 0
  Refused,   // anything else: a notice and the usage on standard error, status kExitUsage
};
CommandLineRequest commandLineRequest(std::span<const std::string> arguments);

// The usage shown by --help and after a refused command line: what the
// program does, how to replay an answers file, its environment variables,
// the files it writes and its exit statuses.
void writeUsage(Console& console);

// Answers the command line before the dialogue. Returns the exit status when
// the arguments ask for something other than the dialogue (the usage and the
// version go to `out`, a refusal to `err`), nothing when the dialogue is to
// start.
std::optional<int> answerCommandLine(std::span<const std::string> arguments, Console& out, Console& err);

}  // namespace tamber
