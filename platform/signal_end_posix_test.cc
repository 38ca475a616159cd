// Tests of the end of the process by a signal while a new output is
// incomplete (signal_end_posix.h), on real files and real signals. Each case
// runs in a child process of its own, which the signal ends as it would end
// the program: the test looks at how the child ended and at what is left of
// the file. So do the cases of the file layer's new outputs, which a signal
// ends before they are kept, whether they are unnamed files (Linux) or files
// that the signal removes, and of the progress line, which the signal
// erases first.

#include "platform/signal_end_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/progress.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"
#include "test/stream_conditions_posix.h"

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The exit codes of a child that the signal did not end, of one whose own
// preparation failed, and of one whose signals were not given back.
constexpr int kNotEnded = 70;
constexpr int kNotPrepared = 71;
constexpr int kNotGivenBack = 72;

// Runs `child` in a process of its own, without core files, which ends with
// the code that `child` returns unless a signal ends it first. Its wait
// status.
int StatusOf(const std::function<int()>& child) {
  pid_t process = fork();
  if (process == 0) {
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    _exit(child());
  }
  int status = 0;
  if (process < 0 || waitpid(process, &status, 0) != process) return -1;
  return status;
}

::testing::AssertionResult EndedBy(int status, int number) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == number) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "not ended by " << strsignal(number) << ": "
         << (WIFEXITED(status) ? "exit code " : "signal ")
         << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
}

class SignalEndTest : public scratch::SourceTest {
 protected:
  // In the child: opens source.dat and has a signal remove it.
  int RemoveSourceAtEndSignal() const {
    int descriptor = open(source_.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) return -1;
    platform::HoldEndSignals();
    platform::RemoveAtEndSignal(source_, descriptor);
    platform::ReleaseEndSignals();
    return descriptor;
  }

  bool SourceExists() const { return access(source_.c_str(), F_OK) == 0; }
};

// Each signal removes the file, and then ends the process as if there had
// been no handler.
TEST_F(SignalEndTest, ASignalRemovesTheFileAndEndsTheProcess) {
  for (int number : kEndSignals) {
    SCOPED_TRACE(strsignal(number));
    scratch::WriteWholeFile(source_, "0123456789");
    int status = StatusOf([&] {
      if (RemoveSourceAtEndSignal() < 0) return kNotPrepared;
      raise(number);
      return kNotEnded;
    });
    EXPECT_TRUE(EndedBy(status, number));
    EXPECT_FALSE(SourceExists());
  }
}

// Another process gave the name to a file of its own meanwhile: that file
// keeps it, and the process still ends by the signal.
TEST_F(SignalEndTest, AFileThatLostItsNameIsNotRemoved) {
  scratch::WriteWholeFile(folder_ + "theirs.dat", "theirs");
  int status = StatusOf([&] {
    if (RemoveSourceAtEndSignal() < 0) return kNotPrepared;
    if (rename((folder_ + "theirs.dat").c_str(), source_.c_str()) != 0) {
      return kNotPrepared;
    }
    raise(SIGTERM);
    return kNotEnded;
  });
  EXPECT_TRUE(EndedBy(status, SIGTERM));
  EXPECT_EQ(scratch::ReadWholeFile(source_), "theirs");
}

// A signal that arrives while the signals are held waits for the release.
// The file is removed then, unless it was kept meanwhile: the process ends
// by the signal either way, with the kept file whole.
TEST_F(SignalEndTest, AHeldSignalWaitsForTheRelease) {
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "not kept");
    scratch::WriteWholeFile(source_, "0123456789");
    int status = StatusOf([&] {
      if (RemoveSourceAtEndSignal() < 0) return kNotPrepared;
      platform::HoldEndSignals();
      raise(SIGINT);
      // Still here, and the file with it.
      if (access(source_.c_str(), F_OK) != 0) return kNotPrepared;
      if (kept) platform::KeepAtEndSignal();
      platform::ReleaseEndSignals();
      return kNotEnded;
    });
    EXPECT_TRUE(EndedBy(status, SIGINT));
    EXPECT_EQ(SourceExists(), kept);
  }
}

// The signals were ignored when the process started, as under nohup: they
// stay ignored, and the file stays.
TEST_F(SignalEndTest, AnIgnoredSignalStaysIgnored) {
  int status = StatusOf([&] {
    for (int number : kEndSignals) signal(number, SIG_IGN);
    if (RemoveSourceAtEndSignal() < 0) return kNotPrepared;
    for (int number : kEndSignals) raise(number);
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SourceExists());
}

// Once the file is kept, each signal acts as it did before: a handler of
// the process's own is back in place, and the file stays.
TEST_F(SignalEndTest, KeepingGivesTheSignalsBackWhatTheyDid) {
  static volatile sig_atomic_t handled = 0;
  int status = StatusOf([&] {
    struct sigaction own = {};
    own.sa_handler = [](int number) { handled = number; };
    sigemptyset(&own.sa_mask);
    for (int number : kEndSignals) sigaction(number, &own, nullptr);
    if (RemoveSourceAtEndSignal() < 0) return kNotPrepared;
    platform::HoldEndSignals();
    platform::KeepAtEndSignal();
    platform::ReleaseEndSignals();
    for (int number : kEndSignals) {
      struct sigaction now = {};
      sigaction(number, nullptr, &now);
      if (now.sa_handler != own.sa_handler) return kNotGivenBack;
      raise(number);
      if (handled != number) return kNotEnded;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SourceExists());
}

// A new output that a signal ends the process with, before it is kept:
// nothing stands under its name. Once kept, the output stands whole and
// the signal only ends the process.
TEST_F(SignalEndTest, ASignalLeavesANewOutputOnlyOnceItIsKept) {
  const std::string name = folder_ + "new.dat";
  for (bool kept : {false, true}) {
    for (int number : kEndSignals) {
      SCOPED_TRACE(std::string(strsignal(number)) +
                   (kept ? ", kept" : ", incomplete"));
      int status = StatusOf([&] {
        platform::FileHandle file = platform::kNoFile;
        std::size_t written = 0;
        if (!platform::CreateNewFile(name, &file) ||
            !platform::WriteBytes(file, "part", 4, &written) ||
            (kept && !platform::KeepNewFile(name, file, true))) {
          return kNotPrepared;
        }
        raise(number);
        return kNotEnded;
      });
      EXPECT_TRUE(EndedBy(status, number));
      EXPECT_EQ(scratch::ReadWholeFile(name), kept ? "part" : "");
      EXPECT_EQ(access(name.c_str(), F_OK) == 0, kept);
      unlink(name.c_str());
    }
  }
}

// The progress line on the terminal is erased before the signal ends the
// process, as any of the program's messages would erase it, whether or not
// a new output is to be removed as well: the line alone puts the handler in
// place. The child leads a session of its own, with the terminal as its
// controlling terminal and standard error, so that it is in the terminal's
// foreground.
using SignalEndTerminalTest = scratch::TerminalTest<SignalEndTest>;

TEST_F(SignalEndTerminalTest, ASignalErasesTheProgressLineFirst) {
  for (bool removes : {true, false}) {
    SCOPED_TRACE(removes ? "a new output is incomplete" : "only the line");
    scratch::WriteWholeFile(source_, "0123456789");
    // The test's own descriptor of the terminal keeps what the child wrote
    // readable after the child has ended.
    scratch::Stream kept =
        scratch::OpenShared(terminal_, scratch::Access::kReadWrite);
    ASSERT_NE(kept, scratch::kNoStream);
    int status = StatusOf([&] {
      int terminal = -1;
      if (setsid() < 0 || (terminal = open(terminal_.c_str(), O_RDWR)) < 0 ||
          dup2(terminal, 2) != 2 || !platform::ShowProgressLine("abcd") ||
          (removes && RemoveSourceAtEndSignal() < 0)) {
        return kNotPrepared;
      }
      raise(SIGTERM);
      return kNotEnded;
    });
    EXPECT_TRUE(EndedBy(status, SIGTERM));
    EXPECT_EQ(SourceExists(), !removes);
    std::string screen;
    pollfd entry = {static_cast<int>(controller_), POLLIN, 0};
    while (poll(&entry, 1, 200) == 1 && (entry.revents & POLLIN) != 0) {
      std::string piece = scratch::ReadStream(controller_, 4096);
      if (piece.empty()) break;
      screen += piece;
    }
    EXPECT_EQ(screen, "\rabcd\r      \r");
    scratch::CloseStream(kept);
  }
}

// Once the line is erased, and no file is to be removed, the signals act as
// they did before it was shown: the handler that the line put in place is
// gone again.
TEST_F(SignalEndTest, AnErasedLineGivesTheSignalsBack) {
  int status = StatusOf([] {
    struct sigaction before = {};
    struct sigaction shown = {};
    struct sigaction after = {};
    sigaction(SIGINT, nullptr, &before);
    platform::EraseAtEndSignal(true);
    sigaction(SIGINT, nullptr, &shown);
    platform::EraseAtEndSignal(false);
    sigaction(SIGINT, nullptr, &after);
    if (shown.sa_handler == before.sa_handler) return kNotPrepared;
    return after.sa_handler == before.sa_handler ? 0 : kNotGivenBack;
  });
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
