// Runs the program under test: the child (child_command.h) gets its working
// directory, its environment and resource limits, and standard input, output
// and error on files or pipes of the runner; a standard descriptor is left
// closed only when the run asks for that. While it waits for the child's end,
// the runner feeds the input pipe and takes from the output pipe without
// blocking, and it kills the child's whole process group when the time limit
// has passed. What the runner needs of its own process is set up once,
// before the first test.

#include "runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "child_command.h"
#include "process.h"
#include "raw_command_line.h"
#include "work_files.h"

namespace e2e {
namespace {

// The files of one run: the child's ends of standard input, output and error
// (Input, Output, ErrorOutput), and the runner's ends of the input and output
// pipes (PipeWriter, OutputReader). The input file, the files that catch
// standard output and standard error and the launcher's command line live in
// a directory of their own, apart from the child's working directory. A
// descriptor that stays closed is -1 here.
struct RunFiles {
  ScratchDirectory Directory;
  Descriptor Input;
  Descriptor Output;
  Descriptor ErrorOutput;
  Descriptor PipeWriter;
  Descriptor OutputReader;
};

int OpenForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Prepares standard input: the child's end goes into `files->Input`, and for
// a pipe the runner's end into `files->PipeWriter`.
bool OpenInput(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (options.InputKind == InputKind::kClosed && !NeedsLauncher(options)) {
    return true;
  }
  if (options.InputKind == InputKind::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *failure = "cannot make the input pipe";
      return false;
    }
    files->Input.Reset(ends[0]);
    files->PipeWriter.Reset(ends[1]);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    if (options.NonblockingPipes) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    return true;
  }
  std::string path = options.InputPath;
  // The launcher itself reads nothing.
  if (options.InputKind == InputKind::kClosed) path = "/dev/null";
  if (options.InputKind == InputKind::kFile) {
    path = files->Directory.PathOf("input");
    if (!WriteFileBytes(path, options.Input)) {
      *failure = "cannot write the input file";
      return false;
    }
  }
  files->Input.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!files->Input.IsOpen()) *failure = "cannot open the input " + path;
  return files->Input.IsOpen();
}

// A pipe for standard output whose reader takes `options.OutputTaken` bytes
// at most (kBrokenPipe) or everything (kPipe); with 0 the reader's end is
// closed at once.
bool OpenOutputPipe(const RunOptions& options, RunFiles* files,
                    std::string* failure) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *failure = "cannot make the output pipe";
    return false;
  }
  files->OutputReader.Reset(ends[0]);
  files->Output.Reset(ends[1]);
  if (options.NonblockingPipes) fcntl(ends[1], F_SETFL, O_NONBLOCK);
  if (options.OutputKind == OutputKind::kBrokenPipe &&
      options.OutputTaken == 0) {
    files->OutputReader.Close();
  }
  return true;
}

// Prepares standard output: the child's end goes into `files->Output`, and
// for a pipe the runner's end into `files->OutputReader`.
bool OpenOutput(const RunOptions& options, RunFiles* files,
                std::string* failure) {
  switch (options.OutputKind) {
    case OutputKind::kClosed:
      if (!NeedsLauncher(options)) return true;
      // The launcher itself writes nothing there.
      files->Output.Reset(OpenForWriting(files->Directory.PathOf("output")));
      break;
    case OutputKind::kBrokenPipe:
    case OutputKind::kPipe:
      return OpenOutputPipe(options, files, failure);
    case OutputKind::kPath:
      files->Output.Reset(
          open(options.OutputPath.c_str(), O_WRONLY | O_CLOEXEC));
      break;
    case OutputKind::kFile:
      files->Output.Reset(OpenForWriting(files->Directory.PathOf("output")));
      break;
  }
  if (!files->Output.IsOpen()) *failure = "cannot open the standard output";
  return files->Output.IsOpen();
}

bool OpenFiles(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (files->Directory.Path().empty()) {
    *failure = "cannot make a directory for the run's files";
    return false;
  }
  if (!OpenInput(options, files, failure)) return false;
  if (!OpenOutput(options, files, failure)) return false;
  files->ErrorOutput.Reset(OpenForWriting(files->Directory.PathOf("error")));
  if (!files->ErrorOutput.IsOpen()) {
    *failure = "cannot create the file for standard error";
    return false;
  }
  return !NeedsLauncher(options) ||
         WriteCommandTail(options.Arguments, options.RawArguments,
                          files->Directory.PathOf("command_line"), failure);
}

// Writes the pipe's input bytes as fast as the child takes them, from the
// end of the delay on, and closes the pipe once they are all in and the hold
// time has passed.
class PipeFeeder {
 public:
  PipeFeeder(Descriptor* pipe, const std::string& bytes,
             std::chrono::milliseconds delay, std::chrono::milliseconds hold)
      : pipe_(pipe), bytes_(bytes), start_(Clock::now() + delay), hold_(hold) {}

  void Feed() {
    if (!pipe_->IsOpen() || Clock::now() < start_) return;
    while (written_ < bytes_.size()) {
      ssize_t count = write(pipe_->Get(), bytes_.data() + written_,
                            bytes_.size() - written_);
      if (count < 0 && errno == EAGAIN) return;
      if (count <= 0) break;  // The child has closed its end.
      written_ += static_cast<std::size_t>(count);
    }
    if (written_ < bytes_.size()) {
      pipe_->Close();
      return;
    }
    if (!all_written_at_) all_written_at_ = Clock::now();
    if (Clock::now() - *all_written_at_ >= hold_) pipe_->Close();
  }

  bool IsOpen() const { return pipe_->IsOpen(); }

 private:
  Descriptor* pipe_;
  const std::string& bytes_;
  Clock::time_point start_;
  std::chrono::milliseconds hold_;
  std::size_t written_ = 0;
  std::optional<Clock::time_point> all_written_at_;
};

// Takes what the child has written into the output pipe so far, until
// `taken` holds `limit` bytes, and then closes the pipe: from then on the
// reader has gone. The pipe is closed too once the child has closed its end.
void TakeOutput(Descriptor* pipe, std::size_t limit, std::string* taken) {
  if (!pipe->IsOpen()) return;
  PipeTake take =
      TakeFromPipe(pipe->Get(), limit - taken->size(), Clock::now());
  taken->append(take.Bytes);
  if (take.Ended || taken->size() >= limit) pipe->Close();
}

void RecordStatus(int status, RunResult* result) {
  result->Exited = WIFEXITED(status);
  if (result->Exited) result->ExitCode = WEXITSTATUS(status);
  result->Signaled = WIFSIGNALED(status);
  if (result->Signaled) result->SignalNumber = WTERMSIG(status);
}

// Starts the child, then waits for its end, feeding the input pipe and taking
// from the output pipe meanwhile. Fills everything of `result` but the
// captured bytes of files.
void StartAndWait(const RunOptions& options, RunFiles* files,
                  RunResult* result) {
  ChildPlan plan;
  plan.Words = CommandWords(options, files->Directory.PathOf("command_line"));
  plan.Standard[0] = files->Input.Get();
  plan.Standard[1] = files->Output.Get();
  plan.Standard[2] = files->ErrorOutput.Get();
  plan.Directory = options.WorkingDirectory;
  plan.Environment = ChildEnvironment(options);
  plan.Limits = options.Limits;
  plan.CgroupProcs = options.CgroupProcs;
  plan.IgnoredSignals = options.IgnoredSignals;
  Clock::time_point deadline = Clock::now() + options.TimeLimit;
  pid_t child = StartChild(plan, &result->Failure);
  files->Input.Close();
  files->Output.Close();
  if (child < 0) return;
  PipeFeeder feeder(&files->PipeWriter, options.Input, options.InputDelay,
                    options.InputHold);
  bool feeding = options.InputKind == InputKind::kPipe;
  const std::size_t limit = options.OutputKind == OutputKind::kPipe
                                ? std::numeric_limits<std::size_t>::max()
                                : options.OutputTaken;
  int status = 0;
  result->TimedOut = !ReapBy(child, deadline, &status, [&] {
    if (feeding) feeder.Feed();
    TakeOutput(&files->OutputReader, limit, &result->Output);
  });
  result->EndedWithInputOpen = feeding && feeder.IsOpen();
  TakeOutput(&files->OutputReader, limit, &result->Output);
  RecordStatus(status, result);
}

// Opens /dev/null on any of the runner's own standard descriptors that is
// closed, so that no descriptor of a run can take its number and be lost in
// the child's dup2.
void FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// The set-up of the runner's own process, once before the first test: a
// child that stops reading must not kill the runner with SIGPIPE, and the
// runner's standard descriptors are all open.
class RunnerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    FillStandardDescriptors();
  }
};

::testing::Environment* const kRunnerEnvironment =
    ::testing::AddGlobalTestEnvironment(new RunnerEnvironment);

}  // namespace

RunResult RunChild(const RunOptions& options) {
  RunResult result;
  result.Failure = MissingPrerequisite(options);
  if (!result.Failure.empty()) return result;
  RunFiles files;
  if (!OpenFiles(options, &files, &result.Failure)) return result;
  StartAndWait(options, &files, &result);
  if (options.OutputKind == OutputKind::kFile) {
    result.Output =
        ReadFileBytes(files.Directory.PathOf("output")).value_or(std::string());
  }
  result.ErrorOutput =
      ReadFileBytes(files.Directory.PathOf("error")).value_or(std::string());
  return result;
}

}  // namespace e2e
