// Tests of the Windows console layer with the standard handles pointed at
// files, pipes, the NUL device, a console and nothing at all: what each one
// reads as, how output reaches it, and which error codes a failure reports.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "test/win32_scratch.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch::FreshFolder();
    saved_input_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  }

  void TearDown() override {
    EXPECT_NE(SetStdHandle(STD_INPUT_HANDLE, saved_input_), 0);
    EXPECT_NE(SetStdHandle(STD_OUTPUT_HANDLE, saved_output_), 0);
    for (HANDLE handle : opened_) EXPECT_NE(CloseHandle(handle), 0);
    scratch::RemoveFolder();
  }

  // A handle that the fixture closes at the end of the test.
  HANDLE Keep(HANDLE handle) {
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    opened_.push_back(handle);
    return handle;
  }

  HANDLE OpenFile(const std::string& name, DWORD access, DWORD disposition) {
    return Keep(CreateFileA(name.c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  void UseAsInput(HANDLE handle) {
    ASSERT_NE(SetStdHandle(STD_INPUT_HANDLE, handle), 0);
  }

  void UseAsOutput(HANDLE handle) {
    ASSERT_NE(SetStdHandle(STD_OUTPUT_HANDLE, handle), 0);
  }

  // Reads standard input to its end in reads of at most `capacity` bytes
  // and returns what arrived, each read between brackets.
  std::string ReadAll(std::size_t capacity) {
    std::string reads;
    for (int read = 0; read < 100; ++read) {
      char buffer[64];
      std::size_t count = 0;
      platform::ErrorCode error = 0;
      platform::InputStatus status =
          platform::ReadInput(buffer, capacity, &count, &error);
      if (status == platform::InputStatus::kEnd) return reads;
      EXPECT_EQ(status, platform::InputStatus::kData);
      if (status != platform::InputStatus::kData) return reads + "failed";
      reads += "[" + std::string(buffer, count) + "]";
    }
    ADD_FAILURE() << "standard input did not end";
    return reads;
  }

  std::string folder_;
  HANDLE saved_input_ = nullptr;
  HANDLE saved_output_ = nullptr;
  std::vector<HANDLE> opened_;
};

TEST_F(ConsoleTest, InputFromAFileEndsAfterItsBytes) {
  struct Case {
    std::string Content;
    std::size_t Capacity;
    std::string Reads;
  };
  for (const Case& c : {
           Case{"", 64, ""},
           Case{"line\r\n", 64, "[line\r\n]"},
           Case{"line\n\x1a", 3, "[lin][e\n\x1a]"},
       }) {
    SCOPED_TRACE(c.Content);
    std::string name = folder_ + "input" + std::to_string(opened_.size());
    scratch::WriteWholeFile(name, c.Content);
    UseAsInput(OpenFile(name, GENERIC_READ, OPEN_EXISTING));
    EXPECT_FALSE(platform::InputIsTyped());
    EXPECT_EQ(ReadAll(c.Capacity), c.Reads);
  }
}

// The writer's end closed is ERROR_BROKEN_PIPE, which is the end of input.
TEST_F(ConsoleTest, APipeEndsWhenItsWriterClosesIt) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  Keep(reader);
  DWORD written = 0;
  ASSERT_NE(WriteFile(writer, "abc\n", 4, &written, nullptr), 0);
  ASSERT_NE(CloseHandle(writer), 0);
  UseAsInput(reader);
  EXPECT_FALSE(platform::InputIsTyped());
  EXPECT_EQ(ReadAll(64), "[abc\n]");
  // Input stays at its end.
  EXPECT_EQ(ReadAll(64), "");
}

// NUL is a character device, but nobody types on it: a byte 26 that such a
// device delivers is data, not the end of input.
TEST_F(ConsoleTest, TheNulDeviceIsACharacterDeviceButNotTyped) {
  HANDLE device = OpenFile("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  UseAsInput(device);
  UseAsOutput(device);
  EXPECT_FALSE(platform::InputIsTyped());
  platform::ErrorCode error = 0;
  EXPECT_EQ(platform::QueryOutputType(&error),
            platform::OutputType::kCharacterDevice);
  EXPECT_TRUE(platform::WriteOutput("x\r\n", 3, &error));
  EXPECT_EQ(ReadAll(64), "");
}

// A console is what a person types on. The process gets a console of its
// own for the test when it cannot open the one it has.
TEST_F(ConsoleTest, AConsoleIsTyped) {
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
  UseAsInput(Keep(console));
  EXPECT_TRUE(platform::InputIsTyped());
  if (allocated) {
    EXPECT_NE(CloseHandle(console), 0);
    opened_.pop_back();
    EXPECT_NE(FreeConsole(), 0);
  }
}

// Older consoles refuse a read of more than about 64 KB, so no read asks
// for more than 32 KiB, whatever the caller could take; the rest of the
// input comes with the next reads, in order.
TEST_F(ConsoleTest, AReadTakesAtMost32KiB) {
  const std::size_t kPiece = 32 * 1024;
  std::string content;
  for (int line = 0; content.size() < kPiece + 1000; ++line) {
    content += std::to_string(line) + "\r\n";
  }
  scratch::WriteWholeFile(folder_ + "input.txt", content);
  UseAsInput(OpenFile(folder_ + "input.txt", GENERIC_READ, OPEN_EXISTING));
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
  EXPECT_EQ(counts,
            (std::vector<std::size_t>{kPiece, content.size() - kPiece}));
  EXPECT_EQ(arrived, content);
}

// More than one write request's worth, so that the pieces must join up.
TEST_F(ConsoleTest, OutputToAFileOrAPipeArrivesWhole) {
  std::string text;
  for (int line = 0; line < 20000; ++line) {
    text += std::to_string(line) + "\r\n";
  }
  HANDLE file = OpenFile(folder_ + "output.txt", GENERIC_WRITE, CREATE_ALWAYS);
  UseAsOutput(file);
  platform::ErrorCode error = 0;
  EXPECT_EQ(platform::QueryOutputType(&error), platform::OutputType::kOther);
  EXPECT_TRUE(platform::WriteOutput(text.data(), text.size(), &error));
  EXPECT_NE(FlushFileBuffers(file), 0);
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "output.txt"), text);

  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 1 << 20), 0);
  Keep(reader);
  Keep(writer);
  UseAsOutput(writer);
  EXPECT_EQ(platform::QueryOutputType(&error), platform::OutputType::kOther);
  EXPECT_TRUE(platform::WriteOutput("piped", 5, &error));
  char piped[5] = {};
  DWORD received = 0;
  EXPECT_NE(ReadFile(reader, piped, 5, &received, nullptr), 0);
  EXPECT_EQ(std::string(piped, received), "piped");
}

TEST_F(ConsoleTest, AMissingHandleIsAFailure) {
  for (HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
    SCOPED_TRACE(missing == nullptr ? "null" : "invalid");
    UseAsInput(missing);
    UseAsOutput(missing);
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

TEST_F(ConsoleTest, AHandleWithoutTheAccessIsAFailure) {
  scratch::WriteWholeFile(folder_ + "file.txt", "content");
  UseAsInput(OpenFile(folder_ + "file.txt", GENERIC_WRITE, OPEN_EXISTING));
  UseAsOutput(OpenFile(folder_ + "file.txt", GENERIC_READ, OPEN_EXISTING));
  char buffer[8];
  std::size_t count = 0;
  platform::ErrorCode error = 0;
  EXPECT_EQ(platform::ReadInput(buffer, sizeof buffer, &count, &error),
            platform::InputStatus::kFailed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  error = 0;
  EXPECT_FALSE(platform::WriteOutput("x", 1, &error));
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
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
