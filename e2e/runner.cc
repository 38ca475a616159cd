// Starts the program under test with fork and execvp, so that every argument
// reaches it byte for byte and no shell takes part. The child gets its own
// process group, its working directory, and standard input, output and error
// on files or a pipe of the runner; none of its standard descriptors is ever
// left closed. The parent feeds a pipe without blocking while it waits, and
// kills the whole process group when the time limit has passed.

#include "runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream stream(text);
  return {std::istream_iterator<std::string>(stream),
          std::istream_iterator<std::string>()};
}

// A program path with a slash is made absolute, because the child runs in
// another directory. A bare name is left for execvp to look up.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  return std::filesystem::absolute(program).string();
}

// The prefix words, the program and its arguments, in that order.
std::vector<std::string> CommandWords(const RunOptions& options) {
  std::vector<std::string> words =
      SplitWords(EnvironmentValue("SNIPWELL_PREFIX"));
  words.push_back(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  return words;
}

// Closes a descriptor once, when the object goes away or when asked.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_;
};

// The files of one run: the input file, and the files that catch standard
// output and standard error. They live in a directory of their own, apart from
// the child's working directory.
struct RunFiles {
  ScratchDirectory directory;
  Descriptor input;
  Descriptor output;
  Descriptor error_output;
  Descriptor pipe_writer;
};

int OpenForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Prepares standard input: the child's end goes into `files->input`, and for
// a pipe the runner's end into `files->pipe_writer`.
bool OpenInput(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (options.input_kind == InputKind::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *failure = "cannot make the input pipe";
      return false;
    }
    files->input.Reset(ends[0]);
    files->pipe_writer.Reset(ends[1]);
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    return true;
  }
  std::string path = options.input_path;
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

bool OpenFiles(const RunOptions& options, RunFiles* files,
               std::string* failure) {
  if (files->directory.Path().empty()) {
    *failure = "cannot make a directory for the run's files";
    return false;
  }
  if (!OpenInput(options, files, failure)) return false;
  files->output.Reset(OpenForWriting(files->directory.PathOf("output")));
  files->error_output.Reset(OpenForWriting(files->directory.PathOf("error")));
  if (!files->output.IsOpen() || !files->error_output.IsOpen()) {
    *failure = "cannot create the output files";
    return false;
  }
  return true;
}

// Runs in the child between fork and exec, so it only makes calls that are
// safe there. A failure is reported through `report` as an errno value.
[[noreturn]] void StartChild(const RunFiles& files, const char* directory,
                             char* const* argv, int report) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  if (dup2(files.input.Get(), 0) >= 0 && dup2(files.output.Get(), 1) >= 0 &&
      dup2(files.error_output.Get(), 2) >= 0 &&
      (directory[0] == '\0' || chdir(directory) == 0)) {
    execvp(argv[0], argv);
  }
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Writes the pipe's input bytes as fast as the child takes them, and closes
// the pipe once they are all in and the hold time has passed.
class PipeFeeder {
 public:
  PipeFeeder(Descriptor* pipe, const std::string& bytes,
             std::chrono::milliseconds hold)
      : pipe_(pipe), bytes_(bytes), hold_(hold) {}

  void Feed() {
    if (!pipe_->IsOpen()) return;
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
  std::chrono::milliseconds hold_;
  std::size_t written_ = 0;
  std::optional<Clock::time_point> all_written_at_;
};

// Waits for the child's end, feeding the pipe meanwhile. False when the time
// limit passed first.
bool WaitForEnd(pid_t child, Clock::time_point deadline, PipeFeeder* feeder,
                int* status, bool* ended_with_input_open) {
  auto pause = std::chrono::microseconds(50);
  while (true) {
    if (feeder != nullptr) feeder->Feed();
    if (waitpid(child, status, WNOHANG) == child) {
      *ended_with_input_open = feeder != nullptr && feeder->IsOpen();
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

// Reads the errno value that a child reports when it could not exec. Zero
// means that the exec succeeded (the report pipe closed on exec).
int ReadStartError(int report) {
  int error = 0;
  ssize_t count;
  do {
    count = read(report, &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void RecordStatus(int status, RunResult* result) {
  result->exited = WIFEXITED(status);
  if (result->exited) result->exit_code = WEXITSTATUS(status);
  result->signaled = WIFSIGNALED(status);
  if (result->signaled) result->signal_number = WTERMSIG(status);
}

// Forks and execs the child, then waits for it. Fills everything of `result`
// but the captured bytes.
void RunChild(const RunOptions& options, RunFiles* files, RunResult* result) {
  std::vector<std::string> words = CommandWords(options);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result->failure = "cannot make the report pipe";
    return;
  }
  Descriptor report_reader(report[0]);
  Descriptor report_writer(report[1]);
  Clock::time_point deadline = Clock::now() + options.time_limit;
  pid_t child = fork();
  if (child == 0) {
    StartChild(*files, options.working_directory.c_str(), argv.data(),
               report[1]);
  }
  report_writer.Close();
  files->input.Close();
  if (child < 0) {
    result->failure = "cannot fork";
    return;
  }
  setpgid(child, child);
  if (int error = ReadStartError(report_reader.Get()); error != 0) {
    result->failure = "cannot start " + words[0] + ": " + std::strerror(error);
  }
  PipeFeeder feeder(&files->pipe_writer, options.input, options.input_hold);
  PipeFeeder* feeding =
      options.input_kind == InputKind::kPipe ? &feeder : nullptr;
  int status = 0;
  if (!WaitForEnd(child, deadline, feeding, &status,
                  &result->ended_with_input_open)) {
    result->timed_out = true;
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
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

}  // namespace

RunResult RunProgram(const RunOptions& options) {
  // A child that stops reading must not kill the runner with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  FillStandardDescriptors();
  RunResult result;
  if (EnvironmentValue("SNIPWELL_PROGRAM").empty()) {
    result.failure = "SNIPWELL_PROGRAM does not name the program under test";
    return result;
  }
  RunFiles files;
  if (!OpenFiles(options, &files, &result.failure)) return result;
  RunChild(options, &files, &result);
  result.output =
      ReadFileBytes(files.directory.PathOf("output")).value_or(std::string());
  result.error_output =
      ReadFileBytes(files.directory.PathOf("error")).value_or(std::string());
  return result;
}

bool UsesPrefix() {
  return !SplitWords(EnvironmentValue("SNIPWELL_PREFIX")).empty();
}

ScratchDirectory::ScratchDirectory() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "snipwell-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::PathOf(const std::string& name) const {
  return path_ + "/" + name;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)),
                    std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

std::string ConsoleLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace e2e
