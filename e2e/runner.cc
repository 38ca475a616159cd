// Starts the program under test with fork and execvpe, so that every argument
// reaches it byte for byte and no shell takes part. The child gets its own
// process group, its working directory, its environment and resource limits,
// and standard input, output and error on files or pipes of the runner; a
// standard descriptor is left closed only when the run asks for that. The
// parent feeds the input pipe and takes from the output pipe without blocking
// while it waits, and kills the whole process group when the time limit has
// passed. For the Windows program, the launcher and the holder are started
// the same way, under the same prefix.

#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How long the holder may take to open its file, and to end once told to.
constexpr std::chrono::seconds kHolderTimeLimit{30};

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

// A run that the launcher starts: one with a raw command line, or one of the
// Windows program without standard input or output.
bool NeedsLauncher(const RunOptions& options) {
  if (options.raw_arguments) return true;
  return IsWindowsProgram() && (options.input_kind == InputKind::kClosed ||
                                options.output_kind == OutputKind::kClosed);
}

// The prefix words, and the run's own settings after the option that passes
// them to the program, when there is one. (qemu would split a setting at a
// comma; none of the suite's settings has one.)
std::vector<std::string> PrefixWords(const RunOptions& options) {
  std::vector<std::string> words =
      SplitWords(EnvironmentValue("SNIPWELL_PREFIX"));
  const std::string option = EnvironmentValue("SNIPWELL_PREFIX_SETTING");
  if (option.empty()) return words;
  for (const std::string& setting : options.environment) {
    words.push_back(option);
    words.push_back(setting);
  }
  return words;
}

// The launcher, its options, the program, and the file that holds the rest
// of the program's command line.
std::vector<std::string> LauncherWords(const RunOptions& options,
                                       const std::string& tail_file) {
  std::vector<std::string> words = {
      ProgramPath(EnvironmentValue("SNIPWELL_LAUNCHER"))};
  if (options.input_kind == InputKind::kClosed) {
    words.emplace_back("--no-input");
  }
  if (options.output_kind == OutputKind::kClosed) {
    words.emplace_back("--no-output");
  }
  words.push_back(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  words.push_back(tail_file);
  return words;
}

// The prefix words, then the program and its arguments, or the launcher's
// words.
std::vector<std::string> CommandWords(const RunOptions& options,
                                      const std::string& tail_file) {
  std::vector<std::string> words = PrefixWords(options);
  if (NeedsLauncher(options)) {
    std::vector<std::string> launcher = LauncherWords(options, tail_file);
    words.insert(words.end(), launcher.begin(), launcher.end());
    return words;
  }
  words.push_back(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  return words;
}

// A blank of a raw command line: any byte from 1 to 32.
bool IsBlank(char byte) {
  auto value = static_cast<unsigned char>(byte);
  return value >= 1 && value <= 32;
}

// The arguments written so that the program's own splitting takes them apart
// again: one space between two of them, and double quotes around one that
// holds a blank or is empty. Those rules know no escape, so an argument with
// a double quote or a NUL byte cannot be written.
bool QuotedArguments(const std::vector<std::string>& arguments,
                     std::string* line) {
  for (const std::string& argument : arguments) {
    if (argument.find_first_of(std::string("\"\0", 2)) != std::string::npos) {
      return false;
    }
    bool quoted = argument.empty() ||
                  std::any_of(argument.begin(), argument.end(), IsBlank);
    if (!line->empty()) *line += ' ';
    *line += quoted ? "\"" + argument + "\"" : argument;
  }
  return true;
}

// Writes what the launcher puts after the program's name: one space and the
// raw arguments.
bool WriteCommandTail(const RunOptions& options, const std::string& path,
                      std::string* failure) {
  std::string raw;
  if (options.raw_arguments) {
    raw = *options.raw_arguments;
  } else if (!QuotedArguments(options.arguments, &raw)) {
    *failure = "an argument cannot be written on a raw command line";
    return false;
  }
  if (!WriteFileBytes(path, " " + raw)) {
    *failure = "cannot write the command line for the launcher";
    return false;
  }
  return true;
}

// What keeps the run from starting at all, or nothing.
std::string MissingPrerequisite(const RunOptions& options) {
  if (EnvironmentValue("SNIPWELL_PROGRAM").empty()) {
    return "SNIPWELL_PROGRAM does not name the program under test";
  }
  if (options.raw_arguments && !IsWindowsProgram()) {
    return "a raw command line needs the Windows program and the launcher";
  }
  if (NeedsLauncher(options) && EnvironmentValue("SNIPWELL_LAUNCHER").empty()) {
    return "SNIPWELL_LAUNCHER does not name the launcher";
  }
  return std::string();
}

// The name of a "NAME=value" setting, with the equals sign.
std::string SettingName(const std::string& setting) {
  return setting.substr(0, setting.find('=') + 1);
}

// The runner's own environment, with the run's settings in place of those of
// the same name, unless the prefix passes those to the program.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> settings;
  const bool passed_by_prefix =
      !EnvironmentValue("SNIPWELL_PREFIX_SETTING").empty();
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting(*entry);
    bool replaced =
        !passed_by_prefix &&
        std::any_of(options.environment.begin(), options.environment.end(),
                    [&](const std::string& own) {
                      return SettingName(own) == SettingName(setting);
                    });
    if (!replaced) settings.push_back(setting);
  }
  if (!passed_by_prefix) {
    settings.insert(settings.end(), options.environment.begin(),
                    options.environment.end());
  }
  return settings;
}

// The texts as the null-terminated array of pointers that exec takes. The
// pointers stay valid while the texts do.
std::vector<char*> PointerArray(std::vector<std::string>* texts) {
  std::vector<char*> pointers;
  for (std::string& text : *texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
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
         WriteCommandTail(options, files->directory.PathOf("command_line"),
                          failure);
}

// What the child is made of between fork and exec.
struct ChildPlan {
  // The descriptors that become 0, 1 and 2; -1 leaves that one closed.
  int standard[3];
  const char* directory;
  char* const* argv;
  char* const* environment;
  const std::vector<ResourceLimit>* limits;
  // The cgroup.procs file to write the child's process ID into; "" for none.
  const char* cgroup_procs;
};

// Gives the child descriptor `target`, or closes it when `source` is -1.
bool PlaceDescriptor(int source, int target) {
  if (source < 0) return close(target) == 0 || errno == EBADF;
  return dup2(source, target) >= 0;
}

bool SetLimits(const std::vector<ResourceLimit>& limits) {
  for (const ResourceLimit& limit : limits) {
    rlimit value = {static_cast<rlim_t>(limit.value),
                    static_cast<rlim_t>(limit.value)};
    if (setrlimit(limit.resource, &value) != 0) return false;
  }
  return true;
}

// Moves the calling process into the cgroup whose cgroup.procs file is named,
// by writing its process ID there. Only calls that are safe between fork and
// exec: the digits are made by hand.
bool JoinCgroup(const char* procs) {
  if (procs[0] == '\0') return true;
  char digits[24];
  char* end = digits + sizeof digits;
  char* start = end;
  for (pid_t pid = getpid(); pid > 0 || start == end; pid /= 10) {
    *--start = static_cast<char>('0' + pid % 10);
  }
  int file = open(procs, O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  bool written =
      write(file, start, static_cast<std::size_t>(end - start)) == end - start;
  int error = errno;
  close(file);
  errno = error;
  return written;
}

// Runs in the child between fork and exec, so it only makes calls that are
// safe there. A failure is reported through `report` as an errno value.
[[noreturn]] void StartChild(const ChildPlan& plan, int report) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  if (PlaceDescriptor(plan.standard[0], 0) &&
      PlaceDescriptor(plan.standard[1], 1) &&
      PlaceDescriptor(plan.standard[2], 2) &&
      (plan.directory[0] == '\0' || chdir(plan.directory) == 0) &&
      SetLimits(*plan.limits) && JoinCgroup(plan.cgroup_procs)) {
    execvpe(plan.argv[0], plan.argv, plan.environment);
  }
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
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

// Waits for the child's end, feeding the input pipe and taking from the
// output pipe meanwhile. False when the time limit passed first.
bool WaitForEnd(pid_t child, Clock::time_point deadline, PipeFeeder* feeder,
                OutputTaker* taker, int* status, bool* ended_with_input_open) {
  auto pause = std::chrono::microseconds(50);
  while (true) {
    if (feeder != nullptr) feeder->Feed();
    taker->Take();
    if (waitpid(child, status, WNOHANG) == child) {
      *ended_with_input_open = feeder != nullptr && feeder->IsOpen();
      taker->Take();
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
  std::vector<std::string> words =
      CommandWords(options, files->directory.PathOf("command_line"));
  std::vector<char*> argv = PointerArray(&words);
  std::vector<std::string> settings = ChildEnvironment(options);
  std::vector<char*> environment = PointerArray(&settings);
  ChildPlan plan = {
      {files->input.Get(), files->output.Get(), files->error_output.Get()},
      options.working_directory.c_str(),
      argv.data(),
      environment.data(),
      &options.limits,
      options.cgroup_procs.c_str()};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result->failure = "cannot make the report pipe";
    return;
  }
  Descriptor report_reader(report[0]);
  Descriptor report_writer(report[1]);
  Clock::time_point deadline = Clock::now() + options.time_limit;
  pid_t child = fork();
  if (child == 0) StartChild(plan, report[1]);
  report_writer.Close();
  files->input.Close();
  files->output.Close();
  if (child < 0) {
    result->failure = "cannot fork";
    return;
  }
  setpgid(child, child);
  if (int error = ReadStartError(report_reader.Get()); error != 0) {
    result->failure = "cannot start " + words[0] + ": " + std::strerror(error);
  }
  PipeFeeder feeder(&files->pipe_writer, options.input, options.input_delay,
                    options.input_hold);
  PipeFeeder* feeding =
      options.input_kind == InputKind::kPipe ? &feeder : nullptr;
  OutputTaker taker(&files->output_reader,
                    options.output_kind == OutputKind::kPipe
                        ? std::numeric_limits<std::size_t>::max()
                        : options.output_taken,
                    &result->output);
  int status = 0;
  if (!WaitForEnd(child, deadline, feeding, &taker, &status,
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

// The holder's word for an access.
const char* AccessWord(HoldAccess access) {
  switch (access) {
    case HoldAccess::kRead:
      return "read";
    case HoldAccess::kWrite:
      return "write";
    case HoldAccess::kReadWrite:
      break;
  }
  return "readwrite";
}

int OpenFlags(HoldAccess access) {
  switch (access) {
    case HoldAccess::kRead:
      return O_RDONLY;
    case HoldAccess::kWrite:
      return O_WRONLY;
    case HoldAccess::kReadWrite:
      break;
  }
  return O_RDWR;
}

// The prefix words, the holder and its two arguments.
std::vector<std::string> HolderWords(const std::string& holder,
                                     HoldAccess access,
                                     const std::string& name) {
  std::vector<std::string> words =
      SplitWords(EnvironmentValue("SNIPWELL_PREFIX"));
  words.push_back(ProgramPath(holder));
  words.emplace_back(AccessWord(access));
  words.push_back(name);
  return words;
}

// Starts the holder in `directory`, with `input` as its standard input and
// `output` as both its standard output and its standard error.
pid_t StartHolderProcess(std::vector<std::string> words,
                         const std::string& directory, int input, int output) {
  std::vector<char*> argv = PointerArray(&words);
  pid_t child = fork();
  if (child != 0) return child;
  setpgid(0, 0);
  if (dup2(input, 0) >= 0 && dup2(output, 1) >= 0 && dup2(output, 2) >= 0 &&
      chdir(directory.c_str()) == 0) {
    execvp(argv[0], argv.data());
  }
  _exit(127);
}

// Collects what the holder says until it tells that it holds the file. False
// when it ends or the deadline passes first.
bool AwaitHolding(int reader, Clock::time_point deadline, std::string* said) {
  char chunk[256];
  while (said->find("holding\n") == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry = {reader, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t count = read(reader, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    said->append(chunk, static_cast<std::size_t>(count));
  }
  return true;
}

// Waits until the deadline for the child's end. False when it still runs.
bool WaitForExit(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

RunResult RunProgram(const RunOptions& options) {
  // A child that stops reading must not kill the runner with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  FillStandardDescriptors();
  RunResult result;
  result.failure = MissingPrerequisite(options);
  if (!result.failure.empty()) return result;
  RunFiles files;
  if (!OpenFiles(options, &files, &result.failure)) return result;
  RunChild(options, &files, &result);
  if (options.output_kind == OutputKind::kFile) {
    result.output =
        ReadFileBytes(files.directory.PathOf("output")).value_or(std::string());
  }
  result.error_output =
      ReadFileBytes(files.directory.PathOf("error")).value_or(std::string());
  return result;
}

bool IsWindowsProgram() {
  return !EnvironmentValue("SNIPWELL_LAUNCHER").empty();
}

FileHolder::FileHolder(const std::string& path, HoldAccess access) {
  if (IsWindowsProgram()) {
    StartHolder(path, access);
  } else {
    HoldInThisProcess(path, access);
  }
}

FileHolder::~FileHolder() {
  if (descriptor_ >= 0) close(descriptor_);
  // The end of its input tells the holder to close the file and end.
  if (holder_input_ >= 0) close(holder_input_);
  if (holder_ > 0 && !WaitForExit(holder_, Clock::now() + kHolderTimeLimit)) {
    kill(-holder_, SIGKILL);
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
  }
}

void FileHolder::HoldInThisProcess(const std::string& path, HoldAccess access) {
  descriptor_ = open(path.c_str(), OpenFlags(access) | O_CLOEXEC);
  if (descriptor_ < 0) {
    failure_ = "cannot open " + path + ": " + std::strerror(errno);
  }
}

// The holder opens the file by its bare name in its own directory, so that
// the name does not depend on how the emulator maps Linux paths.
void FileHolder::StartHolder(const std::string& path, HoldAccess access) {
  const std::string holder = EnvironmentValue("SNIPWELL_HOLDER");
  if (holder.empty()) {
    failure_ = "SNIPWELL_HOLDER does not name the holder";
    return;
  }
  const std::filesystem::path file = std::filesystem::absolute(path);
  std::vector<std::string> words =
      HolderWords(holder, access, file.filename().string());
  int to_holder[2];
  int from_holder[2];
  if (pipe2(to_holder, O_CLOEXEC) != 0) {
    failure_ = "cannot make the holder's input pipe";
    return;
  }
  holder_input_ = to_holder[1];
  Descriptor holder_reads(to_holder[0]);
  if (pipe2(from_holder, O_CLOEXEC) != 0) {
    failure_ = "cannot make the holder's output pipe";
    return;
  }
  Descriptor reader(from_holder[0]);
  Descriptor holder_writes(from_holder[1]);
  holder_ = StartHolderProcess(words, file.parent_path().string(),
                               holder_reads.Get(), holder_writes.Get());
  holder_reads.Close();
  holder_writes.Close();
  std::string said;
  if (holder_ < 0) {
    failure_ = "cannot fork the holder";
  } else if (!AwaitHolding(reader.Get(), Clock::now() + kHolderTimeLimit,
                           &said)) {
    failure_ = "the holder does not hold " + path + ": " + said;
  }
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
