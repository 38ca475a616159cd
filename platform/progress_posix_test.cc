// Tests of the progress line on POSIX, on pseudo-terminals: which terminal
// gets a line at all (one in whose foreground the process runs, and not one
// of another session or from the background), the width that it tells, the
// bytes of the line and of its erasure, and the erasure of a signal handler,
// after which no line comes back.
//
// A terminal's foreground belongs to a session, so the cases that need one
// run in a child process that starts a session of its own with the
// pseudo-terminal as its controlling terminal, and report what they found
// through a pipe; the test reads what reached the terminal from its other
// side.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/progress.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"
#include "test/stream_conditions_posix.h"

namespace {

class PosixTerminalProgressTest
    : public scratch::TerminalTest<scratch::StreamTest> {
 protected:
  void SetUp() override {
    scratch::TerminalTest<scratch::StreamTest>::SetUp();
    if (IsSkipped()) return;
    // The test's own descriptor of the terminal keeps what the child wrote
    // readable on the other side after the child has ended.
    terminal_stream_ =
        Keep(scratch::OpenShared(terminal_, scratch::Access::kReadWrite));
    SetColumns(57);
  }

  // The width that the terminal tells.
  void SetColumns(unsigned short columns) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    ASSERT_EQ(ioctl(static_cast<int>(controller_), TIOCSWINSZ, &size), 0);
  }

  // Runs `body` in a child that leads a session of its own, with the
  // terminal as its controlling terminal and standard error: in the
  // terminal's foreground, or with `background` in a process group of its
  // own beside it. Returns the text that `body` returned.
  template <typename Body>
  std::string InSession(bool background, Body body) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe(ends), 0);
    pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      RunChild(ends[1], background, body);
    }
    close(ends[1]);
    std::string report;
    std::string piece;
    while (!(piece = scratch::ReadStream(ends[0], 4096)).empty()) {
      report += piece;
    }
    close(ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return report;
  }

  // What reached the terminal so far, read from its other side.
  std::string Screen() {
    std::string arrived;
    pollfd entry = {static_cast<int>(controller_), POLLIN, 0};
    while (poll(&entry, 1, 200) == 1 && (entry.revents & POLLIN) != 0) {
      std::string piece = scratch::ReadStream(controller_, 4096);
      if (piece.empty()) break;
      arrived += piece;
    }
    return arrived;
  }

  scratch::Stream terminal_stream_ = scratch::kNoStream;

 private:
  template <typename Body>
  [[noreturn]] void RunChild(int report, bool background, Body body) {
    int terminal = -1;
    if (setsid() < 0 || (terminal = open(terminal_.c_str(), O_RDWR)) < 0 ||
        dup2(terminal, 2) != 2) {
      _exit(2);
    }
    if (background) {
      pid_t member = fork();
      if (member != 0) {
        int status = 0;
        _exit(member > 0 && waitpid(member, &status, 0) == member &&
                      WIFEXITED(status)
                  ? WEXITSTATUS(status)
                  : 3);
      }
      if (setpgid(0, 0) != 0) _exit(4);
    }
    std::string result = body();
    _exit(write(report, result.data(), result.size()) ==
                  static_cast<ssize_t>(result.size())
              ? 0
              : 5);
  }
};

// A terminal that the process has open, but that is not the controlling
// terminal of its session, has no foreground of the process either.
TEST_F(PosixTerminalProgressTest, ATerminalOfAnotherSessionGetsNoLine) {
  scratch::UseAsError(terminal_stream_);
  int width = platform::ProgressLineWidth();
  scratch::RestoreStandardStreams();
  EXPECT_EQ(width, 0);
}

TEST_F(PosixTerminalProgressTest, TheForegroundGetsTheWidthOfTheTerminal) {
  auto width = [] { return std::to_string(platform::ProgressLineWidth()); };
  EXPECT_EQ(InSession(false, width), "57");
  EXPECT_EQ(InSession(true, width), "0");
  // A terminal that tells no width, as a serial line.
  SetColumns(0);
  EXPECT_EQ(InSession(false, width), "80");
}

// Each line starts with a carriage return and covers the longer line before
// it with blanks; the erasure covers the line and goes back to its start,
// once.
TEST_F(PosixTerminalProgressTest, TheLineIsWrittenInPlaceAndErasedWithBlanks) {
  EXPECT_EQ(InSession(false,
                      [] {
                        bool shown = platform::ShowProgressLine("abc") &&
                                     platform::ShowProgressLine("a");
                        platform::EraseProgressLine();
                        platform::EraseProgressLine();
                        return std::string(shown ? "shown" : "refused");
                      }),
            "shown");
  EXPECT_EQ(Screen(), "\rabc\ra  \r \r");
}

// A job in the background may not know where the cursor stands: it erases
// nothing, and the line counts as gone.
TEST_F(PosixTerminalProgressTest, TheBackgroundWritesNoErasure) {
  InSession(true, [] {
    platform::ShowProgressLine("abc");
    platform::EraseProgressLine();
    platform::EraseProgressLine();
    return std::string();
  });
  EXPECT_EQ(Screen(), "\rabc");
}

// A handler of a signal erases the line, with two columns more for the echo
// of a ^C after it, and nothing is written after that.
TEST_F(PosixTerminalProgressTest, ASignalHandlerErasesTheLineForGood) {
  EXPECT_EQ(InSession(false,
                      [] {
                        struct sigaction erasing = {};
                        erasing.sa_handler = [](int) {
                          platform::EraseProgressFromSignal();
                        };
                        sigemptyset(&erasing.sa_mask);
                        sigaction(SIGUSR1, &erasing, nullptr);
                        platform::ShowProgressLine("abcd");
                        raise(SIGUSR1);
                        bool shown = platform::ShowProgressLine("xyz");
                        platform::EraseProgressLine();
                        return std::string(shown ? "shown" : "refused");
                      }),
            "shown");
  EXPECT_EQ(Screen(), "\rabcd\r      \r");
}

// Before any line, the handler writes nothing.
TEST_F(PosixTerminalProgressTest, ASignalHandlerWithoutALineWritesNothing) {
  InSession(false, [] {
    platform::EraseProgressFromSignal();
    return std::string();
  });
  EXPECT_EQ(Screen(), "");
}

}  // namespace
