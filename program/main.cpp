// Entry point of tamber: answers --help and --version, sets PLPLOT_LIB, runs
// the program, and turns the ways a run can end into the console's last lines
// and the exit status.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ground/console.h"
#include "ground/program_exit.h"
#include "ground/temporary_files.h"
#include "program/command_line.h"
#include "program/driver.h"
#include "program/kernel_failures.h"
#include "splines/spline_failure.h"

namespace {

// What a fatal stop says, for standard error: its lines without their
// indentation, on one line.
std::string stopText(const tamber::FatalStop& stop) {
  std::string text;
  for (const std::string& line : stop.lines) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += line.substr(first);
  }
  return text;
}

int finishFatalStop(tamber::Console& console, const tamber::FatalStop& stop) {
  for (const std::string& text : stop.lines) console.line(text);
  // Standard error hears of every fatal stop, so that a run whose console
  // goes elsewhere (a log, /dev/null) does not end in silence.
  std::cout.flush();
  std::cerr << "tamber: " << (stop.diagnostic.empty() ? stopText(stop) : stop.diagnostic) << "\n";
  try {
    switch (stop.wait) {
      case tamber::FatalStop::Wait::None:
        break;
      case tamber::FatalStop::Wait::Notice:
        console.noticeWait(stop.waitText);
        break;
      case tamber::FatalStop::Wait::ReturnPause:
        console.returnPause(stop.waitText);
        break;
    }
  } catch (const tamber::EndOfInput&) {
    std::cout.flush();
    std::cerr << "tamber: end of input while waiting to stop; the run ends.\n";
  }
  std::cout.flush();
  return tamber::kExitFatalStop;
}

// The end of a run that ran out of memory while doing `activity`.
tamber::FatalStop outOfMemory(const std::string& activity) {
  return tamber::FatalStop{{"", " Tamber ran out of memory while " + activity + ".", " Program Terminating..."},
                           tamber::FatalStop::Wait::None,
                           "",
                           "out of memory while " + activity};
}

}  // namespace

int main(int argc, char* argv[]) {
  // Only --help, --version and the figure width are taken; anything else is
  // refused before the dialogue starts.
  tamber::RunOptions options;
  {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);  // argc may be 0
    tamber::Console out(std::cin, std::cout), err(std::cin, std::cerr);
    if (std::optional<int> status =
            tamber::answerCommandLine(arguments, std::getenv("TAMBER_FIGURE_WIDTH"), out, err, options.figureWidth)) {
      std::cout.flush();
      return *status;
    }
  }

  // PLplot finds its fonts through PLPLOT_LIB; any earlier value is replaced.
  setenv("PLPLOT_LIB", TAMBER_PLPLOT_LIB, 1);
  // A fatal signal removes the temporary file of a save in progress; a file
  // growing past the size limit fails its write instead of killing the run.
  tamber::installTemporaryFileCleanup();

  tamber::Console console(std::cin, std::cout);
  // A person at a terminal gets a typo asked again; a replayed answers file
  // keeps its strict reading.
  console.setTerminal(::isatty(STDIN_FILENO) == 1);
  // Long work shows its progress only to a person watching.
  console.setOutputTerminal(::isatty(STDOUT_FILENO) == 1);
  int status = tamber::kExitNormal;
  try {
    tamber::runProgram(console, options);
  } catch (const tamber::FatalStop& stop) {
    status = finishFatalStop(console, stop);
  } catch (const tamber::SplineFailure& failure) {
    status = finishFatalStop(console, tamber::fatalStopOf(failure));
  } catch (const tamber::InputConversionError& error) {
    std::cout.flush();
    std::cerr << "\ntamber: input conversion error: " << error.message << "\n"
              << "tamber: the run ends here; the files written so far are closed.\n";
    status = tamber::kExitInputConversion;
  } catch (const tamber::EndOfInput& end) {
    std::cout.flush();
    std::cerr << "\ntamber: end of input";
    if (!end.prompt.empty()) std::cerr << " at the prompt \"" << end.prompt << "\"";
    std::cerr << "; the run ends here, the files written so far are closed.\n";
    status = tamber::kExitEndOfInput;
  } catch (const tamber::OutOfMemory& out) {
    status = finishFatalStop(console, outOfMemory(out.activity));
  } catch (const std::bad_alloc&) {
    status = finishFatalStop(console, outOfMemory("working"));
  }
  // The console's lines must have reached it: a run whose transcript was
  // lost (standard output closed, or a full disk) did not end normally.
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "tamber: the console output (standard output) could not be written; the run's transcript is "
                 "incomplete.\n";
    if (status == tamber::kExitNormal) status = tamber::kExitFatalStop;
  }
  return status;
}
