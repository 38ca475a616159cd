// Helpers that only the POSIX platform tests need, beside those of
// test/scratch.h.

#ifndef SNIPWELL_TEST_SCRATCH_POSIX_H_
#define SNIPWELL_TEST_SCRATCH_POSIX_H_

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

}  // namespace scratch

#endif  // SNIPWELL_TEST_SCRATCH_POSIX_H_
