// Tests of the Windows console layer that only Windows has: a console, the
// size of a read and of a write, a read that Ctrl+C interrupts, a write that
// stores nothing, standard handles that are missing or lack the access, the
// system's text for an error code, and the error mode of a console program.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "test/counting_text.h"
#include "test/import_table.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

class Win32ConsoleTest : public scratch::StreamTest {};

// A console is what a person types on. The process gets a console of its
// own for the test when it cannot open the one it has.
TEST_F(Win32ConsoleTest, AConsoleIsTyped) {
  if (scratch::RunsUnderWine()) {
    GTEST_SKIP() << "Known wine difference: the console that wine gives a "
                    "process without a terminal reports no mode.";
  }
  bool allocated = false;
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    FreeConsole();
    ASSERT_NE(AllocConsole(), 0);
    allocated = true;
    console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  }
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  scratch::UseAsInput(reinterpret_cast<scratch::Stream>(console));
  EXPECT_TRUE(platform::InputIsTyped());
  scratch::RestoreStandardStreams();
  EXPECT_NE(CloseHandle(console), 0);
  if (allocated) {
    EXPECT_NE(FreeConsole(), 0);
  }
}

// Older consoles refuse a read of more than about 64 KB, so no read asks
// for more than 32 KiB, whatever the caller could take; the rest of the
// input comes with the next reads, in order.
TEST_F(Win32ConsoleTest, AReadTakesAtMost32KiB) {
  const std::size_t kPiece = 32 * 1024;
  std::string content;
  for (int line = 0; content.size() < kPiece + 1000; ++line) {
    content += std::to_string(line) + "\r\n";
  }
  scratch::WriteWholeFile(folder_ + "input.txt", content);
  scratch::Stream input =
      scratch::OpenShared(folder_ + "input.txt", scratch::Access::kRead);
  ASSERT_NE(input, scratch::kNoStream);
  scratch::UseAsInput(input);
  std::string buffer(2 * content.size(), '\0');
  std::string arrived;
  std::vector<std::size_t> counts;
  for (;;) {
    std::size_t count = 0;
    platform::ErrorCode error = 0;
    platform::InputStatus status =
        platform::ReadInput(&buffer[0], buffer.size(), &count, &error);
    if (status != platform::InputStatus::kData) {
      EXPECT_EQ(status, platform::InputStatus::kEnd);
      break;
    }
    counts.push_back(count);
    arrived.append(buffer, 0, count);
  }
  scratch::RestoreStandardStreams();
  scratch::CloseStream(input);
  EXPECT_EQ(counts,
            (std::vector<std::size_t>{kPiece, content.size() - kPiece}));
  EXPECT_EQ(arrived, content);
}

decltype(&ReadFile) RealReadFile = nullptr;
decltype(&GetConsoleMode) RealGetConsoleMode = nullptr;
int AbortedReads = 0;

// The first read fails as a console read does that Ctrl+C interrupts; the
// reads after it are those of the system.
BOOL WINAPI AbortingReadFile(HANDLE file, void* buffer, DWORD length,
                             DWORD* received, OVERLAPPED* overlapped) {
  if (AbortedReads == 0) {
    ++AbortedReads;
    *received = 0;
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  return RealReadFile(file, buffer, length, received, overlapped);
}

// Every handle is a console, one whose mode is the default of a console's
// input.
BOOL WINAPI ConsoleMode(HANDLE, DWORD* mode) {
  *mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  return TRUE;
}

// Ctrl+C aborts a console read while the system's handler decides on a
// thread of its own whether the run ends: the read is made again, and the
// line typed then arrives. Wine has no console that a test could interrupt,
// so the console and the abort are put in place of the system's through the
// import table.
TEST_F(Win32ConsoleTest, AReadThatCtrlCAbortsIsMadeAgain) {
  scratch::WriteWholeFile(folder_ + "typed.txt", "yes\r\n");
  scratch::UseAsInput(
      Keep(scratch::OpenShared(folder_ + "typed.txt", scratch::Access::kRead)));
  AbortedReads = 0;
  char buffer[16];
  std::size_t count = 0;
  platform::ErrorCode error = 0;
  platform::InputStatus status = platform::InputStatus::kFailed;
  {
    imports::ReplacedImport<decltype(&ReadFile)> aborting(
        "ReadFile", &AbortingReadFile, &RealReadFile);
    imports::ReplacedImport<decltype(&GetConsoleMode)> console(
        "GetConsoleMode", &ConsoleMode, &RealGetConsoleMode);
    status = platform::ReadInput(buffer, sizeof buffer, &count, &error);
  }
  EXPECT_EQ(AbortedReads, 1);
  ASSERT_EQ(status, platform::InputStatus::kData) << error;
  EXPECT_EQ(std::string(buffer, count), "yes\r\n");
}

decltype(&WriteFile) RealWriteFile = nullptr;
// The length of every write request, in order.
std::vector<DWORD> WriteRequests;
// The first this many writes store nothing and report success, as the
// console of a broken driver or a terminal program may.
std::size_t WritesStoringNothing = 0;
// The most bytes that a later write stores, as a pipe in non-blocking mode
// takes what fits; 0 for no limit of the test's own.
DWORD WriteStoresAtMost = 0;

BOOL WINAPI RecordingWriteFile(HANDLE file, const void* data, DWORD length,
                               DWORD* written, OVERLAPPED* overlapped) {
  WriteRequests.push_back(length);
  if (WriteRequests.size() <= WritesStoringNothing) {
    *written = 0;
    return TRUE;
  }
  DWORD stored = WriteStoresAtMost != 0 && length > WriteStoresAtMost
                     ? WriteStoresAtMost
                     : length;
  return RealWriteFile(file, data, stored, written, overlapped);
}

// Writes the bytes to standard output, a file of the folder, with every
// WriteFile of the program recorded, and returns what the file holds then.
class Win32ConsoleWriteTest : public Win32ConsoleTest {
 protected:
  std::string WriteRecorded(const std::string& bytes, bool* written,
                            platform::ErrorCode* error) {
    const std::string name =
        folder_ + "output" + std::to_string(opened_.size()) + ".txt";
    scratch::WriteWholeFile(name, "");
    scratch::UseAsOutput(
        Keep(scratch::OpenShared(name, scratch::Access::kWrite)));
    WriteRequests.clear();
    {
      imports::ReplacedImport<decltype(&WriteFile)> recording(
          "WriteFile", &RecordingWriteFile, &RealWriteFile);
      *written = platform::WriteOutput(bytes.data(), bytes.size(), error);
    }
    scratch::RestoreStandardStreams();
    return scratch::ReadWholeFile(name);
  }
};

// A write that stores nothing and reports no error would be repeated
// forever: it is a failure of the console at once, and nothing more is
// asked of the system.
TEST_F(Win32ConsoleWriteTest, AWriteThatStoresNothingIsAFailure) {
  WritesStoringNothing = 1;
  WriteStoresAtMost = 0;
  bool written = true;
  platform::ErrorCode error = 0;
  std::string stored = WriteRecorded("line\r\n", &written, &error);
  WritesStoringNothing = 0;
  EXPECT_FALSE(written);
  EXPECT_EQ(error, ERROR_WRITE_FAULT);
  EXPECT_EQ(WriteRequests, std::vector<DWORD>{6});
  EXPECT_EQ(stored, "");
}

// Older consoles refuse a write of more than about 64 KB, as they refuse
// such a read: no request asks for more than 32 KiB, and a write that stores
// only some of its bytes is followed by one for the rest.
TEST_F(Win32ConsoleWriteTest, AWriteAsksForAtMost32KiB) {
  const DWORD kPiece = 32 * 1024;
  const std::string bytes = CountingText(100000);
  struct Case {
    const char* Name;
    DWORD StoresAtMost;
    std::vector<DWORD> Requests;
  };
  for (const Case& c : {
           Case{"WholeRequests",
                0,
                {kPiece, kPiece, kPiece, 100000 - 3 * kPiece}},
           Case{"ShortWrites", 20000, {kPiece, kPiece, kPiece, kPiece, 20000}},
       }) {
    SCOPED_TRACE(c.Name);
    WritesStoringNothing = 0;
    WriteStoresAtMost = c.StoresAtMost;
    bool written = false;
    platform::ErrorCode error = 0;
    std::string stored = WriteRecorded(bytes, &written, &error);
    WriteStoresAtMost = 0;
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(WriteRequests, c.Requests);
    EXPECT_EQ(stored, bytes);
  }
}

// A process without a standard handle has a null one; kNoStream is
// INVALID_HANDLE_VALUE.
TEST_F(Win32ConsoleTest, AMissingHandleIsAFailure) {
  for (scratch::Stream missing : {scratch::Stream{0}, scratch::kNoStream}) {
    SCOPED_TRACE(missing == 0 ? "null" : "invalid");
    scratch::UseAsInput(missing);
    scratch::UseAsOutput(missing);
    char buffer[8];
    std::size_t count = 0;
    platform::ErrorCode error = 0;
    EXPECT_EQ(platform::ReadInput(buffer, sizeof buffer, &count, &error),
              platform::InputStatus::kFailed);
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
    error = 0;
    EXPECT_EQ(platform::QueryOutputType(&error), platform::OutputType::kFailed);
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
    error = 0;
    EXPECT_FALSE(platform::WriteOutput("x", 1, &error));
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(platform::InputIsTyped());
  }
}

TEST_F(Win32ConsoleTest, AHandleWithoutTheAccessIsAFailure) {
  scratch::WriteWholeFile(folder_ + "file.txt", "content");
  scratch::Stream input =
      scratch::OpenShared(folder_ + "file.txt", scratch::Access::kWrite);
  scratch::Stream output =
      scratch::OpenShared(folder_ + "file.txt", scratch::Access::kRead);
  ASSERT_NE(input, scratch::kNoStream);
  ASSERT_NE(output, scratch::kNoStream);
  scratch::UseAsInput(input);
  scratch::UseAsOutput(output);
  char buffer[8];
  std::size_t count = 0;
  platform::ErrorCode error = 0;
  EXPECT_EQ(platform::ReadInput(buffer, sizeof buffer, &count, &error),
            platform::InputStatus::kFailed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  error = 0;
  EXPECT_FALSE(platform::WriteOutput("x", 1, &error));
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  scratch::RestoreStandardStreams();
  scratch::CloseStream(input);
  scratch::CloseStream(output);
}

TEST(DescribeErrorTest, GivesOneLineWithTheCode) {
  struct Case {
    platform::ErrorCode Error;
    std::string Ending;
    bool HasSystemText;
  };
  for (const Case& c : {
           Case{ERROR_FILE_NOT_FOUND, " (error 2)", true},
           Case{ERROR_BROKEN_PIPE, " (error 109)", true},
           // A code with the customer bit set has no text of the system.
           Case{0x2000ABCD, "Unknown error (error 536914893)", false},
       }) {
    SCOPED_TRACE(c.Error);
    std::string description = platform::DescribeError(c.Error);
    EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos);
    ASSERT_GE(description.size(), c.Ending.size());
    EXPECT_EQ(description.size() > c.Ending.size(), c.HasSystemText);
    EXPECT_EQ(description.substr(description.size() - c.Ending.size()),
              c.Ending);
    EXPECT_NE(description[0], ' ');
  }
}

TEST(StartConsoleProgramTest, TurnsOffEveryErrorDialog) {
  UINT previous = GetErrorMode();
  platform::StartConsoleProgram();
  const UINT kQuiet =
      SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  EXPECT_EQ(GetErrorMode() & kQuiet, kQuiet);
  SetErrorMode(previous);
}

}  // namespace
