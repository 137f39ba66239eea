#pragma once
// The temporary files of saves in progress, removed when the run ends
// abruptly: on a fatal signal (Ctrl-C, a terminal closed, the reader of the
// console gone) and when PLplot ends the process from inside a plot. An
// older file of the saved name is never touched: it is replaced only by a
// finished save (ReplacementFile::commit).
#include <string>
#include <vector>

namespace tamber {

// Registers the temporary file `path` (an absolute name) until unregistered;
// up to a handful at once (a plot and an export never overlap), further ones
// are not registered.
void registerTemporaryFile(const std::string& path);
void unregisterTemporaryFile(const std::string& path);

// Creates the temporary file `path` (an absolute name) with
// open(path, flags | O_CREAT | O_EXCL, mode) and registers it, the signals
// of installTemporaryFileCleanup held back meanwhile: no signal can end the
// run between the file's creation and its registration, which would leave
// it behind. Returns the descriptor, or -1 with errno set by the open.
int createTemporaryFile(const std::string& path, int flags, unsigned mode);

// Removes every registered temporary file. Safe in a signal handler: it
// calls unlink(2) only.
void removeTemporaryFiles() noexcept;

// On every signal whose usual course ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE; SIGUSR1 and SIGUSR2, SIGALRM, SIGVTALRM and
// SIGPROF, the CPU-time limit's SIGXCPU, SIGPWR, SIGIO, SIGSTKFLT, the
// real-time signals; and those of a crash: SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS) the registered temporary files are removed, then
// the signal takes its usual course (the run ends with its usual status, and
// a core dump where the signal makes one). SIGXFSZ is ignored: a write past
// the file-size limit then fails with EFBIG, which the checked writes
// report, instead of killing the run without a word.
void installTemporaryFileCleanup();

// The signals installTemporaryFileCleanup handles, for the tests.
std::vector<int> temporaryFileSignals();

}  // namespace tamber
