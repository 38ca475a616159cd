// Streams in the conditions that only POSIX has, for the POSIX platform
// tests, beside the helpers of test/scratch.h: a pseudo-terminal, the
// non-blocking mode of an open file, and a signal that interrupts a call
// that waits.

#ifndef SNIPWELL_TEST_STREAM_CONDITIONS_POSIX_H_
#define SNIPWELL_TEST_STREAM_CONDITIONS_POSIX_H_

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "test/scratch.h"

namespace scratch {

// Opens a new pseudo-terminal: `controller` is the side of the program that
// runs it (a terminal emulator), `name` names the terminal itself. False,
// with the reason in `failure`, when the system has none to give.
bool OpenTerminal(Stream* controller, std::string* name, std::string* failure);

// The fixture `Base` with a new pseudo-terminal for each test, closed at its
// end. A test is skipped, with the reason, where the system has none to
// give.
template <typename Base>
class TerminalTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    std::string failure;
    if (!OpenTerminal(&controller_, &terminal_, &failure)) {
      GTEST_SKIP() << failure;
    }
  }

  void TearDown() override {
    Base::TearDown();
    if (controller_ != kNoStream) CloseStream(controller_);
  }

  // The side of the terminal emulator, and the name of the terminal.
  Stream controller_ = kNoStream;
  std::string terminal_;
};

// Sets or clears O_NONBLOCK on the open file that the stream refers to, and
// so on every descriptor that shares it.
void SetNonBlocking(Stream stream, bool non_blocking);

// Catches SIGUSR1 from now on with a handler that asks for no restart, so
// that the signal interrupts a call that waits: the call ends with EINTR, or
// with a short count when it has moved some bytes already. The count of the
// signals caught starts again from 0.
void CatchInterruptions();
int InterruptionsCaught();

// Sends SIGUSR1 to `thread` `count` times, 20 ms apart, beginning 20 ms from
// now: to a thread that waits in a call by then, each one interrupts it.
void Interrupt(pthread_t thread, int count);

}  // namespace scratch

#endif  // SNIPWELL_TEST_STREAM_CONDITIONS_POSIX_H_
