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
// Windows program.

#ifndef SNIPWELL_E2E_RUNNER_H_
#define SNIPWELL_E2E_RUNNER_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace e2e {

// Where the child's standard input comes from.
enum class InputKind {
  // A regular file that holds the input bytes; input ends after them.
  kFile,
  // A pipe that the runner writes the input bytes into. It closes the pipe
  // after the last byte, or after `InputHold` when that is set.
  kPipe,
  // The file system object named by `InputPath`, opened for reading.
  kPath,
  // No standard input at all: descriptor 0 is closed in the child. The
  // Windows program is started by the launcher with a null standard input
  // handle instead, as wine may reuse a closed descriptor.
  kClosed,
};

// Where the child's standard output goes.
enum class OutputKind {
  // A regular file of the runner; its bytes come back in `Output`.
  kFile,
  // Nowhere: descriptor 1 is closed in the child, or the launcher gives the
  // Windows program a null standard output handle.
  kClosed,
  // The file system object named by `OutputPath`, opened for writing.
  kPath,
  // A pipe whose reader goes away: the runner takes the first
  // `OutputTaken` bytes into `Output` and then closes its end. With 0 the
  // reader is gone before the child starts.
  kBrokenPipe,
  // A pipe that the runner reads to its end; its bytes come back in
  // `Output`.
  kPipe,
};

struct RunOptions {
  // The arguments after the program's name, passed exactly as they are.
  std::vector<std::string> Arguments;
  // When set, the program gets this raw command line after its name and one
  // space, byte for byte, in place of `Arguments`. Only a Windows program has
  // a raw command line, so this needs the launcher.
  std::optional<std::string> RawArguments;
  // The bytes of standard input, for kFile and kPipe.
  std::string Input;
  e2e::InputKind InputKind = e2e::InputKind::kFile;
  // For kPipe: how long the pipe stays open after its last byte. The runner
  // stops waiting as soon as the child has ended.
  std::chrono::milliseconds InputHold{0};
  // For kPipe: how long the runner waits after the start before it writes the
  // first byte, as a person who types a moment late.
  std::chrono::milliseconds InputDelay{0};
  // The child's ends of its input and output pipes are in non-blocking mode,
  // as some runtimes hand them over.
  bool NonblockingPipes = false;
  // For kPath: the name of what standard input is opened on.
  std::string InputPath;
  e2e::OutputKind OutputKind = e2e::OutputKind::kFile;
  // For OutputKind::kPath: the name of what standard output is opened on.
  std::string OutputPath;
  // For kBrokenPipe: how many bytes the reader takes before it goes away.
  std::size_t OutputTaken = 0;
  // Settings "NAME=value" added to the child's environment, replacing any
  // of the same name.
  std::vector<std::string> Environment;
  // Limits set in the child just before the program starts.
  std::vector<ResourceLimit> Limits;
  // When set, the cgroup.procs file of a cgroup that the child moves itself
  // into just before the program starts.
  std::string CgroupProcs;
  // Words of a command that the child's whole command runs under, before the
  // prefix: setpriv, for a run as another user (unprivileged_user.h).
  std::vector<std::string> Wrapper;
  // The child's working directory. Empty means the runner's own.
  std::string WorkingDirectory;
  // The child is killed when it runs longer than this.
  std::chrono::milliseconds TimeLimit{30000};
};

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

// True when the program under test is a Windows program, run under a prefix
// with the Windows helpers: SNIPWELL_LAUNCHER names the launcher. It belongs
// to what the child is (child_command.cc).
bool IsWindowsProgram();

}  // namespace e2e

#endif  // SNIPWELL_E2E_RUNNER_H_
