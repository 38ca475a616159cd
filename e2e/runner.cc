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

// The files of one run: the input file, and the files that catch standard
// output and standard error. They live in a directory of their own, apart from
// the child's working directory. A descriptor of the child that stays closed
// is -1 here.
struct RunFiles {
  ScratchDirectory directory;
  Descriptor input;
  Descriptor output;
  Descriptor error_output;
  Descriptor pipe_writer;
  Descriptor output_reader;
};

int OpenForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Prepares standard input: the child's end goes into `files->input`, and for
// a pipe the runner's end into `files->pipe_writer`.
bool OpenInput(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (options.input_kind == InputKind::kClosed && !NeedsLauncher(options)) {
    return true;
  }
  if (options.input_kind == InputKind::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *failure = "cannot make the input pipe";
      return false;
    }
    files->input.Reset(ends[0]);
    files->pipe_writer.Reset(ends[1]);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    if (options.nonblocking_pipes) fcntl(ends[0], F_SETFL, O_NONBLOCK);
    return true;
  }
  std::string path = options.input_path;
  // The launcher itself reads nothing.
  if (options.input_kind == InputKind::kClosed) path = "/dev/null";
  if (options.input_kind == InputKind::kFile) {
    path = files->directory.PathOf("input");
    if (!WriteFileBytes(path, options.input)) {
      *failure = "cannot write the input file";
      return false;
    }
  }
  files->input.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!files->input.IsOpen()) *failure = "cannot open the input " + path;
  return files->input.IsOpen();
}

// A pipe for standard output whose reader takes `options.output_taken` bytes
// at most (kBrokenPipe) or everything (kPipe); with 0 the reader's end is
// closed at once.
bool OpenOutputPipe(const RunOptions& options, RunFiles* files,
                    std::string* failure) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *failure = "cannot make the output pipe";
    return false;
  }
  files->output_reader.Reset(ends[0]);
  files->output.Reset(ends[1]);
  if (options.nonblocking_pipes) fcntl(ends[1], F_SETFL, O_NONBLOCK);
  if (options.output_kind == OutputKind::kBrokenPipe &&
      options.output_taken == 0) {
    files->output_reader.Close();
  } else {
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
  }
  return true;
}

// Prepares standard output: the child's end goes into `files->output`.
bool OpenOutput(const RunOptions& options, RunFiles* files,
                std::string* failure) {
  switch (options.output_kind) {
    case OutputKind::kClosed:
      if (!NeedsLauncher(options)) return true;
      // The launcher itself writes nothing there.
      files->output.Reset(OpenForWriting(files->directory.PathOf("output")));
      break;
    case OutputKind::kBrokenPipe:
    case OutputKind::kPipe:
      return OpenOutputPipe(options, files, failure);
    case OutputKind::kPath:
      files->output.Reset(
          open(options.output_path.c_str(), O_WRONLY | O_CLOEXEC));
      break;
    case OutputKind::kFile:
      files->output.Reset(OpenForWriting(files->directory.PathOf("output")));
      break;
  }
  if (!files->output.IsOpen()) *failure = "cannot open the standard output";
  return files->output.IsOpen();
}

bool OpenFiles(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (files->directory.Path().empty()) {
    *failure = "cannot make a directory for the run's files";
    return false;
  }
  if (!OpenInput(options, files, failure)) return false;
  if (!OpenOutput(options, files, failure)) return false;
  files->error_output.Reset(OpenForWriting(files->directory.PathOf("error")));
  if (!files->error_output.IsOpen()) {
    *failure = "cannot create the file for standard error";
    return false;
  }
  return !NeedsLauncher(options) ||
         WriteCommandTail(options.arguments, options.raw_arguments,
                          files->directory.PathOf("command_line"), failure);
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

// Takes what the child writes into the output pipe until it has `limit`
// bytes, and then closes the pipe: from then on the reader has gone.
class OutputTaker {
 public:
  OutputTaker(Descriptor* pipe, std::size_t limit, std::string* taken)
      : pipe_(pipe), limit_(limit), taken_(taken) {}

  void Take() {
    char chunk[16384];
    while (pipe_->IsOpen() && taken_->size() < limit_) {
      std::size_t wanted = std::min(sizeof chunk, limit_ - taken_->size());
      ssize_t count = read(pipe_->Get(), chunk, wanted);
      if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (count <= 0) break;  // The child has closed its end.
      taken_->append(chunk, static_cast<std::size_t>(count));
    }
    pipe_->Close();
  }

 private:
  Descriptor* pipe_;
  std::size_t limit_;
  std::string* taken_;
};

void RecordStatus(int status, RunResult* result) {
  result->exited = WIFEXITED(status);
  if (result->exited) result->exit_code = WEXITSTATUS(status);
  result->signaled = WIFSIGNALED(status);
  if (result->signaled) result->signal_number = WTERMSIG(status);
}

// Starts the child, then waits for its end, feeding the input pipe and taking
// from the output pipe meanwhile. Fills everything of `result` but the
// captured bytes of files.
void StartAndWait(const RunOptions& options, RunFiles* files,
                  RunResult* result) {
  ChildPlan plan;
  plan.words = CommandWords(options, files->directory.PathOf("command_line"));
  plan.standard[0] = files->input.Get();
  plan.standard[1] = files->output.Get();
  plan.standard[2] = files->error_output.Get();
  plan.directory = options.working_directory;
  plan.environment = ChildEnvironment(options);
  plan.limits = options.limits;
  plan.cgroup_procs = options.cgroup_procs;
  Clock::time_point deadline = Clock::now() + options.time_limit;
  pid_t child = StartChild(plan, &result->failure);
  files->input.Close();
  files->output.Close();
  if (child < 0) return;
  PipeFeeder feeder(&files->pipe_writer, options.input, options.input_delay,
                    options.input_hold);
  bool feeding = options.input_kind == InputKind::kPipe;
  OutputTaker taker(&files->output_reader,
                    options.output_kind == OutputKind::kPipe
                        ? std::numeric_limits<std::size_t>::max()
                        : options.output_taken,
                    &result->output);
  int status = 0;
  result->timed_out = !ReapBy(child, deadline, &status, [&] {
    if (feeding) feeder.Feed();
    taker.Take();
  });
  result->ended_with_input_open = feeding && feeder.IsOpen();
  taker.Take();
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
  result.failure = MissingPrerequisite(options);
  if (!result.failure.empty()) return result;
  RunFiles files;
  if (!OpenFiles(options, &files, &result.failure)) return result;
  StartAndWait(options, &files, &result);
  if (options.output_kind == OutputKind::kFile) {
    result.output =
        ReadFileBytes(files.directory.PathOf("output")).value_or(std::string());
  }
  result.error_output =
      ReadFileBytes(files.directory.PathOf("error")).value_or(std::string());
  return result;
}

}  // namespace e2e
