/*
 * Writes the session's closing line to the caller's console, then returns normally.
 */
#include "driver/driver.h"

namespace tamber {

void runProgram(Console& console) {
  console.menuLine("Normal termination of program");
}

}  // namespace tamber
