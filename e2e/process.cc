// Starting, waiting for and ending the children of the end-to-end tests.
// Everything that the child does between fork and exec is a call that is safe
// there: no allocation, no lock, digits made by hand.

#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// The texts as the null-terminated array of pointers that exec takes. The
// pointers stay valid while the texts do.
std::vector<char*> PointerArray(std::vector<std::string>* texts) {
  std::vector<char*> pointers;
  for (std::string& text : *texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Gives the child descriptor `target`, or closes it when `source` is -1.
bool PlaceDescriptor(int source, int target) {
  if (source < 0) return close(target) == 0 || errno == EBADF;
  return dup2(source, target) >= 0;
}

bool SetLimits(const std::vector<ResourceLimit>& limits) {
  for (const ResourceLimit& limit : limits) {
    rlimit value = {static_cast<rlim_t>(limit.Value),
                    static_cast<rlim_t>(limit.Value)};
    if (setrlimit(limit.Resource, &value) != 0) return false;
  }
  return true;
}

// Moves the calling process into the cgroup whose cgroup.procs file is named,
// by writing its process ID there.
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

// Runs in the child between fork and exec. A failure is reported through
// `report` as an errno value. The signals that the test process ignores for
// itself (SIGPIPE for the runner's pipes, SIGIO for the leases that the
// tests hold) get their default action back, as a program started from a
// shell has them, so that a program that does not ignore them is seen to
// be ended by them.
[[noreturn]] void BecomeChild(const ChildPlan& plan, char* const* argv,
                              char* const* environment, int report) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGIO, SIG_DFL);
  for (int ignored : plan.IgnoredSignals) signal(ignored, SIG_IGN);
  if (PlaceDescriptor(plan.Standard[0], 0) &&
      PlaceDescriptor(plan.Standard[1], 1) &&
      PlaceDescriptor(plan.Standard[2], 2) &&
      (plan.Directory.empty() || chdir(plan.Directory.c_str()) == 0) &&
      SetLimits(plan.Limits) && JoinCgroup(plan.CgroupProcs.c_str())) {
    execvpe(argv[0], argv, environment);
  }
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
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

// The milliseconds from now to the deadline, rounded up, for poll: 0 once
// it has passed.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
      left.count(), 0, std::numeric_limits<int>::max()));
}

// True once the child has ended and is reaped.
bool Reaped(pid_t child, int* status) {
  return waitpid(child, status, WNOHANG) == child;
}

}  // namespace

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  return {std::istream_iterator<std::string>(stream),
          std::istream_iterator<std::string>()};
}

std::vector<std::string> PrefixWords() {
  return Words(EnvironmentValue("SNIPWELL_PREFIX"));
}

std::string ProgramPath(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  return std::filesystem::absolute(program).string();
}

void Descriptor::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    settings.emplace_back(*entry);
  }
  return settings;
}

pid_t StartChild(const ChildPlan& plan, std::string* failure) {
  std::vector<std::string> words = plan.Words;
  std::vector<std::string> settings = plan.Environment;
  std::vector<char*> argv = PointerArray(&words);
  std::vector<char*> environment = PointerArray(&settings);
  int report[2];
  if (words.empty() || pipe2(report, O_CLOEXEC) != 0) {
    *failure = "cannot make the report pipe of a child";
    return -1;
  }
  Descriptor report_reader(report[0]);
  Descriptor report_writer(report[1]);
  pid_t child = fork();
  if (child == 0) BecomeChild(plan, argv.data(), environment.data(), report[1]);
  report_writer.Close();
  if (child < 0) {
    *failure = "cannot fork";
    return -1;
  }
  // Also here, so that the group exists before the parent may kill it.
  setpgid(child, child);
  if (int error = ReadStartError(report_reader.Get()); error != 0) {
    *failure = "cannot start " + words[0] + ": " + std::strerror(error);
  }
  return child;
}

bool AwaitUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  auto pause = std::chrono::microseconds(50);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

bool ReapBy(pid_t child, Clock::time_point deadline, int* status,
            const std::function<void()>& meanwhile) {
  bool ended = AwaitUntil(deadline, [&] {
    if (meanwhile) meanwhile();
    return Reaped(child, status);
  });
  if (ended) return true;
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  waitpid(child, status, 0);
  return false;
}

// A read of 0 bytes after poll is the end: a FIFO without a writer yet
// gives no event to poll, so the read that finds it empty comes only once a
// writer has come and gone.
PipeTake TakeFromPipe(int reader, std::size_t limit,
                      Clock::time_point deadline) {
  PipeTake take;
  take.Ended = reader < 0;
  char chunk[16384];
  while (take.Bytes.size() < limit && !take.Ended) {
    pollfd entry = {reader, POLLIN, 0};
    int ready = poll(&entry, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;
    if (ready < 0) {
      take.Ended = true;
      break;
    }
    std::size_t wanted = std::min(sizeof chunk, limit - take.Bytes.size());
    ssize_t count = read(reader, chunk, wanted);
    if (count > 0) {
      take.Bytes.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      take.Ended = true;
    }
  }
  return take;
}

}  // namespace e2e
