// Runs the program under test as a child process and captures what it does.
//
// The program is named by the environment variable SNIPWELL_PROGRAM. The
// optional SNIPWELL_PREFIX holds words, separated by spaces, of a command that
// the program is started under: wine for the Windows program, qemu-user for
// a Linux program of another processor. When SNIPWELL_PREFIX_SETTING names an
// option of that command (qemu's -E), a run's own environment settings go to
// the program through it, each after the option, and the command itself runs
// in the runner's environment: a preloaded library is then one for the
// program's processor, which the emulator could not load. Every run gets
// the bytes of its standard input from a file or a pipe, and hands back the
// exact bytes of standard output and standard error, the exit code and how the
// child ended. A child that runs past its time limit is killed. For the tests
// of faults a run can also have standard input or output closed or broken, an
// environment of its own and limits on its resources.
//
// For the Windows program the launcher (SNIPWELL_LAUNCHER) starts the program
// when a run needs an exact raw command line or a missing standard handle
// (raw_command_line.h). Its being named is what marks the program as a
// Windows program (IsWindowsProgram, child_command.h).

#ifndef SNIPWELL_E2E_RUNNER_H_
#define SNIPWELL_E2E_RUNNER_H_

#include <string>

#include "run_options.h"

namespace e2e {

struct RunResult {
  // Exact bytes that the child wrote to standard output and standard error.
  // For kBrokenPipe, `Output` holds what the reader took; for kClosed and
  // kPath it stays empty.
  std::string Output;
  std::string ErrorOutput;
  // True when the child exited by itself; `ExitCode` is then its code.
  bool Exited = false;
  int ExitCode = -1;
  // True when a signal ended the child; `SignalNumber` tells which.
  bool Signaled = false;
  int SignalNumber = 0;
  // True when the runner killed the child at its time limit.
  bool TimedOut = false;
  // For kPipe: the child ended while its input pipe was still open.
  bool EndedWithInputOpen = false;
  // What went wrong when the runner could not run the child at all.
  std::string Failure;
};

// Starts the program under test, feeds its input, waits for its end and
// collects the results.
RunResult RunChild(const RunOptions& options);

}  // namespace e2e

#endif  // SNIPWELL_E2E_RUNNER_H_
