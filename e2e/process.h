// Child processes of the end-to-end tests: how they are started, the one way
// in which the tests wait, for a child's end or for anything else, and the
// one way in which they take bytes from a pipe without waiting longer than
// they mean to.
//
// A child is started with fork and exec, so that every argument reaches it
// byte for byte and no shell takes part. It gets a process group of its own,
// so that it can be killed with everything that it started (wine's helpers,
// for one). Waiting is a loop that looks and sleeps: a child's end cannot be
// polled together with a pipe, and the runner has pipes to serve while it
// waits.

#ifndef SNIPWELL_E2E_PROCESS_H_
#define SNIPWELL_E2E_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// The value of an environment variable of the test process, "" when unset.
std::string EnvironmentValue(const char* name);

// The words of a text, split at white space: the arguments of a command that
// a test writes as one text, or the words of SNIPWELL_PREFIX.
std::vector<std::string> Words(const std::string& text);

// The words of SNIPWELL_PREFIX, the command that the program under test and
// its Windows helpers are started under (wine, qemu-user); none without one.
std::vector<std::string> PrefixWords();

// A program path with a slash, made absolute, because a child runs in
// another directory. A bare name is left for exec to look up.
std::string ProgramPath(const std::string& program);

// Closes a descriptor once, when the object goes away or when asked.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_;
};

// A limit on a resource of a child, set with setrlimit as both its soft and
// its hard limit.
struct ResourceLimit {
  // RLIMIT_AS, RLIMIT_FSIZE, ...
  int Resource;
  std::uint64_t Value;
};

// What a child is made of.
struct ChildPlan {
  // The command: the program, then its arguments.
  std::vector<std::string> Words;
  // The descriptors that become 0, 1 and 2; -1 leaves that one closed.
  int Standard[3] = {-1, -1, -1};
  // The working directory; "" keeps the test process's own.
  std::string Directory;
  // The whole environment, as "NAME=value" settings.
  std::vector<std::string> Environment;
  // Set in the child just before the program starts.
  std::vector<ResourceLimit> Limits;
  // When set, the cgroup.procs file of a cgroup that the child moves itself
  // into just before the program starts.
  std::string CgroupProcs;
  // Signals that the child ignores, and that the program then starts with
  // ignored.
  std::vector<int> IgnoredSignals;
};

// The settings of the test process's own environment.
std::vector<std::string> OwnEnvironment();

// Starts a child after the plan and returns its process ID, once the program
// runs. On failure it returns -1, or the ID of a child that ends at once
// when only the exec failed, with the reason in `failure`.
pid_t StartChild(const ChildPlan& plan, std::string* failure);

// Calls `done` until it holds or the deadline has passed, and sleeps between
// the calls: from 50 microseconds on, twice as long each time, up to 5
// milliseconds. So a wait for something that comes at once costs nothing,
// and a long one little. False when the deadline passed first.
bool AwaitUntil(Clock::time_point deadline, const std::function<bool()>& done);

// Waits for the child's end and reaps it, calling `meanwhile` between the
// looks when it is given. A child that still runs at the deadline is killed
// together with its process group and reaped; the result is then false.
// `status` gets the status that waitpid gives.
bool ReapBy(pid_t child, Clock::time_point deadline, int* status,
            const std::function<void()>& meanwhile = nullptr);

// What TakeFromPipe took: the bytes, and whether the pipe has ended (every
// writer has closed its end, or the read failed), so that no more will come.
struct PipeTake {
  std::string Bytes;
  bool Ended = false;
};

// Takes bytes from the reading end of a pipe or a FIFO until `limit` bytes
// have come, the pipe has ended or the deadline has passed, whichever comes
// first; with a deadline that has passed it takes what is waiting and no
// more. It reads only what poll says is there, so the descriptor may be in
// blocking mode or not. A FIFO that no writer has opened since `reader` was
// opened has not ended: the wait goes on for its first writer.
PipeTake TakeFromPipe(int reader, std::size_t limit,
                      Clock::time_point deadline);

}  // namespace e2e

#endif  // SNIPWELL_E2E_PROCESS_H_
