// Tests of the POSIX console layer that only POSIX has: a terminal, closed
// descriptors and descriptors open the wrong way, streams that the caller
// handed over in non-blocking mode, a pipe whose reader has gone, reads,
// writes and waits that a signal interrupts, the text for an errno, and the
// signals that a console program ignores.

#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"
#include "test/stream_conditions_posix.h"

namespace {

using std::chrono::milliseconds;

class PosixConsoleTest : public scratch::StreamTest {
 protected:
  // A pipe whose reader the fixture closes; the writer is the test's.
  void MakePipeKeepingReader(scratch::Stream* reader, scratch::Stream* writer) {
    scratch::MakePipe(reader, writer);
    Keep(*reader);
  }

  // Numbered lines, about 1 MB of them: many times what a pipe holds.
  static std::string ManyLines() {
    std::string text;
    for (int line = 0; text.size() < 1000000; ++line) {
      text += std::to_string(line) + "\r\n";
    }
    return text;
  }

  // Writes ManyLines() with WriteOutput into a pipe made standard output,
  // blocking or not, while `drain` runs on a thread of its own with the
  // pipe's reader. Expects every byte to arrive in order.
  template <typename Drain>
  void ExpectEveryLineThroughPipe(bool non_blocking, Drain drain) {
    const std::string text = ManyLines();
    scratch::Stream reader = scratch::kNoStream;
    scratch::Stream writer = scratch::kNoStream;
    MakePipeKeepingReader(&reader, &writer);
    std::string arrived;
    std::thread drainer([&] { arrived = drain(reader); });
    scratch::SetNonBlocking(writer, non_blocking);
    scratch::UseAsOutput(writer);
    platform::ErrorCode error = 0;
    bool written = platform::WriteOutput(text.data(), text.size(), &error);
    scratch::RestoreStandardStreams();
    scratch::CloseStream(writer);
    drainer.join();
    EXPECT_TRUE(written) << platform::DescribeError(error);
    EXPECT_EQ(arrived.size(), text.size());
    EXPECT_TRUE(arrived == text);
  }
};

using PosixTerminalConsoleTest = scratch::TerminalTest<PosixConsoleTest>;

// A terminal is typed on, and gets each line as it is written. Whether
// input is typed is told by standard input alone: the terminal is only one
// of the two in turn.
TEST_F(PosixTerminalConsoleTest, ATerminalIsTypedAndACharacterDevice) {
  scratch::Stream terminal =
      Keep(scratch::OpenShared(terminal_, scratch::Access::kReadWrite));
  std::string file_name = folder_ + "file.txt";
  scratch::WriteWholeFile(file_name, "");
  scratch::Stream file =
      Keep(scratch::OpenShared(file_name, scratch::Access::kReadWrite));
  scratch::UseAsInput(terminal);
  scratch::UseAsOutput(file);
  bool typed = platform::InputIsTyped();
  scratch::UseAsInput(file);
  scratch::UseAsOutput(terminal);
  bool typed_with_terminal_output = platform::InputIsTyped();
  platform::ErrorCode error = 0;
  platform::OutputType type = platform::QueryOutputType(&error);
  bool written = platform::WriteOutput("x", 1, &error);
  scratch::RestoreStandardStreams();
  EXPECT_TRUE(typed);
  EXPECT_FALSE(typed_with_terminal_output);
  EXPECT_EQ(type, platform::OutputType::kCharacterDevice);
  EXPECT_TRUE(written);
  EXPECT_EQ(scratch::ReadStream(controller_, 16), "x");
}

// A closed descriptor, or one open only the other way, fails each call with
// EBADF.
TEST_F(PosixConsoleTest, AClosedOrWrongWayDescriptorIsAFailure) {
  std::string name = folder_ + "file.txt";
  scratch::WriteWholeFile(name, "content");
  struct Case {
    const char* Name;
    scratch::Stream Input;
    scratch::Stream Output;
  };
  for (const Case& c : {
           Case{"closed", scratch::kNoStream, scratch::kNoStream},
           Case{"wrong way",
                Keep(scratch::OpenShared(name, scratch::Access::kWrite)),
                Keep(scratch::OpenShared(name, scratch::Access::kRead))},
       }) {
    SCOPED_TRACE(c.Name);
    scratch::UseAsInput(c.Input);
    scratch::UseAsOutput(c.Output);
    char buffer[8];
    std::size_t count = 0;
    platform::ErrorCode read_error = 0;
    platform::InputStatus status =
        platform::ReadInput(buffer, sizeof buffer, &count, &read_error);
    platform::ErrorCode write_error = 0;
    bool written = platform::WriteOutput("x", 1, &write_error);
    bool typed = platform::InputIsTyped();
    scratch::RestoreStandardStreams();
    EXPECT_EQ(status, platform::InputStatus::kFailed);
    EXPECT_EQ(read_error, EBADF);
    EXPECT_FALSE(written);
    EXPECT_EQ(write_error, EBADF);
    EXPECT_FALSE(typed);
  }
  EXPECT_EQ(scratch::ReadWholeFile(name), "content");
}

TEST_F(PosixConsoleTest, AClosedOutputHasNoType) {
  scratch::UseAsOutput(scratch::kNoStream);
  platform::ErrorCode error = 0;
  platform::OutputType type = platform::QueryOutputType(&error);
  scratch::RestoreStandardStreams();
  EXPECT_EQ(type, platform::OutputType::kFailed);
  EXPECT_EQ(error, EBADF);
}

// The caller may hand standard input over in non-blocking mode; a read then
// waits for the data, or for the writer to close the pipe, which is the end
// of input.
TEST_F(PosixConsoleTest, ANonBlockingInputWaitsForItsDataOrItsEnd) {
  for (const std::string& late : {std::string("late\n"), std::string()}) {
    SCOPED_TRACE(late);
    scratch::Stream reader = scratch::kNoStream;
    scratch::Stream writer = scratch::kNoStream;
    MakePipeKeepingReader(&reader, &writer);
    scratch::SetNonBlocking(reader, true);
    scratch::UseAsInput(reader);
    std::thread feeder([&] {
      std::this_thread::sleep_for(milliseconds(50));
      if (!late.empty()) scratch::WriteStream(writer, late);
      scratch::CloseStream(writer);
    });
    std::string arrived;
    platform::InputStatus status = platform::InputStatus::kData;
    for (int read = 0; read < 10 && status == platform::InputStatus::kData;
         ++read) {
      char buffer[64];
      std::size_t count = 0;
      platform::ErrorCode error = 0;
      status = platform::ReadInput(buffer, sizeof buffer, &count, &error);
      if (status == platform::InputStatus::kData) arrived.append(buffer, count);
    }
    feeder.join();
    EXPECT_EQ(status, platform::InputStatus::kEnd);
    EXPECT_EQ(arrived, late);
  }
}

// Standard output in non-blocking mode: a pipe that is full makes the write
// wait for room rather than fail, and every byte arrives in order.
TEST_F(PosixConsoleTest, ANonBlockingOutputWaitsForRoom) {
  ExpectEveryLineThroughPipe(true, [](scratch::Stream reader) {
    std::this_thread::sleep_for(milliseconds(50));
    return scratch::ReadUpTo(reader, std::string::npos);
  });
}

// With SIGPIPE ignored, as a console program has it, a write into a pipe
// that nobody reads any more fails with EPIPE instead of ending the process.
TEST_F(PosixConsoleTest, AWriteIntoAPipeWithoutReaderFails) {
  platform::StartConsoleProgram();
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  scratch::CloseStream(reader);
  Keep(writer);
  scratch::UseAsOutput(writer);
  platform::ErrorCode error = 0;
  bool written = platform::WriteOutput("x\r\n", 3, &error);
  scratch::RestoreStandardStreams();
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EPIPE);
}

// A signal whose handler asks for no restart interrupts the wait for a line
// with EINTR, which is no failure: the wait goes on. A blocking input waits
// in read(), a non-blocking one in poll(). The signals come well before the
// line.
TEST_F(PosixConsoleTest, ASignalDoesNotEndTheWaitForInput) {
  for (bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    scratch::CatchInterruptions();
    scratch::Stream reader = scratch::kNoStream;
    scratch::Stream writer = scratch::kNoStream;
    MakePipeKeepingReader(&reader, &writer);
    scratch::SetNonBlocking(reader, non_blocking);
    scratch::UseAsInput(reader);
    pthread_t waiting = pthread_self();
    std::thread interrupter([&] {
      scratch::Interrupt(waiting, 5);
      std::this_thread::sleep_for(milliseconds(20));
      scratch::WriteStream(writer, "line\n");
      scratch::CloseStream(writer);
    });
    char buffer[64];
    std::size_t count = 0;
    platform::ErrorCode error = 0;
    platform::InputStatus status =
        platform::ReadInput(buffer, sizeof buffer, &count, &error);
    interrupter.join();
    EXPECT_GT(scratch::InterruptionsCaught(), 0);
    ASSERT_EQ(status, platform::InputStatus::kData)
        << platform::DescribeError(error);
    EXPECT_EQ(std::string(buffer, count), "line\n");
  }
}

// A signal whose handler asks for no restart interrupts a write into a full
// pipe: a blocking write() ends with a short count, or with EINTR when it
// has stored nothing yet, and a non-blocking output's wait in poll() ends
// with EINTR. Neither is a failure: the output goes on, and every byte
// arrives in order. The reader starts only once the signals have come.
TEST_F(PosixConsoleTest, ASignalDoesNotCutTheOutputShort) {
  for (bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "blocking");
    scratch::CatchInterruptions();
    pthread_t writing = pthread_self();
    ExpectEveryLineThroughPipe(non_blocking, [&](scratch::Stream reader) {
      scratch::Interrupt(writing, 5);
      return scratch::ReadUpTo(reader, std::string::npos);
    });
    EXPECT_GT(scratch::InterruptionsCaught(), 0);
  }
}

TEST(PosixDescribeErrorTest, GivesTheSystemsTextWithTheNumber) {
  struct Case {
    platform::ErrorCode Error;
    std::string Description;
  };
  for (const Case& c : {
           Case{ENOENT, "No such file or directory (errno 2)"},
           Case{EPIPE, "Broken pipe (errno 32)"},
           Case{EBADF, "Bad file descriptor (errno 9)"},
       }) {
    SCOPED_TRACE(c.Error);
    EXPECT_EQ(platform::DescribeError(c.Error), c.Description);
  }
}

// A closed pipe and a file that grows past its size limit end in the
// program's own messages. The signals of a lease break are Linux's
// (linux/file_lease_test.cc).
TEST(PosixStartConsoleProgramTest, IgnoresTheSignalsThatWouldEndTheRun) {
  for (int signal_number : {SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(signal_number));
    struct sigaction previous = {};
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(signal_number, &standard, &previous), 0);
    platform::StartConsoleProgram();
    struct sigaction now = {};
    ASSERT_EQ(sigaction(signal_number, nullptr, &now), 0);
    sigaction(signal_number, &previous, nullptr);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
}

}  // namespace
