#pragma once
// The command line of tamber. The program is a dialogue on standard input;
// its one setting is the width of the figures it saves (`--figure-width MM`,
// or the environment variable TAMBER_FIGURE_WIDTH). `tamber --help` and
// `tamber --version` answer without starting it, and anything else is
// refused, so that a file name typed after the program's name is not
// silently ignored.
#include <optional>
#include <span>
#include <string>

#include "ground/console.h"
#include "plotting/figure.h"

namespace tamber {

// What the arguments after the program's name ask for.
enum class CommandLineRequest {
  Dialogue,  // no arguments, or the figure width alone: the dialogue starts
  Help,      // exactly "--help": the usage on standard output, status 0
  Version,   // exactly "--version": the version on standard output, status 0
  Refused,   // anything else: a notice and the usage on standard error, status kExitUsage
};

// The command line read: its request, the figure width for the dialogue
// (from "--figure-width MM" or "--figure-width=MM", else from
// `environmentWidth`, TAMBER_FIGURE_WIDTH when set, else the default), and
// for a refusal the notice saying why.
struct CommandLine {
  CommandLineRequest request = CommandLineRequest::Dialogue;
  double figureWidth = kDefaultFigureWidth;
  std::string refusal;
};
CommandLine readCommandLine(std::span<const std::string> arguments, const char* environmentWidth);

// The usage shown by --help and after a refused command line: what the
// program does, how to replay an answers file, its environment variables,
// the files it writes and its exit statuses.
void writeUsage(Console& console);

// Answers the command line before the dialogue. Returns the exit status when
// the arguments ask for something other than the dialogue (the usage and the
// version go to `out`, a refusal to `err`), nothing when the dialogue is to
// start; `figureWidth` then holds the run's figure width.
std::optional<int> answerCommandLine(std::span<const std::string> arguments, const char* environmentWidth,
                                     Console& out, Console& err, double& figureWidth);

}  // namespace tamber
