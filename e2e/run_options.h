// What a run of the program under test is asked to be: its arguments or raw
// command line, where its standard input comes from and where its standard
// output goes, its environment, its limits and its time limit. The runner
// (runner.h) serves a run after these options; what the child is made of
// (child_command.h) is read from them too.

#ifndef SNIPWELL_E2E_RUN_OPTIONS_H_
#define SNIPWELL_E2E_RUN_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <map>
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
  // Signals that the program starts with ignored, as nohup leaves SIGHUP
  // and a shell without job control SIGINT and SIGQUIT for a background job.
  std::vector<int> IgnoredSignals;
  // Words of a command that the child's whole command runs under, before the
  // prefix: setpriv, for a run as another user (unprivileged_user.h).
  std::vector<std::string> Wrapper;
  // Files of the suite that the child uses copies of, each suite path with
  // the copy's: wherever the path stands alone, or as the value of a setting
  // (NAME=path), in the words of the child's command before the program's
  // arguments and in the settings of `Environment`. An unprivileged user
  // gets copies in its home of what it cannot reach (unprivileged_user.h).
  std::map<std::string, std::string> Copies;
  // The child's working directory. Empty means the runner's own.
  std::string WorkingDirectory;
  // For the Windows program: when set, the launcher starts it in a console
  // of its own and sends that console Ctrl+C once the file of this name, in
  // the child's working directory, exists; the launcher tells on standard
  // error that it did, and the program's full exit code.
  std::string ControlCOnceExists;
  // The child is killed when it runs longer than this.
  std::chrono::milliseconds TimeLimit{30000};
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_RUN_OPTIONS_H_
