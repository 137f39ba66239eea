#include "ground/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace tamber {

namespace {

// A fixed table, so that the signal handler reads no memory that is being
// allocated or freed: a slot's name is written while it is Filling and read
// only once it is Ready.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kNameSize = 4096;  // PATH_MAX

enum SlotState : int { Free = 0, Filling = 1, Ready = 2 };

struct Slot {
  std::atomic<int> state{Free};
  char name[kNameSize];
};

std::array<Slot, kSlots> slots;

// The signals whose default action ends the process (signal(7)): those
// that end a run from outside, and those of a crash (in a library, say).
// The temporary files go before the signal takes its course. The real-time
// signals are added at run time.
constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE,  SIGUSR1,   SIGUSR2, SIGALRM,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,    SIGSTKFLT, SIGSEGV, SIGBUS,
                                 SIGFPE,  SIGILL,  SIGABRT,   SIGTRAP, SIGSYS};

// What each signal did before: its usual course, restored once the
// temporary files are gone (the default action, or a handler installed
// before, such as a sanitizer's crash report).
struct sigaction previous[NSIG];

extern "C" void onFatalSignal(int signalNumber) {
  removeTemporaryFiles();
  ::sigaction(signalNumber, &previous[signalNumber], nullptr);
  // Blocked while this handler runs, the signal is taken its usual course as
  // soon as the handler returns (a fault's instruction faults again).
  ::raise(signalNumber);
}

}  // namespace

void registerTemporaryFile(const std::string& path) {
  if (path.empty() || path.size() >= kNameSize) return;
  for (Slot& slot : slots) {
    int expected = Free;
    if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(slot.name, path.c_str(), path.size() + 1);
    slot.state.store(Ready);
    return;
  }
}

void unregisterTemporaryFile(const std::string& path) {
  for (Slot& slot : slots) {
    if (slot.state.load() == Ready && path == slot.name) {
      slot.state.store(Free);
      return;
    }
  }
}

void removeTemporaryFiles() noexcept {
  for (Slot& slot : slots) {
    if (slot.state.load() == Ready) (void)::unlink(slot.name);
  }
}

std::vector<int> temporaryFileSignals() {
  std::vector<int> out(std::begin(kFatalSignals), std::end(kFatalSignals));
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) out.push_back(signalNumber);
  return out;
}

int createTemporaryFile(const std::string& path, int flags, unsigned mode) {
  sigset_t all, before;
  sigemptyset(&all);
  for (int signalNumber : temporaryFileSignals()) sigaddset(&all, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
  const int openError = errno;
  if (fd >= 0) registerTemporaryFile(path);
  // A signal that came meanwhile is taken now, and finds the file registered.
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = openError;
  return fd;
}

void installTemporaryFileCleanup() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : temporaryFileSignals()) {
    // A signal ignored when the program started (nohup, a shell's
    // background job) stays ignored.
    if (::sigaction(signalNumber, nullptr, &previous[signalNumber]) != 0) continue;
    if ((previous[signalNumber].sa_flags & SA_SIGINFO) == 0 && previous[signalNumber].sa_handler == SIG_IGN) continue;
    ::sigaction(signalNumber, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tamber
