#pragma once
// The temporary files of saves in progress, removed when the run ends
// abruptly: on a fatal signal (Ctrl-C, a terminal closed, the reader of the
// console gone) and when PLplot ends the process from inside a plot. An
// older file of the saved name is never touched: it is replaced only by a
// finished save (ReplacementFile::commit).
#include <string>

namespace tamber {

// Registers the temporary file `path` (an absolute name) until unregistered;
// up to a handful at once (a plot and an export never overlap), further ones
// are not registered.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);

// Removes every registered temporary file. Safe in a signal handler: it
// calls unlink(2) only.
void removeTemporaryFiles() noexcept;

// On SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, and on the signals of a
// crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), the registered temporary
// files are removed, then the signal takes its usual course (the run ends
// with its usual status). SIGXFSZ is ignored: a write past the file-size
// limit then fails with EFBIG, which the checked writes report, instead of
// killing the run without a word.
void installTemporaryFileCleanup();

}  // namespace tamber
