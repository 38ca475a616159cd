// The end of the process by a signal while a new output is incomplete, on
// POSIX (signal_end_posix.h). The handler does only what POSIX allows in
// one, on state that was set before the signals were let through: it erases
// the progress line (EraseProgressFromSignal, which is async-signal-safe
// itself), looks at the file and the name (fstat, lstat), removes the name
// (unlink) while it still leads to the file, gives the signal back its
// default action (sigaction) and sends it again (raise), which ends the
// process once the handler lets it through (sigprocmask).

#include "platform/signal_end_posix.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "platform/progress.h"

namespace platform {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndSignalCount = static_cast<int>(std::size(kEndSignals));

// The file that a signal removes, or -1. The name is set before the
// descriptor, and the descriptor is cleared before the name changes, both
// while the signals are held, so the handler never sees one without the
// other.
volatile sig_atomic_t RemovedDescriptor = -1;
std::string RemovedName;
const char* volatile RemovedNameText = nullptr;

// What each signal did before the handler was put in place, whether it took
// its place (an ignored signal keeps its disposition), and whether it is in
// place: from RemoveAtEndSignal to KeepAtEndSignal, and while the progress
// line is shown.
struct sigaction Before[kEndSignalCount];
bool Caught[kEndSignalCount] = {};
bool HandlerInPlace = false;
bool ProgressShown = false;

// The depth of HoldEndSignals, and the mask before the outermost one.
int Holds = 0;
sigset_t MaskBeforeHold;

sigset_t EndSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : kEndSignals) sigaddset(&signals, signal_number);
  return signals;
}

// The test of DiscardNewFile: the name, not followed through a link, is
// still the entry of the open file.
void RemoveIfStillNamed(const char* name, int descriptor) {
  struct stat opened;
  struct stat named;
  if (fstat(descriptor, &opened) == 0 && lstat(name, &named) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
    unlink(name);
  }
}

// Ends the process by the signal, by its default action, as it would have
// ended without the handler. The signal is blocked while its handler runs,
// so it waits once raised, and the unblock delivers it.
void EndByDefault(int signal_number) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal_number, &standard, nullptr);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// The handler of the four signals, each of which is blocked while it runs.
// The progress line is erased first, so that the screen ends as that of a
// run without it.
void EndBySignal(int signal_number) {
  EraseProgressFromSignal();
  const int descriptor = RemovedDescriptor;
  if (descriptor >= 0) RemoveIfStillNamed(RemovedNameText, descriptor);
  EndByDefault(signal_number);
}

// Puts the handler in place of every signal that is not ignored.
void CatchEndSignals() {
  if (HandlerInPlace) return;
  HandlerInPlace = true;
  struct sigaction handler = {};
  handler.sa_handler = EndBySignal;
  handler.sa_mask = EndSignals();
  handler.sa_flags = SA_RESTART;
  for (int index = 0; index < kEndSignalCount; ++index) {
    sigaction(kEndSignals[index], nullptr, &Before[index]);
    Caught[index] = (Before[index].sa_flags & SA_SIGINFO) != 0 ||
                    Before[index].sa_handler != SIG_IGN;
    if (Caught[index]) sigaction(kEndSignals[index], &handler, nullptr);
  }
}

void RestoreEndSignals() {
  if (!HandlerInPlace) return;
  HandlerInPlace = false;
  for (int index = 0; index < kEndSignalCount; ++index) {
    if (Caught[index]) sigaction(kEndSignals[index], &Before[index], nullptr);
    Caught[index] = false;
  }
}

}  // namespace

// sigprocmask() acts on the calling thread, as pthread_sigmask() would; the
// program has no other thread.
void HoldEndSignals() {
  if (Holds++ > 0) return;
  sigset_t signals = EndSignals();
  sigprocmask(SIG_BLOCK, &signals, &MaskBeforeHold);
}

void ReleaseEndSignals() {
  if (Holds == 0 || --Holds > 0) return;
  sigprocmask(SIG_SETMASK, &MaskBeforeHold, nullptr);
}

void RemoveAtEndSignal(const std::string& name, int descriptor) {
  KeepAtEndSignal();
  RemovedName = name;
  RemovedNameText = RemovedName.c_str();
  CatchEndSignals();
  RemovedDescriptor = descriptor;
}

void KeepAtEndSignal() {
  if (RemovedDescriptor < 0) return;
  RemovedDescriptor = -1;
  if (!ProgressShown) RestoreEndSignals();
}

void EraseAtEndSignal(bool shown) {
  ProgressShown = shown;
  if (shown) {
    CatchEndSignals();
  } else if (RemovedDescriptor < 0) {
    RestoreEndSignals();
  }
}

}  // namespace platform
