#pragma once
// The top level of Tamber: banner, input files, choice of variable, loading,
// summary and the main menu.
#include "driver/console.h"

namespace tamber {

// Runs one whole session of the program on `console`. Returns normally after
// "Normal termination of program"; ends early by throwing the types of
// driver/program_exit.h.
void runProgram(Console& console);

}  // namespace tamber
