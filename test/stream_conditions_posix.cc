// The POSIX-only stream conditions of the platform tests: pseudo-terminals,
// non-blocking mode and interrupting signals.

#include "test/stream_conditions_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "test/scratch.h"

namespace scratch {

namespace {

// Sets up pseudo-terminals, the O_NONBLOCK flag and interrupting signals. The signals share one
// process-wide counter: CatchInterruptions installs the handler that raises it and
// InterruptionsCaught reads it. CatchInterruptions has to come before Interrupt, because the
// default action of SIGUSR1 ends the process.
volatile sig_atomic_t Interruptions = 0;

void CountInterruption(int) { Interruptions = Interruptions + 1; }

}  // namespace

bool OpenTerminal(Stream* controller, std::string* name, std::string* failure) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    *failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const char* terminal = nullptr;
  // The terminal side can be opened only after grantpt and unlockpt; the chain stops at the first
  // failure, so errno still belongs to that call.
  if (grantpt(master) != 0 || unlockpt(master) != 0 ||
      (terminal = ptsname(master)) == nullptr) {
    *failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
    // Closed after the message is built, since close may change errno.
    close(master);
    return false;
  }
  *controller = master;
  *name = terminal;
  return true;
}

void CatchInterruptions() {
  struct sigaction interrupting = {};
  interrupting.sa_handler = CountInterruption;
  sigemptyset(&interrupting.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &interrupting, nullptr), 0);
  Interruptions = 0;
}

int InterruptionsCaught() { return Interruptions; }

void Interrupt(pthread_t thread, int count) {
  for (int signal = 0; signal < count; ++signal) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(thread, SIGUSR1);
  }
}

void SetNonBlocking(Stream stream, bool non_blocking) {
  int descriptor = static_cast<int>(stream);
  // F_SETFL replaces the status flags as a whole, so the current ones are read first and only one
  // bit is changed.
  int flags = fcntl(descriptor, F_GETFL);
  ASSERT_GE(flags, 0);
  flags = non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  EXPECT_EQ(fcntl(descriptor, F_SETFL, flags), 0);
}

}  // namespace scratch
