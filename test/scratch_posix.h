// Helpers that only the POSIX platform tests need, beside those of
// test/scratch.h.

#ifndef SNIPWELL_TEST_SCRATCH_POSIX_H_
#define SNIPWELL_TEST_SCRATCH_POSIX_H_

#include <pthread.h>

#include <string>

#include "test/scratch.h"

namespace scratch {

// Opens a new pseudo-terminal: `controller` is the side of the program that
// runs it (a terminal emulator), `name` names the terminal itself. False,
// with the reason in `failure`, when the system has none to give.
bool OpenTerminal(Stream* controller, std::string* name, std::string* failure);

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

#endif  // SNIPWELL_TEST_SCRATCH_POSIX_H_
